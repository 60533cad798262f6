#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/script/compiled_tables.h"
#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/run_state.h"
#include "engine/base/threads.h"
#include "engine/base/trace.h"
#include "engine/script/vm.h"

namespace {

class ErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_QuitRequested = 0;
        ResetErrorState();
        ResetVmState();
        g_ScriptFileNames = nullptr;
        ErrorMessageTable = {};
        DefaultHeadlessHost().errorDialogs.clear();
    }
    void TearDown() override {
        g_CurrentContext = nullptr;
        g_ScriptFileNames = nullptr;
        g_ScriptCount = 0;
        ErrorMessageTable = {};
        delete context;
    }
    // Makes script 0, named `name`, the running one at `instruction` of `lines`.
    void EnterScript(char* name, const uint32_t* lines, uint32_t count, uint32_t instruction) {
        context = new ThreadContext{};
        context->handlerTables = tables;
        context->lineTable = lines;
        context->commandCount = count;
        names[0] = name;
        g_ScriptFileNames = names;
        g_ScriptCount = 1;
        g_CurrentContext = context;
        g_CurrentInstruction = instruction;
    }
    ThreadContext* context = nullptr;
    CommandHandler* tables[2] = {nullptr, nullptr};
    char* names[1] = {nullptr};
    std::string Format(const char* message, std::initializer_list<ErrorArg> args) {
        char out[kErrorTextSize];
        FormatErrorMessage(out, sizeof out, message, args);
        return out;
    }
};

TEST_F(ErrorsTest, MessageLookupPrefersBuiltInThenFileThenDefault) {
    ErrorMessageTable.codes[0] = 104060;
    ErrorMessageTable.texts[0] = "file text for 104060";
    ErrorMessageTable.codes[1] = 555555;
    ErrorMessageTable.texts[1] = "file text";
    ErrorMessageTable.codes[2] = 555555;
    ErrorMessageTable.texts[2] = "second entry";
    ErrorMessageTable.codes[3] = 100000;
    ErrorMessageTable.texts[3] = "a game's own licence text";
    ErrorMessageTable.count = 4;
    EXPECT_STREQ(GetErrorMessage(104060), "[%s]ファイルが\n存在しません。");
    EXPECT_EQ(GetErrorMessage(100000), GetLicenceNotice());
    EXPECT_STREQ(GetErrorMessage(555555), "file text");
    EXPECT_STREQ(GetErrorMessage(123456), "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。");
}

TEST_F(ErrorsTest, FormattingChecksConversionsAgainstArguments) {
    struct Case {
        const char* message;
        std::initializer_list<ErrorArg> args;
        const char* expected;
    };
    const Case cases[] = {
        {"[%s] line %d", {"a%n%s.txt", 7}, "[a%n%s.txt] line 7"},  // '%' in data shows as itself
        {"%d of %I64d", {1, int64_t{-9000000000}}, "1 of -9000000000"},
        {"%lld", {int64_t{4294967297}}, "4294967297"},
        {"%5.2f|%-4d|%x", {1.5, 3, 255}, " 1.50|3   |ff"},
        {"100%%", {}, "100%"},
        {"%s %s", {"only one"}, "%s %s"},     // more conversions than arguments
        {"%d", {"text"}, "%d"},               // kind mismatch
        {"%n%s", {"x"}, "%n%s"},              // never write through %n
        {"%*d", {3, 4}, "%*d"},               // widths from arguments are refused
        {"%s", {static_cast<const char*>(nullptr)}, ""},
        {"trailing %", {1}, "trailing %"},
        {"extra args %d", {1, 2, "x"}, "extra args 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.message, c.args), c.expected) << c.message;
}

TEST_F(ErrorsTest, FormattedTextIsCutBetweenCharacters) {
    std::string big(1022, 'a');
    std::string message = big + "\x82\xA0\x82\xA0";  // two double-byte characters
    std::string out = Format(message.c_str(), {});
    EXPECT_EQ(out.size(), 1022u);  // the first pair would end past 1023 bytes
}

TEST_F(ErrorsTest, HeaderNamesScriptAndLineAndIsNeverAFormat) {
    static const uint32_t lines[] = {10, 20, 30};
    static char name0[] = "main%s%n.vks";
    EnterScript(name0, lines, 3, 2);

    ReportErrorAtLine(104060, 0, "pic.png");
    ASSERT_EQ(DefaultHeadlessHost().errorDialogs.size(), 1u);
    EXPECT_EQ(DefaultHeadlessHost().errorDialogs[0],
              "[対象ファイル]\nmain%s%n.vks\n\n[場所]\n30 行目\n\n[内容]\n\n[pic.png]ファイルが\n存在しません。");
    EXPECT_STREQ(g_ErrorFile, name0);
    EXPECT_EQ(g_ErrorLine, 30);
    EXPECT_EQ(g_QuitRequested.load(), 0);

    // A second report is silent but still sets the quit flag when fatal.
    ReportError(100010, 1);
    EXPECT_EQ(DefaultHeadlessHost().errorDialogs.size(), 1u);
    EXPECT_EQ(g_QuitRequested.load(), 1);
    EXPECT_EQ(g_ErrorFile, nullptr);
    EXPECT_EQ(g_ErrorLine, 1);

    // Without a running script there is no header.
    g_CurrentContext = nullptr;
    ReportErrorAtLineNoArgs(104060, 0);
    EXPECT_STREQ(g_ErrorText, "[%s]ファイルが\n存在しません。");
}

// Composition and the image operations report under PresentationLock: the dialog waits until
// the outermost hold is let go and then shows that report, with its own script line, however the
// report's text and position changed meanwhile.
TEST_F(ErrorsTest, AReportUnderThePresentationLockIsShownOnceTheLockIsLetGo) {
    static const uint32_t lines[] = {10, 20};
    static char name0[] = "main.vks";
    EnterScript(name0, lines, 2, 1);
    auto& dialogs = DefaultHeadlessHost().errorDialogs;
    {
        PresentationLock lock;
        {
            PresentationLock again;
            ReportErrorAtLine(104060, 1, "a.png");
        }
        EXPECT_EQ(g_QuitRequested.load(), 1);
        g_CurrentContext = nullptr;
        ReportErrorNoArgs(100010, 0);
        EXPECT_EQ(g_ErrorFile, nullptr);
        EXPECT_TRUE(dialogs.empty());
    }
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].find("[a.png]"), std::string::npos) << dialogs[0];
    EXPECT_STREQ(g_ErrorDialogText, dialogs[0].c_str());
    EXPECT_STREQ(g_ErrorDialogFile, "main.vks");
    EXPECT_EQ(g_ErrorDialogLine, 20);
}

TEST_F(ErrorsTest, LongHostileFileNameIsCutNeverFormatted) {
    const uint32_t lines[] = {5};
    std::string hostile;
    while (hostile.size() < 3000) hostile += "%s%n%999999d";
    std::string name = hostile;
    EnterScript(name.data(), lines, 1, 0);

    ReportErrorAtLine(104060, 1, "x");
    ASSERT_EQ(DefaultHeadlessHost().errorDialogs.size(), 1u);
    const std::string& shown = DefaultHeadlessHost().errorDialogs[0];
    EXPECT_LE(shown.size(), 1023u);
    EXPECT_EQ(shown, std::string("[対象ファイル]\n") + hostile.substr(0, shown.size() - std::strlen("[対象ファイル]\n")));
    EXPECT_EQ(g_QuitRequested.load(), 1);
}

TEST_F(ErrorsTest, LicenceNoticeReachesTheDialogWhole) {
    const std::string notice = GetLicenceNotice();
    EXPECT_GT(notice.size(), 1023u);  // longer than any report buffer
    for (const char* part : {"■Ogg Vorbis", "■libpng", "■zlib", "Xiph.Org Foundation の商標",
                             "Redistributions in binary form must reproduce",
                             "based in part on the work of the Independent JPEG Group",
                             "汎用のデータ圧縮ライブラリ", "http://www.libpng.org/"})
        EXPECT_NE(notice.find(part), std::string::npos) << part;
    EXPECT_EQ(notice.find('%'), std::string::npos);

    ReportErrorNoArgs(100000, 1);
    ASSERT_EQ(DefaultHeadlessHost().errorDialogs.size(), 1u);
    EXPECT_EQ(DefaultHeadlessHost().errorDialogs[0], notice);
    EXPECT_EQ(g_QuitRequested.load(), 1);
    EXPECT_EQ(g_ErrorFile, nullptr);
    ReportErrorNoArgs(100010, 1);  // later reports in the run are silent
    EXPECT_EQ(DefaultHeadlessHost().errorDialogs.size(), 1u);
}

TEST_F(ErrorsTest, NonFatalReportKeepsAQuitAlreadyAsked) {
    g_QuitRequested = 1;
    ReportErrorNoArgs(104110, 0);
    EXPECT_EQ(g_QuitRequested.load(), 1);
    EXPECT_STREQ(CopyErrorText(104110, 0), "フォルダの数が多すぎます。");
}

// Each trace line with the count of boxes and dialogs the host had shown when it was written.
struct TracedLine {
    std::string line;
    size_t shownBefore;
};
std::vector<TracedLine>& Traced() {
    static std::vector<TracedLine> lines;
    return lines;
}
size_t ShownSoFar() { return DefaultHeadlessHost().boxes.size() + DefaultHeadlessHost().errorDialogs.size(); }
void CatchTraced(const char* line) { Traced().push_back({line, ShownSoFar()}); }

// A watcher of the run tells the boxes after which the game ends by their line, traced before the
// box shows: its text on one line, whatever the caption. The game's own boxes, a report that lets
// the game go on and the licence notice have none.
TEST_F(ErrorsTest, EveryBoxAfterWhichTheGameEndsIsTracedBeforeItShows) {
    static const uint32_t lines[] = {3};
    static char name[] = "main.vks";
    const std::string ending = kEndingBoxTrace;
    struct Case {
        const char* what;
        void (*show)();
        const char* line;  // the ending line, or nullptr for none
    };
    const Case cases[] = {
        {"a fatal report", [] { ReportErrorAtLine(104060, 1, "bg.png"); },
         "[対象ファイル] main.vks  [場所] 3 行目  [内容]  [bg.png]ファイルが 存在しません。"},
        {"a report that lets the game go on", [] { ReportErrorAtLine(104060, 0, "bg.png"); }, nullptr},
        {"the licence notice", [] { ReportErrorNoArgs(kErrLicenceNotice, 1); }, nullptr},
        {"a box that ends the game", [] { ShowEndingBox("一行目\r\n二行目\n三行目", "DEBUG Message", kBoxOk); },
         "一行目 二行目 三行目"},
        {"the game's own box", [] { ShowMessageBoxF("DEBUG Message", "%s", "エラー番号：10060"); }, nullptr},
        // The run's one dialog was shown: the fatal report after it shows none.
        {"a fatal report after the run's dialog", [] {
             ReportErrorNoArgs(104110, 0);
             ReportErrorNoArgs(104110, 1);
         }, nullptr},
    };
    for (const Case& c : cases) {
        ResetErrorState();
        EnterScript(name, lines, 1, 0);
        DefaultHeadlessHost().boxes.clear();
        DefaultHeadlessHost().errorDialogs.clear();
        Traced().clear();
        SetTraceSink(CatchTraced);
        c.show();
        SetTraceSink(nullptr);
        delete context;
        context = nullptr;
        EXPECT_EQ(ShownSoFar(), 1u) << c.what;
        std::vector<std::string> endingLines;
        for (const TracedLine& t : Traced()) {
            if (t.line.rfind(ending, 0) != 0) continue;
            endingLines.push_back(t.line.substr(ending.size()));
            EXPECT_EQ(t.shownBefore, 0u) << c.what << ": traced after its box showed";
        }
        EXPECT_EQ(endingLines, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{}) << c.what;
    }
}

TEST_F(ErrorsTest, AnEndingBoxLongerThanATraceLineIsCutBetweenCharacters) {
    // One byte ahead, so that a double-byte character straddles every even cut.
    const std::string text = "x" + [] {
        std::string s;
        while (s.size() < 2 * kTraceLineSize) s += "表";
        return s;
    }();
    Traced().clear();
    SetTraceSink(CatchTraced);
    TraceEndingBox(text.c_str());
    SetTraceSink(nullptr);
    ASSERT_EQ(Traced().size(), 1u);
    const std::string& line = Traced()[0].line;
    EXPECT_GE(line.size(), static_cast<size_t>(kTraceLineSize) - 2);
    EXPECT_LE(line.size(), static_cast<size_t>(kTraceLineSize) - 1);
    const std::string shown = line.substr(std::strlen(kEndingBoxTrace));
    EXPECT_EQ(shown, text.substr(0, shown.size()));
    EXPECT_EQ(shown.size() % 2, 1u) << "a character was split";
}

TEST(FileNamePart, SeparatorsAndShiftJis) {
    char out[64];
    EXPECT_EQ(GetFileNamePart(out, "C:\\game\\editor.exe"), 1);
    EXPECT_STREQ(out, "editor.exe");
    EXPECT_EQ(GetFileNamePart(out, "a/b"), 1);
    EXPECT_STREQ(out, "b");
    EXPECT_EQ(GetFileNamePart(out, "noseparator"), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(GetFileNamePart(out, "dir\\"), 0);
    // 0x95 0x5C is one character whose second byte is '\'.
    EXPECT_EQ(GetFileNamePart(out, "a\\\x95\\x.txt"), 1);
    EXPECT_STREQ(out, "\x95\\x.txt");
}

}  // namespace

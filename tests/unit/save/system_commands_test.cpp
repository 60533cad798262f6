// The clipboard, CSV and registry commands: the CSV walk and the clipboard filter on their own,
// then the commands in compiled scripts against the headless clipboard and registry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "game_folder.h"
#include "save/csv_walk.h"
#include "save/headless/system_exchange_headless.h"
#include "save/system_commands.h"

namespace vmtest {
namespace {

// Stands for a line mark in the element lists. A lone CR ends a line in the walk, so no stored
// cell can equal it, and a mark can never be mistaken for a cell.
const std::string kMark = "\r";

// Feeds the bytes to WalkCsv and turns each callback into one element, in call order: the cell
// text, or kMark when the callback reports a line mark. WalkCsv's return goes to *count, so a
// caller can check it against the number of callbacks. The lambda captures nothing, so it converts
// to the plain function pointer WalkCsv takes; the vector travels through the context pointer.
std::vector<std::string> Walk(const std::string& csv, uint64_t* count) {
    std::vector<std::string> elements;
    *count = WalkCsv(reinterpret_cast<const uint8_t*>(csv.data()), csv.size(),
                     [](void* context, const uint8_t* cell, size_t length, bool mark) {
                         // The context is the &elements given as WalkCsv's last argument.
                         auto* out = static_cast<std::vector<std::string>*>(context);
                         // On a mark, the cell pointer and length are not read.
                         out->push_back(mark ? kMark : std::string(reinterpret_cast<const char*>(cell), length));
                     },
                     &elements);
    return elements;
}

// Each case pins the exact element list, marks included, along with the count WalkCsv returns for
// it.
TEST(CsvWalkTest, CellsAndLineMarks) {
    // Longer than the 1024-byte clipboard limit tested below. This shows that the walk puts no
    // such limit on a cell.
    const std::string longCell(5000, 'x');
    struct Case {
        const char* what;
        std::string csv;
        std::vector<std::string> elements;
    };
    // Two traces. "a,b" without a line end gives only "a", because "b" is never closed by a comma
    // or a line end. "a,'b,c\nd,e\n" gives "a", then "'b,c" kept whole by the open single quote,
    // then its mark. After that, "d,e" (whose comma the quote still protects) stores only its
    // mark, like the comma-less "name" lines.
    const Case cases[] = {
        {"two lines of two cells", "a,b\r\nc,d\r\n", {"a", "b", kMark, "c", "d", kMark}},
        {"lines without a comma store only their marks", "name\r\nvalue\r\n", {kMark, kMark}},
        {"a last line without its end keeps its comma-ended cells", "a,b", {"a"}},
        {"an empty cell between commas", "a,,c\n", {"a", "", "c", kMark}},
        {"commas only: three empty cells, no mark", ",,\n", {"", "", ""}},
        {"double quotes protect a comma and stay", "\"x,y\",z\n", {"\"x,y\"", "z", kMark}},
        {"an open single quote keeps later lines' commas", "a,'b,c\nd,e\n", {"a", "'b,c", kMark, kMark}},
        {"leading blanks dropped, trailing kept", " a,\tb \r", {"a", "b ", kMark}},
        {"a blank after a quote drops the quote", "\" a\",b\n", {"a\"", "b", kMark}},
        {"a lone CR and a lone LF end lines", "a,b\rc,d\n", {"a", "b", kMark, "c", "d", kMark}},
        {"empty lines store nothing", "\r\n\n\r", {}},
        {"a line end ends the quote and the line", "\"a,b\nc,d\n", {kMark, "c", "d", kMark}},
        {"a second byte that looks like a comma", "\x83\x2C,b\n", {"\x83\x2C", "b", kMark}},
        {"a 5000-byte cell whole", longCell + ",b\n", {longCell, "b", kMark}},
        {"a lead byte as the last byte", "a,\x83", {"a"}},
        {"a lead byte as the last byte of a line", "a,b\x83", {"a"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        uint64_t count = 0;
        std::vector<std::string> got = Walk(c.csv, &count);
        EXPECT_EQ(got, c.elements) << c.what;
        // The return must equal the number of callbacks, so marks count as elements too: 6 for
        // "a,b\r\nc,d\r\n".
        EXPECT_EQ(count, got.size()) << c.what;
    }
}

// FilterClipboardText copies text into out and returns the number of bytes written. Control
// characters are dropped. A two-byte character is kept whole even when its second byte is a
// control code. A zero byte, or a lead byte with nothing after it, ends the text. Only the first
// 1024 bytes are looked at.
TEST(ClipboardFilterTest, ControlCharactersDroppedWithinTheFirst1024Bytes) {
    // The 1023 'a' bytes put the double-byte character at bytes 1023 and 1024. It starts inside
    // the limit and is kept whole, giving 1025 bytes, while the "zz" after it falls beyond the
    // limit and is dropped.
    std::string straddling(1023, 'a');
    straddling += "\x82\xA0";  // starts at byte 1023
    straddling += "zz";
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"line breaks and tabs", "AB\r\nC\tD", "ABCD"},
        {"double-byte characters whole, even with a control second byte", "\x82\xA0\x81\x0A!", "\x82\xA0\x81\x0A!"},
        {"5000 bytes give 1024", std::string(5000, 'q'), std::string(1024, 'q')},
        {"a double-byte character straddling the limit gives 1025", straddling,
         std::string(1023, 'a') + "\x82\xA0"},
        {"a lead byte before the terminator ends the text", std::string("ab\x82\0cd", 6), "ab"},
        {"a lead byte as the last byte ends the text", "ab\x82", "ab"},
        {"a zero byte ends the text", std::string("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) {
        char out[kClipboardTextBufferSize + 8];
        // Filled with 0x55 so that out[n] == 0 proves the filter wrote its own terminator. The 8
        // spare bytes absorb a write past the buffer's size.
        std::memset(out, 0x55, sizeof out);
        size_t n = FilterClipboardText(c.text.data(), c.text.size(), out);
        EXPECT_EQ(std::string(out, n), c.expected) << c.what;
        EXPECT_EQ(out[n], 0) << c.what;
        // Even the 1025-byte result leaves room for the terminator inside the buffer.
        EXPECT_LT(n, kClipboardTextBufferSize) << c.what;
    }
}

// Runs compiled scripts against the single headless exchange that every test shares. Resetting it
// on both sides keeps one test's clipboard, set answers and registry values from reaching the next
// test.
class SystemCommandsTest : public CompiledVmTest {
protected:
    void SetUp() override {
        CompiledVmTest::SetUp();
        exchange().Reset();
    }
    void TearDown() override {
        exchange().Reset();
        CompiledVmTest::TearDown();
    }
    // Returns a reference to the same default exchange on every call, the one the commands work
    // against.
    static HeadlessSystemExchange& exchange() { return DefaultHeadlessExchange(); }

    // Runs the body once, then the marker assignment `step = 1` and the end: a command that
    // answered nonzero ended the thread's turn before the marker.
    void Run(const std::string& globals, const std::string& body, bool expectYield = false) {
        // step is declared first, so it is variable 1000 and the globals passed in start at 1001;
        // that is why the tests read s, n and cells from 1001 on. After the first pass step is 1
        // unless a command answered nonzero. The second pass lets the thread go on to endprogram.
        StartProject({{"main.vks", "global int step\n" + globals + "*SYSTEM_START\n" + body + "step = 1\nendprogram\n"}});
        Passes(1);
        EXPECT_EQ(IntVar(1000), expectYield ? 0 : 1) << body;
        Passes(1);
    }
};

TEST_F(SystemCommandsTest, ClipboardRoundTripAndFailures) {
    // The \x0D\x0A escapes put a CR LF into the text. The clipboard keeps it, while getclipboard's
    // filter drops the two control bytes, so the two expectations below differ by exactly those
    // bytes.
    Run("global str s = \"old\"\n", "setclipboard set text=\"日本語\\x0D\\x0Aです\"\ngetclipboard get out=s\n");
    EXPECT_EQ(*exchange().clipboard, "日本語\r\nです");
    EXPECT_EQ(TextVar(1001), "日本語です");
    EXPECT_TRUE(host.errorDialogs.empty());

    // Nothing on the clipboard, or a clipboard held by another program: -1, no report, the
    // element unchanged.
    for (bool locked : {false, true}) {
        exchange().Reset();
        // The locked case puts text on the clipboard first, so the failure comes from the lock
        // alone and not from an empty clipboard.
        if (locked) exchange().clipboard = "text";
        exchange().clipboardLocked = locked;
        Run("global str s = \"old\"\n", "getclipboard get out=s\n", true);
        EXPECT_EQ(TextVar(1001), "old");
        EXPECT_TRUE(host.errorDialogs.empty());
    }

    // A clipboard that cannot be set is a failure; one without memory is reported.
    exchange().Reset();
    // With kUnavailable, setclipboard answers nonzero without a report, and the clipboard stays
    // unset.
    exchange().setAnswer = ClipboardResult::kUnavailable;
    Run("", "setclipboard set text=\"x\"\n", true);
    EXPECT_FALSE(exchange().clipboard);
    EXPECT_TRUE(host.errorDialogs.empty());
    // kNoMemory is fatal: it shows one report and requests quit. The project below therefore has
    // no step marker, and only its report and g_QuitRequested are checked.
    exchange().setAnswer = ClipboardResult::kNoMemory;
    StartProject({{"main.vks", "*SYSTEM_START\nsetclipboard set text=\"x\"\nendprogram\n"}});
    Passes(1);
    ASSERT_EQ(host.errorDialogs.size(), 1u);
    EXPECT_NE(host.errorDialogs[0].find("メモリ不足です。"), std::string::npos);
    EXPECT_EQ(g_QuitRequested, 1);

    // Without the required switch nothing happens.
    exchange().Reset();
    exchange().clipboard = "keep";
    // Without set or get, both commands do nothing and still answer zero. step reaches 1, and the
    // clipboard text and s are untouched.
    Run("global str s = \"old\"\n", "setclipboard text=\"x\"\ngetclipboard out=s\n");
    EXPECT_EQ(*exchange().clipboard, "keep");
    EXPECT_EQ(TextVar(1001), "old");
}

TEST_F(SystemCommandsTest, CsvLoadAndCountAgree) {
    GameFolder game;
    // Four lines: two cells; one with no comma; commas only; and a line with a leading blank, a
    // quoted comma and a third cell.
    game.Write("data/table.csv", std::string("a,b\r\nname\r\n,,\n 日本,\"x,y\",z\n"));
    // The load names the file in another case and with a slash, while the count names it as
    // written. Both must reach the same file, and the count stored in n must equal the number of
    // elements the load wrote.
    Run("global str cells[20] = \"-\"\nglobal int n = -1\n",
        "loadcsv file=\"DATA/Table.csv\" out=cells\ncountcsv file=\"data/table.csv\" count out=n\n");
    // Traced per line: "a" and "b" then a mark; "name" gives only a mark; ",," gives three empty
    // cells and no mark; then "日本" with its leading blank dropped, the quoted cell with its
    // quotes, "z" and a mark. That is 11 elements in all.
    const std::vector<std::string> expected = {"a", "b", kMark, kMark, "", "", "", "日本", "\"x,y\"", "z", kMark};
    // Cells past the 11 written keep their initial "-".
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(TextVar(1001, static_cast<int32_t>(i)), i < expected.size() ? expected[i] : "-") << i;
    // cells is variable 1001, so n is 1002.
    EXPECT_EQ(IntVar(1002), static_cast<int64_t>(expected.size()));

    // More elements than the array holds: the rest is left to the setter to ignore.
    Run("global str cells[2] = \"-\"\n", "loadcsv file=\"data/table.csv\" out=cells\n");
    // A two-cell array still lets the load answer zero, since step reached 1, and the first two
    // elements fill it.
    EXPECT_EQ(TextVar(1001, 0), "a");
    EXPECT_EQ(TextVar(1001, 1), "b");

    // An empty file counts 0.
    game.Write("empty.csv", std::string());
    Run("global int n = -1\n", "countcsv file=\"empty.csv\" count out=n\n");
    // An empty file is no error: the command answers zero and stores 0.
    EXPECT_EQ(IntVar(1001), 0);
}

TEST_F(SystemCommandsTest, CsvFileThatCannotBeLoaded) {
    GameFolder game;
    // Both commands against a file that does not exist. Each answers nonzero with one report and
    // leaves cells[0] and n at their initial values.
    for (const char* statement : {"loadcsv file=\"none.csv\" out=cells", "countcsv file=\"none.csv\" count out=n"}) {
        Run("global str cells[2] = \"-\"\nglobal int n = -1\n", std::string(statement) + "\n", true);
        // The built-in text of a missing file names it.
        ASSERT_EQ(host.errorDialogs.size(), 1u) << statement;
        EXPECT_NE(host.errorDialogs[0].find("[none.csv]"), std::string::npos) << statement;
        EXPECT_EQ(TextVar(1001), "-");
        EXPECT_EQ(IntVar(1002), -1);
    }
}

// The text of a script string that holds `name`.
std::string ScriptText(const std::string& name) {
    // Script strings treat a backslash as an escape (the \x0D escapes above rely on it), so each
    // backslash is doubled. For example, "..\game\t.csv" becomes "..\\game\\t.csv", which the
    // script reads back as the original name.
    std::string out;
    for (char c : name) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// A CSV name follows the resolver's rule: one that would leave the game folder is refused, and
// "..\" stops at the game folder, so a name that goes up and back in does not reach the file.
TEST_F(SystemCommandsTest, CsvNamesStayInsideTheGameFolder) {
    GameFolder game;
    // The game runs in "game", so that a name can go up and back in.
    for (const char* f : {"game/t.csv", "game/aux.csv"}) game.Write(f, std::string("a,b\n"));
    // From here on, relative names resolve against "game".
    std::filesystem::current_path(game.Path("game"));
    // The first three names are refused as outside the game folder: an absolute path, a
    // drive-relative name and a network name. The last two are reported as missing. The ".." name
    // stops at the game folder, and aux.csv is not read even though it was written.
    const std::pair<std::string, const char*> cases[] = {
        // the name, and a piece of its one report (fatal)
        {game.Path("game/t.csv"), "ゲームフォルダの外"},
        {"c:t.csv", "ゲームフォルダの外"},
        {"\\\\host\\t.csv", "ゲームフォルダの外"},
        {"..\\game\\t.csv", "存在しません"},
        {"aux.csv", "存在しません"},  // a device under Windows
    };
    for (const auto& [name, report] : cases) {
        for (const char* statement : {"loadcsv file=\"%s\" out=cells", "countcsv file=\"%s\" count out=n"}) {
            char line[1024];
            std::snprintf(line, sizeof line, statement, ScriptText(name).c_str());
            // Each project holds only the one statement, because the report is fatal. There is no
            // marker here, so cells is variable 1000 and n is 1001.
            StartProject({{"main.vks", "global str cells[4] = \"-\"\nglobal int n = -1\n*SYSTEM_START\n" +
                                           std::string(line) + "\nendprogram\n"}});
            Passes(2);
            ASSERT_EQ(host.errorDialogs.size(), 1u) << line;
            EXPECT_NE(host.errorDialogs[0].find(report), std::string::npos) << line;
            EXPECT_EQ(g_QuitRequested, 1) << line;
            EXPECT_EQ(TextVar(1000), "-") << line;
            EXPECT_EQ(IntVar(1001), -1) << line;
        }
    }
}

// Each case reads into s, n or f from a registry holding three values: a text, a default text and
// a raw four-byte value. The key text must start with an exact upper-case root name and a
// backslash. The rest, with slashes turned into backslashes, is the subkey, and a missing value
// name reads the default value. For example, "HKEY_CURRENT_USER\\Software/Game" in the script
// becomes root kCurrentUser with subkey "Software\Game".
TEST_F(SystemCommandsTest, RegistryRootsValuesAndFailures) {
    using Key = HeadlessSystemExchange::Key;
    struct Case {
        const char* what;
        std::string statement;  // into s (text), n (integer) or f (real)
        Key lookup;             // what the registry was asked, when it was
        bool asked;
        const char* s;
        int64_t n;
        double f;
    };
    // The third byte is zero, so reading this value as text stops after two bytes.
    const std::string dword("\x2A\x01\x00\x00", 4);
    // A read that reaches the registry and fails clears its output, whatever the output's type. A
    // key with no valid root is never looked up and leaves s alone. A read with no key at all
    // clears s without a lookup.
    const Case cases[] = {
        {"a text value", "readregistry key=\"HKEY_CURRENT_USER\\\\Software/Game\" value=\"Name\" out=s",
         {RegistryRoot::kCurrentUser, "Software\\Game", "Name"}, true, "花子", 7, 1.5},
        {"the default value", "readregistry key=\"HKEY_LOCAL_MACHINE\\\\Soft\" out=s",
         {RegistryRoot::kLocalMachine, "Soft", ""}, true, "既定", 7, 1.5},
        {"raw bytes of a number up to the first zero", "readregistry key=\"HKEY_USERS\\\\K\" value=\"D\" out=s",
         {RegistryRoot::kUsers, "K", "D"}, true, "\x2A\x01", 7, 1.5},
        {"a number output keeps its value", "readregistry key=\"HKEY_USERS\\\\K\" value=\"D\" out=n",
         {RegistryRoot::kUsers, "K", "D"}, true, "old", 7, 1.5},
        {"a missing value clears a text", "readregistry key=\"HKEY_CURRENT_CONFIG\\\\K\" value=\"X\" out=s",
         {RegistryRoot::kCurrentConfig, "K", "X"}, true, "", 7, 1.5},
        {"a missing value clears an integer", "readregistry key=\"HKEY_DYN_DATA\\\\K\" value=\"X\" out=n",
         {RegistryRoot::kDynData, "K", "X"}, true, "old", 0, 1.5},
        {"a missing value clears a real", "readregistry key=\"HKEY_CLASSES_ROOT\\\\K\" value=\"X\" out=f",
         {RegistryRoot::kClassesRoot, "K", "X"}, true, "old", 7, 0.0},
        {"a lower-case prefix is no root", "readregistry key=\"hkey_current_user\\\\Software/Game\" value=\"Name\" out=s",
         {}, false, "old", 7, 1.5},
        {"a root without its backslash is no root", "readregistry key=\"HKEY_PERFORMANCE_DATA\" out=s", {}, false,
         "old", 7, 1.5},
        {"without a key the read fails", "readregistry value=\"Name\" out=s", {}, false, "", 7, 1.5},
        {"without an output nothing is read", "readregistry key=\"HKEY_USERS\\\\K\" value=\"D\"", {}, false, "old", 7,
         1.5},
    };
    for (const Case& c : cases) {
        exchange().Reset();
        // The flag marks the values stored as text; the raw value has false.
        exchange().registry[{RegistryRoot::kCurrentUser, "Software\\Game", "Name"}] = {"花子", true};
        exchange().registry[{RegistryRoot::kLocalMachine, "Soft", ""}] = {"既定", true};
        exchange().registry[{RegistryRoot::kUsers, "K", "D"}] = {dword, false};
        // A sentinel key that is never in the registry: if lastLookup still equals it after the
        // run, no lookup was made.
        const Key none{RegistryRoot::kClassesRoot, "never", "asked"};
        exchange().lastLookup = none;
        // s is 1001, n is 1002 and f is 1003. No case expects a yield, so even failed and refused
        // reads answer zero and show no report.
        Run("global str s = \"old\"\nglobal int n = 7\nglobal real f = 1.5\n", c.statement + "\n");
        EXPECT_EQ(exchange().lastLookup, c.asked ? c.lookup : none) << c.what;
        EXPECT_EQ(TextVar(1001), c.s) << c.what;
        EXPECT_EQ(IntVar(1002), c.n) << c.what;
        EXPECT_EQ(RealVar(1003), c.f) << c.what;
        EXPECT_TRUE(host.errorDialogs.empty()) << c.what;
    }
}

// Calls ReadRegistryValue directly: it returns 0 on success and -1 on failure. A 2000-byte raw
// value gives size - 1 bytes with the terminator at size - 1, and buffer[size], the first spare
// byte, keeps 0x55.
TEST_F(SystemCommandsTest, LongRegistryValuesAreTerminatedInsideTheBuffer) {
    char buffer[kRegistryBufferSize + 16];
    std::memset(buffer, 0x55, sizeof buffer);
    exchange().registry[{RegistryRoot::kUsers, "K", "raw"}] = {std::string(2000, 'r'), false};
    ASSERT_EQ(ReadRegistryValue(RegistryRoot::kUsers, "K", "raw", buffer, kRegistryBufferSize), 0);
    EXPECT_EQ(std::string(buffer), std::string(kRegistryBufferSize - 1, 'r'));
    EXPECT_EQ(buffer[kRegistryBufferSize], 0x55);

    // Text is cut between characters: 1022 bytes, then a character that would end at 1024.
    exchange().registry[{RegistryRoot::kUsers, "K", "text"}] = {std::string(1022, 't') + "\x82\xA0" + "tail", true};
    // The tail after the dropped character is lost as well, and the read still returns 0.
    ASSERT_EQ(ReadRegistryValue(RegistryRoot::kUsers, "K", "text", buffer, kRegistryBufferSize), 0);
    EXPECT_EQ(std::string(buffer), std::string(1022, 't'));

    // A failed read leaves an empty text.
    std::memset(buffer, 'x', sizeof buffer);
    // The buffer was filled with 'x', so buffer[0] == 0 shows that the failed read wrote the empty
    // text itself.
    EXPECT_EQ(ReadRegistryValue(RegistryRoot::kUsers, "K", "missing", buffer, kRegistryBufferSize), -1);
    EXPECT_EQ(buffer[0], 0);
}

}  // namespace
}  // namespace vmtest

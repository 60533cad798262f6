/*
 * Builds and shows numbered error reports. A code's text comes from the built-in texts first, then
 * the game's table, then the engine-added texts, and last a default. A report can be prefixed with
 * a header naming the current script file and line. Arguments are substituted only when every
 * conversion matches its argument. Only the first dialog is shown until ResetErrorState clears the
 * flag. Modal boxes are deferred while the presentation lock is held and run on the main thread
 * when RunModalOnMainThread accepts them.
 */
#include "engine/base/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/host.h"
#include "engine/base/sjis.h"
#include "engine/base/run_state.h"
#include "engine/base/threads.h"
#include "engine/base/trace.h"

// Header plus the unformatted message; BuildText returns this buffer, so the next report
// overwrites what it returned.
char g_ErrorHeaderText[kErrorTextSize];
// Header plus the formatted message, the text the dialog shows.
char g_ErrorText[kErrorTextSize];
const char* g_ErrorFile;
int32_t g_ErrorLine = 1;
// Atomic, so that of several threads reporting at once only the first shows a dialog.
std::atomic<uint8_t> g_ErrorDialogShown;
const char* g_ErrorDialogText;
const char* g_ErrorDialogFile;
int32_t g_ErrorDialogLine = 1;
constexpr char kDebugWindowTitle[] = "VELKOR Debug Info.";
const char* g_DebugWindowTitle = kDebugWindowTitle;
ErrorMessageTableType ErrorMessageTable;

namespace {

struct BuiltInText {
    uint32_t code;
    const char* text;
};

// These take precedence over the error-text file. 100000 is the licence notice.
const BuiltInText kBuiltInTexts[] = {
    {kErrOutOfMemory, "メモリ不足です。"},
    {kErrFileNotRead, "[%s]ファイルを\n読み込めませんでした。"},
    {kErrFileOutOfMemory, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
    {kErrFileMissing, "[%s]ファイルが\n存在しません。"},
    {kErrDamagedPackEntry, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
    {kErrTooManyFolders, "フォルダの数が多すぎます。"},
    {kErrFoldersTooDeep, "フォルダの階層が深すぎます。"},
    {kErrPackVersion, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
    {kErrTooManyPacks, "パックファイルを同時に扱えるのは %d 個までです。"},
    {kErrTooManyPackEntries, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
    {kErrDuplicatePackEntry, "パックファイル内のファイル\n[%s]が\n重複しています。"},
    {kErrUnpackOutOfMemory, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {kErrUnpackBufferShort, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {kErrPackNotOpened, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
};

// The codes the engine added. A game's compiled error table, written by whichever compiler its
// author used, need not carry them: these texts stand in when the table has none.
const BuiltInText kEngineTexts[] = {
    {kErrBmpDamaged, "[%s]のBMPデータが壊れています。"},
    {kErrImageSizeInvalid, "[%s]の画像サイズが不正です。\n(1 x 1 ～ 8192 x 8192)"},
    {kErrBmpBitCount, "[%s]は対応していない形式のBMPファイルです。"},
    {kErrPngDamaged, "[%s]のPNGデータが壊れています。"},
    {kErrPathTooLong, "パスが長すぎます。\n\n[%s]"},
    {kErrNameOutsideGameFolder, "ゲームフォルダの外にあるファイルは指定できません。\n\n[%s]"},
    {kErrDamagedStateText, "スレッドの状態を表す文字列が壊れています。"},
    {kErrTooManySubscripts, "配列の添字が多すぎます。\n\n添字は 8 個までです。"},
    {kErrSubscriptNesting, "配列の添字の入れ子が深すぎます。"},
    {kErrSaveDamaged, "セーブデータが壊れています。"},
    {kErrScriptNotLoaded, "スクリプト[%s]を読み込めませんでした。"},
    {kErrNotAString, "数値に変換できるのは文字列だけです。"},
    {kErrDamagedCode, "[内部エラー]\n\n式のデータが壊れています。"},
    {kErrStackFull, "式が複雑すぎます。\n\n計算用の領域が足りません。"},
    {kErrStackEmpty, "[内部エラー]\n\n式の計算に必要な値が足りません。"},
    {kErrNoStringSlot, "式の中の文字列が多すぎます。"},
    {kErrUnopenedSubscript, "[内部エラー]\n\n式の括弧の対応が取れていません。"},
    {kErrPastScriptEnd, "[内部エラー]\n\n[%s]スレッドがスクリプトの終わりを越えて実行されようとしました。"},
    {kErrBadArguments, "[内部エラー]\n\n[%s]コマンドの引数データが壊れています。"},
    {kErrBadVariableDefinition, "[内部エラー]\n\n変数定義の次元数が不正です。\n(変数番号 %d)"},
    {kErrDamagedFile, "[%s]ファイルが壊れています。"},
    {kErrBadLabel, "ラベル[%s]の情報が不正です。"},
    {kErrBadInstruction, "[%s] %d 行目:\n命令の情報が不正です。"},
};

// Shown for a code that no table and no built-in list knows.
const char kDefaultText[] = "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";
std::string g_LicenceDialogText;
// The dialog's own copies, written once by the report that asks for it.
std::string g_KeptDialogText;
std::string g_KeptDialogFile;

const char kHeaderFormat[] = "[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n";

// Appends to a bounded buffer, never splitting a double-byte character at the cut.
struct TextOut {
    char* out;
    int size;
    int used = 0;
    void Append(const char* s, size_t n) {
        // One byte is always kept for the terminator. With size 8 and used 5, room is 2.
        size_t room = static_cast<size_t>(size - 1 - used);
        size_t take = SjisClampLength(s, n, room);
        std::memcpy(out + used, s, take);
        used += static_cast<int>(take);
        // Terminates after every append, so the buffer is a valid string even when a later append
        // is cut.
        out[used] = 0;
    }
    void Append(const char* s) { Append(s, std::strlen(s)); }
};

// Fills the header (or nothing) into `out` and records the report's file and line.
void BeginReport(TextOut& out, bool withHeader) {
    // Cleared first, so a report without a header does not carry the previous report's location
    // into the dialog.
    g_ErrorFile = nullptr;
    g_ErrorLine = 1;
    const char* file;
    int32_t line;
    // With no current script position, no header is written even when one is asked for.
    if (withHeader && CurrentScriptPosition(&file, &line)) {
        char header[kErrorTextSize];
        std::snprintf(header, sizeof header, kHeaderFormat, file, line);
        out.Append(header);
        g_ErrorFile = file;
        g_ErrorLine = line;
    }
}

void Report(uint32_t code, uint8_t fatal, bool withHeader, const std::initializer_list<ErrorArg>* args) {
    const char* message = GetErrorMessage(code);
    TextOut header{g_ErrorHeaderText, kErrorTextSize};
    BeginReport(header, withHeader);
    // Taken before the message is added, so the formatted text can reuse just the header part.
    size_t headerLength = static_cast<size_t>(header.used);
    header.Append(message);
    // The quit flag is set before the dialog appears.
    if (fatal) g_QuitRequested = 1;

    TextOut text{g_ErrorText, kErrorTextSize};
    text.Append(g_ErrorHeaderText, headerLength);
    if (args) {
        char formatted[kErrorTextSize];
        FormatErrorMessage(formatted, kErrorTextSize, message, *args);
        text.Append(formatted);
    } else {
        text.Append(message);
    }
    if (code == kErrLicenceNotice) {
        // The notice is far longer than a report and carries terms that every copy of the
        // program must reproduce whole, so the dialog gets it uncut.
        g_LicenceDialogText.assign(g_ErrorHeaderText, headerLength);
        g_LicenceDialogText += message;
        ShowErrorDialog(g_LicenceDialogText.c_str());
        return;
    }
    ShowErrorDialog(g_ErrorText, fatal != 0);
}

// Never formats arguments; the raw message, %s and all, is what the caller gets.
const char* BuildText(uint32_t code, uint8_t fatal, bool withHeader) {
    TextOut out{g_ErrorHeaderText, kErrorTextSize};
    BeginReport(out, withHeader);
    out.Append(GetErrorMessage(code));
    if (fatal) g_QuitRequested = 1;
    return g_ErrorHeaderText;
}

}  // namespace

const char* GetErrorMessage(uint32_t code) {
    const char* text = nullptr;
    // Never reads more than the first 256 entries, whatever count the table claims.
    uint32_t count = ErrorMessageTable.count > 256 ? 256 : ErrorMessageTable.count;
    for (uint32_t i = 0; i < count; ++i) {
        if (ErrorMessageTable.codes[i] == code) {
            text = ErrorMessageTable.texts[i];
            break;
        }
    }
    // Checked after the table search, so the licence text wins even when the table has this code.
    if (code == kErrLicenceNotice) return GetLicenceNotice();
    for (const BuiltInText& b : kBuiltInTexts)
        if (b.code == code) return b.text;
    if (text) return text;
    for (const BuiltInText& b : kEngineTexts)
        if (b.code == code) return b.text;
    return kDefaultText;
}

// Walks the message one character at a time, copying literals, turning %% into %, and consuming
// one argument per conversion. Any conversion it cannot match throws away the partial output and
// yields the whole message unformatted.
void FormatErrorMessage(char* out, int outSize, const char* message, std::initializer_list<ErrorArg> args) {
    TextOut text{out, outSize};
    out[0] = 0;
    const ErrorArg* next = args.begin();
    const char* p = message;
    while (*p) {
        if (*p != '%') {
            size_t n = SjisCharLength(p);
            text.Append(p, n);
            p += n;
            continue;
        }
        if (p[1] == '%') {
            text.Append("%", 1);
            p += 2;
            continue;
        }
        // One conversion: %[flags][width][.precision][length]type, rebuilt from checked parts.
        const char* q = p + 1;
        char conv[32] = "%";
        size_t convLen = 1;
        auto take = [&](char c) {
            // Characters past the 31st are dropped, keeping room for the terminator.
            if (convLen + 1 < sizeof conv) conv[convLen++] = c;
        };
        while (*q && std::strchr("-+ #0", *q)) take(*q++);
        int digits = 0;
        while (*q >= '0' && *q <= '9' && digits < 4) take(*q++), ++digits;
        if (*q == '.') {
            take(*q++);
            digits = 0;
            while (*q >= '0' && *q <= '9' && digits < 4) take(*q++), ++digits;
        }
        while (*q == 'h' || *q == 'l' || *q == 'L' || *q == 'z' || *q == 'j' || *q == 't') ++q;
        if (q[0] == 'I' && q[1] == '6' && q[2] == '4') q += 3;
        char type = *q;
        ErrorArg::Kind want;
        if (type && std::strchr("diuxXoc", type)) want = ErrorArg::Int;
        else if (type == 's') want = ErrorArg::Str;
        else if (type && std::strchr("feEgGaA", type)) want = ErrorArg::Real;
        else goto unformatted;  // '*', %n, %p, an unknown type or a cut text
        // Too few arguments, or one of the wrong kind, also gives the unformatted message.
        if (next == args.end() || next->kind != want) goto unformatted;
        {
            char piece[kErrorTextSize];
            conv[convLen] = 0;
            if (want == ErrorArg::Int) {
                // %c prints only the argument's low byte.
                if (type == 'c') {
                    take('c');
                    conv[convLen] = 0;
                    std::snprintf(piece, sizeof piece, conv, static_cast<int>(static_cast<unsigned char>(next->i)));
                } else {
                    // Adds ll, so each signed or unsigned integer type goes through a 64-bit
                    // conversion.
                    take('l');
                    take('l');
                    take(type);
                    conv[convLen] = 0;
                    if (type == 'd' || type == 'i')
                        std::snprintf(piece, sizeof piece, conv, static_cast<long long>(next->i));
                    else
                        std::snprintf(piece, sizeof piece, conv, static_cast<unsigned long long>(next->i));
                }
            } else if (want == ErrorArg::Str) {
                take('s');
                conv[convLen] = 0;
                std::snprintf(piece, sizeof piece, conv, next->s);
            } else {
                take(type);
                conv[convLen] = 0;
                std::snprintf(piece, sizeof piece, conv, next->d);
            }
            text.Append(piece);
        }
        ++next;
        // Resumes after the type character.
        p = q + 1;
    }
    return;
unformatted:
    // Earlier pieces are discarded, so the output is never half formatted.
    text.used = 0;
    out[0] = 0;
    text.Append(message);
}

// The AtLine variants add the script-position header; the Args variants substitute arguments into
// the message.
void ReportErrorAtLineArgs(uint32_t code, uint8_t fatal, std::initializer_list<ErrorArg> args) {
    Report(code, fatal, true, &args);
}

void ReportErrorArgs(uint32_t code, uint8_t fatal, std::initializer_list<ErrorArg> args) {
    Report(code, fatal, false, &args);
}

void ReportErrorAtLineNoArgs(uint32_t code, uint8_t fatal) { Report(code, fatal, true, nullptr); }
void ReportErrorNoArgs(uint32_t code, uint8_t fatal) { Report(code, fatal, false, nullptr); }

const char* BuildErrorText(uint32_t code, uint8_t fatal) { return BuildText(code, fatal, true); }
const char* CopyErrorText(uint32_t code, uint8_t fatal) { return BuildText(code, fatal, false); }

void ShowErrorDialog(const char* text, bool endsGame) {
    // Every later call returns here until ResetErrorState clears the flag.
    if (g_ErrorDialogShown.exchange(1)) return;
    // Copies are kept, because the error buffers are reused by later reports while the dialog may
    // still be open.
    g_KeptDialogText = text ? text : "";
    g_KeptDialogFile = g_ErrorFile ? g_ErrorFile : "";
    g_ErrorDialogText = g_KeptDialogText.c_str();
    g_ErrorDialogFile = g_ErrorFile ? g_KeptDialogFile.c_str() : nullptr;
    g_ErrorDialogLine = g_ErrorLine;
    if (endsGame) TraceEndingBox(g_ErrorDialogText);
    RunOutsidePresentationLock([] {
        auto show = [] { g_Host->ErrorDialog(g_ErrorDialogText); };
        // Shows on the calling thread when the main thread does not take the call.
        if (!RunModalOnMainThread(show)) show();
    });
}

// Scans whole characters, so a double-byte character's trail byte is never taken for a separator.
// Output and path may overlap. A path with no separator, or one ending in a separator, gives an
// empty output and 0. For example, "a\\b.exe" gives "b.exe" and 1, while "b.exe" gives 0.
int32_t GetFileNamePart(char* output, const char* path) {
    const char* part = nullptr;
    for (const char* p = path; *p;) {
        if (*p == '\\' || *p == '/') part = p + 1;
        p += SjisCharLength(p);
    }
    if (!part || !*part) {
        output[0] = 0;
        return 0;
    }
    std::memmove(output, part, std::strlen(part) + 1);
    return 1;
}

void ShowMessageBoxF(const char* caption, const char* format, ...) {
    char text[kErrorTextSize];
    va_list ap;
    va_start(ap, format);
    // A longer text is cut at kErrorTextSize - 1 bytes.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    ShowModalBox(text, caption, kBoxSystemModal, kBoxOwnerNone);
}

void TraceEndingBox(const char* text) {
    // Each line break a space, so that the box is one line; a character that does not fit whole
    // ends the text.
    char flat[kTraceLineSize - (sizeof kEndingBoxTrace - 1)];
    size_t used = 0;
    for (const char* p = text ? text : ""; *p;) {
        const size_t n = SjisCharLength(p);
        // Carriage returns are dropped and line feeds become spaces, so "a\r\nb" traces as "a b".
        if (*p != '\r') {
            // Uses >= to keep a byte for the terminator.
            if (used + n >= sizeof flat) break;
            if (*p == '\n') flat[used] = ' ';
            else std::memcpy(flat + used, p, n);
            used += n;
        }
        p += n;
    }
    flat[used] = 0;
    Trace("%s%s", kEndingBoxTrace, flat);
}

int ShowEndingBox(const char* text, const char* caption, uint32_t style) {
    TraceEndingBox(text);
    return ShowModalBox(text, caption, style, kBoxOwnerNone);
}

int ShowModalBox(const char* text, const char* caption, uint32_t style, int owner) {
    // While the lock is held, the box runs later and the caller gets 0, since the answer is not
    // known yet.
    if (PresentationLockHeld()) {
        // Copies: the texts may not outlive the call.
        RunOutsidePresentationLock([t = std::string(text ? text : ""), c = std::string(caption ? caption : ""),
                                    hasCaption = caption != nullptr, style, owner] {
            ShowModalBox(t.c_str(), hasCaption ? c.c_str() : nullptr, style, owner);
        });
        return 0;
    }
    int answer = 0;
    auto show = [&] { answer = g_Host->ShowMessageBox(text, caption, style, owner); };
    if (!RunModalOnMainThread(show)) show();
    return answer;
}

void ResetErrorState() {
    g_ErrorFile = nullptr;
    g_ErrorLine = 1;
    g_ErrorDialogShown = 0;
    g_ErrorDialogText = nullptr;
    g_ErrorDialogFile = nullptr;
    g_ErrorDialogLine = 1;
    g_DebugWindowTitle = kDebugWindowTitle;
}

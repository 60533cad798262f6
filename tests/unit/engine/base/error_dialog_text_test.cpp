/*
 * Checks two helpers of the error dialog against tables of exact results: FormatEditorParameters,
 * which builds the arguments that open a script at a line in an editor, and ExpandLineBreaks,
 * which turns lone line feeds into CR LF.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/base/errors.h"

namespace {

// Editors are matched by exact file name, ignoring case, so xsakura.exe falls back to the bare
// path. Every result starts with a blank, and a path containing blanks is quoted even where the
// format leaves it bare.
TEST(EditorParameters, KnownEditorsGetTheLineUnknownOnesThePathAlone) {
    struct Case {
        const char* editor;
        const char* script;
        int32_t line;
        const char* expected;
    } cases[] = {
        {"C:\\tools\\sakura.exe", "C:\\game\\main.txt", 12, " \"C:\\game\\main.txt\" -Y=12"},
        {"C:\\tools\\SAKURA.EXE", "C:\\game\\main.txt", 12, " \"C:\\game\\main.txt\" -Y=12"},
        {"C:\\tools\\notepad.exe", "C:\\game\\main.txt", 12, " C:\\game\\main.txt"},
        {"C:\\tools\\xsakura.exe", "C:\\game\\main.txt", 12, " C:\\game\\main.txt"},
        {"C:\\tools\\MIW.exe", "C:\\game\\main.txt", 3, " \"C:\\game\\main.txt+3\""},
        {"C:\\tools\\QXW32.exe", "C:\\game\\main.txt", 40, " -J40 \"C:\\game\\main.txt\""},
        {"C:\\tools\\whinny.exe", "C:\\game\\main.txt", 7, " \"C:\\game\\main.txt/7\""},
        {"C:\\tools\\TeraPad.exe", "C:\\game\\main.txt", 1, " /jl=1 C:\\game\\main.txt"},
        {"D:/ed/hidemaru.exe", "C:\\game\\main.txt", 99, " /j99 \"C:\\game\\main.txt\""},
        // '%' in a path is data.
        {"C:\\tools\\K2Editor.exe", "C:\\100%s%d\\a.txt", 5, " C:\\100%s%d\\a.txt /j5"},
        // A path with blanks stays one argument, also where the format leaves it bare.
        {"C:\\tools\\K2Editor.exe", "C:\\my game\\a.txt", 5, " \"C:\\my game\\a.txt\" /j5"},
        {"C:\\tools\\notepad.exe", "C:\\my game\\a.txt", 5, " \"C:\\my game\\a.txt\""},
        {"C:\\tools\\EmEditor.exe", "C:\\my game\\a.txt", 5, " \"C:\\my game\\a.txt\" /l 5"},
    };
    for (const Case& c : cases) {
        // Starting from "stale" shows that the output is replaced, not appended to.
        std::string out = "stale";
        ASSERT_TRUE(FormatEditorParameters(&out, c.editor, c.script, c.line)) << c.editor;
        EXPECT_EQ(out, c.expected) << c.editor << " " << c.script;
    }
}

// A quote in the path would close the argument early and let the rest pass as options, so the call
// refuses it for known and unknown editors alike.
TEST(EditorParameters, AQuoteInThePathIsRefused) {
    std::string out;
    EXPECT_FALSE(FormatEditorParameters(&out, "C:\\tools\\sakura.exe", "C:\\a\" -X=\"b.txt", 1));
    EXPECT_FALSE(FormatEditorParameters(&out, "C:\\tools\\notepad.exe", "a\"b", 1));
}

// For each table entry, the one-letter path "P" must appear once and the line number must appear,
// with no '%' left over.
TEST(EditorParameters, EveryTableFormatUsesPathAndLineOnce) {
    for (const EditorLaunch& e : EditorLaunchTable) {
        std::string out;
        std::string editor = std::string("C:\\x\\") + e.executable;
        ASSERT_TRUE(FormatEditorParameters(&out, editor.c_str(), "P", 4321)) << e.executable;
        EXPECT_EQ(out.find('P'), out.rfind('P')) << e.executable;
        EXPECT_NE(out.find("4321"), std::string::npos) << e.executable;
        EXPECT_EQ(out.find('%'), std::string::npos) << e.executable;
        EXPECT_EQ(out[0], ' ') << e.executable;
    }
}

TEST(LineBreaks, LoneLineFeedsBecomeCrLf) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"a\nb", "a\r\nb"},
        {"\n\nx\n", "\r\n\r\nx\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"[\x95\x5C]\n", "[\x95\x5C]\r\n"},
    };
    // An existing CR LF stays as it is, and empty input gives empty output.
    for (const Case& c : cases) EXPECT_EQ(ExpandLineBreaks(c.text), c.expected) << c.text;
}

}  // namespace

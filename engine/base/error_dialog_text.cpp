// What the error dialog shows and hands to the script editor, kept apart from the dialog itself.
#include <cstring>

#include "engine/base/errors.h"
#include "engine/base/named_tree.h"

const EditorLaunch EditorLaunchTable[17] = {
    {"apsaly.exe", " /j%d %s"},
    {"EmEditor.exe", " %c%s%c /l %d"},
    {"Ginnie.exe", " %c%s%c /r%d"},
    {"GinnieFE.exe", " %c%s%c /r%d"},
    {"Jcref.exe", " %c%s%c /r%d"},
    {"JmEdit2.exe", " %c%s%c/%d"},
    {"K2Editor.exe", " %s /j%d"},
    {"MIW.exe", " %c%s+%d%c"},
    {"oseditor2.exe", " /j%d %s"},
    {"otbedit.exe", " %s /r%d"},
    {"QXW32.exe", " -J%d %c%s%c"},
    {"tepa.exe", " /j%d %c%s%c"},
    {"TeraPad.exe", " /jl=%d %s"},
    {"whinny.exe", " %c%s/%d%c"},
    {"WZEDITOR.exe", " %s /j%d"},
    {"sakura.exe", " %c%s%c -Y=%d"},
    {"hidemaru.exe", " /j%d %c%s%c"},
};

namespace {

const char* ParametersFor(const char* editorPath) {
    std::string name(editorPath);
    if (!GetFileNamePart(name.data(), editorPath)) return " %s";
    size_t length = std::strlen(name.c_str());
    for (const EditorLaunch& e : EditorLaunchTable)
        if (std::strlen(e.executable) == length && EndsWith(name.c_str(), e.executable)) return e.parameters;
    return " %s";
}

}  // namespace

bool FormatEditorParameters(std::string* out, const char* editorPath, const char* scriptPath, int32_t line) {
    // No file name holds a double quote; one here could only close our quoting early.
    if (std::strchr(scriptPath, '"')) return false;
    const char* format = ParametersFor(editorPath);
    out->clear();
    for (const char* p = format; *p; ++p) {
        if (*p != '%' || !p[1]) {
            *out += *p;
            continue;
        }
        switch (*++p) {
        case 'c':
            *out += '"';
            break;
        case 'd':
            *out += std::to_string(line);
            break;
        case 's': {
            // A path with blanks where the editor's format leaves it bare would reach the
            // editor as several arguments.
            bool quoted = p - format >= 3 && std::strncmp(p - 3, "%c", 2) == 0;
            bool bare = !quoted && std::strpbrk(scriptPath, " \t");
            if (bare) *out += '"';
            *out += scriptPath;
            if (bare) *out += '"';
            break;
        }
        default:
            *out += '%';
            *out += *p;
        }
    }
    return true;
}

std::string ExpandLineBreaks(const char* text) {
    std::string out;
    out.reserve(std::strlen(text) + 64);
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    return out;
}

// vkc: compiles a project file (or loose script files) into a game's vkbin folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "textcodec/text_codec.h"
#include "vkc/src/internal.h"
#include "vkc/vkc.h"

namespace {

void Usage() {
    std::fputs(
        "usage: vkc [-o FOLDER] [--pack FILE] [--data DIR] PROJECT_FILE\n"
        "       vkc [-o FOLDER] [--pack FILE] [--data DIR] SCRIPT.vks...\n"
        "Writes FOLDER/vkbin/*.vkb (FOLDER: the project file's folder, or the current one);\n"
        "with --pack alone, only the pack FILE (put it beside the engine, e.g. data.vkp).\n"
        "--data DIR takes the tables from DIR (commands.txt from the engine's own unless DIR has one).\n",
        stderr);
}

bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    textcodec::UseUtf8Console();
    // The data folder defaults to vkc::DefaultDataDir, and --data replaces it.
    std::string output, pack, dataDir = vkc::DefaultDataDir(), project;
    std::vector<std::string> scripts;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option needs an argument after it; given last, it falls through to the usage message
        // and exit code 2.
        if ((a == "-o" || a == "--data" || a == "--pack") && i + 1 < argc) {
            (a == "-o" ? output : a == "--pack" ? pack : dataDir) = argv[++i];
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (EndsWith(a, ".vks")) {
            scripts.push_back(a);
        } else if (project.empty() && a[0] != '-') {
            project = a;
        } else {
            Usage();
            return 2;
        }
    }
    // Exactly one of a project file or script files is required.
    if (project.empty() == scripts.empty()) {
        Usage();
        return 2;
    }
    vkc::Compiler compiler(dataDir);
    if (!project.empty()) {
        if (!compiler.ReadProjectFile(project)) {
            std::fputs(compiler.Errors().c_str(), stderr);
            return 1;
        }
        // With neither -o nor --pack, output goes to the project file's folder, or to "." for a
        // bare file name; with --pack alone, no folder is written.
        if (output.empty() && pack.empty()) {
            size_t slash = project.find_last_of(vkc::detail::kPathSeparators);
            output = slash == std::string::npos ? "." : project.substr(0, slash);
        }
    }
    for (const std::string& path : scripts) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 1;
        }
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
        // With no separator, npos + 1 wraps to 0 and the whole path is the name.
        std::string name = path.substr(path.find_last_of(vkc::detail::kPathSeparators) + 1);
        compiler.AddScript(name, text);
    }
    // Scripts given alone default to the current folder in the same way.
    if (output.empty() && pack.empty()) output = ".";
    vkc::FileSet files;
    std::string error;
    if (!compiler.Compile(&files)) {
        std::fputs(compiler.Errors().c_str(), stderr);
        return 1;
    }
    // When both -o and --pack are given, both the folder and the pack are written; the pack is
    // skipped if writing the folder fails.
    if ((!output.empty() && !vkc::WriteFileSet(files, output, &error)) ||
        (!pack.empty() && !vkc::WritePackFile(files, pack, &error))) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

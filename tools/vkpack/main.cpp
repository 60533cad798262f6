// vkpack: writes pack archives for the engine and packages a game into its executable.
#include <cstdio>
#include <cstring>
#include <string>

#include "textcodec/text_codec.h"
#include "tools/vkpack/pack_writer.h"

namespace {

// Exit code 2 marks bad usage; failed writes return 1.
int Usage() {
    std::fprintf(stderr,
                 "usage:\n"
                 "  vkpack pack [--stored] [--repair] <folder> <out.vkp>\n"
                 "      every file below <folder> becomes an entry named by its path there\n"
                 "      (zlib entries unless --stored; --repair adds repair records)\n"
                 "  vkpack package [--preview <picture.bmp>] <engine.exe> <game.vkp> <out.exe>\n"
                 "      appends the pack behind the engine, which then runs it as a packaged game;\n"
                 "      a preview (24-bit BMP) makes it a screen saver\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    textcodec::UseUtf8Console();
    if (argc < 2) return Usage();
    std::string error;
    const std::string command = argv[1];
    if (command == "pack") {
        vkpack::PackOptions options;
        int i = 2;
        // Options must come before the folder; any other argument starting with "--" prints the
        // usage.
        for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
            if (!std::strcmp(argv[i], "--stored")) options.compress = false;
            else if (!std::strcmp(argv[i], "--repair")) options.repair = true;
            else return Usage();
        }
        // Exactly a folder and an output file must remain.
        if (argc - i != 2) return Usage();
        if (!vkpack::WritePackFromFolder(argv[i], argv[i + 1], options, &error)) {
            std::fprintf(stderr, "vkpack: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "package") {
        int i = 2;
        std::string preview;
        // --preview is recognised only directly after "package" and only with a value after it.
        if (i + 1 < argc && !std::strcmp(argv[i], "--preview")) {
            preview = argv[i + 1];
            i += 2;
        }
        // Exactly engine, pack and output must remain; without a preview an empty path is passed
        // on.
        if (argc - i != 3) return Usage();
        if (!vkpack::PackageExecutable(argv[i], argv[i + 1], argv[i + 2], &error, preview)) {
            std::fprintf(stderr, "vkpack: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    return Usage();
}

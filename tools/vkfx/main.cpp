// vkfx: compiles one effect source of ours into the compiled effect the engine ships.
//   vkfx <source.vkfx> <out.fxo>    writes the effect
//   vkfx --check <source.vkfx> <file.fxo>    exit 1 when the file is not what the source gives
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/vkfx/vkfx.h"

namespace {

bool ReadFile(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 4 && !std::strcmp(argv[1], "--check");
    if (argc != 3 && !check) {
        std::fprintf(stderr, "usage: vkfx [--check] <source.vkfx> <out.fxo>\n");
        return 2;
    }
    const char* sourcePath = argv[argc - 2];
    const char* outPath = argv[argc - 1];
    std::string source, error;
    if (!ReadFile(sourcePath, &source)) {
        std::fprintf(stderr, "vkfx: cannot read %s\n", sourcePath);
        return 1;
    }
    std::vector<uint8_t> effect;
    if (!vkfx::CompileEffect(source, &effect, &error)) {
        std::fprintf(stderr, "%s: %s\n", sourcePath, error.c_str());
        return 1;
    }
    if (check) {
        std::string existing;
        if (!ReadFile(outPath, &existing) || existing != std::string(effect.begin(), effect.end())) {
            std::fprintf(stderr, "vkfx: %s is not what %s compiles to\n", outPath, sourcePath);
            return 1;
        }
        return 0;
    }
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(effect.data()), static_cast<std::streamsize>(effect.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "vkfx: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}

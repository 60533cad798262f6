// Object paths from scripts: normalising any text against any base stays inside the 1024-byte
// output, and the lookup of the result in a small tree never walks off it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/base/named_tree.h"

namespace {

// Builds root → W0, which holds "a" (with child "b") and a third named node, after marking '.',
// ':' and '/' as path special characters.
NamedNode* BuildTree() {
    for (char c : {'.', ':', '/'}) g_PathSpecialChars[static_cast<uint8_t>(c)] = 1;
    NamedNode* root = CreateNamedNode("", 0, true);
    NamedNode* w0 = CreateNamedNode("W0", 2, true);
    InsertChildSorted(root, w0, 1);
    NamedNode* a = CreateNamedNode("a", 1, true);
    InsertChildSorted(w0, a, 1);
    InsertChildSorted(a, CreateNamedNode("b", 1, false), 2);
    InsertChildSorted(w0, CreateNamedNode("\x81/x", 3, false), 3);
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once and shared by every input.
    static NamedNode* root = BuildTree();
    if (size < 1) return 0;
    uint8_t flags = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // The text before the first NUL is the base and the text up to the next NUL is the path; with
    // no NUL the base is "W0". For example, "x\0y\0z" gives base "x" and path "y".
    size_t cut = rest.find('\0');
    std::string base = cut == std::string::npos ? std::string("W0") : rest.substr(0, cut);
    std::string path = cut == std::string::npos ? rest : rest.substr(cut + 1);
    path = path.substr(0, path.find('\0'));
    if (base.size() > 255) base.resize(255);

    char out[kEnginePathSize];
    std::memset(out, 'u', sizeof out);
    // With the last byte zeroed, the terminator check fails only if the normaliser overwrites that
    // byte without ending its output earlier.
    out[kEnginePathSize - 1] = 0;
    int32_t r = NormalizeEnginePath(out, path.c_str(), base.c_str(), flags & 1);
    if (r != -1 && r != 0 && r != 1) __builtin_trap();
    if (std::memchr(out, 0, sizeof out) == nullptr) __builtin_trap();
    // Flag bit 0 went to the normaliser; bits 1-2 pick the lookup mode (0-3).
    if (r >= 0) FindNodeByPath(root, out, flags >> 1 & 3);
    return 0;
}

// Registry values for scripts, read-only.
#include <cstring>
#include <string>

#include "engine/base/sjis.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_args.h"
#include "engine/script/command_ids.h"
#include "engine/script/variables.h"
#include "save/save_commands.h"
#include "save/system_commands.h"

namespace {


struct RootPrefix {
    const char* prefix;
    RegistryRoot root;
};

// Each prefix ends in '\', so a bare root such as "HKEY_USERS" matches none of them.
constexpr RootPrefix kRootPrefixes[] = {
    {"HKEY_CLASSES_ROOT\\", RegistryRoot::kClassesRoot},
    {"HKEY_CURRENT_USER\\", RegistryRoot::kCurrentUser},
    {"HKEY_LOCAL_MACHINE\\", RegistryRoot::kLocalMachine},
    {"HKEY_USERS\\", RegistryRoot::kUsers},
    {"HKEY_PERFORMANCE_DATA\\", RegistryRoot::kPerformanceData},
    {"HKEY_CURRENT_CONFIG\\", RegistryRoot::kCurrentConfig},
    {"HKEY_DYN_DATA\\", RegistryRoot::kDynData},
};

// Steps through the text one whole character at a time, so only single-byte '/' characters are
// changed.
void SlashesToBackslashes(char* text) {
    for (char* p = text; *p;) {
        if (*p == '/') *p = '\\';
        p += SjisCharLength(p);
    }
}

// A failed read leaves the element empty, whatever its type.
void ClearOutput(ArgVariable out) {
    const VariableRecord* v = FindVariable(out.number);
    if (!v) return;
    // An output variable that cannot be found is left untouched.
    if (v->type == 1) SetIntElement(out.number, out.index, 0);
    else if (v->type == 2) SetFloatElement(out.number, out.index, 0.0);
    else if (v->type == 3) SetStringElement(out.number, out.index, "");
}

}  // namespace

// Case-sensitive prefix match. "HKEY_USERS\a" gives kUsers with prefixLength 11, so the subkey
// starts at "a". Lowercase "hkey_users\a" matches nothing.
bool RegistryRootOfPath(const char* path, RegistryRoot* root, size_t* prefixLength) {
    for (const RootPrefix& r : kRootPrefixes) {
        const size_t n = std::strlen(r.prefix);
        if (std::strncmp(path, r.prefix, n) == 0) {
            *root = r.root;
            *prefixLength = n;
            return true;
        }
    }
    return false;
}

// Returns -1, leaving `buffer` as "", when size is 0, the subkey is null or the read fails.
// Otherwise it copies at most size - 1 bytes and terminates them.
int32_t ReadRegistryValue(RegistryRoot root, const char* subkey, const char* valueName, char* buffer, uint32_t size) {
    if (size == 0) return -1;
    buffer[0] = 0;
    std::string bytes;
    bool isText = false;
    if (!subkey || !g_SystemExchange->ReadRegistry(root, subkey, valueName, &bytes, &isText)) return -1;
    size_t n = bytes.size() < size ? bytes.size() : size - 1;
    // Text is clamped without splitting a Shift-JIS character. Binary data is cut at size - 1
    // bytes: with size 4, "abcdef" becomes "abc".
    if (isText) n = SjisClampLength(bytes.data(), bytes.size(), size - 1);
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = 0;
    return 0;
}

int32_t CmdReadRegistry() {
    if (DecodeCommandArgs(kCmdReadregistry) != 0) return -1;
    if (!HasArg(kArgReadregistryOut)) return 0;
    const ArgVariable out = ArgRef(kArgReadregistryOut);
    // Without the key argument the subkey stays null, so the read fails and the output is cleared.
    RegistryRoot root = RegistryRoot::kCurrentUser;
    const char* subkey = nullptr;
    char path[kArgStringSize];
    if (HasArg(kArgReadregistryKey)) {
        std::strncpy(path, ArgString(kArgReadregistryKey), sizeof path - 1);
        path[sizeof path - 1] = 0;
        SlashesToBackslashes(path);
        size_t prefix = 0;
        // An unknown root returns 0 and leaves the output as it was.
        if (!RegistryRootOfPath(path, &root, &prefix)) return 0;
        subkey = path + prefix;
    }
    const char* valueName = HasArg(kArgReadregistryValue) ? ArgString(kArgReadregistryValue) : nullptr;
    char buffer[kRegistryBufferSize];
    if (ReadRegistryValue(root, subkey, valueName, buffer, sizeof buffer) != 0) {
        ClearOutput(out);
        return 0;
    }
    const VariableRecord* v = FindVariable(out.number);
    // Only a string variable receives the value; numeric outputs keep their old value on success.
    if (v && v->type == 3) SetStringElement(out.number, out.index, buffer);
    return 0;
}

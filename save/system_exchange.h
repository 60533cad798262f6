// The clipboard and the registry as the script commands see them. Text crossing this contract is
// Shift-JIS; the Windows side converts it to and from UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class ClipboardResult : uint8_t {
    kDone,
    kNoMemory,     // the block for the text could not be had
    kUnavailable,  // the clipboard could not be opened, emptied or given the text
};

enum class RegistryRoot : uint8_t {
    kClassesRoot,
    kCurrentUser,
    kLocalMachine,
    kUsers,
    kPerformanceData,
    kCurrentConfig,
    kDynData,
};

class SystemExchange {
public:
    virtual ~SystemExchange() = default;
    virtual ClipboardResult SetClipboardText(const char* text) = 0;
    // The clipboard's text, false when it holds none or cannot be opened. Long texts may be cut,
    // but never to fewer than `atLeast` bytes.
    virtual bool GetClipboardText(std::string* text, size_t atLeast) = 0;
    // Reads a value for reading only; `valueName` NULL reads the key's default value. Text
    // values come back as Shift-JIS up to their first zero (`isText` true), other types as their
    // raw bytes. False when the key or value is missing or cannot be read.
    virtual bool ReadRegistry(RegistryRoot root, const char* subkey, const char* valueName, std::string* bytes,
                              bool* isText) = 0;
};

// The platform's clipboard and registry; tests of the native build may install a stand-in.
extern SystemExchange* g_SystemExchange;

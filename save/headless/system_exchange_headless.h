// The native build's clipboard and registry: plain values that tests fill and read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "save/system_exchange.h"

class HeadlessSystemExchange : public SystemExchange {
public:
    struct Value {
        std::string bytes;
        bool isText;
    };
    using Key = std::tuple<RegistryRoot, std::string, std::string>;  // root, subkey, value name

    ClipboardResult SetClipboardText(const char* text) override;
    bool GetClipboardText(std::string* text, size_t atLeast) override;
    bool ReadRegistry(RegistryRoot root, const char* subkey, const char* valueName, std::string* bytes,
                      bool* isText) override;

    void Reset();

    std::optional<std::string> clipboard;  // no value: the clipboard holds no text
    ClipboardResult setAnswer = ClipboardResult::kDone;  // anything else leaves the clipboard alone
    bool clipboardLocked = false;                        // a get fails as if another program held it
    std::map<Key, Value> registry;  // the default value under the name ""
    Key lastLookup;                 // what the last registry read asked for
};

HeadlessSystemExchange& DefaultHeadlessExchange();

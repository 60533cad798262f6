/*
 * Points g_SystemExchange at one headless instance whose clipboard and registry are plain fields.
 * DefaultHeadlessExchange gives tests that same instance, and Reset returns all its fields to
 * their defaults.
 */
#include "save/headless/system_exchange_headless.h"

namespace {

HeadlessSystemExchange g_HeadlessExchange;

}  // namespace

SystemExchange* g_SystemExchange = &g_HeadlessExchange;

HeadlessSystemExchange& DefaultHeadlessExchange() { return g_HeadlessExchange; }

ClipboardResult HeadlessSystemExchange::SetClipboardText(const char* text) {
    if (setAnswer == ClipboardResult::kDone) clipboard = text;
    return setAnswer;
}

bool HeadlessSystemExchange::GetClipboardText(std::string* text, size_t) {
    // Fails when the clipboard is locked or holds no text; the size argument is ignored.
    if (clipboardLocked || !clipboard) return false;
    *text = *clipboard;
    return true;
}

bool HeadlessSystemExchange::ReadRegistry(RegistryRoot root, const char* subkey, const char* valueName,
                                          std::string* bytes, bool* isText) {
    // A null subkey or value name is recorded and looked up as "".
    lastLookup = Key{root, subkey ? subkey : "", valueName ? valueName : ""};
    auto it = registry.find(lastLookup);
    if (it == registry.end()) return false;
    *bytes = it->second.bytes;
    *isText = it->second.isText;
    return true;
}

void HeadlessSystemExchange::Reset() { *this = HeadlessSystemExchange(); }

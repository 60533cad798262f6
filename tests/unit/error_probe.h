// Lets a test see which numbered error was reported: every code named gets the message text
// "<<code>>" followed by its arguments, and the last error dialog is read back.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "engine/script/compiled_tables.h"
#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/run_state.h"

class ErrorProbe {
public:
    // `format` is appended to each text so that a test can see the message arguments too.
    void Install(std::initializer_list<uint32_t> codes, const char* format = "") {
        ErrorMessageTable = {};
        for (uint32_t code : codes) {
            if (ErrorMessageTable.count == 256) break;
            texts_[ErrorMessageTable.count] = "<<" + std::to_string(code) + ">>" + format;
            ErrorMessageTable.codes[ErrorMessageTable.count] = code;
            ErrorMessageTable.texts[ErrorMessageTable.count] = texts_[ErrorMessageTable.count].c_str();
            ErrorMessageTable.count++;
        }
        Clear();
    }
    // Forgets earlier reports so that the next one shows its dialog again.
    void Clear() {
        g_ErrorDialogShown = 0;
        g_QuitRequested = 0;
        DefaultHeadlessHost().errorDialogs.clear();
    }
    // The code of the last report, 0 when there was none.
    uint32_t LastCode() const {
        const std::string* text = LastText();
        if (!text) return 0;
        size_t at = text->rfind("<<");
        return at == std::string::npos ? 0 : static_cast<uint32_t>(std::strtoul(text->c_str() + at + 2, nullptr, 10));
    }
    const std::string* LastText() const {
        auto& dialogs = DefaultHeadlessHost().errorDialogs;
        return dialogs.empty() ? nullptr : &dialogs.back();
    }
    ~ErrorProbe() { ErrorMessageTable = {}; }

private:
    std::string texts_[256];
};

// The message-box command's boxes and its one-line input dialog.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kInputTextSize = 4096;  // the input dialog's text with its terminator

// The box's style for the given arguments: the buttons (the last given of OK/Cancel, Yes/No and
// Yes/No/Cancel wins over OK), the default button (2 or 3, else the first) and the icon (1
// information, 2 question, 3 exclamation, 4 stop, else none).
uint32_t MessageBoxStyle(bool okCancel, bool yesNo, bool yesNoCancel, int64_t defaultButton, int64_t icon);
// What scripts read for the box's answer: OK 1 and Cancel 2 in an OK box; Yes 1, No 2 and
// Cancel 3 in a Yes/No box; 0 for any other answer.
int64_t MessageBoxResult(uint32_t style, int answer);

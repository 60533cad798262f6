// The fields of the main window's record that start-up and the error dialog need, reached
// without depending on the record's layout.
#pragma once

#include <cstdint>

struct NamedNode;

// The main window's drawing size; 0 by 0 while its record does not exist.
void GetMainWindowSize(int32_t* width, int32_t* height);
// The group layer whose picture the main window shows.
void SetMainWindowRootLayer(NamedNode* group);
// The main window's HWND, or NULL while it does not exist.
void* GetMainWindowHandle();

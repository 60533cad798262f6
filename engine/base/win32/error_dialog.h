// The error dialog IDD_VKE.
#pragma once

#include <windows.h>

// Shows the dialog modally with g_ErrorDialogText; returns when the player ends it.
void RunErrorDialog();
INT_PTR CALLBACK ErrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Edit controls break lines only at CR + LF.
void SetWindowTextCrLf(HWND window, const char* text);

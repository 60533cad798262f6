/* Controls of the error dialog IDD_VKE, shared by its template and its dialog procedure. */
#pragma once

#define IDC_VKE_TEXT 1032
#define IDC_VKE_EDIT 1033
#define IDC_VKE_EXIT 1034

/* Controls of the input dialog IDD_VKI, shared by its template and its dialog procedure. */
#pragma once

#define IDC_VKI_INPUT 1000
#define IDC_VKI_MESSAGE 1001

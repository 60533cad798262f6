// What the test driver and its hook DLL (menuhook.dll) share: the request, posted to a window, and
// the answer's shared memory and event.
#pragma once

#include <cstddef>

constexpr wchar_t kMenuProbeMessage[] = L"VelkorTestMenuProbe";  // posted to the window; wParam: what
constexpr wchar_t kMenuProbeMapping[] = L"VelkorTestMenuProbeAnswer";
constexpr wchar_t kMenuProbeDone[] = L"VelkorTestMenuProbeDone";
constexpr size_t kMenuProbeSize = 1 << 16;
enum : unsigned { kMenuProbeBar = 0, kMenuProbePopup = 1, kMenuProbeCursor = 2 };

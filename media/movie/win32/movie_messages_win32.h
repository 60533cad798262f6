// The messages the players send to the main window, which its procedure hands to the movie part.
#pragma once

#include <windows.h>

// The DirectShow graph's events are waiting (OnMovieGraphMessage).
constexpr UINT kMovieGraphMessage = WM_APP + 1;
// Taken as MCI's end notification (MM_MCINOTIFY) too (OnMciNotify).
constexpr UINT kMovieNotifyMessage = WM_USER + 200;

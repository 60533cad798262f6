// The one way the mouse cursor is shown or hidden.
#pragma once

// Makes the system cursor visible before a modal box.
void ShowSystemCursorForDialog();

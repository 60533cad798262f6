// The headless window system: records sizing-border changes and answers the close box as told.
#pragma once

#include <vector>

struct HeadlessWindowSystem {
    bool closeAnswer = false;  // the answer of the next close confirmation
    bool minimised = false;
    int confirmations = 0;
    std::vector<bool> borders;  // each sizing-border change, in order
    std::vector<void*> hidden;  // each window hidden, in order
};
HeadlessWindowSystem& HeadlessWindows();

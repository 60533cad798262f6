/*
 * Tests the trace. VK_PENDING writes a line naming its function only once however often that
 * function runs, and this is observed through a TraceCatcher. ParseTraceSwitches turns the raw
 * VK_TRACE and VK_TRACE_SOUND values into whether the trace is on, where it goes and whether sound
 * lines are added.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/trace.h"
#include "tests/support/trace_catcher.h"

namespace {

// Two separate functions, so the test can show that each line names the function that holds the
// macro.
int StandInA() {
    VK_PENDING();
    return 0;
}
int StandInB() {
    VK_PENDING();
    return 0;
}

// Each function runs three times, but the caught trace must hold one line for each, in order of
// first call.
TEST(PendingTrace, EachStandInNamesItselfOnceARun) {
    TraceCatcher trace;
    for (int i = 0; i < 3; ++i) {
        StandInA();
        StandInB();
    }
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"pending: StandInA", "pending: StandInB"}));
}

TEST(TraceSwitches, TheTraceGoesWhereVkTraceSaysAndTheSoundLinesOnlyWithIt) {
    struct Case {
        const char* trace;
        const char* sound;
        bool on;
        const char* file;
        bool soundOn;
    };
    // Cases: an unset, empty or "0" trace means off, and then sound is off too. "1" means on and
    // written to stderr, with no file. Any other value is a file name, even "10". Sound is on only
    // when its value is "1" and the trace is on.
    const Case cases[] = {
        {nullptr, nullptr, false, nullptr, false},
        {"", "1", false, nullptr, false},
        {"0", "1", false, nullptr, false},   // the sound lines need the trace
        {nullptr, "1", false, nullptr, false},
        {"1", nullptr, true, nullptr, false},  // stderr
        {"1", "1", true, nullptr, true},
        {"1", "0", true, nullptr, false},
        {"1", "", true, nullptr, false},
        {"C:\\t\\run.trace", "1", true, "C:\\t\\run.trace", true},
        {"10", nullptr, true, "10", false},  // only "1" itself means stderr
    };
    for (const Case& c : cases) {
        // Null stands for an unset variable.
        const TraceSwitches s = ParseTraceSwitches(c.trace, c.sound);
        const std::string label = std::string("VK_TRACE=") + (c.trace ? c.trace : "(unset)") +
                                  " VK_TRACE_SOUND=" + (c.sound ? c.sound : "(unset)");
        EXPECT_EQ(s.on, c.on) << label;
        EXPECT_EQ(s.sound, c.soundOn) << label;
        if (c.file) EXPECT_STREQ(s.file, c.file) << label;
        else EXPECT_EQ(s.file, nullptr) << label;
    }
}

}  // namespace

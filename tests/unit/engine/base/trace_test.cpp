#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/trace.h"

namespace {

std::vector<std::string>& Caught() {
    static std::vector<std::string> lines;
    return lines;
}
void Catch(const char* line) { Caught().push_back(line); }

int StandInA() {
    VK_PENDING();
    return 0;
}
int StandInB() {
    VK_PENDING();
    return 0;
}

TEST(PendingTrace, EachStandInNamesItselfOnceARun) {
    Caught().clear();
    SetTraceSink(Catch);
    for (int i = 0; i < 3; ++i) {
        StandInA();
        StandInB();
    }
    SetTraceSink(nullptr);
    EXPECT_EQ(Caught(), (std::vector<std::string>{"pending: StandInA", "pending: StandInB"}));
}

}  // namespace

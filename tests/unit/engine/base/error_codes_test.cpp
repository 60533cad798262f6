// Every code the engine can report must show the player a real text: a built-in one, or one
// that vkc writes into the error-text file. A code named without either would show the
// "internal error: wrong error text" message instead.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/base/errors.h"
#include "vkc/vkc.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ErrorCodes, EveryNamedCodeHasABuiltInTextOrOneInTheErrorTextFile) {
    const std::string root = vkc::DefaultDataDir() + "/../..";
    const std::string header = ReadFile(root + "/engine/base/error_codes.h");
    const std::string texts = ReadFile(vkc::DefaultDataDir() + "/error_texts.txt");
    ASSERT_FALSE(header.empty());
    ASSERT_FALSE(texts.empty());

    std::set<uint32_t> inFile;
    std::istringstream lines(texts);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') inFile.insert(static_cast<uint32_t>(std::stoul(line)));

    ErrorMessageTable = {};  // only the engine's own texts
    const char* fallback = GetErrorMessage(1);  // no code 1: the internal-error text
    const std::regex named(R"(constexpr ErrorCode (\w+) = (\d+);)");
    std::set<uint32_t> seen;
    int count = 0;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), named); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        const uint32_t code = static_cast<uint32_t>(std::stoul((*it)[2]));
        ++count;
        EXPECT_TRUE(seen.insert(code).second) << name << ": " << code << " is named twice";
        const bool builtIn = std::string(GetErrorMessage(code)) != fallback;
        EXPECT_TRUE(builtIn || inFile.count(code)) << name << " (" << code << ") has no text";
        EXPECT_FALSE(builtIn && inFile.count(code)) << name << " (" << code << ") has a built-in text the file would never show";
    }
    EXPECT_GT(count, 0);
}

}  // namespace

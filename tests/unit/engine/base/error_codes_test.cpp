// Every code the engine can report must show the player a real text: a built-in one, or one
// that vkc writes into the error-text file. A code named without either would show the
// "internal error: wrong error text" message instead.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "vkc/vkc.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The codes of the error format: a game's compiled error table, whichever compiler wrote it,
// carries texts for these and no others. A code the engine adds is not among them.
const std::set<uint32_t> kGameTableCodes = {
    100000, 100010, 100030, 100070, 100080, 100090, 100091, 100092, 100200, 100210, 100215, 100220, 100230,
    100240, 100242, 100243, 100244, 100260, 100310, 101000, 101010, 101020, 101030, 101100, 101110, 101140,
    101150, 101210, 101220, 101230, 101240, 101250, 101280, 101281, 101282, 101283, 101284, 101291, 101292,
    101293, 101295, 101296, 101297, 101298, 101300, 101310, 101320, 101330, 101400, 101420, 101450, 101510,
    101520, 101600, 102000, 102030, 102040, 102100, 102110, 102120, 102130, 102140, 102150, 102160, 102170,
    104010, 104030, 104060, 104100, 104110, 104111, 104120, 104130, 104140, 104150, 105000, 105210, 106010,
    107010, 108010, 108030, 108040, 108050, 108070, 108080, 108090, 108100, 108110, 108120, 108180, 108200,
    108210, 108220, 110010, 110200, 120010, 120020, 120110, 120120, 160010, 900000, 900010, 900020, 900030,
    900040, 900050, 900070, 901000, 901020, 901030, 901040,
};

// Every code the engine names shows a real text: a code of the error format one from the game's
// table (which vkc fills from its text file) or built in; a code the engine added always its own
// built-in text, which a game's table cannot be expected to know. A new engine code without one
// fails here.
TEST(ErrorCodes, EveryNamedCodeHasATextAndTheEnginesOwnCodesCarryTheirs) {
    const std::string root = vkc::DefaultDataDir() + "/../..";
    const std::string header = ReadFile(root + "/engine/base/error_codes.h");
    const std::string texts = ReadFile(vkc::DefaultDataDir() + "/error_texts.txt");
    ASSERT_FALSE(header.empty());
    ASSERT_FALSE(texts.empty());

    std::set<uint32_t> inFile;
    std::istringstream lines(texts);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') inFile.insert(static_cast<uint32_t>(std::stoul(line)));
    for (uint32_t code : inFile)
        EXPECT_TRUE(kGameTableCodes.count(code)) << code << " is no code of a game's table: its text belongs in the engine";

    const std::regex named(R"(constexpr ErrorCode (\w+) = (\d+);)");
    std::set<uint32_t> seen;
    int count = 0;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), named); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        const uint32_t code = static_cast<uint32_t>(std::stoul((*it)[2]));
        ++count;
        EXPECT_TRUE(seen.insert(code).second) << name << ": " << code << " is named twice";
        ErrorMessageTable = {};  // a game's table without the code
        const std::string fallback = GetErrorMessage(1);  // no code 1: the internal-error text
        const bool builtIn = GetErrorMessage(code) != fallback;
        if (!kGameTableCodes.count(code)) {
            EXPECT_TRUE(builtIn) << name << " (" << code << ") is the engine's own and has no built-in text";
            continue;
        }
        EXPECT_TRUE(builtIn || inFile.count(code)) << name << " (" << code << ") has no text";
        // A table's text for a code whose built-in text takes precedence would never show.
        ErrorMessageTable.count = 1;
        ErrorMessageTable.codes[0] = code;
        ErrorMessageTable.texts[0] = "table";
        const bool tableShows = std::string(GetErrorMessage(code)) == "table";
        EXPECT_FALSE(inFile.count(code) && !tableShows) << name << " (" << code << ") has a built-in text the file would never show";
    }
    ErrorMessageTable = {};
    EXPECT_GT(count, 0);
}

// A game whose table holds only the codes of the error format still names what went wrong
// when the engine reports one of its own, and its table's texts still show for its codes.
TEST(ErrorCodes, AGameTableWithoutTheEnginesCodesStillShowsTheirTexts) {
    ErrorMessageTable = {};
    ErrorMessageTable.count = 1;
    ErrorMessageTable.codes[0] = kErrBmpSignature;
    ErrorMessageTable.texts[0] = "the game's own text";
    EXPECT_STREQ(GetErrorMessage(kErrBmpSignature), "the game's own text");
    EXPECT_NE(std::string(GetErrorMessage(kErrPngDamaged)).find("PNG"), std::string::npos);
    ErrorMessageTable = {};
}

}  // namespace

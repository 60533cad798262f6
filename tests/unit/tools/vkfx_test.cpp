// vkfx, the effect compiler: the shipped effects are exactly what their sources give, instructions
// encode as Direct3D 9 reads them, and a bad source names its line.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/vkfx/vkfx.h"

namespace {

// Reads the whole file as raw bytes. If the file cannot be opened, the stream fails and the result
// is an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Vkfx, TheShippedEffectsAreWhatTheirSourcesCompileTo) {
    const struct {
        const char* source;
        const char* effect;
    } kEffects[] = {{"tools/vkfx/sharp_bilinear.vkfx", "resources/sharp_bilinear.fxo"},
                    {"tools/vkfx/bicubic.vkfx", "resources/bicubic.fxo"}};
    for (const auto& e : kEffects) {
        // Both paths are relative to VK_SOURCE_DIR, so the test does not depend on the directory
        // it runs from.
        const std::string source = ReadFile(std::string(VK_SOURCE_DIR) + "/" + e.source);
        const std::string shipped = ReadFile(std::string(VK_SOURCE_DIR) + "/" + e.effect);
        // An empty source means the file is missing or unreadable, and the test stops before
        // compiling it.
        ASSERT_FALSE(source.empty()) << e.source;
        std::vector<uint8_t> out;
        std::string error;
        ASSERT_TRUE(vkfx::CompileEffect(source, &out, &error)) << e.source << ": " << error;
        // The bytes are compared as strings so that a mismatch is printed. A missing .fxo reads as
        // empty and fails this check.
        EXPECT_EQ(std::string(out.begin(), out.end()), shipped) << e.effect << " is stale: run vkfx on " << e.source;
    }
}

TEST(Vkfx, InstructionsEncodeAsDirect3DReadsThem) {
    const struct {
        const char* version;
        const char* line;
        std::vector<uint32_t> tokens;  // between the version token and the end token
    } kCases[] = {
        {"ps_2_0", "mov oC0, r0", {0x02000001, 0x800F0800, 0x80E40000}},
        {"ps_2_0", "texld r0, t0, s0", {0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800}},
        {"ps_2_0", "dcl_2d s0", {0x0200001F, 0x90000000, 0xA00F0800}},
        {"ps_2_0", "dcl t3.xy", {0x0200001F, 0x80000000, 0xB0030003}},
        {"ps_3_0", "dcl_texcoord5 v5.xy", {0x0200001F, 0x80050005, 0x90030005}},
        {"ps_2_0", "def c2, 0.5, 0, 0, 1", {0x05000051, 0xA00F0002, 0x3F000000, 0, 0, 0x3F800000}},
        {"ps_2_0", "mad_sat r4.xy, r4, c1, c2.x", {0x04000004, 0x80130004, 0x80E40004, 0xA0E40001, 0xA0000002}},
        {"ps_2_0", "add r4.xy, r4, -c2.x", {0x03000002, 0x80030004, 0x80E40004, 0xA1000002}},
        {"ps_2_0", "lrp r5, r4.x, r1, r0", {0x04000012, 0x800F0005, 0x80000004, 0x80E40001, 0x80E40000}},
        {"ps_3_0", "frc r0.xy, r0.yx", {0x02000013, 0x80030000, 0x80010000}},  // .yxxx
    };
    // Each line is assembled on its own, with an empty final list, and the result is checked
    // against the complete token stream.
    for (const auto& c : kCases) {
        std::vector<uint32_t> tokens;
        std::string error;
        ASSERT_TRUE(vkfx::AssembleShader(c.version, {c.line}, {}, &tokens, &error)) << c.line << ": " << error;
        // The version token depends on the character at index 3 of the version: "ps_2_0" gives
        // 0xFFFF0200 and "ps_3_0" gives 0xFFFF0300. The stream then ends with the Direct3D 9 end
        // token 0x0000FFFF. Each instruction token holds the opcode in its low 16 bits and the
        // number of following tokens from bit 24, so 0x02000001 is mov followed by two operands.
        std::vector<uint32_t> want{c.version[3] == '2' ? 0xFFFF0200u : 0xFFFF0300u};
        want.insert(want.end(), c.tokens.begin(), c.tokens.end());
        want.push_back(0x0000FFFF);
        EXPECT_EQ(tokens, want) << c.line;
    }
}

TEST(Vkfx, ABadSourceNamesItsLine) {
    const std::string head =
        "texture T\n"                  // 1
        "sampler S s0\n"               // 2
        "    Texture = T\n"            // 3
        "end\n"                        // 4
        "float2 P c0 = 1, 2\n"         // 5
        "technique Tq\n"               // 6
        "pass P0\n"                    // 7
        "pixelshader ps_2_0\n"         // 8
        "    dcl t0.xy\n";             // 9
    const struct {
        std::string source;
        const char* error;
    } kCases[] = {
        {head + "    mov oC0, q0\nend\n", "line 10: bad source \"q0\""},
        {head + "    mov oC0.yx, r0\nend\n", "line 10: bad destination \"oC0.yx\""},
        {head + "    mad r0, r1\nend\n", "line 10: mad takes 4 operands"},
        {head + "    sincos r0, r1\nend\n", "line 10: unknown instruction \"sincos\""},
        {head + "    mov oC0, r0\n", "the pixel shader has no end"},
        {"float2 P c0 = 1\n", "line 1: \"P\" needs 2 default values"},
        {"float3 P x0 = 1, 2, 3\n", "line 1: expected a register cN, not \"x0\""},
        {"texture T\ntexture T\n", "line 2: \"T\" named twice"},
        {"sampler S s0\n    MinFilter = BLURRY\nend\n", "line 2: bad value \"BLURRY\""},
        {"sampler S s0\n    Texture = U\nend\ntechnique A\npass B\npixelshader ps_2_0\nend\n",
         "sampler \"S\" takes \"U\", which is no texture"},
        {"technique A\n", "an effect needs a technique, a pass and a pixel shader"},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> out;
        std::string error;
        // Every case must fail, and the expected text only has to appear somewhere in the error,
        // so messages may carry more words around it.
        EXPECT_FALSE(vkfx::CompileEffect(c.source, &out, &error)) << c.source;
        EXPECT_NE(error.find(c.error), std::string::npos) << "got \"" << error << "\" for:\n" << c.source;
    }
}

}  // namespace

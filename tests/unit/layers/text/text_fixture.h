// Fonts and message text on the fake glyph source: the font list and slots as start-up leaves
// them, a fresh text record, a layer tree, and key states that tests set frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiled_vm_fixture.h"
#include "display/window/input.h"
#include "layers/layer_image.h"
#include "layers/text/fonts.h"
#include "layers/text/headless/font_device_headless.h"
#include "layers/text/message_text.h"
#include "tests/unit/layers/layer_fixture.h"

namespace texttest {

using layertest::ImageOf;
using layertest::LayerTreeScope;

class TextTest : public vmtest::CompiledVmTest {
protected:
    void SetUp() override {
        CompiledVmTest::SetUp();
        device().Reset();
        EnumerateSystemFonts();
        ASSERT_EQ(CreateTextObject(), 0);
    }
    void TearDown() override {
        FreeTextObject();
        device().Reset();
        EnumerateSystemFonts();
        CompiledVmTest::TearDown();
    }
    static HeadlessFontDevice& device() { return g_HeadlessFontDevice; }
    static TextObject& text() { return *g_TextObject; }

    // Runs `body` (with `globals` in front) in "SYSTEM" for `passes` passes.
    ThreadContext* Run(const std::string& body, int passes = 1, const std::string& globals = "global int n\nglobal str s\n") {
        ThreadContext* ctx = StartProject({{"main.vks", globals + "*SYSTEM_START\n" + body}});
        TagCodes({100010, 100230, 101000, 101010, 101240, 101250, 102000, 102030, 102040, 900010});
        Passes(passes);
        return ctx;
    }
    // One pass with input `id` in state `state` (1: went down this frame), released afterwards.
    void PassWithKey(int32_t id, int64_t state) {
        g_KeyStates[id] = state;
        Pass();
        g_KeyStates[id] = 0;
    }

    // The pixel (x, y) of a layer's picture.
    static uint32_t Pixel(NamedNode* layer, int32_t x, int32_t y) {
        const LayerImage* image = ImageOf(layer);
        return image->pixels[static_cast<size_t>(y) * image->width + x];
    }

    LayerTreeScope tree;
};

}  // namespace texttest

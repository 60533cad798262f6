/*
 * Sets Direct3D 9 states for drawing a layer's tiles in a given blend mode. Each mode's states are
 * one row of kTileBlendRows. ApplyTileBlendStates finds the row, writes the colour and alpha
 * operations of stages 0 to 2 through SetStage, then the blend render states, an optional texture
 * factor, and optionally clears stage 1's texture. Everything goes through g_PresentDevice.
 * TileVertexColour supplies the matching vertex colour, which these stage arguments read as the
 * diffuse value.
 */
#include "display/present/tile_blend_states.h"

#include "display/present/device_values.h"
#include "display/present/present_device.h"

namespace {

using namespace d3d;

// A stage operation with its arguments (how many it takes follows from the operation).
struct StageOp {
    // The arguments not used by `op` are 0 and are never written.
    uint32_t op, arg1, arg2;
};
// A disabled stage also switches off every stage after it, so each row ends its chain here.
constexpr StageOp kOff{kTopDisable, 0, 0};
constexpr StageOp Select(uint32_t a) { return {kTopSelectArg1, a, 0}; }
constexpr StageOp Modulate(uint32_t a, uint32_t b) { return {kTopModulate, a, b}; }
constexpr StageOp BlendCurrentAlpha(uint32_t a, uint32_t b) { return {kTopBlendCurrentAlpha, a, b}; }

// Which texture factor a row sets: the opacity in the alpha byte, all-white, or none.
enum class Factor : uint8_t { kNone, kOpacity, kWhite };

struct TileBlendRow {
    int8_t mode;
    StageOp colour[3], alpha[3];  // stages 0 to 2
    uint32_t srcBlend, destBlend, blendOp;
    Factor factor;
    // When true, stage 1's texture is unbound after the states are set.
    bool unbindTexture1;
};

// Modes 4 and 8, among others, have no row, so ApplyTileBlendStates changes nothing for them.
constexpr TileBlendRow kTileBlendRows[] = {
    {0, {Select(kTaTexture), kOff, kOff}, {Modulate(kTaTexture, kTaTFactor), kOff, kOff},
     kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpAdd, Factor::kOpacity, false},
    {1, {Select(kTaTexture), kOff, kOff}, {Modulate(kTaTexture, kTaDiffuse), kOff, kOff},
     kBlendSrcAlpha, kBlendOne, kBlendOpAdd, Factor::kNone, false},
    {2, {Modulate(kTaTexture, kTaDiffuse), kOff, kOff}, {Modulate(kTaTexture, kTaDiffuse), kOff, kOff},
     kBlendZero, kBlendInvSrcColor, kBlendOpRevSubtract, Factor::kNone, false},
    {3, {Modulate(kTaTexture, kTaDiffuse), BlendCurrentAlpha(kTaCurrent, kTaTexture), kOff},
     {Select(kTaTexture), Select(kTaCurrent), kOff}, kBlendZero, kBlendSrcColor, kBlendOpAdd, Factor::kWhite, true},
    {5, {Modulate(kTaTexture, kTaDiffuse), BlendCurrentAlpha(kTaCurrent, kTaTexture), kOff},
     {Modulate(kTaTexture, kTaDiffuse), Select(kTaCurrent), kOff}, kBlendInvDestColor, kBlendOne, kBlendOpAdd,
     Factor::kNone, true},
    {6, {Modulate(kTaTexture, kTaDiffuse), kOff, kOff}, {Modulate(kTaTexture, kTaDiffuse), kOff, kOff},
     kBlendOne, kBlendOne, kBlendOpMax, Factor::kNone, false},
    {7, {Modulate(kTaTexture, kTaDiffuse), BlendCurrentAlpha(kTaCurrent, kTaTFactor), kOff},
     {Modulate(kTaTexture, kTaDiffuse), Select(kTaCurrent), kOff}, kBlendOne, kBlendOne, kBlendOpMin, Factor::kWhite,
     false},
    {9, {Modulate(kTaTexture, kTaDiffuse), kOff, kOff}, {Modulate(kTaTexture, kTaDiffuse), kOff, kOff},
     kBlendInvDestColor, kBlendInvSrcColor, kBlendOpAdd, Factor::kNone, false},
};

constexpr int8_t kOpacityColourModes[] = {0, 1, 2, 3, 5, 6, 7, 9, 98, 100};
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kWhiteFactor = 0xFFFFFFFF;

// A disabled stage writes only its operation; SelectArg1 also writes arg1; every other operation
// writes both arguments.
void SetStage(uint32_t stage, uint32_t opState, uint32_t arg1State, uint32_t arg2State, const StageOp& op) {
    PresentDevice& d = *g_PresentDevice;
    d.SetTextureStageState(stage, opState, op.op);
    if (op.op == kTopDisable) return;
    d.SetTextureStageState(stage, arg1State, op.arg1);
    if (op.op != kTopSelectArg1) d.SetTextureStageState(stage, arg2State, op.arg2);
}

}  // namespace

uint32_t TileVertexColour(int8_t mode, uint8_t a) {
    for (int8_t m : kOpacityColourModes)
        if (m == mode) return a * 0x01010101u;
    return kOpaqueBlack;
}

bool ApplyTileBlendStates(int8_t mode, uint8_t a) {
    const TileBlendRow* row = nullptr;
    for (const TileBlendRow& r : kTileBlendRows)
        if (r.mode == mode) row = &r;
    if (!row) return true;
    PresentDevice& d = *g_PresentDevice;
    for (uint32_t stage = 0; stage < 3; ++stage) {
        SetStage(stage, kTssColorOp, kTssColorArg1, kTssColorArg2, row->colour[stage]);
        SetStage(stage, kTssAlphaOp, kTssAlphaArg1, kTssAlphaArg2, row->alpha[stage]);
    }
    // Mode 0 is the sprite's plain blend: without its render states it is not drawn at all.
    const bool mustSet = mode == 0;
    // A failure counts only for mode 0; for other modes, a negative result is treated as success.
    auto render = [&](uint32_t state, uint32_t value) { return d.SetRenderState(state, value) >= 0 || !mustSet; };
    // The first failing state stops the ones after it.
    if (!render(kRsSrcBlend, row->srcBlend) || !render(kRsDestBlend, row->destBlend) ||
        !render(kRsBlendOp, row->blendOp))
        return false;
    // Opacity 0x80 gives a texture factor of 0x80000000, so stage 0's alpha becomes the texture
    // alpha times a/255.
    if (row->factor == Factor::kOpacity && !render(kRsTextureFactor, static_cast<uint32_t>(a) << 24)) return false;
    if (row->factor == Factor::kWhite && !render(kRsTextureFactor, kWhiteFactor)) return false;
    // The result of unbinding is not checked.
    if (row->unbindTexture1) d.SetTexture(1, nullptr);
    return true;
}

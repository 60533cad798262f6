// The table of one vector code of the pixel-row routines. Include after the routines, outside
// the vector target, so that building the table runs on any processor.
#pragma once

namespace {

template <class V, bool kExt>
PixelOps MakeVectorOps() {
    PixelOps ops = PixelOpsC(kExt ? PixelSet::kExt : PixelSet::kPlain);
    ops.zeroBytes = ZeroBytesV<V>;
    ops.blendRowConst = BlendRowConstV<V, kExt>;
    ops.blendPixelsAlpha = BlendPixelsAlphaV<V, kExt>;
    ops.blendPixelsAlphaOpacity = BlendPixelsAlphaOpacityV<V, kExt>;
    ops.ruleBlendRow = RuleBlendRowV<V, kExt>;
    ops.crossFadeRows = CrossFadeRowsV<V, kExt>;
    ops.addSaturateRow = AddSaturateRowV<V>;
    ops.addSaturateRowOpacity = AddSaturateRowOpacityV<V>;
    ops.subtractSaturateRow = SubtractSaturateRowV<V>;
    ops.multiplyRow = MultiplyRowV<V>;
    ops.screenRow = ScreenRowV<V, kExt>;
    ops.screenRowOpacity = ScreenRowOpacityV<V>;
    ops.lightenRow = LightenRowV<V>;
    ops.darkenRow = DarkenRowV<V>;
    ops.linearBurnRow = LinearBurnRowV<V>;
    ops.linearLightRow = LinearLightRowV<V>;
    ops.halveRows2x2 = HalveRows2x2V<V, kExt>;
    return ops;
}

}  // namespace

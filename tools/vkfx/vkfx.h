// vkfx: writes the engine's compiled pixel-shader effects (the fx_2_0 effect container with its
// ps_2_0 or ps_3_0 shader inside) from our own effect source, so that no HLSL compiler is needed.
//
// The source, one statement a line, ';' starting a comment:
//   texture NAME
//   sampler NAME sN            then "State = VALUE" lines up to "end" (Texture names a texture)
//   floatK NAME cN = a, b ...  K of 1 to 4; its register cN, and its default value
//   technique NAME
//   pass NAME
//   pixelshader ps_2_0|ps_3_0  then the shader in assembly up to "end"
// Parameters with a register are the shader's constant table, by which the effect binds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vkfx {

// The shader's tokens (version, constant table, instructions, end) from its assembly lines.
// `constants` is the constant table's comment, already built; false with `error` on a bad line.
bool AssembleShader(const std::string& version, const std::vector<std::string>& lines,
                    const std::vector<uint32_t>& constants, std::vector<uint32_t>* tokens, std::string* error);

// The whole effect file from its source; false with `error` ("line N: ...") on a bad source.
bool CompileEffect(const std::string& source, std::vector<uint8_t>* out, std::string* error);

}  // namespace vkfx

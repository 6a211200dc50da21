#pragma once
// Vertex and pixel shader programs (Direct3D 8 token streams) as GLSL.
#include <string>

#include "platform/d3d8/D3DFixedFunction.h"

namespace platform::d3d8 {

// Builds the GLSL pair for a draw that uses a vertex shader program, a pixel shader program or
// both (the other half from the fixed-function pipeline); false when a program cannot be
// translated (the draw is then skipped). cacheKey names the pair for the program cache.
bool TranslateShaders(const SDeviceState& state, DWORD fvf, const SVertexShaderProgram* vertex,
                      const SPixelShaderProgram* pixel, const bool bound[D3D_MAX_TEXTURE_STAGES], bool pointList,
                      std::string* vs, std::string* fs, std::string* cacheKey);

// The shader constant registers of the state.
void WriteShaderConstants(const SDeviceState& state, SShaderConstants* constants);

}  // namespace platform::d3d8

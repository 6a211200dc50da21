#include "platform/d3d8/D3DShaderTranslate.h"

namespace platform::d3d8 {

bool TranslateShaders(const SDeviceState&, DWORD, const SVertexShaderProgram*, const SPixelShaderProgram*,
                      const bool[D3D_MAX_TEXTURE_STAGES], std::string*, std::string*, std::string*) {
    return false;
}

void WriteShaderConstants(const SDeviceState&, SFFUniforms*) {}

}  // namespace platform::d3d8

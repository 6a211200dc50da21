// Back end without GL: keeps the CPU copies as the pixels, so clears and copies are visible to
// tests that read surfaces back; draws are only counted by the device.
#include <algorithm>
#include <cstring>

#include "platform/d3d8/D3DDevice.h"
#include "platform/d3d8/D3DFormat.h"

namespace platform::d3d8 {

namespace {

class CHeadlessBackend final : public IRenderBackend {
public:
    bool IsHeadless() const override { return true; }
    bool Configure(const D3DPRESENT_PARAMETERS&, UINT, UINT) override { return true; }
    void Shutdown() override {}
    void Present(const D3DGAMMARAMP*) override {}
    void Clear(CD3DSurface8* target, CD3DSurface8*, const RECT& rect, DWORD flags, D3DCOLOR colour, float,
               DWORD) override {
        if (!(flags & D3DCLEAR_TARGET) || !target) return;
        SSurfaceStore& s = target->Store();
        const SFormatInfo* info = GetFormatInfo(s.eFormat);
        if (!info || info->iBlockBytes) return;
        std::uint8_t texel[4] = {};
        if (!EncodeFromARGB(s.eFormat, &colour, 1, 1, texel, 4)) return;
        int bpp = info->iBytesPerTexel;
        for (LONG y = rect.top; y < rect.bottom; ++y) {
            std::uint8_t* row = s.bytes.data() + static_cast<std::size_t>(y) * s.uPitch;
            for (LONG x = rect.left; x < rect.right; ++x) std::memcpy(row + x * bpp, texel, static_cast<std::size_t>(bpp));
        }
    }
    void Draw(const SDrawCall&) override {}
    void ReadBack(CD3DSurface8*) override {}
    void ForgetResource(CResourceCore*) override {}
    void ForgetVertexShader(DWORD) override {}
    void ForgetPixelShader(DWORD) override {}
    int ProgramsBuilt() const override { return 0; }
};

}  // namespace

std::unique_ptr<IRenderBackend> CreateHeadlessBackend(CD3DDevice8*) { return std::make_unique<CHeadlessBackend>(); }

}  // namespace platform::d3d8

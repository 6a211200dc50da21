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
        const std::size_t bpp = static_cast<std::size_t>(info->iBytesPerTexel);
        if (rect.left >= rect.right || rect.top >= rect.bottom) return;
        // One row texel by texel, the others copied from it: a whole-screen clear per loading
        // frame stays a few block copies.
        const std::size_t width = static_cast<std::size_t>(rect.right - rect.left) * bpp;
        std::uint8_t* first = s.bytes.data() + static_cast<std::size_t>(rect.top) * s.uPitch + static_cast<std::size_t>(rect.left) * bpp;
        for (std::size_t x = 0; x < width; x += bpp) std::memcpy(first + x, texel, bpp);
        for (LONG y = rect.top + 1; y < rect.bottom; ++y)
            std::memcpy(s.bytes.data() + static_cast<std::size_t>(y) * s.uPitch + static_cast<std::size_t>(rect.left) * bpp, first, width);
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

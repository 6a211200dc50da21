#include "presentation/BlurMaskHole.h"

#include <algorithm>
#include <cmath>

#include "platform/d3d8/D3DFormat.h"

bool CBlurMaskHole::Read(IDirect3DTexture8* mask) {
    Set(nullptr, 0, 0);
    D3DSURFACE_DESC desc{};
    if (!mask || FAILED(mask->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0 ||
        static_cast<long long>(desc.Width) * desc.Height > kMaxTexels)
        return false;
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(desc.Width) * desc.Height);
    D3DLOCKED_RECT locked{};
    if (FAILED(mask->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return false;
    const bool decoded = platform::d3d8::DecodeToARGB(desc.Format, static_cast<const std::uint8_t*>(locked.pBits),
                                                      static_cast<UINT>(locked.Pitch), desc.Width, desc.Height, texels.data());
    mask->UnlockRect(0);
    if (!decoded) return false;
    std::vector<std::uint8_t> alpha(texels.size());
    for (std::size_t i = 0; i < texels.size(); ++i) alpha[i] = static_cast<std::uint8_t>(texels[i] >> 24);
    Set(alpha.data(), static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    return true;
}

void CBlurMaskHole::Set(const std::uint8_t* alpha, int width, int height) {
    m_Sum.clear();
    m_iWidth = m_iHeight = 0;
    if (!alpha || width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxTexels) return;
    m_iWidth = width;
    m_iHeight = height;
    const std::size_t stride = static_cast<std::size_t>(width) + 1;
    m_Sum.assign(stride * (static_cast<std::size_t>(height) + 1), 0);
    for (int y = 0; y < height; ++y) {
        int row = 0;
        for (int x = 0; x < width; ++x) {
            row += alpha[static_cast<std::size_t>(y) * width + x] != 0 ? 1 : 0;
            m_Sum[(y + 1) * stride + x + 1] = m_Sum[y * stride + x + 1] + row;
        }
    }
}

bool CBlurMaskHole::Clear(int c0, int r0, int c1, int r1) const {
    const std::size_t stride = static_cast<std::size_t>(m_iWidth) + 1;
    const auto at = [&](int x, int y) { return m_Sum[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)]; };
    return at(c1 + 1, r1 + 1) - at(c0, r1 + 1) - at(c1 + 1, r0) + at(c0, r0) == 0;
}

void CBlurMaskHole::Rects(const RECT& layer, int width, int height, std::vector<RECT>* out) const {
    out->clear();
    if (width <= 0 || height <= 0) return;
    const double lw = static_cast<double>(layer.right - layer.left), lh = static_cast<double>(layer.bottom - layer.top);
    // The texel a pixel's filtered sample starts at: pixel centres lie half a pixel in, texel
    // centres half a texel. The sample reads that texel and the next; one more on each side
    // allows for the rasteriser's rounding of the coordinate.
    const auto first = [](int pixel, LONG start, double size, int texels) {
        return static_cast<int>(std::floor((pixel + 0.5 - static_cast<double>(start)) / size * texels - 0.5));
    };
    std::vector<char> clear(static_cast<std::size_t>(std::max(m_iWidth, 0)));
    // Target rows [top, y0) still to be given to a whole-width rectangle; the last band that
    // left columns out, its columns and where its rectangles start in `out`.
    int top = 0, last0 = -1, last1 = -1;
    std::size_t lastAt = 0;
    for (int y0 = 0; y0 < height; y0 += kBandRows) {
        const int y1 = std::min(y0 + kBandRows, height);
        int hole0 = 0, hole1 = 0;
        if (m_iWidth > 0 && lw >= 1.0 && lh >= 1.0) {
            const int r0 = std::clamp(first(y0, layer.top, lh, m_iHeight) - 1, 0, m_iHeight - 1);
            const int r1 = std::clamp(first(y1 - 1, layer.top, lh, m_iHeight) + 2, 0, m_iHeight - 1);
            // The longest run of columns clear over the band's rows.
            int c0 = 0, c1 = -1;
            for (int c = 0, run = 0; c < m_iWidth; ++c) {
                run = Clear(c, r0, c, r1) ? run + 1 : 0;
                if (run > c1 - c0 + 1) c0 = c - run + 1, c1 = c;
            }
            if (c1 >= c0) {
                // Pixels whose texels (clamped at the mask's edges) all lie in the run, one
                // pixel in from each end.
                const double scale = lw / m_iWidth, origin = static_cast<double>(layer.left) - 0.5;
                const double low = c0 == 0 ? -1e9 : std::ceil((c0 + 1.5) * scale + origin) + 1.0;
                const double high = c1 == m_iWidth - 1 ? 1e9 : std::ceil((c1 - 0.5) * scale + origin) - 1.0;
                hole0 = static_cast<int>(std::clamp(low, 0.0, static_cast<double>(width)));
                hole1 = static_cast<int>(std::clamp(high, 0.0, static_cast<double>(width)));
            }
        }
        // A narrow hole is not worth the band's two draws.
        if (hole1 - hole0 < kBandRows) continue;
        if (top < y0) {
            out->push_back(RECT{0, top, width, y0});
        } else if (top > 0 && hole0 == last0 && hole1 == last1) {
            // The band above left out the same columns: its rectangles grow down instead.
            for (std::size_t k = lastAt; k < out->size(); ++k) out->at(k).bottom = y1;
            top = y1;
            continue;
        }
        lastAt = out->size();
        last0 = hole0, last1 = hole1;
        if (hole0 > 0) out->push_back(RECT{0, y0, hole0, y1});
        if (hole1 < width) out->push_back(RECT{hole1, y0, width, y1});
        top = y1;
    }
    if (top < height) out->push_back(RECT{0, top, width, height});
}

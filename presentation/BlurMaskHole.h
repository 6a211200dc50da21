#pragma once
// CBlurMaskHole: where the motion blur's mask is clear. A layer's alpha is the mask's times its
// level, and the layers' alpha test drops an alpha of 0; so where every texel a pixel's
// filtered sample reads is clear, the layer leaves the pixel as it was. The renderer draws
// each layer through the scissor rectangles around that clear middle: the same quad, fewer
// pixels shaded, the same bytes.
#include <cstdint>
#include <vector>

#include "platform/d3d8/D3D8.h"

class CBlurMaskHole {
public:
    // Rows of target pixels per band of the clear middle: each band costs the layer two draws,
    // each band row left out spares its pixels.
    static constexpr int kBandRows = 64;

    // Masks of more texels are drawn whole: the table would cost 4 bytes a texel.
    static constexpr long kMaxTexels = 1024L * 1024L;

    // The mask's level 0 (any format the device decodes); false, and no clear middle, when it
    // cannot be read or is larger than kMaxTexels.
    bool Read(IDirect3DTexture8* mask);
    // From alpha values, row by row (tests).
    void Set(const std::uint8_t* alpha, int width, int height);
    bool HasTexels() const { return m_iWidth > 0; }
    // The rectangles of a width x height target that a layer drawn over `layer` (target pixels;
    // the mask stretched over it, clamped at its edges) must still be drawn in; together they
    // cover every pixel outside the clear middle. One rectangle, the whole target, when the
    // mask has no clear middle there.
    void Rects(const RECT& layer, int width, int height, std::vector<RECT>* out) const;

private:
    // Whether the texels of columns c0..c1 and rows r0..r1 (inclusive) are all clear.
    bool Clear(int c0, int r0, int c1, int r1) const;

    int m_iWidth = 0, m_iHeight = 0;
    // Summed-area table of the texels that are not clear, (width + 1) x (height + 1).
    std::vector<int> m_Sum;
};

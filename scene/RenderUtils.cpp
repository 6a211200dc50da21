/*
 * Offers separate helpers for drawing and display. SetTextureFrame leaves a transform on stage 0
 * that stays until DisableTextureTransform, and SetTextureCached relies on g_StageTextureCache
 * matching what the device has bound. The colour blend and the time text go through SafeTrunc, so
 * that odd floats do not reach a bare int conversion.
 */
#include "scene/RenderUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/math/VectorOps.h"
#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "graphics/TexShaderManager.h"
#include "graphics/Texture.h"
#include "resources/Model.h"

// Converting a float outside the int range is undefined in C++. 2147483520 is the largest float
// below 2^31, and NaN is caught first because it fails both comparisons.
int SafeTrunc(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483520.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(value);
}

void SetTextureFrame(int frame, int columns, int rows) {
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!d) return;
    if (columns < 1) columns = 1;
    if (rows < 1) rows = 1;
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = 1.0f / static_cast<float>(columns);
    m._22 = 1.0f / static_cast<float>(rows);
    // Two-component coordinates take their offset from the third row. Frame 6 of a 4 x 4 atlas is
    // column 2, row 1, so the offset is (0.5, 0.25).
    m._31 = static_cast<float>(frame % columns) / static_cast<float>(columns);
    m._32 = static_cast<float>(frame / columns) / static_cast<float>(rows);
    d->SetTransform(D3DTS_TEXTURE0, &m);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
}

void DisableTextureTransform() {
    if (graph.m_lpDevice) graph.m_lpDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void SetTextureCached(int stage, CTexture* texture) {
    if (!texture || !texture->m_lpTexture || !graph.m_lpDevice || stage < 0 || stage >= 8) return;
    constexpr int cached = static_cast<int>(sizeof(g_StageTextureCache) / sizeof(g_StageTextureCache[0]));
    if (stage < cached) {
        if (g_StageTextureCache[stage] == texture) return;
        g_StageTextureCache[stage] = texture;
    }
    graph.m_lpDevice->SetTexture(static_cast<DWORD>(stage), texture->m_lpTexture);
}

void ColorValueFromArgb(D3DCOLORVALUE* out, std::uint32_t argb) {
    constexpr float k = 0.003921569f;
    out->r = static_cast<float>((argb >> 16) & 0xFFu) * k;
    out->g = static_cast<float>((argb >> 8) & 0xFFu) * k;
    out->b = static_cast<float>(argb & 0xFFu) * k;
    out->a = static_cast<float>((argb >> 24) & 0xFFu) * k;
}

namespace {

std::uint32_t ByteOf(float v) { return static_cast<std::uint32_t>(std::clamp(SafeTrunc(v), 0, 255)); }

}  // namespace

std::uint32_t LerpColor(std::uint32_t a, std::uint32_t b, float t, float k) {
    std::uint32_t out = 0;
    // Shifts 0, 8 and 16 blend the colour channels: 100 to 200 at t = 0.25 gives 125. k touches
    // alpha alone, so fading does not darken the colour.
    for (int shift = 0; shift <= 16; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFFu), cb = static_cast<float>((b >> shift) & 0xFFu);
        out |= ByteOf((1.0f - t) * ca + t * cb) << shift;
    }
    const float aa = static_cast<float>(a >> 24), ab = static_cast<float>(b >> 24);
    return out | ByteOf(((1.0f - t) * aa + t * ab) * k) << 24;
}

float DegToRad360(float degrees) {
    if (degrees > 360.0f) degrees -= 360.0f;
    else if (degrees < 0.0f) degrees += 360.0f;
    return degrees * 0.017453292f;
}

bool IsPointInRect(int x, int y, int left, int top, int right, int bottom) {
    // 64-bit so that edges at the int limits do not wrap.
    const long long l = left, t = top, r = right, b = bottom;
    // Inclusive bounds that accept corners in either order: left 0, right 10 takes 0..9, left 10,
    // right 0 takes 1..10, and left = right = 5 takes just 5.
    return std::min(l, r + 1) <= x && x <= std::max(r - 1, l) && std::min(t, b + 1) <= y && y <= std::max(b - 1, t);
}

void FormatRaceTime(char* out, std::size_t size, bool showPlus, float seconds) {
    if (!out || size == 0) return;
    if (!std::isfinite(seconds)) seconds = 0.0f;
    // Beyond about 190 years the minutes would not fit an int.
    seconds = std::clamp(seconds, -1.0e11f, 1.0e11f);
    const bool plusAllowed = seconds >= 0.0f && showPlus;
    // 75.5 splits into 1 and 15.5 and prints 1:15.50. For -75.5 the minutes already carry the
    // sign, so the seconds lose theirs: -1:15.50. With no minutes the seconds keep it.
    const int m = SafeTrunc(seconds * 0.016666668f);
    float s = seconds - 60.0f * static_cast<float>(m);
    if (m < 0) s = std::fabs(s);
    const char* sign = s > 0.0f && plusAllowed ? "+" : "";
    if (m != 0) std::snprintf(out, size, "%s%d:%05.2f", sign, m, static_cast<double>(s));
    else std::snprintf(out, size, "%s%5.2f", sign, static_cast<double>(s));
}

void SortIndicesByKey(const float* keys, int stride, int count, int* out) {
    if (!out || count <= 0) return;
    for (int i = 0; i < count; ++i) out[i] = i;
    if (count < 2 || !keys) return;
    // Only the indices move: keys 5, 1, 3 give the order 1, 2, 0.
    auto key = [&](int index) { return keys[static_cast<std::ptrdiff_t>(index) * stride]; };
    for (int gap = count / 2; gap > 0; gap /= 2)
        for (int p = gap; p < count; ++p)
            for (int j = p; j >= gap && key(out[j]) < key(out[j - gap]); j -= gap) std::swap(out[j], out[j - gap]);
}

void GetModelCenterMatrix(CModel* model, D3DXMATRIX& out, float* weights) {
    D3DXMatrixIdentity(&out);
    if (!model) return;
    Mesh* mesh = model->GetCurrentMesh(weights);
    if (!mesh) return;
    const D3DXVECTOR3 c = mesh->GetCenter();
    out._41 = c.x, out._42 = c.y, out._43 = c.z;
}

// v points down, so texture rows can run down the quad. From the origin to (0, 10, 0) the rows are
// (1, 0, 0), (0, 0, -1) and (0, 1, 0). The direction must not run along z, where v has no length.
void BuildBillboardMatrix(const D3DXVECTOR3& viewer, const D3DXVECTOR3& point, D3DXMATRIX& out) {
    D3DXVECTOR3 f = point - viewer;
    Vec3Normalize(f, f);
    const D3DXVECTOR3 h(0.0f, 0.0f, -1.0f);
    D3DXVECTOR3 v = h - f * Vec3Dot(f, h);
    Vec3Normalize(v, v);
    D3DXVECTOR3 r;
    Vec3Cross(v, f, r);
    D3DXMatrixIdentity(&out);
    out._11 = r.x, out._12 = r.y, out._13 = r.z;
    out._21 = v.x, out._22 = v.y, out._23 = v.z;
    out._31 = f.x, out._32 = f.y, out._33 = f.z;
    out._41 = point.x, out._42 = point.y, out._43 = point.z;
}

#include "track/RoadDressing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace NRoadDressing {

namespace {

// Lengths and spacings come from files: a side never holds more than this.
constexpr int kMaxRowsPerSide = 4096;

D3DXVECTOR3 Coef(const float c[12], int i) { return D3DXVECTOR3(c[3 * i], c[3 * i + 1], c[3 * i + 2]); }

// The turn about z that brings the model's +y onto the direction (x, y) on the ground. The
// direction's bearing atan2(x, y) is measured from +y towards +x, the opposite way to a
// rotation about z (which turns +x towards +y): turned by the bearing itself, a piece would
// come out mirrored on every segment that does not run along an axis.
float Heading(const D3DXVECTOR3& d) { return -std::atan2(d.x, d.y); }

D3DXMATRIX ScaleTurnMove(float size, float angle, const D3DXVECTOR3& at) {
    D3DXMATRIX s, r, m;
    D3DXMatrixScaling(&s, size, size, size);
    D3DXMatrixRotationZ(&r, angle);
    D3DXMatrixMultiply(&m, &s, &r);
    m._41 = at.x;
    m._42 = at.y;
    m._43 = at.z;
    return m;
}

}  // namespace

D3DXVECTOR3 CubicAt(const float c[12], float t) {
    return Coef(c, 0) + Coef(c, 1) * t + Coef(c, 2) * (t * t) + Coef(c, 3) * (t * t * t);
}

D3DXVECTOR3 CubicTangentAt(const float c[12], float t) {
    return Coef(c, 1) + Coef(c, 2) * (2.0f * t) + Coef(c, 3) * (3.0f * t * t);
}

void BuildTunnelMatrices(const float c[12], float size, D3DXMATRIX out[4]) {
    const D3DXVECTOR3 a0 = Coef(c, 0), a1 = Coef(c, 1), a2 = Coef(c, 2), a3 = Coef(c, 3);
    const D3DXVECTOR3 end = CubicTangentAt(c, 1.0f);
    const float endAngle = Heading(end);
    D3DXVECTOR3 start = a1;
    const float startLength = D3DXVec3Length(&start);
    if (startLength > 0.0f) start /= startLength;
    out[0] = ScaleTurnMove(size, endAngle, a0 + a3 * 3.0f);
    out[1] = ScaleTurnMove(size, endAngle, a0 + a2 * 3.0f);
    out[2] = ScaleTurnMove(size, endAngle, a0 + a1 * 3.0f);
    out[3] = ScaleTurnMove(size, Heading(start), a0);
}

void BuildRowMatrices(const float c[12], float f, float len, const SRowSpacing& rows, std::vector<D3DXMATRIX>& out) {
    if (!(len > 0.0f)) return;
    for (int side = 0; side < 2; ++side) {
        const float e = side == 0 ? rows.fLeft : rows.fRight;
        // A spacing of 0 or below (or not a number) would never move on.
        if (!(e > 0.0f)) continue;
        const float h = f + e * static_cast<float>(side) / 2.0f;
        int placed = 0;
        for (float m = h - e * std::trunc(h / e); m < len && placed < kMaxRowsPerSide; m += e, ++placed) {
            const float u = (m - f) / len;
            const D3DXVECTOR3 p = CubicAt(c, u);
            D3DXVECTOR3 d = CubicTangentAt(c, u);
            const float dl = D3DXVec3Length(&d);
            if (dl > 0.0f) d /= dl;
            const D3DXVECTOR3 v(-d.y, d.x, 0.0f);
            const float w = side == 0 ? -rows.fWide : rows.fWide;
            const float angle = Heading(d) + (side == 1 ? 3.14159265f : 0.0f);
            out.push_back(ScaleTurnMove(rows.fSize, angle, p + v * w));
            if (m + e == m) break;  // a spacing too small to move a large m on
        }
    }
}

bool BendTunnelMesh(Mesh& source, float lengthY, Mesh& out, float* radius) {
    if (!(lengthY > 0.0f) || !std::isfinite(lengthY) || source.m_iVertexCount <= 0) return false;
    const DWORD fvf = (source.m_dwFVF & ~D3DFVF_POSITION_MASK) | D3DFVF_XYZB3;
    std::unique_ptr<SMeshVertex[]> v(source.GetVertices());
    if (!v) return false;
    float r = radius ? *radius : 0.0f;
    for (int i = 0; i < source.m_iVertexCount; ++i) {
        float* p = v[static_cast<size_t>(i)].position;
        const float l = p[1] / lengthY;
        p[3] = l * l * l / 3.0f;
        p[4] = l * l / 3.0f;
        p[5] = l / 3.0f;
        p[1] *= 0.00001f;
        r = std::max(r, std::sqrt(p[0] * p[0] + p[2] * p[2]));
    }
    out.Allocate(source.m_iVertexCount, 5, fvf, source.m_iPrimitiveKind, source.m_iIndexCount, 0);
    out.SetVertices(v.get());
    if (source.m_iIndexCount > 0) {
        source.Lock(false, true);
        out.Lock(false, true);
        if (source.m_pIndexData && out.m_pIndexData)
            std::memcpy(out.m_pIndexData, source.m_pIndexData, sizeof(WORD) * static_cast<size_t>(source.m_iIndexCount));
        out.Unlock(false, true);
        source.Unlock(false, true);
    }
    if (radius) *radius = r;
    return true;
}

}  // namespace NRoadDressing

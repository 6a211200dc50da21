#include "scene/ViewUtils.h"

#include <cmath>

#include "engine/math/VectorOps.h"
#include "graphics/Graphic.h"
#include "scene/RenderCamera.h"

namespace {

constexpr float kNearPlane = 2.0f;

int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFFu); }

}  // namespace

void SetViewProjection(CRenderCamera& camera, float farPlane, float fovX, float fovY) {
    graph.SetProjection(farPlane, kNearPlane, fovX, fovY, true);
    camera.fNear = kNearPlane;
    camera.fFar = farPlane;
    camera.matProjection = graph.m_matProjection;
    const auto& m = camera.matProjection.m;
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    camera.fProjDetInv = det != 0.0f ? 1.0f / det : 0.0f;
}

void SetViewFOV(CRenderCamera& camera, float fov) {
    // Before a device exists the screen has no size; a 4:3 screen stands in.
    const float aspect = graph.m_iScreenWidth > 0 && graph.m_iScreenHeight > 0
                             ? static_cast<float>(graph.m_iScreenHeight) / static_cast<float>(graph.m_iScreenWidth)
                             : 0.75f;
    SetViewProjection(camera, 14000.0f, fov, fov * aspect);
}

void GetPerpendicular(const D3DXVECTOR3* v, D3DXVECTOR3* out) {
    const D3DXVECTOR3 r = std::fabs(v->x) > 0.00001f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(1, 0, 0);
    Vec3Normalize(r - *v * Vec3Dot(r, *v), *out);
}

std::uint32_t LerpColorARGB(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        const int ca = Channel(a, shift);
        const int cb = Channel(b, shift);
        const int v = ca + static_cast<int>(static_cast<float>(cb - ca) * t);
        out |= (static_cast<std::uint32_t>(v) & 0xFFu) << shift;
    }
    return out;
}

std::uint32_t BlendColor(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        const float ca = static_cast<float>(Channel(a, shift));
        const float cb = static_cast<float>(Channel(b, shift));
        float v = t < 0.5f ? ca + 2.0f * t * cb : cb + 2.0f * (1.0f - t) * ca;
        if (v > 255.0f) v = 255.0f;
        if (v < 0.0f) v = 0.0f;
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

void ScaleColor(D3DCOLORVALUE* out, float r, float g, float b, float alpha, float k) {
    out->r = r * k;
    out->g = g * k;
    out->b = b * k;
    out->a = alpha;
}

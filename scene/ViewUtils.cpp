/*
 * Sets up a camera's projection through the shared graph object, offers small vector and colour
 * helpers, and draws untextured debug shapes. SetViewFOV works out the vertical angle and hands
 * over to SetViewProjection, which sets the projection on graph and copies the resulting matrix
 * into the camera. Each debug shape builds its vertex and index lists in memory and passes them
 * with a world matrix to DrawDebugMesh, which uploads and renders them at once. The arrow and the
 * capsule take their sideways axes from GetPerpendicular; the capsule and the box mix their
 * colours with LerpColorARGB.
 */
#include "scene/ViewUtils.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/math/VectorOps.h"
#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "graphics/MeshBuffer.h"
#include "graphics/TexShaderManager.h"
#include "resources/ModelManager.h"
#include "scene/RenderCamera.h"

namespace {

constexpr float kNearPlane = 2.0f;

int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFFu); }

}  // namespace

void SetViewProjection(CRenderCamera& camera, float farPlane, float fovX, float fovY) {
    // This must come before the copy below: the camera takes its matrix from graph, and would
    // otherwise keep the previous projection.
    graph.SetProjection(farPlane, kNearPlane, fovX, fovY, true);
    camera.fNear = kNearPlane;
    camera.fFar = farPlane;
    camera.matProjection = graph.m_matProjection;
    const auto& m = camera.matProjection.m;
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A determinant of exactly 0 is stored as 0 instead of being divided by.
    camera.fProjDetInv = det != 0.0f ? 1.0f / det : 0.0f;
}

void SetViewFOV(CRenderCamera& camera, float fov) {
    // Before a device exists the screen has no size; a 4:3 screen stands in.
    const float aspect = graph.m_iScreenWidth > 0 && graph.m_iScreenHeight > 0
                             ? static_cast<float>(graph.m_iScreenHeight) / static_cast<float>(graph.m_iScreenWidth)
                             : 0.75f;
    // The angle itself is scaled, in degrees: fov 80 on a 1024 x 768 screen gives a vertical 80 x
    // 0.75 = 60.
    SetViewProjection(camera, 14000.0f, fov, fov * aspect);
}

void GetPerpendicular(const D3DXVECTOR3* v, D3DXVECTOR3* out) {
    // Removes from a reference axis its part along v and normalises the rest. The x axis takes
    // over when v.x is near 0, because v may then be the z axis itself and nothing would be left
    // to normalise. For v = (0.6, 0, 0.8) the rest is (-0.48, 0, 0.36), which gives (-0.8, 0,
    // 0.6).
    const D3DXVECTOR3 r = std::fabs(v->x) > 0.00001f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(1, 0, 0);
    Vec3Normalize(r - *v * Vec3Dot(r, *v), *out);
}

std::uint32_t LerpColorARGB(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        const int ca = Channel(a, shift);
        const int cb = Channel(b, shift);
        // The cast drops the fraction towards zero, so the result leans towards a: from 200 to 100
        // at t = 0.255 the step is -25.5, cut to -25, giving 175.
        const int v = ca + static_cast<int>(static_cast<float>(cb - ca) * t);
        // The mask keeps a t outside 0..1 from spilling into the neighbouring channels; the
        // channel itself wraps round, as there is no clamp.
        out |= (static_cast<std::uint32_t>(v) & 0xFFu) << shift;
    }
    return out;
}

std::uint32_t BlendColor(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        const float ca = static_cast<float>(Channel(a, shift));
        const float cb = static_cast<float>(Channel(b, shift));
        // Both inputs reach full weight at t = 0.5, where the channel is their sum, and one of
        // them fades out towards either end. With a = 100 and b = 60, t = 0.25 gives 130, t = 0.5
        // gives 160 and t = 0.75 gives 110.
        float v = t < 0.5f ? ca + 2.0f * t * cb : cb + 2.0f * (1.0f - t) * ca;
        if (v > 255.0f) v = 255.0f;
        // Only a t outside 0..1 gets below 0; the clamp must precede the cast, since converting a
        // negative float to unsigned is undefined.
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

namespace {

// Position, colour and two texture sets: the effect ring's vertex, so the meshes go through it.
struct SDebugVertex {
    D3DXVECTOR3 p;
    std::uint32_t colour;
    // The shapes have no texture, so these stay 0; they fill the vertex up to 12 + 4 + 16 = 32
    // bytes.
    float uv[4];
};
static_assert(sizeof(SDebugVertex) == 32, "the effect ring's stride");
constexpr DWORD kDebugFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
constexpr int kDebugKind = 14;

void DrawDebugMesh(const std::vector<SDebugVertex>& vertices, const std::vector<WORD>& indices,
                   const D3DXMATRIX& world) {
    // Without the managers, or with nothing to draw, the call does nothing, so debug drawing may
    // be requested before they exist.
    if (!g_pModelManager || !g_pTexShaderManager || vertices.empty()) return;
    SMeshBuffer geometry;
    if (!geometry.Allocate(static_cast<int>(indices.size()), static_cast<int>(vertices.size()), kDebugFVF)) return;
    std::memcpy(geometry.pVertexData, vertices.data(), vertices.size() * sizeof(SDebugVertex));
    std::memcpy(geometry.pIndexData, indices.data(), indices.size() * sizeof(WORD));
    D3DXMATRIX m = world;
    graph.SetWorldMatrix(&m, true);
    Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetEffectGroup(), geometry);
    if (mesh) g_pTexShaderManager->RenderMesh(SShaderMesh{kDebugKind, mesh, {nullptr, nullptr, nullptr, nullptr, nullptr}});
}

SDebugVertex DebugVertex(const D3DXVECTOR3& p, std::uint32_t colour) { return SDebugVertex{p, colour, {0, 0, 0, 0}}; }

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

}  // namespace

void DrawDebugArrow(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction, std::uint32_t colour) {
    XTRY
    const float length = D3DXVec3Length(direction);
    // Written as a negated test so that a NaN length is turned away as well as 0, before the
    // division below.
    if (!(length > 0.0f)) return;
    const D3DXVECTOR3 unit = *direction / length;
    D3DXVECTOR3 u, v;
    GetPerpendicular(&unit, &u);
    D3DXVec3Cross(&v, &unit, &u);
    const float w = 0.02f * length;
    // The origin is one corner of the base triangle, not its centre; the other two lie 2 % of the
    // length away along u and v. An arrow 50 units long has base legs of 1 unit.
    const D3DXVECTOR3 base[3] = {*origin, *origin + u * w, *origin + v * w};
    const D3DXVECTOR3 tip = *origin + *direction;
    std::vector<SDebugVertex> vertices;
    std::vector<WORD> indices;
    for (int i = 0; i < 3; ++i) {
        vertices.push_back(DebugVertex(base[i], colour));
        vertices.push_back(DebugVertex(base[(i + 1) % 3], colour));
        vertices.push_back(DebugVertex(tip, colour));
    }
    // The triangles share no vertices, so the indices simply count up. The positions are already
    // in world space, hence the identity matrix.
    for (int i = 0; i < 9; ++i) indices.push_back(static_cast<WORD>(i));
    DrawDebugMesh(vertices, indices, Identity());
    XCATCH("DrawDebugArrow")
}

void DrawDebugCapsule(const D3DXVECTOR3* a, const D3DXVECTOR3* b, float radius, std::uint32_t colourA,
                      std::uint32_t colourB, int detail) {
    XTRY
    if (detail < 2) detail = 1;
    if (detail > 7) detail = 8;
    // The equator is laid twice, once per end. Detail 2 gives 8 points around, 3 rings per end and
    // 6 in all; the largest, detail 8, has 18 x 32 = 576 vertices, well within 16-bit indices.
    const int around = 4 * detail, perEnd = detail + 1, rings = 2 * perEnd;
    D3DXVECTOR3 axis = *b - *a;
    const float length = D3DXVec3Length(&axis);
    // Local z runs from a to b; a point capsule stands along z.
    if (length > 0.0f) axis /= length;
    else axis = D3DXVECTOR3(0, 0, 1);
    D3DXVECTOR3 x, y;
    GetPerpendicular(&axis, &x);
    D3DXVec3Cross(&y, &axis, &x);
    // The rows are the local x, y and z axes and then the position of a, so the vertices can be
    // built as if the capsule stood along z from the origin.
    D3DXMATRIX world = Identity();
    world._11 = x.x, world._12 = x.y, world._13 = x.z;
    world._21 = y.x, world._22 = y.y, world._23 = y.z;
    world._31 = axis.x, world._32 = axis.y, world._33 = axis.z;
    world._41 = a->x, world._42 = a->y, world._43 = a->z;
    // perEnd - 1 equals detail, which is at least 1 here, so the division is sound.
    const float step = (D3DX_PI / 2.0f) / static_cast<float>(perEnd - 1);
    std::vector<SDebugVertex> vertices;
    for (int r = 0; r < rings; ++r) {
        // From a's pole to its equator, then from b's equator to its pole.
        const float phi = r < perEnd ? static_cast<float>(r) * step : static_cast<float>(rings - 1 - r) * step;
        const float ringRadius = radius * std::sin(phi);
        const float z = r < perEnd ? -radius * std::cos(phi) : length + radius * std::cos(phi);
        // The colour advances by ring, not by distance: with 6 rings the straight part runs from
        // 0.4 to 0.6 of the mix, whatever its length.
        const std::uint32_t colour = LerpColorARGB(colourA, colourB, static_cast<float>(r) / static_cast<float>(rings - 1));
        for (int k = 0; k < around; ++k) {
            const float t = 2.0f * D3DX_PI * static_cast<float>(k) / static_cast<float>(around);
            vertices.push_back(DebugVertex(D3DXVECTOR3(ringRadius * std::cos(t), ringRadius * std::sin(t), z), colour));
        }
    }
    std::vector<WORD> indices;
    for (int r = 0; r + 1 < rings; ++r)
        for (int k = 0; k < around; ++k) {
            // The modulo joins the last segment to the first. At the poles a whole ring falls on
            // one point, so one triangle of each quad there has no area.
            const WORD p0 = static_cast<WORD>(r * around + k), p1 = static_cast<WORD>(r * around + (k + 1) % around);
            const WORD q0 = static_cast<WORD>(p0 + around), q1 = static_cast<WORD>(p1 + around);
            indices.insert(indices.end(), {p0, q0, p1, p1, q0, q1});
        }
    DrawDebugMesh(vertices, indices, world);
    XCATCH("DrawDebugCapsule")
}

void DrawDebugBox(const D3DXVECTOR3* size, const D3DXMATRIX* world, std::uint32_t colourA, std::uint32_t colourB) {
    XTRY
    if (!graph.m_lpDevice) return;
    const D3DXVECTOR3 h = *size * 0.5f;
    const std::uint32_t top[4] = {colourA, colourB, colourB, colourA};
    std::vector<SDebugVertex> vertices;
    const float cx[4] = {-1, 1, 1, -1}, cy[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) vertices.push_back(DebugVertex(D3DXVECTOR3(cx[i] * h.x, cy[i] * h.y, h.z), top[i]));
    // Alpha is mixed too, towards the opaque black's 255: a top corner of alpha 128 gives 255 - 63
    // = 192 below, while a colour channel of 200 gives 100.
    for (int i = 0; i < 4; ++i)
        vertices.push_back(
            DebugVertex(D3DXVECTOR3(cx[i] * h.x, cy[i] * h.y, -h.z), LerpColorARGB(0xFF000000u, top[i], 0.5f)));
    // Corner i + 4 lies straight below corner i. Two triangles close the top, two the bottom, and
    // the other eight form the sides.
    const std::vector<WORD> indices = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                       1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
    IDirect3DDevice8* device = graph.m_lpDevice;
    const D3DRENDERSTATETYPE states[] = {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_CULLMODE,
                                         D3DRS_COLORVERTEX, D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE};
    DWORD saved[std::size(states)] = {};
    // The states are read before the first change and written back after the draw; a state newly
    // changed below must also join the list above, or it would leak into later drawing.
    for (size_t i = 0; i < std::size(states); ++i) device->GetRenderState(states[i], &saved[i]);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    DrawDebugMesh(vertices, indices, *world);
    for (size_t i = 0; i < std::size(states); ++i) device->SetRenderState(states[i], saved[i]);
    XCATCH("DrawDebugBox")
}

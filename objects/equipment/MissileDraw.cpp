// CMissileObj drawing, by flight kind: the bolt's beam and glowing head, models, crossed quads,
// sprites, discs, the land mine's warning glow, and the trail. Drawing reads the state the
// steps left and draws nothing random (pulses follow the game time).
#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "objects/equipment/MissileManager.h"
#include "objects/equipment/MissileObj.h"
#include "objects/track/TrackObjectDraw.h"
#include "resources/ComplexObject.h"
#include "resources/ModelInstance.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "scene/EffectRenderManager.h"
#include "scene/LightWare.h"
#include "scene/RenderCamera.h"
#include "world/Location.h"

namespace {

// Queue codes: the whole missile, or its trail alone (the out-of-view pass).
constexpr int kWholePass = 0;
constexpr int kTrailPass = 1;
// The triggered mine's warning colour.
constexpr std::uint32_t kMineAlert = 0x00B22222u;
// The device light it is lit by (below the light manager's own, beside the things' glow).
constexpr DWORD kMineLight = 11;
// Room for the terrain blocks under the largest glow (the terrain caps a decal at 200 units).
constexpr int kGlowVertices = 1200, kGlowIndices = 3 * 1200;

void IdentityWorld() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    graph.SetWorldMatrix(&m, false);
}

float GameTime() { return static_cast<float>(g_ResourceEngine.GetEngineTime()); }

}  // namespace

void CMissileObj::Draw() {
    XTRY
    if (!missile || finished) return;
    QueueOrDrawPass(*this, DrawDistanceSq(transform.position), kWholePass);
    XCATCH("CMissileObj::Draw")
}

void CMissileObj::DrawNVisible() {
    XTRY
    if (!missile || finished) return;
    const int kind = missile->Type;
    if (kind == 1) QueueOrDrawPass(*this, DrawDistanceSq(transform.position), kWholePass);
    else if (hasTail && (kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 9))
        QueueOrDrawPass(*this, DrawDistanceSq(transform.position), kTrailPass);
    XCATCH("CMissileObj::DrawNVisible")
}

void CMissileObj::DrawTail() {
    if (!hasTail || !tail) return;
    g_LightWare.SetLights(&transform.position.x, radius);
    // The trail's particles sit in world space and face the camera: drawn at the identity,
    // spanned by the camera's axes (the missile's own matrix may still be set from its model).
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    graph.SetWorldMatrix(&identity, false);
    tail->SetTransform(identity, g_RenderCamera.right, g_RenderCamera.up);
    tail->Render(nullptr, lodLevel, true);
}

void CMissileObj::DrawPlasmaClot() {
    XTRY
    const SMissileRecord& r = *missile;
    const D3DXVECTOR3 eye = g_RenderCamera.position;
    IdentityWorld();
    if (CTexture* tail = TrackTexture(r.Tail)) {
        const float opacity = alive ? 1.0f : std::max(0.0f, 2.0f * fadeTimer);
        CQuadBatch beam(1);
        // The beam is Scale x 0.25 wide: half of it either side of the line.
        beam.AddSegment(launchPoint, transform.position, r.Scale * 0.125f, eye, 0.0f, 1.0f, 0.0f, 1.0f, WhiteAlpha(opacity));
        beam.Draw(tail, SHADER_PARTICLE_ADD);
    }
    CTexture* head = alive ? TrackTexture(r.Texture) : nullptr;
    if (!head) return;
    const float t = GameTime();
    CQuadBatch glow(2);
    glow.AddFacing(transform.position, g_RenderCamera.right, g_RenderCamera.up, 1.45f * r.ScaleGlow, t * 200.0f, 0, 1, 1,
                   0xFFFFFFFFu);
    glow.AddFacing(transform.position, g_RenderCamera.right, g_RenderCamera.up,
                   (0.9f + 0.1f * std::sin(200.0f * t)) * r.ScaleGlow * 5.0f, t * 50.0f, 0, 1, 1, 0xFFFFFFFFu);
    glow.Draw(head, SHADER_PARTICLE_ADD);
    XCATCH("CMissileObj::DrawPlasmaClot")
}

void CMissileObj::DrawImpulse() {
    XTRY
    const SMissileRecord& r = *missile;
    CTexture* texture = TrackTexture(r.Texture);
    if (!alive || !texture) return;
    CTexture* glowTexture = TrackTexture(r.Glow);
    const D3DXVECTOR3 toStart = transform.position - launchPoint;
    const float l = std::min(0.5f * D3DXVec3Length(&toStart), 15.0f * r.ScaleTail);
    const D3DXVECTOR3 f = Forward();
    const D3DXVECTOR3 up(transform.matrix._12, transform.matrix._22, transform.matrix._32);
    const D3DXVECTOR3 right(transform.matrix._11, transform.matrix._21, transform.matrix._31);
    const D3DXVECTOR3& head = transform.position;
    IdentityWorld();
    // Two crossed quads from `length` behind the head to the head, `width` wide.
    auto crossed = [&](CQuadBatch& batch, float length, float width) {
        const D3DXVECTOR3 back = head - f * length;
        for (const D3DXVECTOR3& side : {up, right}) {
            const D3DXVECTOR3 s = side * (0.5f * width);
            const SQuadCorner c[4] = {{back - s, 0.0f, 0.0f}, {head - s, 1.0f, 0.0f}, {back + s, 0.0f, 1.0f}, {head + s, 1.0f, 1.0f}};
            batch.Add(c, 0xFFFFFFFFu);
        }
    };
    if (l > 1.0f) {
        CQuadBatch body(2);
        crossed(body, l, r.Scale);
        body.Draw(texture, SHADER_PARTICLE_ADD);
        if (glowTexture) {
            CQuadBatch wide(2);
            crossed(wide, 1.4f * l, 4.0f * r.Scale);
            wide.Draw(glowTexture, SHADER_PARTICLE_ADD);
        }
    }
    const float size = (0.9f + 0.1f * std::sin(50.0f * GameTime())) * r.ScaleGlow * 5.0f;
    CQuadBatch sprite(1);
    sprite.AddFacing(head, g_RenderCamera.right, g_RenderCamera.up, size, 0.0f, 0, 1, 1, 0xFFFFFFFFu);
    sprite.Draw(texture, SHADER_PARTICLE_ADD);
    if (glowTexture) {
        CQuadBatch big(1);
        big.AddFacing(head, g_RenderCamera.right, g_RenderCamera.up, 4.0f * size, 0.0f, 0, 1, 1, 0xFFFFFFFFu);
        big.Draw(glowTexture, SHADER_PARTICLE_ADD);
    }
    XCATCH("CMissileObj::DrawImpulse")
}

void CMissileObj::DrawSphere() {
    XTRY
    const SMissileRecord& r = *missile;
    CTexture* texture = TrackTexture(r.Texture);
    if (!texture) return;
    IdentityWorld();
    const D3DXVECTOR3 f = Forward();
    CQuadBatch discs(3);
    for (int i = 0; i < 3; ++i)
        discs.AddFacing(transform.position + f * (static_cast<float>(i) * radius), g_RenderCamera.right, g_RenderCamera.up,
                        2.0f * radius * (1.0f + 0.25f * static_cast<float>(i)), 0.0f, 0, 1, 1,
                        WhiteAlpha(0.15f * lifeTimer + 0.05f));
    discs.Draw(texture, SHADER_PARTICLE_ADD);
    XCATCH("CMissileObj::DrawSphere")
}

void CMissileObj::DrawMine() {
    XTRY
    const SMissileRecord& r = *missile;
    IDirect3DDevice8* device = exploded ? graph.m_lpDevice : nullptr;
    if (device) {
        // A triggered mine is lit red by its own small light while it is drawn.
        D3DLIGHT8 alert{};
        alert.Type = D3DLIGHT_POINT;
        const D3DCOLORVALUE colour{0xB2 / 255.0f, 0x22 / 255.0f, 0x22 / 255.0f, 1.0f};
        alert.Diffuse = alert.Specular = alert.Ambient = colour;
        alert.Position = D3DVECTOR{transform.position.x, transform.position.y, transform.position.z};
        alert.Range = 5.0f;
        alert.Attenuation0 = 0.001f;
        alert.Attenuation1 = 1.0f;
        device->SetLight(kMineLight, &alert);
        device->LightEnable(kMineLight, TRUE);
    }
    DrawModel(r.Model, true, 0, nullptr);
    if (device) device->LightEnable(kMineLight, FALSE);
    if (!exploded) return;
    CTexture* glow = TrackTexture(r.Glow);
    if (!glow) return;
    // The warning glow is laid on the terrain under the mine, pulsing with its remaining life.
    const float a = 0.5f - 0.5f * std::sin(20.0f * lifeTimer);
    const std::uint32_t colour = kMineAlert | (static_cast<std::uint32_t>(std::clamp(a, 0.0f, 1.0f) * 255.0f) << 24);
    if (!glowMesh.pVertexData && !glowMesh.Allocate(kGlowIndices, kGlowVertices, kEffectFVF)) return;
    CLocation& location = cellOwner ? *cellOwner : g_Location;
    if (!location.GetMapMesh(transform.position.x, transform.position.y, 0.0f, 3.0f * radius, &glowMesh)) return;
    for (int i = 0; i < glowMesh.iVertexCount; ++i) reinterpret_cast<SEffectVertex*>(glowMesh.VertexAt(i))->colour = colour;
    Mesh* mesh = g_pModelManager && g_pTexShaderManager
                     ? g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetEffectGroup(), glowMesh)
                     : nullptr;
    if (!mesh) return;
    IdentityWorld();
    // The glow's square maps onto 0..1; the terrain blocks around it reach beyond and stay clear.
    const DWORD edge = graph.m_bBorderAddressing ? D3DTADDRESS_BORDER : D3DTADDRESS_CLAMP;
    if (graph.m_lpDevice) {
        graph.m_lpDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, edge);
        graph.m_lpDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, edge);
    }
    g_pTexShaderManager->RenderMesh(SShaderMesh{SHADER_PARTICLE_ADD, mesh, {glow, nullptr, nullptr, nullptr, nullptr}});
    if (graph.m_lpDevice) {
        graph.m_lpDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        graph.m_lpDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }
    XCATCH("CMissileObj::DrawBomb")
}

void CMissileObj::DrawEffect(int pass) {
    XTRY
    if (!missile) return;
    const SMissileRecord& r = *missile;
    if (pass == kTrailPass) {
        DrawTail();
        return;
    }
    switch (r.Type) {
    case 1: DrawPlasmaClot(); break;
    case 2:
        if (alive) DrawModel(r.Model, true, 0, nullptr);
        DrawTail();
        break;
    case 3:
        if (!r.Texture.IsEmpty()) DrawPlasmaClot();
        DrawTail();
        break;
    case 4:
        if (alive) DrawModel(r.Model, true, 0, nullptr);
        DrawTail();
        break;
    case 5:
    case 7: DrawImpulse(); break;
    case 6:
        if (alive)
            if (CTexture* tail = TrackTexture(r.Tail)) {
                IdentityWorld();
                CQuadBatch sprite(1);
                sprite.AddFacing(transform.position, g_RenderCamera.right, g_RenderCamera.up,
                                 r.Scale * 6.0f * (0.9f + 0.1f * std::sin(50.0f * GameTime())), 0.0f, 0, 1, 1, 0xFFFFFFFFu);
                sprite.Draw(tail, SHADER_PARTICLE_ADD);
            }
        DrawTail();
        break;
    case 8: DrawSphere(); break;
    case 9:
        DrawMine();
        DrawTail();
        break;
    case 10: {
        // The model grows with the radius: drawn at the missile's matrix scaled by it.
        if (!g_pModelManager || r.Model.IsEmpty()) break;
        SNameID id = r.Model;
        CComplexObject* model = g_pModelManager->GetModel(id);
        if (!model) break;
        D3DXMATRIX scale, m;
        D3DXMatrixScaling(&scale, radius, radius, radius);
        D3DXMatrixMultiply(&m, &scale, &transform.matrix);
        graph.SetWorldMatrix(&m, true);
        g_LightWare.SetLights(&transform.position.x, radius);
        model->Render(nullptr, lodLevel, 0, false);
        break;
    }
    default: break;
    }
    XCATCH("CMissileObj::DrawEffect")
}

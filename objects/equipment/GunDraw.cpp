// CGun drawing: the gun model at its barrels with the FIRE animation and brackets, the muzzle
// effect model with its texture frames, and the visible shot (tracer strips, rails, beams,
// lightning). Drawing reads what Fire and Run left; its only random numbers come from the
// weapons' effect stream, so a drawn race runs as the headless one does.
#include <algorithm>
#include <cmath>

#include "engine/EffectRandom.h"
#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "objects/CameraObject.h"
#include "objects/Glider.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/Gun.h"
#include "objects/equipment/GunManager.h"
#include "objects/track/TrackObjectDraw.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "scene/EffectRenderManager.h"
#include "scene/RenderCamera.h"
#include "scene/RenderUtils.h"

namespace {

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

D3DXMATRIX Product(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, &a, &b);
    return r;
}

D3DXVECTOR3 Origin(const D3DXMATRIX& m) { return D3DXVECTOR3(m._41, m._42, m._43); }

// The model when it is loaded; otherwise its load is asked for and this frame draws nothing.
CComplexObject* LoadedModel(const SNameID& id) {
    // An empty name or an iID of -1 means no model, so a record's optional models can be passed in
    // without a test.
    if (!g_pModelManager || id.szID[0] == '\0' || id.iID == -1) return nullptr;
    SNameID m = id;
    return g_pModelManager->GetModel(m);
}

// Null weights draw the model with every animation weight at 0.
void RenderAt(CComplexObject* model, const D3DXMATRIX& at, const float* weights, int layer) {
    D3DXMATRIX m = at;
    graph.SetWorldMatrix(&m, true);
    // Render may write an auto animation's weight into the array: each draw gets its own copy.
    float w[kModelMaxAnimations] = {};
    if (weights) std::copy(weights, weights + kModelMaxAnimations, w);
    model->Render(w, layer, 0, false);
}

// The side of a frame atlas the model's texture is cut into (n x n frames).
int FrameGrid(CComplexObject* model) {
    for (int i = 0; i < model->GetPartCount(); ++i)
        if (CModel* m = model->GetModel(i)) {
            // From 256 up only the low byte counts: 0x0104 gives 4, while 0x0100 gives 0 and the
            // next part is asked. The fallback of 1 keeps the result positive for the caller's n *
            // n.
            const int n = m->m_iFrames < 256 ? m->m_iFrames : (m->m_iFrames & 0xFF);
            if (n > 0) return n;
        }
    return 1;
}

bool OwnerIsPlayer(CGameObj* owner) {
    auto* glider = dynamic_cast<IGliderObj*>(owner);
    return glider && g_WorldLinks.pWorld && g_WorldLinks.pWorld->GetPlayerGlider() == glider;
}

int ViewMode() {
    const auto* camera = g_WorldLinks.pWorld ? dynamic_cast<const CCameraObject2*>(g_WorldLinks.pWorld->GetCamera()) : nullptr;
    // -1 equals no view mode that is tested here, so without a camera the cockpit model is not
    // chosen.
    return camera ? camera->mode : -1;
}

// A radius-1 ray mesh scaled to radius r: built in the frame of a (scaled by r) and drawn with
// that frame as the world matrix; the texture repeats every texLength units from offset.
void DrawRay(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float r, float fade, float texLength, float offset,
             CTexture* texture, int kind) {
    // Written as a negation so that a radius that is not a number is refused too; the division by
    // r below needs it above 0.
    if (!(r > 0.0f) || !g_pTexShaderManager) return;
    D3DXMATRIX world;
    D3DXMatrixScaling(&world, r, r, r);
    world._41 = b.x;
    world._42 = b.y;
    world._43 = b.z;
    // The frame's origin lies at b, so the far end is given relative to b in units of r: 10 away
    // at radius 0.5 becomes 20, which the world scale brings back to 10.
    const D3DXVECTOR3 tip = (a - b) / r;
    // Without a texture length the texture spans the ray once.
    const D3DXVECTOR3 ray = a - b;
    const float span = texLength > 0.0f ? texLength : std::max(D3DXVec3Length(&ray), 1e-3f);
    // One mesh unit is r world units long, so r / span turns repeats per world unit into repeats
    // per mesh unit.
    Mesh* mesh = g_EffectRenderManager.GetRayMesh(g_RenderCamera, tip, D3DXVECTOR3(0, 0, 0), fade, r / span, offset);
    if (!mesh) return;
    graph.SetWorldMatrix(&world, false);
    g_pTexShaderManager->RenderMesh(SShaderMesh{kind, mesh, {texture, nullptr, nullptr, nullptr, nullptr}});
}

std::uint32_t Grey(float k) {
    // A value that is not finite becomes 0 before the clamp, as converting it to an integer would
    // be undefined. All four channels get the same byte: 0.5 gives 127.
    const auto c = static_cast<std::uint32_t>(std::clamp(std::isfinite(k) ? k : 0.0f, 0.0f, 1.0f) * 255.0f);
    return c << 24 | c << 16 | c << 8 | c;
}

}  // namespace

// Has to run before DrawEffect in a frame, which places the flash and the shot by the barrel
// matrices set here. They are set before the model is looked up, so they are current even while it
// is still loading.
void CGun::Draw(const D3DXMATRIX& M, const D3DXMATRIX& P, int pass, const D3DXMATRIX* M2) {
    XTRY
    if (!record || !record->initialised) return;
    const SGunRecord& r = *record;
    D3DXMATRIX first = M;
    if (M2) {
        first = *M2;
        first._41 = M._41;
        first._42 = M._42;
        first._43 = M._43;
    }
    barrelMatrix[0] = Product(first, P);
    if (r.DoubleGun) {
        // Only the position is mirrored in x on the parent; the second barrel keeps the rotation
        // of the first.
        D3DXMATRIX second = first;
        second._41 = -first._41;
        barrelMatrix[1] = Product(second, P);
    }
    if (CComplexObject* model = LoadedModel(r.Model)) {
        float weights[kModelMaxAnimations] = {};
        // Run caps the beam timer at 0.25, so the factor 4 maps it to a weight of about 0 to 1.
        // Fire raises that timer for every gun type, so guns without a beam animate too.
        if (r.fireAnimation >= 0 && r.fireAnimation < kModelMaxAnimations) weights[r.fireAnimation] = beamTimer * 4.0f;
        RenderAt(model, barrelMatrix[0], weights, pass);
        if (r.DoubleGun) RenderAt(model, barrelMatrix[1], weights, pass);
    }
    if (r.Type == 0 && (pass == 0 || pass == 1))
        if (CComplexObject* bracket = LoadedModel(SNameID(kGunBracketModel))) {
            // A single gun has no second barrel: its bracket goes only under the first.
            if (r.DoubleGun) RenderAt(bracket, barrelMatrix[1], nullptr, pass);
            RenderAt(bracket, barrelMatrix[0], nullptr, pass);
        }
    XCATCH("CGun::Draw")
}

// With noDraw the flash models are not rendered, but the muzzle pick and the frames are still
// worked out, so the effect stream advances the same either way. The shot itself is drawn in both
// cases.
void CGun::DrawEffect(bool noDraw, int) {
    try {
    if (!record || !record->initialised) return;
    const SGunRecord& r = *record;
    CComplexObject* gunModel = LoadedModel(r.Model);
    // A named model that is not loaded yet stops the whole effect, since its muzzle parts cannot
    // be placed. A gun without a model goes on from the bare barrel.
    if (!gunModel && !r.Model.IsEmpty()) return;
    // The muzzle parts "FX", "FX1", "FX2" of the gun model; an absent "FX" is the barrel itself.
    D3DXMATRIX parts[3] = {Identity(), Identity(), Identity()};
    int count = 1;
    for (int k = 0; k < 3; ++k) {
        const int part = r.aMuzzleParts[k];
        // A missing first part keeps the identity matrix and still counts as one muzzle. The first
        // gap after it ends the list, so the third part is used only when the second exists.
        if (part < 0) {
            if (k > 0) break;
            continue;
        }
        if (gunModel) GetModelCenterMatrix(gunModel->GetModel(part), parts[k], nullptr);
        count = k + 1;
    }
    muzzlePart = 0;
    // A beam's flash lasts as long as its beam timer, other flashes for FXModelTime after the
    // shot.
    const bool shows = r.VType ? beamTimer > 0.0f : sinceLastShot < r.FXModelTime;
    CComplexObject* fx = nullptr;
    if (shows) {
        const bool cockpit = OwnerIsPlayer(owner) && ViewMode() == 0 && !r.FXModel2.IsEmpty();
        fx = LoadedModel(cockpit ? r.FXModel2 : r.FXModel);
    }
    if (fx) {
        int frame = 0;
        if (r.VType) {
            // The frames run in three stretches. Building up, the timer gives 0 to 3; at the full
            // 0.25 the clock cycles through 4 to 11; fading, it runs from 12 upwards, for example
            // 16 - 0.125 * 16 = 14.
            if (beamTimer < 0.25f) frame = SafeTrunc(burstFrames != 0 ? beamTimer * 16.0f : 16.0f - beamTimer * 16.0f);
            else frame = static_cast<int>(static_cast<long long>(g_ResourceEngine.GetEngineTime() * 64.0) % 8) + 4;
        } else {
            const int n = FrameGrid(fx);
            // Plays the whole n x n atlas once over FXModelTime: with a grid of 4 and a time of
            // 0.4, at 0.1 after the shot the frame is 16 * 0.1 / 0.4 = 4.
            frame = r.FXModelTime > 0.0f ? SafeTrunc(static_cast<float>(n * n) * sinceLastShot / r.FXModelTime) : 0;
        }
        // A double gun of Type 1 flashes only at the barrel that fired last; other double guns
        // flash at both.
        const bool drawFirst = !(r.Type == 1 && r.DoubleGun && barrel == 1);
        const bool drawSecond = r.DoubleGun && !(r.Type == 1 && barrel == 0);
        for (int k = 0; k < count && !noDraw; ++k) {
            if (drawFirst) {
                fx->SetTextureFrame(frame);
                RenderAt(fx, Product(parts[k], barrelMatrix[0]), nullptr, 0);
            }
            if (drawSecond) {
                fx->SetTextureFrame(frame);
                RenderAt(fx, Product(parts[k], barrelMatrix[1]), nullptr, 0);
            }
        }
        // The flash jumps between the muzzle parts; the weapons' own stream picks, never CRandom.
        if (count > 1) muzzlePart = GetEffectRandom(EEffectStream::Weapons).Rand(count) == 0 ? 0 : 1;
    }
    // The shot is drawn from the picked muzzle part, so these frames must be set before DrawShoot.
    // Without a flash the pick stays 0.
    muzzleFrame[0] = Product(parts[muzzlePart], barrelMatrix[0]);
    muzzleFrame[1] = Product(parts[muzzlePart], barrelMatrix[1]);
    if (IsShooting()) DrawShoot(r.ShootType, muzzleFrame[0], muzzleFrame[1]);
    DisableTextureTransform();
    } catch (...) {
        // Logs which gun failed before the exception is passed on.
        g_Log.Error("ERROR in gun %s id", gunId.szID);
        g_Log.AddTrace("CGun::DrawEffect");
        throw;
    }
}

void CGun::DrawShoot(int shootType, const D3DXMATRIX& F1, const D3DXMATRIX& F2) {
    XTRY
    if (!record || !record->initialised || shotLength == 0.0f) return;
    const SGunRecord& r = *record;
    lightningPoints = 0;
    CTexture* tex0 = TrackTexture(r.ShootTex);
    CTexture* tex1 = TrackTexture(r.ShootTex1);
    const double clock = g_ResourceEngine.GetEngineTime();
    const D3DXVECTOR3 eye = g_RenderCamera.position;
    const D3DXVECTOR3 from[2] = {Origin(F1), Origin(F2)};
    const int barrels = r.DoubleGun ? 2 : 1;
    D3DXMATRIX identity = Identity();
    switch (shootType) {
    case 1:
    case 7: {
        if (effectTimer <= 0.0f || !tex0 || !g_pTexShaderManager) return;
        // XState sets the number of pieces, at least 1 and at most 64.
        const int segments = std::clamp(r.XState + 1, 1, 64);
        // While the burst lasts, brightness follows the beam timer and reaches 0.5 at its cap of
        // 0.25; afterwards it stays at 0.5.
        const float brightness = burstFrames != 0 ? 2.0f * beamTimer : 0.5f;
        const int rows = shootType == 1 ? 4 : 8;
        const int frame = static_cast<int>(static_cast<long long>(clock * 16.0) % 4);
        // Picks one horizontal band of the texture. At clock 0.2 the frame is 3: with 4 rows the
        // band is 0.75 to 1.0, with 8 rows 0.375 to 0.5, so type 7 uses only the upper half of the
        // range.
        const float v0 = static_cast<float>(frame) / static_cast<float>(rows), v1 = v0 + 1.0f / static_cast<float>(rows);
        // Each strip leaves the barrel where it is drawn now, so a moving glider keeps its tracer.
        const int strips = r.DoubleGun && r.Type != 1 ? 2 : 1;
        CQuadBatch strip(2 * segments);
        for (int b = 0; b < strips; ++b) {
            // With two strips each takes its own barrel. A single strip of a double gun belongs to
            // the barrel that fired last.
            const int k = strips == 2 ? b : (r.DoubleGun ? barrel : 0);
            const D3DXVECTOR3 to = from[k] + direction * shotLength;
            for (int i = 0; i < segments; ++i) {
                // Each piece carries its own share of the texture: of 4 pieces, the second covers
                // 0.25 to 0.5 of both the line and the texture's length.
                const float t0 = static_cast<float>(i) / static_cast<float>(segments);
                const float t1 = static_cast<float>(i + 1) / static_cast<float>(segments);
                strip.AddSegment(from[k] + (to - from[k]) * t0, from[k] + (to - from[k]) * t1, r.ShootScale * 0.05f, eye, t0,
                                 t1, v0, v1, Grey(brightness));
            }
        }
        graph.SetWorldMatrix(&identity, false);
        strip.Draw(tex0, SHADER_PARTICLE_ADD);
        if (shootType == 7 && tex1) {
            // Scrolls by one whole texture in every 0.1 of the clock. The jump from -0.99 back to
            // 0 is one more step of 0.01 on a repeating texture, so it does not show. The texture
            // repeats every 100 units of length.
            const float scroll = -static_cast<float>(static_cast<long long>(clock * 1000.0) % 100) * 0.01f;
            CQuadBatch layer(2);
            for (int b = 0; b < strips; ++b) {
                const int k = strips == 2 ? b : (r.DoubleGun ? barrel : 0);
                layer.AddSegment(from[k], from[k] + direction * shotLength, r.ShootScale * 0.15f, eye, scroll,
                                 scroll + shotLength * 0.01f, 0.0f, 1.0f, Grey(brightness));
            }
            layer.Draw(tex1, SHADER_PARTICLE_ADD);
        }
        break;
    }
    case 3: {
        if (!tex0) return;
        // Two beams scrolling apart; a single gun lays both over its one barrel.
        for (int b = 0; b < 2; ++b) {
            const D3DXVECTOR3& start = from[r.DoubleGun ? b : 0];
            // The second beam starts 350 further along than the first: at clock 0.1 the offsets
            // are 300 and 650, or about 0.43 and 0.93 of the texture. This keeps the two apart
            // when they share one barrel.
            const float offset = static_cast<float>(static_cast<long long>(b * 350.0 + clock * 3000.0) % 1000);
            DrawRay(start + direction * shotLength, start, r.ShootScale * 0.15f, 0.0f, 700.0f, offset / 700.0f, tex0,
                    SHADER_PARTICLE_ADD);
        }
        break;
    }
    case 6: {
        if (sinceLastShot > 0.7f) return;
        // The bends come from the weapons' effect stream: drawing leaves CRandom as it was.
        const int segments = std::clamp(1 + static_cast<int>(shotLength * 0.1f), 1, kMaxLightningPoints - 1);
        CEffectRandom& random = GetEffectRandom(EEffectStream::Weapons);
        // Full until 0.6, then from one half down to nothing at 0.7: at 0.65 the opacity is 0.25.
        const float opacity = sinceLastShot <= 0.6f ? 1.0f : (0.7f - sinceLastShot) * 5.0f;
        CQuadBatch bolt(barrels * segments);
        for (int b = 0; b < barrels; ++b) {
            // The far end is the point stored when the shot was fired, so the bolt stays on what
            // it struck while its near end follows the moving barrel.
            const D3DXVECTOR3 to = shotEnd[b];
            // Runs to segments inclusive. The cap of 99 pieces gives at most 100 points, the size
            // of a row of lightning, so raising one without the other would write past it.
            for (int i = 0; i <= segments; ++i) {
                D3DXVECTOR3 p = from[b] + (to - from[b]) * (static_cast<float>(i) / static_cast<float>(segments));
                if (i > 0 && i < segments) {
                    // The bends shrink towards the target: with 5 pieces the inner points are
                    // scaled by 3/4, 2/4, 1/4 and 0. The two ends are not bent, and the max keeps
                    // the divisor above 0.
                    const float scale = static_cast<float>(segments - i - 1) * r.ShootScale * 0.75f /
                                        static_cast<float>(std::max(segments - 1, 1));
                    // Centres the draw about 0: 0 gives -5 and 5000 gives 0. Each inner point
                    // takes three draws, in the order x, y, z.
                    p.x += (static_cast<float>(random.Rand10000()) * 0.001f - 5.0f) * scale;
                    p.y += (static_cast<float>(random.Rand10000()) * 0.001f - 5.0f) * scale;
                    p.z += (static_cast<float>(random.Rand10000()) * 0.001f - 5.0f) * scale;
                }
                lightning[b][i] = p;
                if (i > 0)
                    bolt.AddSegment(lightning[b][i - 1], p, r.ShootScale * 0.1f, eye, 0.0f, 1.0f, 0.0f, 1.0f,
                                    WhiteAlpha(opacity));
            }
        }
        // Set even when the texture is missing, so the bent line can be read without having been
        // drawn.
        lightningPoints = segments + 1;
        if (tex0) {
            graph.SetWorldMatrix(&identity, false);
            bolt.Draw(tex0, SHADER_PARTICLE_ADD);
        }
        break;
    }
    case 8:
    case 10: {
        // The test for a positive FXTime guards the divisions below.
        if (sinceLastShot > r.FXTime || !tex0 || !g_pTexShaderManager || !(r.FXTime > 0.0f)) return;
        const float time = sinceLastShot;
        // The width holds for the first half of FXTime and then grows steadily to twice its size:
        // at 0.6 of 0.8 it is 1.5 times ShootScale. Both formulas meet at the halfway point, so
        // there is no jump.
        const float w = time < r.FXTime * 0.5f ? r.ShootScale : r.ShootScale * 2.0f * time / r.FXTime;
        const int kind = shootType == 8 ? SHADER_PARTICLE : SHADER_PARTICLE_ADD;
        // A double gun's ray is laid out anew from the present muzzle and keeps its length; a
        // single gun's ray stays on the stored end point.
        const D3DXVECTOR3 end = r.DoubleGun ? from[0] + direction * shotLength : shotEnd[0];
        graph.SetWorldMatrix(&identity, false);
        if (Mesh* mesh = g_EffectRenderManager.GetRayMeshEx(false, &from[0].x, &end.x, shootType == 8 ? w : w * 0.5f, eye,
                                                            0.0f, 1.0f, 0.0f)) {
            // Steps through 16 frames over FXTime, so at half the time the frame is 8. The second
            // layer below has 8 frames and reaches its frame 4 then.
            SetTextureFrame(SafeTrunc(time / r.FXTime * 16.0f), 1, 16);
            g_pTexShaderManager->RenderMesh(SShaderMesh{kind, mesh, {tex0, nullptr, nullptr, nullptr, nullptr}});
            DisableTextureTransform();
        }
        if (tex1) {
            SetTextureFrame(SafeTrunc(time / r.FXTime * 8.0f), 1, 8);
            // A texture length of 0 stretches the texture once over the whole ray, and the muzzle
            // is passed second because DrawRay puts its frame there.
            DrawRay(end, from[0], w, 0.0f, 0.0f, 0.0f, tex1, kind);
            DisableTextureTransform();
        }
        break;
    }
    default: break;
    }
    XCATCH("CGun::DrawShoot")
}

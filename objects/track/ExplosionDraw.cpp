// CExploObj drawing: each stage by its kind while it shows. Drawing reads the state the steps
// left and draws nothing random; what it makes (sphere meshes, terrain decals, heat entries)
// is its own and never read by a step.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "objects/track/Explosion.h"
#include "objects/track/TrackObjectDraw.h"
#include "resources/ComplexObject.h"
#include "resources/ModelInstance.h"
#include "resources/ModelManager.h"
#include "scene/EffectRenderManager.h"
#include "scene/LightWare.h"
#include "scene/RenderCamera.h"
#include "scene/RenderUtils.h"
#include "scene/Smoke.h"
#include "world/Location.h"

namespace {

constexpr float kExploPi = 3.14159265f;
// The terrain a map sprite covers: at most this many vertices.
constexpr int kDecalVertices = 1200;

// Gives DrawEffect a label to add to the log trace when a stage throws. Kinds that share a draw
// method share a label, and the kinds not listed come out as "Stage".
const char* StageTraceName(int kind) {
    switch (kind) {
    case ectSprite:
    case ectSpriteFrame: return "Sprite";
    case ectMapSprite:
    case ectMapSprite2: return "MapSprite";
    case ectSplinterR: return "SplinterR";
    case ectCloud: return "Cloud";
    case ectSpark: return "Spark";
    case ectSphere: return "Sphere";
    case ectDust: return "Dust";
    case ectEmitter: return "Emitter";
    case ectExploObject: return "ExploObject";
    default: return "Stage";
    }
}

// The quads and the terrain decal are built in world coordinates, so a world matrix left by an
// earlier draw would move them a second time.
void IdentityWorld() {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    graph.SetWorldMatrix(&identity, false);
}

// A terrain colour as a tint: each channel base + k x channel / 255, alpha kept.
std::uint32_t Tint(std::uint32_t colour, float base, float k, float alpha) {
    // The clamp comes before the shift, so a bright result cannot spill into the next channel.
    // With base 0.3 and k 0.7 a channel of 128 gives 0.651 and becomes 166.
    auto channel = [&](int shift) {
        const float v = base + k * static_cast<float>((colour >> shift) & 0xFF) / 255.0f;
        return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f) << shift;
    };
    // The alpha byte comes from the argument; the top byte of the terrain colour is not read.
    return (WhiteAlpha(alpha) & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

// With 16 frames, f = 0.5 gives frame 8, and f = 1 would give 16 but is held at 15. It needs
// frames of at least 1, which StageColumns and StageRows ensure.
int FrameOf(float f, int frames) { return std::clamp(static_cast<int>(f * static_cast<float>(frames)), 0, frames - 1); }

}  // namespace

void CExploObj::Draw() {
    XTRY
    if (!type) return;
    // The squared distance goes along with the request; the stages themselves are drawn in
    // DrawEffect.
    QueueOrDrawPass(*this, DrawDistanceSq(GetPosition()), 0);
    XCATCH("CExploObj::Draw")
}

void CExploObj::DrawEffect(int) {
    XTRY
    if (!type) return;
    // Without a manager of this class the step falls back to 0.025, the same value fLastStep
    // starts with.
    CExploManager* manager = dynamic_cast<CExploManager*>(GetManager());
    const float frameTime = manager ? manager->fLastStep : 0.025f;
    for (int i = 0; i < SExploRecord::kStages; ++i) {
        const SExploStage& s = type->Stages[i];
        if (s.Type == ectNone) continue;
        try {
            DrawStage(i, frameTime);
        } catch (...) {
            g_Log.AddTrace(StageTraceName(s.Type));
            // Rethrown after the trace is added, so the later stages are not drawn in this call.
            throw;
        }
    }
    // Keeps a texture transform set by a stage from reaching whatever is drawn next.
    DisableTextureTransform();
    XCATCH("CExploObj::DrawEffect")
}

void CExploObj::DrawStage(int i, float frameTime) {
    const SExploStage& s = type->Stages[i];
    // The haze is the effect manager's to draw, queued when the blast started.
    if (s.Type == ectHeat) return;
    // The window runs one step past the stage's end: Delay 0.5, Duration 1 and a step of 0.025
    // show it from 0.5 to 1.525. So t can exceed Duration, and the fractions worked out from it
    // have to be clamped.
    if (time < s.Delay || time > s.Delay + s.Duration + frameTime) return;
    const float t = time - s.Delay;
    float fade = 1.0f;
    // Full until the last HideTime seconds, then linear to 0. With Duration 1 and HideTime 0.25, t
    // = 0.75 gives 1, t = 0.875 gives 0.5 and t = 1 gives 0. Map sprites do not take this value:
    // they use HideTime to fade in.
    if (s.HideTime > 0.0f) fade = std::clamp(1.0f - (t - (s.Duration - s.HideTime)) / s.HideTime, 0.0f, 1.0f);
    switch (s.Type) {
    case ectSprite:
    case ectSpriteFrame: DrawSprite(i, fade); break;
    case ectMapSprite:
    case ectMapSprite2: DrawMapSprite(i, frameTime); break;
    case ectSplinterR:
    case ectCloud:
    case ectSpark: DrawParticles(i, fade); break;
    case ectSphere: DrawSphere(i); break;
    case ectDust:
        if (stageSmoke[i]) stageSmoke[i]->Render(TrackTexture(s.Texture[stages[i].iTexture]), true);
        break;
    case ectEmitter:
    case ectExploObject: DrawModelStage(i); break;
    // Sequence and ectSplinterM stages have nothing to draw here.
    default: break;
    }
}

void CExploObj::DrawSprite(int i, float fade) {
    const SExploStage& s = type->Stages[i];
    const SStageState& st = stages[i];
    CTexture* texture = TrackTexture(s.Texture[st.iTexture]);
    if (!texture || !g_pTexShaderManager) return;
    const int frames = StageColumns(s) * StageRows(s);
    // A stage without a duration counts as finished, which avoids the division and shows the last
    // frame.
    const float f = s.Duration > 0.0f ? std::clamp((time - s.Delay) / s.Duration, 0.0f, 1.0f) : 1.0f;
    // ectSpriteFrame holds the frame in iPhase for the whole stage, while ectSprite plays through
    // the atlas once over Duration.
    const int frame = s.Type == ectSpriteFrame ? st.iPhase : FrameOf(f, frames);
    // For this kind iPhase counts hundredths of a turn: 25 gives a quarter turn, about 1.57
    // radians.
    const float angle = s.Type == ectSprite && s.RandomPhase ? static_cast<float>(st.iPhase) * 2.0f * kExploPi * 0.01f : 0.0f;
    CQuadBatch quad(1);
    quad.AddFacing(GetPosition() + D3DXVECTOR3(0, 0, s.Shift), g_RenderCamera.right, g_RenderCamera.up, StageSize(i),
                   angle, frame, StageColumns(s), StageRows(s), 0xFFFFFFFFu);
    IdentityWorld();
    if (s.MapColor) {
        CLocation& loc = cellOwner ? *cellOwner : g_Location;
        // The base of 0.3 keeps the sprite visible over black ground, and white ground gives
        // exactly 1. The fade travels in the tint's alpha.
        g_pTexShaderManager->SetTextureFactor(Tint(loc.GetColorAt(GetPosition().x, GetPosition().y), 0.3f, 0.7f, fade), 3);
    } else {
        g_pTexShaderManager->SetTextureFactorAlpha(fade, 3);
    }
    quad.Draw(texture, s.Add ? 38 : 19);
}

void CExploObj::DrawMapSprite(int i, float frameTime) {
    const SExploStage& s = type->Stages[i];
    const SStageState& st = stages[i];
    // Only near the ground: a blast high in the air marks nothing.
    if (height > s.Scale * 0.5f || !g_pModelManager || !g_pTexShaderManager) return;
    CTexture* texture = TrackTexture(s.Texture[st.iTexture]);
    if (!texture) return;
    SMeshBuffer& decal = stageMeshes[i];
    // The decal is cut from the terrain once, where the blast is at its first draw, and reused
    // after that. The flag is set before the attempt, so a failure is not retried every frame.
    if (!stageMeshMade[i]) {
        stageMeshMade[i] = true;
        if (decal.Allocate(3 * kDecalVertices, kDecalVertices, kEffectFVF)) {
            std::memset(decal.pVertexData, 0xFF, static_cast<std::size_t>(kDecalVertices) * decal.iStride);
            CLocation& loc = cellOwner ? *cellOwner : g_Location;
            // When no terrain is found the index count is zeroed, and the check below then skips
            // this stage on every later draw.
            if (!loc.GetMapMesh(GetPosition().x, GetPosition().y, 0.0f, s.Scale * 0.5f, &decal)) decal.iIndexCount = 0;
            for (int k = 0; k < decal.iVertexCount; ++k) reinterpret_cast<SEffectVertex*>(decal.VertexAt(k))->colour = 0xFFFFFFFFu;
        }
    }
    if (decal.iIndexCount <= 0) return;
    // In over HideTime, then out linearly to the stage's end.
    const float t = time - s.Delay;
    // Dividing by Duration plus the step makes the alpha reach 0 just as DrawStage's window
    // closes. With Duration 1, HideTime 0.25 and a step of 0.025, t = 0.1 gives 0.902 here, and
    // the fade-in on the next line lowers it to 0.4.
    float alpha = s.Duration > 0.0f ? std::clamp(1.0f - t / (s.Duration + frameTime), 0.0f, 1.0f) : 0.0f;
    if (s.HideTime > 0.0f) alpha = std::min(alpha, std::clamp(t / s.HideTime, 0.0f, 1.0f));
    Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetEffectGroup(), decal);
    if (!mesh) return;
    IdentityWorld();
    g_pTexShaderManager->SetTextureFactorAlpha(alpha, 3);
    const int frames = StageColumns(s) * StageRows(s);
    SetTextureFrame(FrameOf(s.Duration > 0.0f ? t / s.Duration : 1.0f, frames), StageColumns(s), StageRows(s));
    g_pTexShaderManager->RenderMesh(SShaderMesh{s.Add ? 55 : 46, mesh, {texture, texture, nullptr, nullptr, nullptr}});
    // Undoes SetTextureFrame, so the stages drawn after this one do not inherit its atlas frame.
    DisableTextureTransform();
}

void CExploObj::DrawParticles(int i, float fade) {
    const SExploStage& s = type->Stages[i];
    const SStageState& st = stages[i];
    CTexture* texture = TrackTexture(s.Texture[st.iTexture]);
    if (!texture || st.iCount <= 0 || !g_pTexShaderManager) return;
    const int columns = StageColumns(s), rows = StageRows(s), frames = columns * rows;
    const float f = s.Duration > 0.0f ? std::clamp((time - s.Delay) / s.Duration, 0.0f, 1.0f) : 1.0f;
    const D3DXVECTOR3 right = g_RenderCamera.right, up = g_RenderCamera.up, forward = g_RenderCamera.forward;
    CQuadBatch batch(st.iCount);
    // The loop sets kind and factor, but both depend on the stage alone, so one value serves the
    // whole batch.
    int kind = 11;
    float factor = 1.0f;
    const int n = st.iCount;
    for (int k = 0; k < n; ++k) {
        const SParticle& p = particles[st.iFirst + k];
        switch (s.Type) {
        case ectSplinterR: {
            // Goes from half of Scale2 at the first particle towards half of Scale at the last.
            // With n = 4, Scale2 = 2 and Scale = 1, k = 0 gives 1 and k = 3 gives 0.625.
            const float size = (s.Scale2 * static_cast<float>(n - k) + s.Scale * static_cast<float>(k)) / (2.0f * n);
            // Even and odd particles turn opposite ways, later ones faster, and subtracting k
            // spreads their angles: k = 0 gives 4 life, k = 1 gives -6 life - 1.
            const float spin = (0.5f - static_cast<float>(k % 2)) * static_cast<float>(k + 2) * 4.0f * life - k;
            batch.AddFacing(p.position, right, up, size, spin, particleFrames[st.iFirst + k] % frames, columns, rows,
                            s.Add ? 0xFFFFFFFFu : WhiteAlpha(fade));
            kind = s.Add ? 38 : 11;
            break;
        }
        case ectCloud: {
            std::uint32_t colour = WhiteAlpha(fade);
            if (s.MapColor) {
                CLocation& loc = cellOwner ? *cellOwner : g_Location;
                // The factor 1.5 brightens more than the sprite tint does: a terrain channel of
                // 119 or more already gives full brightness.
                colour = Tint(loc.GetColorAt(p.position.x, p.position.y), 0.3f, 1.5f, fade);
            }
            batch.AddFacing(p.position + D3DXVECTOR3(0, 0, 0.5f * s.Scale), right, up, s.Scale, 0.0f, FrameOf(f, frames),
                            columns, rows, colour);
            kind = s.MapColor ? 12 : 11;
            break;
        }
        case ectSpark: {
            // A streak from the spark back along its flight.
            const float speedSq = D3DXVec3LengthSq(&p.velocity);
            // A spark at rest has no direction to draw along. The break leaves the switch, and the
            // loop goes on with the next particle.
            if (!(speedSq > 0.0f)) break;
            // Slow sparks get streaks shorter than their speed alone would give: at speed 8 the
            // stretch is 0.64 and the streak 0.256 units long, at speed 10 it is 0.5. Below speed
            // 5 the stretch stays at 0.25.
            const float stretch = std::clamp(speedSq * 0.01f, 0.25f, 1.0f);
            const D3DXVECTOR3 tail = p.position - p.velocity * (0.05f * stretch);
            D3DXVECTOR3 side;
            // The side is perpendicular to both the flight and the view, which turns the streak's
            // face to the camera. For a spark flying straight along the view the product is zero
            // and cannot be normalized, so the camera's right is used.
            D3DXVec3Cross(&side, &p.velocity, &forward);
            if (D3DXVec3LengthSq(&side) <= 0.0f) side = right;
            D3DXVec3Normalize(&side, &side);
            side *= 0.5f * s.Scale;
            const SQuadCorner corners[4] = {
                {p.position - side, 0.0f, 0.0f}, {p.position + side, 1.0f, 0.0f}, {tail - side, 0.0f, 1.0f}, {tail + side, 1.0f, 1.0f}};
            batch.Add(corners, 0xFFFFFFFFu);
            kind = 38;
            factor = s.Duration > 0.0f ? std::min(1.0f, 2.0f * (1.0f - (time - s.Delay * playbackSpeed) / s.Duration)) : 0.0f;
            break;
        }
        default: break;
        }
    }
    IdentityWorld();
    g_pTexShaderManager->SetTextureFactorAlpha(factor, 3);
    batch.Draw(texture, kind);
}

void CExploObj::DrawSphere(int i) {
    const SExploStage& s = type->Stages[i];
    const SStageState& st = stages[i];
    if (st.iShells <= 0 || !g_pModelManager || !g_pTexShaderManager) return;
    CTexture* texture = TrackTexture(s.Texture[st.iTexture]);
    if (!texture) return;
    SMeshBuffer& sphere = stageMeshes[i];
    // One sphere of radius 1 serves all shells of the stage, each drawn with its own scale and
    // opacity. As with the decal, the flag is set first, so a failed build is not repeated.
    if (!stageMeshMade[i]) {
        stageMeshMade[i] = true;
        // Its rim faces the camera the blast was first seen from.
        if (!g_EffectRenderManager.CreateSphereEx(sphere, 1.0f, 6, 0xFFFFFFFFu, g_RenderCamera.forward, true))
            sphere.iIndexCount = 0;
    }
    if (sphere.iIndexCount <= 0) return;
    const D3DXVECTOR3 centre = GetPosition() + D3DXVECTOR3(0, 0, s.Shift);
    for (int k = 0; k < st.iShells; ++k) {
        Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetEffectGroup(), sphere);
        if (!mesh) return;
        const float size = st.aShellSize[k];
        D3DXMATRIX m;
        D3DXMatrixScaling(&m, size, size, size);
        m._41 = centre.x, m._42 = centre.y, m._43 = centre.z;
        graph.SetWorldMatrix(&m, false);
        g_pTexShaderManager->SetTextureFactorAlpha(st.aShellOpacity[k] * s.Opacity, 3);
        g_pTexShaderManager->RenderMesh(SShaderMesh{s.XType != 0 ? 49 : 25, mesh, {texture, nullptr, nullptr, nullptr, nullptr}});
    }
}

void CExploObj::DrawModelStage(int i) {
    const SExploStage& s = type->Stages[i];
    const SStageState& st = stages[i];
    D3DXMATRIX m = transform.matrix;
    const float size = StageSize(i);
    // Only the three axis rows are scaled. The translation row stays as it is, so the model grows
    // about the blast's position, and Shift below is in unscaled units.
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) m.m[row][c] *= size;
    m._43 += s.Shift;
    if (s.Type == ectEmitter) {
        IModelInstance* instance = stageModels[i];
        if (!instance || !instance->IsLoaded()) return;
        // The emitter gets its placement through SetTransform, so the world matrix must add
        // nothing.
        IdentityWorld();
        instance->SetTransform(m, g_RenderCamera.right, g_RenderCamera.up);
        instance->Render(nullptr, 0, true);
        return;
    }
    if (!g_pModelManager || !g_pTexShaderManager) return;
    SNameID id = s.Model[st.iModel];
    if (id.szID[0] == '\0') return;
    CComplexObject* model = g_pModelManager->GetModel(id);
    if (!model) return;
    const float f = s.Duration > 0.0f ? std::clamp((time - s.Delay) / s.Duration, 0.0f, 1.0f) : 1.0f;
    const float late = 2.0f * (1.0f - f);
    // Opaque for the first half, then a squared fall: f = 0.75 gives 0.25 and f = 1 gives 0. At f
    // = 0.5 the curve starts from 1, so there is no jump.
    const float alpha = f < 0.5f ? 1.0f : late * late;
    graph.SetWorldMatrix(&m, true);
    g_LightWare.SetLights(&transform.position.x, radius);
    g_pTexShaderManager->SetTextureFactorAlpha(alpha, 3);
    // Takes the seconds since the stage began, not the fraction f, so the animation rate does not
    // change with Duration.
    model->SetTextureFrame(ExploObjectFrame(time - s.Delay));
    model->Render(nullptr, 0, 0, false);
}

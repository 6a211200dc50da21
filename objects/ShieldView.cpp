/*
 * Keeps up to 20 timed flashes for one glider and draws each as an animated model around it. Init
 * decides whether the view is on, AddHit fills a free slot, Run counts the slots down, and
 * MakeEffects queues one draw code per live slot, which comes back to RenderHit as a slot number.
 * The slots are the shared state: a timeLeft above zero marks one in use, and active lets Run,
 * MakeEffects and RenderHit return early when no flash is running.
 */
#include "objects/ShieldView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "objects/GameObj.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "resources/ModelManager.h"
#include "scene/EffectRenderManager.h"
#include "scene/RenderCamera.h"
#include "scene/RenderUtils.h"
#include "world/TerrainMath.h"

const char* const kShieldFlashModel = "MOD_FX_SHIELD_HIT";
const char* const kShieldFallbackFlashModel = "MOD_FX_SHIELD_HIT";

namespace {

// n frames per side and the time of one frame, from part 0 of a flash model.
bool FlashTiming(CComplexObject* object, int& n, float& d) {
    // Only a part of type 0 may be cast to CModel. RenderHit relies on a true result here before
    // it uses the object and its part 0.
    if (!object || object->GetPartType(0) != 0) return false;
    const auto* model = static_cast<CModel*>(object->GetPart(0));
    if (!model) return false;
    // At least one frame per side, so that n * n is 1 or more and the frame range 0..n * n - 1 in
    // RenderHit is not inverted.
    n = std::max(model->m_iFrames, 1);
    d = model->m_fFrameTime;
    return true;
}

}  // namespace

CShieldView::CShieldView() {
    // A zero timeLeft marks a slot as free, so the array must be cleared before the first AddHit.
    std::memset(static_cast<void*>(hits), 0, sizeof(hits));
    m_DefaultModel.SetText(kShieldFlashModel);
}

bool CShieldView::Init(CGameObj* owner, const SShieldItem* item) {
    XTRY
    enabled = owner && item && item->iType == 2;
    if (!enabled) return false;
    glider = owner;
    shellSize = D3DXVECTOR3(0, 0, 0);
    if (g_pModelManager && owner->record && owner->record->Model.szID[0]) {
        SNameID id = owner->record->Model;
        if (CComplexObject* model = g_pModelManager->GetModelForce(id)) shellSize = model->GetMaxSize();
    }
    kind4Model = item->idFXModel;
    // An item with an empty or unknown model name gets the fallback here, once, so FlashModel can
    // use kind4Model without checking it again.
    if (g_pModelManager && (!kind4Model.szID[0] || g_pModelManager->FindID(kind4Model) < 0))
        kind4Model.SetText(kShieldFallbackFlashModel);
    strengthRef = item->fValue1;
    XCATCH("CShieldView::Init")
    return enabled;
}

CComplexObject* CShieldView::FlashModel(int kind) {
    if (!g_pModelManager) return nullptr;
    return g_pModelManager->GetModel(kind == 4 ? kind4Model : m_DefaultModel);
}

// The hit goes into the first free slot and is dropped when there is none; a running flash is not
// overwritten. With firstSlotOnly the search ends at slot 0, so such a hit shows nothing while
// slot 0 is busy.
void CShieldView::AddHit(float strength, int kind, const D3DXMATRIX& hit, bool firstSlotOnly) {
    if (!enabled) return;
    const int candidates = firstSlotOnly ? 1 : kSlots;
    for (int i = 0; i < candidates; ++i) {
        SHit& slot = hits[i];
        if (slot.timeLeft > 0.0f) continue;
        int n = 1;
        float d = 0.0f;
        // A flash whose model is still loading is not shown; its load has been asked for.
        if (!FlashTiming(FlashModel(kind), n, d)) continue;
        // One pass over all texture frames: 4 per side at 0.05 s each last 16 * 0.05 = 0.8 s.
        slot.timeLeft = static_cast<float>(n * n) * d;
        slot.matrix = hit;
        slot.value = strength;
        slot.kind = kind;
        active = true;
        return;
    }
}

void CShieldView::Run(float dt) {
    if (!active) return;
    bool running = false;
    for (SHit& slot : hits) {
        if (slot.timeLeft <= 0.0f) continue;
        FlashModel(slot.kind);  // keeps it loaded
        slot.timeLeft -= dt;
        // A slot may end below zero; it counts as free all the same, since the tests are for
        // timeLeft above zero.
        if (slot.timeLeft > 0.0f) running = true;
    }
    active = running;
}

void CShieldView::SlotMatrix(int i, D3DXMATRIX& out, bool withShell) const {
    D3DXMatrixIdentity(&out);
    if (!glider || i < 0 || i >= kSlots) return;
    D3DXMATRIX r, a, base;
    MultiplyRotation(r, glider->transform.matrix, hits[i].matrix);
    D3DXMatrixIdentity(&a);
    Matrix3Adjoint(r, a);
    MakeBaseMatrix(base);
    MatrixMultiply(out, base, a);
    out._41 = glider->transform.position.x;
    out._42 = glider->transform.position.y;
    out._43 = glider->transform.position.z;
    if (withShell) {
        D3DXMATRIX scale;
        D3DXMatrixIdentity(&scale);
        scale._11 = shellSize.x, scale._22 = shellSize.y, scale._33 = shellSize.z;
        MatrixMultiply(out, scale, out);
    }
}

float CShieldView::SlotAlpha(int i) const {
    if (i < 0 || i >= kSlots) return 0.0f;
    const SHit& h = hits[i];
    // A shield item without a reference strength shows its flashes opaque.
    const float ratio = strengthRef > 0.0f ? h.value / strengthRef : 1.0f;
    // Kind 4 keeps a quarter of its opacity however weak the hit: a ratio of 0.4 gives 0.55, where
    // another kind gives 0.4.
    const float a = h.kind == 4 ? 0.75f * ratio + 0.25f : ratio;
    return std::isfinite(a) ? std::clamp(a, 0.0f, 1.0f) : 1.0f;
}

void CShieldView::MakeEffects() {
    XTRY
    if (!active || !glider) return;
    for (int i = 0; i < kSlots; ++i) {
        if (hits[i].timeLeft <= 0.0f) continue;
        D3DXMATRIX m;
        SlotMatrix(i, m, false);
        const D3DXVECTOR3 sort(m._41 - m._21, m._42 - m._22, m._43 - m._23);  // the local point (0, -1, 0)
        // The squared distance from the camera to that point, which is the sort key handed to the
        // queue.
        const float d2 = Vec3LengthSq(sort - g_RenderCamera.position);
        // Drawn at once while the queue is off (a reflection) or full.
        if (g_EffectRenderManager.AppendEffect(d2, 0, glider, kDrawCodeBase + i) != EEffectAppend::Queued)
            glider->DrawEffect(kDrawCodeBase + i);
    }
    XCATCH("CShieldView::MakeEffects")
}

void CShieldView::RenderHit(int i) {
    XTRY
    if (i < 0 || i >= kSlots || !active) return;
    D3DXMATRIX world;
    SlotMatrix(i, world, true);
    graph.SetWorldMatrix(&world, true);
    CComplexObject* object = FlashModel(hits[i].kind);
    int n = 1;
    float d = 0.0f;
    if (!FlashTiming(object, n, d)) return;
    const int frames = n * n;
    // timeLeft counts down, so the time already shown is the full length less what is left: 0.8 -
    // 0.6 = 0.2 s.
    const float elapsed = static_cast<float>(frames) * d - hits[i].timeLeft;
    const int frame = std::clamp(SafeTrunc(elapsed * static_cast<float>(frames)), 0, frames - 1);
    const float a = SlotAlpha(i);
    if (graph.m_bPixelShaders && graph.m_lpDevice) {
        const float c[4] = {a, 0, 0, a};
        graph.m_lpDevice->SetPixelShaderConstant(0, c, 1);
    }
    if (g_pTexShaderManager)
        g_pTexShaderManager->SetTextureFactor(static_cast<D3DCOLOR>(SafeTrunc(a * 255.0f)) << 24 | 0xFFFFFFu, 1);
    object->SetTextureFrame(frame);
    static_cast<CModel*>(object->GetPart(0))->m_iShader = SHADER_ALPHA_EFFECT_FACTOR;
    object->Render(nullptr, 0, 0, false);
    XCATCH("CShieldView::RenderHit")
}

// CGliderObj drawing: the model with the weights of its motion, the guns, the engine flames at
// the fire mounts, the wreck's fire and the critical smoke, the dust trail, shield hits and the
// bubble of invulnerability. The effects and the trail advance in Run (their own effect
// streams); drawing only places and renders them, so a race drawn or not is the same race.
#include <algorithm>
#include <cmath>

#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/math/VectorOps.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "objects/CameraObject.h"
#include "objects/Glider.h"
#include "objects/GliderManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/EqpManager.h"
#include "objects/equipment/Gun.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MechEqp.h"
#include "physics/LevityEngine.h"
#include "resources/ComplexObject.h"
#include "resources/ModelInstance.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "scene/EffectRenderManager.h"
#include "scene/LightWare.h"
#include "scene/RenderCamera.h"
#include "scene/RenderUtils.h"
#include "scene/ViewUtils.h"
#include "world/Environment.h"
#include "world/Location.h"

namespace {

// Takes the place of an engine record's flame when that is empty or the model manager does not
// know it.
constexpr const char* kEngineFireFallback = "MOD_FX_ENGINE_FIRE";
constexpr const char* kEngineFireVacuum = "MOD_FX_ENGINE_FIRE_VACUM";
constexpr const char* kBurnModel = "MOD_FX_GLIDER_BURN";
constexpr const char* kCriticalSmokeModel = "MOD_FX_ENGINE_DAMAGED";
constexpr const char* kBubbleModel = "MOD_FX_FORCE_FULL";

// Set from outside through SetGliderShadowDrawer. It is null until then, so both draw paths test
// it before the call.
void (*s_pfnShadow)(CGliderObj*, float) = nullptr;

// Scales the size of w, caps it at 1 and gives it back its sign: -150 at a scale of 1/300 becomes
// -0.5, and 600 becomes 1. A value that is not a number fails both comparisons and gives 0.
float SignedMin(float w, float scale) {
    const float a = std::min(std::fabs(w) * scale, 1.0f);
    return w < 0.0f ? -a : (w > 0.0f ? a : 0.0f);
}

// An effect instance of a model the manager knows; null otherwise (no error line per glider).
IModelInstance* MakeEffect(SNameID id) {
    if (!g_pModelManager || id.IsEmpty() || !g_pModelManager->HasID(id)) return nullptr;
    auto* effect = dynamic_cast<IModelInstance*>(CreateModelInstance());
    // An instance whose Init fails is deleted here, so the caller gets either a usable effect,
    // which it then owns, or null.
    if (effect && !effect->Init(id, nullptr)) {
        delete effect;
        return nullptr;
    }
    return effect;
}

// The slot owns its effect, so the old one is deleted before the new one is made. An empty or
// unknown id leaves the slot null, which the running and drawing code allows for.
void ReplaceEffect(IModelInstance*& slot, const SNameID& id) {
    delete slot;
    slot = MakeEffect(id);
}

int OptionInt(const char* key, const char* section) { return g_OptionsManager.GetInt(key, section); }

// Vectors are rows here, so a acts first and b second.
D3DXMATRIX Multiply(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &a, &b);
    return m;
}

}  // namespace

// One shared set of settings, built at the first call; the reference lets callers change it for
// all gliders.
SGliderDisplaySettings& GliderDisplaySettings() {
    static SGliderDisplaySettings settings;
    return settings;
}

void SetGliderShadowDrawer(void (*draw)(CGliderObj*, float)) { s_pfnShadow = draw; }

// Turns the glider's movement into five signed weights, one per motion, and scales them down
// together when their sum in the animation slots exceeds 1. The result is kept by motion rather
// than by slot, so that MapGliderAnimWeights can apply it to each part's own slot order.
void GliderMotionWeights(const SGliderAnimSet& set, const D3DXVECTOR3& v, const D3DXVECTOR3& omega,
                         const D3DXVECTOR3& F, const D3DXVECTOR3& U, float engineClock, float motion[5]) {
    const float quarter = engineClock / 4.0f;
    // A sawtooth that falls from 1 to -1 over four seconds and then jumps back: at clock 1 it is
    // 0.5, at clock 3 it is -0.5. The factor of 0.01 below leaves a faint sway of at most 0.01.
    const float ambient = 2.0f * (std::trunc(quarter) - quarter) + 1.0f;
    // In the set's order: "ROTATE", the acceleration animation, "JUMP", "STRAFE", "AMBIENT".
    motion[0] = std::clamp(0.5f * Vec3Dot(omega, U), -1.0f, 1.0f);
    // Forward speed reaches full weight at 300, upward speed at 100. Backward or downward motion
    // gives the same weight with a negative sign.
    motion[1] = SignedMin(Vec3Dot(v, F), 1.0f / 300.0f);
    motion[2] = SignedMin(Vec3Dot(v, U), 0.01f);
    motion[3] = 0.0f;
    motion[4] = SignedMin(ambient, 0.01f);
    // The sum is taken over slots, not motions, so two motions that share a slot count once, with
    // the later one's value. Motions without a valid slot are left out.
    float slots[kGliderAnimSlots] = {};
    for (int k = 0; k < 5; ++k) {
        const int slot = set.aIndex[k];
        if (slot >= 0 && slot < kGliderAnimSlots) slots[slot] = motion[k];
    }
    float sum = 0.0f;
    for (float w : slots) sum += w;
    // Weights of 1, 0.5 and 0.5 in separate slots add up to 2 and become 0.5, 0.25 and 0.25.
    // Negative weights lower the sum, and a sum of 1 or less changes nothing, which also rules out
    // a division by zero.
    if (sum > 1.0f)
        for (int k = 0; k < 5; ++k) motion[k] /= sum;
}

void GliderAnimationWeights(const SGliderAnimSet& set, const D3DXVECTOR3& v, const D3DXVECTOR3& omega,
                            const D3DXVECTOR3& F, const D3DXVECTOR3& U, float engineClock,
                            float out[kGliderAnimSlots]) {
    float motion[5];
    GliderMotionWeights(set, v, omega, F, U, engineClock, motion);
    MapGliderAnimWeights(set, motion, out);
}

// Lays the five motion weights into the slots that this part's set names. Slots nobody names stay
// 0, an index out of range is skipped, and when two motions name one slot the later wins.
void MapGliderAnimWeights(const SGliderAnimSet& part, const float motion[5], float out[kGliderAnimSlots]) {
    for (int i = 0; i < kGliderAnimSlots; ++i) out[i] = 0.0f;
    for (int k = 0; k < 5; ++k) {
        const int slot = part.aIndex[k];
        if (slot >= 0 && slot < kGliderAnimSlots) out[slot] = motion[k];
    }
}

// Two results mean no dust, and RunDustTrail treats them differently: -1, at 21 or more above the
// ground, breaks the trail, while 0, for a far or unset level of detail, goes on adding positions
// of zero intensity. Up to a height of 10.5 the dust is full; at 15.75 it is 2 * 5.25 / 21 = 0.5.
float GliderDustIntensity(float z, float ground, int lodLevel) {
    if (z >= ground + 21.0f) return -1.0f;
    if (lodLevel >= 3 || lodLevel == -1) return 0.0f;
    return std::min(2.0f * (ground + 21.0f - z) / 21.0f, 1.0f);
}

// Rises in a straight line from minAlpha towards 1 while t is below the thaw time: with 0.2 and 4
// seconds, t = 1 gives 0.4. From the thaw time on, or when that time is 0, the result is minAlpha,
// so nothing is divided by zero.
float GliderBubbleAlpha(float t, float thawSeconds, float minAlpha) {
    float alpha = minAlpha;
    if (thawSeconds > 0.0f && t < thawSeconds) alpha = minAlpha + ((1.0f - minAlpha) / thawSeconds) * t;
    return std::clamp(alpha, 0.0f, 1.0f);
}

float GliderBubblePulse(double clock) {
    const double phase = std::fmod(clock, 1.5);
    const double w = phase < 0.75 ? phase : 1.5 - phase;
    return 1.0f + 0.1f * static_cast<float>(phase < 0.0 ? 0.0 : w);
}

// Climbs slowly with the traction and stays below 0.5: about 0.24 at 0 and 0.29 at 1.
float GliderFlameIntensity(float traction) { return (1.0f - 7.0f / ((traction + 1.0f) * 3.33f + 10.0f)) * 0.5f; }

// ---- Effects: set up, advanced in Run ----

void CGliderObj::SetupEffects() {
    XTRY
    if (!burnEffect) burnEffect = MakeEffect(SNameID(kBurnModel));
    // Existing effects are kept, so a repeated call fills in what is missing without restarting
    // the rest.
    if (!smokeEffect) smokeEffect = MakeEffect(SNameID(kCriticalSmokeModel));
    if (GliderDisplaySettings().drawTailForMovement && !dustTrail.IsActive()) {
        // The trail is started once, at the glider's present position, and begins in a gap, the
        // same state RunDustTrail sets high above the ground.
        dustTrail.Init(1, 300, transform.position, 1.0f, 0.5f, 7.5f, 3.0f);
        dustTrail.SetGap(true);
    }
    XCATCH("CGliderObj::SetupEffects")
}

// Loops over the addresses of the slots so that each one is nulled as well as deleted. A second
// call is therefore harmless, and a later set-up finds the slots empty and can fill them again.
void CGliderObj::ReleaseEffects() {
    for (IModelInstance** e : {&engineFireEffect, &engineStartEffect, &burnEffect, &smokeEffect}) {
        delete *e;
        *e = nullptr;
    }
}

void CGliderObj::OnChangeUpgrade(const std::int32_t upgrades[5]) {
    XTRY
    bool any = false;
    for (int i = 0; i < 5; ++i) any = any || upgrades[i] != 0;
    // Five 32-bit values make the 20 bytes. With all upgrades at zero nothing is sent, but the
    // engine effects are rebuilt all the same.
    if (any) SendEvent(kGliderEventUpgrades, upgrades, 20);
    SetupEngineEffects();
    XCATCH("CGliderObj::OnChangeUpgrade")
}

// Picks the flame in rising order of precedence: the fallback, the engine record's own model, the
// vacuum flame. Both effects are replaced by fresh instances, so pointers to the old ones must not
// be kept across this call.
void CGliderObj::SetupEngineEffects() {
    XTRY
    const SEqpRecord* engine = m_pEqp ? m_pEqp->engine.pRecord : nullptr;
    SNameID fire = engine ? engine->FXModel : SNameID();
    if (!g_pModelManager || fire.IsEmpty() || !g_pModelManager->HasID(fire)) fire = SNameID(kEngineFireFallback);
    // A complete engine-tuning family burns with the vacuum flame. It is decided here, where
    // every set-up of the engine effects passes (the mech, a new configuration, the upgrades
    // bought after the mech was attached), so that a later set-up does not put the plain flame back.
    bool vacuum = false;
    // Without equipment the flag keeps its false, and the flame chosen above stands.
    if (m_pEqp) m_pEqp->mods.GetControlValue(1, vacuum);
    SNameID vacuumFire(kEngineFireVacuum);
    if (vacuum && g_pModelManager && g_pModelManager->HasID(vacuumFire)) fire = vacuumFire;
    ReplaceEffect(engineFireEffect, fire);
    // The start effect has no fallback: without an engine, or with an unknown FXModel2, the slot
    // stays null and nothing is shown at the start.
    ReplaceEffect(engineStartEffect, engine ? engine->FXModel2 : SNameID());
    XCATCH("CGliderObj::SetupEngineEffects")
}

// The stored colour takes effect at the next Draw, which sets it as the texture factor before the
// model.
void CGliderObj::SetGliderColor(std::uint32_t colour) {
    color = colour;
    SendEvent(kGliderEventColor, &colour, 4);
}

// Rewinds the effect alone. Whether it is run and shown depends on engineEffectTime, which is not
// reset here.
void CGliderObj::RestartStartEffect() {
    if (engineStartEffect) engineStartEffect->Restart();
}

// The clock stands still while the engine effects are off. The flame runs from the beginning
// although it is shown later, so it is already burning when it appears. The 5 seconds of the start
// effect must match the limit in DrawEngineEffects, or a frozen effect would be drawn.
void CGliderObj::RunEffects(float dt) {
    XTRY
    if (engineEffectsOn) {
        engineEffectTime += dt;
        if (engineFireEffect) engineFireEffect->Run(dt);
        if (engineStartEffect && engineEffectTime < 5.0f) engineStartEffect->Run(dt);
    }
    XCATCH("CGliderObj::RunEffects")
}

void CGliderObj::RunDustTrail(float dt) {
    XTRY
    if (!GliderDisplaySettings().drawTailForMovement || !dustTrail.IsActive()) return;
    // A glider without a cell owner stands in the global location; height and colour must come
    // from the same one.
    CLocation& location = cellOwner ? *cellOwner : g_Location;
    const D3DXVECTOR3& p = transform.position;
    const float h = location.GetExactHeight(p, true, false, nullptr);
    const float intensity = GliderDustIntensity(p.z, h, lodLevel);
    if (intensity < 0.0f) {
        dustTrail.SetGap(true);
    } else {
        // The mask drops the top byte and leaves three colour channels. Over water they are used
        // as they are, without the daylight.
        std::uint32_t colour = location.GetColorAt(p.x, p.y) & 0x00FFFFFFu;
        if (!overWater) {
            // The ground's colour lit as the day is.
            const float k = 1.5f * g_Environment.m_fDaylight;
            std::uint32_t lit = 0;
            // Works on one channel at a time and clamps each, because an overflow would spill into
            // its neighbour. A channel of 200 at a daylight of 1 would be 300 and is held at 255;
            // at 0.5 it becomes 150.
            for (int shift = 0; shift <= 16; shift += 8) {
                const float c = static_cast<float>((colour >> shift) & 0xFFu) * k;
                lit |= static_cast<std::uint32_t>(std::clamp(c, 0.0f, 255.0f)) << shift;
            }
            colour = lit;
        }
        // The dust lies 1.5 above the ground rather than at the glider's height.
        dustTrail.AddPosition(colour, D3DXVECTOR3(p.x, p.y, h + 1.5f), intensity);
    }
    // Runs in a gap as well, so the dust already laid goes on changing after the glider has risen.
    dustTrail.Update(dt);
    XCATCH("CGliderObj::RunDustTrail")
}

// ---- Drawing ----

int CGliderObj::CameraMode() {
    // Without a world or a race camera the mode is -1, which matches none of the modes tested
    // here, so the glider is drawn as seen from outside.
    CWorld* world = g_WorldLinks.pWorld;
    auto* camera = world ? dynamic_cast<CCameraObject2*>(world->GetCamera()) : nullptr;
    return camera ? camera->mode : -1;
}

bool CGliderObj::IsPlayerView() {
    const int mode = CameraMode();
    return IsPlayer() && (mode == 0 || mode == 1 || mode == 6);
}

CComplexObject* CGliderObj::GliderModel() {
    if (!record || !g_pModelManager || record->Model.IsEmpty()) return nullptr;
    // Not loaded yet: the manager is asked for it and nothing is drawn this frame.
    return g_pModelManager->GetModel(record->Model);
}

// Offers a pass to the effect queue. If the queue answers DrawNow, the effect is drawn on the
// spot. The pass number is what DrawEffect switches on, so a new pass needs a case there.
void CGliderObj::Defer(int pass) {
    const EEffectAppend put = g_EffectRenderManager.AppendEffect(distanceFactor * distanceFactor, 0, this, pass);
    if (put == EEffectAppend::DrawNow) DrawEffect(pass);
}

// Chooses by the camera: in mode 0 the player's glider shows its guns alone, in mode 6 nothing,
// and otherwise the whole glider with its effects. The bubble follows in all cases but mode 6. The
// model comes before the guns and the engine pass, because drawing it fills the animMotion they
// read.
void CGliderObj::Draw() {
    XTRY
    if (!drawable) return;
    const int mode = CameraMode();
    const bool player = IsPlayer();
    if (player && mode == 0) {
        DrawGun();
    } else if (player && mode == 6) {
        return;
    } else {
        if (player && g_bPhysicsDebugView)
            for (int i = 0; i < levityCount; ++i) {
                const D3DXVECTOR3 at = *levityEngines[i]->GetWorldMountPoint();
                const D3DXVECTOR3 lift = *levityEngines[i]->GetLiftDirection() * 50.0f;
                DrawDebugArrow(&at, &lift, 0xffff0000u);
            }
        // The wreck is still drawn as a model; its fire comes on top as a separate pass.
        if (dead) Defer(260);
        if (g_pTexShaderManager) g_pTexShaderManager->SetTextureFactor(color, 3);
        if (g_bPhysicsDebugView) DrawPhysShapes();
        else DrawGliderModel();
        Defer(257);
        DrawGun();
        if (GliderDisplaySettings().drawTailForMovement) Defer(261);
        // Hits on the shield of a wreck are not shown.
        if (!dead) shieldView.MakeEffects();
        if (s_pfnShadow) s_pfnShadow(this, radius);
    }
    if (!hasStrength) Defer(263);
    XCATCH("CGliderObj::Draw")
}

// Draws what can be seen without the glider's own model: flames, dust, shield hits, bubble and
// shadow, and for a dead glider just its fire. The guns are added for the cockpit or while one of
// them shoots, since DrawGun is also what queues their shooting effects. The model's motion
// weights are not renewed on this path.
void CGliderObj::DrawNVisible() {
    XTRY
    if (!drawable) return;
    if (dead) {
        Defer(260);
        return;
    }
    const bool shooting = m_pEqp && ((m_pEqp->gun1.assigned && m_pEqp->gun1.IsShooting()) ||
                                     (m_pEqp->gun2.assigned && m_pEqp->gun2.IsShooting()));
    if ((IsPlayer() && CameraMode() == 0) || shooting) DrawGun();
    Defer(257);
    if (GliderDisplaySettings().drawTailForMovement) Defer(261);
    if (shieldView.enabled && shieldView.active) shieldView.MakeEffects();
    if (!hasStrength) Defer(263);
    if (s_pfnShadow) s_pfnShadow(this, radius);
    XCATCH("CGliderObj::DrawNVisible")
}

// Counterpart of Defer. The shield's range of codes is tested first and turned into a slot index;
// the rest go through the switch, and unknown numbers go to the base class.
void CGliderObj::DrawEffect(int pass) {
    XTRY
    if (pass >= CShieldView::kDrawCodeBase && pass < CShieldView::kDrawCodeBase + CShieldView::kSlots) {
        shieldView.RenderHit(pass - CShieldView::kDrawCodeBase);
        return;
    }
    switch (pass) {
    case 257: DrawEngineEffects(); break;
    case 258:
        if (m_pEqp) m_pEqp->gun1.DrawEffect(false, pass);
        break;
    case 259:
        if (m_pEqp) m_pEqp->gun2.DrawEffect(false, pass);
        break;
    case 260: DrawAtIdentity(burnEffect); break;
    case 261:
        // From level 3 on, or at a negative level, no trail is drawn, in step with the zero
        // intensity GliderDustIntensity gives there.
        if (lodLevel >= 0 && lodLevel <= 2 && dustTrail.IsActive()) {
            SNameID id(overWater ? "TEX_FX_WATER_DUST" : "TEX_FX_ROCKET_SMOKE");
            dustTrail.Render(g_pTextureManager ? g_pTextureManager->GetTexture(id) : nullptr, true);
        }
        break;
    case 263: DrawBubble(); break;
    default: CGameObj::DrawEffect(pass); break;
    }
    XCATCH("CGliderObj::DrawEffect")
}

void CGliderObj::DrawGliderModel() {
    XTRY
    CComplexObject* model = GliderModel();
    if (!model) return;
    graph.SetWorldMatrix(&transform.matrix, true);
    g_LightWare.SetLights(&transform.position.x, radius);
    CLocation& location = cellOwner ? *cellOwner : g_Location;
    model->SetBrightness(location.GetGroundLight(transform.position));
    // Both arrays are cleared first, so a model whose animation sets are not ready is drawn at
    // rest, and so are its guns and flames.
    for (float& w : animWeights) w = 0.0f;
    for (float& w : animMotion) w = 0.0f;
    auto* r = static_cast<SGliderRecord*>(record);
    if (r->modelReady) {
        D3DXVECTOR3 L, U, F;
        Axes(L, U, F);
        const D3DXVECTOR3 v = body ? body->GetVelocity() : D3DXVECTOR3(0, 0, 0);
        const D3DXVECTOR3 w = body ? body->GetAngularVelocity() : D3DXVECTOR3(0, 0, 0);
        // Set 0 belongs to the glider itself. The weights by motion are kept in animMotion because
        // guns and fire mounts have sets of their own and map the same motion again.
        GliderMotionWeights(r->aAnimSets[0], v, w, F, U, static_cast<float>(g_ResourceEngine.GetEngineTime()),
                            animMotion);
        MapGliderAnimWeights(r->aAnimSets[0], animMotion, animWeights);
    }
    model->Render(animWeights, lodLevel, static_cast<DWORD>(damagedParts), false);
    XCATCH("CGliderObj::DrawGliderModel")
}

// Places and draws up to two guns, either at fixed offsets in the cockpit or at their mounts on
// the model. The equipment's gun1 uses part 0 and animation set 1, gun2 uses part 2 and set 3.
void CGliderObj::DrawGun() {
    XTRY
    if (!m_pEqp || !record) return;
    const bool cockpit = IsPlayer() && CameraMode() == 0;
    if (cockpit && OptionInt("DrawGun", "CONFIG") == 0) return;
    CComplexObject* model = GliderModel();
    if (!model) return;
    auto* r = static_cast<SGliderRecord*>(record);
    CGun* guns[2] = {&m_pEqp->gun1, &m_pEqp->gun2};
    // Both guns share one cockpit scale, taken from gun1's record, or from gun2's when gun1 has
    // none, so they look alike in size.
    const SGunRecord* first = m_pEqp->gun1.record ? m_pEqp->gun1.record : m_pEqp->gun2.record;
    for (int g = 0; g < 2; ++g) {
        CGun& gun = *guns[g];
        if (!gun.assigned) continue;
        const int part = r->aGunParts[g == 0 ? 0 : 2];
        float weights[kGliderAnimSlots];
        MapGliderAnimWeights(r->aAnimSets[g == 0 ? 1 : 3], animMotion, weights);
        D3DXMATRIX M, M2;
        if (cockpit && first && gun.record) {
            // The cockpit's mount: the gun record's inside offset, at the first gun's scale.
            const float k = std::fabs(first->Inside_Mul);
            const D3DXVECTOR3 offset = g == 0 ? (r->GunMask == 514 ? D3DXVECTOR3(-2.6f, 2.8f, -1.6f)
                                                                   : D3DXVECTOR3(-2.4f, 1.6f, 0.0f))
                                              : (r->GunMask == 257 ? D3DXVECTOR3(-2.6f, 2.8f, -1.6f)
                                                                   : D3DXVECTOR3(0.0f, 1.6f, 1.2f));
            // The scaling comes first and fills the whole matrix; the position is written over it
            // and so is not scaled. An Inside_X of 0.5 with an offset of -2.4 gives -0.4.
            D3DXMatrixScaling(&M, k, k, k);
            M._41 = gun.record->Inside_X * 4.0f + offset.x;
            M._42 = gun.record->Inside_Y * 4.0f + offset.y;
            M._43 = gun.record->Inside_Z * 4.0f + offset.z;
            // In the cockpit both matrices are equal, so the glider's motion does not move the gun
            // in the view.
            M2 = M;
        } else {
            CModel* mount = part >= 0 ? model->GetModel(part) : nullptr;
            // M is the mount at rest, M2 the same mount under the motion's weights; the gun needs
            // both.
            GetModelCenterMatrix(mount, M, nullptr);
            GetModelCenterMatrix(mount, M2, weights);
        }
        gun.Draw(M, transform.matrix, lodLevel, &M2);
        if (gun.IsShooting()) Defer(g == 0 ? 258 : 259);
    }
    XCATCH("CGliderObj::DrawGun")
}

// For the wreck's fire and the critical smoke. They get no placement of their own here, because
// their position comes from where they were run. The camera's axes turn them to the viewer.
void CGliderObj::DrawAtIdentity(IModelInstance* e) {
    if (!e) return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    e->SetTransform(identity, g_RenderCamera.right, g_RenderCamera.up);
    e->Render(nullptr, lodLevel, true);
}

// Draws the flame and the start effect at each fire mount, and the smoke at the critical one. If
// neither engine effect is due, it returns early and the smoke is not drawn either.
void CGliderObj::DrawEngineEffects() {
    XTRY
    if (!record) return;
    auto* r = static_cast<SGliderRecord*>(record);
    const SEqpRecord* engine = m_pEqp ? m_pEqp->engine.pRecord : nullptr;
    const float fxTime = engine ? engine->FXTime : 4.0f;
    // The two overlap so that the change shows no hole: with the default FXTime of 4, the start
    // effect is visible up to 5 seconds and the flame from just after 4. Turning the engine
    // effects off hides the start effect but not the flame.
    IModelInstance* shown[2] = {engineEffectTime > fxTime ? engineFireEffect : nullptr,
                                engineEffectTime < 5.0f && engineEffectsOn ? engineStartEffect : nullptr};
    if (!shown[0] && !shown[1]) return;
    CComplexObject* model = GliderModel();
    if (!model) return;
    // A copy is changed, so the shared default material keeps its values. Equal red, green and
    // blue brighten the flame with the traction without tinting it.
    D3DMATERIAL8 material = g_DefaultMaterial;
    const float intensity = GliderFlameIntensity(tractionInput);
    material.Diffuse = {intensity, intensity, intensity, 1.0f};
    material.Emissive = {intensity, intensity, intensity, 1.0f};
    // The list of mounts ends at its first -1. At the critical mount the flame is left out even
    // when the setting hides the smoke.
    for (int k = 0; k < SGliderRecord::kFireMounts && r->aFireParts[k] != -1; ++k) {
        if (k == criticalMount) {
            if (GliderDisplaySettings().drawSmokeForCritical) DrawAtIdentity(smokeEffect);
            continue;
        }
        CModel* mount = model->GetModel(r->aFireParts[k]);
        if (!mount) continue;
        float weights[kGliderAnimSlots];
        MapGliderAnimWeights(r->aFireAnimSets[k], animMotion, weights);
        D3DXMATRIX local;
        GetTransMatrix(local, weights, mount, r->aFireTransData[k]);
        // The mount's offset within the model comes first, then the glider's place in the world;
        // swapped, the flame would swing about the world's origin.
        const D3DXMATRIX world = Multiply(local, transform.matrix);
        graph.SetMaterial(&material);
        for (IModelInstance* e : shown) {
            if (!e) continue;
            e->SetTransform(world, g_RenderCamera.right, g_RenderCamera.up);
            e->Render(weights, lodLevel, true);
        }
    }
    // Later drawing would otherwise take on the flame's glow. The early returns all lie before the
    // first change of material.
    graph.SetMaterial(&g_DefaultMaterial);
    XCATCH("CGliderObj::DrawEngineEffects")
}

// Draws the bubble of invulnerability around the glider, fitted to its size, pulsing and with an
// alpha that follows the time. If either model is not there yet, nothing is drawn and
// bubbleDrawTime does not advance.
void CGliderObj::DrawBubble() {
    XTRY
    if (!g_pModelManager || !record) return;
    SNameID bubbleId(kBubbleModel);
    CComplexObject* bubble = g_pModelManager->GetModel(bubbleId);
    CComplexObject* model = GliderModel();
    if (!bubble || !model) return;
    const auto* r = static_cast<SGliderRecord*>(record);
    const float bubbleRadius = std::max(bubble->GetRadius(), 1e-3f);
    // Fits the bubble to the glider: a model size of 20 and a bubble radius of 8.2 give a scale of
    // 2. The lower limit on the radius prevents a division by zero.
    D3DXVECTOR3 size = r->modelSize * (0.82f / bubbleRadius);
    const double clock = g_ResourceEngine.GetEngineTime();
    const float p = GliderBubblePulse(clock);
    // Width grows as height shrinks by the same factor, so the bubble wobbles while its volume
    // stays the same.
    size.x *= p;
    size.z /= p;
    D3DXVECTOR3 L, U, F;
    Axes(L, U, F);
    // Rows: the glider's x (the negated left), forward and up axes, each scaled.
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    const D3DXVECTOR3 rows[3] = {-L * size.x, F * size.y, U * size.z};
    for (int i = 0; i < 3; ++i) m.m[i][0] = rows[i].x, m.m[i][1] = rows[i].y, m.m[i][2] = rows[i].z;
    m._41 = transform.position.x, m._42 = transform.position.y, m._43 = transform.position.z;
    // Fifteen texture frames a second, so clock 2.0 asks for frame 30.
    bubble->SetTextureFrame(static_cast<int>(clock * 15.0));
    // Advances when the bubble is drawn and is added to invulnerableTime for the alpha alone.
    // Damage clears both together.
    bubbleDrawTime += g_FrameTimer.GetFrameTime();
    // The options are in thousandths of a second and in hundredths: 4000 and 20 mean 4 seconds and
    // an alpha of 0.2.
    const float thaw = static_cast<float>(OptionInt("ImpenetrableThawTime", "SHIELD")) * 0.001f;
    const float minAlpha = static_cast<float>(OptionInt("ImpenetrableMinAlpha", "SHIELD")) * 0.01f;
    const float alpha = GliderBubbleAlpha(invulnerableTime + bubbleDrawTime, thaw, minAlpha);
    if (g_pTexShaderManager) g_pTexShaderManager->SetTextureFactorAlpha(alpha, 3);
    graph.SetWorldMatrix(&m, true);
    // The bubble's kind: alpha from the texture factor.
    for (int i = 0; i < bubble->GetPartCount(); ++i)
        if (bubble->GetPartType(i) == PART_MODEL)
            if (CModel* part = bubble->GetModel(i)) part->m_iShader = 19;
    // Null weights draw the bubble at rest, and the damage mask is 0 because the bubble has no
    // parts to lose.
    bubble->Render(nullptr, lodLevel, 0, false);
    XCATCH("CGliderObj::DrawBubble")
}

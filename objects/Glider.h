#pragma once
// CGliderObj: the race vehicle of a mech. A dynamic body without gravity held up by four
// levity engines, pushed, turned and braked by the force programme every frame, tracking its
// place along the road (segment, offset, lap fraction, laps on the race clock), breaking,
// burning down and respawning on the road behind it.
#include <cstdint>

#include "objects/Mech.h"
#include "objects/ShieldView.h"
#include "scene/Smoke.h"

class CComplexObject;
class ILevityEngine;
class IModelInstance;

class CGliderObj : public IGliderObj {
public:
    static constexpr int kMaxLevity = 4;

    CGliderObj();
    ~CGliderObj() override;

    SNameID GetGUID() override { return MakeGUID("IGliderObj"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void SetPosition(const D3DXVECTOR3& position) override;
    void Run(float dt) override;
    void OnPhysActivate() override {}
    void OnPhysDeActivate() override {}
    void Pause(bool paused) override;
    void InitPhysObject() override;
    // Drawing (GliderDrawing.cpp): what shows never changes the race.
    void Draw() override;
    void DrawNVisible() override;
    void PreDraw() override {}
    void PostDraw() override {}
    void DrawEffect(int pass) override;
    void SetGliderColor(std::uint32_t colour) override;
    void SetEffectSound(bool on) override;
    // The engine effects follow the engine record; a net-owned glider sends the levels (event 2).
    void OnChangeUpgrade(const std::int32_t upgrades[5]);
    // The state message adds the controls and the road progress; kind 7 carries the events.
    bool SaveNetData(int kind, bool noSend, CMemoryStream* data) override;
    bool LoadNetData(const SNetHeader* header, CMemoryStream* stream, double time) override;
    // A kind 7 message {event, payload} when this machine drives the glider.
    void SendEvent(std::int32_t event, const void* payload, int bytes);
    void SendNameEvent(std::int32_t event, const SNameID& id);

    // Controls.
    void SetDirection(const D3DXVECTOR3& direction) override;
    void Traction(float value) override;
    void TurnLeft(float value) override;
    void TurnUp(float value) override;
    void StrafeLeft(float value) override;
    void Breaks(float value) override;
    void Jump(float value) override;
    void Respawn(int voluntary) override;
    void SetMech(CMech* mech) override;
    float GetVelocity() override;
    bool IsDead() override { return dead; }
    bool IsStopped() override { return stopped; }
    float GetRaceTime() override { return raceTime + lapTime; }
    void OnStart() override;
    void ProcessDelete(IGameObj* deleted) override;
    // Water under the glider: water of kind 0 raises its dust (overWater), deadly water (kind 2)
    // burns 10000 a second.
    void RunWater(float dt);
    // Damage passes the blink, the forwarding rule and the equipment; breaks or damages parts.
    float Damage(float amount, const D3DXVECTOR3* point, int kind, int flag, IGameObj* source, int cause,
                 bool fromNet) override;
    void SetColissionObject(IGameObj* other, const D3DXVECTOR3& normal, const D3DXVECTOR3& point, float impulse,
                            float energy, bool water) override;
    // Toggles the damage point's bit; a newly damaged part sets off "EXP_GL_PART" on it.
    void DamageGliderPart(int index);
    void RestoreStrength() override;
    void ChangeTarget();
    void SearchTarget();
    // The lead solution for a gun slot against the target; false when there is none.
    bool GetLeadDirection(CGun* gun, D3DXVECTOR3& direction);
    // GetLeadDirection within 15 degrees of the forward axis.
    bool CheckLead(CGun* gun, D3DXVECTOR3& direction);
    void UpdateFireDirection();
    // Fires weapon slot 0..3 (first gun, second gun, first launcher, second launcher): led at the
    // target where the gun allows, scattered by spread for computer gliders, push scaling the
    // second launcher's load.
    void Fire(int slot, float power, float spread);

    void SetStopped(bool stopped);
    D3DXVECTOR3 SetStartPos(int index) override;
    int GetLap() override { return laps + 1; }
    float GetRoadDistance() override { return roadDistance; }
    float GetRoadOffset() { return roadOffset; }
    int GetSegment() { return segment; }
    void SetRoadDistance(float distance);
    void AddCircle();
    void SetSegment(int s) { segment = s; }
    bool CheckSegment(int s);
    bool CheckCurrentSegment() { return CheckSegment(segment); }
    float GetLapTime() { return lapTime; }
    float GetLastRoadDistance() { return lastRoadDistance; }
    float GetStrafeForce(float x);
    float GetTractionForce(float x);
    void Finish(float time) override;
    void SetRoadPosition(int segment, float offset);
    void GetSavedRoadPosition(int& segment, float& offset) const {
        segment = savedSegment;
        offset = savedOffset;
    }
    void SetConfiguration(const SNameID& configId);
    void InitPhysFromModel();
    // The record's model size, readiness and radius factor, and the glider's radius; retried
    // from Run while the record's model is not ready.
    void RefreshRecord();
    // The mean height of the levity mount points above the ground below them.
    float HoverHeight();
    int GetLevityCount() const { return levityCount; }

    // Control.
    float tractionInput = 0.0f, strafeInput = 0.0f, turnInput = 0.0f, brakeInput = 0.0f;
    bool boostActive = false;
    float boostTimer = 0.0f;
    float jumpCharge = 1.0f;
    float jumpStrength = 0.0f;
    bool stopped = false;
    // Parked for good (a race runner's parked opponents): compact mode never releases it.
    bool keepStopped = false;
    // Life.
    bool dead = false;
    float respawnTimer = 0.0f;
    // Respawns taken this race (each one that put the glider back on the road).
    std::int32_t respawns = 0;
    float deathTimer = 0.0f;
    float blinkTimer = 0.0f;
    float upsideDownTimer = 0.0f;
    float invulnerableTime = 0.0f;
    // Targeting.
    CGliderObj* target = nullptr;
    float targetSearchTimer = 1000000.0f;
    // The race frame time of the last Run: the target search predicts the others' positions by it.
    float targetFrameTime = 0.0f;
    D3DXVECTOR3 fireDirection{0, 0, 0};
    bool fireDirectionValid = false;
    // Set by the input step around a shot: Fire aims along fireDirection, not at the lead.
    bool fireDirectionFixed = false;
    // Race.
    std::int32_t segment = 0;
    float roadOffset = 0.0f;
    float roadDistance = 0.0f;
    float lastRoadDistance = 0.0f;
    std::int32_t altSegment = -1;
    float altOffset = 0.0f;
    std::int32_t savedSegment = 0;
    float savedOffset = 0.0f;
    std::int32_t laps = 0;
    float lapTime = 0.0f;
    float raceTime = 0.0f;
    float lastLapTime = 0.0f;  // race clock at the last completed lap
    D3DXVECTOR3 savedPosition{0, 0, 0};
    std::uint32_t color = 0xFFFFFFFFu;
    std::int32_t damagedParts = 0;     // the damaged-part mask
    float partDamage[8] = {};          // hull damage taken per damage point of the record
    std::int32_t criticalMount = -1;   // the fire mount the critical smoke comes from
    CShieldView shieldView;
    std::int32_t lastNetFireSlot = -1;  // the gun slot of the last received shot
    // Physics.
    ILevityEngine* levityEngines[kMaxLevity] = {};
    std::int32_t levityCount = 0;
    D3DXVECTOR3 groundNormal{0, 0, 1};
    bool overWater = false;

    // The glider's axes from its world matrix: left, up, forward.
    void Axes(D3DXVECTOR3& L, D3DXVECTOR3& U, D3DXVECTOR3& F) const;
    void ForceProgramme();
    void SwitchControls(bool on);
    void Boom();

private:
    void RunPhysical(float dt);
    void RunTargeting(float dt);
    // The gliders within 750 units ahead of this one (F . dir above 0.85), in query order.
    int TargetCandidates(CGliderObj** out, int capacity, bool distanceTest);
    void RunBoostTimer(float dt);
    void CheckCompactMode();
    bool IsPlayer();
    const SMechHandling* Handling();
    float RespawnDelay();
    void ReleaseEngines();
    // Drawing and sound (GliderDrawing.cpp, GliderSound.cpp).
    void SetupEffects();
    // The engine fire and start effects from the equipment's engine record.
    void SetupEngineEffects();
    void ReleaseEffects();
    void RunEffects(float dt);
    void RestartStartEffect();
    void RunDustTrail(float dt);
    void RunCriticalSmoke(float dt);
    // Stops the smoke and the wreck's fire and runs them on; true once both are finished.
    bool RunFadingEffects(float dt);
    void DrawGliderModel();
    void DrawGun();
    void DrawEngineEffects();
    void DrawBubble();
    void DrawAtIdentity(IModelInstance* effect);
    void Defer(int pass);
    // The camera's mode, -1 without a camera object.
    int CameraMode();
    bool IsPlayerView();
    CComplexObject* GliderModel();
    void ProcessingEngineSound(float dt);
    void RunForceFieldSound();

public:
    // Effects: engine fire, engine start, wreck burn, critical smoke.
    IModelInstance* engineFireEffect = nullptr;
    IModelInstance* engineStartEffect = nullptr;
    IModelInstance* burnEffect = nullptr;
    IModelInstance* smokeEffect = nullptr;
    float engineEffectTime = 0.0f;
    bool engineEffectsOn = false;
    float animWeights[6] = {};
    float animMotion[5] = {};
    CSmoke dustTrail;
    // The bubble's fade as drawn: the drawing's own frame time added to invulnerableTime, kept
    // apart so that drawing never moves what the race reads (cleared with invulnerableTime).
    float bubbleDrawTime = 0.0f;
    float enginePitch = 0.0f;
    // Sound handles, -1 for none.
    std::int32_t forceFieldSound = -1;
    std::int32_t afterburnerSound = -1;
    std::int32_t engineSounds[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t engineStartSound = -1;
    // Stops every sound of the glider (pause, destruction).
    void StopGliderSounds();
};

IInterface* CreateGliderObject();

// The glider's events in its kind 7 messages.
enum EGliderEvent : std::int32_t {
    kGliderEventMech,
    kGliderEventConfiguration,
    kGliderEventUpgrades,
    kGliderEventColor,
    kGliderEventFire,
    kGliderEventJump,
    kGliderEventDamage,
    kGliderEventKill,
    kGliderEventRespawn,
    kGliderEventFinish,
    // The player left the network race (a peer that does not know it ignores it).
    kGliderEventLeft,
    kGliderEventCount
};
// A received id: its 32-byte text cut at 31 characters, its index -2 (unresolved) so that this
// machine looks it up again by text. False when the 36 bytes are not there.
bool ReadGliderNameID(CMemoryStream& in, SNameID& id);
// The most one hit of the glider behind a damage source (the source itself, or the glider
// that made it) can deal with the weapons it carries, with room for upgrades and the
// difficulty; negative when no glider or weapon stands behind it.
float MaxNetHitOf(CGameObj* source);
constexpr float kNetHitHeadroom = 8.0f;
// The objects a racer's glider can make a second, with headroom: each of its guns at its fire
// rate, a shot's missiles (a fan's whole fan) with their sub-missiles, each with its blast and
// splinters; a glider without weapons still makes its wreck and the wreck's blasts.
float MaxNetCreationRateOf(CGameObj* glider);
// The payload bytes after an event's number; -1 for an unknown event.
int GliderEventPayloadSize(int event);
// The control ranges: traction -1 .. MaxTractionInput() (the boost), brake 0 .. 1, turn and
// strafe -1 .. 1.
float MaxTractionInput();
void ClampControlInputs(float& traction, float& brake, float& turn, float& strafe);

// Where to aim at a target d away moving at v relative to the shooter with a projectile of
// speed s (0: straight at it): (2d + t v) normalised with t twice the intercept time, 0 < t < 20.
// False without a finite solution (a target as fast as the projectile closing in has none).
bool LeadDirection(const D3DXVECTOR3& d, const D3DXVECTOR3& v, float s, D3DXVECTOR3& direction);

// The weights of the glider model's six animation slots for drawing: the acceleration animation
// by the forward speed (full at 300), "ROTATE" by half the turn rate, "JUMP" by the vertical speed
// (full at 100), "AMBIENT" by the engine clock's four-second cycle, "STRAFE" none; slots of -1
// are skipped, and weights summing above 1 are divided by their sum.
constexpr int kGliderAnimSlots = 6;
struct SGliderAnimSet;
void GliderAnimationWeights(const SGliderAnimSet& set, const D3DXVECTOR3& v, const D3DXVECTOR3& omega,
                            const D3DXVECTOR3& F, const D3DXVECTOR3& U, float engineClock,
                            float out[kGliderAnimSlots]);

// ---- Drawing and sound rules (GliderDrawing.cpp, GliderSound.cpp) ----

// The engine sound settings (section "SND_ENG") and the drawing switches; the game fills them
// from its configuration at start-up, tests set their own.
struct SGliderEngineSound {
    float minVolume = 0.0f, maxVolume = 1.0f;
    float maxSpeed = 300.0f;
    float minFreq = 20000.0f, maxFreq = 40000.0f;
    float power = 0.5f;
    float freqTime = 3.0f;  // seconds
};
struct SGliderDisplaySettings {
    bool drawTailForMovement = true;
    bool drawSmokeForCritical = true;
    SGliderEngineSound engine;
};
SGliderDisplaySettings& GliderDisplaySettings();

// The dust point's intensity for a glider at height z over ground h; -1 above the 21-unit band
// (no point: the strip breaks). 0 at lodLevel 3 and beyond or -1.
float GliderDustIntensity(float z, float ground, int lodLevel);
// Engine sound k for a speed: how many of 0, 100, 200, 400 lie below it, plus 4 when moving
// with the boost (traction above 1).
int GliderEngineMode(float speed, float traction);
// The pitch level moved toward speed / maxSpeed by at most dt / freqTime.
float GliderEnginePitchStep(float level, float speed, float dt, const SGliderEngineSound& s);
float GliderEngineFrequency(float level, const SGliderEngineSound& s);
// The afterburner's volume at a speed; -1: it stops (54 or slower).
float GliderAfterburnerVolume(float speed, float playerFade, const SGliderEngineSound& s);
// The bubble's alpha after t seconds without strength: from minAlpha up to 1 over thaw, then
// minAlpha.
float GliderBubbleAlpha(float t, float thawSeconds, float minAlpha);
// The bubble's pulse: 1 + 0.1 w, w a triangle wave of period 1.5 s rising 0 .. 0.75 and back.
float GliderBubblePulse(double clock);
// The flame intensity for a traction input.
float GliderFlameIntensity(float traction);
// The five motion weights of GliderAnimationWeights in the set's order ("ROTATE", acceleration,
// "JUMP", "STRAFE", "AMBIENT"), divided as the hull's slots are.
void GliderMotionWeights(const SGliderAnimSet& hull, const D3DXVECTOR3& v, const D3DXVECTOR3& omega,
                         const D3DXVECTOR3& F, const D3DXVECTOR3& U, float engineClock, float motion[5]);
// The glider's weights mapped through a part's animation set: the part's slot of animation k
// takes motion weight k. A mount part may carry animations the hull has no room for (the
// sample glider's engine mounts hold "STRAFE" and "AMBIENT").
void MapGliderAnimWeights(const SGliderAnimSet& part, const float motion[5], float out[kGliderAnimSlots]);
// The shadow is the race presentation's; it installs the drawer (none: no shadow).
void SetGliderShadowDrawer(void (*draw)(CGliderObj* glider, float radius));

// The categories whose objects block a respawn point.
bool BlocksRespawn(const char* category);

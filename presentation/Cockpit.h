#pragma once
// CCockpit: the head-up display over the race scene: speed and afterburner dial, health dial
// with the damage model, weapons, radar frame with the lap counter, standings, markers over
// the nearest opponents, target frame, course arrow, bonuses and the centred messages.
// FillInfo gathers the frame's values once into SCockpitInfo; the drawing routines read only
// that and the cockpit's own fields, so tests can draw a made-up SCockpitInfo.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/IInterface.h"
#include "engine/NameID.h"
#include "engine/XString.h"
#include "platform/WinTypes.h"
#include "platform/d3dx8/D3DXMath.h"

class IGraphicInterface;
class CWorld;
class IRoadEngine;
class CRadar;
class CTexture;

namespace cockpit {
// A row's lit span [first, last) in panel pixels (first >= last: none lit).
struct SRowSpan {
    int first, last;
};
}  // namespace cockpit

struct SCockpitMessage {
    CXAnsiString text;
    SNameID id;
    float remaining = 0.0f;
    float lifetime = 0.0f;
};

struct SCockpitWeapon {
    int count = 0;
    int icon = 0;
    bool ready = false;
};

struct SCockpitRacer {
    CXAnsiString name;
    bool isPlayer = false;
    float progress = 0.0f;
    int place = 0;
    int lives = 0;
    bool finished = false;
    bool left = false;  // its player left the network race
};

struct SCockpitInfo {
    float raceTime = 0.0f;
    float hullRatio = 0.0f;
    float totalRatio = 0.0f;
    float shieldPart = 0.0f;
    float shieldRatio = 0.0f;
    bool lowHull = false;
    float speed = 0.0f;
    float maxSpeed = 0.0f;  // the player glider's maximum speed (the speed arc's full scale)
    float afterburner = 0.0f;
    bool afterburnerRunning = false;
    float heatReserve = 1.0f;
    SCockpitWeapon weapons[4];
    int lap = 0, laps = 0, place = 0;
    float farAngle = 0.0f, nearAngle = 0.0f;
    float spinRate = 0.0f;
    // One entry per mech of the world (the list is sized to it); rows show places 1-9.
    std::vector<SCockpitRacer> racers;
    int racerCount = 0;
    float ownProgress = 0.0f;
};

// What the race glue tells the cockpit each frame (the glue sits above the presentation).
struct SCockpitRace {
    int stage = 1;               // 1: running, between the start and the finish
    bool weaponsAllowed = true;  // false: the weapon panel is hidden ...
    float weaponsIn = 0.0f;      // ... and blinks while fewer than 2 s are left
    bool paused = false;
    int cameraMode = 0;          // 0, 1 and 6 look from the glider
};

class ICockpit : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("ICockpit"); }
    virtual bool Init(int) = 0;
    virtual void Idle() {}
    virtual void DrawKokpit() = 0;
    virtual void DrawMessages() = 0;
    virtual void AddMessage(const SNameID& text, float seconds, const SNameID& sound) = 0;
    virtual void AddDamage(float amount) = 0;
    virtual void ClearMessages() = 0;
    virtual void EnableMessages(bool on) = 0;
};

class CCockpit : public ICockpit {
public:
    static constexpr int kMessages = 8;
    static constexpr int kRows = 9;

    CCockpit();
    ~CCockpit() override;
    CCockpit(const CCockpit&) = delete;
    CCockpit& operator=(const CCockpit&) = delete;
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }

    bool Init(int) override;
    void DrawKokpit() override;
    void DrawMessages() override;
    // A ninth message drops the oldest first: the list never grows past eight.
    void AddMessage(const SNameID& text, float seconds, const SNameID& sound) override;
    void AddDamage(float amount) override { pendingDamage += amount; }
    void ClearMessages() override;
    void EnableMessages(bool on) override { messagesEnabled = on; }

    // The frame's values from the world's player glider (false without one: info untouched).
    bool FillInfo();
    // The routines of DrawKokpit, each on `info` as it stands.
    void DrawRacingCursor();
    void DrawRacingTarget();
    void DrawRacingTablo();
    void DrawRacingMap();
    void DrawRacingSpeed();
    void DrawRacingHP();
    void DrawCockpitBonus();
    void DrawCockpitPointer();
    // underArrow: the course arrow is on the screen; the lines start below its rectangle.
    void DrawRacingMessages(bool underArrow = false);
    // The development display of object and body counts (option ShowObjInfo).
    void DrawObjectInfo();

    // Takes the graphic interface (tests give a recording one).
    void SetGraphic(IGraphicInterface* graphic);
    IGraphicInterface* GetGraphic() { return graphic; }
    void SetWorld(CWorld* world) { m_pWorld = world; }
    void SetRadar(CRadar* radar) { m_pRadar = radar; }
    // The frame time the routines use (the frame timer's unless set).
    void SetFrameTime(float dt) { m_fFrameTime = dt; m_bFixedFrameTime = true; }
    float FrameTime() const;

    SNameID fontBig{"big"}, fontSmall{"small"}, fontCockpit{"cockpit"};
    SNameID atlasId, maskId{"TEX_RACE_COCKPIT2"};
    D3DXVECTOR3 frameCorner0{0, 0, 0}, frameCorner1{0, 0, 0};
    float modelYaw = 0.0f, modelPitch = 0.0f, modelPhase = 0.0f;
    float dialSpin = 0.0f;
    float pendingDamage = 0.0f;
    float damagePhase = 0.0f;
    bool messagesEnabled = true;
    // Off: every arc covers its whole panel (the picture tests' and the benchmark's side by side).
    bool clipArcs = true;
    bool afterburnerArmed = false;
    float afterburnerFlash = 1.0f;
    float wrongWayTime = 0.0f;
    IGraphicInterface* graphic = nullptr;
    SCockpitMessage messages[kMessages];
    int messageCount = 0;
    SCockpitInfo info;
    SCockpitRace race;
    SNameID shieldModel{"MOD_RACE_COCKPIT_SHIELD"}, shieldModel1{"MOD_RACE_COCKPIT_SHIELD_1"},
        shieldModel2{"MOD_RACE_COCKPIT_SHIELD_2"}, shieldModel3{"MOD_RACE_COCKPIT_SHIELD_3"},
        shieldFxModel{"MOD_RACE_COCKPIT_SHIELD_FX"}, speedModel{"MOD_RACE_COCKPIT_SPEED"},
        arrowModel{"MOD_MISC_COCKPIT_ARROW"};
    // The model the health dial chose this frame (for tests and the benchmark).
    const SNameID* damageModel = nullptr;
    // The damage model's swell this frame (1 at rest, up to 3).
    float damageSwell = 1.0f;

private:
    // Where an arc's atlas piece holds a texel with alpha, as strips of the panel (readable:
    // false when the atlas could not be read, and the arc is drawn whole).
    struct SArcClip {
        const void* texture;
        int u, v, w, h;
        bool readable;
        std::vector<cockpit::SRowSpan> rows;
        std::vector<RECT> strips;
    };
    // The dial mask's texels that may reveal a pixel: those within three texels of one with
    // alpha, side x side (empty when the mask could not be read).
    struct SMaskCover {
        const void* texture = nullptr;
        int side = 0;
        std::vector<std::uint8_t> lit;
    };
    const SArcClip& ArcClip(CTexture* atlas, int u, int v, int w, int h);
    const SMaskCover& MaskCover(CTexture* mask);
    void Piece(int u, int v, const RECT& dest);
    void DrawArc(int u, int v, const RECT& panel, float px, float py, float r, float k, int side, float alpha, bool keepColour);
    int ScreenW() const;
    int ScreenH() const;
    bool ModelLoaded(SNameID& model);

    CWorld* m_pWorld = nullptr;
    CRadar* m_pRadar = nullptr;
    std::vector<SArcClip> m_ArcClips;
    SMaskCover m_MaskCover;
    float m_fFrameTime = 0.0f;
    bool m_bFixedFrameTime = false;
};

IInterface* CreateCockpit();
// The race's cockpit (held by the race renderer; null outside the race objects' life).
ICockpit* GetCockpit();
void SetCockpit(ICockpit* cockpit);

// The rules of the display as pure functions, shared by the routines and their tests.
namespace cockpit {
// The signed angle from the heading to the direction d (unit): -asin(d . right) turned to the
// back half when d . heading < 0, within -pi..pi; the dot product is clamped so that a value
// rounded past 1 is not NaN.
float CourseAngle(const D3DXVECTOR3& d, const D3DXVECTOR3& heading, const D3DXVECTOR3& right);
// The dial mask's coordinates of panel point (x, y) turned by t (radians) about (px, py).
void ArcMaskUV(float x, float y, float px, float py, float t, float r, float& u, float& v);
// s (225 - 135 k) degrees as radians; s = -1 speed dial, +1 health dial.
float ArcAngle(float k, int side);
// The rotation speed that turns the speed dial's spinning part to `spin` at model clock t:
// spin x 0.5 / (pi t). False (leave the part as it is) at a clock of 0 or an unusable result.
bool DialRotationSpeed(float spin, double clock, float& speed);
// The ready test of a weapon slot: reload timer x RateOfFire exactly 0.
bool GunReady(bool overheated, float reloadTimer, float rateOfFire, bool usesAmmo, float ammo);
// Icon index of weapon slot i (0 first gun .. 3 device) with missile-table icon number.
int WeaponIconIndex(int slot, int icon);
int WeaponIconV(int index);
// The bonus icon of a bonus kind (-1 none): an accelerator above 3.0 shows icon 4.
int BonusIcon(int kind, float value);
// The alpha of a bonus with `left` seconds: blinking in its last two seconds.
float BonusAlpha(float left);
// The hull arc's alpha at engine clock t while the hull is low: pulsing twice a second.
float LowHullAlpha(float t);
DWORD StandingsColour(const SCockpitRacer& r, int playerPlace);
DWORD ArrowColour(float farAngle);
float MessageScale(float shown);
DWORD MessageColour(float shown, float remaining);
// The countdown's steps and its go ("COCKPIT_START_*").
bool IsCountdownLine(const char* key);
// A message line's size over the font's: the countdown's steps and its go are twice as large.
float MessageLineScale(const char* key);
// A countdown line's colour: a step lives 0.9 s, and the message curve (opaque from 0.25 s until
// its last 0.5 s) showed a digit whole for a sixth of a second, pale over a day sky. It fades in
// over 0.1 s, stays opaque orange and fades out over its last 0.15 s.
DWORD CountdownColour(float shown, float remaining);
// The dark copy drawn under a countdown line (offset kCountdownShadow pixels right and down):
// black at three quarters of the line's alpha, so it reads over a bright or orange sky.
constexpr int kCountdownShadow = 3;
DWORD CountdownShadow(DWORD colour);
// Rectangles (panel pixels, one per run of rows) covering every lit span: rows are joined while
// a draw of its own, worth drawPixels pixels, costs more than the clear pixels the join adds.
std::vector<RECT> CoverSpans(const std::vector<SRowSpan>& rows, int drawPixels);
// The afterburner threshold from ForsageStartPercent: x 0.01, 0 meaning 25 %; -1 (missing)
// gives a negative threshold that never arms.
float AfterburnerThreshold(int forsageStartPercent);
}  // namespace cockpit

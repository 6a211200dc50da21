// The cockpit's state, its frame snapshot (FillInfo), its messages and the display's rules.
#include "presentation/Cockpit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/SoundManager.h"
#include "engine/FrameTimer.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/math/VectorOps.h"
#include "objects/Glider.h"
#include "objects/MainManager.h"
#include "objects/Mech.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MechEqp.h"
#include "objects/equipment/MissileManager.h"
#include "physics/IPhysObject.h"
#include "resources/GraphicInterface.h"
#include "resources/TextureManager.h"
#include "script/TextDB.h"
#include "track/IRoadEngine.h"
#include "presentation/Renderer.h"
#include "scene/RenderUtils.h"
#include "graphics/Graphic.h"

namespace cockpit {

// Gives a signed angle in -pi..pi, 0 straight ahead and negative to the right. The arcsine covers
// only the front half, so a target behind is mirrored and wrapped: dot 0.5 with right gives -30
// degrees, or 210 and then -150 when behind.
float CourseAngle(const D3DXVECTOR3& d, const D3DXVECTOR3& heading, const D3DXVECTOR3& right) {
    // Rounding can carry the dot product of two unit vectors just past 1, where asin gives NaN.
    const float s = std::clamp(Vec3Dot(d, right), -1.0f, 1.0f);
    float a = -std::asin(s);
    if (Vec3Dot(d, heading) < 0.0f) a = static_cast<float>(M_PI) - a;
    if (a > static_cast<float>(M_PI)) a -= 2.0f * static_cast<float>(M_PI);
    if (a < -static_cast<float>(M_PI)) a += 2.0f * static_cast<float>(M_PI);
    return a;
}

// Turns the offset from the pivot (px, py) by -t, then maps -r..r to 0..1. With t = 0, a point r
// to the right of the pivot gets u = 1 and v = 0.5; r must not be 0.
void ArcMaskUV(float x, float y, float px, float py, float t, float r, float& u, float& v) {
    const float c = std::cos(t), s = std::sin(t);
    u = 0.5f + ((x - px) * c + (y - py) * s) * 0.5f / r;
    v = 0.5f + ((y - py) * c - (x - px) * s) * 0.5f / r;
}

// k runs from 0 at 225 degrees to 1 at 90; side gives the sign, and the result is in radians.
float ArcAngle(float k, int side) {
    return static_cast<float>(side) * (225.0f - 135.0f * k) * static_cast<float>(M_PI) / 180.0f;
}

// Divides spin by 2 pi times clock. On false, speed keeps the value it came with.
bool DialRotationSpeed(float spin, double clock, float& speed) {
    if (clock == 0.0) return false;
    const double s = static_cast<double>(spin) * 0.5 / (M_PI * clock);
    if (!std::isfinite(s)) return false;
    speed = static_cast<float>(s);
    return true;
}

// The product is 0 when the timer has run out or the rate is 0, so either counts as reloaded.
// Ammunition must be at least one whole round, where it is used.
bool GunReady(bool overheated, float reloadTimer, float rateOfFire, bool usesAmmo, float ammo) {
    return !overheated && reloadTimer * rateOfFire == 0.0f && (!usesAmmo || ammo >= 1.0f);
}

// Icon 0 means the slot's own default picture, 2 or 3. Other icons are shifted per slot: icon 1
// gives 4 in slot 2 and 6 in slot 3, both within the table of WeaponIconV.
int WeaponIconIndex(int slot, int icon) {
    if (slot < 2) return slot;
    if (slot == 2) return icon != 0 ? icon + 3 : 2;
    return icon != 0 ? icon + 5 : 3;
}

int WeaponIconV(int index) {
    static const int v[] = {628, 573, 518, 463, 793, 903, 848};
    return index >= 0 && index < 7 ? v[index] : -1;
}

// Kind 5 has two pictures split by value, with exactly 3 still taking the lower one. Unlisted
// kinds give -1, no icon.
int BonusIcon(int kind, float value) {
    switch (kind) {
        case 1: return 3;
        case 3: return 0;
        case 4: return 2;
        case 5: return value > 3.0f ? 4 : 1;
        default: return -1;
    }
}

// Steady above 2, then one blink per unit: as left falls, the fraction dips from 1 to 0 at .75, is
// back to 1 at .5 and holds there. So 1.9 gives 0.6 and 1.25 gives 1.
float BonusAlpha(float left) {
    if (left > 2.0f) return 1.0f;
    const float f = left - std::trunc(left);
    return f <= 0.5f ? 1.0f : std::fabs(f - 0.75f) * 4.0f;
}

// Two blinks per unit of t: each dips to 0 a quarter of the way in and stays lit for its second
// half. The first low point is at t = 0.125.
float LowHullAlpha(float t) {
    const float T = 2.0f * t, f = T - std::trunc(T);
    return f >= 0.5f ? 1.0f : std::fabs(f - 0.25f) * 4.0f;
}

// The order matters: a racer out of lives is grey even when it is the player. Others are green
// when placed level with or behind the player, red when ahead.
DWORD StandingsColour(const SCockpitRacer& r, int playerPlace) {
    if (r.lives < 1) return 0xFFA9A9A9;
    if (r.isPlayer) return 0xFFFFFFFF;
    return playerPlace <= r.place ? 0xFF00FF00 : 0xFFFF0000;
}

// Here a is 1 at 90 degrees. Below 22.5 degrees the arrow is yellow with alpha rising from 64 to
// 240; up to 45 degrees it is opaque and green falls from 255 to 0, leaving red.
DWORD ArrowColour(float farAngle) {
    const float a = std::fabs(2.0f * farAngle / static_cast<float>(M_PI));
    if (a < 0.25f) return 0x00FFFF00u | static_cast<DWORD>(static_cast<int>(a * 704.0f + 64.0f)) << 24;
    if (a < 0.5f) return 0xFFFF0000u | static_cast<DWORD>(static_cast<int>((0.5f - a) * 1020.0f)) << 8;
    return 0xFFFF0000u;
}

// The pieces join without jumps: 1.5 shrinks to 1 and 0.75, swells to 1.125, dips to 0.875 and
// settles at 1. With x = 1.5e, the bounce ends at e = 2/3.
float MessageScale(float e) {
    const float x = 1.5f * e;
    if (x < 0.25f) return 1.5f - 2.0f * x;
    if (x < 0.375f) return 1.0f - 2.0f * (x - 0.25f);
    if (x < 0.5f) return 2.0f * (x - 0.375f) + 0.75f;
    if (x < 0.625f) return (x - 0.5f) + 1.0f;
    if (x < 0.875f) return 1.125f - (x - 0.625f);
    if (x < 1.0f) return (x - 0.875f) + 0.875f;
    return 1.0f;
}

DWORD MessageColour(float e, float remaining) {
    if (e < 0.25f) return LerpColor(0xFFFFFFFF, 0x00000000, 1.0f - 4.0f * e, 1.0f);
    if (e < 0.75f) return LerpColor(0xFFFF8000, 0xFFFFFFFF, 1.0f - 2.0f * (e - 0.25f), 1.0f);
    float a = remaining <= 0.5f ? 2.0f * remaining : 1.0f;
    // A negative alpha would wrap when shifted: remaining = -0.01 gives -5, whose low byte is
    // 0xFB, so an expired message would flash nearly opaque.
    if (remaining < 0.0f) a = 0.0f;
    return 0x00FF8000u | static_cast<DWORD>(static_cast<int>(a * 255.0f)) << 24;
}

// The length 14 must match the prefix, so that any ending after it counts. A null key is not a
// countdown line.
bool IsCountdownLine(const char* key) { return key && std::strncmp(key, "COCKPIT_START_", 14) == 0; }

float MessageLineScale(const char* key) { return IsCountdownLine(key) ? 2.0f : 1.0f; }

// The smaller of the fade-in over 0.1 and the fade-out over 0.15 wins, so a very short line never
// reaches full alpha. At e = 0.05 with plenty remaining, alpha is 127.
DWORD CountdownColour(float e, float remaining) {
    float a = std::min({1.0f, e / 0.1f, remaining / 0.15f});
    if (!(a > 0.0f)) a = 0.0f;
    return 0x00FF8000u | static_cast<DWORD>(static_cast<int>(a * 255.0f)) << 24;
}

// Black with three quarters of the text's alpha, so the two fade together: 255 gives 191.
DWORD CountdownShadow(DWORD colour) { return ((colour >> 24) * 3 / 4) << 24; }

// Covers the lit rows with strips, each costing drawPixels plus its area, at the least total cost.
// Rows 0..100 and 0..10 with drawPixels 50 cost 250 as one strip but 150 + 60 = 210 as two, so
// they are split. A span with first >= last is a clear row.
std::vector<RECT> CoverSpans(const std::vector<SRowSpan>& rows, int drawPixels) {
    const int n = static_cast<int>(rows.size());
    auto lit = [&](int i) { return rows[static_cast<std::size_t>(i)].first < rows[static_cast<std::size_t>(i)].last; };
    // best[j]: the cheapest cover of rows 0..j-1; from[j]: the first row of its last strip
    // (-1: row j-1 is clear and left out).
    std::vector<long long> best(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> from(static_cast<std::size_t>(n) + 1, -1);
    for (int j = 1; j <= n; ++j) {
        long long& b = best[static_cast<std::size_t>(j)];
        // A clear row may be left out at no cost. A lit row starts at the maximum, which forces
        // some strip to cover it; the strip of that row alone is always a candidate.
        b = lit(j - 1) ? std::numeric_limits<long long>::max() : best[static_cast<std::size_t>(j) - 1];
        int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
        for (int i = j - 1; i >= 0; --i) {
            // A strip starting on a clear row is never cheaper than one starting on the next lit
            // row. Clear rows inside a strip still count in its height, j - i.
            if (!lit(i)) continue;
            lo = std::min(lo, rows[static_cast<std::size_t>(i)].first);
            hi = std::max(hi, rows[static_cast<std::size_t>(i)].last);
            const long long cost = best[static_cast<std::size_t>(i)] + drawPixels + static_cast<long long>(hi - lo) * (j - i);
            if (cost < b) b = cost, from[static_cast<std::size_t>(j)] = i;
        }
    }
    std::vector<RECT> strips;
    // Follows the choices back from the last row, so strips come out bottom first and are reversed
    // below.
    for (int j = n; j > 0;) {
        const int i = from[static_cast<std::size_t>(j)];
        if (i < 0) {
            --j;
            continue;
        }
        // The inverted left and right let the first lit row set both. Row i is always lit, so they
        // never stay inverted; bottom j is exclusive.
        RECT r{std::numeric_limits<LONG>::max(), i, std::numeric_limits<LONG>::min(), j};
        for (int k = i; k < j; ++k)
            if (lit(k)) r.left = std::min<LONG>(r.left, rows[static_cast<std::size_t>(k)].first), r.right = std::max<LONG>(r.right, rows[static_cast<std::size_t>(k)].last);
        strips.push_back(r);
        j = i;
    }
    std::reverse(strips.begin(), strips.end());
    return strips;
}

// A setting of 0 means the default of a quarter, not a threshold of 0.
float AfterburnerThreshold(int percent) {
    const float t = static_cast<float>(percent) * 0.01f;
    return t == 0.0f ? 0.25f : t;
}

}  // namespace cockpit

// The frame is centred, a quarter of the width wide and a third of the height high. At 1024 x 768
// both halves are 128, giving a square from (384, 256) to (640, 512).
CCockpit::CCockpit() {
    const int w = ScreenW(), h = ScreenH();
    const int hw = w / 8, hh = (4 * h / 3) / 8;
    frameCorner0 = D3DXVECTOR3(static_cast<float>(w) * 0.5f - static_cast<float>(hw),
                               static_cast<float>(h) * 0.5f - static_cast<float>(hh), 0.0f);
    frameCorner1 = D3DXVECTOR3(static_cast<float>(w) * 0.5f + static_cast<float>(hw),
                               static_cast<float>(h) * 0.5f + static_cast<float>(hh), 0.0f);
    info.racers.resize(kRows);
}

CCockpit::~CCockpit() { delete graphic; }

IInterface* CreateCockpit() { return new CCockpit(); }

namespace {
// Not an owner: SetCockpit neither deletes the previous cockpit nor is called by CreateCockpit, so
// whoever sets it must clear it before the object goes.
ICockpit* s_pCockpit = nullptr;
}

ICockpit* GetCockpit() { return s_pCockpit; }
void SetCockpit(ICockpit* cockpit) { s_pCockpit = cockpit; }


// NaN, infinite and negative times become 0, so a bad frame moves no timer.
float CCockpit::FrameTime() const {
    const float dt = m_bFixedFrameTime ? m_fFrameTime : g_FrameTimer.GetFrameTime();
    return std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
}

// Falls back to 1024 x 768 while the graph has no size, so layout sums never divide or scale by 0.
int CCockpit::ScreenW() const { return graph.m_iScreenWidth > 0 ? graph.m_iScreenWidth : 1024; }
int CCockpit::ScreenH() const { return graph.m_iScreenHeight > 0 ? graph.m_iScreenHeight : 768; }

// Takes ownership of g. Passing the current object again must not delete it, hence the test.
void CCockpit::SetGraphic(IGraphicInterface* g) {
    if (g != graphic) delete graphic;
    graphic = g;
}

bool CCockpit::Init(int) {
    XTRY
    atlasId = SNameID(g_OptionsManager.GetInt("CockpitMechStyle", "CONFIG") == 1 ? "TEX_RACE_COCKPIT1_GRAY"
                                                                                   : "TEX_RACE_COCKPIT1");
    maskId = SNameID("TEX_RACE_COCKPIT2");
    if (g_pTextureManager) {
        g_pTextureManager->GetTexture(atlasId);
        g_pTextureManager->GetTexture(maskId);
    }
    SNameID id("IGUID_IGraphicInterface");
    // A negative slot means that nothing is registered under this name; the built-in interface is
    // then used.
    const int slot = ResolveInterfaceSlot(id);
    IInterface* made = slot >= 0 ? CreateInterface(slot) : nullptr;
    auto* g = dynamic_cast<IGraphicInterface*>(made);
    if (!g) {
        // An object of the wrong type is dropped before the fallback replaces it; deleting null
        // does nothing.
        delete made;
        g = new CXqGraphicInterface();
    }
    SetGraphic(g);
    graphic->Restore();
    return true;
    XCATCH("CCockpit::Init")
}

void CCockpit::ClearMessages() {
    for (SCockpitMessage& m : messages) m = SCockpitMessage();
    messageCount = 0;
}

// Queues a line under its text from the database, or under the key itself when there is none. The
// sound is optional: the message is kept even when the conditions for playing it fail.
void CCockpit::AddMessage(const SNameID& key, float seconds, const SNameID& sound) {
    XTRY
    if (!messagesEnabled) return;
    if (messageCount >= kMessages) {
        // The list is full: the oldest goes first rather than writing past the eighth entry.
        for (int i = 1; i < kMessages; ++i) messages[i - 1] = messages[i];
        // The last entry still holds a copy after the shift; lowering the count makes the new
        // message overwrite it.
        messageCount = kMessages - 1;
    }
    SCockpitMessage& m = messages[messageCount++];
    m.id = key;
    m.remaining = m.lifetime = seconds;
    CXAnsiString text;
    ITextDB* db = GetTextDB();
    if (db && db->GetName(key, text) && text.GetBuffer())
        m.text = text;
    else
        m.text = key.GetText();
    CWorld* world = m_pWorld ? m_pWorld : g_WorldLinks.pWorld;
    if (world && world->GetPlayerGlider() && IsGliderCameraMode(race.cameraMode) && g_pSoundManager) {
        SNameID s = sound;
        g_pSoundManager->Play2D(s, false);
    }
    XCATCH("CCockpit::AddMessage")
}

namespace {

// The road point `ahead` units along the road from the glider's sector and offset.
bool RoadPointAhead(IRoadEngine* road, int sector, float offset, float ahead, D3DXVECTOR3& out) {
    const int sectors = road->GetSectorCount();
    // On false, out is left untouched.
    if (sector < 0 || sector >= sectors) return false;
    // The offset is a fraction of the sector, turned into length here and back at the end. From
    // 0.5 of a 400 sector with 500 ahead, d is 700; one 400 sector later it is 300, or 0.75.
    float d = offset * road->GetLengthSector(sector) + ahead;
    // One step per sector at most: a road whose lengths are all 0 cannot hold the walk.
    for (int steps = 0; steps <= sectors && d > road->GetLengthSector(sector); ++steps) {
        d -= road->GetLengthSector(sector);
        int first = -1, second = -1;
        const bool any = road->GetNextSectors(sector, first, second);
        // Only the first branch is followed at a fork, and a road end or bad index continues at
        // sector 0.
        sector = any && first >= 0 && first < sectors ? first : 0;
    }
    const float len = road->GetLengthSector(sector);
    road->GetCoordFromPosition(out, len > 0.0f ? d / len : 0.0f, sector, false);
    return true;
}

// When both points coincide the direction stays zero, which gives an angle of 0.
float AngleTo(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& heading, const D3DXVECTOR3& right) {
    D3DXVECTOR3 d = to - from;
    const float len = Vec3Length(d);
    if (len > 0.0f) d /= len;
    return cockpit::CourseAngle(d, heading, right);
}

// An empty maximum or an overflowing quotient reads as 0 rather than spreading NaN into the
// gauges.
float Ratio(float a, float b) { return b != 0.0f && std::isfinite(a / b) ? a / b : 0.0f; }

int MissileIcon(const SNameID& id) {
    IMainManager* mm = g_WorldLinks.pMainManager;
    SNameID name("Missile");
    auto* missiles = mm ? dynamic_cast<CMissileManager*>(mm->FindManager(&name)) : nullptr;
    SNameID key = id;
    SMissileRecord* r = missiles ? missiles->GetRecord(key) : nullptr;
    return r ? r->Icon : -1;
}

// The meaning of count depends on the slot: slot 0 shows rounds or, without TypeArms, the heat
// reserve in percent (0.5 gives 50); slot 1 shows rounds only for Type 1; the others always show
// rounds.
void FillGun(CGun& gun, SCockpitWeapon& w, int slot, float heatReserve) {
    const SGunRecord* r = gun.record;
    if (!gun.assigned || !r) {
        w.count = 0;
        w.ready = false;
        return;
    }
    // A slot's ammunition is what it holds loaded (its charge); the spare list is not on the panel.
    const int ammo = static_cast<int>(gun.charge);
    if (slot == 0) w.count = r->TypeArms ? ammo : static_cast<int>(heatReserve * 100.0f);
    else if (slot == 1) w.count = r->Type == 1 ? ammo : 0;
    else {
        w.count = ammo;
        const int icon = MissileIcon(gun.projectileId);
        if (icon >= 0) w.icon = icon;  // not recomputed: the last value stays
    }
    // Readiness uses the truncated count, so a charge of 0.9 is not a round.
    w.ready = cockpit::GunReady(gun.overheated, gun.reloadTimer, r->RateOfFire, slot >= 2 || r->TypeArms,
                                static_cast<float>(ammo));
}

}  // namespace

// Rewrites the snapshot in place. Without a player glider it returns false and changes nothing;
// without equipment or road points, the fields that depend on them keep their last values.
bool CCockpit::FillInfo() {
    XTRY
    CWorld* world = m_pWorld ? m_pWorld : g_WorldLinks.pWorld;
    IGliderObj* g = world ? world->GetPlayerGlider() : nullptr;
    if (!g) return false;
    auto* glider = dynamic_cast<CGliderObj*>(g);
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    const float roadLength = road ? road->GetLength() : 0.0f;
    info.place = g->GetPlace();
    info.laps = world->m_iLapCount;
    info.lap = g->GetLap();
    info.spinRate = g->GetTraction();
    std::vector<CMech*>& mechs = world->GetMechs();
    info.racerCount = static_cast<int>(mechs.size());
    // The list only grows, so racerCount, not its size, tells how many entries belong to this
    // race.
    if (info.racers.size() < mechs.size()) info.racers.resize(mechs.size());
    XTRY
    for (std::size_t i = 0; i < mechs.size(); ++i) {
        CMech* m = mechs[i];
        IGliderObj* mg = m ? m->Object() : nullptr;
        if (!mg) continue;  // keeps last frame's entry
        SCockpitRacer& r = info.racers[i];
        r.finished = m->finished;
        // Holds the race time for a finished racer and road covered for the rest, so check
        // finished before comparing. Lap 2 at road distance 0.5 on a road of 10000 gives 1.5 / 500
        // * 10000 = 30.
        r.progress = m->finished ? m->raceTime
                                 : (static_cast<float>(mg->GetLap()) + mg->GetRoadDistance() - 1.0f) / 500.0f * roadLength;
        r.place = mg->GetPlace();
        r.isPlayer = m == g->GetMech();
        r.name = m->displayName.GetText();
        if (!r.name.GetBuffer() || !*r.name.GetBuffer()) r.name = m->name.GetText();
        r.lives = m->lives;
        r.left = m->left;
    }
    XCATCH("List")
    info.ownProgress = (static_cast<float>(g->GetLap()) + g->GetRoadDistance() - 1.0f) / 500.0f * roadLength;
    CMech* own = g->GetMech();
    CMechEqp* e = own ? own->GetMechEqp() : nullptr;
    info.raceTime = world->m_fWorldTime;
    if (e) {
        info.afterburner = e->GetEnergy(0);
        const float s1 = e->GetShield(1), s2 = e->GetShield(2), h1 = e->GetHull(1), h2 = e->GetHull(2);
        info.totalRatio = Ratio(h1 + s1, h2 + s2);
        // Shares its denominator with totalRatio, so the difference is the hull's part. Hull 50 of
        // 100 and shield 30 of 100 give 0.4 in total, 0.15 of it shield.
        info.shieldPart = Ratio(s1, h2 + s2);
        // The added 0.01 keeps the ratio defined for a mech without shields; a full shield reads
        // just under 1.
        info.shieldRatio = Ratio(s1, s2 + 0.01f);
        info.hullRatio = Ratio(h1, h2);
        info.lowHull = e->IsHullCritical();
        info.maxSpeed = e->GetMaxSpeed();
    }
    info.afterburnerRunning = glider && glider->boostTimer >= 0.01f;
    info.speed = 0.0f;
    if (g->body) {
        const D3DXVECTOR3 v = g->body->GetPointVelocity(D3DXVECTOR3(0, 0, 0));
        // Only horizontal speed counts; z, the vertical part, is left out.
        info.speed = std::sqrt(v.x * v.x + v.y * v.y);
    }
    info.heatReserve = e ? e->gun1.GetHeatReserve() : 1.0f;
    const D3DXMATRIX& mat = g->transform.matrix;
    D3DXVECTOR3 right, heading;
    // The matrix rows are the glider's axes, right first and heading second. Normalising removes
    // any scale, which CourseAngle's dot products rely on.
    Vec3Normalize(D3DXVECTOR3(mat._11, mat._12, mat._13), right);
    Vec3Normalize(D3DXVECTOR3(mat._21, mat._22, mat._23), heading);
    D3DXVECTOR3 far(0, 0, 0), near(0, 0, 0);
    // Both points must be found before either angle changes, so the pair always comes from the
    // same frame.
    if (road && glider && RoadPointAhead(road, glider->GetSegment(), glider->GetRoadOffset(), 1300.0f, far) &&
        RoadPointAhead(road, glider->GetSegment(), glider->GetRoadOffset(), 500.0f, near)) {
        info.farAngle = AngleTo(g->GetPosition(), far, heading, right);
        info.nearAngle = AngleTo(g->GetPosition(), near, heading, right);
    }
    if (e) {
        // The slot numbers select FillGun's counting rules and must match the weapon each entry
        // shows.
        FillGun(e->gun1, info.weapons[0], 0, info.heatReserve);
        FillGun(e->gun2, info.weapons[1], 1, info.heatReserve);
        FillGun(e->launcher1, info.weapons[2], 2, info.heatReserve);
        FillGun(e->launcher2, info.weapons[3], 3, info.heatReserve);
    }
    return true;
    XCATCH("CCockpit::FillInfo")
}

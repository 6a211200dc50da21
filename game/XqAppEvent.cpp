// CXqAppEvent: the race events of the application.
#include "game/XqAppEvent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/RaceExitRequest.h"
#include "game/GameAccaunt.h"
#include "game/MWorld.h"
#include "game/RaceHooks.h"
#include "game/Records.h"
#include "game/RegisterInterfaces.h"
#include "game/Tournament.h"
#include "game/XqEngine.h"
#include "objects/Mech.h"
#include "objects/MechStat.h"
#include "objects/World.h"
#include "objects/equipment/MechEqp.h"
#include "objects/track/Bonus.h"
#include "physics/IPhysEngine.h"
#include "physics/IPhysObject.h"
#include "script/ScriptManager.h"
#include "script/TextDB.h"
#include "world/Location.h"

namespace {

// Read from the engine at each call, not cached. It can be null, so callers either test it or rely
// on an earlier IsPlayer.
CWorld* World() { return g_XqEngine.m_pWorld; }

// A true result also proves that the glider, the world and its player glider exist; OnGliderBoom
// uses the world untested on that ground.
bool IsPlayer(CGameObj* glider) {
    CWorld* world = World();
    return glider && world && world->GetPlayerGlider() && static_cast<CGameObj*>(world->GetPlayerGlider()) == glider;
}

// Gives -1 without a world, which callers comparing with 1 take as not first.
int PlayerPlace() {
    CWorld* world = World();
    return world ? world->GetMechPosition(world->GetPlayerGlider()) : -1;
}

// One entry of the current track's result table (28 bytes, as the set-up stores it).
struct SCurLapEntry {
    char szName[15];
    std::uint8_t bDestroyed;
    std::int32_t iPlace;
    std::int32_t iValue;
    float fTime;
};
// UpdateResults copies whole entries over SLapRecord byte by byte, so the sizes must agree: 15 + 1
// + 4 + 4 + 4 = 28.
static_assert(sizeof(SCurLapEntry) == sizeof(SLapRecord), "result entries are 28 bytes");

// Sets the stage time to 13 once the race is in its finish stage and no mech is still unfinished.
// A single unfinished mech leaves the time alone.
void AllFinishedCheck(CGameObj* glider) {
    CWorld* world = World();
    CMWorld* glue = GetRaceWorld();
    if (!world || !glue || IsPlayer(glider) || glue->m_iStage != CMWorld::kStageFinish) return;
    for (CMech* mech : world->GetMechs())
        if (!mech->finished) return;
    glue->SetStageTime(13.0f);
}

}  // namespace

// Expands only %s and %%, so a stray conversion such as %d in a database text stays text and never
// looks for an argument. Null names count as empty, and a third %s is copied as it stands. With
// "%s > %s", "Ann" and "Bob" the result is "Ann > Bob".
std::string FormatKillNotice(const char* format, const char* first, const char* second) {
    std::string out;
    const char* names[2] = {first ? first : "", second ? second : ""};
    int used = 0;
    for (const char* p = format ? format : ""; *p && out.size() < 31; ++p) {
        if (p[0] == '%' && p[1] == 's' && used < 2) {
            out += names[used++];
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else {
            out += *p;  // any other conversion stays text
        }
    }
    // The loop tests the length only before each step, so a name added whole can overshoot: two
    // names of 20 characters with a space between make 41, cut here to 31.
    if (out.size() > 31) out.resize(31);
    return out;
}

// Moves the point by the velocity taken as one displacement, bouncing off walls, then brings it
// down to the surface below and lifts it clear of the terrain. Both callbacks may be empty; their
// steps are then skipped. At most four stretches are tried, and what is left after a fourth hit is
// dropped.
D3DXVECTOR3 DeathCameraPoint(const D3DXVECTOR3& position, D3DXVECTOR3 v, const RayFirstHit& ray,
                             const std::function<float(const D3DXVECTOR3&)>& groundHeight) {
    D3DXVECTOR3 p = position, hit, n;
    for (int i = 0; i < 4; ++i) {
        // A zero vector is neither divided by its length nor cast as a ray; the point stays put
        // and the loop ends.
        const float length = D3DXVec3Length(&v);
        D3DXVECTOR3 dir = v;
        if (length > 0.0f) dir /= length;
        if (ray && length > 0.0f && ray(p, dir, length, &hit, &n)) {
            // r is the part of the displacement left beyond the hit; mirroring it needs a unit
            // normal. From the origin with v = (10, 0, 0), a hit at (4, 0, 0) and n = (-1, 0, 0),
            // r is (6, 0, 0), v becomes (-6, 0, 0) and p (1.9, 0, 0). A free second stretch ends
            // at x = -4.1.
            const D3DXVECTOR3 r = v - (hit - p);
            v = r - 2.0f * D3DXVec3Dot(&r, &n) * n;  // a reflection: away from the wall
            p = hit + 2.1f * n;
        } else {
            p += v;
            break;
        }
    }
    // Looks for a surface up to 1500 units down, starting one unit below the point, and settles
    // two units off it along its normal. Without a hit the point keeps its height.
    if (ray && ray(p - D3DXVECTOR3(0.0f, 0.0f, 1.0f), D3DXVECTOR3(0.0f, 0.0f, -1.0f), 1500.0f, &hit, &n)) p = hit + 2.0f * n;
    // Must come before the ground test: a comparison with NaN is false, so a broken point would
    // pass through it unchanged.
    if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) p = position;
    if (groundHeight) {
        // Two units over the ground left the camera's near plane (2 units out) in the slope it
        // looks down at, and the drawn terrain rises over the exact heights between its points:
        // the player saw the landscape from below. The camera keeps clear of the ground about it.
        constexpr float kClearance = 8.0f, kAround = 6.0f;
        float ground = groundHeight(p);
        for (const D3DXVECTOR3& d : {D3DXVECTOR3(kAround, 0, 0), D3DXVECTOR3(-kAround, 0, 0), D3DXVECTOR3(0, kAround, 0),
                                     D3DXVECTOR3(0, -kAround, 0)})
            ground = std::max(ground, groundHeight(p + d));
        // Only ever raises the point. With ground 10 below it and 13 as the highest of the four
        // samples around, a z of 15 becomes 21.
        if (p.z < ground + kClearance) p.z = ground + kClearance;
    }
    return p;
}

// The player's finish is handled in OnFinishLap, which also records the result; here the other
// gliders only refresh the table and may complete the field.
void CXqAppEvent::OnGliderFinish(CGameObj* glider) {
    if (IsPlayer(glider)) return;
    UpdateResults();
    AllFinishedCheck(glider);
}

void CXqAppEvent::OnPlayerDamage(float value, float, float, int code, float hull) {
    XTRY
    IRaceHooks& hooks = GetRaceHooks();
    hooks.AddDamage(value);
    // Damage with code 6 is still added above, but gives no feedback effect.
    if (code != 6) hooks.PlayFeedback("Hit");
    if (hull != 0.0f) hooks.PlaySound("SND_C_HULL_DAMAGE");
    XCATCH("CXqAppEvent::OnPlayerDamage")
}

// Callers set m_bWon first, because the totals read it here. Without a player mech or a tournament
// nothing is recorded. All changes go to a copy, so the mech's own block keeps its raw values.
void CXqAppEvent::RecordRaceResult(bool completed) {
    XTRY
    CWorld* world = World();
    CMech* player = world ? world->GetPlayerMech() : nullptr;
    CTournament* tour = GetTournament();
    if (!player || !tour) return;
    // 1. The player's mech counted the race; its block is completed and copied. s15 is the
    //    number of mechs. s7 counts the mech's deaths and the record tables read it so: the
    //    block holds no prize, so no place factor scales any of it.
    SMechStat stat = player->stat;
    stat.s15 = static_cast<std::int32_t>(world->GetMechs().size());
    CalcScore(stat);
    // The factor is 1/3.6, so 180 becomes 50. It is applied after CalcScore, which gets the
    // unscaled values, and before the block is stored, so the last race, totals, track statistics
    // and record tables all get the scaled ones.
    stat.s3 *= 0.2777778f;
    stat.s4 *= 0.2777778f;
    // 2.
    tour->m_LastRace = stat;
    // 3.
    if (tour->m_iRaceMode == 0) CTournament::AddToTotals(tour->m_Totals, stat, tour->m_bWon != 0);
    // 4.
    tour->AddStat(tour->m_CurrentTrack, stat, tour->m_CurrentConfig, player->displayName.szID);
    // 5.
    if (tour->m_iQuickPerMech == 0 && completed) {
        if (IRecords* records = CreateInterfaceAs<IRecords>(g_iSlot_IRecords)) {
            // Stays zero when the current profile index is out of range; the record is added all
            // the same.
            std::uint8_t guid[16] = {};
            std::vector<CGameAccaunt>& profiles = GetAccaunts();
            if (tour->m_iCurrentProfile >= 0 && tour->m_iCurrentProfile < static_cast<int>(profiles.size()))
                std::memcpy(guid, &profiles[tour->m_iCurrentProfile].m_Guid, sizeof(guid));
            records->AddRaceRecord(tour->m_CurrentTrack, stat, tour->m_CurrentConfig, player->displayName.szID, guid);
            delete records;
        }
    }
    XCATCH("CXqAppEvent::RecordRaceResult")
}

void CXqAppEvent::OnFinishLap(bool completed) {
    XTRY
    CTournament* tour = GetTournament();
    const int place = PlayerPlace();
    const bool won = completed && place == 1;
    // Has to precede RecordRaceResult, which passes this flag on to the championship totals.
    if (tour) tour->m_bWon = won ? 1 : 0;
    RecordRaceResult(completed);
    GetRaceExitRequest().iCode = place == 1 ? 4 : 8;
    if (tour) tour->OnFinishLap(place == 1);
    // AllFinishedCheck acts only in this stage, so other gliders finishing before the player never
    // set its time.
    if (CMWorld* glue = GetRaceWorld()) glue->SetRaceStage(CMWorld::kStageFinish);
    UpdateResults();
    CWorld* world = World();
    AllFinishedCheck(world ? world->GetPlayerGlider() : nullptr);
    XCATCH("CXqAppEvent::OnFinishLap()")
}

void CXqAppEvent::OnNewLap(CGameObj* glider) {
    XTRY
    if (IsPlayer(glider)) {
        if (CMWorld* glue = GetRaceWorld()) glue->ShowLapMessage();
        // The gate flags follow the player's lap, so laps of other gliders must leave them alone.
        if (CTournament* tour = GetTournament())
            for (SCheckpointGate& g : tour->m_Gates) g.bMissed = g.bPassed = 0;
    }
    // The cast gives null for a null object or one that is no glider, and the rest then does
    // nothing.
    auto* lapped = dynamic_cast<IGliderObj*>(glider);
    CMech* mech = lapped ? lapped->GetMech() : nullptr;
    // Done for every glider, not just the player's: the equipment takes the record id of its
    // present glider, or 0 when it has none.
    if (CMechEqp* eqp = mech ? mech->GetMechEqp() : nullptr)
        eqp->gliderRecord = eqp->glider ? eqp->glider->recordId.iID : 0;
    XCATCH("CXqAppEvent::OnNewLap")
}

// Ends the race only when the player's glider dies with no lives left. Exit code 2 doubles as a
// latch: once it is set, further kills return here.
void CXqAppEvent::OnGliderKill(CGameObj* glider, int cause) {
    XTRY
    CWorld* world = World();
    CMech* player = world ? world->GetPlayerMech() : nullptr;
    if (!IsPlayer(glider) || !player || player->lives > 0 || GetRaceExitRequest().iCode == 2) return;
    if (CTournament* tour = GetTournament()) tour->m_bWon = 0;
    if (CMWorld* glue = GetRaceWorld()) {
        glue->SetRaceStage(CMWorld::kStageGameOver);
        // For other causes the stage time stays as SetRaceStage left it, and no slow motion starts
        // here.
        if (cause == 11 || cause == 12) {
            glue->SetStageTime(5.0f);
            glue->StartSlowMotion(0.0f, 1.0f, 4.0f, 1.0f, 1.0f, 1.0f);
        }
    }
    // Set before recording, so the result of a lost race is written once. Passing false keeps it
    // out of the record tables, while the track statistics still get it.
    GetRaceExitRequest().iCode = 2;
    RecordRaceResult(false);
    XCATCH("CXqAppEvent::OnGliderKill")
}

void CXqAppEvent::OnGliderBoom(CGameObj* glider) {
    XTRY
    if (!IsPlayer(glider)) return;
    CWorld* world = World();
    IPhysEngine* physics = world->GetPhysEngine();
    // Without a body the velocity is zero, and the camera point starts from the glider's own
    // position.
    const D3DXVECTOR3 velocity = glider->body ? glider->body->GetVelocity() : D3DXVECTOR3(0, 0, 0);
    RayFirstHit ray;
    // Without physics the ray stays empty: the point moves straight along the velocity, and only
    // the terrain heights correct it.
    if (physics)
        ray = [physics, glider](const D3DXVECTOR3& from, const D3DXVECTOR3& dir, float length, D3DXVECTOR3* hit,
                                D3DXVECTOR3* normal) {
            return physics->RayCollisionFirst(from, dir, length, 2.0f, hit, normal, 0, nullptr, glider->body, -1, 0, 0);
        };
    const D3DXVECTOR3 p = DeathCameraPoint(glider->GetPosition(), velocity, ray, [](const D3DXVECTOR3& at) {
        return g_Location.GetExactHeight(at, true, false, nullptr);
    });
    IRaceHooks& hooks = GetRaceHooks();
    hooks.RestoreCameraMode(1);
    hooks.SetCameraMode(1);
    hooks.SetCameraMode(4);
    hooks.SetCameraPosition(p);
    CMWorld* glue = GetRaceWorld();
    // In the game-over stage OnGliderKill may have started its own slow motion, which these values
    // would overwrite.
    if (glue && hooks.SlowMotionEnabled() && glue->m_iStage != CMWorld::kStageGameOver) {
        glue->m_fSlowTarget = 0.2f;
        glue->m_fRampIn = 0.0f;
        glue->m_fHold = 1.0f;
        glue->m_fRampOut = 0.5f;
        glue->m_fSlowStart = 1.0f;
        glue->m_fSlowEnd = 1.0f;
        glue->m_fSlowElapsed = 0.0f;
    }
    XCATCH("CXqAppEvent::OnGliderBoom")
}

void CXqAppEvent::OnGliderRespawn(CGameObj* glider) {
    if (IsPlayer(glider)) GetRaceHooks().RestoreCameraMode(0);
}

void CXqAppEvent::OnGliderCollision(float force, CGameObj* glider) {
    if (!IsPlayer(glider)) return;
    // Both limits are exclusive: a force of 250 is heavy, exactly 200 is light, and 10 or less
    // gives nothing.
    if (force > 200.0f) GetRaceHooks().PlayFeedback("CollisionHeavy");
    else if (force > 10.0f) GetRaceHooks().PlayFeedback("CollisionLight");
}

void CXqAppEvent::OnExplosion(float) { GetRaceHooks().PlayFeedback("Explosion"); }

// Returns false when there is no script manager, otherwise what RunEvent returns.
bool CXqAppEvent::OnScriptEvent(const char* object, const char* event, const char* argument) {
    IScriptManager* scripts = GetScriptManager();
    return scripts && scripts->RunEvent(object, event, argument);
}

// Null means that the type has no message, and OnBonus then shows none. For type 5 a value of
// exactly 1.5 still gives the plain key, 2.0 the second one.
const char* BonusMessageKey(int type, float value) {
    switch (type) {
    case 1: return "BONUS_SHIELD";
    case 2: return "BONUS_HEAL";
    case 3: return "BONUS_DRIVE";
    case 4: return "BONUS_MULTIPLIER";
    case 5: return value > 1.5f ? "BONUS_ACCELERATOR_2" : "BONUS_ACCELERATOR";
    default: return nullptr;
    }
}

void CXqAppEvent::OnBonus(const char* key) {
    XTRY
    if (!key || !*key) return;
    auto* bonuses = dynamic_cast<CBonusManager*>(g_XqEngine.GetCategoryManager("Bonus"));
    SNameID id(key);
    const auto* r = bonuses ? static_cast<const SBonusRecord*>(bonuses->FindRecord(id)) : nullptr;
    if (!r) return;
    IRaceHooks& hooks = GetRaceHooks();
    CWorld* world = World();
    const int mode = hooks.GetCameraMode();
    // The pickup sound depends on the camera mode and a player glider; the message below is shown
    // in any mode.
    if (world && world->GetPlayerGlider() && (mode == 0 || mode == 1 || mode == 6))
        hooks.PlaySound(r->PickupSound.szID);
    if (const char* message = BonusMessageKey(r->Type, r->Value)) hooks.AddMessage(message, 3.0f, "SND_C_MESSAGE");
    XCATCH("CXqAppEvent::OnBonus")
}

void CXqAppEvent::OnMessage(const char* text) { GetRaceHooks().AddMessage(text ? text : "", 3.0f, "SND_C_MESSAGE"); }

void CXqAppEvent::OnRocketAttack() { GetRaceHooks().AddMessage("COCKPIT_ATTACK_ROCKET", 0.5f, "SND_C_MESSAGE"); }

// A missing killer counts as a self-kill, so the killer's name is read only when there is one. The
// kill text takes the killer first, then the victim. Without a text database the format is empty
// and an empty message is sent.
void CXqAppEvent::OnMechKill(CMech* victim, CMech* killer) {
    if (!victim) return;
    const bool self = !killer || killer == victim;
    CXAnsiString format;
    if (ITextDB* texts = GetTextDB()) texts->GetName(SNameID(self ? "COCKPIT_MECH_BOOM" : "COCKPIT_MECH_KILL"), format);
    const std::string text = self ? FormatKillNotice(format.c_str(), victim->displayName.szID, nullptr)
                                  : FormatKillNotice(format.c_str(), killer->displayName.szID, victim->displayName.szID);
    GetRaceHooks().AddMessage(text.c_str(), 2.0f, "SND_C_MESSAGE");
}

// Rebuilds the current track's table from the world's mechs on every call, so repeated calls add
// no duplicates. Without a track or a world the old table stays.
void CXqAppEvent::UpdateResults() {
    XTRY
    CTournament* tour = GetTournament();
    SStageTrack* track = tour ? tour->GetCurTrack() : nullptr;
    CWorld* world = World();
    if (!track || !world) return;
    track->lapRecords.clear();
    for (CMech* mech : world->GetMechs()) {
        SCurLapEntry e{};
        // The entry keeps a cut name; e{} left the rest zero, so it stays terminated.
        std::memcpy(e.szName, mech->displayName.szID, strnlen(mech->displayName.szID, sizeof(e.szName) - 1));
        IGliderObj* glider = mech->Object();
        e.iPlace = glider ? glider->GetPlace() : -1;
        e.iValue = mech->resultValue;
        e.fTime = mech->finished ? mech->raceTime : 0.0f;
        e.bDestroyed = mech->destroyed ? 1 : 0;
        SLapRecord record;
        // The two structs are separate types of one size, so the entry is moved as bytes, here and
        // back again in the search below.
        std::memcpy(&record, &e, sizeof(record));
        // Before the first placed entry with a greater place; unplaced ones go before every placed one.
        auto at = track->lapRecords.begin();
        // Keeps the table sorted as it grows, with equal places in mech order. Places arriving as
        // 2, -1, 1, 3 give 2; then -1, 2; then -1, 1, 2; then -1, 1, 2, 3.
        for (; at != track->lapRecords.end(); ++at) {
            SCurLapEntry other;
            std::memcpy(&other, &*at, sizeof(other));
            if (other.iPlace >= 0 && other.iPlace > e.iPlace) break;
        }
        track->lapRecords.insert(at, record);
    }
    XCATCH("AddChampionCurLap()")
}

// The race glue on a fake clock (the stage machine stepped with fixed frame times) and the
// race events: start sequence, weapons beeps, checkpoints, slow motion, the finish's 15-second
// rule, the overlay, kills and lap finishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "engine/LogCapture.h"
#include "engine/RaceExitRequest.h"
#include "game/MWorld.h"
#include "game/NetClientDP.h"
#include "game/XqNetClient2.h"
#include "game/RaceHooks.h"
#include "game/Tournament.h"
#include "game/XqAppEvent.h"
#include "game/XqEngine.h"
#include "objects/CameraObject.h"
#include "objects/MechStat.h"
#include "objects/NetStream.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "platform/dsound/DSound.h"
#include "tools/lib/SampleTrack.h"
#include "track/RoadEngine2.h"
#include "track/RoadUtils.h"

namespace {

class LapGlider : public IGliderObj {
public:
    int GetLap() override { return lap; }
    float GetRoadDistance() override { return distance; }
    void Respawn(int) override { ++respawns; }
    void Finish(float) override { ++finishes; }
    int lap = 1;
    float distance = 0.0f;
    int respawns = 0;
    int finishes = 0;
};

class RecordingHooks : public IRaceHooks {
public:
    void AddMessage(const char* text, float seconds, const char* sound) override {
        messages.push_back(std::string(text) + "/" + std::to_string(static_cast<int>(seconds * 10)) + "/" + sound);
    }
    void PlaySound(const char* key) override { sounds.push_back(key); }
    void PlayFeedback(const char* cue) override { sounds.push_back(std::string("ff:") + cue); }
    void StopMusic(float) override {}
    void PlayMusic(const char* key, float) override { sounds.push_back(std::string("music:") + key); }
    void SetCameraMode(int mode) override {
        IRaceHooks::SetCameraMode(mode);
        modes.push_back(mode);
    }
    void SetCameraPosition(const D3DXVECTOR3& p) override { camera = p; }
    bool IsExternalCamera() override { return external; }
    int ProfileViewMode() override { return viewMode; }
    bool SlowMotionEnabled() override { return false; }
    std::vector<std::string> messages, sounds;
    std::vector<int> modes;
    D3DXVECTOR3 camera{0, 0, 0};
    bool external = false;
    int viewMode = 1;
};

// The engine's world with the player and opponents, a recording stream, the sample road and
// a championship set-up; everything restored afterwards.
class RaceGlue : public ::testing::Test {
protected:
    void SetUp() override {
        m_SavedLinks = g_WorldLinks;
        SetRaceHooks(&hooks);
        stream.SetMode(kNetRecord);
        NRoadUtils::InitRoads(road, sampletrack::BuildRoadNodes());
        g_XqEngine.m_pStream = &stream;
        g_XqEngine.m_pRoadEngine = &road;
        g_XqEngine.m_pWorld = new CWorld();
        g_XqEngine.m_pEvents = &events;
        g_XqEngine.PublishLinks();
        world = g_XqEngine.m_pWorld;
        world->GetPlayerMech()->CreateMechEqp();
        world->GetPlayerMech()->GetMechEqp()->glider = &gliders[0];
        world->SetPlayerGlider(&gliders[0]);
        for (int i = 1; i < 5; ++i) {
            CMech* mech = new CMech();
            mech->CreateMechEqp();
            mech->GetMechEqp()->glider = &gliders[i];
            world->GetMechs().push_back(mech);
        }
        SetTournament(&tour);
        SetRaceWorld(&glue);
        GetRaceExitRequest() = SRaceExitRequest{};
    }
    void TearDown() override {
        for (CMech* mech : world->GetMechs())
            if (mech->GetMechEqp()) mech->GetMechEqp()->glider = nullptr;
        delete g_XqEngine.m_pWorld;
        g_XqEngine.m_pWorld = nullptr;
        g_XqEngine.m_pStream = nullptr;
        g_XqEngine.m_pRoadEngine = nullptr;
        g_XqEngine.m_pEvents = nullptr;
        g_WorldLinks = m_SavedLinks;
        SetRaceHooks(nullptr);
        SetTournament(nullptr);
        SetRaceWorld(nullptr);
        GetRaceExitRequest() = SRaceExitRequest{};
        g_fGameTimeScale = 1.0f;
    }
    CMech* Mech(int i) { return world->GetMechs()[i]; }
    // Steps the stage machine; returns the frames run.
    int Step(float seconds, float dt) {
        int n = 0;
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt, ++n) glue.RunRaceStage(dt);
        return n;
    }

    RecordingHooks hooks;
    CNetStream stream;
    CRoadEngine2 road;
    CXqAppEvent events;
    CTournament tour;
    CMWorld glue;
    CWorld* world = nullptr;
    LapGlider gliders[5];
    SWorldLinks m_SavedLinks;
};

TEST_F(RaceGlue, StartSequenceGivesCameraCountdownAndGo) {
    glue.SetRaceStage(CMWorld::kStageStart);
    world->m_fWorldTime = 33.0f;
    Step(12.05f, 0.1f);
    EXPECT_EQ(glue.m_iStage, CMWorld::kStageRace);
    EXPECT_EQ(hooks.messages, (std::vector<std::string>{
                                  "COCKPIT_START_5/9/SND_C_START_3", "COCKPIT_START_4/9/SND_C_START_3",
                                  "COCKPIT_START_3/9/SND_C_START_3", "COCKPIT_START_2/9/SND_C_START_2",
                                  "COCKPIT_START_1/9/SND_C_START_1", "COCKPIT_START_GO/30/SND_C_START_GO"}));
    // The profile's view mode picks the cockpit camera at 5 s, once.
    EXPECT_EQ(hooks.modes, std::vector<int>{1});
    EXPECT_EQ(world->m_fWorldTime, 0.0f);
    EXPECT_FLOAT_EQ(world->m_fCountdown, 1e-10f);
}

// The fly-in comes from 200 units ahead of the glider along its forward row, 10 up, and
// swings out along its side row; a glider turned a quarter about Z shows rows from columns.
TEST_F(RaceGlue, StartFlyInFollowsTheGlidersForwardAndSideRows) {
    D3DXMATRIX& m = gliders[0].transform.matrix;
    D3DXMatrixIdentity(&m);
    m._11 = 0.0f, m._12 = 1.0f;   // side: +Y
    m._21 = -1.0f, m._22 = 0.0f;  // forward: -X
    gliders[0].transform.SetPosition(D3DXVECTOR3(100, 50, 7));
    struct Case {
        float t;
        D3DXVECTOR3 camera;
    };
    // At 5 s the distance is 40 cos(pi/2) = 0 and the side offset 20 sin(pi/2) = 20.
    for (const Case& c : {Case{0.0f, {-100, 50, 17}}, Case{2.0f, {-20, 50, 17}}, Case{5.0f, {100, 70, 17}}}) {
        glue.SetRaceStage(CMWorld::kStageStart);
        glue.RunRaceStage(c.t);
        EXPECT_NEAR(hooks.camera.x, c.camera.x, 1e-3f) << c.t;
        EXPECT_NEAR(hooks.camera.y, c.camera.y, 1e-3f) << c.t;
        EXPECT_NEAR(hooks.camera.z, c.camera.z, 1e-3f) << c.t;
    }
}

TEST_F(RaceGlue, WeaponsBeepsBeforeTheMarkOnlyWithAnInternalCamera) {
    for (bool external : {false, true}) {
        hooks.external = external;
        hooks.sounds.clear();
        glue.m_bWeaponsAllowed = false;
        glue.m_fWeaponsCountdown = 0.0f;
        glue.SetRaceStage(CMWorld::kStageRace);
        std::vector<float> at;
        for (int i = 0; i < 90; ++i) {
            const size_t before = hooks.sounds.size();
            glue.RunRaceStage(0.125f);
            if (hooks.sounds.size() != before) at.push_back(glue.m_fStageTime);
        }
        if (external) {
            EXPECT_TRUE(at.empty());
            continue;
        }
        // 2.0, 1.5, 1.0 and 0.5 s before the mark, then at the mark.
        ASSERT_EQ(at.size(), 5u);
        const float expected[] = {8.125f, 8.625f, 9.125f, 9.625f, 10.125f};
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(at[i], expected[i], 1e-3f);
        EXPECT_TRUE(glue.m_bWeaponsAllowed);
    }
}

TEST_F(RaceGlue, CheckpointsAreJudgedOnceAndAMissRespawnsOneSecondLater) {
    glue.SetRaceStage(CMWorld::kStageRace);
    tour.m_iGateCount = 2;
    tour.m_Gates[0] = SCheckpointGate{0, 0, {}, {0, 0, 0}, 100.0f, 0.3f};
    tour.m_Gates[1] = SCheckpointGate{0, 0, {}, {1000, 0, 0}, 100.0f, 0.5f};
    struct Frame {
        float distance;
        const char* message;  // null: none this frame
    } const steps[] = {
        {0.29f, nullptr},                        // not come to the first gate yet
        {0.2995f, "COCKPIT_LAP_CHECKPOINT"},     // within 0.001 of it, inside the radius
        {0.4995f, nullptr},                      // near the second, outside: not yet missed
        {0.5f, "COCKPIT_LAP_CHECKPOINT_FAIL"},
        {0.6f, nullptr},                         // judged once
    };
    for (const Frame& s : steps) {
        hooks.messages.clear();
        gliders[0].distance = s.distance;
        glue.RunRaceStage(0.125f);
        if (s.message) {
            EXPECT_EQ(hooks.messages, std::vector<std::string>{std::string(s.message) + "/30/SND_C_MESSAGE"});
        }
        else EXPECT_TRUE(hooks.messages.empty()) << s.distance;
    }
    EXPECT_TRUE(tour.m_Gates[0].bPassed);
    EXPECT_TRUE(tour.m_Gates[1].bMissed);
    // The miss came at the fourth frame, whose time already counts; the respawn comes 1 s on.
    EXPECT_EQ(gliders[0].respawns, 0);
    Step(0.625f, 0.125f);
    EXPECT_EQ(gliders[0].respawns, 0);
    glue.RunRaceStage(0.125f);
    EXPECT_EQ(gliders[0].respawns, 1);
    EXPECT_FALSE(glue.m_bPenalty);
    // Outside a recorded race no gate is judged.
    stream.SetMode(kNetReplay);
    tour.m_Gates[0] = SCheckpointGate{0, 0, {}, {0, 0, 0}, 100.0f, 0.3f};
    gliders[0].distance = 0.31f;
    glue.RunRaceStage(0.1f);
    EXPECT_FALSE(tour.m_Gates[0].bPassed);
}

TEST_F(RaceGlue, SlowMotionEnvelopes) {
    struct Case {
        float target, rampIn, hold, rampOut;
        std::vector<std::pair<float, float>> elapsedFactor;  // elapsed before the frame -> factor
    } const cases[] = {
        // The finish: 0.1 within 0.01 s, held 4 s, back within 0.5 s.
        {0.1f, 0.01f, 4.0f, 0.5f, {{0.0f, 1.0f}, {0.005f, 0.55f}, {2.0f, 0.1f}, {4.26f, 0.55f}, {4.6f, 1.0f}}},
        // Game over by a fall: frozen within 1 s, 4 s frozen, 1 s back.
        {0.0f, 1.0f, 4.0f, 1.0f, {{0.5f, 0.5f}, {3.0f, 0.0f}, {5.5f, 0.5f}}},
    };
    for (const Case& c : cases)
        for (const auto& [elapsed, factor] : c.elapsedFactor) {
            glue.StartSlowMotion(c.target, c.rampIn, c.hold, c.rampOut, 1.0f, 1.0f);
            glue.m_fSlowElapsed = elapsed;
            float dt = 0.001f;
            glue.ApplySlowMotion(dt);
            EXPECT_NEAR(dt, 0.001f * factor, 1e-6f) << c.target << " at " << elapsed;
        }
    // The envelope runs on unscaled time and ends by itself.
    glue.StartSlowMotion(0.1f, 0.01f, 4.0f, 0.5f, 1.0f, 1.0f);
    float total = 0.0f;
    for (int i = 0; i < 460; ++i) {
        float dt = 0.01f;
        glue.ApplySlowMotion(dt);
        total += dt;
    }
    EXPECT_EQ(glue.m_fSlowTarget, 1.0f);
    EXPECT_NEAR(total, 0.01f * 0.55f + 3.99f * 0.1f + 0.5f * 0.55f + 0.1f, 0.02f);
    // A target of exactly 1 resets the game time scale.
    g_fGameTimeScale = 0.3f;
    glue.StartSlowMotion(1.0f, 0, 0, 0, 1, 1);
    EXPECT_EQ(g_fGameTimeScale, 1.0f);
}

TEST_F(RaceGlue, FinishFifteenSecondRulePlacesTheRest) {
    const float length = road.GetLength();
    ASSERT_GT(length, 0.0f);
    // The player finished first; two still racing, one destroyed, one that never moved.
    Mech(0)->finished = true;
    Mech(0)->raceTime = 100.0f;
    gliders[0].SetPlace(1);
    gliders[0].lap = 3;
    gliders[0].distance = 0.0f;
    gliders[1].lap = 2, gliders[1].distance = 0.25f;
    gliders[2].lap = 2, gliders[2].distance = 0.5f;
    gliders[3].lap = 2, gliders[3].distance = 0.9f;
    Mech(3)->destroyed = true;
    gliders[4].lap = 1, gliders[4].distance = 0.0f;
    glue.SetRaceStage(CMWorld::kStageFinish);
    Step(15.0f, 0.5f);
    EXPECT_FALSE(GetRaceExitRequest().bRequested);
    EXPECT_EQ(gliders[2].finishes, 0);
    glue.RunRaceStage(0.5f);
    EXPECT_TRUE(GetRaceExitRequest().bRequested);
    auto covered = [&](int i) { return (gliders[i].lap - 1 + gliders[i].distance) / 500.0f * length; };
    EXPECT_EQ(gliders[2].GetPlace(), 2);
    EXPECT_FLOAT_EQ(Mech(2)->raceTime, 100.0f + covered(0) - covered(2));
    EXPECT_EQ(gliders[1].GetPlace(), 3);
    EXPECT_EQ(gliders[3].GetPlace(), 4);  // the destroyed one after them
    EXPECT_FALSE(Mech(4)->finished);      // covered nothing: keeps its state
    // A live network race never uses the rule.
    stream.SetMode(kNetLive);
    GetRaceExitRequest() = SRaceExitRequest{};
    glue.SetRaceStage(CMWorld::kStageFinish);
    Step(20.0f, 0.5f);
    EXPECT_FALSE(GetRaceExitRequest().bRequested);
}

TEST_F(RaceGlue, OverlayAlphas) {
    struct Case {
        int stage;
        float t;
        bool live;
        float alpha;
    } const cases[] = {
        {0, 0.25f, false, 0.75f}, {0, 3.0f, false, 0.0f}, {0, 5.5f, false, 0.5f}, {0, 6.5f, false, 0.0f},
        {0, 6.5f, true, 0.5f},    {3, 4.0f, false, 0.0f}, {3, 7.5f, false, 0.5f}, {3, 20.0f, false, 1.0f},
        {4, 0.75f, false, 0.5f},  {4, 2.0f, false, 1.0f}, {1, 0.1f, false, 0.0f}, {2, 0.1f, false, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CMWorld::OverlayAlpha(c.stage, c.t, c.live), c.alpha) << c.stage << " " << c.t;
}

// A new lap: the player's brings the lap message and clears the gates; every glider's equipment
// takes the index of the glider record in use from the glider it carries, 0 without one.
TEST_F(RaceGlue, ANewLapRefreshesTheEquipmentsGliderRecord) {
    const struct {
        int mech;
        bool carries;
        int record;
        std::size_t messages;
    } cases[] = {{0, true, 3, 1}, {2, true, 5, 0}, {3, false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mech);
        hooks.messages.clear();
        tour.m_Gates[0] = SCheckpointGate{1, 1, {}, {0, 0, 0}, 100.0f, 0.3f};
        LapGlider& g = gliders[c.mech];
        g.SetMech(Mech(c.mech));
        g.recordId.iID = c.record;
        CMechEqp* eqp = Mech(c.mech)->GetMechEqp();
        if (!c.carries) eqp->glider = nullptr;
        eqp->gliderRecord = -7;
        events.OnNewLap(&g);
        EXPECT_EQ(eqp->gliderRecord, c.record);
        EXPECT_EQ(hooks.messages.size(), c.messages);
        EXPECT_EQ(tour.m_Gates[0].bPassed, c.mech == 0 ? 0 : 1);
    }
}

TEST_F(RaceGlue, KillsAndLapFinish) {
    // Lives left: nothing.
    Mech(0)->lives = 1;
    events.OnGliderKill(&gliders[0], 11);
    EXPECT_EQ(glue.m_iStage, CMWorld::kStageStart);
    // The last life: game over with the slowed fall, exit code 2; a second kill changes nothing.
    Mech(0)->lives = 0;
    events.OnGliderKill(&gliders[0], 11);
    EXPECT_EQ(glue.m_iStage, CMWorld::kStageGameOver);
    EXPECT_EQ(glue.m_fStageTime, 5.0f);
    EXPECT_EQ(GetRaceExitRequest().iCode, 2);
    glue.m_fStageTime = 7.0f;
    events.OnGliderKill(&gliders[0], 11);
    EXPECT_EQ(glue.m_fStageTime, 7.0f);

    // The result is the player's mech's own block, completed: the mech count, the score from
    // the block as counted, both speed values in metres a second; the deaths stay as counted
    // whatever the place, the completion or the lives left.
    struct Case {
        bool completed;
        int place;
        int lives;
        int exitCode;
    } const cases[] = {{false, 1, 3, 4}, {true, 1, 3, 4}, {true, 3, 3, 8}, {true, 2, 0, 8}, {true, 5, 3, 8}};
    for (const Case& c : cases) {
        tour.m_LastRace = SMechStat{};
        Mech(0)->stat = SMechStat{};
        Mech(0)->stat.s2 = 100.0f;
        Mech(0)->stat.s3 = 3600.0f;
        Mech(0)->stat.s4 = 36.0f;
        Mech(0)->stat.s7 = 1000;
        Mech(0)->lives = c.lives;
        gliders[0].SetPlace(c.place);
        glue.SetRaceStage(CMWorld::kStageRace);
        events.OnFinishLap(c.completed);
        EXPECT_EQ(tour.m_LastRace.s7, 1000) << c.completed << c.place << c.lives;
        EXPECT_FLOAT_EQ(tour.m_LastRace.s3, 1000.0f);
        EXPECT_FLOAT_EQ(tour.m_LastRace.s4, 10.0f);
        EXPECT_FLOAT_EQ(tour.m_LastRace.s14, 10.0f * 3600.0f / 100.0f - 0.5f * 1000.0f * 1000.0f + 4.0f * 36.0f);
        EXPECT_EQ(tour.m_LastRace.s15, 5);
        EXPECT_EQ(GetRaceExitRequest().iCode, c.exitCode);
        EXPECT_EQ(tour.m_bWon, c.completed && c.place == 1);
        EXPECT_EQ(glue.m_iStage, CMWorld::kStageFinish);
    }
}

TEST(RaceEvents, ABonusShowsTheMessageOfItsType) {
    const struct {
        int type;
        float value;
        const char* key;
    } cases[] = {{1, 0.0f, "BONUS_SHIELD"},      {2, 0.0f, "BONUS_HEAL"},          {3, 0.0f, "BONUS_DRIVE"},
                 {4, 2.0f, "BONUS_MULTIPLIER"},  {5, 1.5f, "BONUS_ACCELERATOR"},   {5, 1.51f, "BONUS_ACCELERATOR_2"},
                 {0, 0.0f, nullptr},             {6, 0.0f, nullptr}};
    for (const auto& c : cases) {
        const char* key = BonusMessageKey(c.type, c.value);
        if (!c.key) {
            EXPECT_EQ(key, nullptr) << c.type;
        }
        else EXPECT_STREQ(key, c.key) << c.type << " " << c.value;
    }
}

TEST(RaceEvents, KillNoticeFormatAndDeathCamera) {
    struct Case {
        const char* format;
        const char* expected;
    } const cases[] = {
        {"%s killed %s", "Ann killed Bob"},
        {"%s %s %s %d %x %n", "Ann Bob %s %d %x %n"},  // a third %s and other conversions stay text
        {"100%% %s", "100% Ann"},
        {"%s destroyed the very long pilot %s!", "Ann destroyed the very long pil"},  // cut at 31
    };
    for (const Case& c : cases) EXPECT_EQ(FormatKillNotice(c.format, "Ann", "Bob"), c.expected) << c.format;
    EXPECT_EQ(FormatKillNotice(nullptr, "Ann", "Bob"), "");

    // A wall at x = 10, met at half the velocity: the rest of the velocity is reflected away
    // from the wall (R - 2(R.N)N), the camera flies back 10 from the wall's 2.1 offset and then
    // drops onto the floor at z = 0.
    int rays = 0;
    RayFirstHit wall = [&](const D3DXVECTOR3& from, const D3DXVECTOR3& dir, float length, D3DXVECTOR3* hit,
                           D3DXVECTOR3* normal) {
        ++rays;
        if (dir.z < -0.5f) {
            *hit = D3DXVECTOR3(from.x, from.y, 0.0f);
            *normal = D3DXVECTOR3(0, 0, 1);
            return true;
        }
        if (dir.x > 0 && from.x + dir.x * length >= 10.0f) {
            *hit = D3DXVECTOR3(10.0f, from.y, from.z);
            *normal = D3DXVECTOR3(-1, 0, 0);
            return true;
        }
        return false;
    };
    D3DXVECTOR3 p = DeathCameraPoint(D3DXVECTOR3(0, 0, 50), D3DXVECTOR3(20, 0, 0), wall, nullptr);
    EXPECT_FLOAT_EQ(p.x, 10.0f - 2.1f - 10.0f);
    EXPECT_FLOAT_EQ(p.z, 2.0f);
    EXPECT_EQ(rays, 3);
    // A slanted hit keeps the velocity along the wall and turns the part into it away.
    RayFirstHit slanted = [&](const D3DXVECTOR3& from, const D3DXVECTOR3& dir, float length, D3DXVECTOR3* hit,
                              D3DXVECTOR3* normal) {
        if (dir.x <= 0 || from.x + dir.x * length < 10.0f) return false;
        *hit = from + dir * ((10.0f - from.x) / dir.x);
        *normal = D3DXVECTOR3(-1, 0, 0);
        return true;
    };
    p = DeathCameraPoint(D3DXVECTOR3(0, 0, 50), D3DXVECTOR3(20, 20, 0), slanted, nullptr);
    EXPECT_LT(p.x, 10.0f - 2.1f) << "the camera points away from the wall";
    EXPECT_FLOAT_EQ(p.y, 20.0f);
    // Four bounces at most: a ray that always hits ends after four and the drop.
    rays = 0;
    RayFirstHit always = [&](const D3DXVECTOR3& from, const D3DXVECTOR3&, float, D3DXVECTOR3* hit, D3DXVECTOR3* n) {
        ++rays;
        *hit = from;
        *n = D3DXVECTOR3(0, 0, 1);
        return true;
    };
    DeathCameraPoint(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), always, nullptr);
    EXPECT_EQ(rays, 5);
    // Not a number: back to the glider; high over the ground: left there.
    const float nan = std::nanf("");
    p = DeathCameraPoint(D3DXVECTOR3(1, 2, 30), D3DXVECTOR3(nan, 0, 0), nullptr, [](const D3DXVECTOR3&) { return 0.0f; });
    EXPECT_EQ(p, D3DXVECTOR3(1, 2, 30));
    // Below the ground, on it, or 2 over it at the foot of a slope (the wall's drop above): 8 over
    // the highest ground within 6 units, so that the near plane never reaches into the slope.
    const struct {
        float z, slope, want;
    } heights[] = {{3.0f, 0.0f, 18.0f}, {10.0f, 0.0f, 18.0f}, {12.0f, 0.0f, 18.0f}, {12.0f, 1.0f, 24.0f}, {40.0f, 1.0f, 40.0f}};
    for (const auto& c : heights) {
        const float slope = c.slope;
        p = DeathCameraPoint(D3DXVECTOR3(1, 2, c.z), D3DXVECTOR3(0, 0, 0), nullptr,
                             [slope](const D3DXVECTOR3& at) { return 10.0f + slope * (at.x - 1.0f); });
        EXPECT_FLOAT_EQ(p.z, c.want) << c.z << " " << c.slope;
    }
    // The wall's case over flat ground at 0: the drop's 2 units become 8.
    p = DeathCameraPoint(D3DXVECTOR3(0, 0, 50), D3DXVECTOR3(20, 0, 0), wall, [](const D3DXVECTOR3&) { return 0.0f; });
    EXPECT_FLOAT_EQ(p.z, 8.0f);
}

}  // namespace

namespace {

// The live race's client, its transport recording what goes out.
class NetRecordingTransport : public CNetClientDP {
public:
    bool Send(const SNetMsgHeader* message) override {
        sent.push_back(message->iID);
        if (message->iID == MSG_PLAYER_DATA) {
            SNetPlayerDataMsg m;
            std::memcpy(&m, message, sizeof(m));
            const std::int32_t state = m.data.iState;  // no reference into a packed record
            states.push_back(state);
        }
        return true;
    }
    std::vector<std::int32_t> sent, states;
};

class NetRaceGlue : public RaceGlue {
protected:
    void SetUp() override {
        RaceGlue::SetUp();
        stream.SetMode(kNetLive);
        client = CXqNetClient2::Create();
        transport = new NetRecordingTransport;
        client->AttachTransport(transport);
    }
    void TearDown() override {
        CXqNetClient2::Destroy();
        RaceGlue::TearDown();
    }
    void SetServerState(int state) {
        SNetGameData game = client->GetGameData();
        game.iServerState = state;
        client->SetGameData(game);
    }
    CXqNetClient2* client = nullptr;
    NetRecordingTransport* transport = nullptr;
};

}  // namespace

TEST_F(NetRaceGlue, StartHoldsAtSixUntilTheServerPlays) {
    glue.SetRaceStage(CMWorld::kStageStart);
    EXPECT_EQ(transport->sent, std::vector<std::int32_t>{MSG_OBJECT_DATA}) << "the state at the start goes out";
    SetServerState(kServerBegun);
    Step(8.0f, 0.1f);
    EXPECT_FLOAT_EQ(glue.m_fStageTime, 6.0f) << "held";
    EXPECT_GE(transport->states.size(), 15u) << "ready (6) goes out every frame while held";
    for (int s : transport->states) EXPECT_EQ(s, 6);
    EXPECT_EQ(hooks.messages.size(), 0u);
    SetServerState(kServerPlaying);
    glue.RunRaceStage(0.1f);
    EXPECT_FLOAT_EQ(glue.m_fStageTime, 7.0f) << "jumps on at once";
    EXPECT_EQ(hooks.messages, std::vector<std::string>{"COCKPIT_START_5/9/SND_C_START_3"});
    Step(5.1f, 0.1f);
    EXPECT_EQ(glue.m_iStage, CMWorld::kStageRace);
}

// A master cycling the server's state in the countdown: a start once on is never pulled back,
// and a server that never plays holds the line only for the hold's limit.
TEST_F(NetRaceGlue, TheStartHoldIsBoundedAndNeverComesBack) {
    glue.SetRaceStage(CMWorld::kStageStart);
    SetServerState(kServerBegun);
    Step(6.5f, 0.1f);
    SetServerState(kServerPlaying);
    glue.RunRaceStage(0.1f);
    EXPECT_FLOAT_EQ(glue.m_fStageTime, 7.0f);
    for (int i = 0; i < 30; ++i) {
        SetServerState(i % 2 ? kServerBegun : kServerReady);
        glue.RunRaceStage(0.2f);
    }
    EXPECT_EQ(glue.m_iStage, CMWorld::kStageRace) << "the countdown ran through the cycling";

    LogCapture log;
    glue.SetRaceStage(CMWorld::kStageStart);
    SetServerState(kServerBegun);
    Step(6.0f + CMWorld::kStartHoldLimit - 1.0f, 0.1f);
    EXPECT_FLOAT_EQ(glue.m_fStageTime, 6.0f) << "held within the limit";
    Step(2.0f, 0.1f);
    EXPECT_GT(glue.m_fStageTime, 7.0f) << "past the limit the race starts without the server";
    EXPECT_NE(log.Read().find("did not start the race within"), std::string::npos);
    Step(5.0f, 0.1f);
    EXPECT_EQ(glue.m_iStage, CMWorld::kStageRace);
}

// The player still racing leaves with this race's statistics, not the race before's, and no
// place to head the results with.
TEST_F(NetRaceGlue, SessionEndFinishesTheRaceOnce) {
    glue.SetRaceStage(CMWorld::kStageRace);
    tour.m_LastRace.s4 = 999.0f;  // the race before's top speed
    world->GetPlayerMech()->stat.s4 = 360.0f;
    const SNetMsgHeader end{MSG_SESSION_TERMINATED, 8};
    client->Receive(&end);
    EXPECT_EQ(glue.m_iStage, CMWorld::kStageRace) << "nothing changes on the transport's thread";
    glue.RunRaceStage(0.1f);
    EXPECT_EQ(glue.m_iStage, CMWorld::kStageFinish);
    EXPECT_TRUE(world->GetPlayerMech()->left);
    EXPECT_FLOAT_EQ(tour.m_LastRace.s4, 100.0f);
    glue.RunRaceStage(0.1f);
    EXPECT_EQ(glue.m_iStage, CMWorld::kStageFinish);
}

TEST_F(NetRaceGlue, SendsOnEveryFrameWithDataAndAtLeastEveryThird) {
    glue.SetRaceStage(CMWorld::kStageRace);
    transport->sent.clear();
    // Nothing arrives: frames 3, 6 and 9 send.
    for (int i = 0; i < 9; ++i) glue.Run(0.02f);
    EXPECT_EQ(std::count(transport->sent.begin(), transport->sent.end(), MSG_OBJECT_DATA), 3);
    // Data arrives before every frame: every frame answers.
    transport->sent.clear();
    std::vector<std::uint8_t> message(16 + 8, 0);
    const SNetObjectDataHead head{{MSG_OBJECT_DATA, 24}, 2, 8};  // player 2's frame, as the server stamps it
    std::memcpy(message.data(), &head, 16);
    const std::int32_t time[2] = {1, 0};
    std::memcpy(message.data() + 16, time, 8);
    for (int i = 0; i < 4; ++i) {
        client->Receive(reinterpret_cast<const SNetMsgHeader*>(message.data()));
        glue.Run(0.02f);
    }
    EXPECT_EQ(std::count(transport->sent.begin(), transport->sent.end(), MSG_OBJECT_DATA), 4);
}

namespace {

// The frame's step 16: the sound listener stands where the world's camera object stands.
TEST_F(RaceGlue, TheSoundListenerFollowsTheCamera) {
    platform::dsound::SetLoopbackOutput(true);
    auto sounds = std::make_unique<CSoundManager>();
    ASSERT_TRUE(sounds->InitSnd(SSoundFormat{}));
    CSoundManager* saved = g_pSoundManager;
    g_pSoundManager = sounds.get();
    auto* camera = new CCameraObject2();
    world->SetCamera(camera);
    camera->SetPosition(D3DXVECTOR3(120, -40, 75));
    glue.UpdateListener();
    EXPECT_FLOAT_EQ(sounds->GetListenerPosition().x, 120.0f);
    EXPECT_FLOAT_EQ(sounds->GetListenerPosition().z, 75.0f);
    world->SetCamera(nullptr);
    delete camera;
    glue.UpdateListener();  // no camera: the listener stays
    EXPECT_FLOAT_EQ(sounds->GetListenerPosition().y, -40.0f);
    g_pSoundManager = saved;
    sounds.reset();
    platform::dsound::SetLoopbackOutput(false);
}

}  // namespace

// The screens' hooks as the game fills them: choosing a track writes the set-up's current track
// and adds a quick-race entry for a track the stage lacks; the stage's tracks, laps and
// done flags reach track choice; the set-up's mode and configuration go both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "engine/Input.h"
#include "game/GameAccaunt.h"
#include "game/InputConfig.h"
#include "game/ScreenServicesGame.h"
#include "game/Tournament.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MechConfig.h"
#include "platform/WinTime.h"
#include "screens/ScreenServices.h"
#include "tests/game/PlayerFilesFixture.h"

namespace {

struct HookFixture {
    HookFixture() {
        saved = GetTournament();
        SetTournament(&tournament);
        InstallScreenServices();
    }
    ~HookFixture() {
        SetTournament(saved);
        g_ScreenServices = SScreenServices{};
    }
    CPlayerFilesFixture files;
    CTournament tournament;
    CTournament* saved;
};

TEST(ScreenServices, SelectingATrackWritesItAndAddsTheMissingQuickEntry) {
    HookFixture f;
    g_ScreenServices.pfnSetTournamentMode(1);
    EXPECT_EQ(f.tournament.m_iRaceMode, 1);
    ASSERT_TRUE(f.tournament.m_QuickStage.m_Tracks.empty());
    g_ScreenServices.pfnSelectTrack(SNameID("TRACK_02"));
    EXPECT_STREQ(f.tournament.m_CurrentTrack.GetText(), "TRACK_02");
    ASSERT_EQ(f.tournament.m_QuickStage.m_Tracks.size(), 1u);
    g_ScreenServices.pfnSelectTrack(SNameID("TRACK_02"));  // present: not added again
    EXPECT_EQ(f.tournament.m_QuickStage.m_Tracks.size(), 1u);
    // The glider choice's colour is the set-up's, which the race gives the player's glider.
    g_ScreenServices.pfnSetGliderColour(0xFF102030u);
    EXPECT_EQ(f.tournament.m_uGliderColour, 0xFF102030u);
    EXPECT_EQ(g_ScreenServices.pfnGetGliderColour(), 0xFF102030u);

    std::vector<SSetupTrack> tracks;
    SNameID caption;
    ASSERT_TRUE(g_ScreenServices.pfnGetStageTracks(tracks, caption));
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_STREQ(tracks[0].id.GetText(), "TRACK_02");
    EXPECT_EQ(tracks[0].iLaps, 3);
    EXPECT_FALSE(tracks[0].bDone);
    EXPECT_STREQ(caption.GetText(), "INT_MAP_QUICK_RACE");

    g_ScreenServices.pfnSetSetupConfig(SNameID("CFG_7"));
    EXPECT_STREQ(g_ScreenServices.pfnGetSetupConfig().GetText(), "CFG_7");
}

TEST(ScreenServices, OpponentStarsAreItsLevelAndTheFifthLeagueMarksTheClan) {
    // Stars taken from the glider's league showed a level-3 driver on a league-1 glider with one
    // star, and a glider of no league (0) left its opponent without any.
    HookFixture f;
    CMechConfigManager configs;
    CMechConfigManager* savedConfigs = g_EquipmentLinks.pConfigs;
    g_EquipmentLinks.pConfigs = &configs;
    const struct {
        const char* config;
        int league, level, stars;
        bool clan;
    } cases[] = {{"CFG_L1", 1, 3, 3, false}, {"CFG_ANY", 0, 2, 2, false}, {"CFG_CLAN", 5, 1, 1, true}};
    g_ScreenServices.pfnSetTournamentMode(0);
    f.tournament.AddStage(SNameID("STAGE_1"), "Stage 1");
    SStageTrack entry{};
    entry.idTrack = SNameID("TRACK_02");
    f.tournament.m_Stages.back().m_Tracks.push_back(entry);
    for (const auto& c : cases) {
        SNameID id(c.config);
        ASSERT_TRUE(configs.AddRecord(id, true));
        configs.GetConfigByIndex(configs.FindID(id))->League = c.league;
        f.tournament.AddEnemy(SNameID("TRACK_02"), SNameID("UNIT_A"), SNameID("GL_A"), c.level, id);
    }
    std::vector<SSetupTrack> tracks;
    SNameID caption;
    const bool got = g_ScreenServices.pfnGetStageTracks(tracks, caption);
    g_EquipmentLinks.pConfigs = savedConfigs;
    ASSERT_TRUE(got);
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].opponents.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(tracks[0].opponents[k].iStars, cases[k].stars) << cases[k].config;
        EXPECT_EQ(tracks[0].opponents[k].bClan, cases[k].clan) << cases[k].config;
    }
}

TEST(ScreenServices, ChampionshipStageOutOfRangeOffersNothing) {
    HookFixture f;
    g_ScreenServices.pfnSetTournamentMode(0);
    f.tournament.m_iCurrentStage = 4;
    std::vector<SSetupTrack> tracks;
    SNameID caption;
    EXPECT_FALSE(g_ScreenServices.pfnGetStageTracks(tracks, caption));
    EXPECT_TRUE(tracks.empty());
}

}  // namespace

namespace {

// A race's statistics into the profile's record: best speed kept at its maximum, the average
// speed halved with the race's, kills and the truncated score added, a win or a defeat.
TEST(ScreenServices, ARaceAddsToTheProfilesRecord) {
    struct Case {
        float bestBefore, averageBefore;
        float maxSpeed, distance, raceTime, score;
        int place;
        float best, average;
        int wins, defeats;
    } const cases[] = {
        {50, 0, 60, 1000, 100, 10.7f, 1, 60, 10, 1, 0},  // no average yet: the race's
        {70, 20, 60, 1000, 100, 10.7f, 2, 70, 15, 0, 1},  // (10 + 20) / 2
        {70, 20, 60, 1000, 0, 10.7f, 3, 70, 20, 0, 1},    // no race time: unchanged
    };
    for (const Case& c : cases) {
        CGameAccaunt p;
        p.m_Best.fValue3 = c.bestBefore;
        p.m_Best.fValue4 = c.averageBefore;
        p.m_Best.iValue0 = 5;
        p.m_Best.iValue1 = 2;
        SFinishStat s;
        s.fMaxSpeed = c.maxSpeed;
        s.fDistance = c.distance;
        s.fRaceTime = c.raceTime;
        s.fScore = c.score;
        s.iKills = 3;
        AddRaceToProfile(p, s, c.place);
        EXPECT_FLOAT_EQ(p.m_Best.fValue3, c.best) << c.place;
        EXPECT_FLOAT_EQ(p.m_Best.fValue4, c.average) << c.place;
        EXPECT_EQ(p.m_Best.iValue0, 15) << c.place;
        EXPECT_EQ(p.m_Best.iValue1, 5) << c.place;
        EXPECT_EQ(p.m_Best.iValue2, c.wins) << c.place;
        EXPECT_EQ(p.m_Best.iValue5, c.defeats) << c.place;
        EXPECT_NE(p.m_SecondDate.iYear, 0) << "last played";
    }
}

// The finish screens' racers come from the set-up's result table of the current track.
TEST(ScreenServices, RacersComeFromTheCurrentTracksResultTable) {
    HookFixture f;
    g_ScreenServices.pfnSetTournamentMode(1);
    g_ScreenServices.pfnSelectTrack(SNameID("TRACK_02"));
    SStageTrack* track = f.tournament.GetCurTrack();
    ASSERT_NE(track, nullptr);
    std::vector<SFinishResult> out;
    // A table the race left empty (a game over) gives no racers, and the screens hide the list.
    EXPECT_TRUE(g_ScreenServices.pfnGetResults(out));
    EXPECT_TRUE(out.empty());
    auto entry = [](const char* name, bool destroyed, std::int32_t place, float time) {
        SLapRecord r{};
        std::memcpy(r.bytes, name, std::strlen(name));
        r.bytes[15] = destroyed ? 1 : 0;
        std::memcpy(r.bytes + 16, &place, 4);
        std::memcpy(r.bytes + 24, &time, 4);
        return r;
    };
    track->lapRecords = {entry("Ann", false, 1, 61.5f), entry("Bob", true, -1, 0.0f)};
    ASSERT_TRUE(g_ScreenServices.pfnGetResults(out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].sName, "Ann");
    EXPECT_EQ(out[0].iPlace, 1);
    EXPECT_FLOAT_EQ(out[0].fTime, 61.5f);
    EXPECT_FALSE(out[0].bKilled);
    EXPECT_EQ(out[1].sName, "Bob");
    EXPECT_EQ(out[1].iPlace, 0);
    EXPECT_TRUE(out[1].bKilled);
}

// The finish and replay screens hide after five idle seconds: the game's hooks read the input's
// control idle time (on the platform clock) and fill its watched keys from the bindings of the
// current scheme, the view keys and Print Screen, each once.
TEST(ScreenServices, IdleHooksFollowTheInputAndWatchTheBindingsKeys) {
    HookFixture f;
    platform::FakeClock clock;
    clock.AdvanceSeconds(1.0);
    platform::SetClock(&clock);
    CInput input;
    IInput* savedInput = g_pInput;
    g_pInput = &input;
    const int scheme = g_InputConfig.m_iControlType;
    const int actions[3] = {IA_CHANGEAMMO, IA_SELECT, IA_CRUISE};
    int saved[3][2];
    const int keys[3][2] = {{30, 0}, {31, 48}, {46, 30}};  // 0: none; 30 twice
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 2; ++k) {
            saved[a][k] = g_InputConfig.GetKey(scheme, actions[a], k != 0);
            g_InputConfig.SetKey(scheme, actions[a], k != 0, keys[a][k]);
        }

    g_ScreenServices.pfnAddSleepingControls();
    g_ScreenServices.pfnAddSleepingControls();  // a second screen adds nothing new
    std::vector<int> watched;
    for (int i = 0; i < input.m_WatchedControls.GetCount(); ++i) watched.push_back(input.m_WatchedControls[i]);
    EXPECT_EQ(watched, (std::vector<int>{30, 31, 46, 48, 59, 60, 61, 183}));

    input.Update();
    clock.AdvanceSeconds(4.0);
    input.Update();
    EXPECT_FLOAT_EQ(g_ScreenServices.pfnIdleTime(), 4.0f);
    clock.AdvanceSeconds(1.5);
    input.Update();
    EXPECT_FLOAT_EQ(g_ScreenServices.pfnIdleTime(), 5.5f);

    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 2; ++k) g_InputConfig.SetKey(scheme, actions[a], k != 0, saved[a][k]);
    g_pInput = savedInput;
    platform::SetClock(nullptr);
}

// The track panel's statistics are the set-up's best values of the track, which a race adds.
TEST(ScreenServices, TrackStatisticsAreTheBestValuesARaceAdded) {
    HookFixture f;
    SMechStat race{};
    race.s0 = 61.0f;      // best lap
    race.s2 = 200.0f;     // race time
    race.s3 = 20000.0f;   // distance: average speed 100
    race.s4 = 150.0f;     // maximum speed
    race.s5 = 3;          // kills
    race.s6 = 2;          // knocked out
    race.s8 = 10;         // shots
    race.s9 = 4;          // hits: 40 %
    race.s14 = 1234.0f;   // score
    SNameID track("TRACK_02");
    f.tournament.AddStat(track, race, SNameID("CFG_1"), "Vela");
    float v[7] = {};
    ASSERT_TRUE(g_ScreenServices.pfnGetTrackStat(SNameID("TRACK_02"), v));
    const float expected[7] = {61.0f, 150.0f, 100.0f, 3.0f, 2.0f, 1234.0f, 40.0f};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(v[i], expected[i]) << "row " << i;
}

}  // namespace

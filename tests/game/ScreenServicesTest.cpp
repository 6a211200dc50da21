// The screens' hooks as the game fills them: choosing a track writes the set-up's current track
// and adds a quick-race entry for a track the stage lacks; the stage's tracks, laps and
// done flags reach track choice; the set-up's mode and configuration go both ways.
#include <gtest/gtest.h>

#include <cstring>

#include "game/GameAccaunt.h"
#include "game/ScreenServicesGame.h"
#include "game/Tournament.h"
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
    auto entry = [](const char* name, bool destroyed, std::int32_t place, float time) {
        SLapRecord r{};
        std::memcpy(r.bytes, name, std::strlen(name));
        r.bytes[15] = destroyed ? 1 : 0;
        std::memcpy(r.bytes + 16, &place, 4);
        std::memcpy(r.bytes + 24, &time, 4);
        return r;
    };
    track->lapRecords = {entry("Ann", false, 1, 61.5f), entry("Bob", true, -1, 0.0f)};
    std::vector<SFinishResult> out;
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

}  // namespace

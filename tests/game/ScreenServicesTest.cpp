// The screens' hooks as the game fills them: choosing a track writes the set-up's current track
// and adds a quick-race entry for a track the stage lacks; the stage's tracks, laps and
// done flags reach track choice; the set-up's mode and configuration go both ways.
#include <gtest/gtest.h>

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

// Track and glider choice through the real set-up dialog over a fake championship set-up:
// selection rules, carousel moves writing the set-up, opponents, glider clicks and Select
// resolving by model, the walk track -> glider -> Back -> glider -> Start in one dialog, and
// rating maxima that would divide by zero.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "screens/GliderSelectScreen.h"
#include "screens/RoadSelectScreen.h"
#include "tests/screens/ScreenTestKit.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Carousel.h"
#include "ui/widgets/InfoPanels.h"
#include "ui/widgets/ListItems.h"
#include "ui/widgets/ScrollList.h"
#include "ui/widgets/ValueWidgets.h"

namespace {

using screentest::ScreenFixture;

// Stands in for the championship set-up in memory. Tests fill it before a dialog opens, the
// screens reach it through the hooks set by Install, and the tests then read back what was
// written.
struct FakeSetup {
    int mode = 0;
    std::vector<SSetupTrack> tracks;
    bool hasStage = true;
    std::string current;
    std::vector<std::string> selected;  // every track the screen chose, in order
    int stageStarts = 0;
    std::vector<SNameID> configs;
    // Kept apart because the screen treats them differently: a replacement made on entry goes to
    // the first only, a choice by the player to both.
    std::string setupConfig, profileConfig;
    std::uint32_t colour = 0xFF004FAE;
    // One level for each of the five ratings, with the same index as fRating and fMax in the
    // views.
    int mods[5] = {0, 0, 0, 0, 0};
    std::vector<std::pair<std::string, SGliderConfigView>> views;
};
// The hooks are plain function pointers and cannot capture anything, so their lambdas find the
// current set-up through this global.
FakeSetup* g_Setup = nullptr;

SSetupTrack Track(const char* id, bool done, int laps = 3) {
    SSetupTrack t;
    t.id = SNameID(id);
    t.bDone = done;
    t.iLaps = laps;
    return t;
}

// Builds the view of one configuration. Two configurations given the same model count as one
// glider with different set-ups, which the Select test relies on.
SGliderConfigView View(const char* name, const char* model, float strength = 50, float strengthMax = 100) {
    SGliderConfigView v;
    v.sName = name;
    v.model = SNameID(model);
    v.gliderId = SNameID(model);
    // Rating 2 gets its own range because it is counted from 500 upward; the other ratings use 50
    // of 100. Rating 0 is overwritten afterwards with the arguments.
    for (int a = 0; a < 5; ++a) v.fRating[a] = a == 2 ? 700.0f : 50.0f, v.fMax[a] = a == 2 ? 900.0f : 100.0f;
    v.fRating[0] = strength;
    v.fMax[0] = strengthMax;
    return v;
}

// Points the global and the service hooks at the given set-up. It must run before a screen opens,
// and the set-up must outlive that screen.
void Install(FakeSetup& s) {
    g_Setup = &s;
    static int (*mode)() = [] { return g_Setup->mode; };
    g_pfnTournamentMode = mode;
    auto& h = g_ScreenServices;
    h.pfnGetStageTracks = [](std::vector<SSetupTrack>& out, SNameID& caption) {
        out = g_Setup->tracks;
        caption = SNameID("STAGE_1");
        return g_Setup->hasStage;
    };
    h.pfnGetCurrentTrack = [] { return SNameID(g_Setup->current.c_str()); };
    // Sets the current track and also records the call, so a test can see repeated writes of the
    // same track.
    h.pfnSelectTrack = [](const SNameID& id) {
        g_Setup->current = id.GetText();
        g_Setup->selected.push_back(id.GetText());
    };
    h.pfnRunStageStart = [] { ++g_Setup->stageStarts; };
    h.pfnGetStageConfigs = [](std::vector<SNameID>& out) {
        out = g_Setup->configs;
        return true;
    };
    h.pfnGetSetupConfig = [] { return SNameID(g_Setup->setupConfig.c_str()); };
    h.pfnSetSetupConfig = [](const SNameID& id) { g_Setup->setupConfig = id.GetText(); };
    h.pfnSetProfileConfig = [](const SNameID& id) { g_Setup->profileConfig = id.GetText(); };
    h.pfnGetGliderColour = [] { return g_Setup->colour; };
    h.pfnSetGliderColour = [](std::uint32_t c) { g_Setup->colour = c; };
    h.pfnModLevel = [](int a) { return g_Setup->mods[a]; };
    // Returns false for a name without a view and leaves the output untouched.
    h.pfnGetGliderConfig = [](const SNameID& id, SGliderConfigView& out) {
        for (const auto& [name, view] : g_Setup->views)
            if (name == id.GetText()) {
                out = view;
                return true;
            }
        return false;
    };
}

struct SetupFixture : ScreenFixture {
    SetupFixture(int w = 1024, int h = 768) : ScreenFixture(1.0f / 60, w, h) {
        Install(setup);
        // The last index is static and outlives a screen, so it is reset or one test would
        // influence the next.
        CRoadSelectScreen::s_iLastIndex = -1;
        // The first track is done, so the second is the first one left to race; its five laps
        // differ from the default of three.
        setup.tracks = {Track("TRACK_01", true), Track("TRACK_02", false, 5), Track("TRACK_03", false)};
        setup.tracks[1].opponents = {{SNameID("BOT_A"), SNameID("CFG_B"), false, 2},
                                     {SNameID("BOT_B"), SNameID("CFG_A"), true, 1}};
        // CFG_A and CFG_C share a model, and CFG_X, stored further down, is not on offer at all.
        setup.configs = {SNameID("CFG_A"), SNameID("CFG_B"), SNameID("CFG_C")};
        setup.views = {{"CFG_A", View("Arrow", "MOD_ARROW")}, {"CFG_B", View("Bolt", "MOD_BOLT")},
                       {"CFG_C", View("Arrow II", "MOD_ARROW")}};
        setup.setupConfig = "CFG_X";
        setup.profileConfig = "CFG_X";
    }
    // Removes the hook, since it reads the set-up that is about to be destroyed with the fixture.
    ~SetupFixture() { g_pfnTournamentMode = nullptr; }
    // Gives null when another kind of screen is showing, so a test must know which one is open.
    CRoadSelectScreenChamp* Road() { return dynamic_cast<CRoadSelectScreenChamp*>(Screen()); }
    CGliderSelectScreen* Glider() { return dynamic_cast<CGliderSelectScreen*>(Screen()); }
    FakeSetup setup;
};

TEST(TrackChoice, SelectsTheFirstTrackToRaceThenTheSetupsOwn) {
    const struct {
        std::vector<bool> done;
        const char* current;
        int selected;
    } rows[] = {{{true, false, false}, "", 1},          {{true, false, false}, "TRACK_03", 2},
                {{true, false, false}, "TRACK_01", 1},  // done: not reselected in a championship
                {{true, true, true}, "TRACK_02", 0},    {{true, true, false}, "TRACK_02", 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.current);
        SetupFixture f;
        for (int i = 0; i < 3; ++i) f.setup.tracks[i].bDone = r.done[i];
        f.setup.current = r.current;
        f.Open("IGUID_CRoadSelectScreenChampUI");
        // The set-up's own track wins if it is still to be raced; otherwise the first open track
        // is taken, and index 0 when all are done.
        EXPECT_EQ(f.Road()->m_pCarousel->GetCurSelect(), r.selected);
        // The screen must also have written its selection back, including where it differs from
        // the stored track.
        EXPECT_EQ(f.setup.current, f.setup.tracks[r.selected].id.GetText());
    }
}

TEST(TrackChoice, MovesWriteTheTrackOncePerIndexAndEnterGoesOn) {
    SetupFixture f;
    f.texts.Add("INT_MAP_LAPS", "Laps");
    f.texts.Add("TRACK_02", "Canyon", "A dry canyon");
    f.Open("IGUID_CRoadSelectScreenChampUI");
    CRoadSelectScreenChamp* s = f.Road();
    EXPECT_EQ(f.setup.stageStarts, 1);
    EXPECT_STREQ(s->m_TrackName.c_str(), "Canyon");
    EXPECT_STREQ(s->m_LapsText.c_str(), "Laps: 5");
    EXPECT_STREQ(s->m_pRoadInfo->m_Description.c_str(), "A dry canyon");
    // Forgets what opening the screen selected, so the list below holds only what the frames and
    // keys cause.
    f.setup.selected.clear();
    f.Wait(2);
    EXPECT_EQ(f.setup.selected, std::vector<std::string>{"TRACK_02"});  // the first frame sees index 1 once
    f.Key(205);
    f.Wait(2);
    f.Key(203);
    f.Key(203);
    // Right adds TRACK_03 and the two Lefts add TRACK_02 and TRACK_01. The waiting frames in
    // between must add nothing.
    EXPECT_EQ(f.setup.selected, (std::vector<std::string>{"TRACK_02", "TRACK_03", "TRACK_02", "TRACK_01"}));
    EXPECT_EQ(f.setup.current, "TRACK_01");
    f.Key(28);
    EXPECT_EQ(f.ScreenId(), "IGUID_CGliderSelectScreen");
}

TEST(TrackChoice, OpponentClickSwapsTheListForThePanelAndCloseSwapsBack) {
    SetupFixture f;
    f.texts.Add("BOT_A", "Anna");
    f.Open("IGUID_CRoadSelectScreenChampUI");
    CRoadSelectScreenChamp* s = f.Road();
    ASSERT_EQ(s->m_pOpponents->GetItemCount(), 2);
    auto* first = dynamic_cast<CEnemyListItem*>(s->m_pOpponents->GetItem(0));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->m_Caption.c_str(), "Anna");
    EXPECT_EQ(first->m_iStars, 2);
    EXPECT_STREQ(dynamic_cast<CEnemyListItem*>(s->m_pOpponents->GetItem(1))->m_ClanIcon.GetText(), "TEX_MENU_CLAN_ICONS_5");
    f.Wait(3);
    // The list places its items here, so the rectangle read next is the one the click will meet.
    s->m_pOpponents->RefreshControls();
    const RECT item = s->m_pOpponents->GetItem(0)->GetRect();
    f.ClickCentre(item);
    EXPECT_FALSE(s->m_pOpponents->m_bVisible);
    EXPECT_TRUE(s->m_pEnemyInfo->m_bVisible);
    EXPECT_STREQ(s->m_pEnemyInfo->m_NameText.c_str(), "Anna");
    // The opponent's configuration is CFG_B, whose view names this model; the panel gets it by way
    // of the configuration.
    EXPECT_STREQ(s->m_pEnemyInfo->m_GliderModel.GetText(), "MOD_BOLT");
    // 13002 is the command that closes the panel, sent directly and not through a click.
    s->OnCommand(13002, 0);
    EXPECT_TRUE(s->m_pOpponents->m_bVisible);
    EXPECT_FALSE(s->m_pEnemyInfo->m_bVisible);
    // Another track resets to the list.
    f.ClickCentre(item);
    f.Key(205);
    EXPECT_TRUE(s->m_pOpponents->m_bVisible);
    EXPECT_FALSE(s->m_pEnemyInfo->m_bVisible);
}

TEST(TrackChoice, BackEndsTheSetup) {
    SetupFixture f;
    f.Open("IGUID_CRoadSelectScreenChampUI");
    f.ClickCentre(f.Road()->m_pBack->GetRect());
    EXPECT_TRUE(f.dialog->m_bDone);
    // Back ends the dialog with 1011, while Start on the glider screen ends it with 1010.
    EXPECT_EQ(f.dialog->m_iResult, 1011);
}

// --------------------------------------------------------------------------- glider choice

TEST(GliderChoice, StoredConfigurationNotOfferedGivesWayToTheFirstButTheProfileKeepsIt) {
    SetupFixture f;
    f.Open("IGUID_CGliderSelectScreenUI");
    CGliderSelectScreen* s = f.Glider();
    // CFG_X is not among the offered ones, so the first takes its place in the set-up. The profile
    // is left alone until the player really chooses, as the check after the two Right keys shows.
    EXPECT_EQ(f.setup.setupConfig, "CFG_A");
    EXPECT_EQ(f.setup.profileConfig, "CFG_X");
    EXPECT_EQ(s->m_pCarousel->GetCurSelect(), -1);  // nothing highlighted on entry
    EXPECT_STREQ(s->m_pChosen->m_Model.GetText(), "MOD_ARROW");
    f.Key(203);  // Left with nothing highlighted: nothing
    EXPECT_EQ(s->m_pCarousel->GetCurSelect(), -1);
    // From -1 the first Right reaches index 0 and the second index 1, which is CFG_B.
    f.Key(205);
    f.Key(205);
    EXPECT_EQ(s->m_pCarousel->GetCurSelect(), 1);
    EXPECT_EQ(f.setup.setupConfig, "CFG_B");
    EXPECT_EQ(f.setup.profileConfig, "CFG_B");
    EXPECT_STREQ(s->m_pChosen->m_Model.GetText(), "MOD_BOLT");
}

TEST(GliderChoice, TheRatingBarsStandBetweenThePanelsAtEverySize) {
    for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{800, 600}, std::pair{1280, 1024}, std::pair{640, 480}}) {
        SetupFixture f(w, h);
        f.Open("IGUID_CGliderSelectScreenUI");
        CGliderSelectScreen* s = f.Glider();
        f.Wait(1);
        // Read after one frame, when the panels have been laid out for this window size.
        const RECT chosen = s->m_pChosen->GetRect(), compared = s->m_pCompared->GetRect();
        for (CCompareLines* bar : s->m_pBars) {
            const RECT r = bar->GetRect();
            // The icon sits at the bar's left edge, the second legend box at its right edge.
            EXPECT_GT(r.left, chosen.right) << w;
            EXPECT_LT(r.right, compared.left) << w;
            EXPECT_LT(r.left, r.right) << w;
            // Equality is allowed because the bottom edge of a rectangle lies one past its last
            // row.
            EXPECT_LE(r.bottom, h) << w;
        }
    }
}

TEST(GliderChoice, RightClickComparesSelectAdoptsTheFirstOfTheModel) {
    SetupFixture f;
    // The chosen glider differs in model from the box clicked below, so comparing and choosing
    // cannot be confused.
    f.setup.setupConfig = "CFG_B";
    f.Open("IGUID_CGliderSelectScreenUI");
    CGliderSelectScreen* s = f.Glider();
    f.Wait(2);
    // Right click on the third box (Arrow II, the same model as the first).
    const RECT third = s->m_pCarousel->GetItem(2)->GetRect();
    // The pointer is moved onto the box first; the right button goes down in the following frame
    // at the same place.
    f.Step((third.left + third.right) / 2, (third.top + third.bottom) / 2);
    f.input.Frame((third.left + third.right) / 2, (third.top + third.bottom) / 2, false, true);
    f.dialog->Frame();
    f.Wait(1);
    EXPECT_EQ(s->m_pCarousel->GetCurSelect(), 2);
    EXPECT_EQ(f.setup.setupConfig, "CFG_B");  // a right click chooses nothing
    EXPECT_STREQ(s->m_pCompared->m_Model.GetText(), "MOD_ARROW");
    EXPECT_STREQ(s->m_pCompared->m_NameText.c_str(), "Arrow");  // the first of the model
    EXPECT_TRUE(s->m_pCompared->m_pSelect->m_bVisible);
    // 14002 is Select. The clicked box was CFG_C, but the compared model leads to its first
    // configuration, so CFG_A is stored in both places.
    s->OnCommand(14002, 0);
    EXPECT_EQ(f.setup.setupConfig, "CFG_A");
    EXPECT_EQ(f.setup.profileConfig, "CFG_A");
    f.Wait(1);
    EXPECT_FALSE(s->m_pCompared->m_pSelect->m_bVisible);  // the compared one is the chosen one now
}

TEST(GliderChoice, StepsStarsAndMaximaThatWouldDivideByZero) {
    const struct {
        float value, maximum;
        // level is the tuning level and sets the number of stars; dimmed counts the levels that
        // can no longer raise the rating. A step is 5 % of the maximum: 90 of 100 has room for
        // two, so three of five levels are dimmed.
        int level, stars, dimmed;
        float compared;
    } rows[] = {
        {50, 100, 3, 3, 0, 65},     // 10 steps missing, 3 levels: 3 steps of 5 %
        {100, 100, 2, 2, 2, 100},   // at its maximum: no step, every star red
        {90, 100, 5, 5, 3, 100},    // 2 steps missing
        {0, 0, 2, 2, 2, 0},         // no maximum: no steps (logged), no division
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        SetupFixture f;
        // The levels and ratings have to be in place before the screen opens, because they are
        // read while the bars are filled.
        f.setup.mods[0] = r.level;
        f.setup.views[0].second.fRating[0] = r.value;
        f.setup.views[0].second.fMax[0] = r.maximum;
        f.setup.setupConfig = "CFG_A";
        f.Open("IGUID_CGliderSelectScreenUI");
        CCompareLines* bar = f.Glider()->m_pBars[0];
        EXPECT_EQ(bar->m_iStars, r.stars);
        EXPECT_EQ(bar->m_iDimmedStars, r.dimmed);
        EXPECT_FLOAT_EQ(bar->m_Bars[0].targetCompared, r.compared);
    }
    // Top speed counts above 500: a maximum of 500 has no steps either.
    SetupFixture g;
    // 500 less the base of 500 leaves a range of zero, so all four levels are dimmed although the
    // rating of 400 is below its maximum.
    g.setup.mods[2] = 4;
    g.setup.views[0].second.fRating[2] = 400;
    g.setup.views[0].second.fMax[2] = 500;
    g.setup.setupConfig = "CFG_A";
    g.Open("IGUID_CGliderSelectScreenUI");
    EXPECT_EQ(g.Glider()->m_pBars[2]->m_iDimmedStars, 4);
}

TEST(SetupDialog, TrackGliderBackGliderStartInOneDialog) {
    SetupFixture f;
    f.Open("IGUID_CRoadSelectScreenChampUI");
    // Kept to prove at the end that every screen change happened inside this one dialog and no new
    // one was made.
    CUIDialog* dialog = f.dialog.get();
    f.ClickCentre(f.Road()->m_pForward->GetRect());
    ASSERT_EQ(f.ScreenId(), "IGUID_CGliderSelectScreen");
    f.Key(1);  // Escape: back to track choice (1015 picks the championship form)
    ASSERT_EQ(f.ScreenId(), "IGUID_CRoadSelectScreenChamp");
    f.Key(28);  // Enter goes on
    ASSERT_EQ(f.ScreenId(), "IGUID_CGliderSelectScreen");
    f.ClickCentre(f.Glider()->m_pStart->GetRect());
    EXPECT_EQ(f.dialog.get(), dialog);
    EXPECT_TRUE(f.dialog->m_bDone);
    EXPECT_EQ(f.dialog->m_iResult, 1010);
}

}  // namespace

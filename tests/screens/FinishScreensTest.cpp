// The finish and replay screens through the real dialog over a fake race: leaving keys and
// codes, the early-end notice, the replay panel's layout and speed label, results, statistics
// taken once, and replay saving (name, second save in a minute, waiting ways out, read-back).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "engine/Archive.h"
#include "engine/MemoryStream.h"
#include "screens/FinishScreens.h"
#include "screens/ReplaySaver.h"
#include "screens/ShowReplayScreen.h"
#include "support/TestSupport.h"
#include "tests/screens/ScreenTestKit.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ScrollList.h"

namespace {

using screentest::ScreenFixture;

// RECT is a plain Win32 struct without an equality operator, so the four edges are compared by
// hand. Only a bool comes back and a failure does not print the edges, which is why loops add the
// row or index to the message.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The race behind the screens, as the hooks see it.
struct FakeRace {
    // Tests that set nothing start from state 9, where Save is on the panel and Continue leads to
    // 3.
    int state = 9;
    float scale = 1;
    bool paused = false;
    bool atEnd = false;
    // True by default, so a test that lets the stream reach its end gets no early-end notice
    // unless it clears this first.
    bool playerDone = true;
    int rewinds = 0;
    int statAdds = 0;
    // -1 tells "statistics not taken" apart from place 0, which is a real result: the player who
    // is out.
    int lastPlace = -1;
    std::vector<SFinishResult> results;
    bool hasTrack = true;
    SFinishStat stat;
    std::string profile = "Ann";
    std::string fileAtLeave;  // whether the replay file existed when the screen left
};
// The hooks are lambdas without captures and can reach only objects of static storage, so the
// current race is kept here. The pointer is good only while the fixture that owns the race lives.
FakeRace* g_Race = nullptr;

// Points every hook below at the given race. The newest fixture wins: once a test has built a
// second one, the hooks act on that one's race, so the first fixture should not be driven any
// further.
void InstallRace(FakeRace& race) {
    g_Race = &race;
    auto& s = g_ScreenServices;
    s.pfnProfileName = [] { return g_Race->profile; };
    s.pfnGetAppState = [] { return g_Race->state; };
    s.pfnSetAppState = [](int v) { g_Race->state = v; };
    s.pfnGetTimeScale = [] { return g_Race->scale; };
    s.pfnIsPaused = [] { return g_Race->paused; };
    s.pfnTogglePause = [] { g_Race->paused = !g_Race->paused; };
    s.pfnSetTimeScale = [](float v) { g_Race->scale = v; };
    // Doubles or halves, so from normal speed two presses of Faster give 1, 2, 4 and one press of
    // Slower gives 0.5.
    s.pfnChangeTimeScale = [](bool faster) { g_Race->scale *= faster ? 2.0f : 0.5f; };
    s.pfnRewindStream = [] { ++g_Race->rewinds; };
    s.pfnStreamAtEnd = [] { return g_Race->atEnd; };
    s.pfnPlayerFinishedOrOut = [] { return g_Race->playerDone; };
    s.pfnGetRaceStat = [](SFinishStat& out) {
        out = g_Race->stat;
        return true;
    };
    s.pfnGetResults = [](std::vector<SFinishResult>& out) {
        out = g_Race->results;
        return g_Race->hasTrack;
    };
    s.pfnAddRaceToProfile = [](const SFinishStat&, int place) {
        // Counted as well as stored, because a second call with the same place would be invisible
        // in lastPlace alone.
        ++g_Race->statAdds;
        g_Race->lastPlace = place;
    };
    s.pfnCurrentTrackId = [] { return SNameID("TRACK_02"); };
    s.pfnReplaySaveToStream = [](CMemoryStream& out) {
        const char bytes[] = "recorded race";
        // sizeof counts the closing zero too, 13 characters plus 1, so the entry read back from
        // the archive can be compared as a C string.
        out.Write(bytes, sizeof(bytes));
        return true;
    };
    // Differs from the profile name "Ann", so a caption shows which of the two names it was built
    // from.
    s.pfnPlayerSecondName = [] { return std::string("Pilot"); };
}

// The race and the temporary folder are members, built before the constructor's body runs, so the
// body can hand out the race's address and the folder's path. Everything is in place before a test
// calls Open.
struct FinishFixture : ScreenFixture {
    explicit FinishFixture(int w = 1024, int h = 768) : ScreenFixture(1.0f / 60, w, h) {
        InstallRace(race);
        // Clears the mark that statistics were taken; without it a race counted in an earlier test
        // could keep this one's statistics from being added.
        OnRacePrepared();
        texts.Add("INT_FINISH_PLACE0", "Out");
        texts.Add("INT_FINISH_PLACE1", "First");
        texts.Add("INT_FINISH_PLACE3", "Third");
        texts.Add("COCKPIT_PAUSE", "PAUSE");
        texts.Add("REPLAY_SAVE_FOLDER", "\\Replays\\");  // as the sample texts write them
        texts.Add("REPLAY_FILE_EXT", ".vrp");
        texts.Add("TRACK_02", "Canyon");
        texts.Add("INT_REPLAY_SHOW_CAPTION", "Replay of %s %d");
        // The variable belongs to the whole process, so with two fixtures alive both save into the
        // folder of the later one.
        setenv("VELKOR_DOCUMENTS_DIR", docs.Str().c_str(), 1);
    }
    // This body runs before the docs member is destroyed, so the variable does not outlive the
    // folder it names.
    ~FinishFixture() { unsetenv("VELKOR_DOCUMENTS_DIR"); }
    // Null while the message box or another kind of screen is up, so tests check ScreenId first.
    // Fetch the pointer again after a notice, since answering it builds a new screen.
    CBaseFinishScreen* Finish() { return dynamic_cast<CBaseFinishScreen*>(Screen()); }
    // A folder that does not exist yet counts as no replays. The set sorts the names, so the order
    // in which the file system lists them does not matter to comparisons.
    std::set<std::string> Replays() const {
        std::set<std::string> out;
        if (std::filesystem::exists(docs.Path() / "Replays"))
            for (auto& e : std::filesystem::directory_iterator(docs.Path() / "Replays"))
                out.insert(e.path().filename().string());
        return out;
    }
    FakeRace race;
    testsupport::TempDir docs{"replays"};
};

TEST(FinishScreen, LeavingKeysAndContinueSetTheNextState) {
    const struct {
        // All keys are tried from state 9; the Continue button is also tried from 12, where the
        // next state is 15 instead of 3. The dialog's code is 1008 in each row, so only the state
        // tells the two apart.
        int key;  // -1: the Continue button
        int stateBefore, stateAfter;
    } rows[] = {{28, 9, 3}, {1, 9, 3}, {57, 9, 3}, {513, 9, 3}, {-1, 9, 3}, {-1, 12, 15}};
    for (const auto& r : rows) {
        // Key and state make one number that differs in each row: key 28 from state 9 gives 2809,
        // and the two button rows give -91 and -88.
        SCOPED_TRACE(r.key * 100 + r.stateBefore);
        FinishFixture f;
        f.race.state = r.stateBefore;
        f.Open("IGUID_CFinishScreenSingleUI");
        f.Wait(2);
        if (r.key < 0) f.ClickCentre(f.Finish()->m_pContinue->GetRect());
        else f.Key(r.key);
        EXPECT_TRUE(f.dialog->m_bDone);
        EXPECT_EQ(f.dialog->m_iResult, 1008);
        EXPECT_EQ(f.race.state, r.stateAfter);
    }
}

TEST(FinishScreen, ReplayFromStartRewindsAndEndsWithZero) {
    FinishFixture f;
    f.Open("IGUID_CFinishScreenSingleUI");
    f.ClickCentre(f.Finish()->m_pRestart->GetRect());
    EXPECT_TRUE(f.dialog->m_bDone);
    // The same button on the replay screen ends the dialog with 1008; here the code is 0 and the
    // caller learns of the restart from state 10.
    EXPECT_EQ(f.dialog->m_iResult, 0);
    EXPECT_EQ(f.race.state, 10);
    EXPECT_EQ(f.race.rewinds, 1);
}

TEST(FinishScreen, EarlyEndAsksOnceAndOkComesBackWithoutAutoHide) {
    FinishFixture f;
    f.texts.Add("INT_REPLAY_SHORTAGE", "The replay ends early");
    // The notice needs both an unfinished player and a stream at its end. Three frames with only
    // the first condition must leave the screen alone.
    f.race.playerDone = false;
    f.Open("IGUID_CFinishScreenSingleUI");
    f.Wait(3);
    EXPECT_EQ(f.ScreenId(), "IGUID_CFinishScreenSingle");
    f.race.atEnd = true;
    f.Wait(1);
    ASSERT_EQ(f.ScreenId(), "IGUID_CDialogScreen");
    auto* box = dynamic_cast<CScreenUI*>(f.Screen());
    box->OnCommand(17000, 0);  // OK
    f.Wait(1);
    ASSERT_EQ(f.ScreenId(), "IGUID_CFinishScreenSingle");
    // Finish() is called afresh because OK has built a new screen, and that one must come up with
    // auto-hide off.
    EXPECT_FALSE(f.Finish()->m_bAutoHide);
    // The answer has been used up by now; a value left over could be taken for the answer to a
    // later question.
    EXPECT_EQ(g_iDialogAnswer, 0);
    f.Wait(5);  // still at the end: no second notice
    EXPECT_EQ(f.ScreenId(), "IGUID_CFinishScreenSingle");
    EXPECT_FALSE(f.dialog->m_bDone);
    // The finished player never sees it.
    FinishFixture g;
    // playerDone keeps its default of true here, so the end of the stream by itself must not bring
    // up the box.
    g.race.atEnd = true;
    g.Open("IGUID_CFinishScreenSingleUI");
    g.Wait(3);
    EXPECT_EQ(g.ScreenId(), "IGUID_CFinishScreenSingle");
}

TEST(FinishScreen, LayoutOfContinueAndThePanel) {
    const struct {
        // The left edges and the top of the small buttons scale with the resolution and are cut to
        // whole pixels, while each button stays 30 by 18: at 800 wide, 80 x 800/1024 = 62.5
        // becomes 62. Continue stays 408 by 51 as well.
        int w, h, state;
        RECT cont;
        std::vector<int> xs;
    } rows[] = {{1024, 768, 9, {590, 693, 998, 744}, {10, 45, 80, 115, 150, 185}},
                {1024, 768, 10, {590, 693, 998, 744}, {10, 45, 80, 115, 150, 185}},  // Save after a restart too
                {800, 600, 9, {372, 541, 780, 592}, {7, 35, 62, 89, 117, 144}},
                {1280, 1024, 9, {840, 924, 1248, 975}, {12, 56, 100, 143, 187, 231}}};
    for (const auto& r : rows) {
        // State 9 and state 10 at the same width give different traces, 10249 and 10250.
        SCOPED_TRACE(r.w * 10 + r.state);
        FinishFixture f(r.w, r.h);
        f.race.state = r.state;
        f.Open("IGUID_CFinishScreenSingleUI");
        CBaseFinishScreen* s = f.Finish();
        EXPECT_TRUE(SameRect(s->m_pContinue->GetRect(), r.cont));
        // Creation order: play, pause, slower, faster, from start, save.
        std::vector<CImageRadioButton*> panel = {s->m_pPlay, s->m_pPause, s->m_pSlower, s->m_pFaster, s->m_pRestart};
        if (r.xs.size() == 6) panel.push_back(s->m_pSave);
        else EXPECT_EQ(s->m_pSave, nullptr);
        // The cast cuts the fraction just as the expected layout does: 600 high gives exactly 500,
        // and 1024 high gives 853.33, so 853.
        const int top = static_cast<int>(640 * (r.h / 768.0f));
        for (size_t i = 0; i < panel.size(); ++i) {
            // An assertion, since a null button would crash at the next line instead of failing
            // the test.
            ASSERT_NE(panel[i], nullptr);
            EXPECT_TRUE(SameRect(panel[i]->GetRect(), RECT{r.xs[i], top, r.xs[i] + 30, top + 18})) << i;
        }
    }
}

TEST(FinishScreen, SpeedLabelAndSelectedButtonFollowTheTimeScale) {
    const struct {
        // A scale of 0 counts as a pause even when the pause flag is off, and the flag wins over a
        // scale of 1. Normal speed has an empty label.
        float scale;
        bool paused;
        const char* label;
        int selected;  // 0 play, 1 pause, 2 slower, 3 faster
    } rows[] = {{0.25f, false, "x1/4", 2}, {4, false, "x4", 3}, {1, false, "", 0}, {1, true, "PAUSE", 1},
                {0, false, "PAUSE", 1},    {0.5f, false, "x1/2", 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        FinishFixture f;
        // Scale and pause are set before Open, so label and selection must come from the race's
        // state and not from clicks on the panel.
        f.race.scale = r.scale;
        f.race.paused = r.paused;
        f.Open("IGUID_CFinishScreenSingleUI");
        CBaseFinishScreen* s = f.Finish();
        EXPECT_EQ(s->SpeedText(), r.label);
        CImageRadioButton* buttons[] = {s->m_pPlay, s->m_pPause, s->m_pSlower, s->m_pFaster};
        // Comparing all four buttons with the expected index also proves that the other three are
        // not selected.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(buttons[i]->m_bSelected, i == r.selected) << i;
    }
}

TEST(FinishScreen, FasterTwiceShowsFourAndPlayReturnsToOne) {
    FinishFixture f;
    f.Open("IGUID_CFinishScreenSingleUI");
    CBaseFinishScreen* s = f.Finish();
    f.ClickCentre(s->m_pFaster->GetRect());
    // Frames between the clicks keep them two separate presses; each doubles the scale, so 1
    // becomes 2 and then 4.
    f.Wait(10);
    f.ClickCentre(s->m_pFaster->GetRect());
    EXPECT_FLOAT_EQ(f.race.scale, 4.0f);
    EXPECT_EQ(s->SpeedText(), "x4");
    EXPECT_TRUE(s->m_pFaster->m_bSelected);
    // The pause is set behind the screen's back. Play then has to undo both it and the fourfold
    // speed with one click.
    f.race.paused = true;
    f.Wait(10);
    f.ClickCentre(s->m_pPlay->GetRect());
    EXPECT_FLOAT_EQ(f.race.scale, 1.0f);
    // The services offer only a toggle, so Play has to look at the pause state first; a blind
    // toggle on a running race would stop it.
    EXPECT_FALSE(f.race.paused);
    EXPECT_TRUE(s->m_pPlay->m_bSelected);
}

TEST(FinishScreen, ResultsPlaceHeaderListAndStatistics) {
    FinishFixture f;
    // "Ann" is the profile's name, which is how the player's own row is found: place 3, row index
    // 2, header "Third". Cy has the last flag set and no time.
    f.race.results = {{"Bob", 1, 2, 100.0f, false}, {"Cy", 2, 0, 0, true}, {"Ann", 3, 1, 103.5f, false}};
    f.race.stat.fRaceTime = 100;
    f.race.stat.fDistance = 5000;
    // No shots is the empty case of the hit rate and must read "0%" instead of dividing by zero.
    // The rockets give 1 of 4, so "25%".
    f.race.stat.iShots = 0;
    f.race.stat.iRocketShots = 4;
    f.race.stat.iRocketHits = 1;
    // The score is cut, not rounded: 12.9 shows as "12".
    f.race.stat.fScore = 12.9f;
    f.Open("IGUID_CFinishScreenSingleUI");
    auto* s = dynamic_cast<CFinishScreen*>(f.Screen());
    EXPECT_EQ(s->m_iPlace, 3);
    EXPECT_STREQ(s->m_pStatFrame->m_HeaderText.c_str(), "Third");
    ASSERT_EQ(s->m_pList->GetItemCount(), 3);
    EXPECT_EQ(s->m_pList->m_iSelected, 2);
    EXPECT_TRUE(s->m_pList->m_bVisible);
    auto value = [&](int row) { return std::string(s->m_pTable->m_Rows[row].value.c_str()); };
    // Distance over race time: 5000 / 100 = 50.
    EXPECT_EQ(value(4), "50");    // average speed
    EXPECT_EQ(value(9), "0%");    // no shots
    EXPECT_EQ(value(10), "25%");
    EXPECT_EQ(value(12), "12");
    EXPECT_EQ(s->m_pTable->m_Rows[12].valueColour, 0xFFFFD400u);
    // Hiding keeps Continue, the toggle and the panel.
    s->ShowStatistics(false);
    EXPECT_FALSE(s->m_pStatFrame->m_bVisible);
    EXPECT_FALSE(s->m_pList->m_bVisible);
    EXPECT_TRUE(s->m_pContinue->m_bVisible);
    EXPECT_TRUE(s->m_pToggle->m_bVisible);
    EXPECT_TRUE(s->m_pSave->m_bVisible);
}

// The player's own clicks on the toggle, held over frames or within one: each one hides or
// shows the panels, and the toggle's caption says what the next click does.
TEST(FinishScreen, TheStatisticsToggleHidesAndShowsThePanelsWhenClicked) {
    // Both kinds of click must change the state exactly once; a press and release inside a single
    // frame must not get lost, nor a held one count again in each frame.
    for (bool oneFrame : {false, true}) {
        SCOPED_TRACE(oneFrame ? "one frame" : "held");
        FinishFixture f;
        f.race.results = {{"Ann", 1, 0, 100.0f, false}, {"Bob", 2, 0, 101.0f, false}};
        f.Open("IGUID_CFinishScreenSingleUI");
        auto* s = dynamic_cast<CFinishScreen*>(f.Screen());
        f.Wait(60);  // the toggle at its place
        // The panels start out shown, so the first click must hide them and the second must bring
        // them back.
        for (bool shown : {false, true}) {
            // Read again for each click, because the toggle moves when the panels change; the 60
            // frames after the click let it come to rest first.
            const RECT r = s->m_pToggle->GetRect();
            const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
            if (oneFrame) f.Tap(x, y);
            else f.Click(x, y);
            f.Wait(60);
            EXPECT_EQ(s->m_bStatsShown, shown);
            EXPECT_EQ(s->m_pStatFrame->m_bVisible != 0, shown);
            EXPECT_EQ(s->m_pTable->m_bVisible != 0, shown);
            EXPECT_EQ(s->m_pList->m_bVisible != 0, shown);
            EXPECT_TRUE(s->m_pToggle->m_bVisible);
            // No text is added for these two keys in this test, so the expected caption is the key
            // itself.
            EXPECT_STREQ(s->m_pToggle->GetText().c_str(), shown ? "INT_FINISH_STATS_HIDE" : "INT_FINISH_STATS_SHOW");
        }
    }
}

TEST(FinishScreen, KilledPlayerKeepsPlaceZeroAndNoResultsShiftsThePanel) {
    FinishFixture f;
    // The list gives place 1, but the set flag marks the player as out, and that outweighs the
    // place: the header is the text for place 0.
    f.race.results = {{"Ann", 1, 0, 0, true}};
    f.Open("IGUID_CFinishScreenSingleUI");
    EXPECT_STREQ(dynamic_cast<CFinishScreen*>(f.Screen())->m_pStatFrame->m_HeaderText.c_str(), "Out");

    FinishFixture g;
    g.race.results.clear();
    g.Open("IGUID_CFinishScreenSingleUI");
    auto* s = dynamic_cast<CFinishScreen*>(g.Screen());
    EXPECT_FALSE(s->m_pList->m_bVisible);
    // Without results the list is hidden, and the statistics frame and the toggle both move 200
    // pixels to the right.
    EXPECT_EQ(s->m_pStatFrame->GetRect().left, 25 + 200);
    EXPECT_EQ(s->m_ToggleShown.x, 180 + 200);

    // The network screen rebuilds its list each frame and keeps it in place.
    FinishFixture n;
    // From here the hooks serve this third race. An empty list on the network screen may still
    // fill up, so its frame must stay at 25 without the shift of 200.
    n.race.state = 12;
    n.race.results.clear();
    n.Open("IGUID_CFinishScreenNetUI");
    n.Wait(5);
    s = dynamic_cast<CFinishScreen*>(n.Screen());
    EXPECT_EQ(s->m_pStatFrame->GetRect().left, 25);
}

TEST(FinishScreen, RaceStatisticsGoIntoTheProfileOnce) {
    FinishFixture f;
    f.race.results = {{"Ann", 1, 0, 90, false}};
    // An unfinished player is needed for the notice, and answering the notice is what makes the
    // single screen come up a second time.
    f.race.playerDone = false;
    f.texts.Add("INT_REPLAY_SHORTAGE", "short");
    // The still background first, then the single screen, then its re-creation after the notice.
    f.Open("IGUID_CFinishScreenBackgroundUI");
    f.Screen()->Finish(0);
    f.Wait(1);
    f.Open("IGUID_CFinishScreenSingleUI");
    f.race.atEnd = true;
    f.Wait(1);
    dynamic_cast<CScreenUI*>(f.Screen())->OnCommand(17000, 0);
    f.Wait(1);
    ASSERT_EQ(f.ScreenId(), "IGUID_CFinishScreenSingle");
    // Three screens have been opened for this race by now, yet the profile may gain only one race.
    EXPECT_EQ(f.race.statAdds, 1);
    EXPECT_EQ(f.race.lastPlace, 1);
    // The next race counts again.
    OnRacePrepared();
    f.Open("IGUID_CFinishScreenSingleUI");
    // Checked straight after Open, so the statistics are taken while the screen opens and do not
    // wait for later frames or for leaving.
    EXPECT_EQ(f.race.statAdds, 2);
}

TEST(ReplaySaving, NameFromTheClockSecondSaveInAMinuteAndReadBack) {
    FinishFixture f;
    f.texts.Add("INT_REPLAY_SAVED", "Saved: %s");
    // The third field of SYSTEMTIME is the weekday, so this is day 5 of month 3 at 14:07:30. The
    // seconds are not part of the file name, so both saves want the same name and the second gets
    // " (2)".
    f.clock.Clock().local = SYSTEMTIME{2007, 3, 1, 5, 14, 7, 30, 0};
    // The second save comes after the replay went back to the start (state 10).
    for (int save = 0; save < 2; ++save) {
        f.race.state = save == 0 ? 9 : 10;
        f.Open("IGUID_CFinishScreenSingleUI");
        ASSERT_NE(f.Finish()->m_pSave, nullptr);
        // Open has built a new screen, so the notice of the first save must not show up again in
        // the second pass.
        EXPECT_TRUE(f.Finish()->m_SaveNotice.empty());
        f.ClickCentre(f.Finish()->m_pSave->GetRect());
        // Save vanishes as soon as it is pressed, so one screen cannot start a second writer.
        EXPECT_FALSE(f.Finish()->m_pSave->m_bVisible);
        // The screen notices the writer's end by itself, frame by frame.
        for (int i = 0; i < 1000 && f.Finish()->IsSaving(); ++i) {
            // The writer works in real time while the fixture's clock is a fake, so the test has
            // to sleep for real. A thousand rounds of 5 ms limit the wait to some five seconds,
            // and the check after the loop reports a writer that has not ended.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            f.Wait(1);
        }
        EXPECT_FALSE(f.Finish()->IsSaving());
        EXPECT_TRUE(f.Finish()->m_pContinue->m_bEnabled);
        EXPECT_EQ(f.Finish()->m_SaveNotice,
                  save == 0 ? "Saved: Canyon 05.03.2007 14-07.vrp" : "Saved: Canyon 05.03.2007 14-07 (2).vrp");
    }
    // The whole folder is compared, so a leftover partial or temporary file would fail the test
    // too.
    EXPECT_EQ(f.Replays(), (std::set<std::string>{"Canyon 05.03.2007 14-07.vrp", "Canyon 05.03.2007 14-07 (2).vrp"}));
    CArchive a;
    const std::string path = f.docs.Str() + "/Replays/Canyon 05.03.2007 14-07.vrp";
    ASSERT_TRUE(a.Open(path.c_str()));
    CMemoryStream main;
    ASSERT_TRUE(a.ReadEntry(SNameID("MAIN"), main));
    EXPECT_STREQ(reinterpret_cast<const char*>(main.GetData()), "recorded race");
    a.Close();
}

TEST(ReplaySaving, TrackNameSeparatorsAreReplaced) {
    // Month, day, hour and minute have one digit each, which shows the padding: 01.01 and 00-03.
    SYSTEMTIME t{2000, 1, 6, 1, 0, 3, 0, 0};
    EXPECT_EQ(ReplayFileStem("A\\B/C:D", t), "A_B_C_D 01.01.2000 00-03");
}

TEST(ReplaySaving, EveryWayOutWaitsForTheWriter) {
    const struct {
        const char* how;
    } rows[] = {{"enter"}, {"restart"}, {"close"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.how);
        FinishFixture f;
        f.Open("IGUID_CFinishScreenSingleUI");
        CBaseFinishScreen* s = f.Finish();
        // The state hook runs when the screen leaves: the file must be in place by then.
        static FinishFixture* s_f;
        // Set again for each row, since the static pointer would otherwise still name the fixture
        // of the row before.
        s_f = &f;
        // Replaces the hook that the fixture's constructor installed. The next row's fixture
        // installs the plain one again, so nothing needs to be put back here.
        g_ScreenServices.pfnSetAppState = [](int v) {
            s_f->race.state = v;
            // Looked up at the moment of leaving: a check after the key press could not tell a
            // file that was ready from one that came a little later.
            s_f->race.fileAtLeave = s_f->Replays().empty() ? "missing" : "there";
        };
        s->OnCommand(12006, 0);
        // No frame has run since the command, so Continue is disabled by the start of the save
        // itself.
        EXPECT_FALSE(s->m_pContinue->m_bEnabled);
        if (std::string(r.how) == "enter") {
            f.Key(28);
            EXPECT_EQ(f.race.fileAtLeave, "there");
        } else if (std::string(r.how) == "restart") {
            s->OnCommand(12005, 0);
            EXPECT_EQ(f.race.fileAtLeave, "there");
        } else {
            f.dialog.reset();  // the window closed: the dialog deletes the screen
            EXPECT_EQ(f.Replays().size(), 1u);
        }
    }
}

TEST(ReplaySaving, NoDocumentsFolderSkipsTheSaveAndFreesContinue) {
    FinishFixture f;
    // Set after the constructor has named the temporary folder, and before the save needs it.
    // Linux creates no folders under /proc, so the save cannot get a place to write.
    setenv("VELKOR_DOCUMENTS_DIR", "/proc/none/such", 1);
    f.Open("IGUID_CFinishScreenSingleUI");
    f.Finish()->OnCommand(12006, 0);
    // No frame is run in between: the failure must show at once, or the player would be held on
    // the screen by a writer that does not exist.
    EXPECT_TRUE(f.Finish()->m_pContinue->m_bEnabled);
    EXPECT_FALSE(f.Finish()->IsSaving());
    EXPECT_EQ(f.Finish()->m_SaveNotice, "INT_REPLAY_NOT_SAVED");  // said, not silent
}

// ---------------------------------------------------------------------------- replay screen

TEST(ReplayScreen, ExitAsksAndTheAnswersDecide) {
    const struct {
        // 17000 and 17001 both return to the replay with state 8 untouched. 17002 and 17003 end
        // the dialog, each with its own code and next state.
        std::uint32_t button;
        bool done;
        int code, state;
    } rows[] = {{17000, false, 0, 8}, {17001, false, 0, 8}, {17002, true, 1001, 7}, {17003, true, 1020, 14}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        FinishFixture f;
        f.race.state = 8;
        f.Open("IGUID_CReplayShowScreenUI");
        // Only the %s is filled in, with the second name and not the profile's; the %d of the text
        // stays as it is.
        EXPECT_STREQ(f.Finish()->m_Caption.c_str(), "Replay of Pilot %d");
        EXPECT_EQ(f.Finish()->m_pSave, nullptr);
        f.Key(1);  // Escape asks, it does not leave
        ASSERT_EQ(f.ScreenId(), "IGUID_CDialogScreen");
        dynamic_cast<CScreenUI*>(f.Screen())->OnCommand(r.button, 0);
        f.Wait(1);
        EXPECT_EQ(f.dialog->m_bDone, r.done);
        // The code means something only once the dialog has ended; in the other rows the replay
        // screen must be back instead.
        if (r.done) {
            EXPECT_EQ(f.dialog->m_iResult, r.code);
        }
        else EXPECT_EQ(f.ScreenId(), "IGUID_CShowReplayScreen");
        EXPECT_EQ(f.race.state, r.state);
        EXPECT_EQ(g_iDialogAnswer, 0);
    }
}

TEST(ReplayScreen, FromStartRewindsWith1008AndEarlyEndComesBackHere) {
    FinishFixture f;
    f.Open("IGUID_CReplayShowScreenUI");
    f.ClickCentre(f.Finish()->m_pRestart->GetRect());
    EXPECT_EQ(f.dialog->m_iResult, 1008);
    EXPECT_EQ(f.race.rewinds, 1);

    FinishFixture g;
    g.race.playerDone = false;
    g.Open("IGUID_CReplayShowScreenUI");
    g.race.atEnd = true;
    g.Wait(1);
    ASSERT_EQ(g.ScreenId(), "IGUID_CDialogScreen");
    dynamic_cast<CScreenUI*>(g.Screen())->OnCommand(17000, 0);
    g.Wait(1);
    // The notice has to return to the screen that raised it, here the replay screen and not the
    // finish screen.
    EXPECT_EQ(g.ScreenId(), "IGUID_CShowReplayScreen");
    EXPECT_FALSE(g.Finish()->m_bAutoHide);
}

TEST(AutoHide, SingleScreenAndReplayDisappearAfterFiveIdleSeconds) {
    // Static so that the idle hook, a lambda without captures, can read it while the steps change
    // it.
    static float s_idle;
    for (const char* id : {"IGUID_CFinishScreenSingleUI", "IGUID_CReplayShowScreenUI"}) {
        SCOPED_TRACE(id);
        FinishFixture f;
        g_ScreenServices.pfnIdleTime = [] { return s_idle; };
        f.Open(id);
        // The cast lets one loop serve both ids: the statistics are hidden only where the screen
        // has them.
        if (auto* fs = dynamic_cast<CFinishScreen*>(f.Screen())) fs->ShowStatistics(false);
        const struct {
            // The limit itself counts as idle: 4.9 s still draws, 5.0 s draws nothing, and idle
            // time back at 0 brings the screen back in the next frame.
            float idle;
            int texts;  // something drawn
        } steps[] = {{4.9f, 1}, {5.0f, 0}, {0.0f, 1}};
        for (const auto& st : steps) {
            s_idle = st.idle;
            // The counters add up over frames, so they are emptied to judge the one frame that
            // follows.
            f.graphic->Clear();
            f.Wait(1);
            EXPECT_EQ(f.graphic->images + f.graphic->fills.size() + f.graphic->texts.size() > 0, st.texts == 1) << st.idle;
        }
    }
}

}  // namespace

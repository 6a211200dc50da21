// New profile, profile choice and the quick race's track choice through the real dialog, over
// the game's own profile list in a temporary profile folder (files as they are written), or
// over a fake set where a screen's reading is what is tested.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/GameAccaunt.h"
#include "game/ProfileActions.h"
#include "game/Tournament.h"
#include "platform/CodePage1251.h"
#include "platform/PathResolver.h"
#include "screens/DialogScreen.h"
#include "screens/NewPlayerScreen.h"
#include "screens/PlayerSelectScreen.h"
#include "screens/ProfileServices.h"
#include "screens/RoadSelectScreenQuick.h"
#include "script/ScriptManager.h"
#include "tests/screens/ScreenTestKit.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/InfoPanels.h"
#include "ui/widgets/OptionControls.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ScrollList.h"
#include "ui/widgets/TextInput.h"

namespace fs = std::filesystem;

namespace {

using screentest::ScreenFixture;

// The game's profile list and set-up over a temporary profile folder.
class ProfileWorld {
public:
    // The folder string is filled before Folder is registered, so the source has a real path from
    // its first call. The tournament in use is remembered before setup takes its place, and the
    // profile list is emptied so that the first profile created in a test gets index 0.
    ProfileWorld() : m_dir("profilescreens") {
        s_folder = platform::ToWinPath(m_dir.Str()) + "\\";
        SetProfileFolderSource(Folder);
        m_pSaved = GetTournament();
        SetTournament(&setup);
        GetAccaunts().clear();
        InstallProfileServices();
    }
    // The body runs before the members are destroyed, so the game stops pointing at setup, and
    // stops asking for the folder, while both still exist.
    ~ProfileWorld() {
        GetAccaunts().clear();
        SetTournament(m_pSaved);
        SetProfileFolderSource(nullptr);
        SetPlayerNameSource(nullptr);
        // A value-initialised set clears all the service pointers, so no handler installed for
        // this world carries over to the next test.
        g_ProfileServices = SProfileServices{};
    }
    // Static, because it is handed over as a plain function with no object to call it on; this is
    // also why the path sits in a static member.
    static bool Folder(std::string& out) {
        out = s_folder;
        return true;
    }
    fs::path Dir() const { return m_dir.Path(); }
    // Directory iteration has no fixed order, so the names are sorted to let a test compare them
    // with a literal list.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir.Path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Public so that tests can set and read the current profile index directly; -1 means that no
    // profile is current.
    CTournament setup;
    static inline std::string s_folder;

private:
    testsupport::TempDir m_dir;
    // The tournament that was current before this world, not owned here, put back by the
    // destructor.
    CTournament* m_pSaved;
};

// Names are compared byte by byte in code page 1251, where a Cyrillic letter is one byte: "Тест"
// is 8 bytes in UTF-8 and 4 after this.
std::string Cp(const char* utf8) { return platform::Utf8ToCp1251(utf8); }

// Every byte of the text typed in one frame, the cursor away from every control.
void Type(ScreenFixture& f, const std::string& text) {
    f.clock.Tick();
    f.input.Frame(1, 1, false);
    // The unsigned type keeps Cyrillic bytes positive: "Т" is 0xD2, sent as 210, where a signed
    // char would give -46. The text has to fit the event array; the longest typed here is 12
    // bytes.
    for (unsigned char c : text)
        f.input.events.aEvents[f.input.events.iCount++] = SInputKeyEvent{0, 1, static_cast<std::int16_t>(c)};
    f.dialog->Frame();
}

// Gives null when another kind of screen is up, so tests check the screen's id first where a
// change is expected. The pointer belongs to the screen shown now and has to be fetched again
// after a change.
CNewPlayerScreen* NewScreen(ScreenFixture& f) { return dynamic_cast<CNewPlayerScreen*>(f.Screen()); }
CPlayerSelectScreen* Choice(ScreenFixture& f) { return dynamic_cast<CPlayerSelectScreen*>(f.Screen()); }

// Clicks at the control's place instead of calling its handler, so it is the dialog that decides
// whether the press counts, as for a hidden or disabled control.
void Centre(ScreenFixture& f, IControl* c) { f.ClickCentre(c->GetRect()); }

// ------------------------------------------------------------------------------ new profile

TEST(NewProfile, LowerLeftButtonIsExitWithoutProfilesAndCancelWithThem) {
    // Each pass builds its own fixture and world, so the profile made in the second pass is the
    // sole difference between the two.
    for (int profiles : {0, 1}) {
        SCOPED_TRACE(profiles);
        ScreenFixture f;
        ProfileWorld w;
        f.texts.Add("INT_EXIT", "Exit");
        f.texts.Add("INT_NEWPLAYER_CANCEL", "Cancel");
        if (profiles) {
            // CreateProfile returns the index of the new profile, which is 0 in an empty list. It
            // has to run before the screen opens, since the caption depends on whether profiles
            // exist.
            ASSERT_EQ(CreateProfile("Pilot", 1), 0);
        }
        f.Open("IGUID_CNewPlayerScreenUI");
        CNewPlayerScreen* s = NewScreen(f);
        EXPECT_STREQ(s->m_pCancel->GetText().c_str(), profiles ? "Cancel" : "Exit");
        Centre(f, s->m_pCancel);
        // With a profile to go back to, the same button changes the screen and the dialog runs on;
        // without one it ends the dialog with 1001, a different result from the 1006 of a created
        // profile.
        if (profiles) {
            EXPECT_FALSE(f.dialog->m_bDone);
            EXPECT_EQ(f.ScreenId(), "IGUID_CPlayerSelectScreen");
        } else {
            EXPECT_TRUE(f.dialog->m_bDone);
            EXPECT_EQ(f.dialog->m_iResult, 1001);
        }
    }
}

// The highlight's width depends on the screen size, so each size has its own expected width, and
// the band must not pass the right edge of Create.
TEST(NewProfile, TheSelectedLevelsBandEndsAtTheScreensMargin) {
    const struct {
        int w, h, band;
    } rows[] = {{1024, 768, 250}, {800, 600, 211}, {640, 480, 142}};
    for (const auto& row : rows) {
        ScreenFixture f(1.0f / 60, row.w, row.h);
        ProfileWorld world;
        f.Open("IGUID_CNewPlayerScreenUI");
        CNewPlayerScreen* s = NewScreen(f);
        for (CImageRadioButton* b : s->m_pLevels) {
            const RECT r = b->GetRect();
            EXPECT_EQ(b->m_iHighlightWidth, row.band) << row.w;
            // The band starts m_iHighlightInset to the right of the button's own edge, so its far
            // end is the sum of edge, inset and width.
            EXPECT_LE(r.right + b->m_iHighlightInset + b->m_iHighlightWidth, s->m_pCreate->GetRect().right) << row.w;
        }
    }
}

// Walks through both conditions for Create, taking away and giving back one at a time, then checks
// the new profile in the list, in the set-up and on disk.
TEST(NewProfile, CreateNeedsANameAndADifficultyAndSavesTheProfileAtOnce) {
    ScreenFixture f;
    ProfileWorld w;
    f.Open("IGUID_CNewPlayerScreenUI");
    CNewPlayerScreen* s = NewScreen(f);
    f.Wait(1);
    EXPECT_FALSE(s->m_pCreate->m_bVisible);  // normal is selected, but no name
    EXPECT_EQ(s->GetLevel(), 1);
    const std::string name = Cp("Тест");
    Type(f, name);
    EXPECT_TRUE(s->m_pCreate->m_bVisible);
    // Index 1 is the difficulty selected at opening. The name is still there after this click, so
    // Create disappearing is due to the missing difficulty alone.
    Centre(f, s->m_pLevels[1]);  // the selected difficulty clears itself
    EXPECT_EQ(s->GetLevel(), -1);
    EXPECT_FALSE(s->m_pCreate->m_bVisible);
    Centre(f, s->m_pLevels[2]);
    EXPECT_EQ(s->GetLevel(), 2);
    Centre(f, s->m_pLevels[3]);  // another one moves the selection
    EXPECT_EQ(s->GetLevel(), 3);
    EXPECT_FALSE(s->m_pLevels[2]->m_bSelected);
    EXPECT_TRUE(s->m_pCreate->m_bVisible);
    Centre(f, s->m_pCreate);
    ASSERT_TRUE(f.dialog->m_bDone);
    EXPECT_EQ(f.dialog->m_iResult, 1006);
    ASSERT_EQ(GetAccaunts().size(), 1u);
    EXPECT_EQ(std::string(GetAccaunts()[0].GetName()), name);
    EXPECT_EQ(GetAccaunts()[0].m_iDifficulty, 3);
    // The new profile also becomes the current one; it is the first in the list, hence 0.
    EXPECT_EQ(w.setup.m_iCurrentProfile, 0);
    // Written before any later save point: a crash now keeps the profile.
    std::string acc;
    ASSERT_TRUE(GetAccaunts()[0].GetAccauntFileName(acc));
    // A separate object is loaded from the file, so the name compared below comes from disk and
    // not from the list in memory.
    CGameAccaunt read;
    ASSERT_TRUE(read.LoadFromFile(acc.c_str()));
    EXPECT_EQ(std::string(read.GetName()), name);
}

TEST(NewProfile, ANameInUseInAnyCaseOrByFileNameIsRefusedWithTheNotice) {
    // "a b" and "a_b" differ as names, whatever their case, but clash as file names. "Pilot2" is
    // the counter-example: sharing a beginning with an existing name is no clash.
    const struct {
        const char* existing;
        const char* typed;
        bool refused;
    } rows[] = {{"Тест", "тЕСТ", true}, {"Pilot", "PILOT", true}, {"a b", "a_b", true}, {"Pilot", "Pilot2", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        ScreenFixture f;
        ProfileWorld w;
        f.texts.Add("INT_NEWPLAYER_OVERWRITE_Q", "Name %s is in use");
        ASSERT_EQ(CreateProfile(Cp(r.existing).c_str(), 0), 0);
        f.Open("IGUID_CNewPlayerScreenUI");
        // Typing is enough to bring up Create, because a difficulty is already selected when the
        // screen opens.
        Type(f, Cp(r.typed));
        Centre(f, NewScreen(f)->m_pCreate);
        if (!r.refused) {
            EXPECT_EQ(f.dialog->m_iResult, 1006);
            EXPECT_EQ(GetAccaunts().size(), 2u);
            continue;
        }
        ASSERT_EQ(f.ScreenId(), "IGUID_CDialogScreen");
        auto* box = dynamic_cast<CDialogScreen*>(f.Screen());
        // The notice quotes the name as it was typed, "тЕСТ", not the existing "Тест" it clashes
        // with.
        EXPECT_EQ(std::string(box->m_pWindow->m_Message.c_str()), "Name " + Cp(r.typed) + " is in use");
        // The box's command is sent directly, and the frame after it lets the dialog change
        // screens before the id is read.
        box->OnCommand(17000, 0);  // OK
        f.Wait(1);
        ASSERT_EQ(f.ScreenId(), "IGUID_CNewPlayerScreen");
        EXPECT_TRUE(NewScreen(f)->m_pName->Text().IsEmpty());  // a fresh screen
        // The refused name neither added a profile nor replaced the existing one.
        ASSERT_EQ(GetAccaunts().size(), 1u);
        EXPECT_EQ(std::string(GetAccaunts()[0].GetName()), Cp(r.existing));
    }
}

// The first name has 9 characters, so it fits, and its percent signs must survive without being
// taken as format codes or as the %NAME token. The second has 12 and loses "KL".
TEST(NewProfile, NameIsKeptAsTypedUpToTenCharacters) {
    const struct {
        const char* typed;
        const char* stored;
    } rows[] = {{"%s%d%NAME", "%s%d%NAME"}, {"ABCDEFGHIJKL", "ABCDEFGHIJ"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        ScreenFixture f;
        ProfileWorld w;
        f.Open("IGUID_CNewPlayerScreenUI");
        // The whole text arrives in one frame, so the limit must hold for each character and not
        // just once a frame.
        Type(f, r.typed);
        Centre(f, NewScreen(f)->m_pCreate);
        ASSERT_EQ(GetAccaunts().size(), 1u);
        EXPECT_STREQ(GetAccaunts()[0].GetName(), r.stored);
    }
}

// The profile list on this screen is a way out of it: a click on a row leads to the choice screen,
// with the row's index carried over.
TEST(NewProfile, AListedProfileOpensTheChoiceWithItSelected) {
    ScreenFixture f;
    ProfileWorld w;
    CreateProfile("One", 0);
    CreateProfile("Two", 1);
    f.Open("IGUID_CNewPlayerScreenUI");
    f.Wait(1);
    CListUI* list = NewScreen(f)->m_pProfiles;
    Centre(f, list->GetItem(1));
    ASSERT_EQ(f.ScreenId(), "IGUID_CPlayerSelectScreen");
    EXPECT_EQ(Choice(f)->m_pProfiles->m_iSelected, 1);
}

// ------------------------------------------------------------------------------ profile choice

std::vector<SProfileView>* g_Views = nullptr;

// The lambdas capture nothing, so they can be kept as plain function pointers and reach the data
// through g_Views. Just the address is stored: the vector must live as long as the screen may ask
// for profiles.
void InstallViews(std::vector<SProfileView>& views) {
    g_Views = &views;
    g_ProfileServices.pfnProfileCount = [] { return static_cast<int>(g_Views->size()); };
    g_ProfileServices.pfnGetProfile = [](int i, SProfileView& out) {
        // The index is used unchecked, so a caller has to stay below the count given above.
        out = (*g_Views)[static_cast<size_t>(i)];
        return true;
    };
}

// The three views cover the choices in the panel: a created date alone, a last played date, and
// neither. Difficulties 4 and -1 have no caption and show as a dash.
TEST(ProfileChoice, StatisticsShowDifficultyAndTheLastPlayedOrCreatedDate) {
    ScreenFixture f;
    f.texts.Add("INT_PROFILE_STAT_DIFF_HARD", "Hard");
    f.texts.Add("INT_PROFILE_STAT_CREATED", "Created");
    f.texts.Add("INT_PROFILE_STAT_LAST_PLAYED", "Played");
    std::vector<SProfileView> views(3);
    views[0].iDifficulty = 2;
    views[0].iScore = 1234;
    views[0].iWins = 5;
    views[0].iDefeats = 2;
    // The three numbers stand in the order they are printed, without leading zeros: 3, 4, 2026
    // becomes "3.4.2026".
    views[0].created[0] = 3, views[0].created[1] = 4, views[0].created[2] = 2026;
    views[1].iDifficulty = 4;
    views[1].lastPlayed[0] = 9, views[1].lastPlayed[1] = 12, views[1].lastPlayed[2] = 2026;
    views[2].iDifficulty = -1;
    InstallViews(views);
    f.Open("IGUID_CPlayerSelectScreenUI");
    const struct {
        int index;
        const char* difficulty;
        const char* dateCaption;
        const char* date;
    } rows[] = {{0, "Hard", "Created", "3.4.2026"}, {1, "-", "Played", "9.12.2026"}, {2, "-", "Created", "0.0.0"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.index);
        Choice(f)->SelectItem(r.index);
        // Row 5 holds the difficulty and row 6 the date, whose caption changes too: with no last
        // played date the panel falls back to "Created", even if that date is all zeros.
        const auto& rows7 = Choice(f)->m_pStats->m_Rows;
        EXPECT_STREQ(rows7[5].value.c_str(), r.difficulty);
        EXPECT_STREQ(rows7[6].caption.c_str(), r.dateCaption);
        EXPECT_STREQ(rows7[6].value.c_str(), r.date);
    }
    // Going back to the first profile also shows that the rows are refilled on each selection.
    // Wins and defeats share row 4, so 5 and 2 read "5/2".
    Choice(f)->SelectItem(0);
    EXPECT_STREQ(Choice(f)->m_pStats->m_Rows[0].value.c_str(), "1234");
    EXPECT_STREQ(Choice(f)->m_pStats->m_Rows[4].value.c_str(), "5/2");
}

TEST(ProfileChoice, UpAndDownMoveWithoutTheMouseAndTheStatisticsFollowOnlyAClick) {
    ScreenFixture f;
    std::vector<SProfileView> views(3);
    // Each score gives away its index, so row 0 tells whose statistics are shown: 101 would be the
    // second profile's.
    for (int i = 0; i < 3; ++i) views[static_cast<size_t>(i)].iScore = 100 + i;
    InstallViews(views);
    f.Open("IGUID_CPlayerSelectScreenUI");
    f.Wait(1);
    CPlayerSelectScreen* s = Choice(f);
    // Code 208 moves down and 200 moves up. The mouse rests at (1, 1), away from the list, so the
    // moves 0, 1, 2 come from the keys alone.
    f.Step(1, 1, false, 208);
    f.Step(1, 1, false, 208);
    EXPECT_EQ(s->m_pProfiles->m_iSelected, 2);
    // The selection is at 2, but the panel still shows the first profile's 100; it changes to 102
    // at the click below.
    EXPECT_STREQ(s->m_pStats->m_Rows[0].value.c_str(), "100");
    f.Step(1, 1, false, 200);
    EXPECT_EQ(s->m_pProfiles->m_iSelected, 1);
    Centre(f, s->m_pProfiles->GetItem(2));
    EXPECT_STREQ(s->m_pStats->m_Rows[0].value.c_str(), "102");
}

// Goes through the question twice, first with No and then with Yes, and afterwards calls
// DeleteProfile directly for the index cases the screen did not reach.
TEST(ProfileChoice, DeleteNoKeepsYesRemovesOnlyThatProfilesFilesAndFixesTheIndexes) {
    ScreenFixture f;
    ProfileWorld w;
    f.texts.Add("INT_PROFILE_DEL_QUEST", "Delete %s?");
    ASSERT_EQ(CreateProfile("Ann", 0), 0);
    ASSERT_EQ(CreateProfile("Bob", 1), 1);
    ASSERT_EQ(CreateProfile("Cid", 2), 2);
    // Bob gets the same extra files as Cid, so a deletion that took too much would show in the
    // listing.
    for (const char* ext : {".trn", ".ini"}) {
        testsupport::WriteFile(w.Dir() / (std::string("Cid") + ext), "x");
        testsupport::WriteFile(w.Dir() / (std::string("Bob") + ext), "x");
    }
    // Shares Cid's name but has an extension that is not a profile's, so it must still be there
    // after the deletion.
    testsupport::WriteFile(w.Dir() / "Cid.txt", "not a profile file");
    w.setup.m_iCurrentProfile = 2;
    f.Open("IGUID_CPlayerSelectScreenUI");
    f.Wait(1);
    EXPECT_EQ(Choice(f)->m_pProfiles->m_iSelected, 2);  // the current profile

    Centre(f, Choice(f)->m_pDelete);
    ASSERT_EQ(f.ScreenId(), "IGUID_CDialogScreen");
    EXPECT_STREQ(dynamic_cast<CDialogScreen*>(f.Screen())->m_pWindow->m_Message.c_str(), "Delete Cid?");
    f.Screen()->OnCommand(17003, 0);  // No
    f.Wait(1);
    ASSERT_EQ(f.ScreenId(), "IGUID_CPlayerSelectScreen");
    EXPECT_EQ(GetAccaunts().size(), 3u);
    // The choice screen was replaced by the question and opened again, so the selection has to
    // come back to 2 by way of the current profile.
    EXPECT_EQ(Choice(f)->m_pProfiles->m_iSelected, 2);

    Centre(f, Choice(f)->m_pDelete);
    f.Screen()->OnCommand(17002, 0);  // Yes
    f.Wait(1);
    ASSERT_EQ(f.ScreenId(), "IGUID_CPlayerSelectScreen");
    ASSERT_EQ(GetAccaunts().size(), 2u);
    EXPECT_EQ(Choice(f)->m_pProfiles->GetItemCount(), 2);
    EXPECT_EQ(Choice(f)->m_pProfiles->m_iSelected, 1);  // the new last
    EXPECT_EQ(w.setup.m_iCurrentProfile, -1);           // the deleted one was current
    // Cid's .acc, .ini and .trn are gone, while Cid.txt and the others' files remain.
    EXPECT_EQ(w.Files(), (std::vector<std::string>{"Ann.acc", "Bob.acc", "Bob.ini", "Bob.trn", "Cid.txt"}));

    // Deleting below the current one moves the current index with its profile.
    w.setup.m_iCurrentProfile = 1;
    // Bob is current at index 1; with Ann removed from index 0 he moves down to 0, and the current
    // index must follow him.
    ASSERT_TRUE(DeleteProfile(0));
    EXPECT_EQ(w.setup.m_iCurrentProfile, 0);
    EXPECT_STREQ(GetAccaunts()[0].GetName(), "Bob");
    // One profile is left, so 5 is outside the list; the call reports false.
    EXPECT_FALSE(DeleteProfile(5));
}

// Empties the list from the screen itself, to check that the reopened screen keeps nothing of the
// deleted profile and still offers a way on.
TEST(ProfileChoice, DeletingTheOnlyProfileLeavesNoneOfItsStatisticsAndOnlyNewAndExit) {
    ScreenFixture f;
    ProfileWorld w;
    ASSERT_EQ(CreateProfile("Ann", 0), 0);
    f.Open("IGUID_CPlayerSelectScreenUI");
    f.Wait(1);
    Centre(f, Choice(f)->m_pDelete);
    ASSERT_EQ(f.ScreenId(), "IGUID_CDialogScreen");
    f.Screen()->OnCommand(17002, 0);  // Yes
    f.Wait(1);
    ASSERT_EQ(f.ScreenId(), "IGUID_CPlayerSelectScreen");
    ASSERT_TRUE(GetAccaunts().empty());
    CPlayerSelectScreen* s = Choice(f);
    EXPECT_EQ(s->m_pProfiles->GetItemCount(), 0);
    // The controls that need a profile are hidden; New and Exit, checked below, stay.
    for (IControl* gone :
         std::initializer_list<IControl*>{s->m_pStats, s->m_pRatings, s->m_pGlider, s->m_pContinue, s->m_pDelete})
        EXPECT_FALSE(gone->m_bVisible);
    EXPECT_TRUE(s->m_sConfigName.empty());
    EXPECT_TRUE(s->m_pNew->m_bVisible);
    EXPECT_TRUE(s->m_pExit->m_bVisible);
    Centre(f, s->m_pNew);
    EXPECT_EQ(f.ScreenId(), "IGUID_CNewPlayerScreen");
}

TEST(ProfileChoice, ContinueNeedsAValidSelection) {
    {
        // The inner block destroys this world and fixture before the second pair is built, so the
        // shared folder, list and services are never held by two worlds at once.
        ScreenFixture f;
        ProfileWorld w;
        f.Open("IGUID_CPlayerSelectScreenUI");
        // With no profiles there is no selection, so a press where Continue lies must leave the
        // dialog open.
        Centre(f, Choice(f)->m_pContinue);
        EXPECT_FALSE(f.dialog->m_bDone);
    }
    ScreenFixture f;
    ProfileWorld w;
    CreateProfile("Ann", 0);
    CreateProfile("Bob", 0);
    // Creating a profile makes it current, so the index is cleared here to prove that Continue is
    // what writes the 1 checked at the end.
    w.setup.m_iCurrentProfile = -1;
    f.Open("IGUID_CPlayerSelectScreenUI");
    f.Wait(1);
    Centre(f, Choice(f)->m_pProfiles->GetItem(1));
    Centre(f, Choice(f)->m_pContinue);
    ASSERT_TRUE(f.dialog->m_bDone);
    EXPECT_EQ(f.dialog->m_iResult, 1006);
    EXPECT_EQ(w.setup.m_iCurrentProfile, 1);
}

TEST(ProfileChoice, NameInTextsFollowsTheCurrentProfile) {
    ProfileWorld w;
    CScriptManager scripts;
    // UpdateStringWithNames changes its argument in place, so each call starts from a new text
    // with the token still in it.
    auto expand = [&] {
        CXAnsiString text("Hi %NAME");
        scripts.UpdateStringWithNames(text);
        return std::string(text.c_str());
    };
    EXPECT_EQ(expand(), "Hi %NAME");  // no profile yet
    CreateProfile("Ann", 0);
    CreateProfile("Bob", 0);
    // Bob was created last and is therefore the current profile.
    EXPECT_EQ(expand(), "Hi Bob");
    SelectProfile(0);
    EXPECT_EQ(expand(), "Hi Ann");
    // Ann was current, so no profile is current now and the token stays as written, although Bob
    // is still in the list.
    DeleteProfile(0);
    EXPECT_EQ(expand(), "Hi %NAME");
}

// ------------------------------------------------------------------------------ quick race

struct QuickFake {
    // Both the source of the screen's settings and the place they are written back to, so a test
    // reads the outcome here.
    SQuickSettings stored;
    std::vector<int> leagues;
};
QuickFake* g_Quick = nullptr;

// Stores the address of q, which must outlive the screen's use of it. One track is enough for the
// screen to have something to show, and the laps are read from the stored settings at each call,
// so a stored change is seen at once.
void InstallQuick(QuickFake& q) {
    g_Quick = &q;
    g_ScreenServices.pfnGetStageTracks = [](std::vector<SSetupTrack>& out, SNameID&) {
        SSetupTrack t;
        t.id = SNameID("TRACK_1");
        out.push_back(t);
        return true;
    };
    g_ProfileServices.pfnGetQuickSettings = [](SQuickSettings& out) {
        out = g_Quick->stored;
        return true;
    };
    g_ProfileServices.pfnSetQuickSettings = [](const SQuickSettings& in) { g_Quick->stored = in; };
    g_ScreenServices.pfnQuickLaps = [] { return g_Quick->stored.iLaps; };
    g_ProfileServices.pfnGetQuickLeagues = [](std::vector<int>& out) {
        out = g_Quick->leagues;
        return true;
    };
}

CRoadSelectScreenQuick* Quick(ScreenFixture& f) { return dynamic_cast<CRoadSelectScreenQuick*>(f.Screen()); }

TEST(QuickTrackChoice, RatedRaceStoresThreeThreeSevenWhateverTheHiddenListsShow) {
    ScreenFixture f;
    QuickFake q;
    // In order: custom, league, laps, lives, opponents. Custom is 1, so the race opens unrated
    // with its lists shown.
    q.stored = SQuickSettings{1, 1, 10, 5, 2};
    q.leagues = {1};
    InstallQuick(q);
    f.Open("IGUID_CRoadSelectScreenQuickUI");
    CRoadSelectScreenQuick* s = Quick(f);
    EXPECT_FALSE(s->m_pRating->m_bOn);
    EXPECT_TRUE(s->m_pLaps->m_bVisible);
    // The lists hold positions, not amounts: 10 laps is item 4, 5 lives is item 3 and 2 opponents
    // is item 1.
    EXPECT_EQ(s->m_pLaps->GetCurSel(), 4);
    EXPECT_EQ(s->m_pLives->GetCurSel(), 3);
    EXPECT_EQ(s->m_pOpponents->GetCurSel(), 1);
    Centre(f, s->m_pRating);
    EXPECT_TRUE(s->m_pRating->m_bOn);
    EXPECT_FALSE(s->m_pLaps->m_bVisible);
    Centre(f, s->m_pForward);
    EXPECT_NE(f.ScreenId(), "IGUID_CRoadSelectScreenQuick");  // on to glider choice
    // The lists still stand at 10, 5 and 2 behind the rating, so these values show that a rated
    // race ignores them.
    EXPECT_EQ(q.stored.iCustom, 0);
    EXPECT_EQ(q.stored.iLaps, 3);
    EXPECT_EQ(q.stored.iLives, 3);
    EXPECT_EQ(q.stored.iOpponents, 7);
}

TEST(QuickTrackChoice, LapsOutsideTheListShowOneAndTheLapsListStoresAtOnce) {
    ScreenFixture f;
    QuickFake q;
    // Neither list has an item for 4, so both fall back to the one reading "1".
    q.stored = SQuickSettings{1, 1, 4, 4, 3};
    q.leagues = {1};
    InstallQuick(q);
    f.Open("IGUID_CRoadSelectScreenQuickUI");
    CRoadSelectScreenQuick* s = Quick(f);
    EXPECT_STREQ(s->m_pLaps->GetItemText(s->m_pLaps->GetCurSel()), "1");
    EXPECT_STREQ(s->m_pLives->GetItemText(s->m_pLives->GetCurSel()), "1");
    // Setting the selection from code moves just the list; the command after it is what makes the
    // screen store the choice. Item 3 stands for 5 laps.
    s->m_pLaps->SetCurSel(3);
    s->OnCommand(18011, 0);
    EXPECT_EQ(q.stored.iLaps, 5);
    EXPECT_EQ(q.stored.iCustom, 1);
    EXPECT_EQ(q.stored.iOpponents, 3);
}

// Laps picked in their list, as a player picks them, are stored and shown above the track at
// once: the list's choice once stopped in the list, and the track still said "Laps: 3".
TEST(QuickTrackChoice, LapsChosenInTheirListShowAboveTheTrack) {
    ScreenFixture f;
    QuickFake q;
    q.stored = SQuickSettings{1, 1, 3, 3, 7};
    q.leagues = {1};
    InstallQuick(q);
    g_pfnTournamentMode = [] { return 1; };  // a quick race
    // Puts the mode back from a destructor, so it happens even when an ASSERT leaves the test
    // early.
    const struct ModeBack {
        ~ModeBack() { g_pfnTournamentMode = nullptr; }
    } modeBack;
    f.Open("IGUID_CRoadSelectScreenQuickUI");
    CRoadSelectScreenQuick* s = Quick(f);
    ASSERT_TRUE(s->m_pLaps->m_bVisible);
    // The search starts at the colon, so the check does not depend on the word in front of the
    // number.
    EXPECT_NE(std::string(s->m_LapsText.c_str()).find(": 3"), std::string::npos) << s->m_LapsText.c_str();
    f.Choose(s->m_pLaps, 4);
    EXPECT_STREQ(s->m_pLaps->GetText().c_str(), "10");
    EXPECT_EQ(q.stored.iLaps, 10);
    EXPECT_NE(std::string(s->m_LapsText.c_str()).find(": 10"), std::string::npos) << s->m_LapsText.c_str();
}

TEST(QuickTrackChoice, EachLeagueItemCarriesItsLeagueBothWays) {
    // With mode 1 the items are the offered leagues: of {2, 3}, league 3 is item 1, and a stored 1
    // that is not offered falls to item 0 and is stored back as 2. With mode 2 there are four
    // items whatever is offered, so league 4 is item 3.
    const struct {
        std::vector<int> offered;
        int stored;
        int item;
        int mode;
        int count;
        int storedBack;
    } rows[] = {{{2, 3}, 3, 1, 1, 2, 3}, {{2, 3}, 2, 0, 1, 2, 2}, {{2, 3}, 1, 0, 1, 2, 2}, {{2}, 4, 3, 2, 4, 4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.stored);
        ScreenFixture f;
        QuickFake q;
        q.stored = SQuickSettings{0, r.stored, 3, 3, 7};
        q.leagues = r.offered;
        InstallQuick(q);
        // Static so that the lambda can use it without a capture. It is assigned on its own line
        // because an initialiser would run in the first pass alone.
        static int s_mode;
        s_mode = r.mode;
        g_pfnTournamentMode = [] { return s_mode; };
        f.Open("IGUID_CRoadSelectScreenQuickUI");
        CRoadSelectScreenQuick* s = Quick(f);
        EXPECT_EQ(s->m_pLeague->GetCount(), r.count);
        EXPECT_EQ(s->m_pLeague->GetCurSel(), r.item);
        s->SetParams();
        EXPECT_EQ(q.stored.iLeague, r.storedBack);
        g_pfnTournamentMode = nullptr;
    }
}

}  // namespace

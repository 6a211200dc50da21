// The 21 screen rows of the game's registry: their order, the class each factory makes, the
// dialog's switch codes landing on rows (a null row ends the dialog with its code), the ids the
// application's runners open, and Escape/F10 ending only the pause screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/InterfaceRegistry.h"
#include "game/RegisterInterfaces.h"
#include "screens/ProfileServices.h"
#include "tests/screens/ScreenTestKit.h"
#include "ui/toolkit/UIDialog.h"

namespace {

// Pairs the id a slot is registered under with the GUID the made screen reports about itself. One
// can't be derived from the other by dropping "UI": IGUID_CReplayShowScreenUI makes
// IGUID_CShowReplayScreen.
struct SRow {
    const char* id;
    const char* guid;  // null: no factory yet
};
// Rows 25-45, in slot order.
const SRow kRows[21] = {{"IGUID_CStartScreenUI", "IGUID_CStartScreen"},
                        {"IGUID_CAutorsScreenUI", "IGUID_CAutorsScreen"},
                        {"IGUID_CNewPlayerScreenUI", "IGUID_CNewPlayerScreen"},
                        {"IGUID_CRoadSelectScreenChampUI", "IGUID_CRoadSelectScreenChamp"},
                        {"IGUID_CRoadSelectScreenNetUI", "IGUID_CRoadSelectScreenNet"},
                        {"IGUID_CGliderSelectScreenNetUI", "IGUID_CGliderSelectScreenNet"},
                        {"IGUID_CFinishScreenNetUI", "IGUID_CFinishScreenNet"},
                        {"IGUID_CNetScreenUI", "IGUID_CNetScreen"},
                        {"IGUID_CNetPlayerListScreenUI", "IGUID_CNetPlayerListScreen"},
                        {"IGUID_CRoadSelectScreenQuickUI", "IGUID_CRoadSelectScreenQuick"},
                        {"IGUID_CGliderSelectScreenUI", "IGUID_CGliderSelectScreen"},
                        {"IGUID_CFinishScreenSingleUI", "IGUID_CFinishScreenSingle"},
                        {"IGUID_CFinishScreenBackgroundUI", "IGUID_CFinishScreenSingleBackground"},
                        {"IGUID_CReplayShowScreenUI", "IGUID_CShowReplayScreen"},
                        {"IGUID_CGameMenuScreenUI", "IGUID_CGameMenuScreen"},
                        {"IGUID_CPlayerSelectScreenUI", "IGUID_CPlayerSelectScreen"},
                        {"IGUID_CDialogScreenUI", "IGUID_CDialogScreen"},
                        {"IGUID_CSelectModScreenUI", "IGUID_CSelectModScreen"},
                        {"IGUID_CRecordScreenUI", "IGUID_CRecordScreen"},
                        {"IGUID_COptionScreenUI", "IGUID_COptionScreen"},
                        {"IGUID_CHTMLScreenUI", "IGUID_CHTMLScreen"}};

// The tests take a negative result to mean that the id has no row.
int Slot(const char* id) {
    SNameID name(id);
    return ResolveInterfaceSlot(name);
}

// The game's registry for the test's length.
struct GameRegistry {
    // The reset comes before the registering, so rows left by an earlier test can't shift the
    // slots this one checks.
    GameRegistry() {
        ResetInterfaceRegistry();
        RegisterGameInterfaces();
    }
    // The tournament hook is a global that a test may have pointed at its own lambda, so it is
    // cleared here for the tests that follow. The interfaces are released while the registry still
    // holds their rows.
    ~GameRegistry() {
        g_pfnTournamentMode = nullptr;
        ReleaseStandardInterfaces();
        ResetInterfaceRegistry();
    }
};

// A screen that finishes with the code the test sets.
int g_iFinishCode = 0;
// Stands in for a screen whose button has just been pressed: the first time its messages are
// processed it finishes with g_iFinishCode. A test must therefore set the code before it runs a
// frame.
class CFinisher : public CScreenUI {
public:
    SNameID GetGUID() override { return MakeGUID("CFinisher"); }
    int GetObjectSize() override { return sizeof(*this); }
    void ProcessMessages() override {
        CScreenUI::ProcessMessages();
        // The base class may already have finished the screen, and its result must not be
        // overwritten.
        if (!IsDone()) Finish(g_iFinishCode);
    }
};

// Only the first row's slot is looked up freely; row k must then sit at first + k, so an inserted,
// missing or swapped row shows up. The longest GUID, IGUID_CFinishScreenSingleBackground, has 35
// characters and is compared as IGUID_CFinishScreenSingleBackgr.
TEST(ScreenRows, SlotOrderAndTheClassEachRowMakes) {
    GameRegistry registry;
    const int first = Slot(kRows[0].id);
    ASSERT_GE(first, 0);
    for (int k = 0; k < 21; ++k) {
        SCOPED_TRACE(kRows[k].id);
        EXPECT_EQ(Slot(kRows[k].id), first + k);
        IInterface* made = CreateInterface(first + k);
        if (!kRows[k].guid) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        // Names are kept to 31 characters.
        EXPECT_EQ(std::string(made->GetGUID().GetText()), std::string(kRows[k].guid).substr(0, 31));
        // CreateInterface hands over a new object, and the test has to delete it.
        delete made;
    }
}

TEST(ScreenRows, SwitchCodesLandOnRowsAndRunnerIdsHaveRows) {
    GameRegistry registry;
    // Static, because a lambda turned into a plain function pointer can't capture a local
    // variable.
    static int s_mode;
    g_pfnTournamentMode = [] { return s_mode; };
    for (int mode : {0, 1, 2}) {
        s_mode = mode;
        // Code 1015 is the one whose row depends on the tournament mode: 0 gives the championship
        // road screen, 1 and 2 the quick-race one.
        EXPECT_STREQ(CUIDialog::ScreenForCode(1015).GetText(),
                     mode == 0 ? "IGUID_CRoadSelectScreenChampUI" : "IGUID_CRoadSelectScreenQuickUI");
    }
    std::vector<int> codes;
    // The two ranges give 13 + 3 = 16 codes. The mode is still 2 from the loop above, so 1015 is
    // looked up as the quick-race row here.
    for (int c = 1015; c <= 1027; ++c) codes.push_back(c);
    for (int c = 1035; c <= 1037; ++c) codes.push_back(c);
    for (int code : codes) {
        SCOPED_TRACE(code);
        const SNameID id = CUIDialog::ScreenForCode(code);
        ASSERT_FALSE(id.IsEmpty());
        const int slot = Slot(id.GetText());
        // Subtracting the first row's slot gives an index into kRows, which must lie in 0 to 20
        // wherever the registry places the block.
        EXPECT_GE(slot - Slot(kRows[0].id), 0);
        EXPECT_LT(slot - Slot(kRows[0].id), 21);
    }
    // These are the codes next to the ends of both ranges, where a bound that is off by one would
    // show.
    for (int code : {1028, 1034, 1014, 1038}) EXPECT_TRUE(CUIDialog::ScreenForCode(code).IsEmpty()) << code;
    // The ids the application's phases open.
    for (const char* id :
         {"IGUID_CFinishScreenBackgroundUI", "IGUID_CFinishScreenNetUI", "IGUID_CFinishScreenSingleUI",
          "IGUID_CGameMenuScreenUI", "IGUID_CGliderSelectScreenUI", "IGUID_CHTMLScreenUI", "IGUID_CNetScreenUI",
          "IGUID_CNewPlayerScreenUI", "IGUID_CPlayerSelectScreenUI", "IGUID_CRecordScreenUI",
          "IGUID_CReplayShowScreenUI", "IGUID_CRoadSelectScreenChampUI", "IGUID_CRoadSelectScreenQuickUI",
          "IGUID_CSelectModScreenUI", "IGUID_CStartScreenUI"})
        EXPECT_GE(Slot(id), 0) << id;
}

TEST(ScreenRows, ANullRowEndsTheDialogWithItsCodeAndOnlyThePauseScreenTakesEscapeOrF10) {
    GameRegistry registry;
    // Declared after the registry and so destroyed before it: the fixture's slots are unregistered
    // while the game's registry is still there.
    screentest::ScreenFixture f;
    f.slots.Add("IGUID_CFinisher", [] { return static_cast<IInterface*>(new CFinisher()); });
    for (const SRow& row : kRows) {
        if (!row.guid) continue;
        // 68 is F10 and 1 is Escape.
        for (int key : {68, 1}) {
            SCOPED_TRACE(std::string(row.id) + " key " + std::to_string(key));
            f.Open(row.id);
            f.Step(1, 1, false, key);
            const bool pause = std::string(row.guid) == "IGUID_CGameMenuScreen";
            ASSERT_NE(f.Screen(), nullptr);
            // The main menu's own Escape ends the game; that is the screen's, not the dialog's.
            if (pause) {
                EXPECT_EQ(f.Screen() ? f.Screen()->GetResult() : f.dialog->m_iResult, 1000);
            } else if (!(key == 1 && std::string(row.guid) == "IGUID_CStartScreen")) {
                EXPECT_NE(f.Screen() ? f.Screen()->GetResult() : f.dialog->m_iResult, 1000);
            }
            // Assigning a new dialog in Open would build it before the old one is destroyed; the
            // reset here ends the old one first.
            f.dialog.reset();
        }
    }
    // Every row has its class now: the network rows are made null again to show the rule.
    for (const char* id : {"IGUID_CNetScreenUI", "IGUID_CNetPlayerListScreenUI", "IGUID_CGliderSelectScreenNetUI",
                           "IGUID_CRoadSelectScreenNetUI"})
        RegisterInterfaceFactory(nullptr, nullptr, id);
    // These codes lead to the four rows just made null, so the dialog has no screen to go on to
    // and must end with the code itself.
    for (int code : {1025, 1035, 1036, 1037}) {
        SCOPED_TRACE(code);
        // Set before Open, since CFinisher reads it while the frames run.
        g_iFinishCode = code;
        f.Open("IGUID_CFinisher");
        f.Wait(2);
        EXPECT_TRUE(f.dialog->m_bDone);
        EXPECT_EQ(f.dialog->m_iResult, code);
    }
}

}  // namespace

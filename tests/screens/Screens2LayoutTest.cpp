// Where the profile, options, records and quick-race screens put their main controls, at
// 1024 x 768 and scaled to 800 x 600.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "screens/NewPlayerScreen.h"
#include "screens/OptionScreen.h"
#include "screens/PlayerSelectScreen.h"
#include "screens/RecordScreen.h"
#include "screens/RoadSelectScreenQuick.h"
#include "screens/ScreenFactories.h"
#include "tests/screens/ScreenTestKit.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Carousel.h"
#include "ui/widgets/ListItems.h"
#include "ui/widgets/OptionControls.h"
#include "ui/widgets/ScrollList.h"

namespace {

using screentest::ScreenFixture;

// Holds edges, not a position and a size: {26, 693, 434, 744} is 408 wide and 51 high.
struct SBox {
    int l, t, r, b;
};

// Takes the rectangle from the control itself, so the test sees where the screen's layout really
// put it.
SBox Of(IControl* c) {
    const RECT r = c->GetRect();
    return SBox{r.left, r.top, r.right, r.bottom};
}

// The smaller size is not one plain scaling. The carousel scales by 800/1024 = 0.78125 in position
// and size: left 26 becomes 20, width 972 becomes 759, so its right edge is 779. The exit button
// moves by the same factor but keeps its 408 x 51. That is why both boxes are written out for each
// control.
TEST(Screens2Layout, MainControlsAtBothSizes) {
    struct SCase {
        const char* id;
        const char* what;
        // A function and not a pointer, because the control exists only once the fixture has
        // opened the screen, and a new screen is opened for each case and size.
        std::function<IControl*(CScreenUI*)> control;
        SBox at1024, at800;
    };
    // These casts give null for a screen of another class and the table's functions use the result
    // at once, so a row's id and its cast must belong to the same screen.
    auto np = [](CScreenUI* s) { return dynamic_cast<CNewPlayerScreen*>(s); };
    auto ps = [](CScreenUI* s) { return dynamic_cast<CPlayerSelectScreen*>(s); };
    auto rs = [](CScreenUI* s) { return dynamic_cast<CRecordScreen*>(s); };
    auto os = [](CScreenUI* s) { return dynamic_cast<COptionScreen*>(s); };
    const SCase cases[] = {
        {"IGUID_CNewPlayerScreenUI", "exit", [&](CScreenUI* s) { return np(s)->m_pCancel; }, {26, 693, 434, 744}, {20, 541, 428, 592}},
        {"IGUID_CNewPlayerScreenUI", "create", [&](CScreenUI* s) { return np(s)->m_pCreate; }, {590, 693, 998, 744}, {372, 541, 780, 592}},
        {"IGUID_CNewPlayerScreenUI", "normal", [&](CScreenUI* s) { return np(s)->m_pLevels[1]; }, {556, 372, 686, 435}, {434, 290, 564, 353}},
        {"IGUID_CNewPlayerScreenUI", "list", [&](CScreenUI* s) { return np(s)->m_pProfiles; }, {26, 154, 495, 588}, {20, 120, 386, 459}},
        {"IGUID_CPlayerSelectScreenUI", "continue", [&](CScreenUI* s) { return ps(s)->m_pContinue; }, {590, 693, 998, 744}, {372, 541, 780, 592}},
        {"IGUID_CPlayerSelectScreenUI", "delete", [&](CScreenUI* s) { return ps(s)->m_pDelete; }, {577, 600, 777, 650}, {450, 468, 606, 507}},
        {"IGUID_CPlayerSelectScreenUI", "new", [&](CScreenUI* s) { return ps(s)->m_pNew; }, {26, 600, 326, 650}, {20, 468, 320, 507}},
        {"IGUID_CRecordScreenUI", "back", [&](CScreenUI* s) { return rs(s)->m_pBack; }, {26, 693, 434, 744}, {20, 541, 428, 592}},
        {"IGUID_CRecordScreenUI", "switch", [&](CScreenUI* s) { return rs(s)->m_pSwitch; }, {528, 693, 998, 744}, {309, 541, 779, 592}},
        {"IGUID_CRecordScreenUI", "cancel", [&](CScreenUI* s) { return rs(s)->m_pCancel; }, {798, 693, 998, 744}, {579, 541, 779, 592}},
        {"IGUID_CRecordScreenUI", "carousel", [&](CScreenUI* s) { return rs(s)->m_pCarousel; }, {26, 110, 998, 250}, {20, 85, 779, 194}},
        {"IGUID_CRecordScreenUI", "list", [&](CScreenUI* s) { return rs(s)->m_pList; }, {28, 278, 678, 643}, {21, 217, 528, 502}},
        {"IGUID_CRecordScreenUI", "difficulty", [&](CScreenUI* s) { return rs(s)->m_pDifficulty; }, {874, 20, 1004, 83}, {650, 9, 780, 72}},
        {"IGUID_COptionScreenUI", "carousel", [&](CScreenUI* s) { return os(s)->m_pCarousel; }, {26, 110, 998, 250}, {20, 85, 779, 194}},
        {"IGUID_COptionScreenUI", "overall", [&](CScreenUI* s) { return os(s)->m_pOverall; }, {376, 348, 606, 373}, {350, 275, 500, 300}},
        {"IGUID_COptionScreenUI", "draw map", [&](CScreenUI* s) { return os(s)->m_pGame[2]; }, {376, 376, 396, 396}, {350, 297, 370, 317}},
    };
    for (bool small : {false, true}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.id) + " " + c.what + (small ? " 800" : " 1024"));
            // A new fixture for each check, so nothing a former screen left in the services or the
            // input can move a control.
            ScreenFixture f(1.0f / 60, small ? 800 : 1024, small ? 600 : 768);
            // RegisterScreens leaves out the record and options screens, so they are added here.
            // This has to happen before Open looks up the id.
            f.slots.Add("IGUID_CRecordScreenUI", CreateRecordScreen);
            f.slots.Add("IGUID_COptionScreenUI", CreateOptionScreen);
            f.Open(c.id);
            IControl* control = c.control(f.Screen());
            // Ends the whole test at a missing control, since its rectangle is read next.
            ASSERT_NE(control, nullptr);
            const SBox got = Of(control), want = small ? c.at800 : c.at1024;
            // Compared edge by edge, so that a failure names the edge that moved.
            EXPECT_EQ(got.l, want.l);
            EXPECT_EQ(got.t, want.t);
            EXPECT_EQ(got.r, want.r);
            EXPECT_EQ(got.b, want.b);
        }
    }
}

}  // namespace

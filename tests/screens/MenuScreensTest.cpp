// The message box, main menu, credits, pause menu and mark-up page through the real dialog:
// codes, answers, layouts at three resolutions and the fake clock's animations.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "audio/MusicMng.h"
#include "engine/FrameTimer.h"
#include "engine/Random.h"
#include "screens/AutorsScreen.h"
#include "screens/DialogScreen.h"
#include "screens/GameMenuScreen.h"
#include "screens/HTMLScreen.h"
#include "screens/SelectModScreen.h"
#include "screens/StartScreen.h"
#include "tests/screens/ScreenTestKit.h"
#include "ui/markup/HTMLWnd.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Carousel.h"
#include "ui/widgets/Panels.h"

namespace {

using screentest::ScreenFixture;

// RECT has no equality operator of its own. Each test file keeps a copy in its unnamed namespace,
// so the copies do not clash when the tests are linked together.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A screen that asks a question on its first frame and notes the answer when it comes back.
class CAskingScreen : public CScreenUI {
public:
    SNameID GetGUID() override { return MakeGUID("CAskingScreen"); }
    void ProcessMessages() override {
        CScreenUI::ProcessMessages();
        // The mark is static because the answer brings back a new instance of this screen; a plain
        // member would start out false again and the question would be asked without end.
        if (s_iType >= 0 && !s_bAsked) {
            s_bAsked = true;
            // The 42 is a token of the asker's own: it has to travel through the box and come back
            // in OnParam as the value of the first record.
            AskQuestion(this, s_iType, "Sure?", 1027, 42);
        }
    }
    // Runs when the box hands control back. The answer is copied out of the global here, at the
    // moment a real asking screen would read it, and -99 stands for no record having arrived.
    void OnParam(std::intptr_t data) override {
        auto* a = reinterpret_cast<CScreenParamArray*>(data);
        s_iBackValue = a && a->GetCount() > 0 ? (*a)[0].iValue : -99;
        s_iBackCode = a && a->GetCount() > 0 ? (*a)[0].iCode : -99;
        s_iAnswer = g_iDialogAnswer;
    }
    static inline int s_iType = 0;
    static inline bool s_bAsked = false;
    // Static so that the test can read them without holding a pointer to a screen that the dialog
    // has since replaced.
    static inline int s_iBackValue = 0, s_iBackCode = 0, s_iAnswer = 0;
};

// The cast is unchecked, so call this only while the message box is the current screen; the test
// that goes through a question asserts the id first.
CDialogWindow* WindowOf(CScreenUI* s) { return static_cast<CDialogScreen*>(s)->m_pWindow; }


TEST(MessageBox, TypesShowTheirButtonsAndTheAnswerComesBackToTheAskingScreen) {
    // Each type leads to a set of buttons, and the answer follows the button clicked: 17000 gives
    // 1, 17001 gives 2, 17002 gives 3 and 17003 gives 4. Types 1 and 7 share one kind.
    struct Row {
        int type;
        int kind;           // the window's button kind
        std::uint32_t button;  // command clicked
        int answer;
    };
    const Row rows[] = {{1, 0, 17000, 1}, {7, 0, 17000, 1}, {2, 2, 17002, 3}, {2, 2, 17003, 4}, {3, 4, 17001, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type * 100 + r.answer);
        ScreenFixture f;
        f.slots.Add("IGUID_CReplayShowScreenUI", [] () -> IInterface* { return new CAskingScreen(); });
        f.slots.Add("IGUID_CAskingScreenUI", [] () -> IInterface* { return new CAskingScreen(); });
        CAskingScreen::s_iType = r.type;
        // Left over from the row before it would be true, and the screen would open without
        // asking.
        CAskingScreen::s_bAsked = false;
        // A stale value that no row expects. Finding 0 while the box is open proves that asking
        // cleared it and that nobody has answered yet.
        g_iDialogAnswer = 77;
        f.Open("IGUID_CAskingScreenUI");
        f.Wait(1);
        ASSERT_EQ(f.ScreenId(), "IGUID_CDialogScreen");
        EXPECT_EQ(g_iDialogAnswer, 0);  // open box: no answer yet
        CDialogWindow* w = WindowOf(f.Screen());
        EXPECT_EQ(w->m_iButtonKind, r.kind);
        EXPECT_STREQ(w->m_Message.c_str(), "Sure?");
        f.Screen()->OnCommand(r.button, 0);
        // The command only notes the answer; the asking screen is back after the next frame, so
        // the frame is needed before the id is checked.
        f.Wait(1);
        EXPECT_EQ(f.ScreenId(), "IGUID_CAskingScreen");
        EXPECT_EQ(CAskingScreen::s_iAnswer, r.answer);
        EXPECT_EQ(CAskingScreen::s_iBackValue, 42);
        EXPECT_EQ(CAskingScreen::s_iBackCode, 0);
        // The box replaces the screen inside the same dialog, so neither the question nor the
        // answer may end it.
        EXPECT_FALSE(f.dialog->m_bDone);
    }
}

TEST(MessageBox, WithoutRequestOkAndCancelEndTheDialogWithCodeZero) {
    for (std::uint32_t button : {17000u, 17001u}) {
        ScreenFixture f;
        // Nobody asked, so this value must come through untouched, unlike the case above where
        // asking sets it to 0.
        g_iDialogAnswer = 5;
        f.Open("IGUID_CDialogScreenUI");
        CDialogWindow* w = WindowOf(f.Screen());
        EXPECT_EQ(w->m_iButtonKind, 1);
        // Checked before either button's rectangle is taken, as a box without a request must still
        // offer buttons to leave by.
        ASSERT_NE(w->m_pOK, nullptr);
        RECT ok = (button == 17000 ? w->m_pOK : w->m_pCancel)->GetRect();
        f.ClickCentre(ok);
        EXPECT_TRUE(f.dialog->m_bDone);
        EXPECT_EQ(f.dialog->m_iResult, 0);
        EXPECT_EQ(g_iDialogAnswer, 5);
    }
}

TEST(MessageBox, CentredAtEachResolution) {
    const struct {
        int w, h;
        // Left, top, width and height are scaled and cut one by one from 312, 259, 400 and 250. At
        // 800 by 600 that is 243 + 312 = 555 on the right, where scaling the edge 712 itself would
        // give 556.
        RECT box;
    } rows[] = {{1024, 768, {312, 259, 712, 509}}, {800, 600, {243, 202, 555, 397}}, {1280, 1024, {390, 345, 890, 678}}};
    for (const auto& r : rows) {
        ScreenFixture f(1.0f / 60, r.w, r.h);
        f.Open("IGUID_CDialogScreenUI");
        EXPECT_TRUE(SameRect(WindowOf(f.Screen())->GetRect(), r.box)) << r.w;
    }
}

TEST(ParamArray, SeventeenthRecordGrowsByTheStepAndKeepsTheFirst) {
    std::unique_ptr<CScreenParamArray> a(NewScreenParamArray());
    for (int i = 0; i < 17; ++i) {
        SScreenParam p;
        p.iValue = i;
        // The temporary string is gone at the end of this statement, so the text can reach the
        // check below only if the record holds a copy.
        p.sText = std::to_string(i).c_str();
        a->Add(p);
    }
    // Capacity 24 fits 16 records plus one step of 8; doubling would have given 32.
    EXPECT_EQ(a->GetCapacity(), 24);
    // All texts are read after the growth, so a record lost or damaged in the move to the larger
    // block would show here.
    for (int i = 0; i < 17; ++i) EXPECT_STREQ((*a)[i].sText.c_str(), std::to_string(i).c_str());
}

// ------------------------------------------------------------------------------ main menu

CStartScreen* Start(ScreenFixture& f) { return static_cast<CStartScreen*>(f.Screen()); }

TEST(MainMenu, EntriesFinishWithTheirCodesAndEscapeEndsTheProgram) {
    // Static because the hook is a lambda without captures; -1 means that it was not called, as
    // expected for Exit and Escape.
    static int s_mode;
    const struct {
        int button;  // -1: Escape
        int code;
        int mode;
    } rows[] = {{0, 1005, 0}, {1, 1008, 1}, {6, 1001, -1}, {-1, 1001, -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        ScreenFixture f;
        s_mode = -1;
        g_ScreenServices.pfnSetTournamentMode = [](int m) { s_mode = m; };
        f.Open("IGUID_CStartScreenUI");
        // The first button has 418 pixels to go, from -408 to 10, which takes 7 frames at 60 a
        // frame. Each later one starts 4 or 5 frames after the one before it, so 40 frames are
        // enough for six.
        f.Wait(40);  // all arrived
        if (r.button < 0) f.Key(1);
        else f.ClickCentre(Start(f)->m_pButtons[r.button]->GetRect());
        EXPECT_TRUE(f.dialog->m_bDone);
        EXPECT_EQ(f.dialog->m_iResult, r.code);
        EXPECT_EQ(s_mode, r.mode);
    }
}

TEST(MainMenu, CodesThatOpenScreensStayInTheDialog) {
    const struct {
        int button;
        const char* next;
    } rows[] = {{3, "IGUID_CScreenUI"}, {4, "IGUID_CScreenUI"}, {5, "IGUID_CAutorsScreen"}};
    for (const auto& r : rows) {
        ScreenFixture f;
        // Plain screens fill the two slots, so the menu can be tested without the real options and
        // records screens. They must be registered before the menu opens.
        f.slots.Add("IGUID_COptionScreenUI", [] () -> IInterface* { return new CScreenUI(); });
        f.slots.Add("IGUID_CRecordScreenUI", [] () -> IInterface* { return new CScreenUI(); });
        f.Open("IGUID_CStartScreenUI");
        f.Wait(40);
        // Asserted first, because a click on a disabled button would also leave the dialog open
        // and so hide the real cause.
        ASSERT_TRUE(Start(f)->m_pButtons[r.button]->m_bEnabled);
        f.ClickCentre(Start(f)->m_pButtons[r.button]->GetRect());
        EXPECT_FALSE(f.dialog->m_bDone);
        // The id names the class of the screen and not its slot, which is why both plain screens
        // answer with the same one.
        EXPECT_EQ(f.ScreenId(), r.next);
    }
}

TEST(MainMenu, ProfileCaptionAndCompletedChampionship) {
    ScreenFixture f;
    // Hooks go in after the fixture is built and before Open, since the caption and the enabled
    // buttons are checked without running a further frame.
    g_ScreenServices.pfnProfileName = [] { return std::string("Ann"); };
    g_ScreenServices.pfnChampionshipCompleted = [] { return true; };
    f.Open("IGUID_CStartScreenUI");
    EXPECT_STREQ(Start(f)->m_Caption.c_str(), "Ann");
    // A completed championship takes away the entry that starts it, while the entries 1 and 2 stay
    // usable.
    EXPECT_FALSE(Start(f)->m_pButtons[0]->m_bEnabled);
    EXPECT_TRUE(Start(f)->m_pButtons[2]->m_bEnabled);
    EXPECT_TRUE(Start(f)->m_pButtons[1]->m_bEnabled);

    // A second fixture without the two hooks gives the other side: no caption, and entry 0 enabled
    // again.
    ScreenFixture g;
    g.Open("IGUID_CStartScreenUI");
    EXPECT_TRUE(Start(g)->m_Caption.IsEmpty());
    EXPECT_TRUE(Start(g)->m_pButtons[0]->m_bEnabled);
}

TEST(MainMenu, ButtonsSlideInSixtyPixelsAFrameAndEachSoundsOnce) {
    ScreenFixture f;
    f.Open("IGUID_CStartScreenUI");
    CStartScreen* s = Start(f);
    // Exit is in place and usable at once.
    EXPECT_TRUE(SameRect(s->m_pButtons[6]->GetRect(), RECT{10, 698, 418, 749}));
    // 60 pixels a frame whatever the frame time; the second waits until the first is 204 ahead.
    for (float dt : {0.01f, 0.05f}) {
        // The timer is set by hand and the animation called directly, so no other frame work moves
        // the buttons between the two readings. Five times the frame time must still give the same
        // 60 pixels.
        g_FrameTimer.m_fFrameTime = dt;
        const int x0 = s->m_pButtons[0]->GetRect().left;
        s->RenderButtonAnimation();
        EXPECT_EQ(s->m_pButtons[0]->GetRect().left, x0 + 60);
    }
    int frames = 0;
    // -408 is the parking place, one button width left of the screen. The second button leaves it
    // when the first is half a width ahead: after four steps the first has gone 240, and 180 was
    // not enough. The count of 20 ends the loop if it stays parked.
    while (s->m_pButtons[1]->GetRect().left == -408 && frames++ < 20) {
        // While the second still waits, the first can be past the mark by less than one step.
        EXPECT_LT(s->m_pButtons[0]->GetRect().left + 408, 204 + 60);
        f.Wait(1);
    }
    // The 60 stands on both sides, so this asks that the first button is at least 204 ahead once
    // the second has moved.
    EXPECT_GE(s->m_pButtons[0]->GetRect().left + 408 - 60, 204 - 60);
    f.Wait(80);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(SameRect(s->m_pButtons[k]->GetRect(), s->m_Targets[k]));
    }
    // One sound for each of the six moving buttons, counted over the whole slide. Exit stands in
    // its place from the start and makes none.
    EXPECT_EQ(f.Count("SND_I_MOVE"), 6);
}

TEST(MainMenu, FrameWithoutTimeMovesNothing) {
    ScreenFixture f;
    f.Open("IGUID_CStartScreenUI");
    CStartScreen* s = Start(f);
    const int x0 = s->m_pButtons[0]->GetRect().left;
    // The step does not depend on the frame time, so a frame of no length would still move a
    // button by 60 unless the animation looks for it.
    g_FrameTimer.m_fFrameTime = 0;
    for (int i = 0; i < 5; ++i) s->RenderButtonAnimation();
    EXPECT_EQ(s->m_pButtons[0]->GetRect().left, x0);
    // No button may count as started either, or its sound would play before anything moves.
    EXPECT_EQ(f.Count("SND_I_MOVE"), 0);
}

TEST(MainMenu, TargetsAtThreeResolutions) {
    const struct {
        int w, h;
        // The corner scales and is cut, but the size stays 408 by 51: at 800 by 600, 170 x 600/768
        // = 132.8 gives a top of 132 and a bottom of 183.
        RECT champ, exit;
    } rows[] = {{1024, 768, {10, 170, 418, 221}, {10, 698, 418, 749}},
                {800, 600, {7, 132, 415, 183}, {7, 545, 415, 596}},
                {1280, 1024, {12, 226, 420, 277}, {12, 930, 420, 981}}};
    for (const auto& r : rows) {
        ScreenFixture f(1.0f / 60, r.w, r.h);
        f.Open("IGUID_CStartScreenUI");
        // The targets are fixed when the screen opens, so they can be checked without waiting for
        // the slide.
        EXPECT_TRUE(SameRect(Start(f)->m_Targets[0], r.champ)) << r.w;
        EXPECT_TRUE(SameRect(Start(f)->m_Targets[6], r.exit)) << r.w;
    }
}

// -------------------------------------------------------------------------------- credits

TEST(Credits, ExistingKeysOnlyPauseThenThirtyPixelsASecondAndCloseAfterHundredSeconds) {
    // A tenth of a second per frame makes the counts easy to follow: 30 frames to the start of the
    // scroll and 1000 to the end of the screen.
    ScreenFixture f(0.1f);
    f.texts.Add("INT_AUTORS1", "a", std::string(40, 'x'));
    f.texts.Add("INT_AUTORS3", "c", std::string(40, 'y'));
    for (int i = 0; i < 60; ++i) f.texts.Add("INT_AUTORS2", "b", "");  // empty text: the name
    f.Open("IGUID_CAutorsScreenUI");
    auto* s = static_cast<CAutorsScreen*>(f.Screen());
    EXPECT_EQ(s->m_pText->GetHTML()->GetBlockCount(), 3);  // keys 1-3 exist, 4-7 do not
    // 2.9 s, the last full frame before the pause of three seconds ends; nothing may be collected
    // for scrolling yet.
    f.Wait(29);
    EXPECT_FLOAT_EQ(s->m_fScroll, 0.0f);
    f.Wait(2);  // elapsed passes 3 s: 30 px/s x 0.1 s = 3 px a frame, fraction carried
    // Whole pixels are passed on to the text and only the rest is kept, so the stored scroll stays
    // below one.
    EXPECT_LT(s->m_fScroll, 1.0f);
    while (!f.dialog->m_bDone && s->m_fElapsed < 99.8f) f.Wait(1);
    // The loop above also stops if the dialog ends early, so this tells the two ways out of it
    // apart.
    EXPECT_FALSE(f.dialog->m_bDone);
    // Three frames of 0.1 s carry the time from 99.8 s past the hundred, and the screen then
    // closes with the same code as its Back button.
    f.Wait(3);
    EXPECT_TRUE(f.dialog->m_bDone);
    EXPECT_EQ(f.dialog->m_iResult, 1011);
}

// Gives the mark-up layout fixed sizes, 6 pixels a character and 10 a line, so that the text has a
// height to scroll through without any font. The drawing calls do nothing because only the scroll
// position is read.
class MeasuredHTML : public CHTMLObject {
public:
    MeasuredHTML(int l, int t, int r, int b) : CHTMLObject(l, t, r, b) {}
    int GetTextHeight(int) override { return 10; }
    int GetTextWidth(int, const char* text) override { return 6 * static_cast<int>(std::strlen(text)); }
    void RenderText(const RECT&, int, const char*, DWORD) override {}
    void RenderIcon(const RECT&, const char*) override {}
};

TEST(Credits, ThirtyPixelsASecondAlsoAtAThousandFramesASecond) {
    // At 0.1 s a frame moves 3 pixels, at 0.001 s only 0.03. Cutting each step to whole pixels
    // would stop the second case dead, so the fraction has to be carried from frame to frame.
    for (float dt : {0.1f, 0.001f}) {
        SCOPED_TRACE(dt);
        ScreenFixture f(dt);
        std::string words;
        for (int i = 0; i < 9000; ++i) words += "word ";
        f.texts.Add("INT_AUTORS1", "a", words);
        f.Open("IGUID_CAutorsScreenUI");
        auto* s = static_cast<CAutorsScreen*>(f.Screen());
        // Text metrics without a font: the window gets a mark-up object that measures.
        const RECT r = s->m_pText->GetRect();
        // The window takes ownership of the new object. It starts out empty, so the same text is
        // added to it again in the next line.
        s->m_pText->SetHTML(std::make_unique<MeasuredHTML>(r.left, r.top, r.right, r.bottom));
        s->m_pText->AddText(words.c_str(), "", nullptr, -1, nullptr, false, false);
        f.Wait(20);  // the frame timer's average settles
        // Jumps over the opening pause of three seconds while staying far from the end at a
        // hundred.
        s->m_fElapsed = 3.5f;
        int pos0 = 0, pos1 = 0, total = 0;
        s->m_pText->GetHTML()->GetScrollInfo(false, &pos0, &total, nullptr);
        // The page must be much longer than the 30 pixels to be measured, or the bottom would stop
        // the scroll and spoil the result.
        ASSERT_GT(total, 1000);
        // One second of frames. The 0.5 rounds to the nearest count, so a quotient just below 1000
        // does not lose a frame.
        f.Wait(static_cast<int>(1.0f / dt + 0.5f));
        s->m_pText->GetHTML()->GetScrollInfo(false, &pos1, nullptr, nullptr);
        // One pixel either way is allowed for the fraction still being carried at the two
        // readings.
        EXPECT_NEAR(pos1 - pos0, 30, 1);
    }
}

TEST(Credits, BackEndsWithEleven) {
    ScreenFixture f;
    f.Open("IGUID_CAutorsScreenUI");
    f.ClickCentre(static_cast<CAutorsScreen*>(f.Screen())->m_pBack->GetRect());
    EXPECT_EQ(f.dialog->m_iResult, 1011);
}

// ------------------------------------------------------------------------------ pause menu

CGameMenuScreen* Pause(ScreenFixture& f) { return static_cast<CGameMenuScreen*>(f.Screen()); }

TEST(PauseMenu, ButtonsKeysAndCodes) {
    const struct {
        int button;  // 0-3 moving, 4 exit, -1 Escape, -2 F10
        // Escape and F10 give 1000, the same code as the first button, so both keys mean going on
        // with the race.
        int code;
    } rows[] = {{0, 1000}, {1, 1012}, {2, 1013}, {4, 1001}, {-1, 1000}, {-2, 1000}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        ScreenFixture f;
        f.Open("IGUID_CGameMenuScreenUI");
        f.Wait(60);
        // Exit is not among the four buttons of the moving array, so its row clicks a fixed point
        // on the screen; the others take the centre of wherever their button is at that time.
        if (r.button == -1) f.Key(1);
        else if (r.button == -2) f.Key(68);
        else if (r.button == 4) f.Click(100, 718);
        else f.ClickCentre(Pause(f)->m_pButtons[r.button]->GetRect());
        EXPECT_TRUE(f.dialog->m_bDone);
        EXPECT_EQ(f.dialog->m_iResult, r.code);
    }
}

TEST(PauseMenu, OptionsOpenTheirScreen) {
    ScreenFixture f;
    // Without this slot the test would need the real options screen. The fourth button must lead
    // there inside the same dialog and leave the pause menu's result unset.
    f.slots.Add("IGUID_COptionScreenUI", [] () -> IInterface* { return new CScreenUI(); });
    f.Open("IGUID_CGameMenuScreenUI");
    f.Wait(60);
    CImageButton* options = Pause(f)->m_pButtons[3];
    EXPECT_TRUE(options->m_bEnabled);
    f.ClickCentre(options->GetRect());
    EXPECT_FALSE(f.dialog->m_bDone);
    EXPECT_EQ(f.ScreenId(), "IGUID_CScreenUI");
}

TEST(PauseMenu, TopsAtThreeResolutions) {
    const struct {
        int w, h;
        // Scaled by the height and cut: 267 x 600/768 = 208.6 gives 208, and 338 x 1024/768 =
        // 450.7 gives 450. Each button keeps its size of 485 by 51.
        int left, tops[4];
    } rows[] = {{1024, 768, 26, {267, 338, 409, 480}}, {800, 600, 20, {208, 264, 319, 375}},
                {1280, 1024, 32, {356, 450, 545, 640}}};
    for (const auto& r : rows) {
        ScreenFixture f(1.0f / 60, r.w, r.h);
        f.Open("IGUID_CGameMenuScreenUI");
        for (int i = 0; i < 4; ++i) {
            const RECT t = Pause(f)->m_Targets[i];
            EXPECT_TRUE(SameRect(t, RECT{r.left, r.tops[i], r.left + 485, r.tops[i] + 51})) << r.w << " " << i;
        }
    }
}

TEST(PauseMenu, ThousandPixelsASecondAndTheHalfButtonRule) {
    ScreenFixture f;
    f.Open("IGUID_CGameMenuScreenUI");
    CGameMenuScreen* s = Pause(f);
    // Opening has already started the slide, so every button is put back just off the left edge,
    // with its right side at 0.
    for (int i = 0; i < 4; ++i) s->m_pButtons[i]->SetRect(RECT{-485, s->m_Targets[i].top, 0, s->m_Targets[i].bottom});
    // The marks have to go back together with the positions, or a button that had started during
    // Open would move off again without waiting for its turn.
    for (auto& b : s->m_bStarted) b = 0;
    // 0.02 s at 1000 pixels a second is a step of 20.
    g_FrameTimer.m_fFrameTime = 0.02f;
    // Restart starts in the first frame in which Continue has reached -243 (242 ahead).
    int continueAtStart = 0;
    // Zero stands for "not started yet". That works because Continue is still at a negative
    // position when the second button starts.
    for (int frame = 0; frame < 20 && !continueAtStart; ++frame) {
        s->RenderButtonAnimation();
        if (s->m_pButtons[1]->GetRect().left != -485) continueAtStart = s->m_pButtons[0]->GetRect().left;
    }
    // After 12 steps Continue is at -485 + 240 = -245, short of the half width of 242; the 13th
    // brings it to -225 and lets Restart go.
    EXPECT_EQ(continueAtStart, -225);  // -245 is not enough; the next step of 20 reaches it
    // The button moves in the very call that starts it, so it already is one step of 20 past -485.
    EXPECT_EQ(s->m_pButtons[1]->GetRect().left, -465);
    for (int frame = 0; frame < 100; ++frame) s->RenderButtonAnimation();
    // The last step is shortened to end on the target: 25 steps from -485 lead to 15, and the 26th
    // stops at 26 instead of going on to 35.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameRect(s->m_pButtons[i]->GetRect(), s->m_Targets[i]));
}

TEST(PauseMenu, FramesShorterThanAMillisecondStillArrive) {
    // At 4000 frames a second each frame is a quarter pixel; truncating it would stall at 0.
    ScreenFixture f(0.00025f);
    f.Open("IGUID_CGameMenuScreenUI");
    // 8000 frames of 0.25 ms are two seconds. The last button needs about 1.24 s: three waits of
    // 242 pixels and its own way of 511.
    f.Wait(8000);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameRect(Pause(f)->m_pButtons[i]->GetRect(), Pause(f)->m_Targets[i]));
}

// ---------------------------------------------------------------------------- mark-up page

TEST(MarkupPage, FrameCentredHeaderTextAndClose) {
    const struct {
        int w, h;
        // The frame scales with the screen, while the button keeps 150 by 51 and is centred by its
        // own width: (800 - 150) / 2 = 325.
        RECT frame, button;
    } rows[] = {{1024, 768, {212, 120, 812, 630}, {437, 550, 587, 601}},
                {800, 600, {165, 93, 633, 491}, {325, 429, 475, 480}}};
    for (const auto& r : rows) {
        ScreenFixture f(1.0f / 60, r.w, r.h);
        f.texts.Add("PAGE_1", "Stage two", "You <b>won</b>.");
        // Only the address is passed to the screen, as an integer, so this object has to stay
        // alive while the screen opens.
        SNameID page("PAGE_1");
        f.Open("IGUID_CHTMLScreenUI", reinterpret_cast<std::intptr_t>(&page));
        auto* s = static_cast<CHTMLScreen*>(f.Screen());
        EXPECT_TRUE(SameRect(s->m_FrameRect, r.frame)) << r.w;
        EXPECT_TRUE(SameRect(s->m_pClose->GetRect(), r.button)) << r.w;
        EXPECT_STREQ(s->m_pFrame->m_HeaderText.c_str(), "Stage two");
        EXPECT_TRUE(s->m_pFrame->m_bHeader);
        // More than zero blocks shows that the body text went through the mark-up reader; the
        // header alone would not prove it.
        EXPECT_GT(s->m_pText->GetHTML()->GetBlockCount(), 0);
        f.ClickCentre(r.button);
        EXPECT_TRUE(f.dialog->m_bDone);
        EXPECT_EQ(f.dialog->m_iResult, 1001);
    }
}


// ------------------------------------------------------------------------ modification choice

namespace modtest {

// -1 means that nothing was raised; each box of the test sets it back before it starts.
int g_Raised = -1;

TEST(ModChoice, ConfirmHiddenUntilABoxIsChosenAndItRaisesThatAttribute) {
    for (int box : {0, 1}) {
        SCOPED_TRACE(box);
        ScreenFixture f;
        g_Raised = -1;
        // The two attributes come back through the references in the order of the boxes. Box 0
        // stands for attribute 3, so a screen that raised the box's index instead would fail
        // there.
        g_ScreenServices.pfnGetModOffer = [](int& a, int& b) {
            a = 3;
            b = 1;
            return true;
        };
        g_ScreenServices.pfnRaiseMod = [](int attribute) { g_Raised = attribute; };
        f.texts.Add("INT_MODSELECT_SPEED", "Speed");
        f.texts.Add("INT_MODSELECT_ACCELERATION", "Acceleration");
        f.texts.Add("INT_MODSELECT_MENEUR", "Handling");
        f.Open("IGUID_CSelectModScreenUI");
        auto* s = static_cast<CSelectModScreen*>(f.Screen());
        // Asserted, because the lines below take items 0 and 1 without asking whether they exist.
        ASSERT_EQ(s->m_pCarousel->m_iItemCount, 2);
        EXPECT_STREQ(s->m_pCarousel->GetItem(0)->m_Model.GetText(), "MOD_EQP_MDF_RCR");
        EXPECT_STREQ(s->m_pCarousel->GetItem(1)->m_Model.GetText(), "MOD_EQP_MDF_ENG");
        f.Wait(2);
        // Keys do nothing here.
        f.Key(1);
        f.Key(28);
        EXPECT_FALSE(f.dialog->m_bDone);
        // Nothing is chosen yet, so there must be nothing to confirm, and the keys above may not
        // get round the choice.
        EXPECT_FALSE(s->m_pConfirm->m_bVisible);
        f.ClickCentre(s->m_pCarousel->GetItem(box)->GetRect());
        // The confirm button appears with the frame after the choice; a click before that would
        // not reach it.
        f.Wait(1);
        ASSERT_TRUE(s->m_pConfirm->m_bVisible);
        f.ClickCentre(s->m_pConfirm->GetRect());
        EXPECT_TRUE(f.dialog->m_bDone);
        EXPECT_EQ(f.dialog->m_iResult, 1001);
        EXPECT_EQ(g_Raised, box == 0 ? 3 : 1);
    }
}

TEST(ModChoice, LayoutAt1024) {
    ScreenFixture f;
    f.Open("IGUID_CSelectModScreenUI");
    auto* s = static_cast<CSelectModScreen*>(f.Screen());
    // Centred across the screen, (1024 - 550) / 2 = 237, and the button below likewise, (1024 -
    // 150) / 2 = 437.
    EXPECT_TRUE(SameRect(s->m_FrameRect, RECT{237, 150, 787, 600}));
    EXPECT_TRUE(SameRect(s->m_pConfirm->GetRect(), RECT{437, 520, 587, 571}));
}

}  // namespace modtest

// ------------------------------------------------------------------------------ menu music

namespace musictest {

// Takes the place of the music manager and plays nothing; it writes each request down as a line of
// text, so that the order of stop and play can be compared along with the fades.
class RecordingMusic : public CMusicMng {
public:
    RecordingMusic() : CMusicMng(false) {}
    bool PlayMusic(SNameID& id, float fade, bool loop, float end) override {
        // Three characters of the number are enough for one decimal: 0.500000 becomes "0.5". A
        // nonzero end value would add " end" and so break the match with the rows.
        calls.push_back(std::string("play ") + id.GetText() + " " + std::to_string(fade).substr(0, 3) +
                        (loop ? " loop" : "") + (end == 0 ? "" : " end"));
        // Remembered so that IsPlayed answers truthfully in the following frames, where a second
        // start would otherwise be noticed as extra calls.
        playing = id.GetText();
        return true;
    }
    void StopMusic(float fade) override { calls.push_back("stop " + std::to_string(fade).substr(0, 3)); }
    bool IsPlayed(SNameID& id) override { return playing == id.GetText(); }
    std::vector<std::string> calls;
    std::string playing;
};

// Outside the test because the hook hands out its address, which lets the menu advance the
// generator in place.
std::int32_t g_SoundSeed = 0;

TEST(MenuMusic, FirstFrameStartsTheMenuTrackFromTheSoundGenerator) {
    const struct {
        std::int32_t seed;       // the sound generator before the dialog
        // With nothing playing the fades are 0.5 s, with the loading music 2.0 s. If either menu
        // track is already on, the menu leaves it alone.
        const char* playing;     // music playing before
        std::vector<std::string> calls;
        // The new seed picks the track by its bits 8 and 9: 49297 gives 0 and 101697 gives 1, both
        // MUS_MENU, while 2 means MUS_MENU_2. When no track is needed the generator must not be
        // advanced, so 5 stays 5.
        std::int32_t seedAfter;
    } rows[] = {
        {0, "", {"stop 0.5", "play MUS_MENU 0.5 loop"}, 49297},
        {2991, "MUS_LOADING", {"stop 2.0", "play MUS_MENU_2 2.0 loop"}, 108268},  // bits 8-9 of 108268: 2
        {230000, "", {"stop 0.5", "play MUS_MENU 0.5 loop"}, 101697},             // no 32-bit overflow
        {5, "MUS_MENU", {}, 5},
        {5, "MUS_MENU_2", {}, 5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.seed);
        ScreenFixture f;
        RecordingMusic music;
        music.playing = r.playing;
        CMusicMng* saved = g_pMusicMng;
        g_pMusicMng = &music;
        g_SoundSeed = r.seed;
        g_MenuLoopServices.pfnSoundSeed = [] { return &g_SoundSeed; };
        // The game's own generator is noted before the menu opens, because choosing music may draw
        // only from the sound generator.
        const std::uint32_t gameSeed = GetRandom()->GetSeed();
        f.Open("IGUID_CStartScreenUI");
        f.Wait(3);  // only the first frame starts music
        g_MenuLoopServices.pfnSoundSeed = nullptr;
        // Put back before the local manager goes out of scope. It is destroyed ahead of the
        // fixture, so the closing dialog would otherwise find a pointer to a dead object.
        g_pMusicMng = saved;
        EXPECT_EQ(music.calls, r.calls);
        EXPECT_EQ(g_SoundSeed, r.seedAfter);
        EXPECT_EQ(GetRandom()->GetSeed(), gameSeed);
    }
}

}  // namespace musictest

}  // namespace

/*
 * Builds the pause menu, slides its upper buttons in from the left and turns each button's command
 * into a finish code. Init lays out the buttons from a table and stores where each moving one must
 * end. Render then advances the slide by the frame time after drawing, so a new position is seen
 * in the next frame. OnCommand only ends the screen with a code; acting on it is left to whoever
 * receives that code.
 */
#include "screens/GameMenuScreen.h"

#include <cmath>

#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "screens/ScreenServices.h"
#include "screens/StartScreen.h"
#include "ui/widgets/Buttons.h"

namespace {

struct SPauseButton {
    const char* key;
    std::uint16_t command;
    int y;
};
// The first kMoving rows slide in and the rest stand still, so a row's position in the table
// matters as well as its y.
constexpr SPauseButton kPauseButtons[] = {{"INT_GAME_MENU_CONTINUE", 30001, 267},
                                          {"INT_GAME_MENU_RESTART", 30002, 338},
                                          {"INT_GAME_MENU_MAINMENU", 30003, 409},
                                          {"INT_MENU_MAIN_OPTIONS", 11003, 480},
                                          {"INT_EXIT", 10101, 693}};

}  // namespace

void CGameMenuScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    for (int i = 0; i < kMoving; ++i) m_bStarted[i] = 0, m_fCarry[i] = 0;
    m_ClickSound.SetText("SND_I_MENU_CLICK");
    m_ToggleSound.SetText("SND_I_MENU_TOGGLE");
    m_CaptionFont.SetText("big");
    const std::string profile = ScreenProfileName();
    // With no profile name the caption is left as it was.
    if (!profile.empty()) m_Caption = profile.c_str();
    for (int i = 0; i < 5; ++i) {
        const int left = ScaleX(26), top = ScaleY(static_cast<float>(kPauseButtons[i].y));
        const RECT target{left, top, left + m_iButtonWidth, top + m_iButtonHeight};
        const bool moving = i < kMoving;
        if (moving) m_Targets[i] = target;
        auto* button = new CImageButton();
        // A moving button starts just off the left edge, from -485 to 0 with the default width; a
        // still one is put straight on its target.
        button->Init(moving ? RECT{-m_iButtonWidth, top, 0, top + m_iButtonHeight} : target,
                     TextName(kPauseButtons[i].key).c_str(), 0, kPauseButtons[i].command);
        if (!moving) button->m_bNoHighlight = true;
        SetStandartButtonData(button);
        AddControl(button);
        if (moving) m_pButtons[i] = button;
    }
    XCATCH("CGameMenuScreen::Init()")
}

void CGameMenuScreen::Render() {
    XTRY
    CScreenUI::Render();
    RenderButtonAnimation();
    XCATCH("CGameMenuScreen::Render()")
}

void CGameMenuScreen::RenderButtonAnimation() {
    XTRY
    const int half = static_cast<int>(m_iButtonWidth * 0.5);
    const float dt = g_FrameTimer.GetFrameTime();
    for (int i = 0; i < kMoving; ++i) {
        CImageButton* button = m_pButtons[i];
        if (!button) continue;
        const RECT r = button->GetRect();
        const RECT& target = m_Targets[i];
        CImageButton* previous = i > 0 ? m_pButtons[i - 1] : nullptr;
        // The first button moves at once; each later one waits for a lead of half a width, 242
        // pixels, so it starts when the one before has gone from -485 to -243. m_bStarted then
        // keeps it going: the leader stops at its target, the lead shrinks below half, and without
        // the flag the follower would stall.
        const bool moves = r.left < target.left &&
                           (!previous || m_bStarted[i] || previous->GetRect().left - r.left >= half);
        if (moves) {
            // 1000 pixels a second; the fraction is carried, so frames shorter than a
            // millisecond still add up instead of stalling.
            m_fCarry[i] += dt * 1000.0f;
            // A frame of 0.0165 seconds gives 16.5 pixels: 16 are moved now and 0.5 waits for the
            // next frame.
            const float whole = std::floor(m_fCarry[i]);
            m_fCarry[i] -= whole;
            const int left = r.left + static_cast<int>(whole);
            button->SetRect(RECT{left, r.top, left + m_iButtonWidth, r.top + m_iButtonHeight});
            m_bStarted[i] = 1;
        }
        // A long frame can overshoot, so the button is set exactly on its target, which also ends
        // its movement.
        if (button->GetRect().left >= target.left) button->SetRect(target);
    }
    XCATCH("CGameMenuScreen::RenderButtonAnimation()")
}

void CGameMenuScreen::ProcessMessages() {
    XTRY
    CScreenUI::ProcessMessages();
    XCATCH("CGameMenuScreen::ProcessMessages()")
}

void CGameMenuScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    switch (code) {
    case 30001: Finish(1000); break;
    case 30002: Finish(1012); break;
    case 30003: Finish(1013); break;
    case 11003: Finish(1024); break;
    case 10101: Finish(1001); break;
    default: break;
    }
    XCATCH("CGameMenuScreen::OnCommand()")
}

IInterface* CreateGameMenuScreen() { return new CGameMenuScreen(); }

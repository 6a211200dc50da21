/*
 * Runs the main menu: it builds the buttons from one table, slides the upper ones in and maps
 * their commands to finish codes. Init computes the resting rectangles in m_Targets and places the
 * animated buttons left of the screen. Render then advances them through SetButtonAnimation, which
 * keeps its progress in m_bStarted and m_bArrived. Button clicks and Escape both end in OnCommand.
 */
#include "screens/StartScreen.h"

#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "screens/ScreenServices.h"
#include "ui/toolkit/UISound.h"
#include "ui/widgets/Buttons.h"

namespace {

// y is in unscaled units and goes through ScaleY in Init.
struct SMainButton {
    int y;
    const char* key;
    std::uint16_t command;
};
// Order matters: the first kAnimated entries slide in, entry 0 is the one locked after a completed
// championship, and the last is drawn without highlight.
constexpr SMainButton kMainButtons[CStartScreen::kButtons] = {
    {170, "INT_MENU_MAIN_CHAMP", 11000},   {243, "INT_MENU_MAIN_QUICKRACE", 11001},
    {316, "INT_MENU_MAIN_NET", 11002},     {389, "INT_MENU_MAIN_OPTIONS", 11003},
    {462, "INT_MENU_MAIN_RECORDS", 11004}, {535, "INT_MENU_MAIN_AUTHORS", 11005},
    {698, "INT_EXIT", 11006}};

constexpr int kKeyEscape = 1;

}  // namespace


void CStartScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    for (auto& s : m_bStarted) s = 0;
    for (auto& a : m_bArrived) a = 0;
    m_ClickSound.SetText("SND_I_MENU_CLICK");
    m_ToggleSound.SetText("SND_I_MENU_TOGGLE");
    const std::string profile = ScreenProfileName();
    if (!profile.empty()) m_Caption = profile.c_str();
    m_bShowLogo = 1;
    m_iButtonWidth = 408;
    m_iButtonHeight = 51;
    for (int k = 0; k < kButtons; ++k) {
        // Positions scale but the size does not: at scale 1 the second button rests at left 10,
        // top 243, right 418, bottom 294.
        const int left = ScaleX(10), top = ScaleY(static_cast<float>(kMainButtons[k].y));
        m_Targets[k] = RECT{left, top, left + m_iButtonWidth, top + m_iButtonHeight};
    }
    for (int k = 0; k < kButtons; ++k) {
        auto* button = new CImageButton();
        const RECT& t = m_Targets[k];
        // An animated button starts just outside the left edge, from -408 to 0, already at its
        // final height.
        const RECT start = k < kAnimated ? RECT{-m_iButtonWidth, t.top, 0, t.bottom} : t;
        button->Init(start, TextName(kMainButtons[k].key).c_str(), 0, kMainButtons[k].command);
        if (k == kButtons - 1) button->m_bNoHighlight = true;
        SetStandartButtonData(button);
        AddControl(button);
        m_pButtons[k] = button;
        if (k == 0 && g_ScreenServices.pfnChampionshipCompleted && g_ScreenServices.pfnChampionshipCompleted())
            button->SetEnabled(false);
    }
    XCATCH("CStartScreen::Init()")
}

void CStartScreen::Render() {
    XTRY
    CScreenUI::Render();
    RenderButtonAnimation();
    XCATCH("CStartScreen::Done()")
}

void CStartScreen::ProcessMessages() {
    XTRY
    CScreenUI::ProcessMessages();
    // Escape takes the same path as the exit button.
    if (m_pInput && m_pInput->IsKeyPressed(kKeyEscape)) OnCommand(11006, 0);
    XCATCH("CStartScreen::ProcessMessages()")
}

void CStartScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    switch (code) {
    case 11000:
        // The mode is set before finishing: 0 for the championship, 1 for the quick race.
        if (g_ScreenServices.pfnSetTournamentMode) g_ScreenServices.pfnSetTournamentMode(0);
        Finish(1005);
        break;
    case 11001:
        if (g_ScreenServices.pfnSetTournamentMode) g_ScreenServices.pfnSetTournamentMode(1);
        Finish(1008);
        break;
    case 11002: Finish(1014); break;
    case 11003: Finish(1024); break;
    case 11004: Finish(1023); break;
    case 11005: Finish(1026); break;
    case 11006: Finish(1001); break;
    default: break;
    }
    XCATCH("CStartScreen::OnCommand()")
}

void CStartScreen::RenderButtonAnimation() {
    XTRY
    for (int k = 0; k < kAnimated; ++k)
        SetButtonAnimation(m_Targets[k], m_pButtons[k], k > 0 ? m_pButtons[k - 1] : nullptr, m_bStarted[k], m_bArrived[k]);
    XCATCH("CStartScreen::RenderButtonAnimation()")
}

// Moves one button by one frame. With a target left of 10, a start at -408 reaches 12 after seven
// steps of 60, passes the target and is set to exactly 10.
void CStartScreen::SetButtonAnimation(const RECT& target, CImageButton* button, CImageButton* previous,
                                      std::uint8_t& started, std::uint8_t& arrived) {
    XTRY
    if (!button) return;
    const RECT r = button->GetRect();
    const int x = r.left;
    const int half = static_cast<int>(m_iButtonWidth * 0.5);
    const float dt = g_FrameTimer.GetFrameTime();
    // 60 pixels a frame; a frame without time moves nothing.
    const float factor = dt > 0 ? 60.0f / dt : 100.0f;
    const float step = factor * dt;
    // Read before the snap below can set arrived, so the sound plays in the frame of arrival and
    // not in later ones.
    const bool soundAllowed = !arrived;
    bool moves;
    // The first button needs no predecessor. A later one waits until the one above leads by half a
    // width, 204 pixels: with the first at -168 and the second at -408 the lead is 240, so the
    // second starts in the fourth frame. After that, started keeps it moving whatever the lead.
    if (!previous) moves = x < target.left || started;
    else moves = x < target.left && (previous->GetRect().left - x >= half || started);
    if (moves) {
        const int left = static_cast<int>(x + step);
        button->SetRect(RECT{left, r.top, left + m_iButtonWidth, r.top + m_iButtonHeight});
        started = 1;
    }
    // Overshoot is cut back to the target rectangle, so the resting place does not depend on the
    // step.
    if (button->GetRect().left > target.left) {
        button->SetRect(target);
        arrived = 1;
    } else if (!arrived) {
        return;
    }
    if (soundAllowed) UISound(EUISoundRequest::Play, SNameID("SND_I_MOVE"));
    XCATCH("CStartScreen::SetButtonAnimation()")
}

IInterface* CreateStartScreen() { return new CStartScreen(); }

/*
 * Shows the credits as a scrolling text window with a Back button. Init builds both controls and
 * fills the window, then ProcessMessages adds up frame time to drive the pause, the scrolling and
 * the timeout. The button and the timeout meet in OnCommand under code 10101, which finishes the
 * screen.
 */
#include "screens/AutorsScreen.h"

#include <string>

#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "screens/ScreenServices.h"
#include "ui/markup/HTMLWnd.h"
#include "ui/widgets/Buttons.h"

void CAutorsScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    m_pText = new CHTMLWnd();
    const int left = ScaleX(26), top = ScaleY(120);
    m_pText->Init(RECT{left, top, left + ScaleX(972), top + ScaleY(528)}, this);
    AddControl(m_pText);
    m_pBack = new CImageButton();
    // The corner goes through the scaling, while the 408 x 51 size is fixed.
    const int bl = ScaleX(26), bt = ScaleY(693);
    m_pBack->Init(RECT{bl, bt, bl + 408, bt + 51}, TextName("INT_BACK").c_str(), 0, 10101);
    m_pBack->m_bNoHighlight = true;
    SetStandartButtonData(m_pBack);
    AddControl(m_pBack);
    // A missing key leaves no gap: only existing texts become blocks.
    for (int k = 1; k <= 7; ++k) {
        const std::string key = "INT_AUTORS" + std::to_string(k);
        CXAnsiString text;
        if (TextOf(key.c_str(), text)) m_pText->AddText(text.c_str(), "", nullptr, -1, nullptr, false, false);
    }
    m_fElapsed = 0;
    m_fScroll = 0;
    m_pText->ScrollToTop();
    XCATCH("CAutorsScreen::Init()")
}

void CAutorsScreen::ProcessMessages() {
    XTRY
    CScreenUI::ProcessMessages();
    const float dt = g_FrameTimer.GetFrameTime();
    m_fElapsed += dt;
    if (m_fElapsed > 3.0f) {
        // The fraction is carried, so slow scrolling still moves at any frame rate.
        m_fScroll += 30.0f * dt;
        const int whole = static_cast<int>(m_fScroll);
        // Only whole pixels are passed on: at 60 frames a second each frame adds 0.5, so the text
        // moves one pixel every second frame.
        if (whole != 0 && m_pText && m_pText->GetHTML()) m_pText->GetHTML()->Scroll(whole);
        m_fScroll -= static_cast<float>(whole);
    }
    // Goes through OnCommand rather than calling Finish directly, so the timeout leaves exactly as
    // the Back code does.
    if (m_fElapsed > 100.0f) OnCommand(10101, 0);
    XCATCH("CAutorsScreen::ProcessMessages()")
}

void CAutorsScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    if (code == 10101) Finish(1011);
    XCATCH("CAutorsScreen::OnCommand()")
}

IInterface* CreateAutorsScreen() { return new CAutorsScreen(); }

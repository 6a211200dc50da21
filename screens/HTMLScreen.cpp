/*
 * Shows a titled page of text over the game's screen area until its button is pressed. Init builds
 * the frame, the button and the text window without content; SetParam then looks the page up and
 * fills in header and text, so it has to run after Init.
 */
#include "screens/HTMLScreen.h"

#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "screens/ScreenServices.h"
#include "script/ScriptManager.h"
#include "script/TextDB.h"
#include "ui/markup/HTMLWnd.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Panels.h"

void CHTMLScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    int w = 1024, h = 768;
    if (m_pGraphic) m_pGraphic->GetScreenSize(&w, &h);
    // Centres a frame of 600 scaled units: on a screen 1024 wide at scale 1 it runs from 212 to
    // 812.
    m_FrameRect.left = static_cast<int>((w - 600 * m_fScaleX) * 0.5f);
    m_FrameRect.top = ScaleY(120);
    m_FrameRect.right = m_FrameRect.left + ScaleX(600);
    m_FrameRect.bottom = m_FrameRect.top + ScaleY(510);
    m_pFrame = new CFrameUI();
    m_pFrame->Init(m_FrameRect, nullptr);
    AddControl(m_pFrame);

    m_pClose = new CImageButton();
    const int bl = (w - 150) / 2, bt = ScaleY(550);
    m_pClose->Init(RECT{bl, bt, bl + 150, bt + 51}, TextName("INT_MODSELECT_BUTTON").c_str(), 0, 18000);
    m_pClose->SetSounds(SNameID("SND_I_DEVICE_UPGRADE"), SNameID("SND_I_MENU_TOGGLE"));
    m_pClose->SetFont(SNameID("big"));
    m_pClose->m_iTextAlign = 0;
    m_pClose->m_TextOffset = POINT{0, 7};
    m_pClose->m_bNoHighlight = true;
    AddControl(m_pClose);

    m_pText = new CHTMLWnd();
    // At scale 1 the text ends at 514, clear of the button, which starts at 550 inside the same
    // frame.
    m_pText->Init(RECT{m_FrameRect.left + 20, ScaleY(174), m_FrameRect.right - 20, m_FrameRect.top + ScaleY(394)}, this);
    AddControl(m_pText);
    XCATCH("CHTMLScreen::Init()")
}

// The key is copied into m_Page, so the pointer has to be valid only during the call. A null
// pointer leaves the window as it was.
void CHTMLScreen::SetParam(std::intptr_t value) {
    XTRY
    const auto* key = reinterpret_cast<const SNameID*>(value);
    if (!key) return;
    m_Page = *key;
    CXAnsiString name, text;
    // Without a text database both strings stay empty.
    if (ITextDB* db = GetTextDB()) {
        db->GetName(m_Page, name);
        db->GetText(m_Page, text);
    }
    // The window substitutes the names in the text itself; the header is drawn as it stands.
    if (IScriptManager* sm = GetScriptManager()) sm->UpdateStringWithNames(name);
    if (m_pFrame) m_pFrame->SetHeader(name.c_str());
    if (m_pText) m_pText->AddText(text.c_str(), "", nullptr, -1, nullptr, true, true);
    XCATCH("CHTMLScreen::SetParam()")
}

void CHTMLScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    if (code == 18000) Finish(1001);
    XCATCH("CHTMLScreen::OnCommand()")
}

IInterface* CreateHTMLScreen() { return new CHTMLScreen(); }

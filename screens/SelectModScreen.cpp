/*
 * Shows two offered attributes as model boxes in a carousel and raises the level of the one the
 * player confirms. Init builds the frame, the confirm button and the carousel, and fills m_iOffer
 * from the services hook. ProcessMessages then ties the button's visibility to the carousel's
 * selection, and OnCommand turns that selection back into an attribute through m_iOffer. The boxes
 * must therefore stay in the order of m_iOffer.
 */
#include "screens/SelectModScreen.h"

#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "screens/ScreenServices.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Carousel.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/UIHelpers.h"

namespace {

// The position in kAttributes is the attribute index 0-4 that the offer hook returns and
// pfnRaiseMod receives, so entries cannot be reordered on their own.
struct SModAttribute {
    const char* caption;
    const char* model;
};
constexpr SModAttribute kAttributes[5] = {{"INT_MODSELECT_STRENGTH", "MOD_EQP_MDF_SHF"},
                                          {"INT_MODSELECT_ACCELERATION", "MOD_EQP_MDF_ENG"},
                                          {"INT_MODSELECT_SPEED", "MOD_EQP_MDF_GLR"},
                                          {"INT_MODSELECT_MENEUR", "MOD_EQP_MDF_RCR"},
                                          {"INT_MODSELECT_FIREPOWER", "MOD_EQP_MDF_GUN"}};

}  // namespace

void CSelectModScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    m_Caption = TextName("INT_MODSELECT_CAPTION_MAIN");
    // These sizes stand when there is no graphic interface to ask.
    int w = 1024, h = 768;
    if (m_pGraphic) m_pGraphic->GetScreenSize(&w, &h);
    // Centres the 550 unit column: a width of 1024 at scale 1 gives x = 237, and the frame,
    // carousel and text all share it.
    const int x = static_cast<int>((w - 550 * m_fScaleX) * 0.5f);
    const int wf = ScaleX(550);
    m_FrameRect = RECT{x, ScaleY(150), x + wf, ScaleY(150) + ScaleY(450)};
    m_CarouselRect = RECT{x, ScaleY(235), x + wf, ScaleY(235) + ScaleY(150)};
    m_TextRect = RECT{x, ScaleY(420), x + wf, ScaleY(420) + ScaleY(100)};

    m_pFrame = new CFrameUI();
    m_pFrame->Init(m_FrameRect, nullptr);
    m_pFrame->SetHeader(TextName("INT_MODSELECT_CAPTION").c_str());
    AddControl(m_pFrame);

    m_pConfirm = new CImageButton();
    // The button keeps a fixed 150 by 51 pixels and only its top is scaled; a width of 1024 puts
    // its left edge at 437.
    const int bl = (w - 150) / 2, bt = ScaleY(520);
    m_pConfirm->Init(RECT{bl, bt, bl + 150, bt + 51}, TextName("INT_MODSELECT_BUTTON").c_str(), 0, 18000);
    m_pConfirm->SetSounds(SNameID("SND_I_DEVICE_UPGRADE"), SNameID("SND_I_MENU_TOGGLE"));
    m_pConfirm->SetFont(SNameID("big"));
    m_pConfirm->m_iTextAlign = 0;
    m_pConfirm->m_TextOffset = POINT{0, 7};
    m_pConfirm->m_bNoHighlight = true;
    m_pConfirm->Hide();
    AddControl(m_pConfirm);

    m_pCarousel = new CControlListUI();
    m_pCarousel->Init(m_CarouselRect, this);
    if (m_pCarousel->m_pLeft) m_pCarousel->m_pLeft->Hide();
    if (m_pCarousel->m_pRight) m_pCarousel->m_pRight->Hide();
    m_pCarousel->SetVisibleCount(2);
    if (!g_ScreenServices.pfnGetModOffer || !g_ScreenServices.pfnGetModOffer(m_iOffer[0], m_iOffer[1]))
        g_Log.Error("CSelectModScreen::Init - no modification offered");
    // The offers index kAttributes below, so values outside it are logged and clamped: -2 becomes
    // 0 and 7 becomes 4. Without the hook the defaults 0 and 1 from the class remain.
    for (int& offer : m_iOffer) {
        if (offer < 0 || offer > 4) {
            g_Log.Error("CSelectModScreen::Init - offered attribute %d out of 0..4", offer);
            offer = offer < 0 ? 0 : 4;
        }
    }
    // Boxes go in offer order, which lets OnCommand read selection 0 as m_iOffer[0].
    for (int offer : m_iOffer) {
        auto* box = new CControlListItemUI();
        box->Init(RECT{0, 0, 0, 0}, this, 0xF000);
        box->SetModel(SNameID(kAttributes[offer].model));
        box->m_iDisplay = CControlListItemUI::DISPLAY_MODEL;
        box->SetText(TextName(kAttributes[offer].caption).c_str());
        m_pCarousel->AddItemControl(box);
    }
    AddControl(m_pCarousel);
    XCATCH("CSelectModScreen::Init()")
}

void CSelectModScreen::Render() {
    XTRY
    CScreenUI::Render();
    CXAnsiString text;
    TextOf("INT_MODSELECT_DESCR", text);
    const RECT margins{20, 20, 0, 0};  // left, right, top, bottom
    UI::DrawText(m_TextRect, text.c_str(), 0, this, 0xFFFFFFFF, &margins, true);
    XCATCH("CSelectModScreen::Render()")
}

void CSelectModScreen::ProcessMessages() {
    XTRY
    CScreenUI::ProcessMessages();
    if (m_pConfirm && m_pCarousel) {
        // A selection of -1 means nothing is chosen yet, so there is nothing to confirm.
        if (m_pCarousel->GetCurSelect() != -1) m_pConfirm->Show();
        else m_pConfirm->Hide();
    }
    XCATCH("CSelectModScreen::ProcessMessages()")
}

void CSelectModScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    // Once the screen is done a further confirm is ignored, so one offer raises one level.
    if (code != 18000 || IsDone()) return;
    Finish(1001);
    // Anything but selection 0, a missing carousel included, takes the second offer.
    const int chosen = m_pCarousel && m_pCarousel->GetCurSelect() == 0 ? m_iOffer[0] : m_iOffer[1];
    if (g_ScreenServices.pfnRaiseMod) g_ScreenServices.pfnRaiseMod(chosen);
    XCATCH("CSelectModScreen::OnCommand()")
}

IInterface* CreateSelectModScreen() { return new CSelectModScreen(); }

/*
 * Builds a menu screen around one root group and draws the shared frame beneath its controls. Init
 * measures the screen, derives the two scale factors and hands the group to CUI; before it there
 * is no group, so AddControl drops what it is given. Focus has no store of its own: it is the
 * m_bHovered flag of a root child, found again by a scan at each query. The fade advances inside
 * the drawing, so it moves only while the screen is rendered.
 */
#include "ui/toolkit/ScreenUI.h"

#include <algorithm>

#include "engine/FrameTimer.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "resources/SurfaceManager.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/GroupControl.h"
#include "ui/toolkit/StandardControls.h"
#include "ui/toolkit/UISound.h"

CScreenUI::CScreenUI()
    : m_pRootGroup(nullptr), m_iCurElement(-1), m_fScaleX(1), m_fScaleY(1), m_CaptionRect{0, 0, 0, 0},
      m_CaptionFont("header"), m_fFade(1), m_bFadeIn(1), m_bShowLogo(0), m_iLineHeight(0), m_HandOver(0) {}

CScreenUI::~CScreenUI() { delete m_pParams; }

void CScreenUI::SetParamArray(CScreenParamArray* array) {
    // Setting the array already held must not free it, or m_pParams would point at deleted memory.
    if (array == m_pParams) return;
    delete m_pParams;
    m_pParams = array;
}

CScreenParamArray* CScreenUI::TakeParamArray() {
    CScreenParamArray* array = m_pParams;
    // Clearing the pointer keeps the destructor from freeing an array the caller now owns.
    m_pParams = nullptr;
    return array;
}

void CScreenUI::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CUI::Init(graphic, input);
    // Without a graphic interface the design size stands in and both factors are 1.
    int w = 1024, h = 768;
    if (m_pGraphic) {
        SNameID small("small");
        // The measured height depends on the current font, so the font is chosen first.
        m_pGraphic->SetFont(small);
        m_iLineHeight = m_pGraphic->TextHeight() + 2;
        m_pGraphic->GetScreenSize(&w, &h);
    }
    m_fScaleX = static_cast<float>(w) * (1.0f / 1024.0f);
    m_fScaleY = static_cast<float>(h) * (1.0f / 768.0f);
    m_CaptionRect.left = ScaleX(50);
    m_CaptionRect.top = ScaleY(0);
    // The width is scaled apart from the left edge. At 1920 pixels the factor is 1.875: left is 93
    // (from 93.75), the width 909 (from 909.375) and right 1002, where scaling 535 at once would
    // give 1003.
    m_CaptionRect.right = m_CaptionRect.left + ScaleX(485);
    m_CaptionRect.bottom = m_CaptionRect.top + ScaleY(100);
    SNameID id("IGUID_IGroupControl");
    auto* group = dynamic_cast<CGroupControl*>(CreateInterface(ResolveInterfaceSlot(id)));
    if (!group) group = new CGroupControl();  // registry not filled (tools, tests)
    group->Init(RECT{0, 0, w, h}, this);
    m_pRootGroup = group;
    // CUI's destructor deletes the root, so this class does not. CUI::Init clears the root pointer
    // and therefore has to run before this.
    SetRootControl(group);
    InitSound();
    m_ClickSound.SetText("SND_I_MENU_CLICK");
    m_ToggleSound.SetText("SND_I_MENU_TOGGLE");
    XCATCH("CScreenUI::Init()")
}

void CScreenUI::InitSound() {
    XTRY
    static const char* const kSounds[] = {
        "SND_I_MENU_TOGGLE", "SND_I_MENU_CLICK", "SND_I_SCROLL", "SND_I_CHANGE_NAME", "SND_I_GLIDER_COLOR",
        "SND_I_RACE", "SND_I_MAP_CLICK", "SND_I_NO", "SND_I_MOVE", "SND_I_REVIEW_MOVE_FORWARD",
        "SND_I_REVIEW_MOVE_BACK", "SND_I_GLIDER_CHANGE", "SND_I_FORWARD", "SND_I_BACKWARD", "SND_I_START"};
    for (const char* key : kSounds) UISound(EUISoundRequest::Load, SNameID(key));
    XCATCH("CScreenUI::InitSound()")
}

void CScreenUI::Render() {
    XTRY
    DrawDecorativeLine();
    DrawScreenCaption();
    CUI::Render();
    XCATCH("CScreenUI::Render()")
}

void CScreenUI::ProcessMessages() {
    XTRY
    CUI::ProcessMessages();
    XCATCH("CScreenUI::ProcessMessages()")
}

void CScreenUI::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CUI::OnCommand(code, param);
    XCATCH("CScreenUI::OnCommand()")
}

void CScreenUI::AddControl(IControl* control) {
    XTRY
    if (control && m_pRootGroup) m_pRootGroup->AddControl(control);
    XCATCH("CScreenUI::AddControl()")
}

int CScreenUI::GetControlCount() const { return m_pRootGroup ? m_pRootGroup->GetCount() : 0; }

IControl* CScreenUI::GetControl(int index) const { return m_pRootGroup ? m_pRootGroup->GetChild(index) : nullptr; }

IControl* CScreenUI::GetCurrentControl() const {
    const int i = GetFocusedControl();
    return i < 0 ? nullptr : GetControl(i);
}

// Returns the first child whose hover flag is set, or -1; mouse hover and keyboard focus share
// that flag.
int CScreenUI::GetFocusedControl() const {
    for (int i = 0; i < GetControlCount(); ++i)
        if (GetControl(i)->m_bHovered) return i;
    return -1;
}

void CScreenUI::SetFocusedControl(int index, bool flag) {
    XTRY
    IControl* c = GetControl(index);
    if (!c) return;
    c->m_bHovered = flag ? 1 : 0;
    c->SetCommand(UICMD_SETFOCUS, 0);
    // GetControl returned a child, so the root group exists here.
    m_pRootGroup->KillOtherFocus(c);
    XCATCH("CScreenUI::SetFocusedControl()")
}

void CScreenUI::SetCurElement(int index) {
    XTRY
    if (index >= 0 && index < GetControlCount()) m_iCurElement = index;
    // An index out of range leaves m_iCurElement alone, so the previous element gets the focus
    // again.
    SetFocusedControl(m_iCurElement, true);
    XCATCH("CScreenUI::SetCurElement()")
}

namespace {
bool IsEnabledButton(IControl* c) {
    // The cast also gives null for a null control, so having no focus counts as not resting on a
    // button.
    auto* b = dynamic_cast<CButton*>(c);
    return b && b->m_bEnabled;
}
}  // namespace

void CScreenUI::StepToButton(bool forward) {
    const int count = GetControlCount();
    // Without an enabled button the search ends after one round.
    for (int step = 0; step < std::max(count, 1); ++step) {
        // The position is read back from the hover flags after each step. With 4 children, forward
        // from 3 wraps to 0, and backward from 0 or from no focus (-1) first becomes 4 and lands
        // on 3. Controls passed on the way receive the focus briefly, with its command.
        int index = GetFocusedControl();
        if (forward) {
            SetCurElement(index < count - 1 ? index + 1 : 0);
        } else {
            if (index <= 0) index = count;
            SetCurElement(index - 1);
        }
        if (IsEnabledButton(GetCurrentControl())) return;
    }
}

void CScreenUI::SetNextElement() {
    XTRY
    StepToButton(true);
    XCATCH("CScreenUI::SetNextElement()")
}

void CScreenUI::SetPrevElement() {
    XTRY
    StepToButton(false);
    XCATCH("CScreenUI::SetPrevElement()")
}

void CScreenUI::DrawDecorativeLine() {
    XTRY
    if (!m_pGraphic) return;
    int W = 0, H = 0;
    m_pGraphic->GetScreenSize(&W, &H);
    const float sx = static_cast<float>(W) / 1024.0f, sy = static_cast<float>(H) / 768.0f;
    const float dt = g_FrameTimer.GetFrameTime();
    // At 2 per second a full fade takes half a second. The clamps end it at exactly 1 or 0, and
    // the test against 0 below relies on that to skip the veil.
    if (m_bFadeIn && m_fFade < 1) m_fFade = std::min(1.0f, m_fFade + 2 * dt);
    if (!m_bFadeIn && m_fFade > 0) m_fFade = std::max(0.0f, m_fFade - 2 * dt);
    const int band = static_cast<int>(103 * sy);
    m_pGraphic->FillRect(RECT{0, 0, W, band}, 0xFF000000);
    m_pGraphic->FillRect(RECT{0, H - band, W, H}, 0xFF000000);
    const int bottomLine = static_cast<int>(664 * sy);
    const int right = static_cast<int>(1024 * sx);
    if (m_fFade != 0) {
        // The factor becomes the alpha byte over black: full fade gives 64, or 0x40000000, and
        // half fade gives 32.
        m_pGraphic->FillRect(RECT{0, 0, W, H}, static_cast<DWORD>(static_cast<int>(64 * m_fFade)) << 24);
        const int g = static_cast<int>(3 * sy);
        // On a screen less than 256 pixels high g truncates to 0; a gap of at least 1 keeps the
        // loop step above zero, so the loop ends. At 768 both are 3, giving a scan line each 6
        // pixels.
        const int gap = std::max(g, 1);
        const DWORD scan = static_cast<DWORD>(static_cast<int>(34 * m_fFade)) << 24;
        for (int y = band; y < bottomLine; y += g + gap) m_pGraphic->FillRect(RECT{0, y, right, y + g}, scan);
    }
    SNameID sheet("TEX_MENU_ELEMENTS");
    const RECT texels{112, 48, 113, 50};
    // The lines show the sheet's own colour, not the factor the last fill left behind.
    m_pGraphic->SetAlpha(1.0f);
    m_pGraphic->DrawImageFlip(sheet, RECT{0, band, right, band + 2}, POINT{256, 512}, texels, -1);
    m_pGraphic->DrawImageFlip(sheet, RECT{0, bottomLine, right, bottomLine + 2}, POINT{256, 512}, texels, -1);
    if (m_bShowLogo && g_pSurfaceManager) {
        // Centres the 64 pixel logo in the strip below the lower line: at 768 high, (768 - 664 -
        // 64) >> 1 is 20, so it spans 684 to 748. Its 512 x 64 size and the right margin of 20 are
        // not scaled with the screen.
        const int e = (H - bottomLine - 64) >> 1;
        m_pGraphic->SetAlpha(1.0f);
        SNameID logo("SUF_LOGO");
        g_pSurfaceManager->RenderSurfaceByID(logo, 37, W - 532, H - e - 64, W - 20, H - e, nullptr);
    }
    XCATCH("CScreenUI::DrawDecorativeLine()")
}

void CScreenUI::DrawScreenCaption() {
    XTRY
    if (!m_pGraphic) return;
    m_pGraphic->SetFont(m_CaptionFont);
    // Measured after the caption font is set, because the centring needs that font's height: a 40
    // pixel font in a 100 pixel box starts 30 below its top.
    const int h = m_pGraphic->TextHeight();
    if (m_Caption.GetLength() > 0)
        m_pGraphic->DrawText(m_Caption.GetBuffer(), m_CaptionRect.left,
                             m_CaptionRect.top + (m_CaptionRect.bottom - m_CaptionRect.top - h) / 2, 0xFFFFFFFF);
    // The caption font must not stay current, since the controls drawn after this measure and
    // write with whatever font is set.
    SNameID small("small");
    m_pGraphic->SetFont(small);
    XCATCH("CScreenUI::DrawScreenCaption()")
}

/*
 * Lets the player pick a mech by moving through a carousel whose positions match those in
 * m_Configs. Init fills both from the service hooks, makes sure the stored set-up is an offered
 * one, and then builds panels, colours and bars. ProcessMessages turns input into a choice or a
 * comparison: a choice goes through ChooseConfig into the set-up, the left panel and the first bar
 * values, a comparison into the right panel and the second bar values. Hooks in g_ScreenServices
 * may be null, so they are tested before use. The network screen derives from this class and
 * replaces some commands.
 */
#include "screens/GliderSelectScreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "screens/RoadSelectScreen.h"
#include "screens/ScreenServices.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Carousel.h"
#include "ui/widgets/InfoPanels.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ValueWidgets.h"

namespace {

constexpr int kKeyEscape = 1, kKeyEnter = 28, kKeyLeft = 203, kKeyRight = 205;
constexpr int kJoy1 = 513, kJoy2 = 514, kJoy3 = 515, kJoyLeft = 640, kJoyRight = 641;
constexpr int kMouseLeft = 257, kMouseRight = 258;

// Init uses index 7 when no colour hook is set, so reordering the list changes the default paint.
constexpr DWORD kSwatches[] = {0xFFFEFE96, 0xFFFBBC00, 0xFFE9321A, 0xFFAA1C34, 0xFF602BFF,
                               0xFF004FAE, 0xFF00B8E9, 0xFF408000, 0xFFFFFFFF};
// Captions, icons and the fRating and fMax arrays share one index. ShowAttributeGld1 treats index
// 2 (the 500 offset) and indexes 0 and 4 (changing icons) specially, so a new order has to be
// carried through there too.
constexpr const char* kBarCaptions[CGliderSelectScreen::kBars] = {
    "INT_GLIDER_GL_STRENGTH", "INT_GLIDER_GL_ACCELERATION", "INT_GLIDER_GL_TOP_SPEED", "INT_GLIDER_GL_MANEUR",
    "INT_GLIDER_GL_FIREPOWER"};
constexpr RECT kBarIcons[CGliderSelectScreen::kBars] = {
    {0, 4, 22, 21}, {0, 27, 22, 47}, {0, 54, 22, 70}, {0, 78, 22, 96}, {0, 101, 22, 123}};

// Compares the texts byte by byte, so case counts. Init uses it for configuration ids, the other
// callers for models.
bool SameModel(const SNameID& a, const SNameID& b) { return std::strcmp(a.GetText(), b.GetText()) == 0; }

// False when the hook is unset or reports failure; ShowAttributeGld1 and ShowAttributeGld2 then
// leave the bars as they were.
bool ConfigView(const SNameID& id, SGliderConfigView& out) {
    return g_ScreenServices.pfnGetGliderConfig && g_ScreenServices.pfnGetGliderConfig(id, out);
}

// The source rectangles are given against a texture size of 256 by 512, so the size fields and the
// rectangles have to change together.
void SetIcon(CCompareLines* bar, const RECT& source) {
    bar->m_IconTexture = SNameID("TEX_MENU_ELEMENTS");
    bar->m_iIconTexWidth = 256;
    bar->m_iIconTexHeight = 512;
    bar->m_IconSource = source;
    bar->m_bShowIcon = true;
}

// The model stored here is more than display data: ProcessMessages and SelectCurGlider read it
// back to tell which glider the panel stands for.
void ShowInPanel(CWindowGliderInfo* panel, const SGliderConfigView& view) {
    panel->m_Model = view.model;
    panel->SetDescription(view.gliderId);
    CXAnsiString text;
    TextOf(view.gliderId.GetText(), text);
    panel->m_DescriptionText = text;
    panel->m_NameText = view.sName.c_str();
}

}  // namespace

// The top comes from the chosen panel, since Init places the compared one lower. At scale 0.75 the
// margin is 6 and the height about 264; from 1.0 upwards the margin keeps growing but the height
// stays at 335 pixels.
RECT CGliderSelectScreen::BarGroupRect(const RECT& chosen, const RECT& compared, float scaleY) {
    // The bars stand in the gap between the two panels, a margin clear of each frame (their
    // icons sit at the group's left edge), at every screen size.
    const int margin = std::max(4, static_cast<int>(8 * scaleY));
    const int top = chosen.top;
    const int bottom = scaleY >= 1.0f ? top + 335 : top + static_cast<int>(scaleY * 1.28f * 275);
    return RECT{chosen.right + margin, top, compared.left - margin, bottom};
}

// The order matters: the carousel part settles which configuration is stored, the panels must
// exist before BarGroupRect measures them, and the bars before ShowAttributeGld1 fills them.
void CGliderSelectScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    int w = 1024, h = 768;
    if (m_pGraphic) m_pGraphic->GetScreenSize(&w, &h);
    m_pCarousel = new CControlListUI();
    const int cl = ScaleX(26), ct = ScaleY(110);
    m_pCarousel->Init(RECT{cl, ct, cl + ScaleX(972), ct + ScaleY(140)}, this);
    m_pCarousel->SetVisibleCount(5);

    std::vector<SNameID> configs;
    if (g_ScreenServices.pfnGetStageConfigs) g_ScreenServices.pfnGetStageConfigs(configs);
    const SNameID stored = g_ScreenServices.pfnGetSetupConfig ? g_ScreenServices.pfnGetSetupConfig() : SNameID();
    bool offered = false;
    // Each id gets one box, added in step with m_Configs, so a carousel index also works as an
    // index there. An id without a view still gets a box, with an empty model, which keeps the two
    // aligned.
    for (const SNameID& id : configs) {
        m_Configs.Add(id);
        SGliderConfigView view;
        const bool known = ConfigView(id, view);
        auto* box = new CControlListItemUI();
        box->Init(RECT{0, 0, 0, 0}, this, 0xF000);
        box->SetModel(known ? view.model : SNameID());
        box->m_iDisplay = CControlListItemUI::DISPLAY_MODEL;
        box->SetText(view.sName.c_str());
        m_pCarousel->AddItemControl(box);
        offered = offered || SameModel(id, stored);
    }
    // A stored configuration the stage does not offer gives way to the first offered one.
    if (!offered && !configs.empty() && g_ScreenServices.pfnSetSetupConfig) g_ScreenServices.pfnSetSetupConfig(configs[0]);
    AddControl(m_pCarousel);

    const int top = ScaleY(693);
    // The position scales with the screen but the size stays 200 by 51 pixels. Start below is
    // measured back from the right edge of the real screen width.
    m_pBack = MakeSheetButton(RECT{ScaleX(26), top, ScaleX(26) + 200, top + 51}, "INT_BACK", 14000,
                              "TEX_MENU_SCREEN_GLIDER", 279, 696, "SND_I_BACKWARD");
    m_pBack->m_iTextAlign = 1;
    m_pBack->m_TextMargins = RECT{32, 0, 0, 0};
    AddControl(m_pBack);
    const int right = w - ScaleX(26);
    m_pStart = MakeSheetButton(RECT{right - 200, top, right, top + 51}, "INT_GLIDER_START", 14001,
                               "TEX_MENU_SCREEN_GLIDER", 348, 765, "SND_I_START");
    m_pStart->m_iTextAlign = 5;
    m_pStart->m_TextMargins = RECT{0, 32, 0, 0};
    AddControl(m_pStart);

    // Read again because the check above may just have replaced the stored configuration.
    const SNameID setup = g_ScreenServices.pfnGetSetupConfig ? g_ScreenServices.pfnGetSetupConfig() : SNameID();
    m_pChosen = new CWindowGliderInfo();
    const int pl = ScaleX(26), pt = ScaleY(275);
    m_pChosen->Init(RECT{pl, pt, pl + ScaleX(365), pt + ScaleY(355)}, this);
    m_pChosen->SetInfoPos(1);
    if (m_pChosen->m_pSelect) m_pChosen->m_pSelect->Hide();
    SGliderConfigView view;
    if (ConfigView(setup, view) && !view.model.IsEmpty()) ShowInPanel(m_pChosen, view);
    AddControl(m_pChosen);

    m_pCompared = new CWindowGliderInfo();
    // The 26 is added after scaling, so this part of the offset does not shrink with the screen.
    const int ql = ScaleX(626), qt = static_cast<int>(275 * m_fScaleY + 26);
    m_pCompared->Init(RECT{ql, qt, ql + ScaleX(365), qt + ScaleY(355)}, this);
    m_pCompared->SetInfoPos(1);
    if (m_pCompared->m_pSelect) m_pCompared->m_pSelect->Hide();
    AddControl(m_pCompared);

    m_pColours = new CColorLine();
    const int rl = ScaleX(75), rt = ScaleY(635);
    m_pColours->Init(RECT{rl, rt, rl + ScaleX(300), rt + ScaleY(24)}, this);
    for (DWORD c : kSwatches) m_pColours->AddColor(c);
    m_pColours->SelectItem(7);
    m_pColours->SelectColor(g_ScreenServices.pfnGetGliderColour ? g_ScreenServices.pfnGetGliderColour() : kSwatches[7]);
    // The picker's final colour is written back, so the picker and the service start out equal and
    // ProcessMessages reacts only to a later change.
    if (g_ScreenServices.pfnSetGliderColour) g_ScreenServices.pfnSetGliderColour(m_pColours->GetSelectedColor());
    m_pChosen->m_dwTint = m_pColours->GetSelectedColor();
    AddControl(m_pColours);

    // The bars get empty rectangles of their own; the real area is given to the group that holds
    // them.
    for (int b = 0; b < kBars; ++b) {
        m_pBars[b] = new CCompareLines();
        m_pBars[b]->Init(TextName(kBarCaptions[b]).c_str(), RECT{0, 0, 0, 0}, this);
        SetIcon(m_pBars[b], kBarIcons[b]);
        SetColorElement(m_pBars[b]);
    }
    m_pBarGroup = new CListElements();
    m_pBarGroup->Init(BarGroupRect(m_pChosen->GetRect(), m_pCompared->GetRect(), m_fScaleY), this);
    for (CCompareLines* bar : m_pBars) m_pBarGroup->AddControl(bar);
    AddControl(m_pBarGroup);

    ShowAttributeGld1(setup);
    m_pCarousel->RefreshList();
    m_Caption = TextName("INT_GLIDER_HEADER");
    XCATCH("CGliderSelectScreen::Init()")
}

void CGliderSelectScreen::SetColorElement(CCompareLines* bar) {
    XTRY
    if (!bar) return;
    bar->SetFirstColors(0xFFFFD488, 0xFF000000);
    bar->SetSecondColors(0xFFFFD488, 0xFF000000);
    bar->m_dwCaption = 0xFFFFFFFF;
    XCATCH("CGliderSelectScreen::SetColorElement()")
}

// Fills the chosen glider's side of the bars, including the value it reaches with the mod level of
// each rating. If the configuration has no view, it returns before a bar is touched.
void CGliderSelectScreen::ShowAttributeGld1(const SNameID& config) {
    XTRY
    SGliderConfigView v;
    if (!ConfigView(config, v)) return;
    for (int a = 0; a < kBars; ++a) {
        if (!m_pBars[a]) continue;
        // Top speed counts above 500, the least any glider has.
        const float offset = a == 2 ? 500.0f : 0.0f;
        const float value = v.fRating[a] - offset, maximum = v.fMax[a] - offset;
        const int level = g_ScreenServices.pfnModLevel ? g_ScreenServices.pfnModLevel(a) : 0;
        int k = 0;
        // Without this test a maximum of zero would be divided by, and the cast of the result to
        // int would be undefined.
        if (maximum > 0) {
            // k counts the steps of 5% of the maximum that fit between value and maximum, rounded
            // down. A top speed of 800 out of 1000 becomes 300 out of 500, so (500 - 300) / 500 *
            // 20 = 8 steps. Level 3 cuts this to 3: the raised value is 300 + 500 * 3 * 0.05 = 375
            // and no star is dimmed. With level 10 the 8 steps stand, the raised value is 500 and
            // 2 stars are dimmed.
            k = static_cast<int>((maximum - value) / maximum * 20.0f);
        } else {
            g_Log.Error("CGliderSelectScreen::ShowAttributeGld1 - %s: maximum of rating %d is %g; no steps",
                        config.GetText(), a, static_cast<double>(v.fMax[a]));
        }
        if (k >= level) k = level;
        // A value above its maximum gives a negative k, which would pull the raised value below
        // the plain one.
        if (k < 0) k = 0;
        m_pBars[a]->SetFirstValues(value, maximum, value + maximum * static_cast<float>(k) * 0.05f);
        m_pBars[a]->m_iStars = level;
        m_pBars[a]->m_iDimmedStars = level - k;
    }
    // The icon is set in both cases because the bars are reused: otherwise the previous glider's
    // icon would stay. The plain rectangles repeat entries 0 and 4 of kBarIcons.
    if (m_pBars[0]) SetIcon(m_pBars[0], v.bRestore ? RECT{0, 312, 23, 335} : RECT{0, 4, 22, 21});
    // A heavy weapon takes precedence when the configuration also has iSpecial 3.
    if (m_pBars[4])
        SetIcon(m_pBars[4], v.bHeavyWeapon ? RECT{0, 364, 23, 387}
                            : v.iSpecial == 3 ? RECT{0, 337, 23, 360}
                                              : RECT{0, 101, 22, 123});
    XCATCH("CGliderSelectScreen::ShowAttributeGld1()")
}

// Top speed needs the same 500 offset as in ShowAttributeGld1, or the two values in that bar would
// be on different scales. The third value is 0 because mod levels are worked out only for the
// chosen glider.
void CGliderSelectScreen::ShowAttributeGld2(const SNameID& config) {
    XTRY
    SGliderConfigView v;
    if (!ConfigView(config, v)) return;
    for (int a = 0; a < kBars; ++a) {
        const float offset = a == 2 ? 500.0f : 0.0f;
        if (m_pBars[a]) m_pBars[a]->SetSecondValues(v.fRating[a] - offset, v.fMax[a] - offset, 0);
    }
    XCATCH("CGliderSelectScreen::ShowAttributeGld2()")
}

// Carousel boxes and panels keep a model, not a configuration id, so this leads back to the id.
// Configurations without a view are skipped.
int CGliderSelectScreen::FindByModel(const SNameID& model) const {
    for (int i = 0; i < m_Configs.GetCount(); ++i) {
        SGliderConfigView v;
        if (ConfigView(m_Configs[i], v) && SameModel(v.model, model)) return i;
    }
    return -1;
}

// The set-up is written first, whether or not the configuration has a view; the panel and the bars
// change only if it has one.
void CGliderSelectScreen::ChooseConfig(const SNameID& config, bool profileToo) {
    if (g_ScreenServices.pfnSetSetupConfig) g_ScreenServices.pfnSetSetupConfig(config);
    if (profileToo && g_ScreenServices.pfnSetProfileConfig) g_ScreenServices.pfnSetProfileConfig(config);
    SGliderConfigView view;
    if (m_pChosen && ConfigView(config, view)) ShowInPanel(m_pChosen, view);
    ShowAttributeGld1(config);
}

void CGliderSelectScreen::ProcessMessages() {
    XTRY
    CScreenUI::ProcessMessages();
    if (!m_pInput || !m_pCarousel || IsDone()) return;
    bool moved = false;
    if (m_pInput->IsKeyPressed(kKeyLeft) || m_pInput->IsKeyPressed(kJoyLeft)) {
        m_pCarousel->OnLeft();
        moved = m_pCarousel->GetCurSelect() >= 0;
    }
    if (m_pInput->IsKeyPressed(kKeyRight) || m_pInput->IsKeyPressed(kJoyRight)) {
        m_pCarousel->OnRight();
        moved = m_pCarousel->GetCurSelect() >= 0;
    }
    // OnCommand is virtual, so in a network game this reaches the derived screen's handling.
    // m_bEnterProceeds silences only Enter; the joystick button still starts.
    if (m_pInput->IsKeyPressed(kJoy1) || (m_pInput->IsKeyPressed(kKeyEnter) && m_bEnterProceeds)) OnCommand(14001, 0);
    // If Start and Back are pressed in one frame, Start has already finished the screen and this
    // test keeps Back from overriding it.
    if (!IsDone() && (m_pInput->IsKeyPressed(kJoy2) || m_pInput->IsKeyPressed(kKeyEscape))) OnCommand(14000, 0);
    if (IsDone()) return;
    // Steps to the next swatch and wraps round, from 8 to 0 with nine colours. The test for an
    // empty list keeps the remainder from dividing by zero.
    if (m_pInput->IsKeyPressed(kJoy3) && m_pColours && !m_pColours->m_Swatches.empty()) {
        const int n = static_cast<int>(m_pColours->m_Swatches.size());
        m_pColours->SelectItem((m_pColours->m_iSelected + 1) % n);
    }
    const POINT m = GetMousePos();
    const bool overBox = m_pCarousel->IsPointOverContol(m.x, m.y);
    if (m_pInput->IsKeyPressed(kMouseLeft) && overBox) moved = m_pCarousel->GetCurSelect() >= 0;
    // A right click selects the box under the cursor but does not set moved, so by itself it
    // compares a glider without choosing it. Right and bottom edges are exclusive, so a point on a
    // border shared by two boxes hits only one.
    if (m_pInput->IsKeyPressed(kMouseRight) && overBox) {
        for (int k = 0; k < m_pCarousel->m_iItemCount; ++k) {
            CControlListItemUI* box = m_pCarousel->GetItem(k);
            if (!box) continue;
            const RECT r = box->GetRect();
            box->m_bSelected = box->m_bVisible && m.x >= r.left && m.x < r.right && m.y >= r.top && m.y < r.bottom;
        }
        if (CControlListItemUI* box = m_pCarousel->GetCurrentItem()) {
            const int i = FindByModel(box->m_Model);
            SGliderConfigView view;
            if (i >= 0 && ConfigView(m_Configs[i], view) && m_pCompared) {
                ShowInPanel(m_pCompared, view);
                ShowAttributeGld2(m_Configs[i]);
            }
        }
    }
    const int current = m_pCarousel->GetCurSelect();
    if (moved && current >= 0 && current < m_Configs.GetCount()) ChooseConfig(m_Configs[current], true);
    if (m_pCompared && m_pCompared->m_pSelect) {
        // Select is offered only for a glider that differs from the chosen one. Adopting it makes
        // the two models equal, which hides the button on a later pass.
        const bool offer = !m_pCompared->m_Model.IsEmpty() && !(m_pChosen && SameModel(m_pCompared->m_Model, m_pChosen->m_Model));
        if (offer) m_pCompared->m_pSelect->Show();
        else m_pCompared->m_pSelect->Hide();
    }
    // Notices a new swatch however it was picked, by comparing the picker with the service. The
    // right panel's tint is left alone.
    if (m_pColours && g_ScreenServices.pfnGetGliderColour &&
        m_pColours->GetSelectedColor() != g_ScreenServices.pfnGetGliderColour()) {
        if (m_pChosen) m_pChosen->m_dwTint = m_pColours->GetSelectedColor();
        if (g_ScreenServices.pfnSetGliderColour) g_ScreenServices.pfnSetGliderColour(m_pColours->GetSelectedColor());
    }
    XCATCH("CGliderSelectScreen::ProcessMessages()")
}

// Needs a current carousel item, yet adopts the glider shown in the right panel, not the one
// selected in the carousel.
void CGliderSelectScreen::SelectCurGlider() {
    XTRY
    if (m_pCarousel && m_pCarousel->GetCurrentItem() && m_pCompared) {
        const int i = FindByModel(m_pCompared->m_Model);
        if (i >= 0) ChooseConfig(m_Configs[i], true);
    }
    if (m_pCarousel) m_pCarousel->RefreshList();
    XCATCH("CGliderSelectScreen::SelectCurGlider()")
}

// Init gave 14000 and 14001 to Back and Start, and ProcessMessages sends the same codes for keys
// and joystick, so the ways out of the screen meet here.
void CGliderSelectScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    if (code == 14000) Finish(1015);
    else if (code == 14001) Finish(1010);
    else if (code == 14002) SelectCurGlider();
    XCATCH("CGliderSelectScreen::OnCommand()")
}

IInterface* CreateGliderSelectScreen() { return new CGliderSelectScreen(); }

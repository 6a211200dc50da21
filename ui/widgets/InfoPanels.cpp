/*
 * Builds, animates and draws three panels that present a track, an opponent and a glider. Init
 * creates the child controls in panel-relative rects, setters fill in texts and numbers, and
 * Render moves the animations on by the frame time, so drawing is also what drives them. A click
 * arrives in OnCommand, which passes the command up first and then flips a mode or flag; the
 * following Render slides or swaps the contents to match. The frames of the sliding boxes are not
 * children: the panel owns them, places them again at each draw and deletes them itself.
 */
#include "ui/widgets/InfoPanels.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MechConfig.h"
#include "resources/GraphicInterface.h"
#include "scene/RenderUtils.h"
#include "script/TextDB.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/ModelDrawHook.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/UIHelpers.h"
#include "ui/widgets/ValueWidgets.h"

namespace {

IGraphicInterface* PanelGraphic(IControl* c) { return c->m_pOwner ? c->m_pOwner->m_pGraphic : nullptr; }
// Turns a null buffer into an empty string. The pointer belongs to the string passed in, so
// PanelText(TextName(key)) is good only inside the call it is written in: the temporary dies at
// the end of that statement.
const char* PanelText(const CXAnsiString& s) { return s.GetBuffer() ? s.GetBuffer() : ""; }

void PanelFont(IGraphicInterface* g, const char* name) {
    SNameID font(name);
    if (g) g->SetFont(font);
}

// Gives an empty string when there is no text database, so captions turn out blank instead of
// failing.
CXAnsiString TextName(const char* key) {
    CXAnsiString name;
    if (ITextDB* db = GetTextDB()) db->GetName(SNameID(key), name);
    return name;
}

void PanelSound(const char* key) { UISound(EUISoundRequest::Play, SNameID(key)); }

// Commands go to the parent group, or to the UI root for a panel placed straight on it.
void PassUp(IControl* c, std::uint32_t code, UICommandParam param) {
    // A control with neither parent nor owner drops the command.
    if (c->m_pParent) c->m_pParent->OnCommand(code, param);
    else if (c->m_pOwner) c->m_pOwner->OnCommand(code, param);
}

// The description toggle of the panels: a small box on the element sheet with its caption.
CImageRadioButton* MakeToggle(const RECT& rect, const char* captionKey, std::uint16_t command) {
    auto* b = new CImageRadioButton();
    b->CButton::Init(rect, PanelText(TextName(captionKey)), 0, command);
    b->SetSounds(SNameID("SND_I_MAP_CLICK"), SNameID());
    b->m_TextureKey = SNameID("TEX_MENU_ELEMENTS");
    // A window of 256 by 512 pixels whose top left corner is the sprite's corner: sprite(90, 21)
    // is {90, 21, 346, 533}.
    auto sprite = [](int x, int y) { return RECT{x, y, x + 256, y + 512}; };
    b->m_Sprites[CImageButton::STATE_NORMAL] = sprite(90, 21);
    b->m_Sprites[CImageButton::STATE_PRESSED] = sprite(111, 21);
    b->m_Sprites[CImageButton::STATE_HOVER] = sprite(90, 0);
    b->m_RadioSprites[1] = sprite(90, 0);
    b->m_RadioSprites[3] = sprite(111, 0);
    b->m_bImageMode = true;
    b->SetFont(SNameID("FT_SMALL"));
    b->m_bCaptionClickable = true;
    return b;
}

// The rect starts empty because DrawFrameAt sets it before each draw. The caller owns the frame
// and has to delete it, as it is never handed to AddControl.
CFrameUI* MakeLooseFrame(IUI* owner, int tl, int tr, int bl, int br) {
    auto* f = new CFrameUI();
    f->Init(RECT{0, 0, 0, 0}, owner);
    f->SetTopLeftStyle(tl);
    f->SetTopRightStyle(tr);
    f->SetBottomLeftStyle(bl);
    f->SetBottomRightStyle(br);
    return f;
}

void DrawFrameAt(CFrameUI* frame, const RECT& rect) {
    if (!frame) return;
    frame->SetRect(rect);
    frame->Render();
}

// Draws nothing for a model UIHasModel does not know, so a panel may be rendered before its model
// name is set.
void DrawPanelModel(const SNameID& model, const RECT& rect, float angle, DWORD tint, float scale) {
    if (!UIHasModel(model)) return;
    SUIModelDraw d;
    d.model = model;
    d.rect = rect;
    d.angle = angle;
    d.keepViewport = false;
    d.tint = tint;
    d.scale = scale;
    d.tilt = 0.0f;
    d.cameraAbove = true;
    UIRenderModel(d);
}

}  // namespace

// ---- CWindowRoadInfo ----

float CWindowRoadInfo::s_fAngle = 0.0f;

CWindowRoadInfo::CWindowRoadInfo() { m_Name.SetText("CWindowRoadInfo"); }

// Only the three frames that never went through AddControl are deleted here; the border frame,
// toggles and table were added as children.
CWindowRoadInfo::~CWindowRoadInfo() {
    delete m_pDescriptionFrame;
    delete m_pStatisticsFrame;
    delete m_pBannerFrame;
}

void CWindowRoadInfo::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(rect, owner);
    m_Name.SetText("CWindowRoadInfo");
    m_Description = "";
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    m_pFrame = new CFrameUI();
    m_pFrame->Init(RECT{0, 0, W, H}, owner);
    AddControl(m_pFrame);
    PanelFont(PanelGraphic(this), "FT_SMALL");
    m_pDescriptionToggle = MakeToggle(RECT{20, H - 40, 40, H - 20}, "INT_MAP_DESCRIPTION", UICMD_ROAD_DESCRIPTION);
    AddControl(m_pDescriptionToggle);
    m_pTable = new CDataTable();
    // The table takes the right part of the panel: with W = 654 it runs from x = 364 to 714, so
    // its rect goes 60 pixels past the panel's edge.
    m_pTable->Init(RECT{static_cast<int>(W * 0.55 + 5), 50, W + 60, H - 40});
    static const char* const kRows[7] = {"INT_MAP_STAT_BESTLAP", "INT_MAP_STAT_MAXSPEED", "INT_MAP_STAT_AVGSPEED",
                                         "INT_MAP_STAT_KILLED",  "INT_MAP_STAT_OUTED",    "INT_MAP_STAT_SCORE",
                                         "INT_MAP_STAT_ACCURACY"};
    // The order of these rows is a contract with SetStatistics, which writes the values by row
    // number.
    for (const char* key : kRows) m_pTable->AddLines(TextName(key), CXAnsiString(""), 0xFFFFFFFF, 0xFFFFFFFF);
    // DrawModel shows the table once the statistics box is fully open.
    m_pTable->Hide();
    AddControl(m_pTable);
    m_pStatisticsToggle = MakeToggle(RECT{W - 190, H - 40, W - 170, H - 20}, "INT_MAP_STATISTICS", UICMD_ROAD_STATISTICS);
    AddControl(m_pStatisticsToggle);
    // On a first Init these are null and delete does nothing; on a later one the earlier frames
    // are released before their pointers are overwritten.
    delete m_pDescriptionFrame;
    delete m_pStatisticsFrame;
    delete m_pBannerFrame;
    // The two boxes mirror each other: corner style 0 goes to the bottom corner on the side the
    // box slides in from, left for the description and right for the statistics.
    m_pDescriptionFrame = MakeLooseFrame(owner, 2, 2, 0, 2);
    m_pStatisticsFrame = MakeLooseFrame(owner, 2, 2, 2, 0);
    m_pBannerFrame = MakeLooseFrame(owner, 2, 2, 2, 2);
    XCATCH("CWindowRoadInfo::Init()")
}

// Ends the frames of both sliding boxes directly, since they are not children. The objects stay
// allocated until the destructor or another Init deletes them.
void CWindowRoadInfo::Done() {
    XTRY
    m_bVisible = 0;
    m_bEnabled = 0;
    m_Text = "";
    m_Rect = RECT{0, 0, 0, 0};
    if (m_pDescriptionFrame) m_pDescriptionFrame->Done();
    if (m_pStatisticsFrame) m_pStatisticsFrame->Done();
    XCATCH("CWindowRoadInfo::Done()")
}

void CWindowRoadInfo::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    XCATCH("CWindowRoadInfo::ProcessMessages()")
}

// Every command goes up before it is looked at, so the parent hears of a toggle while m_iMode
// still has its old value. Pressing the other toggle switches straight from one box to the other
// without passing through MODE_CLOSED.
void CWindowRoadInfo::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    PassUp(this, code, param);
    if (code == UICMD_ROAD_DESCRIPTION) m_iMode = m_iMode == MODE_DESCRIPTION ? MODE_CLOSED : MODE_DESCRIPTION;
    else if (code == UICMD_ROAD_STATISTICS) m_iMode = m_iMode == MODE_STATISTICS ? MODE_CLOSED : MODE_STATISTICS;
    else return;
    // The boxes are one choice: each toggle shows whether its own box is the open one.
    if (m_pDescriptionToggle) m_pDescriptionToggle->m_bSelected = m_iMode == MODE_DESCRIPTION;
    if (m_pStatisticsToggle) m_pStatisticsToggle->m_bSelected = m_iMode == MODE_STATISTICS;
    XCATCH("CWindowRoadInfo::OnCommand()")
}

// Needs the table from Init and does nothing without it. Values are rounded to whole numbers and
// padded to a least width: a top speed of 612.4 becomes " 612" and an accuracy of 66.7 becomes "
// 67%", so accuracy must come in as a percentage, not as a fraction.
void CWindowRoadInfo::SetStatistics(const SRoadStatistics& s) {
    XTRY
    if (!m_pTable) return;
    char buf[64];
    FormatRaceTime(buf, sizeof(buf), false, s.fBestLap);
    m_pTable->SetValue(0, buf);
    const struct {
        const char* format;
        float value;
    } rows[6] = {{"%4.0f", s.fMaxSpeed}, {"%4.0f", s.fAvgSpeed}, {"%2.0f", s.fKills},
                 {"%2.0f", s.fKnockedOut}, {"%5.0f", s.fScore}, {"%3.0f%%", s.fAccuracy}};
    // Row 0 holds the lap time written above, so entry i lands in row i + 1.
    for (int i = 0; i < 6; ++i) {
        std::snprintf(buf, sizeof(buf), rows[i].format, static_cast<double>(rows[i].value));
        m_pTable->SetValue(i + 1, buf);
    }
    XCATCH("CWindowRoadInfo::SetStatistics")
}

// Draws from back to front: map picture, then model and sliding boxes, then the children.
// DrawModel has to come before the children pass because it also decides whether the table is
// visible in this frame.
void CWindowRoadInfo::Render() {
    XTRY
    IGraphicInterface* g = PanelGraphic(this);
    if (!m_bVisible || !g) return;
    if (graph.m_lpDevice) {
        // Both settings are device state, so they stay in force for later draws until something
        // sets them again.
        if (graph.m_bPixelShaders) {
            const float v[4] = {1.0f, 0.0f, 0.0f, 1.0f};
            graph.m_lpDevice->SetPixelShaderConstant(0, v, 1);
        }
        graph.m_lpDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    }
    g->DrawImageFlip(m_MapPicture, m_Rect, POINT{654, 350}, RECT{0, 0, 654, 350}, 6);
    DrawModel();
    CGroupControl::Render();
    // The toggles stay on top of the sliding boxes.
    if (m_pDescriptionToggle) m_pDescriptionToggle->Render();
    if (m_pStatisticsToggle) m_pStatisticsToggle->Render();
    XCATCH("CWindowRoadInfo::Render()")
}

// Does more than draw the model: it advances the slide, draws the open or closing box, plays the
// slide sounds and shows or hides the table. Each call moves things on by a whole frame time, so
// call it once per frame; a second call would double the speed.
void CWindowRoadInfo::DrawModel() {
    XTRY
    const float dt = UIFrameTime();
    UITurnAngle(s_fAngle, 0.8f, dt);
    const int x0 = m_Rect.left, y0 = m_Rect.top, x1 = m_Rect.right, y1 = m_Rect.bottom;
    const int w = x1 - x0, h = y1 - y0;
    const RECT M{x0 + 4, y0 + 4, x1 - 4, y1 - 4};
    DrawPanelModel(m_RoadModel, M, s_fAngle, 0xFFFFFFFF, 1.1f);
    if (m_bFinished) DrawFinishedText(M);

    // The slide is measured from a centred square. For a panel 654 by 350, s is 350 and L is x0 +
    // 152, which leaves a margin of 152 pixels on either side.
    const int s = std::min(w, h);
    const int L = w > h ? x0 + (w - h) / 2 : x0;
    const int step = UISlideStep(800.0f, dt, m_fSlideCarry);
    bool statisticsOpen = false;
    switch (m_iMode) {
    case MODE_CLOSED:
        // The sign of m_iOffset tells which box is still on its way out, since the mode no longer
        // does: positive for the description, negative for the statistics. At 0 neither is drawn.
        // The clamps stop the offset at 0, so closing one box cannot start opening the other.
        if (m_iOffset > 0) {
            DrawFrameAt(m_pDescriptionFrame, RECT{x0 + 5, y0 + 45, L + m_iOffset, y1 - 5});
            m_iOffset = std::max(0, m_iOffset - step);
        } else if (m_iOffset < 0) {
            DrawFrameAt(m_pStatisticsFrame, RECT{L + s + m_iOffset, y0 + 45, x1 - 5, y1 - 5});
            m_iOffset = std::min(0, m_iOffset + step);
        }
        // Each mode sets its own sound flag and clears the other two, which arms their sounds for
        // the next change of mode.
        m_bDescriptionSound = m_bStatisticsSound = false;
        if (!m_bClosingSound) {
            PanelSound("SND_I_REVIEW_MOVE_BACK");
            m_bClosingSound = true;
        }
        break;
    case MODE_DESCRIPTION: {
        // The farthest offset is the right margin. In a panel 654 by 350 it is 152, and the open
        // box runs from x0 + 5 to x0 + 304.
        const int full = x1 - L - s;
        m_iOffset = std::min(full, m_iOffset + step);
        const RECT box{x0 + 5, y0 + 45, L + m_iOffset, y1 - 5};
        DrawFrameAt(m_pDescriptionFrame, box);
        // The text waits for the box to be fully open. The test for equality works because
        // std::min stops the offset exactly at full.
        if (m_iOffset == full)
            UI::DrawText(box, PanelText(m_Description), 0, m_pOwner, 0xFFFFFFFF, nullptr, true);
        m_bClosingSound = m_bStatisticsSound = false;
        if (!m_bDescriptionSound) {
            PanelSound("SND_I_REVIEW_MOVE_FORWARD");
            m_bDescriptionSound = true;
        }
        break;
    }
    case MODE_STATISTICS: {
        // The mirror image of the description: full is minus the left margin, -152 in a panel 654
        // by 350, where the open box starts at x0 + 350. After a direct switch the offset comes
        // down from +152, which puts the box's left edge at x1, so it still slides in from the
        // side.
        const int full = x0 - L;
        m_iOffset = std::max(full, m_iOffset - step);
        DrawFrameAt(m_pStatisticsFrame, RECT{L + s + m_iOffset, y0 + 45, x1 - 5, y1 - 5});
        statisticsOpen = m_iOffset == full;
        m_bClosingSound = m_bDescriptionSound = false;
        if (!m_bStatisticsSound) {
            PanelSound("SND_I_REVIEW_MOVE_FORWARD");
            m_bStatisticsSound = true;
        }
        break;
    }
    default: break;
    }
    // Show and Hide are called only when the state has to change. While the box is moving
    // statisticsOpen is false, so the rows never float outside their frame.
    if (m_pTable && (m_pTable->m_bVisible != 0) != statisticsOpen) {
        if (statisticsOpen) m_pTable->Show();
        else m_pTable->Hide();
    }
    XCATCH("CWindowRoadInfo::DrawModel()")
}

// Centres the text in the rect and fits the banner around it, with 20 pixels to the left, 10 to
// the right, 13 above and 7 below.
void CWindowRoadInfo::DrawFinishedText(const RECT& rect) {
    XTRY
    IGraphicInterface* g = PanelGraphic(this);
    if (!g) return;
    // The font must be set before measuring, as width and height depend on it.
    PanelFont(g, "small");
    const CXAnsiString text = TextName("INT_MAP_LAPDONE");
    const int tw = g->TextWidth(PanelText(text)), th = g->TextHeight();
    const int x = rect.left + (rect.right - rect.left - tw) / 2, y = rect.top + (rect.bottom - rect.top - th) / 2;
    DrawFrameAt(m_pBannerFrame, RECT{x - 20, y - 13, x + tw + 10, y + th + 7});
    // A black copy one pixel down and right goes first; the white text over it leaves it as a
    // shadow.
    g->DrawText(PanelText(text), x + 1, y + 1, 0xFF000000);
    g->DrawText(PanelText(text), x, y, 0xFFFFFFFF);
    XCATCH("CWindowRoadInfo::DrawFinishedText()")
}

// ---- CWindowEnemyInfo ----

float CWindowEnemyInfo::s_fAngle = 0.0f;

CWindowEnemyInfo::CWindowEnemyInfo() { m_Name.SetText("CWindowEnemyInfo"); }

CWindowEnemyInfo::~CWindowEnemyInfo() = default;  // bars, buttons and frame are children

namespace {
// A rating bar's row: a caption line and the segments under it.
constexpr int kEnemyBarPitch = 36;
}  // namespace

// The two buttons are placed below the panel, from H to H + 40, outside its own rect. The bars
// read m_BarArea, so CalcRect has to run before they are made.
void CWindowEnemyInfo::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(rect, owner);
    m_Name.SetText("CWindowEnemyInfo");
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    m_pFrame = new CFrameUI();
    m_pFrame->Init(RECT{0, 0, W, H}, owner);
    m_pFrame->SetCornerStyle(2);
    AddControl(m_pFrame);
    const SNameID click("SND_I_MAP_CLICK");
    m_pClose = new CTextButton();
    m_pClose->CButton::Init(RECT{0, H, 120, H + 40}, PanelText(TextName("INT_MAP_GL_CLOSE")), 0, UICMD_ENEMY_CLOSE);
    m_pClose->SetTextAlign(1);
    m_pClose->SetClickSound(click);
    AddControl(m_pClose);
    m_pHistory = new CTextButton();
    m_pHistory->CButton::Init(RECT{W - 120, H, W, H + 40}, PanelText(TextName("INT_MAP_GL_HISTORY")), 0,
                              static_cast<std::uint16_t>(UICMD_ENEMY_HISTORY));
    m_pHistory->SetTextAlign(2);
    m_pHistory->SetClickSound(click);
    AddControl(m_pHistory);
    CalcRect();
    static const char* const kCaptions[5] = {"INT_MAP_GL_STRENGTH", "INT_MAP_GL_ACCEL", "INT_MAP_GL_SPEED",
                                             "INT_MAP_GL_MANEUR", "INT_MAP_GL_FIRE"};
    static const RECT kIcons[5] = {{0, 4, 22, 21}, {0, 27, 22, 47}, {0, 54, 22, 70}, {0, 78, 22, 96}, {0, 101, 22, 123}};
    // The bars are kept twice: DrawStatistics goes through this list, SetGliderData through
    // m_pBars. Emptying the list keeps bars of an earlier Init out of it.
    m_BarList.RemoveAll();
    const int B = m_BarArea.top;
    for (int i = 0; i < 5; ++i) {
        auto* bar = new CValueLine();
        bar->Init(PanelText(TextName(kCaptions[i])),
                  RECT{20, B + kEnemyBarPitch * i, W - 20, B + kEnemyBarPitch * (i + 1) - 2}, owner);
        // Starting values of 20, 40, 60, 80 and 100 stand until SetGliderData finds a
        // configuration.
        bar->SetValues(20.0f * static_cast<float>(i + 1), 100.0f, 100.0f);
        bar->SetImage(SNameID("TEX_MENU_ELEMENTS"), 256, 512, kIcons[i]);
        m_pBars[i] = bar;
        m_BarList.Add(bar);
        AddControl(bar);
    }
    XCATCH("CWindowEnemyInfo::Init()")
}

// Splits the panel into header, model and bars. At 300 by 500 the bars start at min(205, 305) =
// 205 and the model gets a square of 160 pixels. At 300 by 380 they start at min(205, 185) = 185,
// the five rows end at 365, and the model area is cut to 150 pixels high, 5 above the bars.
void CWindowEnemyInfo::CalcRect() {
    const int x0 = m_Rect.left, y0 = m_Rect.top, x1 = m_Rect.right, y1 = m_Rect.bottom;
    const int W = x1 - x0;
    m_HeaderRect = RECT{x0, y0, x1, y0 + 50};
    // Each bar is a row of its caption line and its segments below it (12 pixels held the
    // caption alone and no segment showed): when the panel is too short for the rows they start
    // higher and end near its bottom, and the model's square ends above them.
    const int top = std::min(static_cast<int>(W - 140 + 45.0), (y1 - y0) - 15 - 5 * kEnemyBarPitch);
    m_ModelArea = RECT{x0 + 70, y0 + 30, x0 + W - 70, std::min(y0 + W - 110, y0 + top - 5)};
    m_BarArea = RECT{20, top, W - 20, y1 - 55};
}

void CWindowEnemyInfo::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    XCATCH("CWindowEnemyInfo::ProcessMessages()")
}

// Closing is left to whoever receives the command; the panel only passes it on. The history
// command also flips the view here.
void CWindowEnemyInfo::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    PassUp(this, code, param);
    if (code != UICMD_ENEMY_HISTORY) return;
    m_bHistory = !m_bHistory;
    // The caption names the view a click would lead to, not the one on screen.
    if (m_pHistory) m_pHistory->SetText(PanelText(TextName(m_bHistory ? "INT_MAP_GL_STAT" : "INT_MAP_GL_HISTORY")));
    XCATCH("CWindowEnemyInfo::OnCommand()")
}

// DrawStatistics comes after the children pass, so a change in the bars' visibility takes effect
// from the next Render.
void CWindowEnemyInfo::Render() {
    XTRY
    if (!m_bVisible) return;
    CGroupControl::Render();
    if (!m_bHistory) {
        UI::DrawText(m_HeaderRect, PanelText(m_NameText), 0, m_pOwner, 0xFFFFFFFF, nullptr, true);
        ShowModelAnimation(true);
        DrawStatistics(true);
    } else {
        DrawStatistics(false);
        UI::DrawText(m_Rect, PanelText(m_StoryText), 0, m_pOwner, 0xFFFFFFFF, nullptr, true);
    }
    XCATCH("CWindowEnemyInfo::Render()")
}

// Grows the model rect from nothing, with its left edge fixed and its middle held level with the
// middle of the area. In an area 160 pixels square with a step of 13, the first call gives 13 by
// 13 placed 73 below the area's top; the thirteenth reaches 169, over the limit, and snaps to the
// full area. Later calls overshoot and snap back again, so the size holds. The rect is kept while
// the story is shown, so the model does not grow anew afterwards.
void CWindowEnemyInfo::ShowModelAnimation(bool grow) {
    XTRY
    const int step = UISlideStep(800.0f, UIFrameTime(), m_fGrowCarry);
    const int aw = m_ModelArea.right - m_ModelArea.left, ah = m_ModelArea.bottom - m_ModelArea.top;
    int width = m_ModelRect.right - m_ModelRect.left, height = m_ModelRect.bottom - m_ModelRect.top;
    width += grow ? step : -step;
    height += grow ? step : -step;
    m_ModelRect.left = m_ModelArea.left;
    m_ModelRect.top = m_ModelArea.top + (ah - height) / 2;
    m_ModelRect.right = m_ModelRect.left + width;
    m_ModelRect.bottom = m_ModelRect.top + height;
    if (grow && width > aw) m_ModelRect = m_ModelArea;
    if (!grow && width < 0) m_ModelRect = RECT{0, 0, 0, 0};
    DrawModel(m_GliderModel, m_ModelRect);
    XCATCH("CWindowEnemyInfo::ShowModelAnimation()")
}

// Only sets the bars' visible flags; the children pass does the drawing. The two sound flags are
// always opposite, so a call that repeats the last state is silent. They start as hidden, so the
// first Render with the bars plays the opening sound.
void CWindowEnemyInfo::DrawStatistics(bool show) {
    XTRY
    if (show && !m_bShownSound) {
        PanelSound("SND_I_REVIEW_MOVE_FORWARD");
        m_bShownSound = true;
        m_bHiddenSound = false;
    } else if (!show && !m_bHiddenSound) {
        PanelSound("SND_I_REVIEW_MOVE_BACK");
        m_bHiddenSound = true;
        m_bShownSound = false;
    }
    for (int i = 0; i < m_BarList.GetCount(); ++i)
        if (m_BarList[i]) m_BarList[i]->m_bVisible = show ? 1 : 0;
    XCATCH("CWindowEnemyInfo::DrawStatistics()")
}

void CWindowEnemyInfo::DrawModel(const SNameID& model, const RECT& rect) {
    XTRY
    UITurnAngle(s_fAngle, 0.8f, UIFrameTime());
    DrawPanelModel(model, UICentredSquare(rect), s_fAngle, 0xFFFFFFFF, 1.0f);
    XCATCH("CWindowEnemyInfo::DrawModel()")
}

void CWindowEnemyInfo::SetMechMindText(const SNameID& opponent) {
    m_Opponent = opponent;
    m_StoryText = "";
    ITextDB* db = GetTextDB();
    if (!db) return;
    const std::string key = std::string("MECHMIND_") + opponent.GetText();
    // A missing entry and an empty one both fall back to the default story.
    if (!db->GetText(SNameID(key.c_str()), m_StoryText) || m_StoryText.IsEmpty())
        db->GetText(SNameID("MECHMIND_DEFAULT"), m_StoryText);
}

// With no configuration manager or an unknown configuration the bars keep the values they had.
void CWindowEnemyInfo::SetGliderData(const SNameID& configuration) {
    CMechConfigManager* configs = g_EquipmentLinks.pConfigs;
    if (!configs) return;
    SNameID id = configuration;
    const SMechEqp* c = configs->GetConfig(id);
    if (!c) return;
    // Must stay in the order of the captions in Init, because bar i gets rating i of this list.
    const int rating[5] = {kRateShield, kRateSpeed, kRateTopSpeed, kRateHandling, kRateFirepower};
    for (int i = 0; i < 5; ++i) {
        if (!m_pBars[i]) continue;
        // Top speeds all lie above 500: the bar shows the part that differs.
        const float base = rating[i] == kRateTopSpeed ? 500.0f : 0.0f;
        // The base comes off both value and maximum. A top speed of 620 out of 700 becomes 120 out
        // of 200, a bar at 60% where the plain numbers would give 89%.
        m_pBars[i]->SetValues(c->ratings[rating[i]] - base, c->maxima[rating[i]] - base, 0.0f);
    }
}

// ---- CWindowGliderInfo ----

CWindowGliderInfo::CWindowGliderInfo() { m_Name.SetText("CWindowGliderInfo"); }

CWindowGliderInfo::~CWindowGliderInfo() { delete m_pDescriptionFrame; }

void CWindowGliderInfo::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(rect, owner);
    m_Name.SetText("CWindowGliderInfo");
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    m_pFrame = new CFrameUI();
    m_pFrame->Init(RECT{0, 0, W, H}, owner);
    // Render paints the fill itself, behind the model, so the frame must carry no fill in the
    // children pass.
    m_pFrame->m_dwFillColour = 0;
    AddControl(m_pFrame);
    delete m_pDescriptionFrame;
    m_pDescriptionFrame = MakeLooseFrame(owner, 2, 2, 2, 2);
    m_pToggle = MakeToggle(RECT{W - 120, H - 50, W - 100, H - 30}, "INT_GLIDER_DESCRIPTION", UICMD_GLIDER_DESCRIPTION);
    AddControl(m_pToggle);
    // Starts hidden, as it lies on the same spot as the left end of the Select button.
    // SetInfoPos(1) moves the two apart but does not show the toggle.
    m_pToggle->Hide();
    m_pSelect = new CTextButton();
    m_pSelect->CButton::Init(RECT{W - 120, H - 50, W - 20, H - 30}, PanelText(TextName("INT_GLIDER_SELECT")), 0,
                             UICMD_GLIDER_SELECT);
    m_pSelect->SetClickSound(SNameID("SND_I_GLIDER_CHANGE"));
    AddControl(m_pSelect);
    XCATCH("CWindowGliderInfo::Init()")
}

void CWindowGliderInfo::Done() {
    m_bVisible = 0;
    m_bEnabled = 0;
    m_Text = "";
    m_Rect = RECT{0, 0, 0, 0};
}

// Corner 1 is the only value with a layout of its own; others are just stored. The new places are
// worked out from m_Rect at the time of the call, so call this after the panel has its rect, and
// again if that rect changes.
void CWindowGliderInfo::SetInfoPos(int corner) {
    XTRY
    m_iCorner = corner;
    if (corner != 1) return;
    const int x0 = m_Rect.left, y1 = m_Rect.bottom, x1 = m_Rect.right;
    if (m_pToggle) m_pToggle->SetRect(RECT{x0 + 15, y1 - 35, x0 + 35, y1 - 15});
    if (m_pSelect) {
        m_pSelect->SetRect(RECT{x1 - 165, y1 - 41, x1 - 15, y1 - 1});
        m_pSelect->SetTextAlign(7);
    }
    ProcessMessages();
    XCATCH("CWindowGliderInfo::SetInfoPos()")
}

// The old text is cleared first, so without a text database the box is empty and does not show the
// previous glider's description.
void CWindowGliderInfo::SetDescription(const SNameID& key) {
    m_DescriptionKey = key;
    m_DescriptionText = "";
    if (ITextDB* db = GetTextDB()) db->GetText(key, m_DescriptionText);
}

void CWindowGliderInfo::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    XCATCH("CWindowGliderInfo::ProcessMessages()")
}

void CWindowGliderInfo::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    PassUp(this, code, param);
    if (code == UICMD_GLIDER_DESCRIPTION) m_bDescription = !m_bDescription;
    XCATCH("CWindowGliderInfo::OnCommand()")
}

void CWindowGliderInfo::Render() {
    XTRY
    IGraphicInterface* g = PanelGraphic(this);
    if (!m_bVisible || !g) return;
    if (m_pFrame) {
        // The fill is about 40% opaque (0x66 of 0xFF) and has to lie under the model. If the
        // colour stayed set, the children pass would lay the same tint over the model as well.
        m_pFrame->m_dwFillColour = 0x66121827;
        m_pFrame->Render();
        m_pFrame->m_dwFillColour = 0;  // the children pass below draws the frame again
    }
    const int x0 = m_Rect.left, y0 = m_Rect.top, x1 = m_Rect.right, y1 = m_Rect.bottom;
    const int W = x1 - x0, H = y1 - y0;
    // The full slide is a quarter of width plus height: 250 pixels for a panel 600 by 400, covered
    // in about a third of a second. m_fSlide is a float, so parts of a pixel add up in it between
    // frames.
    const float t = static_cast<float>(((W + H) / 2) / 2);
    const float step = 800.0f * UIFrameTime();
    if (m_bDescription) {
        if (m_fSlide < t) m_fSlide = std::min(t, m_fSlide + step);
        if (!m_bOpenedSound) {
            PanelSound("SND_I_REVIEW_MOVE_FORWARD");
            m_bOpenedSound = true;
            m_bClosedSound = false;
        }
    } else {
        if (m_fSlide > 0) m_fSlide = std::max(0.0f, m_fSlide - step);
        if (!m_bClosedSound) {
            PanelSound("SND_I_REVIEW_MOVE_BACK");
            m_bClosedSound = true;
            m_bOpenedSound = false;
        }
    }
    RECT model = m_Rect, box = m_Rect;
    // With corner 1 the model shrinks towards the bottom right while the box opens above it. At
    // 600 by 400 and a full slide of 250, the model gets 350 by 150 starting at y0 + 250, just
    // where the box ends. Up to a slide of 20 the box has no height and DrawInfo skips it. For
    // other corners both rects stay the whole panel.
    if (m_iCorner == 1) {
        const float s = m_fSlide;
        model.left = static_cast<int>(x0 + s);
        model.top = static_cast<int>(y0 + s);
        model.right = model.left + static_cast<int>(W - s);
        model.bottom = model.top + static_cast<int>(H - s);
        box = RECT{x0 + 20, y0 + 20, x1 - 20, y0 + 20 + static_cast<int>(s - 20)};
    }
    DrawModel(model);
    CGroupControl::Render();
    if (!UIHasModel(m_Model))
        UI::DrawText(m_Rect, PanelText(TextName("INT_GLIDER_HINT")), 0, m_pOwner, 0xFFFFFFFF, nullptr, true);
    // The name gives way to the description, which opens over the same place. The small font is
    // put back for whatever draws next.
    if (!m_NameText.IsEmpty() && !m_bDescription) {
        PanelFont(g, "big");
        g->DrawText(PanelText(m_NameText), x0 + 20, y0 + 10, 0xFFFFFFFF);
        PanelFont(g, "small");
    }
    // On closing, the box disappears at once and only the model slides back.
    if (m_bDescription) DrawInfo(box);
    XCATCH("CWindowGliderInfo::Render()")
}

// The angle belongs to the panel here, unlike the shared ones above, so two glider panels turn
// independently.
void CWindowGliderInfo::DrawModel(const RECT& rect) {
    XTRY
    UITurnAngle(m_fAngle, 0.8f, UIFrameTime());
    DrawPanelModel(m_Model, UICentredSquare(rect), m_fAngle, m_dwTint | 0xFF000000, 1.0f);
    XCATCH("CWindowGliderInfo::DrawModel()")
}

void CWindowGliderInfo::DrawInfo(const RECT& rect) {
    XTRY
    // A box still opening above its top edge has nothing to show yet.
    if (rect.bottom <= rect.top) return;
    DrawFrameAt(m_pDescriptionFrame, rect);
    UI::DrawText(rect, PanelText(m_DescriptionText), 0, m_pOwner, 0xFFFFFFFF, nullptr, true);
    XCATCH("CWindowGliderInfo::DrawInfo()")
}

/*
 * Implements the parts of the race menu that show a chosen track, glider or configuration: a
 * turning model view, a list of labelled bars and three panels that combine them. A panel's Init
 * works out child rectangles from its own and creates the children. SetUID then looks up the
 * record and passes its model id, and for a configuration its bar values, down to them. Rendering
 * goes from the back forward, with the panel frame before the children. Commands travel the other
 * way, up to the parent.
 */
#include "legacy_menus/RacePanels.h"

#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "legacy_menus/ControlList.h"
#include "legacy_menus/LegacyProfiles.h"
#include "objects/GliderManager.h"
#include "objects/TrackManager.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "ui/widgets/ModelDrawHook.h"
#include "objects/equipment/MechConfig.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/widgets/UIHelpers.h"

namespace {

// A command goes to one receiver: the owner gets it only when there is no parent, and with neither
// it is dropped.
void ToParentOrUI(IControl* c, std::uint32_t code, UICommandParam param) {
    if (c->m_pParent) c->m_pParent->OnCommand(code, param);
    else if (c->m_pOwner) c->m_pOwner->OnCommand(code, param);
}

// Draws four strips one pixel thick, all inside the rectangle: for RECT{0, 0, 100, 50} the bottom
// strip runs from 49 to 50 and the right one from 99 to 100.
void Outline(IGraphicInterface* g, const RECT& r) {
    g->FillRect(RECT{r.left, r.top, r.right, r.top + 1}, 0xFFFFFFFF);
    g->FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, 0xFFFFFFFF);
    g->FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, 0xFFFFFFFF);
    g->FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, 0xFFFFFFFF);
}

// Null covers both a missing manager and an empty id, so callers need just one test. The cast is
// unchecked and relies on the glider manager's records being SGliderRecord.
SGliderRecord* FindGlider(SNameID id) {
    CGliderManager* gliders = GetGliderManager();
    if (!gliders || id.IsEmpty()) return nullptr;
    return static_cast<SGliderRecord*>(gliders->FindRecord(id));
}

// Shared by the Done methods of the three panels. It hides, disables and empties the panel but
// deletes no child, and the stored ids and record pointers keep their values.
void ResetPanel(CGroupControl* panel) {
    panel->m_bVisible = 0;
    panel->m_bEnabled = 0;
    panel->SetText("");
    panel->m_Rect = RECT{0, 0, 0, 0};
}
}  // namespace

// Static, so a view picks up the turn where the last drawn one left it, and a newly shown model
// doesn't start again from zero.
float CRenderModelUI::s_fAngle = 0;

void DrawLegacyPanelFrame(IUI* ui, const RECT& rect) {
    IGraphicInterface* g = ui ? ui->m_pGraphic : nullptr;
    if (!g) return;
    // The fill comes second and also covers the outline, so swapping the two calls would change
    // the look of the border.
    Outline(g, rect);
    g->FillRect(rect, 0x40008800);
}

// ---------------------------------------------------------------------------------------------

void CRenderModelUI::Init(int left, int top, int right, int bottom, IUI* owner) {
    // Comes first, since defaults applied later could overwrite the rectangle and owner set below.
    InitDefaults();
    m_Rect = RECT{left, top, right, bottom};
    m_pOwner = owner;
}

// Passes commands to the parent only, without the fallback to the owner that the panels have.
void CRenderModelUI::OnCommand(std::uint32_t code, UICommandParam param) {
    if (m_pParent) m_pParent->OnCommand(code, param);
}

void CRenderModelUI::DrawModel() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    // Radians, as the model view takes them: 0.8 a second, whole turns off by subtraction.
    UITurnAngle(s_fAngle, 0.8f, UIFrameTime());
    UI::DrawRect(false, m_Rect, 0xFFFFFFFF, m_pOwner);
    UI::DrawGrid(m_pOwner, m_Rect, 0x44FFFFFF);
    // A view without a model still shows its frame and grid, and the shared angle has already
    // moved on.
    if (m_ModelId.IsEmpty()) return;
    // Fits the largest centred square into the view, so the model isn't stretched. A 454 by 322
    // view gives a side of 322, set in by (454 - 322) / 2 = 66 from the left and 0 from the top.
    const int w = m_Rect.right - m_Rect.left, h = m_Rect.bottom - m_Rect.top, side = w < h ? w : h;
    const int x = m_Rect.left + (w - side) / 2, y = m_Rect.top + (h - side) / 2;
    DrawLegacyModel(m_pOwner, m_ModelId, RECT{x, y, x + side, y + side}, s_fAngle);
    XCATCH("CRenderModelUI::DrawModel()")
}

// ---------------------------------------------------------------------------------------------

void CLinesList::Init(int left, int top, int right, int bottom, IUI* owner) {
    InitDefaults();
    m_Rect = RECT{left, top, right, bottom};
    m_pOwner = owner;
}

void CLinesList::OnCommand(std::uint32_t code, UICommandParam param) {
    if (m_pParent) m_pParent->OnCommand(code, param);
}

// Places the line by the number already stored, measured from m_Rect as it is now. The list must
// therefore be in its final position before lines are added, as moving it later doesn't move them.
void CLinesList::AddLine(const char* text, float value, float maximum) {
    XTRY
    SLine line{};
    // Cuts text that is too long to fit the buffer and still ends it with a zero; null text
    // becomes an empty label.
    std::snprintf(line.szText, sizeof(line.szText), "%s", text ? text : "");
    const int n = static_cast<int>(m_Lines.size());
    // The first line sits one pixel lower, clear of the outline along the top edge.
    const int top = n == 0 ? m_Rect.top + 1 : m_Rect.top + n * (m_iLineHeight + m_iLineGap);
    line.rect = RECT{m_Rect.left + 1, top, m_Rect.right - 1, top + 20};
    line.fValue = value;
    line.fMax = maximum;
    m_Lines.push_back(line);
    XCATCH("CLinesList::AddLine()")
}

void CLinesList::DrawRect() {
    if (IGraphicInterface* g = OwnerGraphic(this)) Outline(g, m_Rect);
}

void CLinesList::DrawLine(const SLine& line) {
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g) return;
    g->FillRect(line.rect, 0xFF000000);
    RECT bar{line.rect.left + 2, line.rect.top + 2, line.rect.right - 2, line.rect.bottom - 2};
    // A maximum of zero skips the division and leaves the bar at full width. Otherwise, for a line
    // from 100 to 300, the width is 196 and the bar starts at 102, so 200 out of 1000 ends at 102
    // + 0.2 * 196 = 141.2, cut to 141.
    if (line.fMax != 0) {
        const float width = static_cast<float>(line.rect.right - line.rect.left - 4);
        const float right = static_cast<float>(line.rect.left + 2) + line.fValue / line.fMax * width;
        // Limited before the cast, because converting a float that is out of range for int is
        // undefined behaviour.
        bar.right = right > 1e6f ? 1000000 : right < -1e6f ? -1000000 : static_cast<int>(right);
    }
    g->FillRect(bar, 0xFF000088);
    // Drawn last so that the label stays readable on top of the bar.
    g->DrawText(line.szText, line.rect.left, line.rect.top, 0xFF00AAAA);
}

void CLinesList::DrawLines() {
    for (const SLine& line : m_Lines) DrawLine(line);
}

void CLinesList::Render() {
    XTRY
    if (!m_bVisible) return;
    DrawRect();
    DrawLines();
    XCATCH("CLinesList::Render()")
}

// ---------------------------------------------------------------------------------------------

void CRoadInfoWindow::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(owner);
    // Has to be set before CalcRect, which reads it to produce the rectangle given to the model
    // view.
    m_Rect = rect;
    CalcRect();
    m_pModel = new CRenderModelUI();
    m_pModel->Init(m_ModelRect.left, m_ModelRect.top, m_ModelRect.right, m_ModelRect.bottom, owner);
    AddControl(m_pModel);
    XCATCH("CRoadInfoWindow::Init()")
}

// Relative to the panel's own corner, not to the screen: a panel of 474 by 342 gives {10, 10, 464,
// 332}.
void CRoadInfoWindow::CalcRect() {
    m_ModelRect = RECT{10, 10, (m_Rect.right - m_Rect.left) - 10, (m_Rect.bottom - m_Rect.top) - 10};
}

void CRoadInfoWindow::Done() { ResetPanel(this); }

void CRoadInfoWindow::OnCommand(std::uint32_t code, UICommandParam param) { ToParentOrUI(this, code, param); }

void CRoadInfoWindow::Render() {
    XTRY
    if (!m_bVisible) return;
    // Comes before the children, as the frame's fill would otherwise be painted over the model.
    DrawLegacyPanelFrame(m_pOwner, m_Rect);
    CGroupControl::Render();
    XCATCH("CRoadInfoWindow::Render()")
}

void CRoadInfoWindow::SetUID(const SNameID& id) {
    XTRY
    m_TrackId = id;
    CTrackManager* tracks = GetTrackList();
    SNameID key = id;
    // An empty id is not looked up. When no track is found the model view keeps its last model,
    // although m_TrackId already holds the new id.
    STrackInfo* track = tracks && !key.IsEmpty() ? tracks->GetTrack(key) : nullptr;
    if (track && m_pModel) m_pModel->m_ModelId = track->idModel;
    XCATCH("CRoadInfoWindow::SetUID()")
}

// ---------------------------------------------------------------------------------------------

void CEnemyGliderInfo::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(owner);
    m_Rect = rect;
    CalcRect();
    m_pModel = new CRenderModelUI();
    m_pModel->Init(m_ModelRect.left, m_ModelRect.top, m_ModelRect.right, m_ModelRect.bottom, owner);
    CGroupControl::AddControl(m_pModel);
    // CalcRect works in m_Rect's own coordinates here, while the other two panels count from their
    // corner. Setting the rectangle again after AddControl makes it hold as calculated, whatever
    // adding did to it; the text window is treated the same way.
    m_pModel->SetRect(m_ModelRect);
    m_pText = new CHTMLScrollWnd();
    m_pText->Init(m_TextRect, owner);
    CGroupControl::AddControl(m_pText);
    m_pText->SetGroupRect(m_TextRect);
    // At full scale the model fills the panel and the text has no room yet.
    if (m_TextRect.bottom - m_TextRect.top <= 0) m_pText->Hide();
    XCATCH("CEnemyGliderInfo::Init()")
}

// Scales the model area from its fixed top right corner and gives the space below it to the text.
// For the rectangle {612, 318, 952, 658}, scale 1 puts the model at 622 to 942 across and 328 to
// 648 down, leaving text from 658 to 658, a height of zero. Scale 0.5 gives 782 to 942 and 328 to
// 488, with text from 498 to 658.
void CEnemyGliderInfo::CalcRect() {
    const RECT& r = m_Rect;
    const float s = m_fScale;
    m_ModelRect.left = (r.right - 10) - static_cast<int>(static_cast<float>(r.right - r.left - 20) * s);
    m_ModelRect.top = r.top + 10;
    m_ModelRect.right = r.right - 10;
    m_ModelRect.bottom = r.top + 10 + static_cast<int>(static_cast<float>(r.bottom - r.top - 20) * s);
    m_TextRect = RECT{r.left, m_ModelRect.bottom + 10, r.right, r.bottom};
}

void CEnemyGliderInfo::Done() {
    XTRY
    ResetPanel(this);
    XCATCH("CEnemyGliderInfo::Done()")
}

void CEnemyGliderInfo::OnCommand(std::uint32_t code, UICommandParam param) { ToParentOrUI(this, code, param); }

void CEnemyGliderInfo::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    // Without an owner there is no mouse position, so the panel keeps its present scale.
    if (!m_pOwner) return;
    const POINT m = m_pOwner->GetMousePos();
    // Tied to frame time so the speed doesn't depend on the frame rate; going from 1.0 to 0.5
    // takes 0.5 / 0.8 = 0.625 seconds.
    const float step = UIFrameTime() * 0.8f;
    // The model shrinks while the pointer is over the panel and grows back once it leaves. The
    // limits of 0.5 and 1.0 catch a long frame that would overshoot.
    if (UIPointInRect(m_Rect, m.x, m.y)) m_fScale = m_fScale - step < 0.5f ? 0.5f : m_fScale - step;
    else m_fScale = m_fScale + step > 1.0f ? 1.0f : m_fScale + step;
    // Must follow the change of scale and precede the calls below, which hand the new rectangles
    // to the children.
    CalcRect();
    if (m_pText) {
        m_pText->SetGroupRect(m_TextRect);
        if (m_TextRect.bottom - m_TextRect.top <= 0) m_pText->Hide();
        else m_pText->Show();
    }
    if (m_pModel) m_pModel->SetRect(m_ModelRect);
    XCATCH("CEnemyGliderInfo::ProcessMessages()")
}

void CEnemyGliderInfo::Render() {
    XTRY
    if (!m_bVisible) return;
    DrawLegacyPanelFrame(m_pOwner, m_Rect);
    CGroupControl::Render();
    XCATCH("CEnemyGliderInfo::Render()")
}

void CEnemyGliderInfo::SetUID(const SNameID& id) {
    XTRY
    m_GliderId = id;
    // Points at the manager's record and is not a copy, so it is usable only as long as the
    // manager keeps that record. If it is null, the model view stays on its last model.
    m_pGlider = FindGlider(id);
    if (m_pGlider && m_pModel) m_pModel->m_ModelId = m_pGlider->Model;
    if (m_pText) {
        // Cleared first, so each call starts from an empty window.
        m_pText->HTMLClear();
        m_pText->AddText(LegacyCp("Текст <br>Text <br>Text <br>Text <br>Text <br>Text <br>Text6").c_str(), "Caption",
                         nullptr, -1, nullptr, true, true);
    }
    XCATCH("CEnemyGliderInfo::SetUID()")
}

// ---------------------------------------------------------------------------------------------

void CPlayerGliderInfo::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(owner);
    m_Rect = rect;
    CalcRect();
    m_pGliderModel = new CRenderModelUI();
    m_pGliderModel->Init(m_GliderRect.left, m_GliderRect.top, m_GliderRect.right, m_GliderRect.bottom, owner);
    m_pGunModel = new CRenderModelUI();
    m_pGunModel->Init(m_GunRect.left, m_GunRect.top, m_GunRect.right, m_GunRect.bottom, owner);
    m_pLines = new CLinesList();
    m_pLines->Init(m_LinesRect.left, m_LinesRect.top, m_LinesRect.right, m_LinesRect.bottom, owner);
    AddControl(m_pGliderModel);
    AddControl(m_pGunModel);
    AddControl(m_pLines);
    XCATCH("CPlayerGliderInfo::Init()")
}

// Counts from the panel's corner and needs a panel wider than it is high. At 504 by 377 the glider
// takes a square from 10 to 367, the gun a square of 117 at {377, 10, 494, 127}, and the bars
// {377, 188, 494, 367} below the gun.
void CPlayerGliderInfo::CalcRect() {
    const int w = m_Rect.right - m_Rect.left, h = m_Rect.bottom - m_Rect.top;
    m_GliderRect = RECT{10, 10, h - 10, h - 10};
    m_LinesRect = RECT{h, h / 2, w - 10, h - 10};
    m_GunRect = RECT{h, 10, w - 10, w - h};
}

void CPlayerGliderInfo::Done() { ResetPanel(this); }

void CPlayerGliderInfo::OnCommand(std::uint32_t code, UICommandParam param) { ToParentOrUI(this, code, param); }

void CPlayerGliderInfo::SetUID(const SNameID& id) {
    XTRY
    m_ConfigId = id;
    CMechConfigManager* configs = g_EquipmentLinks.pConfigs;
    SNameID key = id;
    SMechEqp* config = configs && !key.IsEmpty() ? configs->GetConfig(key) : nullptr;
    // Goes from configuration to glider id to glider record. If any step fails m_pGlider becomes
    // null, and DrawInfo then writes nothing.
    m_pGlider = config ? FindGlider(config->ids[SMechEqp::kGlider]) : nullptr;
    if (m_pGlider && m_pGliderModel) m_pGliderModel->m_ModelId = m_pGlider->Model;
    CGunManager* guns = g_EquipmentLinks.pGuns;
    if (guns && guns->GetCount() > 0 && m_pGunModel)
        if (SGunRecord* gun = guns->GetGunByIndex(0)) m_pGunModel->m_ModelId = gun->Model;
    if (m_pGlider && m_pLines) {
        // AddLine places lines by count, so without clearing, the five lines of the next choice
        // would start below the present five.
        m_pLines->ClearLines();
        m_pLines->AddLine(LegacyCp("Масса").c_str(), m_pGlider->Weight, 6000);
        m_pLines->AddLine(LegacyCp("Прочность").c_str(), 100, 500);
        m_pLines->AddLine(LegacyCp("Макс. скорость").c_str(), 200, 1000);
        m_pLines->AddLine(LegacyCp("Ускорение").c_str(), 200, 1000);
        m_pLines->AddLine(LegacyCp("Маневренность").c_str(), 1, 2);
    }
    XCATCH("CPlayerGliderInfo::SetUID()")
}

void CPlayerGliderInfo::DrawInfo() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    // The record is needed for the text, so a panel without a glider shows neither the id nor the
    // information.
    if (!g || !m_pGlider) return;
    const RECT& r = m_Rect;
    const int h = r.bottom - r.top;
    // Starts 20 pixels left of the middle of the glider square, whose side follows the panel's
    // height.
    g->DrawText(m_ConfigId.GetText(), r.left + h / 2 - 20, r.top + 10, 0xFF00AAAA);
    char text[96];
    std::snprintf(text, sizeof(text), "INFORMATION\nStandart: %d\n", m_pGlider->Standard);
    // Starts at r.left + h, the same column as the gun view and the bars.
    g->DrawText(text, r.left + h, r.top + h / 4, 0xFF00AAAA);
    XCATCH("CPlayerGliderInfo::DrawInfo()")
}

void CPlayerGliderInfo::Render() {
    XTRY
    if (!m_bVisible) return;
    DrawLegacyPanelFrame(m_pOwner, m_Rect);
    // Runs before the children are rendered, so where they overlap the text they are drawn over
    // it.
    DrawInfo();
    CGroupControl::Render();
    XCATCH("CPlayerGliderInfo::Render()")
}

/*
 * Draws three read-out controls through the owner UI's 2D interface: a clickable row of colours, a
 * segmented bar with stars, and a pair of bars whose shown values move in steps. Both bar controls
 * turn a value into pixels through the same free functions for colour, filled width and segments.
 * They work their layout out again at each draw, while the colour row lays its cells out when a
 * colour is added. Init comes first, because it hands over the owner through which drawing and
 * input are reached.
 */
#include "ui/widgets/ValueWidgets.h"

#include <algorithm>
#include <cmath>

#include "engine/Input.h"
#include "engine/Log.h"
#include "platform/WinTime.h"
#include "resources/GraphicInterface.h"
#include "script/TextDB.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/UIHelpers.h"

namespace {

// At most this many stars are drawn, whatever an owner asks: they overlap within 22 pixels.
constexpr int kMaxStars = 32;

// Places the stars 6 pixels apart from right to left, so a later star overlaps the one before it.
// With 3 stars the left edges are sx + 9, sx + 3 and sx - 3. The dimmed ones come last, which
// makes them the leftmost: 5 stars with 2 dimmed turn i = 3 and 4 red. The interface must not be
// null; the Render methods check it first.
void DrawStarsIn(IGraphicInterface* g, const RECT& r, int count, int dimmed) {
    count = std::clamp(count, 0, kMaxStars);
    SNameID sheet("TEX_MENU_ELEMENTS");
    const int sx = r.left + (r.right - r.left - 22) / 2;
    const int y = r.top + (r.bottom - r.top - 20) / 2;
    for (int i = 0; i < count; ++i) {
        const int x = sx + 3 * count - 6 * i;
        if (dimmed > 0) g->SetColor(i < count - dimmed ? 0xFFFFFFFF : 0xFFFF0000);
        const RECT star{x, y, x + 22, y + 20};
        g->DrawImage(sheet, star, UI::SpriteWindow(92, 78, star), 25);
    }
    // The colour is state of the interface, so it goes back to white or the next image drawn would
    // come out red.
    if (dimmed > 0) g->SetColor(0xFFFFFFFF);
}

void Line(IGraphicInterface* g, int l, int t, int r, int b, DWORD c) { g->FillRect(RECT{l, t, r, b}, c); }

}  // namespace

// Red falls slowly from 255 to 204 while green climbs over its whole range. At half the maximum,
// red is 255 - 25 = 230 and green is 127, giving 0xFFE67F00.
DWORD UIValueColour(float value, float maximum) {
    if (!(maximum > 0)) return 0xFF000000;
    // Held to the range: above it the green byte would wrap back to dark.
    const float t = std::clamp(value, 0.0f, maximum) / maximum;
    const DWORD red = static_cast<DWORD>(255 - static_cast<int>(51.0f * t));
    const DWORD green = static_cast<DWORD>(static_cast<int>(255.0f * t)) & 0xFF;
    return 0xFF000000 | (red << 16) | (green << 8);
}

// For w = 200, a maximum of 100 and a value of 25 the result is 50. The comparison with w comes
// before the cast, so a huge value cannot overflow the int. Both tests are written as negated
// comparisons, which also sends NaN to 0.
int UIFilledWidth(int w, float value, float maximum) {
    if (!(maximum > 0) || !(value > 0)) return 0;
    const float f = static_cast<float>(w) / maximum * value;
    return f >= static_cast<float>(w) ? w : static_cast<int>(f);
}

// The segments sit on a pitch of a twentieth of the inner width less 2. Positions are computed
// from i times the pitch rather than by adding whole pixels, so rounding does not build up along
// the bar.
void UIDrawSegments(IUI* ui, const RECT& bar, float value, float maximum, DWORD colour) {
    if (!ui || !ui->m_pGraphic) return;
    const RECT in{bar.left + 2, bar.top + 2, bar.right - 2, bar.bottom - 2};
    const int w = in.right - in.left;
    const float p = static_cast<float>(w - 2) * 0.05f;
    if (w <= 4 || p <= 0) return;
    const int f = UIFilledWidth(w, value, maximum);
    // A segment is drawn whole once the fill passes its left edge. With an inner width of 200 the
    // pitch is 9.9, and a fill of 100 draws i = 0 to 10, the last starting at 99. The second limit
    // stops a full bar at 19 segments.
    for (int i = 0; static_cast<int>(static_cast<float>(i) * p) < f && static_cast<float>(i + 1) * p < static_cast<float>(w - 4); ++i) {
        const int x = in.left + static_cast<int>(static_cast<float>(i) * p);
        // One pixel less than the whole part of the pitch leaves a gap between neighbours: a pitch
        // of 9.9 gives segments 8 pixels wide.
        const int right = std::min(x + static_cast<int>(p) - 1, static_cast<int>(in.right));
        ui->m_pGraphic->FillRect(RECT{x, in.top, right, in.bottom}, colour);
    }
}

// ---- CColorLine ----

CColorLine::CColorLine() { m_Name.SetText("CColorLine"); }

// The frame belongs to this control. It is still null if Init never ran, which delete accepts.
CColorLine::~CColorLine() { delete m_pFrame; }

// May be called again: the frame is reused, but swatches added earlier keep their old rectangles
// until the next AddColor.
void CColorLine::Init(const RECT& rect, IUI* owner) {
    XTRY
    m_Rect = rect;
    m_pOwner = owner;
    if (!m_pFrame) m_pFrame = new CFrameUI();
    m_pFrame->Init(rect, owner);
    // The frame is drawn after the colour it surrounds, so its fill has zero alpha.
    m_pFrame->m_dwFillColour = 0;
    XCATCH("CColorLine::Init()")
}

// Adding a colour narrows and moves the cells before it. m_SelRect is a copy taken by CalcRect, so
// select after the last colour has been added. A colour beyond the limit is logged and dropped.
void CColorLine::AddColor(DWORD colour) {
    XTRY
    if (static_cast<int>(m_Swatches.size()) >= kMaxSwatches) {
        g_Log.Error("CColorLine::AddColor the row is full");
        return;
    }
    m_Swatches.push_back({colour, m_Rect});
    const int n = static_cast<int>(m_Swatches.size());
    // The spacing is counted once per cell, the last included. A row 200 wide with 4 colours and a
    // spacing of 10 gives cells of 40 at 0, 50, 100 and 150.
    const float cell = static_cast<float>((m_Rect.right - m_Rect.left) - m_iSpacing * n) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const int left = m_Rect.left + i * static_cast<int>(static_cast<float>(m_iSpacing) + cell);
        m_Swatches[i].rect = RECT{left, m_Rect.top, left + static_cast<int>(cell), m_Rect.bottom};
    }
    XCATCH("CColorLine::AddColor()")
}

void CColorLine::SelectItem(int i) {
    XTRY
    if (i < 0 || i >= static_cast<int>(m_Swatches.size())) return;
    m_iSelected = i;
    CalcRect();
    XCATCH("CColorLine::SelectItem()")
}

// A colour that is not in the row selects the first swatch. Of several equal ones the last wins,
// as the search does not stop at a match. An empty row keeps its selection unchanged.
void CColorLine::SelectColor(DWORD colour) {
    int found = 0;
    for (int i = 0; i < static_cast<int>(m_Swatches.size()); ++i)
        if (m_Swatches[i].colour == colour) found = i;
    if (m_Swatches.empty()) return;
    m_iSelected = found;
    CalcRect();
}

// Opaque black also answers for no selection; m_iSelected tells that case from a black swatch.
DWORD CColorLine::GetSelectedColor() const {
    if (m_iSelected < 0 || m_iSelected >= static_cast<int>(m_Swatches.size())) return 0xFF000000;
    return m_Swatches[m_iSelected].colour;
}

void CColorLine::CalcRect() {
    if (m_iSelected >= 0 && m_iSelected < static_cast<int>(m_Swatches.size())) m_SelRect = m_Swatches[m_iSelected].rect;
}

// The choice is made here by polling the button and the cursor, not in OnMouseLClick, which just
// passes the click to the base. A press in the gap between swatches changes nothing.
void CColorLine::ProcessMessages() {
    XTRY
    CControl::ProcessMessages();
    IInput* input = m_pOwner ? m_pOwner->m_pInput : nullptr;
    if (!input || !input->IsKeyPressed(UI_KEY_LBUTTON)) return;
    POINT m{0, 0};
    input->GetCursorPos(&m);
    for (int i = 0; i < static_cast<int>(m_Swatches.size()); ++i)
        if (UIPointInRect(m_Swatches[i].rect, m.x, m.y)) {
            m_iSelected = i;
            CalcRect();
            UISound(EUISoundRequest::Play, SNameID("SND_I_GLIDER_COLOR"));
            break;
        }
    XCATCH("CColorLine::ProcessMessages()")
}

void CColorLine::OnMouseLClick() {
    XTRY
    CControl::OnMouseLClick();
    XCATCH("CColorLine::OnMouseLClick()")
}

// Swatches and selection share one frame object, so its rectangle, corner and edge styles have to
// be set before each Render call.
void CColorLine::DrawSelected() {
    XTRY
    const RECT& s = m_SelRect;
    m_pFrame->SetRect(RECT{s.left - 6, s.top - 6, s.right + 6, s.bottom + 6});
    m_pFrame->SetCornerStyle(1);
    m_pFrame->m_iEdgeStyle = 1;
    m_pFrame->Render();
    XCATCH("CColorLine::DrawSelected()")
}

void CColorLine::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible || !m_pFrame) return;
    m_pFrame->m_pOwner = m_pOwner;
    CXAnsiString caption;
    if (ITextDB* db = GetTextDB()) db->GetName(SNameID("INT_GLIDER_COLOR"), caption);
    // The caption stands outside the control, ending 5 pixels left of it: for a row at 300 and a
    // text 80 wide it starts at 215.
    if (!caption.IsEmpty()) g->DrawText(caption.c_str(), m_Rect.left - 5 - g->TextWidth(caption.c_str()), m_Rect.top, 0xFFFFFFFF);
    for (const SSwatch& s : m_Swatches) {
        g->FillRect(s.rect, s.colour);
        m_pFrame->SetRect(RECT{s.rect.left - 2, s.rect.top - 2, s.rect.right + 2, s.rect.bottom + 2});
        m_pFrame->SetCornerStyle(2);
        m_pFrame->m_iEdgeStyle = 0;
        m_pFrame->Render();
    }
    if (m_iSelected >= 0 && m_iSelected < static_cast<int>(m_Swatches.size())) DrawSelected();
    XCATCH("CColorLine::Render()")
}

// ---- CValueLine ----

CValueLine::CValueLine() { m_Name.SetText("CValueLine"); }

void CValueLine::Init(const char* caption, const RECT& rect, IUI* owner) {
    m_Rect = rect;
    m_pOwner = owner;
    m_Caption = caption ? caption : "";
}

// The icon is drawn texel for pixel, so the source rectangle also sets its size on screen and the
// indent of the caption.
void CValueLine::SetImage(const SNameID& texture, int width, int height, const RECT& source) {
    m_IconTexture = texture;
    m_iIconTexWidth = width;
    m_iIconTexHeight = height;
    m_IconSource = source;
    m_bShowIcon = true;
}

void CValueLine::SetValues(float value, float maximum, float compared) {
    m_fValue = value;
    m_fMaximum = maximum;
    m_fCompared = compared;
}

// The bar colour given here lasts until the next Render, which sets m_dwBar from the value.
void CValueLine::SetColors(DWORD background, DWORD bar, DWORD outline, DWORD compared) {
    m_dwBackground = background;
    m_dwBar = bar;
    m_dwOutline = outline;
    m_dwCompared = compared;
}

// With a caption, icon and text share a strip one text line high and the bar takes the full width
// below. For a 200 by 40 control, a 16 pixel font and a 20 pixel icon, the bar is 0, 16 to 200,
// 40. Without a caption it stands beside the icon, 22, 0 to 200, 40.
void CValueLine::CalcRect() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    const bool caption = m_bShowCaption && !m_Caption.IsEmpty();
    const int h = caption && g ? g->TextHeight() : 0;
    const int wi = m_bShowIcon ? (m_IconSource.right - m_IconSource.left) + 2 : 0;
    const RECT& r = m_Rect;
    if (caption) {
        m_IconArea = RECT{r.left, r.top, r.left + wi, r.top + h};
        m_BarRect = RECT{r.left, r.top + h, r.right, r.bottom};
    } else {
        m_IconArea = RECT{r.left, r.top, r.left + wi, r.bottom};
        m_BarRect = RECT{r.left + wi, r.top, r.right, r.bottom};
    }
    const int y = r.top + (m_BarRect.top - r.top - 20) / 2;
    m_StarRect = RECT{m_BarRect.right - 30, y, m_BarRect.right - 10, y + 20};
    XCATCH("CValueLine::CalcRect()")
}

void CValueLine::DrawLine(float value, DWORD colour) {
    XTRY
    UIDrawSegments(m_pOwner, m_BarRect, value, m_fMaximum, colour);
    XCATCH("CValueLine::DrawLine()")
}

void CValueLine::DrawStars() {
    XTRY
    DrawStarsIn(OwnerGraphic(this), m_StarRect, m_iStars, 0);
    XCATCH("CValueLine::DrawStars()")
}

void CValueLine::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    CalcRect();
    const int sw = m_IconSource.right - m_IconSource.left, sh = m_IconSource.bottom - m_IconSource.top;
    if (m_bShowIcon) {
        const int x = m_IconArea.left + (m_IconArea.right - m_IconArea.left - sw) / 2;
        const int y = m_IconArea.top + (m_IconArea.bottom - m_IconArea.top - sh) / 2;
        const RECT icon{x, y, x + sw, y + sh};
        g->DrawImage(m_IconTexture, icon, UI::SpriteWindow(m_IconSource.left, m_IconSource.top, icon), 24);
    }
    if (m_bShowCaption && !m_Caption.IsEmpty()) g->DrawText(m_Caption.c_str(), m_Rect.left + sw + 5, m_Rect.top, m_dwCaption);
    // Drawn before the background, so a translucent background dims the compared value and the
    // bar's own segments stand out over it.
    if (m_fCompared > 0) DrawLine(m_fCompared, m_dwCompared);
    m_dwBar = UIValueColour(m_fValue, m_fMaximum);
    g->FillRect(m_BarRect, m_dwBackground);
    UI::DrawRect(false, m_BarRect, m_dwOutline, m_pOwner);
    DrawLine(m_fValue, m_dwBar);
    DrawStars();
    XCATCH("CValueLine::Render()")
}

void CValueLine::ProcessMessages() {
    XTRY
    CControl::ProcessMessages();
    XCATCH("CValueLine::ProcessMessages()")
}

// Commands go up to the parent unchanged and are dropped when there is none.
void CValueLine::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (m_pParent) m_pParent->OnCommand(code, param);
    XCATCH("CValueLine::OnCommand()")
}

// ---- CCompareLines ----

CCompareLines::CCompareLines() { m_Name.SetText("CCompareLines"); }

void CCompareLines::Init(const char* caption, const RECT& rect, IUI* owner) {
    XTRY
    m_Rect = rect;
    m_pOwner = owner;
    m_Caption = caption ? caption : "";
    CalcRect();
    XCATCH("CCompareLines::Init()")
}

// Starts a glide from what is shown at this moment, even in the middle of another one. Call it
// when values change, not every frame: each call makes the step a tenth of what is left, and the
// glide would slow down without landing.
void CCompareLines::SetValues(SBar& bar, float value, float maximum, float compared) {
    if (maximum > 0) bar.maximum = maximum;
    bar.start = bar.shown;
    bar.startCompared = bar.shownCompared;
    // Held to the bar's own maximum: a call without a new maximum keeps the old range.
    bar.target = std::clamp(value, 0.0f, bar.maximum);
    bar.targetCompared = std::clamp(compared, 0.0f, bar.maximum);
}

// One step per call however long the pause was, so the ten steps take at least half a second. The
// unsigned difference stays right when the tick count wraps.
void CCompareLines::Glide(DWORD now) {
    if (now - m_dwLastStep <= 50) return;
    m_dwLastStep = now;
    // From 40 to 90 the step is 5: 45, 50 and so on up to 90. A zero step with the target not
    // reached jumps there at once.
    auto step = [](float& shown, float start, float target) {
        if (shown == target) return;
        const float d = (target - start) / 10.0f;
        // The tenth step lands exactly, float rounding aside.
        if (d == 0.0f || std::fabs(target - shown) <= std::fabs(d) * 1.001f) shown = target;
        else shown += d;
    };
    for (SBar& b : m_Bars) {
        step(b.shown, b.start, b.target);
        step(b.shownCompared, b.startCompared, b.targetCompared);
    }
}

// Two bars, three gaps and a text line fill the height. For 200 by 60 with a 14 pixel font and a
// gap of 2, the bars are 20 high at y = 18 and 40. The legends sit in the indents, left of the
// first bar and right of the second.
void CCompareLines::CalcRect() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    const char* caption = m_Caption.c_str();
    const int tw = g ? g->TextWidth(caption) : 0, th = g ? g->TextHeight() : 0;
    const int gap = m_iGap, d = m_iIndent;
    const RECT& r = m_Rect;
    const int barH = ((r.bottom - r.top) - 3 * gap - th) / 2;
    m_CaptionPos = POINT{r.left + ((r.right - r.left) - tw) / 2, r.top + gap};
    const int t1 = r.top + th + 2 * gap;
    m_BarRect[0] = RECT{r.left + d, t1, r.right - d, t1 + barH};
    m_LegendRect[0] = RECT{r.left, t1, r.left + d, t1 + barH};
    const int t2 = t1 + barH + gap;
    m_BarRect[1] = RECT{r.left + d, t2, r.right - d, t2 + barH};
    m_LegendRect[1] = RECT{r.right - d, t2, r.right, t2 + barH};
    const int y = r.top + (t1 - r.top - 20) / 2;
    m_StarRect = RECT{m_BarRect[0].right - 30, y, m_BarRect[0].right - 10, y + 20};
    XCATCH("CCompareLines::CalcRect()")
}

// The side towards the legend gets no line, so bar and legend read as one shape. The compared
// value goes down first in white, and shows where it exceeds the bar's own value.
void CCompareLines::DrawLine(const SBar& bar, const RECT& rect, bool closedRight) {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    g->FillRect(rect, bar.colourB);
    Line(g, rect.left, rect.top, rect.right, rect.top + 1, bar.colourA);
    Line(g, rect.left, rect.bottom - 1, rect.right, rect.bottom, bar.colourA);
    if (closedRight) Line(g, rect.right - 1, rect.top, rect.right, rect.bottom, bar.colourA);
    else Line(g, rect.left, rect.top, rect.left + 1, rect.bottom, bar.colourA);
    UIDrawSegments(m_pOwner, rect, bar.shownCompared, bar.maximum, 0xFFFFFFFF);
    UIDrawSegments(m_pOwner, rect, bar.shown, bar.maximum, UIValueColour(bar.shown, bar.maximum));
    XCATCH("CCompareLines::DrawLine()")
}

void CCompareLines::DrawStars() {
    XTRY
    DrawStarsIn(OwnerGraphic(this), m_StarRect, m_iStars, std::max(0, m_iDimmedStars));
    XCATCH("CCompareLines::DrawStars()")
}

void CCompareLines::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    CalcRect();
    Glide(GetTickCount());
    DrawLine(m_Bars[0], m_BarRect[0], true);
    DrawLine(m_Bars[1], m_BarRect[1], false);
    for (int i = 0; i < 2; ++i) {
        const RECT& l = m_LegendRect[i];
        g->FillRect(l, m_Bars[i].colourB);
        Line(g, l.left, l.top, l.right, l.top + 1, m_Bars[i].colourA);
        Line(g, l.left, l.bottom - 1, l.right, l.bottom, m_Bars[i].colourA);
    }
    SNameID sheet("TEX_MENU_ELEMENTS");
    const RECT& b = m_BarRect[0];
    // The target's right edge lies 80 pixels left of its left edge, which places the sprite beside
    // the bar for the flipped draw.
    g->DrawImageFlip(sheet, RECT{b.left, b.top, b.left - 80, b.bottom}, POINT{256, 512}, RECT{3, 256, 83, 282}, 6);
    if (!m_Caption.IsEmpty()) g->DrawText(m_Caption.c_str(), m_CaptionPos.x, m_CaptionPos.y, m_dwCaption);
    if (m_bShowIcon && !m_IconTexture.IsEmpty()) {
        const int sw = m_IconSource.right - m_IconSource.left, sh = m_IconSource.bottom - m_IconSource.top;
        const RECT icon{m_Rect.left, m_Rect.top, m_Rect.left + sw, m_Rect.top + sh};
        g->DrawImage(m_IconTexture, icon, UI::SpriteWindow(m_IconSource.left, m_IconSource.top, icon), 24);
    }
    DrawStars();
    XCATCH("CCompareLines::Render()")
}

void CCompareLines::ProcessMessages() {
    XTRY
    CControl::ProcessMessages();
    XCATCH("CCompareLines::ProcessMessages()")
}

void CCompareLines::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (m_pParent) m_pParent->OnCommand(code, param);
    XCATCH("CCompareLines::OnCommand()")
}

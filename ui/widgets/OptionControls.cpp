/*
 * Draws and runs three controls of the option pages: a key-binding list, a slider and a drop-down.
 * The list has two states. Normally the mouse, arrows and wheel choose and scroll rows;
 * StartWaiting captures the mouse and hands each frame to ProcessWaiting until a usable key
 * arrives or the list is hidden. AddItem makes the rows, SetValues fills their bindings and
 * GetValues copies them back out. The scroll bar's position is copied to m_iFirstShown at the end
 * of an ordinary frame. The slider and drop-down draw a caption to their left and widen their hit
 * rectangles to cover it.
 */
#include "ui/widgets/OptionControls.h"

#include <algorithm>
#include <cmath>

#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "scene/ViewUtils.h"
#include "script/TextDB.h"
#include "ui/toolkit/UI.h"
#include "ui/widgets/ScrollList.h"

namespace {

// While this is null UIKeyName returns null for every code, so a waiting list accepts no key.
UIKeyNameFn s_KeyName = nullptr;

constexpr int kKeyEnter = 28;
constexpr int kKeyEscape = 1;
constexpr int kKeyDelete = 211;
constexpr int kKeyUp = 200;
constexpr int kKeyDown = 208;
// While this key is held the list takes nothing, so it cannot be bound.
constexpr int kKeyBlocked = 41;
constexpr float kBlinkSeconds = 0.2f;

// Four strips one pixel wide, all inside the rectangle, since right and bottom are exclusive.
void Frame(IGraphicInterface* g, const RECT& r, DWORD colour) {
    g->FillRect(RECT{r.left, r.top, r.right, r.top + 1}, colour);
    g->FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
    g->FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
    g->FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
}


// The black copy goes first so that the coloured text lies over it.
void CaptionWithShadow(IGraphicInterface* g, const char* text, int x, int y, DWORD colour) {
    g->DrawText(text, x + 1, y + 1, 0xFF000000);
    g->DrawText(text, x, y, colour);
}

}  // namespace

void SetUIKeyNameHook(UIKeyNameFn fn) { s_KeyName = fn; }

const char* UIKeyName(int code) { return s_KeyName ? s_KeyName(code) : nullptr; }

// ---- COptionControlList ----

COptionControlList::COptionControlList() = default;

COptionControlList::~COptionControlList() {
    if (m_pScrollBar) {
        // The owner is told while the bar still exists, so it is not left with a pointer to a
        // deleted control.
        if (m_pOwner) m_pOwner->ForgetSubtree(m_pScrollBar);
        delete m_pScrollBar;
    }
}

void COptionControlList::Init(const RECT& rect, IUI* owner) {
    XTRY
    CControl::Init(rect, owner);
    m_Name.SetText("COptionControlList");
    // Rounds down: a row that fits only in part is not counted.
    m_iVisibleRows = std::max(0, static_cast<int>(rect.bottom - rect.top) / kRowHeight);
    // A repeated Init keeps the bar it already has.
    if (!m_pScrollBar) m_pScrollBar = new CScrollBar();
    m_pScrollBar->Init(RECT{rect.right - 50, rect.top, rect.right, rect.bottom - 8}, owner, kScrollCommand);
    // Taken from the rows present now, and AddItem does not update it, so the rows are added
    // before Init. With 20 rows and 8 visible the bar runs from 0 to 12; at 0 or below it is
    // hidden.
    const int max = m_iCount - m_iVisibleRows;
    m_pScrollBar->SetMax(max);
    m_pScrollBar->m_bRefresh = true;
    m_pScrollBar->CalcRect();
    if (max <= 0) m_pScrollBar->Hide();
    m_TextureKey = SNameID("TEX_INT_UI1");
    XCATCH("COptionControlList::Init")
}

// valueIndex is the row's slot in the arrays of SetValues and GetValues, so rows may be shown in
// another order than they are stored. Returns false, adding nothing, once kMaxEntries rows exist.
bool COptionControlList::AddItem(const SNameID& key, int valueIndex) {
    if (m_iCount >= kMaxEntries) return false;
    const int i = m_iCount++;
    m_Keys[i] = key;
    m_Captions[i] = "";
    ITextDB* db = GetTextDB();
    // A key without a text in the database shows its own name.
    if (!db || !db->GetName(key, m_Captions[i])) m_Captions[i] = key.GetText();
    m_ValueIndex[i] = valueIndex;
    m_Bindings[i] = SKeyBinding{0, 0};
    return true;
}

// Must follow AddItem, as only existing rows are filled. A row whose value index is out of range
// is skipped here and in GetValues, so it never touches the caller's array.
void COptionControlList::SetValues(const SKeyBinding values[kMaxEntries]) {
    for (int i = 0; i < m_iCount; ++i)
        if (m_ValueIndex[i] >= 0 && m_ValueIndex[i] < kMaxEntries) m_Bindings[i] = values[m_ValueIndex[i]];
}

void COptionControlList::GetValues(SKeyBinding values[kMaxEntries]) const {
    for (int i = 0; i < m_iCount; ++i)
        if (m_ValueIndex[i] >= 0 && m_ValueIndex[i] < kMaxEntries) values[m_ValueIndex[i]] = m_Bindings[i];
}

SNameID COptionControlList::GetCurrentItemID() const { return Valid(m_iSelected) ? m_Keys[m_iSelected] : SNameID(); }

void COptionControlList::Show() {
    CControl::Show();
    // A bar with nothing to scroll stays hidden.
    if (m_pScrollBar && m_pScrollBar->m_iMax > 0) m_pScrollBar->Show();
}

void COptionControlList::Hide() {
    // Leaving the page while waiting cancels as Escape does, and frees the mouse.
    if (m_bWaiting) {
        // StartWaiting changes only the second binding, so putting that one back undoes it fully.
        if (Valid(m_iSelected)) m_Bindings[m_iSelected].second = m_uSavedCode;
        m_bWaiting = false;
        if (m_pOwner) m_pOwner->ReleaseCapture(this);
    }
    CControl::Hide();
    if (m_pScrollBar) m_pScrollBar->Hide();
}

void COptionControlList::Move(int dx, int dy) {
    CControl::Move(dx, dy);
    if (m_pScrollBar) m_pScrollBar->Move(dx, dy);
}

// Zero while the bar is hidden, so Render lets the key cells move right into its space.
int COptionControlList::ScrollBarWidth() const {
    return m_pScrollBar && m_pScrollBar->m_bVisible ? m_pScrollBar->m_Rect.right - m_pScrollBar->m_Rect.left : 0;
}

void COptionControlList::OnMouseLClick() {
    // The row is chosen before the base sees a double click, so that a quick click on a
    // second row waits for the row clicked, not the one before.
    if (m_pOwner && !m_bWaiting) {
        const POINT m = m_pOwner->GetMousePos();
        // Integer division rounds toward zero, so a point just above the list would count as its
        // first shown row; -1 marks it as no row.
        const int row = m.y >= m_Rect.top ? (m.y - m_Rect.top) / kRowHeight + m_iFirstShown : -1;
        // A click below the last entry selects nothing.
        if ((!m_pScrollBar || m.x < m_pScrollBar->m_Rect.left) && Valid(row)) m_iSelected = row;
    }
    CControl::OnMouseLClick();
}

void COptionControlList::OnMouseLDblClick() {
    SetCommand(UICMD_DBLCLICK, 0);
    if (!m_pOwner) return;
    const POINT m = m_pOwner->GetMousePos();
    // A double click on the scroll bar must not start a key change.
    if (m_pScrollBar && m.x >= m_pScrollBar->m_Rect.left) return;
    StartWaiting();
}

void COptionControlList::OnMouseUp() {
    // The capture stays with the list until the new key arrives.
    if (!m_bWaiting) CControl::OnMouseUp();
}

// Moves the first key into the second place at once; the new key will become the first. A row with
// W and Up that is given E ends as E and W, while Escape brings back Up from m_uSavedCode.
void COptionControlList::StartWaiting() {
    if (!Valid(m_iSelected)) return;
    m_bWaiting = true;
    m_uSavedCode = m_Bindings[m_iSelected].second;
    m_Bindings[m_iSelected].second = m_Bindings[m_iSelected].first;
    if (m_pOwner) m_pOwner->SetCapture(this);
    m_dBlinkStart = g_FrameTimer.GetTime();
    m_bBlinkPhase = false;
}

// Scrolls just far enough to show the selected row. With 8 visible rows and the first at 0,
// choosing row 8 makes the first 8 - 8 + 1 = 1.
void COptionControlList::ScrollToSelection() {
    int first = m_iFirstShown;
    if (m_iSelected < first) first = m_iSelected;
    if (m_iSelected >= first + m_iVisibleRows) first = m_iSelected - m_iVisibleRows + 1;
    if (first != m_iFirstShown && m_pScrollBar) {
        m_iFirstShown = first;
        m_pScrollBar->SetPos(first);
        m_pScrollBar->m_bRefresh = true;
        m_pScrollBar->CalcRect();
    }
}

void COptionControlList::ProcessWaiting() {
    IInput* input = m_pOwner ? m_pOwner->m_pInput : nullptr;
    if (!input) return;
    input->Update();
    int code = -1;
    // If several keys go down in one frame, the lowest code wins.
    for (int c = 0; c < INPUT_KEY_COUNT; ++c)
        if (input->IsKeyPressed(c)) {
            code = c;
            break;
        }
    // No key, the blocked key held or a key without a name: the list goes on waiting. Escape has
    // to pass this test too.
    if (code < 0 || input->IsKeyDown(kKeyBlocked) || !UIKeyName(code)) return;
    if (Valid(m_iSelected)) {
        if (code == kKeyEscape) {
            m_Bindings[m_iSelected].second = m_uSavedCode;
        } else {
            // A key serves one action of the scheme: it is taken from every other.
            const auto c = static_cast<std::uint16_t>(code);
            // The selected row is cleared as well. Pressing its own first key again, which
            // StartWaiting copied to the second place, therefore leaves that key once, in the
            // first place.
            for (int i = 0; i < m_iCount; ++i) {
                if (m_Bindings[i].first == c) m_Bindings[i].first = 0;
                if (m_Bindings[i].second == c) m_Bindings[i].second = 0;
            }
            m_Bindings[m_iSelected].first = c;
        }
    }
    m_bWaiting = false;
    if (m_pOwner) m_pOwner->ReleaseCapture(this);
}

void COptionControlList::ProcessMessages() {
    XTRY
    if (!m_bVisible || !m_pOwner) return;
    if (m_bWaiting) {
        // Nothing else runs while waiting, so arrows, Enter and Delete can be bound instead of
        // acting on the list.
        ProcessWaiting();
        return;
    }
    CControl::ProcessMessages();
    if (m_bWaiting) return;  // a double click started it
    if (m_pScrollBar) m_pScrollBar->ProcessMessages();
    IInput* input = m_pOwner->m_pInput;
    if (!input) return;
    if (input->IsKeyPressed(kKeyEnter)) StartWaiting();
    // Enter may have started the wait just above, hence the second test. Each press clears one
    // binding, the first before the second.
    if (!m_bWaiting && input->IsKeyPressed(kKeyDelete) && Valid(m_iSelected)) {
        SKeyBinding& b = m_Bindings[m_iSelected];
        if (b.first != 0) b.first = 0;
        else b.second = 0;
    }
    bool moved = false;
    if (input->IsKeyPressed(kKeyUp)) m_iSelected = std::max(0, m_iSelected - 1), moved = true;
    // With no rows the inner min gives -1 and the outer max returns 0, so uses of m_iSelected as
    // an index still go through Valid.
    if (input->IsKeyPressed(kKeyDown)) m_iSelected = std::max(0, std::min(m_iCount - 1, m_iSelected + 1)), moved = true;
    if (moved) ScrollToSelection();
    // The wheel over the list scrolls it, a row per notch (120 units), at least one.
    float mouse[3] = {0, 0, 0};
    input->GetMousePos(mouse);
    const POINT m = m_pOwner->GetMousePos();
    if (m_pScrollBar && m_pScrollBar->m_iMax > 0 && std::isfinite(mouse[2]) && mouse[2] != 0.0f &&
        UIPointInRect(m_Rect, m.x, m.y)) {
        const int notches = std::max(1, static_cast<int>(std::fabs(mouse[2]) / 120.0f));
        // A positive wheel value scrolls toward the top. From position 5, -240 is two notches and
        // gives 7; +30 still counts as one and gives 4. The clamp keeps the result within the
        // bar's range.
        const int first = std::clamp(m_pScrollBar->GetPos() + (mouse[2] > 0 ? -notches : notches), 0,
                                     m_pScrollBar->m_iMax);
        m_pScrollBar->SetPos(first);
        m_pScrollBar->m_bRefresh = true;
        m_pScrollBar->CalcRect();
    }
    // The bar has the last word, so drags, wheel turns and ScrollToSelection all reach the drawn
    // rows through its position.
    if (m_pScrollBar) m_iFirstShown = std::max(0, m_pScrollBar->GetPos());
    XCATCH("COptionControlList::ProcessMessages")
}

void COptionControlList::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    SNameID font("small");
    g->SetFont(font);
    const int L = m_Rect.left, T = m_Rect.top, R = m_Rect.right;
    const int sw = ScrollBarWidth();
    const int th = g->TextHeight();
    // The blink advances only while the list is drawn, and at most one change is made per frame
    // after a stall.
    if (m_bWaiting && g_FrameTimer.GetTime() - m_dBlinkStart > kBlinkSeconds) {
        m_dBlinkStart = g_FrameTimer.GetTime();
        m_bBlinkPhase = !m_bBlinkPhase;
    }
    for (int i = std::max(0, m_iFirstShown); i < m_iFirstShown + m_iVisibleRows && i < m_iCount; ++i) {
        const int y = T + (i - m_iFirstShown) * kRowHeight;
        const int bottom = y + kRowHeight - 1;
        g->DrawText(m_Captions[i].c_str(), L + 10, (y + bottom - th) / 2 + 3, m_dwListTextColor);
        const std::uint16_t codes[2] = {m_Bindings[i].first, m_Bindings[i].second};
        for (int cell = 0; cell < 2; ++cell) {
            const char* text;
            // Tested before the code itself, as the first binding still holds the old key during
            // the wait. The second cell already shows that key in its new place.
            if (cell == 0 && m_bWaiting && i == m_iSelected) text = m_bBlinkPhase ? "???" : "";
            else if (codes[cell] == 0) text = "---";
            else if (const char* name = UIKeyName(codes[cell])) text = name;
            else text = "";
            // Cells are 91 pixels wide, one pixel apart. With R 600 and no bar they span 414 to
            // 505 and 506 to 597.
            const RECT c{R - sw - 186 + 92 * cell, y, R - sw - 95 + 92 * cell, bottom};
            g->SetAlpha(0.5f);
            g->FillRect(c, 0x90FFD400);
            // Back to full alpha before the text, or it would be drawn half transparent too.
            g->SetAlpha(1.0f);
            const int w = g->TextWidth(text);
            g->DrawText(text, (c.left + c.right - w) / 2, (c.top + c.bottom - th) / 2 + 2, m_dwListTextColor);
        }
        // Laid over the finished row, so the colour's alpha decides how much of the text shows
        // through.
        if (i == m_iSelected) g->FillRect(RECT{L, y, R - 1 - sw, bottom}, m_bWaiting ? m_dwWaitingColor : m_dwSelectionColor);
    }
    if (m_pScrollBar && m_pScrollBar->m_bVisible) m_pScrollBar->Render();
    XCATCH("COptionControlList::Render")
}

// ---- COptionTrackBar ----

COptionTrackBar::COptionTrackBar() { m_TextureKey = SNameID("TEX_MENU_ELEMENTS"); }

void COptionTrackBar::Init(int left, int top, int right, int bottom, int minimum, int maximum, int step) {
    CTrackBar::Init(left, top, right, bottom, minimum, maximum, step);
    m_dwBackColor = 0xA0000000;
    m_dwBorderColor = 0xFFFFFFFF;
}

// Takes in the caption and its 20-pixel gap. Keep the sum equal to the caption's x in Render, or
// the mouse area and the drawn text drift apart.
RECT COptionTrackBar::GetHitRect() {
    RECT r = m_Rect;
    if (IGraphicInterface* g = OwnerGraphic(this)) r.left -= g->TextWidth(m_Caption.c_str()) + 20;
    return r;
}

// Clamps the position and centres the thumb on it. With the groove at 100, position 5, 12 pixels a
// step and a thumb of 16, its left edge is 100 + 60 - 8 = 152.
void COptionTrackBar::SetPos(int p) {
    // The last position is step count - 1, as in the base.
    m_iPosition = std::clamp(p, 0, std::max(0, m_iStepCount - 1));
    const int half = m_iThumbSize / 2;
    const int top = m_Rect.top + (m_Rect.bottom - m_Rect.top) / 2 - half;
    const int left = m_Groove.left + static_cast<int>(m_iPosition * m_dPixelsPerStep) - half;
    m_Thumb = RECT{left, top, left + m_iThumbSize, top + m_iThumbSize};
}

void COptionTrackBar::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    g->SetFont(m_FontKey);
    // Works out the thumb again from the present rectangle and groove before anything is drawn
    // with it.
    SetPos(m_iPosition);
    CTrackBar::Render();
    const int L = m_Rect.left, T = m_Rect.top, R = m_Rect.right, B = m_Rect.bottom;
    const int h = m_iTrackHeight;
    const int trackTop = T + (B - T) / 2 - h / 2;
    const RECT track{L, trackTop, R, trackTop + h};
    g->FillRect(track, m_dwBackColor);
    Frame(g, track, m_dwBorderColor);
    if (m_bShowCells) {
        // Each cell takes 7 pixels, 6 filled and 1 of gap; a position 60 pixels along gives 8
        // cells.
        const int n = static_cast<int>(m_iPosition * m_dPixelsPerStep) / 7;
        // A slider whose maximum equals its minimum has one value: it counts as full.
        const int range = m_iMaximum - m_iMinimum;
        // The fraction of the range sets one colour for all cells: value 25 in 0 to 100 gives 0.25
        // of the way from the minimum colour to the maximum.
        const float t = range > 0 ? std::clamp(static_cast<float>(GetValue() - m_iMinimum) / range, 0.0f, 1.0f) : 1.0f;
        const DWORD colour = BlendColor(m_dwMinColor, m_dwMaxColor, t);
        for (int j = 0; j < n; ++j) g->FillRect(RECT{L + 2 + 7 * j, trackTop + 2, L + 8 + 7 * j, trackTop + 11}, colour);
    }
    // A drag keeps the active picture even when the mouse leaves the slider.
    const POINT src = (m_bTrackDragging || m_bHovered) ? m_ThumbActiveSource : m_ThumbSource;
    g->SetColor(0xFFFFFFFF);
    const RECT source{src.x, src.y, src.x + m_iThumbSize, src.y + m_iThumbSize};
    g->DrawImage(m_TextureKey, m_Thumb, source, 19);
    if (m_Caption.GetLength() > 0) {
        const char* text = m_Caption.c_str();
        const int x = L - g->TextWidth(text) - 20;
        const int y = (T + B - g->TextHeight()) / 2;
        CaptionWithShadow(g, text, x, y, m_bHovered ? m_dwHoverCaptionColor : m_dwTextColor);
    }
    XCATCH("COptionTrackBar::Render")
}

// ---- COptionComboBox ----

void COptionComboBox::Init(const RECT& rect, const char* caption, std::uint16_t commandId) {
    // The base gets an empty caption, because this class draws its own to the left of the box. A
    // null caption becomes an empty one.
    CComboBox::Init(rect, "", commandId);
    m_Caption = caption ? caption : "";
}

void COptionComboBox::OnCommand(std::uint32_t code, UICommandParam param) {
    // Only the box's own command reaches the base. A box set up with UICMD_NONE passes nothing on.
    if (code == m_uCommandId && code != UICMD_NONE) CComboBox::OnCommand(code, param);
}

// The same sum as the caption's x in Render, so pointing at the caption counts as pointing at the
// box.
RECT COptionComboBox::GetHitRect() {
    RECT r = m_Rect;
    if (IGraphicInterface* g = OwnerGraphic(this)) r.left -= g->TextWidth(m_Caption.c_str()) + 20;
    return r;
}

void COptionComboBox::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    const int L = m_Rect.left, T = m_Rect.top, R = m_Rect.right, B = m_Rect.bottom;
    const RECT arrow{R - 21, T, R, T + 21};
    g->SetFont(m_FontKey);
    // Set before the open list is drawn, since its rows are spaced by this height.
    m_iItemHeight = g->TextHeight();
    m_dwTextColor = 0xFFFFFFFF;
    if (!m_bDropped) {
        g->FillRect(m_Rect, 0x80060200);
        if (m_bHovered) Frame(g, m_Rect, 0xFFFFFFFF);
        const POINT size{1024, 1024};  // the texture; the source runs bottom to top
        g->DrawImageFlip(m_TextureKey, RECT{L - 4, B - 9, L + 5, B}, size, RECT{831, 762, 840, 753}, 19);
    }
    if (m_Caption.GetLength() > 0) {
        const char* text = m_Caption.c_str();
        const int x = L - g->TextWidth(text) - 20;
        const int y = T - g->TextHeight() / 2 + 13;
        CaptionWithShadow(g, text, x, y, m_bHovered ? m_dwHoverCaptionColor : 0xFFFFFFFF);
    }
    // The hovered arrow is a second picture 22 texels to the right of the plain one.
    const int ax = m_bHovered ? 217 : 195;
    g->DrawImage(m_TextureKey, arrow, RECT{ax, 941, ax + 21, 962}, 19);
    if (m_bDropped) {
        const RECT& l = m_ListRect;
        g->FillRect(l, 0xC7060200);
        Frame(g, l, 0xFFFFFFFF);
        for (int i = 0; i < GetCount(); ++i) {
            const int x = L + (i == m_iCurrent ? 3 : 2);
            // The list begins one item height below the box's top, hence i + 1. With a height of
            // 16, item 0 is at T + 19 and item 1 at T + 35. The current item sits one pixel
            // further right.
            const int y = T + (i + 1) * m_iItemHeight + 3;
            if (i == m_iCurrent)
                g->FillRect(RECT{l.left + 1, l.top + i * m_iItemHeight + 1, l.right, l.top + i * m_iItemHeight + m_iItemHeight - 3},
                            0xC7FFD400);
            CaptionWithShadow(g, GetItemText(i) ? GetItemText(i) : "", x, y, 0xFFFFFFFF);
        }
    }
    // The chosen text is drawn last, open or closed, with its shadow one pixel to the right only.
    g->DrawText(m_Text.c_str(), L + 6, T + 2, 0xFF000000);
    g->DrawText(m_Text.c_str(), L + 5, T + 2, 0xFFFFFFFF);
    XCATCH("COptionComboBox::Render")
}

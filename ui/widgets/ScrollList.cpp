/*
 * Runs a vertical scroll bar and a scrolling list around one shared number: the bar's position is
 * the index of the selected item. When the user moves the bar, OnChange issues its change command,
 * and the list answers by copying the position into its selection. When a click or key changes the
 * selection, MoveBarTo writes the position without a command, so the two do not echo each other.
 * RefreshControls then derives the first shown row, item visibility and the highlight from the
 * selection. Init must run before items are added, because it fixes the row pitch and visible row
 * count.
 */
#include "ui/widgets/ScrollList.h"

#include <algorithm>
#include <cstdint>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/UIHelpers.h"

namespace {

// One row per button of the bar. Init pairs the rows with its slots by index, so the table has to
// stay in the order up, down, slider. The hover sprite also serves as the pressed one.
struct SBarButton {
    const char* caption;
    std::uint16_t id;
    const char* texture;
    POINT size;
    RECT normal, hover, disabled;
};

// The arrows' disabled look is never given: the bar is never disabled.
const SBarButton kBarButtons[] = {
    {"Up", UICMD_BAR_UP_BUTTON, "TEX_MENU_ELEMENTS", {50, 30}, {51, 126, 307, 638}, {0, 126, 256, 638}, {0, 0, 0, 0}},
    {"Down", UICMD_BAR_DOWN_BUTTON, "TEX_MENU_ELEMENTS", {50, 30}, {51, 157, 307, 669}, {0, 157, 256, 669}, {0, 0, 0, 0}},
    {"Slider", UICMD_BAR_SLIDER_BUTTON, "TEX_MENU_SCREEN_ELEMENTS", {52, 70}, {225, 225, 737, 737},
     {225, 225, 737, 737}, {150, 225, 662, 737}},
};

}  // namespace

// ---- CScrollBar ----

CScrollBar::CScrollBar() { m_Name.SetText("CScrollBar"); }

void CScrollBar::Init(const RECT& rect, IUI* owner, std::int32_t changeCommand) {
    XTRY
    CGroupControl::Init(rect, owner);
    m_iChangeCommand = changeCommand;
    int w = 1024, h = 768;
    // Without an owner or its graphic interface the preset 1024 stands, which gives the full-size
    // bar.
    if (owner && owner->m_pGraphic) owner->m_pGraphic->GetScreenSize(&w, &h);
    m_fScale = w >= 1024 ? 1.0f : 0.5f;
    // The right edge is held and the left one moves in: a bar from 540 to 590 at scale 0.5 becomes
    // 565 to 590.
    m_Rect.left = m_Rect.right - static_cast<int>(static_cast<float>(m_Rect.right - m_Rect.left) * m_fScale);
    // Needed before the loop, since the buttons are initialised with m_UpRect. The button pointers
    // are still null here, which CalcRect allows for.
    CalcRect();
    CImageButton** slots[] = {&m_pUp, &m_pDown, &m_pSlider};
    for (int i = 0; i < 3; ++i) {
        const SBarButton& d = kBarButtons[i];
        auto* b = new CImageButton();
        // All three start on the up arrow's rectangle; the CalcRect after the loop gives each its
        // own place.
        b->CButton::Init(m_UpRect, d.caption, 0, d.id);
        b->m_bImageMode = true;
        b->SetDefaultTexture(SNameID(d.texture));
        b->m_SpriteSize = d.size;
        b->m_Sprites[CImageButton::STATE_DISABLED] = d.disabled;
        b->m_Sprites[CImageButton::STATE_NORMAL] = d.normal;
        b->m_Sprites[CImageButton::STATE_HOVER] = d.hover;
        b->m_Sprites[CImageButton::STATE_PRESSED] = d.hover;
        CGroupControl::AddControl(b);
        *slots[i] = b;
    }
    CalcRect();  // adding moved the buttons by the bar's origin
    XCATCH("CScrollBar::Init()")
}

void CScrollBar::Move(int dx, int dy) {
    CGroupControl::Move(dx, dy);
    CalcRect();
}

// Derives the three part rectangles from m_Rect, the scale, the position and the maximum, then
// hands them to the buttons that exist. A change to one of those inputs therefore needs a new call
// before hit tests or drawing.
void CScrollBar::CalcRect() {
    XTRY
    const float s = m_fScale;
    const int bw = static_cast<int>(50 * s), bh = static_cast<int>(30 * s);
    const int sw = static_cast<int>(52 * s), sh = static_cast<int>(70 * s);
    const RECT& r = m_Rect;
    m_UpRect = RECT{r.right - bw, r.top, r.right, r.top + bh};
    m_DownRect = RECT{r.right - bw, r.bottom - bh, r.right, r.bottom};
    // A bar shorter than its arrows and slider has no track: the slider stays at the top.
    const int track = std::max(0, (r.bottom - r.top) - 2 * bh - sh);
    // The step is fractional (track / maximum): trunc(pos x step) is taken exactly in integers,
    // so the last position reaches the bottom of the track.
    const int pos = std::clamp(m_iPos, 0, std::max(0, m_iMax));
    // For a full-size bar 300 high the track is 300 - 60 - 70 = 170. With a maximum of 4, position
    // 2 gives offset 85 and position 4 gives 170, which sets the slider's bottom on the down
    // arrow's top. The 64-bit product keeps long lists from overflowing. Only the drawn position
    // is clamped, m_iPos stays as it was.
    const int offset = m_iMax > 0 ? static_cast<int>(std::int64_t{pos} * track / m_iMax) : 0;
    const int top = offset + r.top + bh;
    // The slider shares the arrows' left edge, and being 52 wide against their 50 it reaches 2
    // pixels past the bar's right at full size.
    m_SliderRect = RECT{r.right - bw, top, r.right - bw + sw, top + sh};
    if (m_pUp) m_pUp->SetRect(m_UpRect);
    if (m_pDown) m_pDown->SetRect(m_DownRect);
    if (m_pSlider) m_pSlider->SetRect(m_SliderRect);
    XCATCH("CScrollBar::CalcRect()")
}

// Inverts the slider placement for dragging, with its own offsets. For a bar 300 high and a
// maximum of 4 the track is 236: a cursor 150 below the top gives rel 118, and 118 x 4 / 236 is
// position 2. Cursors less than 59 pixels down the track give 0.
int CScrollBar::PosUnderCursor(int y) const {
    // The drag offsets stay those of the full-size bar at every scale.
    const int rel = y - m_Rect.top - 32;
    const int track = (m_Rect.bottom - m_Rect.top) - 64;
    // step = track / maximum, fractional; rel / step is rel x maximum / track in integers.
    if (m_iMax <= 0 || track <= 0) return 0;  // no range, or a bar shorter than its offsets
    // A cursor above the track has a negative rel and also ends here, so the division below sees
    // no negative value.
    if (std::int64_t{rel} * m_iMax < track) return 0;  // below one step
    if (rel > track) return m_iMax;
    return static_cast<int>(std::min<std::int64_t>(std::int64_t{rel} * m_iMax / track, m_iMax));
}

// Stores the value unclamped and raises no change command. m_bRefresh tells a list that holds this
// bar to lay its rows out again on its next ProcessMessages.
void CScrollBar::SetPos(int value) {
    m_iPos = value;
    m_bRefresh = true;
    CalcRect();
}

// The value is the highest position, not a count: a list of 5 items passes 4. The current position
// is not altered.
void CScrollBar::SetMax(int value) {
    m_iMax = value;
    m_bRefresh = true;
    CalcRect();
}

// A bar inside a group reports to that group alone; the owner is addressed directly only when
// there is no parent.
void CScrollBar::SendUp(std::uint32_t code) {
    if (m_pParent) m_pParent->OnCommand(code, 0);
    else if (m_pOwner) m_pOwner->OnCommand(code, 0);
}

void CScrollBar::OnChange() {
    XTRY
    // An owner's change id equal to the bar's own change command would come back here.
    if (m_bInChange) return;
    m_bInChange = true;
    try {
        // The command goes through the bar's own virtual OnCommand, so the base group's handling
        // comes first and a derived bar can intercept it.
        OnCommand(static_cast<std::uint32_t>(m_iChangeCommand), 0);
    } catch (...) {
        // Left set after an exception, the flag would silence later changes for good.
        m_bInChange = false;
        throw;
    }
    m_bInChange = false;
    XCATCH("CScrollBar::OnChange()")
}

void CScrollBar::OnScrollUp() {
    // The position changes before the two notifications, so a receiver that calls GetPos reads the
    // new value. At 0 it stays put, yet the commands and the sound still go out.
    m_iPos = std::max(0, m_iPos - 1);
    SendUp(UICMD_BAR_UP);
    OnChange();
    CalcRect();
    UISound(EUISoundRequest::Play, SNameID("SND_I_SCROLL"));
}

void CScrollBar::OnScrollDown() {
    // The outer max holds the result at 0 even if the maximum is negative.
    m_iPos = std::max(0, std::min(m_iPos + 1, m_iMax));
    SendUp(UICMD_BAR_DOWN);
    OnChange();
    CalcRect();
    UISound(EUISoundRequest::Play, SNameID("SND_I_SCROLL"));
}

void CScrollBar::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CGroupControl::OnCommand(code, param);
    switch (code) {
    case UICMD_BAR_UP: OnScrollUp(); break;
    case UICMD_BAR_DOWN: OnScrollDown(); break;
    case UICMD_BAR_CHANGE: OnChange(); break;
    default: break;
    }
    XCATCH("CScrollBar::OnCommand()")
}

void CScrollBar::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    IInput* input = OwnerInput(this);
    if (!input || !m_pOwner) return;
    const POINT m = m_pOwner->GetMousePos();
    if (input->IsKeyPressed(UI_KEY_LBUTTON)) {
        if (UIPointInRect(m_UpRect, m.x, m.y)) OnCommand(UICMD_BAR_UP, 0);
        if (UIPointInRect(m_DownRect, m.x, m.y)) OnCommand(UICMD_BAR_DOWN, 0);
    }
    // Once set, m_bDragging holds until the mouse button is up, so the cursor may leave the
    // slider's rectangle without ending the drag.
    if (UIPointInRect(m_SliderRect, m.x, m.y) && input->IsKeyDown(UI_KEY_LBUTTON)) m_bDragging = true;
    if (m_bDragging) {
        if (!input->IsKeyDown(UI_KEY_LBUTTON)) {
            m_bDragging = false;
        } else {
            // The position is taken from the cursor's height alone, and the change command is
            // issued on every pass of a drag, moved or not.
            m_iPos = PosUnderCursor(m.y);
            OnChange();
        }
    }
    // Brings the slider to the position this pass has left, including after a drag.
    CalcRect();
    XCATCH("CScrollBar::ProcessMessages()")
}

void CScrollBar::Render() {
    XTRY
    CGroupControl::Render();
    XCATCH("CScrollBar::Render()")
}

// ---- CListUI ----

CListUI::CListUI() { m_Name.SetText("CListUI"); }

CListUI::~CListUI() = default;  // the items are children: the group deletes them

void CListUI::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(rect, owner);
    m_ListRect = rect;
    const int h = rect.bottom - rect.top, w = rect.right - rect.left;
    // With height 300, item height 38 and gap 7, the pitch is 45 and 6 rows fit. The gap then
    // becomes (300 - 228) / 6 = 12, so 6 rows of 50 fill the list exactly.
    const int row = m_iItemHeight + m_iGap;
    m_iVisible = row > 0 ? std::max(0, h / row) : 0;
    // The spare height is spread over the rows; a list lower than one row has none.
    if (m_iVisible > 0) m_iGap = (h - m_iVisible * m_iItemHeight) / m_iVisible;
    m_pFrame = new CFrameUI();
    // The frame's and the bar's rectangles are relative to the list, as adding a child moves it by
    // the group's origin.
    m_pFrame->Init(RECT{0, 0, w, h}, nullptr);
    // The base AddControl is named on purpose: the list's own override would take the frame and
    // the bar for items.
    CGroupControl::AddControl(m_pFrame);
    m_pScrollBar = new CScrollBar();
    m_pScrollBar->Init(RECT{w - 60, 10, w - 10, h - 10}, owner, static_cast<std::int32_t>(UICMD_LIST_SCROLLED));
    CGroupControl::AddControl(m_pScrollBar);
    // The bar stays hidden until RefreshControls finds more items than visible rows.
    m_pScrollBar->Hide();
    XCATCH("CListUI::Init()")
}

// Gives null when the array has no element at the index, so callers with an unchecked index have
// to test the result.
IControl* CListUI::GetItem(int index) const {
    const IControl* const* item = m_Items.ElementAt(index);
    return item ? *const_cast<IControl**>(item) : nullptr;
}

// Appends an item and hands it to the group, which owns it from then on. Null and an item already
// in the group are ignored.
void CListUI::AddControl(IControl* item) {
    XTRY
    if (!item || Contains(item)) return;
    const int w = m_ListRect.right - m_ListRect.left;
    m_iItemWidth = w - 20;
    const int k = (m_iItemHeight + m_iGap) * m_Items.GetCount();
    // A provisional place. For a row that is shown, RefreshControls replaces top, bottom and
    // right, and only the left edge set here remains.
    item->SetRect(RECT{10, -k, w - 10, m_iItemHeight - k});
    CGroupControl::AddControl(item);
    m_Items.Add(item);
    const int count = m_Items.GetCount();
    if (count == 1) m_iSelected = 0;
    if (count > m_iVisible) item->Hide();
    if (m_pScrollBar) m_pScrollBar->SetMax(count - 1);
    // -1 means no first row yet, and RefreshControls places no rows while it holds.
    if (m_iFirst == -1) m_iFirst = 0;
    RefreshControls();
    XCATCH("CListUI::AddControl()")
}

// Lays out the list from m_iSelected and m_iFirst; call it after changing the selection or the
// items. It moves the window just far enough to hold the selection, then shows and places the rows
// inside it and hides the others.
void CListUI::RefreshControls() {
    XTRY
    const int n = m_iVisible, count = m_Items.GetCount();
    // With 6 visible rows and first row 0, selecting item 7 makes the first row 2, so rows 2 to 7
    // show.
    if (m_iSelected >= m_iFirst + n) m_iFirst = m_iSelected - n + 1;
    // With nothing selected this also turns m_iFirst to -1, and the row layout below is skipped.
    if (m_iSelected < m_iFirst) m_iFirst = m_iSelected;
    const bool scrolls = count > n;
    if (m_pScrollBar) {
        if (scrolls) m_pScrollBar->Show();
        else m_pScrollBar->Hide();
    }
    if (count > 0 && m_iFirst != -1) {
        // m_ListRect keeps the rectangle passed to Init, hence the parent's top is added. Half a
        // gap leads the first row: with height 38 and gap 12, rows start 6, 56 and 106 below the
        // list's top.
        int y = m_iGap / 2 + m_ListRect.top + (m_pParent ? m_pParent->m_Rect.top : 0);
        const int right = (scrolls && m_pScrollBar) ? m_pScrollBar->m_Rect.left - 10 : m_Rect.right - 10;
        for (int i = 0; i < count; ++i) {
            IControl* item = m_Items[i];
            if (i < m_iFirst || i > m_iFirst + n - 1) {
                item->Hide();
                continue;
            }
            item->Show();
            RECT r = item->GetRect();
            r.top = y;
            r.bottom = y + m_iItemHeight;
            r.right = right;
            item->SetRect(r);
            y += m_iItemHeight + m_iGap;
        }
    }
    // Cleared first, so that a selection which is absent or hidden leaves an empty rectangle and
    // Render draws no highlight.
    m_SelectionRect = RECT{0, 0, 0, 0};
    if (m_iSelected >= 0 && m_iSelected < count && m_Items[m_iSelected]->m_bVisible) {
        m_SelectionRect = m_Items[m_iSelected]->GetRect();
        if (m_pScrollBar && !m_pScrollBar->m_bEnabled) m_SelectionRect.right = m_Rect.right - 5;
    }
    XCATCH("CListUI::RefreshControls()")
}

void CListUI::MoveBarTo(int index) {
    if (!m_pScrollBar) return;
    m_pScrollBar->m_iPos = index;
    m_pScrollBar->m_bRefresh = true;
    m_pScrollBar->CalcRect();
}

void CListUI::Done() {
    XTRY
    Hide();
    m_bEnabled = 0;
    m_Text = "";
    m_Rect = RECT{0, 0, 0, 0};
    Clear();
    XCATCH("CListUI::Done()")
}

void CListUI::Show() {
    XTRY
    CGroupControl::Show();
    // Has to follow the base Show: it hides the rows outside the window and an unneeded bar,
    // whatever that call made visible.
    RefreshControls();
    // ProcessMessages ignores clicks and keys on the list until this is set.
    m_bHoverNotified = 1;
    XCATCH("CListUI::Show()")
}

void CListUI::Render() {
    XTRY
    if (m_bRefreshPending) {
        RefreshControls();
        m_bRefreshPending = false;
    }
    if (!m_bVisible) return;
    const RECT& s = m_SelectionRect;
    // Drawn before the children, so the items lie over the highlight.
    if (s.right > s.left && s.bottom > s.top) UI::DrawRect(true, s, 0x44FFFFFF, m_pOwner);
    CGroupControl::Render();
    XCATCH("CListUI::Render()")
}

void CListUI::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CGroupControl::OnCommand(code, param);
    if (code == UICMD_LIST_SCROLLED && m_pScrollBar) {
        // The bar moves the selection, not the first row; the window follows in RefreshControls.
        m_iSelected = m_pScrollBar->GetPos();
        RefreshControls();
    } else if (code >= UICMD_LIST_ITEM && code < UICMD_LIST_ITEM + static_cast<std::uint32_t>(m_Items.GetCount())) {
        if (m_iSelected != -1) {
            // Code 0xF067 selects item 3. The range test has already bounded the index by the item
            // count.
            m_iSelected = static_cast<int>(code - UICMD_LIST_ITEM);
            RefreshControls();
        }
    }
    XCATCH("CListUI::OnCommand()")
}

void CListUI::ProcessMessages() {
    XTRY
    if (!m_bVisible || !m_bEnabled) return;
    CGroupControl::ProcessMessages();
    const int count = m_Items.GetCount();
    IInput* input = OwnerInput(this);
    if (!m_bHoverNotified || count == 0 || !input || !m_pOwner) return;
    const int n = m_iVisible;
    if (input->IsKeyPressed(UI_KEY_LBUTTON)) {
        const POINT m = m_pOwner->GetMousePos();
        // Only rows in the window are tested, because hidden items keep the rectangle of their
        // last placement.
        for (int i = std::max(0, m_iFirst); i <= m_iFirst + n - 1 && i < count; ++i) {
            if (UIPointInRect(m_Items[i]->GetRect(), m.x, m.y)) {
                m_iSelected = i;
                MoveBarTo(i);
                break;
            }
        }
        RefreshControls();
    }
    if (input->IsKeyPressed(200)) {  // Up
        // Stops at the first item, and with nothing selected it picks that one.
        const int next = m_iSelected <= 0 ? 0 : m_iSelected - 1;
        m_iSelected = next;
        if (m_iFirst > next) --m_iFirst;
        MoveBarTo(next);
        RefreshControls();
    }
    if (input->IsKeyPressed(208)) {  // Down
        // Stops at the last item. With nothing selected the result is -1 and the key does nothing.
        const int next = std::min(m_iSelected == -1 ? -1 : m_iSelected + 1, count - 1);
        if (next != -1) {
            m_iSelected = next;
            // With 6 rows, first row 0 and 10 items, moving to item 6 makes the first row 1. For
            // the last item RefreshControls does the shift.
            if (next - m_iFirst > n - 1 && next < count - 1) ++m_iFirst;
            MoveBarTo(next);
            RefreshControls();
        }
    }
    if (m_pScrollBar && m_pScrollBar->m_bRefresh) {
        m_pScrollBar->m_bRefresh = false;
        RefreshControls();
    }
    XCATCH("CListUI::ProcessMessages()")
}

void CListUI::Clear() {
    XTRY
    for (IControl* item : m_Items) RemoveControl(item);
    // Emptied only after the loop, which walks this array while the group drops each item.
    m_Items.RemoveAll();
    m_Items.Init(16, 8);
    // m_iFirst needs no reset: the next RefreshControls pulls it to the selection.
    m_iSelected = -1;
    // The bar's position follows the selection; an emptied list starts from the top again.
    if (m_pScrollBar) {
        m_pScrollBar->m_iPos = 0;
        m_pScrollBar->SetMax(0);
    }
    XCATCH("CListUI::Clear()")
}

void CListUI::Clear(int index) {
    XTRY
    if (index < 0 || index >= m_Items.GetCount()) return;
    IControl* item = m_Items[index];
    // The pointer is held in a local and leaves the array before the group removes the control, so
    // the array never lists a removed item.
    m_Items.RemoveAt(index);
    RemoveControl(item);
    const int count = m_Items.GetCount();
    // No row beyond the last may stay selected or reachable by the bar.
    if (m_iSelected >= count) m_iSelected = count - 1;
    // The maximum is the last index, held at 0 for an emptied list.
    if (m_pScrollBar) m_pScrollBar->SetMax(std::max(0, count - 1));
    RefreshControls();
    XCATCH("CListUI::Clear()")
}

bool CListUI::IsPointOverItem(int x, int y) const {
    for (int i = 0; i < m_Items.GetCount(); ++i)
        if (UIPointInRect(GetItem(i)->GetRect(), x, y)) return true;
    return false;
}

// ---- CScrollBarButton ----

void CScrollBarButton::Render() {
    XTRY
    if (!m_bVisible || m_iArrowKind < 0 || m_iArrowKind > 2) return;
    // Unchecked draws a filled box, checked only its outline. m_iArrowKind decides just whether
    // anything is drawn.
    UI::DrawRect(!m_bChecked, m_Rect, m_bHovered ? 0xFF00FF00 : 0xFFFFFFFF, m_pOwner);
    XCATCH("CScrollBarButton::Render()")
}

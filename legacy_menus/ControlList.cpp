/*
 * Lays out a row of square items that can show a model, with two arrow buttons, a scroll bar and
 * optional filter buttons that narrow the row down. RecalcArray is the centre of it: it gives
 * places to the items that fit, and disables and hides the others. The first visible item and the
 * scroll bar's position mirror each other, as RecalcArray writes the bar and Render reads it back.
 * ProcessMessages turns clicks into selecting, scrolling and filtering. Init must run before items
 * are added, because it sets their size and the number of places.
 */
#include "legacy_menus/ControlList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"

namespace {
// One drawer shared by all items; while it is null, DrawLegacyModel draws nothing.
LegacyModelDrawer g_pfnDrawModel = nullptr;
// About 0.525, as std::cos takes radians. Render turns an idle ordinary item's model back towards
// this angle.
const float kRestAngle = std::cos(45.0f);
}  // namespace

void SetLegacyModelDrawer(LegacyModelDrawer drawer) { g_pfnDrawModel = drawer; }
LegacyModelDrawer GetLegacyModelDrawer() { return g_pfnDrawModel; }

void DrawLegacyModel(IUI* ui, const SNameID& model, const RECT& rect, float angle) {
    if (g_pfnDrawModel && !model.IsEmpty()) g_pfnDrawModel(ui, model, rect, angle);
}

// ---------------------------------------------------------------------------------------------
// CControlListItem

CControlListItem::CControlListItem() { m_Name.SetText("CControlListItem"); }

// The command is also kept as the item's filter bits, which CControlList::Passes tests and which
// mark a special item in Render.
void CControlListItem::Init(const RECT& rect, const char* caption, int type, std::uint16_t command) {
    CButton::Init(rect, caption, type, command);
    m_iFilterBits = command & 0xFFFF;
    m_ModelId = SNameID();
    m_dwCaptionColour = 0xFFFFFFFF;
    m_iSelected = 0;
    m_iSpare = -1;
    m_fInset = 4.0f;
    m_fSpin = 0;
    m_iDragCounter = 0;
    m_bFlag = true;
    m_pDragGate = nullptr;
    m_fAngle = kRestAngle;
}

// Works out the turning speed, the angle and the inset for this frame, then draws. Back, corners
// and caption use m_SavedRect, the place RecalcArray gave the item, while the model uses m_Rect,
// so the place stays drawn where it was if m_Rect is moved.
void CControlListItem::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    const float dt = UIFrameTime();
    // Whole turns come off by subtraction at 2 pi, so no angle loops for long or drifts.
    constexpr float kTwoPi = 6.2831853f;
    if (!std::isfinite(m_fAngle)) m_fAngle = kRestAngle;
    if (m_fAngle > kTwoPi || m_fAngle < -kTwoPi) m_fAngle -= kTwoPi * std::trunc(m_fAngle / kTwoPi);
    const bool special = m_iFilterBits == LEGACY_ITEM_SPECIAL;
    if (m_iSelected) {
        m_fSpin = std::min(m_fSpin + 0.8f * dt, 1.0f);
    } else if (m_bHovered) {
        m_fSpin += 0.8f * dt;
        // Above 0.5 this outweighs the gain before it, a net loss of 0.8 * dt, so an item that was
        // selected and comes in at 1 slows down towards 0.5.
        if (m_fSpin > 0.5f) m_fSpin -= 1.6f * dt;
    } else {
        // An ordinary item's speed is minus its distance from rest, so it slows as it gets near
        // and stops within 0.1. At an angle of 1.525 the speed is -1, and a dt of 0.02 brings the
        // angle to 1.505. A special item just loses speed and stops at whatever angle it has
        // reached.
        const float d = m_fAngle - kRestAngle;
        if (special) {
            m_fSpin -= 0.2f * dt;
            if (m_fSpin < 0) m_fSpin = 0;
        } else {
            m_fSpin = (std::fabs(d) > 0.1f && std::fabs(d) <= 6.3f) ? -d : 0.0f;
        }
    }
    if (std::fabs(m_fSpin) < 0.01f) m_fSpin = 0;
    // The negative inset lets a dragged model grow up to 30 pixels past its rectangle on each
    // side. Each frame covers 3 * dt of the remaining way: from 4 with dt 0.02 it goes to 4 - 34 *
    // 0.06 = 1.96.
    const float target = m_bDragging ? -30.0f : 4.0f;
    if (m_fInset != target) m_fInset += (target - m_fInset) * dt * 3.0f;
    m_fAngle += dt * m_fSpin;
    const RECT& s = m_SavedRect;
    // A caption colour other than white tints the back: 0xFFFF0000 gives 0x30FF0000.
    const DWORD back = m_dwCaptionColour == 0xFFFFFFFF ? 0x40000000 : ((m_dwCaptionColour & 0xFFFFFF) | 0x30000000);
    g->FillRect(s, back);
    // Once dragged, a special item loses its corner marks at once, an ordinary one when
    // m_iDragCounter reaches m_iDragLimit.
    if (m_iSelected && (!m_bDragging || (!special && m_iDragCounter < m_iDragLimit))) {
        SNameID tex("TEX_INT_UII");
        const RECT tl{s.left + 1, s.top + 1, s.left + 25, s.top + 25};
        const RECT src = LegacySpriteSource(217, 0, tl);
        const RECT tr{s.right - 25, s.top + 1, s.right - 1, s.top + 25};
        const RECT br{s.right - 25, s.bottom - 25, s.right - 1, s.bottom - 1};
        const RECT bl{s.left + 1, s.bottom - 25, s.left + 25, s.bottom - 1};
        g->DrawImage(tex, tl, src, 11);
        g->DrawImage(tex, tr, LegacyMirrorX(src), 11);
        g->DrawImage(tex, br, LegacyMirrorY(LegacyMirrorX(src)), 11);
        g->DrawImage(tex, bl, LegacyMirrorY(src), 11);
    }
    if (special && m_dwTint) g->SetColor(m_dwTint);
    else g->SetAlpha(1.0f);
    const int i = static_cast<int>(m_fInset);
    DrawLegacyModel(m_pOwner, m_ModelId, RECT{m_Rect.left + i, m_Rect.top + i, m_Rect.right - i, m_Rect.bottom - i}, m_fAngle);
    if (m_Caption.GetBuffer() && *m_Caption.GetBuffer())
        g->DrawText(m_Caption.GetBuffer(), s.left + (s.right - s.left) / 2, s.bottom, m_dwCaptionColour);
    RenderToolTip();
    XCATCH("CControlListItem::Render()")
}

// A null gate lets the drag through; a disabled or hidden one refuses it. On refusal the drag
// state is cleared again after the base call, and the list is not told.
void CControlListItem::OnBeginDrag() {
    XTRY
    CControl::OnBeginDrag();
    if (!m_pDragGate || (m_pDragGate->m_bEnabled && m_pDragGate->m_bVisible)) {
        if (auto* list = dynamic_cast<CControl*>(m_pParent)) list->OnBeginDrag();
    } else {
        m_bDragging = 0;
        if (m_pOwner) m_pOwner->m_pDrag = nullptr;
    }
    XCATCH("CControlListItem::OnBeginDrag()")
}

// Ends the drag in the list too, then searches the owner's current page for the first child that
// is visible, has m_bWidgetState1 set and lies under the mouse. The owner gets that child as the
// command's parameter. With no such child, this item becomes the hovered control.
void CControlListItem::OnDragDrop() {
    XTRY
    CControl::OnDragDrop();
    m_iDragCounter = 0;
    if (auto* list = dynamic_cast<CControl*>(m_pParent)) list->OnDragDrop();
    if (!m_pOwner) return;
    auto* pages = dynamic_cast<ILegacyPageOwner*>(m_pOwner);
    IGroupControl* page = pages ? pages->GetCurrentPageGroup() : nullptr;
    if (page) {
        const POINT m = m_pOwner->GetMousePos();
        for (IControl* c : std::vector<IControl*>(page->m_Children)) {
            auto* cc = dynamic_cast<CControl*>(c);
            if (!cc || !cc->m_bVisible || !cc->m_bWidgetState1 || !UIPointInRect(cc->m_Rect, m.x, m.y)) continue;
            m_pOwner->OnCommand(LEGACY_ITEM_DROPPED, reinterpret_cast<UICommandParam>(c));
            // Leaving here gives the drop to a single control and keeps the line after the search
            // from overwriting an m_pHovered set by the handler.
            return;
        }
    }
    m_pOwner->m_pHovered = this;
    XCATCH("CControlListItem::OnDragDrop()")
}

// ---------------------------------------------------------------------------------------------
// CControlList

CControlList::CControlList() { m_Name.SetText("CControlList"); }

// Starts at 3 because Init adds the two arrows and the scroll bar first. The result is a copy, so
// callers can remove children while they walk through it. Its order is the order of display.
std::vector<CControlListItem*> CControlList::Items() const {
    std::vector<CControlListItem*> out;
    for (std::size_t i = 3; i < m_Children.size(); ++i)
        if (auto* item = dynamic_cast<CControlListItem*>(m_Children[i])) out.push_back(item);
    return out;
}

// One shared bit is enough: item bits 6 pass filters 2 and 4 but not 1. Filter 0 lets everything
// through.
bool CControlList::Passes(const CControlListItem* item) const {
    return m_uFilter == 0 || (static_cast<std::uint32_t>(item->m_iFilterBits) & m_uFilter) != 0;
}

void CControlList::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(owner);
    IGraphicInterface* g = owner ? owner->m_pGraphic : nullptr;
    SNameID small("small");
    // Set before TextHeight is read below, so that m_iTextHeight belongs to this font.
    if (g) g->SetFont(small);
    // For a list of 540 x 110 the items are 92 pixels square. The area is 540 - 40 = 500 wide, so
    // 5 places fit, and the gap between them is (500 - 460 - 2) / 4 = 9.
    m_iItemWidth = m_iItemHeight = (rect.bottom - rect.top) - 18;
    SetColors(SControlColors{0, 0, 0xFF35699E, 0xFF194B7F, 0xFF5094C6, 0xFFFFFFFF});
    m_dwWindowColor2 = 0xFFD3D3D3;
    m_iBorder = 1;
    m_iArrowWidth = 16;
    m_iTextHeight = g ? g->TextHeight() : 0;
    m_iFirstVisible = 0;
    m_Rect = rect;
    m_Area = RECT{rect.left + 19, rect.top + 1, rect.right - 21, rect.bottom};
    const int areaWidth = m_Area.right - m_Area.left;
    m_iCapacity = m_iItemWidth > 0 ? areaWidth / m_iItemWidth : 0;
    // Fewer than two places leave no gap to share.
    m_iGap = m_iCapacity >= 2 ? (areaWidth - m_iCapacity * m_iItemWidth - 2) / (m_iCapacity - 1) : 0;
    const int W = rect.right - rect.left;
    m_pLeft = new CMenuButton();
    m_pRight = new CMenuButton();
    for (CMenuButton* b : {m_pLeft, m_pRight}) {
        b->SetSound(SNameID("SND_I_SCROLL"));
        UISound(EUISoundRequest::Load, b->m_ClickSound);
    }
    m_pLeft->Init(RECT{0, 0, 16, 91}, "", 0, static_cast<std::uint16_t>(LEGACY_LIST_LEFT));
    m_pRight->Init(RECT{W - 16, 0, W, 91}, "", 0, static_cast<std::uint16_t>(LEGACY_LIST_RIGHT));
    m_pLeft->SetToolTip("");
    m_pRight->SetToolTip("");
    m_pLeft->SetKind(26);
    m_pRight->SetKind(27);
    // The arrows and the bar have to stay the first three children, since Items() skips exactly
    // those slots.
    CGroupControl::AddControl(m_pLeft);
    CGroupControl::AddControl(m_pRight);
    m_pScroll = new CScrollControl();
    m_pScroll->Init(m_Area, 0, owner);
    CGroupControl::AddControl(m_pScroll);
    m_iFirstVisible = 0;
    XCATCH("CControlList::Init()")
}

void CControlList::SetTexture(const SNameID& key) { CGroupControl::SetTexture(key); }

// Controls that are not items go straight to the group and are not counted. An item takes the
// list's item width and starts disabled and hidden; RecalcArray shows it if it has a place.
void CControlList::AddControl(IControl* control) {
    XTRY
    auto* item = dynamic_cast<CControlListItem*>(control);
    if (!item) {
        if (control) CGroupControl::AddControl(control);
        return;
    }
    const int h = item->m_Rect.bottom - item->m_Rect.top;
    item->m_Rect = RECT{0, 0, m_iItemWidth, h};
    CGroupControl::AddControl(item);
    ++m_iItemCount;
    item->SetEnabled(false);
    item->Hide();
    item->SetTexture(m_TextureKey);
    item->m_iSelected = 0;
    RecalcArray();
    // The bar's position is the number of the first item shown, so 7 items with 5 places give a
    // range of 2.
    if (m_pScroll) m_pScroll->SetRange(m_iItemCount - m_iCapacity);
    // Forced, because the filter is unchanged but the passing items must be counted again with the
    // new one among them.
    if (m_uFilter) SetFilter(m_uFilter, true);
    XCATCH("CControlList::AddControl()")
}

// Puts the item right behind the given control, or at the end if that is not a child. It writes to
// m_Children directly, so it sets position, owner and parent by hand.
void CControlList::InsertControl(IControl* after, CControlListItem* item) {
    XTRY
    if (!item) return;
    const int h = item->m_Rect.bottom - item->m_Rect.top;
    item->m_Rect = RECT{0, 0, m_iItemWidth, h};
    item->Move(m_Rect.left, m_Rect.top);
    item->m_pOwner = m_pOwner;
    item->SetParent(this);
    auto it = std::find(m_Children.begin(), m_Children.end(), after);
    m_Children.insert(it == m_Children.end() ? m_Children.end() : it + 1, item);
    ++m_iItemCount;
    item->SetEnabled(false);
    item->Hide();
    item->SetTexture(m_TextureKey);
    RecalcArray();
    if (m_pScroll) m_pScroll->SetRange(m_iItemCount - m_iCapacity);
    XCATCH("CControlList::InsertControl()")
}

// The hovered pointer is cleared because it may be the removed control. The count drops by one
// whatever is passed, so callers must pass an item of this list.
void CControlList::RemoveControl(IControl* control) {
    XTRY
    CGroupControl::RemoveControl(control);
    if (m_pOwner) m_pOwner->m_pHovered = nullptr;
    --m_iItemCount;
    RecalcArray();
    XCATCH("CControlList::RemoveControl()")
}

// Takes the item out without the group's RemoveControl and hands it, disabled and hidden, to the
// owner's root group. An item not in the list changes nothing. The remaining items keep their
// places until RecalcArray next runs.
void CControlList::SafeRemoveControl(CControlListItem* item) {
    XTRY
    auto it = std::find(m_Children.begin(), m_Children.end(), item);
    if (it == m_Children.end()) return;
    m_Children.erase(it);
    item->SetEnabled(false);
    item->Hide();
    --m_iItemCount;
    if (m_pOwner) {
        m_pOwner->m_pHovered = nullptr;
        if (auto* root = dynamic_cast<IGroupControl*>(m_pOwner->m_pRoot)) root->AddControl(item);
    }
    XCATCH("CControlList::SafeRemoveControl()")
}

// Calls the group's method and not the list's own, so the layout is redone once at the end and not
// per item. The arrows and the scroll bar stay.
void CControlList::RemoveAllControls() {
    XTRY
    for (CControlListItem* item : Items()) CGroupControl::RemoveControl(item);
    // The items are gone: no stale count is left for the next layout.
    m_iItemCount = 0;
    RecalcArray();
    XCATCH("CControlList::RemoveAllControls()")
}

// Gives all items the same filter bit, so the former grouping is lost and they need new bits
// before filters can tell them apart. The layout is not redone here.
void CControlList::RemoveAllFilters() {
    XTRY
    for (int i = 0; i < m_iFilterCount; ++i)
        if (m_pFilters[i]) m_pFilters[i]->Done();
    m_uFilter = 0;
    for (CControlListItem* item : Items()) item->m_iFilterBits = 1;
    std::fill(std::begin(m_pFilters), std::end(m_pFilters), nullptr);
    m_iFilterCount = 0;
    XCATCH("CControlList::RemoveAllFilters()")
}

// With a filter on, this is the number SetFilter last counted.
int CControlList::GetCount() const { return m_uFilter ? m_iFilteredCount : m_iItemCount; }

// n counts passing items and is clamped: with 5 of them, 9 picks the last and -1 the first. Marks
// on filtered-out items are cleared too. If nothing passes, the selection stays as it was.
void CControlList::SelectIndex(int n) {
    std::vector<CControlListItem*> passing;
    for (CControlListItem* item : Items())
        if (Passes(item)) passing.push_back(item);
    if (passing.empty()) return;
    const int m = static_cast<int>(passing.size()) - 1;
    CControlListItem* chosen = passing[static_cast<std::size_t>(std::clamp(n, 0, m))];
    for (CControlListItem* item : Items()) item->m_iSelected = item == chosen ? 1 : 0;
}

// Numbered as in SelectIndex. A selected item that the filter hides gives -1.
int CControlList::GetSelectedIndex() {
    int i = 0;
    for (CControlListItem* item : Items()) {
        if (!Passes(item)) continue;
        if (item->m_iSelected) return i;
        ++i;
    }
    return -1;
}

CControlListItem* CControlList::GetSelectedItem() {
    for (CControlListItem* item : Items())
        if (Passes(item) && item->m_iSelected) return item;
    return nullptr;
}

// Keeps just the pointer and does not make the button a child, which is why ProcessMessages tests
// its rectangle itself. The button's m_iTag is the filter it stands for.
bool CControlList::AddFilterButton(CMenuButton* button) {
    if (!button) return false;
    if (m_iFilterCount >= kMaxFilters) {
        g_Log.Error("CControlList::AddFilterButton: a filter button beyond %d refused", kMaxFilters);
        return false;
    }
    m_pFilters[m_iFilterCount++] = button;
    button->SetSound(SNameID());
    m_bChanged = false;
    return true;
}

// Reading clears the mark, so a filter change is reported once. A recount forced by AddControl
// sets it as well.
bool CControlList::TakeChanged() {
    const bool was = m_bChanged;
    m_bChanged = false;
    return was;
}

// Gives places to passing items from m_iFirstVisible on, up to m_iCapacity of them. It reads the
// item counts and does not take them itself, so they have to be right beforehand.
void CControlList::RecalcArray() {
    XTRY
    const int n = m_uFilter ? m_iFilteredCount : m_iItemCount;
    const RECT& r = m_Rect;
    m_Area = RECT{r.left + m_iArrowWidth + 3, r.top + 1, r.right - m_iArrowWidth - 3, r.bottom - 1};
    // Pulls the row back so that no places stay empty at its end: 7 items, 5 places and a first
    // item of 4 give 2. With 3 items the result is -2, which the next line turns into 0, so the
    // order matters.
    if (n < m_iFirstVisible + m_iCapacity) m_iFirstVisible = n - m_iCapacity;
    if (m_iFirstVisible < 0) m_iFirstVisible = 0;
    int i = 0, p = 0;
    for (CControlListItem* item : Items()) {
        if (!Passes(item)) {
            item->SetEnabled(false);
            item->Hide();
            continue;
        }
        // i numbers the passing items and p the places taken; items before the first visible one
        // raise only i.
        if (i < m_iFirstVisible || p >= m_iCapacity) {
            item->SetEnabled(false);
            item->Hide();
            ++i;
            continue;
        }
        const int x = p * (m_iItemWidth + m_iGap) + m_Area.left + 2;
        item->m_Rect = RECT{x, r.top + 1, x + m_iItemWidth, r.top + 1 + m_iItemHeight};
        item->SetEnabled(true);
        item->m_bVisible = 1;
        item->m_SavedRect = item->m_Rect;
        ++p;
        ++i;
    }
    if (m_pScroll) {
        if (p < n) {
            m_pScroll->SetEnabled(true);
            // The thumb is to the area as the items shown are to all: with an area of 502, 502 * 5
            // / 7 = 358.
            m_pScroll->SetThumbSize(n > 0 ? (m_Area.right - m_Area.left) * p / n : 0);
        } else {
            m_pScroll->SetEnabled(false);
        }
    }
    if (m_pLeft) m_LeftHit = m_pLeft->m_Rect;
    if (m_pRight) m_RightHit = m_pRight->m_Rect;
    if (n > 0) {
        m_bEnabled = 1;
    } else {
        m_bEnabled = 0;
        if (m_pScroll) m_pScroll->ProcessMessages();
    }
    if (m_pScroll) {
        // Render takes m_iFirstVisible back from the bar, so a value not written here would be
        // lost.
        m_pScroll->SetPos(m_iFirstVisible);
        const bool on = m_pScroll->m_bEnabled != 0;
        if (m_pLeft) m_pLeft->SetEnabled(on);
        if (m_pRight) m_pRight->SetEnabled(on);
    }
    SetTexture(SNameID("TEX_INT_UII"));
    XCATCH("CControlList::RecalcArray")
}

// The filter and the new count are set before RecalcArray, which reads both. With force the work
// is repeated for an unchanged filter.
void CControlList::SetFilter(std::uint32_t filter, bool force) {
    XTRY
    if (filter == m_uFilter && !force) return;
    m_uFilter = filter;
    int count = 0;
    bool kept = false;
    for (CControlListItem* item : Items()) {
        if ((static_cast<std::uint32_t>(item->m_iFilterBits) & filter) == 0) continue;
        ++count;
        // Two selected items can meet under a new filter, as OnMouseDown unmarks just the one that
        // passes the current filter. The first keeps its mark.
        if (item->m_iSelected) {
            if (kept) item->m_iSelected = 0;
            kept = true;
        }
    }
    m_iFilteredCount = count;
    if (m_pScroll && count > m_iCapacity) m_pScroll->SetRange(count - m_iCapacity);
    for (int i = 0; i < m_iFilterCount; ++i)
        if (m_pFilters[i]) m_pFilters[i]->m_bActive = static_cast<std::uint32_t>(m_pFilters[i]->m_iTag) == filter;
    RecalcArray();
    if (m_pScroll) m_pScroll->SetPos(m_pScroll->m_iPos);
    m_bChanged = true;
    XCATCH("CControlList::SetFilter")
}

void CControlList::ShowElement(const SNameID& name, bool select) {
    XTRY
    auto matches = [&](CControlListItem* item) {
        return std::strcmp(item->m_ModelId.GetText(), name.GetText()) == 0 ||
               std::strcmp(item->m_Name.GetText(), name.GetText()) == 0;
    };
    CControlListItem* found = nullptr;
    for (CControlListItem* item : Items())
        if (matches(item)) {
            found = item;
            break;
        }
    if (!found) return;
    // With a filter on, the item's own bits become the filter, so the item is sure to pass.
    if (m_uFilter) SetFilter(static_cast<std::uint32_t>(found->m_iFilterBits), false);
    int index = 0;
    for (CControlListItem* item : Items()) {
        if (!Passes(item)) continue;
        if (matches(item)) break;
        ++index;
    }
    // RecalcArray may pull this back: index 6 of 7 items with 5 places gives a first item of 2,
    // and the item shows in the last place.
    m_iFirstVisible = index;
    RecalcArray();
    if (select) {
        SelectIndex(index);
        RecalcArray();
    }
    XCATCH("CControlList::ShowElement()")
}

// Counts visible items, so this is a place in the row and not the number SelectIndex takes: with
// the row scrolled by 2, the leftmost item is 0 here and 2 there.
int CControlList::GetItemIndexAt(int x, int y) {
    int i = 0;
    for (CControlListItem* item : Items()) {
        if (!item->m_bVisible) continue;
        if (UIPointInRect(item->m_Rect, x, y)) return i;
        ++i;
    }
    return -1;
}

CControlListItem* CControlList::GetItemAt(int x, int y) {
    for (CControlListItem* item : Items())
        if (item->m_bVisible && UIPointInRect(item->m_Rect, x, y)) return item;
    return nullptr;
}

// The argument reaches the two arrows alone; the filter buttons and the list are switched on
// either way.
void CControlList::SetEnabled(bool enabled) {
    if (m_pLeft) m_pLeft->SetEnabled(enabled);
    if (m_pRight) m_pRight->SetEnabled(enabled);
    for (int i = 0; i < m_iFilterCount; ++i)
        if (m_pFilters[i]) m_pFilters[i]->SetEnabled(true);
    m_bEnabled = 1;
}

void CControlList::Show() {
    XTRY
    m_bVisible = 1;
    for (IControl* c : {static_cast<IControl*>(m_pLeft), static_cast<IControl*>(m_pRight), static_cast<IControl*>(m_pScroll)})
        if (c) c->Show();
    for (CControlListItem* item : Items()) {
        if (!item->m_bEnabled) break;
        item->Show();
    }
    RecalcArray();
    XCATCH("CControlList::Show()")
}

void CControlList::OnMouseOver() {
    m_bHovered = 1;
    m_fHoverTime += UIFrameTime();
}

void CControlList::OnMouseLeave() {
    m_bHovered = 0;
    m_fHoverTime = 0;
    m_bToolTipShown = 0;
}

// A click beside the items leaves the selection alone. The old item is looked up before the new
// one is marked, else GetSelectedItem could return the new one.
void CControlList::OnMouseDown() {
    if (!m_pOwner) return;
    const POINT m = m_pOwner->GetMousePos();
    CControlListItem* hit = nullptr;
    for (CControlListItem* item : Items())
        if (item->m_bVisible && UIPointInRect(item->m_Rect, m.x, m.y)) hit = item;
    if (hit) m_pOwner->m_pHovered = hit;
    CControlListItem* old = GetSelectedItem();
    if (hit && hit != old) {
        hit->m_iSelected = 1;
        if (old) old->m_iSelected = 0;
        UISound(EUISoundRequest::Play, SNameID("SND_I_SELECT"));
    }
}

void CControlList::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (m_pParent) m_pParent->OnCommand(code, param);
    else if (m_pOwner) m_pOwner->OnCommand(code, param);
    XCATCH("CControlList::OnCommand()")
}

// Called by the item when its drag begins. While m_pDragItem is set, ProcessMessages tracks no
// hovering and waits for the button's release to end the drag.
void CControlList::OnBeginDrag() {
    m_bDragging = 1;
    m_pDragItem = m_pOwner ? m_pOwner->m_pHovered : nullptr;
}

void CControlList::OnDragDrop() {
    m_bDragging = 0;
    m_pDragItem = nullptr;
}

// Needs no bounds of its own: with 7 items and 5 places, a step from 2 to 3 is set back to 2 by
// RecalcArray.
void CControlList::OnScrollRight() {
    ++m_iFirstVisible;
    RecalcArray();
}

void CControlList::OnScrollLeft() {
    --m_iFirstVisible;
    RecalcArray();
}

void CControlList::ProcessMessages() {
    XTRY
    if (!m_pOwner) return;
    IInput* in = m_pOwner->m_pInput;
    const POINT m = m_pOwner->GetMousePos();
    const bool released = in && in->IsKeyReleased(UI_KEY_LBUTTON);
    const bool pressed = in && in->IsKeyPressed(UI_KEY_LBUTTON);
    if (released && m_pDragItem) OnDragDrop();
    CGroupControl::ProcessMessages();
    if (m_iItemCount != 0) {
        SetEnabled(true);
    } else {
        SetEnabled(false);
        if (m_pScroll) m_pScroll->ProcessMessages();
    }
    const bool inside = UIPointInRect(m_Rect, m.x, m.y);
    // Hovering is tracked only if the parent's name contains this text, so renaming that parent
    // turns it off.
    if (!m_pDragItem && m_pOwner->m_pHovered && m_pParent && std::strstr(m_pParent->m_Name.GetText(), "CControlList")) {
        if (inside) OnMouseOver();
        else OnMouseLeave();
    }
    if (released && m_bVisible && inside) OnMouseLClick();
    if (pressed && m_bVisible) {
        if (inside) OnMouseDown();
        // The stored rectangles count even while the arrows are disabled; when all items fit,
        // RecalcArray sets the first item back to 0.
        if (UIPointInRect(m_LeftHit, m.x, m.y)) OnScrollLeft();
        if (UIPointInRect(m_RightHit, m.x, m.y)) OnScrollRight();
        for (int i = 0; i < m_iFilterCount; ++i) {
            CMenuButton* f = m_pFilters[i];
            if (!f || !f->m_bVisible || !UIPointInRect(f->m_Rect, m.x, m.y)) continue;
            // Tested before SetFilter changes m_uFilter, so the sound marks a real change.
            if (static_cast<std::uint32_t>(f->m_iTag) != m_uFilter)
                UISound(EUISoundRequest::Play, SNameID("SND_I_FOLDER_MIN"));
            SetFilter(static_cast<std::uint32_t>(f->m_iTag), false);
        }
    }
    if (m_pScroll) {
        // SetEnabled above may have turned the arrows on; here they follow the scroll bar again.
        const bool on = m_pScroll->m_bEnabled != 0;
        if (m_pLeft) m_pLeft->SetEnabled(on);
        if (m_pRight) m_pRight->SetEnabled(on);
    }
    XCATCH("CControlList::ProcessMessages")
}

void CControlList::Render() {
    XTRY
    if (!m_bVisible) return;
    if (m_pScroll) {
        // The bar leads here: moving it changes the first item, and the places are laid out anew
        // when it reports a change.
        m_iFirstVisible = m_pScroll->GetPos();
        if (m_pScroll->TakeChanged()) RecalcArray();
    }
    CGroupControl::Render();
    RenderBorder();
    RenderToolTip();
    XCATCH("CControlList::Render()")
}

// The lower line runs along the scroll bar's top, S, so the frame leaves the bar out. The 19 pixel
// strips at the sides match the 16 + 3 that RecalcArray keeps free for the arrows.
void CControlList::RenderBorder() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_pScroll) return;
    const RECT& a = m_Area;
    const RECT& r = m_Rect;
    const int S = m_pScroll->m_Rect.top;
    const int w = (m_bWidgetState1 || m_bWidgetState2) ? 2 : 1;
    const DWORD line = m_bWidgetState1 ? 0xFFBCFFA4 : 0xFFFFFFFF;
    g->FillRect(RECT{r.left, r.top, r.left + 19, a.bottom + 1}, 0x26FFFFFF);
    g->FillRect(RECT{a.right, r.top, a.right + 19, a.bottom + 1}, 0x26FFFFFF);
    g->FillRect(RECT{a.left, r.top, a.right, r.top + w}, line);
    g->FillRect(RECT{a.left, S - w + 1, a.right - w, S + 1}, line);
    g->FillRect(RECT{a.left, a.top, a.left + w, S + w - 1}, line);
    g->FillRect(RECT{a.right - w, a.top, a.right, S}, line);
    XCATCH("CControlList::RenderBorder()")
}

// The second fill is smaller by m_iBorder on each side, so that much of the border colour remains
// all round.
void CControlList::RenderBackground() {
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g) return;
    g->FillRect(m_Rect, m_dwBorderColor);
    const RECT in{m_Rect.left + m_iBorder, m_Rect.top + m_iBorder, m_Rect.right - m_iBorder, m_Rect.bottom - m_iBorder};
    g->FillRect(in, m_dwWindowColor2);
}

/*
 * Draws the rows of several lists and runs a records list whose first line is a fixed header. Each
 * row type paints itself inside m_Rect, which its list sets, and hands commands to its parent.
 * Rows that choose a font of their own switch back to the small one when done, because fonts are
 * shared through the graphic interface and the opponent row draws with whatever is current. In the
 * records list, input changes m_iSelected and m_iFirst, and RefreshControls then corrects them,
 * places the rows and finds the selection rect.
 */
#include "ui/widgets/ListItems.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/widgets/UIHelpers.h"

namespace {

IGraphicInterface* ItemGraphic(IControl* c) { return c->m_pOwner ? c->m_pOwner->m_pGraphic : nullptr; }
const char* ItemText(const CXAnsiString& s) { return s.GetBuffer() ? s.GetBuffer() : ""; }

// Does not check g, so callers must have done so; the Render methods here return early without a
// graphic interface.
void ItemFont(IGraphicInterface* g, const char* name) {
    SNameID font(name);
    g->SetFont(font);
}

// Commands of an item go to its list; an item outside any list keeps them.
void PassToParent(IControl* c, std::uint32_t code, UICommandParam param) {
    if (c->m_pParent) c->m_pParent->OnCommand(code, param);
}

}  // namespace

// ---- CEnemyListItem ----

CEnemyListItem::CEnemyListItem() {
    m_Name.SetText("CEnemyListItem");
    m_dwTextColor = 0xFFFFD400;
}

void CEnemyListItem::Init(const RECT& rect) {
    XTRY
    m_Rect = rect;
    CalcRect();
    XCATCH("CEnemyListItem::Init()")
}

// Cuts a square of the row's height off each end and leaves the middle for text. A row 300 by 30
// gives the clan icon 0 to 30, the text 30 to 270 and the stars 270 to 300.
void CEnemyListItem::CalcRect() {
    const RECT& r = m_Rect;
    const int h = r.bottom - r.top;
    m_ClanRect = RECT{r.left, r.top, r.left + h, r.bottom};
    m_TextRect = RECT{r.left + h, r.top, r.right - h, r.bottom};
    m_StarRect = RECT{r.right - h, r.top, r.right, r.bottom};
}

void CEnemyListItem::Render() {
    XTRY
    IGraphicInterface* g = ItemGraphic(this);
    if (!m_bVisible || !g) return;
    // Worked out again at each draw, because m_Rect may have been changed since Init.
    CalcRect();
    DrawClan();
    DrawStars();
    const int h = g->TextHeight();
    const int y = m_TextRect.top + (m_TextRect.bottom - m_TextRect.top - h) / 2;
    g->DrawText(ItemText(m_Caption), m_TextRect.left, y, m_dwTextColor);
    const int w = g->TextWidth(ItemText(m_TimeText));
    // The time ends 38 pixels before the right edge, a fixed distance that does not follow the row
    // height. In a row 30 high that leaves 8 pixels before the star square.
    g->DrawText(ItemText(m_TimeText), m_Rect.right - w - 38, y, m_dwTextColor);
    XCATCH("CEnemyListItem::Render()")
}

void CEnemyListItem::DrawClan() {
    XTRY
    IGraphicInterface* g = ItemGraphic(this);
    if (!g || m_ClanIcon.iID == -1 || m_ClanIcon.IsEmpty()) return;
    const int w = m_ClanRect.right - m_ClanRect.left, h = m_ClanRect.bottom - m_ClanRect.top;
    int side, left, top;
    if (w > h) {
        side = h, left = m_ClanRect.left + (w - h) / 2, top = m_ClanRect.top;
    } else {
        side = w, left = m_ClanRect.left, top = m_ClanRect.top + (h - w) / 2;
    }
    const int sw = m_IconSource.right - m_IconSource.left, sh = m_IconSource.bottom - m_IconSource.top;
    // The icon is centred at its own size, not scaled: one of 22 by 17 in a square of 30 starts 4
    // pixels in and 6 down.
    const int x = left + (side - sw) / 2, y = top + (side - sh) / 2;
    const RECT icon{x, y, x + sw, y + sh};
    g->DrawImage(m_ClanIcon, icon, UI::SpriteWindow(m_IconSource.left, m_IconSource.top, icon), 24);
    XCATCH("CEnemyListItem::DrawClan()")
}

void CEnemyListItem::DrawStars() {
    XTRY
    IGraphicInterface* g = ItemGraphic(this);
    if (!g) return;
    SNameID sheet("TEX_MENU_ELEMENTS");
    // Each further star moves the first one 3 pixels right while the row grows 6 to the left, so
    // the middle stays put. In a square of 30, one star covers 8 to 28 and three cover 2 to 34,
    // both centred on 18. With no stars the loop draws nothing.
    const int x0 = m_StarRect.left + (m_StarRect.right - m_StarRect.left - 20) / 2 + 3 * m_iStars;
    const int y = m_StarRect.top + (m_StarRect.bottom - m_StarRect.top - 20) / 2;
    // Each later star lies 6 pixels left of the one before, over it.
    for (int i = 0; i < m_iStars; ++i) {
        const int x = x0 - 6 * i;
        const RECT star{x, y, x + 20, y + 20};
        g->DrawImage(sheet, star, UI::SpriteWindow(93, 78, star), 24);
    }
    XCATCH("CEnemyListItem::DrawStars()")
}

void CEnemyListItem::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    PassToParent(this, code, param);
    XCATCH("CEnemyListItem::OnCommand()")
}

void CEnemyListItem::ProcessMessages() {
    XTRY
    CControl::ProcessMessages();
    XCATCH("CEnemyListItem::ProcessMessages()")
}

// ---- CPlayerListItem ----

CPlayerListItem::CPlayerListItem() { m_Name.SetText("CPlayerListItem"); }

void CPlayerListItem::Init(const RECT& rect) { m_Rect = rect; }

void CPlayerListItem::Render() {
    XTRY
    IGraphicInterface* g = ItemGraphic(this);
    if (!m_bVisible || !g) return;
    g->SetFont(m_FontKey);
    UI::DrawText(m_Rect, ItemText(m_Text), 0, m_pOwner, 0xFFFFFFFF, nullptr, true);
    ItemFont(g, "small");
    XCATCH("CPlayerListItem::Render()")
}

void CPlayerListItem::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    PassToParent(this, code, param);
    XCATCH("CPlayerListItem::OnCommand()")
}

void CPlayerListItem::ProcessMessages() {
    XTRY
    CControl::ProcessMessages();
    XCATCH("CPlayerListItem::ProcessMessages()")
}

// ---- CPlayerListItem2 ----

CPlayerListItem2::CPlayerListItem2() { m_Name.SetText("CPlayerListItem2"); }

// Null is accepted for any of the three and leaves that column blank.
void CPlayerListItem2::SetTexts(const char* name, const char* configuration, const char* state) {
    m_Text = name ? name : "";
    m_Text2 = configuration ? configuration : "";
    m_Text3 = state ? state : "";
}

void CPlayerListItem2::Render() {
    XTRY
    IGraphicInterface* g = ItemGraphic(this);
    if (!m_bVisible || !g) return;
    g->SetFont(m_FontKey);
    const RECT& r = m_Rect;
    // Floor keeps the rounding downwards in rows lower than the icon: a height of 25 gives -3,
    // where integer division would give -2.
    const int y = r.top + static_cast<int>(std::floor(((r.bottom - r.top) - 30) / 2.0));
    g->SetAlpha(1.0f);
    SNameID icons("TEX_MENU_CLAN_ICONS");
    g->DrawImage(icons, RECT{r.left, y, r.left + 30, y + 30}, RECT{0, 0, 29, 30}, 19);
    const double w = r.right - r.left;
    struct SColumn {
        const CXAnsiString* text;
        double a, c;
    };
    // Start and width as fractions of the row. A row 300 wide has columns at 30 to 150, 150 to 240
    // and 240 to 300. The icon's 30 pixels fit before the first column only from that width on.
    const SColumn columns[3] = {{&m_Text, 0.1, 0.4}, {&m_Text2, 0.5, 0.3}, {&m_Text3, 0.8, 0.2}};
    for (const SColumn& col : columns) {
        const double L = std::trunc(r.left + col.a * w);
        const RECT cell{static_cast<int>(L), r.top, static_cast<int>(std::trunc(L + col.c * w)), r.bottom};
        UI::DrawText(cell, ItemText(*col.text), 1, m_pOwner, 0xFFFFFFFF, nullptr, true);
    }
    ItemFont(g, "small");
    XCATCH("CPlayerListItem2::Render()")
}

// ---- CRecordListItem ----

CRecordListItem::CRecordListItem() {
    m_Name.SetText("CRecordListItem");
    m_dwTextColor = 0xFFFFFFFF;
}

// Sets the colour back to white, so a row with a colour of its own must get it after Init.
void CRecordListItem::Init(const RECT& rect) {
    m_Rect = rect;
    m_dwTextColor = 0xFFFFFFFF;
}

void CRecordListItem::Render() {
    XTRY
    IGraphicInterface* g = ItemGraphic(this);
    if (!m_bVisible || !g) return;
    g->SetFont(m_FontKey);
    const RECT& r = m_Rect;
    char place[16] = ">";
    // Places count from 1 and print as "3."; zero or less keeps the ">" marker.
    if (m_iPlace >= 1) std::snprintf(place, sizeof(place), "%d.", m_iPlace);
    UI::DrawText(RECT{r.left, r.top, r.left + m_iPlaceWidth, r.bottom}, place, 2, m_pOwner, m_dwTextColor, nullptr, true);
    UI::DrawText(RECT{r.left + m_iPlaceWidth, r.top, r.right, r.bottom}, ItemText(m_NameText), 1, m_pOwner, m_dwTextColor,
                 nullptr, true);
    UI::DrawText(r, ItemText(m_ValueText), 2, m_pOwner, m_dwTextColor, nullptr, true);
    ItemFont(g, "small");
    XCATCH("CRecordListItem::Render()")
}

void CRecordListItem::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    PassToParent(this, code, param);
    XCATCH("CRecordListItem::OnCommand()")
}

void CRecordListItem::ProcessMessages() {
    XTRY
    CControl::ProcessMessages();
    XCATCH("CRecordListItem::ProcessMessages()")
}

// ---- CRecordsListUI ----

CRecordsListUI::CRecordsListUI() { m_Name.SetText("CRecordsListUI"); }

// The base Init must come first, since the steps after it adjust the list's measures. With rows of
// 30 and a gap of 4 the extra space under the header is 17.
void CRecordsListUI::Init(const RECT& rect, IUI* owner) {
    XTRY
    CListUI::Init(rect, owner);
    m_iHeaderGap = (m_iItemHeight + m_iGap) / 2;
    // The header and its half-row gap take the place of two scrolling rows.
    m_iVisible -= 2;
    XCATCH("CRecordsListUI::Init")
}

void CRecordsListUI::AddControl(IControl* item) {
    XTRY
    CListUI::AddControl(item);
    XCATCH("CRecordsListUI::AddControl")
}

// Here m_iVisible counts the header too, so n lines mean the header and n - 1 scrolling rows.
// First the scroll position is corrected to keep the selection in view, then rows are placed or
// hidden, and last the selection rect is taken from the row's new place.
void CRecordsListUI::RefreshControls() {
    XTRY
    const int n = m_iVisible, count = m_Items.GetCount();
    if (m_iFirst == 0) m_iFirst = 1;  // line 0 is the header and never scrolls
    // With n = 5 and m_iFirst = 1, rows 1 to 4 are on screen. Selecting row 5 sets m_iFirst to 2,
    // which shows rows 2 to 5.
    if (m_iSelected >= m_iFirst + n - 1) m_iFirst = m_iSelected - n + 2;
    // A selected header needs no scrolling: the header is always shown.
    if (m_iSelected >= 1 && m_iSelected < m_iFirst) m_iFirst = m_iSelected;
    const bool scrolls = count > n;
    if (m_pScrollBar) {
        if (scrolls) m_pScrollBar->Show();
        else m_pScrollBar->Hide();
    }
    if (count > 0 && m_iFirst != -1) {
        int y = m_ListRect.top + m_iGap + (m_pParent ? m_pParent->m_Rect.top : 0);
        int j = 0;
        // Rows end 10 pixels before the scroll bar when it is needed, otherwise 10 before the
        // list's own edge.
        const int right = (scrolls && m_pScrollBar) ? m_pScrollBar->m_Rect.left - 10 : m_Rect.right - 10;
        for (int i = 0; i < count; ++i) {
            IControl* item = m_Items[i];
            if (!item) continue;
            XTRY
            if (i == 0 || (i >= m_iFirst && j < n)) {
                item->Show();
                RECT r = item->GetRect();
                r.top = y;
                r.bottom = y + m_iItemHeight;
                r.right = right;
                item->SetRect(r);
                y += m_iItemHeight + m_iGap;
                if (i == 0) y += m_iHeaderGap;
                ++j;
            } else {
                item->Hide();
            }
            XCATCH("2")
        }
    }
    // Stays empty when nothing is selected or the selected row is scrolled out, so no old
    // highlight is left behind.
    m_SelectionRect = RECT{0, 0, 0, 0};
    if (m_iSelected >= 0 && m_iSelected < count && m_Items[m_iSelected] && m_Items[m_iSelected]->m_bVisible) {
        m_SelectionRect = m_Items[m_iSelected]->GetRect();
        if (m_pScrollBar && !m_pScrollBar->m_bEnabled) m_SelectionRect.right = m_Rect.right - 5;
    }
    XCATCH("CRecordsListUI::RefreshControls()")
}

// Raising m_bRefresh makes the last block of ProcessMessages lay the rows out again in the same
// pass.
void CRecordsListUI::MoveBarTo(int index) {
    if (!m_pScrollBar) return;
    m_pScrollBar->m_iPos = index;
    m_pScrollBar->m_bRefresh = true;
    m_pScrollBar->CalcRect();
}

void CRecordsListUI::ProcessMessages() {
    XTRY
    if (!m_bVisible || !m_bEnabled) return;
    // Calls the group's version directly, so none of CListUI's own message handling runs; clicks
    // and arrow keys are dealt with below.
    CGroupControl::ProcessMessages();
    const int count = m_Items.GetCount();
    IInput* input = m_pOwner ? m_pOwner->m_pInput : nullptr;
    if (!m_bHoverNotified || count == 0 || !input || !m_pOwner) return;
    const int n = m_iVisible;
    int a = -1;
    if (input->IsKeyPressed(UI_KEY_LBUTTON)) {
        const POINT m = m_pOwner->GetMousePos();
        for (int i = 0; i < m_iFirst + n && i < count; ++i) {
            if (i >= 1 && i < m_iFirst) continue;  // lines scrolled away under the header
            if (m_Items[i] && UIPointInRect(m_Items[i]->GetRect(), m.x, m.y)) {
                m_iSelected = i;
                MoveBarTo(i);
                break;
            }
        }
        RefreshControls();
    }
    if (input->IsKeyPressed(200)) {  // Up
        // With nothing selected, -1 becomes -2 and is raised to 0, so Up selects the header.
        // Moving from row 1 to 0 also takes m_iFirst to 0, which RefreshControls sets back to 1.
        a = m_iSelected - 1;
        if (a < 0) a = 0;
        m_iSelected = a;
        if (m_iFirst > a) --m_iFirst;
        MoveBarTo(a);
        RefreshControls();
    }
    if (input->IsKeyPressed(208)) {  // Down
        // Down needs a selection to start from and stops at the last row; with none, a stays -1
        // and only the layout is refreshed.
        if (m_iSelected != -1) a = std::min(m_iSelected + 1, count - 1);
        if (a != -1) {
            m_iSelected = a;
            // Often RefreshControls does the scrolling instead: going from row 4 to 5 with n = 5
            // and m_iFirst = 1 gives 4 > 4, which is false, and the refresh then moves m_iFirst to
            // 2.
            if (a - m_iFirst > n - 1 && a < count - 1) ++m_iFirst;
            MoveBarTo(a);
        }
        RefreshControls();
    }
    if (m_pScrollBar && m_pScrollBar->m_bRefresh) {
        // Cleared before the refresh, so one request leads to one layout and not to one in every
        // pass.
        m_pScrollBar->m_bRefresh = false;
        RefreshControls();
    }
    XCATCH("CRecordsListUI::ProcessMessages()")
}

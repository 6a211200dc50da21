/*
 * Implements two list widgets: a single-column list with a fixed capacity and a grid with a fixed
 * number of cells. Init empties the content, so strings are added after it. In both, m_iFirst is
 * the row at the top of the view; Render draws from there, and a click is turned back into a row
 * with the same line height. Up and Down keys reach the same virtual scroll handlers that a scroll
 * box would use. Scrolling the list moves its selection, while scrolling the grid moves the view
 * alone.
 */
#include "ui/toolkit/ListControls.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"

namespace {

// The line height of the control's font, never below one pixel (layouts divide by it).
int LineHeight(const CControl& c) {
    IGraphicInterface* g = OwnerGraphic(c);
    // Without graphics a height of 1 keeps the row divisions valid.
    if (!g) return 1;
    SNameID font = c.m_FontKey;
    // The font must be selected before the height is measured. It also stays selected afterwards,
    // and the Render methods below rely on that, as they set no font themselves.
    g->SetFont(font);
    return std::max(1, g->TextHeight());
}

// Each Up or Down key event of the frame scrolls the control once.
void ScrollByKeys(CControl& c) {
    IInput* in = c.m_pOwner ? c.m_pOwner->m_pInput : nullptr;
    // Owner, input and event buffer may each be absent; the control then simply does not scroll.
    SInputKeyEvents* events = in ? in->GetKeyEvents() : nullptr;
    if (!events) return;
    // The count is trusted only up to the buffer's room.
    const int n = std::clamp(events->iCount, 0, INPUT_MAX_EVENTS);
    for (int i = 0; i < n; ++i) {
        const SInputKeyEvent& e = events->aEvents[i];
        // Releases are skipped, so a press and its release scroll one step and not two.
        if (e.uKind != 1 || !e.uDown) continue;
        if (e.iCode == 200) c.OnScrollUp();
        else if (e.iCode == 208) c.OnScrollDown();
    }
}

}  // namespace

// ------------------------------------------------------------------------------ CListBox

CListBox::CListBox() { m_Name.SetText("CListBox"); }

void CListBox::Init(const RECT& rect, int capacity, int itemLength) {
    XTRY
    m_Name.SetText("CListBox");
    m_Rect = rect;
    InitDefaults();
    // A bad capacity is logged and clamped rather than refused. Zero or a negative value becomes
    // 0, a list that rejects each string; a value above kMaxCapacity becomes kMaxCapacity.
    if (capacity < 1 || capacity > kMaxCapacity) {
        g_Log.Error("CListBox::Init capacity %d out of range", capacity);
        capacity = std::clamp(capacity, 0, kMaxCapacity);
    }
    m_iCapacity = capacity;
    m_iItemLength = std::max(1, itemLength);
    m_Items.clear();
    // AddString stops at the capacity, so with this room reserved no push_back has to move the
    // items already stored.
    m_Items.reserve(static_cast<size_t>(m_iCapacity));
    m_iFirst = 0;
    // -1 stands for no selection. The first scroll in either direction then selects item 0.
    m_iCurrent = -1;
    m_iBorderKind = 1;
    m_dwBackColor = 0xFFFFFFFF;
    m_dwBorderColor = 0xFF7F7F7F;
    m_dwTextColor = 0xFF000000;
    XCATCH("CListBox::Init")
}

// Returns false and changes nothing when the list is full. A null text is stored as an empty item.
// With an item length of 5, "Sword" is kept as "Swor".
bool CListBox::AddString(const char* text) {
    if (static_cast<int>(m_Items.size()) >= m_iCapacity) {
        g_Log.Error("CListBox::AddString the list is full (%d items)", m_iCapacity);
        return false;
    }
    CXAnsiString item;
    const char* t = text ? text : "";
    for (int i = 0; t[i] && i < m_iItemLength - 1; ++i) item += t[i];  // an item holds its length with the end mark
    m_Items.push_back(item);
    return true;
}

// The view and selection are reset together with the items, since they would otherwise index past
// the end. The capacity stays.
void CListBox::ResetContent() {
    m_Items.clear();
    m_iFirst = 0;
    m_iCurrent = -1;
}

// The pointer belongs to the stored item: use it before the item is changed or cleared. An index
// out of range gives an empty string, never null.
const char* CListBox::GetItemText(int i) const {
    if (i < 0 || i >= GetCount()) return "";
    const char* t = m_Items[static_cast<size_t>(i)].GetBuffer();
    return t ? t : "";
}

int CListBox::ItemHeight() const { return LineHeight(*this); }

// Counts whole rows only: a 100-pixel box with 16-pixel lines has 6. A box lower than one line
// still counts as 1, which keeps the scroll arithmetic meaningful.
int CListBox::VisibleRows() const { return std::max(1, static_cast<int>(m_Rect.bottom - m_Rect.top) / ItemHeight()); }

void CListBox::OnScrollDown() {
    if (m_bLocked) return;
    // Sent before the content is looked at, so the parent hears about a scroll even on an empty
    // list. The count is read afterwards, in case a handler changed the items.
    SetCommand(UICMD_SCROLLDOWN, 0);
    if (GetCount() == 0) return;
    m_iCurrent = std::min(m_iCurrent + 1, GetCount() - 1);
    const int rows = VisibleRows();
    // Moves the view just far enough to keep the selection on its last row. With 6 rows and
    // m_iFirst 0, moving from item 5 to item 6 makes m_iFirst 1.
    if (m_iCurrent >= m_iFirst + rows) m_iFirst = m_iCurrent - rows + 1;
}

void CListBox::OnScrollUp() {
    if (m_bLocked) return;
    SetCommand(UICMD_SCROLLUP, 0);
    if (GetCount() == 0) return;
    m_iCurrent = std::max(m_iCurrent - 1, 0);
    if (m_iCurrent < m_iFirst) m_iFirst = m_iCurrent;
}

void CListBox::ProcessMessages() {
    XTRY
    CControl::ProcessMessages();
    // Not tied to hover or focus: while this method runs, the keys scroll the list unless
    // m_bLocked stops the handlers.
    ScrollByKeys(*this);
    XCATCH("CListBox::ProcessMessages")
}

void CListBox::OnMouseLClick() {
    XTRY
    CControl::OnMouseLClick();
    if (!m_pOwner) return;
    const POINT m = m_pOwner->GetMousePos();
    // Turns the mouse height into an item. With the top at 100, 16-pixel lines and m_iFirst 3, y =
    // 140 gives 40 / 16 = 2, plus 3, so item 5.
    const int item = (m.y - m_Rect.top) / ItemHeight() + m_iFirst;
    // A click below the last item keeps the earlier selection and text.
    if (item >= 0 && item < GetCount()) {
        m_iCurrent = item;
        m_Text = GetItemText(item);
    }
    XCATCH("CListBox::OnMouseLClick")
}

void CListBox::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(*this);
    if (!g || !m_bVisible) return;
    const int h = ItemHeight();
    m_iTextHeight = h;
    g->FillRect(m_Rect, m_dwBackColor);
    const int rows = VisibleRows();
    // With scroll boxes on, text rows give up half a line height at the right edge.
    const int right = m_iColor0 ? m_Rect.right - h / 2 : m_Rect.right;
    for (int r = 0; r < rows; ++r) {
        const int i = m_iFirst + r;
        if (i >= GetCount()) break;
        const int y = m_Rect.top + r * h;
        if (i == m_iCurrent) g->FillRect(RECT{m_Rect.left + 1, y, right - 1, y + h}, m_dwBorderColor);
        g->DrawText(GetItemText(i), m_Rect.left + 2, y, i == m_iCurrent ? 0xFFFFFFFF : m_dwTextColor);
    }
    // Must come before the thumb below, which reads the up and down boxes from m_ScrollBoxes.
    RenderScrollBoxes();
    if (m_iColor0) {
        // The thumb runs between the boxes; a list that fits has it at the top.
        const RECT& up = m_ScrollBoxes[0];
        const RECT& down = m_ScrollBoxes[1];
        const int s = up.bottom - up.top;
        // The distance the thumb can travel: the gap between the boxes less its own height, which
        // equals that of the up box.
        const int track = down.top - up.bottom - s;
        const int extra = GetCount() - rows;
        // Scales the scroll position to that distance. With 20 items, 6 rows and a track of 70,
        // extra is 14, so m_iFirst 7 puts the thumb 35 pixels down and 14 puts it at the end. The
        // tests avoid dividing by zero when everything fits.
        const int pos = (extra > 0 && track > 0) ? track * std::min(m_iFirst, extra) / extra : 0;
        m_ScrollBoxes[2] = RECT{up.left, up.bottom + pos, up.right, up.bottom + pos + s};
        g->FillRect(m_ScrollBoxes[2], 0xFF7F7F7F);
    }
    // Drawn last so that the tip lies over rows and thumb.
    RenderToolTip();
    XCATCH("CListBox::Render")
}

// ----------------------------------------------------------------------------- CListCtrl

CListCtrl::CListCtrl() { m_Name.SetText("CListCtrl"); }

// All state is reset before the size is checked, so a failed Init leaves a grid of 0 by 0 that
// refuses items and draws no cells.
bool CListCtrl::Init(const RECT& rect, int rows, int columns) {
    XTRY
    m_Name.SetText("CListCtrl");
    m_Rect = rect;
    InitDefaults();
    m_iBorderKind = 1;
    m_dwBackColor = 0xFFFFFFFF;
    m_dwBorderColor = 0xFF7F7F7F;
    m_dwTextColor = 0xFF000000;
    m_iSelRow = m_iSelColumn = -1;
    m_SelText = "";
    m_iFirst = 0;
    m_bActive = 0;
    m_Cells.clear();
    m_ColumnWidths.clear();
    m_iRows = m_iColumns = 0;
    m_iDefaultColumnWidth = 0;
    // Dividing kMaxCells avoids the overflow that rows * columns could cause. The earlier tests in
    // the same condition make sure that columns is not zero here.
    if (rows <= 0 || columns <= 0 || columns > kMaxColumns || rows > kMaxCells / columns) {
        g_Log.Error("CListCtrl::Init grid %d x %d out of range", rows, columns);
        return false;
    }
    m_iRows = rows;
    m_iColumns = columns;
    m_Cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    // Integer division: 200 pixels over 3 columns give 66 each, and the 2 left over stay unused at
    // the right.
    m_iDefaultColumnWidth = (m_Rect.right - m_Rect.left) / columns;
    m_ColumnWidths.assign(static_cast<size_t>(columns), m_iDefaultColumnWidth);
    return true;
    XCATCH("CListCtrl::Init")
}

bool CListCtrl::AddItem(int row, int column, const char* text) {
    if (row < 0 || row >= m_iRows || column < 0 || column >= m_iColumns) {
        g_Log.Error("CListCtrl::AddItem() Out of Range");
        return false;
    }
    // Cells are stored row after row. In a grid of 4 columns, row 2, column 1 is cell 2 * 4 + 1 =
    // 9.
    m_Cells[static_cast<size_t>(row) * m_iColumns + column].text = text ? text : "";
    return true;
}

const char* CListCtrl::GetItem(int row, int column) const {
    if (row < 0 || row >= m_iRows || column < 0 || column >= m_iColumns) return "";
    const char* t = m_Cells[static_cast<size_t>(row) * m_iColumns + column].text.GetBuffer();
    return t ? t : "";
}

// Sets one column to a share of the grid's width and splits the rest evenly, overwriting widths
// set before. At 400 pixels and 4 columns, 0.5 gives this column 200 and the others 66 each.
void CListCtrl::SetColumnWidth(int column, float fraction) {
    if (column < 0 || column >= m_iColumns) return;
    const int w = m_Rect.right - m_Rect.left;
    const int mine = static_cast<int>(w * std::clamp(fraction, 0.0f, 1.0f));
    m_ColumnWidths[static_cast<size_t>(column)] = mine;
    if (m_iColumns == 1) return;  // nobody to share the rest with
    const int other = (w - mine) / (m_iColumns - 1);
    for (int c = 0; c < m_iColumns; ++c)
        if (c != column) m_ColumnWidths[static_cast<size_t>(c)] = other;
}

// Clears texts, selection and scroll position; the grid size and column widths stay.
void CListCtrl::ResetContent() {
    for (SCell& cell : m_Cells) cell.text = "";
    m_iSelRow = m_iSelColumn = -1;
    m_SelText = "";
    m_iFirst = 0;
}

int CListCtrl::RowHeight() const { return LineHeight(*this); }

// Gives the x of a column's text, 2 pixels inside the cell, so callers subtract 2 to get the cell
// edge. Passing m_iColumns is allowed and yields the end of the last column, which the click test
// needs.
int CListCtrl::ColumnLeft(int column) const {
    int x = m_Rect.left + 2;
    for (int c = 0; c < column && c < m_iColumns; ++c) x += m_ColumnWidths[static_cast<size_t>(c)];
    return x;
}

void CListCtrl::OnScrollUp() {
    SetCommand(UICMD_SCROLLUP, 0);
    m_iFirst = std::max(0, m_iFirst - 1);
}

void CListCtrl::OnScrollDown() {
    SetCommand(UICMD_SCROLLDOWN, 0);
    // Scrolls until the last row is at the top of the view. The inner max keeps the upper bound
    // from falling below 0 in an empty grid, where clamp would be undefined.
    m_iFirst = std::clamp(m_iFirst + 1, 0, std::max(0, m_iRows - 1));
}

void CListCtrl::OnMouseLeave() {
    // A press elsewhere (not a mere leave) deactivates the grid.
    if (!m_bHoverNotified) m_bActive = 0;
    CControl::OnMouseLeave();
}

void CListCtrl::OnMouseLClick() {
    XTRY
    CControl::OnMouseLClick();
    if (!m_pOwner) return;
    const POINT m = m_pOwner->GetMousePos();
    const int row = (m.y - m_Rect.top) / RowHeight() + m_iFirst;
    int column = -1;
    // Each column covers its left edge but not its right one, so an x on a border belongs to one
    // column, and a column of zero width is never hit.
    for (int c = 0; c < m_iColumns; ++c)
        if (m.x >= ColumnLeft(c) - 2 && m.x < ColumnLeft(c + 1) - 2) column = c;
    if (row >= 0 && row < m_iRows && column >= 0) {
        m_iSelRow = row;
        m_iSelColumn = column;
        m_SelText = GetItem(row, column);
    }
    // Set even when the click hit no cell; it is what lets ProcessMessages scroll the grid by
    // keys.
    m_bActive = 1;
    XCATCH("CListCtrl::OnMouseLClick")
}

void CListCtrl::ProcessMessages() {
    XTRY
    CControl::ProcessMessages();
    if (m_bActive) ScrollByKeys(*this);
    XCATCH("CListCtrl::ProcessMessages")
}

void CListCtrl::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(*this);
    if (!g || !m_bVisible) return;
    const int h = RowHeight();
    m_iTextHeight = h;
    g->FillRect(m_Rect, m_dwBackColor);
    // Needed for the partly visible rows and for texts wider than the grid, which would otherwise
    // spill over its edges.
    g->SetClipRect(m_Rect);
    const int rows = (m_Rect.bottom - m_Rect.top) / h;
    // One row above and one below the view are drawn too; the clip cuts them.
    for (int r = m_iFirst - 1; r <= m_iFirst + rows; ++r) {
        if (r < 0 || r >= m_iRows) continue;
        // Rows above the view get a y above the rectangle: with the top at 100, 16-pixel rows and
        // m_iFirst 3, row 2 lands at 84.
        const int y = m_Rect.top + (r - m_iFirst) * h;
        for (int c = 0; c < m_iColumns; ++c) {
            const int x = ColumnLeft(c);
            if (r == m_iSelRow && c == m_iSelColumn)
                g->FillRect(RECT{x - 2, y, x - 2 + m_ColumnWidths[static_cast<size_t>(c)], y + h}, m_dwBorderColor);
            g->DrawText(GetItem(r, c), x, y, m_dwTextColor);
        }
    }
    // Lifted before the scroll boxes and the tooltip, so that a tip reaching beyond the grid is
    // not cut off.
    g->ResetClipRect();
    RenderScrollBoxes();
    RenderToolTip();
    XCATCH("CListCtrl::Render")
}

/*
 * Keeps a scrolling column of text rows in step with a scroll bar and a single selected index.
 * AddElement creates a row, which is held both as a child of the group and, in list order, in
 * m_Elements; RefreshControls then reads the bar's position, shows the rows inside the window and
 * hides the others. Mouse and key input changes the selection or the bar and ends in
 * RefreshControls, while Render draws whatever it left. Init has to run before rows are added,
 * because AddElement updates the bar that Init creates. The two derived lists hold one data entry
 * per row at the same index, so both sides are added and deleted together.
 */
#include "legacy_menus/ElementLists.h"

#include <algorithm>
#include <cstdio>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/widgets/TextInput.h"

namespace {
// Row placement uses this step and a literal 38 in AddElement, ReInitList and RefreshControls, not
// m_iRowHeight, so a new row height has to be set in all of these places.
constexpr int kRowStep = 45;  // row height + gap
}

CListElement::CListElement() { m_Name.SetText("CListElement"); }

CListElement::~CListElement() {
    // Rows are children: the group's destructor frees them.
    m_Elements.clear();
}

CTextInput* CListElement::GetElement(int index) const {
    return index >= 0 && index < GetElementCount() ? m_Elements[index] : nullptr;
}

void CListElement::Show() {
    CGroupControl::Show();
    RefreshControls();
}

// m_Area is held relative to the parent, so drawing adds this origin to it. Without a parent the
// origin is 0, 0.
POINT CListElement::ParentOrigin() const {
    if (!m_pParent) return POINT{0, 0};
    const RECT r = m_pParent->m_Rect;
    return POINT{r.left, r.top};
}

void CListElement::Init(const RECT& rect, IUI* owner, int barOffset) {
    XTRY
    CGroupControl::Init(owner);
    m_Area = rect;
    m_iRowWidth = rect.right - rect.left;
    // Only whole rows count: an area 254 high gives 5 rows, and the remaining 29 pixels stay free.
    m_iVisibleRows = (rect.bottom - rect.top) / kRowStep;
    m_pScroll = new CScrollControl();
    m_pScroll->Init(RECT{rect.left, rect.top, rect.right + barOffset, rect.bottom}, 1, owner);
    m_pScroll->Move(0, rect.top);
    AddControl(m_pScroll);
    // Enabled only while more rows than fit are held.
    m_pScroll->SetEnabled(false);
    SetTexture(SNameID("TEX_INT_UI1"));
    XCATCH("CListElement::Init()")
}

// The range is the number of rows that do not fit. With 10 rows, 5 visible and an area 254 high,
// the range is 5 and the thumb size 5 * (254 - 74) / 10 = 90. It depends on the current count, so
// it has to run after m_Elements has changed.
void CListElement::SetUpBar() {
    const int n = GetElementCount();
    if (n > m_iVisibleRows) {
        m_pScroll->SetRange(n - m_iVisibleRows);
        m_pScroll->SetThumbSize(m_iVisibleRows * ((m_Area.bottom - m_Area.top) - 74) / n);
        m_pScroll->SetEnabled(true);
    } else {
        m_pScroll->SetEnabled(false);
    }
}

void CListElement::AddElement(const char* first, const char* second) {
    XTRY
    const int n = GetElementCount();
    auto* row = new CTextInput();
    // This height is provisional and runs upwards with n; RefreshControls sets the real top and
    // bottom of each row it shows.
    const int top = m_Area.top + 5 - kRowStep * n;
    row->Init(RECT{m_Area.left + 5, top, m_Area.left + m_iRowWidth - 20, top + 38}, "", 0,
              static_cast<std::uint16_t>(61540 + n));
    row->m_Texts[1] = first ? first : "";
    row->m_Texts[2] = second ? second : "";
    row->m_TextFont = SNameID("small");
    row->m_TitleFont = SNameID("small");
    row->m_bNoHighlight = true;
    AddControl(row);
    m_Elements.push_back(row);
    // The first row selects itself. m_bActive on the row and m_iSelected in the list describe the
    // same choice and have to be set together.
    if (GetElementCount() == 1) {
        row->m_bActive = true;
        m_iSelected = 0;
    }
    if (GetElementCount() > m_iVisibleRows) row->Hide();
    SetUpBar();
    if (m_iFirstVisible == -1) m_iFirstVisible = 1;
    XCATCH("CListElement::AddElement()")
}

// Row i is shown when it lies in m_iFirstVisible .. m_iFirstVisible + m_iVisibleRows - 1, for
// example rows 2 to 5 with first 2 and 4 visible. Shown rows are stacked from the top in steps of
// kRowStep. The bar is the source of the first index, so a caller that scrolls must call SetPos
// first or its change is overwritten here.
void CListElement::RefreshControls() {
    XTRY
    if (!m_pScroll) return;
    m_iFirstVisible = m_pScroll->GetPos();
    if (!m_Elements.empty() && m_iFirstVisible != -1) {
        int y = ParentOrigin().y + m_Area.top + m_iRowGap;
        for (int i = 0; i < GetElementCount(); ++i) {
            CTextInput* row = m_Elements[i];
            if (i < m_iFirstVisible || i > m_iFirstVisible + m_iVisibleRows - 1) {
                row->Hide();
            } else {
                row->Show();
                row->m_Rect.top = y;
                row->m_Rect.bottom = y + 38;
                y += kRowStep;
            }
        }
    }
    // Cleared first, so a selection that is -1 or scrolled out of the window leaves an empty
    // highlight.
    m_Highlight = RECT{0, 0, 0, 0};
    if (CTextInput* sel = GetElement(m_iSelected); sel && sel->m_bVisible) {
        m_Highlight = sel->m_Rect;
        if (!m_pScroll->m_bEnabled) m_Highlight.right += 5;
    }
    XCATCH("CListElement::RefreshControls()")
}

void CListElement::Render() {
    XTRY
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g || !m_bVisible) return;
    // Init and AddElement do not lay the rows out themselves; the flag starts true, so the first
    // draw does it.
    if (m_bRefreshPending) {
        RefreshControls();
        m_bRefreshPending = false;
    }
    const POINT o = ParentOrigin();
    const RECT a{m_Area.left + o.x, m_Area.top + o.y, m_Area.right + o.x, m_Area.bottom + o.y};
    g->FillRect(a, 0x4E000206);
    g->FillRect(RECT{a.left, a.top, a.right, a.top + 1}, 0xFFFFFFFF);
    g->FillRect(RECT{a.left, a.bottom - 1, a.right, a.bottom}, 0xFFFFFFFF);
    g->FillRect(RECT{a.left, a.top, a.left + 1, a.bottom}, 0xFFFFFFFF);
    g->FillRect(RECT{a.right - 1, a.top, a.right, a.bottom}, 0xFFFFFFFF);
    // m_Highlight was copied from a row's m_Rect and takes no origin here, unlike m_Area. It is
    // filled before the group's Render so that the rows are drawn over it.
    g->FillRect(m_Highlight, 0x4E000206);
    CGroupControl::Render();
    XCATCH("CListElement::Render()")
}

void CListElement::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    if (m_Elements.empty() || !m_pOwner || !m_pOwner->m_pInput) return;
    IInput* in = m_pOwner->m_pInput;
    const int n = GetElementCount();
    // Only sets the new row's flag; the caller clears the old one beforehand.
    auto activate = [&](int index) {
        m_Elements[index]->m_bActive = true;
        m_iSelected = index;
    };
    if (in->IsKeyPressed(UI_KEY_LBUTTON)) {
        POINT p{0, 0};
        in->GetCursorPos(&p);
        // m_iFirstVisible may still be -1, hence the clamp before it is used as an index. A click
        // that hits no row keeps the selection.
        for (int i = std::max(m_iFirstVisible, 0); i < n; ++i) {
            CTextInput* row = m_Elements[i];
            if (!row->m_bVisible || !UIPointInRect(row->m_Rect, p.x, p.y)) continue;
            for (CTextInput* r : m_Elements)
                if (r->m_bVisible) r->m_bActive = false;
            activate(i);
            break;
        }
        RefreshControls();
    }
    if (in->IsKeyPressed(LEGACY_KEY_UP)) {
        int candidate = -1;
        for (int i = 0; i < n; ++i)
            if (m_Elements[i]->m_bActive) m_Elements[i]->m_bActive = false, candidate = i - 1;
        // Up on row 0 stays there, and with no active row it selects row 0. If row 3 is active and
        // also first in the window, the candidate is 2 and the window moves up to start at 2.
        if (candidate < 0) candidate = 0;
        activate(candidate);
        if (m_iFirstVisible > candidate) {
            --m_iFirstVisible;
            m_pScroll->SetPos(m_iFirstVisible);
        }
        RefreshControls();
    }
    if (in->IsKeyPressed(LEGACY_KEY_DOWN)) {
        int candidate = -1;
        for (int i = 0; i < n; ++i)
            if (m_Elements[i]->m_bActive) m_Elements[i]->m_bActive = false, candidate = i + 1;
        // Down on the last row stays there: with 4 rows, candidate 4 becomes 3. With no active row
        // the candidate remains -1 and nothing is selected, unlike Up.
        if (candidate > n - 1) candidate = n - 1;
        if (candidate >= 0) {
            activate(candidate);
            // The scroll test adds the first visible index to the candidate, so after an Up each
            // Down scrolls by one row.
            if (m_iFirstVisible + candidate > m_iVisibleRows - 1) {
                ++m_iFirstVisible;
                m_pScroll->SetPos(m_iFirstVisible);
            }
        }
        RefreshControls();
    }
    if (m_pScroll->TakeChanged()) RefreshControls();
    XCATCH("CListElement::ProcessMessages()")
}

void CListElement::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (m_pParent) m_pParent->OnCommand(code, param);
    else if (m_pOwner) m_pOwner->OnCommand(code, param);
    // Runs after the command was passed on, so changes the receiver made to the rows are laid out
    // at once.
    RefreshControls();
    XCATCH("CListElement::OnCommand")
}

// Takes the control out of the group without deleting it; the caller still holds the pointer and
// has to add it again, as ReInitList does.
void CListElement::Unlink(IControl* c) {
    auto it = std::find(m_Children.begin(), m_Children.end(), c);
    if (it != m_Children.end()) m_Children.erase(it);
    if (m_pOwner) m_pOwner->ForgetSubtree(c);
}

// Only the rows are removed. The bar remains a child, so rows can be added again without another
// Init.
void CListElement::Clear() {
    XTRY
    m_iSelected = -1;
    for (CTextInput*& row : m_Elements) {
        if (row) RemoveControl(row);
        row = nullptr;
    }
    m_Elements.clear();
    XCATCH("CListElement::Clear()")
}

// Detaches all the rows and adds the same objects again in the same order. It leaves m_iSelected
// at -1, so a caller that wants to keep the selection must save it before and restore it
// afterwards.
void CListElement::ReInitList() {
    XTRY
    std::vector<CTextInput*> rows;
    rows.swap(m_Elements);
    for (CTextInput* row : rows) Unlink(row);
    m_iSelected = -1;
    int n = 0;
    for (CTextInput* row : rows) {
        const int top = m_Area.top + 5 - kRowStep * n;
        row->SetRect(RECT{m_Area.left + 5, top, m_Area.left + m_iRowWidth - 20, top + 38});
        AddControl(row);
        m_Elements.push_back(row);
        ++n;
    }
    RefreshControls();
    XCATCH("CListElement::ReInitList()")
}

void CListElement::DeleteElement(int index) {
    XTRY
    if (m_iSelected == -1 || m_Elements.empty() || index < 0 || index >= GetElementCount()) return;
    CTextInput* row = m_Elements[index];
    // Taken out of m_Elements before RemoveControl, so the list never holds a pointer to a removed
    // row.
    m_Elements.erase(m_Elements.begin() + index);
    RemoveControl(row);
    // A row stays selected: the one after the deleted row, else the one before.
    const int count = GetElementCount();
    // With 5 rows and row 3 selected, deleting row 1 gives 2, and deleting row 3 gives 3, the
    // former row 4. If the only row is deleted, min(0, -1) gives -1, no selection.
    int selected = m_iSelected;
    if (index < selected) --selected;
    else if (index == selected) selected = std::min(index, count - 1);
    SetUpBar();
    m_bRefreshPending = true;
    ReInitList();  // forgets the selection
    m_iSelected = selected;
    // ReInitList refreshed with no selection, so the highlight has to be built again for the
    // restored index.
    RefreshControls();
    XCATCH("CListElement::DeleteElement()")
}

// ---------------------------------------------------------------------------------------------

void CPlayersList::Clear() {
    // Done calls Clear virtually, so the records are dropped together with the rows there too.
    m_Table.Reset();
    CListElement::Clear();
}

bool CPlayersList::AddItem(const SLegacyRecord& record) {
    XTRY
    if (m_Table.iCount >= SLegacyRecordTable::kCapacity) {
        g_Log.Error("CPlayersList::AddItem: a record beyond %d refused", SLegacyRecordTable::kCapacity);
        return false;
    }
    // The count is raised before the text is built, so the number shown starts at 1.
    m_Table.aRecords[m_Table.iCount++] = record;
    char first[64], second[32];
    std::snprintf(first, sizeof(first), "%3d %.31s", m_Table.iCount, record.szName);
    std::snprintf(second, sizeof(second), " Score: %d", record.iGameScore);
    AddElement(first, second);
    return true;
    XCATCH("CPlayersList::AddItem()")
}

void CPlayersList::DeleteItem(int index) {
    XTRY
    // The table and the rows stay parallel: an entry goes only with its row.
    if (index < 0 || index >= m_Table.iCount || m_iSelected == -1) return;
    // Closes the gap: deleting index 1 of 4 moves entries 2 and 3 down to 1 and 2, then the old
    // last entry is zeroed.
    for (int i = index; i + 1 < m_Table.iCount; ++i) m_Table.aRecords[i] = m_Table.aRecords[i + 1];
    m_Table.aRecords[--m_Table.iCount].Reset();
    DeleteElement(index);
    XCATCH("CPlayersList::DeleteItem(int index)")
}

void CAccauntsList::Clear() {
    m_Profiles.clear();
    CListElement::Clear();
}

void CAccauntsList::AddItem(const SLegacyProfile& profile) {
    XTRY
    m_Profiles.push_back(profile);
    char second[32];
    std::snprintf(second, sizeof(second), " Score: %d", profile.iScore);
    AddElement(profile.name.c_str(), second);
    XCATCH("CAccauntsList::AddItem()")
}

void CAccauntsList::DeleteItem(int index) {
    XTRY
    if (index < 0 || index >= static_cast<int>(m_Profiles.size()) || m_iSelected == -1) return;
    // DeleteElement refuses without a selection; the same test above keeps the profile from going
    // while its row stays.
    m_Profiles.erase(m_Profiles.begin() + index);
    DeleteElement(index);
    XCATCH("CAccauntsList::DeleteItem(int index)")
}

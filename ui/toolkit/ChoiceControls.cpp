/*
 * Turns per-frame mouse and key input into a step on a range or a row of a list. The base
 * ProcessMessages runs first and calls the mouse hooks overridden here; what it does not report,
 * such as a button released outside the rectangle, is handled after it. A drag and a list opened
 * by a click hold the owner's capture until the mouse ends them. Layout depends on the font height
 * that Render reads, so the geometry is right only after a first Render. Choices leave through
 * SetCommand.
 */
#include "ui/toolkit/ChoiceControls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/Input.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"

// With left 100, right 317, minimum 0, maximum 10 and step 1 there are 10 steps and 11 positions;
// the groove runs from 108 to 308, and its 200 pixels give 20 per step. A maximum below the
// minimum is raised to it, which leaves one position and 0 pixels per step.
void CTrackBar::Init(int left, int top, int right, int bottom, int minimum, int maximum, int step) {
    m_Name.SetText("CTrackBar");
    m_Rect = RECT{left, top, right, bottom};
    m_dwBackColor = m_dwBorderColor = 0xFF7F7F7F;
    m_dwTextColor = 0xFFFFFFFF;
    m_iPosition = 0;
    m_bTrackDragging = 0;
    m_iMinimum = minimum;
    m_iMaximum = std::max(minimum, maximum);
    m_iStep = step > 0 ? step : 1;  // a zero step would divide by zero
    const int steps = (m_iMaximum - m_iMinimum) / m_iStep;
    m_iStepCount = steps + 1;
    m_dPixelsPerStep = steps > 0 ? static_cast<double>(right - left - 17) / steps : 0.0;
    const int mid = top + (bottom - top) / 2;
    m_Groove = RECT{left + 8, mid, right - 9, mid + 2};
}

void CTrackBar::SetPos(int p) {
    // The last position is step count - 1: one more would show a value past the maximum.
    p = std::clamp(p, 0, m_iStepCount - 1);
    m_iPosition = p;
    const int h = m_iThumbHeight;
    // The thumb is half the text height wide, so taking off a quarter centres it: with the groove
    // at 108, 20 pixels per step and a height of 16, position 3 gives 108 + 60 - 4 = 164 and a
    // thumb from 164 to 172.
    const int x = m_Groove.left + static_cast<int>(p * m_dPixelsPerStep) - h / 4;
    m_Thumb = RECT{x, m_Rect.top, x + h / 2, m_Rect.bottom};
}

void CTrackBar::TrackMouse() {
    // With a single position there is nothing to choose, and the division below needs a positive
    // divisor.
    if (!m_pOwner || m_dPixelsPerStep <= 0) return;
    const POINT m = m_pOwner->GetMousePos();
    // Adding 0.5 before the cut to int picks the nearest step: with left 100, height 16 and 20
    // pixels per step, x = 176 gives 72 / 20 + 0.5 = 4.1, so position 4.
    int p = static_cast<int>((m.x - m_iThumbHeight / 4 - m_Rect.left) / m_dPixelsPerStep + 0.5);
    p = std::clamp(p, 0, m_iStepCount - 1);
    if (p != m_iPosition) {
        // The position is stored before the command goes out, so a handler that calls GetValue
        // reads the new value. A mouse held still sends nothing more.
        SetPos(p);
        SetCommand(static_cast<std::uint32_t>(m_iCommandId), reinterpret_cast<UICommandParam>(this));
    }
}

void CTrackBar::OnMouseLClick() {
    CControl::OnMouseLClick();
    // Makes the next leave send UICMD_MOUSELEAVE rather than UICMD_CLICK.
    m_bHoverNotified = 1;
    if (m_pOwner) m_pOwner->m_pHovered = this;
    // A press and release within one frame never reached OnMouseDown: the click itself moves
    // the thumb.
    TrackMouse();
}

void CTrackBar::OnMouseUp() {
    // The click took the capture; with the button up nothing may keep it.
    CControl::OnMouseUp();
    // The base lets go only when m_bPressed is set, and OnMouseDown starts a drag without setting
    // it.
    if (m_bTrackDragging && m_pOwner) m_pOwner->ReleaseCapture(this);
    m_bTrackDragging = 0;
}

// Called on every frame the button is held over the hovered slider, so it must bear repetition.
// The base version is not called, so no UICMD_MOUSEDOWN is sent.
void CTrackBar::OnMouseDown() {
    if (m_pOwner) m_pOwner->SetCapture(this);
    m_bTrackDragging = 1;
}

void CTrackBar::OnMouseLeave() {
    CControl::OnMouseLeave();
    SetToolTip("");
}

void CTrackBar::ProcessMessages() {
    CControl::ProcessMessages();
    // The mouse is followed before the release is tested, so the position of the release frame
    // still counts. The test below ends a drag whose button came up outside, where the base does
    // not call OnMouseUp.
    if (m_bTrackDragging) TrackMouse();
    if (m_bTrackDragging && m_pOwner && m_pOwner->m_pInput && m_pOwner->m_pInput->IsKeyReleased(UI_KEY_LBUTTON)) {
        m_bTrackDragging = 0;
        m_pOwner->ReleaseCapture(this);
    }
}

void CTrackBar::Render() {
    if (IGraphicInterface* g = OwnerGraphic(this)) m_iThumbHeight = g->TextHeight();
    // The thumb's width and place follow from the height just read, so it is laid out again even
    // at an unchanged position.
    SetPos(m_iPosition);
    if (m_bTrackDragging || m_bHovered) ShowValue();
}

void CTrackBar::ShowValue() {
    // Enough for any 32-bit value: -2147483648 takes 11 characters and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", GetValue());
    SetToolTip(buffer);
}

void CTrackBar::Move(int dx, int dy) {
    CControl::Move(dx, dy);
    for (RECT* r : {&m_Groove, &m_Thumb}) {
        r->left += dx;
        r->right += dx;
        r->top += dy;
        r->bottom += dy;
    }
    SetPos(m_iPosition);
}

// The list starts as an empty strip on the box's lower edge and gets its height in Open. Items
// already added stay; only the selection is dropped.
void CComboBox::Init(const RECT& rect, const char* text, std::uint16_t commandId) {
    m_Name.SetText("CComboBox");
    m_Rect = m_ClosedRect = rect;
    m_ListRect = RECT{rect.left, rect.bottom, rect.right, rect.bottom};
    m_ArrowBox = RECT{rect.right - (rect.bottom - rect.top) / 2, rect.top + 2, rect.right, rect.bottom};
    m_Text = text ? text : "";
    m_iAlignText = 0;
    m_iColor0 = 0;
    m_bHorizontalBoxes = 0;
    m_iBorderKind = 1;
    m_dwBackColor = 0xFFFFFFFF;
    m_dwBorderColor = 0xFF7F7F7F;
    m_dwTextColor = 0xFF000000;
    m_bDropped = 0;
    m_iCurrent = m_iSelAtOpen = -1;
    m_uCommandId = commandId;
}

// An index out of range gives an empty text, so -1 (no selection) may be passed in.
const char* CComboBox::GetItemText(int i) const {
    if (i < 0 || i >= GetCount()) return "";
    const char* t = m_Items[static_cast<size_t>(i)].GetBuffer();
    return t ? t : "";
}

void CComboBox::SetCurSel(int i) {
    if (i < 0 || i >= GetCount()) return;
    m_Text = GetItemText(i);
    m_iCurrent = i;
}

void CComboBox::ResetContent() {
    m_Items.clear();
    m_iTextBytes = 0;
    m_iCurrent = -1;
}

// Terminators count toward the capacity: "abc" takes 4 bytes, and a null text becomes an empty row
// that takes 1.
bool CComboBox::AddString(const char* text) {
    const int n = text ? static_cast<int>(std::strlen(text)) + 1 : 1;
    if (m_iTextBytes + n > kMaxTextBytes) return false;
    CXAnsiString item;
    item = text ? text : "";
    m_Items.push_back(item);
    m_iTextBytes += n;
    return true;
}

void CComboBox::Open() {
    m_bDropped = 1;
    m_iSelAtOpen = m_iCurrent;
    m_ListRect.bottom = m_ListRect.top + GetCount() * m_iItemHeight;
    // The hit area grows over the rows: a box from 100 to 120 with three items of height 20 gets a
    // list from 120 to 180 and m_Rect from 100 to 180. Close puts the small rectangle back.
    m_Rect.bottom = m_ListRect.bottom;
    UISound(EUISoundRequest::Play, SNameID("SND_I_MOVE"));
}

void CComboBox::Close() {
    m_bDropped = 0;
    // Hovering the box itself leaves -1, which names no row; the selection from the opening then
    // returns.
    if (m_iCurrent < 0 || m_iCurrent >= GetCount()) m_iCurrent = m_iSelAtOpen;
    UISound(EUISoundRequest::Play, SNameID(m_iCurrent == m_iSelAtOpen ? "SND_I_MOVE" : "SND_I_RACE"));
    m_Rect = m_ClosedRect;
    m_ListRect.bottom = m_ListRect.top;
}

void CComboBox::OnMouseLClick() {
    CControl::OnMouseLClick();
    if (!m_pOwner) return;
    if (!m_bDropped) {
        m_pOwner->m_pHovered = this;
        m_pOwner->SetCapture(this);
        m_bOpenedByClick = 1;
        Open();
        return;
    }
    m_pOwner->ReleaseCapture(this);
    m_pOwner->m_pHovered = nullptr;
    m_bOpenedByClick = 0;
    const POINT m = m_pOwner->GetMousePos();
    if (UIPointInRect(m_ListRect, m.x, m.y)) {
        m_iCurrent = std::min(m_iCurrent, GetCount() - 1);
        m_Text = GetItemText(m_iCurrent);
        // The row was set by hovering or the keys. The command goes out while the list is still
        // open.
        if (m_uCommandId != UICMD_NONE) SetCommand(m_uCommandId, m_iCurrent);
    }
    Close();
}

void CComboBox::OnMouseUp() {
    // The release of the click that opened the list: the list keeps the mouse (its capture)
    // until a row or the outside is clicked, so no control beneath a row takes that click.
    if (m_bDropped && m_bOpenedByClick) {
        m_bPressed = 0;
        return;
    }
    CControl::OnMouseUp();
}

void CComboBox::OnMouseOver() {
    CControl::OnMouseOver();
    if (!m_bDropped || !m_pOwner || m_iItemHeight <= 0) return;
    const POINT m = m_pOwner->GetMousePos();
    // The first item height belongs to the box, hence the - 1: with top 100 and height 20, y = 145
    // gives 45 / 20 - 1 = 1, the second row, which Render draws from 140 to 160.
    m_iCurrent = std::clamp((m.y - m_Rect.top) / m_iItemHeight - 1, -1, GetCount() - 1);
}

void CComboBox::OnMouseLeave() {
    // An open list keeps its hover while it holds the capture.
    if (m_bOpenedByClick) return;
    CControl::OnMouseLeave();
    m_bHovered = 0;
}

void CComboBox::ProcessMessages() {
    CControl::ProcessMessages();
    if (!m_bDropped || !m_pOwner || !m_pOwner->m_pInput) return;
    IInput* in = m_pOwner->m_pInput;
    // From -1 either key goes to row 0 of a filled list, and neither passes its ends.
    if (in->IsKeyPressed(200)) m_iCurrent = std::max(0, m_iCurrent - 1);
    if (in->IsKeyPressed(208)) m_iCurrent = std::min(GetCount() - 1, m_iCurrent + 1);
    const POINT m = m_pOwner->GetMousePos();
    if (m_bDropped && in->IsKeyReleased(UI_KEY_LBUTTON) && !UIPointInRect(m_Rect, m.x, m.y)) {
        m_pOwner->ReleaseCapture(this);
        m_pOwner->m_pHovered = nullptr;
        m_bOpenedByClick = 0;
        // Undoes the hovered row, so Close finds no change. The click that opens the list does not
        // get here, since its mouse lies inside m_Rect.
        m_iCurrent = m_iSelAtOpen;
        Close();
    }
}

void CComboBox::Move(int dx, int dy) {
    CControl::Move(dx, dy);
    // m_ClosedRect has to move too, because Close copies it back into m_Rect.
    for (RECT* r : {&m_ClosedRect, &m_ListRect, &m_ArrowBox}) {
        r->left += dx;
        r->right += dx;
        r->top += dy;
        r->bottom += dy;
    }
}

void CComboBox::Render() {
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g) return;
    m_iItemHeight = g->TextHeight();
    g->FillRect(m_Rect, m_dwBackColor);
    g->FillRect(m_ArrowBox, m_dwTextColor);
    if (m_bDropped) {
        const RECT& l = m_ListRect;
        g->FillRect(RECT{l.left - 1, l.top - 1, l.right + 1, l.bottom + 1}, m_dwBorderColor);
        g->FillRect(RECT{l.left, l.top, l.right, l.bottom}, 0xFFD3D3D3);
        g->FillRect(l, m_dwBackColor);
        if (m_iCurrent >= 0) {
            const int y = m_Rect.top + (m_iCurrent + 1) * m_iItemHeight;
            g->FillRect(RECT{l.left + 1, y, l.right - 1, y + m_iItemHeight}, m_dwBorderColor);
        }
        for (int i = 0; i < GetCount(); ++i)
            g->DrawText(GetItemText(i), m_Rect.left + 2, m_Rect.top + (i + 1) * m_iItemHeight + 2, m_dwTextColor);
    }
    if (m_Text.GetLength() > 0) g->DrawText(m_Text.GetBuffer(), m_Rect.left + 5, m_Rect.top, m_dwTextColor);
}

/*
 * Implements the plain controls on top of CControl: Init stores geometry, text and colours, and
 * Render draws them back to front through the owner's graphic interface. Nothing is drawn before a
 * control has an owner. Buttons turn mouse events into a checked state and a command. Edits copy
 * the input's key events into their own buffer each frame, then apply them while active. Some
 * sizes, such as a label's width and an edit's text height, are measured during Render because
 * they depend on the current font.
 */
#include "ui/toolkit/StandardControls.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"

CButton::CButton() { InitDefaults(); }

void CButton::Init(const RECT& rect, const char* text, int kind, std::uint16_t commandId) {
    InitDefaults();
    m_Name.SetText("CButton");
    m_uCommandId = commandId;
    if (kind == 1 || kind == 2) {
        const int h = rect.bottom - rect.top;
        // The box is a square of half the height, set a quarter down at the left edge: a rect of
        // 10, 20, 200, 60 has height 40 and becomes 10, 30, 30, 50. Mouse tests against m_Rect
        // then see just that square.
        m_Rect = RECT{rect.left, rect.top + h / 4, rect.left + h / 2, rect.top + h / 4 + h / 2};
        m_dwBackColor = 0xFFFFFFFF;
        m_iAlignText = 1;
    } else {
        m_Rect = rect;
        m_dwBackColor = 0xFFD3D3D3;
        m_iAlignText = 2;
    }
    m_Text = text ? text : "";
    m_bChecked = 0;
    m_bHovered = 0;
    m_iKind = kind;
    m_iBorderKind = 1;
    m_dwBorderColor = 0xFF000000;
    m_dwTextColor = 0xFF000000;
    m_iColor0 = 0;
}

void CButton::OnMouseLClick() {
    if (!m_bEnabled) return;
    CControl::OnMouseLClick();
    if (m_uCommandId != UICMD_NONE) SetCommand(m_uCommandId, 0);
    // The toggle flips after the command is sent, so during SetCommand m_bChecked still holds the
    // old state.
    if (m_iKind == 1) m_bChecked = !m_bChecked;
}

void CButton::OnMouseDown() {
    CControl::OnMouseDown();
    if (m_iKind == 0) m_bChecked = 1;
}

void CButton::OnMouseUp() {
    CControl::OnMouseUp();
    if (m_iKind == 0) m_bChecked = 0;
}

void CButton::OnMouseLeave() {
    CControl::OnMouseLeave();
    // A push button looks checked only while held; leaving it ends that look even though no
    // release reached it.
    if (m_iKind == 0) m_bChecked = 0;
}

void CButton::ProcessMessages() {
    CControl::ProcessMessages();
    // The release is polled here because it may happen away from the button. While the capture
    // lasts, CUI::ProcessMessages serves the hovered control alone, so the other controls wait
    // until it is given back.
    if (m_bPressed && m_pOwner && m_pOwner->m_pInput && m_pOwner->m_pInput->IsKeyReleased(UI_KEY_LBUTTON)) {
        m_bPressed = 0;
        m_pOwner->ReleaseCapture(this);
    }
}

void CButton::Render() {
    IGraphicInterface* g = OwnerGraphic(this);
    if (!m_bVisible || !g) return;
    RenderBorder();
    // Later tests override earlier ones: disabled beats checked, and checked beats hovered. The
    // hover grey equals the default back colour of a push button, so with Init's colours hovering
    // shows only on kinds 1 and 2.
    DWORD colour = m_dwBackColor;
    if (m_bHovered) {
        RenderToolTip();
        colour = 0xFFD3D3D3;
    }
    if (m_bChecked) colour = m_dwSelBackColor;
    if (!m_bEnabled) colour = 0xFF7F7F7F;
    g->FillRect(m_Rect, colour);
    RenderText();
}

void CLabel::Init(const RECT& rect, const char* text) {
    InitDefaults();
    m_Name.SetText("CLabel");
    m_Rect = rect;
    m_Text = text ? text : "";
    m_iFlag = 1;
    m_bFitWidth = 1;
    m_iBorderKind = 2;
    m_dwBackColor = 0xFFD3D3D3;
    m_dwBorderColor = 0xFF7F7F7F;
    m_dwTextColor = 0xFF000000;
    m_TextPos = POINT{rect.left + 2, rect.top + 1};
}

void CLabel::Render() {
    IGraphicInterface* g = OwnerGraphic(this);
    if (!m_bVisible || !g) return;
    // The right edge follows the text at each draw, so the one passed to Init lasts only until the
    // first Render unless m_bFitWidth is cleared.
    if (m_bFitWidth) m_Rect.right = m_Rect.left + g->TextWidth(m_Text.GetBuffer() ? m_Text.GetBuffer() : "");
    m_iTextHeight = g->TextHeight();
    RenderBorder();
    RenderScrollBoxes();
    g->FillRect(m_Rect, m_dwBackColor);
    RenderText();
}

void CImage::Init(const RECT& rect, const char* text) {
    InitDefaults();
    m_Name.SetText("CImage");
    m_Rect = rect;
    m_Text = text ? text : "";
    m_iBorderKind = 2;
    m_dwBackColor = 0xFFFFFFFF;
    m_dwBorderColor = 0xFF7F7F7F;
    m_dwTextColor = 0xFF000000;
}

void SUIKeyBuffer::Copy(const SUIKeyBuffer& other) {
    // A negative count becomes 0 and one above 100 becomes 100, which bounds the copy below;
    // entries past the count keep their old contents.
    iCount = std::clamp(other.iCount, 0, UI_EDIT_MAX_EVENTS);
    std::copy(other.aEvents, other.aEvents + iCount, aEvents);
}

void CEdit::Init(const RECT& rect, const char* text) {
    InitDefaults();
    m_Rect = rect;
    m_Text = text ? text : "";
    m_Name.SetText("CEdit");
    m_iEditFlag = 1;
    m_bHoverNotified = 0;
    m_iBorderKind = 1;
    m_dwBackColor = 0xFFFFFFFF;
    m_dwBorderColor = 0xFF7F7F7F;
    m_dwTextColor = 0xFF000000;
    m_iCaret = m_Text.GetLength();
    m_TextPos = POINT{rect.left + 2, rect.top + 1};
}

void CEdit::OnMouseLClick() {
    CControl::OnMouseLClick();
    // In an edit this flag means active: a click sets it, and code 28 in ProcessKeys clears it.
    m_bHoverNotified = 1;
}

void CEdit::ProcessMessages() {
    CControl::ProcessMessages();
    // Cleared each frame even without input, so keys from the last frame are not applied twice.
    m_Keys.Clear();
    SInputKeyEvents* events = (m_pOwner && m_pOwner->m_pInput) ? m_pOwner->m_pInput->GetKeyEvents() : nullptr;
    if (events) {
        // The input's buffer is outside data of a sort: its count is trusted only up to our room.
        const int n = std::clamp(events->iCount, 0, std::min(INPUT_MAX_EVENTS, UI_EDIT_MAX_EVENTS));
        for (int i = 0; i < n; ++i) {
            const SInputKeyEvent& e = events->aEvents[i];
            // Packs kind, down flag and code into one word: kind 1, down 1 and code 28 give
            // 0x001C0101. ProcessKeys takes the same bytes apart.
            m_Keys.aEvents[i] = std::uint32_t(e.uKind) | (std::uint32_t(e.uDown) << 8) |
                                (std::uint32_t(std::uint16_t(e.iCode)) << 16);
        }
        m_Keys.iCount = n;
    }
    if (IsActive() && m_Keys.iCount > 0) ProcessKeys();
}

void CEdit::ProcessKeys() {
    // The active test is repeated for each event: once code 28 ends the editing, the rest of the
    // frame's keys are dropped.
    for (int i = 0; i < m_Keys.iCount && IsActive(); ++i) {
        const std::uint32_t e = m_Keys.aEvents[i];
        const bool typed = (e & 0xFF) == 0;
        const int code = static_cast<int>(e >> 16);
        if (!typed && code == 14) {
            const int len = m_Text.GetLength();
            if (len > 0) {
                // Code 14 rebuilds the text without its last character, so "abc" becomes "ab"; an
                // empty text stays as it is.
                CXAnsiString shorter;
                for (int k = 0; k < len - 1; ++k) shorter += m_Text.GetBuffer()[k];
                m_Text = shorter;
            }
            m_iCaret = m_Text.GetLength();
        } else if (!typed && code == 28) {
            m_bHoverNotified = 0;
        } else if (!typed && code == 203) {
            m_iCaret = std::max(0, m_iCaret - 1);
        } else if (!typed && code == 205) {
            m_iCaret = std::min(m_Text.GetLength(), m_iCaret + 1);
        } else if (typed) {
            // Typed characters are appended at the end and keep only their low byte; the caret
            // follows to the end.
            m_Text += static_cast<char>(code & 0xFF);
            m_iCaret = m_Text.GetLength();
        }
    }
}

void CEdit::Render() {
    IGraphicInterface* g = OwnerGraphic(this);
    if (!m_bVisible || !g) return;
    // RenderCaret uses this height, so it is measured before that call.
    m_iTextHeightEdit = g->TextHeight();
    RenderBorder();
    RenderScrollBoxes();
    g->FillRect(m_Rect, m_dwBackColor);
    RenderText();
    if (m_Text.GetLength() > 0) RenderCaret();
}

void CEdit::RenderCaret() {
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g) return;
    // m_Text is public and can be replaced without moving the caret; the clamp keeps the loop
    // below inside the text.
    const int caret = std::clamp(m_iCaret, 0, m_Text.GetLength());
    CXAnsiString head;
    for (int k = 0; k < caret; ++k) head += m_Text.GetBuffer()[k];
    // The width of the text before the caret gives the horizontal offset of its one pixel bar.
    const int w = g->TextWidth(head.GetBuffer() ? head.GetBuffer() : "");
    if (IsActive()) g->FillRect(RECT{m_Rect.left + w, m_Rect.top, m_Rect.left + w + 1, m_Rect.top + m_iTextHeightEdit}, 0xFF000000);
}

void CStaticText::Init(const RECT& rect, const char* text) {
    // Sets just these three members and leaves the colours and flags as they were.
    m_Rect = rect;
    m_Text = text ? text : "";
    m_iAlignText = 2;
}

void CProgressBar::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g) return;
    const RECT& r = m_Rect;
    g->FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, m_dwBorderColor);
    g->FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, m_dwBorderColor);
    g->FillRect(RECT{r.left, r.top, r.right, r.top + 1}, m_dwBorderColor);
    g->FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, m_dwBorderColor);
    // The fill keeps one pixel clear of the frame. From left 0 to right 104 at 0.5 it ends at 100
    // * 0.5 + 2 = 52, and at 1 it ends at 102. The value has to be within 0..1, as it is used
    // unchanged.
    const int x1 = static_cast<int>(static_cast<float>(r.right - 2 - (r.left + 2)) * m_fValue + static_cast<float>(r.left + 2));
    g->FillRect(RECT{r.left + 2, r.top + 2, x1, r.bottom - 2}, m_dwSelBackColor);
    XCATCH("CProgressBar::Render")
}

int UIBarFreeLength(const RECT& rect) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // A bar taller than wide counts as vertical: 20 x 200 gives 156, 200 x 20 gives 166, and a
    // square is taken as horizontal. Short bars give a negative length, for example -4 at 30 x 20,
    // which callers must expect.
    return h > w ? h - 44 : w - 34;
}

/*
 * Gives controls their shared behaviour: it turns the owner's mouse state into virtual hooks, the
 * hooks into commands, and draws text, borders, scroll boxes and tooltips. ProcessMessages drives
 * the input side, and commands climb the parent chain through OnCommand until an override handles
 * them. Capture, hovered control, dragged control and the flag that the mouse is taken live in the
 * owner and are shared by all its controls, so the order in which they are processed decides who
 * gets the mouse. Drawing also feeds input, since the scroll boxes tested for presses are laid out
 * while rendering.
 */
#include "ui/toolkit/Control.h"

#include <algorithm>

#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/GroupControl.h"
#include "ui/toolkit/UI.h"

float UIFrameTime() { return g_FrameTimer.GetFrameTime(); }
double UIAppTime() { return g_FrameTimer.GetTime(); }

// The right and lower edges are outside: left 10 and right 20 accept 10 to 19. A reversed pair
// works too, 20 and 10 accepting 11 to 20. With equal edges the one coordinate they share still
// counts as inside.
bool UIPointInRect(const RECT& r, int x, int y) {
    return std::min(r.left, r.right + 1) <= x && x <= std::max(r.left, r.right - 1) &&
           std::min(r.top, r.bottom + 1) <= y && y <= std::max(r.top, r.bottom - 1);
}

IControl::IControl()
    : m_pParent(nullptr), m_pOwner(nullptr), m_Rect{0, 0, 0, 0}, m_bVisible(1), m_bHovered(0),
      m_bHoverNotified(1), m_bHasToolTip(0), m_iToolTipLines(0), m_bEnabled(1), m_bPressed(0) {}

// The owner is used here, so it must outlive its controls.
IControl::~IControl() {
    // A control deleted by any road leaves no root pointer behind.
    if (m_pOwner) m_pOwner->ForgetSubtree(this);
}

// A control counts as part of its own subtree; a null top gives false.
bool IControl::IsInSubtreeOf(const IControl* top) const {
    for (const IControl* c = this; c; c = c->m_pParent)
        if (c == top) return true;
    return false;
}

CControl::CControl()
    : m_bDraggable(0), m_bDragging(0), m_bWidgetState1(0), m_bWidgetState2(0), m_bToolTipLastLineOnly(0),
      m_SavedRect{0, 0, 0, 0}, m_bToolTipShown(0), m_fHoverTime(0), m_iColor0(1), m_bHorizontalBoxes(0),
      m_iSwitch1(0), m_iSwitch2(0), m_dwColor1(0), m_iAlignText(0), m_iBorderKind(0), m_dwSelBackColor(0),
      m_dwBackColor(0), m_dwBorderColor(0), m_dwTextColor(0), m_ScrollBoxes{}, m_TextPos{0, 0},
      m_iTextHeight(0), m_iTextWidth(0), m_dLastClickTime(0), m_dwLastToolTipLineColor(0xFFFFFFFF),
      m_fHoldReadyTime(0), m_ToolTipPos{0, 0}, m_LastMousePos{0, 0}, m_DragOffset{0, 0} {
    m_Name.SetText("CControl");
    InitDefaults();
}

CControl::~CControl() = default;

// Shared by the constructor and Init. Colours other than m_dwColor1, the text, the rectangle and
// the stored tooltip lines are not reset, so a control that is initialised again keeps them.
void CControl::InitDefaults() {
    m_TextureKey = SNameID();
    m_bVisible = 1;
    m_bEnabled = 1;
    m_iColor0 = 1;
    m_bHorizontalBoxes = 0;
    m_iSwitch1 = m_iSwitch2 = 0;
    m_dwColor1 = 0;
    m_iAlignText = 0;
    m_bHasToolTip = 0;
    m_dLastClickTime = 0;
    m_fHoldReadyTime = 0;
    m_bDragging = 0;
    m_bPressed = 0;
    m_dwLastToolTipLineColor = 0xFFFFFFFF;
    m_bToolTipLastLineOnly = 0;
    m_bDraggable = 0;
    m_bHoverNotified = 1;
    m_FontKey.SetText("small");
}

void CControl::Init(const RECT& rect, IUI* owner) {
    m_Name.SetText("CControl");
    m_Rect = rect;
    m_pOwner = owner;
    InitDefaults();
}

// Only empties and hides the control. The owner pointer stays, so the destructor can still have
// the owner forget it.
void CControl::Done() {
    m_bVisible = 0;
    m_bEnabled = 0;
    m_Text = "";
    m_Rect = RECT{0, 0, 0, 0};
}

void CControl::SetColors(SControlColors c) {
    m_iColor0 = c.iColor0;
    m_dwColor1 = c.dwColor1;
    m_dwSelBackColor = c.dwSelBack;
    m_dwBackColor = c.dwBack;
    m_dwBorderColor = c.dwBorder;
    m_dwTextColor = c.dwText;
}

void CControl::Show() {
    m_bVisible = 1;
    // Starting from the present position keeps movement made while hidden from counting as the
    // start of a drag.
    if (m_pOwner) m_LastMousePos = m_pOwner->GetMousePos();
}

void CControl::Hide() {
    m_bVisible = 0;
    m_bHovered = 0;
    m_bToolTipShown = 0;
    m_bDragging = 0;
    m_bWidgetState1 = m_bWidgetState2 = 0;
}

// Replaces all lines and restarts the hover time, so the box waits its full delay after each call.
// A null or empty text still stores one empty line, but m_bHasToolTip is 0 and nothing is shown.
void CControl::SetToolTip(const char* text) {
    m_bHasToolTip = (text && *text) ? 1 : 0;
    for (auto& line : m_ToolTipLines) line = "";
    m_iToolTipLines = 0;
    AddToolTipLine(text ? text : "");
    m_fHoverTime = 0;
    // (0, 0) means not placed yet; RenderToolTip then takes the mouse position.
    m_ToolTipPos = POINT{0, 0};
}

// Does not set m_bHasToolTip, so SetToolTip with a text has to come first.
void CControl::AddToolTipLine(const char* text) {
    if (m_iToolTipLines >= UI_TOOLTIP_LINES) return;  // an eleventh line is dropped
    m_ToolTipLines[m_iToolTipLines++] = text;
}

// The handler runs first and the control's own fields may be used after it, here and in the
// calling hooks, so a handler must not delete the sender on the spot.
void CControl::SetCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    OnCommand(code, param);
    if (code == UICMD_KILLFOCUS) {
        m_bHovered = 0;
        m_bHoverNotified = 0;
        if (m_pOwner && m_pOwner->m_pHovered == this) m_pOwner->m_pHovered = nullptr;
    }
    XCATCH("CControl::SetCommand()")
}

// By default a command goes up from parent to parent and ends without effect at a control that has
// none.
void CControl::OnCommand(std::uint32_t code, UICommandParam param) {
    if (m_pParent) m_pParent->OnCommand(code, param);
}

void CControl::Move(int dx, int dy) {
    m_Rect.left += dx;
    m_Rect.right += dx;
    m_Rect.top += dy;
    m_Rect.bottom += dy;
    // The place that a drop returns to moves along.
    m_SavedRect = m_Rect;
}

void CControl::OnMouseOver() {
    XTRY
    // The mouse captured by another control stays with it: taking the owner's hovered place
    // later in the same walk handed the capture to a control that never releases it, and the
    // screen froze (Enter on the key list with the mouse resting on a button).
    if (m_pOwner && m_pOwner->m_bCapture && m_pOwner->m_pHovered && m_pOwner->m_pHovered != this) return;
    // The first hovered frame starts at 0, later ones add up; RenderToolTip measures its delay by
    // this.
    if (m_bHovered) m_fHoverTime += UIFrameTime();
    else m_fHoverTime = 0;
    m_bHovered = 1;
    m_bHoverNotified = 1;
    // Grows only on hovered frames with no button held, and must pass 0.25 s before a drag can
    // start.
    m_fHoldReadyTime += UIFrameTime();
    SetFocus();
    if (m_pParent) m_pParent->KillOtherFocus(this);
    if (m_pOwner) m_pOwner->m_pHovered = this;
    XCATCH("CControl::OnMouseOver()")
}

// The first call after a hover reports the leave. Further calls, such as a press outside the
// control, send UICMD_CLICK with parameter 0, which tells them from real clicks that carry a
// button.
void CControl::OnMouseLeave() {
    XTRY
    if (m_bHoverNotified) {
        m_bHoverNotified = 0;
        SetCommand(UICMD_MOUSELEAVE, 0);
        m_fHoverTime = 0;
        m_ToolTipPos = POINT{0, 0};
    } else {
        SetCommand(UICMD_CLICK, 0);
    }
    m_fHoldReadyTime = 0;
    XCATCH("CControl::OnMouseLeave()")
}

void CControl::OnMouseRClick() { SetCommand(UICMD_CLICK, UI_KEY_RBUTTON); }

// ProcessMessages calls this on the button's release and OnMouseUp right after it, so capture and
// m_bPressed normally last only for that moment.
void CControl::OnMouseLClick() {
    XTRY
    if (m_pOwner) m_pOwner->SetCapture(this);
    m_bPressed = 1;
    const double now = UIAppTime();
    // Each click is compared with the one before: clicks at 1.0, 1.2 and 1.4 s give double clicks
    // at 1.2 and 1.4. UICMD_DBLCLICK goes out ahead of that click's own UICMD_CLICK.
    if (now - m_dLastClickTime < 0.3) OnMouseLDblClick();
    m_dLastClickTime = UIAppTime();
    SetCommand(UICMD_CLICK, UI_KEY_LBUTTON);
    XCATCH("CControl::OnMouseLClick()")
}

void CControl::OnMouseLDblClick() { SetCommand(UICMD_DBLCLICK, 0); }

void CControl::OnMouseDown() {
    XTRY
    if (m_bPressed) SetCommand(UICMD_MOUSEDOWN, 0);
    XCATCH("CControl::OnMouseLClick()")
}

void CControl::OnMouseUp() {
    XTRY
    if (m_bPressed) {
        // The capture is given up before the command, so a handler finds it free.
        if (m_pOwner) m_pOwner->ReleaseCapture(this);
        m_bPressed = 0;
        SetCommand(UICMD_MOUSEUP, 0);
    }
    XCATCH("CControl::OnMouseLClick()")
}

// Focus is lost only on the frame the left button is released outside the rectangle; without an
// owner or input it is kept.
bool CControl::CheckFocus() {
    if (!m_pOwner) return true;
    const POINT m = m_pOwner->GetMousePos();
    if (UIPointInRect(m_Rect, m.x, m.y)) return true;
    return !(m_pOwner->m_pInput && m_pOwner->m_pInput->IsKeyReleased(UI_KEY_LBUTTON));
}

void CControl::ProcessMessages() {
    XTRY
    if (!m_pOwner) return;
    IInput* input = m_pOwner->m_pInput;
    // Remembered because a hook below may open or close a message box; this frame's hover is then
    // skipped.
    const bool boxBefore = m_pOwner->m_pMessageBox != nullptr;
    const POINT m = m_pOwner->GetMousePos();
    // Once a control processed earlier has taken the mouse, the later ones count it as outside,
    // even where they overlap.
    const bool inside = !m_pOwner->m_bMouseTaken && UIPointInRect(GetHitRect(), m.x, m.y);
    const bool lHeld = input && input->IsKeyDown(UI_KEY_LBUTTON);
    const bool rHeld = input && input->IsKeyDown(UI_KEY_RBUTTON);
    const bool lPressed = input && input->IsKeyPressed(UI_KEY_LBUTTON);
    const bool rPressed = input && input->IsKeyPressed(UI_KEY_RBUTTON);
    const bool lReleased = input && input->IsKeyReleased(UI_KEY_LBUTTON);
    if (!inside) {
        if (m_bHovered || lPressed) OnMouseLeave();
    } else {
        if (m_bHovered && rPressed) OnMouseRClick();
        // A click is a release over a control that was already hovered. Hovering starts only with
        // the buttons up, so a button pressed elsewhere and released over a control not yet
        // hovered does not click it. The click has to precede OnMouseUp, which acts only when
        // m_bPressed is set.
        if (m_bHovered && lReleased) OnMouseLClick();
        if (m_bHovered && lHeld) OnMouseDown();
        if (m_bHovered && lReleased) OnMouseUp();
    }
    const bool boxChanged = (m_pOwner->m_pMessageBox != nullptr) != boxBefore;
    // Scroll boxes react to the press, not the release, and use the places of the last
    // RenderScrollBoxes.
    if (lPressed) {
        if (UIPointInRect(m_ScrollBoxes[0], m.x, m.y)) OnScrollUp();
        if (UIPointInRect(m_ScrollBoxes[1], m.x, m.y)) OnScrollDown();
        if (UIPointInRect(m_ScrollBoxes[3], m.x, m.y)) OnScrollLeft();
        if (UIPointInRect(m_ScrollBoxes[4], m.x, m.y)) OnScrollRight();
    }
    if (inside && m_fHoldReadyTime > 0.25f && m_bDraggable && lHeld &&
        (m.x != m_LastMousePos.x || m.y != m_LastMousePos.y))
        OnBeginDrag();
    // The drop comes before the rectangle follows the mouse; otherwise the release frame would
    // move the control away from the place just restored.
    if (m_bDraggable && m_bDragging && lReleased) OnDragDrop();
    if (m_bDragging) {
        const int w = m_Rect.right - m_Rect.left, h = m_Rect.bottom - m_Rect.top;
        // The grabbed point stays under the cursor: with left 100 and a grab at x = 115 the offset
        // is 15, so a mouse at 140 puts left at 125.
        m_Rect.left = m.x - m_DragOffset.x;
        m_Rect.top = m.y - m_DragOffset.y;
        m_Rect.right = m_Rect.left + w;
        m_Rect.bottom = m_Rect.top + h;
    }
    // Stored after the drag test, which compares with the previous frame's position.
    m_LastMousePos = m;
    if (inside && !lHeld && !rHeld && !boxChanged && m_bVisible && m_bEnabled) OnMouseOver();
    // Set last, so that this control's own tests are done. The flag has to be cleared before the
    // next round, or no control would find the mouse inside.
    if (inside) m_pOwner->m_bMouseTaken = true;
    XCATCH("CControl::ProcessMessages()")
}

void CControl::OnBeginDrag() {
    XTRY
    if (!m_bDraggable || m_bDragging || !m_pOwner || !m_pOwner->m_pHovered) return;
    const POINT m = m_pOwner->GetMousePos();
    m_DragOffset = POINT{m.x - m_Rect.left, m.y - m_Rect.top};
    m_SavedRect = m_Rect;
    m_bDragging = 1;
    // The owner records its hovered control as the dragged one, which is why a drag needs one to
    // start.
    m_pOwner->m_pDrag = m_pOwner->m_pHovered;
    SetCommand(UICMD_BEGINDRAG, 0);
    XCATCH("CControl::OnBeginDrag()")
}

// The control goes back to where the drag began, and no command is sent; a lasting effect of a
// drop has to come from an override.
void CControl::OnDragDrop() {
    m_Rect = m_SavedRect;
    m_bDragging = 0;
    m_fHoverTime = 0;
    if (m_pOwner) m_pOwner->m_pDrag = nullptr;
}

// Measures with the font set at the moment, so RenderText sets its own first. The height kept here
// also sizes the scroll boxes. Centred in a rectangle from 100 to 200, a text 40 wide starts at
// 100 + (100 - 40) / 2 = 130; an unknown alignment keeps the old position.
void CControl::SetAlignText(int align) {
    XTRY
    m_iAlignText = align;
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g) return;
    const int h = g->TextHeight();
    const int w = g->TextWidth(m_Text.GetBuffer() ? m_Text.GetBuffer() : "");
    m_iTextHeight = h;
    m_iTextWidth = w;
    const RECT& r = m_Rect;
    switch (align) {
    case 0: m_TextPos = POINT{r.left + 5, r.top + (r.bottom - r.top) / 2 - h / 2}; break;
    case 1: m_TextPos = POINT{r.right - w - 5, r.top + (r.bottom - r.top) / 2 - h / 2}; break;
    case 2: m_TextPos = POINT{r.left + (r.right - r.left - w) / 2, r.top + (r.bottom - r.top - h) / 2}; break;
    default: break;
    }
    XCATCH("CControl::SetAlignText()")
}

void CControl::RenderText() {
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g) return;
    g->SetFont(m_FontKey);
    SetAlignText(m_iAlignText);
    if (m_Text.GetBuffer() && *m_Text.GetBuffer()) g->DrawText(m_Text.GetBuffer(), m_TextPos.x, m_TextPos.y, m_dwTextColor);
}

void CControl::RenderBorder() {
    XTRY
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g) return;
    const RECT& r = m_Rect;
    switch (m_iBorderKind) {
    // Later fills cover earlier ones, leaving a frame two pixels thick, one outside m_Rect and one
    // inside. Kind 1 keeps only the inner pixel.
    case 0:
        g->FillRect(RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, m_dwBorderColor);
        g->FillRect(r, m_dwBorderColor);
        g->FillRect(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, 0xFFD3D3D3);
        break;
    case 1:
        g->FillRect(r, m_dwBorderColor);
        g->FillRect(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, 0xFFD3D3D3);
        break;
    case 2: g->FillRect(r, m_dwBackColor); break;
    default: break;
    }
    XCATCH("CControl::RenderBorder()")
}

void CControl::RenderScrollBoxes() {
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g) return;
    const RECT& r = m_Rect;
    const int s = m_iTextHeight / 2;
    // With both bars shown, each stops short of the shared corner by a full text height. For
    // height 16 and a rectangle from 0 to 100, s is 8 and c is 16, so the lower box spans 76 to 84
    // and not 92 to 100.
    const int c = (m_iColor0 && m_bHorizontalBoxes) ? m_iTextHeight : 0;
    if (m_iColor0) {
        m_ScrollBoxes[0] = RECT{r.right - s, r.top, r.right, r.top + s};
        m_ScrollBoxes[1] = RECT{r.right - s, r.bottom - s - c, r.right, r.bottom - c};
        g->FillRect(RECT{m_ScrollBoxes[0].left, m_ScrollBoxes[0].top, m_ScrollBoxes[1].right, m_ScrollBoxes[1].bottom},
                    0xFFD3D3D3);
        g->FillRect(m_ScrollBoxes[0], 0xFF7F7F7F);
        g->FillRect(m_ScrollBoxes[1], 0xFF7F7F7F);
    }
    if (m_bHorizontalBoxes) {
        m_ScrollBoxes[3] = RECT{r.left, r.bottom - s, r.left + s, r.bottom};
        m_ScrollBoxes[4] = RECT{r.right - s - c, r.bottom - s, r.right - c, r.bottom};
        g->FillRect(RECT{m_ScrollBoxes[3].left, m_ScrollBoxes[3].top, m_ScrollBoxes[4].right, m_ScrollBoxes[4].bottom},
                    0xFFD3D3D3);
        g->FillRect(m_ScrollBoxes[3], 0xFF7F7F7F);
        g->FillRect(m_ScrollBoxes[4], 0xFF7F7F7F);
    }
}

void CControl::RenderToolTip() {
    XTRY
    if (m_bHovered && (!m_bEnabled || !m_bVisible)) m_bHovered = 0;
    m_bToolTipShown = 0;
    // The box shows only between 0.7 and 4.7 s of hovering, and never during a drag.
    if (!m_bHasToolTip || !(m_fHoverTime > 0.7f && m_fHoverTime < 4.7f) || m_bDragging || !m_bHovered) return;
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g) return;
    m_bToolTipShown = 1;
    if (m_ToolTipPos.x == 0 && m_ToolTipPos.y == 0) {
        const POINT m = m_pOwner->GetMousePos();
        m_ToolTipPos = POINT{m.x, m.y + 25};
    }
    const int n = std::clamp(m_iToolTipLines, 0, UI_TOOLTIP_LINES);
    int W = 0, H = 0;
    for (int i = 0; i < n; ++i) {
        const char* line = m_ToolTipLines[i].GetBuffer() ? m_ToolTipLines[i].GetBuffer() : "";
        W = std::max(W, g->TextWidth(line));
        // The width covers every line even when only the last is drawn; the height counts just the
        // drawn ones.
        if (!m_bToolTipLastLineOnly || i == n - 1) H += g->TextHeight();
    }
    RECT R = m_pOwner->m_pRoot ? m_pOwner->m_pRoot->GetRect() : m_pOwner->GetRect();
    int& x = m_ToolTipPos.x;
    int& y = m_ToolTipPos.y;
    // The position is a reference into m_ToolTipPos and gives up half its excess per frame, so the
    // box glides back. With right edge 800, W = 200 and x = 700 the excess is 110 and x becomes
    // 645, then 618.
    if (x + W > R.right - 10) x -= (x - R.right + W + 10) / 2;
    if (y + H > R.bottom - 10) y -= (y - R.bottom + H + 10) / 2;
    if (x < R.left + 10) x += (R.left - x - 10) / 2;
    if (y < R.top + 10) y += (R.top - y - 10) / 2;
    g->FillRect(RECT{x, y + 3, x + W + 6, y + H + 3}, 0xCC000000);
    SNameID tex("TEX_INT_UII");
    const RECT corner{0, 0, 3, 3};
    // The frame adds 3 pixels on each side: at (50, 60) with W = 100 and H = 16 it ends at (156,
    // 82).
    const int fx1 = x + W + 6, fy1 = y + H + 6;
    g->DrawImageFlip(tex, RECT{x, y, x + 3, y + 3}, POINT{3, 3}, corner, 0);
    g->DrawImageFlip(tex, RECT{fx1 - 3, y, fx1, y + 3}, POINT{-3, 3}, corner, 0);
    g->DrawImageFlip(tex, RECT{x, fy1 - 3, x + 3, fy1}, POINT{3, -3}, corner, 0);
    g->DrawImageFlip(tex, RECT{fx1 - 3, fy1 - 3, fx1, fy1}, POINT{-3, -3}, corner, 0);
    g->FillRect(RECT{x + 3, y, x + 3 + W, y + 1}, 0xFFFFFFFF);
    g->FillRect(RECT{x + 3, y + 1, x + 3 + W, y + 3}, 0xCC000000);
    g->FillRect(RECT{x + 3, y + H + 3, x + 3 + W, y + H + 5}, 0xCC000000);
    g->FillRect(RECT{x + 3, y + H + 5, x + 3 + W, y + H + 6}, 0xFFFFFFFF);
    if (m_TextureKey.iID == -1) return;  // no texture: box only
    int ty = y + 3;
    for (int i = 0; i < n; ++i) {
        if (m_bToolTipLastLineOnly && i != n - 1) continue;
        const char* line = m_ToolTipLines[i].GetBuffer() ? m_ToolTipLines[i].GetBuffer() : "";
        // The black copy, one pixel right and down, must be drawn first to lie behind the text as
        // a shadow.
        g->DrawText(line, x + 4, ty + 1, 0xFF000000);
        g->DrawText(line, x + 3, ty, i == n - 1 ? m_dwLastToolTipLineColor : 0xFFFFFFFF);
        ty += g->TextHeight();
    }
    XCATCH("CControl::RenderToolTip()")
}

// The caller owns the new control, which has no owner or parent until they are set.
IInterface* CreateControl() { return new CControl(); }

/*
 * Two composite controls, a draggable window with a close box and a tabbed container, both built
 * on CGroupControl. They take mouse state and drawing from the owning IUI, so Init has to bind an
 * owner before message handling does anything. Title bar, close box, tabs and client area are
 * separate rectangles in the same coordinates as the mouse position, which is why the Move
 * overrides shift them along with the base. The window handles its own presses, drags and closing
 * before its children get messages, and they get none during a drag. The tab container keeps its
 * selected record twice, in m_Pages and as the copy m_Current, which has to be refreshed when the
 * original changes.
 */
#include "ui/toolkit/Window.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"

namespace {

// Leaves the "small" font selected on the owner's graphic interface as a side effect. Without an
// owner or interface the height is 0, so a window's client area then starts at the very top of its
// rectangle.
int OwnerTextHeight(IUI* owner) {
    if (!owner || !owner->m_pGraphic) return 0;
    SNameID small("small");
    owner->m_pGraphic->SetFont(small);
    return owner->m_pGraphic->TextHeight();
}

// A frame of one pixel in the border colour around a light face, then the face colour.
void FillFramed(IGraphicInterface* g, const RECT& r, DWORD border, DWORD face) {
    g->FillRect(r, border);
    g->FillRect(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, 0xFFD3D3D3);
    g->FillRect(r, face);
}

void Offset(RECT& r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

}  // namespace

// ------------------------------------------------------------------------------- CWindow

CWindow::CWindow() { m_Name.SetText("CWindow"); }

void CWindow::Init(const RECT& rect, IUI* owner, const char* caption) {
    XTRY
    CGroupControl::Init(rect, owner);
    m_Name.SetText("CWindow");
    m_iTitleHeight = OwnerTextHeight(owner);
    // The bar is at least 16 high and always reaches past the client's top edge. A text height of
    // 12 gives a bar of 16 with the client starting at 12; a height of 20 gives 22 and 20.
    m_TitleBar = RECT{rect.left, rect.top, rect.right, rect.top + std::max(m_iTitleHeight + 2, 16)};
    // Replaces the full rectangle given to the base Init: from here on m_Rect is only the client
    // area below the title text.
    m_Rect = RECT{rect.left, rect.top + m_iTitleHeight, rect.right, rect.bottom};
    m_SavedRect = m_Rect;
    m_CloseBox = RECT{rect.right - 17, rect.top + 1, rect.right - 1, rect.top + 17};
    m_iWindowState = 1;
    m_Caption = caption ? caption : "";
    m_dwWindowColor2 = m_dwWindowColor3 = 0xFFD3D3D3;
    m_dwBorderColor = 0xFF7F7F7F;
    m_dwTextColor = 0xFF000000;
    m_dwTitleColor = 0xFFFFFFFF;
    m_bDraggingTitle = 0;
    m_bClosePressed = 0;
    m_bMoved = 0;
    XCATCH("CWindow::Init")
}

// Closing does not delete the window. It is hidden and disabled, and its emptied rectangles no
// longer describe an area on screen; a new Init is needed to give it a place again.
void CWindow::Done() {
    m_bClosePressed = 0;
    m_bVisible = 0;
    m_bEnabled = 0;
    m_Caption = "";
    m_Text = "";
    m_Rect = RECT{0, 0, 0, 0};
    m_TitleBar = m_CloseBox = RECT{0, 0, 0, 0};
}

// Does not go through the base version, and leaves m_dwTitleColor alone, so the title bar keeps
// its own face colour. dwBack becomes the face of the window body.
void CWindow::SetColors(SControlColors c) {
    m_iColor0 = c.iColor0;
    m_dwWindowColor1 = c.dwColor1;
    m_dwWindowColor2 = c.dwSelBack;
    m_dwWindowColor3 = c.dwBack;
    m_dwBorderColor = c.dwBorder;
    m_dwTextColor = c.dwText;
}

void CWindow::Move(int dx, int dy) {
    CGroupControl::Move(dx, dy);
    Offset(m_TitleBar, dx, dy);
    Offset(m_CloseBox, dx, dy);
    m_bMoved = 1;
}

// Only records where the drag starts; ProcessMessages decides whether the press really begins one.
void CWindow::OnMouseLClick() {
    if (m_pOwner) m_DragAnchor = m_pOwner->GetMousePos();
}

void CWindow::ProcessMessages() {
    XTRY
    if (!m_bVisible || !m_bEnabled || !m_pOwner) return;
    IInput* in = m_pOwner->m_pInput;
    // The position and the hit tests are taken once, before any dragging, so the later steps judge
    // a release by where the rectangles stood at the start of the call.
    const POINT m = m_pOwner->GetMousePos();
    const bool pressed = in && in->IsKeyPressed(UI_KEY_LBUTTON);
    const bool held = in && in->IsKeyDown(UI_KEY_LBUTTON);
    const bool released = in && in->IsKeyReleased(UI_KEY_LBUTTON);
    const bool inWindow = UIPointInRect(m_Rect, m.x, m.y);
    const bool inTitle = UIPointInRect(m_TitleBar, m.x, m.y);
    const bool inClose = UIPointInRect(m_CloseBox, m.x, m.y);
    // 1. A press on the title bar (not on the close box) also starts a drag.
    if (pressed && (inWindow || (inTitle && !inClose))) {
        OnMouseLClick();
        if (inTitle && !inClose) {
            m_bDraggingTitle = 1;
            m_pOwner->SetCapture(this);
        }
    }
    // 2.
    if (m_bDraggingTitle && held && !inClose) {
        // The drag is incremental: with the anchor at (100,50) and the mouse at (107,48) the
        // window moves by (7,-2) and the anchor becomes (107,48). Over the close box the anchor
        // stays put, so the next step off it covers the whole distance.
        const int dx = m.x - m_DragAnchor.x, dy = m.y - m_DragAnchor.y;
        if (dx || dy) Move(dx, dy);
        m_DragAnchor = m;
    }
    // 3.
    if (released && (inTitle || inWindow)) m_bMoved = 0;
    // 4.
    if (pressed && inClose) m_bClosePressed = 1;
    // Closing takes a press and a release both on the box. The capture is given back before Done,
    // and the return keeps a closed window from passing messages to its children.
    if (released && inClose && m_bClosePressed) {
        if (m_bDraggingTitle) m_pOwner->ReleaseCapture(this);
        m_bDraggingTitle = 0;
        Done();
        return;
    }
    if (released && !inClose) m_bClosePressed = 0;
    // 5. The drag ends on any release (a release off the bar would leave the capture held).
    if (m_bDraggingTitle && released) {
        m_bDraggingTitle = 0;
        m_pOwner->ReleaseCapture(this);
        if (m_pOwner->m_pHovered == this) m_pOwner->m_pHovered = nullptr;
    }
    // 6.
    if (!m_bDraggingTitle) CGroupControl::ProcessMessages();
    XCATCH("CWindow::ProcessMessages")
}

void CWindow::RenderBorder() {
    IGraphicInterface* g = OwnerGraphic(*this);
    if (g) FillFramed(g, m_Rect, m_dwBorderColor, m_dwWindowColor3);
}

void CWindow::RenderTitle() {
    IGraphicInterface* g = OwnerGraphic(*this);
    if (!g) return;
    FillFramed(g, m_TitleBar, m_dwBorderColor, m_dwTitleColor);
    SNameID font = m_FontKey;
    g->SetFont(font);
    if (m_Caption.GetLength() > 0) g->DrawText(m_Caption.GetBuffer(), m_TitleBar.left + 1, m_TitleBar.top + 1, m_dwTextColor);
    // The plain red box stands in only when no texture key is set.
    if (m_TextureKey.iID == -1) g->FillRect(m_CloseBox, 0xFFFF0000);
}

void CWindow::RenderText() {}

void CWindow::Render() {
    XTRY
    if (!m_bVisible) return;
    // The title goes first because the client rectangle overlaps the bar's bottom rows, which the
    // body's fill then covers.
    RenderTitle();
    RenderBorder();
    CGroupControl::Render();
    XCATCH("CWindow::Render")
}

// ------------------------------------------------------------------------------ CTabPage

CTabPage::CTabPage() { m_Name.SetText("CTabPage"); }

// Pages are not children, so they are deleted here. The owner is told to forget each subtree while
// the page still exists, so a non-null m_pOwner must still be alive at this point.
CTabPage::~CTabPage() {
    for (int i = 0; i < m_iPageCount; ++i) {
        IGroupControl* page = m_Pages[i].pPage;
        m_Pages[i].pPage = nullptr;
        if (m_pOwner) m_pOwner->ForgetSubtree(page);
        delete page;
    }
    m_iPageCount = 0;
}

void CTabPage::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(rect, owner);
    m_Name.SetText("CTabPage");
    // The tab height comes from the "small" font, while tab widths are measured later with
    // m_FontKey. AddPage relies on this height, so Init has to come first.
    m_iTabHeight = OwnerTextHeight(owner);
    m_iTabOffset = 0;
    m_dwWindowColor3 = 0xFFD3D3D3;
    m_dwBorderColor = 0xFF7F7F7F;
    m_dwTextColor = 0xFF000000;
    XCATCH("CTabPage::Init")
}

void CTabPage::SetColors(SControlColors c) {
    CControl::SetColors(c);
    m_dwWindowColor3 = c.dwBack;
}

// A refused page stays with the caller, who still has to delete it.
bool CTabPage::AddPage(IGroupControl* page, const char* caption) {
    XTRY
    if (!page) {
        g_Log.Error("CTabPage::AddPage   ERROR-Add Pages is NULL");
        return false;
    }
    if (m_iPageCount >= UI_MAX_TABS) {
        g_Log.Error("CTabPage::AddPage no room for an eleventh page");
        return false;
    }
    SPage& rec = m_Pages[m_iPageCount];
    const RECT target{m_Rect.left, m_Rect.top + m_iTabHeight, m_Rect.right, m_Rect.bottom};
    // The page's children follow it into place; its rectangle then is the tab page's client.
    page->m_pOwner = m_pOwner;
    page->SetParent(this);
    // Moves by the difference between the corners: a page at (0,0) in a tab control at (100,80)
    // with tabs 12 high moves by (100,92). This must precede the assignment of the rectangle, or
    // the difference would be zero and the children would stay behind.
    page->Move(target.left - page->m_Rect.left, target.top - page->m_Rect.top);
    page->m_Rect = target;
    rec.pPage = page;
    rec.caption = caption ? caption : "";
    // Ten pixels of padding: Render draws the caption 5 from the left, which leaves 5 on the
    // right. A caption 40 wide makes a tab of 50, and the next tab starts at offset 50.
    int w = 10;
    if (IGraphicInterface* g = OwnerGraphic(*this)) {
        SNameID font = m_FontKey;
        g->SetFont(font);
        w += g->TextWidth(caption ? caption : "");
    }
    rec.tab = RECT{m_Rect.left + m_iTabOffset, m_Rect.top, m_Rect.left + m_iTabOffset + w, m_Rect.top + m_iTabHeight};
    m_iTabOffset += w;
    ++m_iPageCount;
    // Refreshes the copy, which also makes the first page added the visible one while the current
    // index is still 0.
    m_Current = m_Pages[m_iCurrentPage];
    return true;
    XCATCH("CTabPage::AddPage")
}

void CTabPage::OnMouseLClick() {
    if (m_iCurrentPage >= 0 && m_iCurrentPage < m_iPageCount) m_Current = m_Pages[m_iCurrentPage];
    // The base click without the capture: the tab page never sees the release that would
    // give it back.
    SetCommand(UICMD_CLICK, UI_KEY_LBUTTON);
}

void CTabPage::ProcessMessages() {
    XTRY
    if (!m_bVisible || !m_bEnabled || !m_pOwner) return;
    IInput* in = m_pOwner->m_pInput;
    const POINT m = m_pOwner->GetMousePos();
    if (in && in->IsKeyPressed(UI_KEY_LBUTTON)) {
        for (int i = 0; i < m_iPageCount; ++i) {
            if (!UIPointInRect(m_Pages[i].tab, m.x, m.y)) continue;
            // The page being left drops its focus before the index changes, since it gets no more
            // messages once it is hidden.
            if (i != m_iCurrentPage && m_Current.pPage) m_Current.pPage->KillAllFocus();
            m_iCurrentPage = i;
            OnMouseLClick();
            break;
        }
    }
    // Runs after the switch, so a newly selected page already sees the press that selected it.
    if (m_Current.pPage) m_Current.pPage->ProcessMessages();
    XCATCH("CTabPage::ProcessMessages")
}

void CTabPage::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(*this);
    if (!g || !m_bVisible) return;
    SNameID font = m_FontKey;
    g->SetFont(font);
    for (int i = 0; i < m_iPageCount; ++i) {
        const RECT& t = m_Pages[i].tab;
        // The selected tab is filled with the border colour, the others with the normal face.
        FillFramed(g, t, m_dwBorderColor, i == m_iCurrentPage ? m_dwBorderColor : m_dwWindowColor3);
        const char* caption = m_Pages[i].caption.GetBuffer();
        if (caption && *caption) g->DrawText(caption, t.left + 5, t.top, m_dwTextColor);
    }
    if (m_Current.pPage) m_Current.pPage->Render();
    XCATCH("CTabPage::Render")
}

// Hidden pages move too, so they are in place when selected later. m_Current is copied again
// because its tab rectangle would otherwise keep the old position.
void CTabPage::Move(int dx, int dy) {
    for (int i = 0; i < m_iPageCount; ++i) {
        Offset(m_Pages[i].tab, dx, dy);
        if (m_Pages[i].pPage) m_Pages[i].pPage->Move(dx, dy);
    }
    if (m_iCurrentPage >= 0 && m_iCurrentPage < m_iPageCount) m_Current = m_Pages[m_iCurrentPage];
    CGroupControl::Move(dx, dy);
}

// Only constructs the control; the caller still has to run Init with a rectangle and an owner.
IInterface* CreateWindowControl() { return new CWindow(); }
IInterface* CreateTabPage() { return new CTabPage(); }

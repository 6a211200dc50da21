/*
 * Lays out, scrolls and draws a row of square boxes with an arrow at each end. The arrows are the
 * group's first two children and the items follow, so Init has to run before items are added.
 * Scrolling changes only m_iFirstShown, and RefreshList turns it, with the item and visible
 * counts, into positions, visibility and enabled flags. The selection lives in the items' own
 * m_bSelected flags and is found by searching them. Each item draws itself in layers, and the
 * carousel fills slots that have no item with empty frames.
 */
#include "ui/widgets/Carousel.h"

#include <algorithm>
#include <numbers>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/ModelDrawHook.h"
#include "ui/widgets/Panels.h"

namespace {

const POINT kFleckSheetSize{256, 512};
// A piece 130 wide and 40 high; the callers give it a destination of the same height, so it
// stretches only sideways.
const RECT kFleckSource{0, 188, 130, 228};
constexpr DWORD kPanelFill = 0x66121827;

void DrawFleckInto(IGraphicInterface* g, const RECT& dest) {
    SNameID sheet("TEX_MENU_ELEMENTS");
    g->DrawImageFlip(sheet, dest, kFleckSheetSize, kFleckSource, 6);
}

// Sets everything the frame's look depends on, so one frame object can be reused for several slots
// in turn.
void PlaceFrame(CFrameUI* f, IUI* owner, const RECT& r, int corners, int edge, DWORD fill) {
    f->m_pOwner = owner;
    f->SetRect(r);
    f->SetCornerStyle(corners);
    f->m_iEdgeStyle = edge;
    f->m_dwFillColour = fill;
}

}  // namespace

// ---- CControlListItemUI ----

CControlListItemUI::CControlListItemUI() { m_Name.SetText("CControlListItemUI"); }

// The item owns its frame.
CControlListItemUI::~CControlListItemUI() {
    if (m_pFrame) {
        m_pFrame->Done();
        delete m_pFrame;
    }
}

void CControlListItemUI::Init(const RECT& rect, IUI* owner, std::uint16_t commandId) {
    XTRY
    CButton::Init(rect, "", 0, commandId);
    m_pOwner = owner;
    // A repeated Init reuses the existing frame instead of leaking it.
    if (!m_pFrame) m_pFrame = new CFrameUI();
    m_pFrame->Init(rect, owner);
    // Render paints the panel fill under the picture itself; a filled frame drawn later would
    // cover that picture.
    m_pFrame->m_dwFillColour = 0;
    XCATCH("CControlListItemUI::Init()")
}

void CControlListItemUI::SetModel(const SNameID& model) {
    m_Model = model;
    m_iDisplay = DISPLAY_MODEL;
}

void CControlListItemUI::SetPicture(const SNameID& texture, int width, int height) {
    m_Texture = texture;
    // The source starts at the origin, so its right and bottom are also the texture's size, which
    // DrawTexture relies on.
    m_Source = RECT{0, 0, width, height};
    m_iDisplay = DISPLAY_PICTURE;
}

void CControlListItemUI::OnMouseOver() {
    XTRY
    CButton::OnMouseOver();
    XCATCH("CControlListItemUI::OnMouseOver()")
}

void CControlListItemUI::AdvanceAngle(float dt) {
    // Radians: a full turn is 2 pi; subtracting keeps the turn smooth across the wrap.
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    // With time in seconds, a selected model takes about 6.3 seconds for a turn and any other
    // about 12.6.
    m_fAngle += dt * (m_bSelected ? 1.0f : 0.5f);
    // The quotient is cut to whole turns, so a long frame is handled too: 14.0 holds two turns and
    // becomes about 1.43.
    if (m_fAngle >= kTurn) m_fAngle -= kTurn * static_cast<float>(static_cast<int>(m_fAngle / kTurn));
}

// The angle advances only here, so a hidden item's model stands still and resumes from where it
// stopped.
void CControlListItemUI::DrawModel() {
    XTRY
    AdvanceAngle(UIFrameTime());
    // A model that was not found leaves the box empty apart from its frame and caption.
    if (!UIHasModel(m_Model)) return;
    SUIModelDraw d;
    d.model = m_Model;
    d.rect = UICentredSquare(m_Rect);
    d.angle = m_fAngle;
    d.keepViewport = false;
    d.tint = 0xFFFFFFFF;
    d.scale = 1.0f;
    d.tilt = 0.0f;
    d.cameraAbove = true;
    UIRenderModel(d);
    XCATCH("CControlListItemUI::DrawModel()")
}

void CControlListItemUI::DrawTexture() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    const POINT size{m_Source.right, m_Source.bottom};
    g->DrawImageFlip(m_Texture, m_Rect, size, m_Source, 24);
    XCATCH("CControlListItemUI::DrawTexture()")
}

void CControlListItemUI::DrawFleck() {
    XTRY
    DrawFleckInto(OwnerGraphic(this), RECT{m_Rect.left, m_Rect.top, m_Rect.right, m_Rect.top + 40});
    XCATCH("CControlListItemUI::DrawFleck()")
}

// Written in a 30 pixel band below the box, outside m_Rect: a bottom edge at 200 and text 14 high
// give y = 208. An empty caption draws nothing.
void CControlListItemUI::DrawCaption() {
    XTRY
    const char* text = m_Text.GetBuffer();
    if (!text || !*text) return;
    IGraphicInterface* g = OwnerGraphic(this);
    const int x = m_Rect.left + (m_Rect.right - m_Rect.left - g->TextWidth(text)) / 2;
    const int y = m_Rect.bottom + (30 - g->TextHeight()) / 2;
    g->DrawText(text, x, y, 0xFFFFD400);
    XCATCH("CControlListItemUI::DrawCaption()")
}

void CControlListItemUI::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    // The order is the layering: fill, picture or model, fleck, frame, then caption. The fleck
    // marks the unselected boxes.
    g->FillRect(m_Rect, kPanelFill);
    if (m_iDisplay == DISPLAY_PICTURE) DrawTexture();
    else if (m_iDisplay == DISPLAY_MODEL) DrawModel();
    if (!m_bSelected) DrawFleck();
    if (m_pFrame) {
        // Owner and rect are copied on each draw, so the frame follows an item that was moved or
        // given another owner after Init.
        m_pFrame->m_pOwner = m_pOwner;
        m_pFrame->SetRect(RECT{m_Rect.left - 2, m_Rect.top - 2, m_Rect.right + 2, m_Rect.bottom + 2});
        m_pFrame->Render();
        // The look follows the selection one frame late.
        m_pFrame->SetCornerStyle(m_bSelected ? 1 : 2);
        m_pFrame->m_iEdgeStyle = m_bSelected ? 1 : 0;
    }
    DrawCaption();
    XCATCH("CControlListItemUI::Render()")
}

// ---- CControlListUI ----

CControlListUI::CControlListUI() { m_Name.SetText("CControlListUI"); }

// Only the frame is deleted here; arrows and items were handed to the group through AddControl.
CControlListUI::~CControlListUI() { delete m_pFrame; }

void CControlListUI::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(rect, owner);
    const int H = rect.bottom - rect.top, W = rect.right - rect.left;
    // Centres the 110 pixel arrows: a height of 200 gives 45, so they span 45 to 155. Arrow rects
    // count from the carousel's own corner, while m_ItemArea below is in the same coordinates as
    // rect.
    const int y0 = (H - 110) / 2;
    auto arrow = [&](const RECT& r, std::uint16_t cmd, int mirror) {
        auto* b = new CImageButton();
        b->CButton::Init(r, "", 0, cmd);
        b->SetDefaultTexture(SNameID("TEX_MENU_ELEMENTS"));
        b->m_bImageMode = true;
        b->m_iMirror = mirror;
        b->m_Sprites[CImageButton::STATE_NORMAL] = RECT{28, 0, 284, 512};
        b->m_Sprites[CImageButton::STATE_HOVER] = RECT{28, 0, 284, 512};
        b->m_Sprites[CImageButton::STATE_PRESSED] = RECT{59, 0, 315, 512};
        // An empty source makes RenderSprite draw nothing, so a disabled arrow disappears.
        b->m_Sprites[CImageButton::STATE_DISABLED] = RECT{0, 0, 0, 0};
        CGroupControl::AddControl(b);
        return b;
    };
    // Left and right must be the first two children added, because GetItem skips exactly two.
    m_pLeft = arrow(RECT{0, y0, 30, y0 + 110}, UICMD_CAROUSEL_LEFT, 0);
    m_pRight = arrow(RECT{W - 25, y0, W, y0 + 110}, UICMD_CAROUSEL_RIGHT, 1);
    if (!m_pFrame) m_pFrame = new CFrameUI();
    m_pFrame->Init(RECT{0, 0, 0, 0}, owner);
    m_pFrame->m_dwFillColour = 0;
    // The margins of 30 and 25 are the widths of the two arrows.
    m_ItemArea = RECT{rect.left + 30, rect.top, rect.right - 25, rect.bottom};
    // Boxes are as wide as the carousel is high. SetVisibleCount divides by this width, so it has
    // to be set first.
    m_iItemWidth = m_iItemHeight = H;
    SetVisibleCount(-1);
    RefreshList();  // an empty carousel starts disabled, its arrows hidden
    XCATCH("CControlListUI::Init()")
}

// Passing -1 takes as many boxes as fit; a count outside 0 to that number changes nothing. Items
// are not moved here, so RefreshList has to follow.
void CControlListUI::SetVisibleCount(int n) {
    const int area = m_ItemArea.right - m_ItemArea.left;
    // A carousel lower than a pixel fits nothing (and divides by nothing).
    const int fit = m_iItemWidth > 0 ? std::max(0, area / m_iItemWidth) : 0;
    int m;
    if (n == -1) m = fit;
    else if (n >= 0 && n <= fit) m = n;
    else return;
    m_iVisibleCount = m;
    // The space left over is shared between the boxes and both ends, hence m + 1 gaps. An area of
    // 650 with boxes of 150 fits 4 and leaves (650 - 600) / 5 = 10. With no boxes the divisor is
    // still 1.
    m_iSpacing = (area - m * m_iItemWidth) / (m + 1);
}

void CControlListUI::AddItemControl(CControlListItemUI* item) {
    XTRY
    if (!item) return;
    item->SetRect(RECT{0, 0, m_iItemWidth, m_iItemHeight});
    CGroupControl::AddControl(item);
    // Raised before the refresh, since GetItem rejects indices at or above the count and the new
    // item would be skipped.
    ++m_iItemCount;
    // Starts hidden and disabled; RefreshList turns it on if it falls inside the window.
    item->SetEnabled(false);
    item->m_bVisible = 0;
    item->m_bSelected = false;
    RefreshList();
    XCATCH("CControlListUI::AddItemControl()")
}

CControlListItemUI* CControlListUI::GetItem(int i) {
    XTRY
    if (i < 0 || i >= m_iItemCount) return nullptr;
    // Children 0 and 1 are the arrows, so item 0 is child 2. A child of another type gives null,
    // which callers check.
    return dynamic_cast<CControlListItemUI*>(GetChild(i + 2));
    XCATCH("CControlListUI::GetItem()")
}

void CControlListUI::RefreshList() {
    XTRY
    m_iFirstShown = std::max(std::min(m_iFirstShown, m_iItemCount - m_iVisibleCount), 0);
    const int top = m_ItemArea.top + ((m_ItemArea.bottom - m_ItemArea.top) - m_iItemHeight) / 2;
    int j = 0;
    for (int k = 0; k < m_iItemCount; ++k) {
        CControlListItemUI* item = GetItem(k);
        if (!item) continue;
        if (k < m_iFirstShown || j >= m_iVisibleCount) {
            item->SetEnabled(false);
            item->m_bVisible = 0;
            continue;
        }
        // With the area starting at 30, boxes of 150 and gaps of 10, the second box starts at 30 +
        // 160 + 10 + 2 = 202. The extra 2 leaves room for the frame that surrounds the box.
        const int left = m_ItemArea.left + j * (m_iItemWidth + m_iSpacing) + m_iSpacing + 2;
        item->SetRect(RECT{left, top, left + m_iItemWidth, top + m_iItemHeight});
        item->SetEnabled(true);
        item->m_bVisible = 1;
        ++j;
    }
    SetEnabled(m_iItemCount > 0);
    // When everything fits there is nothing to scroll, so both arrows go.
    const bool arrows = m_iItemCount > m_iVisibleCount;
    for (CImageButton* a : {m_pLeft, m_pRight})
        if (a) a->m_bVisible = arrows ? 1 : 0;
    XCATCH("CControlListUI::RefreshList()")
}

void CControlListUI::OnLeft() {
    XTRY
    const int sel = GetCurSelect();
    if (sel > 0) SetCurSelect(sel - 1);
    XCATCH("CControlListUI::OnLeft")
}

void CControlListUI::OnRight() {
    XTRY
    const int sel = GetCurSelect();
    // With nothing selected the index is -1, so a step right picks the first item, while OnLeft
    // does nothing.
    if (sel < m_iItemCount - 1) SetCurSelect(sel + 1);
    XCATCH("CControlListUI::OnRight")
}

void CControlListUI::SetCurSelect(int i) {
    XTRY
    const int last = m_iItemCount - 1;
    if (last < 0) return;
    // Only the upper end is clamped. A negative index matches no item, so it clears the selection
    // and scrolls back to the start.
    i = std::min(i, last);
    for (int k = 0; k < m_iItemCount; ++k)
        if (CControlListItemUI* item = GetItem(k)) item->m_bSelected = (k == i);
    if (i < m_iFirstShown) {
        m_iFirstShown = i;
        RefreshList();
    } else if (i > m_iFirstShown + m_iVisibleCount - 1) {
        // Scrolls just far enough to make the item the last one shown: index 5 with four visible
        // gives 2, showing 2 to 5.
        m_iFirstShown = i - m_iVisibleCount + 1;
        RefreshList();
    }
    XCATCH("CControlListUI::SetCurSelect()")
}

int CControlListUI::GetCurSelect() {
    XTRY
    for (int k = 0; k < m_iItemCount; ++k)
        if (CControlListItemUI* item = GetItem(k); item && item->m_bSelected) return k;
    return -1;
    XCATCH("CControlListUI::GetCurSelect()")
}

CControlListItemUI* CControlListUI::GetCurrentItem() {
    XTRY
    return GetItem(GetCurSelect());
    XCATCH("CControlListUI::GetCurrentItem()")
}

void CControlListUI::Clear() {
    XTRY
    while (m_iItemCount > 0) {
        // The last item is child count + 1. Removing from the end keeps the remaining indices
        // valid and leaves the arrows alone.
        IControl* item = GetChild(m_iItemCount + 1);
        --m_iItemCount;
        if (item) RemoveControl(item);
    }
    m_iItemCount = 0;
    RefreshList();
    XCATCH("CControlListUI::Clear()")
}

bool CControlListUI::IsPointOverContol(int x, int y) {
    XTRY
    for (int k = 0; k < m_iItemCount; ++k)
        if (CControlListItemUI* item = GetItem(k); item && UIPointInRect(item->m_Rect, x, y)) return true;
    return false;
    XCATCH("CControlListUI::IsPointOverContol()")
}

// Moves the window and not the selection. At the first item the index drops to -1 and RefreshList
// puts it back to 0.
void CControlListUI::OnScrollLeft() {
    --m_iFirstShown;
    UISound(EUISoundRequest::Play, SNameID("SND_I_SCROLL"));
    RefreshList();
}

void CControlListUI::OnScrollRight() {
    ++m_iFirstShown;
    UISound(EUISoundRequest::Play, SNameID("SND_I_SCROLL"));
    RefreshList();
}

void CControlListUI::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CGroupControl::OnCommand(code, param);
    // The arrows send the command ids that Init gave them.
    if (code == UICMD_CAROUSEL_LEFT) OnScrollLeft();
    else if (code == UICMD_CAROUSEL_RIGHT) OnScrollRight();
    XCATCH("CControlListUI::OnCommand()")
}

void CControlListUI::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    if (!m_bVisible || !m_bEnabled || !m_pOwner) return;
    // Read before the press is handled, so a selection made below reaches m_iCurSel on the next
    // frame.
    m_iCurSel = GetCurSelect();
    IInput* input = m_pOwner->m_pInput;
    if (input && input->IsKeyPressed(UI_KEY_LBUTTON)) {
        const POINT m = m_pOwner->GetMousePos();
        if (UIPointInRect(m_Rect, m.x, m.y)) OnMouseDown();
    }
    XCATCH("CControlListUI::ProcessMessages()")
}

void CControlListUI::OnMouseDown() {
    XTRY
    if (!m_pOwner) return;
    const POINT m = m_pOwner->GetMousePos();
    CControlListItemUI* hit = nullptr;
    for (int k = 0; k < m_iItemCount; ++k) {
        CControlListItemUI* item = GetItem(k);
        // Hidden items keep the rect of their last position, so visibility has to be tested as
        // well.
        if (item && item->m_bVisible && UIPointInRect(item->m_Rect, m.x, m.y)) hit = item;
    }
    if (!hit) return;
    m_pOwner->m_pHovered = hit;
    CControlListItemUI* current = GetCurrentItem();
    // Needed for more than the sound: with hit and current the same item, the lines below would
    // select it and then clear it again.
    if (hit == current) return;
    hit->m_bSelected = true;
    if (current) current->m_bSelected = false;
    UISound(EUISoundRequest::Play, SNameID("SND_I_RACE"));
    XCATCH("CControlListUI::OnMouseDown()")
}

void CControlListUI::Render() {
    XTRY
    CGroupControl::Render();
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible || !m_pFrame) return;
    const int y = m_ItemArea.top + ((m_ItemArea.bottom - m_ItemArea.top) - m_iItemHeight) / 2;
    // Runs only when there are fewer items than slots; the items then fill the first slots and the
    // empty ones follow.
    for (int j = m_iItemCount; j < m_iVisibleCount; ++j) {
        const int x = m_ItemArea.left + j * (m_iItemWidth + m_iSpacing) + m_iSpacing;
        // Matches the frame of a real item, which starts 2 pixels right of x and is framed 2
        // pixels outside its box, so the outer size is width + 4.
        const RECT r{x, y - 2, x + m_iItemWidth + 4, y - 2 + m_iItemHeight + 4};
        PlaceFrame(m_pFrame, m_pOwner, r, 2, 0, kPanelFill);
        m_pFrame->Render();
        DrawFleckInto(g, RECT{x, y, x + m_iItemWidth + 2, y + 40});
        // The second pass, with a fill of 0, puts the edges back over the fleck without painting
        // the panel again.
        m_pFrame->m_dwFillColour = 0;
        m_pFrame->Render();
    }
    XCATCH("CControlListUI::Render()")
}

// Blanks the carousel's own state; the frame lives on until the destructor.
void CControlListUI::Done() {
    m_bVisible = 0;
    m_bEnabled = 0;
    m_Text = "";
    m_Rect = RECT{0, 0, 0, 0};
}

// The area keeps its size, so the visible count and spacing stay valid.
void CControlListUI::Move(int dx, int dy) {
    CGroupControl::Move(dx, dy);
    // The item area travels with the carousel, or the next refresh would pull the items back.
    m_ItemArea.left += dx;
    m_ItemArea.right += dx;
    m_ItemArea.top += dy;
    m_ItemArea.bottom += dy;
}

/*
 * Paints framed panels piece by piece from texture sheets, prints a table of text rows, and
 * arranges the children of a message box and of a stacked list. A frame is built from back to
 * front, as fill, header, corners and edges, and its four corner styles decide where those pieces
 * meet. The message box makes its frame and buttons once in Init and leaves sizes, places and
 * button choice to CalcRect, which must run again after the message or button kind changes. The
 * table works out its rows on each Render, while the list places its children again whenever one
 * is added. Frames and tables draw nothing until their owner supplies a graphic interface.
 */
#include "ui/widgets/Panels.h"

#include <cmath>

#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "script/TextDB.h"
#include "ui/toolkit/UI.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/UIHelpers.h"

namespace {

constexpr POINT kSheetSize{256, 512};

struct SCornerLook {
    RECT source;
    int w, h;
};

// The width and height equal the size of the source rectangle, so a corner is drawn unscaled: 114
// to 122 by 53 to 61 gives 8 x 8. Change them together, because the edges in RenderBorder2 start
// where these sizes end.
SCornerLook CornerLook(int style) {
    switch (style) {
    case 1: return {{114, 53, 122, 61}, 8, 8};
    case 2: return {{114, 47, 119, 52}, 5, 5};
    default: return {{91, 47, 110, 68}, 19, 21};
    }
}

// Floor division: the centre of a window left of the screen still rounds down.
int FloorHalf(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

// ---- CFrameUI ----

CFrameUI::CFrameUI() : m_HeaderFont("big"), m_Sheet("TEX_MENU_ELEMENTS") { m_Name.SetText("CFrameUI"); }

// A null owner keeps the present one. CDialogWindow::CalcRect relies on this when it calls Init
// again just to resize the frame.
void CFrameUI::Init(const RECT& rect, IUI* owner) {
    m_Rect = rect;
    if (owner) m_pOwner = owner;
}

void CFrameUI::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (m_pParent) m_pParent->OnCommand(code, param);
    XCATCH("CFrameUI::OnCommand()")
}

// Null text still turns the header on, giving a black bar without a title.
void CFrameUI::SetHeader(const char* text) {
    m_HeaderText = text ? text : "";
    m_bHeader = true;
}

// Overwrites all four corners, so a style for a single corner has to be set after this call.
void CFrameUI::SetCornerStyle(int style) {
    for (std::int32_t& c : m_iCorners) c = style;
}

// Uses the owner's graphic interface without a check, so callers must have returned already when
// there is none. A destination whose right is less than its left, or bottom less than its top,
// asks for a mirrored picture.
void CFrameUI::Image(const RECT& dest, const RECT& source) {
    OwnerGraphic(this)->DrawImageFlip(m_Sheet, dest, kSheetSize, source, 24);
}

void CFrameUI::Render() {
    XTRY
    RenderBorder2();
    XCATCH("CFrameUI::Render()")
}

// The order matters: the header covers the top of the fill, and the corners and edges then go over
// both.
void CFrameUI::RenderBorder2() {
    XTRY
    if (!OwnerGraphic(this)) return;
    const int tl = m_iCorners[FRAME_TOP_LEFT], bl = m_iCorners[FRAME_BOTTOM_LEFT];
    const int tr = m_iCorners[FRAME_TOP_RIGHT], br = m_iCorners[FRAME_BOTTOM_RIGHT];
    // A zero colour also leaves out the rounded corner fills, since DrawFrame draws those too.
    // They are pictures and do not take their colour from m_dwFillColour.
    if (m_dwFillColour != 0) DrawFrame(tl, tr, bl, br);
    if (m_bHeader) DrawHeader();
    const LONG L = m_Rect.left, T = m_Rect.top, R = m_Rect.right, B = m_Rect.bottom;
    const SCornerLook cTL = CornerLook(tl), cTR = CornerLook(tr), cBL = CornerLook(bl), cBR = CornerLook(br);
    // Stored top-left, bottom-left, top-right, bottom-right; drawn in reading order.
    Image(RECT{L, T, L + cTL.w, T + cTL.h}, cTL.source);
    // The sheet's one picture for each style is a top-left corner, so the others swap their edges
    // to mirror it. With R = 300 and style 1 the box runs from 300 back to 292.
    Image(RECT{R, T, R - cTR.w, T + cTR.h}, cTR.source);
    Image(RECT{L, B, L + cBL.w, B - cBL.h}, cBL.source);
    Image(RECT{R, B, R - cBR.w, B - cBR.h}, cBR.source);
    const bool thick = m_iEdgeStyle == 1;
    // The thickness matches the source strips, which are 8 or 4 pixels across and 1 pixel long, so
    // an edge is stretched along its length only.
    const int e = thick ? 8 : 4;
    const RECT across = thick ? RECT{123, 53, 124, 61} : RECT{112, 47, 113, 51};
    const RECT down = thick ? RECT{114, 62, 122, 63} : RECT{91, 70, 95, 71};
    // Each edge stops at the corners it meets, using their own sizes, so mixed styles join up.
    // With style 0 at the top left and style 1 at the top right, the top edge runs from L + 19 to
    // R - 8.
    Image(RECT{L + cTL.w, T, R - cTR.w, T + e}, across);
    Image(RECT{L + cBL.w, B - e, R - cBR.w, B}, across);
    Image(RECT{L, T + cTL.h, L + e, B - cBL.h}, down);
    Image(RECT{R - e, T + cTR.h, R, B - cBR.h}, down);
    XCATCH("CFrameUI::RenderBorder2()")
}

// The fill is cut into five rectangles that share borders but never overlap; a translucent colour
// would show darker wherever two of them did. The boxes at the corners are left out of the
// rectangles.
void CFrameUI::DrawFrame(int topLeft, int topRight, int bottomLeft, int bottomRight) {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g) return;
    const LONG L = m_Rect.left, T = m_Rect.top, R = m_Rect.right, B = m_Rect.bottom;
    RECT centre{L + 5, T + 5, R - 5, B - 5};
    RECT left{L, T + 5, L + 5, B - 5};
    RECT right{R - 5, T + 5, R, B - 5};
    RECT top{L + 5, T, R - 5, T + 5};
    RECT bottom{L + 5, B - 5, R - 5, B};
    const RECT round{3, 230, 22, 251};
    // Under a large corner a rounded fill picture takes the corner's box, and the pieces that
    // meet it are cut back to that box.
    if (topLeft == 0) {
        Image(RECT{L, T, L + 19, T + 21}, round);
        // The neighbours have to move together to stay free of gaps and overlaps. With L and T at
        // 0, the left strip widens from 5 to 19 and starts at 21, the top strip starts at 19 and
        // deepens from 5 to 21, and the centre starts at 19, 21.
        centre.left = top.left = left.right = L + 19;
        top.bottom = centre.top = left.top = T + 21;
    }
    if (topRight == 0) {
        Image(RECT{R, T, R - 19, T + 21}, round);
        centre.right = top.right = right.left = R - 19;
        top.bottom = centre.top = right.top = T + 21;
    }
    if (bottomLeft == 0) {
        Image(RECT{L, B, L + 19, B - 21}, round);
        centre.left = bottom.left = left.right = L + 19;
        bottom.top = centre.bottom = left.bottom = B - 21;
    }
    if (bottomRight == 0) {
        Image(RECT{R, B, R - 19, B - 21}, round);
        centre.right = bottom.right = right.left = R - 19;
        bottom.top = centre.bottom = right.bottom = B - 21;
    }
    for (const RECT& piece : {centre, left, right, top, bottom}) g->FillRect(piece, m_dwFillColour);
    XCATCH("CFrameUI::DrawFrame()")
}

// The black bar is made of a middle piece at full height and a side piece below each corner.
// Styles 1 and 2 leave the corner box unpainted so that black does not show outside the corner;
// the large corner gets a rounded picture there instead.
void CFrameUI::DrawHeader() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g) return;
    const LONG L = m_Rect.left, T = m_Rect.top, R = m_Rect.right, Hh = m_iHeaderHeight;
    RECT leftPiece, rightPiece;
    LONG middleLeft, middleRight;
    switch (m_iCorners[FRAME_TOP_LEFT]) {
    case 1: leftPiece = RECT{L, T + 8, L + 8, T + Hh}; middleLeft = L + 8; break;
    case 2: leftPiece = RECT{L, T + 5, L + 5, T + Hh}; middleLeft = L + 5; break;
    default:
        Image(RECT{L, T, L + 19, T + 21}, RECT{50, 230, 69, 251});
        leftPiece = RECT{L, T + 21, L + 19, T + Hh};
        middleLeft = L + 19;
        break;
    }
    switch (m_iCorners[FRAME_TOP_RIGHT]) {
    case 1: rightPiece = RECT{R - 8, T + 8, R, T + Hh}; middleRight = R - 8; break;
    case 2: rightPiece = RECT{R - 5, T + 5, R, T + Hh}; middleRight = R - 5; break;
    default:
        Image(RECT{R, T, R - 19, T + 21}, RECT{50, 230, 69, 251});
        rightPiece = RECT{R - 19, T + 21, R, T + Hh};
        middleRight = R - 19;
        break;
    }
    g->FillRect(leftPiece, 0xFF000000);
    g->FillRect(rightPiece, 0xFF000000);
    g->FillRect(RECT{middleLeft, T, middleRight, T + Hh}, 0xFF000000);
    g->SetFont(m_HeaderFont);
    const char* title = m_HeaderText.c_str();
    const int x = L + (R - L - g->TextWidth(title)) / 2;
    // Centred in the bar, then moved 7 pixels down: a height of 50 and text 20 high give T + 15 +
    // 7 = T + 22.
    const int y = T + (Hh - g->TextHeight()) / 2 + 7;
    g->DrawText(title, x, y, 0xFFFFFFFF);
    // The font stays selected on the shared graphic interface, so the small one is set again for
    // text drawn afterwards.
    SNameID small("small");
    g->SetFont(small);
    XCATCH("CFrameUI::DrawHeader()")
}

// A separate look with fixed 25-pixel corners, which ignores the corner styles, the edge style and
// the header. Render does not use it.
void CFrameUI::RenderBorder() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g) return;
    const LONG L = m_Rect.left, T = m_Rect.top, R = m_Rect.right, B = m_Rect.bottom;
    g->FillRect(RECT{L + 25, T, R - 25, B}, m_dwFillColour);
    g->FillRect(RECT{L, T + 25, L + 25, B - 25}, m_dwFillColour);
    g->FillRect(RECT{R - 25, T + 25, R, B - 25}, m_dwFillColour);
    SNameID sheet("TEX_MENU_SCREEN_ELEMENTS");
    g->DrawImage(sheet, RECT{L, T, L + 25, T + 25}, RECT{0, 0, 25, 25}, 24);
    g->DrawImage(sheet, RECT{L, B - 25, L + 25, B}, RECT{0, 50, 25, 75}, 24);
    g->DrawImage(sheet, RECT{R - 25, T, R, T + 25}, RECT{50, 0, 75, 25}, 24);
    g->DrawImage(sheet, RECT{R - 25, B - 25, R, B}, RECT{50, 50, 75, 75}, 24);
    // The black lines must come before the white ones, which cover one pixel of them. At the top,
    // black covers T + 2 to T + 5 and white T to T + 3, leaving two black pixels below three white
    // ones.
    g->FillRect(RECT{L + 25, T + 2, R - 25, T + 5}, 0xFF000000);
    g->FillRect(RECT{L + 25, B - 3, R - 25, B}, 0xFF000000);
    g->FillRect(RECT{L + 2, T + 25, L + 5, B - 25}, 0xFF000000);
    g->FillRect(RECT{R - 3, T + 25, R, B - 25}, 0xFF000000);
    g->FillRect(RECT{L + 25, T, R - 25, T + 3}, 0xFFFFFFFF);
    g->FillRect(RECT{L + 25, B - 5, R - 25, B - 2}, 0xFFFFFFFF);
    g->FillRect(RECT{L, T + 25, L + 3, B - 25}, 0xFFFFFFFF);
    g->FillRect(RECT{R - 5, T + 25, R - 2, B - 25}, 0xFFFFFFFF);
    XCATCH("CFrameUI::RenderBorder()")
}

// ---- CDialogWindow ----

CDialogWindow::CDialogWindow() { m_Name.SetText("CDialogWindow"); }

// All four buttons are made whatever the kind, so the kind can change later with just a call to
// CalcRect. The frame's rectangle starts at 0, 0 because it is given relative to the window.
void CDialogWindow::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(rect, owner);
    m_Rect = rect;
    m_pFrame = new CFrameUI();
    m_pFrame->Init(RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top}, nullptr);
    AddControl(m_pFrame);
    struct SButton {
        CTextButton** slot;
        const char* key;
        std::uint16_t id;
        const char* sound;
    };
    const SButton buttons[] = {
        {&m_pOK, "INT_DIALOG_OK", 17000, "SND_I_FORWARD"},
        {&m_pCancel, "INT_DIALOG_CANCEL", 17001, "SND_I_BACKWARD"},
        {&m_pYes, "INT_DIALOG_YES", 17002, "SND_I_FORWARD"},
        {&m_pNo, "INT_DIALOG_NO", 17003, "SND_I_BACKWARD"},
    };
    for (const SButton& b : buttons) {
        CXAnsiString caption;
        // Without the text database (tools, tests) the key stands in for its name.
        if (!GetTextDB() || !GetTextDB()->GetName(SNameID(b.key), caption)) caption = b.key;
        auto* button = new CTextButton();
        button->CButton::Init(RECT{0, 0, 0, 0}, caption.c_str(), 0, b.id);
        button->SetClickSound(SNameID(b.sound));
        AddControl(button);
        *b.slot = button;
    }
    // Has to come after the loop, since CalcRect skips any button whose pointer is still null.
    CalcRect();
    XCATCH("CDialogWindow::Init()")
}

// Grows the window when the message does not fit, then places the buttons from the final size. It
// never shrinks the window, so a shorter message later keeps the larger one.
void CDialogWindow::CalcRect() {
    RECT& w = m_Rect;
    m_TextRect = RECT{w.left, w.top, w.right, w.bottom - 40};
    if (m_Message.GetLength() > 0) {
        RECT r = m_TextRect;
        UI::FitTextRect(r, m_Message.c_str(), m_pOwner, nullptr);
        bool grown = false;
        if (r.left < m_TextRect.left) {
            // Each side moves by its own difference. A text box of 100 to 300 that comes back as
            // 80 to 320 shifts the window's left by -20 and its right by +20.
            w.left += r.left - m_TextRect.left;
            w.right += r.right - m_TextRect.right;
            grown = true;
        }
        if (r.top < m_TextRect.top) {
            w.top += r.top - m_TextRect.top;
            w.bottom += r.bottom - m_TextRect.bottom;
            grown = true;
        }
        if (grown) {
            m_TextRect = RECT{w.left, w.top, w.right, w.bottom - 40};
            if (m_pFrame) {
                m_pFrame->Init(RECT{0, 0, w.right - w.left, w.bottom - w.top}, nullptr);
                AddControl(m_pFrame);  // moves it to the new origin; listed once
            }
        }
    }
    // Plain division would round towards zero: edges of -103 and 100 add up to -3, which gives -2
    // here instead of -1.
    const LONG cx = FloorHalf(w.left + w.right);
    const LONG top = w.bottom - 60, bottom = w.bottom - 20;
    auto place = [&](CTextButton* b, LONG left) {
        if (b) b->SetRect(RECT{left, top, left + 100, bottom});
    };
    auto visible = [](CTextButton* b, bool on) {
        if (b) b->m_bVisible = on ? 1 : 0;
    };
    switch (m_iButtonKind) {
    case 0: place(m_pOK, cx - 50); break;
    case 1:
        place(m_pOK, cx - 120);
        place(m_pCancel, cx + 20);
        break;
    case 2:
        place(m_pYes, cx - 120);
        place(m_pNo, cx + 20);
        break;
    case 3: place(m_pCancel, cx - 50); break;
    // The buttons are centred on the quarter points. A width of 400 gives q = 100 and left edges
    // at 50, 150 and 250, so the 100-pixel buttons just touch; a narrower window makes them
    // overlap.
    case 4: {
        const LONG q = (w.right - w.left) / 4;
        place(m_pYes, w.left + q - 50);
        place(m_pNo, w.left + 2 * q - 50);
        place(m_pCancel, w.left + 3 * q - 50);
        break;
    }
    default: return;  // an unknown kind leaves the buttons as they are
    }
    const int k = m_iButtonKind;
    visible(m_pOK, k == 0 || k == 1);
    visible(m_pCancel, k == 1 || k == 3 || k == 4);
    visible(m_pYes, k == 2 || k == 4);
    visible(m_pNo, k == 2 || k == 4);
}

void CDialogWindow::Render() {
    XTRY
    CGroupControl::Render();
    // The message is drawn here and not by a child, so a hidden window needs its own check.
    // Drawing it after the group puts the text over the frame.
    if (!m_bVisible) return;
    UI::DrawText(m_TextRect, m_Message.c_str(), 0, m_pOwner, 0xFFFFFFFF, nullptr, true);
    XCATCH("CDialogWindow::Render()")
}

void CDialogWindow::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    XCATCH("CDialogWindow::ProcessMessages()")
}

// ---- CDataTable ----

CDataTable::CDataTable() { m_Name.SetText("CDataTable"); }

void CDataTable::AddLines(CXAnsiString caption, CXAnsiString value, DWORD captionColour, DWORD valueColour) {
    XTRY
    SDataRow row;
    row.caption = caption;
    row.value = value;
    row.captionColour = captionColour;
    row.valueColour = valueColour;
    m_Rows.Add(row);
    XCATCH("CDataTable::AddLines()")
}

void CDataTable::SetCaption(int index, const char* text) {
    if (SDataRow* row = m_Rows.ElementAt(index)) row->caption = text ? text : "";
}

// Clearing the value of a row that has no caption makes it a blank row, which moves the rows after
// it in Render.
void CDataTable::SetValue(int index, const char* text) {
    if (SDataRow* row = m_Rows.ElementAt(index)) row->value = text ? text : "";
}

void CDataTable::ProcessMessages() {
    XTRY
    CControl::ProcessMessages();
    XCATCH("CDataTable::ProcessMessages()")
}

void CDataTable::Render() {
    XTRY
    const int n = m_Rows.GetCount();
    if (n == 0 || !OwnerGraphic(this)) return;  // no rows: nothing to divide the height by
    const LONG L = m_Rect.left, T = m_Rect.top;
    const int W = m_Rect.right - L, H = m_Rect.bottom - T;
    const int rh = H / n;
    int blanks = 0;
    const float s = static_cast<float>(W) * m_fSplit * 0.01f;
    const int captionRight = L + static_cast<int>(s);
    const int valueLeft = static_cast<int>(static_cast<float>(L) + s);
    // The value column gets the rest of the width plus one pixel: a width of 200 split at 50 gives
    // 100 + 1.
    const int valueWidth = static_cast<int>(static_cast<float>(W) * (100.0f - m_fSplit) * 0.01f + 1.0f);
    for (int i = 0; i < n; ++i) {
        const SDataRow& row = m_Rows[i];
        // Every blank row pulls itself and the rows after it up by half a row.
        if (row.caption.GetLength() == 0 && row.value.GetLength() == 0) ++blanks;
        // With T = 0, rows 20 high and row 1 blank, row 2 lands at 40 - 10 = 30, so the blank
        // leaves a gap of 10. Halving after the multiplication keeps odd heights exact: two blanks
        // of 15 take off 15, not 14.
        const int y = T + i * rh - (blanks * rh) / 2;
        UI::DrawText(RECT{L, y, captionRight, y + rh + 1}, row.caption.c_str(), 2, m_pOwner, row.captionColour, nullptr,
                     true);
        UI::DrawText(RECT{valueLeft, y, valueLeft + valueWidth, y + rh + 1}, row.value.c_str(), 1, m_pOwner,
                     row.valueColour, nullptr, true);
    }
    XCATCH("CDataTable::Render()")
}

// ---- CListElements ----

CListElements::CListElements() { m_Name.SetText("CListElements"); }

void CListElements::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(owner);
    m_Rect = rect;
    XCATCH("CListElements::Init()")
}

void CListElements::Render() {
    XTRY
    CGroupControl::Render();
    XCATCH("CListElements::Render()")
}

void CListElements::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    XCATCH("CListElements::ProcessMessages()")
}

// Contains has to be asked before the base call, which lists the control. Adding the same control
// twice therefore counts once, and m_iCount stays in step with the children.
void CListElements::AddControl(IControl* control) {
    XTRY
    if (!control) return;
    const bool added = !Contains(control);
    CGroupControl::AddControl(control);
    if (added) ++m_iCount;
    LayOut();
    XCATCH("CListElements::AddControl()")
}

// The height comes from m_iCount but the loop walks m_Children, so the two must agree. A height of
// 200 with three children and a gap of 5 gives (200 - 10) / 3 = 63, with tops at 0, 68 and 136 and
// one pixel left over at the bottom. An empty list returns its full height, which avoids dividing
// by zero.
int CListElements::LayOut() {
    const int n = m_iCount, g = m_iGap;
    const int H = m_Rect.bottom - m_Rect.top;
    const int h = n == 0 ? H : (H - (n - 1) * g) / n;
    int i = 0;
    for (IControl* c : m_Children) {
        const LONG top = m_Rect.top + i * (h + g);
        c->SetRect(RECT{m_Rect.left, top, m_Rect.right, top + h});
        ++i;
    }
    return h;
}

void UIShowControl(IControl* control) {
    if (!control) return;
    control->m_bEnabled = 1;
    control->m_bVisible = 1;
}

void UIHideControl(IControl* control) {
    if (!control) return;
    control->m_bEnabled = 0;
    control->m_bVisible = 0;
}

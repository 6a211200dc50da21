/*
 * Implements the small controls of the legacy menus: a cargo label, picture button, text field,
 * scroll bar, ratio slider, number spinner, colour picker and model tile. Input is handled in
 * ProcessMessages or mouse handlers, while Render draws and also advances the animations by the
 * frame time, so blinking, fading and turning progress only while a control is drawn. The
 * composite controls create their arrow buttons in Init, test the mouse against the buttons'
 * rectangles themselves, and keep the resulting position or value in their own fields. Changes are
 * reported to the parent or owner through OnCommand or SetCommand, mostly with the control itself
 * as parameter. The cargo figures come from one callback shared by the whole program.
 */
#include "legacy_menus/SmallControls.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"

namespace {
// The function-local static is built on first use, so a source can be registered during static
// initialisation whatever the order of the source files.
std::function<SLegacyCargo()>& CargoSource() {
    static std::function<SLegacyCargo()> source;
    return source;
}
void Play(const char* id) { UISound(EUISoundRequest::Play, SNameID(id)); }

// One key-event list of this frame, as the legacy fields keep them (code in the upper half).
int CopyEvents(IControl* c, std::uint32_t* out) {
    IInput* in = OwnerInput(c);
    SInputKeyEvents* events = in ? in->GetKeyEvents() : nullptr;
    if (!events) return 0;
    // Limited by the size of the input list and by that of the control's own array; a negative
    // count becomes 0.
    const int n = std::clamp(events->iCount, 0, std::min(INPUT_MAX_EVENTS, UI_EDIT_MAX_EVENTS));
    for (int i = 0; i < n; ++i) {
        const SInputKeyEvent& e = events->aEvents[i];
        // Kind goes in bits 0 to 7, the down flag from bit 8 and the key code from bit 16. Kind 1,
        // down 1 and code 30 pack to 0x001E0101, from which KeyOf takes 30 again.
        out[i] = std::uint32_t(e.uKind) | (std::uint32_t(e.uDown) << 8) | (std::uint32_t(std::uint16_t(e.iCode)) << 16);
    }
    return n;
}
int KeyOf(std::uint32_t e) { return static_cast<int>(e >> 16); }

// Draws one 7 by 7 corner sprite four times, mirrored to suit the corner. The caller must have
// checked the graphic interface and must pass a CControl, since neither is tested here.
void Corners7(IControl* c, const RECT& r) {
    IGraphicInterface* g = OwnerGraphic(c);
    auto* cc = static_cast<CControl*>(c);
    SNameID tex = cc->m_TextureKey;
    const RECT tl{r.left, r.top, r.left + 7, r.top + 7}, tr{r.right - 7, r.top, r.right, r.top + 7};
    const RECT br{r.right - 7, r.bottom - 7, r.right, r.bottom}, bl{r.left, r.bottom - 7, r.left + 7, r.bottom};
    const RECT src = LegacySpriteSource(692, 0, tl);
    g->DrawImage(tex, tr, LegacyMirrorX(src), 19);
    g->DrawImage(tex, br, LegacyMirrorY(LegacyMirrorX(src)), 19);
    g->DrawImage(tex, bl, LegacyMirrorY(src), 19);
    g->DrawImage(tex, tl, src, 19);
}
}  // namespace

// An empty function removes the source; the label then falls back to a default SLegacyCargo.
void SetLegacyCargoSource(std::function<SLegacyCargo()> source) { CargoSource() = std::move(source); }
bool HasLegacyCargoSource() { return static_cast<bool>(CargoSource()); }

// ---------------------------------------------------------------------------------------------

void CPlayerInfoLabel::Init(const RECT& rect, IUI* owner) {
    InitDefaults();
    m_Rect = rect;
    m_pOwner = owner;
    m_bEnabled = 0;
}

// Scales goods to a bar of 0 to 52 pixels, dropping the fraction: 30 of 120 gives 13.
int CPlayerInfoLabel::BarLength(float goods, float maximum) {
    // No maximum gives an infinite or undefined ratio: a full bar, as any ratio out of range.
    const float ratio = goods / maximum * 52.0f;
    // Written as a negated range test because NaN fails both comparisons and so lands here.
    // Testing for below 0 or above 52 instead would let NaN through to the integer cast, which is
    // undefined.
    if (!(ratio >= 0.0f && ratio <= 52.0f)) return 52;
    return static_cast<int>(ratio);
}

void CPlayerInfoLabel::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    const RECT& r = m_Rect;
    const int W = r.right - r.left, H = r.bottom - r.top;
    g->SetAlpha(1.0f);
    if (m_bPanelMode) {
        g->DrawImage(m_TextureKey, r, LegacySpriteSource(0, 757, r), 19);
        // The source is asked once per drawn frame, so money and goods in one frame come from the
        // same answer.
        const SLegacyCargo cargo = CargoSource() ? CargoSource()() : SLegacyCargo{};
        const int h = g->TextHeight();
        char text[64];
        // The clamp keeps the value inside the range of int, since converting a larger float is
        // undefined; an infinite or NaN amount prints as 0.
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(std::isfinite(cargo.fMoney) ? std::clamp(cargo.fMoney, -2e9f, 2e9f) : 0));
        // The black copy, one pixel right and down, goes first and serves as a shadow under the
        // white text.
        g->DrawText(text, r.left + 67, r.top + (H - h) / 2 + 1, 0xFF000000);
        g->DrawText(text, r.left + 66, r.top + (H - h) / 2, 0xFFFFFFFF);
        // Without a glider the length stays 0, so the bar has no width.
        int l = 0;
        if (cargo.bHasGlider) {
            std::snprintf(text, sizeof(text), "%d / %d", static_cast<int>(std::clamp(cargo.fGoods, -2e9f, 2e9f)),
                          static_cast<int>(std::lround(std::clamp(cargo.fMaxGoods, -2e9f, 2e9f))));
            g->DrawText(text, r.left + W / 2 + 53, r.top + (H - h) / 2 + 1, 0xFF000000);
            g->DrawText(text, r.left + W / 2 + 52, r.top + (H - h) / 2, 0xFFFFFFFF);
            l = BarLength(cargo.fGoods, cargo.fMaxGoods);
        }
        const RECT bar{r.left + 168, r.top + 4, r.left + 168 + l, r.top + 49};
        g->DrawImage(m_TextureKey, bar, LegacySpriteSource(912, 0, bar), 19);
    } else {
        Corners7(this, r);
        // The edge lines start and stop 7 pixels from the ends, where the corner sprites take
        // over.
        g->FillRect(RECT{r.left, r.top + 7, r.left + 1, r.bottom - 7}, 0xFFFFFFFF);
        g->FillRect(RECT{r.right - 1, r.top + 7, r.right, r.bottom - 7}, 0xFFFFFFFF);
        g->FillRect(RECT{r.left + 7, r.top, r.right - 7, r.top + 1}, 0xFFFFFFFF);
        g->FillRect(RECT{r.left + 7, r.bottom - 1, r.right - 7, r.bottom}, 0xFFFFFFFF);
    }
    RenderToolTip();
    XCATCH("CPlayerInfoLabel::Render")
}

// ---------------------------------------------------------------------------------------------

bool CMenuPictureButton::PictureTexel(int id, int state, POINT& texel) {
    struct SRow {
        int id;
        POINT cells[3];
    };
    // The cells follow the state number: 0 plain, 1 hovered, 2 checked or active. Picture 3941 in
    // state 1 gives (540, 357). A picture without a row makes the function return false and leaves
    // texel untouched.
    static const SRow kRows[] = {
        {3941, {{184, 357}, {540, 357}, {362, 357}}}, {3942, {{184, 390}, {540, 390}, {362, 390}}},
        {3943, {{184, 456}, {540, 456}, {362, 456}}}, {3944, {{184, 423}, {540, 423}, {362, 423}}},
        {3945, {{184, 489}, {540, 489}, {362, 489}}}, {3946, {{184, 522}, {540, 522}, {362, 522}}},
        {3947, {{671, 152}, {671, 218}, {671, 185}}}, {3948, {{184, 580}, {184, 646}, {184, 613}}},
        {3950, {{492, 153}, {492, 219}, {492, 186}}},
    };
    for (const SRow& row : kRows)
        if (row.id == id && state >= 0 && state < 3) {
            texel = row.cells[state];
            return true;
        }
    return false;
}

void CMenuPictureButton::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    // Checked or active outranks hovered, so a chosen button keeps its look under the pointer.
    const int state = (m_bChecked || m_bActive) ? 2 : m_bHovered ? 1 : 0;
    POINT texel{};
    // Unknown pictures draw as the plain button, as picture 0 does.
    if (m_iPicture == 0 || !PictureTexel(m_iPicture, state, texel)) {
        CButton::Render();
        return;
    }
    g->SetAlpha(m_bEnabled ? 1.0f : 0.6f);
    g->DrawImage(m_TextureKey, m_Rect, LegacySpriteSource(texel.x, texel.y, m_Rect), 19);
    XCATCH("CMenuPictureButton::Render")
}

void CMenuPictureButton::OnMouseOver() {
    // Tested before the base handler runs, so the sound marks the pointer's arrival and is not
    // repeated while the button already counts as hovered.
    if (!m_bHovered) Play("SND_I_MENU_TOGGLE");
    CButton::OnMouseOver();
}

void CMenuPictureButton::OnMouseLClick() {
    Play("SND_I_MENU_CLICK");
    CButton::OnMouseLClick();
}

// ---------------------------------------------------------------------------------------------

void CSimpleEdit::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    // The caret flips once more than half a second has gathered. The timer restarts from 0, so a
    // long frame causes one flip and not several.
    m_fBlink += UIFrameTime();
    if (m_fBlink > 0.5f) {
        m_bCaretShown = !m_bCaretShown;
        m_fBlink = 0;
    }
    const RECT& r = m_Rect;
    g->FillRect(r, 0xFFFFFFFF);
    if (m_bCaretShown) {
        const int w = g->TextWidth(m_Entered.c_str()), h = g->TextHeight();
        g->FillRect(RECT{r.left + w + 3, r.top + h + 4, r.left + w + 13, r.top + h + 6}, 0xFF000000);
        g->FillRect(RECT{r.left + w + 2, r.top + h + 3, r.left + w + 12, r.top + h + 5}, 0xFFFFFFFF);
    }
    SNameID small("small");
    g->SetFont(small);
    g->DrawText(m_Entered.c_str(), r.left + 1, r.top, 0xFF000000);
    g->DrawText(m_Entered.c_str(), r.left, r.top, 0xFFFFFFFF);
    XCATCH("CSimpleEdit::Render")
}

void CSimpleEdit::OnMouseLDblClick() {
    SetCommand(UICMD_DBLCLICK, 0);
    m_bDoubleClicked = true;
}

void CSimpleEdit::OnMouseLClick() {
    CControl::OnMouseLClick();
    // A click makes the field take keys.
    m_bEntryActive = true;
}

void CSimpleEdit::ProcessMessages() {
    XTRY
    CControl::ProcessMessages();
    // Recounted in each call, even while the field is inactive, so keys from an earlier frame are
    // not entered when a click activates it.
    m_iKeyCount = CopyEvents(this, m_aKeys);
    // The copied keys are entered while the field is active.
    if (m_bEntryActive && m_iKeyCount > 0) ProcessKeys();
    XCATCH("CSimpleEdit::ProcessMessages")
}

void CSimpleEdit::ProcessKeys() {
    XTRY
    IInput* in = OwnerInput(this);
    if (!m_bEntryActive || !in) return;
    // The letters stand in keyboard order, so a key code minus the row's first code is the index:
    // code 18 gives kRow1[2], which is 'e'.
    static const char kRow1[] = "qwertyuiop", kRow2[] = "asdfghjkl", kRow3[] = "zxcvbnm";
    for (int i = 0; i < m_iKeyCount && i < UI_EDIT_MAX_EVENTS; ++i) {
        const int k = KeyOf(m_aKeys[i]);
        // Events are skipped when their key is not down now, so the event of a key being let go
        // adds no second character.
        if (!in->IsKeyDown(k)) continue;
        char piece = 0;  // every key enters one character at most
        // Mode 0 takes the full stop alone, other modes add digits, and mode 2 also adds letters,
        // minus, space and capitals. The erase key works in each mode.
        if (m_iMode != 0) {
            // Codes 2 to 10 are the digits 1 to 9, so code 4 gives '3'. Zero follows them as code
            // 11 and needs its own test.
            if (k >= 2 && k <= 10) piece = static_cast<char>('0' + (k - 1));
            if (k == 11) piece = '0';
        }
        if (k == 52) piece = '.';
        if (m_iMode == 2) {
            if (k >= 16 && k <= 25) piece = kRow1[k - 16];
            if (k >= 30 && k <= 38) piece = kRow2[k - 30];
            if (k >= 44 && k <= 50) piece = kRow3[k - 44];
            if (k == 12) piece = '-';
            if (k == 57) piece = ' ';
            // Runs after the letter is chosen. Digits, punctuation and the empty piece 0 pass
            // through toupper unchanged.
            if (in->IsKeyDown(42) || in->IsKeyDown(54))
                piece = static_cast<char>(std::toupper(static_cast<unsigned char>(piece)));
        }
        std::string text = m_Entered.c_str();
        // The limit is nine characters: with eight present 8 + 1 is below 10 and the piece is
        // added, with nine it is dropped.
        if (piece != 0 && text.size() + 1 < 10) text += piece;
        if (k == 14 && !text.empty()) text.pop_back();
        m_Entered = text.c_str();
    }
    XCATCH("CSimpleEdit::ProcessKeys")
}

// ---------------------------------------------------------------------------------------------

void COptionScrollControl::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(rect, owner);
    InitDefaults();
    m_bDragging = m_bChanged = m_bArmed = false;
    m_iLastNotified = 0;
    m_bHoverNotified = 1;
    m_iArrowThickness = 17;
    m_iArrowLength = 22;
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    // The bar is a 17 pixel column at the right edge, 22 pixels short at both ends for the arrows.
    // Width 200 and height 300 give (183, 22, 200, 278). It has to be set before AddControl shifts
    // the children: the arrows then cover y 0 to 22 and 278 to 300, and the thumb 22 to 33.
    m_Rect = RECT{W - 17, 22, W, H - 22};
    m_pFirst = new CMenuButton();
    m_pSecond = new CMenuButton();
    m_pThumb = new CMenuButton();
    // The arrows and the thumb keep the bar's column: the ends for the arrows, the top inside
    // for the thumb (children are moved by the bar's top-left when added).
    const struct {
        CMenuButton* b;
        int kind;
        RECT r;
    } parts[] = {{m_pFirst, 20, {0, -22, 17, 0}}, {m_pSecond, 21, {0, H - 44, 17, H - 22}}, {m_pThumb, 24, {0, 0, 17, 11}}};
    for (const auto& p : parts) {
        p.b->Init(p.r, "", 0, 0xF000);
        p.b->SetKind(p.kind);
        p.b->m_bHoverNotified = 1;
        p.b->SetToolTip("");
        p.b->SetSound(SNameID());
        AddControl(p.b);
    }
    XCATCH("COptionScrollControl::Init")
}

// Keeps the thumb at least 11 pixels long and 2 short of the space between the arrows: a bar built
// 300 high has 256 there, so 254 is the longest. Needs the buttons from Init.
void COptionScrollControl::SetThumbSize(int n) {
    if (n < 11) n = 11;
    m_pThumb->m_Rect.bottom = m_pThumb->m_Rect.top + std::min(n, m_pSecond->m_Rect.top - m_pFirst->m_Rect.bottom - 2);
    // The length alters how far the thumb can travel, so its place has to be worked out again.
    UpdateThumb();
}

// The upper limit is applied on reading, so a range lowered after the position was set still
// yields a valid position. The lower limit is applied in UpdateThumb.
int COptionScrollControl::GetPos() {
    ClampPos();
    return m_iPos;
}

void COptionScrollControl::ClampPos() {
    if (m_iPos > m_iRange) m_iPos = m_iRange;
}

void COptionScrollControl::UpdateThumb() {
    if (m_iPos < 0) m_iPos = 0;
    // A range of 0 would divide by zero below, so the thumb stays where it is.
    if (m_iRange == 0 || !m_pThumb) return;
    // While the mouse holds the thumb, Drag places it; moving it here as well would pull it off
    // the pointer.
    if (m_pOwner && m_pOwner->m_bCapture && m_pOwner->m_pHovered == m_pThumb) return;
    RECT& t = m_pThumb->m_Rect;
    const int wb = m_Rect.right - m_Rect.left, hb = m_Rect.bottom - m_Rect.top, tw = t.right - t.left, th = t.bottom - t.top;
    // A bar at least as high as wide moves its thumb vertically, unless the thumb has kind 30,
    // which forces the horizontal branch.
    if (hb >= wb && m_pThumb->GetKind() != 30) {
        // The position is scaled to the travel left beside the thumb. Position 5 of 20 on a bar
        // from 22 to 278 with an 11 pixel thumb gives 0.25 * 245 + 22 = 83.25, so the top is 83.
        t.top = static_cast<int>(static_cast<float>(GetPos()) / m_iRange * (hb - th) + m_Rect.top);
        t.bottom = t.top + th;
    } else {
        ClampPos();
        t.left = static_cast<int>(static_cast<float>(m_iPos) / m_iRange * (wb - tw) + m_Rect.left);
        t.right = t.left + tw;
    }
}

// The parent gets the code first; the owner is told only when there is no parent. The call is
// direct, so the handler has finished before the caller goes on.
void COptionScrollControl::Notify(std::uint32_t code) {
    if (m_pParent) m_pParent->OnCommand(code, reinterpret_cast<UICommandParam>(this));
    else if (m_pOwner) m_pOwner->OnCommand(code, reinterpret_cast<UICommandParam>(this));
}

void COptionScrollControl::OnScrollUp() {
    // Changed before Notify so that the handler reads the new position. The thumb is placed
    // afterwards and so reflects whatever the handler did to position or range. At the end of the
    // range the sound and the notice still go out.
    m_iPos = std::max(m_iPos - 1, 0);
    Play("SND_I_SCROLL");
    Notify(LEGACY_SCROLL_BACK);
    UpdateThumb();
}

void COptionScrollControl::OnScrollDown() {
    m_iPos = std::min(m_iPos + 1, m_iRange);
    Play("SND_I_SCROLL");
    Notify(LEGACY_SCROLL_FORWARD);
    UpdateThumb();
}

void COptionScrollControl::Drag(POINT m) {
    RECT& t = m_pThumb->m_Rect;
    const int th = t.bottom - t.top;
    // m_iGrab is the distance from the thumb's top to the point where it was taken, which keeps
    // the thumb from jumping to the pointer. The result is held inside the bar.
    int top = std::max(static_cast<int>(m_Rect.top), std::min(m.y - m_iGrab, static_cast<int>(m_Rect.bottom) - th));
    t.top = top;
    t.bottom = top + th;
    const int track = (m_Rect.bottom - m_Rect.top) - th;
    // Turns the pixel offset back into a position, the reverse of UpdateThumb. Offset 61 of 245
    // with range 20 is 4.98, which rounds to 5; truncating would lose a step. A thumb that fills
    // the bar has no travel and gives 0.
    const int pos = track > 0 ? static_cast<int>(std::lround(static_cast<float>(top - m_Rect.top) / track * m_iRange)) : 0;
    m_iPos = pos;
    // While m_bChanged is set no further drag command is issued, though m_iPos goes on following
    // the mouse.
    if (!m_bChanged && pos != m_iLastNotified) {
        m_bChanged = true;
        m_iLastNotified = pos;
        SetCommand(LEGACY_SCROLL_DRAGGED, reinterpret_cast<UICommandParam>(this));
    }
}

void COptionScrollControl::ProcessMessages() {
    XTRY
    if (!m_pOwner || !m_pThumb) return;
    // The thumb's visibility is the switch for the whole bar: hiding it disables the bar and both
    // arrows.
    m_bEnabled = m_pFirst->m_bEnabled = m_pSecond->m_bEnabled = m_pThumb->m_bVisible;
    IInput* in = m_pOwner->m_pInput;
    const POINT m = m_pOwner->GetMousePos();
    auto inside = [&](const IControl* c) { return UIPointInRect(c->m_Rect, m.x, m.y); };
    if (in && in->IsKeyPressed(UI_KEY_LBUTTON)) {
        if (inside(m_pThumb)) {
            m_bDragging = true;
            m_iGrab = m.y - m_pThumb->m_Rect.top;
        }
        if (inside(this) || inside(m_pFirst) || inside(m_pSecond)) m_bArmed = true;
    }
    // Ends the drag as soon as the button is no longer down, or there is no input, wherever the
    // pointer is.
    if (m_bDragging && !(in && in->IsKeyDown(UI_KEY_LBUTTON))) m_bDragging = false;
    if (in && in->IsKeyReleased(UI_KEY_LBUTTON) && m_bArmed) {
        m_bDragging = false;
        // The arrow must be hovered and visible as well as under the pointer.
        if (inside(m_pFirst) && m_pFirst->m_bHovered && m_pFirst->m_bVisible) OnScrollUp();
        if (inside(m_pSecond) && m_pSecond->m_bHovered && m_pSecond->m_bVisible) OnScrollDown();
    }
    CGroupControl::ProcessMessages();
    // Dragging comes after the group has handled its messages, so the thumb's final place in this
    // frame is the one set by Drag.
    if (m_bDragging) {
        ClampPos();
        if (m_iRange != 0) Drag(m);
    }
    XCATCH("COptionScrollControl::ProcessMessages")
}

void COptionScrollControl::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    const RECT& b = m_Rect;
    if (m_bEnabled) {
        g->FillRect(b, 0x26FFFFFF);
        g->FillRect(RECT{b.left, b.top, b.left + 1, b.bottom}, 0xFFFFFFFF);
        g->FillRect(RECT{b.right - 1, b.top, b.right, b.bottom}, 0xFFFFFFFF);
        for (int y = b.top; y < b.bottom; y += 3) g->FillRect(RECT{b.left + 1, y, b.right - 1, y + 1}, 0x26FFFFFF);
    } else if (m_pFirst && m_pSecond) {
        // The arrows lie outside the bar's own rectangle, so the disabled outline takes its ends
        // from them.
        const int U = m_pFirst->m_Rect.top, D = m_pSecond->m_Rect.bottom;
        g->FillRect(RECT{b.right - 1, U + 7, b.right, D - 7}, 0xFFFFFFFF);
        g->FillRect(RECT{b.left + 6, U, b.left + 10, U + 1}, 0xFFFFFFFF);
        g->FillRect(RECT{b.left + 6, D - 1, b.left + 10, D}, 0xFFFFFFFF);
    }
    CGroupControl::Render();
    XCATCH("COptionScrollControl::Render")
}

// ---------------------------------------------------------------------------------------------

void CRatioScrollControl::Render() {
    XTRY
    IGraphicInterface* g = m_pOwner ? m_pOwner->m_pGraphic : nullptr;
    if (!g || !m_bVisible || !m_pThumb) return;
    const int pos = GetPos();
    char text[40];
    // The two numbers share out the range: range 10 and position 3 read "7:3". GetPos has capped
    // the position, so the left number cannot fall below 0.
    std::snprintf(text, sizeof(text), "%d:%d", m_iRange - pos, pos);
    SNameID small("small");
    g->SetFont(small);
    const RECT& b = m_Rect;
    const RECT& t = m_pThumb->m_Rect;
    const int tw = g->TextWidth(text);
    int x = t.left + (t.right - t.left) / 2 - tw / 2;
    // The text is centred on the thumb and then kept inside the bar. The right edge is applied
    // last and wins if the text is wider than the bar.
    x = std::min(std::max(x, static_cast<int>(b.left)), static_cast<int>(b.right) - tw);
    g->FillRect(RECT{b.left - 7, b.top, b.right + 3, b.bottom}, 0x26FFFFFF);
    SNameID tex("TEX_INT_UII");
    const RECT scale{b.left + 2, t.top, b.left + 225, t.top + 11};
    g->DrawImage(tex, scale, LegacySpriteSource(0, 387, scale), 11);
    g->DrawText(text, x + 1, b.top + 1, 0xFF000000);
    g->DrawText(text, x, b.top, 0xFFFFFFFF);
    const int h = g->TextHeight();
    g->DrawText(m_LeftCaption.c_str(), b.left + 1, b.bottom - h + 1, 0xFF000000);
    g->DrawText(m_LeftCaption.c_str(), b.left, b.bottom - h, 0xFFFFFFFF);
    const int w = g->TextWidth(m_RightCaption.c_str());
    g->DrawText(m_RightCaption.c_str(), b.right - w + 1, b.bottom - h + 1, 0xFF000000);
    g->DrawText(m_RightCaption.c_str(), b.right - w, b.bottom - h, 0xFFFFFFFF);
    // The buttons are drawn after the backdrop and the scale, otherwise the scale would cover the
    // thumb.
    CGroupControl::Render();
    XCATCH("CRatioScrollControl::Render")
}

// ---------------------------------------------------------------------------------------------

void CSpinField::Init(const RECT& rect, IUI* owner) {
    InitDefaults();
    // Owner and rectangle come before SetValue, which measures the text against them. The maximum
    // stays 1 until the user of the field raises m_iMax.
    m_pOwner = owner;
    m_Rect = rect;
    m_iValue = m_iMax = 1;
    SetValue(false, 1);
}

void CSpinField::SetValue(bool notify, int v) {
    XTRY
    if (v < 1) v = 1;
    if (v > m_iMax) {
        v = m_iMax;
        // Tells of a value that had to be cut down to the maximum. A field whose maximum is 1
        // stays silent.
        if (notify && m_iMax != 1) SetCommand(4150, reinterpret_cast<UICommandParam>(this));
    }
    char text[16];
    // Pads to three places, so 7 becomes two spaces and a 7. With precision 0 a value of 0,
    // possible when m_iMax is 0, prints as blanks.
    std::snprintf(text, sizeof(text), "%3.0d", v);
    IGraphicInterface* g = OwnerGraphic(this);
    // A number wider than the field is replaced by 1, in the text and in the value, so the two
    // stay in agreement. Without a graphic interface the width is not tested.
    if (g && g->TextWidth(text) > m_Rect.right - m_Rect.left) {
        std::snprintf(text, sizeof(text), "1");
        v = 1;
    }
    m_iValue = v;
    m_Text = text;
    XCATCH("CSpinField::SetValue")
}

void CSpinField::ProcessMessages() {
    XTRY
    if (!m_bEnabled) return;
    CControl::ProcessMessages();
    m_iKeyCount = CopyEvents(this, m_aKeys);
    if (m_iKeyCount > 0) ProcessKeys();
    XCATCH("CSpinField::ProcessMessages")
}

void CSpinField::ProcessKeys() {
    XTRY
    IInput* in = OwnerInput(this);
    const int M = m_iMax;
    // Wider than int, so that multiplying by ten below cannot overflow before the result is
    // checked.
    long long value = m_iValue;
    // Keypad codes in the order of the digits 1 to 9: 79 is index 0 and gives 1, 73 is index 8 and
    // gives 9.
    static const int kPad[9] = {79, 80, 81, 75, 76, 77, 71, 72, 73};
    for (int i = 0; i < m_iKeyCount && i < UI_EDIT_MAX_EVENTS && in; ++i) {
        const int k = KeyOf(m_aKeys[i]);
        if (!in->IsKeyDown(k)) continue;
        if (k == 199) value = 1;
        if (k == 207) value = M;
        if (k == 201) value += 10;
        if (k == 209) value -= 10;
        if (k == 12 || k == 74 || k == 208) value -= 1;
        if (k == 78 || k == 200) value += 1;
        // Stepping past the maximum wraps to 1. Stepping below 1 does not wrap; SetValue raises it
        // to 1.
        if (value > M) value = 1;
        // Integer division drops the last digit: 42 becomes 4, and 4 becomes 0, which SetValue
        // turns into 1.
        if (k == 83 || k == 211 || k == 14) value /= 10;
        int digit = -1;
        if (k >= 2 && k <= 10) digit = k - 1;
        for (int d = 0; d < 9; ++d)
            if (k == kPad[d]) digit = d + 1;
        if (digit > 0) {
            // A typed digit is appended, and a result that is too large starts over with the
            // digit. With a maximum of 50, 4 then 2 gives 42, and a further 7 makes 427, so the
            // value becomes 7.
            value = value * 10 + digit;
            if (value >= M) value = digit;
        }
        if (k == 11 || k == 82) {
            value *= 10;
            if (value >= M) value = 1;
        }
    }
    // The limits, the text and the notice are handled once for the whole batch of keys. The clamp
    // makes the narrowing to int well defined.
    SetValue(true, static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX)));
    // The batch is used up, so calling this again before new events are copied does not repeat it.
    m_iKeyCount = 0;
    XCATCH("CSpinField::ProcessKeys")
}

void CSpinField::OnMouseLClick() {
    CControl::OnMouseLClick();
    m_bHoverNotified = 1;
}

void CSpinField::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    const DWORD c = m_bEnabled ? 0xFFFFFFFF : 0x44FFFFFF;
    const RECT& r = m_Rect;
    g->FillRect(RECT{r.left, r.top, r.left + 40, r.top + 1}, c);
    g->FillRect(RECT{r.left, r.bottom, r.left + 40, r.bottom + 1}, c);
    g->FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, c);
    g->FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, c);
    g->DrawText(m_Text.c_str(), r.right - g->TextWidth(m_Text.c_str()) - 3, r.top + (r.bottom - r.top - g->TextHeight()) / 2 + 2, c);
    XCATCH("CSpinField::Render")
}

void CSpinControl::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(rect, owner);
    const int H = rect.bottom - rect.top;
    m_pUp = new CMenuButton();
    m_pDown = new CMenuButton();
    m_pUp->SetSound(SNameID("SND_I_SCROLL"));
    m_pDown->SetSound(SNameID("SND_I_SCROLL"));
    m_pUp->Init(RECT{0, 0, 40, 11}, "", 0, 0xF000);
    m_pDown->Init(RECT{0, H - 11, 40, H}, "", 0, 0xF000);
    m_pUp->SetKind(35);
    m_pDown->SetKind(36);
    m_pField = new CSpinField();
    // Leaves one empty row on either side. The field draws its lower line on the row just below
    // its rectangle: for height 40 the field is 12 to 27, the line is row 27, row 28 is free and
    // the lower button starts at 29.
    m_pField->Init(RECT{0, 12, 40, H - 13}, owner);
    AddControl(m_pUp);
    AddControl(m_pDown);
    AddControl(m_pField);
    XCATCH("CSpinControl::Init")
}

// Setting the present value again does nothing. Otherwise the parent is told after the field has
// applied its limits, even when those bring the value back to what it was.
void CSpinControl::Step(int v) {
    if (!m_pField || v == m_pField->m_iValue) return;
    m_pField->SetValue(true, v);
    if (m_pParent) m_pParent->OnCommand(4153, reinterpret_cast<UICommandParam>(this));
}

void CSpinControl::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    if (!m_pOwner || !m_pField) return;
    IInput* in = m_pOwner->m_pInput;
    const POINT m = m_pOwner->GetMousePos();
    const bool overUp = UIPointInRect(m_pUp->m_Rect, m.x, m.y), overDown = UIPointInRect(m_pDown->m_Rect, m.x, m.y);
    const bool hovered = m_pUp->m_bHovered || m_pDown->m_bHovered;
    // A fresh press on an arrow restarts both timers, so the speed gained in an earlier hold is
    // not carried over.
    if (in && in->IsKeyPressed(UI_KEY_LBUTTON) && hovered && (overUp || overDown)) m_fHold = m_fRepeat = 0;
    if (in && in->IsKeyDown(UI_KEY_LBUTTON) && hovered) {
        const float dt = UIFrameTime();
        m_fHold += dt;
        m_fRepeat += dt;
        int s = 1;
        // The longest time is tested first. The factor raises both the step and the rate: after 3
        // seconds the step is 5 and the interval 0.2 / 5 = 0.04 seconds, at best about 125 units a
        // second.
        if (m_fHold > 5) s = 10;
        else if (m_fHold > 3) s = 5;
        else if (m_fHold > 2) s = 2;
        if (m_fRepeat > 0.2f / static_cast<float>(s)) {
            if (overUp && m_pField->m_iValue != m_pField->m_iMax) Step(m_pField->m_iValue + s);
            else if (overDown && m_pField->m_iValue != 0) Step(m_pField->m_iValue - s);
            // Restarted from 0 without carrying the excess, so there is at most one step per frame
            // however long the frame was.
            m_fRepeat = 0;
        }
        return;
    }
    if (in && in->IsKeyReleased(UI_KEY_LBUTTON)) {
        // A click shorter than the first repeat interval takes its single step here, on release.
        if (overUp) Step(m_pField->m_iValue + 1);
        else if (overDown) Step(m_pField->m_iValue - 1);
    }
    XCATCH("CSpinControl::ProcessMessages")
}

// ---------------------------------------------------------------------------------------------

void CColorSelector::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(rect, owner);
    const int H = rect.bottom - rect.top;
    // No colour is chosen yet. The first step down then leads to index 0 and the first step up to
    // the last colour.
    m_iSelected = -1;
    m_dwShown = 0;
    m_pUp = new CMenuButton();
    m_pDown = new CMenuButton();
    m_pUp->SetSound(SNameID("SND_I_SCROLL"));
    m_pDown->SetSound(SNameID("SND_I_SCROLL"));
    m_pUp->Init(RECT{0, 0, 95, 11}, "", 0, 0xF07B);
    m_pUp->SetKind(35);
    m_pDown->Init(RECT{0, H - 11, 95, H}, "", 0, 0xF07C);
    m_pDown->SetKind(36);
    AddControl(m_pUp);
    AddControl(m_pDown);
    XCATCH("CColorSelector::Init")
}

bool CColorSelector::AddColour(DWORD colour) {
    // The array has a fixed size, so a further colour is logged and refused, and the caller learns
    // it from the false result.
    if (m_iCount >= kMaxColours) {
        g_Log.Error("CColorSelector::AddColour: a colour beyond %d refused", kMaxColours);
        return false;
    }
    m_aColours[m_iCount++] = colour;
    return true;
}

void CColorSelector::ProcessMessages() {
    XTRY
    if (!m_pOwner || !m_pOwner->m_pInput || m_iCount <= 0) return;
    if (!m_pOwner->m_pInput->IsKeyReleased(UI_KEY_LBUTTON)) return;
    const POINT m = m_pOwner->GetMousePos();
    // Both directions wrap: with four colours, down from 3 gives 0 and up from 0 gives 3. The fade
    // to the new colour is left to Render.
    if (UIPointInRect(m_pDown->m_Rect, m.x, m.y)) m_iSelected = m_iSelected + 1 >= m_iCount ? 0 : m_iSelected + 1;
    else if (UIPointInRect(m_pUp->m_Rect, m.x, m.y)) m_iSelected = m_iSelected - 1 < 0 ? m_iCount - 1 : m_iSelected - 1;
    XCATCH("CColorSelector::ProcessMessages")
}

void CColorSelector::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    CGroupControl::Render();
    const DWORD c = m_bHovered ? 0xFFFFFFFF : m_bEnabled ? 0x99FFFFFF : 0x44FFFFFF;
    const RECT& r = m_Rect;
    g->FillRect(RECT{r.left, r.top + 12, r.left + 95, r.top + 13}, c);
    g->FillRect(RECT{r.left, r.bottom - 13, r.left + 95, r.bottom - 12}, c);
    g->FillRect(RECT{r.left, r.top + 12, r.left + 1, r.bottom - 13}, c);
    g->FillRect(RECT{r.right - 1, r.top + 12, r.right, r.bottom - 13}, c);
    // Without colours there is nothing to step toward.
    if (m_iSelected < 0 || m_iSelected >= m_iCount) return;
    const DWORD target = m_aColours[m_iSelected];
    const float dt = UIFrameTime();
    DWORD shown = 0;
    // Fades the four bytes of the colour separately, alpha included. From 0 toward 210 with a
    // frame of 0.02 seconds the step is 210 * 0.02 * 2.5 = 10.5, cut to 10.
    for (int s = 0; s < 32; s += 8) {
        int cur = static_cast<int>((m_dwShown >> s) & 0xFF);
        const int d = static_cast<int>((target >> s) & 0xFF) - cur;
        int step = static_cast<int>(static_cast<float>(d) * dt * 2.5f);
        // Near the target the product is cut to 0: a difference of 10 gives 0.5 at that frame
        // time. Moving by at least 1 lets the channel arrive instead of stalling.
        if (step == 0 && d != 0) step = d > 0 ? 1 : -1;
        // A frame longer than 0.4 seconds overshoots the target. The clamp keeps the channel
        // within its byte so that it cannot spill into the next one.
        cur = std::clamp(cur + step, 0, 255);
        shown |= static_cast<DWORD>(cur) << s;
    }
    m_dwShown = shown;
    g->FillRect(RECT{r.left + 1, r.top + 13, r.right - 1, r.bottom - 13}, m_dwShown);
    XCATCH("CColorSelector::Render")
}

// ---------------------------------------------------------------------------------------------

void CModelTile::Init(const RECT& rect, IUI* owner) {
    InitDefaults();
    // Two copies, because Render draws the slot's picture at m_SavedRect but the model and the
    // name at m_Rect; the slot stays put when m_Rect is moved.
    m_Rect = m_SavedRect = rect;
    m_bSelected = m_bModelShown = false;
    m_pOwner = owner;
    m_ModelId = SNameID();
    m_Name = SNameID();
}

void CModelTile::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g || !m_bVisible) return;
    const float dt = UIFrameTime();
    // A negative inset makes the model larger than the tile, by 30 pixels on each side, while it
    // is dragged; at rest it sits 4 pixels inside.
    const float target = m_bDragging ? -30.0f : 4.0f;
    // Closes a share of the remaining distance per frame. From 4 toward -30 with a frame of 0.02
    // seconds the change is -34 * 0.05 = -1.7, giving 2.3.
    if (m_fInset != target) m_fInset += (target - m_fInset) * dt * 2.5f;
    const int i = static_cast<int>(m_fInset);
    if (m_bSelected) m_fSpin = std::min(m_fSpin + 0.8f * dt, 1.0f);
    if (m_bHovered) {
        m_fSpin += 0.8f * dt;
        // Taking back twice what was just added makes an unselected tile hover around half speed.
        // A selected one is exempt and works up to full speed.
        if (m_fSpin > 0.5f && !m_bSelected) m_fSpin -= 1.6f * dt;
    } else if (!m_bSelected) {
        m_fSpin -= 0.2f * dt;
    }
    // The floor keeps the speed above zero, so slowing down cannot turn the model backwards.
    if (m_fSpin < 0.0001f) m_fSpin = 0.0001f;
    m_fAngle += dt * m_fSpin;
    constexpr float kTwoPi = 6.2831853f;
    // Takes off whole turns, so the angle stays small and keeps its precision: 7.0 becomes about
    // 0.717.
    if (m_fAngle > kTwoPi) m_fAngle -= kTwoPi * std::trunc(m_fAngle / kTwoPi);
    const RECT& r = m_Rect;
    const RECT& s = m_SavedRect;
    const bool flagged = m_bWidgetState1 || m_bWidgetState2;
    if (m_bModelShown && m_bEnabled) {
        // The tile was marked as showing a model but has none. The mark is cleared and this frame
        // draws nothing more; the next one takes a picture branch below.
        if (m_ModelId.IsEmpty()) {
            m_bModelShown = false;
            return;
        }
        RECT dest = s;
        if (m_fProgress > 0) {
            const int H = s.bottom - s.top;
            // The fill rises from the bottom: height 72 and progress 0.25 give 18 rows. The source
            // starts 54 rows down, so the strip shows the matching lower part of the sprite, and
            // the slot's picture is shortened by the same 18 rows.
            const int t = static_cast<int>(std::lround(H * std::min(m_fProgress, 1.0f)));
            g->SetAlpha(1.0f);
            SNameID ui1("TEX_INT_UI1");
            const RECT fill{s.left, s.bottom - t, s.right, s.bottom};
            g->DrawImage(ui1, fill, LegacySpriteSource(371, H - t, fill), 19);
            dest.bottom = s.bottom - t;
        }
        g->SetColor(0xFFFFFFFF);
        g->DrawImage(m_TextureKey, dest, LegacySpriteSource(flagged ? 144 : 72, 0, dest), 11);
        g->SetAlpha(1.0f);
        DrawLegacyModel(m_pOwner, m_ModelId, RECT{r.left + i, r.top + i, r.right - i, r.bottom - i}, m_fAngle);
    } else if (m_bEnabled && flagged) {
        g->DrawImage(m_TextureKey, s, LegacySpriteSource(144, 0, s), 11);
    } else if (m_bEnabled) {
        g->DrawImage(m_TextureKey, s, LegacySpriteSource(m_Picture.x, m_Picture.y, s), 11);
    } else {
        const RECT d{r.left + 10, r.top + 11, r.left + 61, r.top + 62};
        g->DrawImage(m_TextureKey, d, LegacySpriteSource(292, 3, d), 11);
    }
    if (!m_Name.IsEmpty() && m_bShowName) {
        const char* name = m_Name.GetText();
        g->DrawText(name, r.left + (r.right - r.left - g->TextWidth(name)) / 2, r.bottom - g->TextHeight(), 0xAAFFFFFF);
    }
    if (m_bSelected) {
        // A dragged tile shows neither the selection corners nor the tooltip.
        if (m_bDragging) return;
        SNameID uii("TEX_INT_UII");
        const RECT tl{r.left, r.top, r.left + 24, r.top + 24}, tr{r.right - 24, r.top, r.right, r.top + 24};
        const RECT br{r.right - 24, r.bottom - 24, r.right, r.bottom}, bl{r.left, r.bottom - 24, r.left + 24, r.bottom};
        const RECT src = LegacySpriteSource(217, 0, tl);
        g->DrawImage(uii, tl, src, 11);
        g->DrawImage(uii, tr, LegacyMirrorX(src), 11);
        g->DrawImage(uii, br, LegacyMirrorY(LegacyMirrorX(src)), 11);
        g->DrawImage(uii, bl, LegacyMirrorY(src), 11);
    }
    if (!m_bDragging) RenderToolTip();
    XCATCH("CModelTile::Render")
}

void CModelTile::RenderBorder() {
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g) return;
    // The border lies outside the tile, 2 pixels thick when selected and 1 otherwise. The side
    // strips include the corners, so the top and bottom strips span just the tile's width.
    const int e = m_bSelected ? 2 : 1;
    const RECT& r = m_Rect;
    g->FillRect(RECT{r.left - e, r.top - e, r.left, r.bottom + e}, 0xFFFFFFFF);
    g->FillRect(RECT{r.right, r.top - e, r.right + e, r.bottom + e}, 0xFFFFFFFF);
    g->FillRect(RECT{r.left, r.top - e, r.right, r.top}, 0xFFFFFFFF);
    g->FillRect(RECT{r.left, r.bottom, r.right, r.bottom + e}, 0xFFFFFFFF);
    g->FillRect(r, m_dwFill);
}

void CModelTile::OnBeginDrag() {
    CControl::OnBeginDrag();
    // The parent is told too, provided it is a CControl; a missing parent or one of another type
    // is skipped.
    if (auto* parent = dynamic_cast<CControl*>(m_pParent)) parent->OnBeginDrag();
}

void CModelTile::OnDragDrop() {
    XTRY
    CControl::OnDragDrop();
    if (auto* parent = dynamic_cast<CControl*>(m_pParent)) parent->OnDragDrop();
    // Dropping works when the owner also implements the page interface. For another owner the cast
    // gives null and nothing is delivered.
    auto* pages = dynamic_cast<ILegacyPageOwner*>(m_pOwner);
    IGroupControl* page = pages ? pages->GetCurrentPageGroup() : nullptr;
    if (!page || !m_pOwner) return;
    const POINT m = m_pOwner->GetMousePos();
    // Walks a copy of the child list, because the command handler may add or remove children,
    // which would invalidate iterators into the original.
    for (IControl* c : std::vector<IControl*>(page->m_Children)) {
        auto* cc = dynamic_cast<CControl*>(c);
        // m_bWidgetState1 marks the children that accept a drop. The command carries the control
        // under the pointer, not the dragged tile, and is sent for each match if several overlap.
        if (cc && cc->m_bVisible && cc->m_bWidgetState1 && UIPointInRect(cc->m_Rect, m.x, m.y))
            m_pOwner->OnCommand(LEGACY_ITEM_DROPPED, reinterpret_cast<UICommandParam>(c));
    }
    XCATCH("CModelTile::OnDragDrop")
}

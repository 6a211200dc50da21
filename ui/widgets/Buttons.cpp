/*
 * Runs and draws the front end's buttons one frame at a time. In the menu button and its radio
 * form, the message pass compares the cursor with the control's rect and stores a visual state,
 * which the draw then turns into a sprite or a caption colour; the caption-only button tests the
 * cursor while drawing instead. Clicks pass through CButton and add a sound. The radio form lends
 * the base pass a wider rect for the length of one call. Dialog buttons look their picture up in a
 * table by sprite kind and fall back to the plain CButton drawing when nothing matches.
 */
#include "ui/widgets/Buttons.h"

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"
#include "ui/widgets/UIHelpers.h"

namespace {

// An empty id is silent, so callers need no check of their own for a button without sounds.
void PlaySound(const SNameID& id) {
    if (!id.IsEmpty()) UISound(EUISoundRequest::Play, id);
}

// The cursor position comes from the owning screen, so a control without an owner is never under
// the cursor.
bool CursorIn(IControl* c, const RECT& r) {
    if (!c->m_pOwner) return false;
    const POINT m = c->m_pOwner->GetMousePos();
    return UIPointInRect(r, m.x, m.y);
}

}  // namespace

// ---- CImageButton ----

CImageButton::CImageButton() { m_Name.SetText("CImageButton"); }

void CImageButton::SetDefaultTexture(const SNameID& id) {
    if (m_TextureKey.iID == -1) m_TextureKey = id;
}

// The look changes at once, dropping a hover or pressed state; the next message pass brings hover
// back if the cursor is still inside.
void CImageButton::SetEnabled(bool enabled) {
    CButton::SetEnabled(enabled);
    m_iVisualState = enabled ? STATE_NORMAL : STATE_DISABLED;
}

void CImageButton::OnMouseLClick() {
    CButton::OnMouseLClick();
    PlaySound(m_ClickSound);
}

// The pressed look is brief: on an enabled button the next ProcessMessages replaces it with hover
// or normal.
void CImageButton::OnMouseDown() {
    CButton::OnMouseDown();
    m_iVisualState = STATE_PRESSED;
}

// Sets everything here without calling CButton::KillFocus. Clearing the sound flag lets the hover
// sound play again on the next pass that finds the cursor inside.
void CImageButton::KillFocus() {
    SetCommand(UICMD_KILLFOCUS, 0);
    m_bHoverSoundPlayed = false;
    m_iVisualState = m_bEnabled ? STATE_NORMAL : STATE_DISABLED;
}

void CImageButton::ProcessMessages() {
    XTRY
    if (!m_pOwner) return;
    // A control drawn over this one that took the mouse hides it, as in the base.
    const bool inside = !m_pOwner->m_bMouseTaken && CursorIn(this, m_Rect);
    if (inside) {
        if (m_bEnabled) m_iVisualState = STATE_HOVER;
        // The flag makes the sound play once per entry, not once per frame; it is cleared when the
        // cursor leaves.
        if (!m_bHoverSoundPlayed && m_bEnabled) {
            PlaySound(m_HoverSound);
            m_bHoverSoundPlayed = true;
        }
    } else {
        m_bHoverSoundPlayed = false;
        m_iVisualState = m_bEnabled ? STATE_NORMAL : STATE_DISABLED;
    }
    // The base runs while m_bPressed is still set, so it sees the press on the frame of the
    // release; the flag and the mouse capture are given up only afterwards.
    CControl::ProcessMessages();
    IInput* input = OwnerInput(this);
    if (m_bPressed && input && input->IsKeyReleased(UI_KEY_LBUTTON)) {
        m_bPressed = 0;
        m_pOwner->ReleaseCapture(this);
    }
    XCATCH("CImageButton::ProcessMessages()")
}

void CImageButton::Render() {
    XTRY
    if (!m_bVisible || !OwnerGraphic(this)) return;
    if (m_bImageMode) RenderSprite();
    else RenderCaption();
    XCATCH("CImageButton::Render()")
}

void CImageButton::RenderSprite() {
    // States 0, 2 and 3 are kept and everything else becomes 1, so the index stays inside the four
    // sprites.
    const int state = (m_iVisualState == 0 || m_iVisualState == 2 || m_iVisualState == 3) ? m_iVisualState : 1;
    const RECT& src = m_Sprites[state];
    const POINT texture{src.right - src.left, src.bottom - src.top};
    // A look that was never given (the arrows' disabled one) draws nothing.
    if (texture.x == 0 || texture.y == 0) return;
    // Without a full m_SpriteSize the picture is cut at the control's own size, one texel per
    // pixel. A 30 by 110 control with source {28, 0, 284, 512} has a 256 by 512 texture and the
    // window {28, 0, 58, 110}.
    const bool override = m_SpriteSize.x != 0 && m_SpriteSize.y != 0;
    const int w = override ? m_SpriteSize.x : m_Rect.right - m_Rect.left;
    const int h = override ? m_SpriteSize.y : m_Rect.bottom - m_Rect.top;
    const RECT window{src.left, src.top, src.left + w, src.top + h};
    const RECT& r = m_Rect;
    RECT dest = r;
    // Mirroring swaps opposite edges of the destination and leaves the source window alone, so
    // right may be less than left, or bottom less than top.
    switch (m_iMirror) {
    case 1: dest = RECT{r.right, r.top, r.left, r.bottom}; break;
    case 2: dest = RECT{r.left, r.bottom, r.right, r.top}; break;
    case 3: dest = RECT{r.right, r.bottom, r.left, r.top}; break;
    default: break;
    }
    OwnerGraphic(this)->DrawImageFlip(m_TextureKey, dest, texture, window, 24);
}

void CImageButton::RenderCaption() {
    IGraphicInterface* g = OwnerGraphic(this);
    g->SetFont(m_FontKey);
    // Both edges shift by the same offset, so the text area moves without changing size. The
    // highlight bar below still covers the unshifted m_Rect.
    const RECT text{m_Rect.left + m_TextOffset.x, m_Rect.top + m_TextOffset.y, m_Rect.right + m_TextOffset.x,
                    m_Rect.bottom + m_TextOffset.y};
    DWORD colour = 0xFFFFD400;
    switch (m_iVisualState) {
    case STATE_DISABLED: colour = 0xFF222222; break;
    case STATE_HOVER:
    case STATE_PRESSED:
        if (!m_bNoHighlight) UI::DrawRect(true, m_Rect, 0x88FFD400, m_pOwner);
        colour = m_iVisualState == STATE_HOVER ? 0xFFFFFFFF : 0xFFFFD400;
        break;
    default: break;
    }
    UI::DrawText(text, m_Text.c_str(), m_iTextAlign, m_pOwner, colour, &m_TextMargins, true);
    // Leaves the small font selected whatever m_FontKey was, so text drawn next does not pick up
    // this button's font.
    UI::SelectFont(g, "small");
}

// ---- CImageRadioButton ----

RECT CImageRadioButton::WidenedRect() {
    // With the right edge at 100, a gap of 10 and a caption 60 wide, the area ends at 170. Without
    // a graphic interface nothing can be measured and the box keeps its own size.
    RECT r = m_Rect;
    IGraphicInterface* g = OwnerGraphic(this);
    if (m_bCaptionClickable && g) r.right += m_iCaptionGap + g->TextWidth(m_Text.c_str());
    return r;
}

bool CImageRadioButton::IsPointOver(const POINT& point) {
    XTRY
    const RECT r = WidenedRect();
    return UIPointInRect(r, point.x, point.y);
    XCATCH("CImageRadioButton::IsPointOver()")
}

void CImageRadioButton::ProcessMessages() {
    XTRY
    if (!m_pOwner) return;
    // The base tests m_Rect itself, so the widened rect has to sit there while it runs. Leaving
    // between here and the restore at the end would make the box grow by the caption on each
    // frame.
    const RECT saved = m_Rect;
    m_Rect = WidenedRect();
    const bool inside = !m_pOwner->m_bMouseTaken && CursorIn(this, m_Rect);
    IInput* input = OwnerInput(this);
    // Switched before the base runs: a press and release within one frame sends the click's
    // command in this same frame, and its handler reads the new state.
    const bool pressed = inside && input && input->IsKeyPressed(UI_KEY_LBUTTON);
    if (pressed) m_bSelected = !m_bSelected;
    CImageButton::ProcessMessages();
    // This must follow the base call, which has just written its own hover or normal look. The
    // press frame shows the new selection; later frames with the cursor still inside show hover.
    if (inside) {
        if (pressed) m_iVisualState = m_bSelected ? STATE_PRESSED : STATE_NORMAL;
        else m_iVisualState = STATE_HOVER;
    } else {
        m_iVisualState = m_bEnabled ? (m_bSelected ? STATE_PRESSED : STATE_NORMAL) : STATE_DISABLED;
    }
    m_Rect = saved;
    XCATCH("CImageRadioButton::ProcessMessages()")
}

void CImageRadioButton::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!m_bVisible || !g) return;
    // The base knows a single hover sprite, so the slot is refilled before each draw with the one
    // that fits the current selection.
    m_Sprites[STATE_HOVER] = m_bSelected ? m_RadioSprites[3] : m_RadioSprites[1];
    CImageButton::Render();
    UI::SelectFont(g, "small");
    const int h = g->TextHeight();
    int x = m_Rect.right + m_iCaptionGap;
    // With top 100, bottom 140 and a text height of 16, the centred caption starts at 112.
    int y = m_bCentreCaption ? m_Rect.top + (m_Rect.bottom - m_Rect.top - h) / 2 : m_Rect.top;
    DWORD colour = 0xFFFFD400;
    if (m_bHighlightSelected && m_bSelected) {
        // The bar is placed from the box's right edge with a width of its own, so it does not
        // follow the caption's length.
        const int left = m_Rect.right + m_iHighlightInset;
        g->FillRect(RECT{left, m_Rect.top, left + m_iHighlightWidth, m_Rect.bottom}, 0x88FFD400);
        colour = 0xFFFFFFFF;
    }
    if (m_iVisualState == STATE_HOVER) {
        ++x;
        ++y;
        colour = 0xFFFFFFFF;
    }
    g->SetFont(m_FontKey);
    // The black copy one pixel down and right goes first, so that the coloured caption covers it
    // and only a shadow remains.
    g->DrawText(m_Text.c_str(), x + 1, y + 1, 0xFF000000);
    g->DrawText(m_Text.c_str(), x, y, colour);
    // A switch given a tool tip (the picture-only replay buttons) shows it as a button does.
    if (m_bHovered && m_bHasToolTip) RenderToolTip();
    XCATCH("CImageRadioButton::Render()")
}

// ---- CTextButton ----

CTextButton::CTextButton() { m_Name.SetText("CTextButton"); }

void CTextButton::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    if (!m_bVisible || !g) return;
    g->SetFont(m_FontKey);
    RECT r = m_Rect;
    // Centred across the width: edges at 100 and 300 with a caption 80 wide give x = 160. This is
    // only recorded; the text itself is laid out by UI::DrawText from the rect and the alignment.
    m_CaptionPos = POINT{r.left + (r.right - r.left - g->TextWidth(m_Text.c_str())) / 2, r.top};
    IInput* input = OwnerInput(this);
    if (CursorIn(this, m_Rect)) {
        m_dwCaptionColour = 0xFF00FF00;
        if (input && input->IsKeyDown(UI_KEY_LBUTTON)) {
            // Held: the caption sinks into the screen.
            m_CaptionPos.x += 5;
            m_CaptionPos.y += 5;
            // Only the local copy sinks, so m_Rect and the hit test stay put, while the underline
            // moves along with the text.
            r = RECT{r.left + 5, r.top + 5, r.right + 5, r.bottom + 5};
        }
    } else {
        m_dwCaptionColour = 0xFFFFD400;
    }
    const RECT noMargins{0, 0, 0, 0};
    UI::DrawText(r, m_Text.c_str(), m_iTextAlign, m_pOwner, m_dwCaptionColour, &noMargins, true);
    UI::SelectFont(g, "FT_DEFAULT");
    if (m_bUnderline) g->FillRect(RECT{r.left, r.bottom, r.right, r.bottom + 1}, 0xFFFFFFFF);
    XCATCH("CTextButton::Render()")
}

void CTextButton::ProcessMessages() {
    XTRY
    CButton::ProcessMessages();
    XCATCH("CTextButton::ProcessMessages()")
}

void CTextButton::OnMouseLClick() {
    XTRY
    CButton::OnMouseLClick();
    PlaySound(m_ClickSound);
    XCATCH("CTextButton::OnMouseLClick()")
}

// ---- CCheckButton ----

void CCheckButton::Init(const RECT& rect, const char* caption) {
    // Runs first so that the values set below have the last word.
    InitDefaults();
    m_Name.SetText("CCheckButton");
    m_Rect = rect;
    m_Text = caption ? caption : "";
    // Both sources describe a 256 by 512 texture, with origins 20 texels apart. The draw uses only
    // left and top and takes the window size from m_Rect.
    m_OnSprite = RECT{64, 290, 320, 802};
    m_OffSprite = RECT{84, 290, 340, 802};
    m_dwHoverColour = 0xFFFFD400;
    m_dwTextColor = 0xFFFFFFFF;
    m_bOn = false;
    m_bHovered = 0;
    m_ClickSound.SetText("SND_I_RACE");
}

int CCheckButton::CaptionWidth() {
    IGraphicInterface* g = OwnerGraphic(this);
    return g ? g->TextWidth(m_Text.c_str()) : 0;
}

// The clickable area starts where Render puts the caption: a box at 200 with a caption 80 wide
// begins at 200 - 20 - 80 = 100. The 20 must match the one in Render.
RECT CCheckButton::GetHitRect() { return RECT{m_Rect.left - 20 - CaptionWidth(), m_Rect.top, m_Rect.right, m_Rect.bottom}; }

void CCheckButton::Render() {
    IGraphicInterface* g = OwnerGraphic(this);
    if (!m_bVisible || !g) return;
    // Set for both cases, so the draw does not depend on the alpha an earlier control used.
    g->SetAlpha(m_bEnabled ? 1.0f : 0.5f);
    const RECT& src = m_bOn ? m_OnSprite : m_OffSprite;
    g->DrawImage(m_TextureKey, m_Rect, UI::SpriteWindow(src.left, src.top, m_Rect), 19);
    UI::SelectFont(g, "small");
    const int x = m_Rect.left - g->TextWidth(m_Text.c_str()) - 20;
    const int y = (m_Rect.top + m_Rect.bottom - g->TextHeight()) / 2;
    g->DrawText(m_Text.c_str(), x + 1, y + 1, 0xFF000000);
    g->DrawText(m_Text.c_str(), x, y, m_bHovered ? m_dwHoverColour : m_dwTextColor);
}

void CCheckButton::OnMouseLClick() {
    if (!m_bEnabled) return;
    // Flipped before the base handles the click, so a handler run from there reads the new state.
    m_bOn = !m_bOn;
    CButton::OnMouseLClick();
    PlaySound(m_ClickSound);
}

// ---- CDialogButton ----

CDialogButton::CDialogButton() : m_FontId("big"), m_ClickSound("SND_I_OK") {
    m_Name.SetText("CDialogButton");
    RestoreColours();
}

// Called again before each fallback draw, so colours assigned from outside do not last beyond it.
void CDialogButton::RestoreColours() {
    m_dwSelBackColor = 0xFF194B7F;
    m_dwBackColor = 0x7F194B7F;
    m_dwBorderColor = 0xFF5094C6;
    m_dwTextColor = 0xFFFFFFFF;
}

void CDialogButton::OnMouseOver() {
    if (m_bActive) CButton::OnMouseOver();
}

void CDialogButton::OnMouseLClick() {
    PlaySound(m_ClickSound);
    if (m_bActive) CButton::OnMouseLClick();
}

namespace {

struct SDialogSprite {
    int kind;
    // Texel origins only; the size of the picture comes from the button's rect.
    POINT disabled, checked, hovered, normal;  // {-1, -1}: no look of its own
};

const SDialogSprite kDialogSprites[] = {
    {UI_DIALOG_SPRITE_OK, {376, 899}, {539, 899}, {539, 821}, {376, 821}},
    {UI_DIALOG_SPRITE_CANCEL, {376, 873}, {539, 873}, {539, 795}, {376, 795}},
    {UI_DIALOG_SPRITE_DELETE, {376, 925}, {539, 925}, {539, 847}, {376, 847}},
    {UI_DIALOG_SPRITE_TAB1, {-1, -1}, {717, 252}, {717, 330}, {717, 304}},
    {UI_DIALOG_SPRITE_TAB2, {-1, -1}, {621, 252}, {621, 330}, {621, 304}},
    {UI_DIALOG_SPRITE_TAB3, {-1, -1}, {492, 252}, {492, 330}, {492, 304}},
};

}  // namespace

void CDialogButton::Render() {
    XTRY
    IGraphicInterface* g = OwnerGraphic(this);
    // Drawing depends on m_bActive, so Hide stops the picture as well as the hover.
    if (!m_bActive || !g) return;
    for (const SDialogSprite& s : kDialogSprites) {
        if (s.kind != m_iSpriteKind) continue;
        POINT look = s.normal;
        // A disabled tab has no look of its own and falls through to the checked, hovered or
        // normal one: an idle TAB1 uses {717, 304} at half alpha. Checked wins over hovered.
        if (!m_bEnabled && s.disabled.x >= 0) look = s.disabled;
        else if (m_bChecked) look = s.checked;
        else if (m_bHovered) look = s.hovered;
        g->SetAlpha(m_bEnabled ? 1.0f : 0.5f);
        g->DrawImage(m_TextureKey, m_Rect, UI::SpriteWindow(look.x, look.y, m_Rect), 19);
        return;
    }
    RestoreColours();
    CButton::Render();
    XCATCH("CDialogButton::Render()")
}

void CDialogTabButton::RenderText() {
    IGraphicInterface* g = OwnerGraphic(this);
    if (!g) return;
    const int w = m_Rect.right - m_Rect.left, h = m_Rect.bottom - m_Rect.top;
    const int x = m_Rect.left + w / 2 - g->TextWidth(m_Text.c_str()) / 2;
    // Sits 3 pixels below the true centre: a 26 pixel tab at top 0 with 12 pixel text gives 13 - 6
    // + 3 = 10.
    const int y = m_Rect.top + h / 2 - g->TextHeight() / 2 + 3;
    g->DrawText(m_Text.c_str(), x + 1, y + 1, 0xFF000000);
    g->DrawText(m_Text.c_str(), x, y, 0xFFFFFFFF);
}

// ---- the screens' standard button look ----

// Defined beside the button it configures; declared with the screen base.
void CScreenUI::SetStandartButtonData(CImageButton* button) {
    XTRY
    if (!button) return;
    // Leaves a texture already chosen in place, whereas the settings below overwrite whatever the
    // button had.
    button->SetDefaultTexture(SNameID("TEX_MENU_SCREEN_START"));
    button->SetSounds(m_ClickSound, m_ToggleSound);
    button->m_iTextAlign = 4;
    button->m_TextOffset = POINT{0, 7};
    button->m_TextMargins = RECT{32, 0, 0, 0};
    button->SetFont(SNameID("big"));
    XCATCH("CScreenUI::SetStandartButtonData()")
}

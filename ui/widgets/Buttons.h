#pragma once
// The front end's buttons, all on the toolkit's CButton: the menu button (a sprite per visual
// state, or a caption over a translucent bar), its radio form with a caption beside the box,
// a caption-only button, an on/off box with its caption on the left, and the sprite buttons
// of the older dialogs.
//
// A sprite source is {x, y, x + texture width, y + texture height}: the left and top are the
// texel origin of the picture, the width and height the pixel size of the whole texture.
#include <cstdint>

#include "engine/NameID.h"
#include "ui/toolkit/StandardControls.h"

class CImageButton : public CButton {
public:
    enum EState { STATE_DISABLED = 0, STATE_NORMAL = 1, STATE_HOVER = 2, STATE_PRESSED = 3 };

    CImageButton();

    void Render() override;
    void OnMouseLClick() override;
    void OnMouseDown() override;
    void KillFocus() override;
    void ProcessMessages() override;
    void SetEnabled(bool enabled) override;

    // Only while the button has no texture yet, so a screen's default never overrides a
    // texture its owner chose.
    void SetDefaultTexture(const SNameID& id);
    void SetFont(const SNameID& font) { m_FontKey = font; }
    void SetSounds(const SNameID& click, const SNameID& hover) {
        m_ClickSound = click;
        m_HoverSound = hover;
    }

    std::int32_t m_iVisualState = STATE_NORMAL;
    bool m_bImageMode = false;  // no default is given: a new button shows its caption
    std::int32_t m_iTextAlign = 0;
    POINT m_TextOffset{0, 0};
    RECT m_TextMargins{0, 0, 0, 0};  // {left, right, top, bottom}
    bool m_bNoHighlight = false;
    std::int32_t m_iMirror = 0;  // 1 left-right, 2 top-bottom, 3 both
    RECT m_Sprites[4]{};         // by visual state
    POINT m_SpriteSize{0, 0};    // both set: the picture's size in texels, scaled to the control
    bool m_bHoverSoundPlayed = false;
    SNameID m_ClickSound;
    SNameID m_HoverSound;

protected:
    void RenderSprite();
    void RenderCaption();
};

class CImageRadioButton : public CImageButton {
public:
    void Render() override;
    void ProcessMessages() override;
    void KillFocus() override {}

    // The box, widened by the gap and the caption when the caption takes the mouse.
    bool IsPointOver(const POINT& point);

    bool m_bSelected = false;
    bool m_bCaptionClickable = false;
    RECT m_RadioSprites[4]{};  // [1] hover while unselected, [3] hover while selected
    std::int32_t m_iCaptionGap = 10;
    std::int32_t m_iHighlightInset = 5;
    bool m_bCentreCaption = false;
    bool m_bHighlightSelected = false;
    std::int32_t m_iHighlightWidth = 0;

private:
    RECT WidenedRect();
};

class CTextButton : public CButton {
public:
    CTextButton();

    void Render() override;
    void ProcessMessages() override;
    void OnMouseLClick() override;

    void SetClickSound(SNameID sound) { m_ClickSound = sound; }
    void SetTextAlign(int code) { m_iTextAlign = code; }

    DWORD m_dwCaptionColour = 0xFFFFD400;
    POINT m_CaptionPos{0, 0};  // where the last draw put the caption, for the owner
    bool m_bUnderline = false;
    std::int32_t m_iTextAlign = 0;
    SNameID m_ClickSound;
};

class CCheckButton : public CButton {
public:
    void Init(const RECT& rect, const char* caption);

    void Render() override;
    void OnMouseLClick() override;
    RECT GetHitRect() override;

    DWORD m_dwHoverColour = 0xFFFFD400;
    RECT m_OnSprite{0, 0, 0, 0};
    RECT m_OffSprite{0, 0, 0, 0};
    bool m_bOn = false;
    SNameID m_ClickSound;

private:
    int CaptionWidth();
};

// Sprite kinds of the dialog buttons (the button's command id).
constexpr int UI_DIALOG_SPRITE_OK = 0xF70;
constexpr int UI_DIALOG_SPRITE_CANCEL = 0xF71;
constexpr int UI_DIALOG_SPRITE_DELETE = 0xF72;
constexpr int UI_DIALOG_SPRITE_TAB1 = 0xF7E;
constexpr int UI_DIALOG_SPRITE_TAB2 = 0xF7F;
constexpr int UI_DIALOG_SPRITE_TAB3 = 0xF003;

class CDialogButton : public CButton {
public:
    CDialogButton();

    // A dialog button stays visible; showing and hiding only arm and disarm it.
    void Show() override { m_bActive = true; }
    void Hide() override { m_bActive = false; }
    void OnMouseOver() override;
    void OnMouseLClick() override;
    void Render() override;

    void SetFont(SNameID font) { m_FontId = font; }
    void SetClickSound(SNameID sound) { m_ClickSound = sound; }

    SNameID m_FontId;
    CXAnsiString m_Captions[2];
    std::int32_t m_iSpriteKind = 0;
    bool m_bActive = true;
    SNameID m_ClickSound;

private:
    void RestoreColours();
};

class CDialogTabButton : public CDialogButton {
public:
    void RenderText() override;
};

#pragma once
// The older menu set's sprite button and scroll bar. CMenuButton draws itself entirely from
// two 1024 x 1024 interface atlases, picked by a numeric kind and its state; CScrollControl is
// a bar of three such buttons (two arrows, a thumb) keeping an integer position in 0..range.
#include <cstdint>

#include "engine/NameID.h"
#include "ui/toolkit/GroupControl.h"
#include "ui/toolkit/StandardControls.h"

// Notifications of the scroll bar (the parameter is the bar).
constexpr std::uint32_t LEGACY_SCROLL_BACK = 4147;
constexpr std::uint32_t LEGACY_SCROLL_FORWARD = 4148;
constexpr std::uint32_t LEGACY_SCROLL_DRAGGED = 4149;

// Source rectangles of the sprite atlases: texel (x, y) lands on the destination's corner and
// texels map one to one, so the source is the texel window {x, y, x + w, y + h} of the
// destination's size (the 2D interface takes sources in texels).
RECT LegacySpriteSource(int x, int y, const RECT& dest);
// The same window read leftward (mirrored left to right) or upward (top to bottom).
RECT LegacyMirrorX(const RECT& source);
RECT LegacyMirrorY(const RECT& source);
class IGraphicInterface;
// The dialogs' decorated frame on a rectangle: white frame lines, the four corner pieces and
// the side ornament from the texture (no background, no grid).
void DrawLegacyDialogFrame(IGraphicInterface* g, const RECT& r, const SNameID& texture);

class CMenuButton : public CButton {
public:
    CMenuButton();
    ~CMenuButton() override;

    void SetTexture(const SNameID& key) override;
    void Render() override;
    void OnMouseLClick() override;

    void SetSound(const SNameID& sound) { m_ClickSound = sound; }
    void SetKind(int kind) { m_iSpriteKind = kind; }
    int GetKind() const { return m_iSpriteKind; }

    // Which sprite the button shows now: the atlas and its texel origin (for tests and the
    // drawing alike). False for kinds without a sprite.
    enum class ESprite { Normal, Hovered, Disabled, Checked, Active };
    ESprite ChooseState() const;

    std::int32_t m_iSpriteKind = 0;  // the sprite kind (CButton's m_iKind is its push/toggle type)
    std::int32_t m_iTag = 0;
    bool m_bActive = false;
    float m_fAlpha = 1.0f;
    SNameID m_ClickSound{"SND_I_OK"};

private:
    void DrawSprite(const char* atlas, int x, int y, const RECT& dest, int mirror);
    void DrawTabFrame();
    void DrawTiled(bool vertical);
};

// The atlas ("TEX_INT_UI1", "TEX_INT_UII", or "" for the button's own texture) and texel origin
// of a kind's sprite in a state, before any mirroring; false for kinds without a sprite table
// row (0, the tiled bars and unknown kinds).
bool LegacySpriteCell(int kind, CMenuButton::ESprite state, const char** atlas, POINT* texel);

class CScrollControl : public CGroupControl {
public:
    CScrollControl();
    ~CScrollControl() override;

    void Render() override;
    void ProcessMessages() override;
    void OnScrollUp() override;
    void OnScrollDown() override;
    void SetEnabled(bool enabled) override;

    void Init(RECT rect, int style, IUI* owner);
    void SetThumbSize(int length);
    void SetPos(int n);
    void SetRange(int n);
    int GetPos();
    bool TakeChanged();

    CMenuButton* m_pFirst = nullptr;
    CMenuButton* m_pSecond = nullptr;
    CMenuButton* m_pThumb = nullptr;
    std::int32_t m_iArrowThickness = 17;
    std::int32_t m_iArrowLength = 22;
    bool m_bDragging = false;
    std::int32_t m_iPos = 0;
    std::int32_t m_iRange = 0;
    std::int32_t m_iGrab = 0;
    std::int32_t m_iLastNotified = 0;
    bool m_bChanged = false;
    bool m_bArmed = false;
    std::int32_t m_iStyle = 0;

private:
    void PlaceThumb();
    void Drag(POINT mouse);
    void Notify(std::uint32_t code);
    // A knob slider's arrows are not children; the bar frees them itself.
    bool m_bOwnsArrows = false;
};

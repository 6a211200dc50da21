/*
 * Declares controls that hook into the toolkit by overriding its render, mouse, key and message
 * methods, with their state kept mostly in public fields. The option scroll bar, the spinner and
 * the colour selector are groups that hold raw pointers to the buttons or field they are built
 * from; these start null. The money and cargo label is fed through a replaceable callback, so it
 * needs no direct tie to the game.
 */
#pragma once
// Small controls of the legacy set that no menu creates: the money and cargo label, the
// picture button, a small text field, the option and ratio scroll bars, the number spinner,
// the colour selector and the model tile.
#include <functional>
#include <string>

#include "legacy_menus/ControlList.h"
#include "legacy_menus/MenuButton.h"
#include "ui/toolkit/StandardControls.h"

// The player's money and cargo as the label shows them (the application fills it).
struct SLegacyCargo {
    float fMoney = 0;
    bool bHasGlider = false;
    // The bar depends on the ratio of the two, so they must share a unit. By the formula at
    // BarLength, 25 of 100 gives a length of 13.
    float fGoods = 0, fMaxGoods = 0;
};
// The callback may run long after this call, so anything it captures by reference must outlive its
// use.
void SetLegacyCargoSource(std::function<SLegacyCargo()> source);
bool HasLegacyCargoSource();

class CPlayerInfoLabel : public CControl {
public:
    void Init(const RECT& rect, IUI* owner);
    void Render() override;
    // The cargo bar's length: trunc(goods / maximum x 52), 52 outside 0..52.
    static int BarLength(float goods, float maximum);
    bool m_bPanelMode = false;
};

class CMenuPictureButton : public CButton {
public:
    void Render() override;
    void OnMouseOver() override;
    void OnMouseLClick() override;
    void SetPicture(int id) { m_iPicture = id; }
    int GetPicture() const { return m_iPicture; }
    // The texel of the picture in a state (0 normal, 1 hovered, 2 pressed); false for unknown ids.
    static bool PictureTexel(int id, int state, POINT& texel);
    std::int32_t m_iPicture = 0;
    std::int32_t m_bActive = 0;
};

class CSimpleEdit : public CEdit {
public:
    void Render() override;
    void OnMouseLDblClick() override;
    void OnMouseLClick() override;
    void ProcessKeys() override;
    void ProcessMessages() override;
    void SetMode(int mode) { m_iMode = mode; }
    // GetBuffer may yield null, and building a std::string from null is undefined, hence the test.
    // The caller gets its own copy.
    std::string Text() const { return m_Entered.GetBuffer() ? m_Entered.GetBuffer() : ""; }

    bool m_bDoubleClicked = false;
    bool m_bEntryActive = false;
    bool m_bCaretShown = false;
    float m_fBlink = 0;
    CXAnsiString m_Reference;
    CXAnsiString m_Entered;
    std::int32_t m_iMode = 2;
    // The array has no bounds check of its own: an index of UI_EDIT_MAX_EVENTS or more would
    // overwrite the fields after it.
    std::uint32_t m_aKeys[UI_EDIT_MAX_EVENTS] = {};
    std::int32_t m_iKeyCount = 0;
};

class COptionScrollControl : public CGroupControl {
public:
    ~COptionScrollControl() override = default;
    void Init(const RECT& rect, IUI* owner);
    void SetThumbSize(int n);
    void Render() override;
    void ProcessMessages() override;
    void OnScrollUp() override;
    void OnScrollDown() override;
    void Drag(POINT mouse);
    void UpdateThumb();
    int GetPos();
    void ClampPos();

    // The defaulted destructor does not delete these. A group frees the controls added to it, so a
    // part added as a child must not be deleted here as well.
    CMenuButton* m_pFirst = nullptr;
    CMenuButton* m_pSecond = nullptr;
    CMenuButton* m_pThumb = nullptr;
    std::int32_t m_iArrowThickness = 17, m_iArrowLength = 22;
    bool m_bDragging = false;
    std::int32_t m_iPos = 0, m_iRange = 0, m_iGrab = 0, m_iLastNotified = 0;
    bool m_bChanged = false, m_bArmed = false;

private:
    void Notify(std::uint32_t code);
};

class CRatioScrollControl : public CScrollControl {
public:
    void Render() override;
    // The result is dropped, so any limiting of the position has to come from the inherited
    // GetPos.
    void ClampPos() { GetPos(); }
    CXAnsiString m_LeftCaption, m_RightCaption;
};

class CSpinField : public CControl {
public:
    void Init(const RECT& rect, IUI* owner);
    void Render() override;
    void OnMouseLClick() override;
    void ProcessKeys() override;
    void ProcessMessages() override;
    // The flag comes before the number. Swapped arguments still compile, because bool and int
    // convert to each other.
    void SetValue(bool notify, int v);

    std::uint32_t m_aKeys[UI_EDIT_MAX_EVENTS] = {};
    std::int32_t m_iKeyCount = 0;
    std::int32_t m_iValue = 1;
    std::int32_t m_iMax = 0;
};

class CSpinControl : public CGroupControl {
public:
    void Init(const RECT& rect, IUI* owner);
    void ProcessMessages() override;
    void Step(int v);

    CMenuButton* m_pUp = nullptr;
    CMenuButton* m_pDown = nullptr;
    // The number lives in the field as m_iValue; this group declares no copy that would have to be
    // kept in step.
    CSpinField* m_pField = nullptr;
    float m_fHold = 0, m_fRepeat = 0;
};

class CColorSelector : public CGroupControl {
public:
    static constexpr int kMaxColours = 40;
    void Init(const RECT& rect, IUI* owner);
    void Render() override;
    void ProcessMessages() override;
    // Refused beyond 40 colours.
    bool AddColour(DWORD colour);

    DWORD m_aColours[kMaxColours] = {};
    std::int32_t m_iCount = 0;
    CMenuButton* m_pUp = nullptr;
    CMenuButton* m_pDown = nullptr;
    DWORD m_dwShown = 0;
    // -1 is no valid index of m_aColours, so test for it before indexing.
    std::int32_t m_iSelected = -1;
};

class CModelTile : public CControl {
public:
    void Init(const RECT& rect, IUI* owner);
    void Render() override;
    void RenderBorder() override;
    void OnBeginDrag() override;
    void OnDragDrop() override;

    bool m_bSelected = false;
    bool m_bModelShown = false;
    bool m_bShowName = false;
    SNameID m_ModelId;
    float m_fProgress = 0;
    POINT m_Picture{0, 0};
    float m_fSpin = 0;
    float m_fAngle = 0;
    float m_fInset = 4;
    DWORD m_dwFill = 0;
};

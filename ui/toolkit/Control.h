/*
 * Declares what a menu widget is to its surroundings: an abstract interface holding the state
 * shared by controls, and a concrete base whose small reactions mostly end in SetCommand. A
 * control gets its owner from Init or from the group that takes it in. A group then calls
 * ProcessMessages on it, reads the hover flag left behind, and calls Render in a separate pass.
 * Derived widgets override the handlers and drawing methods and keep the inherited fields up to
 * date, since groups read those fields directly.
 */
#pragma once
// IControl / CControl: a rectangle of a menu that reads the frame's mouse through its UI root
// and reports what happens to it upward as numbered commands (SetCommand -> OnCommand of each
// parent -> the UI root). Codes are 32-bit; the parameter is pointer-sized because some
// widgets send themselves along.
#include <cstdint>

#include "engine/IInterface.h"
#include "engine/XString.h"
#include "platform/WinTypes.h"

// Pointers to these two types are enough here. GroupControl.h includes this header, so including
// it in return would make a cycle.
class IUI;
class IGroupControl;

using UICommandParam = std::intptr_t;

// Notification codes of the toolkit.
enum EUICommand : std::uint32_t {
    UICMD_ACTION1 = 0xF01,
    UICMD_ACTION2 = 0xF02,
    UICMD_KILLFOCUS = 0xF05,
    UICMD_SETFOCUS = 0xF06,
    UICMD_MOUSELEAVE = 0xF09,
    UICMD_CLICK = 0xF0D,
    UICMD_DBLCLICK = 0xF0E,
    UICMD_REDRAWHOVER = 0xF0F,
    // A group compares the owner's m_iResult with this value after each child's turn. On a match
    // it ends its walk, so the remaining siblings get no turn in that pass.
    UICMD_STOP = 0xF10,
    UICMD_SCROLLUP = 0xF11,
    UICMD_SCROLLDOWN = 0xF12,
    UICMD_SCROLLLEFT = 0xF13,
    UICMD_SCROLLRIGHT = 0xF14,
    UICMD_MOUSEDOWN = 0xF15,
    UICMD_MOUSEUP = 0xF16,
    UICMD_BEGINDRAG = 0xF17,
    UICMD_NONE = 0xF000,
    UICMD_CANCEL = 0xF001,
    UICMD_OK = 0xF002,
    UICMD_BOXRESULT = 4151,
    UICMD_BOXCLOSED = 4152,
};

constexpr int UI_KEY_LBUTTON = 257;
constexpr int UI_KEY_RBUTTON = 258;
// Sizes m_ToolTipLines, so valid line indices run from 0 to 9.
constexpr int UI_TOOLTIP_LINES = 10;

// Passed by value; a group applies the set to itself and hands the same set to its children, so
// one call on a group reaches its whole subtree.
struct SControlColors {
    std::int32_t iColor0;  // also the switch "vertical scroll boxes shown"
    DWORD dwColor1;
    DWORD dwSelBack;
    DWORD dwBack;
    DWORD dwBorder;
    DWORD dwText;
};

// The rectangle test of the toolkit: far edges exclusive, inverted rectangles tolerated.
bool UIPointInRect(const RECT& rect, int x, int y);

// The state sits in the interface itself so that a group can test and change a child through a
// plain IControl pointer, without a cast.
class IControl : public IInterface {
public:
    IControl();
    ~IControl() override;

    virtual void Done() = 0;
    virtual void Spare1(std::int32_t) = 0;
    virtual void SetColors(SControlColors colors) = 0;
    virtual void SetRect(const RECT& rect) = 0;
    // Returns a copy. Changing it does not affect the control; go through SetRect or Move for
    // that.
    virtual RECT GetRect() = 0;
    virtual void SetTexture(const SNameID& key) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Render() = 0;
    virtual void RenderBorder() = 0;
    virtual void SetToolTip(const char* text) = 0;
    virtual void CalcRect() = 0;
    virtual void OnMouseOver() = 0;
    virtual void OnMouseLeave() = 0;
    virtual void OnMouseRClick() = 0;
    virtual void OnMouseLClick() = 0;
    virtual void OnMouseLDblClick() = 0;
    virtual void OnMouseDown() = 0;
    virtual void OnMouseUp() = 0;
    virtual void Spare2() = 0;
    virtual void ProcessKeys() = 0;
    virtual void Spare3() = 0;
    virtual void NotifyAction1() = 0;
    virtual void NotifyAction2() = 0;
    virtual void SetFocus() = 0;
    virtual void KillFocus() = 0;
    virtual void SetCommand(std::uint32_t code, UICommandParam param) = 0;
    virtual void OnCommand(std::uint32_t code, UICommandParam param) = 0;
    virtual void ProcessMessages() = 0;
    // Takes offsets, not a target position. A group passes the same offsets on to its children,
    // whose rectangles share its coordinate system.
    virtual void Move(int dx, int dy) = 0;
    virtual void SetParent(IGroupControl* group) = 0;

    // Whether this control is the given one or lies below it.
    bool IsInSubtreeOf(const IControl* top) const;

    // Back pointer without ownership: the parent's child list owns the control, not the other way
    // round.
    IGroupControl* m_pParent;
    // May be null, so test it before use. A group overwrites it with its own owner when it takes
    // the control in.
    IUI* m_pOwner;
    SNameID m_Name;
    RECT m_Rect;
    std::int32_t m_bVisible;
    // A group reads this right after the child's ProcessMessages. One hovered child is enough to
    // keep the group from treating the mouse as being on its own face.
    std::int32_t m_bHovered;
    std::int32_t m_bHoverNotified;
    std::int32_t m_bHasToolTip;
    CXAnsiString m_ToolTipText;
    CXAnsiString m_ToolTipLines[UI_TOOLTIP_LINES];
    std::int32_t m_iToolTipLines;
    // A zero here stops a group from processing the control, but drawing tests m_bVisible alone,
    // so a disabled control still appears.
    std::int32_t m_bEnabled;
    std::int32_t m_bPressed;
};

// Render and CalcRect are empty here, so a bare control paints nothing in its Render. Widgets add
// their own drawing and call the RenderText, RenderScrollBoxes and RenderToolTip helpers as
// needed.
class CControl : public IControl {
public:
    CControl();
    ~CControl() override;

    SNameID GetGUID() override { return MakeGUID("IControl"); }
    // sizeof uses the static type, so a derived class that adds fields has to override this to
    // report its own size.
    int GetObjectSize() override { return sizeof(*this); }

    void Init(const RECT& rect, IUI* owner);

    void Done() override;
    void Spare1(std::int32_t) override {}
    void SetColors(SControlColors colors) override;
    // Replaces the rectangle and nothing else. Called on a group it leaves the children where they
    // were; Move is the call that carries them along.
    void SetRect(const RECT& rect) override { m_Rect = rect; }
    RECT GetRect() override { return m_Rect; }
    void SetTexture(const SNameID& key) override { m_TextureKey = key; }
    void Show() override;
    void Hide() override;
    void Render() override {}
    void RenderBorder() override;
    void SetToolTip(const char* text) override;
    void CalcRect() override {}
    void OnMouseOver() override;
    void OnMouseLeave() override;
    void OnMouseRClick() override;
    void OnMouseLClick() override;
    void OnMouseLDblClick() override;
    void OnMouseDown() override;
    void OnMouseUp() override;
    void Spare2() override {}
    void ProcessKeys() override {}
    void Spare3() override {}
    void NotifyAction1() override { SetCommand(UICMD_ACTION1, 0); }
    void NotifyAction2() override { SetCommand(UICMD_ACTION2, 0); }
    void SetFocus() override { SetCommand(UICMD_SETFOCUS, 0); }
    void KillFocus() override { SetCommand(UICMD_KILLFOCUS, 0); }
    void SetCommand(std::uint32_t code, UICommandParam param) override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;
    void Move(int dx, int dy) override;
    // Sets the back pointer without entering the control in the group's child list. AddControl and
    // AttachControl do both.
    void SetParent(IGroupControl* group) override { m_pParent = group; }

    virtual void RenderText();
    virtual void RenderScrollBoxes();
    virtual void RenderToolTip();
    virtual void OnBeginDrag();
    virtual void OnDragDrop();
    // The four scroll handlers just send a command here; list widgets override the vertical pair
    // to shift their view as well.
    virtual void OnScrollUp() { SetCommand(UICMD_SCROLLUP, 0); }
    virtual void OnScrollDown() { SetCommand(UICMD_SCROLLDOWN, 0); }
    virtual void OnScrollRight() { SetCommand(UICMD_SCROLLRIGHT, 0); }
    virtual void OnScrollLeft() { SetCommand(UICMD_SCROLLLEFT, 0); }
    virtual bool CheckFocus();
    virtual void SetEnabled(bool enabled) { m_bEnabled = enabled ? 1 : 0; }
    // Gives the plain rectangle unless a class overrides it. CGroupControl tests its own face
    // against m_Rect, not against this.
    virtual RECT GetHitRect() { return m_Rect; }

    void InitDefaults();
    void SetAlignText(int align);
    void SetText(const char* text) { m_Text = text; }
    CXAnsiString GetText() const { return m_Text; }
    void SetBorderKind(int kind) { m_iBorderKind = kind; }
    SNameID GetTexture() const { return m_TextureKey; }
    void SetVerticalBoxes(bool on) { m_iColor0 = on ? 1 : 0; }
    void SetHorizontalBoxes(bool on) { m_bHorizontalBoxes = on ? 1 : 0; }
    void AddToolTipLine(const char* text);

    std::uint8_t m_bDraggable;
    std::uint8_t m_bDragging;
    std::uint8_t m_bWidgetState1;
    std::uint8_t m_bWidgetState2;
    std::uint8_t m_bToolTipLastLineOnly;
    RECT m_SavedRect;
    // A group holds back a child with this flag until its other children are drawn, so that
    // siblings do not paint over the tooltip.
    std::uint8_t m_bToolTipShown;
    float m_fHoverTime;
    SNameID m_TextureKey;
    // When nonzero, CListBox narrows its rows to make room for the boxes and draws a thumb between
    // them.
    std::int32_t m_iColor0;
    std::int32_t m_bHorizontalBoxes;
    std::int32_t m_iSwitch1;
    std::int32_t m_iSwitch2;
    DWORD m_dwColor1;
    std::int32_t m_iAlignText;
    std::int32_t m_iBorderKind;
    CXAnsiString m_Text;
    DWORD m_dwSelBackColor;
    DWORD m_dwBackColor;
    // The list widgets also use this as the fill behind the selected row or cell.
    DWORD m_dwBorderColor;
    DWORD m_dwTextColor;
    // CListBox::Render works out slot 2 from slots 0 and 1, so those two must be filled before it
    // does.
    RECT m_ScrollBoxes[5];  // up, down, vertical thumb, left, right
    POINT m_TextPos;
    std::int32_t m_iTextHeight;
    std::int32_t m_iTextWidth;
    double m_dLastClickTime;
    DWORD m_dwLastToolTipLineColor;
    float m_fHoldReadyTime;
    POINT m_ToolTipPos;
    POINT m_LastMousePos;
    POINT m_DragOffset;
    SNameID m_FontKey;
};

// Registry factory of "IGUID_IControl" and "IGUID_IEdit".
IInterface* CreateControl();

// The toolkit's clock: frame time and application time in seconds (the engine's frame clock).
float UIFrameTime();
double UIAppTime();

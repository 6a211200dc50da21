#pragma once
// The vertical scroll bar (two arrow buttons and a draggable slider on a group) and the front
// end's scrolling list of item controls, whose selection is kept in view and always equals
// the bar's position.
#include <cstdint>

#include "engine/XArray.h"
#include "ui/toolkit/GroupControl.h"
#include "ui/toolkit/StandardControls.h"

class CImageButton;
class CFrameUI;

// Commands of the scroll bar. The arrow and slider buttons themselves send the low forms.
constexpr std::uint32_t UICMD_BAR_UP = 0x130AE;
constexpr std::uint32_t UICMD_BAR_DOWN = 0x130AF;
constexpr std::uint32_t UICMD_BAR_CHANGE = 0x130B0;
constexpr std::uint16_t UICMD_BAR_UP_BUTTON = 0x30AE;
constexpr std::uint16_t UICMD_BAR_DOWN_BUTTON = 0x30AF;
constexpr std::uint16_t UICMD_BAR_SLIDER_BUTTON = 0x30B0;
// The list's own bar reports with this; items report a click with 0xF064 + their index.
constexpr std::uint32_t UICMD_LIST_SCROLLED = 600700;
constexpr std::uint32_t UICMD_LIST_ITEM = 0xF064;

class CScrollBar : public CGroupControl {
public:
    CScrollBar();

    void Init(const RECT& rect, IUI* owner, std::int32_t changeCommand);
    virtual void OnChange();
    void OnScrollUp() override;
    void OnScrollDown() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;
    void CalcRect() override;
    void Render() override;
    // The buttons follow the bar wherever its group puts it.
    void Move(int dx, int dy) override;

    void SetPos(int value);
    void SetMax(int value);
    int GetPos() const { return m_iPos; }
    // The position the slider takes for a cursor at height y.
    int PosUnderCursor(int y) const;

    CImageButton* m_pUp = nullptr;
    CImageButton* m_pDown = nullptr;
    CImageButton* m_pSlider = nullptr;
    std::int32_t m_iPos = 0;
    std::int32_t m_iMax = 0;
    float m_fScale = 1.0f;  // 0.5 on screens narrower than 1024 pixels
    bool m_bRefresh = false;
    bool m_bDragging = false;
    RECT m_UpRect{0, 0, 0, 0};
    RECT m_DownRect{0, 0, 0, 0};
    RECT m_SliderRect{0, 0, 0, 0};
    std::int32_t m_iChangeCommand = 0;

private:
    void SendUp(std::uint32_t code);
    bool m_bInChange = false;
};

class CListUI : public CGroupControl {
public:
    CListUI();
    ~CListUI() override;

    void Init(const RECT& rect, IUI* owner);
    void AddControl(IControl* item) override;
    virtual void RefreshControls();
    void Done() override;
    void Show() override;
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;

    void Clear();
    void Clear(int index);
    bool IsPointOverItem(int x, int y) const;
    int GetItemCount() const { return m_Items.GetCount(); }
    IControl* GetItem(int index) const;

    CScrollBar* m_pScrollBar = nullptr;
    CFrameUI* m_pFrame = nullptr;
    std::int32_t m_iVisible = 0;
    RECT m_ListRect{0, 0, 0, 0};
    std::int32_t m_iSelected = -1;
    std::int32_t m_iFirst = -1;
    std::int32_t m_iItemWidth = 100;
    bool m_bRefreshPending = true;
    RECT m_SelectionRect{0, 0, 0, 0};
    CXArray<IControl*> m_Items{16, 8};
    std::int32_t m_iItemHeight = 38;  // both set before Init
    std::int32_t m_iGap = 7;

private:
    void MoveBarTo(int index);
};

// A small arrow box of the toolkit that nothing creates.
class CScrollBarButton : public CButton {
public:
    void Render() override;
    std::int32_t m_iArrowKind = 0;
};

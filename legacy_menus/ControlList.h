#pragma once
// CControlList: the legacy horizontal strip of model items between two arrows, with a scroll
// bar along the bottom, filter buttons, single selection and dragging items out onto drop
// targets. Children: left arrow, right arrow, scroll bar, then the items (every walk over
// the items skips the first three).
#include "engine/XString.h"
#include "legacy_menus/MenuButton.h"

constexpr std::uint32_t LEGACY_LIST_LEFT = 4145;
constexpr std::uint32_t LEGACY_LIST_RIGHT = 4146;
constexpr std::uint32_t LEGACY_ITEM_DROPPED = 0xF18;
constexpr std::int32_t LEGACY_ITEM_SPECIAL = 0x40000000;

// A UI that keeps a current page group: a dropped item is offered to its children.
class ILegacyPageOwner {
public:
    virtual ~ILegacyPageOwner() = default;
    virtual IGroupControl* GetCurrentPageGroup() = 0;
};

// Draws a model into a rectangle at an angle (radians); the application installs it at
// registration, and a menu drawn without it (the tests) shows only the frames.
using LegacyModelDrawer = void (*)(IUI* ui, const SNameID& model, const RECT& rect, float angle);
void SetLegacyModelDrawer(LegacyModelDrawer drawer);
LegacyModelDrawer GetLegacyModelDrawer();
void DrawLegacyModel(IUI* ui, const SNameID& model, const RECT& rect, float angle);

class CControlListItem : public CButton {
public:
    CControlListItem();

    void Render() override;
    void OnBeginDrag() override;
    void OnDragDrop() override;
    void Init(const RECT& rect, const char* caption, int type, std::uint16_t command);

    IControl* m_pDragGate = nullptr;
    SNameID m_ModelId;
    SNameID m_SecondId;
    bool m_bFlag = false;
    float m_fAngle = 0;
    float m_fSpin = 0;
    float m_fInset = 4;
    std::int32_t m_iFilterBits = 0;
    std::int32_t m_iDragCounter = 0;
    std::int32_t m_iDragLimit = 0;
    DWORD m_dwCaptionColour = 0xFFFFFFFF;
    std::int32_t m_iSelected = 0;
    std::int32_t m_iSpare = -1;
    CXAnsiString m_Caption;
    SNameID m_ThirdId;
    DWORD m_dwTint = 0;
};

class CControlList : public CGroupControl {
public:
    static constexpr int kMaxFilters = 15;

    CControlList();

    void SetTexture(const SNameID& key) override;
    void Show() override;
    void Render() override;
    void RenderBorder() override;
    void OnMouseOver() override;
    void OnMouseLeave() override;
    void OnMouseRClick() override {}
    void OnMouseLDblClick() override {}
    void OnMouseUp() override {}
    void OnMouseDown() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;
    void OnBeginDrag() override;
    void OnDragDrop() override;
    void OnScrollRight() override;
    void OnScrollLeft() override;
    void SetEnabled(bool enabled) override;
    void AddControl(IControl* control) override;
    void RemoveControl(IControl* control) override;

    void Init(const RECT& rect, IUI* owner);
    void InsertControl(IControl* after, CControlListItem* item);
    void ShowElement(const SNameID& name, bool select);
    void SafeRemoveControl(CControlListItem* item);
    void RemoveAllControls();
    void RemoveAllFilters();
    int GetCount() const;
    void SelectIndex(int n);
    int GetSelectedIndex();
    CControlListItem* GetSelectedItem();
    // A sixteenth filter button is refused (logged).
    bool AddFilterButton(CMenuButton* button);
    bool TakeChanged();
    void RecalcArray();
    bool IsScrollable() const { return m_pLeft && m_pLeft->m_bEnabled; }
    void RenderBackground();
    void SetFilter(std::uint32_t filter, bool force);
    std::uint32_t GetFilter() const { return m_uFilter; }
    int GetItemIndexAt(int x, int y);
    CControlListItem* GetItemAt(int x, int y);

    // The items, in order (children after the first three).
    std::vector<CControlListItem*> Items() const;

    IControl* m_pDragItem = nullptr;
    CScrollControl* m_pScroll = nullptr;
    RECT m_Area{0, 0, 0, 0};
    std::int32_t m_iItemCount = 0;
    CMenuButton* m_pFilters[kMaxFilters] = {};
    std::int32_t m_iFilterCount = 0;
    CMenuButton* m_pLeft = nullptr;
    CMenuButton* m_pRight = nullptr;
    RECT m_LeftHit{0, 0, 0, 0};
    RECT m_RightHit{0, 0, 0, 0};
    std::int32_t m_iItemWidth = 0;
    std::int32_t m_iItemHeight = 0;
    bool m_bChanged = false;
    std::int32_t m_iBorder = 1;
    std::int32_t m_iTextHeight = 0;
    std::int32_t m_iArrowWidth = 16;
    std::int32_t m_iGap = 0;
    std::int32_t m_iFirstVisible = 0;
    std::int32_t m_iCapacity = 0;
    std::int32_t m_iFilteredCount = 0;
    std::uint32_t m_uFilter = 0;

private:
    bool Passes(const CControlListItem* item) const;
};

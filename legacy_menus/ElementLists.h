#pragma once
// CListElement: the legacy scrolling list of two-text rows (38 pixels high, 7 apart) with a
// vertical bar at its right; the mouse and Up / Down select. CPlayersList keeps up to 101
// best results beside its rows, CAccauntsList copies of profiles.
#include <vector>

#include "legacy_menus/GameRecords.h"
#include "legacy_menus/LegacyProfiles.h"
#include "legacy_menus/MenuButton.h"
#include "ui/toolkit/GroupControl.h"

class CTextInput;

constexpr int LEGACY_KEY_UP = 200;
constexpr int LEGACY_KEY_DOWN = 208;

class CListElement : public CGroupControl {
public:
    CListElement();
    ~CListElement() override;

    void Done() override { Clear(); }
    // Showing a group shows every child; the rows beyond the visible ones are hidden again.
    void Show() override;
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;

    virtual void Init(const RECT& rect, IUI* owner, int barOffset);
    virtual void ReInitList();
    virtual void Clear();

    void AddElement(const char* first, const char* second);
    void DeleteElement(int index);
    void RefreshControls();
    int GetElementCount() const { return static_cast<int>(m_Elements.size()); }
    CTextInput* GetElement(int index) const;

    CScrollControl* m_pScroll = nullptr;
    std::vector<CTextInput*> m_Elements;
    RECT m_Area{0, 0, 0, 0};
    std::int32_t m_iSelected = -1;
    std::int32_t m_iFirstVisible = -1;
    std::int32_t m_iRowWidth = 100;
    std::int32_t m_iRowHeight = 38;
    std::int32_t m_iRowGap = 7;
    bool m_bRefreshPending = true;
    RECT m_Highlight{0, 0, 0, 0};
    std::int32_t m_iVisibleRows = 0;

private:
    void SetUpBar();
    void Unlink(IControl* c);
    POINT ParentOrigin() const;
};

class CPlayersList : public CListElement {
public:
    void Clear() override;
    // A 102nd record is refused (logged).
    bool AddItem(const SLegacyRecord& record);
    void DeleteItem(int index);
    SLegacyRecordTable m_Table;
};

class CAccauntsList : public CListElement {
public:
    void Clear() override;
    void AddItem(const SLegacyProfile& profile);
    void DeleteItem(int index);
    std::vector<SLegacyProfile> m_Profiles;
};

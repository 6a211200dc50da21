#pragma once
// CWindow: a framed group with a title bar, a caption and a close box; it can be dragged by
// its title bar. CTabPage: up to ten tabs, of which the current one shows its page (a group
// that is not a child: only the current page is processed and drawn).
#include <cstdint>

#include "engine/XString.h"
#include "ui/toolkit/GroupControl.h"

class IWindow : public CGroupControl {};
class ITabPage : public CGroupControl {};

class CWindow : public IWindow {
public:
    CWindow();

    SNameID GetGUID() override { return MakeGUID("IWindow"); }
    int GetObjectSize() override { return sizeof(*this); }

    // Children added later take rectangles relative to the window's client top-left.
    void Init(const RECT& rect, IUI* owner, const char* caption);

    void Done() override;
    void SetColors(SControlColors colors) override;
    void Render() override;
    void RenderBorder() override;
    void OnMouseLClick() override;
    void OnCommand(std::uint32_t, UICommandParam) override {}  // commands stop at the window
    void ProcessMessages() override;
    void Move(int dx, int dy) override;
    void RenderText() override;
    virtual void RenderTitle();

    RECT m_TitleBar{0, 0, 0, 0};
    RECT m_CloseBox{0, 0, 0, 0};
    std::int32_t m_bClosePressed = 0;
    std::int32_t m_bDraggingTitle = 0;
    CXAnsiString m_Caption;
    std::int32_t m_iTitleHeight = 0;
    DWORD m_dwTitleColor = 0xFFFFFFFF;
    std::int32_t m_bMoved = 0;
};

constexpr int UI_MAX_TABS = 10;

class CTabPage : public ITabPage {
public:
    struct SPage {
        IGroupControl* pPage = nullptr;
        CXAnsiString caption;
        RECT tab{0, 0, 0, 0};
    };

    CTabPage();
    ~CTabPage() override;

    SNameID GetGUID() override { return MakeGUID("ITabPage"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(const RECT& rect, IUI* owner);
    // Takes the page over (it is deleted with the tab page). False when refused: a null page
    // or an eleventh one.
    bool AddPage(IGroupControl* page, const char* caption);

    void SetColors(SControlColors colors) override;
    void Render() override;
    void OnMouseLClick() override;
    void ProcessMessages() override;
    void Move(int dx, int dy) override;
    void RenderText() override {}

    int GetPageCount() const { return m_iPageCount; }
    IGroupControl* GetCurrentPage() const { return m_Current.pPage; }

    std::int32_t m_iPageCount = 0;
    std::int32_t m_iCurrentPage = 0;
    std::int32_t m_iTabOffset = 0;
    std::int32_t m_iTabHeight = 0;
    SPage m_Pages[UI_MAX_TABS];
    SPage m_Current;
};

// Registry factories of "IGUID_IWindow" and "IGUID_ITabPage".
IInterface* CreateWindowControl();
IInterface* CreateTabPage();

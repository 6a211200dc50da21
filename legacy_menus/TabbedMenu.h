#pragma once
// The older tabbed menu (CUIMenu: up to ten page buttons over a main window, a close button,
// an auto-hiding bottom panel), the script-link menu (CGMenu: a mark-up window whose links run
// text blocks and script procedures) and the animated glow frame. No menu of the game creates
// the first two.
#include <string>

#include "legacy_menus/ControlList.h"
#include "legacy_menus/HTMLScrollWnd.h"
#include "legacy_menus/MessageBoxes.h"
#include "ui/toolkit/UI.h"

// The glow around a rectangle from the 4 x 4 sheet "TEX_INT_EFECTOR_SIDED_GLOW", the cell
// picked by the application time.
void DrawGlowFrame(IUI* ui, const RECT& rect);

class CUIMenu : public CUI, public ILegacyPageOwner {
public:
    static constexpr int kPages = 10;
    static constexpr std::int32_t kClose = 0xF012;

    SNameID GetGUID() override { return MakeGUID("IGUID_CUIMenu"); }
    int GetObjectSize() override { return sizeof(*this); }
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    IGroupControl* GetCurrentPageGroup() override { return dynamic_cast<IGroupControl*>(m_pCurrentPage); }

    void SetBuilding(const char* name);
    void LayoutButtons();
    void RenderGlow();
    virtual void MenuHookA(const char*) {}

    IControl* m_pMainWindow = nullptr;
    IControl* m_pPageButtons[kPages] = {};
    IControl* m_pCloseButton = nullptr;
    IControl* m_pPages[kPages] = {};
    IControl* m_pCurrentPage = nullptr;
    IControl* m_pOtherPage = nullptr;
    IControl* m_pBottomPanel = nullptr;
    char m_szBuilding[32] = {};
    RECT m_TabBar{0, 0, 0, 0};
    bool m_bAutoHide = false;
    std::int32_t m_iButtonStep = 80;
};

class CGMenu : public CGroupControl {
public:
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    virtual void Restart() {}
    virtual void OnActivated();
    void InitRect(const RECT& rect, IUI* owner);
    void ViewScriptResult();
    void RenderFrame();

    std::int32_t m_iSpare = -1;
    RECT m_CentreLine{0, 0, 0, 0};
    IControl* m_pSavedBox = nullptr;
    CMessageBox* m_pNamePrompt = nullptr;
    CHTMLScrollWnd* m_pText = nullptr;
    bool m_bAutoRun = false;
    bool m_bActivated = false;

private:
    void RunLink(const char* reference);
};

#pragma once
// The legacy main menu (CStartMenu) and escape menu (CGameMenu): a column of text buttons, a
// dialog area to its right (records or profiles), confirmation boxes and the new-profile name
// box. Results: 1000 back to the game, 1001 quit, 1006 to the main menu, 1009 a profile chosen.
#include "legacy_menus/ProfileDialogs.h"
#include "legacy_menus/RecordsDialog.h"
#include "ui/toolkit/UI.h"

constexpr std::int32_t LEGACY_RESULT_RESUME = 1000;
constexpr std::int32_t LEGACY_RESULT_QUIT = 1001;
constexpr std::int32_t LEGACY_RESULT_TO_MENU = 1006;

class CStartMenu : public CUI {
public:
    CStartMenu();
    ~CStartMenu() override;

    SNameID GetGUID() override { return MakeGUID("IGUID_CStartMenu"); }
    int GetObjectSize() override { return sizeof(*this); }
    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void UISpare4() override { RenderBorders(); }
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    virtual void Done();

    void AddButton(const char* caption, std::uint16_t command);
    void ConfirmQuit();
    void ConfirmQuitToMenu();
    void ConfirmNewAccaunt();
    void CheckControl();
    void RenderBorders();

    // Keyboard navigation over the column (no menu of the set calls the next/previous pair).
    void SetFocusedControl(int index, bool flag);
    void SetCurElement(int index);
    void SetNextElement();
    void SetPrevElement();
    IControl* GetFocusedChild() const;
    IControl* GetChildAt(int index) const;
    int GetFocusedIndex() const;
    int GetChildCount() const;

    IGroupControl* m_pColumn = nullptr;
    CRecordsDialog* m_pRecords = nullptr;
    CProfileDialog* m_pProfiles = nullptr;
    std::int32_t m_iButtonHeight = 52;
    std::int32_t m_iButtonGap = 15;
    std::int32_t m_iLeftMargin = 10;
    std::int32_t m_iTopMargin = 10;
    std::int32_t m_iEscapeDisabled = 0;
    std::int32_t m_iPending = -1;
    SNameID m_Background;
    std::int32_t m_iCurrent = -1;
    RECT m_NextButton{0, 0, 0, 0};

protected:
    void Build(const RECT& rect, bool escapeMenu);
};

class CGameMenu : public CStartMenu {
public:
    CGameMenu();
    SNameID GetGUID() override { return MakeGUID("IGUID_CGameMenu"); }
    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Done() override;
};

// The scrolling authors window: waits 5 s, scrolls its text a pixel every 30 ms to the end,
// jumps back to the top and waits again. No menu creates it.
class COptionDialog : public CGroupControl {
public:
    COptionDialog();
    ~COptionDialog() override;
    void Init(const RECT& rect, IUI* owner);
    void Render() override;
    void ProcessMessages() override;

    DWORD m_dwBackground = 0x88004488;
    RECT m_Area{0, 0, 0, 0};
    class CHTMLObject* m_pText = nullptr;
    DWORD m_dwTick = 0;
    bool m_bScrolling = false;
};

IInterface* CreateStartMenu();
IInterface* CreateGameMenu();
// The glow cell of the sheet "TEX_INT_EFECTOR_SIDED_GLOW" at a clock: trunc(clock x 30) mod 16.
int LegacyGlowCell(double clockSeconds);

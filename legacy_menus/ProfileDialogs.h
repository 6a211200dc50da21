/*
 * Declares two message boxes and two group controls for working with profiles, all of which
 * receive button presses as numeric codes through OnCommand. CProfileDialog is the centre: it
 * holds the list, the pane and three buttons, and also points to the level box and the delete box.
 * The level box is initialised for one profile number.
 */
#pragma once
// The legacy profile dialogs: the new-profile name box, the profile dialog (list, statistics
// pane, delete / OK / cancel), the delete question and the difficulty box.
#include "legacy_menus/ElementLists.h"
#include "legacy_menus/HTMLScrollWnd.h"
#include "legacy_menus/MessageBoxes.h"
#include "legacy_menus/RecordsDialog.h"

class CCheckButton;
class CDialogButton;

constexpr std::uint32_t LEGACY_CMD_OPEN_PROFILES = 606;
constexpr std::uint32_t LEGACY_CMD_DELETE_PROFILE = 666;
constexpr std::uint32_t LEGACY_CMD_CONFIRM_DELETE = 3954;
constexpr std::int32_t LEGACY_RESULT_PROFILE = 1009;

class CNewAccaunt : public CMessageBox {
public:
    // Does nothing, so whatever a base class does in Done is not run for this box.
    void Done() override {}
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ShowCurrentNameCreated();
};

class CDeleteMsgBox : public CMessageBox {
public:
    void OnCommand(std::uint32_t code, UICommandParam param) override;
};

class CSwitchLevelBox : public CGroupControl {
public:
    void Done() override;
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;

    void Init(const RECT& rect, IUI* owner, int profile);
    // A null pointer is stored as an empty title, so m_Title can be read without a null test.
    void SetTitle(const char* text) { m_Title = text ? text : ""; }
    void SwitchCheck();

    // The last settled choice, shared by every box for the program's run (-1 none, 1..3).
    static std::int32_t s_iLastChoice;

    CMenuButton* m_pOK = nullptr;
    CMenuButton* m_pCancel = nullptr;
    // Null until the buttons are made, so code that may run before Init has to test each slot.
    CCheckButton* m_pLevels[3] = {};
    CXAnsiString m_Title;
    int m_iProfile = -1;
};

class CProfileDialog : public CGroupControl {
public:
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;
    virtual void Init(const RECT& rect, IUI* owner);

    void ShowPlayerInfo();
    void ShowBoxSwitchLevel(int profile);
    void ConfirmDelete();

    CTextLabel* m_pCaption = nullptr;
    CAccauntsList* m_pList = nullptr;
    CHTMLScrollWnd* m_pPane = nullptr;
    CDialogButton* m_pDelete = nullptr;
    CDialogButton* m_pCancel = nullptr;
    CDialogButton* m_pOK = nullptr;
    CSwitchLevelBox* m_pSwitchLevel = nullptr;
    CDeleteMsgBox* m_pDeleteBox = nullptr;
    std::int32_t m_iCaptionHeight = 40;
    DWORD m_dwBackground = 0;
    std::int32_t m_iSelected = -1;
    // Starts at -1 like m_iSelected, so the two agree before either has been set.
    std::int32_t m_iShown = -1;
};

#pragma once
// The legacy records dialog: three tabs (game, track, total), a caption line, the records
// table (a mark-up pane describing the selected entry beside three lists) and two buttons
// without action.
#include "legacy_menus/ElementLists.h"
#include "legacy_menus/HTMLScrollWnd.h"
#include "ui/toolkit/GroupControl.h"

class CDialogButton;

class CTextLabel : public CControl {
public:
    void Init(const RECT& rect, const char* text);
    void Render() override;
};

class CRecordsTable : public CGroupControl {
public:
    void Show() override;
    void OnCommand(std::uint32_t, UICommandParam) override {}
    void ProcessMessages() override;
    virtual void Init(const RECT& rect, IUI* owner);

    void SetType(int type);
    void ShowPlayerInfo();
    void HideElements();

    CPlayersList* m_pLists[3] = {};
    CHTMLScrollWnd* m_pPane = nullptr;
    SLegacyRecordTable m_Tables[3];
    std::int32_t m_iSelected = -1;
    std::int32_t m_iShown = -1;
    RECT m_SavedRect2{0, 0, 0, 0};
    std::int32_t m_iType = 0;
};

class CRecordsDialog : public CGroupControl {
public:
    void Done() override;
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ProcessMessages() override;
    virtual void Init(const RECT& rect, IUI* owner);

    void RenderDetail();
    // The decorated frame of the option dialog on this dialog's rectangle (no menu calls it).
    void RenderFrame();
    void ShowGameRecords();
    void ShowTrackRecords();
    void ShowGlobalRecords();
    static void AddTab(CRecordsDialog* dialog, const char* caption, const RECT& rect, std::uint16_t command);

    CRecordsTable* m_pTable = nullptr;
    CDialogButton* m_pLoad = nullptr;
    CDialogButton* m_pSend = nullptr;
    CTextLabel* m_pCaption = nullptr;
    DWORD m_dwBackground = 0;
    std::int32_t m_iCaptionSpacing = 30;
};

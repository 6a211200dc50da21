#pragma once
// The finish screens over the replay of the race just driven: the base (caption, Continue,
// speed label, replay panel, auto-hide and the early-end notice, replay saving), the results
// screen (racers list, statistics panel and its toggle) and its single-race, still background
// and network forms.
#include <cstdint>
#include <memory>
#include <string>

#include "ui/toolkit/ScreenUI.h"

class CImageButton;
class CImageRadioButton;
class CListUI;
class CFrameUI;
class CDataTable;
class CReplaySaver;

// The race's statistics go into the profile once per race: the finish screens of one race
// (background, single, its re-creations) share this flag, which the race preparation clears.
void OnRacePrepared();
bool RaceStatisticsTaken();

class CBaseFinishScreen : public CScreenUI {
public:
    CBaseFinishScreen();
    ~CBaseFinishScreen() override;

    SNameID GetGUID() override { return MakeGUID("CBaseFinishScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    virtual void Continue();
    // The code that re-creates this screen after the early-end notice.
    virtual int NoticeCode() const { return 1017; }

    void AddReplayControlPanel(int flags);
    void SetIgnorySleepingControls();
    void UpdateSpeedButtons();
    // A way out of the screen waits for a save in progress to finish.
    void WaitForSave();
    bool IsSaving() const;
    // The speed label's text; empty at normal speed.
    std::string SpeedText() const;

    CImageButton* m_pContinue = nullptr;
    CImageRadioButton* m_pRestart = nullptr;
    RECT m_SpeedRect{0, 0, 0, 0};
    CImageRadioButton* m_pPlay = nullptr;
    CImageRadioButton* m_pPause = nullptr;
    CImageRadioButton* m_pSlower = nullptr;
    CImageRadioButton* m_pFaster = nullptr;
    CImageRadioButton* m_pSave = nullptr;
    bool m_bAutoHide = false;
    std::unique_ptr<CReplaySaver> m_pSaver;
    // What became of the save, shown beside the replay panel: the file written, or that
    // nothing was.
    std::string m_SaveNotice;
    RECT m_SaveNoticeRect{0, 0, 0, 0};

protected:
    void PollSave();
    void FinishSave();
};

class CFinishScreen : public CBaseFinishScreen {
public:
    SNameID GetGUID() override { return MakeGUID("CFinishScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void ShowStatistics(bool show);
    void UpdateChampList();
    static CXAnsiString GetHeaderResults(int place);

    CListUI* m_pList = nullptr;
    CImageRadioButton* m_pToggle = nullptr;
    CFrameUI* m_pStatFrame = nullptr;
    CDataTable* m_pTable = nullptr;
    RECT m_CaptionRect2{0, 0, 0, 0};
    RECT m_ListRect{0, 0, 0, 0};
    RECT m_FrameRect{0, 0, 0, 0};
    POINT m_ToggleShown{0, 0};
    POINT m_ToggleHidden{0, 0};
    std::int32_t m_iPlace = 0;
    bool m_bStatsShown = true;
    bool m_bHasResults = false;
    // A championship race the player did not win stays in the stage: the screen says so.
    bool m_bNotWon = false;
    RECT m_NoteRect{0, 0, 0, 0};
    bool m_bShiftWhenEmpty = true;  // the network screen keeps its list in place
    bool m_bShifted = false;
    float m_fToggleCarry = 0;
};

class CFinishScreenSingle : public CFinishScreen {
public:
    CFinishScreenSingle() { m_bAutoHide = true; }
    SNameID GetGUID() override { return MakeGUID("CFinishScreenSingle"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void OnParam(std::intptr_t data) override;
    bool m_bDrawn = true;  // the last Render drew the screen
};

class CFinishScreenSingleBackground : public CFinishScreenSingle {
public:
    CFinishScreenSingleBackground() { m_bAutoHide = false; }
    SNameID GetGUID() override { return MakeGUID("CFinishScreenSingleBackground"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
};

class CFinishScreenNet : public CFinishScreen {
public:
    CFinishScreenNet() { m_bShiftWhenEmpty = false; }
    SNameID GetGUID() override { return MakeGUID("CFinishScreenNet"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void ProcessMessages() override;
};

IInterface* CreateFinishScreenSingle();
IInterface* CreateFinishScreenBackground();
IInterface* CreateFinishScreenNet();

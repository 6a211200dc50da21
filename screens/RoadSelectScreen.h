#pragma once
// Track choice, the first screen of a race set-up: the offered tracks in a carousel, the chosen
// one's panel below, Back (1011) and Forward (1016). Every carousel move makes the shown track
// the set-up's current track. The championship form lists the track's opponents, and a click
// on one swaps the list for that opponent's panel.
#include <cstdint>
#include <vector>

#include "engine/XArray.h"
#include "ui/toolkit/ScreenUI.h"

class CControlListUI;
class CWindowRoadInfo;
class CWindowEnemyInfo;
class CImageButton;
class CListUI;
struct SSetupTrack;

class CRoadSelectScreen : public CScreenUI {
public:
    CRoadSelectScreen();
    ~CRoadSelectScreen() override;
    SNameID GetGUID() override { return MakeGUID("CRoadSelectScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    virtual void SetParams() {}
    virtual void OnSelectRoad();
    void SetNameCurTrack(const char* name, int laps);
    void SetStat(int index);

    // The last carousel index any track choice saw (shared by every instance).
    static int s_iLastIndex;

    CControlListUI* m_pCarousel = nullptr;
    CWindowRoadInfo* m_pRoadInfo = nullptr;
    CImageButton* m_pBack = nullptr;
    CImageButton* m_pForward = nullptr;
    CXAnsiString m_TrackName;
    CXAnsiString m_LapsText;
    CXArray<SNameID> m_Tracks{16, 8};
    std::uint8_t m_bEnterProceeds = 1;

protected:
    // The stage's entries as the set-up gave them when the screen opened.
    std::vector<SSetupTrack>* m_pEntries = nullptr;
    bool m_bHasStage = false;
};

class CRoadSelectScreenChamp : public CRoadSelectScreen {
public:
    SNameID GetGUID() override { return MakeGUID("CRoadSelectScreenChamp"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void OnSelectRoad() override;

    CListUI* m_pOpponents = nullptr;
    CWindowEnemyInfo* m_pEnemyInfo = nullptr;
};

// A bottom button with normal, hover and pressed sprites on a 1024 x 1024 screen sheet (the
// rows of normal/hover and of pressed), drawn as its caption.
CImageButton* MakeSheetButton(const RECT& r, const char* caption, std::uint16_t command, const char* sheet, int row,
                              int pressedRow, const char* click);

IInterface* CreateRoadSelectScreenChamp();

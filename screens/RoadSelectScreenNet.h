#pragma once
// Track choice of a network game: every track, the race's settings (league, laps, opponents,
// lives; never a rated race) and a chat box. Forward sends the game record with the chosen
// track and settings (state 2) and opens the network glider choice (1036); Back leaves the
// session (1011). Enter does nothing here.
//
// Stand-in: the settings box is its own until the quick race's track choice lands; then this
// class derives from it and keeps only Init's tail, 13000 and 13001.
#include "screens/RoadSelectScreen.h"

class CFrameUI;
class CNetChat;
class COptionComboBox;

class CRoadSelectScreenNet : public CRoadSelectScreen {
public:
    // The choices of the laps and lives lists.
    static constexpr int kCounts[5] = {1, 2, 3, 5, 10};

    CRoadSelectScreenNet() { m_bEnterProceeds = 0; }
    SNameID GetGUID() override { return MakeGUID("CRoadSelectScreenNet"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void SetParams() override;

    // The list item of a stored laps or lives value (one not offered: the first).
    static int CountIndex(int value);

    CFrameUI* m_pSettings = nullptr;
    COptionComboBox* m_pLeague = nullptr;
    COptionComboBox* m_pLaps = nullptr;
    COptionComboBox* m_pOpponentsList = nullptr;
    COptionComboBox* m_pLives = nullptr;
    CNetChat* m_pChat = nullptr;
};

IInterface* CreateRoadSelectScreenNet();

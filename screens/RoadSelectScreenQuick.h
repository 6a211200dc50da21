#pragma once
// Quick race track choice: the track choice plus a settings box (league, rated race, and for an
// unrated race laps, opponents and lives), written into the set-up's quick-race settings on
// every track change, a laps change and Forward.
#include <cstdint>
#include <vector>

#include "screens/RoadSelectScreen.h"

class CCheckButton;
class CFrameUI;
class COptionComboBox;

class CRoadSelectScreenQuick : public CRoadSelectScreen {
public:
    SNameID GetGUID() override { return MakeGUID("CRoadSelectScreenQuick"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void Render() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void SetParams() override;
    void OnChangeRating();
    void OnChangeLaps();

    CFrameUI* m_pSettingsFrame = nullptr;
    CCheckButton* m_pRating = nullptr;
    COptionComboBox* m_pLeague = nullptr;
    COptionComboBox* m_pLaps = nullptr;
    COptionComboBox* m_pOpponents = nullptr;
    COptionComboBox* m_pLives = nullptr;
    // The league (1-4) of each league list item: with leagues missing, the item's position is
    // not its league.
    std::vector<int> m_Leagues;

protected:
    // Every league is offered (a network game), not only those of the quick-race stage.
    bool m_bAllLeagues = false;
};

// The laps and lives lists' values.
inline constexpr int kQuickCounts[5] = {1, 2, 3, 5, 10};
// The list item of a stored laps or lives value (0 for a value not in the list).
int QuickCountItem(int value);

IInterface* CreateRoadSelectScreenQuick();

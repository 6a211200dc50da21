#pragma once
// Track choice of a network game: the quick race's track choice offering every track and all
// four leagues, never a rated race, with a chat box. Forward sends the game record with the
// chosen track and settings (state 2) and opens the network glider choice (1036); Back leaves
// the session (1011). Enter does nothing here.
#include "screens/RoadSelectScreenQuick.h"

class CNetChat;

class CRoadSelectScreenNet : public CRoadSelectScreenQuick {
public:
    CRoadSelectScreenNet() {
        m_bEnterProceeds = 0;
        m_bAllLeagues = true;
    }
    SNameID GetGUID() override { return MakeGUID("CRoadSelectScreenNet"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;

    CNetChat* m_pChat = nullptr;
};

IInterface* CreateRoadSelectScreenNet();

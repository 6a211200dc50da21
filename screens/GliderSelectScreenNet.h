#pragma once
// Glider choice of a network game: the configurations of the set-up's league, a chat box; the
// server player cannot go back (the session would lose its track chooser), the others read
// "ready" on Start. Start sends the own record with the chosen colour and opens the lobby
// (1035); Back leaves the session (1011). Enter does nothing here.
#include "screens/GliderSelectScreen.h"

class CNetChat;

class CGliderSelectScreenNet : public CGliderSelectScreen {
public:
    CGliderSelectScreenNet() { m_bEnterProceeds = 0; }
    SNameID GetGUID() override { return MakeGUID("CGliderSelectScreenNet"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;

    CNetChat* m_pChat = nullptr;
};

IInterface* CreateGliderSelectScreenNet();

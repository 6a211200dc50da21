#pragma once
// The network lobby: the session's players with their configurations and whether each is
// ready, a chat box, Cancel and Start. The server player starts the race for everybody (1010);
// the others follow the session: they start by themselves when its state becomes begun (3) and
// leave when it falls back to ready (0), releasing the session (1011). A client named master
// when the first one left goes to the track choice (1037) and sets the race up as it would have.
//
// A worker keeps the list up to date; it hands the rebuilt list and the Start button over
// through CNetWorker, applied in ProcessMessages, so no control changes while it is drawn.
#include <cstdint>
#include <vector>

#include "screens/NetSession.h"
#include "screens/NetWorker.h"
#include "ui/toolkit/ScreenUI.h"

class CImageButton;
class CListUI;

class CNetPlayerListScreen : public CScreenUI {
public:
    ~CNetPlayerListScreen() override;
    SNameID GetGUID() override { return MakeGUID("CNetPlayerListScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void Done() override;

    void AddPlayer(const char* name, const char* configuration, const char* state);
    void ClearList();
    int WorkThread();

    CListUI* m_pList = nullptr;
    CImageButton* m_pCancel = nullptr;
    CImageButton* m_pStart = nullptr;
    bool m_bServer = false;

private:
    void StopWorker();
    void FinishCancel();
    void ShowPlayers(const std::vector<SNetSessionPlayer>& players);

    CNetWorker m_Worker;
    INetSession* m_pSession = nullptr;
    bool m_bCancelPending = false;
    bool m_bTakeOver = false;  // we became the master: on to the track choice
    // The game record as the screen opened: a newer one is a new master's track choice, though
    // it came before the worker's first round trip ended.
    SNetSessionGame m_OpenedOn{};
};

IInterface* CreateNetPlayerListScreen();

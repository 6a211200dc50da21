/*
 * Runs the lobby on two threads: WorkThread talks to the session and posts closures, and
 * ProcessMessages runs them before acting on the flags they set. Start, Cancel and being named
 * master each stop the worker and then leave through Finish. The worker uses this screen and
 * m_pSession, so it has to end before the screen is destroyed or the session released. If it is
 * still busy when the player cancels, the exit is completed in a later frame.
 */
#include "screens/NetPlayerListScreen.h"

#include <chrono>

#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "screens/NetSession.h"
#include "screens/ScreenServices.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/ListItems.h"
#include "ui/widgets/NetChat.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ScrollList.h"

// The worker's closure holds this, so it must not outlive the screen, even if Done was not called.
CNetPlayerListScreen::~CNetPlayerListScreen() { StopWorker(); }

void CNetPlayerListScreen::StopWorker() {
    // The stop request comes before the waits are cancelled, so a worker woken from a wait finds
    // it and leaves its loop instead of waiting again.
    m_Worker.RequestStop();
    // The client as it is now: once released, no worker waits in it any more.
    INetSession* s = GetNetSession();
    if (s) s->CancelWaits();
    m_Worker.Stop();
    // The session outlives the screen: its later waits must not end at once.
    if (s) s->ResetCancel();
}

void CNetPlayerListScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    m_Caption = TextName("INT_NET_PLAYERS");
    int w = 1024, h = 768, itemHeight = 38;
    SNameID big("big");
    if (m_pGraphic) {
        m_pGraphic->GetScreenSize(&w, &h);
        m_pGraphic->SetFont(big);
        // Rows take the height of the big font plus 4 pixels; without a graphic interface they
        // stay at 38.
        itemHeight = m_pGraphic->TextHeight() + 4;
    }
    const int top = ScaleY(693);
    m_pCancel = new CImageButton();
    m_pCancel->Init(RECT{ScaleX(26), top, ScaleX(26) + 200, top + 51}, TextName("INT_CANCEL").c_str(), 0, 10101);
    m_pCancel->m_bNoHighlight = true;
    SetStandartButtonData(m_pCancel);
    AddControl(m_pCancel);
    m_pStart = new CImageButton();
    const int sl = w - ScaleX(26) - 200;
    m_pStart->Init(RECT{sl, top, sl + 200, top + 51}, TextName("INT_START").c_str(), 0, 10102);
    m_pStart->m_bNoHighlight = true;
    // Disabled until WorkThread posts otherwise: near its beginning for the server player, at
    // state 3 for the others.
    m_pStart->SetEnabled(false);
    SetStandartButtonData(m_pStart);
    m_pStart->m_iTextAlign = 5;
    AddControl(m_pStart);

    m_pList = new CListUI();
    const int ll = ScaleX(26), lt = ScaleY(154);
    m_pList->m_iItemHeight = itemHeight;
    m_pList->Init(RECT{ll, lt, ll + ScaleX(972), lt + ScaleY(434)}, this);
    if (m_pList->m_pFrame) {
        m_pList->m_pFrame->SetTopRightStyle(2);
        m_pList->m_pFrame->SetBottomRightStyle(2);
    }
    AddControl(m_pList);

    auto* chat = new CNetChat();
    const int ct = ScaleY(667);
    chat->Init(RECT{220, ct, 220 + ScaleX(624), ct + ScaleY(101)}, this);
    AddControl(chat);

    m_pSession = GetNetSession();
    if (m_pSession) {
        // The server flag, the own configuration and m_OpenedOn are settled before the worker
        // starts, because it uses them straight away. Without a session no worker runs and the
        // list stays empty.
        m_pSession->ResetCancel();
        m_bServer = m_pSession->GetOwnPlayer().bServer;
        // Named master on the glider choice, after the track was chosen: we start the race.
        if (m_bServer && g_NetSessionHooks.pfnSetServerPlayer) g_NetSessionHooks.pfnSetServerPlayer(true);
        if (g_ScreenServices.pfnGetSetupConfig) m_pSession->SetOwnConfig(g_ScreenServices.pfnGetSetupConfig());
        m_OpenedOn = m_pSession->GetGameData();
        m_Worker.Start([this] { WorkThread(); });
    }
    XCATCH("CNetPlayerListScreen::Init")
}

void CNetPlayerListScreen::Done() {
    XTRY
    StopWorker();
    CScreenUI::Done();
    XCATCH("CNetPlayerListScreen::Done")
}

void CNetPlayerListScreen::AddPlayer(const char* name, const char* configuration, const char* state) {
    if (!m_pList) return;
    auto* item = new CPlayerListItem2();
    item->Init(RECT{0, 0, 0, 0});
    item->SetTexts(name, configuration, state);
    item->m_FontKey = SNameID("big");
    m_pList->AddControl(item);
}

void CNetPlayerListScreen::ClearList() {
    if (m_pList) m_pList->Clear();
}

void CNetPlayerListScreen::ShowPlayers(const std::vector<SNetSessionPlayer>& players) {
    // The list is rebuilt from scratch for each answer, so players who have left drop out without
    // any comparison.
    ClearList();
    const CXAnsiString ready = TextName("INT_NET_READY"), wait = TextName("INT_NET_WAIT");
    for (const SNetSessionPlayer& p : players) {
        const std::string config = g_NetSessionHooks.pfnConfigName ? g_NetSessionHooks.pfnConfigName(p.config) : "";
        AddPlayer(p.sName.c_str(), config.c_str(), p.iState == 4 ? ready.c_str() : wait.c_str());
    }
}

// Runs on the worker thread. It touches controls and screen flags only through posted closures,
// which run in ProcessMessages.
int CNetPlayerListScreen::WorkThread() {
    INetSession* s = m_pSession;
    s->SendPlayerData(4);
    if (m_bServer)
        m_Worker.Post([this] {
            if (m_pStart) m_pStart->SetEnabled(true);
        });
    s->RequestPlayerList();
    using Clock = std::chrono::steady_clock;
    Clock::time_point asked = Clock::now();
    std::vector<SNetSessionPlayer> players;
    // Starting from the record the screen opened on keeps that record from being taken for a new
    // track choice.
    SNetSessionGame race = m_OpenedOn;
    while (!m_Worker.StopRequested()) {
        // The master left and the server named us: we set the race up as it did, from the
        // track choice on, and the others wait here for our start.
        if (!m_bServer && s->GetOwnPlayer().bServer) {
            // m_bServer changes only when this closure runs, so it would still be false on the
            // next pass. Returning right after the post keeps the take-over from being posted
            // again.
            m_Worker.Post([this] {
                m_bServer = true;
                m_bTakeOver = true;
                if (g_NetSessionHooks.pfnSetServerPlayer) g_NetSessionHooks.pfnSetServerPlayer(true);
            });
            return 0;
        }
        // The closure gets its own copy of players, because this thread may refill the vector
        // before the closure runs.
        if (s->TakePlayerList(players))
            m_Worker.Post([this, players] { ShowPlayers(players); });
        const SNetSessionGame game = s->GetGameData();
        // A new master's track choice: the race it starts is the one we set up.
        if (!m_bServer && game.iState >= 2 && !SameNetRace(game, race)) {
            // Remembering the record means that a new choice is handed over once and not again on
            // each pass.
            race = game;
            m_Worker.Post([game] { TakeOverNetGame(game); });
        }
        // For a client the enabled button works as a signal: ProcessMessages sees it and issues
        // 10102 itself.
        if (game.iState == 3)
            m_Worker.Post([this] {
                if (m_pStart) m_pStart->SetEnabled(true);
            });
        // The wait is bounded, so the stop request, the master flag and the game state are looked
        // at again even if no data arrives.
        s->WaitData(100);
        // The list is asked for again about once a second (a lost answer is not waited for).
        if (Clock::now() - asked >= std::chrono::seconds(1)) {
            s->RequestPlayerList();
            asked = Clock::now();
        }
    }
    return 0;
}

void CNetPlayerListScreen::ProcessMessages() {
    XTRY
    CScreenUI::ProcessMessages();
    if (IsDone()) return;
    // Posted closures run first, so a take-over or a newly enabled Start is acted on in the same
    // frame.
    m_Worker.RunPosted();
    // A pending cancel is checked before the take-over, so a player who asked to leave does so
    // even if named master meanwhile.
    if (m_bCancelPending && m_Worker.Ended()) {
        FinishCancel();
        return;
    }
    if (m_bTakeOver) {
        StopWorker();
        Finish(1037);
        return;
    }
    INetSession* s = GetNetSession();
    if (!s || !s->IsConnected()) return;
    if (m_pStart && m_pStart->m_bEnabled && !m_bServer) OnCommand(10102, 0);
    // The call above may already have finished the screen, and leaving must not follow a start.
    if (!IsDone() && s->GetGameData().iState == 0) OnCommand(10101, 0);
    XCATCH("CNetPlayerListScreen::ProcessMessages")
}

// The worker is stopped while the session still exists, since its thread holds a plain pointer to
// it.
void CNetPlayerListScreen::FinishCancel() {
    m_bCancelPending = false;
    StopWorker();
    m_pSession = nullptr;
    ReleaseNetSession();
    Finish(1011);
}

void CNetPlayerListScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    if (IsDone()) return;
    INetSession* s = GetNetSession();
    if (code == 10102) {
        if (m_bServer && s) s->StartGame();
        StopWorker();
        Finish(1010);
    } else if (code == 10101) {
        if (m_bServer && s) s->CancelGame();
        // Asks the worker to stop without blocking the frame. If it is still busy,
        // m_bCancelPending lets ProcessMessages complete the exit later. Running covers the case
        // where Init found no session and started no worker.
        m_Worker.RequestStop();
        if (s) s->CancelWaits();
        if (m_Worker.Ended() || !m_Worker.Running()) FinishCancel();
        else m_bCancelPending = true;
    }
    XCATCH("CNetPlayerListScreen::OnCommand")
}

IInterface* CreateNetPlayerListScreen() { return new CNetPlayerListScreen(); }

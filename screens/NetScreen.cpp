/*
 * Finds and joins a server, then waits until the race set-up can begin, logging its progress. Init
 * obtains the session and starts WorkThread, which runs ConnectToServer unless a session already
 * existed. Log lines, flags and button changes come back as posted closures that ProcessMessages
 * runs. An enabled Begin button together with a live connection moves the screen on; a failed
 * attempt releases the session but leaves the log on view with Cancel enabled. The session is
 * released only after the worker has ended.
 */
#include "screens/NetScreen.h"

#include <algorithm>

#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "screens/NetSession.h"
#include "screens/ScreenServices.h"
#include "script/TextDB.h"
#include "ui/markup/HTMLWnd.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/NetChat.h"

namespace {

// Compared with a count that includes the host's own seat: 8 passes, meaning seven players, and 9
// is refused.
constexpr int kMaxPlayers = 8;

// The state is passed on as the session returned it, so a value outside 0 to 5 has to be expected
// and reads as undefined.
const char* StateKey(int state) {
    switch (state) {
    case 0: return "INT_NETLOG_STAT_READY";
    // State 2 has no key of its own: the server player is still setting up.
    case 1: case 2: return "INT_NETLOG_STAT_SETUP";
    case 3: return "INT_NETLOG_STAT_BEGUN";
    case 4: return "INT_NETLOG_STAT_WAIT";
    case 5: return "INT_NETLOG_STAT_PLAYING";
    default: return "INT_NETLOG_STAT_UNDEFINED";
    }
}

}  // namespace

// Understands %d, %i, %u and %%, and has two values to give out. With 3 and 8, "%d of %d, %d"
// becomes "3 of 8, %d": the third %d finds next at 2 and is copied as text. A null format gives an
// empty string.
std::string FormatNetLog(const char* format, int a, int b) {
    std::string out;
    if (!format) return out;
    const int values[2] = {a, b};
    int next = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
        } else if ((p[1] == 'd' || p[1] == 'i' || p[1] == 'u') && next < 2) {
            out += std::to_string(values[next++]);
            ++p;
        } else {
            // Only the percent sign is copied here; the loop then copies what follows as plain
            // text. A percent sign at the very end also lands here, because p[1] is the
            // terminator.
            out += '%';
        }
    }
    return out;
}

CNetScreen::CNetScreen() { m_pLog = nullptr; }

// The posted closures and the thread itself hold this, so the worker has to end before the members
// go.
CNetScreen::~CNetScreen() { StopWorker(); }

void CNetScreen::StopWorker() {
    // Asked to stop first, a worker released from a wait sees the request at its next check. With
    // the order reversed it could enter a further wait.
    m_Worker.RequestStop();
    // The client as it is now: once released, no worker waits in it any more.
    INetSession* s = GetNetSession();
    if (s) s->CancelWaits();
    m_Worker.Stop();
    // The session outlives the screen: its later waits must not end at once.
    if (s) s->ResetCancel();
}

void CNetScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    int w = 1024, h = 768;
    if (m_pGraphic) m_pGraphic->GetScreenSize(&w, &h);
    m_Caption = TextName("INT_NETLOG_NET_SEARCH");
    m_pLog = new CHTMLWnd();
    // The log lines start where the other screens' contents do, not at the window's edge.
    const int lt = ScaleY(120);
    m_pLog->Init(RECT{ScaleX(26), lt, ScaleX(998), lt + ScaleY(528)}, this);
    AddControl(m_pLog);

    const int top = ScaleY(693);
    m_pCancel = new CImageButton();
    m_pCancel->Init(RECT{ScaleX(26), top, ScaleX(26) + 408, top + 51}, TextName("INT_CANCEL").c_str(), 0, 10101);
    m_pCancel->m_bNoHighlight = true;
    // Both buttons start disabled. The worker's posts enable Cancel after a failure or while a
    // client waits, and Begin only at the very end.
    m_pCancel->SetEnabled(false);
    SetStandartButtonData(m_pCancel);
    AddControl(m_pCancel);
    m_pBegin = new CImageButton();
    const int bl = w - ScaleX(26) - 408;
    m_pBegin->Init(RECT{bl, top, bl + 408, top + 51}, TextName("INT_NET_BEGIN").c_str(), 0, 10102);
    m_pBegin->m_bNoHighlight = true;
    m_pBegin->SetEnabled(false);
    SetStandartButtonData(m_pBegin);
    m_pBegin->m_iTextAlign = 5;
    AddControl(m_pBegin);

    CXAnsiString text, title;
    if (ITextDB* db = GetTextDB()) db->GetTextAndName(SNameID("INT_NETLOG_NET_SEARCH"), text, title);
    m_pLog->AddText(text.c_str(), title.c_str(), nullptr, -1, nullptr, true, true);

    m_pChat = new CNetChat();
    const int ct = ScaleY(667);
    m_pChat->Init(RECT{220, ct, 220 + ScaleX(624), ct + ScaleY(101)}, this);
    m_pChat->Clear();
    AddControl(m_pChat);

    // The client is made here, on the main thread; the worker only uses it.
    m_bHadSession = GetNetSession() != nullptr;
    // With neither a session nor a create hook the pointer stays null, and ConnectToServer logs
    // that no network was detected.
    m_pSession = m_bHadSession ? GetNetSession()
                               : (g_NetSessionHooks.pfnCreate ? g_NetSessionHooks.pfnCreate() : nullptr);
    if (m_pSession) m_pSession->ResetCancel();
    // The transport reads the settings, which belong to the main thread.
    m_bTransport = m_bHadSession || (m_pSession && m_pSession->Init());
    // Fetched before the worker starts, because ConnectToServer reads it on the worker thread when
    // it registers the player.
    m_ProfileName = ScreenProfileName();
    m_Worker.Start([this] { WorkThread(); });
    XCATCH("CNetScreen::Init")
}

void CNetScreen::AddLog(const char* text) {
    if (m_pLog) m_pLog->AddText(text, "", nullptr, -1, nullptr, true, true);
}

// The texts are looked up on the main thread, which owns the text database.
void CNetScreen::PostLog(const char* key, int a, int b) {
    // Only the pointer to the key is captured, so the key must outlive the call; the callers here
    // pass string literals. The numbers are captured by value.
    m_Worker.Post([this, key, a, b] { AddLog(FormatNetLog(TextName(key).c_str(), a, b).c_str()); });
}

// Returns 0 once the buttons' release has been posted, and 1 after a failure or a stop request.
int CNetScreen::WorkThread() {
    m_Worker.Post([this] {
        if (m_pChat) m_pChat->Hide();
    });
    INetSession* s = m_pSession;
    // A session that already existed is connected, so the search and the registration are skipped.
    if (!m_bHadSession && ConnectToServer() != 0) {
        m_Worker.Post([this] {
            if (m_pCancel) m_pCancel->SetEnabled(true);
            // The worker only reports the failure. ProcessMessages releases the session later,
            // when this thread no longer uses it.
            m_bFailed = true;
        });
        return 1;
    }
    if (!s) return 1;
    const SNetSessionPlayer own = s->GetOwnPlayer();
    m_Worker.Post([this, server = own.bServer] {
        if (m_pChat) m_pChat->Show();
        m_bServer = server;
        if (g_NetSessionHooks.pfnSetServerPlayer) g_NetSessionHooks.pfnSetServerPlayer(server);
    });
    if (own.bServer) {
        PostLog("INT_NETLOG_USER_SERVER");
    } else {
        PostLog("INT_NETLOG_USER_CLIENT");
        m_Worker.Post([this] {
            if (m_pCancel) m_pCancel->SetEnabled(true);
        });
        // Until the server player has chosen the track and sent the game record, or has left
        // and the server named us in its place: then we choose the track as it would have.
        SNetSessionGame game = s->GetGameData();
        bool master = false;
        // The state is tested first: once the game record is there, the loop ends with master
        // false, even if the server named us at the same moment. Each pass waits only briefly, so
        // a stop request is noticed.
        while (game.iState != 2 && !(master = s->GetOwnPlayer().bServer)) {
            if (m_Worker.StopRequested()) return 1;
            s->WaitData(100);
            game = s->GetGameData();
        }
        if (master) {
            PostLog("INT_NETLOG_USER_SERVER");
            m_Worker.Post([this] {
                m_bServer = true;
                if (g_NetSessionHooks.pfnSetServerPlayer) g_NetSessionHooks.pfnSetServerPlayer(true);
            });
        } else {
            m_Worker.Post([game] { TakeOverNetGame(game); });
        }
    }
    // Reads the set-up on the main thread, in a closure posted after the one that takes over the
    // game record. The configuration is set before the send so that the record carries it.
    m_Worker.Post([this] {
        if (!m_pSession) return;
        if (g_ScreenServices.pfnGetSetupConfig) m_pSession->SetOwnConfig(g_ScreenServices.pfnGetSetupConfig());
        m_pSession->SendPlayerData(3);
    });
    // Delays Begin, and with it the exit, since ProcessMessages moves on as soon as the button is
    // enabled and the session connected. A stop request during the pause ends the thread with the
    // buttons unchanged.
    if (m_Worker.WaitStop(500)) return 1;
    m_Worker.Post([this] {
        if (m_pCancel) m_pCancel->SetEnabled(true);
        if (m_pBegin) m_pBegin->SetEnabled(true);
    });
    return 0;
}

// Returns 0 when the player is registered and has the other players' data, otherwise 1. A stop
// request returns without a log line; the other failures log their reason. Stop requests are
// tested between steps that can take long.
int CNetScreen::ConnectToServer() {
    INetSession* s = m_pSession;
    if (!s || !m_bTransport) {
        PostLog("INT_NETLOG_NET_NOTDETECTED");
        return 1;
    }
    PostLog("INT_NETLOG_NET_DETECTED");
    PostLog("INT_NETLOG_SEARCHING_SERV");
    const int hosts = s->FindHosts();
    if (hosts <= 0) {
        PostLog("INT_NETLOG_NOTFOUND_SERV");
        return 1;
    }
    if (m_Worker.StopRequested()) return 1;
    PostLog("INT_NETLOG_FOUND_SERV", hosts);
    SNetSessionHost host;
    // Only the first host is examined and joined, however many the search found.
    s->GetHostInfo(0, host);
    PostLog("INT_NETLOG_LATENCY", host.iLatency);
    // The count includes the host's own seat; a server that counts only its players would make
    // an empty one -1.
    PostLog("INT_NETLOG_USERS_COUNT", std::max(host.iCurrentPlayers - 1, 0), host.iMaxPlayers);
    if (host.iCurrentPlayers > kMaxPlayers) {
        PostLog("INT_NETLOG_USERS_LIMIT");
        return 1;
    }
    PostLog("INT_NETLOG_CONNECTING");
    if (!s->Connect(0)) {
        PostLog("INT_NETLOG_CONNECTION_FAILED");
        return 1;
    }
    PostLog("INT_NETLOG_CONNECTED");
    PostLog("INT_NETLOG_SYNCRONIZING");
    if (m_Worker.StopRequested()) return 1;
    const int sync = s->SyncTime();
    PostLog("INT_NETLOG_SYNCRONIZED", sync);
    if (m_Worker.StopRequested()) return 1;
    const int state = s->RequestGameData();
    // A race already under way cannot be joined, so the connection is dropped before the player
    // registers.
    if (state == 5) {
        s->Disconnect();
        PostLog("INT_NETLOG_ALREADY_PLAYING");
        return 1;
    }
    // Posted directly because PostLog takes a single key and this line joins two texts.
    m_Worker.Post([this, state] {
        AddLog((std::string(TextName("INT_NETLOG_SERVER_STATUS").c_str()) + TextName(StateKey(state)).c_str()).c_str());
    });
    PostLog("INT_NETLOG_REGISTERING");
    // The name has to be set before the record is sent. The number read further down counts as
    // ours only after WaitPlayerData has succeeded.
    s->SetPlayerName(m_ProfileName.c_str());
    s->SendPlayerData(0);
    if (!s->WaitPlayerData()) {
        PostLog("INT_NETLOG_REGISTER_FAILED");
        return 1;
    }
    const int netId = s->GetOwnPlayer().iNumber;
    PostLog("INT_NETLOG_NETID", netId);
    // Starts the counter in a block of 16,777,216 ids belonging to this player: number 2 gives 2 *
    // 16,777,216 + 1 = 33,554,433. The shift is done unsigned because a large number would
    // overflow a signed int.
    m_Worker.Post([netId] {
        if (g_NetSessionHooks.pfnSetNetIDCounter)
            g_NetSessionHooks.pfnSetNetIDCounter(static_cast<int>(static_cast<std::uint32_t>(netId) << 24) + 1);
    });
    PostLog("INT_NETLOG_CONNECTING2G");
    if (!s->RequestPlayerData()) {
        PostLog("INT_NETLOG_CONNECTION2G_FAIL");
        s->Disconnect();
        return 1;
    }
    return 0;
}

void CNetScreen::ProcessMessages() {
    XTRY
    CScreenUI::ProcessMessages();
    if (IsDone()) return;
    m_Worker.RunPosted();
    // Both conditions are needed: the flag can arrive while the worker is still on its way out,
    // and the session must not be released before the thread has ended. The screen stays open so
    // that the log can be read.
    if (m_bFailed && m_Worker.Ended()) {
        // A later attempt starts from the search again.
        m_Worker.Stop();
        m_bFailed = false;
        m_pSession = nullptr;
        ReleaseNetSession();
    }
    if (m_bCancelPending && m_Worker.Ended()) {
        FinishCancel();
        return;
    }
    // Once connected, the screen goes on without a click. If the connection is gone, an enabled
    // Begin waits for the player.
    if (m_pBegin && m_pBegin->m_bEnabled && m_pSession && m_pSession->IsConnected()) OnCommand(10102, 0);
    XCATCH("CNetScreen::ProcessMessages")
}

// m_pSession is cleared because ReleaseNetSession ends the session it points to, and OnCommand and
// the posted closures test it for null.
void CNetScreen::FinishCancel() {
    m_bCancelPending = false;
    StopWorker();
    m_pSession = nullptr;
    ReleaseNetSession();
    Finish(1011);
}

void CNetScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    if (IsDone()) return;
    if (code == 10101) {
        // Nothing here blocks: a worker that has ended, or was already stopped after a failure,
        // lets the screen close at once; otherwise ProcessMessages closes it later.
        m_Worker.RequestStop();
        if (m_pSession) m_pSession->CancelWaits();
        // A worker still inside the transport's own time-out ends by itself; the screen
        // finishes in the frame it has.
        if (m_Worker.Ended() || !m_Worker.Running()) FinishCancel();
        else m_bCancelPending = true;
    } else if (code == 10102) {
        StopWorker();
        // m_bServer is also true for a client named master during the wait, so that player goes to
        // the track choice (1037) as well.
        Finish(m_bServer ? 1037 : 1036);
    }
    XCATCH("CNetScreen::OnCommand")
}

IInterface* CreateNetScreen() { return new CNetScreen(); }

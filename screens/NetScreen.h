#pragma once
// The network session screen: a worker finds the race server, connects, synchronises the
// clock and registers the player while a log window shows each step; a client player then
// waits for the server player's track. Registered, the screen goes on by itself: 1037 to the
// network track choice for the server player, 1036 to the network glider choice for the
// others; Cancel leaves the session (1011).
//
// The session client is created and released on the main thread only; the worker hands every
// change of a control over through CNetWorker, and Cancel is never lost: the worker's waits end
// on the stop request and the screen finishes the frame the worker has ended.
#include <cstdint>
#include <string>

#include "screens/NetWorker.h"
#include "ui/toolkit/ScreenUI.h"

class CHTMLWnd;
class CImageButton;
class CNetChat;
class INetSession;

class CNetScreen : public CScreenUI {
public:
    CNetScreen();
    ~CNetScreen() override;
    SNameID GetGUID() override { return MakeGUID("CNetScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void Done() override {}

    // Main thread: a new entry of the log window.
    void AddLog(const char* text);
    // Worker: the connection steps; 0 on success, 1 on failure.
    int ConnectToServer();
    // Worker: the whole procedure; 1 when it gave up.
    int WorkThread();

    CHTMLWnd* m_pLog = nullptr;
    CNetChat* m_pChat = nullptr;
    CImageButton* m_pCancel = nullptr;
    CImageButton* m_pBegin = nullptr;
    bool m_bServer = false;

private:
    // Worker: posts a log line (the name of the key, its %d filled with the values).
    void PostLog(const char* key, int a = 0, int b = 0);
    void StopWorker();
    void FinishCancel();

    CNetWorker m_Worker;
    INetSession* m_pSession = nullptr;  // the worker's; released only after it was joined
    bool m_bHadSession = false;
    bool m_bTransport = false;
    bool m_bFailed = false;         // the worker gave up: release the client once it has ended
    bool m_bCancelPending = false;  // Cancel came while the worker still ran
    std::string m_ProfileName;
};

// A text with its %d (and %i, %u) put in from the values, in order; any other % sequence is
// kept as it stands, so a text from the database can never read arguments it was not given.
std::string FormatNetLog(const char* format, int a = 0, int b = 0);

IInterface* CreateNetScreen();

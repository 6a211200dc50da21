#pragma once
// The chat panel of the network screens: a mark-up window with the chat lines, a one-line
// entry and a send button. Typed lines go to the network client; received lines are taken
// from it each frame. Every line shown is kept in one history for the program's run, which
// each new chat box replays first.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/toolkit/GroupControl.h"

class CHTMLWnd;
class CImageButton;
class CStringPool;
class CTextInputBox;

constexpr std::uint32_t UICMD_CHAT_SEND = 20001;

// The network client as the chat box sees it; the network game installs it while a client
// exists (null: nothing arrives and nothing is sent).
class INetChatClient {
public:
    virtual ~INetChatClient() = default;
    // Every line received since the last call, oldest first; the client hands them over
    // under its own lock, so a line arriving meanwhile waits for the next call.
    virtual std::vector<std::string> TakeChatLines() = 0;
    virtual void SendChatMessage(const char* text) = 0;
};
void SetNetChatClient(INetChatClient* client);
INetChatClient* GetNetChatClient();

class CNetChat : public CGroupControl {
public:
    static constexpr int kHistoryBytes = 16384;
    static constexpr int kHistoryLines = 128;

    CNetChat();
    ~CNetChat() override;

    void Init(const RECT& rect, IUI* owner);
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;
    void Render() override;

    void AddString(const char* text);
    void Clear();
    void SetFontKey(const SNameID& font) { m_FontKey = font; }

    CHTMLWnd* m_pWindow = nullptr;
    CTextInputBox* m_pEntry = nullptr;
    CImageButton* m_pSend = nullptr;

private:
    std::uint32_t m_uLineCounter = 0;
};

// The history shared by every chat box (16384 bytes, 128 lines), made on first use.
CStringPool& GetChatHistory();

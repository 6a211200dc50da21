/*
 * Carries chat lines between the installed client, the shared history and the panel's controls.
 * Each frame the box runs its children, then takes the waiting lines from the client and passes
 * them to AddString, which records and shows them. A typed line leaves through OnCommand, by the
 * send button or Enter, and is not added to the window there. The history outlives the boxes, so
 * Init replays it into each new window.
 */
#include "ui/widgets/NetChat.h"

#include <cstdio>

#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "script/StringPool.h"
#include "script/TextDB.h"
#include "ui/markup/HTMLWnd.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/TextInput.h"

namespace {
// Not owned: nothing here deletes it, so it must be set to null before the client is destroyed.
INetChatClient* s_pChatClient = nullptr;
}

void SetNetChatClient(INetChatClient* client) { s_pChatClient = client; }
INetChatClient* GetNetChatClient() { return s_pChatClient; }

CStringPool& GetChatHistory() {
    // Never freed: the history outlives every chat box of the run.
    static CStringPool* pool = new CStringPool(CNetChat::kHistoryBytes, CNetChat::kHistoryLines);
    return *pool;
}

CNetChat::CNetChat() { m_Name.SetText("CNetChat"); }

CNetChat::~CNetChat() {
    m_bVisible = 0;
    m_bEnabled = 0;
    m_Text = "";
    m_Rect = RECT{0, 0, 0, 0};
}

void CNetChat::Init(const RECT& rect, IUI* owner) {
    XTRY
    CGroupControl::Init(rect, owner);
    m_Name.SetText("CNetChat");
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    m_pWindow = new CHTMLWnd();
    m_pWindow->Init(RECT{0, 0, W, H - 28}, owner);
    AddControl(m_pWindow);
    m_pWindow->ScrollToTop();
    const CStringPool& history = GetChatHistory();
    for (int i = 0; i < history.GetCount(); ++i) {
        char id[32];
        // The counter runs on from replayed lines to new ones, so each line of a box gets its own
        // id: chat0, chat1 and so on.
        std::snprintf(id, sizeof(id), "chat%u", m_uLineCounter++);
        m_pWindow->AddChatLine(history.Get(i), id);
    }
    CXAnsiString caption;
    if (ITextDB* db = GetTextDB()) db->GetName(SNameID("INT_NETCHAT_SEND"), caption);
    // The caption's width splits the bottom row. With W 400, H 200 and lw 40, the entry spans 0 to
    // 356 and the button 356 to 400, both from 170 to 200. Without a graphic interface lw stays 0.
    int lw = 0;
    if (IGraphicInterface* g = owner ? owner->m_pGraphic : nullptr) {
        SNameID small("small");
        g->SetFont(small);
        lw = g->TextWidth(caption.c_str());
    }
    m_pEntry = new CTextInputBox();
    m_pEntry->CButton::Init(RECT{0, H - 30, W - lw - 4, H}, "", 0, UICMD_NONE);
    m_pEntry->m_bActive = true;
    m_pEntry->Init(owner);
    m_pEntry->m_FontKey = SNameID("small");
    m_pEntry->m_iMaxLength = 128;
    m_pEntry->m_bSpacesAllowed = true;
    AddControl(m_pEntry);
    m_pSend = new CImageButton();
    m_pSend->CButton::Init(RECT{W - lw - 4, H - 30, W, H}, caption.c_str(), 0, static_cast<std::uint16_t>(UICMD_CHAT_SEND));
    m_pSend->m_bNoHighlight = true;
    m_pSend->SetSounds(SNameID("SND_I_MENU_CLICK"), SNameID());
    m_pSend->m_iTextAlign = 5;
    m_pSend->SetFont(SNameID("small"));
    AddControl(m_pSend);
    XCATCH("CNetChat::Init")
}

void CNetChat::ProcessMessages() {
    XTRY
    CGroupControl::ProcessMessages();
    IInput* input = m_pOwner ? m_pOwner->m_pInput : nullptr;
    // 28 is the Enter key; it takes the same path as the send button.
    if (input && input->IsKeyPressed(28)) OnCommand(UICMD_CHAT_SEND, 0);
    if (INetChatClient* client = GetNetChatClient()) {
        const std::vector<std::string> lines = client->TakeChatLines();
        for (const std::string& line : lines) AddString(line.c_str());
        // One sound for the whole batch, however many lines came.
        if (!lines.empty()) UISound(EUISoundRequest::Play, SNameID("SND_C_MESSAGE"));
    }
    XCATCH("CNetChat::ProcessMessages")
}

void CNetChat::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    if (m_pParent) m_pParent->OnCommand(code, param);
    else if (m_pOwner) m_pOwner->OnCommand(code, param);
    // By now the command has gone up to the parent or owner; only a send with text in the entry
    // goes further.
    if (code != UICMD_CHAT_SEND || !m_pEntry || m_pEntry->Text().IsEmpty()) return;
    if (INetChatClient* client = GetNetChatClient()) client->SendChatMessage(m_pEntry->Text().c_str());
    // Emptied even when no client is installed.
    m_pEntry->Text() = "";
    XCATCH("CNetChat::OnCommand")
}

void CNetChat::Render() {
    XTRY
    CGroupControl::Render();
    XCATCH("CNetChat::Render")
}

void CNetChat::AddString(const char* text) {
    XTRY
    if (!text) return;
    GetChatHistory().Add(text);  // a full history keeps showing lines without recording them
    if (!m_pWindow) return;
    char id[32];
    std::snprintf(id, sizeof(id), "chat%u", m_uLineCounter++);
    m_pWindow->AddChatLine(text, id);
    XCATCH("CNetChat::AddString")
}

void CNetChat::Clear() {
    XTRY
    GetChatHistory().Clear();
    if (m_pWindow) {
        m_pWindow->HTMLClear();
        m_pWindow->ScrollToTop();
    }
    XCATCH("CNetChat::Clear")
}

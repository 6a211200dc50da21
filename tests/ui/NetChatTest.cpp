// The chat box: its layout, sending with Return or the button, lines taken from the client
// each frame with one sound, and the history every later chat box replays.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "script/StringPool.h"
#include "script/TextDB.h"
#include "tests/ui/WidgetRecorder.h"
#include "ui/markup/HTMLWnd.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/NetChat.h"
#include "ui/widgets/TextInput.h"

namespace {

using uitest::FakeFrameClock;
using uitest::KeyInput;
using uitest::SameRect;
using uitest::SoundLog;
using uitest::WidgetGraphic;

// Global text database for as long as the object lives: the constructor installs it and the
// destructor leaves null behind. Only GetName finds anything; the lookups of texts report failure.
class SendCaption : public ITextDB {
public:
    SendCaption() { SetTextDB(this); }
    ~SendCaption() override { SetTextDB(nullptr); }
    SNameID GetGUID() override { return MakeGUID("ITextDB"); }
    int GetObjectSize() override { return sizeof(*this); }
    bool Open() override { return true; }
    void Close() override {}
    bool Exists(SNameID) override { return false; }
    bool GetText(SNameID, CXAnsiString&) override { return false; }
    bool GetTextAndName(SNameID, CXAnsiString&, CXAnsiString&) override { return false; }
    // Succeeds for every id: one other than the send caption's comes back as its own name. The
    // caption's width decides where Layout expects the button to start, 500 - 24 - 4 = 472.
    bool GetName(SNameID id, CXAnsiString& name) override {
        name = std::string(id.GetText()) == "INT_NETCHAT_SEND" ? "Send" : id.GetText();
        return true;
    }
};

class FakeClient : public INetChatClient {
public:
    FakeClient() { SetNetChatClient(this); }
    ~FakeClient() override { SetNetChatClient(nullptr); }
    // The exchange hands the lines over and leaves the queue empty, so a line is taken once
    // however many frames follow.
    std::vector<std::string> TakeChatLines() override { return std::exchange(received, {}); }
    void SendChatMessage(const char* text) override { sent.emplace_back(text); }
    std::vector<std::string> received, sent;
};

// Member order matters: texts comes first, so it is installed before the screen is built and
// removed after the screen is gone, and s comes last, so it is destroyed before the g and input it
// was given.
struct ChatScreen {
    ChatScreen() : clock(0.05f) {
        s.Init(&g, &input);
        // The history is shared by all chat boxes and outlives this screen, so lines left by an
        // earlier test would otherwise be replayed into the first box added here.
        GetChatHistory().Clear();
    }
    CNetChat* AddChat() {
        auto* chat = new CNetChat();
        chat->Init(RECT{100, 100, 500, 300}, &s);
        s.AddControl(chat);
        return chat;
    }
    // Called without keys, it releases whatever the frame before held down, so that the next press
    // counts as a new one. The mouse at (10, 10) stays off the chat box.
    void Frame(std::vector<int> keys = {}) {
        input.Frame(10, 10, false, std::move(keys));
        s.ProcessMessages();
        clock.Tick();
    }
    // Reads the window's parsed mark-up, not the string that came in: a line received as
    // "<color:red>ann: one" is returned as "ann: one".
    std::vector<std::string> Lines(CNetChat* chat) const {
        std::vector<std::string> out;
        const CHTMLObject* h = chat->m_pWindow->GetHTML();
        for (int i = 0; i < h->GetSegmentCount(); ++i)
            if (h->GetSegment(i).iKind == HTML_TEXT) out.push_back(h->GetSegment(i).sText);
        return out;
    }
    SendCaption texts;
    FakeFrameClock clock;
    KeyInput input;
    WidgetGraphic g;
    CScreenUI s;
};

TEST(NetChat, Layout) {
    ChatScreen sc;
    CNetChat* chat = sc.AddChat();
    // "Send" is 24 px wide in the recorder's font.
    EXPECT_TRUE(SameRect(chat->m_pWindow->m_Rect, RECT{100, 100, 500, 272}));
    EXPECT_TRUE(SameRect(chat->m_pEntry->m_Rect, RECT{100, 270, 472, 300}));
    EXPECT_TRUE(SameRect(chat->m_pSend->m_Rect, RECT{472, 270, 500, 300}));
    EXPECT_EQ(chat->m_pEntry->m_iMaxLength, 128);
    EXPECT_TRUE(chat->m_pEntry->m_bSpacesAllowed);
}

TEST(NetChat, ReturnSendsTheTypedLineOnce) {
    FakeClient client;
    ChatScreen sc;
    CNetChat* chat = sc.AddChat();
    sc.Frame({28});
    sc.Frame();
    EXPECT_TRUE(client.sent.empty());
    chat->m_pEntry->Text() = "hello all";
    sc.Frame({28});
    sc.Frame();
    EXPECT_EQ(client.sent, (std::vector<std::string>{"hello all"}));
    EXPECT_TRUE(chat->m_pEntry->Text().IsEmpty());
    EXPECT_TRUE(sc.Lines(chat).empty());  // only lines coming back from the client show
    // Without a client the entry is still emptied.
    SetNetChatClient(nullptr);
    chat->m_pEntry->Text() = "lost";
    chat->OnCommand(UICMD_CHAT_SEND, 0);
    EXPECT_TRUE(chat->m_pEntry->Text().IsEmpty());
    EXPECT_EQ(client.sent.size(), 1u);
}

TEST(NetChat, ReceivedLinesInOrderWithOneSound) {
    FakeClient client;
    SoundLog sounds;
    ChatScreen sc;
    CNetChat* chat = sc.AddChat();
    // All three wait in the queue for the same frame and share its one sound; the second frame
    // finds the queue empty and must add neither a line nor a sound.
    client.received = {"<color:red>ann: one", "bob: two", "cid: three"};
    sc.Frame();
    sc.Frame();
    EXPECT_EQ(sc.Lines(chat), (std::vector<std::string>{"ann: one", "bob: two", "cid: three"}));
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"SND_C_MESSAGE"}));
}

TEST(NetChat, HistoryStopsRecordingWhenFullAndIsReplayed) {
    FakeClient client;
    ChatScreen sc;
    CNetChat* chat = sc.AddChat();
    for (int i = 0; i < 130; ++i) chat->AddString(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(GetChatHistory().GetCount(), 128);
    EXPECT_EQ(sc.Lines(chat).size(), 130u);  // shown all the same
    CNetChat* later = sc.AddChat();
    const std::vector<std::string> replay = sc.Lines(later);
    ASSERT_EQ(replay.size(), 128u);
    EXPECT_EQ(replay.front(), "line 0");
    EXPECT_EQ(replay.back(), "line 127");
    // Scrolled to the newest line.
    const CHTMLObject* h = later->m_pWindow->GetHTML();
    EXPECT_LE(h->GetSegment(h->GetSegmentCount() - 1).rect.bottom, 272);
    // Clear empties the history too.
    later->Clear();
    EXPECT_EQ(GetChatHistory().GetCount(), 0);
    EXPECT_TRUE(sc.Lines(later).empty());
}

}  // namespace

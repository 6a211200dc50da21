// The widget gallery: text entry, key binding list, carousel, a mark-up window with a link, the
// chat box, opponent lines and the records list on one screen inside a screen dialog, on the
// OpenGL device in a real window, driven by SDL events pushed through the window and the input
// (typing, rebinding, carousel clicks, links) at back-buffer pixels, at 1024 x 768 and
// 800 x 600. Shots stay in the build folder (widget_gallery_WxH.png).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Application.h"
#include "engine/FileManager.h"
#include "engine/Input.h"
#include "engine/InterfaceRegistry.h"
#include "game/RegisterInterfaces.h"
#include "graphics/Graphic.h"
#include "platform/PathResolver.h"
#include "platform/WinMessages.h"
#include "platform/WinWindow.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "resources/GraphicInterface.h"
#include "resources/ResourceEngine.h"
#include "resources/SurfaceManager.h"
#include "resources/TextureManager.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"
#include "tests/ui/UITestKit.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleMenuArt.h"
#include "tools/lib/TextureWriter.h"
#include "script/StringPool.h"
#include "ui/markup/HTMLWnd.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/toolkit/UIDialog.h"
#include "ui/widgets/Carousel.h"
#include "ui/widgets/ListItems.h"
#include "ui/widgets/NetChat.h"
#include "ui/widgets/OptionControls.h"
#include "ui/widgets/TextInput.h"

namespace widgetgallery {

namespace fs = std::filesystem;

// Each code formats its text into its own static row, so a returned pointer stays valid while
// other names are asked for. Code 17 gives "K17"; 0, negative codes and codes from 256 up give
// nullptr. The longest text, "K255", fits the 8 bytes with its terminator.
const char* KeyName(int code) {
    static char names[768][8];
    if (code <= 0 || code >= 256) return nullptr;
    std::snprintf(names[code], sizeof(names[code]), "K%d", code);
    return names[code];
}

// Builds the gallery's widgets in Init and keeps plain pointers to them, so that Script can read
// their rectangles and state directly. Link references reach the test through OnCommand.
class CWidgetScreen : public CScreenUI {
public:
    void Init(IGraphicInterface* graphic, IInput* input) override {
        CScreenUI::Init(graphic, input);
        m_Caption = "Widgets";
        // The right and bottom edges are scaled from x + w and y + h instead of adding a scaled
        // size to a scaled corner, so rectangles that meet in layout units also meet in pixels
        // after rounding.
        auto at = [&](int x, int y, int w, int h) { return RECT{ScaleX(x), ScaleY(y), ScaleX(x + w), ScaleY(y + h)}; };

        entry = new CTextInputBox();
        entry->CButton::Init(at(40, 120, 240, 30), "", 0, UICMD_NONE);
        entry->m_bActive = entry->m_bEditable = true;
        entry->Init(this);
        AddControl(entry);

        keys = new COptionControlList();
        // The value index follows the order of the names: ACT_FORWARD 0, ACT_BACK 1, ACT_FIRE 2.
        // It must agree with the places filled in the values array below and with the index Script
        // passes to GetBinding.
        int valueIndex = 0;
        for (const char* k : {"ACT_FORWARD", "ACT_BACK", "ACT_FIRE"}) keys->AddItem(SNameID(k), valueIndex++);
        keys->Init(at(40, 170, 420, 100), this);
        AddControl(keys);
        // SetValues gets no count, so the array has the list's full kMaxEntries; the braces zero
        // the entries that are not filled here. ACT_BACK starts with key 30 and no second key,
        // which the rebinding step in Script relies on.
        SKeyBinding values[COptionControlList::kMaxEntries]{};
        values[0] = {17, 31};
        values[1] = {30, 0};
        keys->SetValues(values);
        keys->Show();

        carousel = new CControlListUI();
        carousel->Init(at(40, 300, 635, 110), this);
        carousel->SetVisibleCount(5);
        AddControl(carousel);
        // Seven items for five visible places. They go in with empty rectangles, and Script later
        // takes its click point from an item's m_Rect, so the carousel has to have placed them by
        // then.
        for (int i = 0; i < 7; ++i) {
            auto* item = new CControlListItemUI();
            item->Init(RECT{0, 0, 0, 0}, this, static_cast<std::uint16_t>(7100 + i));
            item->SetPicture(SNameID("TEX_MENU_CLAN_ICONS"), 29, 30);
            carousel->AddItemControl(item);
        }
        carousel->RefreshList();

        html = new CHTMLWnd();
        html->Init(at(700, 120, 300, 150), this);
        AddControl(html);
        html->AddText("Read <a href=page2>the next page</a> now.", "Links", "links", -1, nullptr, true, false);

        chat = new CNetChat();
        chat->Init(at(40, 440, 420, 200), this);
        AddControl(chat);

        records = new CRecordsListUI();
        records->Init(at(700, 300, 300, 340), this);
        m_pRootGroup->AddControl(records);
        for (int i = 0; i < 9; ++i) {
            auto* line = new CRecordListItem();
            line->Init(RECT{0, 0, 0, 0});
            line->m_iPlaceWidth = 60;
            line->m_iPlace = i;
            line->m_NameText = i == 0 ? "Name" : ("Pilot " + std::to_string(i)).c_str();
            line->m_ValueText = std::to_string(1000 - 10 * i).c_str();
            records->AddControl(line);
        }
        enemy = new CEnemyListItem();
        enemy->m_pOwner = this;
        enemy->Init(at(480, 560, 200, 40));
        enemy->m_Caption = "Rival";
        enemy->m_ClanIcon = SNameID("TEX_MENU_CLAN_ICONS");
        enemy->m_IconSource = RECT{0, 0, 29, 30};
        enemy->m_IconTexSize = POINT{29, 30};
        enemy->m_iStars = 2;
        AddControl(enemy);
    }
    void OnCommand(std::uint32_t code, UICommandParam param) override {
        // The parameter of a link command is read as a C string and copied into a std::string, so
        // the test can compare it after the sender's text is gone. The base class still gets the
        // command afterwards.
        if (code == HTMLCMD_LINK) links.emplace_back(reinterpret_cast<const char*>(param));
        CScreenUI::OnCommand(code, param);
    }
    CTextInputBox* entry = nullptr;
    COptionControlList* keys = nullptr;
    CControlListUI* carousel = nullptr;
    CHTMLWnd* html = nullptr;
    CNetChat* chat = nullptr;
    CRecordsListUI* records = nullptr;
    CEnemyListItem* enemy = nullptr;
    std::vector<std::string> links;
};

IInterface* MakeWidgetScreen() { return new CWidgetScreen(); }
// Start hands the address to RegisterInterfaceFactory and then the value to CreateScreen, so
// registration has to come first. Stop puts -1 back before the next size registers again.
int g_iSlotWidgets = -1;

// Frames run after a pushed event before the result is looked at: 6 frames of 1/60 s, or 0.1 s on
// the fake clock.
constexpr int kSettle = 6;
constexpr Uint32 kScriptMouse = 0x6A11E8u;
constexpr Uint8 kScriptKey = 0x5D;

// Only the script's own events: the display is shared with tests that move its pointer.
int OnlyScript(void*, SDL_Event* e) {
    // SDL drops an event when its filter returns 0 and queues it when it returns 1. Pushed events
    // pass through the filter too, so a helper that forgets its marker gets 0 from SDL_PushEvent
    // and fails its assertion.
    switch (e->type) {
    case SDL_MOUSEMOTION: return e->motion.which == kScriptMouse;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e->button.which == kScriptMouse;
    case SDL_MOUSEWHEEL: return e->wheel.which == kScriptMouse;
    case SDL_KEYDOWN:
    // SDL's keyboard event has no "which" field as the mouse events do, so the marker travels in a
    // padding byte.
    case SDL_KEYUP: return e->key.padding2 == kScriptKey;
    case SDL_WINDOWEVENT:
        switch (e->window.event) {
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        // Pointer and focus changes of the real window are dropped, so the desktop cannot alter
        // the input state halfway through the script; other window events still pass.
        case SDL_WINDOWEVENT_TAKE_FOCUS: return 0;
        default: return 1;
        }
    // Text input events come through here, which is why Type sets no marker.
    default: return 1;
    }
}


class ChatClient : public INetChatClient {
public:
    // The exchange hands the lines over and leaves the vector empty, so a line is delivered once
    // even though the chat may ask again on the next frame.
    std::vector<std::string> TakeChatLines() override { return std::exchange(incoming, {}); }
    void SendChatMessage(const char* text) override { sent.emplace_back(text); }
    std::vector<std::string> incoming, sent;
};

::testing::AssertionResult Near(std::uint32_t got, std::uint32_t want) {
    return testsupport::NearColour(got, want, 3);
}

// Runs the same script in a fresh window for each size: Start builds the stage, Script drives it,
// Stop takes it down. TearDown calls Stop again for runs that ended early; m_bStarted makes the
// second call do almost nothing.
class WidgetGallery : public ::testing::Test {
protected:
    // The skip and assertion macros return from this function only, so the caller has to test
    // IsSkipped and HasFatalFailure before it uses the screen.
    void Start(int w, int h) {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
        SDL_SetEventFilter(OnlyScript, nullptr);
        m_W = w, m_H = h;
        const fs::path& base = testsupport::SampleBaseFolder();
        // Set before the first step that needs undoing, so that an assertion failing further down
        // still leaves Stop a full clean-up to do.
        m_bStarted = true;
        m_Stage.Begin(base);
        m_pClock = std::make_unique<uitest::FakeFrameClock>(1.0f / 60);
        SetNetChatClient(&m_Client);
        GetChatHistory().Clear();

        RegisterInterfaceFactory(&g_iSlotWidgets, MakeWidgetScreen, "IGUID_CWidgetScreenUI");
        SetUIKeyNameHook(KeyName);  // after the game's registration, which installs its own
        ASSERT_TRUE(m_Stage.OpenData());
        m_hWnd = m_Stage.MakeWindow("WidgetGalleryWindow", ApplicationWndProc, m_W, m_H);
        ASSERT_NE(m_hWnd, nullptr);
        ASSERT_TRUE(m_Stage.MakeDevice(m_W, m_H));
        if (g_pSurfaceManager) g_pSurfaceManager->Init("Images");
        m_pInput = std::make_unique<CInput>();
        SInputInitParams params;
        params.hWnd = m_hWnd;
        ASSERT_TRUE(m_pInput->Init(params));
        // The input is published in two places, g_pInput and g_AppServices; Stop clears both
        // before it releases the object.
        g_pInput = m_pInput.get();
        g_AppServices.pInput = m_pInput.get();
        m_App.m_hWnd = m_hWnd;
        g_pCurrentApp = &m_App;
        m_SDLId = SDL_GetWindowID(platform::GetSDLWindow(m_hWnd));
        m_pDialog = std::make_unique<CUIDialog>();
        m_pDialog->CreateScreen(g_iSlotWidgets, false);
        ASSERT_NE(m_pDialog->m_pScreen, nullptr);
        m_pDialog->PreProcess();
        m_pDialog->BeginRound(0);
        // Frames run on both sides of the waits: loads started by the first drawing are finished,
        // then the widgets are drawn again with their pictures before Script reads pixels.
        Frames(2);
        g_pTextureManager->WaitLoad();
        if (g_pSurfaceManager) g_pSurfaceManager->WaitLoad();
        Frames(2);
    }
    void TearDown() override { Stop(); }
    void Stop() {
        // Comes before the early return, because the filter is installed before m_bStarted is set.
        SDL_SetEventFilter(nullptr, nullptr);
        if (!m_bStarted) return;
        m_bStarted = false;
        if (m_pDialog) m_pDialog->PostProcess(true);
        // The dialog goes before the input and the stage, since its screen was initialised with
        // pointers to the input and the graphics.
        m_pDialog.reset();
        g_pCurrentApp = nullptr;
        g_pInput = nullptr;
        g_AppServices.pInput = nullptr;
        if (m_pInput) m_pInput->Release();
        m_pInput.reset();
        m_Stage.End();
        g_iSlotWidgets = -1;
        // Must be empty before the next Start. Assigning a new clock over a live one would
        // construct the new one first, saving the faked frame timer as the original, and the old
        // one's destructor would then take the new clock away.
        m_pClock.reset();
        SetUIKeyNameHook(nullptr);
        SetNetChatClient(nullptr);
        m_hWnd = nullptr;
        // Move works out relative motion from this position, so the next window starts from 0, 0
        // again.
        m_Mouse = POINT{0, 0};
        // Without a fresh client the second size would find "abc" twice in sent and fail the
        // comparison.
        m_Client = ChatClient();
    }
    void Script();
    CWidgetScreen& Screen() { return *static_cast<CWidgetScreen*>(m_pDialog->m_pScreen); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // Time moves before the frame is run, so each frame sees the clock 1/60 s later than
            // the one before.
            m_pClock->Tick();
            m_pDialog->Frame();
        }
    }
    void Move(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = kScriptMouse;
        e.motion.windowID = m_SDLId;
        e.motion.x = x, e.motion.y = y;
        // The relative motion is the difference from the last scripted position, so it must be
        // computed before m_Mouse is overwritten. The first Move at 1024 x 768 goes from 0, 0 to
        // 1019, 384 and reports exactly that much.
        e.motion.xrel = x - m_Mouse.x, e.motion.yrel = y - m_Mouse.y;
        m_Mouse = POINT{x, y};
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        Frames(kSettle);
    }
    // The event carries the position of the last Move, so the pointer has to be placed first. A
    // small settle value brings presses close enough together for a double click.
    void Button(bool down, int settle = kSettle) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.which = kScriptMouse;
        e.button.windowID = m_SDLId;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = m_Mouse.x, e.button.y = m_Mouse.y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        Frames(settle);
    }
    void Click(int x, int y) {
        Move(x, y);
        Button(true);
        Button(false);
    }
    void Key(SDL_Scancode sc) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.padding2 = kScriptKey;
        e.key.windowID = m_SDLId;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = sc;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        // One frame between down and up lets the input see the key held; pushing both at once
        // could hide the press. Only the scancode is filled in, and no text is produced: letters
        // come from Type.
        Frames(1);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        Frames(kSettle);
    }
    void Type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = m_SDLId;
        // SDL's text field holds 32 bytes, so longer text would be cut to 31 and a terminator.
        std::snprintf(e.text.text, sizeof(e.text.text), "%s", text);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        Frames(kSettle);
    }
    std::uint32_t Pixel(int x, int y) { return m_Stage.Pixel(x, y); }
    void Shot(const std::string& name) {
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        ASSERT_TRUE(platform::d3d8::GetPresentedPixels(graph.m_lpDevice, &pixels, &w, &h));
        // The alpha left in the frame buffer is replaced by full opacity, so the picture does not
        // come out transparent.
        for (auto& p : pixels) p |= 0xFF000000u;
        EXPECT_TRUE(sampledata::WritePngFile(testsupport::BinaryDir() / name, static_cast<int>(w), static_cast<int>(h), pixels));
    }
    std::string Size() const { return std::to_string(m_W) + "x" + std::to_string(m_H); }

    bool m_bStarted = false;
    int m_W = 0, m_H = 0;
    testsupport::CGLStage m_Stage;
    std::unique_ptr<uitest::FakeFrameClock> m_pClock;
    HWND m_hWnd = nullptr;
    std::unique_ptr<CInput> m_pInput;
    CApplication m_App;
    Uint32 m_SDLId = 0;
    POINT m_Mouse{0, 0};
    std::unique_ptr<CUIDialog> m_pDialog;
    ChatClient m_Client;
};

// The steps build on each other and on the screen's initial state, so they cannot be freely
// reordered; the pointer is parked at the right edge where hovering would disturb a reading.
void WidgetGallery::Script() {
    CWidgetScreen& s = Screen();
    const std::uint32_t emblem = sampledata::MenuRegionColour("TEX_MENU_CLAN_ICONS", "emblem");
    Move(m_W - 5, m_H / 2);

    // Typing: both active entries (the field and the chat's) take the letters.
    Type("abc");
    EXPECT_STREQ(s.entry->Text().c_str(), "abc");
    EXPECT_STREQ(s.chat->m_pEntry->Text().c_str(), "abc");
    // Return sends the chat line and empties its entry; a line coming back is shown. (The key
    // list, which Return sets waiting, is hidden meanwhile.)
    s.keys->Hide();
    Key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(m_Client.sent, (std::vector<std::string>{"abc"}));
    EXPECT_TRUE(s.chat->m_pEntry->Text().IsEmpty());
    m_Client.incoming = {"<color:red>ann: hello"};
    Frames(2);
    EXPECT_TRUE(m_Client.incoming.empty());
    const CHTMLObject* chatText = s.chat->m_pWindow->GetHTML();
    // Asserted, not expected, because the next line reads segment 0. The colour tag forms no
    // segment of its own and does not appear in the text.
    ASSERT_EQ(chatText->GetSegmentCount(), 1);
    EXPECT_EQ(chatText->GetSegment(0).sText, "ann: hello");

    s.keys->Show();

    // Carousel: pictures in the boxes; a press on the third selects it.
    CControlListItemUI* third = s.carousel->GetItem(2);
    const RECT ir = third->m_Rect;
    const int cx = (ir.left + ir.right) / 2, cy = (ir.top + ir.bottom) / 2;
    EXPECT_TRUE(Near(Pixel(cx, cy), emblem));
    Click(cx, cy);
    EXPECT_EQ(s.carousel->GetCurSelect(), 2);

    // Rebinding: a double click on the second row waits for a key, painted in the waiting
    // colour; the D key becomes its first key, the old first its second.
    const RECT kr = s.keys->m_Rect;
    // One and a half row heights below the top is the middle of row 1, ACT_BACK.
    const int rowY = kr.top + COptionControlList::kRowHeight + COptionControlList::kRowHeight / 2;
    Move(kr.left + 30, rowY);
    // Read with the pointer already resting on the row, so any hover colour is in both readings
    // and the difference seen later comes from the waiting state.
    const std::uint32_t before = Pixel(kr.left + 4, rowY);
    // One frame after each of the first three events puts the second press two frames, about 33
    // ms, after the first.
    Button(true, 1);
    Button(false, 1);
    Button(true, 1);
    Button(false);
    ASSERT_TRUE(s.keys->IsWaiting());
    EXPECT_FALSE(Near(Pixel(kr.left + 4, rowY), before));
    Key(SDL_SCANCODE_D);
    EXPECT_FALSE(s.keys->IsWaiting());
    EXPECT_EQ(s.keys->GetBinding(1).first, 32);  // DIK_D
    EXPECT_EQ(s.keys->GetBinding(1).second, 30);
    Move(m_W - 5, m_H / 2);

    // Link: pressed and released on it, the screen hears its reference.
    const CHTMLObject* page = s.html->GetHTML();
    // Stays -1 when the page has no link, and the assertion then stops the script before a segment
    // is fetched with it.
    int link = -1;
    for (int i = 0; i < page->GetSegmentCount(); ++i)
        if (page->GetSegment(i).iKind == HTML_LINK) link = i;
    ASSERT_GE(link, 0);
    const RECT lr = page->GetSegment(link).rect;
    Click(lr.left + 3, (lr.top + lr.bottom) / 2);
    EXPECT_EQ(s.links, (std::vector<std::string>{"page2"}));

    // Opponent line: the emblem at its natural size, centred in the square at the left.
    const RECT er = s.enemy->m_ClanRect;
    EXPECT_TRUE(Near(Pixel((er.left + er.right) / 2, (er.top + er.bottom) / 2), emblem));

    // Records list: Down from the header scrolls the lines under it.
    Move((s.records->m_Rect.left + s.records->m_Rect.right) / 2, s.records->m_Rect.bottom - 5);
    for (int i = 0; i < 8; ++i) Key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(s.records->m_iSelected, 8);
    EXPECT_TRUE(s.records->GetItem(0)->m_bVisible);
    EXPECT_FALSE(s.records->GetItem(1)->m_bVisible);
    Frames(2);
    Shot("widget_gallery_" + Size() + ".png");
}

TEST_F(WidgetGallery, PushedEventsDriveTheWidgetsAtBothSizes) {
    for (const auto& [w, h] : {std::make_pair(1024, 768), std::make_pair(800, 600)}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        Start(w, h);
        // When Start skipped or failed there is no usable screen, and TearDown cleans up. After a
        // fatal failure in the first Script, Stop still runs, but this check ends the loop at the
        // second size.
        if (IsSkipped() || HasFatalFailure()) return;
        Script();
        Stop();
    }
}

}  // namespace widgetgallery

// The gallery: every toolkit control on one screen inside a screen dialog, on the OpenGL
// device in a real window, driven by SDL events pushed through the window and the input
// device, frame by frame on a fake clock. Pixel probes check the faces and overlays; the
// screenshots at 1024 x 768 and 800 x 600 stay in the build folder (gallery_WxH.png).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/FileManager.h"
#include "engine/Input.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "resources/SurfaceManager.h"
#include "resources/TextureManager.h"
#include "game/RegisterInterfaces.h"
#include "graphics/Graphic.h"
#include "resources/GraphicInterface.h"
#include "platform/PathResolver.h"
#include "script/TextDB.h"
#include "platform/WinMessages.h"
#include "platform/WinWindow.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"
#include "tests/ui/UITestKit.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleMenuArt.h"
#include "tools/lib/TextureWriter.h"
#include "ui/toolkit/ChoiceControls.h"
#include "ui/toolkit/GroupControl.h"
#include "ui/toolkit/ListControls.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/toolkit/StandardControls.h"
#include "ui/toolkit/UIDialog.h"
#include "ui/toolkit/Window.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ScrollList.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kFace = 0xFF3050A0, kPressed = 0xFFE0A000, kHover = 0xFFD3D3D3;

// The base slider draws nothing of its own: the gallery's draws a groove and a thumb.
class CGallerySlider : public CTrackBar {
public:
    void Render() override {
        CTrackBar::Render();
        IGraphicInterface* g = m_pOwner->m_pGraphic;
        g->FillRect(m_Rect, 0xFF202020);
        g->FillRect(m_Groove, 0xFF808080);
        g->FillRect(m_Thumb, 0xFFFFFFFF);
    }
};

// Every control of the toolkit, laid out in the design space.
class CGalleryScreen : public CScreenUI {
public:
    void Init(IGraphicInterface* graphic, IInput* input) override {
        CScreenUI::Init(graphic, input);
        m_Caption = "Gallery";
        m_bShowLogo = 1;
        const SControlColors colours{0, 0, kPressed, kFace, 0xFF000000, 0xFFFFFFFF};
        // Design rectangles: sizes scale with the screen too, so both sizes show the same layout.
        auto at = [&](int x, int y, int w, int h) { return RECT{ScaleX(x), ScaleY(y), ScaleX(x + w), ScaleY(y + h)}; };

        push = new CButton();
        push->Init(at(40, 130, 160, 40), "Push", 0, 9001);
        push->SetColors(colours);
        AddControl(push);
        auto* toggle = new CButton();
        toggle->Init(at(40, 190, 160, 40), "Toggle", 1, 9002);
        toggle->SetColors(colours);
        toggle->m_dwBackColor = 0xFFFFFFFF;
        AddControl(toggle);
        tip = new CButton();
        tip->Init(at(40, 250, 160, 40), "Tooltip", 0, 9003);
        tip->SetColors(colours);
        SNameID atlas("TEX_INT_UII");
        tip->SetTexture(atlas);
        tip->SetToolTip("A tooltip line");
        AddControl(tip);

        auto* label = new CLabel();
        label->Init(at(240, 130, 180, 30), "Label");
        AddControl(label);
        auto* image = new CImage();
        image->Init(at(240, 180, 180, 30), "Image");
        AddControl(image);
        auto* text = new CStaticText();
        text->Init(at(240, 230, 180, 30), "Static text");
        text->m_dwTextColor = 0xFFFFFFFF;
        AddControl(text);
        auto* bar = new CProgressBar();
        bar->m_Rect = at(240, 280, 180, 20);
        bar->m_dwBorderColor = 0xFFFFFFFF;
        bar->m_dwSelBackColor = 0xFF40C040;
        bar->m_fValue = 0.6f;
        AddControl(bar);

        edit = new CEdit();
        edit->Init(at(460, 130, 200, 24), "Edit");
        AddControl(edit);
        auto* slider = new CGallerySlider();
        const RECT s = at(460, 180, 200, 20);
        slider->Init(s.left, s.top, s.right, s.bottom, 0, 100, 10);
        AddControl(slider);
        combo = new CComboBox();
        combo->Init(at(460, 230, 200, 20), "Combo", 9004);
        for (const char* item : {"First", "Second", "Third", "Fourth"}) combo->AddString(item);
        AddControl(combo);

        list = new CListBox();
        list->Init(at(720, 130, 200, 120), 32, 24);
        for (int i = 0; i < 12; ++i) list->AddString(("List item " + std::to_string(i)).c_str());
        AddControl(list);
        auto* grid = new CListCtrl();
        grid->Init(at(720, 280, 180, 80), 6, 3);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 3; ++c) grid->AddItem(r, c, (std::to_string(r) + "." + std::to_string(c)).c_str());
        AddControl(grid);

        auto* window = new CWindow();
        window->Init(at(40, 340, 300, 180), this, "Window");
        m_pRootGroup->AttachControl(window);
        auto* inner = new CButton();
        inner->Init(RECT{20, 30, 20 + ScaleX(120), 30 + ScaleY(30)}, "Inside", 0, 9005);
        inner->SetColors(colours);
        window->AddControl(inner);

        auto* tabs = new CTabPage();
        tabs->Init(at(400, 340, 280, 180), this);
        m_pRootGroup->AttachControl(tabs);
        for (const char* caption : {"First tab", "Second tab"}) {
            auto* page = new CGroupControl();
            page->Init(RECT{0, 0, ScaleX(280), ScaleY(160)}, this);
            auto* l = new CLabel();
            l->Init(RECT{10, 10, 200, 40}, caption);
            page->AddControl(l);
            tabs->AddPage(page, caption);
        }
        // The widget set: a menu button in caption mode, a framed panel with a header, and the
        // scrolling list (frame, items, its scroll bar: half size below 1024 pixels).
        caption = new CImageButton();
        caption->CButton::Init(at(40, 560, 260, 40), "Menu button", 0, 9006);
        SetStandartButtonData(caption);
        AddControl(caption);
        auto* panel = new CFrameUI();
        panel->Init(at(400, 560, 250, 90), this);
        panel->SetHeader("Panel");
        AddControl(panel);
        scroll = new CListUI();
        scroll->Init(at(720, 380, 280, 270), this);
        m_pRootGroup->AddControl(scroll);
        for (int i = 0; i < 9; ++i) {
            auto* item = new CStaticText();
            item->Init(RECT{0, 0, 0, 0}, ("Row " + std::to_string(i)).c_str());
            item->m_dwTextColor = 0xFFFFFFFF;
            scroll->AddControl(item);
        }
    }
    CImageButton* caption = nullptr;
    CListUI* scroll = nullptr;
    CButton* push = nullptr;
    CButton* tip = nullptr;
    CEdit* edit = nullptr;
    CComboBox* combo = nullptr;
    CListBox* list = nullptr;
};

IInterface* MakeGallery() { return new CGalleryScreen(); }
int g_iSlotGallery = -1;

// Frames from a pushed event to its picture: pumped at the end of one frame, latched by the
// input in the next, processed by the screen in the one after, drawn in the fourth.
constexpr int kSettle = 6;

// The display is shared with other programs, which move its one pointer and take the focus: X
// then sends this window real motion, crossing and focus events (a focus loss drops the held
// buttons) between the script's own, at whatever moment the machine's load sets. Only what the
// script pushes gets through, marked in fields that real events leave at zero.
constexpr Uint32 kScriptMouse = 0x6A11E7u;  // `which` of the pushed mouse events
constexpr Uint8 kScriptKey = 0x5C;          // `padding2` of the pushed key events

int OnlyScriptEvents(void*, SDL_Event* e) {
    switch (e->type) {
    case SDL_MOUSEMOTION: return e->motion.which == kScriptMouse;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e->button.which == kScriptMouse;
    case SDL_MOUSEWHEEL: return e->wheel.which == kScriptMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e->key.padding2 == kScriptKey;
    case SDL_WINDOWEVENT:
        switch (e->window.event) {
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_TAKE_FOCUS: return 0;
        default: return 1;
        }
    default: return 1;
    }
}


class Gallery : public ::testing::Test {
protected:
    // One size at a time: the gallery moves the display's one pointer, so both sizes run in one
    // test, one after the other.
    void Start(int w, int h) {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
        SDL_SetEventFilter(OnlyScriptEvents, nullptr);
        m_W = w;
        m_H = h;
        const fs::path& base = testsupport::SampleBaseFolder();
        m_bStarted = true;
        m_Stage.Begin(base);
        m_pClock = std::make_unique<uitest::FakeFrameClock>(1.0f / 60);

        RegisterInterfaceFactory(&g_iSlotGallery, MakeGallery, "IGUID_CGalleryScreenUI");
        ASSERT_TRUE(m_Stage.OpenData());

        m_hWnd = m_Stage.MakeWindow("GalleryWindow", ApplicationWndProc, m_W, m_H);
        ASSERT_NE(m_hWnd, nullptr);
        ASSERT_TRUE(m_Stage.MakeDevice(m_W, m_H));
        if (g_pSurfaceManager) g_pSurfaceManager->Init("Images");

        m_pInput = std::make_unique<CInput>();
        SInputInitParams params;
        params.hWnd = m_hWnd;
        ASSERT_TRUE(m_pInput->Init(params));
        g_pInput = m_pInput.get();
        g_AppServices.pInput = m_pInput.get();
        m_App.m_hWnd = m_hWnd;
        g_pCurrentApp = &m_App;
        m_SDLId = SDL_GetWindowID(platform::GetSDLWindow(m_hWnd));

        m_pDialog = std::make_unique<CUIDialog>();
        m_pDialog->CreateScreen(g_iSlotGallery, false);
        ASSERT_NE(m_pDialog->m_pScreen, nullptr);
        m_pDialog->PreProcess();
        m_pDialog->BeginRound(0);
        // The first frames request the pictures; the loaders finish them.
        Frames(2);
        g_pTextureManager->WaitLoad();
        if (g_pSurfaceManager) g_pSurfaceManager->WaitLoad();
        Frames(2);
    }
    void TearDown() override { Stop(); }
    void Stop() {
        SDL_SetEventFilter(nullptr, nullptr);
        if (!m_bStarted) return;
        m_bStarted = false;
        if (m_pDialog) m_pDialog->PostProcess(true);
        m_pDialog.reset();
        g_pCurrentApp = nullptr;
        g_pInput = nullptr;
        g_AppServices.pInput = nullptr;
        if (m_pInput) m_pInput->Release();
        m_pInput.reset();
        m_Stage.End();
        g_iSlotGallery = -1;
        m_pClock.reset();
        m_hWnd = nullptr;
        m_Mouse = POINT{0, 0};
    }

    void Script();
    CGalleryScreen& Screen() { return *static_cast<CGalleryScreen*>(m_pDialog->m_pScreen); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            m_pClock->Tick();
            m_pDialog->Frame();
        }
    }
    void Move(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = kScriptMouse;
        e.motion.windowID = m_SDLId;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = x - m_Mouse.x;
        e.motion.yrel = y - m_Mouse.y;
        m_Mouse = POINT{x, y};
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        Frames(kSettle);
    }
    void Button(bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.which = kScriptMouse;
        e.button.windowID = m_SDLId;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = m_Mouse.x;
        e.button.y = m_Mouse.y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        Frames(kSettle);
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
        std::snprintf(e.text.text, sizeof(e.text.text), "%s", text);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        Frames(kSettle);
    }
    std::uint32_t Pixel(int x, int y) { return m_Stage.Pixel(x, y); }
    void Shot(const char* name) {
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        ASSERT_TRUE(platform::d3d8::GetPresentedPixels(graph.m_lpDevice, &pixels, &w, &h));
        for (auto& p : pixels) p |= 0xFF000000u;
        const fs::path path = testsupport::BinaryDir() / name;
        EXPECT_TRUE(sampledata::WritePngFile(path, static_cast<int>(w), static_cast<int>(h), pixels)) << path;
    }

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
};

::testing::AssertionResult Near(std::uint32_t got, std::uint32_t want) {
    return testsupport::NearColour(got, want, 2);
}

// A colour of the given alpha over a background.
std::uint32_t Over(std::uint32_t colour, std::uint32_t under) {
    const int a = colour >> 24;
    std::uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        const int c = (colour >> s) & 0xFF, u = (under >> s) & 0xFF;
        out |= static_cast<std::uint32_t>((c * a + u * (255 - a) + 127) / 255) << s;
    }
    return out;
}

// What lay under a colour of the given alpha, from the blend.
std::uint32_t Under(std::uint32_t colour, std::uint32_t blended) {
    const double a = (colour >> 24) / 255.0;
    std::uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        const double c = (colour >> s) & 0xFF, b = (blended >> s) & 0xFF;
        const double u = a < 1.0 ? (b - c * a) / (1.0 - a) : 0.0;
        out |= static_cast<std::uint32_t>(std::clamp(u + 0.5, 0.0, 255.0)) << s;
    }
    return out;
}

TEST_F(Gallery, TheBuilderWritesTheDialogTextsAndTheSheetsOneColourARegion) {
    Start(1024, 768);
    if (IsSkipped() || HasFatalFailure()) return;
    CTextDB texts;
    ASSERT_TRUE(texts.Open());
    const std::pair<const char*, const char*> keys[] = {
        {"INT_DIALOG_OK", "OK"}, {"INT_DIALOG_CANCEL", "Cancel"}, {"INT_DIALOG_YES", "Yes"}, {"INT_DIALOG_NO", "No"}};
    for (const auto& [key, caption] : keys) {
        CXAnsiString name;
        EXPECT_TRUE(texts.GetName(SNameID(key), name)) << key;
        EXPECT_STREQ(name.c_str(), caption);
    }
    // Each region of each sheet drawn from the loaded texture shows its own colour. The sheets
    // load on first request.
    for (const sampledata::SMenuSheet& sheet : sampledata::MenuSheets()) {
        SNameID key(sheet.key);
        if (!sheet.surface) g_pTextureManager->GetTexture(key);
    }
    g_pTextureManager->WaitLoad();
    for (const sampledata::SMenuSheet& sheet : sampledata::MenuSheets()) {
        if (sheet.surface) continue;
        for (const sampledata::SMenuRegion& r : sheet.regions) {
            const int w = r.texels.right - r.texels.left, h = r.texels.bottom - r.texels.top;
            if (w < 3 || h < 3) continue;  // filtering mixes the neighbours of thin pieces
            if (r.fill != sampledata::EMenuFill::Flat) continue;  // partly clear: the screens' tests read them
            graph.BeginScene();
            graph.Clear(D3DCLEAR_TARGET, 0);
            SNameID key(sheet.key);
            Screen().m_pGraphic->SetAlpha(1.0f);
            Screen().m_pGraphic->DrawImageFlip(key, RECT{100, 100, 100 + w, 100 + h}, POINT{sheet.width, sheet.height},
                                               r.texels, -1);
            graph.EndScene();
            graph.Present();
            // A region with a sign shows its colour beside it, two texels in from its corner.
            const int px = r.glyph == sampledata::EMenuGlyph::None ? w / 2 : 2;
            const int py = r.glyph == sampledata::EMenuGlyph::None ? h / 2 : 2;
            EXPECT_TRUE(Near(Pixel(100 + px, 100 + py), r.colour)) << sheet.key << " " << r.name;
        }
    }
    // The menus keep the race's fog on (table fog by the eye distance): a screen sprite, whose
    // quad lies at the far end, still shows its own colour, and the fog stays on after it.
    const sampledata::SMenuSheet& sheet = sampledata::MenuSheets().front();
    const sampledata::SMenuRegion& r = sheet.regions.front();
    IDirect3DDevice8* d = graph.m_lpDevice;
    D3DMATRIX projection{};
    projection._11 = projection._22 = projection._33 = projection._34 = projection._43 = 1.0f;
    d->SetTransform(D3DTS_PROJECTION, &projection);
    const float density = 0.0005f;
    DWORD bits;
    std::memcpy(&bits, &density, sizeof(bits));
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
    d->SetRenderState(D3DRS_FOGDENSITY, bits);
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000u);
    graph.BeginScene();
    graph.Clear(D3DCLEAR_TARGET, 0);
    SNameID key(sheet.key);
    Screen().m_pGraphic->SetAlpha(1.0f);
    const int w = r.texels.right - r.texels.left, h = r.texels.bottom - r.texels.top;
    Screen().m_pGraphic->DrawImageFlip(key, RECT{100, 100, 100 + w, 100 + h}, POINT{sheet.width, sheet.height}, r.texels,
                                       -1);
    graph.EndScene();
    graph.Present();
    EXPECT_TRUE(Near(Pixel(100 + w / 2, 100 + h / 2), r.colour)) << "fogged " << sheet.key << " " << r.name;
    DWORD fog = FALSE;
    d->GetRenderState(D3DRS_FOGENABLE, &fog);
    EXPECT_EQ(fog, static_cast<DWORD>(TRUE));
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
}

void Gallery::Script() {
    CGalleryScreen& s = Screen();
    // The decorative lines come from the element sheet's own region.
    EXPECT_TRUE(Near(Pixel(5, s.ScaleY(103)), sampledata::MenuRegionColour("TEX_MENU_ELEMENTS", "frame edge")));

    // Push button: face, hovered face, pressed face while held; the click reaches the screen.
    const RECT pr = s.push->GetRect();
    const int px = pr.right - 6, py = pr.bottom - 6;  // clear of the caption
    Move(m_W - 5, m_H / 2);
    EXPECT_TRUE(Near(Pixel(px, py), kFace));
    Move(px, py);
    EXPECT_EQ(s.m_pHovered, s.push);
    EXPECT_TRUE(Near(Pixel(px, py), kHover));
    // Held over the hovered button: the pressed face; released: the click, hovered again.
    Button(true);
    EXPECT_TRUE(Near(Pixel(px, py), kPressed));
    Button(false);
    EXPECT_TRUE(Near(Pixel(px, py), kHover));

    // Tooltip: nothing under 0.7 s of hovering, the box after it.
    const RECT tr = s.tip->GetRect();
    Move(tr.left + 20, tr.top + 10);
    const int tx = tr.left + 20 + 2, ty = tr.top + 10 + 25 + 5;  // inside the box, left of the text
    const std::uint32_t under = Pixel(tx, ty);
    Frames(30);  // about 0.55 s
    EXPECT_TRUE(Near(Pixel(tx, ty), under));
    Frames(20);
    EXPECT_TRUE(s.tip->m_bToolTipShown);
    EXPECT_TRUE(Near(Pixel(tx, ty), Over(0xCC000000, under)));

    // List: Down keys move the highlight over the list's white fill.
    const RECT lr = s.list->GetRect();
    Key(SDL_SCANCODE_DOWN);
    Key(SDL_SCANCODE_DOWN);
    Key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(s.list->GetCurSel(), 2);
    const int rowH = s.list->ItemHeight();
    EXPECT_TRUE(Near(Pixel(lr.right - rowH, lr.top + 2 * rowH + rowH / 2), 0xFF7F7F7F));
    EXPECT_TRUE(Near(Pixel(lr.right - rowH, lr.top + 3 * rowH + rowH / 2), 0xFFFFFFFF));

    // Drop-down list: a click opens it below the box; the row under the mouse is marked.
    const RECT cr = s.combo->GetRect();
    Click(cr.left + 20, (cr.top + cr.bottom) / 2);
    EXPECT_TRUE(s.combo->m_bDropped);
    const int itemH = s.combo->m_iItemHeight;
    Move(cr.right - itemH, cr.top + 2 * itemH + itemH / 2);  // the second item
    EXPECT_EQ(s.combo->GetCurSel(), 1);
    EXPECT_TRUE(Near(Pixel(cr.right - itemH, cr.top + 2 * itemH + itemH / 2), 0xFF7F7F7F));
    EXPECT_TRUE(Near(Pixel(cr.right - itemH, cr.top + 3 * itemH + itemH / 2), 0xFFFFFFFF));
    Shot(("gallery_" + std::to_string(m_W) + "x" + std::to_string(m_H) + "_open.png").c_str());
    Button(true);
    Button(false);
    EXPECT_FALSE(s.combo->m_bDropped);
    EXPECT_STREQ(s.combo->GetText().GetBuffer(), "Second");

    // Edit: typed text lands at the caret, which follows it.
    const RECT er = s.edit->GetRect();
    Click(er.left + 10, er.top + 10);
    Type("xy");
    EXPECT_STREQ(s.edit->GetText().GetBuffer(), "Editxy");
    SNameID small("small");
    s.m_pGraphic->SetFont(small);
    const int caretX = er.left + s.m_pGraphic->TextWidth("Editxy");
    EXPECT_TRUE(Near(Pixel(caretX, er.top + 3), 0xFF000000));
    EXPECT_TRUE(Near(Pixel(caretX + 3, er.top + 3), 0xFFFFFFFF));

    // Menu button in caption mode: the translucent bar under the hovered caption.
    const RECT br = s.caption->GetRect();
    const int bx = br.right - 4, by = br.bottom - 4;
    Move(m_W - 5, m_H / 2);
    const std::uint32_t bare = Pixel(bx, by);
    Move(bx, by);
    EXPECT_TRUE(Near(Pixel(bx, by), Over(0x88FFD400, bare)));

    // Scrolling list: the selection's light band, drawn before the children, lies under the
    // frame's translucent fill; beside it on the same line the fill alone shows what is under
    // both. A click on another row moves the selection there.
    const RECT sel = s.scroll->m_SelectionRect;
    ASSERT_GT(sel.bottom, sel.top);
    const int sy = (sel.top + sel.bottom) / 2;
    Move(m_W - 5, m_H / 2);
    const std::uint32_t fill = s.scroll->m_pFrame->m_dwFillColour;
    const std::uint32_t beneath = Under(fill, Pixel(sel.left - 3, sy));
    EXPECT_TRUE(Near(Pixel(sel.left + 3, sy), Over(fill, Over(0x44FFFFFF, beneath))));
    const RECT second = s.scroll->GetItem(1)->GetRect();
    Click(second.left + 4, (second.top + second.bottom) / 2);
    EXPECT_EQ(s.scroll->m_iSelected, 1);
    Move(m_W - 5, m_H / 2);

    // The list's bar: full size at 1024 pixels, half size below, its arrows from the sheet.
    CScrollBar* bar = s.scroll->m_pScrollBar;
    ASSERT_TRUE(bar->m_bVisible);
    const int full = m_W >= 1024 ? 50 : 25;
    EXPECT_EQ(bar->m_UpRect.right - bar->m_UpRect.left, full);
    const RECT up = bar->m_UpRect;
    EXPECT_TRUE(Near(Pixel((up.left + up.right) / 2, (up.top + up.bottom) / 2),
                     sampledata::MenuRegionColour("TEX_MENU_ELEMENTS", "scroll up")));
    EXPECT_FALSE(Near(Pixel(up.left - 3, (up.top + up.bottom) / 2),
                      sampledata::MenuRegionColour("TEX_MENU_ELEMENTS", "scroll up")));
    Frames(2);
    Shot(("gallery_" + std::to_string(m_W) + "x" + std::to_string(m_H) + ".png").c_str());
}

TEST_F(Gallery, PushedEventsDriveEveryControlAtBothSizes) {
    for (const auto& [w, h] : {std::make_pair(1024, 768), std::make_pair(800, 600)}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        Start(w, h);
        if (IsSkipped() || HasFatalFailure()) return;
        Script();
        Stop();
    }
}

}  // namespace

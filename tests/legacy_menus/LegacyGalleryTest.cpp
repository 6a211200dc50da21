// The legacy gallery: the legacy controls and the main menu with a dialog drawn by the OpenGL
// device in a real window from the sample atlases, at 1024 x 768 and 800 x 600. Pixel probes
// (tolerance 2) check sprite states, the scroll bar's arrows and thumb, the tab frame, a box's
// fill, the glow cell and the big map's tiles, waypoint and frame; the shots stay in the build
// folder (legacy_*_WxH.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/FileManager.h"
#include "engine/InterfaceRegistry.h"
#include "game/RegisterInterfaces.h"
#include "graphics/Graphic.h"
#include "legacy_menus/BigMapControl.h"
#include "legacy_menus/MessageBoxes.h"
#include "legacy_menus/RaceMenu.h"
#include "legacy_menus/RecordsDialog.h"
#include "legacy_menus/SmallControls.h"
#include "legacy_menus/StartMenu.h"
#include "platform/PathResolver.h"
#include "platform/WinWindow.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/Radar.h"
#include "resources/GraphicInterface.h"
#include "resources/ResourceEngine.h"
#include "resources/SurfaceManager.h"
#include "resources/TextureManager.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"
#include "tests/legacy_menus/LegacyKit.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/RadarMap.h"
#include "tools/lib/SampleLegacyMenus.h"
#include "tools/lib/TextureWriter.h"

namespace {

namespace fs = std::filesystem;

// A colour with alpha laid over another (both 0xAARRGGBB, the result opaque).
std::uint32_t Over(std::uint32_t below, std::uint32_t colour) {
    const double a = ((colour >> 24) & 0xFF) / 255.0;
    std::uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        const double v = ((colour >> s) & 0xFF) * a + ((below >> s) & 0xFF) * (1 - a);
        out |= static_cast<std::uint32_t>(v + 0.5) << s;
    }
    return out;
}

class LegacyGallery : public ::testing::Test {
protected:
    void Start(int w, int h) {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        m_W = w, m_H = h;
        const fs::path& base = testsupport::SampleBaseFolder();
        m_bStarted = true;
        m_Stage.Begin(base);
        m_pClock = std::make_unique<uitest::FakeFrameClock>(1.0f / 60);
        ASSERT_TRUE(m_Stage.OpenData());
        ASSERT_NE(m_Stage.MakeWindow("LegacyGalleryWindow", DefWindowProcA, m_W, m_H), nullptr);
        m_hWnd = m_Stage.Window();
        ASSERT_TRUE(m_Stage.MakeDevice(m_W, m_H));
        m_pGraphic = CreateInterfaceAs<IGraphicInterface>(g_iSlot_IGraphicInterface);
        ASSERT_NE(m_pGraphic, nullptr);
        m_pGraphic->Init();
        m_Texts.texts["INT_PROFILE_DIALOG_CAPTION"] = {"", "Profiles"};
        SetTextDB(&m_Texts);
    }
    void TearDown() override {
        if (!m_bStarted) return;
        SetTextDB(nullptr);
        delete m_pGraphic;
        m_Stage.End();
        m_pClock.reset();
    }
    // Draws the UI (twice around the loaders' wait, so every picture is in) and presents it.
    void Draw(IUI& ui) {
        for (int pass = 0; pass < 3; ++pass) {
            graph.BeginScene();
            graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000);
            ui.Render();
            graph.EndScene();
            graph.Present();
            graph.NextFrame();
            g_ResourceEngine.BeginFrame();
            if (pass == 0) {
                g_pTextureManager->WaitLoad();
            }
        }
    }
    std::uint32_t Pixel(int x, int y) { return m_Stage.Pixel(x, y); }
    void Shot(const std::string& name) { EXPECT_TRUE(m_Stage.Shot(name)) << name; }

    void Controls();
    void Menu();
    void RaceAndBox();
    void BigMap();
    void SmallControls();

    bool m_bStarted = false;
    int m_W = 0, m_H = 0;
    testsupport::CGLStage m_Stage;
    std::unique_ptr<uitest::FakeFrameClock> m_pClock;
    HWND m_hWnd = nullptr;
    IGraphicInterface* m_pGraphic = nullptr;
    uitest::FakeInput m_Input;
    legacytest::MemoryTextDB m_Texts;
};

void LegacyGallery::Controls() {
    CUI ui;
    ui.Init(m_pGraphic, &m_Input);
    auto* root = new CGroupControl();
    root->Init(RECT{0, 0, m_W, m_H}, &ui);
    ui.SetRootControl(root);
    struct SButton {
        int kind;
        RECT rect;
        int state;  // 0 normal, 1 hovered, 2 disabled, 3 checked, 4 active
    };
    const SButton buttons[] = {
        {20, {20, 20, 37, 42}, 0},   {20, {50, 20, 67, 42}, 1},     {20, {80, 20, 97, 42}, 2},
        {20, {110, 20, 127, 42}, 3}, {94, {150, 20, 255, 45}, 0},   {94, {270, 20, 375, 45}, 4},
        {31, {520, 20, 537, 42}, 1}, {5, {400, 20, 500, 100}, 4},  {77, {20, 60, 58, 84}, 1},
    };
    std::vector<CMenuButton*> made;
    for (const SButton& b : buttons) {
        auto* m = new CMenuButton();
        m->Init(b.rect, "", 0, 0xF000);
        m->SetKind(b.kind);
        root->AddControl(m);
        m->m_bHovered = b.state == 1;
        m->m_bEnabled = b.state != 2;
        m->m_bChecked = b.state == 3;
        m->m_bActive = b.state == 4;
        made.push_back(m);
    }
    auto* holder = new CGroupControl();
    holder->Init(RECT{600, 20, 700, 220}, &ui);
    root->AddControl(holder);
    auto* bar = new CScrollControl();
    bar->Init(RECT{0, 0, 100, 200}, 1, &ui);
    holder->AddControl(bar);
    bar->SetEnabled(true);
    bar->SetRange(5);
    bar->SetPos(2);
    auto* box = new CMessageBox();
    const RECT r{20, 300, 320, 450};
    box->Init(&r, &ui, LBS_OK | LBS_CANCEL);
    box->SetTitle("Title");
    box->AddLine("A line");
    root->AddControl(box);
    Draw(ui);
    Shot("legacy_controls");

    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        const SButton& b = buttons[i];
        const int x = (b.rect.left + b.rect.right) / 2, y = (b.rect.top + b.rect.bottom) / 2;
        EXPECT_TRUE(testsupport::NearColour(Pixel(x, y), sampledata::LegacySpriteColour(b.kind, b.state))) << "kind " << b.kind << " state " << b.state;
    }
    // The active tab: white top line, translucent band, icon centred in its 70 x 56 cell.
    EXPECT_TRUE(testsupport::NearColour(Pixel(450, 20), 0xFFFFFFFF));
    EXPECT_TRUE(testsupport::NearColour(Pixel(450, 28), Over(0xFF000000, 0x26FFFFFF)));
    EXPECT_TRUE(testsupport::NearColour(Pixel(416, 60), sampledata::LegacySpriteColour(5, 4)));
    // The bar: arrows (the second mirrored from the same flat cell) and the thumb at 2 of 5.
    EXPECT_TRUE(testsupport::NearColour(Pixel(691, 31), sampledata::LegacySpriteColour(20, 0)));
    EXPECT_TRUE(testsupport::NearColour(Pixel(691, 209), sampledata::LegacySpriteColour(20, 0)));
    EXPECT_TRUE(legacytest::Same(bar->m_pThumb->m_Rect, RECT{683, 100, 700, 111}));
    EXPECT_TRUE(testsupport::NearColour(Pixel(691, 106), sampledata::MenuRegionColour("TEX_INT_UII", "24 slice")));
    // The box: body fill under the translucent wash, then the frame line.
    EXPECT_TRUE(testsupport::NearColour(Pixel(30, 430), Over(Over(0xFF000000, 0xA12E5A7B), 0x26FFFFFF)));
    EXPECT_TRUE(testsupport::NearColour(Pixel(100, 302), 0xFFFFFFFF));
}

void LegacyGallery::Menu() {
    CStartMenu menu;
    menu.Init(m_pGraphic, &m_Input);
    menu.OnCommand(604, 0);  // the records dialog beside the column
    g_ResourceEngine.m_dEngineTime = 0.2;  // glow cell trunc(6) mod 16 = 6
    Draw(menu);
    Shot("legacy_menu");
    ASSERT_NE(menu.m_pRecords, nullptr);
    EXPECT_TRUE(testsupport::NearColour(Pixel(200, 88), sampledata::LegacyGlowColour(6)));
    EXPECT_TRUE(testsupport::NearColour(Pixel(600, 88), sampledata::LegacyGlowColour(6)));  // the strip runs past the dialog
    EXPECT_TRUE(testsupport::NearColour(Pixel(90, 300), sampledata::LegacyGlowColour(6)));  // the left side
}

void LegacyGallery::RaceAndBox() {
    {
        CRaceMenu race;
        race.Init(m_pGraphic, &m_Input);
        Draw(race);
        Shot("legacy_race");
        // The track panel's margin: its green wash over black, inside the white outline.
        EXPECT_TRUE(testsupport::NearColour(Pixel(48, 400), Over(0xFF000000, 0x40008800)));
        EXPECT_TRUE(testsupport::NearColour(Pixel(44, 400), Over(0xFFFFFFFF, 0x40008800)));
    }
    {
        m_Texts.texts["INT_LEGACY_PAGE"] = {"Page", "Links: <a href=exit>Exit</a> <a href=clear>Clear</a>"};
        CBoxUI box;
        box.Init(m_pGraphic, &m_Input);
        box.SetParam(reinterpret_cast<std::intptr_t>("INT_LEGACY_PAGE"));
        Draw(box);
        Shot("legacy_box");
        const RECT r = box.m_pBox->m_Rect;
        EXPECT_TRUE(testsupport::NearColour(Pixel(r.left + 3, r.top + 100), Over(0xFF000000, 0xA12E5A7B)));  // between edge and window
        EXPECT_TRUE(testsupport::NearColour(Pixel(r.left, r.top + 100), 0xFFACF0F4));                        // the tinted edge
    }
}

// A landscape of 2560 x 2560 units for the big map (the gallery loads none).
class GalleryBigMap : public CBigMapControl {
protected:
    void LandscapeSize(int& w, int& h) const override { w = h = 256; }
};

void LegacyGallery::BigMap() {
    // A 256 x 256 map image, each 64-pixel tile flat: red, green, blue, white by tile parity.
    const DWORD colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    auto tileColour = [&](int tx, int ty) { return colours[(tx & 1) + 2 * (ty & 1)]; };
    const int side = 256;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) argb[static_cast<std::size_t>(y) * side + x] = tileColour(x / 64, y / 64);
    testsupport::TempDir dir("legacy-bigmap");
    const auto bytes = sampledata::BuildRadarMap(side, side, argb);
    testsupport::WriteFile(dir.Path() / "m.xqm", std::string(bytes.begin(), bytes.end()));
    CRadar radar;
    radar.Init();
    radar.LoadMap((dir.Path() / "m.xqm").string().c_str());
    radar.m_ExploredMin = D3DXVECTOR3(0, 0, 0);
    radar.m_ExploredMax = D3DXVECTOR3(2560, 2560, 0);
    SetRadar(&radar);
    {
        CUI ui;
        ui.Init(m_pGraphic, &m_Input);
        auto* root = new CGroupControl();
        root->Init(RECT{0, 0, m_W, m_H}, &ui);
        ui.SetRootControl(root);
        auto* map = new GalleryBigMap();
        map->Init(RECT{200, 150, 721, 471}, &ui);  // map rectangle (202, 152)-(702, 452), centre (452, 302)
        root->AddControl(map);
        const D3DXVECTOR3 waypoint(1240, 640, 0);
        radar.SetWaypoint(&waypoint, true, false);
        for (float zoom : {1.0f, 2.0f}) {
            radar.m_fBigMapZoom = zoom;
            map->m_View = D3DXVECTOR3(640, 640, 0);  // the corner of four tiles in the middle
            Draw(ui);
            Shot(zoom == 1.0f ? "legacy_bigmap" : "legacy_bigmap_zoom2");
            // Map pixel (64 + dx / zoom, 64 + dy / zoom) under screen (452 + dx, 302 + dy), at 0.9 over black.
            for (auto [dx, dy] : {std::pair{-30, -30}, {30, -30}, {-30, 30}, {30, 30}, {-50, 100}, {100, 120}}) {
                const int tile = static_cast<int>(64 * zoom);
                const int tx = (tile + dx) / tile, ty = (tile + dy) / tile;
                EXPECT_TRUE(testsupport::NearColour(Pixel(452 + dx, 302 + dy), Over(0xFF000000, (0xE6u << 24) | (tileColour(tx, ty) & 0xFFFFFF))))
                    << "zoom " << zoom << " at " << dx << "," << dy;
            }
            // Left of the image's first column: nothing drawn.
            EXPECT_TRUE(testsupport::NearColour(Pixel(452 - static_cast<int>(70 * zoom), 302), 0xFF000000)) << zoom;
            // The waypoint 600 units right of the centre: 60 map pixels.
            EXPECT_TRUE(testsupport::NearColour(Pixel(452 + static_cast<int>(60 * zoom), 302), 0xFFFF0000)) << zoom;
        }
        // The frame: the corner bracket, the top line and the emblem over the map.
        EXPECT_TRUE(testsupport::NearColour(Pixel(203, 153), sampledata::MenuRegionColour("TEX_INT_UI1", "bracket")));
        EXPECT_TRUE(testsupport::NearColour(Pixel(400, 150), 0xFFFFFFFF));
        EXPECT_TRUE(testsupport::NearColour(Pixel(250, 200), sampledata::MenuRegionColour("TEX_INT_UII", "big map emblem")));
    }
    SetRadar(nullptr);
    radar.InvalidateResources();
}

// The small controls no menu creates, on one root: the money and cargo label fed by its
// source, the picture button, the number spinner, the colour selector, the model tile, the
// option bar and a records dialog with its decorated frame.
void LegacyGallery::SmallControls() {
    CUI ui;
    ui.Init(m_pGraphic, &m_Input);
    auto* root = new CGroupControl();
    root->Init(RECT{0, 0, m_W, m_H}, &ui);
    ui.SetRootControl(root);
    SetLegacyCargoSource([] {
        SLegacyCargo cargo;
        cargo.fMoney = 1234.0f;
        cargo.bHasGlider = true;
        cargo.fGoods = 20.0f;
        cargo.fMaxGoods = 40.0f;
        return cargo;
    });
    auto* label = new CPlayerInfoLabel();
    label->Init(RECT{20, 20, 320, 60}, &ui);
    label->m_bPanelMode = true;
    root->AddControl(label);
    auto* picture = new CMenuPictureButton();
    picture->Init(RECT{340, 20, 400, 80}, "", 0, 0xF000);
    picture->SetPicture(1);
    root->AddControl(picture);
    auto* spin = new CSpinControl();
    spin->Init(RECT{20, 100, 200, 130}, &ui);
    root->AddControl(spin);
    auto* colours = new CColorSelector();
    colours->Init(RECT{20, 150, 300, 190}, &ui);
    for (DWORD c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) colours->AddColour(c);
    root->AddControl(colours);
    auto* tile = new CModelTile();
    tile->Init(RECT{340, 100, 440, 200}, &ui);
    root->AddControl(tile);
    auto* option = new COptionScrollControl();
    option->Init(RECT{20, 220, 300, 250}, &ui);
    root->AddControl(option);
    auto* records = new CRecordsDialog();
    records->Init(RECT{m_W - 440, 20, m_W - 20, 420}, &ui);
    root->AddControl(records);
    for (int pass = 0; pass < 3; ++pass) {
        graph.BeginScene();
        graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000);
        ui.Render();
        records->RenderFrame();
        graph.EndScene();
        graph.Present();
        graph.NextFrame();
        g_ResourceEngine.BeginFrame();
        if (pass == 0) g_pTextureManager->WaitLoad();
    }
    Shot("legacy_small");
    // The records dialog's frame: the white top line right of its corner piece.
    EXPECT_TRUE(testsupport::NearColour(Pixel(m_W - 440 + 100, 24), 0xFFFFFFFF));
    SetLegacyCargoSource(nullptr);
}

TEST_F(LegacyGallery, ControlsAndMenuAtTwoSizes) {
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{800, 600}}) {
        Start(w, h);
        if (IsSkipped()) return;
        Controls();
        Menu();
        RaceAndBox();
        BigMap();
        SmallControls();
        TearDown();
        m_bStarted = false;
    }
}

}  // namespace

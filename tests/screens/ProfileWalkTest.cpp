// The first step of the menu walk through the real window, input and dialog on the sample data:
// a fresh start's new profile screen (normal selected, no Create), "Тест" typed through pushed
// SDL events, Create; the profile's file is written at once. Needs a display (Xvfb).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "engine/Application.h"
#include "engine/BasePath.h"
#include "engine/FileManager.h"
#include "engine/Input.h"
#include "engine/InterfaceRegistry.h"
#include "game/GameAccaunt.h"
#include "game/RegisterInterfaces.h"
#include "game/Tournament.h"
#include "graphics/Graphic.h"
#include "platform/CodePage1251.h"
#include "platform/InputScript.h"
#include "platform/PathResolver.h"
#include "platform/WinMessages.h"
#include "platform/WinWindow.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "resources/ResourceEngine.h"
#include "resources/SurfaceManager.h"
#include "resources/TextureManager.h"
#include "script/TextDB.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"
#include "tests/ui/UITestKit.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleMenuArt.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UIDialog.h"

namespace {

namespace fs = std::filesystem;

// Has to be set before the folder source is registered, since ProfileFolder just copies whatever
// it holds.
std::string g_ProfileFolder;
bool ProfileFolder(std::string& out) {
    out = g_ProfileFolder;
    return true;
}

// Reads one pixel of a 24-bit BMP as 0xFFRRGGBB. The file stores rows from the bottom up and each
// pixel as blue, green, red, so y is counted from the other end.
std::uint32_t Pixel(const std::vector<std::uint8_t>& bmp, int x, int y) {
    const int w = static_cast<int>(bmp[18] | bmp[19] << 8 | bmp[20] << 16), h = static_cast<int>(bmp[22] | bmp[23] << 8);
    // Rows are padded to a multiple of 4 bytes: 1022 pixels take 3066 bytes and fill 3068, while
    // 1024 take exactly 3072.
    const int row = (w * 3 + 3) & ~3;
    const std::size_t at = 54 + static_cast<std::size_t>(h - 1 - y) * row + 3 * x;
    return 0xFF000000u | bmp[at + 2] << 16 | bmp[at + 1] << 8 | bmp[at];
}

// Within the loss of a 16-bit picture.
void ExpectColour(std::uint32_t got, std::uint32_t want, const char* what) {
    // Compares each channel by itself. Five bits a channel drop the low three, so 0xFF can come
    // back as 0xF8, 7 away and within the 9 allowed.
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 9)
            << what << std::hex << " got " << got << " want " << want;
}

TEST(ProfileWalk, FreshStartTypesANameAndCreatesTheProfile) {
    // Both skips come before any global is changed, so a skipped run has nothing to put back.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    SDL_SetEventFilter(platform::OnlyInputScriptEvents, nullptr);
    testsupport::TempDir baseDir("profile-walk-base");
    std::string error;
    ASSERT_TRUE(testsupport::CopySampleBase(baseDir.Path(), &error)) << error;
    testsupport::CGLStage stage;
    stage.Begin(baseDir.Path());
    // Each Tick stands for 1/30 of a second, so the walk does not depend on the speed of the
    // machine.
    auto clock = std::make_unique<uitest::FakeFrameClock>(1.0f / 30);
    testsupport::TempDir profiles("profile-walk-profiles");
    g_ProfileFolder = platform::ToWinPath(profiles.Str()) + "\\";
    SetProfileFolderSource(ProfileFolder);
    CTournament setup;
    CTournament* savedSetup = GetTournament();
    SetTournament(&setup);
    GetAccaunts().clear();

    ASSERT_TRUE(stage.OpenData());
    CTextDB texts;
    ASSERT_TRUE(texts.Open());
    SetTextDB(&texts);

    // The script's click and the pixels read at the end are absolute positions for 1024 by 768, so
    // window, device and back buffer must all have this size.
    HWND window = stage.MakeWindow("ProfileWalkWindow", ApplicationWndProc, 1024, 768);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(stage.MakeDevice(1024, 768));
    platform::SetBackBufferSize(window, 1024, 768);
    if (g_pSurfaceManager) g_pSurfaceManager->Init("Images");
    auto input = std::make_unique<CInput>();
    SInputInitParams params;
    params.hWnd = window;
    ASSERT_TRUE(input->Init(params));
    // Two globals lead to the same input object, which stays owned here; both are cleared before
    // it is released.
    g_pInput = input.get();
    g_AppServices.pInput = input.get();
    CApplication app;
    app.m_hWnd = window;
    g_pCurrentApp = &app;

    testsupport::TempDir out("profile-walk-out");
    const std::string shot = (out.Path() / "new_profile.bmp").string();
    platform::CInputScript script;
    // Create is (590, 693, 998, 744), shown once a name is typed.
    ASSERT_TRUE(script.LoadText("screen IGUID_CNewPlayerScreen 5\nwait 30\nshot " + shot +
                                "\ntype Тест\nwait 3\nclick 794 718\n"));
    auto dialog = std::make_unique<CUIDialog>();
    SNameID first("IGUID_CNewPlayerScreenUI");
    dialog->CreateScreen(ResolveInterfaceSlot(first), false);
    ASSERT_NE(dialog->m_pScreen, nullptr);
    dialog->PreProcess();
    dialog->BeginRound(0);
    // The limit ends the walk after 10 seconds of fake time if the dialog does not close; the
    // check after the loop then fails.
    for (int frame = 0; frame < 300 && !dialog->m_bDone; ++frame) {
        if (frame == 2) {
            // Waits for the pictures to finish loading well ahead of the shot, which the script
            // takes after a wait of 30.
            g_pTextureManager->WaitLoad();
            if (g_pSurfaceManager) g_pSurfaceManager->WaitLoad();
        }
        const std::string id = dialog->m_pScreen ? dialog->m_pScreen->GetGUID().GetText() : "-";
        // The script runs ahead of the dialog's frame so that its input is there to be read, and
        // again after the frame, when there is a finished picture to save.
        ASSERT_NE(script.Frame(window, id.c_str()), platform::CInputScript::EState::Failed) << script.GetError();
        clock->Tick();
        dialog->Frame();
        script.AfterPresent(graph.GetDevice());
    }
    EXPECT_TRUE(dialog->m_bDone);
    EXPECT_EQ(dialog->m_iResult, 1006);
    ASSERT_EQ(GetAccaunts().size(), 1u);
    const std::string name = platform::Utf8ToCp1251("Тест");
    EXPECT_EQ(std::string(GetAccaunts()[0].GetName()), name);
    EXPECT_EQ(GetAccaunts()[0].m_iDifficulty, 1);  // normal, as the screen opened
    EXPECT_EQ(setup.m_iCurrentProfile, 0);
    std::string acc;
    ASSERT_TRUE(GetAccaunts()[0].GetAccauntFileName(acc));
    // The profile's path is in Windows form and has to be resolved before the file system can look
    // for it.
    EXPECT_TRUE(fs::exists(platform::ResolvePath(acc)));

    // The opening picture: easy unselected, normal selected, Create not drawn (its band's colour
    // is absent where the button would be).
    std::ifstream file(shot, std::ios::binary);
    std::vector<std::uint8_t> bmp((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The header's 54 bytes and 2,359,296 of pixels must be there, since Pixel indexes the data
    // without checking.
    ASSERT_GT(bmp.size(), 54u + 1024u * 768u * 3u - 1);
    // The three points lie 67 pixels apart, one on each difficulty, at the same x.
    ExpectColour(Pixel(bmp, 566, 312), sampledata::MenuRegionColour("TEX_LEVEL_DIFFICULTY", "easy"), "easy");
    ExpectColour(Pixel(bmp, 566, 379), sampledata::MenuRegionColour("TEX_LEVEL_DIFFICULTY", "normal selected"),
                 "normal selected");
    ExpectColour(Pixel(bmp, 566, 446), sampledata::MenuRegionColour("TEX_LEVEL_DIFFICULTY", "hard"), "hard");

    // The dialog goes first, while the input, texts and graphics it uses are still up. The globals
    // are cleared before their objects go, and the set-up and folder source are put back before
    // the locals are destroyed.
    dialog->PostProcess(true);
    dialog.reset();
    g_pCurrentApp = nullptr;
    g_pInput = nullptr;
    g_AppServices.pInput = nullptr;
    input->Release();
    input.reset();
    SetTextDB(nullptr);
    stage.End();
    GetAccaunts().clear();
    SetTournament(savedSetup);
    SetProfileFolderSource(nullptr);
    clock.reset();
    SDL_SetEventFilter(nullptr, nullptr);
}

}  // namespace

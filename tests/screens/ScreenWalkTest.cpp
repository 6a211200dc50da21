// A scripted walk through the real window, input and dialog on the sample data: the script's
// clicks are SDL events pushed before each frame's pump, placed on back-buffer pixels; the
// main menu opens the credits, whose Back ends the dialog. Needs a display (Xvfb).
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
#include "game/RegisterInterfaces.h"
#include "graphics/Graphic.h"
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

// Reads one pixel of a 24-bit BMP as 0xFFRRGGBB. The rows are stored bottom up, padded to four
// bytes, with blue first, after 54 bytes of headers. In a 1024 x 768 picture the pixel (520, 712)
// starts at 54 + 55 * 3072 + 3 * 520 = 170574. There is no bounds check, so the caller must check
// the size of the data first.
std::uint32_t PixelAt(const std::vector<std::uint8_t>& bmp, int x, int y) {
    const int w = static_cast<int>(bmp[18] | bmp[19] << 8 | bmp[20] << 16), h = static_cast<int>(bmp[22] | bmp[23] << 8);
    const int row = (w * 3 + 3) & ~3;
    const std::size_t at = 54 + static_cast<std::size_t>(h - 1 - y) * row + 3 * x;
    return 0xFF000000u | bmp[at + 2] << 16 | bmp[at + 1] << 8 | bmp[at];
}

TEST(ScreenWalk, MainMenuCreditsAndBackThroughPushedEvents) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    // Keeps events that don't come from the script, such as a real mouse over the window, out of
    // the walk. It is taken off again as the last step of the test.
    SDL_SetEventFilter(platform::OnlyInputScriptEvents, nullptr);
    testsupport::CGLStage stage;  // undoes what it began, also after a failed assertion
    stage.Begin(testsupport::SampleBaseFolder());
    // Held by pointer so that it can be ended at a chosen point, after the stage.
    auto clock = std::make_unique<uitest::FakeFrameClock>(1.0f / 60);

    ASSERT_TRUE(stage.OpenData());
    CTextDB texts;
    ASSERT_TRUE(texts.Open());
    SetTextDB(&texts);

    HWND window = stage.MakeWindow("ScreenWalkWindow", ApplicationWndProc, 1024, 768);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(stage.MakeDevice(1024, 768));
    // The script's clicks are given in back-buffer pixels, so the window has to know that size.
    platform::SetBackBufferSize(window, 1024, 768);
    if (g_pSurfaceManager) g_pSurfaceManager->Init("Images");
    auto input = std::make_unique<CInput>();
    SInputInitParams params;
    params.hWnd = window;
    ASSERT_TRUE(input->Init(params));
    // The input is published in two globals; both are cleared below before the object is released.
    g_pInput = input.get();
    g_AppServices.pInput = input.get();
    CApplication app;
    app.m_hWnd = window;
    g_pCurrentApp = &app;

    testsupport::TempDir out("walk-out");
    const std::string shot = (out.Path() / "menu.bmp").string();
    platform::CInputScript script;
    // Authors is the sixth button (10, 535, 418, 586); credits' Back (26, 693, 434, 744).
    ASSERT_TRUE(script.LoadText("screen IGUID_CStartScreen 5\nwait 45\nshot " + shot +
                                "\nclick 214 560\nscreen IGUID_CAutorsScreen 10\nwait 3\nclick 230 718\n"));
    auto dialog = std::make_unique<CUIDialog>();
    SNameID start("IGUID_CStartScreenUI");
    dialog->CreateScreen(ResolveInterfaceSlot(start), false);
    ASSERT_NE(dialog->m_pScreen, nullptr);
    dialog->PreProcess();
    dialog->BeginRound(0);
    // The bound of 200 frames turns a walk that gets stuck into a failed m_bDone check instead of
    // an endless loop.
    for (int frame = 0; frame < 200 && !dialog->m_bDone; ++frame) {
        // Waiting for the loads here has the art in place well before the script takes its shot,
        // which follows a wait of 45 frames.
        if (frame == 2) {
            g_pTextureManager->WaitLoad();
            if (g_pSurfaceManager) g_pSurfaceManager->WaitLoad();
        }
        // Read before the script's turn, because its "screen" lines wait for this name; "-" stands
        // for no screen.
        const std::string id = dialog->m_pScreen ? dialog->m_pScreen->GetGUID().GetText() : "-";
        // The script goes first so that its events are there when the dialog's frame pumps them.
        // AfterPresent follows the frame because a shot needs a presented picture.
        ASSERT_NE(script.Frame(window, id.c_str()), platform::CInputScript::EState::Failed) << script.GetError();
        clock->Tick();
        dialog->Frame();
        script.AfterPresent(graph.GetDevice());
    }
    EXPECT_TRUE(dialog->m_bDone);
    EXPECT_EQ(dialog->m_iResult, 1011);
    // One more call shows that the script ran to its end and that the dialog did not finish with
    // lines left over.
    EXPECT_EQ(script.Frame(window, "-"), platform::CInputScript::EState::Done);

    // The shot is the presented main menu: the logo's mark in its own colour, as the 16-bit
    // surface keeps it (five bits of red and blue, six of green).
    std::ifstream file(shot, std::ios::binary);
    std::vector<std::uint8_t> bmp((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // 54 + 1024 * 768 * 3 = 2359350 bytes is the least accepted, which keeps the pixel read below
    // inside the data.
    ASSERT_GT(bmp.size(), 54u + 1024u * 768u * 3u - 1);
    EXPECT_EQ(bmp[0], 'B');
    const std::uint32_t mark = PixelAt(bmp, 492 + 28, 684 + 28);
    // Keeps the top n bits of a channel and stretches them back to 0-255. With n = 5, 200 becomes
    // 200 >> 3 = 25, and 25 * 255 / 31 rounds to 206. The checks allow a difference of 2 for other
    // ways of rounding.
    auto bits = [](int v, int n) { return static_cast<int>(((v >> (8 - n)) * 255.0) / ((1 << n) - 1) + 0.5); };
    const std::uint32_t logo = sampledata::MenuRegionColour("SUF_LOGO", "mark");
    EXPECT_NEAR(static_cast<int>((mark >> 16) & 0xFF), bits((logo >> 16) & 0xFF, 5), 2);
    EXPECT_NEAR(static_cast<int>((mark >> 8) & 0xFF), bits((logo >> 8) & 0xFF, 6), 2);
    EXPECT_NEAR(static_cast<int>(mark & 0xFF), bits(logo & 0xFF, 5), 2);

    // Taken down from the user to the used: the dialog goes before the input, texts and stage it
    // draws on, and a global is cleared before its object ends.
    dialog->PostProcess(true);
    dialog.reset();
    g_pCurrentApp = nullptr;
    g_pInput = nullptr;
    g_AppServices.pInput = nullptr;
    input->Release();
    input.reset();
    SetTextDB(nullptr);
    stage.End();
    clock.reset();
    SDL_SetEventFilter(nullptr, nullptr);
}

}  // namespace

/*
 * Builds the surroundings of a picture test step by step and takes them down again. The full path
 * runs Begin, OpenData, MakeWindow and MakeDevice in that order; MakeBareDevice is a shorter path
 * that needs none of them. The steps change program-wide state (the base folder, the interface
 * registry, the file manager, the graphics object and the device layer's settings), so two stages
 * must not be active at once. Flags record which steps were begun, and End reads them to decide
 * what to undo.
 */
#include "GLStage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <SDL2/SDL.h>

#include "engine/BasePath.h"
#include "engine/FileManager.h"
#include "engine/InterfaceRegistry.h"
#include "game/RegisterInterfaces.h"
#include "graphics/Graphic.h"
#include "platform/PathResolver.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "resources/ResourceEngine.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/TextureWriter.h"

namespace testsupport {

const std::filesystem::path& SampleBaseFolder() {
    static TempDir dir("gl-stage-base");
    static bool written = false;
    // A failed copy leaves the flag false, so the next call tries again. The folder itself lasts
    // until the program's static objects are destroyed.
    if (!written) {
        std::string error;
        written = testsupport::CopySampleBase(dir.Path(), &error);
        EXPECT_TRUE(written) << error;
    }
    return dir.Path();
}

::testing::AssertionResult NearColour(std::uint32_t got, std::uint32_t want, int tolerance) {
    for (int s = 0; s < 24; s += 8) {
        const int a = static_cast<int>((got >> s) & 0xFF), b = static_cast<int>((want >> s) & 0xFF);
        if (std::abs(a - b) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof(text), "got 0x%06X, want 0x%06X", got & 0xFFFFFFu, want & 0xFFFFFFu);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// Call it once per End: a second call in between would save the stage's own folder as the one to
// restore. End also skips the window, data and full-device cleanup unless this has run.
void CGLStage::Begin(const std::filesystem::path& base) {
    std::memcpy(m_SavedBase, g_szBaseFolder, sizeof(m_SavedBase));
    m_bBegun = true;
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s\\", platform::ToWinPath(base.string()).c_str());
    ResetInterfaceRegistry();
    RegisterGameInterfaces();
}

bool CGLStage::OpenData() {
    g_pFileManager = CreateInterfaceAs<IFileManager>(g_iSlot_IFileManager);
    if (!g_pFileManager) return false;
    g_pFileManager->Mount("Data", 0);
    // Set before the database is opened, so that End closes it and deletes the file manager even
    // when opening fails.
    m_bData = true;
    return CResourceEngine::OpenDataBase();
}

HWND CGLStage::MakeWindow(const char* className, WNDPROC proc, int width, int height) {
    // A class name can be registered only once in a process, so the names outlive the stage. The
    // procedure given first for a name stays in force; a later call with the same name and another
    // procedure still gets the first.
    static std::set<std::string> registered;
    if (!registered.count(className)) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = proc;
        wc.lpszClassName = className;
        if (RegisterClassExA(&wc) == 0) return nullptr;
        registered.insert(className);
    }
    m_W = width;
    m_H = height;
    m_hWnd = CreateWindowExA(0, className, className, WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    if (m_hWnd) ShowWindow(m_hWnd, SW_SHOW);
    return m_hWnd;
}

// Needs the window from MakeWindow. The size should match that window's, because BackBuffer and
// Shot use the size stored there and not the one given here.
bool CGLStage::MakeDevice(int width, int height) {
    platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
    // Set before anything can fail, so End also clears up a device that was only partly made.
    m_bDevice = true;
    graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
    SGraphicMode mode{0, width, height, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 0, 1,
                      D3DPRESENT_INTERVAL_ONE, false};
    if (!graph.m_lpD3D || !graph.CreateDevice(mode, m_hWnd)) return false;
    CResourceEngine::CreateManagers();
    return g_ResourceEngine.GlobalInit(false);
}

namespace {
SDL_Window* g_pBareWindow = nullptr;
}

std::string CGLStage::MakeBareDevice(int width, int height) {
    if (!std::getenv("DISPLAY")) return "no display";
    // A window per size for the whole program: making and dropping GL windows per test is slow
    // and, on a shared display, stirs the other tests' focus.
    static std::map<std::pair<int, int>, SDL_Window*> windows;
    // The reference points into the map, so a new window is stored by the assignment below. After
    // a failure the entry stays null and the next call for that size tries again.
    SDL_Window*& window = windows[{width, height}];
    if (!window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return SDL_GetError();
        window = SDL_CreateWindow("GL stage", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return SDL_GetError();
    }
    // The resolver is a lambda without captures, so it can reach the window only through a global.
    g_pBareWindow = window;
    platform::d3d8::SetWindowResolver([](HWND) { return g_pBareWindow; });
    // Drops a device left from an earlier use of the shared graphics object before the backend and
    // caps profile change.
    graph.Release();
    platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
    platform::d3d8::SetCapsProfile(platform::d3d8::ECapsProfile::Full);
    m_bBareDevice = true;
    m_W = width;
    m_H = height;
    graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
    // Windowed, the back buffer takes the window's size.
    SGraphicMode mode{0, 800, 600, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1,
                      D3DPRESENT_INTERVAL_ONE, false};
    // The value 1 is no real window; the resolver set above supplies the SDL window. By this point
    // a GL window exists, so a missing device is recorded as a test failure, and the returned
    // reason still lets the caller stop.
    if (!graph.m_lpD3D || !graph.CreateDevice(mode, reinterpret_cast<HWND>(1))) {
        ADD_FAILURE() << "the GL device could not be made on a display that has GL";
        return "no GL device";
    }
    return "";
}

// Answers an empty vector when there is no device or the read fails; only the second also records
// a test failure. The copy needs a back buffer of m_W by m_H, the size stored by MakeWindow or
// MakeBareDevice.
std::vector<std::uint32_t> CGLStage::BackBuffer(std::uint32_t mask) const {
    std::vector<std::uint32_t> out;
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!d) return out;
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* image = nullptr;
    d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    d->CreateImageSurface(m_W, m_H, D3DFMT_X8R8G8B8, &image);
    if (back && image && d->CopyRects(back, nullptr, 0, image, nullptr) == D3D_OK) {
        D3DLOCKED_RECT locked;
        if (image->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            out.resize(static_cast<std::size_t>(m_W) * m_H);
            for (int y = 0; y < m_H; ++y)
                for (int x = 0; x < m_W; ++x)
                    out[static_cast<std::size_t>(y) * m_W + x] =
                        static_cast<const std::uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] & mask;
            image->UnlockRect();
        }
    }
    EXPECT_FALSE(out.empty()) << "the back buffer could not be read";
    if (image) image->Release();
    if (back) back->Release();
    return out;
}

// Each flag is cleared as its part is undone, so the destructor's call after an explicit End finds
// nothing left to do. The bare device comes first because it may exist without Begin.
void CGLStage::End() {
    if (m_bBareDevice) {
        m_bBareDevice = false;
        graph.Release();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        platform::d3d8::SetCapsProfile(platform::d3d8::ECapsProfile::Full);
        platform::d3d8::SetWindowResolver(nullptr);
        g_pBareWindow = nullptr;
    }
    if (!m_bBegun) return;
    m_bBegun = false;
    if (m_bDevice) {
        // The managers go before the device their resources were made on, and the device goes
        // before its window.
        CResourceEngine::Release();
        graph.Release();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        m_bDevice = false;
    }
    // The test or its window procedure may already have destroyed the window, so the handle is
    // checked first.
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    if (m_bData) {
        CResourceEngine::CloseDataBase();
        delete g_pFileManager;
        g_pFileManager = nullptr;
        m_bData = false;
    }
    ReleaseStandardInterfaces();
    ResetInterfaceRegistry();
    std::memcpy(g_szBaseFolder, m_SavedBase, sizeof(m_SavedBase));
}

// Fetches the whole picture on each call, so it suits a few probes rather than a scan. A result of
// 0 can mean a black pixel, a point outside or no picture. In a picture 640 wide, x = 3 and y = 2
// read index 2 * 640 + 3 = 1283.
std::uint32_t CGLStage::Pixel(int x, int y) const {
    std::vector<std::uint32_t> pixels;
    UINT w = 0, h = 0;
    if (!platform::d3d8::GetPresentedPixels(graph.m_lpDevice, &pixels, &w, &h) || x < 0 || y < 0 ||
        x >= static_cast<int>(w) || y >= static_cast<int>(h))
        return 0;
    return pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
}

bool CGLStage::Shot(const std::string& name) const {
    std::vector<std::uint32_t> pixels;
    UINT w = 0, h = 0;
    if (!platform::d3d8::GetPresentedPixels(graph.m_lpDevice, &pixels, &w, &h)) return false;
    // Makes each pixel opaque, so whatever alpha the picture carries does not show as transparency
    // in the PNG.
    for (auto& p : pixels) p |= 0xFF000000u;
    const std::filesystem::path path =
        BinaryDir() / (name + "_" + std::to_string(m_W) + "x" + std::to_string(m_H) + ".png");
    return sampledata::WritePngFile(path, static_cast<int>(w), static_cast<int>(h), pixels);
}

}  // namespace testsupport

#pragma once
// A device wrapper (graph) with a device on the headless (or recording) back end.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "graphics/Graphic.h"
#include "platform/d3d8/D3DDeviceControl.h"

inline SGraphicMode WindowedMode() {
    return SGraphicMode{0, 800, 600, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_ONE, false};
}

class GraphicFixture : public ::testing::Test {
protected:
    void SetUp() override { Create(WindowedMode()); }
    void TearDown() override {
        graph.Release();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        platform::d3d8::SetCapsProfile(platform::d3d8::ECapsProfile::Full);
        platform::d3d8::SetHeadlessClientSize(1024, 768);
        platform::d3d8::ClearDeviceLossSimulation();
    }
    bool Create(const SGraphicMode& mode, platform::d3d8::ECapsProfile profile = platform::d3d8::ECapsProfile::Full,
                platform::d3d8::EBackend backend = platform::d3d8::EBackend::Recording) {
        graph.Release();
        platform::d3d8::SetBackend(backend);
        platform::d3d8::SetCapsProfile(profile);
        platform::d3d8::SetHeadlessClientSize(640, 480);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        return graph.CreateDevice(mode, nullptr);
    }
};

// For tests that check pixels: prepares `graph` for a device on the OpenGL back end over a
// hidden SDL window of the given size (one window per size, kept for the whole program).
// Answers "" or why the test cannot run here (no display, no window); the caller then creates
// the device with graph.CreateDevice(WindowedMode(), reinterpret_cast<HWND>(1)).
inline SDL_Window*& CurrentGLTestWindow() {
    static SDL_Window* window = nullptr;
    return window;
}

inline std::string PrepareGraphOnGL(int width, int height) {
    if (!std::getenv("DISPLAY")) return "no display";
    static std::map<std::pair<int, int>, SDL_Window*> windows;
    SDL_Window*& window = windows[{width, height}];
    if (!window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return SDL_GetError();
        window = SDL_CreateWindow("graphics test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return SDL_GetError();
    }
    CurrentGLTestWindow() = window;
    platform::d3d8::SetWindowResolver([](HWND) { return CurrentGLTestWindow(); });
    graph.Release();
    platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
    platform::d3d8::SetCapsProfile(platform::d3d8::ECapsProfile::Full);
    graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
    return "";
}

// The back buffer of graph's device, top row first, each word masked.
inline std::vector<DWORD> ReadBackBuffer(int width, int height, DWORD mask = 0xFFFFFFu) {
    IDirect3DDevice8* d = graph.m_lpDevice;
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* image = nullptr;
    d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    d->CreateImageSurface(width, height, D3DFMT_X8R8G8B8, &image);
    EXPECT_EQ(d->CopyRects(back, nullptr, 0, image, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    image->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    std::vector<DWORD> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<std::size_t>(y) * width + x] = static_cast<const DWORD*>(locked.pBits)[y * locked.Pitch / 4 + x] & mask;
    image->UnlockRect();
    image->Release();
    back->Release();
    return out;
}

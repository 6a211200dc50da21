/*
 * Gives pixel tests a fixture that makes a device before each test and takes it down afterwards,
 * with a tolerant colour compare beside it. The first test that needs a window makes it and later
 * tests reuse it through a program-wide variable, while the interface and the device are made
 * afresh each time. A test draws through Quad or its own calls on the device, then reads the
 * result with Pixels and checks it with Near.
 */
#pragma once
// A device on the OpenGL back end over a hidden SDL window, with helpers to draw and read back
// pixels, for the tests of the device layer that check pixels. Needs a display (Xvfb).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3DDeviceControl.h"

namespace d3d8test {

using namespace platform::d3d8;

constexpr int kSize = 64;
inline SDL_Window* g_window = nullptr;
// Ignores the handle, so the made-up value 1 that SetUp passes to CreateDevice still leads to the
// shared window.
inline SDL_Window* TestWindow(HWND) { return g_window; }

// The fields must stay in the order kRhwFVF implies: position with rhw, diffuse colour, then one
// texture pair, 28 bytes in all. Quad passes the struct's size as the stride.
struct SRhwVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kRhwFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct SLitVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr DWORD kLitFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

class GLDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves d3d and device null, and gtest still runs TearDown, which is why that
        // tests both pointers.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (!g_window) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
            g_window = SDL_CreateWindow("d3d8 test", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (!g_window) GTEST_SKIP() << SDL_GetError();
        }
        SetWindowResolver(&TestWindow);
        SetBackend(EBackend::GL);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp = Params();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(1),
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp, &device),
                  D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
    void TearDown() override {
        if (device) {
            // Unbinds whatever the test left set before the count is checked. Release must answer
            // 0, so a reference still held on the device fails the test.
            for (DWORD i = 0; i < 8; ++i) device->SetTexture(i, nullptr);
            device->SetStreamSource(0, nullptr, 0);
            device->SetIndices(nullptr, 0);
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) d3d->Release();
        SetBackend(EBackend::Auto);
        SetWindowResolver(nullptr);
        ClearDeviceLossSimulation();
    }
    static D3DPRESENT_PARAMETERS Params() {
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.BackBufferWidth = kSize;
        pp.BackBufferHeight = kSize;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        return pp;
    }

    // The back buffer as 0xRRGGBB words, row 0 at the top.
    std::vector<std::uint32_t> Pixels() {
        IDirect3DSurface8* back = nullptr;
        IDirect3DSurface8* image = nullptr;
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->CreateImageSurface(kSize, kSize, D3DFMT_X8R8G8B8, &image);
        EXPECT_EQ(device->CopyRects(back, nullptr, 0, image, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        image->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        std::vector<std::uint32_t> out(kSize * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                out[y * kSize + x] = static_cast<const std::uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] & 0xFFFFFF;
        image->UnlockRect();
        image->Release();
        back->Release();
        return out;
    }

    void Quad(float x0, float y0, float x1, float y1, D3DCOLOR colour, float z = 0.5f) {
        SRhwVertex v[4] = {{x0, y0, z, 1, colour, 0, 0},
                           {x1, y0, z, 1, colour, 1, 0},
                           {x0, y1, z, 1, colour, 0, 1},
                           {x1, y1, z, 1, colour, 1, 1}};
        device->SetVertexShader(kRhwFVF);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SRhwVertex)), D3D_OK);
    }

    // The bytes go in as one block without regard to Pitch, so they must already be laid out as
    // the locked level is and must not exceed it. The caller owns the returned reference.
    IDirect3DTexture8* Texture(D3DFORMAT format, UINT w, UINT h, const std::vector<std::uint8_t>& bytes) {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(device->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &t), D3D_OK);
        if (!t) return nullptr;
        D3DLOCKED_RECT locked;
        t->LockRect(0, &locked, nullptr, 0);
        std::memcpy(locked.pBits, bytes.data(), bytes.size());
        t->UnlockRect(0);
        return t;
    }

    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

// Compares blue, green and red at shifts 0, 8 and 16 and ignores the top byte. With tolerance 2,
// 0x102030 and 0x102033 differ by 3 in blue and fail. The casts to int keep a negative difference
// from wrapping.
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

}  // namespace d3d8test

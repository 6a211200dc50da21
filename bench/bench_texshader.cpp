// Drawing through the render-state kinds on OpenGL: small textured meshes drawn with
// RenderMesh, switching kind on every draw, against the same draws with one kind, in the same
// run. Reports draws and kind switches per second and the GL programs built after warm-up
// (which should be none). Needs a display (Xvfb; LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "graphics/TexShaderManager.h"
#include "graphics/Texture.h"
#include "platform/d3d8/D3DDeviceControl.h"

namespace {

// Times batches of textured quad draws through the render-state manager and reports rates. Draws
// builds an SScene, warms up each kind in the table, then times rounds of SScene::Draw, with one
// kind or a rotating one and optionally inside a manager batch. The device lives in the global
// graph, so a scene sets it up in Create and takes it down in its destructor, while the hidden
// window outlives the scene and is reused by the next.
constexpr int kSize = 256;
constexpr int kDrawsPerIteration = 200;
// Single-pass kinds of the interface, effects and particles.
const int kSwitchKinds[] = {SHADER_ALPHA_EFFECT_FACTOR, SHADER_ALPHA_SI,   SHADER_TEXT,     SHADER_ALPHA_NORMAL_NOCULL,
                            SHADER_PARTICLE,            SHADER_FACTOR,     SHADER_ONLYTEXTURE, SHADER_ALPHA_EFFECT_LIGHT};

// Stays open between scenes: the benchmark library may call a benchmark function several times
// while it settles the iteration count, and each call makes a new SScene.
SDL_Window* g_window = nullptr;
// Ignores the handle it is given, which is why CreateDevice can be passed a dummy HWND of 1.
SDL_Window* Resolve(HWND) { return g_window; }

struct SScene {
    std::unique_ptr<TexShaderManager> manager;
    std::unique_ptr<Mesh> quad;
    CTexture texture;

    bool Create() {
        if (!g_window) {
            // Without DISPLAY the test stops before SDL is touched, and the run is reported as
            // skipped.
            if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
            g_window = SDL_CreateWindow("bench", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (!g_window) return false;
        }
        platform::d3d8::SetWindowResolver(&Resolve);
        // Draws calls glFinish itself, so the GL backend is forced here instead of being left to
        // Auto.
        platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        SGraphicMode mode{0, kSize, kSize, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 0, 1,
                          D3DPRESENT_INTERVAL_IMMEDIATE, false};
        if (!graph.CreateDevice(mode, reinterpret_cast<HWND>(1))) return false;
        manager = std::make_unique<TexShaderManager>();
        if (!manager->Init(true)) return false;
        graph.CreateTexture(texture, 64, 64, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0);
        if (!texture.m_lpTexture) return false;
        D3DLOCKED_RECT locked;
        texture.m_lpTexture->LockRect(0, &locked, nullptr, 0);
        // The unsigned product wraps modulo 2^32 and scatters the colours, and the OR makes each
        // texel opaque: i = 1 gives 0x9E3779B1, stored as 0xFF3779B1.
        for (int i = 0; i < 64 * 64; ++i) static_cast<std::uint32_t*>(locked.pBits)[i] = (i * 2654435761u) | 0xFF000000u;
        texture.m_lpTexture->UnlockRect(0);
        quad = std::make_unique<Mesh>(4, 1, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 1, 6, 0);
        SMeshVertex v[4];
        std::memset(v, 0, sizeof(v));
        for (int i = 0; i < 4; ++i) {
            // i % 2 picks the x side and i / 2 the y side, so vertices 0 to 3 are (-1,-1), (1,-1),
            // (-1,1) and (1,1); the two triangles below share the edge 1-2.
            v[i].position[0] = static_cast<float>(i % 2) * 2 - 1;
            v[i].position[1] = static_cast<float>(i / 2) * 2 - 1;
            v[i].position[2] = 0.5f;
            v[i].normal[2] = -1;
            v[i].diffuse = 0xC0FFFFFFu;
            v[i].tex0[0] = static_cast<float>(i % 2);
            v[i].tex0[1] = static_cast<float>(i / 2);
        }
        quad->SetVertices(v);
        WORD idx[6] = {0, 1, 2, 2, 1, 3};
        quad->Lock(false, true);
        std::memcpy(quad->m_pIndexData, idx, sizeof(idx));
        quad->Unlock(false, true);
        manager->SetTextureFactor(0xC0FFFFFFu, 3);
        graph.m_lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        return true;
    }
    // One small tile of the target, as a menu element or particle batch is.
    void Draw(int i, int kind) {
        D3DXMATRIX world;
        D3DXMatrixScaling(&world, 0.05f, 0.05f, 1.0f);
        // Tiles fill a 20 by 20 grid. The scaled quad is 0.1 wide, equal to the step, so
        // neighbours touch without overlapping. i = 45 is column 5, row 2, centred at (-0.45,
        // -0.75); i = 400 is back on the first tile.
        world._41 = (i % 20) * 0.1f - 0.95f;
        world._42 = (i / 20 % 20) * 0.1f - 0.95f;
        graph.m_lpDevice->SetTransform(D3DTS_WORLD, &world);
        manager->RenderMesh(SShaderMesh{kind, quad.get(), {&texture, nullptr, nullptr, nullptr, nullptr}});
    }
    ~SScene() {
        // What was created on the device goes before the device itself. This also runs after a
        // Create that stopped halfway.
        manager.reset();
        quad.reset();
        texture.ReleaseTexture();
        graph.Release();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        platform::d3d8::SetWindowResolver(nullptr);
    }
};

void Draws(benchmark::State& state, bool switchKinds, bool batch = false) {
    SScene scene;
    if (!scene.Create()) {
        state.SkipWithError("no display or device");
        return;
    }
    const int kindCount = static_cast<int>(std::size(kSwitchKinds));
    // Neighbouring table entries differ, as do the last and first, so with switching on every draw
    // changes kind.
    auto kindOf = [&](int i) { return switchKinds ? kSwitchKinds[i % kindCount] : SHADER_ALPHA_EFFECT_FACTOR; };
    // Warm-up: every program the loop needs is built here.
    for (int i = 0; i < 2 * kindCount; ++i) scene.Draw(i, kSwitchKinds[i % kindCount]);
    // Waits for the warm-up's queued GL work, which would otherwise be charged to the first timed
    // iteration.
    glFinish();
    const int programsBefore = platform::d3d8::GetDeviceStats(graph.m_lpDevice).iProgramsBuilt;
    // Runs on across iterations, so tiles and kinds continue where the last round stopped.
    int i = 0;
    for (auto _ : state) {
        if (batch) scene.manager->BeginBatch();
        for (int k = 0; k < kDrawsPerIteration; ++k, ++i) scene.Draw(i, kindOf(i));
        if (batch) scene.manager->EndBatch();
        // GL calls may only queue work; finishing inside the timed loop makes the time cover the
        // drawing too.
        glFinish();
    }
    const double draws = static_cast<double>(state.iterations()) * kDrawsPerIteration;
    state.counters["draws_per_s"] = benchmark::Counter(draws, benchmark::Counter::kIsRate);
    state.counters["kind_switches_per_s"] = benchmark::Counter(switchKinds ? draws : 0.0, benchmark::Counter::kIsRate);
    state.counters["programs_built_after_warmup"] =
        platform::d3d8::GetDeviceStats(graph.m_lpDevice).iProgramsBuilt - programsBefore;
}

void BM_RenderMeshOneKind(benchmark::State& state) { Draws(state, false); }
void BM_RenderMeshKindSwitches(benchmark::State& state) { Draws(state, true); }
// One kind between BeginBatch and EndBatch: no restore block between the draws.
void BM_RenderMeshOneKindBatched(benchmark::State& state) { Draws(state, false, true); }

}  // namespace

// Wall-clock time is used because CPU time of this thread would miss waiting in glFinish and work
// done on driver threads.
BENCHMARK(BM_RenderMeshOneKind)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderMeshKindSwitches)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderMeshOneKindBatched)->UseRealTime()->Unit(benchmark::kMillisecond);

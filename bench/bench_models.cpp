// Particles and models. Particle simulation of 10,000 live particles (gravity and damping on)
// through the emitter's linked pool, at rest and at a steady churn of short-lived particles,
// against a plain loop over an array of the same records doing the same arithmetic; and animated gliders drawn one by one through the shared render
// buffers, against the same gliders drawn at rest from their own mesh and against one merged
// draw of the same geometry, all through the device layer on OpenGL (needs a display: Xvfb,
// LIBGL_ALWAYS_SOFTWARE=1).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "resources/ModelManager.h"
#include "resources/ComplexObject.h"
#include "graphics/Graphic.h"
#include "resources/Model.h"
#include "resources/ParticleEmitter.h"
#include "graphics/TexShaderManager.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "tools/lib/SampleModels.h"

namespace {

constexpr int kParticles = 10000;
constexpr float kStep = 1.0f / 60;

SParticleDesc FillDesc() {
    SParticleDesc d = CParticleViewer::DefaultDesc();
    d.iCapacity = kParticles;
    d.fLife = 1e6f;
    d.fSpread = 1.0f;
    d.fRate = kParticles / 0.25f;
    d.bGravity = 1;
    d.fGravity = 9.8f;
    d.bDamping = 1;
    d.fDamping = 1.5f;
    return d;
}

void BM_ParticlesEmitter(benchmark::State& state) {
    GetEffectRandom(EEffectStream::Particles).SetSeed(1);
    CParticleEmitter e;
    e.Init(FillDesc());
    e.Run(0.25f);
    e.GetDesc()->fRate = 0;
    for (auto _ : state) e.Run(kStep);
    state.SetItemsProcessed(state.iterations() * e.GetLiveCount());
    state.counters["live"] = e.GetLiveCount();
}

// The same pool at a steady churn: particles of about half a second emitted as fast as they
// die, so every step frees and takes a few hundred slots scattered over the pool.
void BM_ParticlesChurn(benchmark::State& state) {
    GetEffectRandom(EEffectStream::Particles).SetSeed(1);
    CParticleEmitter e;
    SParticleDesc d = FillDesc();
    d.fLife = 0.5f;
    d.fRate = kParticles / 0.5f;
    e.Init(d);
    for (int i = 0; i < 120; ++i) e.Run(kStep);
    for (auto _ : state) e.Run(kStep);
    state.SetItemsProcessed(state.iterations() * e.GetLiveCount());
    state.counters["live"] = e.GetLiveCount();
}

void BM_ParticlesPlainLoop(benchmark::State& state) {
    std::vector<SParticle> p(kParticles);
    for (int i = 0; i < kParticles; ++i) {
        p[i].vVelocity = D3DXVECTOR3(std::sin(float(i)), std::cos(float(i)), 3);
        p[i].fLife = 1e6f;
    }
    const float lnk = std::log(1.5f);
    for (auto _ : state) {
        float minZ = 1e10f;
        for (SParticle& q : p) {
            q.vVelocity.z -= 9.8f * kStep;
            q.vVelocity *= std::exp(-lnk * kStep);
            q.fLife -= kStep;
            q.vPosition += kStep * q.vVelocity;
            minZ = std::fmin(minZ, q.vPosition.z);
        }
        benchmark::DoNotOptimize(minZ);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

// ---------------------------------------------------------------------------- drawing

constexpr int kSize = 256;
constexpr int kGliders = 40;

SDL_Window* g_window = nullptr;
SDL_Window* Resolve(HWND) { return g_window; }

struct SScene {
    std::unique_ptr<CModelManager> models;
    std::unique_ptr<CComplexObject> glider;
    std::unique_ptr<Mesh> merged;
    bool ok = false;

    bool Create() {
        if (!g_window) {
            if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
            g_window = SDL_CreateWindow("bench", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (!g_window) return false;
        }
        platform::d3d8::SetWindowResolver(&Resolve);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        SGraphicMode mode{0, kSize, kSize, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 0, 1,
                          D3DPRESENT_INTERVAL_IMMEDIATE, false};
        if (!graph.CreateDevice(mode, reinterpret_cast<HWND>(1)) || !CreateTexShaderManager()) return false;
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
        std::unique_ptr<CComplexObject> built = sampledata::BuildSampleModel("MOD_GLIDER_SAMPLE");
        std::string bytes;
        if (!built->SaveToBytes(bytes)) return false;
        glider = std::make_unique<CComplexObject>();
        if (!LoadComplexObjectBytes(*glider, bytes.data(), static_cast<int>(bytes.size()))) return false;
        // Untextured, as the merged draw below: no texture manager runs here, and the measure
        // is the drawing of the geometry.
        glider->PartRecord(0).Textures[0] = SNameID("");
        glider->GetModel(0)->m_iShader = SHADER_ONLYMATERIAL;
        // The same geometry as one mesh: every glider's triangles, side by side.
        Mesh* hull = glider->GetModel(0)->m_Mesh;
        const int nv = hull->m_iVertexCount, ni = hull->m_iIndexCount;
        merged = std::make_unique<Mesh>(nv * kGliders, 1, hull->m_dwFVF, Mesh::kTriangleList, ni * kGliders);
        hull->Lock(true, true);
        merged->Lock(true, true);
        for (int g = 0; g < kGliders; ++g) {
            std::memcpy(merged->m_pVertexData + static_cast<size_t>(g) * nv * hull->m_iStride, hull->m_pVertexData,
                        static_cast<size_t>(nv) * hull->m_iStride);
            for (int i = 0; i < ni; ++i) merged->m_pIndexData[g * ni + i] = static_cast<WORD>((hull->m_pIndexData[i] + g * nv) & 0xFFFF);
        }
        merged->Unlock(true, true);
        hull->Unlock(true, true);
        D3DXMATRIX view, projection, identity;
        // Far enough that a glider covers a few dozen pixels: the frame measures drawing the
        // models, not filling the same pixels forty times over.
        const D3DXVECTOR3 eye(0, -160, 80), at(0, 0, 0), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1, 0.1f, 100);
        D3DXMatrixIdentity(&identity);
        graph.m_lpDevice->SetTransform(D3DTS_VIEW, &view);
        graph.m_lpDevice->SetTransform(D3DTS_PROJECTION, &projection);
        graph.SetWorldMatrix(&identity, true);
        ok = true;
        return true;
    }
};

SScene& Scene() {
    static SScene scene;
    static bool tried = false;
    if (!tried) {
        tried = true;
        scene.Create();
    }
    return scene;
}

// One frame: draw() in a scene, then present. Frames are timed on the wall clock:
// the software rasteriser works on threads of its own.
template <class F>
void Frame(F draw) {
    graph.m_lpDevice->BeginScene();
    draw();
    graph.m_lpDevice->EndScene();
    graph.m_lpDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

// Runs the frames after one untimed frame (programs built, buffers first uploaded: the cold
// start is not what is measured, but its time and programs are reported), and reports draws
// per frame and programs built while timed.
template <class F>
void Frames(benchmark::State& state, F draw) {
    SScene& s = Scene();
    if (!s.ok) {
        state.SkipWithError("no display");
        return;
    }
    int frame = 0;
    // The first frame of the program's first run is the cold one.
    static std::map<std::string, std::pair<double, int>> first;
    const platform::d3d8::SDeviceStats cold = platform::d3d8::GetDeviceStats(graph.m_lpDevice);
    const auto start = std::chrono::steady_clock::now();
    Frame([&] { draw(frame++); });
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const platform::d3d8::SDeviceStats before = platform::d3d8::GetDeviceStats(graph.m_lpDevice);
    const auto& f = first.emplace(typeid(F).name() + std::to_string(state.range(0)), std::make_pair(ms, before.iProgramsBuilt - cold.iProgramsBuilt)).first->second;
    state.counters["first_ms"] = f.first;
    state.counters["first_programs"] = f.second;
    for (auto _ : state) Frame([&] { draw(frame++); });
    const platform::d3d8::SDeviceStats after = platform::d3d8::GetDeviceStats(graph.m_lpDevice);
    state.SetItemsProcessed(state.iterations() * kGliders * state.range(0));
    state.counters["draws"] = static_cast<double>(after.iDrawCalls - before.iDrawCalls) / static_cast<double>(state.iterations());
    state.counters["programs"] = after.iProgramsBuilt - before.iProgramsBuilt;
}

// Every glider at its own weights, changing each frame: each is animated anew and copied into
// the shared render buffers, one draw per glider.
void BM_ModelsSharedBuffers(benchmark::State& state) {
    Frames(state, [&state](int frame) {
        for (int g = 0; g < kGliders * state.range(0); ++g) {
            float w[4] = {std::sin(0.1f * (frame + g)), 0, std::cos(0.1f * (frame + g)), 0};
            Scene().glider->Render(w, -1, 0, false);
        }
    });
}

// The same gliders at rest: one draw each of the static mesh, nothing animated or copied.
// Between the other two: what the draws cost apart from the animation and the copies.
void BM_ModelsStaticDraws(benchmark::State& state) {
    Frames(state, [&state](int) {
        for (int g = 0; g < kGliders * state.range(0); ++g) Scene().glider->Render(nullptr, -1, 0, false);
    });
}

void BM_ModelsMergedDraw(benchmark::State& state) {
    Frames(state, [&state](int) {
        for (int r = 0; r < state.range(0); ++r)
            g_pTexShaderManager->RenderMesh(SShaderMesh{SHADER_ONLYMATERIAL, Scene().merged.get(), {}});
    });
}

}  // namespace

BENCHMARK(BM_ParticlesEmitter);
BENCHMARK(BM_ParticlesChurn);
BENCHMARK(BM_ParticlesPlainLoop);
// The argument is the number of rounds of the 40 gliders in a frame: with 1 the frame's fixed
// cost (present) hides most of the drawing, with 10 the drawing shows.
BENCHMARK(BM_ModelsSharedBuffers)->Unit(benchmark::kMicrosecond)->UseRealTime()->Arg(1)->Arg(10);
BENCHMARK(BM_ModelsStaticDraws)->Unit(benchmark::kMicrosecond)->UseRealTime()->Arg(1)->Arg(10);
BENCHMARK(BM_ModelsMergedDraw)->Unit(benchmark::kMicrosecond)->UseRealTime()->Arg(1)->Arg(10);

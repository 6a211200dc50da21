// The landscape drawn as the race draws it, from velkor-view's default camera at 1024 x 768 on
// the GL back end (llvmpipe under Xvfb): frame time and triangles per second of the terrain
// frame (PreRender, CycleRender, the detail layer and objects, the water), against the same
// visible ground drawn once as one full-detail mesh (every vertex of the visible cells, one
// texture) through the same render-state layer, in the same run. Needs DISPLAY.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "resources/ModelManager.h"
#include "engine/Options.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "game/RegisterInterfaces.h"
#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "graphics/TexShaderManager.h"
#include "world/TerrainSurfaceManager.h"
#include "platform/PathResolver.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "scene/RenderCamera.h"
#include "tools/lib/SampleData.h"
#include "world/Location.h"
#include "scene/ViewUtils.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
SDL_Window* g_Window = nullptr;
// Answers with the one benchmark window for whatever handle it is given. That is why CreateDevice
// can be passed the placeholder handle 1.
SDL_Window* Resolve(HWND) { return g_Window; }

// Holds everything both benchmarks draw with: camera, surfaces, the flat comparison mesh and the
// phase times. Create must succeed before either frame method is used, and ok records whether it
// did.
struct SScene {
    bool ok = false;
    CRenderCamera camera;
    CTerrainSurfaceManager surfaces;
    std::unique_ptr<Mesh> flat;  // the visible cells at full detail
    int flatTriangles = 0;
    std::filesystem::path base;

    // Sets up in order of dependence: data folder, interfaces, device, resources, location,
    // camera, warm-up frames and finally the flat mesh. A failing step returns false and leaves ok
    // false, which makes both benchmarks skip.
    bool Create() {
        if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        g_Window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!g_Window) return false;
        base = std::filesystem::temp_directory_path() / "velkor_bench_terrain";
        std::filesystem::remove_all(base);
        std::string error;
        if (!sampledata::WriteSampleBase(base, &error)) {
            std::fprintf(stderr, "bench_terrain_draw: sample base: %s\n", error.c_str());
            return false;
        }
        // The game reads its data below the current folder, as velkor-view does.
        std::filesystem::current_path(base);
        // The base folder is stored in Windows form with a closing backslash, so a relative name
        // can be appended to it directly.
        const std::string win = platform::ToWinPath(base.string()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", win.c_str());
        RegisterGameInterfaces();
        // The window resolver and the back end are chosen before Direct3DCreate8 is called.
        platform::d3d8::SetWindowResolver(&Resolve);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        // The immediate interval keeps Present from waiting for the display refresh, which would
        // otherwise put a floor under the frame time.
        const SGraphicMode mode{0, kWidth, kHeight, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1,
                                D3DPRESENT_INTERVAL_IMMEDIATE, false};
        if (!graph.CreateDevice(mode, reinterpret_cast<HWND>(1))) return false;
        if (!g_ResourceEngine.GlobalInit(true) || !surfaces.Init(SNameID("Surfaces"))) {
            std::fprintf(stderr, "bench_terrain_draw: no record database\n");
            return false;
        }
        // Handed over before the location is loaded, so the surfaces are in place when the loader
        // runs.
        g_Location.SetSurfaceManager(&surfaces);
        if (!g_Location.LoadLocation("Data\\Locs\\track02.xqp")) {
            std::fprintf(stderr, "bench_terrain_draw: no location\n");
            return false;
        }
        g_Location.PreLoadMap();
        g_Location.Init();
        SetViewFOV(camera, 54.0f);
        const D3DXVECTOR3 eye(1230, 960, 125), at(1230, 1330, 40);
        // at - eye is (0, 370, -85) with a length of about 380, so the camera looks along roughly
        // (0, 0.97, -0.22), slightly downwards.
        D3DXVECTOR3 d = at - eye;
        d /= std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        camera.SetDirection(d);
        camera.SetPosition(eye);
        // Drawing a frame can request textures and models, so each warm-up frame is followed by a
        // wait for both managers. The last frame also leaves behind the list of visible cells that
        // BuildFlat reads.
        for (int i = 0; i < 4; ++i) {
            TerrainFrame();
            g_pTextureManager->WaitLoad();
            g_pModelManager->WaitLoad();
        }
        BuildFlat();
        ok = flat != nullptr;
        return ok;
    }

    // Every vertex of the cells the frame drew, as one mesh with one texture.
    void BuildFlat() {
        std::vector<const MapCell*> cells;
        for (int i = 0; i < g_Location.GetVisibleCount(); ++i) {
            const CLocation::SVisibleCell& v = g_Location.GetVisible(i);
            const MapCellInfo* info = g_Location.GetCellInfo(v.iX, v.iY);
            // A visible cell that is not loaded in its full form is left out of the mesh.
            if (info && info->pFull) cells.push_back(info->pFull);
        }
        // A cell has 65 x 65 = 4225 vertices, since 64 quads need 65 points per side. Indices are
        // 16-bit, so at most 65535 / 4225 = 15 cells fit, and further visible cells are dropped.
        const int perCell = 65 * 65;
        const int count = std::min(static_cast<int>(cells.size()), 65535 / perCell);
        if (count == 0) return;
        // Each of the 64 x 64 quads takes two triangles, or 6 indices, which makes 24,576 indices
        // per cell.
        flat = std::make_unique<Mesh>(count * perCell, 1, terrain::kFVFLod, Mesh::kTriangleList, count * 64 * 64 * 6, D3DUSAGE_WRITEONLY);
        flat->Lock(true, true);
        auto* v = reinterpret_cast<terrain::SVertexLod*>(flat->m_pVertexData);
        WORD* idx = flat->m_pIndexData;
        int ni = 0;
        for (int c = 0; c < count; ++c) {
            const MapCell& cell = *cells[c];
            for (int r = 0; r < 65; ++r)
                for (int k = 0; k < 65; ++k) {
                    const SMapVertex& m = cell.At(r, k);
                    float nx, ny, nz;
                    UnpackNormal(m.uNormal, nx, ny, nz);
                    // Positions are already in world space at 10 units per step: column 5 of cell
                    // 2 lies at x = 10 * (128 + 5) = 1330. Column 64 coincides with column 0 of
                    // the next cell, so neighbours meet without a gap. The OR forces full opacity,
                    // and half a texture per step repeats the texture every two quads.
                    v[c * perCell + r * 65 + k] = terrain::SVertexLod{10.0f * (64 * cell.iX + k), 10.0f * (64 * cell.iY + r), m.fHeight,
                                                                      nx, ny, nz, m.uColor | 0xFF000000u, k * 0.5f, r * 0.5f};
                }
            for (int r = 0; r < 64; ++r)
                for (int k = 0; k < 64; ++k) {
                    // a is the quad's first corner, a + 1 the next column, and a + 65 and a + 66
                    // the same two columns one row on. In the first cell, row 1 and column 2 give
                    // a = 67 and the triangles 67, 68, 133 and 67, 133, 132.
                    const WORD a = static_cast<WORD>(c * perCell + r * 65 + k);
                    const WORD quad[6] = {a, static_cast<WORD>(a + 1), static_cast<WORD>(a + 66), a, static_cast<WORD>(a + 66),
                                          static_cast<WORD>(a + 65)};
                    for (WORD q : quad) idx[ni++] = q;
                }
        }
        flat->Unlock(true, true);
        flatTriangles = ni / 3;
    }

    // Shared start of both kinds of frame, so each pays the same cost for clearing, camera and
    // view set-up. The location gets its view here, before any of its render calls.
    void Begin() {
        IDirect3DDevice8* d = graph.m_lpDevice;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF7FA7CFu, 1.0f, 0);
        d->BeginScene();
        camera.Apply(true);
        g_Location.SetView(camera);
    }
    void End() {
        graph.m_lpDevice->EndScene();
        graph.m_lpDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // Milliseconds summed over frames for PreRender, CycleRender, details and water, in that
    // order. The benchmark clears them and later divides by its iterations.
    double phases[4] = {0, 0, 0, 0};
    // Draws one terrain frame and returns its triangle count. The clock is read between the calls,
    // so Begin and End count towards the frame time but not towards any phase. The four phases
    // therefore add up to less than the whole frame.
    int TerrainFrame() {
        using clock = std::chrono::steady_clock;
        Begin();
        auto t0 = clock::now();
        g_Location.PreRender();
        auto t1 = clock::now();
        g_Location.CycleRender();
        auto t2 = clock::now();
        g_Location.RenderDetails();
        g_Location.RenderDetailObjects();
        auto t3 = clock::now();
        g_Location.CycleRenderWater();
        auto t4 = clock::now();
        End();
        const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
        phases[0] += ms(t0, t1), phases[1] += ms(t1, t2), phases[2] += ms(t2, t3), phases[3] += ms(t3, t4);
        return g_Location.GetStats().iTriangles;
    }
    void FlatFrame() {
        Begin();
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // The mesh vertices are in world coordinates already, so no further transform may be
        // applied.
        graph.SetWorldMatrix(&identity, true);
        graph.m_lpDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        SNameID grass("TEX_TERRAIN_GRASS");
        CTexture* t = g_pTextureManager->GetTexture(grass);
        // Only the first of the five texture slots is filled, which keeps this to one mesh with
        // one texture.
        g_pTexShaderManager->RenderMesh(SShaderMesh{SHADER_MAP_NEAR_1, flat.get(), {t, nullptr, nullptr, nullptr, nullptr}});
        End();
    }
};

// Create is tried once, and its outcome holds for the whole process: after a failure every call
// returns null. The object is not deleted, so its destructor does not run at exit.
SScene* Scene() {
    static SScene* scene = [] {
        auto* s = new SScene();
        s->Create();
        return s;
    }();
    return scene->ok ? scene : nullptr;
}

void BM_TerrainFrame(benchmark::State& state) {
    SScene* s = Scene();
    if (!s) {
        state.SkipWithError("no display or no sample base");
        return;
    }
    long long triangles = 0;
    // The warm-up frames have already added to these sums, and the library may call this function
    // several times while it settles on an iteration count.
    for (double& p : s->phases) p = 0;
    for (auto _ : state) triangles += s->TerrainFrame();
    const double n = static_cast<double>(state.iterations());
    // A rate over the measured time, while "tris/frame" below is a plain average. Together they
    // tell a slower frame from one that simply draws more.
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    state.counters["tris/frame"] = static_cast<double>(triangles) / n;
    state.counters["prerender_ms"] = s->phases[0] / n;
    state.counters["cyclerender_ms"] = s->phases[1] / n;
    state.counters["details_ms"] = s->phases[2] / n;
    state.counters["water_ms"] = s->phases[3] / n;
}
// Wall-clock time is used because rendering work can run on threads other than the one that issues
// the calls, and that would be missing from this thread's CPU time.
BENCHMARK(BM_TerrainFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_FullDetailMeshBaseline(benchmark::State& state) {
    SScene* s = Scene();
    if (!s) {
        state.SkipWithError("no display or no sample base");
        return;
    }
    for (auto _ : state) s->FlatFrame();
    // The flat mesh draws the same number of triangles each frame, so the total is that number
    // times the iterations. With the full 15 cells it is 15 * 8192 = 122,880 per frame.
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(s->flatTriangles) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["tris/frame"] = s->flatTriangles;
}
BENCHMARK(BM_FullDetailMeshBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

// The race frame's post chain at 1024 x 768 against the same passes in plain GL, in the same
// run: the renderer with the scene reduced to its clear (so the frame is the chain: with the
// motion blur the copy of T1 into the picture and three blur layers over it, else the composite
// (a copy at this size); the bloom, a 5-tap filter into 128 x 128 and four pairs of 5-tap blurs added over the
// picture), beside one GL 4.5 context doing those
// passes with its own programs, textures and framebuffers. Both wait for the GL work at the end
// of every frame. Arguments: 1 bloom, 2 motion blur, 3 both (BM_PostChain: 7 with the heat haze
// on too, nothing queued for it: as the race runs). Needs a display (Xvfb;
// LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe).
//
// BM_RaceFrame: the sample race itself in the game's window at 1024 x 768, 8 opponents, the
// player on its driver: 600 frames from one second after the go (the same state each time: one
// seed, the start run undrawn) with the post effects off and with bloom, motion blur and heat
// haze on.
// First the real frame time (no waits; its ratio to 16.7 ms; busy_*: per frame, the layer's calls
// that may make llvmpipe finish its queued draws, by kind, the present among them, and their ms;
// work_ms: the frame less those calls, the main thread's own part), then the same frames again with
// a wait for the GL work at each pass end only (terrain, objects, effect queue, post chain,
// cockpit, present: ms and draws per frame), and the cockpit's routines drawn once more after
// each frame, split (radar, dials with their models, standings with markers and target frame,
// messages); then the same frames a third time with the terrain pass split once more (the
// frame's start up to the camera, the clear, the horizon limit, the sky, the cells, the detail
// layer: terrain_begin_ms, terrain_clear_ms, terrain_limit_ms, terrain_sky_ms, terrain_cells_ms,
// terrain_details_ms; terrain_split_ms the pass with those waits in it; with effects on, the post
// chain's steps in the same frames: chain_copy_ms, chain_blur_ms, chain_gliders_ms,
// chain_heat_ms, chain_composite_ms, chain_bloom_ms, chain_bloomsum_ms). Each wait flushes
// llvmpipe's bins, so the pass's own time comes from the frames without them. With effects off
// the same frames a fourth time with waits only inside the sky over the ground, at each of its
// layers' ends (sky_horizon_ms, sky_band_ms, sky_clouds1_ms, sky_sprites_ms, sky_clouds2_ms and
// their _draws; the sky's time before is waited for first). Then, on a window
// of its own, the cockpit's pieces (every quad and glyph of each frame at its place and size) as
// plain-GL textured quads, one draw per texture run (cockpit_ratio: cockpit
// ms over those; cockpit_held_ratio and cockpit_single_ratio: the whole cockpit drawn once more
// each split frame without waits inside, as the race draws it and with every piece its own
// draw); and the terrain's floor: every 60th pass-split frame the ground the terrain pass drew (the visible cells' meshes at their levels, each triangle once) is kept with its
// camera, and those views are drawn again on a window of its own in plain GL, each as one
// pre-built mesh with one texture in one pass, into a target of the game's kind (RGBA8, depth
// with stencil, the back buffer's samples: game_samples, floor_samples), all three cleared each
// frame (terrain_ratio: terrain ms over that; terrain_cells_ratio: the cells' bucket over it).
// objects_per_terrain: the objects pass's time over the terrain pass's, in the same split frames.
// between_ms (and between_draws): in those frames, from one frame's end to the next one's start,
// the race's step and the frame's preparation: the cells, the objects' visibility and the
// water's reflection, its GL work included (a reflection draws a whole sky of its own).
// low_*: the same frames, split alike (passes, terrain parts, the sky's layers as low_sky_*, the
// chain's scaling as low_chain_*), at the lowest detail the options screen offers (overall level 0
// applied through its record: VisibleRadius 128, TextureQuality 4, ScreenAA 0, Reflection 0, no
// post effects); low_per_off: low_frame_ms over off_frame_ms, in the same run. off_cpu_ms,
// on_cpu_ms, low_cpu_ms: the process's CPU (all threads) a real frame; low_cpu_per_off.
// Run it alone: --benchmark_filter=BM_RaceFrame; VELKOR_RACE_EFFECTS=on (or off, low, or a list
// such as "off,low") runs only those frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BenchStage.h"
#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "engine/BasePath.h"
#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/Random.h"
#include "game/MWorld.h"
#include "game/RaceHooks.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "game/XqMain.h"
#include "objects/Mech.h"
#include "objects/World.h"
#include "platform/MessageBox.h"
#include "platform/WinIni.h"
#include "platform/WinTime.h"
#include "platform/WinWindow.h"
#include "presentation/Cockpit.h"
#include "engine/OptionsManager.h"
#include "presentation/RaceView.h"
#include "presentation/Renderer.h"
#include "screens/Options.h"
#include "scene/EffectRenderManager.h"
#include "tools/lib/SampleRenderer.h"
#include "world/Environment.h"
#include "world/Location.h"

namespace fs = std::filesystem;

namespace {

using namespace benchstage;
constexpr int kW = kWidth, kH = kHeight, kBloom = 128;
fs::path RaceFolder() { return Folder("race-frame"); }

// A scene of its clear colour seen from the glider, moving fast enough for all three layers.
class ClearView : public IRaceView {
public:
    void UpdateCamera() override {}
    int GetCameraMode() override { return 0; }
    D3DCOLOR GetClearColour() override { return 0xFF8090A0u; }
    void RenderEnv() override {}
    void RenderTerrain() override {}
    void RenderDetails() override {}
    void RenderObjects() override {}
    void RenderDetailObjects() override {}
    void RenderWater() override {}
    void RenderWeather() override {}
    void FogOff() override {}
    int GetMechCount() override { return 1; }
    bool HasGlider(int) override { return false; }
    bool GetDrawFlag(int) override { return false; }
    void SetDrawFlag(int, bool) override {}
    void DrawGlider(int) override {}
    bool GetPlayerMotion(D3DXVECTOR3& v, D3DXVECTOR3& axis) override {
        v = D3DXVECTOR3(0, 300, 0);
        axis = D3DXVECTOR3(0, 1, 0);
        return true;
    }
};

void BM_PostChain(benchmark::State& state) {
    const int effects = static_cast<int>(state.range(0));
    CGameScene scene;
    if (!scene.Create("race-frame", [](const fs::path& data) { return sampledata::WriteSampleRenderer(data); }))
        return state.SkipWithError("no display, device or sample textures");
    g_OptionsManager.SetIniPath((RaceFolder() / "cfg.ini").string().c_str());
    g_OptionsManager.SetInt("Bloom", effects & 1 ? 1 : 0, "CONFIG");
    g_OptionsManager.SetInt("MotionBlur", effects & 2 ? 1 : 0, "CONFIG");
    // Heat on with nothing queued, as in most race frames.
    g_OptionsManager.SetInt("HeatEffect", effects & 4 ? 1 : 0, "CONFIG");
    g_OptionsManager.SetInt("ScreenAA", 4, "CONFIG");
    for (const char* key : {"MotionBlurMultiplier", "MotionBlurMaxPixels", "MotionMinSpeed"}) g_OptionsManager.SetInt(key, 0, "CONFIG");
    auto manager = std::make_unique<CEffectRenderManager>();
    CRenderer renderer;
    renderer.SetEffectManager(manager.get());
    renderer.Init();
    // The haze's texture in before timing: without it the haze pass returns at once.
    SNameID marevo("TEX_FX_MAREVO");
    scene.Textures()->GetTexture(marevo);
    scene.Textures()->WaitLoad();
    ClearView view;
    renderer.SetRaceView(&view);
    auto frame = [&] {
        graph.BeginScene();
        renderer.Render();
        graph.EndScene();
        platform::d3d8::FinishDeviceWork(graph.m_lpDevice);
    };
    // Two frames before timing: programs are built and the mask is uploaded once, not per frame.
    frame();
    frame();
    platform::d3d8::ResetDeviceStats(graph.m_lpDevice);
    int draws = 0;
    SCallgrindLoop counted("BM_PostChain", effects);
    for (auto _ : state) {
        frame();
        draws = graph.m_iFrameDraws;
        graph.NextFrame();
    }
    counted.End();
    const platform::d3d8::SDeviceStats stats = platform::d3d8::GetDeviceStats(graph.m_lpDevice);
    renderer.SetEffectManager(nullptr);
    manager.reset();
    state.counters["draws/frame"] = draws;
    state.counters["read-backs"] = stats.iReadBacks;
    state.counters["uploads"] = stats.iUploads;
}
BENCHMARK(BM_PostChain)->Arg(1)->Arg(2)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- plain GL: the same passes ------------------------------------------------------------------
const char* kQuadVertex = R"(#version 450 core
uniform vec4 uRect;  // x0, y0, x1, y1 in clip space
out vec2 vTex;
void main() {
    vec2 c = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vTex = c;
    gl_Position = vec4(mix(uRect.xy, uRect.zw, c), 0.0, 1.0);
}
)";
// Copy, composite and the blur layers: the texture times a factor, weighted by the mask.
const char* kLayerFragment = R"(#version 450 core
in vec2 vTex;
layout(binding = 0) uniform sampler2D uScene;
layout(binding = 1) uniform sampler2D uMask;
uniform float uLevel;
uniform int uMasked;
out vec4 outColour;
void main() {
    vec4 c = texture(uScene, vTex);
    outColour = vec4(c.rgb, uMasked != 0 ? uLevel * texture(uMask, vTex).a : 1.0);
}
)";
// The bloom filter and the blurs: five taps along a step.
const char* kTapFragment = R"(#version 450 core
in vec2 vTex;
layout(binding = 0) uniform sampler2D uSource;
uniform vec2 uStep;
uniform int uFilter;
out vec4 outColour;
void main() {
    vec4 s = 0.1 * texture(uSource, vTex - 2.0 * uStep) + 0.2 * texture(uSource, vTex - uStep) + 0.4 * texture(uSource, vTex) +
             0.2 * texture(uSource, vTex + uStep) + 0.1 * texture(uSource, vTex + 2.0 * uStep);
    outColour = uFilter != 0 ? clamp(2.0 * (s - 0.5), 0.0, 1.0) : s;
}
)";

// A same-size copy between two targets, as the game's device copies them.
void Blit(const STarget& from, const STarget& to) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to.fbo);
    glBlitFramebuffer(0, 0, from.w, from.h, 0, 0, to.w, to.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, to.fbo);
}

void BM_PostChainPlainGL(benchmark::State& state) {
    const int effects = static_cast<int>(state.range(0));
    CPlainGL gl;
    if (!gl.Create()) return state.SkipWithError("no display or GL 4.5 context");
    const GLuint layer = Program(kQuadVertex, kLayerFragment), taps = Program(kQuadVertex, kTapFragment);
    const GLint layerRect = glGetUniformLocation(layer, "uRect"), level = glGetUniformLocation(layer, "uLevel");
    const GLint masked = glGetUniformLocation(layer, "uMasked");
    const GLint tapRect = glGetUniformLocation(taps, "uRect"), step = glGetUniformLocation(taps, "uStep");
    const GLint filter = glGetUniformLocation(taps, "uFilter");
    GLuint vao = 0, mask = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    STarget t1, b1, b2, back;
    t1.Make(kW, kH);
    b1.Make(kBloom, kBloom);
    b2.Make(kBloom, kBloom);
    back.Make(kW, kH);
    std::vector<std::uint32_t> texels(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            texels[static_cast<std::size_t>(y) * 256 + x] = static_cast<std::uint32_t>(sampledata::BlurMaskAlpha((x + 0.5f) / 256, (y + 0.5f) / 256)) << 24 | 0xFFFFFFu;
    glGenTextures(1, &mask);
    glBindTexture(GL_TEXTURE_2D, mask);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 256, 256);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 256, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    auto quad = [&](GLint rect, float x0, float y0, float x1, float y1) {
        glUniform4f(rect, x0, y0, x1, y1);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    auto frame = [&] {
        // The scene: its clear.
        t1.Bind();
        glClearColor(0.5f, 0.56f, 0.63f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The blur: T1 copied into the picture and the layers laid over it, each a larger copy.
        // Without it the picture is composed from T1 itself.
        if (effects & 2) {
            Blit(t1, back);
            back.Bind();
            glUseProgram(layer);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, t1.texture);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, mask);
            glEnable(GL_BLEND);
            glUniform1i(masked, 1);
            for (int a = 0; a < 3; ++a) {
                const float grow = 0.004f * static_cast<float>(a + 1);
                glUniform1f(level, 0.5f - 0.15f * static_cast<float>(a));
                quad(layerRect, -1 - grow, -1 - grow, 1 + grow, 1 + grow);
            }
            glDisable(GL_BLEND);
        }
        // The composite into the picture: a copy of the same size, writing every pixel (no
        // colour clear before it); the blur has already written it.
        back.Bind();
        if (!(effects & 2)) Blit(t1, back);
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(layer);
        glUniform1i(masked, 0);
        if (effects & 1) {
            glUseProgram(taps);
            b1.Bind();
            glBindTexture(GL_TEXTURE_2D, t1.texture);
            glUniform1i(filter, 1);
            glUniform2f(step, 1.0f / kW, 1.0f / kH);
            quad(tapRect, -1, -1, 1, 1);
            glUniform1i(filter, 0);
            for (int i = 0; i < 4; ++i) {
                b2.Bind();
                glBindTexture(GL_TEXTURE_2D, b1.texture);
                glUniform2f(step, 1.0f / kBloom, 0.0f);
                quad(tapRect, -1, -1, 1, 1);
                b1.Bind();
                glBindTexture(GL_TEXTURE_2D, b2.texture);
                glUniform2f(step, 0.0f, 1.0f / kBloom);
                quad(tapRect, -1, -1, 1, 1);
            }
            back.Bind();
            glUseProgram(layer);
            glBindTexture(GL_TEXTURE_2D, b1.texture);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            quad(layerRect, -1, -1, 1, 1);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDisable(GL_BLEND);
        }
        glFinish();
    };
    // Warmed as the chain is: llvmpipe builds its variants outside the counted frames.
    frame();
    frame();
    SCallgrindLoop counted("BM_PostChainPlainGL", effects);
    for (auto _ : state) frame();
    counted.End();
    for (STarget* t : {&t1, &b1, &b2, &back}) t->Free();
    glDeleteTextures(1, &mask);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(layer);
    glDeleteProgram(taps);
}
BENCHMARK(BM_PostChainPlainGL)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();


// ---- the sample race in the game's window ----------------------------------------------------
constexpr int kRaceFrames = 600, kWarmFrames = 60;
using RaceClock = Clock;

// ---- the terrain's floor: the visible ground as one mesh, one texture, one pass ----------------
struct SGroundView {
    float viewProjection[16];
    std::vector<float> vertices;  // x, y, z, u, v per vertex, three per triangle
};

// The ground the last terrain pass drew: the visible cells' meshes at the levels they were drawn
// at, every layer's triangles, a triangle that several layers draw kept once.
SGroundView CaptureGround() {
    SGroundView out;
    const STerrainView& view = g_Location.GetView();
    std::memcpy(out.viewProjection, &view.viewProjection, sizeof(out.viewProjection));
    std::set<std::array<float, 9>> seen;
    auto add = [&](const SMapMeshSlot* slot, bool textured) {
        if (!slot || !slot->mesh.pVertexData || !slot->mesh.pIndexData) return;
        const int stride = slot->mesh.iStride;
        const bool blend = stride == static_cast<int>(sizeof(terrain::SVertexBlend));
        auto at = [&](int i, float* xyzuv) {
            const BYTE* v = slot->mesh.pVertexData + static_cast<std::ptrdiff_t>(i) * stride;
            std::memcpy(xyzuv, v, 3 * sizeof(float));
            if (textured) std::memcpy(xyzuv + 3, v + (blend ? offsetof(terrain::SVertexBlend, u) : offsetof(terrain::SVertexLod, u)), 2 * sizeof(float));
            else xyzuv[3] = xyzuv[0] * 0.05f, xyzuv[4] = xyzuv[1] * 0.05f;
        };
        for (int li = 0; li < terrain::kMaxLayers; ++li) {
            const SMapLayer& layer = slot->aLayers[li];
            if (layer.iSurface == terrain::kLayerEnd) break;
            for (int t = 0; t + 2 < layer.iIndexCount; t += 3) {
                float c[3][5];
                std::array<float, 9> key{};
                bool inside = true;
                for (int k = 0; k < 3; ++k) {
                    const int i = slot->mesh.pIndexData[layer.iFirstIndex + t + k];
                    if (i >= slot->iVertexCount) inside = false;
                    else at(i, c[k]);
                }
                if (!inside) continue;
                std::array<std::array<float, 3>, 3> corners{};
                for (int k = 0; k < 3; ++k) corners[k] = {c[k][0], c[k][1], c[k][2]};
                std::sort(corners.begin(), corners.end());
                for (int k = 0; k < 3; ++k)
                    for (int j = 0; j < 3; ++j) key[3 * k + j] = corners[k][j];
                if (!seen.insert(key).second) continue;
                for (int k = 0; k < 3; ++k) out.vertices.insert(out.vertices.end(), c[k], c[k] + 5);
            }
        }
    };
    for (int i = 0; i < g_Location.GetVisibleCount(); ++i) {
        const CLocation::SVisibleCell& v = g_Location.GetVisible(i);
        const MapCellInfo* info = g_Location.GetCellInfo(v.iX, v.iY);
        if (!info) continue;
        if (info->iState == kCellStateCoarse) {
            if (info->pCoarse) add(info->pCoarse->pMesh, false);
            continue;
        }
        if (!info->pFull) continue;
        for (const MapQuad& q : info->pFull->aQuads)
            if (q.bVisible && q.iLevel >= 1 && q.iLevel <= 3) add(q.pMesh[q.iLevel - 1], true);
    }
    return out;
}

// A target of the game's back buffer's kind: RGBA8 colour and depth with stencil, both with
// the back buffer's sample count (0: single-sampled); the samples GL gave it.
struct SGameKindTarget {
    GLuint fbo = 0, colour = 0, depth = 0;
    int samples = 0;
    void Make(int requested) {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        if (requested > 0) {
            glGenRenderbuffers(1, &colour);
            glBindRenderbuffer(GL_RENDERBUFFER, colour);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, requested, GL_RGBA8, kW, kH);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, requested, GL_DEPTH24_STENCIL8, kW, kH);
        } else {
            glGenTextures(1, &colour);
            glBindTexture(GL_TEXTURE_2D, colour);
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kW, kH);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kW, kH);
        }
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        GLint got = 0;
        glGetIntegerv(GL_SAMPLES, &got);
        samples = got;
        multisampled = requested > 0;
    }
    void Free() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        if (multisampled) glDeleteRenderbuffers(1, &colour);
        else glDeleteTextures(1, &colour);
        glDeleteRenderbuffers(1, &depth);
    }
    bool multisampled = false;
};

// The sample count of the game's back buffer (0: single-sampled).
int BackBufferSamples() {
    IDirect3DSurface8* back = nullptr;
    if (!graph.m_lpDevice || FAILED(graph.m_lpDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return 0;
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    back->Release();
    return static_cast<int>(desc.MultiSampleType);
}

// Plain GL on its own window: each kept view's ground as one pre-built vertex buffer, drawn
// with one mip-mapped texture in one pass into a target of the game's kind (colour, depth and
// stencil cleared as the frame clears them), the views in turn, a wait at each frame's end;
// ms per frame, triangles per view, the pixels a view's ground covers (each view drawn once
// more alone, its samples counted) and the target's sample count.
double PlainGroundMs(const std::vector<SGroundView>& views, int frames, int backSamples, double* triangles, double* pixels,
                     int* samples) {
    CPlainGL gl;
    if (views.empty() || !gl.Create(true)) return 0.0;
    SGameKindTarget target;
    target.Make(backSamples);
    *samples = target.samples;
    // The views' matrices take row vectors with depth 0..1: uploaded as they are they read as
    // their transpose, which takes column vectors.
    const char* vs = "#version 450 core\nlayout(location = 0) in vec3 aPosition;\nlayout(location = 1) in vec2 aTex;\n"
                     "uniform mat4 uViewProjection;\nout vec2 vTex;\n"
                     "void main() { gl_Position = uViewProjection * vec4(aPosition, 1.0); vTex = aTex; }\n";
    const char* fs = "#version 450 core\nin vec2 vTex;\nlayout(binding = 0) uniform sampler2D uSampler;\nout vec4 outColour;\n"
                     "void main() { outColour = texture(uSampler, vTex); }\n";
    GLuint program = Program(vs, fs);
    const GLint matrix = glGetUniformLocation(program, "uViewProjection");
    std::vector<GLuint> vaos(views.size()), vbos(views.size());
    glGenVertexArrays(static_cast<GLsizei>(views.size()), vaos.data());
    glGenBuffers(static_cast<GLsizei>(views.size()), vbos.data());
    double sum = 0.0;
    for (std::size_t i = 0; i < views.size(); ++i) {
        glBindVertexArray(vaos[i]);
        glBindBuffer(GL_ARRAY_BUFFER, vbos[i]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(views[i].vertices.size() * sizeof(float)), views[i].vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
        sum += static_cast<double>(views[i].vertices.size() / 15);
    }
    *triangles = sum / static_cast<double>(views.size());
    // A ground-like texture: 256 x 256 of speckled greys, mip-mapped.
    std::vector<std::uint32_t> texels(256 * 256);
    std::uint32_t seed = 1;
    for (std::uint32_t& t : texels) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t g = 96 + (seed >> 26);
        t = 0xFF000000u | g << 16 | (g + 16) << 8 | g;
    }
    GLuint texture = Texture(256, 256, texels.data(), 9);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glViewport(0, 0, kW, kH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClearColor(0.5f, 0.56f, 0.63f, 1.0f);
    glClearStencil(0);
    glUseProgram(program);
    constexpr GLbitfield kClear = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    // The pixels each view's ground covers (that the floor draws what the pass drew).
    GLuint query = 0;
    glGenQueries(1, &query);
    double covered = 0.0;
    for (std::size_t i = 0; i < views.size(); ++i) {
        glClear(kClear);
        glUniformMatrix4fv(matrix, 1, GL_FALSE, views[i].viewProjection);
        glBindVertexArray(vaos[i]);
        glBeginQuery(GL_SAMPLES_PASSED, query);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(views[i].vertices.size() / 5));
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
        covered += samples;
    }
    glDeleteQueries(1, &query);
    *pixels = covered / static_cast<double>(views.size());
    glFinish();
    const auto t0 = RaceClock::now();
    for (int f = 0; f < frames; ++f) {
        const std::size_t i = static_cast<std::size_t>(f) % views.size();
        glClear(kClear);
        glUniformMatrix4fv(matrix, 1, GL_FALSE, views[i].viewProjection);
        glBindVertexArray(vaos[i]);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(views[i].vertices.size() / 5));
        glFinish();
    }
    const double ms = Ms(RaceClock::now() - t0) / frames;
    target.Free();
    glDeleteTextures(1, &texture);
    glDeleteBuffers(static_cast<GLsizei>(vbos.size()), vbos.data());
    glDeleteVertexArrays(static_cast<GLsizei>(vaos.size()), vaos.data());
    glDeleteProgram(program);
    return ms;
}

// The game's view with a mark after the camera, the clear, the horizon limit, the sky, the
// terrain's cells and the detail layer: the terrain pass split in six for the split frames. The frame's start (effect
// queue, options, target, camera) and the clear have buckets of their own, so the sky's bucket
// holds only the sky's draws.
class CSplitView : public IRaceView {
public:
    enum { kBegin, kClear, kLimit, kSky, kCells, kDetails, kParts };
    CSplitView(IRaceView* inner, std::function<void(int)> mark) : m_pInner(inner), m_Mark(std::move(mark)) {}
    void UpdateCamera() override {
        m_pInner->UpdateCamera();
        m_Mark(kBegin);
    }
    int GetCameraMode() override { return m_pInner->GetCameraMode(); }
    D3DCOLOR GetClearColour() override { return m_pInner->GetClearColour(); }
    void RenderEnv() override {
        m_Mark(kClear);
        m_pInner->RenderEnv();
        m_Mark(kSky);
    }
    // Drawn after the ground, the sky's time still counts as the sky's; the horizon limit before
    // the ground has its own bucket.
    bool DrawsSkyOverGround() override { return m_pInner->DrawsSkyOverGround(); }
    void RenderHorizonLimit() override {
        m_Mark(kClear);
        m_pInner->RenderHorizonLimit();
        m_Mark(kLimit);
    }
    void RenderSkyOverGround() override {
        m_pInner->RenderSkyOverGround();
        m_Mark(kSky);
    }
    void RenderTerrain() override {
        m_pInner->RenderTerrain();
        m_Mark(kCells);
    }
    void RenderDetails() override {
        m_pInner->RenderDetails();
        m_Mark(kDetails);
    }
    void RenderObjects() override { m_pInner->RenderObjects(); }
    void RenderDetailObjects() override { m_pInner->RenderDetailObjects(); }
    void RenderWater() override { m_pInner->RenderWater(); }
    void RenderWeather() override { m_pInner->RenderWeather(); }
    void FogOff() override { m_pInner->FogOff(); }
    int GetMechCount() override { return m_pInner->GetMechCount(); }
    bool HasGlider(int mech) override { return m_pInner->HasGlider(mech); }
    bool GetDrawFlag(int mech) override { return m_pInner->GetDrawFlag(mech); }
    void SetDrawFlag(int mech, bool draw) override { m_pInner->SetDrawFlag(mech, draw); }
    void DrawGlider(int mech) override { m_pInner->DrawGlider(mech); }
    bool GetPlayerMotion(D3DXVECTOR3& velocity, D3DXVECTOR3& axis) override { return m_pInner->GetPlayerMotion(velocity, axis); }
    bool IsReplay() override { return m_pInner->IsReplay(); }
    void RunCamera(float dt) override { m_pInner->RunCamera(dt); }
    void PrepareFrame() override { m_pInner->PrepareFrame(); }

private:
    IRaceView* m_pInner;
    std::function<void(int)> m_Mark;
};

// The game's view with the sky over the ground bracketed, so that the sky's layer marks count
// there only (the water's reflection draws a sky of its own before the frame's passes).
class CSkySplitView : public CSplitView {
public:
    CSkySplitView(IRaceView* inner, std::function<void(bool)> inSky) : CSplitView(inner, [](int) {}), m_InSky(std::move(inSky)) {}
    void RenderSkyOverGround() override {
        m_InSky(true);
        CSplitView::RenderSkyOverGround();
        m_InSky(false);
    }

private:
    std::function<void(bool)> m_InSky;
};

// The process's CPU time in ms, every thread's (llvmpipe's rasterisers among them): on a loaded
// machine a frame's CPU moves less than its wall time.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Moves the game's clock by exactly one frame at each frame's end; with split timing on, waits
// for the GL work at the renderer's pass ends (and inside the terrain pass, through a
// CSplitView) and times the cockpit's routines after the frame.
class CRaceBenchApp : public CXqApp {
public:
    static constexpr int kPasses = 6;  // terrain, objects, effects, post, cockpit, present
    static constexpr int kParts = 4;   // radar, dials, standings and markers, messages
    static constexpr int kTerrainParts = CSplitView::kParts;
    void OnRaceFrameEnd() override {
        clock.counter += clock.frequency / 60;
        if (!split || !drawn) return;
        drawn = false;
        IDirect3DDevice8* d = graph.m_lpDevice;
        platform::d3d8::FinishDeviceWork(d);
        Add(CRenderer::kPassCount - 1);
        if (captureGround && splitFrames % 60 == 1) ground.push_back(CaptureGround());
        auto* cp = dynamic_cast<CCockpit*>(GetCockpit());
        if (!cp || !cp->GetGraphic()) {
            ArmBetween();
            return;
        }
        graph.BeginScene();
        cp->FillInfo();
        CScreenBatch& batch = GetScreenBatch();
        pieces.emplace_back();
        batch.m_pRecord = &pieces.back();
        auto part = [&](int k, auto draw) {
            platform::d3d8::FinishDeviceWork(d);
            const int draws0 = platform::d3d8::GetDeviceStats(d).iDrawCalls;
            const auto t0 = RaceClock::now();
            {
                CScreenBatchScope scope;
                draw();
            }
            platform::d3d8::FinishDeviceWork(d);
            partMs[k] += Ms(RaceClock::now() - t0);
            partDraws[k] += platform::d3d8::GetDeviceStats(d).iDrawCalls - draws0;
        };
        part(0, [&] { cp->DrawRacingMap(); });
        part(1, [&] {
            cp->DrawRacingSpeed();
            cp->DrawRacingHP();
        });
        part(2, [&] {
            cp->DrawRacingCursor();
            cp->DrawRacingTarget();
            cp->DrawRacingTablo();
            cp->DrawCockpitBonus();
        });
        part(3, [&] { cp->DrawRacingMessages(); });
        batch.m_pRecord = nullptr;
        // The whole cockpit twice more without waits inside: held as the race draws it, then
        // with every piece its own draw (the interface without the batch), for the batch's gain.
        auto whole = [&](bool hold, double& ms, long& draws) {
            batch.SetHold(hold);
            platform::d3d8::FinishDeviceWork(d);
            const int draws0 = platform::d3d8::GetDeviceStats(d).iDrawCalls;
            const auto t0 = RaceClock::now();
            {
                CScreenBatchScope scope;
                cp->DrawRacingMap();
                cp->DrawRacingSpeed();
                cp->DrawRacingHP();
                cp->DrawRacingCursor();
                cp->DrawRacingTarget();
                cp->DrawRacingTablo();
                cp->DrawCockpitBonus();
                cp->DrawRacingMessages();
            }
            platform::d3d8::FinishDeviceWork(d);
            ms += Ms(RaceClock::now() - t0);
            draws += platform::d3d8::GetDeviceStats(d).iDrawCalls - draws0;
            batch.SetHold(true);
        };
        whole(true, heldMs, heldDraws);
        whole(false, singleMs, singleDraws);
        graph.EndScene();
        ++partFrames;
        ArmBetween();
    }
    // From one split frame's end (its GL work done) to the next one's first pass mark: the
    // race's step and the frame's preparation (cells, objects' visibility, the water's
    // reflection with its GL work).
    void ArmBetween() {
        platform::d3d8::FinishDeviceWork(graph.m_lpDevice);
        betweenStart = RaceClock::now();
        betweenStartDraws = platform::d3d8::GetDeviceStats(graph.m_lpDevice).iDrawCalls;
        betweenArmed = true;
    }
    void Mark(int pass) {
        platform::d3d8::FinishDeviceWork(graph.m_lpDevice);
        if (pass == CRenderer::kPassBegin) {
            drawn = true;
            last = RaceClock::now();
            if (betweenArmed) {
                betweenMs += Ms(last - betweenStart);
                betweenDraws += platform::d3d8::GetDeviceStats(graph.m_lpDevice).iDrawCalls - betweenStartDraws;
                ++betweenFrames;
                betweenArmed = false;
            }
            lastDraws = platform::d3d8::GetDeviceStats(graph.m_lpDevice).iDrawCalls;
            subLast = last;
            subLastDraws = lastDraws;
            ++splitFrames;
            return;
        }
        Add(pass - 1);
        // The post chain's steps count from the effects pass's end.
        subLast = last;
        subLastDraws = lastDraws;
    }
    // The device's work since the previous sub-mark, waited for, into one bucket.
    void Lap(double& ms, long& drawCount) {
        platform::d3d8::FinishDeviceWork(graph.m_lpDevice);
        const auto now = RaceClock::now();
        const int draws = platform::d3d8::GetDeviceStats(graph.m_lpDevice).iDrawCalls;
        ms += Ms(now - subLast);
        drawCount += draws - subLastDraws;
        subLast = now;
        subLastDraws = draws;
    }
    // The post chain's steps (CRenderer::EChainStep), each from the previous mark.
    void MarkChain(int step) {
        if (!drawn || step < 0 || step >= CRenderer::kChainSteps) return;
        Lap(chainMs[step], chainDraws[step]);
    }
    void MarkTerrain(int part) {
        if (!drawn) return;
        Lap(terrainMs[part], terrainDraws[part]);
    }
    // The sky's layers (CEnvironment::ESkyLayer), each from the previous mark, the sky's start
    // waited for first.
    void SkyBracket(bool start) {
        inSky = start;
        if (!start) return;
        platform::d3d8::FinishDeviceWork(graph.m_lpDevice);
        subLast = RaceClock::now();
        subLastDraws = platform::d3d8::GetDeviceStats(graph.m_lpDevice).iDrawCalls;
        ++skyFrames;
    }
    void MarkSky(int layer) {
        if (!inSky || layer < 0 || layer >= CEnvironment::kSkyLayers) return;
        Lap(skyMs[layer], skyDraws[layer]);
    }
    void Add(int k) {
        const auto now = RaceClock::now();
        const int draws = platform::d3d8::GetDeviceStats(graph.m_lpDevice).iDrawCalls;
        passMs[k] += Ms(now - last);
        passDraws[k] += draws - lastDraws;
        last = now;
        lastDraws = draws;
    }
    void ClearSplit() {
        for (int k = 0; k < kPasses; ++k) passMs[k] = 0, passDraws[k] = 0;
        for (int k = 0; k < kParts; ++k) partMs[k] = 0, partDraws[k] = 0;
        for (int k = 0; k < kTerrainParts; ++k) terrainMs[k] = 0, terrainDraws[k] = 0;
        for (int k = 0; k < CRenderer::kChainSteps; ++k) chainMs[k] = 0, chainDraws[k] = 0;
        for (int k = 0; k < CEnvironment::kSkyLayers; ++k) skyMs[k] = 0, skyDraws[k] = 0;
        skyFrames = 0, inSky = false;
        heldMs = singleMs = 0, heldDraws = singleDraws = 0;
        splitFrames = partFrames = 0;
        betweenMs = 0, betweenDraws = betweenFrames = 0, betweenArmed = false;
    }
    platform::FakeClock clock;
    // The cockpit's pieces (quads and glyphs) of each split frame, for the plain-GL floor.
    std::vector<std::vector<SScreenPiece>> pieces;
    bool split = false, drawn = false, captureGround = false;
    std::vector<SGroundView> ground;
    RaceClock::time_point last, subLast;
    int lastDraws = 0, subLastDraws = 0;
    double passMs[kPasses] = {}, partMs[kParts] = {}, terrainMs[kTerrainParts] = {}, heldMs = 0, singleMs = 0;
    long heldDraws = 0, singleDraws = 0;
    long passDraws[kPasses] = {}, partDraws[kParts] = {}, terrainDraws[kTerrainParts] = {};
    long splitFrames = 0, partFrames = 0;
    RaceClock::time_point betweenStart;
    int betweenStartDraws = 0;
    double skyMs[CEnvironment::kSkyLayers] = {};
    double chainMs[CRenderer::kChainSteps] = {};
    long chainDraws[CRenderer::kChainSteps] = {};
    long skyDraws[CEnvironment::kSkyLayers] = {}, skyFrames = 0;
    bool inSky = false;
    bool betweenArmed = false;
    double betweenMs = 0;
    long betweenDraws = 0, betweenFrames = 0;
};

// The race of seed 1 prepared afresh, every model in, then run undrawn through its start to
// one second after the go (the same state each time), then 60 drawn frames to warm up.
bool PrepareRace(CRaceBenchApp& app) {
    CTournament* setup = GetTournament();
    if (!setup || !app.m_pRaceWorld) return false;
    setup->m_iCurrentProfile = -1;
    setup->m_iRaceMode = 1;
    setup->m_CurrentTrack = MakeNameID("TRACK_02");
    setup->m_CurrentConfig = MakeNameID("CFG_SCOUT");
    setup->m_iQuickOpponents = 8;
    setup->m_iQuickLaps = 3;
    setup->AddMap(setup->m_CurrentTrack);
    app.m_iState = XQ_STATE_QUICK_RACE;
    GetRandom()->SetSeed(1);
    app.PrepareGame();
    CWorld* world = g_XqEngine.m_pWorld;
    if (!world || !world->GetPlayerMech() || !world->GetPlayerGlider()) return false;
    if (g_pModelManager) {
        for (int i = 0; i < g_pModelManager->GetSlotCount(); ++i) g_pModelManager->LoadResource(i, false);
        g_pModelManager->WaitLoad();
    }
    if (IUnitAI* driver = world->GetPlayerMech()->GetDriver()) driver->On();
    app.m_bDrawFrames = false;
    app.Render(true);
    for (int i = 0; i < 3000 && !(app.m_pRaceWorld->m_iStage == CMWorld::kStageRace && app.m_pRaceWorld->m_fStageTime > 1.0f); ++i)
        app.Render(false);
    app.m_bDrawFrames = true;
    for (int i = 0; i < kWarmFrames; ++i) app.Render(false);
    if (g_pModelManager) g_pModelManager->WaitLoad();
    if (g_pTextureManager) g_pTextureManager->WaitLoad();
    return app.m_pRaceWorld->m_iStage == CMWorld::kStageRace;
}

// VELKOR_RACE_EFFECT_KEYS (say "HeatEffect") names the only effects the "on" frames switch on.
void SetEffects(bool on) {
    const char* const keys = std::getenv("VELKOR_RACE_EFFECT_KEYS");
    for (const char* key : {"Bloom", "MotionBlur", "HeatEffect"})
        g_OptionsManager.SetInt(key, on && (!keys || std::strstr(keys, key)) ? 1 : 0, "CONFIG");
}

// Plain GL on its own window: each frame the pieces one cockpit frame drew (the frames taken in
// turn), at their places and sizes, one draw per run of one texture, with a wait at the frame's
// end; ms per frame.
double PlainPiecesMs(const std::vector<std::vector<SScreenPiece>>& frames, int count) {
    CPlainGL gl;
    if (frames.empty() || !gl.Create(true)) return 0.0;
    CPlainQuads plain;
    plain.Create(512, 1024);
    const auto t0 = RaceClock::now();
    for (int f = 0; f < count; ++f) {
        plain.DrawPieces(frames[static_cast<std::size_t>(f) % frames.size()]);
        glFinish();
    }
    return Ms(RaceClock::now() - t0) / count;
}

void BM_RaceFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) return state.SkipWithError("no display");
    const fs::path base = fs::absolute(RaceFolder() / "race");
    std::string error;
    if (!sampledata::WriteSampleBase(base, &error)) return state.SkipWithError(error.c_str());
    fs::create_directories(base / "home");
    setenv("VELKOR_DOCUMENTS_DIR", (base / "home").c_str(), 1);
    setenv("VELKOR_SHARED_DOCUMENTS_DIR", (base / "home").c_str(), 1);
    setenv("VELKOR_PROGRAMS_DIR", (base / "home").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "null", 0);
    platform::d3d8::SetWindowResolver(nullptr);
    auto app = std::make_unique<CRaceBenchApp>();
    app->clock.frequency = 60000000;
    platform::SetClock(&app->clock);
    g_FrameTimer = CFrameTimer();
    platform::SetHeadlessWindows(false);
    platform::SetMessageBoxHook([](const char*, const char*, UINT) { return IDOK; });
    fs::current_path(base);
    const std::string winBase = platform::ToWinPath(base.string()) + "\\";
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", winBase.c_str());
    g_Log.SetFolder(winBase.c_str());
    const std::string ini = MakeBasePath(kConfigFile);
    SetPrivateProfileOverride(ini.c_str(), "CONFIG", "ScreenWidth", "1024");
    SetPrivateProfileOverride(ini.c_str(), "CONFIG", "ScreenHeight", "768");
    SetPrivateProfileOverride(ini.c_str(), "CONFIG", "ScreenAA", "4");
    SetPrivateProfileOverride(ini.c_str(), "CONFIG", "Reflection", "1");
    g_pApp = app.get();
    char noCommandLine[1] = {0};
    int backSamples = 0;
    bool ok = app->Init(GetModuleHandleA(nullptr), nullptr, noCommandLine, SW_SHOW, 0, XQ_CAPTION) && app->m_pRenderer;
    if (ok) {
        if (g_pSoundManager) g_pSoundManager->SetVolumeMng(0.0f);
        if (g_pMusicMng) g_pMusicMng->SetVolume(0.0f);
        app->m_bDrawFrames = true;
        backSamples = BackBufferSamples();
    }
    CRaceBenchApp& a = *app;
    // VELKOR_RACE_EFFECTS=on (or off, low, or a list: "off,low") runs only the frames with the post
// effects on (or off, or the lowest detail).
    const char* const only = std::getenv("VELKOR_RACE_EFFECTS");
    // The lowest detail's frames apply the options screen's record at overall level 0 (as a
    // player applies it) and the sample's own record again after them.
    SOptions saved;
    bool lowApplied = false;
    for (auto _ : state) {
        for (int mode = 0; ok && mode < 3; ++mode) {
            static const char* const kModes[3] = {"off", "on", "low"};
            if (only && !std::strstr(only, kModes[mode])) continue;
            const bool on = mode == 1, low = mode == 2;
            const std::string tag = std::string(kModes[mode]) + "_";
            if (low) {
                saved.Get(0);
                SOptions lowest = saved;
                lowest.video.bUseDetail = false;
                lowest.video.iOverall = 0;
                lowest.Set(1);
                lowApplied = true;
            }
            SetEffects(on);
            // The real frame: no waits but the present's own.
            if (!(ok = PrepareRace(a))) break;
            const platform::d3d8::SDeviceStats busy0 = platform::d3d8::GetDeviceStats(graph.m_lpDevice);
            const double cpu0 = ProcessCpuMs();
            auto t0 = RaceClock::now();
            for (int i = 0; i < kRaceFrames; ++i) a.Render(false);
            const double frameMs = Ms(RaceClock::now() - t0) / kRaceFrames;
            const double cpuMs = (ProcessCpuMs() - cpu0) / kRaceFrames;
            const platform::d3d8::SDeviceStats busy1 = platform::d3d8::GetDeviceStats(graph.m_lpDevice);
            a.CloseGame();
            state.counters[tag + "frame_ms"] = frameMs;
            state.counters[tag + "cpu_ms"] = cpuMs;
            state.counters[tag + "per_16.7ms"] = frameMs / (1000.0 / 60.0);
            // The calls that may make llvmpipe finish its queued draws inside the frame.
            static const char* const kBusy[platform::d3d8::kBusyKinds] = {
                "texture_uploads", "buffer_uploads", "target_copies", "read_backs", "finishes", "sampled_targets", "presents"};
            double busyMs = 0.0;
            for (int k = 0; k < platform::d3d8::kBusyKinds; ++k) {
                state.counters[tag + "busy_" + kBusy[k]] =
                    static_cast<double>(busy1.iBusyCalls[k] - busy0.iBusyCalls[k]) / kRaceFrames;
                state.counters[tag + "busy_" + kBusy[k] + "_ms"] = (busy1.fBusyMs[k] - busy0.fBusyMs[k]) / kRaceFrames;
                busyMs += (busy1.fBusyMs[k] - busy0.fBusyMs[k]) / kRaceFrames;
            }
            // The main thread's own part of the frame: everything outside the calls that wait.
            state.counters[tag + "work_ms"] = frameMs - busyMs;
            // The same frames split at the passes only: each wait flushes the rasteriser's
            // bins, so a pass's time comes from frames with no waits inside it.
            if (!(ok = PrepareRace(a))) break;
            a.ClearSplit();
            a.m_pRenderer->m_PassHook = [&a](int pass) { a.Mark(pass); };
            a.split = true;
            a.captureGround = mode == 0;
            for (int i = 0; i < kRaceFrames; ++i) a.Render(false);
            a.split = false;
            a.captureGround = false;
            a.CloseGame();
            static const char* const passes[CRaceBenchApp::kPasses] = {"terrain", "objects", "effects", "post", "cockpit", "present"};
            const double n = static_cast<double>(std::max(a.splitFrames, 1L));
            for (int k = 0; k < CRaceBenchApp::kPasses; ++k) {
                state.counters[tag + passes[k] + "_ms"] = a.passMs[k] / n;
                state.counters[tag + passes[k] + "_draws"] = static_cast<double>(a.passDraws[k]) / n;
            }
            // The track's objects against the ground they stand on, in the same frames.
            state.counters[tag + "objects_per_terrain"] = a.passMs[0] > 0.0 ? a.passMs[1] / a.passMs[0] : 0.0;
            const double nb = static_cast<double>(std::max(a.betweenFrames, 1L));
            state.counters[tag + "between_ms"] = a.betweenMs / nb;
            state.counters[tag + "between_draws"] = static_cast<double>(a.betweenDraws) / nb;
            double partMs[CRaceBenchApp::kParts] = {};
            long partDraws[CRaceBenchApp::kParts] = {};
            const long partFrames = a.partFrames;
            std::copy(a.partMs, a.partMs + CRaceBenchApp::kParts, partMs);
            std::copy(a.partDraws, a.partDraws + CRaceBenchApp::kParts, partDraws);
            const double heldMs = a.heldMs, singleMs = a.singleMs;
            const long heldDraws = a.heldDraws, singleDraws = a.singleDraws;
            // The terrain pass split once more, in frames of their own: terrain_split_ms is the
            // whole pass with those waits inside it.
            if (!(ok = PrepareRace(a))) break;
            a.ClearSplit();
            IRaceView* gameView = a.m_pRenderer->GetRaceView();
            CSplitView splitView(gameView, [&a](int part) { a.MarkTerrain(part); });
            if (gameView) a.m_pRenderer->SetRaceView(&splitView);
            a.m_pRenderer->m_ChainHook = [&a](int step) { a.MarkChain(step); };
            a.split = true;
            for (int i = 0; i < kRaceFrames; ++i) a.Render(false);
            a.split = false;
            if (gameView) a.m_pRenderer->SetRaceView(gameView);
            a.m_pRenderer->m_PassHook = nullptr;
            a.m_pRenderer->m_ChainHook = nullptr;
            a.CloseGame();
            const double ts = static_cast<double>(std::max(a.splitFrames, 1L));
            state.counters[tag + "terrain_split_ms"] = a.passMs[0] / ts;
            static const char* const terrainParts[CRaceBenchApp::kTerrainParts] = {"begin", "clear", "limit", "sky", "cells", "details"};
            for (int k = 0; k < CRaceBenchApp::kTerrainParts; ++k) {
                state.counters[tag + "terrain_" + terrainParts[k] + "_ms"] = a.terrainMs[k] / ts;
                state.counters[tag + "terrain_" + terrainParts[k] + "_draws"] = static_cast<double>(a.terrainDraws[k]) / ts;
            }
            if (on || low) {
                // The lowest detail's chain is the scaling of its smaller scene.
                static const char* const steps[CRenderer::kChainSteps] = {"copy", "blur", "gliders", "heat", "composite", "bloom", "bloomsum"};
                const std::string chain = low ? "low_chain_" : "chain_";
                for (int k = 0; k < CRenderer::kChainSteps; ++k) {
                    state.counters[chain + steps[k] + "_ms"] = a.chainMs[k] / ts;
                    state.counters[chain + steps[k] + "_draws"] = static_cast<double>(a.chainDraws[k]) / ts;
                }
            }
            // The track's objects against the ground they stand on, in the same frames.
            state.counters[tag + "objects_per_terrain"] = a.passMs[0] > 0.0 ? a.passMs[1] / a.passMs[0] : 0.0;
            if (mode == 0) {
                static const char* const parts[CRaceBenchApp::kParts] = {"radar", "dials", "standings", "messages"};
                const double m = static_cast<double>(std::max(partFrames, 1L));
                double ms = 0.0, draws = 0.0;
                for (int k = 0; k < CRaceBenchApp::kParts; ++k) {
                    state.counters[std::string("cockpit_") + parts[k] + "_ms"] = partMs[k] / m;
                    state.counters[std::string("cockpit_") + parts[k] + "_draws"] = static_cast<double>(partDraws[k]) / m;
                    ms += partMs[k] / m;
                    draws += static_cast<double>(partDraws[k]) / m;
                }
                state.counters["cockpit_ms"] = ms;
                state.counters["cockpit_draws"] = draws;
                state.counters["cockpit_held_ms"] = heldMs / m;
                state.counters["cockpit_held_draws"] = static_cast<double>(heldDraws) / m;
                state.counters["cockpit_single_ms"] = singleMs / m;
                state.counters["cockpit_single_draws"] = static_cast<double>(singleDraws) / m;
            }
            // The sky over the ground by layer, in frames of their own with waits only inside the
            // sky (effects off): sky_<layer>_ms and _draws.
            if (!on) {
                if (!(ok = PrepareRace(a))) break;
                a.ClearSplit();
                CSkySplitView skyView(gameView, [&a](bool start) { a.SkyBracket(start); });
                if (gameView) a.m_pRenderer->SetRaceView(&skyView);
                g_Environment.m_LayerHook = [&a](int layer) { a.MarkSky(layer); };
                for (int i = 0; i < kRaceFrames; ++i) a.Render(false);
                g_Environment.m_LayerHook = nullptr;
                if (gameView) a.m_pRenderer->SetRaceView(gameView);
                a.CloseGame();
                static const char* const layers[CEnvironment::kSkyLayers] = {"horizon", "band", "clouds1", "sprites", "clouds2"};
                const double k = static_cast<double>(std::max(a.skyFrames, 1L));
                const std::string sky = low ? "low_sky_" : "sky_";
                for (int l = 0; l < CEnvironment::kSkyLayers; ++l) {
                    state.counters[sky + layers[l] + "_ms"] = a.skyMs[l] / k;
                    state.counters[sky + layers[l] + "_draws"] = static_cast<double>(a.skyDraws[l]) / k;
                }
            }
            if (low) {
                // The lowest frame beside the effects-off frame at the sample's own settings.
                if (state.counters.count("off_frame_ms")) {
                    state.counters["low_per_off"] = state.counters["low_frame_ms"] / state.counters["off_frame_ms"];
                    state.counters["low_cpu_per_off"] = state.counters["low_cpu_ms"] / state.counters["off_cpu_ms"];
                }
            }
        }
    }
    // Back to the sample's settings, a race that failed to prepare at the lowest included: the
    // record applied after the lowest one.
    if (lowApplied) {
        SOptions back;
        back.Get(0);
        back.video = saved.video;
        back.video.bUseDetail = true;
        back.Set(1);
    }
    if (!ok) state.SkipWithError("the race was not prepared in a window");
    const std::vector<SGroundView> ground = std::move(a.ground);
    const std::vector<std::vector<SScreenPiece>> pieces = std::move(a.pieces);
    ClearPrivateProfileOverrides();
    app->Done();
    if (app->m_hWnd && IsWindow(app->m_hWnd)) DestroyWindow(app->m_hWnd);
    app.reset();
    g_pApp = nullptr;
    platform::SetClock(nullptr);
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(base, ec);
    // The baseline: the cockpit's pieces as plain-GL quads, in the same run.
    if (ok && state.counters.count("cockpit_draws") && !pieces.empty()) {
        double count = 0.0;
        for (const auto& frame : pieces) count += static_cast<double>(frame.size());
        state.counters["cockpit_pieces"] = count / static_cast<double>(pieces.size());
        const double plain = PlainPiecesMs(pieces, kRaceFrames);
        state.counters["plain_quads_ms"] = plain;
        state.counters["cockpit_ratio"] = plain > 0.0 ? state.counters["cockpit_ms"] / plain : 0.0;
        state.counters["cockpit_held_ratio"] = plain > 0.0 ? state.counters["cockpit_held_ms"] / plain : 0.0;
        state.counters["cockpit_single_ratio"] = plain > 0.0 ? state.counters["cockpit_single_ms"] / plain : 0.0;
    }
    // The terrain's floor: the same ground in plain GL, in the same run.
    if (ok && state.counters.count("off_terrain_ms")) {
        double triangles = 0.0, pixels = 0.0;
        int floorSamples = 0;
        const double floor = PlainGroundMs(ground, kRaceFrames, backSamples, &triangles, &pixels, &floorSamples);
        state.counters["game_samples"] = backSamples;
        state.counters["floor_samples"] = floorSamples;
        state.counters["ground_pixels"] = pixels;
        state.counters["ground_views"] = static_cast<double>(ground.size());
        state.counters["ground_triangles"] = triangles;
        state.counters["plain_ground_ms"] = floor;
        state.counters["terrain_ratio"] = floor > 0.0 ? state.counters["off_terrain_ms"] / floor : 0.0;
        // The cells' bucket comes from the terrain-split frames, whose waits it holds.
        state.counters["terrain_cells_ratio"] = floor > 0.0 ? state.counters["off_terrain_cells_ms"] / floor : 0.0;
    }
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

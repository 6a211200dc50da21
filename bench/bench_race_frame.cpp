// The race frame's post chain at 1024 x 768 against the same passes in plain GL, in the same
// run: the renderer with the scene reduced to its clear (so the frame is the chain: the copy
// into T2, three motion blur layers, the composite and the bloom, a 5-tap filter into 128 x 128
// and four pairs of 5-tap blurs added over the picture), beside one GL 4.5 context doing those
// passes with its own programs, textures and framebuffers. Both wait for the GL work at the end
// of every frame. Arguments: 1 bloom, 2 motion blur, 3 both. Needs a display (Xvfb;
// LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/DataBaseBIN.h"
#include "engine/OptionsManager.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/PathResolver.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/RaceView.h"
#include "presentation/Renderer.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "scene/EffectRenderManager.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleRenderer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 1024, kH = 768, kBloom = 128;
SDL_Window* g_window = nullptr;
SDL_Window* Resolve(HWND) { return g_window; }

bool EnsureWindow() {
    if (g_window) return true;
    if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    g_window = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    return g_window != nullptr;
}

fs::path Folder() {
    static const fs::path dir = fs::temp_directory_path() / ("velkor-bench-race-frame-" + std::to_string(getpid()));
    return dir;
}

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

struct SScene {
    std::unique_ptr<CModelManager> models;
    std::unique_ptr<CTextureManager> textures;
    std::unique_ptr<sampledata::CBaseFolderScope> base;
    CDataBaseBIN db;
    IDataBase* savedDB = nullptr;
    bool Create() {
        platform::d3d8::SetWindowResolver(&Resolve);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        SGraphicMode mode{0, kW, kH, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_IMMEDIATE, false};
        if (!graph.CreateDevice(mode, reinterpret_cast<HWND>(1)) || !CreateTexShaderManager()) return false;
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
        const fs::path data = Folder() / "data";
        if (!sampledata::WriteDataFolders(data) || !sampledata::WriteEmptyDatabase(data) || !sampledata::WriteSampleRenderer(data))
            return false;
        base = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(data.string()) + "\\");
        savedDB = g_pDataBase;
        if (!db.OpenDB("Data\\VelkorDB.dat", true, false)) return false;
        g_pDataBase = &db;
        textures = std::make_unique<CTextureManager>();
        if (!textures->Init("Textures")) return false;
        g_pTextureManager = textures.get();
        g_OptionsManager.SetIniPath((Folder() / "cfg.ini").string().c_str());
        return true;
    }
    ~SScene() {
        g_pTextureManager = nullptr;
        textures.reset();
        g_pDataBase = savedDB;
        db.CloseDB();
        base.reset();
        g_pModelManager = nullptr;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        graph.Release();
    }
};

void BM_PostChain(benchmark::State& state) {
    if (!EnsureWindow()) return state.SkipWithError("no display");
    const int effects = static_cast<int>(state.range(0));
    SScene scene;
    if (!scene.Create()) return state.SkipWithError("no device or sample textures");
    g_OptionsManager.SetInt("Bloom", effects & 1 ? 1 : 0, "CONFIG");
    g_OptionsManager.SetInt("MotionBlur", effects & 2 ? 1 : 0, "CONFIG");
    g_OptionsManager.SetInt("HeatEffect", 0, "CONFIG");
    g_OptionsManager.SetInt("ScreenAA", 4, "CONFIG");
    for (const char* key : {"MotionBlurMultiplier", "MotionBlurMaxPixels", "MotionMinSpeed"}) g_OptionsManager.SetInt(key, 0, "CONFIG");
    auto manager = std::make_unique<CEffectRenderManager>();
    CRenderer renderer;
    renderer.SetEffectManager(manager.get());
    renderer.Init();
    scene.textures->WaitLoad();
    ClearView view;
    renderer.SetRaceView(&view);
    // One frame before timing: programs are built and the mask is uploaded once, not per frame.
    graph.BeginScene();
    renderer.Render();
    graph.EndScene();
    platform::d3d8::FinishDeviceWork(graph.m_lpDevice);
    platform::d3d8::ResetDeviceStats(graph.m_lpDevice);
    int draws = 0;
    for (auto _ : state) {
        graph.BeginScene();
        renderer.Render();
        graph.EndScene();
        platform::d3d8::FinishDeviceWork(graph.m_lpDevice);
        draws = graph.m_iFrameDraws;
        graph.NextFrame();
    }
    const platform::d3d8::SDeviceStats stats = platform::d3d8::GetDeviceStats(graph.m_lpDevice);
    renderer.SetEffectManager(nullptr);
    manager.reset();
    state.counters["draws/frame"] = draws;
    state.counters["read-backs"] = stats.iReadBacks;
    state.counters["uploads"] = stats.iUploads;
}
BENCHMARK(BM_PostChain)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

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

GLuint Program(const char* vs, const char* fs) {
    auto shader = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint p = glCreateProgram();
    glAttachShader(p, shader(GL_VERTEX_SHADER, vs));
    glAttachShader(p, shader(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(p);
    return p;
}

struct STarget {
    GLuint texture = 0, fbo = 0;
    int w = 0, h = 0;
    void Make(int width, int height) {
        w = width, h = height;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    void Bind() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, w, h);
    }
    void Free() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
    }
};

void BM_PostChainPlainGL(benchmark::State& state) {
    if (!EnsureWindow()) return state.SkipWithError("no display");
    const int effects = static_cast<int>(state.range(0));
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(g_window);
    if (!context) return state.SkipWithError("no GL 4.5 context");
    SDL_GL_MakeCurrent(g_window, context);
    const GLuint layer = Program(kQuadVertex, kLayerFragment), taps = Program(kQuadVertex, kTapFragment);
    const GLint layerRect = glGetUniformLocation(layer, "uRect"), level = glGetUniformLocation(layer, "uLevel");
    const GLint masked = glGetUniformLocation(layer, "uMasked");
    const GLint tapRect = glGetUniformLocation(taps, "uRect"), step = glGetUniformLocation(taps, "uStep");
    const GLint filter = glGetUniformLocation(taps, "uFilter");
    GLuint vao = 0, mask = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    STarget t1, t2, b1, b2, back;
    t1.Make(kW, kH);
    t2.Make(kW, kH);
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
    for (auto _ : state) {
        // The scene: its clear.
        t1.Bind();
        glClearColor(0.5f, 0.56f, 0.63f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The copy into T2 and the blur layers, each a larger copy laid over it.
        t2.Bind();
        glUseProgram(layer);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, t1.texture);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, mask);
        glUniform1i(masked, 0);
        quad(layerRect, -1, -1, 1, 1);
        if (effects & 2) {
            glEnable(GL_BLEND);
            glUniform1i(masked, 1);
            for (int a = 0; a < 3; ++a) {
                const float grow = 0.004f * static_cast<float>(a + 1);
                glUniform1f(level, 0.5f - 0.15f * static_cast<float>(a));
                quad(layerRect, -1 - grow, -1 - grow, 1 + grow, 1 + grow);
            }
            glDisable(GL_BLEND);
        }
        // The composite into the picture.
        back.Bind();
        glClear(GL_COLOR_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, t2.texture);
        glUniform1i(masked, 0);
        quad(layerRect, -1, -1, 1, 1);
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
    }
    for (STarget* t : {&t1, &t2, &b1, &b2, &back}) t->Free();
    glDeleteTextures(1, &mask);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(layer);
    glDeleteProgram(taps);
    SDL_GL_DeleteContext(context);
}
BENCHMARK(BM_PostChainPlainGL)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

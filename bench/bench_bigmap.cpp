// The radar's big map at 1024 x 768 (a 1003 x 747 view of a 1024 x 1024 map image, 16 x 16
// tiles): a frame at zoom 0.5 and 1 in ms and draws (one textured quad per tile in view), beside
// plain-GL textured quads covering the view, in 16 x 16 draws and in one draw (a composed
// image). At zoom 1 the image fills the view, as the plain quads do; at zoom 0.5 it fills a
// quarter of it. And tiles brought into view per second while panning (a texture made per
// tile) beside a raw read and compressed upload of the same tiles into one texture. Needs a
// display (Xvfb; LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/Radar.h"
#include "resources/ModelManager.h"
#include "tools/lib/RadarMap.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 1024, kH = 768, kMapW = 1003, kMapH = 747;
SDL_Window* g_window = nullptr;
SDL_Window* Resolve(HWND) { return g_window; }

bool EnsureWindow() {
    if (g_window) return true;
    if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    g_window = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    return g_window != nullptr;
}

fs::path Folder() {
    static const fs::path dir = fs::temp_directory_path() / ("velkor-bench-bigmap-" + std::to_string(getpid()));
    return dir;
}

// A 1024 x 1024 map (16 x 16 tiles) of a pattern that changes every 8 pixels.
std::string MapFile() {
    const fs::path path = Folder() / "bench.xqm";
    if (!fs::exists(path)) {
        fs::create_directories(Folder());
        std::vector<std::uint32_t> argb(1024 * 1024);
        for (int i = 0; i < 1024 * 1024; ++i) argb[static_cast<std::size_t>(i)] = 0xFF000000u | ((i >> 3) * 2654435761u >> 8);
        const auto bytes = sampledata::BuildRadarMap(1024, 1024, argb);
        std::FILE* f = std::fopen(path.string().c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path.string();
}

struct SDevice {
    std::unique_ptr<CModelManager> models;
    bool Create() {
        platform::d3d8::SetWindowResolver(&Resolve);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        SGraphicMode mode{0, kW, kH, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_IMMEDIATE, false};
        if (!graph.CreateDevice(mode, reinterpret_cast<HWND>(1)) || !CreateTexShaderManager()) return false;
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
        return true;
    }
    ~SDevice() {
        g_pModelManager = nullptr;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        graph.Release();
    }
};

// Per frame: the view's tiles placed and drawn (after a first frame that made them).
void BM_BigMapFrame(benchmark::State& state) {
    if (!EnsureWindow()) return state.SkipWithError("no display");
    SDevice device;
    if (!device.Create()) return state.SkipWithError("no device");
    CRadar radar;
    radar.Init();
    radar.LoadMap(MapFile().c_str());
    radar.InitBigMap(kMapW, kMapH);
    radar.m_fBigMapZoom = static_cast<float>(state.range(0)) / 100.0f;
    const D3DXVECTOR3 centre(5120, 5120, 0);
    radar.SetBMVector(centre);
    int draws = 0;
    for (auto _ : state) {
        graph.BeginScene();
        radar.SetBMVector(centre);
        radar.RenderBigMap(2, 2, 0.9f);
        graph.EndScene();
        draws = graph.m_iFrameDraws;
        graph.NextFrame();
        glFinish();
    }
    state.counters["draws/frame"] = draws;
    state.counters["tiles"] = radar.GetBigMapTileCount();
    radar.DoneBigMap();
    radar.InvalidateResources();
}
// The argument is the zoom in hundredths.
BENCHMARK(BM_BigMapFrame)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- plain GL: the same area in N textured quads, one draw each --------------------------------
const char* kVertex = R"(#version 450 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTex;
uniform vec4 uRect;
out vec2 vTex;
void main() { gl_Position = vec4(uRect.xy + aPosition * uRect.zw, 0.0, 1.0); vTex = aTex; }
)";
const char* kFragment = R"(#version 450 core
in vec2 vTex;
layout(binding = 0) uniform sampler2D uSampler;
out vec4 outColour;
void main() { outColour = texture(uSampler, vTex); }
)";

void BM_PlainQuads(benchmark::State& state) {
    if (!EnsureWindow()) return state.SkipWithError("no display");
    const int side = static_cast<int>(state.range(0));  // side x side quads over the map's area
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(g_window);
    if (!context) return state.SkipWithError("no GL 4.5 context");
    SDL_GL_MakeCurrent(g_window, context);
    auto shader = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint program = glCreateProgram();
    glAttachShader(program, shader(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program, shader(GL_FRAGMENT_SHADER, kFragment));
    glLinkProgram(program);
    const GLint rect = glGetUniformLocation(program, "uRect");
    const float quad[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1};
    GLuint vao = 0, vbo = 0, texture = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    std::vector<std::uint32_t> texels(1024 * 1024, 0xFF808080u);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1024, 1024);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 1024, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glViewport(0, 0, kW, kH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program);
    const float w = 2.0f * kMapW / kW / static_cast<float>(side), h = 2.0f * kMapH / kH / static_cast<float>(side);
    for (auto _ : state) {
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                glUniform4f(rect, -1.0f + w * static_cast<float>(i), -1.0f + h * static_cast<float>(j), w, h);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            }
        glFinish();
    }
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    SDL_GL_DeleteContext(context);
}
// 16 x 16: about as many draws as the big map's frame; 1: the view in one draw.
BENCHMARK(BM_PlainQuads)->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- tiles coming into view ---------------------------------------------------------------------
void BM_BigMapPan(benchmark::State& state) {
    if (!EnsureWindow()) return state.SkipWithError("no display");
    SDevice device;
    if (!device.Create()) return state.SkipWithError("no device");
    CRadar radar;
    radar.Init();
    radar.LoadMap(MapFile().c_str());
    radar.InitBigMap(kMapW, kMapH);
    radar.m_fBigMapZoom = 2.0f;  // about 8 x 6 tiles in view
    D3DXVECTOR3 centre(3200, 5120, 0);
    radar.SetBMVector(centre);
    const int before = radar.m_iTileReads;
    int step = 0;
    for (auto _ : state) {
        // One tile east or back west: a column of tiles made, another freed.
        centre.x += (step++ % 8 < 4) ? 640.0f : -640.0f;
        radar.SetBMVector(centre);
        glFinish();
    }
    state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(radar.m_iTileReads - before), benchmark::Counter::kIsRate);
    radar.DoneBigMap();
    radar.InvalidateResources();
}
BENCHMARK(BM_BigMapPan)->UseRealTime();

// The baseline: tiles read with fread and uploaded by glCompressedTexSubImage2D into one texture.
void BM_RawTileReadUpload(benchmark::State& state) {
    if (!EnsureWindow()) return state.SkipWithError("no display");
    SDL_GLContext context = SDL_GL_CreateContext(g_window);
    if (!context) return state.SkipWithError("no GL context");
    SDL_GL_MakeCurrent(g_window, context);
    const std::string path = MapFile();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1024, 1024);
    std::vector<std::uint8_t> tile(4096);
    long tiles = 0;
    int column = 0;
    for (auto _ : state) {
        for (int j = 0; j < 7; ++j) {
            const int tx = column % 16, ty = j;
            std::fseek(f, 16 + static_cast<long>(tx + ty * 16) * 4096, SEEK_SET);
            if (std::fread(tile.data(), 1, 4096, f) != 4096) break;
            glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 64 * tx, 64 * ty, 64, 64, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4096,
                                      tile.data());
            ++tiles;
        }
        ++column;
        glFinish();
    }
    state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsRate);
    std::fclose(f);
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
}
BENCHMARK(BM_RawTileReadUpload)->UseRealTime();

}  // namespace

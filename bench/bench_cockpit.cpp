// The cockpit pass of a race frame at 1024 x 768 (target frame, standings, radar with the map,
// both dials with their arcs, messages) in ms and draws per frame, beside its 2D pieces drawn
// as plain-GL textured quads in the same run; and the radar's tile loads per second beside a
// raw read and compressed upload of the same tiles. Needs a display (Xvfb;
// LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe).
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

#include "engine/DataBaseBIN.h"
#include "engine/OptionsManager.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/PathResolver.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/Cockpit.h"
#include "presentation/Radar.h"
#include "presentation/RadarMapFile.h"
#include "resources/GraphicInterface.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "tools/lib/RadarMap.h"
#include "tools/lib/SampleCockpit.h"
#include "tools/lib/SampleData.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 1024, kH = 768;
SDL_Window* g_window = nullptr;
SDL_Window* Resolve(HWND) { return g_window; }

bool EnsureWindow() {
    if (g_window) return true;
    if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    g_window = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    return g_window != nullptr;
}

fs::path Folder() {
    static const fs::path dir = fs::temp_directory_path() / ("velkor-bench-cockpit-" + std::to_string(getpid()));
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

// The device, the managers and the cockpit's textures, for the layer's side.
struct SCockpitScene {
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
        if (!sampledata::WriteDataFolders(data) || !sampledata::WriteEmptyDatabase(data) ||
            !sampledata::WriteCockpitTextures(data))
            return false;
        base = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(data.string()) + "\\");
        savedDB = g_pDataBase;
        if (!db.OpenDB("Data\\VelkorDB.dat", true, false)) return false;
        g_pDataBase = &db;
        textures = std::make_unique<CTextureManager>();
        if (!textures->Init("Textures")) return false;
        g_pTextureManager = textures.get();
        for (const char* id : {"TEX_RACE_COCKPIT1", "TEX_RACE_COCKPIT2", "TEX_INT_STRELKA"}) {
            SNameID n(id);
            textures->GetTexture(n);
        }
        return textures->WaitLoad();
    }
    ~SCockpitScene() {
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

void FillMadeUpInfo(CCockpit& cp) {
    SCockpitInfo& i = cp.info;
    i.speed = 300, i.maxSpeed = 500, i.afterburner = 0.6f, i.totalRatio = 0.7f, i.shieldPart = 0.2f, i.hullRatio = 0.6f;
    i.lap = 2, i.laps = 3, i.place = 3, i.racerCount = 6;
    i.racers.assign(6, SCockpitRacer());
    for (int k = 0; k < 6; ++k) {
        i.racers[static_cast<std::size_t>(k)].place = k + 1;
        i.racers[static_cast<std::size_t>(k)].lives = 3;
        i.racers[static_cast<std::size_t>(k)].name = "PILOT";
        i.racers[static_cast<std::size_t>(k)].isPlayer = k == 2;
    }
    i.weapons[0] = {80, 0, true};
    i.weapons[2] = {4, 1, true};
}

// Per frame: the cockpit's routines over a made-up race, the radar turning and moving.
void BM_CockpitPass(benchmark::State& state) {
    if (!EnsureWindow()) return state.SkipWithError("no display");
    SCockpitScene scene;
    if (!scene.Create()) return state.SkipWithError("no device or textures");
    g_OptionsManager.SetInt("DrawEnemyList", 1, "CONFIG");
    g_OptionsManager.SetInt("DrawMap", 1, "CONFIG");
    CRadar radar;
    radar.Init();
    radar.LoadMap(MapFile().c_str());
    float heading = 0.0f;
    D3DXVECTOR3 pos(5000, 5000, 0);
    radar.m_PoseSource = [&](D3DXVECTOR3& p, float& h) {
        p = pos;
        h = heading;
        return true;
    };
    CCockpit cp;
    cp.Init(0);
    cp.SetRadar(&radar);
    cp.SetFrameTime(1.0f / 60.0f);
    FillMadeUpInfo(cp);
    int draws = 0;
    for (auto _ : state) {
        graph.BeginScene();
        cp.DrawRacingCursor();
        cp.DrawRacingTablo();
        cp.DrawRacingMap();
        cp.DrawRacingSpeed();
        cp.DrawRacingHP();
        if (cp.messageCount < 3) cp.AddMessage(SNameID("COCKPIT_LAP"), 3.0f, SNameID("SND_C_MESSAGE"));
        cp.DrawRacingMessages();
        graph.EndScene();
        draws = graph.m_iFrameDraws;
        graph.NextFrame();
        glFinish();
        heading += 0.01f;
        pos.x += 2.0f;
    }
    radar.InvalidateResources();
    state.counters["draws/frame"] = draws;
}
BENCHMARK(BM_CockpitPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- plain GL: the same number of textured quads, one draw each --------------------------------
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
    const int quads = static_cast<int>(state.range(0));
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
    std::vector<std::uint32_t> texels(512 * 1024, 0xFF808080u);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 512, 1024);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 512, 1024, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glViewport(0, 0, kW, kH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program);
    for (auto _ : state) {
        for (int q = 0; q < quads; ++q) {
            // Pieces of the cockpit's sizes over the screen, one draw each.
            const float x = -1.0f + 0.05f * static_cast<float>(q % 30), y = -1.0f + 0.1f * static_cast<float>(q / 30 % 15);
            glUniform4f(rect, x, y, 0.25f, 0.35f);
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
// The argument is the cockpit pass's draws per frame (its draws/frame counter).
BENCHMARK(BM_PlainQuads)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- radar tiles ------------------------------------------------------------------------------
void BM_RadarTiles(benchmark::State& state) {
    if (!EnsureWindow()) return state.SkipWithError("no display");
    SCockpitScene scene;
    if (!scene.Create()) return state.SkipWithError("no device");
    CRadar radar;
    radar.Init();
    radar.LoadMap(MapFile().c_str());
    D3DXVECTOR3 pos(2000, 2000, 0);
    radar.m_PoseSource = [&](D3DXVECTOR3& p, float& h) {
        p = pos;
        h = 0;
        return true;
    };
    const RECT r{kW - 193, 1, kW - 1, 166};
    radar.CreateLayer0(r);
    const int before = radar.m_iTileReads;
    int step = 0;
    for (auto _ : state) {
        // One tile east or back west: a column of 8 tiles each time.
        pos.x += (step++ % 16 < 8) ? 640.0f : -640.0f;
        radar.CreateLayer0(r);
        glFinish();
    }
    state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(radar.m_iTileReads - before), benchmark::Counter::kIsRate);
    radar.InvalidateResources();
}
BENCHMARK(BM_RadarTiles)->UseRealTime();

// The baseline: the same 8 tiles read with fread and uploaded by glCompressedTexSubImage2D.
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
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 512, 512);
    std::vector<std::uint8_t> tile(4096);
    long tiles = 0;
    int column = 0;
    for (auto _ : state) {
        for (int j = 0; j < 8; ++j) {
            const int tx = column % 16, ty = j;
            std::fseek(f, 16 + static_cast<long>(tx + ty * 16) * 4096, SEEK_SET);
            if (std::fread(tile.data(), 1, 4096, f) != 4096) break;
            glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 64 * (tx % 8), 64 * j, 64, 64, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4096,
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

// The cockpit pass of a race frame at 1024 x 768 (target frame, standings, radar with the map,
// both dials with their arcs, messages) in ms and draws per frame, each piece its own draw and
// batched, beside the same pieces (every quad and glyph at its place and size) drawn as plain-GL
// textured quads in the same run; and the radar's tile loads per second beside a
// raw read and compressed upload of the same tiles. Needs a display (Xvfb;
// LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "BenchStage.h"
#include "engine/OptionsManager.h"
#include "presentation/Cockpit.h"
#include "presentation/Radar.h"
#include "resources/ScreenBatch.h"
#include "tools/lib/SampleCockpit.h"

namespace {

using namespace benchstage;
constexpr int kW = kWidth;
std::string MapFile() { return RadarMapFile("cockpit"); }

// The device, the managers and the cockpit's textures, for the layer's side.
bool CreateCockpitScene(CGameScene& scene) {
    if (!scene.Create("cockpit", [](const fs::path& data) { return sampledata::WriteCockpitTextures(data); })) return false;
    for (const char* id : {"TEX_RACE_COCKPIT1", "TEX_RACE_COCKPIT2", "TEX_INT_STRELKA"}) {
        SNameID n(id);
        scene.Textures()->GetTexture(n);
    }
    return scene.Textures()->WaitLoad();
}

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

// The pieces (quads and glyphs) of the last BM_CockpitPass frame, for the plain-GL floor.
std::vector<SScreenPiece> g_Pieces;

// Per frame: the cockpit's routines over a made-up race, the radar turning and moving, in one
// batch scope as the race draws them. Argument 0: every piece its own draw and the arcs over
// their whole panels (the interface before batching), 1: runs of one texture and tint held and
// drawn together, 2: held, and the arcs drawn only over their lit rows (the game's way).
void BM_CockpitPass(benchmark::State& state) {
    CGameScene scene;
    if (!CreateCockpitScene(scene)) return state.SkipWithError("no display, device or textures");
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
    cp.clipArcs = state.range(0) == 2;
    FillMadeUpInfo(cp);
    CScreenBatch& batch = GetScreenBatch();
    batch.SetHold(state.range(0) != 0);
    int draws = 0;
    std::vector<SScreenPiece> pieces;
    auto frame = [&] {
        pieces.clear();
        batch.m_pRecord = &pieces;
        graph.BeginScene();
        {
            CScreenBatchScope scope;
            cp.DrawRacingCursor();
            cp.DrawRacingTablo();
            cp.DrawRacingMap();
            cp.DrawRacingSpeed();
            cp.DrawRacingHP();
            if (cp.messageCount < 3) cp.AddMessage(SNameID("COCKPIT_LAP"), 3.0f, SNameID("SND_C_MESSAGE"));
            cp.DrawRacingMessages();
        }
        graph.EndScene();
        batch.m_pRecord = nullptr;
        draws = graph.m_iFrameDraws;
        graph.NextFrame();
        glFinish();
        heading += 0.01f;
        pos.x += 2.0f;
    };
    frame();
    frame();
    SCallgrindLoop counted("BM_CockpitPass", static_cast<long>(state.range(0)));
    for (auto _ : state) frame();
    counted.End();
    batch.SetHold(true);
    radar.InvalidateResources();
    state.counters["draws/frame"] = draws;
    state.counters["pieces/frame"] = static_cast<double>(pieces.size());
    g_Pieces = pieces;
}
BENCHMARK(BM_CockpitPass)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- plain GL: the same pieces as textured quads -----------------------------------------------
// The last cockpit frame's pieces at their places and sizes, blended, one draw per run of one
// texture as a plain 2D renderer would send them.
void BM_PlainQuads(benchmark::State& state) {
    if (g_Pieces.empty()) return state.SkipWithError("no cockpit pieces (BM_CockpitPass runs first)");
    CPlainGL gl;
    if (!gl.Create()) return state.SkipWithError("no display or GL 4.5 context");
    CPlainQuads quads;
    quads.Create(512, 1024);
    for (int warm = 0; warm < 2; ++warm) quads.DrawPieces(g_Pieces);
    glFinish();
    SCallgrindLoop counted("BM_PlainQuads", 0);
    for (auto _ : state) {
        quads.DrawPieces(g_Pieces);
        glFinish();
    }
    counted.End();
    state.counters["pieces/frame"] = static_cast<double>(g_Pieces.size());
}
BENCHMARK(BM_PlainQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- radar tiles ------------------------------------------------------------------------------
void BM_RadarTiles(benchmark::State& state) {
    CGameScene scene;
    if (!CreateCockpitScene(scene)) return state.SkipWithError("no display or device");
    CRadar radar;
    radar.Init();
    radar.LoadMap(MapFile().c_str());
    // /0 inside the image; /1 past its west edge, where every tile is the edge carried outward
    // (decoded, clamped and encoded again).
    D3DXVECTOR3 pos(state.range(0) ? -3000.0f : 2000.0f, 2000, 0);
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
BENCHMARK(BM_RadarTiles)->Arg(0)->Arg(1)->UseRealTime();

// The baseline: the same 8 tiles read with fread and uploaded by glCompressedTexSubImage2D.
void BM_RawTileReadUpload(benchmark::State& state) {
    CPlainGL gl;
    if (!gl.Create()) return state.SkipWithError("no display or GL context");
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
}
BENCHMARK(BM_RawTileReadUpload)->UseRealTime();

}  // namespace

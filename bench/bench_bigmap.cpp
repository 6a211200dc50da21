// The radar's big map at 1024 x 768 (a 1003 x 747 view of a 1024 x 1024 map image, 16 x 16
// tiles): a frame at zoom 0.5 and 1 in ms and draws (one textured quad per tile in view), beside
// plain-GL textured quads covering the view, in 16 x 16 draws and in one draw (a composed
// image). At zoom 1 the image fills the view, as the plain quads do; at zoom 0.5 it fills a
// quarter of it. And tiles brought into view per second while panning (a texture made per
// tile) beside a raw read and compressed upload of the same tiles into one texture. Needs a
// display (Xvfb; LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe).
#include <benchmark/benchmark.h>

#include "BenchStage.h"
#include "presentation/Radar.h"

namespace {

using namespace benchstage;
constexpr int kW = kWidth, kH = kHeight, kMapW = 1003, kMapH = 747;
std::string MapFile() { return RadarMapFile("bigmap"); }

// Per frame: the view's tiles placed and drawn (after a first frame that made them).
void BM_BigMapFrame(benchmark::State& state) {
    CGameDevice device;
    if (!device.Create()) return state.SkipWithError("no display or device");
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
void BM_PlainQuads(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));  // side x side quads over the map's area
    CPlainGL gl;
    if (!gl.Create()) return state.SkipWithError("no display or GL 4.5 context");
    CPlainQuads quads;
    quads.Create(1024, 1024);
    const float w = 2.0f * kMapW / kW / static_cast<float>(side), h = 2.0f * kMapH / kH / static_cast<float>(side);
    for (auto _ : state) {
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) quads.Draw(-1.0f + w * static_cast<float>(i), -1.0f + h * static_cast<float>(j), w, h);
        glFinish();
    }
}
// 16 x 16: about as many draws as the big map's frame; 1: the view in one draw.
BENCHMARK(BM_PlainQuads)->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- tiles coming into view ---------------------------------------------------------------------
void BM_BigMapPan(benchmark::State& state) {
    CGameDevice device;
    if (!device.Create()) return state.SkipWithError("no display or device");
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
    CPlainGL gl;
    if (!gl.Create()) return state.SkipWithError("no display or GL context");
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
}
BENCHMARK(BM_RawTileReadUpload)->UseRealTime();

}  // namespace

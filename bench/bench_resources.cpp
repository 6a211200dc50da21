// Texture loads through the texture manager (its loader thread, slots and budget) from a
// pack, against decoding the same files from the same pack directly; and glyphs drawn
// through the 2D drawing interface, against the same quads drawn with one plain user-memory
// draw. Both on the headless device, so the figures are the CPU side of the work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "resources/FontManager.h"
#include "resources/ModelManager.h"
#include "engine/PackFiles.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "resources/Font.h"
#include "graphics/Graphic.h"
#include "resources/GraphicInterface.h"
#include "graphics/TexShaderManager.h"
#include "platform/PathResolver.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleResources.h"
#include "tools/lib/TextureWriter.h"

namespace {

namespace fs = std::filesystem;
constexpr int kTextures = 32;
// Each texture is 128 x 128 pixels at four bytes a pixel, so 65536 bytes, and the 32 of them hold
// 2 MiB of pixels.
constexpr int kSide = 128;

// The constructor does the whole set-up in a fixed order: write and pack the textures, create the
// headless device, open the pack, register the textures, then load the font. The benchmarks share
// the one result, so a change to its state in one of them is seen by those that run later.
struct SFixture {
    fs::path dir;
    std::unique_ptr<sampledata::CBaseFolderScope> base;
    // Paths relative to the base folder. Entry i belongs to ids[i], since both lists are filled in
    // the same index order.
    std::vector<std::string> files;
    CTextureManager* textures = nullptr;
    CModelManager* models = nullptr;
    std::vector<SNameID> ids;
    CFont font;

    SFixture() {
        dir = fs::temp_directory_path() / ("velkor-bench-res-" + std::to_string(getpid()));
        fs::create_directories(dir / "Data");
        const fs::path stage = dir / "stage";
        for (int i = 0; i < kTextures; ++i) {
            std::string name = "t";
            name += std::to_string(i);
            name += ".tm";
            // The index goes into the low bits of the first colour, so the files get different
            // patterns: i = 5 passes 0xFF000005.
            sampledata::WriteTMFile(stage / "Data" / "Textures" / name, sampledata::ETMEncoding::A8R8G8B8, kSide, kSide,
                                    sampledata::SamplePattern(kSide, kSide, 0xFF000000u + static_cast<unsigned>(i), 0xFF8080FFu));
            files.push_back("Data\\Textures\\" + name);
        }
        std::string error;
        // Packing starts at the stage folder, so the part of each path below it,
        // Data/Textures/t0.tm for the first, matches the name kept in files.
        if (!sampledata::PackFolder(stage, dir / "Data" / "bench.pak", 65536, CXqBlockPacker::METHOD_LZO, nullptr, &error))
            std::fprintf(stderr, "bench_resources: packing failed: %s\n", error.c_str());
        fs::remove_all(stage);

        // The backend has to be chosen before Direct3DCreate8, which makes the object that the
        // device comes from.
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Headless);
        platform::d3d8::SetHeadlessClientSize(1024, 768);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        SGraphicMode mode{0, 1024, 768, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, 1, false};
        graph.CreateDevice(mode, nullptr);

        const std::string win = platform::ToWinPath(dir.string()) + "\\";
        base = std::make_unique<sampledata::CBaseFolderScope>(win);
        g_MFFileSystem.SetBaseFolder(win.c_str());
        g_MFFileSystem.OpenPacks("Data");

        textures = new CTextureManager();
        g_pTextureManager = textures;
        // The qualified name calls the base class's Init even if CTextureManager declares its own.
        textures->CMTResourceManager::Init(SNameID("Textures"), 0);
        textures->SetMemoryLimit(1u << 30);
        for (int i = 0; i < kTextures; ++i) {
            SNameID id(("TEX_BENCH_" + std::to_string(i)).c_str());
            textures->AddRecord(id, true);
            STextureRecord* r = textures->GetRecord(id.iID);
            // Going on with a missing record would distort the figures, because the item counts
            // assume all kTextures are loaded.
            if (!r) {
                std::fprintf(stderr, "bench_resources: the texture record %d was not added\n", i);
                std::exit(1);
            }
            std::snprintf(r->szFileName, sizeof(r->szFileName), "%s", files[static_cast<size_t>(i)].c_str());
            r->iTextureType = 2;
            ids.push_back(id);
        }
        models = new CModelManager();
        models->Init();
        g_pModelManager = models;
        CreateTexShaderManager();

        // The font is written as loose files after the packs are opened. Both files carry the base
        // name that font.Init receives.
        SFontFile f;
        std::vector<std::uint32_t> atlas;
        if (sampledata::RenderFont(sampledata::SampleFontFace(false), 16, &f, &atlas, &error)) {
            auto bytes = EncodeFontFile(f);
            fs::create_directories(dir / "Data" / "Fonts");
            std::FILE* out = std::fopen((dir / "Data" / "Fonts" / "bench.fdf").string().c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
            sampledata::WriteDdsFile(dir / "Data" / "Fonts" / "bench.dds", f.iAtlasWidth, f.iAtlasHeight, atlas);
            font.Init("bench");
        }
    }
};

// The first caller pays for the set-up. Each benchmark calls this before its timed loop, so that
// cost stays out of the results.
SFixture& Fixture() {
    static SFixture* fixture = new SFixture();  // kept to the end: its managers hold threads
    return *fixture;
}

void BM_TextureLoadsThroughTheManager(benchmark::State& state) {
    SFixture& fx = Fixture();
    for (auto _ : state) {
        // Purging first makes each pass request the textures afresh. It sits inside the loop, so
        // its cost is timed too.
        fx.textures->Purge();
        for (SNameID& id : fx.ids) fx.textures->GetTexture(id);
        // The first round of GetTexture only has to start the loads; this wait ends the pass with
        // them done, and the second round fetches the results.
        fx.textures->WaitLoad();
        for (SNameID& id : fx.ids) benchmark::DoNotOptimize(fx.textures->GetTexture(id));
    }
    state.SetItemsProcessed(state.iterations() * kTextures);
}
// Wall-clock time is needed because work on the loader thread would not show in the calling
// thread's CPU time.
BENCHMARK(BM_TextureLoadsThroughTheManager)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextureDirectDecoding(benchmark::State& state) {
    SFixture& fx = Fixture();
    for (auto _ : state) {
        for (const std::string& file : fx.files) {
            // A new CTexture for each file means nothing is carried over, and its destruction is
            // part of the measured time.
            CTexture t;
            std::string path = MakeBasePath(file.c_str());
            benchmark::DoNotOptimize(t.LoadFromFile(0, path.c_str(), 32, 0, true));
        }
    }
    state.SetItemsProcessed(state.iterations() * kTextures);
}
BENCHMARK(BM_TextureDirectDecoding)->Unit(benchmark::kMillisecond)->UseRealTime();

const char* kLine = "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJ";

void BM_GlyphsThroughGraphicInterface(benchmark::State& state) {
    SFixture& fx = Fixture();
    CXqGraphicInterface gi;
    gi.Init();
    // The interface draws with the font the manager gives it; the bench font stands in.
    CFontManager fonts;
    g_pFontManager = &fonts;
    g_pFontSmall = &fx.font;
    gi.Init();
    // Spaces are counted too: the line has 65 characters, so each pass adds 65 items.
    const int glyphs = static_cast<int>(std::strlen(kLine));
    graph.BeginScene();
    for (auto _ : state) gi.DrawText(kLine, 10, 10, 0xFFFFFFFFu);
    graph.EndScene();
    // The manager is a local, so the globals are cleared before it goes out of scope and leaves
    // them dangling.
    g_pFontSmall = nullptr;
    g_pFontManager = nullptr;
    state.SetItemsProcessed(state.iterations() * glyphs);
}
BENCHMARK(BM_GlyphsThroughGraphicInterface);

// The same quads, built once, drawn with one user-memory draw and no render-state kind.
void BM_GlyphsPlainDraw(benchmark::State& state) {
    SFixture& fx = Fixture();
    const std::u16string wide(kLine, kLine + std::strlen(kLine));
    // This first build supplies the quad count, which sizes the draw and the item total.
    const int quads = fx.font.BuildQuads(wide, 10.0f, 10.0f, 1.0f, nullptr);
    SMeshBuffer& q = fx.font.GetQuads();
    IDirect3DDevice8* d = graph.m_lpDevice;
    graph.BeginScene();
    for (auto _ : state) {
        // Layout is repeated in each pass, so the time covers building the quads as well as
        // drawing them. The arguments never change, so the count from above still holds.
        fx.font.BuildQuads(wide, 10.0f, 10.0f, 1.0f, nullptr);
        d->SetVertexShader(kScreenFVF);
        // A quad takes four vertices and two triangles: 10 quads would pass 40 and 20.
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(4 * quads), static_cast<UINT>(2 * quads), q.pIndexData,
                                  D3DFMT_INDEX16, q.pVertexData, static_cast<UINT>(q.iStride));
    }
    graph.EndScene();
    state.SetItemsProcessed(state.iterations() * quads);
}
BENCHMARK(BM_GlyphsPlainDraw);

}  // namespace

// The cockpit's arcs and the radar's map on the GL device at 1024 x 768, probed against an
// independent computation: a dial pixel shows the sample atlas's texel of the topmost arc whose
// half-plane mask, turned by s (225 - 135 k) degrees, reveals it and is opaque there, else the
// panel's texel; a radar pixel shows the map pixel its rotation puts there, at 75 % over the
// clear colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/DataBaseBIN.h"
#include "graphics/TexShaderManager.h"
#include "platform/PathResolver.h"
#include "presentation/Cockpit.h"
#include "presentation/Radar.h"
#include "resources/GraphicInterface.h"
#include "resources/ModelManager.h"
#include "resources/ScreenBatch.h"
#include "resources/TextureManager.h"
#include "graphics/Graphic.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"
#include "tools/lib/RadarMap.h"
#include "tools/lib/SampleCockpit.h"
#include "tools/lib/SampleData.h"

using namespace platform::d3d8;

namespace {

constexpr int kW = 1024, kH = 768;

int Channel(DWORD c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

bool Near(DWORD a, DWORD b, int tolerance) {
    for (int s : {0, 8, 16})
        if (std::abs(Channel(a, s) - Channel(b, s)) > tolerance) return false;
    return true;
}

// The sample atlas's texels, for what a dial pixel should show.
class CAtlasProbe {
public:
    CAtlasProbe() : texels(sampledata::CockpitAtlas(false)) {}
    DWORD At(int u, int v) const { return texels[static_cast<std::size_t>(v) * sampledata::kCockpitAtlasWidth + u]; }
    // True when the 3 x 3 texels about (u, v) agree: filtering cannot make the pixel differ.
    bool Flat(int u, int v) const {
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
                if (!Near(At(u + i, v + j), At(u, v), 3) || Channel(At(u + i, v + j), 24) != Channel(At(u, v), 24)) return false;
        return true;
    }
    struct SLayer {
        int u, v;       // the piece's top-left texel
        bool revealed;  // the mask shows it at this pixel
    };
    // The pixel at panel point (x, y): the panel under the revealed arcs, in drawing order.
    // False when the pixel is not certain (a shape's edge, a half-clear texel).
    bool Expect(int x, int y, int panelU, int panelV, std::initializer_list<SLayer> arcs, DWORD& want, bool& arcShown) const {
        if (!Flat(panelU + x, panelV + y) || Channel(At(panelU + x, panelV + y), 24) != 255) return false;
        want = At(panelU + x, panelV + y) & 0xFFFFFF;
        arcShown = false;
        for (const SLayer& l : arcs) {
            if (!l.revealed) continue;
            const DWORD t = At(l.u + x, l.v + y);
            if (!Flat(l.u + x, l.v + y) || (Channel(t, 24) != 0 && Channel(t, 24) != 255)) return false;
            if (Channel(t, 24) == 255) {
                want = t & 0xFFFFFF;
                arcShown = true;
            }
        }
        return true;
    }

private:
    std::vector<std::uint32_t> texels;
};

class CockpitGL : public ::testing::Test {
protected:
    testsupport::CGLStage stage;
    void SetUp() override {
        if (std::string why = stage.MakeBareDevice(kW, kH); !why.empty()) GTEST_SKIP() << why;
        if (graph.m_iScreenWidth != kW || graph.m_iScreenHeight != kH) GTEST_SKIP() << "screen not 1024 x 768";
        ASSERT_TRUE(CreateTexShaderManager());
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
        ASSERT_TRUE(sampledata::WriteDataFolders(dir.Path()));
        ASSERT_TRUE(sampledata::WriteEmptyDatabase(dir.Path()));
        ASSERT_TRUE(sampledata::WriteCockpitTextures(dir.Path()));
        base = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(dir.Str()) + "\\");
        savedDB = g_pDataBase;
        ASSERT_TRUE(db.OpenDB("Data\\VelkorDB.dat", true, false));
        dbOpen = true;
        g_pDataBase = &db;
        textures = std::make_unique<CTextureManager>();
        ASSERT_TRUE(textures->Init("Textures"));
        g_pTextureManager = textures.get();
        for (const char* id : {"TEX_RACE_COCKPIT1", "TEX_RACE_COCKPIT2", "TEX_INT_STRELKA"}) {
            SNameID n(id);
            textures->GetTexture(n);
        }
        ASSERT_TRUE(textures->WaitLoad());
    }
    void TearDown() override {
        g_pTextureManager = nullptr;
        textures.reset();
        if (dbOpen) {
            g_pDataBase = savedDB;
            db.CloseDB();
        }
        base.reset();
        g_pModelManager = nullptr;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        stage.End();
    }
    template <class F>
    std::vector<DWORD> Frame(F draw) {
        graph.BeginScene();
        graph.m_lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        draw();
        graph.EndScene();
        return stage.BackBuffer();
    }
    testsupport::TempDir dir{"cockpitgl"};
    std::unique_ptr<sampledata::CBaseFolderScope> base;
    CDataBaseBIN db;
    IDataBase* savedDB = nullptr;
    bool dbOpen = false;
    std::unique_ptr<CModelManager> models;
    std::unique_ptr<CTextureManager> textures;
};

}  // namespace

TEST_F(CockpitGL, SpeedArcRevealsTheComputedSector) {
    CCockpit cp;
    cp.Init(0);
    cp.atlasId = SNameID("TEX_RACE_COCKPIT1");
    const CAtlasProbe atlas;
    const float rad = static_cast<float>(M_PI) / 180.0f;
    // The afterburner arc (charge 0.1: its own sector) is drawn over the speed arc.
    const float tb = -(225.0f - 135.0f * 0.1f) * rad;
    for (float k : {0.0f, 0.5f, 1.0f}) {
        cp.info.maxSpeed = 100.0f;
        cp.info.speed = 100.0f * k;
        cp.info.afterburner = 0.1f;
        const auto pixels = Frame([&] { cp.DrawRacingSpeed(); });
        const float t = -(225.0f - 135.0f * k) * rad;
        int checked = 0, lit = 0;
        for (int y = 2; y < 225; y += 3)
            for (int x = 2; x < 126; x += 3) {
                const float dx = static_cast<float>(x) + 0.5f - 123.0f, dy = static_cast<float>(y) + 0.5f - 123.0f;
                const float side = dy * std::cos(t) - dx * std::sin(t), sideB = dy * std::cos(tb) - dx * std::sin(tb);
                if (std::fabs(side) < 6.0f || std::fabs(sideB) < 6.0f) continue;  // too near a sector's edge
                DWORD want = 0;
                bool shown = false;
                if (!atlas.Expect(x, y, 2, 284, {{132, 284, side < 0.0f}, {262, 284, sideB < 0.0f}}, want, shown)) continue;
                const DWORD got = pixels[static_cast<std::size_t>(kH - 269 + y) * kW + kW - 129 + x] & 0xFFFFFF;
                EXPECT_TRUE(Near(got, want, 2)) << "k " << k << " at " << x << "," << y << ": " << std::hex << got << " want " << want;
                ++checked;
                lit += shown && side < 0.0f && sideB >= 0.0f;
            }
        EXPECT_GT(checked, 300);
        // The speed band shows in proportion: none at rest, most of it at full speed.
        if (k == 0.0f) {
            EXPECT_EQ(lit, 0);
        }
        if (k == 1.0f) {
            EXPECT_GT(lit, 60);
        }
    }
}

TEST_F(CockpitGL, RadarMapPixelLandsWhereTheRotationPutsIt) {
    // Map colour by quadrant of each 32-pixel square: red, green, blue, white.
    const int side = 256;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(side) * side);
    const DWORD colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    auto mapColour = [&](int x, int y) { return colours[((x >> 5) & 1) + 2 * ((y >> 5) & 1)]; };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) argb[static_cast<std::size_t>(y) * side + x] = mapColour(x, y);
    const auto bytes = sampledata::BuildRadarMap(side, side, argb);
    testsupport::WriteFile(dir.Path() / "m.xqm", std::string(bytes.begin(), bytes.end()));
    // Mid-map, and near a corner, where the view passes the image's edge: there the nearest
    // edge pixel's colour goes on, so the radar shows no cut.
    const struct {
        float mx, my;
        bool passesEdge;
    } players[] = {{128.5f, 120.5f, false}, {20.5f, 236.5f, true}};
    for (const auto& pl : players) {
        CRadar radar;
        radar.Init();
        radar.LoadMap((dir.Path() / "m.xqm").string().c_str());
        for (float phi : {0.0f, static_cast<float>(M_PI / 2), 0.6f}) {
            radar.m_PoseSource = [&](D3DXVECTOR3& p, float& h) {
                p = D3DXVECTOR3(10.0f * pl.mx, 10.0f * pl.my, 0.0f);
                h = phi;
                return true;
            };
            const RECT r{kW - 193, 1, kW - 1, 166};
            const auto pixels = Frame([&] { radar.RenderMap(r); });
            const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
            int checked = 0, outside = 0;
            for (int a = -90; a <= 90; a += 13)
                for (int b = -90; b <= 90; b += 17) {
                    const float A = static_cast<float>(a), B = static_cast<float>(b);
                    const float sx = -(A * std::cos(phi) - B * std::sin(phi)), sy = -(A * std::sin(phi) + B * std::cos(phi));
                    const int px = cx + static_cast<int>(std::lround(sx)), py = cy + static_cast<int>(std::lround(sy));
                    if (px <= r.left + 1 || px >= r.right - 2 || py <= r.top + 1 || py >= r.bottom - 2) continue;
                    const float mx = pl.mx + A, my = pl.my + B;
                    // Skip probes within 3 pixels of a colour edge (the image's own edges among them).
                    auto nearEdge = [](float q) { return std::fabs(q - 32.0f * std::round(q / 32.0f)) < 3.0f; };
                    if (nearEdge(mx) || nearEdge(my)) continue;
                    const DWORD c = mapColour(std::clamp(static_cast<int>(std::floor(mx)), 0, side - 1),
                                              std::clamp(static_cast<int>(std::floor(my)), 0, side - 1));
                    DWORD want = 0;
                    for (int s : {0, 8, 16}) want |= static_cast<DWORD>(Channel(c, s) * 191 / 255) << s;
                    const DWORD got = pixels[static_cast<std::size_t>(py) * kW + px];
                    EXPECT_TRUE(Near(got, want, 3)) << "player " << pl.mx << "," << pl.my << " phi " << phi << " A " << a
                                                    << " B " << b << ": " << std::hex << got << " want " << want;
                    ++checked;
                    outside += mx < 0 || my < 0 || mx > side || my > side;
                }
            EXPECT_GT(checked, 20);
            if (pl.passesEdge) {
                EXPECT_GT(outside, 5) << "phi " << phi;
            }
        }
        radar.InvalidateResources();
    }
}

TEST_F(CockpitGL, HealthArcsRevealTheirSectorsHullOverTotal) {
    CCockpit cp;
    cp.Init(0);
    cp.atlasId = SNameID("TEX_RACE_COCKPIT1");
    cp.race.weaponsAllowed = false;
    const CAtlasProbe atlas;
    const float rad = static_cast<float>(M_PI) / 180.0f;
    for (float k : {0.0f, 0.5f, 1.0f}) {
        cp.info.totalRatio = k;
        cp.info.shieldPart = 0.3f * k;  // the hull arc shows total - shield
        cp.info.lowHull = false;
        const auto pixels = Frame([&] { cp.DrawRacingHP(); });
        const float tt = (225.0f - 135.0f * k) * rad, th = (225.0f - 135.0f * 0.7f * k) * rad;
        int checked = 0, total = 0, hull = 0;
        for (int y = 2; y < 225; y += 3)
            for (int x = 2; x < 126; x += 3) {
                const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
                // Mask sides about each arc's own pivot: (5, 128) total, (0, 128) hull.
                const float sideT = (fy - 128.0f) * std::cos(tt) - (fx - 5.0f) * std::sin(tt);
                const float sideH = (fy - 128.0f) * std::cos(th) - fx * std::sin(th);
                if (std::fabs(sideT) < 6.0f || std::fabs(sideH) < 6.0f) continue;
                DWORD want = 0;
                bool shown = false;
                if (!atlas.Expect(x, y, 0, 0, {{130, 0, sideT < 0.0f}, {260, 0, sideH < 0.0f}}, want, shown)) continue;
                const DWORD got = pixels[static_cast<std::size_t>(kH - 269 + y) * kW + x] & 0xFFFFFF;
                EXPECT_TRUE(Near(got, want, 2)) << "k " << k << " at " << x << "," << y << ": " << std::hex << got << " want " << want;
                ++checked;
                total += shown && sideT < 0.0f && sideH >= 0.0f;
                hull += shown && sideH < 0.0f;
            }
        EXPECT_GT(checked, 300);
        if (k == 0.0f) {
            EXPECT_EQ(total + hull, 0);
        }
        if (k == 1.0f) {
            EXPECT_GT(total, 40);
        }
        if (k == 1.0f) {
            EXPECT_GT(hull, 20);
        }
    }
}

// Held and drawn together, the pieces make the picture they make drawn one by one, byte for
// byte: runs end where the tint, the texture or the kind changes (weapon icons at half alpha,
// tinted arcs over their panels, the target frame's own kind) and where a clip rectangle is set.
TEST_F(CockpitGL, HeldPiecesDrawTheSamePictureInFewerDraws) {
    CCockpit cp;
    cp.Init(0);
    cp.atlasId = SNameID("TEX_RACE_COCKPIT1");
    cp.race.weaponsAllowed = true;
    cp.info.maxSpeed = 100.0f, cp.info.speed = 60.0f, cp.info.afterburner = 0.4f;
    cp.info.totalRatio = 0.8f, cp.info.shieldPart = 0.3f;
    cp.info.weapons[0] = {80, 0, true};
    cp.info.weapons[2] = {4, 1, false};
    IGraphicInterface* g = cp.GetGraphic();
    ASSERT_NE(g, nullptr);
    SNameID atlasId("TEX_RACE_COCKPIT1");
    CScreenBatch& batch = GetScreenBatch();
    auto draw = [&](bool hold, int* draws) {
        batch.SetHold(hold);
        const int before = GetDeviceStats(graph.m_lpDevice).iDrawCalls;
        auto pixels = Frame([&] {
            CScreenBatchScope scope;
            cp.DrawRacingCursor();
            cp.DrawRacingSpeed();
            cp.DrawRacingHP();
            // A piece left of the clip, then one clipped: the first keeps its whole extent.
            g->SetAlpha(1.0f);
            g->DrawImage(atlasId, RECT{300, 300, 400, 400}, RECT{0, 0, 100, 100}, -1);
            g->SetClipRect(RECT{350, 300, 600, 400});
            g->DrawImage(atlasId, RECT{380, 300, 480, 400}, RECT{0, 0, 100, 100}, -1);
            g->ResetClipRect();
            g->FillRect(RECT{500, 500, 540, 540}, 0x80FF0000u);
        });
        *draws = GetDeviceStats(graph.m_lpDevice).iDrawCalls - before;
        return pixels;
    };
    int single = 0, held = 0;
    const auto one = draw(false, &single);
    const auto together = draw(true, &held);
    batch.SetHold(true);
    ASSERT_EQ(one.size(), together.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < one.size(); ++i) differ += one[i] != together[i];
    EXPECT_EQ(differ, 0u);
    // The piece held before the clip shows left of it (so a clip reaching it would differ).
    int shown = 0;
    for (int y = 300; y < 400; ++y)
        for (int x = 300; x < 350; ++x) shown += (together[static_cast<std::size_t>(y) * kW + x] & 0xFFFFFF) != 0;
    EXPECT_GT(shown, 100);
    EXPECT_LT(held, single);
}

// Arcs drawn only over their atlas rows' lit spans (more draws, each under a scissor) make the
// picture of arcs over their whole panels, byte for byte, at rest, part lit, full and with the
// afterburner's flash; the quad drawn after them is not clipped. (The low hull's pulse follows
// the real clock, so the two frames would differ by it alone.)
TEST_F(CockpitGL, ArcsClippedToTheirLitRowsKeepThePicture) {
    struct SCase {
        float speed, afterburner, total, shield, flash;
    };
    std::vector<SCase> cases = {
        {0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
        {72.0f, 0.9f, 0.9f, 0.6f, 0.2f},
        {100.0f, 1.0f, 1.0f, 0.0f, 1.0f},
    };
    // The mask's edge crossing the strips at many places.
    for (int i = 1; i < 16; i += 2) {
        const float k = static_cast<float>(i) / 16.0f;
        cases.push_back({100.0f * k, 1.0f - k, k, 0.5f * k, 1.0f});
    }
    IGraphicInterface* g = nullptr;
    bool cut = false;
    for (const SCase& c : cases) {
        auto draw = [&](bool clip, int* draws, int* triangles) {
            CCockpit cp;
            cp.Init(0);
            cp.atlasId = SNameID("TEX_RACE_COCKPIT1");
            cp.SetFrameTime(0.0f);
            cp.clipArcs = clip;
            cp.info.maxSpeed = 100.0f, cp.info.speed = c.speed, cp.info.afterburner = c.afterburner;
            cp.info.totalRatio = c.total, cp.info.shieldPart = c.shield;
            cp.afterburnerFlash = c.flash;
            g = cp.GetGraphic();
            const SDeviceStats before = GetDeviceStats(graph.m_lpDevice);
            auto pixels = Frame([&] {
                CScreenBatchScope scope;
                cp.DrawRacingSpeed();
                cp.DrawRacingHP();
                g->FillRect(RECT{0, 0, kW, kH}, 0x20406080u);
            });
            const SDeviceStats after = GetDeviceStats(graph.m_lpDevice);
            *draws = after.iDrawCalls - before.iDrawCalls;
            *triangles = after.iPrimitives - before.iPrimitives;
            return pixels;
        };
        int wholeDraws = 0, clippedDraws = 0, wholeTriangles = 0, clippedTriangles = 0;
        const auto whole = draw(false, &wholeDraws, &wholeTriangles);
        const auto clipped = draw(true, &clippedDraws, &clippedTriangles);
        ASSERT_EQ(whole.size(), clipped.size());
        // The strips are cut from the panels' quads, so a pixel at a strip's edge may be
        // interpolated a step apart; none may change more, and no pixel the arc lights is lost.
        std::size_t differ = 0;
        int largest = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            if (whole[i] == clipped[i]) continue;
            ++differ;
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest, std::abs(static_cast<int>((whole[i] >> shift) & 0xFF) -
                                                     static_cast<int>((clipped[i] >> shift) & 0xFF)));
        }
        EXPECT_LE(differ, whole.size() / 10000) << "speed " << c.speed << " total " << c.total;
        EXPECT_LE(largest, 2) << "speed " << c.speed << " total " << c.total;
        EXPECT_LE(clippedDraws, wholeDraws);  // the strips join the batch
        cut = cut || clippedTriangles != wholeTriangles;
    }
    EXPECT_TRUE(cut);  // the arcs went through their strips
}

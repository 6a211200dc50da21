// Fonts: the description file and its checks, text metrics and glyph placement from a small
// hand-made font, the font folder chosen for a screen, and Cyrillic text in code page 1251
// drawn on the OpenGL device (pixels compared with the glyphs' atlas cells).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/FontManager.h"
#include "engine/LogCapture.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "resources/Font.h"
#include "graphics/GraphicFixture.h"
#include "resources/GraphicInterface.h"
#include "graphics/TexShaderManager.h"
#include "platform/CodePage1251.h"
#include "platform/PathResolver.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleResources.h"

namespace {

namespace fs = std::filesystem;

// A font of 'A' (9 wide), ' ' (9) and 'B' in a 64 x 32 atlas: height 10, descent 2, leading 1.
SFontFile SmallFont() {
    SFontFile f;
    f.iAtlasWidth = 64;
    f.iAtlasHeight = 32;
    f.metrics.tmHeight = 10;
    f.metrics.tmDescent = 2;
    f.metrics.tmExternalLeading = 1;
    f.glyphs = {
        {'A', 0, 0, 8 + 1, 11, 9 + 1, 11},
        {' ', 10, 0, 18 + 1, 11, 9 + 1, 11},
        {'B', 20, 0, 27 + 1, 11, 8 + 1, 11},
    };
    return f;
}

void WriteFont(const fs::path& base, const char* name, const SFontFile& font, const std::vector<std::uint32_t>& atlas) {
    fs::path stem = base / "Data" / "Fonts" / name;
    testsupport::WriteFile(fs::path(stem.string() + ".fdf"), [&] {
        auto bytes = EncodeFontFile(font);
        return std::string(bytes.begin(), bytes.end());
    }());
    sampledata::WriteDdsFile(fs::path(stem.string() + ".dds"), font.iAtlasWidth, font.iAtlasHeight, atlas);
}

TEST(FontFile, RoundTripAndDamagedFilesAreRefused) {
    SFontFile font = SmallFont();
    std::vector<std::uint8_t> bytes = EncodeFontFile(font);
    SFontFile back;
    std::string error;
    ASSERT_TRUE(ParseFontFile(bytes.data(), bytes.size(), &back, &error)) << error;
    ASSERT_EQ(back.glyphs.size(), 3u);
    EXPECT_EQ(back.glyphs[2].right, font.glyphs[2].right);
    EXPECT_EQ(back.glyphs[2].advance, font.glyphs[2].advance);
    EXPECT_EQ(back.metrics.tmDescent, 2);

    auto damaged = [&](auto change) {
        std::vector<std::uint8_t> b = bytes;
        change(b);
        SFontFile out;
        std::string e;
        return !ParseFontFile(b.data(), b.size(), &out, &e);
    };
    auto put = [](std::vector<std::uint8_t>& b, size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    EXPECT_TRUE(damaged([](auto& b) { b.resize(100); }));                              // header cut
    EXPECT_TRUE(damaged([](auto& b) { b.resize(b.size() - 1); }));                     // last glyph cut
    EXPECT_TRUE(damaged([&](auto& b) { put(b, 68, 0x7FFFFFFF); }));                    // huge count
    EXPECT_TRUE(damaged([&](auto& b) { put(b, 68, 0xFFFFFFFF); }));                    // negative count
    EXPECT_TRUE(damaged([&](auto& b) { put(b, 60, 100000); }));                        // atlas too wide
    EXPECT_TRUE(damaged([&](auto& b) { put(b, 128 + 12, 500); }));                     // glyph past the atlas
    EXPECT_TRUE(damaged([&](auto& b) { put(b, 128 + 4, 0xFFFFFFF0); }));               // negative left
    EXPECT_TRUE(damaged([&](auto& b) { put(b, 128 + 24, 0x7FFFFFFF); }));              // height overflows top + height
    EXPECT_TRUE(damaged([&](auto& b) { put(b, 128 + 12, 0x7FFFFFFF); }));              // right overflows
    EXPECT_FALSE(damaged([](auto&) {}));
}

class FontMetrics : public GraphicFixture {
protected:
    void SetUp() override {
        GraphicFixture::SetUp();
        WriteFont(m_dir.Path(), "small", SmallFont(), std::vector<std::uint32_t>(64 * 32, 0xFFFFFFFFu));
        m_pBase = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(m_dir.Str()) + "\\");
        ASSERT_TRUE(m_Font.Init("small"));
    }
    void TearDown() override {
        m_Font.Done();
        m_pBase.reset();
        GraphicFixture::TearDown();
    }
    // The left edge of quad q's first vertex.
    float QuadX(int q) { return reinterpret_cast<SScreenVertex*>(m_Font.GetQuads().Vertex(4 * q))->x; }
    float QuadY(int q) { return reinterpret_cast<SScreenVertex*>(m_Font.GetQuads().Vertex(4 * q))->y; }
    testsupport::TempDir m_dir{"font"};
    std::unique_ptr<sampledata::CBaseFolderScope> m_pBase;
    CFont m_Font;
};

TEST_F(FontMetrics, WidthsLineHeightAndPlacement) {
    EXPECT_EQ(m_Font.GetLineHeight(1.0f), 12);  // 10 + 3 x 0.9
    EXPECT_EQ(m_Font.GetTextWidth(""), 0);
    EXPECT_EQ(m_Font.GetTextWidth("AB"), 9 + 8 + 1);
    EXPECT_EQ(m_Font.GetTextWidth("AxB"), 9 + 8 + 1);  // no glyph: no space either

    ASSERT_EQ(m_Font.BuildQuads(u"A\nB", 100.0f, 50.0f, 1.0f, nullptr), 2);
    EXPECT_FLOAT_EQ(QuadX(0), 99.5f);
    EXPECT_FLOAT_EQ(QuadX(1), 99.5f);            // back at the start x
    EXPECT_FLOAT_EQ(QuadY(1), 49.5f + 12.0f);    // one line lower
    auto* corner = reinterpret_cast<SScreenVertex*>(m_Font.GetQuads().Vertex(2));
    EXPECT_FLOAT_EQ(corner->x, 99.5f + 8.0f);    // width = right - left of the file
    EXPECT_FLOAT_EQ(corner->y, 49.5f + 10.0f);   // height - 1
    EXPECT_FLOAT_EQ(corner->u0, 8.0f / 64.0f);
    EXPECT_EQ(m_Font.GetQuads().iIndexCount, 12);
}

// The glyph index keeps a page per high byte in use: codes of the same page, of pages the font
// never touches, the top code and codes out of range.
TEST_F(FontMetrics, GlyphsAreFoundByCodeOnEveryPage) {
    SFontFile f = SmallFont();
    f.glyphs.push_back({0x0416, 30, 0, 38, 11, 9, 11});   // Cyrillic capital Zhe
    f.glyphs.push_back({'A', 40, 0, 48, 11, 9, 11});      // a second 'A': the first one counts
    f.glyphs.push_back({0xFFFF, 50, 0, 58, 11, 9, 11});
    WriteFont(m_dir.Path(), "pages", f, std::vector<std::uint32_t>(64 * 32, 0xFFFFFFFFu));
    CFont font;
    ASSERT_TRUE(font.Init("pages"));
    struct {
        int code;
        int left;  // -1: no glyph
    } cases[] = {{'A', 0}, {'B', 20}, {'C', -1}, {0x0416, 30}, {0x0417, -1}, {0x2014, -1},
                 {0xFFFF, 50}, {0xFFFE, -1}, {-1, -1}, {0x10000, -1}, {0x10041, -1}};
    for (const auto& c : cases) {
        const SFontGlyph* g = font.FindGlyph(c.code);
        if (c.left < 0) {
            EXPECT_EQ(g, nullptr) << std::hex << c.code;
        } else {
            ASSERT_NE(g, nullptr) << std::hex << c.code;
            EXPECT_EQ(g->left, c.left) << std::hex << c.code;
        }
    }
    font.Done();
    EXPECT_EQ(font.FindGlyph('A'), nullptr);
}

TEST_F(FontMetrics, JustifiedTextSpreadsTheSparePixelsExactly) {
    const char* text = "AAA AAA AAA";
    ASSERT_EQ(m_Font.GetTextWidth(text), 100);
    // 13 spare pixels over 2 spaces: 6.5 taken to 7, then 6.
    std::vector<int> extra = {7, 6};
    m_Font.BuildQuads(u"AAA AAA AAA", 0.0f, 0.0f, 1.0f, &extra);
    EXPECT_FLOAT_EQ(QuadX(4), -0.5f + 4 * 9 + 7);
    EXPECT_FLOAT_EQ(QuadX(8), -0.5f + 8 * 9 + 13);
    m_Font.RenderTextWidth(text, 0.0f, 0.0f, 113, 0xFFFFFFFF);
    EXPECT_FLOAT_EQ(QuadX(8), -0.5f + 8 * 9 + 13);
    // More than 20 pixels a space: drawn as it stands.
    m_Font.RenderTextWidth(text, 0.0f, 0.0f, 150, 0xFFFFFFFF);
    EXPECT_FLOAT_EQ(QuadX(8), -0.5f + 8 * 9);
}

TEST_F(FontMetrics, AFontWhoseAtlasDoesNotMatchIsRefused) {
    LogCapture log;
    SFontFile f = SmallFont();
    f.iAtlasWidth = 128;
    WriteFont(m_dir.Path(), "wrong", f, std::vector<std::uint32_t>(64 * 32, 0xFFFFFFFFu));
    sampledata::WriteDdsFile(m_dir.Path() / "Data" / "Fonts" / "wrong.dds", 64, 32, std::vector<std::uint32_t>(64 * 32, 0));
    CFont font;
    EXPECT_FALSE(font.Init("wrong"));
    CFont none;
    EXPECT_FALSE(none.Init("missing"));
    EXPECT_FALSE(log.Messages().empty());
}

TEST(FontFolder, BestFittingResolutionFolder) {
    const std::vector<std::string> three = {"800x600", "1024x768", "1280x1024"};
    EXPECT_EQ(ChooseFontFolder(three, 1024, 768), "1024x768");
    EXPECT_EQ(ChooseFontFolder({"800x600", "1024x768"}, 640, 480), "800x600");
    EXPECT_EQ(ChooseFontFolder({"800x600", "1024x768"}, 1280, 1024), "1024x768");
    EXPECT_EQ(ChooseFontFolder({"fonts_old", ".", "0x600", "800x600x"}, 1024, 768), "");
    EXPECT_EQ(ChooseFontFolder({"fonts_old", "1024x768"}, 1024, 768), "1024x768");
}

TEST_F(FontMetrics, ManagerLoadsEveryFontOfTheChosenFolderAndTheInterfaceKeepsItsFont) {
    const SFontFile f = SmallFont();
    std::vector<std::uint32_t> atlas(64 * 32, 0xFFFFFFFFu);
    WriteFont(m_dir.Path(), "640x480/small", f, atlas);
    WriteFont(m_dir.Path(), "640x480/big", f, atlas);
    WriteFont(m_dir.Path(), "1600x1200/small", f, atlas);
    // Each font ends up with its own file's metrics, and one that is refused leaves the others
    // loaded.
    const int kOwn = 6;
    for (int i = 0; i < kOwn; ++i) {
        SFontFile own = f;
        own.metrics.tmHeight = 20 + i;
        WriteFont(m_dir.Path(), ("640x480/own" + std::to_string(i)).c_str(), own, atlas);
    }
    SFontFile wrong = f;
    wrong.iAtlasWidth = 128;
    WriteFont(m_dir.Path(), "640x480/wrong", wrong, atlas);
    sampledata::WriteDdsFile(m_dir.Path() / "Data" / "Fonts" / "640x480" / "wrong.dds", 64, 32, atlas);
    LogCapture log;
    CFontManager manager;
    manager.Init();
    EXPECT_EQ(manager.GetFolder(), "640x480");  // the device is 640 x 480
    SNameID small("small"), big("big"), none("none");
    EXPECT_NE(manager.GetFont(small), nullptr);
    EXPECT_NE(manager.GetFont(big), nullptr);
    EXPECT_EQ(manager.GetFont(none), nullptr);
    for (int i = 0; i < kOwn; ++i) {
        SNameID id(("own" + std::to_string(i)).c_str());
        CFont* font = manager.GetFont(id);
        ASSERT_NE(font, nullptr) << i;
        EXPECT_EQ(font->GetLineHeight(1.0f), 20 + i + 2) << i;  // its height + 3 x 0.9, taken down
    }
    EXPECT_NE(log.Read().find("wrong.dds"), std::string::npos) << log.Read();

    CFontManager* saved = g_pFontManager;
    g_pFontManager = &manager;
    CXqGraphicInterface gi;
    gi.Init();
    EXPECT_NE(gi.SetFont(big), nullptr);
    EXPECT_EQ(gi.SetFont(none), nullptr);
    EXPECT_EQ(gi.GetFont(), manager.GetFont(big));
    EXPECT_EQ(gi.TextHeight(), 12);
    g_pFontManager = saved;
}

// ---- on the OpenGL device

constexpr int kW = 256, kH = 64;

class FontOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = stage.MakeBareDevice(kW, kH); !why.empty()) GTEST_SKIP() << why;
        m_Models.Init();
        g_pModelManager = &m_Models;
        CreateTexShaderManager();
    }
    void TearDown() override {
        DestroyTexShaderManager();
        g_pModelManager = nullptr;
        stage.End();
    }
    std::vector<std::uint32_t> Pixels() { return stage.BackBuffer(0xFFFFFFFFu); }
    testsupport::CGLStage stage;
    CModelManager m_Models;
};

TEST_F(FontOnScreen, CyrillicTextIn1251DrawsItsOwnGlyphs) {
    testsupport::TempDir dir("fontgl");
    SFontFile font;
    std::vector<std::uint32_t> atlas;
    std::string error;
    ASSERT_TRUE(sampledata::RenderFont(sampledata::SampleFontFace(false), 24, &font, &atlas, &error)) << error;
    WriteFont(dir.Path(), "cyr", font, atlas);
    sampledata::CBaseFolderScope base(platform::ToWinPath(dir.Str()) + "\\");
    CFont f;
    ASSERT_TRUE(f.Init("cyr"));

    const std::string text = platform::Utf8ToCp1251("ЖЯ");  // two bytes of code page 1251
    ASSERT_EQ(text.size(), 2u);
    graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u);
    ASSERT_TRUE(graph.BeginScene());
    f.RenderText(text.c_str(), 10.0f, 10.0f, 0xFFFFFFFFu);
    graph.EndScene();
    std::vector<std::uint32_t> screen = Pixels();

    // Screen pixel (pen + i, 10 + j) shows atlas texel (left + i, top + j).
    auto mismatches = [&](const SFontGlyph& shown, const SFontGlyph& expected, int penX) {
        int bad = 0, inked = 0;
        for (int j = 0; j < expected.height - 1; ++j)
            for (int i = 0; i < expected.right - 1 - expected.left; ++i) {
                std::uint32_t a = atlas[static_cast<size_t>(expected.top + j) * font.iAtlasWidth + expected.left + i] >> 24;
                std::uint32_t p = screen[static_cast<size_t>(10 + j) * kW + penX + i] & 0xFF;
                if (a > 200) ++inked;
                if ((a > 200 && p < 64) || (a == 0 && p > 192)) ++bad;
            }
        (void)shown;
        EXPECT_GT(inked, 20);
        return bad;
    };
    const SFontGlyph* zhe = f.FindGlyph(0x0416);
    const SFontGlyph* ya = f.FindGlyph(0x042F);
    const SFontGlyph* sha = f.FindGlyph(0x0428);
    ASSERT_TRUE(zhe && ya && sha);
    EXPECT_EQ(mismatches(*zhe, *zhe, 10), 0);
    EXPECT_EQ(mismatches(*ya, *ya, 10 + zhe->advance - 1), 0);
    EXPECT_GT(mismatches(*zhe, *sha, 10), 10);  // another letter's cell does not match
}

// White counts over snow: every glyph wears a dark rim, so white text on a white ground still
// shows, and the rim stays inside the glyph's own cell (a neighbour's cell never draws it).
TEST_F(FontOnScreen, WhiteTextOnAWhiteGroundShowsByItsDarkRim) {
    testsupport::TempDir dir("fontrim");
    SFontFile font;
    std::vector<std::uint32_t> atlas;
    std::string error;
    ASSERT_TRUE(sampledata::RenderFont(sampledata::SampleFontFace(true), 24, &font, &atlas, &error)) << error;
    std::vector<bool> inCell(atlas.size(), false);
    for (const SFontGlyph& g : font.glyphs)
        for (int y = g.top; y < g.bottom; ++y)
            for (int x = g.left; x < g.right; ++x) inCell[static_cast<size_t>(y) * font.iAtlasWidth + x] = true;
    int outside = 0;
    for (size_t i = 0; i < atlas.size(); ++i)
        if (!inCell[i] && (atlas[i] >> 24) != 0) ++outside;
    EXPECT_EQ(outside, 0);
    WriteFont(dir.Path(), "rim", font, atlas);
    sampledata::CBaseFolderScope base(platform::ToWinPath(dir.Str()) + "\\");
    CFont f;
    ASSERT_TRUE(f.Init("rim"));
    graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFFu);
    ASSERT_TRUE(graph.BeginScene());
    f.RenderText("x100", 10.0f, 10.0f, 0xFFFFFFFFu);
    graph.EndScene();
    const std::vector<std::uint32_t> screen = Pixels();
    int dark = 0;
    for (std::uint32_t p : screen)
        if ((p & 0xFF) < 96) ++dark;
    EXPECT_GT(dark, 60) << "the text must show on white";
}

TEST(FontSystemFilter, WeightedAveragesOfTheCoverage) {
    // A 5 x 5 field with one full texel in the middle, or full everywhere.
    std::vector<std::uint8_t> one(25, 0), full(25, 15);
    one[12] = 15;
    struct SRow {
        const char* name;
        const std::vector<std::uint8_t>* field;
        int x, y, type, weight, expected;
    } const rows[] = {
        {"3x3 centre: 15x16x1.5 over 28", &one, 2, 2, 1, 1, 13},
        {"3x3 direct neighbour", &one, 3, 2, 1, 1, 2},
        {"3x3 diagonal", &one, 3, 3, 1, 1, 1},
        {"3x3 centre weight 16/2", &one, 2, 2, 1, 2, 9},
        {"3x3 full field is capped", &full, 2, 2, 1, 1, 15},
        {"3x3 corner leaves out the outside", &full, 0, 0, 1, 1, 15},
        {"5x5 centre: 15x64x1.1 over 108", &one, 2, 2, 2, 1, 10},
        {"5x5 direct neighbour", &one, 2, 1, 2, 1, 1},
        {"5x5 far corner weighs nothing", &one, 0, 0, 2, 1, 0},
        {"no filter", &one, 2, 2, 0, 1, 15},
        {"weight 0 counts as 1", &one, 2, 2, 1, 0, 13},
    };
    for (const SRow& r : rows)
        EXPECT_EQ(FilterFontCoverage(*r.field, 5, 5, r.x, r.y, r.type, r.weight), r.expected) << r.name;
}

TEST_F(FontMetrics, SystemFontBuildsGlyphsAndAnAtlasFromTheInstalledTypeface) {
    CFont font;
    ASSERT_TRUE(font.InitFromSystemFont(false, "Arial", 12, 0, 1));
    EXPECT_EQ(font.m_iAtlasWidth, 512);
    EXPECT_EQ(font.m_iAtlasHeight, 512);
    EXPECT_GE(font.m_Metrics.tmHeight, 16);
    const SFontGlyph* h = font.FindGlyph('H');
    const SFontGlyph* zhe = font.FindGlyph(0x0416);  // the Cyrillic capital of byte 0xC6
    ASSERT_NE(h, nullptr);
    ASSERT_NE(zhe, nullptr);
    EXPECT_EQ(h->height, font.m_Metrics.tmHeight + font.m_Metrics.tmDescent);
    // Glyphs follow each other along a row by their stored step (width minus the box's left
    // edge), starting at (1, 1); a full row starts the next at x 0.
    const SFontGlyph* prev = nullptr;
    int rows = 1;
    for (const SFontGlyph& g : font.m_Glyphs) {
        EXPECT_GE(g.left, 0);
        EXPECT_LE(g.right, 513);
        EXPECT_LE(g.bottom, 512);
        EXPECT_GE(g.advance - 1, g.right - 1 - g.left) << g.code;  // the step covers the width
        if (!prev) {
            EXPECT_EQ(g.left, 1);
            EXPECT_EQ(g.top, 1);
        } else if (g.top == prev->top) {
            EXPECT_EQ(g.left, prev->left + prev->advance - 1);
        } else {
            EXPECT_EQ(g.left, 0);
            EXPECT_EQ(g.top, prev->top + prev->height);
            ++rows;
        }
        prev = &g;
    }
    EXPECT_GT(rows, 1);
    // The atlas is white with the coverage as alpha: some inside H's cell, none left of (1, 1).
    ASSERT_NE(font.m_Atlas.m_lpTexture, nullptr);
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(font.m_Atlas.m_lpTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
    auto texel = [&](int x, int y) {
        return reinterpret_cast<const std::uint16_t*>(static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
    };
    int lit = 0;
    for (int y = h->top; y < h->bottom; ++y)
        for (int x = h->left; x < h->right - 1; ++x) lit += (texel(x, y) >> 12) > 8;
    EXPECT_GT(lit, 10);
    EXPECT_EQ(texel(0, 0), 0x0FFF);
    font.m_Atlas.m_lpTexture->UnlockRect(0);
    EXPECT_GT(font.GetTextWidth("HH"), 2 * (h->right - 1 - h->left));
}

}  // namespace

/*
 * Produces the sample fonts, interface images and resource tables under a base folder. For each
 * resolution and font, WriteSampleFonts has RenderFont rasterise a TrueType face into an atlas
 * plus glyph boxes, then saves the two as a matching .fdf and .dds pair. WriteSampleResources
 * paints and saves the images first and then adds the rows that name them. RenderTextLine shares
 * only the face handling and hands its coverage back to the caller. Font and DDS bytes go through
 * WriteBytes, which replaces a file only once its new content is complete.
 */
#include "tools/lib/SampleResources.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/DataBase.h"
#include "resources/Font.h"
#include "platform/CodePage1251.h"
#include "tools/lib/SampleBackdrops.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/TextureWriter.h"

namespace sampledata {

// The same names in the same order as the rows of kFonts below. Nothing ties the two tables
// together, so a name added here also needs a row there before WriteSampleFonts makes its files.
const char* const kSampleFontNames[7] = {"small", "big", "header", "FT_DEFAULT", "FT_SMALL", "cockpit", "tiny"};

namespace {

// Stores the lowest byte first whatever the host's byte order: 0x100F becomes 0F 10 00 00. The
// caller has to size the buffer beforehand, as nothing is appended.
void Put32(std::vector<std::uint8_t>& out, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes beside the target and renames at the end, so a write that fails halfway leaves an
// existing file at path as it was.
bool WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    // The result is not tested here: if the folder is absent, fopen fails, and the rename sets ec
    // anew before the last line reads it.
    fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    temp += ".tmp";
    std::FILE* f = std::fopen(temp.string().c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose flushes what is still buffered, so a full disk may show only here. It stands left of
    // && so that the file is closed even after a short write.
    ok = std::fclose(f) == 0 && ok;
    if (ok) fs::rename(temp, path, ec);
    return ok && !ec;
}

// The pixel size is scaled with the screen's height: 24 for "big" gives 18 at 600 lines, 24 at 768
// and 32 at 1024.
struct SFontSpec {
    const char* name;
    int pixels;  // at 768 lines
    bool bold;
};
const SFontSpec kFonts[] = {
    {"small", 14, false}, {"big", 24, true}, {"header", 30, true}, {"FT_DEFAULT", 16, false},
    {"FT_SMALL", 12, false}, {"cockpit", 15, true}, {"tiny", 10, false},
};

// Both numbers name the folder, but only h changes the size of the letters.
struct SResolution {
    int w, h;
};
const SResolution kResolutions[] = {{800, 600}, {1024, 768}, {1280, 1024}};

// The bar cell image: the lit cell left (0..19), the unlit one right (20..39), 40 high.
std::vector<std::uint32_t> BarCells() {
    std::vector<std::uint32_t> out(40 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // Two texels on each side of either cell. The remainder makes one test serve both: x =
            // 38 gives 18, the right border of the unlit cell.
            bool border = (x % 20) < 2 || (x % 20) > 17 || y < 2 || y > 37;
            std::uint32_t lit = border ? 0xFFFFE080u : 0xFFF0A020u;
            std::uint32_t unlit = border ? 0xFF707070u : 0xFF303030u;
            out[static_cast<size_t>(y) * 40 + x] = x < 20 ? lit : unlit;
        }
    return out;
}

// An arrow pointing up-left, 32 x 32, transparent around it.
std::vector<std::uint32_t> Arrow(std::uint32_t fill) {
    std::vector<std::uint32_t> out(32 * 32, 0);
    // Row y reaches column y/2 + y/4, each part rounded down: row 8 ends at 4 + 2 = 6 and row 23
    // at 11 + 5 = 16, so the limit of 20 columns is not reached.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x <= y / 2 + y / 4 && x < 20; ++x) {
            // The slanted side is found with the same expression that ends the loop; change both
            // together or the black outline leaves the edge.
            bool edge = x == 0 || x == y / 2 + y / 4 || y == 23;
            out[static_cast<size_t>(y) * 32 + x] = edge ? 0xFF000000u : fill;
        }
    return out;
}

}  // namespace

// The texels follow 128 bytes of magic and header. A list that is too short leaves the remaining
// texels zero, thus transparent, and surplus texels are ignored.
std::vector<std::uint8_t> EncodeDdsARGB(int width, int height, const std::vector<std::uint32_t>& texels) {
    std::vector<std::uint8_t> out(128 + static_cast<size_t>(width) * height * 4, 0);
    std::memcpy(out.data(), "DDS ", 4);
    // The header's size without the four magic bytes: 4 + 124 = 128, where the texels begin.
    Put32(out, 4, 124);
    Put32(out, 8, 0x100F);  // caps, height, width, pitch, pixel format
    // Height comes before width in this header. A swap would go unnoticed on the square cursors
    // and spoil a font atlas that is not square.
    Put32(out, 12, static_cast<std::uint32_t>(height));
    Put32(out, 16, static_cast<std::uint32_t>(width));
    // Bytes in one row of texels, 2048 for a 512-wide atlas.
    Put32(out, 20, static_cast<std::uint32_t>(width) * 4);
    Put32(out, 28, 1);
    Put32(out, 76, 32);
    Put32(out, 80, 0x41);  // RGB with alpha
    Put32(out, 88, 32);
    // Masks for red, green, blue and alpha within the 32-bit value. With Put32's byte order a
    // texel 0xAARRGGBB lies in the file as B, G, R, A.
    Put32(out, 92, 0x00FF0000u);
    Put32(out, 96, 0x0000FF00u);
    Put32(out, 100, 0x000000FFu);
    Put32(out, 104, 0xFF000000u);
    Put32(out, 108, 0x1000);
    for (size_t i = 0; i < texels.size() && i < static_cast<size_t>(width) * height; ++i) Put32(out, 128 + 4 * i, texels[i]);
    return out;
}

bool WriteDdsFile(const fs::path& path, int width, int height, const std::vector<std::uint32_t>& texels) {
    return WriteBytes(path, EncodeDdsARGB(width, height, texels));
}

namespace {

// A FreeType face at a pixel height, closed with its library.
struct SFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    SFace() = default;
    // A copy would release the same FreeType handles a second time.
    SFace(const SFace&) = delete;
    SFace& operator=(const SFace&) = delete;
    ~SFace() {
        // The face goes first, because closing the library also destroys the faces it still holds.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    // Call it once per object, with a non-null error. After a failure the destructor still
    // releases whatever had been opened.
    bool Open(const std::string& ttf, int pixelHeight, std::string* error) {
        if (FT_Init_FreeType(&library)) return *error = "FreeType cannot start", false;
        if (FT_New_Face(library, ttf.c_str(), 0, &face)) return *error = "cannot read " + ttf, false;
        // Width 0 means the same as the height. The size is that of the font's em square, not of a
        // text line, so RenderFont takes the line height from the metrics.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight));
        return true;
    }
};

}  // namespace

// The paths are fixed, so these fonts must be installed there; otherwise RenderFont reports the
// path it could not read and WriteSampleFonts stops.
std::string SampleFontFace(bool bold) {
    return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// Works in two passes: all glyphs are rasterised and measured first, then placed and painted,
// since the atlas height is known only after packing. When the face cannot be opened, font and
// atlas stay untouched.
bool RenderFont(const std::string& ttf, int pixelHeight, SFontFile* font, std::vector<std::uint32_t>* atlas,
                std::string* error) {
    SFace open;
    if (!open.Open(ttf, pixelHeight, error)) return false;
    FT_Face face = open.face;
    // FreeType gives 64ths of a pixel; adding 63 rounds up, so 912 (14.25 pixels) becomes 15. The
    // descender is negative below the baseline, hence the sign change in the next line.
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    const int cellHeight = ascent + descent;

    // Keeps its own copy of the coverage, because the next FT_Load_Char overwrites the face's
    // single glyph slot. left and top place the ink inside the cell, top counted downwards from
    // the cell's upper edge.
    struct SCell {
        int code, width, advance, left, top, bw, bh;
        std::vector<std::uint8_t> coverage;
    };
    std::vector<SCell> cells;
    for (int b = 32; b < 256; ++b) {
        // 0x7F is a control character and 0x98 is unassigned in code page 1251.
        if (b == 0x7F || b == 0x98) continue;
        char16_t code = platform::Cp1251ToUnicode(static_cast<unsigned char>(b));
        // A non-zero result is an error; that character is left out and the font is still made.
        if (FT_Load_Char(face, code, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = face->glyph;
        SCell c{code, 0, static_cast<int>((g->advance.x + 32) >> 6), g->bitmap_left, ascent - g->bitmap_top,
                static_cast<int>(g->bitmap.width), static_cast<int>(g->bitmap.rows), {}};
        // Ink that starts left of the pen is moved to column 0, so that it stays in its own cell.
        c.left = std::max(0, c.left);
        // Wide enough for the ink as well as the step: left 1, ink 9 and advance 8 give 10. The
        // advance itself is unchanged, so spacing does not grow.
        c.width = std::max(c.advance, c.left + c.bw);
        c.coverage.resize(static_cast<size_t>(c.bw) * c.bh);
        // Copied row by row because the bitmap's pitch may be larger than its width. A space has
        // no rows, yet still gets a cell for its advance.
        for (int y = 0; y < c.bh; ++y)
            std::memcpy(c.coverage.data() + static_cast<size_t>(y) * c.bw, g->bitmap.buffer + static_cast<ptrdiff_t>(y) * g->bitmap.pitch,
                        static_cast<size_t>(c.bw));
        cells.push_back(std::move(c));
    }
    // Packed in rows, one pixel apart; the atlas is 256 or 512 wide and a power of two high.
    const int atlasWidth = cellHeight > 20 ? 512 : 256;
    int x = 1, y = 1;
    // Position i belongs to cells[i]; the painting loop relies on the equal order.
    std::vector<std::pair<int, int>> at;
    for (const SCell& c : cells) {
        // The extra column holds the right-hand rim. At x = 248 in a 256-wide atlas a cell of
        // width 8 needs 257 and moves to the next row.
        if (x + c.width + 1 > atlasWidth) {
            x = 1;
            y += cellHeight + 1;
        }
        at.emplace_back(x, y);
        x += c.width + 1;
    }
    // Doubled until the last row fits: y = 121 with cells 19 high needs 141, which gives 256.
    int atlasHeight = 16;
    while (atlasHeight < y + cellHeight + 1) atlasHeight *= 2;
    // Texels the painting loop skips keep this fully transparent white.
    atlas->assign(static_cast<size_t>(atlasWidth) * atlasHeight, 0x00FFFFFFu);
    *font = SFontFile{};
    font->iAtlasWidth = atlasWidth;
    font->iAtlasHeight = atlasHeight;
    SFontMetrics& m = font->metrics;
    m.tmHeight = cellHeight;
    m.tmAscent = ascent;
    m.tmDescent = descent;
    m.tmExternalLeading = 1;
    // This width and the next are estimates from the pixel height, not measured from the cells.
    m.tmAveCharWidth = pixelHeight / 2;
    m.tmMaxCharWidth = pixelHeight;
    m.tmWeight = 400;
    // The range counts bytes of the code page, whereas each glyph below carries its Unicode value.
    m.tmFirstChar = 32;
    m.tmLastChar = 255;
    m.tmDefaultChar = '?';
    m.tmBreakChar = ' ';
    m.tmCharSet = 204;  // Russian
    // Each glyph wears a dark rim inside its own cell: the text's colour tints the white ink, the
    // rim stays dark, so white counts and names read over snow and sky as over the panels.
    constexpr float kRim = 0.7f;
    for (size_t i = 0; i < cells.size(); ++i) {
        const SCell& c = cells[i];
        const int cx = at[i].first, cy = at[i].second;
        const int cw = c.width + 1;
        std::vector<float> ink(static_cast<size_t>(cw) * cellHeight, 0.0f);
        for (int gy = 0; gy < c.bh; ++gy)
            for (int gx = 0; gx < c.bw; ++gx) {
                const int x = c.left + gx, y = c.top + gy;
                // Drops ink outside the cell, such as an accent rising above the ascent, which
                // would otherwise land in a neighbour's space.
                if (x < 0 || y < 0 || x >= cw || y >= cellHeight) continue;
                ink[static_cast<size_t>(y) * cw + x] = c.coverage[static_cast<size_t>(gy) * c.bw + gx] / 255.0f;
            }
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cw; ++x) {
                const int px = cx + x, py = cy + y;
                // Packing keeps every cell inside the atlas unless a single glyph is wider than a
                // whole row.
                if (px >= atlasWidth || py >= atlasHeight) continue;
                float near = 0.0f;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < cw && ny < cellHeight) near = std::max(near, ink[static_cast<size_t>(ny) * cw + nx]);
                    }
                const float a = ink[static_cast<size_t>(y) * cw + x];
                // White ink laid over a black rim. Half ink (0.5) beside full ink gives 0.5 + 0.5
                // * 0.7 = 0.85, and the level below becomes 255 * 0.5 / 0.85 = 150.
                const float alpha = a + (1.0f - a) * near * kRim;
                // Also keeps the next line from dividing by zero.
                if (alpha <= 0.0f) continue;
                const auto level = static_cast<std::uint32_t>(std::lround(255.0f * a / alpha));
                (*atlas)[static_cast<size_t>(py) * atlasWidth + px] =
                    (static_cast<std::uint32_t>(std::lround(255.0f * alpha)) << 24) | (level << 16) | (level << 8) | level;
            }
        // The box takes in the rim column, but the step comes from the advance: width 10 and
        // advance 8 give a box 11 wide and a step of 9.
        font->glyphs.push_back(SFontGlyph{c.code, cx, cy, cx + c.width + 1, cy + cellHeight, c.advance + 1, cellHeight + 1});
    }
    return true;
}

// Draws the letters on an oversized canvas, finds the box around the ink and copies only that out.
bool RenderTextLine(const std::string& ttf, int pixelHeight, float shear, int tracking, const std::string& text,
                    STextCoverage* out, std::string* error) {
    SFace open;
    if (!open.Open(ttf, pixelHeight, error)) return false;
    FT_Face face = open.face;
    // Values are 16.16 fixed point, 0x10000 being 1. A shear of 0.25 becomes 16384 and moves a
    // point 4 pixels up by 1 to the right. It must be set before the loop, as it acts on glyphs
    // loaded later.
    FT_Matrix slant{0x10000, static_cast<FT_Fixed>(shear * 65536.0f), 0, 0x10000};
    FT_Set_Transform(face, &slant, nullptr);
    // A canvas with room on every side, cropped to the ink afterwards.
    const int canvasH = 2 * pixelHeight, baseline = pixelHeight + pixelHeight / 2;
    const int canvasW = static_cast<int>(text.size()) * (pixelHeight + tracking) + 2 * pixelHeight;
    std::vector<std::uint8_t> canvas(static_cast<size_t>(canvasW) * canvasH, 0);
    // Half a letter height of margin, so that ink reaching left of the first pen position is kept.
    int pen = pixelHeight / 2;
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER)) continue;
        const FT_GlyphSlot g = face->glyph;
        for (int y = 0; y < static_cast<int>(g->bitmap.rows); ++y)
            for (int x = 0; x < static_cast<int>(g->bitmap.width); ++x) {
                const int px = pen + g->bitmap_left + x, py = baseline - g->bitmap_top + y;
                if (px < 0 || py < 0 || px >= canvasW || py >= canvasH) continue;
                std::uint8_t& c = canvas[static_cast<size_t>(py) * canvasW + px];
                // Slanted letters overlap each other's boxes; taking the maximum keeps the earlier
                // letter's ink where the next one's box is empty.
                c = std::max(c, g->bitmap.buffer[static_cast<ptrdiff_t>(y) * g->bitmap.pitch + x]);
            }
        pen += static_cast<int>((g->advance.x + 32) >> 6) + tracking;
    }
    // The box starts inside out, so the first inked pixel sets all four sides; x1 still at -1
    // means that there was no ink.
    int x0 = canvasW, y0 = canvasH, x1 = -1, y1 = -1;
    for (int y = 0; y < canvasH; ++y)
        for (int x = 0; x < canvasW; ++x)
            if (canvas[static_cast<size_t>(y) * canvasW + x]) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    *out = STextCoverage{};
    // Empty or blank text succeeds with a size of 0 x 0 and no coverage.
    if (x1 < 0) return true;
    out->width = x1 - x0 + 1, out->height = y1 - y0 + 1;
    out->coverage.resize(static_cast<size_t>(out->width) * out->height);
    for (int y = 0; y < out->height; ++y)
        std::memcpy(out->coverage.data() + static_cast<size_t>(y) * out->width,
                    canvas.data() + static_cast<size_t>(y + y0) * canvasW + x0, static_cast<size_t>(out->width));
    return true;
}

// Stops at the first failure and leaves the files already written in place.
bool WriteSampleFonts(const fs::path& base) {
    for (const SResolution& r : kResolutions) {
        char folder[32];
        std::snprintf(folder, sizeof(folder), "%dx%d", r.w, r.h);
        for (const SFontSpec& wanted : kFonts) {
            SFontFile font;
            std::vector<std::uint32_t> atlas;
            std::string error;
            // No font gets smaller than 8 pixels: "tiny" at 600 lines would be 10 * 600 / 768 = 7.
            const int pixels = std::max(8, wanted.pixels * r.h / 768);
            if (!RenderFont(SampleFontFace(wanted.bold), pixels, &font, &atlas, &error)) {
                std::fprintf(stderr, "velkor-data: font %s: %s\n", wanted.name, error.c_str());
                return false;
            }
            const fs::path stem = base / "Data" / "Fonts" / folder / wanted.name;
            fs::path fdf = stem, dds = stem;
            fdf += ".fdf";
            dds += ".dds";
            // The pair has to come from one RenderFont call, because the description's glyph boxes
            // are texel positions in this very atlas.
            if (!WriteBytes(fdf, EncodeFontFile(font)) || !WriteDdsFile(dds, font.iAtlasWidth, font.iAtlasHeight, atlas))
                return false;
        }
    }
    return true;
}

// The images are written before the database is opened, so a failed image leaves the tables
// unchanged.
bool WriteSampleResources(const fs::path& base) {
    const fs::path images = base / "Data" / "Images";
    const fs::path textures = base / "Data" / "Textures";
    if (!WritePngFile(images / "loading.png", 640, 480, PaintLoadingScreen(640, 480)) ||
        !WritePngFile(images / "waiting0.png", 640, 480, PaintWaitScreen(640, 480)) ||
        !WritePngFile(images / "bars.png", 40, 40, BarCells()) ||
        !WriteDdsFile(textures / "cursor.dds", 32, 32, Arrow(0xFFFFFFFFu)) ||
        !WriteDdsFile(textures / "cursor_blue.dds", 32, 32, Arrow(0xFF4080FFu)))
        return false;

    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    // Width and height repeat the sizes painted above; change them together.
    struct SImage {
        const char* id;
        const char* file;
        int w, h;
    } const kImages[] = {
        {"SUF_LOADING", "Data\\Images\\loading.png", 640, 480},
        {"SUF_WAITING0", "Data\\Images\\waiting0.png", 640, 480},
        {"SUF_BARS", "Data\\Images\\bars.png", 40, 40},
    };
    if (!s.SelectTable("Images")) return false;
    for (const SImage& i : kImages)
        if (!(s.Append(i.id) && s.SetField("FileName", i.file) && s.SetField("Width", i.w) && s.SetField("Height", i.h) &&
              s.SetField("NoFilter", 0) && s.SetField("NoFilterAlpha", 0) && s.Post()))
            return false;

    // The rows only name their files; nothing here checks that a file exists. For the blue cursor,
    // color is the arrow's fill without its alpha: 0x4080FF from 0xFF4080FF.
    struct STexture {
        const char* id;
        const char* file;
        int type, color, lod, textureType;
    } const kTextures[] = {
        {"TEX_HOR_L9_CITY_FAKE", "Data\\Textures\\sample_rgb.tm", 0, 0x808080, 0, 2},
        {"TEX_INT_CURSOR", "Data\\Textures\\cursor.dds", 0, 0xFFFFFF, 1, 2},
        {"TEX_INT_CURSOR_BLUE", "Data\\Textures\\cursor_blue.dds", 0, 0x4080FF, 1, 2},
        {"TEX_LOGO", "Data\\Textures\\sample_image.png", 0, 0xE0A040, 1, 2},
        {"TEX_TERRAIN_GRASS", "Data\\Textures\\terrain_grass.tm", 0, 0x30A040, 0, 0},
        {"TEX_TERRAIN_GRASS_FULL", "Data\\Textures\\terrain_grass_full.tm", 0, 0x30A040, 0, 0},
        {"TEX_DETAIL_GRASS", "Data\\Textures\\detail_grass.tm", 0, 0x808080, 0, 1},
        {"TEX_TERRAIN_ROCK", "Data\\Textures\\terrain_rock.tm", 0, 0x808080, 0, 0},
        {"TEX_DETAIL_ROCK", "Data\\Textures\\detail_rock.tm", 0, 0x808080, 0, 1},
        {"TEX_BUMP_ROCK", "Data\\Textures\\bump_rock.tm", 3, 0x808080, 0, 2},
        {"TEX_TERRAIN_SAND", "Data\\Textures\\terrain_sand.tm", 0, 0xC0A060, 0, 0},
        {"TEX_DETAIL_SAND", "Data\\Textures\\detail_sand.tm", 0, 0x808080, 0, 1},
        {"TEX_TERRAIN_ROAD", "Data\\Textures\\terrain_road.tm", 0, 0x606060, 0, 0},
        {"TEX_DETAIL_ROAD", "Data\\Textures\\detail_road.tm", 0, 0x808080, 0, 1},
        {"TEX_TERRAIN_SNOW", "Data\\Textures\\terrain_snow.tm", 0, 0xE8ECF4, 0, 0},
        {"TEX_DETAIL_SNOW", "Data\\Textures\\detail_snow.tm", 0, 0x808080, 0, 1},
        {"TEX_TERRAIN_DUNE", "Data\\Textures\\terrain_dune.tm", 0, 0xD8B478, 0, 0},
        {"TEX_DETAIL_DUNE", "Data\\Textures\\detail_dune.tm", 0, 0x808080, 0, 1},
    };
    if (!s.SelectTable("Textures")) return false;
    for (const STexture& t : kTextures)
        if (!(s.Append(t.id) && s.SetField("FileName", t.file) && s.SetField("Type", t.type) && s.SetField("Color", t.color) &&
              s.SetField("LOD", t.lod) && s.SetField("TextureType", t.textureType) && s.Post()))
            return false;
    // No model has a file yet: the table exists with its fields, so that start-up finds it.
    if (!s.SelectTable("Models")) return false;
    // The result of closing is passed on, so a failure at that point also counts as a failed run.
    return db.Close();
}

}  // namespace sampledata

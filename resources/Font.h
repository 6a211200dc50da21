#pragma once
// CFont: a bitmap font: a glyph table and one texture atlas, read from a font description
// file (".fdf") and its atlas image (".dds") below "Data\Fonts". Text is drawn as one screen
// quad per character, all quads of a text in one draw, tinted by the texture factor.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/ModelManager.h"
#include "graphics/Texture.h"

// The text metrics of the file (the 56-byte record of the font's GDI metrics).
struct SFontMetrics {
    std::int32_t tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
    std::int32_t tmAveCharWidth, tmMaxCharWidth, tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
    std::uint8_t tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
    std::uint8_t tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
};

// A glyph as kept in memory: right and advance are one more than in the file.
struct SFontGlyph {
    std::int32_t code;  // UTF-16 code unit
    std::int32_t left, top, right, bottom;
    std::int32_t advance;
    std::int32_t height;
};

// The font description file, little-endian: 60 bytes of the font it was made from (unused),
// atlas width and height, glyph count n, the 56-byte metrics, then n glyphs of seven int32
// (code, left, top, right, bottom, advance, height).
constexpr int kFontHeaderSize = 128;
constexpr int kFontGlyphSize = 28;
constexpr int kFontMaxAtlasSide = 4096;

struct SFontFile {
    int iAtlasWidth = 0;
    int iAtlasHeight = 0;
    SFontMetrics metrics{};
    std::vector<SFontGlyph> glyphs;  // in memory form (right and advance + 1)
};

// Reads a font description from bytes. Counts, sizes and glyph rectangles are checked
// against the file's length and the atlas; false with the reason for a damaged file.
bool ParseFontFile(const std::uint8_t* data, std::size_t size, SFontFile* out, std::string* error);
// The bytes of a font description file as our writer makes them (glyphs in memory form).
std::vector<std::uint8_t> EncodeFontFile(const SFontFile& font);

// The atlas alpha (0..15) of texel (x, y) for the system-font initialiser's filters: type 1 a
// 3 x 3, type 2 a 5 x 5 weighted average of the coverage around it (neighbours outside the
// atlas left out), any other type the texel's own coverage. coverage: w x h values 0..15.
int FilterFontCoverage(const std::vector<std::uint8_t>& coverage, int w, int h, int x, int y, int filterType,
                       int filterWeight);

// A kerning pair of the system-font initialiser: (first << 16) | second, and the amount.
struct SFontKerning {
    std::int32_t pair;
    std::int32_t amount;
};

class CFont {
public:
    static constexpr int kMaxQuads = 1024;
    static constexpr int kMaxChars = 2048;

    CFont();
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // name: the font below "Data\Fonts" without extension ("1024x768\small"). False (with a
    // line in the log) when the description or the atlas cannot be read.
    bool Init(const char* name);
    // Builds the font from an installed typeface through the platform's GDI calls: metrics,
    // a glyph per character of the code page's upper range, a 512 x 512 atlas with the
    // coverage filtered by filterType (1: 3 x 3, 2: 5 x 5, centre weight divided by
    // filterWeight). False (with a log line) when the typeface or the bitmap cannot be made.
    bool InitFromSystemFont(bool bold, const char* faceName, int pointSize, int filterType, int filterWeight);
    void Done();

    int GetLineHeight(float scale) const;
    // Sum of the advances of the characters that have glyphs, plus 1; 0 for an empty text.
    int GetTextWidth(const char* text) const;
    void RenderText(const char* text, float x, float y, D3DCOLOR colour);
    void RenderTextWidth(const char* text, float x, float y, int width, D3DCOLOR colour);
    void RenderTextScaled(const char* text, float x, float y, D3DCOLOR colour, float scale);
    bool ShortenText(const char* text, int maxWidth, int keep, std::string& out) const;

    // The glyph of a code unit, null when the font has none.
    const SFontGlyph* FindGlyph(int code) const;
    // Fills the quad block for a text (the pen's moves included) without drawing: the
    // number of glyph quads. Spaces may be widened by extra[i] pixels at the i-th space.
    int BuildQuads(const std::u16string& text, float x, float y, float scale, const std::vector<int>* extra);
    SMeshBuffer& GetQuads() { return m_Quads; }

    SFontMetrics m_Metrics;
    CTexture m_Atlas;
    std::vector<SFontGlyph> m_Glyphs;
    std::vector<SFontKerning> m_Kerning;  // system fonts only; not used when drawing
    int m_iAtlasWidth;
    int m_iAtlasHeight;
    int m_iFilterType;

private:
    std::u16string ToWide(const char* text) const;
    void Draw(int quads, D3DCOLOR colour);
    void BuildIndex();
    void AllocateQuads();

    SMeshBuffer m_Quads;
    // Code unit -> first glyph with it, -1 none, in pages of 256 codes: a font covers a few
    // pages (Latin, Cyrillic, punctuation), and a flat table of all 65536 cost 256 KB a font.
    std::vector<std::int32_t> m_CodePage;   // high byte -> page number, -1 none
    std::vector<std::int32_t> m_CodeIndex;  // the pages, 256 entries each
};

/*
 * Turns text into textured screen quads, using a glyph table and one 4-bit-per-channel atlas
 * texture. The font comes either from a .fdf glyph file with a matching .dds atlas, or from a
 * system font that GDI rasterises and a small blur filter softens. Both ways fill the same
 * members, then build the code-to-glyph index and the quad buffer, and text can be measured or
 * drawn only after that. Drawing converts the bytes to UTF-16, lays the quads out in one shared
 * buffer and submits them at once, so the next layout overwrites the previous one. Glyphs in
 * memory hold a right edge and an advance one greater than in the file, which is why the layout
 * code keeps subtracting one.
 */
#include "resources/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/PackFiles.h"
#include "resources/ResourceEngine.h"
#include "resources/ScreenBatch.h"
#include "resources/TextureManager.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/CodePage1251.h"
#include "platform/WinGdi.h"
#include "platform/d3dx8/D3DXImage.h"

namespace {

// Reads a little-endian integer byte by byte, so the field needs no alignment. The shifts are done
// unsigned because moving a set bit into the sign of a signed int is not portable.
std::int32_t I32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

// The counterpart of I32. The vector must already reach at + 4, as nothing here grows it.
void PutI32(std::vector<std::uint8_t>& out, size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// A file read whole, from the newest pack that holds it or from disk.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
    SMFFile file;
    if (!file.Open(path.c_str())) return false;
    int length = file.GetLength();
    // The size limit is checked before the resize, so an absurd length cannot trigger a huge
    // allocation.
    if (length < 0 || length > 64 * 1024 * 1024) return false;
    bytes.resize(static_cast<size_t>(length));
    // An empty file counts as read; the font parser then rejects it as shorter than its header.
    return length == 0 || file.Read(bytes.data(), length) == length;
}

}  // namespace

// Decodes the glyph file and stops at the first bad field, leaving its reason in error, which must
// not be null. The output is reset first, and on failure it may hold the fields decoded so far, so
// callers use it only after true.
bool ParseFontFile(const std::uint8_t* d, std::size_t size, SFontFile* out, std::string* error) {
    *out = SFontFile{};
    if (!d || size < static_cast<std::size_t>(kFontHeaderSize)) return *error = "shorter than its header", false;
    out->iAtlasWidth = I32(d + 60);
    out->iAtlasHeight = I32(d + 64);
    const std::int32_t count = I32(d + 68);
    if (out->iAtlasWidth < 1 || out->iAtlasHeight < 1 || out->iAtlasWidth > kFontMaxAtlasSide ||
        out->iAtlasHeight > kFontMaxAtlasSide)
        return *error = "bad atlas size", false;
    // Dividing the remaining bytes by the record size avoids the overflow that multiplying a
    // hostile count could cause. The subtraction cannot wrap because the header size was checked
    // above.
    if (count < 0 || static_cast<std::size_t>(count) > (size - kFontHeaderSize) / kFontGlyphSize)
        return *error = "glyph count beyond the end of the file", false;
    // The metrics block is eleven 32-bit values followed by nine single bytes, at offsets 44 to 52
    // from here. EncodeFontFile writes the same order, so a change to one needs the same change in
    // the other.
    const std::uint8_t* m = d + 72;
    std::int32_t longs[11];
    for (int i = 0; i < 11; ++i) longs[i] = I32(m + 4 * i);
    SFontMetrics& t = out->metrics;
    t = SFontMetrics{longs[0], longs[1], longs[2], longs[3], longs[4], longs[5], longs[6], longs[7], longs[8], longs[9], longs[10],
                     m[44], m[45], m[46], m[47], m[48], m[49], m[50], m[51], m[52]};
    // These three values are the ones GetLineHeight adds together, so bounding them keeps line
    // spacing within a sane range. The other metrics are taken as they are.
    if (t.tmHeight < 0 || t.tmHeight > kFontMaxAtlasSide || t.tmDescent < 0 || t.tmDescent > kFontMaxAtlasSide ||
        t.tmExternalLeading < 0 || t.tmExternalLeading > kFontMaxAtlasSide)
        return *error = "bad text metrics", false;
    out->glyphs.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* g = d + kFontHeaderSize + static_cast<std::size_t>(i) * kFontGlyphSize;
        // Checked in 64 bits: the fields are untrusted and their sums must not overflow.
        const std::int64_t code = I32(g), left = I32(g + 4), top = I32(g + 8), lastColumn = I32(g + 12),
                           bottom = I32(g + 16), lastAdvance = I32(g + 20), height = I32(g + 24);
        if (code < 0 || code > 0xFFFF) return *error = "glyph code out of range", false;
        // An edge may equal the atlas side but not pass it, so the texture coordinates BuildQuads
        // derives from right - 1 and top + height - 1 stay at or below 1.
        if (left < 0 || top < 0 || left > lastColumn || lastColumn > out->iAtlasWidth || top > bottom ||
            bottom > out->iAtlasHeight || height < 0 || top + height - 1 > out->iAtlasHeight || lastAdvance < 0 ||
            lastAdvance > kFontMaxAtlasSide)
            return *error = "glyph outside the atlas", false;
        // The range checks above make the narrowing to 32 bits lossless. The last column and last
        // advance gain one here: a stored 20 and 9 become right 21 and advance 10.
        out->glyphs.push_back(SFontGlyph{static_cast<std::int32_t>(code), static_cast<std::int32_t>(left),
                                         static_cast<std::int32_t>(top), static_cast<std::int32_t>(lastColumn + 1),
                                         static_cast<std::int32_t>(bottom), static_cast<std::int32_t>(lastAdvance + 1),
                                         static_cast<std::int32_t>(height)});
    }
    return true;
}

// Writes the layout ParseFontFile reads, and checks nothing itself. The buffer starts zeroed, so
// header bytes without a field stay zero, among them the first 60, which the parser does not look
// at.
std::vector<std::uint8_t> EncodeFontFile(const SFontFile& font) {
    std::vector<std::uint8_t> out(kFontHeaderSize + font.glyphs.size() * kFontGlyphSize, 0);
    PutI32(out, 60, font.iAtlasWidth);
    PutI32(out, 64, font.iAtlasHeight);
    PutI32(out, 68, static_cast<std::int32_t>(font.glyphs.size()));
    const SFontMetrics& t = font.metrics;
    const std::int32_t longs[11] = {t.tmHeight, t.tmAscent, t.tmDescent, t.tmInternalLeading, t.tmExternalLeading, t.tmAveCharWidth,
                                    t.tmMaxCharWidth, t.tmWeight, t.tmOverhang, t.tmDigitizedAspectX, t.tmDigitizedAspectY};
    for (int i = 0; i < 11; ++i) PutI32(out, 72 + 4 * i, longs[i]);
    const std::uint8_t bytes[9] = {t.tmFirstChar, t.tmLastChar, t.tmDefaultChar, t.tmBreakChar, t.tmItalic,
                                   t.tmUnderlined, t.tmStruckOut, t.tmPitchAndFamily, t.tmCharSet};
    std::memcpy(out.data() + 72 + 44, bytes, sizeof(bytes));
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        const SFontGlyph& g = font.glyphs[i];
        // Takes back the one that parsing added to right and advance, so parsing and encoding
        // again gives the same glyph records.
        const std::int32_t v[7] = {g.code, g.left, g.top, g.right - 1, g.bottom, g.advance - 1, g.height};
        for (int k = 0; k < 7; ++k) PutI32(out, kFontHeaderSize + i * kFontGlyphSize + 4 * k, v[k]);
    }
    return out;
}

CFont::CFont() : m_Metrics{}, m_iAtlasWidth(0), m_iAtlasHeight(0), m_iFilterType(1) {}

CFont::~CFont() { Done(); }

// Returns the font to its unloaded state; both loaders call it first, so one object can be loaded
// repeatedly. With the code page table empty, FindGlyph returns null for any code.
void CFont::Done() {
    m_Quads.Free();
    m_Glyphs.clear();
    m_Kerning.clear();
    m_CodePage.clear();
    m_CodeIndex.clear();
    if (m_Atlas.m_lpTexture) {
        // Balances the entry made when the texture was created. It has to come before the release,
        // while the texture and its memory size still belong together.
        if (g_pTextureManager) g_pTextureManager->AddStatistics(-m_Atlas.m_iMemory, -1);
        m_Atlas.ReleaseTexture();
    }
}

// Builds a two-level lookup: the high byte of a code picks a page, the low byte a slot in it, and
// -1 means none at either level. Pages are added only for high bytes in use. If 0x0410 is the
// first code seen, entry 4 becomes page 0 and the glyph number goes to slot 16. The slots hold
// positions in m_Glyphs, so this must run again whenever that list changes.
void CFont::BuildIndex() {
    m_CodePage.assign(256, -1);
    m_CodeIndex.clear();
    for (size_t i = 0; i < m_Glyphs.size(); ++i) {
        const std::size_t code = static_cast<std::size_t>(m_Glyphs[i].code) & 0xFFFF;
        std::int32_t& page = m_CodePage[code >> 8];
        if (page < 0) {
            // The new page's number is the count of pages before the table grows. The reference
            // points into m_CodePage, so resizing m_CodeIndex does not invalidate it.
            page = static_cast<std::int32_t>(m_CodeIndex.size() / 256);
            m_CodeIndex.resize(m_CodeIndex.size() + 256, -1);
        }
        std::int32_t& slot = m_CodeIndex[static_cast<std::size_t>(page) * 256 + (code & 0xFF)];
        // When two glyphs share a code, the first one in the list wins.
        if (slot < 0) slot = static_cast<std::int32_t>(i);
    }
}

// Fills the index buffer once, since its pattern never depends on the text; BuildQuads then writes
// just vertices and counts. Quad 2, for example, gets 8, 9, 10 and 10, 11, 8.
void CFont::AllocateQuads() {
    m_Quads.Allocate(kMaxQuads * 6, kMaxQuads * 4, kScreenFVF);
    for (int q = 0; q < kMaxQuads; ++q) {
        // Indices are 16 bits wide, so kMaxQuads times four must not exceed 65536 or the later
        // quads would wrap onto the first vertices.
        const WORD b = static_cast<WORD>(4 * q);
        const WORD pattern[6] = {b, static_cast<WORD>(b + 1), static_cast<WORD>(b + 2), static_cast<WORD>(b + 2),
                                 static_cast<WORD>(b + 3), b};
        std::memcpy(m_Quads.pIndexData + 6 * q, pattern, sizeof(pattern));
    }
}

// Softens and brightens one atlas pixel: a weighted average over 3 x 3 pixels for type 1 or 5 x 5
// for type 2, boosted and capped at 15. Other types return the pixel unchanged. The point must lie
// inside the coverage array. For type 1 and weight 1, a lone pixel of 15 has sum 240 and weight
// total 28, giving (360 + 14) / 28 = 13, and the pixel beside it gets (45 + 14) / 28 = 2.
int FilterFontCoverage(const std::vector<std::uint8_t>& coverage, int w, int h, int x, int y, int filterType,
                       int filterWeight) {
    auto at = [&](int cx, int cy) { return static_cast<int>(coverage[static_cast<std::size_t>(cy) * w + cx]); };
    if (filterType != 1 && filterType != 2) return at(x, y);
    // Guards the division below against zero and negative weights.
    const int divisor = filterWeight > 0 ? filterWeight : 1;
    const int radius = filterType == 1 ? 1 : 2;
    int sum = 0, total = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int nx = x + dx, ny = y + dy;
            // Neighbours outside the atlas add neither value nor weight, so border pixels are
            // averaged over what exists rather than darkened.
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
            int weight;
            // A larger filterWeight lowers the centre's share and so blurs more. The division is
            // integral: above 16 for type 1, or 64 for type 2, the centre drops out altogether.
            if (ax == 0 && ay == 0) weight = (filterType == 1 ? 16 : 64) / divisor;
            else if (filterType == 1) weight = ax + ay == 1 ? 2 : 1;
            else if (ax + ay == 1) weight = 5;
            else if (ax == 1 && ay == 1) weight = 3;
            else if (ax == 2 && ay == 2) weight = 0;
            else weight = 1;
            sum += weight * at(nx, ny);
            total += weight;
        }
    // Reached with no weight when the centre's share is zero and no weighted neighbour lies
    // inside, as in a 1 x 1 atlas.
    if (total <= 0) return 0;
    // 1.5 and 1.1 times the weighted sum, rounded by half the weight total, in integers.
    const int scaled = filterType == 1 ? sum * 3 / 2 : sum * 11 / 10;
    return std::min(15, (scaled + total / 2) / total);
}

// Builds the font without files: measures each character of the font's byte range, draws them into
// a GDI bitmap, reads that back as 4-bit coverage and filters it into the atlas texture. The GDI
// handles are released on the early returns as well as on the normal path, so any new exit must do
// the same.
bool CFont::InitFromSystemFont(bool bold, const char* faceName, int pointSize, int filterType, int filterWeight) {
    XTRY
        Done();
        constexpr int kSide = 512;
        HDC dc = CreateCompatibleDC(nullptr);
        // Converts points to pixels at the screen's resolution: 12 points at 96 dpi gives 16. The
        // minus sign makes GDI match the character height instead of the cell height, which
        // includes internal leading.
        const int height = -MulDiv(pointSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
        HFONT font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, OUT_CHARACTER_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, faceName ? faceName : "");
        if (!font) {
            g_Log.Error("CFont::Init ERROR Create Font");
            DeleteDC(dc);
            return false;
        }
        HGDIOBJ oldFont = SelectObject(dc, font);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        m_Metrics = SFontMetrics{tm.tmHeight, tm.tmAscent, tm.tmDescent, tm.tmInternalLeading, tm.tmExternalLeading,
                                 tm.tmAveCharWidth, tm.tmMaxCharWidth, tm.tmWeight, tm.tmOverhang, tm.tmDigitizedAspectX,
                                 tm.tmDigitizedAspectY, tm.tmFirstChar, tm.tmLastChar, tm.tmDefaultChar, tm.tmBreakChar,
                                 tm.tmItalic, tm.tmUnderlined, tm.tmStruckOut, tm.tmPitchAndFamily, tm.tmCharSet};
        // The first call, without a buffer, only asks for the number of pairs; the cap bounds the
        // allocation.
        const DWORD pairs = std::min<DWORD>(GetKerningPairsA(dc, 0, nullptr), 65535);
        if (pairs) {
            std::vector<KERNINGPAIR> kp(pairs);
            const DWORD got = GetKerningPairsA(dc, pairs, kp.data());
            // The pair is packed into one key with the first character in the high half: 0x41
            // followed by 0x56 becomes 0x00410056.
            for (DWORD i = 0; i < got && i < pairs; ++i)
                m_Kerning.push_back(SFontKerning{(static_cast<std::int32_t>(kp[i].wFirst) << 16) | kp[i].wSecond, kp[i].iKernAmount});
        }

        // Glyphs: the measured width, one height for all.
        const int glyphHeight = tm.tmHeight + tm.tmDescent;
        for (int c = tm.tmFirstChar; c <= tm.tmLastChar; ++c) {
            const char byte = static_cast<char>(c);
            WCHAR wide = 0;
            // Bytes that the engine's code page cannot map to one UTF-16 unit get no glyph. The
            // wide code is what is stored, the same form ToWide produces for lookups.
            if (MultiByteToWideChar(static_cast<UINT>(g_EngineOptions.iCodepage), 0, &byte, 1, &wide, 1) != 1) continue;
            SIZE size{0, 0};
            GetTextExtentPoint32W(dc, &wide, 1, &size);
            // The advance field holds the plain measured width for now; the packing loop below
            // reads it and then replaces it with the final value.
            m_Glyphs.push_back(SFontGlyph{wide, 0, 0, 0, 0, size.cx, glyphHeight});
        }

        // The atlas: white glyphs on black, packed in rows from (1, 1).
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kSide;
        // A negative height makes the bitmap top-down, so y grows downwards as it does in the
        // texture.
        info.bmiHeader.biHeight = -(kSide + 1);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap) {
            g_Log.Error("CFont::Init ERROR Create BitMap");
            SelectObject(dc, oldFont);
            DeleteObject(font);
            DeleteDC(dc);
            return false;
        }
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        OUTLINETEXTMETRICA otm{};
        // The left edge of the font's bounding box, usually negative for glyphs that reach left of
        // their origin. Subtracting it widens the step between glyphs; fonts without outline
        // metrics use zero.
        const int e = GetOutlineTextMetricsA(dc, sizeof(otm), &otm) ? otm.otmrcFontBox.left : 0;
        int x = 1, y = 1;
        for (SFontGlyph& g : m_Glyphs) {
            const int width = g.advance;
            // Starts a new row when the widened step would reach the right side. With width 10 and
            // e of -2, a glyph at x = 1 gets left 1, right 12 and advance 13, and the next one
            // starts at 13.
            if (x + width - e >= kSide) {
                x = 0;
                y += glyphHeight;
            }
            const WCHAR wide = static_cast<WCHAR>(g.code);
            TextOutW(dc, x, y, &wide, 1);
            // Memory form: right and advance one more than the rectangle and the step.
            g.left = std::min(x, kSide);
            g.top = std::min(y, kSide);
            g.right = std::min(x + width, kSide) + 1;
            g.bottom = std::min(y + glyphHeight, kSide);
            g.advance = width - e + 1;
            x += width - e;
        }
        BuildIndex();
        m_iAtlasWidth = m_iAtlasHeight = kSide;
        m_iFilterType = filterType;

        // Coverage from the bitmap, row by row: the high four bits of each pixel's low byte.
        std::vector<std::uint8_t> coverage(static_cast<std::size_t>(kSide) * kSide, 0);
        std::vector<std::uint32_t> row(kSide);
        for (int r = 0; r < kSide; ++r) {
            // A row that cannot be read is logged and keeps zero coverage, so it turns out
            // transparent and the rest of the font still loads.
            if (GetDIBits(dc, bitmap, static_cast<UINT>(r), 1, row.data(), &info, DIB_RGB_COLORS) != 1) {
                g_Log.Error("Init can`t get bitmap bits");
                continue;
            }
            for (int c = 0; c < kSide; ++c) coverage[static_cast<std::size_t>(r) * kSide + c] = (row[c] & 0xFFu) >> 4;
        }
        // GDI will not properly delete an object that is still selected, so the old ones go back
        // in before the deletions. The coverage is already copied out, and the texture step needs
        // no GDI.
        SelectObject(dc, oldBitmap);
        SelectObject(dc, oldFont);
        DeleteObject(bitmap);
        DeleteObject(font);
        DeleteDC(dc);

        XTRY
            graph.CreateTexture(m_Atlas, kSide, kSide, 1, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, 0);
            if (m_Atlas.m_lpTexture && g_pTextureManager) g_pTextureManager->AddStatistics(m_Atlas.m_iMemory, 1);
            D3DLOCKED_RECT locked;
            if (m_Atlas.m_lpTexture && SUCCEEDED(m_Atlas.m_lpTexture->LockRect(0, &locked, nullptr, 0))) {
                for (int r = 0; r < kSide; ++r) {
                    // Rows are stepped by the locked pitch, which may be larger than the width
                    // times two bytes.
                    auto* texels = reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                                                   static_cast<std::ptrdiff_t>(r) * locked.Pitch);
                    for (int c = 0; c < kSide; ++c) {
                        const int alpha = FilterFontCoverage(coverage, kSide, kSide, c, r, filterType, filterWeight);
                        // The coverage goes into the alpha nibble and the colour stays full white,
                        // so the shape lives in alpha alone; a coverage of 13 gives 0xDFFF.
                        texels[c] = static_cast<std::uint16_t>((alpha << 12) | 0x0FFF);
                    }
                }
                m_Atlas.m_lpTexture->UnlockRect(0);
            }
        XCATCH("1")
        AllocateQuads();
        return true;
    XCATCH("CFont::Init")
}

// Loads the glyph file first, because the texture is created at the size it states, then decodes
// the atlas image into that texture. A failure in the glyph file leaves the font empty; a later
// failure also returns false, but the glyphs and texture stay until the next Done.
bool CFont::Init(const char* name) {
    XTRY
        Done();
        m_iFilterType = 1;
        const std::string base = MakeBasePath((std::string("Data\\Fonts\\") + (name ? name : "")).c_str());
        std::vector<std::uint8_t> bytes;
        if (!ReadWhole(base + ".fdf", bytes)) {
            g_Log.Error("CFont::Init can`t read font file '%s.fdf'", base.c_str());
            return false;
        }
        SFontFile file;
        std::string error;
        if (!ParseFontFile(bytes.data(), bytes.size(), &file, &error)) {
            g_Log.Error("CFont::Init font file '%s.fdf' is damaged: %s", base.c_str(), error.c_str());
            return false;
        }
        m_Metrics = file.metrics;
        m_Glyphs = std::move(file.glyphs);
        m_iAtlasWidth = file.iAtlasWidth;
        m_iAtlasHeight = file.iAtlasHeight;
        // Must follow the move above, since the index refers to positions in m_Glyphs.
        BuildIndex();

        AllocateQuads();

        XTRY
            graph.CreateTexture(m_Atlas, m_iAtlasWidth, m_iAtlasHeight, 1, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, 0);
            if (m_Atlas.m_lpTexture && g_pTextureManager) g_pTextureManager->AddStatistics(m_Atlas.m_iMemory, 1);
        XCATCH("1")
        if (!ReadWhole(base + ".dds", bytes)) {
            g_Log.Error("CFont::Init can`t read font atlas '%s.dds'", base.c_str());
            return false;
        }
        platform::d3dx8::SImage image;
        if (!platform::d3dx8::ReadImage(bytes.data(), bytes.size(), false, &image, &error)) {
            g_Log.Error("CFont::Init font atlas '%s.dds' is damaged: %s", base.c_str(), error.c_str());
            return false;
        }
        // The sizes must agree: the texture was created at the font's size and StoreARGB writes
        // the image's size into it, so a larger image would run past the locked memory. The
        // texture coordinates are also computed from the font's size.
        if (static_cast<int>(image.info.Width) != m_iAtlasWidth || static_cast<int>(image.info.Height) != m_iAtlasHeight) {
            g_Log.Error("CFont::Init font atlas '%s.dds' is %u x %u, the font wants %d x %d", base.c_str(), image.info.Width,
                        image.info.Height, m_iAtlasWidth, m_iAtlasHeight);
            return false;
        }
        // Without a texture the pixels are dropped and the font still counts as loaded, so its
        // text can be measured.
        if (m_Atlas.m_lpTexture) {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(m_Atlas.m_lpTexture->LockRect(0, &locked, nullptr, 0))) {
                platform::d3dx8::StoreARGB(D3DFMT_A4R4G4B4, image.argb.data(), image.info.Width, image.info.Height,
                                           static_cast<std::uint8_t*>(locked.pBits), static_cast<UINT>(locked.Pitch));
                m_Atlas.m_lpTexture->UnlockRect(0);
            }
        }
        return true;
    XCATCH("CFont::Init")
}

// Looks a UTF-16 code up through the two tables of BuildIndex and returns null when the font lacks
// it. The pointer leads into m_Glyphs, so it must not be kept across Done or a reload.
const SFontGlyph* CFont::FindGlyph(int code) const {
    if (code < 0 || code > 0xFFFF || m_CodePage.empty()) return nullptr;
    const std::int32_t page = m_CodePage[static_cast<std::size_t>(code) >> 8];
    if (page < 0) return nullptr;
    const std::int32_t i = m_CodeIndex[static_cast<std::size_t>(page) * 256 + (static_cast<std::size_t>(code) & 0xFF)];
    return i < 0 ? nullptr : &m_Glyphs[static_cast<size_t>(i)];
}

std::u16string CFont::ToWide(const char* text) const {
    if (!text) return {};
    // Caps the input at kMaxChars bytes, so both measuring and drawing ignore whatever follows.
    size_t n = strnlen(text, kMaxChars);
    std::u16string wide(n, u'\0');
    // One output unit per input byte is enough room, as a code page conversion does not yield more
    // UTF-16 units than bytes. The length is passed explicitly, so no terminator is written. Empty
    // input or a failed conversion returns 0 and gives an empty string.
    int got = MultiByteToWideChar(static_cast<UINT>(g_EngineOptions.iCodepage), 0, text, static_cast<int>(n),
                                  reinterpret_cast<WCHAR*>(wide.data()), static_cast<int>(n));
    wide.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return wide;
}

// The scale affects just the descent and leading, not the text height, and the result is
// truncated. With height 16, descent 4, no leading and scale 1 it is 16 + 4 * 0.9 = 19.6, so 19.
int CFont::GetLineHeight(float scale) const {
    return static_cast<int>(static_cast<float>(m_Metrics.tmHeight) +
                            static_cast<float>(m_Metrics.tmDescent + m_Metrics.tmExternalLeading) * (scale - 0.1f));
}

// Unscaled width in pixels, starting from one and adding each glyph's advance less one: advances
// of 9 and 7 give 1 + 8 + 6 = 15. Characters without a glyph add nothing, as in BuildQuads, and a
// line feed does not restart the sum.
int CFont::GetTextWidth(const char* text) const {
    std::u16string wide = ToWide(text);
    if (wide.empty()) return 0;
    int width = 1;
    for (char16_t c : wide)
        if (const SFontGlyph* g = FindGlyph(c)) width += g->advance - 1;
    return width;
}

// Writes four vertices per glyph into the shared buffer and returns the number of quads, zero if
// the font is not ready. The optional extra list holds additional pixels for successive spaces,
// which is how RenderTextWidth justifies a line.
int CFont::BuildQuads(const std::u16string& text, float x, float y, float scale, const std::vector<int>* extra) {
    if (!m_Quads.pVertexData || m_iAtlasWidth <= 0 || m_iAtlasHeight <= 0) return 0;
    // Direct3D 8 puts pixel centres at whole coordinates, so the half-pixel shift lines texels up
    // with pixels and keeps unscaled text sharp.
    const float startX = x - 0.5f;
    float penX = startX, penY = y - 0.5f;
    const float aw = static_cast<float>(m_iAtlasWidth), ah = static_cast<float>(m_iAtlasHeight);
    int quads = 0, spaces = 0;
    for (char16_t c : text) {
        if (c == 10) {
            penX = startX;
            // The line height is taken at scale 1 and multiplied afterwards, so line spacing grows
            // in proportion with the glyphs.
            penY += static_cast<float>(GetLineHeight(1.0f)) * scale;
            continue;
        }
        const SFontGlyph* g = FindGlyph(c);
        if (!g) continue;
        // Text beyond the buffer's capacity is cut off rather than written past its end.
        if (quads >= kMaxQuads) break;
        const float w = static_cast<float>(g->right - 1 - g->left), h = static_cast<float>(g->height - 1);
        const float u0 = static_cast<float>(g->left) / aw, u1 = static_cast<float>(g->right - 1) / aw;
        const float v0 = static_cast<float>(g->top) / ah, v1 = static_cast<float>(g->top + g->height - 1) / ah;
        // The corners run top left, top right, bottom right, bottom left; the index pattern from
        // AllocateQuads relies on this order.
        const float xs[4] = {penX, penX + w * scale, penX + w * scale, penX};
        const float ys[4] = {penY, penY, penY + h * scale, penY + h * scale};
        const float us[4] = {u0, u1, u1, u0};
        const float vs[4] = {v0, v0, v1, v1};
        for (int i = 0; i < 4; ++i) {
            auto* v = reinterpret_cast<SScreenVertex*>(m_Quads.Vertex(4 * quads + i));
            *v = SScreenVertex{xs[i], ys[i], 0.0f, 0.1f, us[i], vs[i], us[i], vs[i]};
        }
        ++quads;
        float advance = static_cast<float>(g->advance - 1) * scale;
        if (c == u' ' && extra) {
            // The extra pixels are added after scaling and are not scaled themselves. Spaces
            // beyond the end of the list keep their normal advance.
            if (spaces < static_cast<int>(extra->size())) advance += static_cast<float>((*extra)[static_cast<size_t>(spaces)]);
            ++spaces;
        }
        penX += advance;
    }
    // The counts cover this text alone, and Draw reads them from here, so it has to run before the
    // next layout.
    m_Quads.iVertexCount = 4 * quads;
    m_Quads.iIndexCount = 6 * quads;
    m_Quads.iFirstVertex = m_Quads.iFirstIndex = 0;
    return quads;
}

void CFont::Draw(int quads, D3DCOLOR colour) {
    if (quads <= 0 || !g_pModelManager || !g_pTexShaderManager) return;
    // The vertices carry no colour; it travels as the texture factor and must be set before the
    // batch is drawn.
    g_pTexShaderManager->SetTextureFactor(colour, 3);
    GetScreenBatch().Draw(SHADER_TEXT, &m_Atlas, nullptr, reinterpret_cast<const SScreenVertex*>(m_Quads.VertexAt(0)),
                          m_Quads.iVertexCount, m_Quads.pIndexData, m_Quads.iIndexCount, false);
}

void CFont::RenderText(const char* text, float x, float y, D3DCOLOR colour) {
    XTRY
        if (!text || !*text) return;
        Draw(BuildQuads(ToWide(text), x, y, 1.0f, nullptr), colour);
    XCATCH("RenderText")
}

void CFont::RenderTextScaled(const char* text, float x, float y, D3DCOLOR colour, float scale) {
    XTRY
        if (!text || !*text) return;
        Draw(BuildQuads(ToWide(text), x, y, scale, nullptr), colour);
    XCATCH("RenderTextScaled")
}

// Draws a line stretched to the given width by spreading the spare pixels over its spaces. A line
// wider than the target has negative spare, which narrows the spaces instead.
void CFont::RenderTextWidth(const char* text, float x, float y, int width, D3DCOLOR colour) {
    XTRY
        if (!text || !*text) return;
        std::u16string wide = ToWide(text);
        const int spaces = static_cast<int>(std::count(wide.begin(), wide.end(), u' '));
        const float spare = static_cast<float>(width - GetTextWidth(text));
        // A text without spaces has nowhere to put the spare pixels and is drawn at its natural
        // width.
        const float f = spaces > 0 ? spare / static_cast<float>(spaces) : 0.0f;
        std::vector<int> extra;
        // When each space would grow by more than 20 pixels the list stays empty and the line
        // keeps its normal spacing, so a short line is not torn apart.
        if (f <= 20.0f) {
            float total = 0.0f;
            long previous = 0;
            for (int i = 0; i < spaces; ++i) {
                total += f;
                // Rounding the running total, not each share, keeps the sum exact. Ten spare
                // pixels over four spaces give totals 2.5, 5, 7.5 and 10, rounded to 3, 5, 8 and
                // 10, so the spaces gain 3, 2, 3 and 2.
                long rounded = std::lround(total);
                extra.push_back(static_cast<int>(rounded - previous));
                previous = rounded;
            }
        }
        Draw(BuildQuads(wide, x, y, 1.0f, &extra), colour);
    XCATCH("RenderTextWidth")
}

// Fits text into a width by replacing its middle with two dots, keeping the first keep bytes and
// as long a tail as fits. Returns false with the text unchanged if it is already narrower than
// maxWidth, and true if it had to be shortened.
bool CFont::ShortenText(const char* text, int maxWidth, int keep, std::string& out) const {
    std::string s = text ? text : "";
    if (GetTextWidth(s.c_str()) < maxWidth) {
        out = s;
        return false;
    }
    keep = std::clamp(keep, 0, static_cast<int>(s.size()));
    // The first try swaps two bytes for the dots, then the tail loses one byte at a time. "Long
    // name.txt" with keep 4 starts with a tail of 13 - 4 - 2 = 7 bytes, "Long..ame.txt", then
    // tries "Long..me.txt".
    for (int m = static_cast<int>(s.size()) - keep - 2; m >= 0; --m) {
        out = s.substr(0, static_cast<size_t>(keep)) + ".." + s.substr(s.size() - static_cast<size_t>(m));
        // With the tail used up, the head and dots are accepted even if they are still too wide.
        if (GetTextWidth(out.c_str()) < maxWidth || m == 0) break;
    }
    return true;
}

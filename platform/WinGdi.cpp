/*
 * Implements a small set of GDI calls on FreeType, enough to measure text and draw it into a
 * 32-bit bitmap held in memory. Fonts and bitmaps derive from one tagged base, so a single handle
 * type serves selection and deletion, and the tag tells which of the two a handle refers to. A
 * device context holds the selected font and bitmap by plain pointer: measuring needs a font,
 * drawing needs both, and those calls report failure while one is missing. The context owns
 * neither object, so a selected one must stay alive for as long as the context uses it.
 */
#include "platform/WinGdi.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/PlatformLog.h"

namespace {

enum class EKind { Font, Bitmap };

struct SObject {
    explicit SObject(EKind k) : kind(k) {}
    // DeleteObject deletes through this base, so the destructor has to be virtual for a font to
    // release its FreeType handles and a bitmap its pixels.
    virtual ~SObject() = default;
    EKind kind;
};

struct SFont : SObject {
    SFont() : SObject(EKind::Font) {}
    ~SFont() override {
        // The face goes first, because FT_Done_FreeType destroys the faces still attached to its
        // library. The null checks let CreateFontA delete a font it could not finish.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int weight = FW_NORMAL;
    // The em size in pixels handed to FreeType, after any conversion from a cell height.
    int pixelHeight = 0;
};

struct SBitmap : SObject {
    SBitmap() : SObject(EKind::Bitmap) {}
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // top-down rows
};

const char* FaceFile(bool bold) {
    return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// FreeType gives scaled sizes in 64ths of a pixel. Adding 32 before the shift rounds to the
// nearest pixel: 95 gives 1, 96 (one and a half pixels) gives 2.
int Pixels26(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }

// The tag is checked before the downcast, so a null handle or one of the other kind yields null.
SFont* AsFont(HGDIOBJ o) {
    auto* s = static_cast<SObject*>(o);
    return s && s->kind == EKind::Font ? static_cast<SFont*>(s) : nullptr;
}
SBitmap* AsBitmap(HGDIOBJ o) {
    auto* s = static_cast<SObject*>(o);
    return s && s->kind == EKind::Bitmap ? static_cast<SBitmap*>(s) : nullptr;
}

// The advance of one code unit in pixels; 0 when the face has no glyph for it.
int Advance(SFont* f, WCHAR c) {
    const FT_UInt index = FT_Get_Char_Index(f->face, c);
    if (!index || FT_Load_Glyph(f->face, index, FT_LOAD_DEFAULT)) return 0;
    return Pixels26(f->face->glyph->advance.x);
}

}  // namespace

struct SPlatformDC {
    SFont* font = nullptr;
    SBitmap* bitmap = nullptr;
    COLORREF textColour = 0;
    int bkMode = OPAQUE;
};

// The product is taken in 64 bits, so it cannot overflow before the division. Half the denominator
// is added in the direction of the result's sign: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2
// gives (-5 - 1) / 2 = -3.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const std::int64_t p = static_cast<std::int64_t>(number) * numerator;
    // Rounded half away from zero, as the Windows call does.
    const std::int64_t q = (p >= 0) == (denominator > 0) ? (p + denominator / 2) / denominator
                                                         : (p - denominator / 2) / denominator;
    return static_cast<int>(q);
}

HDC CreateCompatibleDC(HDC) { return new SPlatformDC(); }

BOOL DeleteDC(HDC dc) {
    delete dc;
    return dc != nullptr;
}

int GetDeviceCaps(HDC, int index) { return index == LOGPIXELSY ? 96 : 0; }

HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  const char*) {
    auto* f = new SFont();
    f->weight = weight > 0 ? weight : FW_NORMAL;
    const bool bold = f->weight >= 600;
    if (FT_Init_FreeType(&f->library) || FT_New_Face(f->library, FaceFile(bold), 0, &f->face)) {
        platform::LogError("CreateFontA: can`t read the system font %s", FaceFile(bold));
        delete f;
        return nullptr;
    }
    // A negative height is the character height (em), a positive one the cell height.
    int pixels = height < 0 ? -height : height;
    // Zero asks for a default size; it is taken as an em height and skips the cell conversion
    // below.
    if (pixels == 0) pixels = 16;
    if (height > 0) {
        // The cell is ascender minus descender (the descender is negative) in units of the em.
        // With a ratio of 1.25, a cell height of 20 becomes an em of 16 pixels.
        const double cell = static_cast<double>(f->face->ascender - f->face->descender) / f->face->units_per_EM;
        pixels = std::max(1, static_cast<int>(pixels / cell + 0.5));
    }
    f->pixelHeight = pixels;
    FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(pixels));
    return f;
}

// The object's tag picks the slot to replace, and the previous occupant is returned so that the
// caller can restore it. The first selection of each kind returns null, since a new context starts
// with nothing selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc) return nullptr;
    if (SFont* f = AsFont(object)) return std::exchange(dc->font, f);
    if (SBitmap* b = AsBitmap(object)) return std::exchange(dc->bitmap, b);
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto* s = static_cast<SObject*>(object);
    delete s;
    return s != nullptr;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* m) {
    if (!dc || !dc->font || !m) return FALSE;
    const FT_Size_Metrics& s = dc->font->face->size->metrics;
    *m = TEXTMETRICA{};
    m->tmAscent = Pixels26(s.ascender);
    m->tmDescent = Pixels26(-s.descender);
    m->tmHeight = m->tmAscent + m->tmDescent;
    // Internal leading is the part of the cell that exceeds the em, held at zero when rounding
    // makes the cell the smaller one.
    m->tmInternalLeading = std::max(0, m->tmHeight - dc->font->pixelHeight);
    m->tmExternalLeading = std::max(0, Pixels26(s.height) - m->tmHeight);
    m->tmAveCharWidth = Advance(dc->font, u'x');
    m->tmMaxCharWidth = Pixels26(s.max_advance);
    m->tmWeight = dc->font->weight;
    m->tmDigitizedAspectX = m->tmDigitizedAspectY = 96;
    m->tmFirstChar = 32;
    m->tmLastChar = 255;
    m->tmDefaultChar = '?';
    m->tmBreakChar = ' ';
    m->tmCharSet = static_cast<BYTE>(RUSSIAN_CHARSET);
    return TRUE;
}

DWORD GetKerningPairsA(HDC, DWORD, KERNINGPAIR*) { return 0; }

BOOL GetTextExtentPoint32W(HDC dc, const WCHAR* text, int count, SIZE* size) {
    if (!dc || !dc->font || !size || count < 0 || (count > 0 && !text)) return FALSE;
    LONG width = 0;
    // Each advance is rounded before it is added, just as TextOutW moves its pen.
    for (int i = 0; i < count; ++i) width += Advance(dc->font, text[i]);
    TEXTMETRICA m;
    GetTextMetricsA(dc, &m);
    *size = SIZE{width, m.tmHeight};
    return TRUE;
}

// With a null m it returns the size the caller must provide; a smaller buffer gets 0 and is left
// untouched.
UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRICA* m) {
    if (!dc || !dc->font) return 0;
    if (!m) return sizeof(OUTLINETEXTMETRICA);
    if (size < sizeof(OUTLINETEXTMETRICA)) return 0;
    FT_Face face = dc->font->face;
    const double scale = static_cast<double>(dc->font->pixelHeight) / face->units_per_EM;
    // The bounding box is in font units, so it is scaled by em pixels over units per em and
    // rounded away from zero at halves. At 16 pixels and 2048 units, -480 is -3.75 and becomes -4.
    auto px = [&](FT_Pos v) { return static_cast<LONG>(v >= 0 ? v * scale + 0.5 : v * scale - 0.5); };
    m->otmSize = sizeof(OUTLINETEXTMETRICA);
    GetTextMetricsA(dc, &m->otmTextMetrics);
    m->otmrcFontBox = RECT{px(face->bbox.xMin), px(face->bbox.yMax), px(face->bbox.xMax), px(face->bbox.yMin)};
    return sizeof(OUTLINETEXTMETRICA);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
    if (!info || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0)
        return nullptr;
    const int w = info->bmiHeader.biWidth, h = std::abs(info->bmiHeader.biHeight);
    if (w > 16384 || h > 16384) return nullptr;
    auto* b = new SBitmap();
    b->width = w;
    b->height = h;
    b->pixels.assign(static_cast<std::size_t>(w) * h, 0u);
    // The pointer leads straight into the vector, which is not resized after this, so it holds
    // until the bitmap is deleted.
    if (bits) *bits = b->pixels.data();
    return b;
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
    SBitmap* b = AsBitmap(bitmap);
    if (!b || !bits || !info || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biWidth != b->width) return 0;
    const bool topDown = info->bmiHeader.biHeight < 0;
    int copied = 0;
    auto* out = static_cast<std::uint32_t*>(bits);
    for (UINT i = 0; i < lines; ++i) {
        // Widened to 64 bits so that a large start cannot wrap round to a valid line.
        const std::int64_t line = static_cast<std::int64_t>(start) + i;  // scan line, counted in the caller's order
        if (line >= b->height) break;
        const std::int64_t row = topDown ? line : b->height - 1 - line;
        std::memcpy(out + static_cast<std::size_t>(i) * b->width, b->pixels.data() + row * b->width,
                    static_cast<std::size_t>(b->width) * 4);
        ++copied;
    }
    return copied;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) { return dc ? std::exchange(dc->textColour, colour) : 0; }

int SetBkMode(HDC dc, int mode) { return dc ? std::exchange(dc->bkMode, mode) : 0; }

BOOL TextOutW(HDC dc, int x, int y, const WCHAR* text, int count) {
    if (!dc || !dc->font || !dc->bitmap || count < 0 || (count > 0 && !text)) return FALSE;
    SFont* f = dc->font;
    SBitmap* b = dc->bitmap;
    const int ascent = Pixels26(f->face->size->metrics.ascender);
    const COLORREF c = dc->textColour;
    int pen = x;
    for (int i = 0; i < count; ++i) {
        const FT_UInt index = FT_Get_Char_Index(f->face, text[i]);
        // A character without a glyph draws nothing and leaves the pen where it is, matching the
        // zero that Advance reports for it.
        if (!index || FT_Load_Glyph(f->face, index, FT_LOAD_RENDER)) continue;
        const FT_GlyphSlot g = f->face->glyph;
        // The baseline lies ascent pixels below y, and bitmap_top counts upwards from it. With y
        // 10, ascent 15 and bitmap_top 12 the glyph's first row is 13.
        const int left = pen + g->bitmap_left, top = y + ascent - g->bitmap_top;
        for (unsigned gy = 0; gy < g->bitmap.rows; ++gy) {
            const int py = top + static_cast<int>(gy);
            if (py < 0 || py >= b->height) continue;
            const unsigned char* src = g->bitmap.buffer + static_cast<std::ptrdiff_t>(gy) * g->bitmap.pitch;
            for (unsigned gx = 0; gx < g->bitmap.width; ++gx) {
                const int px = left + static_cast<int>(gx);
                if (px < 0 || px >= b->width) continue;
                const unsigned a = src[gx];
                if (!a) continue;
                // Coverage blends the text colour over what is there, channel by channel.
                std::uint32_t& d = b->pixels[static_cast<std::size_t>(py) * b->width + px];
                std::uint32_t out = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const unsigned fg = (c >> (8 * ch)) & 0xFF;  // COLORREF: red in the low byte
                    const int shift = 8 * (2 - ch);               // DIB: blue in the low byte
                    const unsigned bg = (d >> shift) & 0xFF;
                    // Adding 127 rounds the division to nearest: text 200 over 100 at coverage 128
                    // gives 38427 / 255 = 150. Full coverage yields exactly the text colour.
                    out |= ((fg * a + bg * (255 - a) + 127) / 255) << shift;
                }
                d = out;
            }
        }
        pen += Pixels26(g->advance.x);
    }
    return TRUE;
}

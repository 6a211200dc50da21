// The GDI calls on FreeType that the system-font initialiser makes: MulDiv's rounding, the
// metrics and extents of the system face, and text drawn into a DIB section read back in
// either row order.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/WinGdi.h"

namespace {

// Each row is traced by hand: 12*96/72 is exactly 16, 10*96/72 is 13.33 and gives 13, and 1*1/2 is
// 0.5 and gives 1. The negative rows mirror the positive ones, so adding a half before a plain
// division would not pass. A zero divisor answers -1 instead of trapping.
TEST(WinGdi, MulDivRoundsHalfAwayFromZero) {
    struct {
        int n, num, den, expected;
    } const rows[] = {{12, 96, 72, 16}, {10, 96, 72, 13}, {-10, 96, 72, -13}, {1, 1, 2, 1}, {-1, 1, 2, -1}, {5, 3, 0, -1}};
    for (const auto& r : rows) EXPECT_EQ(MulDiv(r.n, r.num, r.den), r.expected) << r.n << " " << r.num << " " << r.den;
}

struct Gdi {
    explicit Gdi(int weight = FW_NORMAL) {
        dc = CreateCompatibleDC(nullptr);
        // A negative height asks for the em size rather than the cell height, so at 96 dpi this
        // passes -16.
        font = CreateFontA(-MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, weight, 0, 0, 0, RUSSIAN_CHARSET,
                           OUT_CHARACTER_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
        SelectObject(dc, font);
    }
    ~Gdi() {
        DeleteObject(font);
        DeleteDC(dc);
    }
    // n counts UTF-16 units; the text is measured by that count, not up to a terminator.
    int Width(const char16_t* text, int n) {
        SIZE s{0, 0};
        EXPECT_TRUE(GetTextExtentPoint32W(dc, text, n, &s));
        return s.cx;
    }
    HDC dc;
    HFONT font;
};

TEST(WinGdi, SystemFaceMetricsAndExtents) {
    Gdi normal, bold(FW_BOLD);
    ASSERT_NE(normal.font, nullptr);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(normal.dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmHeight, 16);  // 12 points at 96 dpi is a 16-pixel em
    EXPECT_LE(tm.tmHeight, 22);
    EXPECT_EQ(tm.tmFirstChar, 32);
    EXPECT_EQ(tm.tmLastChar, 255);
    EXPECT_EQ(tm.tmCharSet, RUSSIAN_CHARSET);
    EXPECT_LT(normal.Width(u"ii", 2), normal.Width(u"WW", 2));
    // Widths simply add up, which agrees with the face reporting no kerning pairs below.
    EXPECT_EQ(normal.Width(u"ab", 2), normal.Width(u"a", 1) + normal.Width(u"b", 1));
    EXPECT_EQ(normal.Width(u"", 0), 0);
    EXPECT_GT(normal.Width(u"\u0416", 1), 0);  // Cyrillic
    EXPECT_GT(bold.Width(u"WWWW", 4), normal.Width(u"WWWW", 4));
    OUTLINETEXTMETRICA otm{};
    ASSERT_EQ(GetOutlineTextMetricsA(normal.dc, sizeof(otm), &otm), sizeof(otm));
    EXPECT_LE(otm.otmrcFontBox.left, 0);
    EXPECT_GT(otm.otmrcFontBox.right, 0);
    // A count of 0 with a null buffer asks only for the number of pairs.
    EXPECT_EQ(GetKerningPairsA(normal.dc, 0, nullptr), 0u);
}

TEST(WinGdi, TextOutDrawsIntoTheSelectedDibAndGetDIBitsReadsEitherOrder) {
    Gdi g;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 64;
    // A negative height makes the section top-down, so pixel (x, y) lies at p[y * 64 + x] in the
    // scans below.
    info.bmiHeader.biHeight = -32;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(g.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    SelectObject(g.dc, bitmap);
    SetTextColor(g.dc, RGB(255, 255, 255));
    // With an opaque background the whole cell would be filled, and the count of inside pixels
    // would say nothing about the glyph.
    SetBkMode(g.dc, TRANSPARENT);
    ASSERT_TRUE(TextOutW(g.dc, 40, 4, u"H", 1));
    TEXTMETRICA tm{};
    GetTextMetricsA(g.dc, &tm);
    const auto* p = static_cast<const std::uint32_t*>(bits);
    int inside = 0, outside = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // The text cell starts at the point given to TextOutW, (40, 4), and is one extent wide
            // and tmHeight tall.
            const bool cell = x >= 40 && x < 40 + g.Width(u"H", 1) && y >= 4 && y < 4 + tm.tmHeight;
            if (p[y * 64 + x] & 0xFFFFFF) ++(cell ? inside : outside);
        }
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(p[(4 + tm.tmAscent / 2) * 64 + 40 + 1] & 0xFF000000u, 0u);  // no alpha written
    // One row, asked for top-down and bottom-up.
    const int row = 4 + tm.tmAscent / 2;
    std::vector<std::uint32_t> line(64);
    ASSERT_EQ(GetDIBits(g.dc, bitmap, static_cast<UINT>(row), 1, line.data(), &info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(std::vector<std::uint32_t>(p + row * 64, p + row * 64 + 64), line);
    BITMAPINFO up = info;
    up.bmiHeader.biHeight = 32;
    ASSERT_EQ(GetDIBits(g.dc, bitmap, static_cast<UINT>(31 - row), 1, line.data(), &up, DIB_RGB_COLORS), 1);
    EXPECT_EQ(std::vector<std::uint32_t>(p + row * 64, p + row * 64 + 64), line);
    EXPECT_EQ(GetDIBits(g.dc, bitmap, 40, 1, line.data(), &info, DIB_RGB_COLORS), 0);  // past the last row
    // The pixels behind p belong to the bitmap, so every comparison has to come before this call.
    DeleteObject(bitmap);
}

}  // namespace

#include "tools/lib/SampleMenuArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/DataBase.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLegacyMenus.h"
#include "tools/lib/SampleResources.h"
#include "tools/lib/SampleScreens.h"
#include "tools/lib/SampleScreens2.h"
#include "tools/lib/TextureWriter.h"

namespace sampledata {

namespace {

RECT Box(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

std::vector<std::uint32_t> PaintLogo(const SMenuSheet& sheet);

std::vector<SMenuSheet> MakeSheets() {
    std::vector<SMenuSheet> s;
    // The 256 x 512 element sheet: frame pieces, arrows, stars, icons, check and radio boxes.
    // A TM file, for the alpha of the rating strip.
    s.push_back({"TEX_MENU_ELEMENTS", "Data\\Textures\\menu_elements.tm", 256, 512, 0xFF202020,
                 {
                     {"frame edge", RECT{111, 46, 114, 52}, 0xFF00C8FF},  // also the screens' decorative lines; wide enough to filter
                     {"frame corner", RECT{91, 47, 110, 68}, 0xFF3060C0},
                     {"frame corner small", RECT{114, 47, 119, 52}, 0xFF6040A0},
                     {"frame corner 8", RECT{114, 53, 122, 61}, 0xFF8030C0},
                     {"frame edge 8", RECT{123, 53, 124, 61}, 0xFF50A0A0},
                     {"frame side 8", RECT{114, 62, 122, 63}, 0xFF70B070},
                     {"frame side", RECT{91, 70, 95, 71}, 0xFF0090D0},
                     {"frame fill corner", RECT{3, 230, 22, 251}, 0xFF122030},
                     {"header corner", RECT{50, 230, 69, 251}, 0xFF000008},
                     // The carousel lays it over the top of each box that is not chosen: a
                     // glass sheen, so the chosen box reads as the clear one and every picture
                     // stays whole.
                     {"glare", RECT{0, 188, 130, 228}, 0x70FFFFFF, EMenuGlyph::None, EMenuFill::FadeDown},
                     // The opponents' and the ratings' stars, drawn overlapping 6 pixels apart:
                     // a star's shape on clear, where squares ran together into a bar.
                     {"star", Box(92, 78, 22, 20), 0xFFFFD000, EMenuGlyph::Star, EMenuFill::CutOut},
                     {"scroll up", Box(51, 126, 50, 30), 0xFF2080E0},
                     {"scroll down", Box(51, 157, 50, 30), 0xFF2060B0},
                     {"scroll up hover", Box(0, 126, 50, 30), 0xFF60B0FF},
                     {"scroll down hover", Box(0, 157, 50, 30), 0xFF4090E0},
                     {"thumb hover", Box(3, 290, 18, 18), 0xFFE0E040},
                     {"thumb", Box(23, 290, 18, 18), 0xFFA0A020},
                     // The switches (the options' Detailed and toggles, the track panel's
                     // Description and Statistics, the finish screen's statistics): on is a
                     // lit lamp, off an empty box like the unticked check box. Two greens told
                     // a player nothing about which state a switch was in.
                     {"radio hover", Box(90, 0, 20, 20), 0xFF5A6478},
                     {"radio selected hover", Box(111, 0, 20, 20), 0xFF48C058, EMenuGlyph::Dot},
                     {"radio", Box(90, 21, 20, 20), 0xFF384050},
                     {"radio selected", Box(111, 21, 20, 20), 0xFF30A040, EMenuGlyph::Dot},
                     // The option and track-choice check boxes: a ticked and an empty look, so a
                     // setting reads at a glance.
                     {"check on", Box(64, 290, 20, 20), 0xFF3080D0, EMenuGlyph::Tick},
                     {"check off", Box(84, 290, 20, 20), 0xFF404858},
                     // The carousel's arrows (the right one drawn mirrored): a bar alone did
                     // not read as a way to scroll.
                     {"arrow", Box(28, 0, 30, 110), 0xFFC06000, EMenuGlyph::PointLeft},
                     {"arrow pressed", Box(59, 0, 30, 110), 0xFF904000, EMenuGlyph::PointLeft},
                     {"icon strength", RECT{0, 4, 22, 21}, 0xFFE04040},
                     {"icon acceleration", RECT{0, 27, 22, 47}, 0xFFE08040},
                     {"icon speed", RECT{0, 54, 22, 70}, 0xFFE0C040},
                     {"icon manoeuvre", RECT{0, 78, 22, 96}, 0xFF40C0E0},
                     {"icon fire", RECT{0, 101, 22, 123}, 0xFFC040E0},
                     // The glider choice swaps these in: a self-repairing hull, a special and a
                     // heavy weapon.
                     {"icon restore", RECT{0, 312, 23, 335}, 0xFF60E080},
                     {"icon special", RECT{0, 337, 23, 360}, 0xFF8060F0},
                     {"icon heavy weapon", RECT{0, 364, 23, 387}, 0xFFF04080},
                     // Mirrored into the 80 pixels left of a glider rating, where the glider
                     // choice's model frame lies: clear, so the frame and its model show.
                     {"rating strip", RECT{3, 256, 83, 282}, 0x00000000},
                 },
                 false});
    for (const SMenuRegion& r : ScreenElementRegions()) s.back().regions.push_back(r);
    // The 512 x 512 sheet of the older frame look and the slider.
    s.push_back({"TEX_MENU_SCREEN_ELEMENTS", "Data\\Textures\\menu_screen_elements.png", 512, 512, 0xFF181818,
                 {
                     {"corner top left", Box(0, 0, 25, 25), 0xFF4070A0},
                     {"corner bottom left", Box(0, 50, 25, 25), 0xFF40A070},
                     {"corner top right", Box(50, 0, 25, 25), 0xFFA07040},
                     {"corner bottom right", Box(50, 50, 25, 25), 0xFFA04070},
                     {"slider", Box(225, 225, 52, 70), 0xFF9090F0},
                     {"slider pressed", Box(150, 225, 52, 70), 0xFF6060C0},
                 },
                 false});
    // The interface atlas (1024 x 1024): the tooltip's corner ornament.
    s.push_back({"TEX_INT_UII", "Data\\Textures\\int_uii.png", 1024, 1024, 0xFF101010,
                 {
                     {"tooltip corner", Box(0, 0, 3, 3), 0xFFF0F0F0},
                 },
                 false});
    // The pilots' emblem of the opponent lines and the network player list: a pilot in a helmet;
    // a clan's opponents wear a badge, a star in a ring.
    s.push_back({"TEX_MENU_CLAN_ICONS", "Data\\Textures\\menu_clan_icons.png", 29, 30, 0xFF000000,
                 {
                     {"emblem", Box(0, 0, 29, 30), 0xFFD04090, EMenuGlyph::Helmet},
                 },
                 false});
    s.push_back({"TEX_MENU_CLAN_ICONS_5", "Data\\Textures\\menu_clan_icons_5.png", 29, 30, 0xFF000000,
                 {
                     {"emblem", Box(0, 0, 29, 30), 0xFF3070C0, EMenuGlyph::Badge},
                 },
                 false});
    // The race's interface atlas: the text panel's strip, arrows and thumb (plain and framed
    // looks 22 texels apart) and its frame pieces. Regions reach past the rows and columns the
    // panel stretches, so filtering keeps the flat colour. The framed look belongs to the race's
    // message log alone, which over the road shows its lines and nothing else: its pieces are
    // clear (a TM file, for the alpha).
    s.push_back({"TEX_INT_UI1", "Data\\Textures\\int_ui1.tm", 1024, 1024, 0xFF080808,
                 {
                     {"framed arrow hover", Box(106, 151, 15, 16), 0x00000000},
                     {"framed arrow", Box(106, 167, 15, 14), 0x00000000},
                     {"framed strip", Box(106, 181, 15, 3), 0x00000000},
                     {"arrow hover", Box(128, 151, 15, 16), 0xFF8080F0},
                     {"arrow", Box(128, 167, 15, 14), 0xFF4040A0},
                     {"strip", Box(128, 181, 15, 3), 0xFF202040},
                     {"framed thumb hover", Box(119, 306, 11, 5), 0x00000000},
                     {"framed thumb", Box(119, 332, 11, 5), 0x00000000},
                     {"thumb hover", Box(141, 306, 11, 5), 0xFFF080F0},
                     {"thumb", Box(141, 332, 11, 5), 0xFFA040A0},
                     {"frame corner", Box(108, 194, 8, 8), 0x00000000},
                     {"frame edge", Box(216, 204, 5, 3), 0x00000000},
                     {"frame side", Box(114, 406, 3, 5), 0x00000000},
                 },
                 false});
    // The default interface texture: a light check that the in-race menu's veil repeats over the
    // race (multiplied, so it dims and patterns the view without blacking it out).
    s.push_back({"TEX_INT_DEFAULT", "Data\\Textures\\int_default.png", 64, 64, 0xFFF0F0F8,
                 {
                     {"check", Box(0, 0, 32, 32), 0xFFB8B8C8},
                     {"check opposite", Box(32, 32, 32, 32), 0xFFB8B8C8},
                 },
                 false});
    // The grid under a framed text panel, 16 x 16: the race's message log is the one framed
    // panel, and over the road it shows its lines alone, so the grid is clear (a TM file: the
    // image loaders give PNG files no alpha).
    s.push_back({"TEX_KT_SETKA", "Data\\Textures\\kt_setka.tm", 16, 16, 0x00000000, {}, false});
    // The start screen's button sheet: one band per visual state.
    s.push_back({"TEX_MENU_SCREEN_START", "Data\\Textures\\menu_screen_start.png", 512, 256, 0xFF000000,
                 {
                     {"disabled", Box(0, 0, 512, 64), 0xFF505050},
                     {"normal", Box(0, 64, 512, 64), 0xFF1E5A96},
                     {"hover", Box(0, 128, 512, 64), 0xFF2E8AE6},
                     {"pressed", Box(0, 192, 512, 64), 0xFF0E3A66},
                 },
                 false});
    // The logo of the bottom band, 512 x 64, on the band's black: a glider seen from above, darting
    // right, and the game's name in slanted letters glowing from gold to orange over a cyan trail.
    s.push_back({"SUF_LOGO", "Data\\Images\\menu_logo.png", 512, 64, 0xFF000000,
                 {
                     {"mark", Box(8, 8, 48, 48), 0xFFE0A040},
                     {"name", Box(64, 8, 440, 48), 0xFFF0A030},
                 },
                 true, PaintLogo});
    AddLegacyMenuSheets(s);
    for (SMenuSheet& sheet : Screens2Sheets()) s.push_back(std::move(sheet));
    return s;
}

}  // namespace

const std::vector<SMenuSheet>& MenuSheets() {
    static const std::vector<SMenuSheet> sheets = MakeSheets();
    return sheets;
}

std::uint32_t MenuRegionColour(const char* key, const char* region) {
    for (const SMenuSheet& sheet : MenuSheets()) {
        if (std::strcmp(sheet.key, key) != 0) continue;
        for (const SMenuRegion& r : sheet.regions)
            if (std::strcmp(r.name, region) == 0) return r.colour;
    }
    return 0;
}

namespace {

// The game's name, five by seven texels a letter.
bool WordmarkCovers(int x, int y, int w, int h) {
    static const char* const kLetters[6][7] = {
        {"X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."},   // V
        {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"},   // E
        {"X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"},   // L
        {"X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"},   // K
        {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."},   // O
        {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"},   // R
    };
    const int cell = std::max(1, (h - 8) / 7), letterW = 5 * cell, gap = 2 * cell;
    const int left = (w - (6 * letterW + 5 * gap)) / 2, top = (h - 7 * cell) / 2;
    if (x < left || y < top) return false;
    const int i = (x - left) / (letterW + gap), cx = (x - left) % (letterW + gap), row = (y - top) / cell;
    return i < 6 && row < 7 && cx < letterW && kLetters[i][row][cx / cell] == 'X';
}

// The pictures, in units of half the region's smaller side about its centre (u right, v down).
bool PictureCovers(EMenuGlyph glyph, float u, float v) {
    const float r = std::hypot(u, v);
    auto box = [&](float u0, float u1, float v0, float v1) { return u >= u0 && u <= u1 && v >= v0 && v <= v1; };
    auto disc = [&](float cu, float cv, float radius) { return std::hypot(u - cu, v - cv) <= radius; };
    auto ring = [&](float cu, float cv, float r0, float r1) {
        const float d = std::hypot(u - cu, v - cv);
        return d >= r0 && d <= r1;
    };
    auto line = [&](float u0, float v0, float u1, float v1, float half) {
        const float eu = u1 - u0, ev = v1 - v0;
        const float t = std::clamp(((u - u0) * eu + (v - v0) * ev) / (eu * eu + ev * ev), 0.0f, 1.0f);
        return std::hypot(u0 + t * eu - u, v0 + t * ev - v) <= half;
    };
    switch (glyph) {
    case EMenuGlyph::Screen: {
        // A monitor on its stand, a hill and a sun on the picture.
        const bool frame = box(-0.7f, 0.7f, -0.55f, 0.3f) && !box(-0.6f, 0.6f, -0.45f, 0.2f);
        const bool hill = box(-0.6f, 0.6f, -0.45f, 0.2f) && v > 0.2f - 0.5f * (0.6f - std::fabs(u + 0.1f));
        return frame || hill || disc(0.35f, -0.22f, 0.1f) || box(-0.08f, 0.08f, 0.3f, 0.48f) ||
               box(-0.35f, 0.35f, 0.48f, 0.56f);
    }
    case EMenuGlyph::Speaker: {
        const bool cone = u >= -0.3f && u <= 0.05f && std::fabs(v) <= 0.2f + (u + 0.3f);
        const float a = std::fabs(std::atan2(v, u - 0.05f));
        const bool waves = a < 0.8f && (ring(0.05f, 0, 0.3f, 0.38f) || ring(0.05f, 0, 0.52f, 0.6f));
        return box(-0.6f, -0.3f, -0.2f, 0.2f) || cone || waves;
    }
    case EMenuGlyph::GamePad: {
        const bool body = box(-0.45f, 0.45f, -0.25f, 0.2f) || disc(-0.45f, 0.0f, 0.3f) || disc(0.45f, 0.0f, 0.3f) ||
                          disc(-0.55f, 0.2f, 0.22f) || disc(0.55f, 0.2f, 0.22f);
        const bool pad = (box(-0.56f, -0.32f, -0.05f, 0.05f) || box(-0.49f, -0.39f, -0.12f, 0.12f));
        const bool buttons = disc(0.36f, -0.06f, 0.07f) || disc(0.52f, 0.06f, 0.07f);
        return body && !pad && !buttons;
    }
    case EMenuGlyph::Network:
        return disc(0, -0.5f, 0.16f) || disc(-0.5f, 0.4f, 0.16f) || disc(0.5f, 0.4f, 0.16f) ||
               line(0, -0.5f, -0.5f, 0.4f, 0.05f) || line(0, -0.5f, 0.5f, 0.4f, 0.05f) ||
               line(-0.5f, 0.4f, 0.5f, 0.4f, 0.05f);
    case EMenuGlyph::Gear: {
        const float a = std::atan2(v, u), tooth = std::fmod(a + 7.0f * 0.3927f, 0.7854f);
        return (r >= 0.22f && r <= 0.5f) || (r > 0.5f && r <= 0.68f && tooth < 0.39f);
    }
    case EMenuGlyph::Cup: {
        const float t = (v + 0.6f) / 0.6f;
        const bool bowl = t >= 0.0f && t <= 1.0f && std::fabs(u) <= 0.45f * std::sqrt(std::max(0.0f, 1.0f - t * t));
        const bool handles = std::fabs(u) > 0.4f && (ring(-0.45f, -0.38f, 0.1f, 0.18f) || ring(0.45f, -0.38f, 0.1f, 0.18f));
        return bowl || handles || box(-0.06f, 0.06f, 0.0f, 0.38f) || box(-0.3f, 0.3f, 0.38f, 0.5f);
    }
    case EMenuGlyph::Helmet: {
        // The helmet round the head with its visor open on the face, the shoulders below.
        const bool shell = disc(0, -0.1f, 0.55f) && v < 0.35f;
        const bool visor = box(-0.4f, 0.4f, -0.12f, 0.22f);
        const bool eyes = disc(-0.17f, 0.02f, 0.06f) || disc(0.17f, 0.02f, 0.06f);
        const bool shoulders = v >= 0.45f && v <= 0.85f && std::fabs(u) <= 0.3f + (v - 0.45f) * 1.2f;
        return (shell && !visor) || eyes || shoulders;
    }
    case EMenuGlyph::Badge:
    case EMenuGlyph::Star: {
        // A five-pointed star, for the badge inside a ring.
        const float a = std::atan2(u, -v), sector = 1.2566371f;
        const float k = std::fabs(std::fmod(a + 10.0f * sector, sector) - 0.5f * sector) / (0.5f * sector);
        if (glyph == EMenuGlyph::Star) return r <= 0.42f + 0.56f * k;
        return ring(0, 0, 0.72f, 0.88f) || r <= 0.26f + 0.32f * k;
    }
    default: return false;
    }
}

}  // namespace

bool MenuGlyphCovers(EMenuGlyph glyph, int x, int y, int w, int h) {

    // Offsets from the region's centre, in texel centres.
    const float dx = static_cast<float>(x) + 0.5f - static_cast<float>(w) * 0.5f;
    const float dy = static_cast<float>(y) + 0.5f - static_cast<float>(h) * 0.5f;
    const float ady = std::fabs(dy);
    // A triangle from its flat side at x0 to its tip at x1 (either way round), half as tall as given.
    auto triangle = [&](float x0, float x1, float half) {
        const float t = (dx - x0) / (x1 - x0);
        return t >= 0.0f && t <= 1.0f && ady <= half * (1.0f - t);
    };
    auto bar = [&](float x0, float x1, float half) { return dx >= x0 && dx <= x1 && ady <= half; };
    const float half = 0.5f * static_cast<float>(std::min(w, h));
    switch (glyph) {
    case EMenuGlyph::None: return false;
    case EMenuGlyph::Wordmark: return WordmarkCovers(x, y, w, h);
    case EMenuGlyph::Screen:
    case EMenuGlyph::Speaker:
    case EMenuGlyph::GamePad:
    case EMenuGlyph::Network:
    case EMenuGlyph::Gear:
    case EMenuGlyph::Cup:
    case EMenuGlyph::Helmet:
    case EMenuGlyph::Badge:
    case EMenuGlyph::Star: return PictureCovers(glyph, dx / half, dy / half);
    case EMenuGlyph::Play: return triangle(-4.5f, 5.5f, 6.0f);
    case EMenuGlyph::PointLeft: return triangle(6.0f, -7.0f, 11.0f);
    case EMenuGlyph::Pause: return bar(-5.0f, -1.5f, 6.0f) || bar(1.5f, 5.0f, 6.0f);
    case EMenuGlyph::Faster: return triangle(-8.0f, 0.0f, 5.0f) || triangle(0.0f, 8.0f, 5.0f);
    case EMenuGlyph::Slower: return triangle(8.0f, 0.0f, 5.0f) || triangle(0.0f, -8.0f, 5.0f);
    case EMenuGlyph::FromStart:
        return bar(-9.0f, -7.0f, 5.0f) || triangle(0.0f, -7.0f, 5.0f) || triangle(7.0f, 0.0f, 5.0f);
    case EMenuGlyph::Save: {
        // An arrow down into a tray.
        const bool shaft = bar(-1.5f, 1.5f, 10.0f) && dy >= -6.0f && dy <= -1.0f;
        const bool head = dy >= -1.0f && dy <= 3.0f && std::fabs(dx) <= 4.5f * (3.0f - dy) / 4.0f;
        const bool tray = (dy >= 4.0f && dy <= 6.0f && std::fabs(dx) <= 6.5f) ||
                          (dy >= 1.0f && dy <= 6.0f && std::fabs(dx) >= 5.0f && std::fabs(dx) <= 6.5f);
        return shaft || head || tray;
    }
    case EMenuGlyph::Dot: return dx * dx + dy * dy <= 0.2f * half * half;
    case EMenuGlyph::Tick: {
        // Two strokes 3 texels wide: down to the foot left of the centre, then up to the right.
        auto nearStroke = [&](float x0, float y0, float x1, float y1) {
            const float ex = x1 - x0, ey = y1 - y0;
            const float t = std::clamp(((dx - x0) * ex + (dy - y0) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
            const float px = x0 + t * ex - dx, py = y0 + t * ey - dy;
            return px * px + py * py <= 2.25f;
        };
        return nearStroke(-5.5f, 0.0f, -1.5f, 4.5f) || nearStroke(-1.5f, 4.5f, 5.5f, -5.0f);
    }
    case EMenuGlyph::Bars1:
    case EMenuGlyph::Bars2:
    case EMenuGlyph::Bars3:
    case EMenuGlyph::Bars4: {
        // Rising bars from 16 texels in, standing on a line 6 texels above the bottom: tall
        // enough to read in the records screen's small picture.
        const int bars = static_cast<int>(glyph) - static_cast<int>(EMenuGlyph::Bars1) + 1;
        const int i = (x - 16) / 11, bottom = h - 6;
        return x >= 16 && i < bars && (x - 16) % 11 < 8 && y < bottom && y >= bottom - (16 + 10 * i);
    }
    }
    return false;
}

std::vector<std::uint32_t> MenuSheetTexels(const SMenuSheet& sheet) {
    if (sheet.paint) return sheet.paint(sheet);
    std::vector<std::uint32_t> out(static_cast<size_t>(sheet.width) * sheet.height, sheet.background);
    for (const SMenuRegion& r : sheet.regions) {
        const int w = r.texels.right - r.texels.left, h = r.texels.bottom - r.texels.top;
        for (int y = std::max<int>(0, r.texels.top); y < r.texels.bottom && y < sheet.height; ++y)
            for (int x = std::max<int>(0, r.texels.left); x < r.texels.right && x < sheet.width; ++x) {
                const bool glyph = MenuGlyphCovers(r.glyph, x - r.texels.left, y - r.texels.top, w, h);
                std::uint32_t c = glyph ? kMenuGlyphColour : r.colour;
                if (r.fill == EMenuFill::CutOut) c = glyph ? r.colour | 0xFF000000u : r.colour & 0x00FFFFFFu;
                if (r.fill == EMenuFill::FadeDown && h > 1) {
                    const std::uint32_t a = (c >> 24) * static_cast<std::uint32_t>(r.texels.bottom - 1 - y) /
                                            static_cast<std::uint32_t>(h - 1);
                    c = (a << 24) | (c & 0x00FFFFFF);
                }
                out[static_cast<size_t>(y) * sheet.width + x] = c;
            }
    }
    return out;
}

namespace {

std::uint32_t LogoMix(std::uint32_t a, std::uint32_t b, float t) {
    auto channel = [&](int shift) {
        const float x = static_cast<float>((a >> shift) & 0xFF), y = static_cast<float>((b >> shift) & 0xFF);
        return static_cast<std::uint32_t>(std::lround(x + (y - x) * std::clamp(t, 0.0f, 1.0f))) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

const RECT& LogoRegion(const SMenuSheet& sheet, const char* name) {
    for (const SMenuRegion& r : sheet.regions)
        if (std::strcmp(r.name, name) == 0) return r.texels;
    return sheet.regions.front().texels;
}

std::vector<std::uint32_t> PaintLogo(const SMenuSheet& sheet) {
    std::vector<std::uint32_t> out(static_cast<size_t>(sheet.width) * sheet.height, sheet.background);
    auto blend = [&](int x, int y, std::uint32_t colour, float cover) {
        if (x < 0 || y < 0 || x >= sheet.width || y >= sheet.height || cover <= 0.0f) return;
        std::uint32_t& texel = out[static_cast<size_t>(y) * sheet.width + x];
        texel = LogoMix(texel, colour, cover);
    };
    // The mark: an arrowhead glider, nose right, its wings swept back to a notched tail, four by
    // four samples a texel for its edges. Its upper half is the mark's own colour, its lower half
    // in shade.
    const RECT& m = LogoRegion(sheet, "mark");
    const std::uint32_t markColour = MenuRegionColour(sheet.key, "mark");
    const float ml = static_cast<float>(m.left), mt = static_cast<float>(m.top);
    const float mw = static_cast<float>(m.right - m.left), mh = static_cast<float>(m.bottom - m.top);
    // Corners in the region's unit square: nose, upper wing tip, tail notch, lower wing tip.
    const float hull[4][2] = {{1.0f, 0.5f}, {0.08f, 0.04f}, {0.3f, 0.5f}, {0.08f, 0.96f}};
    auto inside = [&](float u, float v) {
        bool in = false;
        for (int i = 0, j = 3; i < 4; j = i++) {
            const float ui = hull[i][0], vi = hull[i][1], uj = hull[j][0], vj = hull[j][1];
            if ((vi > v) != (vj > v) && u < (uj - ui) * (v - vi) / (vj - vi) + ui) in = !in;
        }
        return in;
    };
    for (int y = m.top; y < m.bottom; ++y)
        for (int x = m.left; x < m.right; ++x) {
            int lit = 0, shaded = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float u = (static_cast<float>(x) + (sx + 0.5f) / 4.0f - ml) / mw;
                    const float v = (static_cast<float>(y) + (sy + 0.5f) / 4.0f - mt) / mh;
                    if (inside(u, v)) ++(v < 0.5f ? lit : shaded);
                }
            blend(x, y, markColour, lit / 16.0f);
            blend(x, y, LogoMix(markColour, 0xFF000000u, 0.3f), shaded / 16.0f);
        }

    // The name: bold letters slanted for speed, the largest that fit the name's box, their
    // colour running from pale gold at the top to orange at the foot.
    const RECT& n = LogoRegion(sheet, "name");
    const int boxW = n.right - n.left, boxH = n.bottom - n.top;
    STextCoverage text;
    std::string error;
    int px = boxH + 8;
    for (; px >= 12; px -= 2) {
        if (!RenderTextLine(SampleFontFace(true), px, 0.22f, px / 8, "VELKOR", &text, &error)) break;
        if (text.width <= boxW - 24 && text.height <= boxH - 10) break;
    }
    // Spaced out across the band, as far as a fifth of the height between letters.
    const int spread = std::min(px / 5, px / 8 + (boxW - 24 - text.width) / 5);
    if (text.width > 0 && spread > px / 8) RenderTextLine(SampleFontFace(true), px, 0.22f, spread, "VELKOR", &text, &error);
    const std::uint32_t top = 0xFFFFEDA8u, foot = MenuRegionColour(sheet.key, "name") | 0xFF000000u;
    if (text.width == 0) {
        // No font: the block letters in the foot colour.
        std::fprintf(stderr, "velkor-data: the logo's letters: %s; block letters instead\n", error.c_str());
        for (int y = n.top; y < n.bottom; ++y)
            for (int x = n.left; x < n.right; ++x)
                if (WordmarkCovers(x - n.left, y - n.top, boxW, boxH)) blend(x, y, foot, 1.0f);
        return out;
    }
    const int tx = n.left + 12, ty = n.top + (boxH - 6 - text.height) / 2;
    // The trail: a cyan streak from under the mark along the letters, fading out past them.
    const int trail = ty + text.height + 3, trailEnd = std::min(n.right, tx + text.width + 60);
    for (int x = m.left; x < trailEnd; ++x) {
        const float t = 1.0f - static_cast<float>(x - m.left) / static_cast<float>(trailEnd - m.left);
        blend(x, trail, 0xFF00C8FFu, 0.2f + 0.7f * t);
        blend(x, trail + 1, 0xFF0070A0u, 0.1f + 0.5f * t);
    }
    for (int y = 0; y < text.height; ++y) {
        const std::uint32_t colour = LogoMix(top, foot, static_cast<float>(y) / static_cast<float>(std::max(1, text.height - 1)));
        for (int x = 0; x < text.width; ++x)
            blend(tx + x, ty + y, colour, text.coverage[static_cast<size_t>(y) * text.width + x] / 255.0f);
    }
    return out;
}

}  // namespace

bool WriteSampleMenuArt(const fs::path& base) {
    for (const SMenuSheet& sheet : MenuSheets()) {
        std::string rel = sheet.file;
        for (char& c : rel)
            if (c == '\\') c = '/';
        const bool tm = rel.size() > 3 && rel.compare(rel.size() - 3, 3, ".tm") == 0;
        if (tm ? !WriteTMFile(base / rel, ETMEncoding::A8R8G8B8, sheet.width, sheet.height, MenuSheetTexels(sheet))
               : !WritePngFile(base / rel, sheet.width, sheet.height, MenuSheetTexels(sheet)))
            return false;
    }
    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    for (const SMenuSheet& sheet : MenuSheets()) {
        if (sheet.surface) {
            if (!(s.SelectTable("Images") && s.Append(sheet.key) && s.SetField("FileName", sheet.file) &&
                  s.SetField("Width", sheet.width) && s.SetField("Height", sheet.height) && s.SetField("NoFilter", 0) &&
                  s.SetField("NoFilterAlpha", 0) && s.Post()))
                return false;
        } else {
            // Interface pictures: no mip levels, no reduction (like the cursor).
            if (!(s.SelectTable("Textures") && s.Append(sheet.key) && s.SetField("FileName", sheet.file) &&
                  s.SetField("Type", 0) && s.SetField("Color", static_cast<int>(sheet.background & 0xFFFFFF)) &&
                  s.SetField("LOD", 1) && s.SetField("TextureType", 2) && s.Post()))
                return false;
        }
    }
    return db.Close();
}

}  // namespace sampledata

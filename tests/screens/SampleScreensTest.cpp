// The screens' sample sprites on the element sheet: every region its own colour and clear of
// every other region, so a probe of a drawn pixel names exactly one sprite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tools/lib/SampleScreens.h"
#include "tools/lib/SampleScreens2.h"
#include "ui/widgets/Buttons.h"

namespace {

const sampledata::SMenuSheet* MenuSheet(const char* key) {
    for (const auto& s : sampledata::MenuSheets())
        if (std::strcmp(s.key, key) == 0) return &s;
    return nullptr;
}

TEST(SampleScreens, PanelSpritesAreFlatUniqueAndApartOnTheElementSheet) {
    const sampledata::SMenuSheet* sheet = MenuSheet("TEX_MENU_ELEMENTS");
    ASSERT_NE(sheet, nullptr);
    std::set<std::uint32_t> colours;
    for (const auto& r : sheet->regions) EXPECT_TRUE(colours.insert(r.colour).second) << r.name;
    for (const auto& mine : sampledata::ScreenElementRegions()) {
        EXPECT_EQ(sampledata::MenuRegionColour("TEX_MENU_ELEMENTS", mine.name), mine.colour) << mine.name;
        for (const auto& other : sheet->regions) {
            if (std::strcmp(other.name, mine.name) == 0) continue;
            const bool apart = mine.texels.right <= other.texels.left || other.texels.right <= mine.texels.left ||
                               mine.texels.bottom <= other.texels.top || other.texels.bottom <= mine.texels.top;
            EXPECT_TRUE(apart) << mine.name << " / " << other.name;
        }
    }
    // The sprite the screen asks for is the region: play's normal look at (26, 319), 30 x 18.
    const auto texels = sampledata::MenuSheetTexels(*sheet);
    EXPECT_EQ(texels[319 * 256 + 26], sampledata::MenuRegionColour("TEX_MENU_ELEMENTS", "replay play"));
    EXPECT_EQ(texels[(319 + 17) * 256 + 26 + 29], sampledata::MenuRegionColour("TEX_MENU_ELEMENTS", "replay play"));
    // Each button shows its own white sign on its colour, the same in its pressed look, and no
    // two signs alike: the buttons read apart without their colours.
    std::set<std::vector<bool>> signs;
    for (const auto& r : sampledata::ScreenElementRegions()) {
        SCOPED_TRACE(r.name);
        std::vector<bool> sign;
        int white = 0, own = 0;
        for (int y = r.texels.top; y < r.texels.bottom; ++y)
            for (int x = r.texels.left; x < r.texels.right; ++x) {
                const std::uint32_t t = texels[static_cast<size_t>(y) * 256 + x];
                sign.push_back(t == sampledata::kMenuGlyphColour);
                white += t == sampledata::kMenuGlyphColour;
                own += t == r.colour;
            }
        EXPECT_GE(white, 30);
        EXPECT_GT(own, white);
        EXPECT_EQ(white + own, 30 * 18);
        signs.insert(sign);
    }
    EXPECT_EQ(signs.size(), 6u);
}

// The options' and the track choice's check boxes read their two looks where the control's own
// sprite sources point: on the bare sheet both showed its background, so a ticked setting
// looked like an empty one.
TEST(SampleScreens, TheCheckBoxShowsOnAndOffApart) {
    const sampledata::SMenuSheet* sheet = MenuSheet("TEX_MENU_ELEMENTS");
    ASSERT_NE(sheet, nullptr);
    const auto texels = sampledata::MenuSheetTexels(*sheet);
    CCheckButton box;
    box.Init(RECT{0, 0, 20, 20}, "");
    auto look = [&](const RECT& src) {
        std::vector<std::uint32_t> out;
        for (int y = src.top; y < src.top + 20; ++y)
            for (int x = src.left; x < src.left + 20; ++x) out.push_back(texels[static_cast<size_t>(y) * 256 + x]);
        return out;
    };
    const auto on = look(box.m_OnSprite), off = look(box.m_OffSprite);
    const std::uint32_t onColour = sampledata::MenuRegionColour("TEX_MENU_ELEMENTS", "check on");
    const std::uint32_t offColour = sampledata::MenuRegionColour("TEX_MENU_ELEMENTS", "check off");
    ASSERT_NE(onColour, 0u);
    ASSERT_NE(offColour, 0u);
    EXPECT_NE(onColour, offColour);
    for (std::uint32_t t : off) EXPECT_EQ(t, offColour);
    // The on look is its colour with a white tick, its corners left in the colour.
    const auto ticked = std::count(on.begin(), on.end(), sampledata::kMenuGlyphColour);
    EXPECT_GE(ticked, 30);
    EXPECT_EQ(ticked + std::count(on.begin(), on.end(), onColour), 400);
    for (size_t corner : {size_t{0}, size_t{19}, size_t{380}, size_t{399}}) EXPECT_EQ(on[corner], onColour);
}

// The switches (options, track panel, finish screen) take their four looks from (90, 21) off,
// (111, 21) on, (90, 0) off under the mouse and (111, 0) on under the mouse. Two plain greens
// left a player guessing whether "Detailed" was on: on now carries a white lamp, off none.
TEST(SampleScreens, TheSwitchShowsOnWithALampAndOffWithout) {
    const sampledata::SMenuSheet* sheet = MenuSheet("TEX_MENU_ELEMENTS");
    ASSERT_NE(sheet, nullptr);
    const auto texels = sampledata::MenuSheetTexels(*sheet);
    auto lamp = [&](int left, int top) {
        int white = 0;
        for (int y = top; y < top + 20; ++y)
            for (int x = left; x < left + 20; ++x)
                white += texels[static_cast<size_t>(y) * 256 + x] == sampledata::kMenuGlyphColour;
        return white;
    };
    EXPECT_EQ(lamp(90, 21), 0);
    EXPECT_EQ(lamp(90, 0), 0);
    EXPECT_GE(lamp(111, 21), 40);
    EXPECT_EQ(lamp(111, 0), lamp(111, 21));
    EXPECT_EQ(texels[(21 + 10) * 256 + 111 + 10], sampledata::kMenuGlyphColour) << "lit in the middle";
    EXPECT_EQ(texels[21 * 256 + 111], sampledata::MenuRegionColour("TEX_MENU_ELEMENTS", "radio selected"));
}

// The carousel's arrows show a white head pointing left on their colour (the right arrow is the
// same sprite mirrored): a plain bar did not read as a way to scroll.
TEST(SampleScreens, TheCarouselArrowsPointTheWayTheyScroll) {
    const sampledata::SMenuSheet* sheet = MenuSheet("TEX_MENU_ELEMENTS");
    ASSERT_NE(sheet, nullptr);
    const auto texels = sampledata::MenuSheetTexels(*sheet);
    for (const RECT& r : {RECT{28, 0, 58, 110}, RECT{59, 0, 89, 110}}) {  // normal and pressed
        SCOPED_TRACE(r.left);
        std::vector<int> column;
        for (int x = r.left; x < r.right; ++x) {
            int white = 0;
            for (int y = r.top; y < r.bottom; ++y)
                white += texels[static_cast<size_t>(y) * 256 + x] == sampledata::kMenuGlyphColour;
            if (white) column.push_back(white);
        }
        ASSERT_GE(column.size(), 8u);
        EXPECT_LT(column.front() * 4, column.back()) << "the tip is at the left";
        EXPECT_TRUE(std::is_sorted(column.begin(), column.end()));
    }
}

// The opponents' stars are drawn 6 pixels apart, each over the one before: a star's shape on
// clear, where opaque squares ran together into one yellow bar.
TEST(SampleScreens, TheStarIsAStarOnClear) {
    const sampledata::SMenuSheet* sheet = MenuSheet("TEX_MENU_ELEMENTS");
    ASSERT_NE(sheet, nullptr);
    const auto texels = sampledata::MenuSheetTexels(*sheet);
    const std::uint32_t colour = sampledata::MenuRegionColour("TEX_MENU_ELEMENTS", "star");
    auto at = [&](int x, int y) { return texels[static_cast<size_t>(78 + y) * 256 + 92 + x]; };
    int opaque = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 22; ++x) {
            const std::uint32_t t = at(x, y);
            EXPECT_TRUE(t == colour || t >> 24 == 0) << x << ", " << y;
            opaque += t == colour;
        }
    EXPECT_EQ(at(11, 10), colour) << "the middle";
    for (auto [x, y] : {std::pair{0, 0}, std::pair{21, 0}, std::pair{0, 19}, std::pair{21, 19}, std::pair{11, 19}})
        EXPECT_EQ(at(x, y) >> 24, 0u) << "clear at " << x << ", " << y;
    EXPECT_GT(opaque, 22 * 20 / 5);
    EXPECT_LT(opaque, 22 * 20 / 2);
}

// The carousel lays the glare over the top 40 pixels of every box that is not chosen. An
// opaque strip hid the top of each track map, glider and option icon under a grey band.
TEST(SampleScreens, TheCarouselGlareIsASheenThePictureShowsThrough) {
    const sampledata::SMenuSheet* sheet = MenuSheet("TEX_MENU_ELEMENTS");
    ASSERT_NE(sheet, nullptr);
    const auto texels = sampledata::MenuSheetTexels(*sheet);
    const RECT glare{0, 188, 130, 228};  // the carousel's source window
    unsigned previous = 256;
    for (int y = glare.top; y < glare.bottom; ++y) {
        const std::uint32_t row = texels[static_cast<size_t>(y) * 256];
        for (int x = glare.left; x < glare.right; ++x)
            ASSERT_EQ(texels[static_cast<size_t>(y) * 256 + x], row) << "one shade across, row " << y;
        const unsigned alpha = row >> 24;
        EXPECT_LT(alpha, 0x80u) << "row " << y;
        EXPECT_LE(alpha, previous) << "row " << y;
        for (int shift : {0, 8, 16}) EXPECT_GE((row >> shift) & 0xFF, 0xC0u) << "a light sheen, row " << y;
        previous = alpha;
    }
    EXPECT_GT(texels[static_cast<size_t>(glare.top) * 256] >> 24, 0x40u) << "the sheen shows at the top";
    EXPECT_EQ(texels[static_cast<size_t>(glare.bottom - 1) * 256] >> 24, 0u) << "and is gone at the foot";
}

}  // namespace

namespace {

TEST(SampleScreens2, DifficultyCellsAndButtonBandsAreFlatUniqueAndApart) {
    for (const auto& sheet : sampledata::Screens2Sheets()) {
        SCOPED_TRACE(sheet.key);
        std::set<std::uint32_t> colours{sheet.background};
        for (const auto& r : sheet.regions) {
            if (sheet.regions.size() > 1) {
                EXPECT_TRUE(colours.insert(r.colour).second) << r.name;
            }
            for (const auto& other : sheet.regions) {
                if (&other == &r) continue;
                const bool apart = r.texels.right <= other.texels.left || other.texels.right <= r.texels.left ||
                                   r.texels.bottom <= other.texels.top || other.texels.bottom <= r.texels.top;
                EXPECT_TRUE(apart) << r.name << " / " << other.name;
            }
        }
        EXPECT_NE(sampledata::MenuRegionColour(sheet.key, sheet.regions[0].name), 0u);  // written with the menu art
    }
    // The screens' texel rows: the cell the hard button shows when selected starts at row 318.
    const auto sheets = sampledata::Screens2Sheets();
    const auto texels = sampledata::MenuSheetTexels(sheets[0]);
    EXPECT_EQ(texels[318 * 512 + 0], sampledata::MenuRegionColour("TEX_LEVEL_DIFFICULTY", "hard selected"));
    EXPECT_EQ(texels[(318 + 62) * 512 + 129], sampledata::MenuRegionColour("TEX_LEVEL_DIFFICULTY", "hard selected"));
    EXPECT_EQ(texels[255 * 512 + 0], sampledata::MenuRegionColour("TEX_LEVEL_DIFFICULTY", "hard"));
    // Each harder level carries more bar, unselected and selected alike, and the cells' left
    // edge (where the profile screen's probes look) keeps the cell's colour.
    int before[2] = {0, 0};
    for (size_t k = 0; k < sheets[0].regions.size(); ++k) {
        const auto& r = sheets[0].regions[k];
        SCOPED_TRACE(r.name);
        int bar = 0;
        for (int y = r.texels.top; y < r.texels.bottom; ++y)
            for (int x = r.texels.left; x < r.texels.right; ++x)
                bar += texels[static_cast<size_t>(y) * 512 + x] == sampledata::kMenuGlyphColour;
        EXPECT_GT(bar, before[k % 2]);
        before[k % 2] = bar;
        for (int y = r.texels.top; y < r.texels.bottom; ++y)
            for (int x = 0; x < 12; ++x) EXPECT_EQ(texels[static_cast<size_t>(y) * 512 + x], r.colour);
    }
}

}  // namespace

namespace {

// The pictures where the screens once showed plain squares: the option categories, the
// records' championship, the pilots' emblem and the clan badge. Each shows a white symbol over a fair part of its picture, corners left in its colour,
// and no two pictures are the same symbol.
TEST(SampleScreens2, EveryPictureShowsItsOwnSymbol) {
    const struct {
        const char* key;
        const char* region;
    } pictures[] = {
        {"TEX_MENU_OPTIONS_VIDEO", "picture"}, {"TEX_MENU_OPTIONS_SOUND", "picture"},
        {"TEX_MENU_OPTIONS_CONTROLS", "picture"}, {"TEX_MENU_OPTIONS_NETWORK", "picture"},
        {"TEX_MENU_OPTIONS_GAME", "picture"}, {"TEX_MENU_RECORDS_CHAMPIONSHIP", "picture"},
        {"TEX_MENU_CLAN_ICONS", "emblem"}, {"TEX_MENU_CLAN_ICONS_5", "emblem"},
    };
    std::vector<std::vector<bool>> shapes;
    for (const auto& p : pictures) {
        SCOPED_TRACE(std::string(p.key) + " " + p.region);
        const sampledata::SMenuSheet* sheet = MenuSheet(p.key);
        ASSERT_NE(sheet, nullptr);
        const sampledata::SMenuRegion* region = nullptr;
        for (const auto& r : sheet->regions)
            if (std::strcmp(r.name, p.region) == 0) region = &r;
        ASSERT_NE(region, nullptr);
        const auto texels = sampledata::MenuSheetTexels(*sheet);
        const RECT& t = region->texels;
        std::vector<bool> shape;
        for (int y = t.top; y < t.bottom; ++y)
            for (int x = t.left; x < t.right; ++x) {
                const std::uint32_t c = texels[static_cast<size_t>(y) * sheet->width + x];
                EXPECT_TRUE(c == sampledata::kMenuGlyphColour || c == region->colour) << x << "," << y;
                shape.push_back(c == sampledata::kMenuGlyphColour);
            }
        const double share = static_cast<double>(std::count(shape.begin(), shape.end(), true)) / shape.size();
        EXPECT_GT(share, 0.08);
        EXPECT_LT(share, 0.6);
        const int w = t.right - t.left, h = t.bottom - t.top;
        for (size_t corner : {size_t{0}, size_t(w - 1), size_t((h - 1) * w), shape.size() - 1}) EXPECT_FALSE(shape[corner]);
        for (const auto& other : shapes) EXPECT_NE(other, shape);
        shapes.push_back(shape);
    }
}

// The logo on the band's black: the mark an arrowhead in its own colour at its middle, clear at
// its corners; the name in letters from the font, lighter at their tops than at their feet, over
// a fair part of the name's box, warm where they are inked.
TEST(SampleScreens2, TheLogoShowsItsMarkAndItsNameInLetters) {
    const sampledata::SMenuSheet* sheet = MenuSheet("SUF_LOGO");
    ASSERT_NE(sheet, nullptr);
    const auto texels = sampledata::MenuSheetTexels(*sheet);
    ASSERT_EQ(texels.size(), static_cast<size_t>(sheet->width) * sheet->height);
    auto at = [&](int x, int y) { return texels[static_cast<size_t>(y) * sheet->width + x]; };
    auto region = [&](const char* name) {
        for (const auto& r : sheet->regions)
            if (std::strcmp(r.name, name) == 0) return r.texels;
        ADD_FAILURE() << name;
        return RECT{};
    };
    const RECT mark = region("mark"), name = region("name");
    EXPECT_EQ(at((mark.left + mark.right) / 2 - 4, (mark.top + mark.bottom) / 2 - 4),
              sampledata::MenuRegionColour("SUF_LOGO", "mark"));
    for (const auto& [x, y] : {std::pair{mark.left, mark.top}, {mark.left, mark.bottom - 1}, {mark.right - 1, mark.top}})
        EXPECT_EQ(at(x, y), 0xFF000000u) << x << "," << y;
    EXPECT_EQ(at(sheet->width - 1, 0), 0xFF000000u);

    auto luma = [](std::uint32_t c) { return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); };
    int inked = 0, top = -1, bottom = -1;
    for (int y = name.top; y < name.bottom; ++y)
        for (int x = name.left; x < name.right; ++x) {
            const std::uint32_t c = at(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (r < 128 || r < b) continue;  // the black and the cyan trail
            ++inked;
            EXPECT_GE(r, g) << x << "," << y;
            EXPECT_GT(g, b) << x << "," << y;
            if (top < 0) top = y;
            bottom = y;
        }
    const double share = static_cast<double>(inked) / ((name.right - name.left) * (name.bottom - name.top));
    EXPECT_GT(share, 0.15);
    EXPECT_LT(share, 0.6);
    ASSERT_GT(bottom - top, 20);
    // The brightest texel of the letters' top rows against that of their foot rows.
    auto brightest = [&](int y0, int y1) {
        int best = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = name.left; x < name.right; ++x)
                if (((at(x, y) >> 16) & 0xFF) >= 128) best = std::max(best, luma(at(x, y)));
        return best;
    };
    EXPECT_GT(brightest(top, top + 3), brightest(bottom - 3, bottom) + 60);
}

}  // namespace

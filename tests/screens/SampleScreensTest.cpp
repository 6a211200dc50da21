// The screens' sample sprites on the element sheet: every region its own colour and clear of
// every other region, so a probe of a drawn pixel names exactly one sprite.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tools/lib/SampleScreens.h"

namespace {

TEST(SampleScreens, PanelSpritesAreFlatUniqueAndApartOnTheElementSheet) {
    const sampledata::SMenuSheet* sheet = nullptr;
    for (const auto& s : sampledata::MenuSheets())
        if (std::strcmp(s.key, "TEX_MENU_ELEMENTS") == 0) sheet = &s;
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
}

}  // namespace

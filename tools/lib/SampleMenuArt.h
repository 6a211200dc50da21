#pragma once
// Sample pictures of the menus: the element sheets, the interface atlas, the start screen's
// button sheet and the logo. Every region the toolkit and the widgets read is one flat colour
// of its own, so pixel probes tell the pieces apart.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/WinTypes.h"

namespace sampledata {

namespace fs = std::filesystem;

// A white symbol over a region: the replay panel's media signs, and the difficulty cells' one to
// four rising bars, so a picture without a caption still says its level; the pictures of the
// option categories (a screen, a speaker, a game pad, linked nodes, a gear), the records'
// championship (a cup), a pilot (a face in a helmet), an opponent's badge (a star in a ring),
// and the game's name in block letters (what the logo shows when its font cannot be read).
enum class EMenuGlyph {
    None, Play, Pause, Slower, Faster, FromStart, Save, Bars1, Bars2, Bars3, Bars4, Tick, Dot,
    Screen, Speaker, GamePad, Network, Gear, Cup, Helmet, Badge, Wordmark, PointLeft, Star
};
constexpr std::uint32_t kMenuGlyphColour = 0xFFFFFFFF;

enum class EMenuFill {
    Flat,      // the colour, the glyph white over it
    FadeDown,  // the colour's alpha fades to nothing from the top row to the bottom one: a sheen
    CutOut,    // the glyph alone in the colour, opaque; the rest clear
};

struct SMenuRegion {
    const char* name;
    RECT texels;  // left, top, right, bottom; far edges exclusive
    std::uint32_t colour;
    EMenuGlyph glyph = EMenuGlyph::None;
    EMenuFill fill = EMenuFill::Flat;
};

// Whether a glyph covers texel (x, y) of a region w x h texels large (x, y from its top left).
// Corners stay the region's colour.
bool MenuGlyphCovers(EMenuGlyph glyph, int x, int y, int w, int h);

struct SMenuSheet {
    const char* key;   // texture or surface id
    const char* file;  // Windows path below the base folder
    int width, height;
    std::uint32_t background;
    std::vector<SMenuRegion> regions;
    bool surface;      // a row of the Images table (else Textures)
    // A picture painted whole (the logo) in place of flat regions; the regions still name its parts.
    std::vector<std::uint32_t> (*paint)(const SMenuSheet& sheet) = nullptr;
};

// The sheets in the order they are written.
const std::vector<SMenuSheet>& MenuSheets();
// The colour of a named region of a sheet; 0 when there is none.
std::uint32_t MenuRegionColour(const char* key, const char* region);
// The texels of one sheet, regions drawn in table order over the background, each with its glyph
// (or its painter's picture).
std::vector<std::uint32_t> MenuSheetTexels(const SMenuSheet& sheet);

// Writes the sheets and their Textures and Images rows.
bool WriteSampleMenuArt(const fs::path& base);

}  // namespace sampledata

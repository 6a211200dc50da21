#pragma once
// Sample data of the legacy menus: every sprite cell of the two interface atlases in a flat
// colour of its own (states apart), the glow sheet's 16 cells in 16 colours, the menus' text
// keys with a page of links, and their interface sounds.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/lib/SampleMenuArt.h"

namespace sampledata {

// Adds the legacy regions to the sheet list of the menu art (the interface atlases and the
// glow sheet).
void AddLegacyMenuSheets(std::vector<SMenuSheet>& sheets);
// The colour of a sprite-kind cell in a state (0 normal, 1 hovered, 2 disabled, 3 checked,
// 4 active) on its atlas; 0 when the kind has none there. The glow cell f: "glow f".
std::uint32_t LegacySpriteColour(int kind, int state);
std::uint32_t LegacyGlowColour(int cell);

// The text keys and the sounds (after the text database and the sound table exist).
bool WriteSampleLegacyMenus(const std::filesystem::path& base);

}  // namespace sampledata

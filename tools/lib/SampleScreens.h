#pragma once
// Sample data of the front-end screens: their texts (captions, messages, the authors' pages,
// the replay file's names) and the replay panel's sprites on the element sheet, each sprite a
// flat colour of its own.
#include <filesystem>
#include <vector>

#include "tools/lib/SampleMenuArt.h"

namespace sampledata {

// Regions the screens read on "TEX_MENU_ELEMENTS" (the replay panel's six buttons, normal and
// pressed); the element sheet takes them in.
std::vector<SMenuRegion> ScreenElementRegions();

// The screens' texts into the text database written before (rows added or replaced).
bool WriteSampleScreens(const std::filesystem::path& base);

}  // namespace sampledata

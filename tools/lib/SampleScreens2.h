#pragma once
// Sample data of the profile, options, records and quick-race screens: their texts, the
// difficulty sheet (eight cells, each a flat colour of its own), the profile screens' button
// sheet, the records and options pictures, and the options' configuration keys.
#include <filesystem>
#include <vector>

#include "tools/lib/SampleMenuArt.h"

namespace sampledata {

// The sheets these screens read; the menu art writes them with its own.
std::vector<SMenuSheet> Screens2Sheets();

// Texts into the text database and the option keys into cfg.ini (rows and keys added or replaced).
bool WriteSampleScreens2(const std::filesystem::path& base);

}  // namespace sampledata

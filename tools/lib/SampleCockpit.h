#pragma once
// The cockpit's sample data: both atlas styles with every named piece drawn (dials with scales,
// slots and lit arcs, icon plates with glyphs, the clock and lap plates, the marker and the
// target frame's corner), a half-plane dial mask, the radar's arrow, the track's radar map from the landscape,
// the cockpit models (rows over the sample model files), texts, sounds and options.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sampledata {

constexpr int kCockpitAtlasWidth = 512, kCockpitAtlasHeight = 1024;
// The atlas as written (0xAARRGGBB, row 0 at the top): each piece the cockpit names painted in
// its rectangle, clear between them. The gray style is the same luminance by luminance.
std::vector<std::uint32_t> CockpitAtlas(bool gray = false);
// The dial mask reveals its upper half (v < 0.5): alpha 255 there, 0 below.
constexpr int kCockpitMaskSide = 256;
// The radar map's colour of a map pixel (road pixels light grey, else the landscape's colour).
std::uint32_t RadarMapColour(int x, int y);

// The four cockpit textures and their rows (what GL tests of the cockpit need).
bool WriteCockpitTextures(const std::filesystem::path& base);
bool WriteSampleCockpit(const std::filesystem::path& base);

}  // namespace sampledata

#pragma once
// The cockpit's sample data: both atlas styles with every named piece in a flat colour of its
// own, a half-plane dial mask, the radar's arrow, the track's radar map from the landscape,
// the cockpit models (rows over the sample model files), texts, sounds and options.
#include <cstdint>
#include <filesystem>

namespace sampledata {

// The flat colour of the atlas piece whose top-left texel is (u, v); 0 when none is there.
std::uint32_t CockpitPieceColour(int u, int v, bool gray = false);
// The dial mask reveals its upper half (v < 0.5): alpha 255 there, 0 below.
constexpr int kCockpitMaskSide = 256;
// The radar map's colour of a map pixel (road pixels light grey, else the landscape's colour).
std::uint32_t RadarMapColour(int x, int y);

// The four cockpit textures and their rows (what GL tests of the cockpit need).
bool WriteCockpitTextures(const std::filesystem::path& base);
bool WriteSampleCockpit(const std::filesystem::path& base);

}  // namespace sampledata

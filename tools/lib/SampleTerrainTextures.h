#pragma once
// The textures the sample landscape's surfaces and water name: ground (full size and the
// level-1 atlas), detail and bump textures, and the lake's surface with its animated ripple
// frames. Procedural and the same bytes on every run.
#include <filesystem>

namespace sampledata {

// Writes Data\Textures\terrain_*.tm, detail_*.tm, bump_rock.tm, water*.tm and the "Textures"
// rows of the water ("TEX_WATER", then "TEX_WATER_ANIM" and its frames 1..3 as consecutive
// records). The ground rows are the resource table's own.
bool WriteSampleTerrainTextures(const std::filesystem::path& base);

constexpr int kWaterFrames = 4;

}  // namespace sampledata

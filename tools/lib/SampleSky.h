#pragma once
// The sample sky: sky band, cloud, sun, moon, glare and weather-particle textures, and the
// horizon ring and view-range limit models the environment draws, with their table rows.
#include <filesystem>

namespace sampledata {

// Data\Textures\sky\*.tm and their rows in the table "Textures".
bool WriteSampleSkyTextures(const std::filesystem::path& base);
// "MOD_HOR_TRACK02" (a ring of hills around the camera), "MOD_HOR_TRACK03" (red mesas),
// "MOD_HOR_TRACK04" (a harbour town's shore by night) and "MOD_HOR_LIMIT" (a plain ring),
// Data\Models\hor_*.mod, and their rows in the table "Models".
bool WriteSampleHorizonModels(const std::filesystem::path& base);

}  // namespace sampledata

#pragma once
// The race renderer's sample data: the blur mask, the heat-haze bump atlas, the glider shadow,
// water dust, rocket smoke, the shield-hit flash atlas, the renderer's seven texture ids and the
// renderer's options in cfg.ini.
#include <cstdint>
#include <filesystem>

namespace sampledata {

// The blur mask's alpha at texture coordinates (u, v): 0 within 0.3 of the centre (the middle
// of the picture stays sharp), rising to 255 at 0.7 and beyond.
std::uint8_t BlurMaskAlpha(float u, float v);

bool WriteSampleRenderer(const std::filesystem::path& base);

}  // namespace sampledata

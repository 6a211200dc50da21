#pragma once
// The radar map image of a track: written from ARGB pixels (each 64 x 64 tile DXT5-encoded as
// the texture writer encodes DXT5) and dumped for `velkor-data --dump-radar-map`.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace sampledata {

// Header (offset 16, 0, width, height) and the tiles row by row; pixels are width x height
// 0xAARRGGBB words, row 0 first; the tiles' parts outside the image are transparent black.
std::vector<std::uint8_t> BuildRadarMap(int width, int height, const std::vector<std::uint32_t>& argb);

// Prints "size W H tiles X Y offset O", then one "TX TY zero|data" line per tile; with
// tileX >= 0 also writes that tile decoded to tileBmp. False with the reason on a damaged or
// missing file.
bool DumpRadarMap(const std::string& path, int tileX, int tileY, const std::string& tileBmp, std::ostream& out,
                  std::string* error);

}  // namespace sampledata

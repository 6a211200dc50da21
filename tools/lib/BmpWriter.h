#pragma once
// The tools' picture output: a 24-bit uncompressed BMP with padded rows, put in place through
// the durable writer.
#include <cstdint>
#include <string>

namespace sampledata {

// pixels: width x height words 0x..RRGGBB, top row first. False when the file was not written.
bool WriteBmp24(const std::string& path, const std::uint32_t* pixels, int width, int height);

}  // namespace sampledata

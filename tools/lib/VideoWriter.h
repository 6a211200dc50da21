#pragma once
// Writer of the sample videos: Ogg files with a Theora picture of eight colour bars (4:2:0,
// frame sides multiples of 16) and, when asked, a Vorbis tone; fixed serial numbers, the same
// bytes on every run.
#include <cstdint>
#include <filesystem>
#include <string>

namespace sampledata {

namespace fs = std::filesystem;

struct SYuvColor {
    std::uint8_t y, u, v;
};
// The colour of bar 0..7, left to right.
SYuvColor BarColor(int index);

// The video stream's serial is `serial`, the sound stream's serial + 1.
std::string EncodeTheoraVideo(int width, int height, int fps, double seconds, bool withSound, int serial);

// "Data\Video\Norv.ogg", "qmt.ogg" and "intro.ogg": 1.5 s of bars and a tone each.
bool WriteSampleVideos(const fs::path& base);

}  // namespace sampledata

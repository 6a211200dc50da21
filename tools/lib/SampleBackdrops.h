#pragma once
// The full-screen pictures shown outside the menus: the loading screen at start-up (its bar of
// cells is drawn over the dark ground at its foot) and the wait screen before every race.
#include <cstdint>
#include <vector>

namespace sampledata {

// Dawn over snowy peaks, the game's logo in the sky.
std::vector<std::uint32_t> PaintLoadingScreen(int width, int height);
// Sunset over the dunes, a glider streaking across, the logo above.
std::vector<std::uint32_t> PaintWaitScreen(int width, int height);

}  // namespace sampledata

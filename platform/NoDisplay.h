#pragma once
// When windows are headless because no display could be opened, although nobody asked for
// headless windows: SDL then falls back to a video driver that shows nothing, and a game
// running there must say so instead of running unseen.
#include <string>

namespace platform {

// Whether SDL's chosen video driver shows nothing ("offscreen", "dummy") although
// SDL_VIDEODRIVER (requested: null, one name or a comma list) did not name it.
bool VideoDriverShowsNothing(const char* driver, const char* requested);

// Why windows are headless although nobody asked ("display \":199\": ..."); empty while they are
// on a display, before the first window, or when headless windows were asked for.
std::string MissingDisplay();

}  // namespace platform

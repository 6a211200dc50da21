#pragma once
// The one window of the process on SDL2, its message queue and window procedure.
#include "platform/WinTypes.h"

struct SDL_Window;

namespace platform {

// The SDL window behind a window handle; null for a headless window (tests without a
// display) or a null handle.
SDL_Window* GetSDLWindow(HWND window);

}  // namespace platform

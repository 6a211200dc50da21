// libFuzzer target: scripted-walk texts through the step parser and a few frames of the player
// (no window: the events go to SDL's queue, which each run empties).
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

#include "platform/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool ready = SDL_Init(SDL_INIT_EVENTS) == 0;
    (void)ready;
    platform::CInputScript script;
    if (script.LoadText(std::string(reinterpret_cast<const char*>(data), size))) {
        for (int i = 0; i < 64 && script.Frame(nullptr, "IGUID_CStartScreen") == platform::CInputScript::EState::Running; ++i) {
        }
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return 0;
}

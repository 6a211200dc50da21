// A tap on what a race does that a player sees or hears: music asked of the sound layer, sounds
// as the sound manager's frame processing starts them (a silent manager tells, at that step,
// those it would have started),
// cockpit messages, bonuses taken, shots, hits and kills. Tools print them; nothing of the game
// reads them, and without a listener an emit costs one test.
#pragma once

#include <functional>

namespace eventtrace {

using FListener = std::function<void(const char* kind, const char* first, const char* second)>;

// An empty listener ends the tap.
void SetListener(FListener listener);
bool Active();
// kind: "music", "sound", "message", "bonus", "fire", "hit", "kill"; null texts print as "-".
void Emit(const char* kind, const char* first, const char* second = nullptr);

}  // namespace eventtrace

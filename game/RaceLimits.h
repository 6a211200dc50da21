#pragma once
// The limits a race set-up is held to.

// Computer opponents a race carries at most (a set-up asking more races this many).
constexpr int kMaxRaceOpponents = 8;

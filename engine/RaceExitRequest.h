#pragma once
// The race exit request: a process-wide flag and code. Raised by the window's quit, the pause
// menu, the race stages and script commands; the race loop and the menus' modal loop end on
// the flag, and the code tells the race loop where to go next.
#include <cstdint>

struct SRaceExitRequest {
    bool bRequested = false;
    std::int32_t iCode = 0;
};

// The one request of the process.
SRaceExitRequest& GetRaceExitRequest();
// Sets the flag with the code.
void RaiseRaceExit(std::int32_t code);
// Clears the flag (the code stays for whoever reads it).
void ClearRaceExit();

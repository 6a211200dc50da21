#pragma once
// velkor-race's --stats: the passes of each drawn frame timed (--option is tools/lib/RaceOptions.h).
#include <chrono>

#include "tools/lib/RaceOptions.h"

class CRenderer;

namespace racetool {

// Per drawn frame: "frame N draws D terrain T objects O effects E post P cockpit C present R",
// milliseconds of each pass (the renderer's pass ends, each after a wait for the GL work) and
// of the rest of the frame through its present; D counts the whole frame's draws.
class CFrameStats {
public:
    // Installs the pass hook (the waits happen only with it).
    void Attach(CRenderer* renderer);
    void Detach();
    // At the frame's end, after the present: prints the line of a frame the renderer drew.
    void FrameEnd(long frame);

private:
    using Clock = std::chrono::steady_clock;
    void Mark(int pass);

    CRenderer* m_pRenderer = nullptr;
    bool m_bDrawn = false;
    Clock::time_point m_Last;
    int m_iDrawsAtBegin = 0;
    double m_Ms[6] = {};
};

}  // namespace racetool

#pragma once
// velkor-race's run switches beside the race's own: --option SECTION:KEY=VALUE overrides a key
// of the base folder's cfg.ini for this run only (the file is never written), and --stats
// times the passes of each drawn frame.
#include <chrono>
#include <string>
#include <vector>

class CRenderer;

namespace racetool {

struct SIniOption {
    std::string section, key, value;
};

// "SECTION:KEY=VALUE": names of letters, digits and '_' (31 at most), a value of printable
// characters (31 at most); the keys the race reads as numbers take an integer in their range.
// False with the reason otherwise.
bool ParseIniOption(const std::string& text, SIniOption& out, std::string& error);

// Puts the overrides on cfg.ini below the base folder (set before start-up reads it). The
// options manager's "Const" table yields to them as the file's own value would not.
void ApplyIniOptions(const std::vector<SIniOption>& options);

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

#pragma once
// CFrameTimer: the frame clock on the performance counter. The frame time is the average
// of the last ten frame intervals, clamped to 0.0001..1 s, starting as if at 40 frames
// per second; fps counts the frames of each closed second.
#include <cstdint>

class CFrameTimer {
public:
    CFrameTimer();
    ~CFrameTimer() {}

    // Restarts the smoothing as if frames had run at 40 per second.
    void Reset();
    // Once per frame; returns the new frame time in seconds.
    float Update();
    // After a pause: shifts the history so that the pause is not counted.
    void Resume();
    // Refreshes the elapsed time only.
    void UpdateTime();
    // UpdateTime, then the seconds since the timer was created.
    double GetTime();

    float GetFrameTime() const { return m_fFrameTime; }
    int GetFPS() const { return m_iFPS; }

    // Read (and the frame time overwritten with a scaled value) directly by the game.
    std::int64_t m_iFrequency;
    std::int64_t m_iStart;
    std::int32_t m_iFrameCount;
    std::int64_t m_History[10];  // counter values of the last ten frame starts, oldest first
    float m_fPrevFrameTime;
    float m_fFrameTime;
    std::int32_t m_iFramesThisSecond;
    float m_fSecondAccum;
    std::int32_t m_iFPS;
    double m_dElapsed;

private:
    std::int64_t ReadCounter();
};

// The game's clock.
extern CFrameTimer g_FrameTimer;

/*
 * Turns performance counter readings into a smoothed frame time, a frame rate and the elapsed
 * time. The constructor must read the frequency and the start before it calls Reset, which uses
 * both for the elapsed time. From then on Update advances the history once per frame, and Resume
 * belongs between a pause and the next Update.
 */
#include "engine/FrameTimer.h"

#include "platform/WinTime.h"

CFrameTimer g_FrameTimer;

CFrameTimer::CFrameTimer()
    : m_iFrequency(0), m_iStart(0), m_iFrameCount(0), m_History{}, m_fPrevFrameTime(0.025f), m_fFrameTime(0.025f),
      m_iFramesThisSecond(0), m_fSecondAccum(0), m_iFPS(40), m_dElapsed(0) {
    LARGE_INTEGER value;
    value.QuadPart = 0;
    QueryPerformanceFrequency(&value);
    m_iFrequency = value.QuadPart > 0 ? value.QuadPart : 1000000;
    m_iStart = ReadCounter();
    m_dElapsed = 0;
    Reset();
}

std::int64_t CFrameTimer::ReadCounter() {
    LARGE_INTEGER value;
    value.QuadPart = 0;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

void CFrameTimer::Reset() {
    std::int64_t now = ReadCounter();
    m_dElapsed = static_cast<double>(now - m_iStart) / static_cast<double>(m_iFrequency);
    m_iFrameCount = 0;
    // The newest entry is now and the oldest lies nine frames back, so an Update 1/40 s later
    // spans 10/40 s and yields 0.025.
    for (int i = 0; i < 10; ++i) m_History[i] = now - (9 - i) * m_iFrequency / 40;
    m_fFrameTime = m_fPrevFrameTime = 0.025f;
    m_iFramesThisSecond = 0;
    m_fSecondAccum = 0;
    m_iFPS = 40;
}

float CFrameTimer::Update() {
    m_fPrevFrameTime = m_fFrameTime;
    ++m_iFrameCount;
    std::int64_t now = ReadCounter();
    double frequency = static_cast<double>(m_iFrequency);
    m_dElapsed = static_cast<double>(now - m_iStart) / frequency;
    // Runs before the shift below, while entry 0 still holds the reading ten frames back.
    m_fFrameTime = static_cast<float>(static_cast<double>((now - m_History[0]) / 10) / frequency);
    for (int i = 0; i < 9; ++i) m_History[i] = m_History[i + 1];
    m_History[9] = now;
    if (m_fFrameTime > 1.0f) m_fFrameTime = 1.0f;
    if (m_fFrameTime < 0.0001f) m_fFrameTime = 0.0001f;
    ++m_iFramesThisSecond;
    // After the shift entry 8 is the previous frame's reading, so this adds the single, unclamped
    // interval.
    m_fSecondAccum += static_cast<float>(static_cast<double>(now - m_History[8]) / frequency);
    if (m_fSecondAccum > 1.0f) {
        m_iFPS = m_iFramesThisSecond;
        m_iFramesThisSecond = 0;
        m_fSecondAccum -= 1.0f;
    }
    return m_fFrameTime;
}

void CFrameTimer::Resume() {
    std::int64_t now = ReadCounter();
    m_dElapsed = static_cast<double>(now - m_iStart) / static_cast<double>(m_iFrequency);
    std::int64_t shift = now - m_History[9];
    // Moving all entries equally keeps their spacing and makes the newest one now.
    for (auto& entry : m_History) entry += shift;
}

void CFrameTimer::UpdateTime() {
    m_dElapsed = static_cast<double>(ReadCounter() - m_iStart) / static_cast<double>(m_iFrequency);
}

double CFrameTimer::GetTime() {
    UpdateTime();
    return m_dElapsed;
}

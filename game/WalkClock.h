#pragma once
// The scripted walk's clock (VELKOR_FRAME_TIME / -frametime): counter and time of day move only
// when a frame is done, by the frame time, from 2000-01-01 plus the start seconds. While a
// network session lives it follows the real time instead, from where it stands: the server and
// the other players run on theirs (the start hold, silence time-outs, the stream's times), and a
// fixed step would race the peers at the machine's speed. Those frames are paced to last at
// least the frame time, so a script's waits still last N frames of it or more. Read from the
// transport's threads too, hence the lock. The real time and the sleep are hooks for tests.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/WinTime.h"

class CWalkClock : public platform::IClock {
public:
    static constexpr std::int64_t kEpoch2000 = 946684800;  // 2000-01-01 00:00:00 UTC
    static constexpr std::int64_t kFrequency = 1000000;     // microseconds

    using RealNowFn = std::function<std::int64_t()>;  // microseconds, monotonic
    using SleepFn = std::function<void(std::int64_t)>;  // microseconds

    CWalkClock(std::int64_t startSeconds, double step, RealNowFn realNow = {}, SleepFn sleep = {})
        : m_iCounter(startSeconds * kFrequency),
          m_iStep(static_cast<std::int64_t>(step * kFrequency + 0.5)),
          m_RealNow(realNow ? std::move(realNow) : RealNowFn(SteadyMicroseconds)),
          m_Sleep(sleep ? std::move(sleep) : SleepFn([](std::int64_t us) {
              std::this_thread::sleep_for(std::chrono::microseconds(us));
          })) {}

    std::int64_t Counter() override {
        std::lock_guard<std::mutex> lock(m_Lock);
        return CounterLocked();
    }
    std::int64_t Frequency() override { return kFrequency; }
    void SleepMs(DWORD ms) override {
        if (IsRealTime()) m_Sleep(static_cast<std::int64_t>(ms) * 1000);
    }
    void LocalTime(SYSTEMTIME* t) override {
        const std::int64_t counter = Counter();
        const std::time_t seconds = static_cast<std::time_t>(kEpoch2000 + counter / kFrequency);
        std::tm broken{};
        gmtime_r(&seconds, &broken);
        *t = platform::ToSystemTime(broken, static_cast<WORD>((counter % kFrequency) / 1000));
    }
    bool IsRealTime() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_bRealTime;
    }
    void SetRealTime(bool on) {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (on == m_bRealTime) return;
        const std::int64_t now = CounterLocked(), real = m_RealNow();
        m_bRealTime = on;
        m_iOffset = now - real;
        m_iCounter = now;
        m_iFrameStart = real;
    }
    // A frame is done: the fixed step, or in real time the rest of the frame time slept.
    void Advance() {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (!m_bRealTime) {
            m_iCounter += m_iStep;
            return;
        }
        const std::int64_t due = m_iFrameStart + m_iStep, now = m_RealNow();
        lock.unlock();
        if (now < due) m_Sleep(due - now);
        lock.lock();
        m_iFrameStart = m_RealNow();
    }

private:
    static std::int64_t SteadyMicroseconds() {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t CounterLocked() const { return m_bRealTime ? m_RealNow() + m_iOffset : m_iCounter; }

    std::mutex m_Lock;
    std::int64_t m_iCounter, m_iStep;
    RealNowFn m_RealNow;
    SleepFn m_Sleep;
    bool m_bRealTime = false;
    std::int64_t m_iOffset = 0, m_iFrameStart = 0;
};

#pragma once
// Performance counter, tick count, sleep and local time, with a clock that tests replace.
#include <ctime>

#include "platform/WinTypes.h"

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD GetTickCount();  // milliseconds, wraps at 2^32
void Sleep(DWORD milliseconds);
void GetLocalTime(SYSTEMTIME* time);
// Coordinated universal time.
void GetSystemTime(SYSTEMTIME* time);

namespace platform {

// Source of all time readings above. The real clock reads CLOCK_MONOTONIC (counter in
// nanoseconds) and the system's local time; tests install a fake one.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::int64_t Counter() = 0;        // ticks
    virtual std::int64_t Frequency() = 0;      // ticks per second
    virtual void SleepMs(DWORD ms) = 0;
    virtual void LocalTime(SYSTEMTIME* t) = 0;
    // UTC; a clock without zones of its own answers its local time.
    virtual void SystemTime(SYSTEMTIME* t) { LocalTime(t); }
};

// A broken-down time and its milliseconds as a SYSTEMTIME.
SYSTEMTIME ToSystemTime(const std::tm& time, WORD milliseconds);

// Installs a clock (null restores the real one). Not thread-safe against readers: install
// before the code under test starts its threads.
void SetClock(IClock* clock);
IClock& Clock();

// A clock that moves only when told to; Sleep advances it.
class FakeClock : public IClock {
public:
    std::int64_t counter = 0;
    std::int64_t frequency = 1000000;
    SYSTEMTIME local{2026, 12, 1, 14, 9, 5, 7, 3};
    std::int64_t Counter() override { return counter; }
    std::int64_t Frequency() override { return frequency; }
    void SleepMs(DWORD ms) override { counter += frequency * ms / 1000; }
    void LocalTime(SYSTEMTIME* t) override { *t = local; }
    void AdvanceSeconds(double s) { counter += static_cast<std::int64_t>(s * static_cast<double>(frequency)); }
};

}  // namespace platform

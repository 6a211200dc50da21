/*
 * Serves the Windows time calls from one replaceable clock. Each call asks Clock() for the current
 * IClock, which is the one given to SetClock or, without one, the real clock of the system.
 * Counters and tick counts come from the monotonic clock, dates from the wall clock.
 */
#include "platform/WinTime.h"

#include <atomic>
#include <sys/time.h>
#include <time.h>

namespace platform {
namespace {

class RealClock : public IClock {
public:
    std::int64_t Counter() override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Nanoseconds, matching Frequency: 3 s and 500 ns give 3000000500.
        return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    }
    std::int64_t Frequency() override { return 1000000000LL; }
    void SleepMs(DWORD ms) override {
        timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        // An interrupted nanosleep writes the remaining time back into ts, so the loop sleeps only
        // the rest.
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    void LocalTime(SYSTEMTIME* t) override {
        timeval tv;
        gettimeofday(&tv, nullptr);
        std::tm tmv{};
        time_t secs = tv.tv_sec;
        localtime_r(&secs, &tmv);
        *t = ToSystemTime(tmv, static_cast<WORD>(tv.tv_usec / 1000));
    }
    void SystemTime(SYSTEMTIME* t) override {
        timeval tv;
        gettimeofday(&tv, nullptr);
        std::tm tmv{};
        time_t secs = tv.tv_sec;
        gmtime_r(&secs, &tmv);
        *t = ToSystemTime(tmv, static_cast<WORD>(tv.tv_usec / 1000));
    }
};

// Never destroyed, so that code running in static destructors can still read the time.
RealClock& TheRealClock() {
    static RealClock* clock = new RealClock;
    return *clock;
}
std::atomic<IClock*> g_clock{nullptr};

}  // namespace

SYSTEMTIME ToSystemTime(const std::tm& time, WORD milliseconds) {
    SYSTEMTIME t;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    t.wYear = static_cast<WORD>(time.tm_year + 1900);
    t.wMonth = static_cast<WORD>(time.tm_mon + 1);
    t.wDayOfWeek = static_cast<WORD>(time.tm_wday);
    t.wDay = static_cast<WORD>(time.tm_mday);
    t.wHour = static_cast<WORD>(time.tm_hour);
    t.wMinute = static_cast<WORD>(time.tm_min);
    t.wSecond = static_cast<WORD>(time.tm_sec);
    t.wMilliseconds = milliseconds;
    return t;
}

// The clock is not owned and must outlive its use; null brings back the real one.
void SetClock(IClock* clock) { g_clock.store(clock); }
IClock& Clock() {
    IClock* c = g_clock.load();
    return c ? *c : TheRealClock();
}

}  // namespace platform

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    counter->QuadPart = platform::Clock().Counter();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = platform::Clock().Frequency();
    return TRUE;
}

DWORD GetTickCount() {
    auto& c = platform::Clock();
    // At 1000000000 counts a second, 5000000000 counts divided by 1000000 give 5000 ms. The cast
    // wraps after 2^32 ms, about 49.7 days. A replacement clock needs a frequency of at least
    // 1000, or the divisor is zero.
    return static_cast<DWORD>(c.Counter() / (c.Frequency() / 1000));
}

void Sleep(DWORD milliseconds) { platform::Clock().SleepMs(milliseconds); }

void GetLocalTime(SYSTEMTIME* time) { platform::Clock().LocalTime(time); }
void GetSystemTime(SYSTEMTIME* time) { platform::Clock().SystemTime(time); }

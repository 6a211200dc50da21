#pragma once
// CGlobalSound: a track's ambient sounds (birds, insects, distant noises), each started at
// random intervals, only within its window of hours of the game day (the environment's day
// count), played without position through the sound manager. The track loader fills the
// entries; the race frame calls Run after the world step.
#include <cstdint>

#include "engine/NameID.h"

struct SGlobalSoundEntry {
    SNameID sound;
    float fInterval = 0.0f;   // mean spacing, seconds
    float fDuration = 0.0f;   // mean length of a looped play, seconds
    bool bLooped = false;     // loops, stopped at the end of its slot
    std::int32_t iStartHour = 0;  // the window [start, end) of the game day
    std::int32_t iEndHour = 24;
    // Schedule, on the frame timer's elapsed seconds.
    float fNextStart = 0.0f;
    float fSlot = 0.0f;
};

class CGlobalSound {
public:
    static constexpr int kMaxEntries = 10;

    // Drops the entries; their loops stop.
    void Clear();
    // Stops every looped entry's sound: the race's end leaves no loop sounding past it (Run,
    // which ends a loop with its slot, runs only in race frames).
    void StopLoops();
    // False when the ten entries are taken.
    bool AddEntry(const SGlobalSoundEntry& entry);
    int GetCount() const { return m_iCount; }
    SGlobalSoundEntry& GetEntry(int i) { return m_Entries[i]; }

    void Run(float dt);
    // New random start times and slots from now on (a track load): each entry first starts
    // within its interval.
    void Schedule(float now);

    // Tests fix the random parts with a source of their own (a value in [0, max)); null, the
    // default, draws from the AmbientSound effect stream (engine/EffectRandom.h).
    static void SetRandom(float (*randF)(float max));

private:
    SGlobalSoundEntry m_Entries[kMaxEntries];
    std::int32_t m_iCount = 0;
};

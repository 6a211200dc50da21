/*
 * Plays a track's ambient sounds on a random timetable. Schedule gives each entry a start time and
 * a slot length; Run starts the entry when the frame passes that time within its hours, and once
 * the slot is over stops a loop and draws the next pair. Times are seconds of the frame timer,
 * while the hours come from the environment's day count.
 */
#include "world/GlobalSound.h"

#include <cmath>

#include "audio/SoundManager.h"
#include "engine/EffectRandom.h"
#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "world/Environment.h"

namespace {
float (*s_pfnRandF)(float max) = nullptr;

// The ambient stream, never the game's CRandom: the schedule is sound, not simulation.
float Random(float max) {
    // Written so that a NaN gives 0 as well as zero or a negative value.
    if (!(max > 0.0f)) return 0.0f;
    return s_pfnRandF ? s_pfnRandF(max) : GetEffectRandom(EEffectStream::AmbientSound).RandF(max);
}
}  // namespace

void CGlobalSound::SetRandom(float (*randF)(float max)) { s_pfnRandF = randF; }

void CGlobalSound::Clear() {
    // Must come before the count is reset, since StopLoops walks the entries by it.
    StopLoops();
    m_iCount = 0;
}

void CGlobalSound::StopLoops() {
    XTRY
        for (int i = 0; i < m_iCount; ++i)
            if (m_Entries[i].bLooped && g_pSoundManager)
                g_pSoundManager->Stop(m_Entries[i].sound, true);
    XCATCH("CGlobalSound::StopLoops")
}

bool CGlobalSound::AddEntry(const SGlobalSoundEntry& entry) {
    if (m_iCount >= kMaxEntries)
        return false;
    m_Entries[m_iCount++] = entry;
    return true;
}

void CGlobalSound::Schedule(float now) {
    for (int i = 0; i < m_iCount; ++i) {
        SGlobalSoundEntry& e = m_Entries[i];
        // Half the interval plus a random part up to a whole one: an interval of 20 gives 10 to 30
        // seconds, 20 on average.
        e.fNextStart = now + e.fInterval * 0.5f + Random(e.fInterval);
        e.fSlot = e.fDuration * 0.5f + Random(e.fDuration);
    }
}

void CGlobalSound::Run(float dt) {
    XTRY
        const float now = static_cast<float>(g_FrameTimer.m_dElapsed);
        const float end = now + dt;
        for (int i = 0; i < m_iCount; ++i) {
            SGlobalSoundEntry& e = m_Entries[i];
            // Open at now and closed at end, so a start on a frame's boundary is not taken twice.
            if (now < e.fNextStart && e.fNextStart <= end) {
                const float day = g_Environment.m_fDayCount;
                const int hour = static_cast<int>((day - std::floor(day)) * 24.0f);
                // A day count of 1.5 is hour 12. The window cannot span midnight: start 22 with
                // end 6 admits no hour. Outside it the entry tries again half an interval later.
                if (hour < e.iStartHour || hour >= e.iEndHour)
                    e.fNextStart += e.fInterval * 0.5f;
                else if (g_pSoundManager)
                    g_pSoundManager->Play2D(e.sound, e.bLooped);
            }
            // Also spaces out sounds that do not loop, and reschedules a start the clock jumped
            // past, which is not played late.
            if (e.fNextStart < end && e.fNextStart + e.fSlot <= end) {
                if (e.bLooped && g_pSoundManager)
                    g_pSoundManager->Stop(e.sound, true);
                e.fNextStart = end + e.fInterval * 0.5f + Random(e.fInterval);
                e.fSlot = e.fDuration * 0.5f + Random(e.fDuration);
            }
        }
    XCATCH("CGlobalSound::Run")
}

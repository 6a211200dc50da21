/*
 * Plays one current music track while at most one earlier track fades out, with timed silence and
 * a stack of paused tracks. PlayMusic and the resuming half of Pause get a stream from
 * GetMusicObject, prepare it in StartStream and start it; StopMusicLocked stops the current stream
 * or hands it to m_pFading. Run advances fades and silence by elapsed time, from a thread if the
 * constructor started one. Another thread waits for the moment a non-looping track begins its
 * closing fade. Both threads take m_Lock before they change streams. m_iCurrent is a record index,
 * -1 for nothing or -2 for silence.
 */
#include "audio/MusicMng.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/InterfaceRegistry.h"
#include "engine/EventTrace.h"
#include "engine/Log.h"
#include "engine/BasePath.h"
#include "platform/WinTime.h"

CMusicMng* g_pMusicMng = nullptr;

namespace {

// Locks the manager's critical section for one scope.
class CSectionLock {
public:
    explicit CSectionLock(CRITICAL_SECTION* s) : m_p(s) { EnterCriticalSection(m_p); }
    ~CSectionLock() { LeaveCriticalSection(m_p); }
    CSectionLock(const CSectionLock&) = delete;
    CSectionLock& operator=(const CSectionLock&) = delete;

private:
    CRITICAL_SECTION* m_p;
};

}  // namespace

CMusicMng::CMusicMng(bool startFadeThread)
    : m_bEnabled(true), m_DefaultRecord{nullptr, 0, {}, 0}, m_Records(sizeof(SMusicRecord), &m_DefaultRecord),
      m_fVolume(1.0f), m_pDirectSound(nullptr), m_iCurrent(-1), m_pCurrent(nullptr), m_fFadeInPos(0.0f),
      m_fFadeInLen(0.0f), m_fEndFadeOut(0.0f), m_bLoop(false), m_pFading(nullptr), m_fFadeOutRemaining(0.0f),
      m_fFadeOutLen(0.0f), m_iPauseCount(0), m_uLastTick(0), m_fSilence(0.0f), m_bStopFade(false), m_iEndWait(0),
      m_hStopWait(nullptr), m_bGlobalFocus(false) {
    InitializeCriticalSection(&m_Lock);
    SetRecordTable(&m_Records);
    AddFieldDesc(DB_FIELD(SMusicRecord, szFilename, "Filename", ftString));
    AddFieldDesc(DB_FIELD(SMusicRecord, iType, "Type", ftInteger));
    g_pMusicMng = this;
    // Started last, because the thread at once uses g_pMusicMng and, through Run, the critical
    // section and the fade fields.
    if (startFadeThread) {
        m_FadeThread = std::thread([this] {
            while (!m_bStopFade.load()) {
                FadeThreadStep();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
}

void CMusicMng::FadeThreadStep() {
    // An exception leaving a thread ends the program: log it with its trace and go on.
    try {
        if (g_pMusicMng)
            g_pMusicMng->Run();
    } catch (...) {
        g_Log.AddTrace("CMusicMng:FadeThreadFunc");
        g_Log.FlushTrace();
    }
}

// Done ends the end-wait thread and deletes the streams, then the fade thread is told to stop and
// joined. The critical section is deleted after both, since either thread may enter it until it
// has been joined. The global pointer is cleared just if it still points to this manager.
CMusicMng::~CMusicMng() {
    CMusicMng::Done();
    m_bStopFade = true;
    if (m_FadeThread.joinable())
        m_FadeThread.join();
    if (g_pMusicMng == this)
        g_pMusicMng = nullptr;
    DeleteCriticalSection(&m_Lock);
}

bool CMusicMng::Init(const SNameID& table) {
    XTRY
        Done();
        return CDBManager::Init(table);
    XCATCH("CMusicMng::Init")
}

void CMusicMng::Done() {
    XTRY
        StopEndWait();
        CSectionLock lock(&m_Lock);
        StopMusicLocked(0.0f);
        // Cleared before the streams are deleted, so that Run finds no dangling pointer once the
        // lock is released.
        m_pFading = nullptr;
        for (int i = 0; i < m_Records.GetCount(); ++i) {
            SMusicRecord* r = GetRecord(i);
            if (r && r->pStream) {
                r->pStream->Stop();
                delete r->pStream;
                r->pStream = nullptr;
            }
        }
    XCATCH("CMusicMng::Done")
}

// Returns an index that is valid for m_Records, or -1 for an id that resolves to nothing.
int CMusicMng::ResolveIndex(SNameID& id) {
    ResolveID(id);
    return id.iID >= 0 && id.iID < m_Records.GetCount() ? id.iID : -1;
}

// Creates the stream on first use and keeps it in the record, which owns it from then on. A file
// that cannot be set puts the record in state 1, and later calls give up at once until
// AddLocalTrack resets the state. A failure to create the object leaves no such mark, so the next
// call tries again.
IMusic* CMusicMng::GetMusicObject(SNameID& id) {
    XTRY
        const int index = ResolveIndex(id);
        SMusicRecord* r = GetRecord(index);
        if (!r || r->iState == 1)
            return nullptr;
        if (!r->pStream) {
            SNameID guid = MakeGUID("IMusic");
            const int slot = ResolveInterfaceSlot(guid);
            IMusic* stream = slot >= 0 ? static_cast<IMusic*>(CreateInterface(slot)) : nullptr;
            if (!stream)
                return nullptr;
            stream->SetGlobalFocus(m_bGlobalFocus);
            // The user's own tracks carry full paths; the table's are below the base folder.
            const bool full = r->szFilename[0] == '\\' || (r->szFilename[0] && r->szFilename[1] == ':');
            if (FAILED(stream->SetFile(full ? r->szFilename : MakeBasePath(r->szFilename).c_str()))) {
                delete stream;
                r->iState = 1;
                return nullptr;
            }
            stream->SetDirectSound(m_pDirectSound);
            r->pStream = stream;
        }
        return r->pStream;
    XCATCH("CMusicMng::GetMusicObject")
}

// Adds a track or replaces the file of an existing key. The path must leave room for its
// terminating zero, or the call is refused before the table is touched. For a track that is
// playing or fading it returns true and leaves the record as it is, because deleting the stream
// would leave m_pCurrent or m_pFading dangling.
bool CMusicMng::AddLocalTrack(const char* key, const char* path, int kind) {
    XTRY
        if (!key || !path || std::strlen(path) >= sizeof(SMusicRecord::szFilename)) {
            g_Log.Error("CMusicMng::AddLocalTrack path too long for '%s'", key ? key : "");
            return false;
        }
        CSectionLock lock(&m_Lock);
        SNameID id(key);
        int index = FindID(id);
        if (index < 0) {
            if (!CDefaultManager::AddRecord(id, true)) return false;
            index = FindID(id);
            if (SMusicRecord* fresh = GetRecord(index)) *fresh = SMusicRecord{};
        }
        SMusicRecord* r = GetRecord(index);
        if (!r) return false;
        if (r->pStream && (r->pStream == m_pCurrent || r->pStream == m_pFading)) return true;
        delete r->pStream;
        r->pStream = nullptr;
        r->iType = kind;
        // Clears an earlier failure mark, so GetMusicObject tries the new file.
        r->iState = 0;
        std::snprintf(r->szFilename, sizeof(r->szFilename), "%s", path);
        return true;
    XCATCH("CMusicMng::AddLocalTrack")
}

// The records stay in the table, so indices held in m_iCurrent and the pause stack keep their
// meaning; type -1 takes them out of the lists for their old kind. Tracks now playing or fading
// are passed over and keep their kind.
void CMusicMng::RetireLocalTracks(int kind) {
    XTRY
        CSectionLock lock(&m_Lock);
        for (int i = 0; i < GetCount(); ++i) {
            SMusicRecord* r = GetRecord(i);
            if (!r || r->iType != kind || !GetItem(i).bLocal) continue;
            if (r->pStream && (r->pStream == m_pCurrent || r->pStream == m_pFading)) continue;
            delete r->pStream;
            r->pStream = nullptr;
            r->iType = -1;
            r->szFilename[0] = '\0';
        }
    XCATCH("CMusicMng::RetireLocalTracks")
}

std::vector<SNameID> CMusicMng::GetTracksOfKind(int kind) {
    std::vector<SNameID> out;
    CSectionLock lock(&m_Lock);
    for (int i = 0; i < GetCount(); ++i)
        if (SMusicRecord* r = GetRecord(i); r && r->iType == kind) out.push_back(GetItem(i).id);
    return out;
}

// An id that resolves to -1 matches whatever track is current. A stream that is not playing but
// has not reached the stopped state counts as played too.
bool CMusicMng::IsPlayed(SNameID& id) {
    if (!IsEnabled())
        return false;
    const int index = ResolveIndex(id);
    CSectionLock lock(&m_Lock);
    return (index == m_iCurrent || index == -1) && m_pCurrent &&
           (m_pCurrent->IsMusicPlayed() || m_pCurrent->GetState() != CSoundMusic::STATE_STOPPED);
}

// Runs with the lock held and sets up just the fade state and volume; the caller starts the stream
// and then sets m_iCurrent and m_pCurrent.
void CMusicMng::StartStream(IMusic* stream, int index, float fadeIn) {
    if (stream == m_pFading) {
        // It comes back from the level its fade-out had reached.
        m_pFading = nullptr;
        // Converts the fade-out level to a fade-in position. With 1 second left of a 4-second
        // fade-out and a fade-in of 2 seconds, the position is 1 * 2 / 4 = 0.5, a quarter of the
        // way in both, so the volume does not jump.
        m_fFadeInPos = m_fFadeOutLen > 0.0f ? m_fFadeOutRemaining * fadeIn / m_fFadeOutLen : 0.0f;
    } else {
        StopMusicLocked(0.0f);
        m_fFadeInPos = 0.0f;
    }
    m_fFadeInLen = fadeIn;
    m_fEndFadeOut = 0.0f;
    stream->SetVolume(fadeIn == 0.0f ? m_fVolume : m_fVolume * m_fFadeInPos / fadeIn);
    (void)index;
}

bool CMusicMng::PlayMusic(SNameID& id, float fadeIn, bool loop, float endFadeOut) {
    XTRY
        eventtrace::Emit("music", id.szID);
        if (!IsEnabled())
            return false;
        const int index = ResolveIndex(id);
        // Asking for the track that is already playing changes nothing, so it does not start over.
        if (index == m_iCurrent && IsPlayed(id))
            return false;
        IMusic* stream = GetMusicObject(id);
        if (!stream)
            return false;
        // Comes before the lock: it joins the end-wait thread, which may itself be waiting for the
        // lock, and joining while holding it would deadlock.
        StopEndWait();
        CSectionLock lock(&m_Lock);
        StartStream(stream, index, fadeIn);
        m_bLoop = loop;
        if (FAILED(stream->Play(loop, 0))) {
            m_iCurrent = -1;
            m_pCurrent = nullptr;
            return false;
        }
        m_iCurrent = index;
        m_pCurrent = stream;
        // The new thread reads m_pCurrent and m_fEndFadeOut when it starts, so both are set first.
        // A 180-second track with a closing fade of 5 seconds arms a wait of 175.
        if (!loop && endFadeOut != 0.0f) {
            m_fEndFadeOut = endFadeOut;
            ArmEndWait(stream->GetDuration() - endFadeOut);
        }
        return true;
    XCATCH("CMusicMng::PlayMusic")
}

void CMusicMng::StopMusic(float fadeOut) {
    XTRY
        if (!IsEnabled())
            return;
        CSectionLock lock(&m_Lock);
        StopMusicLocked(fadeOut);
    XCATCH("CMusicMng::StopMusic")
}

// Needs the lock held by the caller. With no current track it returns early and lets a running
// fade-out go on.
void CMusicMng::StopMusicLocked(float fadeOut) {
    if (!m_pCurrent)
        return;
    if (SMusicRecord* r = GetRecord(m_iCurrent))
        r->iState = 3;
    // Only wakes the end-wait thread; joining it here, under the lock, could deadlock. StopEndWait
    // joins it and closes the handle later.
    if (m_hStopWait)
        SetEvent(m_hStopWait);
    // There is one fading slot, so a track still fading out is cut off to make room.
    if (m_pFading) {
        UpdatePauseStack(m_pFading);
        m_pFading->Stop();
        m_pFading = nullptr;
    }
    m_fFadeOutLen = m_fFadeOutRemaining = fadeOut;
    if (fadeOut != 0.0f) {
        // A track stopped in the middle of its fade-in starts the fade-out at its present level: 1
        // second into a 2-second fade-in, a 4-second fade-out begins with 2 seconds left, which is
        // half volume.
        if (m_fFadeInPos < m_fFadeInLen && m_fFadeInLen > 0.0f)
            m_fFadeOutRemaining = fadeOut * m_fFadeInPos / m_fFadeInLen;
        m_pFading = m_pCurrent;
    } else {
        UpdatePauseStack(m_pCurrent);
        m_pCurrent->Stop();
    }
    m_iCurrent = -1;
    m_pCurrent = nullptr;
}

// Saves the position when the stream really stops. A track paused with a fade thus resumes from
// where the fade ended, not from where it began.
void CMusicMng::UpdatePauseStack(IMusic* stopping) {
    if (m_iPauseCount == 0 || !stopping)
        return;
    SMusicPauseEntry& top = m_Pause[m_iPauseCount - 1];
    SMusicRecord* r = GetRecord(top.iIndex);
    if (r && r->pStream == stopping)
        top.uPos = stopping->GetCurrentPos();
}

// With push set, remembers what is current and stops it; otherwise takes the top entry off the
// stack and resumes it. An entry's fSeconds holds the remaining silence for index -2, but the
// length of the closing fade for a track.
void CMusicMng::Pause(bool push, float fade) {
    XTRY
        if (!IsEnabled())
            return;
        if (push) {
            if (m_iCurrent == -1)
                return;
            SMusicPauseEntry e;
            if (m_iCurrent == -2) {
                e.iIndex = -2;
                e.fSeconds = m_fSilence;
                SetSilence(0.0f);
            } else {
                CSectionLock lock(&m_Lock);
                if (SMusicRecord* r = GetRecord(m_iCurrent))
                    r->iState = 2;
                e.iIndex = m_iCurrent;
                e.bLoop = m_bLoop;
                e.fSeconds = m_fEndFadeOut;
                StopMusicLocked(fade);
            }
            if (m_iPauseCount < kPauseDepth)
                m_Pause[m_iPauseCount++] = e;
            return;
        }
        if (m_iPauseCount == 0)
            return;
        const SMusicPauseEntry e = m_Pause[--m_iPauseCount];
        // The track is already playing again, so its entry is used up and playback is left alone.
        if (e.iIndex >= 0 && e.iIndex == m_iCurrent && m_pCurrent && m_pCurrent->IsMusicPlayed())
            return;
        if (e.iIndex == -2) {
            StopMusic(0.0f);
            SetSilence(e.fSeconds);
            return;
        }
        SMusicRecord* r = GetRecord(e.iIndex);
        if (!r)
            return;
        r->iState = 3;
        SNameID id = GetItem(e.iIndex).id;
        IMusic* stream = GetMusicObject(id);
        if (!stream) {
            g_Log.Error("Get music with ID=%d is fail", e.iIndex);
            return;
        }
        StopEndWait();
        CSectionLock lock(&m_Lock);
        StartStream(stream, e.iIndex, fade);
        m_bLoop = e.bLoop;
        if (FAILED(stream->Play(e.bLoop, e.uPos))) {
            g_Log.Error("Play music with ID=%d is fail at position %u", e.iIndex, e.uPos);
            m_iCurrent = -1;
            m_pCurrent = nullptr;
            return;
        }
        m_iCurrent = e.iIndex;
        m_pCurrent = stream;
        if (!e.bLoop && e.fSeconds != 0.0f) {
            m_fEndFadeOut = e.fSeconds;
            // The resumed track has part of its length behind it: 180 seconds with 60 played and a
            // fade of 5 leave a wait of 115.
            ArmEndWait(stream->GetDuration() - stream->GetPlayDuration() - e.fSeconds);
        }
    XCATCH("CMusicMng::Pause")
}

// Advances by measured time rather than a fixed step, so the fades keep their length however often
// it is called.
void CMusicMng::Run() {
    XTRY
        if (!IsEnabled())
            return;
        const std::uint32_t tick = GetTickCount();
        // The first call has no earlier tick and counts as zero time. The unsigned difference
        // stays right when the tick counter wraps round to zero.
        const float dt = m_uLastTick ? static_cast<float>(tick - m_uLastTick) * 0.001f : 0.0f;
        m_uLastTick = tick;
        CSectionLock lock(&m_Lock);
        if (m_pFading) {
            m_fFadeOutRemaining -= dt;
            if (m_fFadeOutRemaining > 0.0f) {
                // The length is not zero here, because StopMusicLocked fills m_pFading only for a
                // non-zero fade-out.
                m_pFading->SetVolume(m_fFadeOutRemaining * m_fVolume / m_fFadeOutLen);
            } else {
                UpdatePauseStack(m_pFading);
                m_pFading->Stop();
                m_pFading = nullptr;
            }
        }
        if (m_fSilence != 0.0f) {
            m_fSilence -= dt;
            if (m_fSilence <= 0.0f) {
                m_fSilence = 0.0f;
                if (m_iCurrent == -2)
                    m_iCurrent = -1;
            }
        }
        if (m_pCurrent && m_fFadeInPos < m_fFadeInLen && m_pCurrent->IsMusicPlayed()) {
            // Capped at the full length, so the last step sets exactly m_fVolume. The position
            // stands still while the stream is not playing.
            m_fFadeInPos = std::min(m_fFadeInPos + dt, m_fFadeInLen);
            m_pCurrent->SetVolume(m_fVolume * m_fFadeInPos / m_fFadeInLen);
        }
    XCATCH("CMusicMng::Run")
}

void CMusicMng::SetVolume(float volume) {
    CSectionLock lock(&m_Lock);
    m_fVolume = volume;
    // During a fade-in the stream is left alone: Run scales the new m_fVolume at its next step,
    // and setting it here would jump to full level.
    if (m_pCurrent && !(m_fFadeInPos < m_fFadeInLen))
        m_pCurrent->SetVolume(volume);
}

void CMusicMng::SetSilence(float seconds) {
    if (!IsEnabled())
        return;
    // The order matters, as stopping a track sets m_iCurrent to -1 and would wipe out the -2.
    StopMusic(0.0f);
    m_iCurrent = -2;
    m_fSilence = seconds;
}

float CMusicMng::GetDuration() { return IsEnabled() && m_pCurrent ? m_pCurrent->GetDuration() : 0.0f; }
float CMusicMng::GetPlayDuration() { return IsEnabled() && m_pCurrent ? m_pCurrent->GetPlayDuration() : 0.0f; }

// StopEndWait must have run before: assigning to a std::thread that is still joinable ends the
// program, and the old event handle would be lost.
void CMusicMng::ArmEndWait(float waitSeconds) {
    // A track shorter than its fade-out starts fading at once.
    m_iEndWait = std::max(0, static_cast<int>(waitSeconds * 1000.0f));
    // A manual-reset event stays signalled, so a stop that comes before the thread begins to wait
    // is not missed.
    m_hStopWait = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_EndWaitThread = std::thread([this] { WaitEndingThread(); });
}

// Runs with the manager's lock free: the end-wait thread takes it when the wait runs out.
void CMusicMng::StopEndWait() {
    if (m_hStopWait)
        SetEvent(m_hStopWait);
    if (m_EndWaitThread.joinable())
        m_EndWaitThread.join();
    // Closed after the join, because the thread may wait on this handle until then. With nothing
    // armed the whole method does nothing.
    if (m_hStopWait) {
        CloseHandle(m_hStopWait);
        m_hStopWait = nullptr;
    }
}

void CMusicMng::WaitEndingThread() {
    try {
        IMusic* stream = m_pCurrent;
        const float fadeOut = m_fEndFadeOut;
        // Anything but a timeout means the wait was called off, and the thread leaves without
        // touching the music.
        if (WaitForSingleObject(m_hStopWait, static_cast<DWORD>(m_iEndWait)) != WAIT_TIMEOUT)
            return;
        CSectionLock lock(&m_Lock);
        if (stream == m_pCurrent) {
            StopMusicLocked(fadeOut);
        } else if (stream) {
            stream->Stop();
            g_Log.Error("Current music and fadeout not loop music is different");
        }
    } catch (...) {
        g_Log.AddTrace("CMusicMng:WaitEndingMusicThreadFunc");
        g_Log.FlushTrace();
    }
}

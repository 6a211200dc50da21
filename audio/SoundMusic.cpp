/*
 * Streams music through a looping DirectSound buffer of two blocks, one playing while the other is
 * refilled. Play prepares the buffer through PreLoad, fills both halves with ReadData and starts a
 * thread in NotifyHandler, which wakes as each half ends and asks for the next block. CSoundMusic
 * owns the buffer, event, thread and block counters; CSoundMusicOGG supplies the data by decoding
 * Ogg Vorbis into a staging area that WriteBlock copies to the device. The caller's thread and the
 * notify thread share this state under m_Lock, and the thread has to be joined before that lock is
 * taken.
 */
#include "audio/SoundMusic.h"

#include <algorithm>
#include <cstring>

#include "audio/Sound.h"
#include "engine/Log.h"
#include "platform/PathResolver.h"
#include "platform/WinThread.h"

// Codes not listed, OV_HOLE among them, come back as "Unknown". The strings are literals, so
// nobody frees them.
const char* OvErrorName(int code) {
    switch (code) {
        case OV_ENOSEEK: return "OV_ENOSEEK";
        case OV_EBADLINK: return "OV_EBADLINK";
        case OV_EINVAL: return "OV_EINVAL";
        case OV_EFAULT: return "OV_EFAULT";
        case OV_EREAD: return "OV_EREAD";
        default: return "Unknown";
    }
}

// ---------------------------------------------------------------- CSoundMusic

CSoundMusic::CSoundMusic()
    : m_hNotifyEvent(nullptr), m_bQuit(false), m_pNotify(nullptr), m_bLoop(false), m_fVolume(1.0f), m_uWriteOffset(0),
      m_wBlocksQueued(0), m_wBlocksPlayed(0), m_pDirectSound(nullptr), m_pBuffer(nullptr), m_szFileName{},
      m_uBlockSize(kBlockSize), m_pFormat(nullptr), m_fDuration(0.0f), m_iState(STATE_STOPPED), m_iHandled(0) {}

CSoundMusic::~CSoundMusic() {
    JoinNotifyThread();
    std::lock_guard lock(m_Lock);
    CSoundMusic::Unload(true);
}

// Opens the file only to prove that it can be read, then keeps the path for PreLoad to open again.
// The stored name is cleared first, so a failed call leaves it empty instead of keeping the
// previous track.
HRESULT CSoundMusic::SetFile(const char* path) {
    XTRY
        m_szFileName[0] = 0;
        if (!path)
            return E_FAIL;
        std::FILE* f = platform::OpenFile(path, "rb");
        if (!f)
            return E_FAIL;
        std::fclose(f);
        std::strncpy(m_szFileName, path, sizeof(m_szFileName) - 1);
        m_szFileName[sizeof(m_szFileName) - 1] = 0;
        return S_OK;
    XCATCH("CSoundMusic::SetFile")
}

// The volume is stored even when there is no buffer and E_FAIL is returned; PreLoad applies the
// stored value to the next buffer it creates.
HRESULT CSoundMusic::SetVolume(float volume) {
    std::lock_guard lock(m_Lock);
    m_fVolume = volume;
    if (!m_pBuffer)
        return E_FAIL;
    return m_pBuffer->SetVolume(LinearToDSVolume(volume));
}

// Takes no lock itself: IsMusicPlayed and NotifyHandler call it with m_Lock held, so the buffer
// cannot be released in between.
bool CSoundMusic::IsBufferPlaying() {
    DWORD status = 0;
    return m_pBuffer && SUCCEEDED(m_pBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

bool CSoundMusic::IsMusicPlayed() {
    std::lock_guard lock(m_Lock);
    return IsBufferPlaying();
}

std::uint32_t CSoundMusic::GetCurrentPos() {
    std::lock_guard lock(m_Lock);
    if (!m_pBuffer)
        return 0;
    DWORD play = 0;
    m_pBuffer->GetCurrentPosition(&play, nullptr);
    // In the second half the play cursor already includes one block, so one is taken off the
    // count. With block size B and 3 blocks played, a cursor at B + 100 gives B + 100 + 2B = 3B +
    // 100; with 2 played and a cursor at 100 it gives 2B + 100.
    const std::uint32_t blocks = play >= m_uBlockSize && m_wBlocksPlayed > 0 ? m_wBlocksPlayed - 1u : m_wBlocksPlayed;
    return play + blocks * m_uBlockSize;
}

// Gives the position reached in seconds, not the length of the track. It calls GetCurrentPos with
// m_Lock already held, so the lock must be recursive.
float CSoundMusic::GetPlayDuration() {
    std::lock_guard lock(m_Lock);
    if (!m_pFormat || !m_pFormat->nAvgBytesPerSec)
        return 0.0f;
    return static_cast<float>(GetCurrentPos()) / static_cast<float>(m_pFormat->nAvgBytesPerSec);
}

// Needs m_pFormat filled in and no buffer present, so a derived PreLoad sets the format before
// calling this. A failure part way leaves what was created in the members, for the caller to drop
// with Unload.
HRESULT CSoundMusic::PreLoad(std::uint32_t startPos) {
    XTRY
        m_wBlocksQueued = 0;
        m_uWriteOffset = 0;
        m_wBlocksPlayed = static_cast<std::uint16_t>(startPos / m_uBlockSize);
        if (!m_pDirectSound || m_pBuffer || !m_pFormat)
            return E_FAIL;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY |
                       DSBCAPS_CTRLVOLUME | (m_bGlobalFocus ? DSBCAPS_GLOBALFOCUS : DSBCAPS_STICKYFOCUS);
        desc.dwBufferBytes = 2 * m_uBlockSize;
        desc.lpwfxFormat = m_pFormat;
        HRESULT hr = m_pDirectSound->CreateSoundBuffer(&desc, &m_pBuffer, nullptr);
        if (FAILED(hr))
            return hr;
        hr = m_pBuffer->GetNotify(&m_pNotify);
        if (FAILED(hr))
            return hr;
        m_pBuffer->SetVolume(LinearToDSVolume(m_fVolume));
        m_hNotifyEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        // Each notification sits on the last byte of a half, so the event fires when that half has
        // been played and may be overwritten. Both use the same auto-reset event; the handler does
        // not need to know which half ended, because m_uWriteOffset alternates in step.
        const DSBPOSITIONNOTIFY positions[2] = {{m_uBlockSize - 1, m_hNotifyEvent},
                                                {2 * m_uBlockSize - 1, m_hNotifyEvent}};
        return m_pNotify->SetNotificationPositions(2, positions);
    XCATCH("CSoundMusic::PreLoad")
}

// Runs under m_Lock and copes with a partly built state, since each member is tested and then
// nulled. The format is owned here and deleted too, so the next PreLoad has to supply a new one.
void CSoundMusic::Unload(bool terminate) {
    XTRY
        if (m_pBuffer && IsBufferPlaying())
            m_pBuffer->Stop();
        if (m_pNotify) {
            m_pNotify->Release();
            m_pNotify = nullptr;
        }
        if (m_pBuffer) {
            m_pBuffer->Release();
            m_pBuffer = nullptr;
        }
        delete m_pFormat;
        m_pFormat = nullptr;
        if (m_hNotifyEvent && terminate) {
            // The notify thread has been joined; without terminate it is this thread, which
            // leaves its loop right after and closes the event itself.
            CloseHandle(m_hNotifyEvent);
            m_hNotifyEvent = nullptr;
        }
    XCATCH("CSoundMusic::Unload")
}

// Call this without holding m_Lock: the handler takes that lock on each wake-up, so joining while
// holding it would deadlock. The handler waits at most 100 ms at a time, which bounds how long it
// takes to see m_bQuit.
void CSoundMusic::JoinNotifyThread() {
    m_bQuit = true;
    if (m_NotifyThread.joinable()) {
        if (m_NotifyThread.get_id() == std::this_thread::get_id())
            m_NotifyThread.detach();
        else
            m_NotifyThread.join();
    }
    m_bQuit = false;
    std::lock_guard lock(m_Lock);
    // After a track ends by itself, Unload(false) has released the buffer but left the event open,
    // and it is closed here. While a buffer still exists its notifications refer to the event, so
    // closing is left to Unload(true).
    if (m_hNotifyEvent && !m_pBuffer) {
        CloseHandle(m_hNotifyEvent);
        m_hNotifyEvent = nullptr;
    }
}

HRESULT CSoundMusic::Play(bool loop, std::uint32_t startPos) {
    // A previous run ends first; its thread must not refill or unload under the new one.
    JoinNotifyThread();
    std::lock_guard lock(m_Lock);
    HRESULT hr = E_FAIL;
    XTRY
        m_iState = STATE_STARTING;
        m_iHandled = 0;
        Unload(true);
        hr = PreLoad(startPos);
        if (FAILED(hr)) {
            Unload(true);
        } else {
            // Set before the first ReadData, which reads it: a looping track shorter than the
            // buffer already has to wrap during these first fills.
            m_bLoop = loop;
            hr = ReadData();
            m_iState = STATE_PLAYING;
            // The second half must be ready before playback starts, because the first notification
            // arrives only when the cursor is about to enter it.
            if (SUCCEEDED(hr))
                hr = ReadData();
            if (SUCCEEDED(hr))
                hr = m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
            if (SUCCEEDED(hr)) {
                m_NotifyThread = std::thread([this] { NotifyHandler(); });
            } else {
                Unload(true);
            }
        }
    XCATCH("CSoundMusic::Play")
    if (FAILED(hr))
        m_iState = STATE_STOPPED;
    return hr;
}

HRESULT CSoundMusic::Stop() {
    XTRY
        JoinNotifyThread();
        std::lock_guard lock(m_Lock);
        Unload(true);
        m_iState = STATE_STOPPED;
        return S_OK;
    XCATCH("CSoundMusic::Stop")
}

// Body of the notify thread. The wait happens outside m_Lock so that other calls can get in, and
// m_bQuit is tested again after it so that a stop request leads to no further refill. A timeout
// only rechecks the quit flag and the buffer.
void CSoundMusic::NotifyHandler() {
    HANDLE event = m_hNotifyEvent;
    while (!m_bQuit.load()) {
        const DWORD r = WaitForSingleObject(event, 100);
        if (m_bQuit.load())
            break;
        std::lock_guard lock(m_Lock);
        if (!IsBufferPlaying())
            break;
        if (r != WAIT_OBJECT_0)
            continue;
        ++m_wBlocksPlayed;
        if (m_wBlocksQueued > 0)
            --m_wBlocksQueued;
        // m_wBlocksQueued counts blocks holding music, not silence. A track of 1.5 blocks starts
        // with 2 queued: after the first notification 1 is left and silence is written, after the
        // second 0 are left and the run ends. A looping track never takes the ending branch.
        if (m_wBlocksQueued > 0 || m_bLoop) {
            ReadData();
            ++m_iHandled;
        } else {
            // The last written block has played.
            Unload(false);
            m_iState = STATE_STOPPED;
            ++m_iHandled;
            break;
        }
    }
}

// Fills the half at m_uWriteOffset and flips the offset only on success. A count below a block is
// padded with zeros, which is silence in 16-bit PCM; a count of 0 writes pure silence, leaves
// source untouched and is not counted as queued.
HRESULT CSoundMusic::WriteBlock(std::uint32_t count, const std::uint8_t* source) {
    XTRY
        if (!m_pBuffer)
            return E_FAIL;
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        HRESULT hr = m_pBuffer->Lock(m_uWriteOffset, m_uBlockSize, &p1, &n1, &p2, &n2, 0);
        // A lost buffer has to be restored before it can be locked again; the lock is retried
        // once, and a second failure goes back to the caller.
        if (hr == DSERR_BUFFERLOST) {
            m_pBuffer->Restore();
            hr = m_pBuffer->Lock(m_uWriteOffset, m_uBlockSize, &p1, &n1, &p2, &n2, 0);
        }
        if (FAILED(hr))
            return hr;
        // A lock that starts on a half boundary and spans one half never wraps, so the whole block
        // is expected in the first region. Anything else is unlocked and refused.
        if (n1 != m_uBlockSize) {
            m_pBuffer->Unlock(p1, n1, p2, n2);
            return E_FAIL;
        }
        auto* dst = static_cast<std::uint8_t*>(p1);
        if (count) {
            ++m_wBlocksQueued;
            const std::uint32_t n = std::min(count, m_uBlockSize);
            std::memcpy(dst, source, n);
            std::memset(dst + n, 0, m_uBlockSize - n);
        } else {
            std::memset(dst, 0, m_uBlockSize);
        }
        m_pBuffer->Unlock(p1, n1, p2, n2);
        m_uWriteOffset = m_uWriteOffset ? 0 : m_uBlockSize;
        return S_OK;
    XCATCH("CSoundMusic::WriteBlock")
}

// ---------------------------------------------------------------- CSoundMusicOGG

CSoundMusicOGG::CSoundMusicOGG() : m_uStagingFill(0), m_bLoaded(false), m_pFile(nullptr), m_Vorbis{} {}

CSoundMusicOGG::~CSoundMusicOGG() {
    // The thread must end while the decoder members still exist, as it calls ReadData on them.
    // Leaving this to the base destructor would be too late.
    CSoundMusic::Stop();
    std::lock_guard lock(m_Lock);
    CSoundMusicOGG::Unload(true);
}

IInterface* CreateSoundMusicOGG() { return new CSoundMusicOGG; }

bool CSoundMusicOGG::IsMusicPlayed() {
    std::lock_guard lock(m_Lock);
    return m_bLoaded && IsBufferPlaying();
}

// Counts PCM samples, where the base method counts bytes. It is the decoder's position, which runs
// ahead of what is heard by the audio still waiting in the buffer.
std::uint32_t CSoundMusicOGG::GetCurrentPos() {
    std::lock_guard lock(m_Lock);
    if (!m_bLoaded)
        return 0;
    const ogg_int64_t pos = ov_pcm_tell(&m_Vorbis);
    return pos > 0 ? static_cast<std::uint32_t>(pos) : 0;
}

float CSoundMusicOGG::GetPlayDuration() {
    std::lock_guard lock(m_Lock);
    if (!m_pBuffer || !m_bLoaded)
        return 0.0f;
    const double t = ov_time_tell(&m_Vorbis);
    return t > 0 ? static_cast<float>(t) : 0.0f;
}

// Opens the decoder and derives the wave format from it before the base creates the buffer.
// Failures after the open attempt go through Unload, which closes the file directly or through the
// decoder, depending on m_bLoaded.
HRESULT CSoundMusicOGG::PreLoad(std::uint32_t startPos) {
    XTRY
        m_uStagingFill = 0;
        if (m_pFile && !m_bLoaded)
            std::fclose(m_pFile);
        m_pFile = nullptr;
        if (m_bLoaded)
            Unload(true);
        m_pFile = platform::OpenFile(m_szFileName, "rb");
        if (!m_pFile) {
            Unload(true);
            return E_FAIL;
        }
        if (ov_open(m_pFile, &m_Vorbis, nullptr, 0) != 0) {
            g_Log.Error("Error open sound file - %s", m_szFileName);
            Unload(true);
            return E_FAIL;
        }
        m_bLoaded = true;  // the decoder owns the file from here
        const vorbis_info* vi = ov_info(&m_Vorbis, -1);
        if (!vi || vi->channels < 1 || vi->channels > 2 || vi->rate < static_cast<long>(DSBFREQUENCY_MIN) ||
            vi->rate > static_cast<long>(DSBFREQUENCY_MAX)) {
            g_Log.Error("Error open sound file - %s", m_szFileName);
            Unload(true);
            return E_FAIL;
        }
        m_pFormat = new WAVEFORMATEX{};
        m_pFormat->wFormatTag = WAVE_FORMAT_PCM;
        m_pFormat->nChannels = static_cast<WORD>(vi->channels);
        m_pFormat->nSamplesPerSec = static_cast<DWORD>(vi->rate);
        m_pFormat->wBitsPerSample = 16;
        // Two bytes per sample for each channel: stereo at 44100 Hz gives a block align of 4 and
        // 176400 bytes per second.
        m_pFormat->nBlockAlign = static_cast<WORD>(vi->channels * 2);
        m_pFormat->nAvgBytesPerSec = m_pFormat->nBlockAlign * m_pFormat->nSamplesPerSec;
        m_Staging.assign(2 * static_cast<std::size_t>(m_uBlockSize), 0);
        m_Decode.assign(4096, 0);
        if (m_fDuration == 0.0f) {
            const double total = ov_time_total(&m_Vorbis, -1);
            m_fDuration = total > 0 ? static_cast<float>(total) : 0.0f;
        }
        if (ov_seekable(&m_Vorbis) && startPos != 0) {
            // startPos is a sample number here. The page seek is fast but coarse, landing at or
            // before the requested sample, and a failed seek is only logged, so playback still
            // goes on.
            const int r = ov_pcm_seek_page(&m_Vorbis, startPos);
            if (r != 0)
                g_Log.Error("ov_pcm_seek_page is fail. Error is %s (dwPos=%u)", OvErrorName(r), startPos);
        }
        const HRESULT hr = CSoundMusic::PreLoad(startPos);
        if (FAILED(hr))
            Unload(true);
        m_iState = STATE_STOPPED;
        return hr;
    XCATCH("CSoundMusicOGG::PreLoad")
}

void CSoundMusicOGG::Unload(bool terminate) {
    XTRY
        CSoundMusic::Unload(terminate);
        if (m_bLoaded) {
            ov_clear(&m_Vorbis);  // closes the file
            m_pFile = nullptr;
            m_Staging.clear();
            m_Staging.shrink_to_fit();
            m_Decode.clear();
            m_bLoaded = false;
        } else if (m_pFile) {
            std::fclose(m_pFile);
            m_pFile = nullptr;
        }
    XCATCH("CSoundMusicOGG::Unload")
}

// Gathers one block in m_Staging and hands it to WriteBlock, which is called even at the end of
// the track because the half just played must be overwritten.
HRESULT CSoundMusicOGG::ReadData() {
    XTRY
        if (!m_bLoaded)
            return E_FAIL;
        bool rewound = false;  // a rewind that gives nothing ends the fill (empty stream)
        int holes = 0;
        while (m_uStagingFill < m_uBlockSize) {
            // Capping the request at the space left keeps the fill from passing one block: with
            // 100 bytes missing it asks for 100, not 4096.
            const int want = static_cast<int>(std::min<std::uint32_t>(4096, m_uBlockSize - m_uStagingFill));
            int section = 0;
            const long got = ov_read(&m_Vorbis, m_Decode.data(), want, 0, 2, 1, &section);
            if (got > 0) {
                std::memcpy(m_Staging.data() + m_uStagingFill, m_Decode.data(), static_cast<std::size_t>(got));
                m_uStagingFill += static_cast<std::uint32_t>(got);
                // Real data allows another rewind, so a very short loop can repeat several times
                // within a block: a track of 0.4 blocks fills it as 0.4 + 0.4 + 0.2, and the rest
                // of the third pass opens the next block.
                rewound = false;
                continue;
            }
            // A hole is a gap in the stream that decoding can continue past. Up to 63 are skipped
            // per call; the 64th, like any other error, is handled as the end of the track, so a
            // damaged file cannot hold the loop here.
            if (got == OV_HOLE && ++holes < 64)
                continue;
            // End of the track: a loop goes on from the start in this same block.
            if (m_bLoop && !rewound && ov_seekable(&m_Vorbis) && ov_raw_seek(&m_Vorbis, 0) == 0) {
                rewound = true;
                continue;
            }
            break;
        }
        if (m_uStagingFill >= m_uBlockSize) {
            const HRESULT hr = WriteBlock(m_uBlockSize, m_Staging.data());
            m_uStagingFill -= m_uBlockSize;
            std::memmove(m_Staging.data(), m_Staging.data() + m_uBlockSize, m_uStagingFill);
            return hr;
        }
        if (m_uStagingFill > 0) {
            // The last part of a track, shorter than a block: played with silence after it.
            const HRESULT hr = WriteBlock(m_uStagingFill, m_Staging.data());
            m_uStagingFill = 0;
            return hr;
        }
        // Nothing left: silence, so the half just played is not heard again.
        return WriteBlock(0, nullptr);
    XCATCH("CSoundMusicOGG::ReadData")
}

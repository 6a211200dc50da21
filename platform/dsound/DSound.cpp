// The DirectSound-shaped layer on OpenAL Soft. One process-wide device; every call takes the
// layer's lock, so the game's main, loader and notify threads may call in at any time.
#include "platform/dsound/DSound.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/WinThread.h"

namespace {

using platform::dsound::kLoopbackRate;

// Plays DirectSound-style buffers through OpenAL sources on one shared device. Creating the sound
// object opens the device, and the device closes when the last sound object or buffer is released.
// Static buffers upload their samples once and play them from a single OpenAL buffer, while
// streaming buffers are rings from which a pump copies short chunks into a source's queue. The
// pump runs on a thread for a real device and inside the render call for a loopback device.
// Settings are stored in the buffer and pushed to a source while it holds one, and the state is
// guarded by one recursive lock.
constexpr DWORD kMaxBufferBytes = 0x0FFFFFFF;
// Streaming rings are fed in chunks of this many frames, with this many chunks queued ahead.
constexpr DWORD kChunkFrames = 1024;
// Four chunks of 1024 frames are a lead of 4096 frames, about 93 ms at 44100 Hz. A larger lead
// tolerates longer pump delays, but data written to the ring is heard later.
constexpr int kChunksAhead = 4;

// Recursive because locked calls nest: the pump thread and RenderLoopback already hold it when
// they call PumpStreams, which locks it again.
std::recursive_mutex g_Mutex;
// Read when a device is opened, so changing it doesn't affect a device that is already open.
std::atomic<bool> g_bLoopbackSwitch{false};

float GainFromMilliBel(LONG mB) {
    if (mB <= DSBVOLUME_MIN)
        return 0.0f;
    if (mB > 0)
        mB = 0;
    return std::pow(10.0f, static_cast<float>(mB) / 2000.0f);
}

// Returns 0 for a layout that isn't supported; ValidFormat relies on this to reject it.
ALenum AlFormat(const WAVEFORMATEX& f) {
    if (f.nChannels == 1 && f.wBitsPerSample == 8)
        return AL_FORMAT_MONO8;
    if (f.nChannels == 1 && f.wBitsPerSample == 16)
        return AL_FORMAT_MONO16;
    if (f.nChannels == 2 && f.wBitsPerSample == 8)
        return AL_FORMAT_STEREO8;
    if (f.nChannels == 2 && f.wBitsPerSample == 16)
        return AL_FORMAT_STEREO16;
    return 0;
}

// The block alignment must match the layout, for example 2 * 16 / 8 = 4 for 16-bit stereo, because
// chunk sizes and position rounding are computed from it.
bool ValidFormat(const WAVEFORMATEX* f) {
    return f && f->wFormatTag == WAVE_FORMAT_PCM && AlFormat(*f) != 0 && f->nSamplesPerSec >= DSBFREQUENCY_MIN &&
           f->nSamplesPerSec <= DSBFREQUENCY_MAX && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

struct SVec {
    float x = 0, y = 0, z = 0;
};

// A buffer keeps two of these: one collects changes, the other is what the source is given.
struct S3DParams {
    SVec pos, vel;
    float fMin = 1.0f, fMax = 1000000000.0f;
    DWORD dwMode = DS3DMODE_NORMAL;
};

struct SListener {
    SVec pos, vel;
    SVec front{0, 0, 1}, top{0, 1, 0};
    float fDistance = 1.0f, fRolloff = 1.0f, fDoppler = 1.0f;
};

class CBuffer;

// The samples of a buffer and its duplicates, with the one OpenAL buffer they share.
struct SSharedData {
    std::vector<std::uint8_t> bytes;
    ALuint alBuffer = 0;
    bool bDirty = true;
    // OpenAL refuses new data for a buffer that is attached to a source, so uploads wait until
    // this count is zero.
    int iAttached = 0;  // sources of this data's buffers holding the OpenAL buffer
    ~SSharedData() {
        if (alBuffer)
            alDeleteBuffers(1, &alBuffer);
    }
};

// iRefs counts sound objects and buffers together, so a buffer keeps the device open after its
// sound object is released. Sources are pooled in freeSources and reused, and iActiveSources
// counts those handed out.
struct SDevice {
    ALCdevice* pDevice = nullptr;
    ALCcontext* pContext = nullptr;
    bool bLoopback = false;
    int iRefs = 0;
    std::set<CBuffer*> buffers;
    std::vector<ALuint> freeSources;
    int iActiveSources = 0;
    SListener pending, applied;
    std::thread pump;
    std::atomic<bool> bStop{false};
};
SDevice* g_pDevice = nullptr;

// DirectSound's axes are left-handed and OpenAL's right-handed, so z changes sign in positions,
// velocities and both orientation vectors. PushSource does the same for sources, and the two must
// agree.
void PushListener(const SListener& l) {
    alListener3f(AL_POSITION, l.pos.x, l.pos.y, -l.pos.z);
    alListener3f(AL_VELOCITY, l.vel.x, l.vel.y, -l.vel.z);
    const ALfloat orient[6] = {l.front.x, l.front.y, -l.front.z, l.top.x, l.top.y, -l.top.z};
    alListenerfv(AL_ORIENTATION, orient);
    alDopplerFactor(std::max(0.0f, l.fDoppler));
    // The distance factor is metres per game unit; OpenAL's speed of sound is in units.
    alSpeedOfSound(343.3f / std::max(0.0001f, l.fDistance));
}

ALuint TakeSource();
void GiveSource(ALuint source);
void CloseDevice();
void CloseDeviceAtExit();

// One sound buffer, either primary, static or streaming as its creation flags decide. The 3D,
// listener and notify interfaces are members that share its reference count, so holding one of
// them keeps the whole buffer alive.
class CBuffer final : public IDirectSoundBuffer8 {
public:
    class C3D final : public IDirectSound3DBuffer8 {
    public:
        explicit C3D(CBuffer* owner) : m_pOwner(owner) {}
        DWORD AddRef() override { return m_pOwner->AddRef(); }
        DWORD Release() override { return m_pOwner->Release(); }
        // The setters pass their change as a function, so Set3D can apply the same change to the
        // pending and, if immediate, to the applied settings.
        HRESULT SetPosition(float x, float y, float z, DWORD apply) override {
            return m_pOwner->Set3D([&](S3DParams& p) { p.pos = {x, y, z}; }, apply);
        }
        HRESULT GetPosition(D3DVECTOR_DS* v) override {
            std::lock_guard lock(g_Mutex);
            if (!v)
                return DSERR_INVALIDPARAM;
            *v = {m_pOwner->m_Applied.pos.x, m_pOwner->m_Applied.pos.y, m_pOwner->m_Applied.pos.z};
            return DS_OK;
        }
        HRESULT SetVelocity(float x, float y, float z, DWORD apply) override {
            return m_pOwner->Set3D([&](S3DParams& p) { p.vel = {x, y, z}; }, apply);
        }
        HRESULT SetMinDistance(float d, DWORD apply) override {
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // values.
            if (!(d > 0.0f))
                return DSERR_INVALIDPARAM;
            return m_pOwner->Set3D([&](S3DParams& p) { p.fMin = d; }, apply);
        }
        HRESULT SetMaxDistance(float d, DWORD apply) override {
            if (!(d > 0.0f))
                return DSERR_INVALIDPARAM;
            return m_pOwner->Set3D([&](S3DParams& p) { p.fMax = d; }, apply);
        }
        HRESULT GetMinDistance(float* d) override {
            std::lock_guard lock(g_Mutex);
            if (!d)
                return DSERR_INVALIDPARAM;
            *d = m_pOwner->m_Pending.fMin;
            return DS_OK;
        }
        HRESULT GetMaxDistance(float* d) override {
            std::lock_guard lock(g_Mutex);
            if (!d)
                return DSERR_INVALIDPARAM;
            *d = m_pOwner->m_Pending.fMax;
            return DS_OK;
        }
        HRESULT SetMode(DWORD mode, DWORD apply) override {
            if (mode > DS3DMODE_DISABLE)
                return DSERR_INVALIDPARAM;
            return m_pOwner->Set3D([&](S3DParams& p) { p.dwMode = mode; }, apply);
        }
        HRESULT GetMode(DWORD* mode) override {
            std::lock_guard lock(g_Mutex);
            if (!mode)
                return DSERR_INVALIDPARAM;
            *mode = m_pOwner->m_Pending.dwMode;
            return DS_OK;
        }

    private:
        CBuffer* m_pOwner;
    };

    class CListener final : public IDirectSound3DListener8 {
    public:
        explicit CListener(CBuffer* owner) : m_pOwner(owner) {}
        DWORD AddRef() override { return m_pOwner->AddRef(); }
        DWORD Release() override { return m_pOwner->Release(); }
        HRESULT SetPosition(float x, float y, float z, DWORD apply) override {
            return Set([&](SListener& l) { l.pos = {x, y, z}; }, apply);
        }
        HRESULT SetVelocity(float x, float y, float z, DWORD apply) override {
            return Set([&](SListener& l) { l.vel = {x, y, z}; }, apply);
        }
        HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) override {
            return Set(
                [&](SListener& l) {
                    l.front = {fx, fy, fz};
                    l.top = {tx, ty, tz};
                },
                apply);
        }
        HRESULT SetDistanceFactor(float f, DWORD apply) override {
            return Set([&](SListener& l) { l.fDistance = f; }, apply);
        }
        HRESULT SetRolloffFactor(float f, DWORD apply) override {
            return Set([&](SListener& l) { l.fRolloff = f; }, apply);
        }
        HRESULT SetDopplerFactor(float f, DWORD apply) override {
            return Set([&](SListener& l) { l.fDoppler = f; }, apply);
        }
        HRESULT CommitDeferredSettings() override;

    private:
        template <class F>
        HRESULT Set(F change, DWORD apply) {
            std::lock_guard lock(g_Mutex);
            if (!g_pDevice)
                return DSERR_UNINITIALIZED;
            // The pending copy takes the change even when it is immediate. Otherwise the next
            // commit, which copies pending over applied, would undo it.
            change(g_pDevice->pending);
            if (apply == DS3D_IMMEDIATE) {
                change(g_pDevice->applied);
                PushListener(g_pDevice->applied);
                // Sources depend on the listener too: the rolloff factor is set per source, and
                // muting at maximum distance compares against the listener's position.
                for (CBuffer* b : g_pDevice->buffers)
                    b->PushSource();
            }
            return DS_OK;
        }
        CBuffer* m_pOwner;
    };

    class CNotify final : public IDirectSoundNotify8 {
    public:
        explicit CNotify(CBuffer* owner) : m_pOwner(owner) {}
        DWORD AddRef() override { return m_pOwner->AddRef(); }
        DWORD Release() override { return m_pOwner->Release(); }
        // Replaces the whole list, and a count of 0 clears it. Refusing the call during playback
        // means the list can't change in the middle of a run.
        HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override {
            std::lock_guard lock(g_Mutex);
            if (count && !positions)
                return DSERR_INVALIDPARAM;
            if (m_pOwner->m_bPlaying)
                return DSERR_INVALIDCALL;
            const DWORD size = static_cast<DWORD>(m_pOwner->m_pData->bytes.size());
            for (DWORD i = 0; i < count; ++i)
                if (positions[i].dwOffset >= size)
                    return DSERR_INVALIDPARAM;
            m_pOwner->m_Notify.assign(positions, positions + count);
            return DS_OK;
        }

    private:
        CBuffer* m_pOwner;
    };

    // Needs an open device and the lock held, because it registers with g_pDevice. The reference
    // it adds is given back by CloseDevice in Release.
    CBuffer(DWORD flags, const WAVEFORMATEX& format, std::shared_ptr<SSharedData> data)
        : m_dwFlags(flags), m_Format(format), m_pData(std::move(data)), m_3D(this), m_Listener(this), m_NotifyIf(this) {
        // These buffers are meant to be rewritten or watched while they play, so they go through
        // the chunk queue. Other buffers are played from one complete upload.
        m_bStreaming = (flags & (DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2)) != 0;
        g_pDevice->buffers.insert(this);
        ++g_pDevice->iRefs;
    }

    DWORD AddRef() override { return static_cast<DWORD>(++m_iRefs); }
    DWORD Release() override {
        // Locked before the count drops, so the pump can't be working on the buffer while it is
        // destroyed.
        std::lock_guard lock(g_Mutex);
        const int left = --m_iRefs;
        if (left == 0) {
            // The order matters: the source lets go of its OpenAL buffers before they are deleted,
            // and the samples are dropped before CloseDevice, which may destroy the context. The
            // lock is a local object and outlives the delete.
            ReleaseSource();
            for (ALuint b : m_StreamBuffers)
                alDeleteBuffers(1, &b);
            g_pDevice->buffers.erase(this);
            m_pData.reset();
            delete this;
            CloseDevice();
        }
        return static_cast<DWORD>(std::max(left, 0));
    }

    HRESULT GetStatus(DWORD* status) override {
        std::lock_guard lock(g_Mutex);
        if (!status)
            return DSERR_INVALIDPARAM;
        // Lets a static sound that has run out be reported as stopped; without this m_bPlaying
        // would still be set.
        Refresh();
        *status = m_bPlaying ? (DSBSTATUS_PLAYING | (m_bLooping ? DSBSTATUS_LOOPING : 0)) : 0;
        return DS_OK;
    }

    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        std::lock_guard lock(g_Mutex);
        if (IsPrimary())
            return DS_OK;
        m_bLooping = (flags & DSBPLAY_LOOPING) != 0;
        if (m_bStreaming)
            return PlayStream();
        // Releases the source of a sound that has already ended, so that it starts again from the
        // beginning. A source still held afterwards belongs to a sound in progress, and only its
        // looping changes.
        Refresh();
        if (m_Source) {
            alSourcei(m_Source, AL_LOOPING, m_bLooping ? AL_TRUE : AL_FALSE);
            return DS_OK;
        }
        if (m_pData->bytes.empty())
            return DSERR_INVALIDCALL;
        // Data changed while a duplicate was playing may still be waiting here. If one is attached
        // even now, the earlier upload is played.
        if (m_pData->bDirty && m_pData->iAttached == 0)
            Upload();
        m_Source = TakeSource();
        if (!m_Source)
            return DSERR_ALLOCATED;
        ++m_pData->iAttached;
        alSourcei(m_Source, AL_BUFFER, static_cast<ALint>(m_pData->alBuffer));
        alSourcei(m_Source, AL_LOOPING, m_bLooping ? AL_TRUE : AL_FALSE);
        PushSource();
        // Set after the buffer is attached, since the offset refers to that buffer. It resumes
        // where Stop or SetCurrentPosition left it.
        alSourcei(m_Source, AL_BYTE_OFFSET, static_cast<ALint>(m_dwOffset));
        alSourcePlay(m_Source);
        m_bPlaying = true;
        return DS_OK;
    }

    HRESULT Stop() override {
        std::lock_guard lock(g_Mutex);
        if (IsPrimary())
            return DS_OK;
        if (m_bStreaming) {
            // The cursor is read before ReleaseSource, which clears the queue it is computed from.
            if (m_bPlaying)
                m_dwOffset = RingAt(CursorBytes());
            m_bPlaying = false;
            ReleaseSource();
            return DS_OK;
        }
        if (m_Source) {
            ALint offset = 0;
            alGetSourcei(m_Source, AL_BYTE_OFFSET, &offset);
            m_dwOffset = static_cast<DWORD>(std::max(0, offset));
        }
        m_bPlaying = false;
        ReleaseSource();
        return DS_OK;
    }

    HRESULT Restore() override { return DS_OK; }

    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        std::lock_guard lock(g_Mutex);
        DWORD p = m_dwOffset;
        DWORD w = m_dwOffset;
        // For a stream, play is what is being heard and write is the end of what has been copied
        // out. Changes to the ring between the two come too late for this pass.
        if (m_bStreaming && m_bPlaying) {
            p = RingAt(CursorBytes());
            w = RingAt(m_qwFed);
        } else if (m_Source) {
            ALint offset = 0;
            alGetSourcei(m_Source, AL_BYTE_OFFSET, &offset);
            p = w = static_cast<DWORD>(std::max(0, offset));
        }
        if (play)
            *play = p;
        if (write)
            *write = w;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override {
        std::lock_guard lock(g_Mutex);
        if (position >= m_pData->bytes.size())
            return DSERR_INVALIDPARAM;
        // Rounds down to a whole frame: with 4-byte frames, 1003 becomes 1000. Starting inside a
        // frame would mix up bytes and channels.
        position -= position % std::max<DWORD>(1, m_Format.nBlockAlign);
        if (m_bStreaming) {
            const bool wasPlaying = m_bPlaying;
            if (wasPlaying) {
                // Queued chunks belong to the old position, so the run is ended and started anew.
                // The flag has to be cleared first because PlayStream returns at once while it is
                // set.
                m_bPlaying = false;
                ReleaseSource();
            }
            m_dwOffset = position;
            if (wasPlaying)
                return PlayStream();
            return DS_OK;
        }
        m_dwOffset = position;
        if (m_Source)
            alSourcei(m_Source, AL_BYTE_OFFSET, static_cast<ALint>(position));
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags) override {
        std::lock_guard lock(g_Mutex);
        const DWORD size = static_cast<DWORD>(m_pData->bytes.size());
        if (!part1 || !bytes1 || IsPrimary() || size == 0)
            return DSERR_INVALIDPARAM;
        if (flags & DSBLOCK_ENTIREBUFFER) {
            offset = 0;
            bytes = size;
        }
        if (offset >= size || bytes == 0 || bytes > size)
            return DSERR_INVALIDPARAM;
        // A range past the end wraps to the start. With 1000 bytes, locking 300 at offset 900
        // gives 100 bytes there and 200 from offset 0.
        const DWORD first = std::min(bytes, size - offset);
        *part1 = m_pData->bytes.data() + offset;
        *bytes1 = first;
        if (part2)
            *part2 = first < bytes ? m_pData->bytes.data() : nullptr;
        if (bytes2)
            *bytes2 = bytes - first;
        if (!part2 && first < bytes)
            *bytes1 = first;  // without a second part the lock stops at the end
        return DS_OK;
    }

    HRESULT Unlock(void*, DWORD, void*, DWORD) override {
        std::lock_guard lock(g_Mutex);
        // A stream needs no upload because the pump reads the ring directly. A static buffer is
        // uploaded now if no source uses it, otherwise by a later Play or Unlock that finds it
        // detached.
        if (!m_bStreaming) {
            m_pData->bDirty = true;
            if (m_pData->iAttached == 0)
                Upload();
        }
        return DS_OK;
    }

    HRESULT SetVolume(LONG volume) override {
        std::lock_guard lock(g_Mutex);
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        if (!(m_dwFlags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        // The primary buffer's volume is the listener gain and so scales the complete mix; other
        // volumes act on their own source.
        m_lVolume = volume;
        if (IsPrimary())
            alListenerf(AL_GAIN, GainFromMilliBel(volume));
        else
            PushSource();
        return DS_OK;
    }

    HRESULT GetVolume(LONG* volume) override {
        std::lock_guard lock(g_Mutex);
        if (!volume)
            return DSERR_INVALIDPARAM;
        *volume = m_lVolume;
        return DS_OK;
    }

    HRESULT SetFrequency(DWORD frequency) override {
        std::lock_guard lock(g_Mutex);
        if (!(m_dwFlags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
            return DSERR_INVALIDPARAM;
        // Zero stands for the format's own rate, as GetFrequency and PushSource both interpret it.
        m_dwFrequency = frequency;
        PushSource();
        return DS_OK;
    }

    HRESULT GetFrequency(DWORD* frequency) override {
        std::lock_guard lock(g_Mutex);
        if (!frequency)
            return DSERR_INVALIDPARAM;
        *frequency = m_dwFrequency ? m_dwFrequency : m_Format.nSamplesPerSec;
        return DS_OK;
    }

    HRESULT SetFormat(const WAVEFORMATEX* format) override {
        std::lock_guard lock(g_Mutex);
        if (!IsPrimary())
            return DSERR_INVALIDCALL;
        if (!ValidFormat(format))
            return DSERR_BADFORMAT;
        // Only the recorded format changes; the device's output is left as it was opened.
        m_Format = *format;
        return DS_OK;
    }

    HRESULT GetFormat(WAVEFORMATEX* format) override {
        std::lock_guard lock(g_Mutex);
        if (!format)
            return DSERR_INVALIDPARAM;
        *format = m_Format;
        return DS_OK;
    }

    HRESULT Get3DBuffer(IDirectSound3DBuffer8** out) override {
        if (!out)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (IsPrimary() || !(m_dwFlags & DSBCAPS_CTRL3D))
            return DSERR_NOINTERFACE;
        // The returned interface shares this buffer's count, so the caller's reference is taken on
        // the buffer.
        AddRef();
        *out = &m_3D;
        return DS_OK;
    }

    HRESULT GetListener(IDirectSound3DListener8** out) override {
        if (!out)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (!IsPrimary() || !(m_dwFlags & DSBCAPS_CTRL3D))
            return DSERR_NOINTERFACE;
        AddRef();
        *out = &m_Listener;
        return DS_OK;
    }

    HRESULT GetNotify(IDirectSoundNotify8** out) override {
        if (!out)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (IsPrimary() || !(m_dwFlags & DSBCAPS_CTRLPOSITIONNOTIFY))
            return DSERR_NOINTERFACE;
        AddRef();
        *out = &m_NotifyIf;
        return DS_OK;
    }

    // --- inside the layer ---

    bool IsPrimary() const { return (m_dwFlags & DSBCAPS_PRIMARYBUFFER) != 0; }
    const std::shared_ptr<SSharedData>& Data() const { return m_pData; }
    DWORD Flags() const { return m_dwFlags; }
    const WAVEFORMATEX& Format() const { return m_Format; }
    // Copies volume, frequency and 3D settings. Position and play state stay at their initial
    // values, so a duplicate starts out stopped at offset 0.
    void CopySettingsFrom(const CBuffer& other) {
        m_lVolume = other.m_lVolume;
        m_dwFrequency = other.m_dwFrequency;
        m_Pending = other.m_Pending;
        m_Applied = other.m_Applied;
    }

    template <class F>
    HRESULT Set3D(F change, DWORD apply) {
        std::lock_guard lock(g_Mutex);
        change(m_Pending);
        if (apply == DS3D_IMMEDIATE) {
            change(m_Applied);
            PushSource();
        }
        return DS_OK;
    }

    void CommitDeferred() {
        m_Applied = m_Pending;
        PushSource();
    }

    // Sends every setting to the source, when the buffer holds one.
    void PushSource() {
        if (!m_Source)
            return;
        float gain = GainFromMilliBel(m_lVolume);
        const float rate = static_cast<float>(m_Format.nSamplesPerSec);
        // OpenAL expresses frequency as a ratio to the sample rate: 44100 on a 22050 Hz sound
        // gives a pitch of 2.0.
        const float pitch = m_dwFrequency ? static_cast<float>(m_dwFrequency) / rate : 1.0f;
        alSourcef(m_Source, AL_PITCH, std::clamp(pitch, 0.001f, 255.0f));
        const bool positioned = (m_dwFlags & DSBCAPS_CTRL3D) && m_Applied.dwMode != DS3DMODE_DISABLE;
        if (positioned) {
            const S3DParams& p = m_Applied;
            alSourcei(m_Source, AL_SOURCE_RELATIVE, p.dwMode == DS3DMODE_HEADRELATIVE ? AL_TRUE : AL_FALSE);
            alSource3f(m_Source, AL_POSITION, p.pos.x, p.pos.y, -p.pos.z);
            alSource3f(m_Source, AL_VELOCITY, p.vel.x, p.vel.y, -p.vel.z);
            alSourcef(m_Source, AL_REFERENCE_DISTANCE, p.fMin);
            // Keeps the maximum from falling below the minimum, as the clamped distance model
            // needs an ordered range.
            alSourcef(m_Source, AL_MAX_DISTANCE, std::max(p.fMin, p.fMax));
            alSourcef(m_Source, AL_ROLLOFF_FACTOR, g_pDevice->applied.fRolloff);
            // OpenAL's clamped model stops attenuating at the maximum distance but doesn't fall
            // silent, so muting is done here through the gain. It applies to normal mode, where
            // source and listener positions share world coordinates. Squared distances avoid a
            // square root.
            if ((m_dwFlags & DSBCAPS_MUTE3DATMAXDISTANCE) && p.dwMode == DS3DMODE_NORMAL) {
                const SVec& l = g_pDevice->applied.pos;
                const float dx = p.pos.x - l.x, dy = p.pos.y - l.y, dz = p.pos.z - l.z;
                if (dx * dx + dy * dy + dz * dz > p.fMax * p.fMax)
                    gain = 0.0f;
            }
        } else {
            // A source without 3D sits at the listener's own position with no rolloff, so distance
            // and direction don't affect it.
            alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(m_Source, AL_POSITION, 0.0f, 0.0f, 0.0f);
            alSource3f(m_Source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
            alSourcef(m_Source, AL_ROLLOFF_FACTOR, 0.0f);
        }
        alSourcef(m_Source, AL_GAIN, gain);
    }

    // A static buffer whose sound ended gives its source back.
    void Refresh() {
        if (m_bStreaming || !m_Source)
            return;
        ALint state = AL_STOPPED;
        alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            m_bPlaying = false;
            m_dwOffset = 0;
            ReleaseSource();
        }
    }

    // One round of streaming: takes back played chunks, signals the positions passed, tops up the
    // queue and restarts a source that ran dry. It must run more often than the queued lead lasts.
    void Pump() {
        if (!m_bStreaming || !m_bPlaying || !m_Source)
            return;
        ALint processed = 0;
        alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
        // Chunks finish in the order they were queued, so the front of m_Queued is the length of
        // the one just unqueued. That keeps m_qwProcessed exact.
        while (processed-- > 0 && !m_Queued.empty()) {
            ALuint b = 0;
            alSourceUnqueueBuffers(m_Source, 1, &b);
            m_qwProcessed += m_Queued.front();
            m_Queued.pop_front();
            m_FreeStream.push_back(b);
        }
        const std::uint64_t after = CursorBytes();
        FireNotifications(m_qwSeen, after);
        // Remembering the furthest cursor keeps a later, smaller reading from signalling the same
        // positions twice.
        m_qwSeen = std::max(m_qwSeen, after);
        const DWORD size = static_cast<DWORD>(m_pData->bytes.size());
        const DWORD chunk = std::max<DWORD>(m_Format.nBlockAlign, kChunkFrames * m_Format.nBlockAlign);
        while (m_Queued.size() < kChunksAhead) {
            if (!m_bLooping && m_qwFed >= size)
                break;
            DWORD n = chunk;
            // A single run feeds no more than the buffer's size in total. The check above
            // guarantees that the subtraction doesn't go below zero.
            if (!m_bLooping)
                n = static_cast<DWORD>(std::min<std::uint64_t>(n, size - m_qwFed));
            m_Staging.resize(n);
            DWORD at = RingAt(m_qwFed);
            // A chunk may cross the end of the ring. With 10000 bytes, a 4096-byte chunk at 8000
            // takes 2000 bytes there and 2096 from the start.
            for (DWORD done = 0; done < n;) {
                const DWORD part = std::min(n - done, size - at);
                std::memcpy(m_Staging.data() + done, m_pData->bytes.data() + at, part);
                done += part;
                at = (at + part) % size;
            }
            // Reuses a played OpenAL buffer where possible. New ones are also recorded in
            // m_StreamBuffers, the list from which Release deletes them.
            ALuint b = 0;
            if (!m_FreeStream.empty()) {
                b = m_FreeStream.back();
                m_FreeStream.pop_back();
            } else {
                alGenBuffers(1, &b);
                m_StreamBuffers.push_back(b);
            }
            alBufferData(b, AlFormat(m_Format), m_Staging.data(), static_cast<ALsizei>(n),
                         static_cast<ALsizei>(m_Format.nSamplesPerSec));
            alSourceQueueBuffers(m_Source, 1, &b);
            m_Queued.push_back(n);
            m_qwFed += n;
        }
        // The source isn't playing on the first pump of a run, or after it used up its queue
        // before this one came. It is started after the refill so that it has something to play.
        ALint state = AL_STOPPED;
        alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) {
            if (m_Queued.empty()) {
                // A ring played once to its end.
                m_bPlaying = false;
                m_dwOffset = 0;
                ReleaseSource();
            } else {
                alSourcePlay(m_Source);
            }
        }
    }

private:
    // Private so that a buffer is destroyed through Release, which first undoes its registrations.
    ~CBuffer() override = default;

    DWORD RingAt(std::uint64_t bytesFromStart) const {
        // The minimum of 1 avoids a modulo by zero for a buffer without samples.
        const std::uint64_t size = std::max<std::size_t>(1, m_pData->bytes.size());
        return static_cast<DWORD>((m_dwStart + bytesFromStart) % size);
    }

    // Bytes played since the run began: finished chunks plus the offset in the current one. The
    // count doesn't wrap at the ring's end, so two readings can be compared directly. The offset
    // is limited to the front chunk, so the cursor goes no further until the pump has unqueued it.
    std::uint64_t CursorBytes() const {
        std::uint64_t cursor = m_qwProcessed;
        if (m_Source && !m_Queued.empty()) {
            ALint offset = 0;
            alGetSourcei(m_Source, AL_BYTE_OFFSET, &offset);
            cursor += std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(0, offset)), m_Queued.front());
        }
        return cursor;
    }

    // Signals every notification whose offset the cursor passed between the two readings.
    void FireNotifications(std::uint64_t before, std::uint64_t after) {
        if (after <= before || m_Notify.empty())
            return;
        const std::uint64_t size = m_pData->bytes.size();
        for (const DSBPOSITIONNOTIFY& n : m_Notify) {
            // The first cursor value at or after `before` that stands on the position.
            const std::uint64_t ahead = (n.dwOffset + 2 * size - (m_dwStart + before) % size) % size;
            // The upper end is exclusive: a position exactly at `after` is left to the next
            // reading, which begins there, and so is signalled once.
            if (before + ahead < after)
                SetEvent(n.hEventNotify);
        }
    }

    HRESULT PlayStream() {
        if (m_bPlaying)
            return DS_OK;
        m_Source = TakeSource();
        if (!m_Source)
            return DSERR_ALLOCATED;
        // Pooled sources may come from a static buffer. Looping stays off at the source because it
        // would repeat the queued chunks; the ring's looping is done by how the pump feeds it.
        alSourcei(m_Source, AL_BUFFER, 0);
        alSourcei(m_Source, AL_LOOPING, AL_FALSE);
        // The run's counters start at zero and are mapped back onto the ring through m_dwStart.
        m_dwStart = m_dwOffset;
        m_qwProcessed = 0;
        m_qwFed = 0;
        m_qwSeen = 0;
        m_Queued.clear();
        // Must be set before Pump, which ignores buffers that aren't playing.
        m_bPlaying = true;
        PushSource();
        // The loopback device's pump runs inside its render call; the real device's thread.
        Pump();
        return DS_OK;
    }

    // May be called only while no source holds the shared OpenAL buffer; both callers check
    // iAttached first.
    void Upload() {
        if (!m_pData->alBuffer)
            alGenBuffers(1, &m_pData->alBuffer);
        const DWORD align = std::max<DWORD>(1, m_Format.nBlockAlign);
        // Drops an incomplete last frame, since OpenAL accepts only whole ones: 1003 bytes of
        // 4-byte frames become 1000.
        const ALsizei n = static_cast<ALsizei>(m_pData->bytes.size() - m_pData->bytes.size() % align);
        alBufferData(m_pData->alBuffer, AlFormat(m_Format), m_pData->bytes.data(), n,
                     static_cast<ALsizei>(m_Format.nSamplesPerSec));
        m_pData->bDirty = false;
    }

    void ReleaseSource() {
        if (!m_Source)
            return;
        alSourceStop(m_Source);
        // Detaching the buffer also empties a stopped source's queue, so the chunks can be reused
        // and a static buffer can take new data.
        alSourcei(m_Source, AL_BUFFER, 0);
        if (m_bStreaming) {
            // Chunks that were still queued return to the free list; the search keeps those
            // already there from being entered twice.
            for (ALuint b : m_StreamBuffers)
                if (std::find(m_FreeStream.begin(), m_FreeStream.end(), b) == m_FreeStream.end())
                    m_FreeStream.push_back(b);
            m_Queued.clear();
        } else {
            --m_pData->iAttached;
        }
        GiveSource(m_Source);
        m_Source = 0;
    }

    std::atomic<int> m_iRefs{1};
    DWORD m_dwFlags;
    WAVEFORMATEX m_Format;
    std::shared_ptr<SSharedData> m_pData;
    C3D m_3D;
    CListener m_Listener;
    CNotify m_NotifyIf;
    bool m_bStreaming = false;
    LONG m_lVolume = 0;
    DWORD m_dwFrequency = 0;
    S3DParams m_Pending, m_Applied;
    ALuint m_Source = 0;
    bool m_bPlaying = false;
    bool m_bLooping = false;
    DWORD m_dwOffset = 0;  // position while not playing
    // Streaming: where the run started in the ring, bytes played and fed since then.
    DWORD m_dwStart = 0;
    std::uint64_t m_qwProcessed = 0;
    std::uint64_t m_qwFed = 0;
    std::uint64_t m_qwSeen = 0;  // cursor at the last pump
    std::deque<DWORD> m_Queued;
    std::vector<ALuint> m_StreamBuffers, m_FreeStream;
    std::vector<std::uint8_t> m_Staging;
    std::vector<DSBPOSITIONNOTIFY> m_Notify;
};

HRESULT CBuffer::CListener::CommitDeferredSettings() {
    std::lock_guard lock(g_Mutex);
    if (!g_pDevice)
        return DSERR_UNINITIALIZED;
    // Holds OpenAL's updates back until alProcessUpdatesSOFT, so the mixer takes up the listener
    // and sources together, not half moved.
    alDeferUpdatesSOFT();
    g_pDevice->applied = g_pDevice->pending;
    // The listener comes first because PushSource reads the applied rolloff and listener position.
    PushListener(g_pDevice->applied);
    for (CBuffer* b : g_pDevice->buffers)
        b->CommitDeferred();
    alProcessUpdatesSOFT();
    return DS_OK;
}

// Returns 0 when no source can be had, which callers report as DSERR_ALLOCATED. Needs the lock and
// an open device.
ALuint TakeSource() {
    SDevice& d = *g_pDevice;
    if (d.freeSources.empty()) {
        // Clears an error left by an earlier call, which would otherwise be mistaken for a failure
        // of alGenSources.
        alGetError();
        ALuint s = 0;
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR) {
            // Sources of sounds that ended may still be held: give them back and try again.
            for (CBuffer* b : d.buffers)
                b->Refresh();
            if (d.freeSources.empty())
                return 0;
        } else {
            d.freeSources.push_back(s);
        }
    }
    const ALuint s = d.freeSources.back();
    d.freeSources.pop_back();
    ++d.iActiveSources;
    return s;
}

// The source must already be stopped and detached, as ReleaseSource does, since the next user
// takes it from the pool.
void GiveSource(ALuint source) {
    g_pDevice->freeSources.push_back(source);
    --g_pDevice->iActiveSources;
}

void PumpThread(SDevice* device) {
    // try_lock: CloseDevice joins this thread while it may hold the lock itself.
    while (!device->bStop.load()) {
        // If the lock is taken the round is skipped and tried again 5 ms later, well within the
        // queued lead at ordinary sample rates.
        if (g_Mutex.try_lock()) {
            platform::dsound::PumpStreams();
            g_Mutex.unlock();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Returns true at once if a device exists. Otherwise g_pDevice is set only after the context was
// created, so a failure leaves the layer closed and a later call can try again.
bool OpenDevice() {
    if (g_pDevice)
        return true;
    auto* d = new SDevice;
    d->bLoopback = g_bLoopbackSwitch.load();
    // No effect slots are used: without auxiliary sends each of the context's voices is smaller
    // (some 0.8 MB resident of the context's 8.7 MB).
    if (d->bLoopback) {
        d->pDevice = alcLoopbackOpenDeviceSOFT(nullptr);
        if (d->pDevice) {
            // Fixes the output to 16-bit stereo, the layout in which RenderLoopback advances its
            // pointer. HRTF is switched off for both kinds of device.
            const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                    ALC_FREQUENCY, kLoopbackRate, ALC_HRTF_SOFT, ALC_FALSE,
                                    ALC_MAX_AUXILIARY_SENDS, 0, 0};
            d->pContext = alcCreateContext(d->pDevice, attrs);
        }
    } else {
        d->pDevice = alcOpenDevice(nullptr);
        if (d->pDevice) {
            const ALCint attrs[] = {ALC_HRTF_SOFT, ALC_FALSE, ALC_MAX_AUXILIARY_SENDS, 0, 0};
            d->pContext = alcCreateContext(d->pDevice, attrs);
        }
    }
    if (!d->pContext) {
        if (d->pDevice)
            alcCloseDevice(d->pDevice);
        delete d;
        return false;
    }
    alcMakeContextCurrent(d->pContext);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    PushListener(d->applied);
    g_pDevice = d;
    // Registered after the sanitizers' own exit handler, so it runs before the leak check.
    static std::once_flag s_atExit;
    // A device can be opened and closed repeatedly, but the exit handler should be registered
    // once.
    std::call_once(s_atExit, [] { std::atexit(CloseDeviceAtExit); });
    // Started last, when g_pDevice and the context are ready. A loopback device needs no thread,
    // so its output depends on the render calls and not on timing.
    if (!d->bLoopback)
        d->pump = std::thread(PumpThread, d);
    return true;
}

// Ends the pump and OpenAL's mixer and frees the device. Called with g_Mutex held.
void ShutDevice(SDevice* d) {
    // The pump is stopped first because it uses the device and the context. Sources are then
    // deleted while the context is still current, and the context goes before its device.
    d->bStop = true;
    if (d->pump.joinable())
        d->pump.join();
    if (!d->freeSources.empty())
        alDeleteSources(static_cast<ALsizei>(d->freeSources.size()), d->freeSources.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(d->pContext);
    alcCloseDevice(d->pDevice);
    g_pDevice = nullptr;
    delete d;
}

// Closes the device once nothing refers to it any more.
void CloseDevice() {
    SDevice* d = g_pDevice;
    // Each sound object and buffer gives back one reference here; the device stays until the last
    // one has done so.
    if (!d || --d->iRefs > 0)
        return;
    ShutDevice(d);
}

// A device still open when the process exits (a shut-down that failed half way) would leave
// OpenAL's mixer and our pump running under the leak check at exit, which stops every thread.
void CloseDeviceAtExit() {
    std::lock_guard lock(g_Mutex);
    if (!g_pDevice)
        return;
    std::fprintf(stderr, "DirectSound: the device was still open at exit; closed it\n");
    ShutDevice(g_pDevice);
}

// The object applications create buffers through. It has no sound state of its own and merely
// holds one device reference, so it may be released before its buffers.
class CDirectSound final : public IDirectSound8 {
public:
    CDirectSound() { ++g_pDevice->iRefs; }
    DWORD AddRef() override { return static_cast<DWORD>(++m_iRefs); }
    DWORD Release() override {
        std::lock_guard lock(g_Mutex);
        const int left = --m_iRefs;
        if (left == 0) {
            delete this;
            CloseDevice();
        }
        return static_cast<DWORD>(std::max(left, 0));
    }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DS_OK; }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer8** out, void* outer) override {
        std::lock_guard lock(g_Mutex);
        if (!out || !desc)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (outer)
            return DSERR_NOAGGREGATION;
        auto data = std::make_shared<SSharedData>();
        // The format a primary buffer reports until SetFormat: 16-bit stereo, hence 4 bytes per
        // frame and four times the rate in bytes per second.
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, kLoopbackRate, kLoopbackRate * 4, 4, 16, 0};
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            // A primary buffer has no samples of its own here, so a size or format in its
            // description is an error.
            if (desc->dwBufferBytes || desc->lpwfxFormat)
                return DSERR_INVALIDPARAM;
        } else {
            if (!ValidFormat(desc->lpwfxFormat))
                return DSERR_BADFORMAT;
            format = *desc->lpwfxFormat;
            if (desc->dwBufferBytes < 4 || desc->dwBufferBytes > kMaxBufferBytes)
                return DSERR_INVALIDPARAM;
            // 3D control is for mono sounds only.
            if ((desc->dwFlags & DSBCAPS_CTRL3D) && format.nChannels != 1)
                return DSERR_INVALIDPARAM;
            try {
                // Starts out silent: 8-bit PCM is unsigned with its midpoint at 0x80, whereas
                // 16-bit PCM is signed and silent at 0.
                data->bytes.assign(desc->dwBufferBytes, format.wBitsPerSample == 8 ? 0x80 : 0);
            } catch (const std::bad_alloc&) {
                return DSERR_OUTOFMEMORY;
            }
        }
        *out = new CBuffer(desc->dwFlags, format, std::move(data));
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer8* original, IDirectSoundBuffer8** out) override {
        std::lock_guard lock(g_Mutex);
        if (!original || !out)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        // The cast is unchecked, so the buffer has to be one created by this layer.
        auto* source = static_cast<CBuffer*>(original);
        if (source->IsPrimary() || (source->Flags() & DSBCAPS_CTRLPOSITIONNOTIFY))
            return DSERR_INVALIDCALL;
        // The copy shares the samples and their upload, so writing to one changes what both play.
        // It has its own source and can sound at the same time as the original.
        auto* copy = new CBuffer(source->Flags(), source->Format(), source->Data());
        copy->CopySettingsFrom(*source);
        *out = copy;
        return DS_OK;
    }

    HRESULT GetCaps(DSCAPS* caps) override {
        if (!caps)
            return DSERR_INVALIDPARAM;
        caps->dwFlags = 0;
        caps->dwMaxHwMixingAllBuffers = 0;  // everything is mixed in software
        return DS_OK;
    }

private:
    ~CDirectSound() override = default;
    std::atomic<int> m_iRefs{1};
};

}  // namespace

// Opens the device for the first caller, while later callers get another object on the same one.
// The lock is held across both steps, so the device can't close before the new object has taken
// its reference.
HRESULT DirectSoundCreate8(const void*, IDirectSound8** sound, void* outer) {
    std::lock_guard lock(g_Mutex);
    if (!sound)
        return DSERR_INVALIDPARAM;
    *sound = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    if (!OpenDevice())
        return DSERR_NODRIVER;
    *sound = new CDirectSound();
    return DS_OK;
}

namespace platform {
namespace dsound {

void SetLoopbackOutput(bool loopback) { g_bLoopbackSwitch = loopback; }
bool IsLoopbackOutput() { return g_bLoopbackSwitch.load(); }

// Runs one pump round for the registered buffers; static and stopped ones return at once. Without
// a device it does nothing.
void PumpStreams() {
    std::lock_guard lock(g_Mutex);
    if (!g_pDevice)
        return;
    // Copy: a pump may end a ring's run, which changes nothing in the set, but be safe.
    std::vector<CBuffer*> buffers(g_pDevice->buffers.begin(), g_pDevice->buffers.end());
    for (CBuffer* b : buffers)
        b->Pump();
}

// Writes interleaved stereo, so `out` must have room for 2 * frames samples. Returns false without
// a loopback device or with invalid arguments.
bool RenderLoopback(std::int16_t* out, int frames) {
    std::lock_guard lock(g_Mutex);
    if (!g_pDevice || !g_pDevice->bLoopback || !out || frames < 0)
        return false;
    // Render in slices no longer than the streams' lead, pumping between them.
    while (frames > 0) {
        // Example: 2500 frames are rendered as 1024, 1024 and 452, with the streams refilled
        // before each slice.
        const int n = std::min<int>(frames, static_cast<int>(kChunkFrames));
        PumpStreams();
        alcRenderSamplesSOFT(g_pDevice->pDevice, out, n);
        out += static_cast<std::ptrdiff_t>(n) * 2;
        frames -= n;
    }
    // A last round after the final slice signals the positions it passed, so the caller finds
    // those events set on return.
    PumpStreams();
    return true;
}

// Counts the sources handed out, including those of finished static sounds that haven't been
// refreshed yet.
int GetActiveSourceCount() {
    std::lock_guard lock(g_Mutex);
    return g_pDevice ? g_pDevice->iActiveSources : 0;
}

int GetLiveBufferCount() {
    std::lock_guard lock(g_Mutex);
    return g_pDevice ? static_cast<int>(g_pDevice->buffers.size()) : 0;
}

}  // namespace dsound
}  // namespace platform

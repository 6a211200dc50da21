/*
 * Drives DirectSound for the game: one class owns the device, the primary buffer and the 3D
 * listener, the other wraps a single secondary buffer. Volumes pass through a pair of conversion
 * functions on their way to and from the device. Positions, speeds, distances, factors and modes
 * are sent as deferred settings, so they take effect together when CSound::Commit runs. A sound
 * object gets its buffer and starting values from its container in Init and gives the buffer back
 * in Done. Calls made before a device or buffer exists do nothing or report failure.
 */
#include "audio/Sound.h"

#include <cmath>
#include <cstring>

#include "audio/SoundContainer.h"
#include "engine/Log.h"
#include "platform/WinTime.h"

namespace {

// Chosen so that full scale (n = 255) lands exactly on 0 mB.
const double g_dVolumeGain = 9.0 / (8.0 * std::log(2.0));

struct SResultName {
    HRESULT hr;
    const char* name;
};
// DSResultName takes the first match from the top. The longest names here have 24 characters,
// which is what fixes the 25 byte size of the caller's buffer.
const SResultName kResultNames[] = {
    {DS_OK, "DS_OK"},
    {DS_NO_VIRTUALIZATION, "DS_NO_VIRTUALIZATION"},
    {DSERR_ACCESSDENIED, "DSERR_ACCESSDENIED"},
    {DSERR_ALLOCATED, "DSERR_ALLOCATED"},
    {DSERR_ALREADYINITIALIZED, "DSERR_ALREADYINITIALIZED"},
    {DSERR_BADFORMAT, "DSERR_BADFORMAT"},
    {DSERR_BADSENDBUFFERGUID, "DSERR_BADSENDBUFFERGUID"},
    {DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
    {DSERR_BUFFERTOOSMALL, "DSERR_BUFFERTOOSMALL"},
    {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL"},
    {DSERR_DS8_REQUIRED, "DSERR_DS8_REQUIRED"},
    {DSERR_FXUNAVAILABLE, "DSERR_FXUNAVAILABLE"},
    {DSERR_GENERIC, "DSERR_GENERIC"},
    {DSERR_INVALIDCALL, "DSERR_INVALIDCALL"},
    {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},
    {DSERR_NOAGGREGATION, "DSERR_NOAGGREGATION"},
    {DSERR_NODRIVER, "DSERR_NODRIVER"},
    {DSERR_NOINTERFACE, "DSERR_NOINTERFACE"},
    {DSERR_OBJECTNOTFOUND, "DSERR_OBJECTNOTFOUND"},
    {DSERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO"},
    {DSERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY"},
    {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"},
    {DSERR_SENDLOOP, "DSERR_SENDLOOP"},
    {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
    {DSERR_UNSUPPORTED, "DSERR_UNSUPPORTED"},
};

}  // namespace

// Rounds the volume to a step n of 0 to 255 and puts it through two logarithms. For 0.5, n is 128,
// ln(129) is about 4.86, times the gain about 7.89, and log10(8.89) is about 0.9488, which gives
// 9488 - 10000 = -512. Silence gives n = 0, both logarithms vanish and the result is -10000, the
// device minimum.
std::int32_t LinearToDSVolume(float volume) {
    // The negated test also turns NaN into silence, which a plain "volume <= 0" would let through
    // to lround.
    if (!(volume > 0.0f))
        volume = 0.0f;
    if (volume > 1.0f)
        volume = 1.0f;
    // lround takes halves away from zero, so 127.5 becomes 128.
    const long n = std::lround(255.0f * volume);  // the product in float, as the table was made
    const double db = 10000.0 * std::log10(1.0 + g_dVolumeGain * std::log(1.0 + static_cast<double>(n)));
    return static_cast<std::int32_t>(std::lround(db) - 10000);
}

// Undoes LinearToDSVolume step by step: power of ten, then exponential, then division by 255. A
// volume that went out as 0.5 comes back from -512 as 128 / 255, about 0.502, so compare volumes
// with a tolerance.
float DSVolumeToLinear(std::int32_t hundredths) {
    if (hundredths < DSBVOLUME_MIN)
        hundredths = DSBVOLUME_MIN;
    if (hundredths > DSBVOLUME_MAX)
        hundredths = DSBVOLUME_MAX;
    const double level = std::pow(10.0, (hundredths + 10000) / 10000.0);
    const double n = std::exp((level - 1.0) / g_dVolumeGain) - 1.0;
    return static_cast<float>(std::lround(n)) / 255.0f;
}

// The output is emptied first, so an unknown code leaves a valid empty string. A null out is
// ignored.
void DSResultName(HRESULT result, char* out) {
    if (!out)
        return;
    out[0] = 0;
    for (const SResultName& r : kResultNames)
        if (r.hr == result) {
            // strncpy adds no terminator when the name fills all 24 places, as
            // DSERR_ALREADYINITIALIZED does, so the last byte is set by hand.
            std::strncpy(out, r.name, 24);
            out[24] = 0;
            return;
        }
}

// ---------------------------------------------------------------- CSound

CSound::CSound()
    : m_pDirectSound(nullptr), m_pListener(nullptr), m_pPrimary(nullptr), m_fVolume(0.0f), m_vListenerPos(0, 0, 0),
      m_bHardwareSounds(true), m_bGlobalFocus(false) {}

CSound::~CSound() { CSound::Done(); }

// Starts from a released state, so it can be called again to change the format. When a later step
// fails, the interfaces already obtained stay held until the next Init, Attach, Done or the
// destructor releases them.
bool CSound::Init(const SSoundFormat& format) {
    XTRY
        CSound::Done();
        HRESULT hr = DirectSoundCreate8(nullptr, &m_pDirectSound, nullptr);
        if (FAILED(hr)) {
            char name[25];
            DSResultName(hr, name);
            g_Log.Error("CSound::Init - DirectSoundCreate is fail, return %s", name);
            m_pDirectSound = nullptr;
            return false;
        }
        // The priority level has to be set before SetFormat below, because DirectSound refuses to
        // change the primary format at the normal level.
        if (FAILED(m_pDirectSound->SetCooperativeLevel(format.hWnd, DSSCL_PRIORITY)))
            return false;
        // A primary buffer is described without size or wave format, which stay zero here; the
        // format follows through SetFormat. The 3D flag is needed for GetListener and the volume
        // flag for SetVolume and GetVolume.
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME |
                       (m_bGlobalFocus ? DSBCAPS_GLOBALFOCUS : DSBCAPS_STICKYFOCUS);
        if (FAILED(m_pDirectSound->CreateSoundBuffer(&desc, &m_pPrimary, nullptr)))
            return false;
        WAVEFORMATEX wf{};
        wf.wFormatTag = WAVE_FORMAT_PCM;
        wf.nChannels = format.wChannels;
        wf.nSamplesPerSec = static_cast<DWORD>(format.iRate);
        wf.wBitsPerSample = format.wBits;
        // Bytes in one frame: 2 channels of 16 bits make 4, and at 44100 Hz that is 176400 bytes a
        // second.
        wf.nBlockAlign = static_cast<WORD>(format.wChannels * format.wBits / 8);
        wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
        if (FAILED(m_pPrimary->SetFormat(&wf)))
            return false;
        if (FAILED(m_pPrimary->GetListener(&m_pListener)))
            return false;
        // Called for its side effect: it loads m_fVolume with the level the device has now.
        GetVolume();
        return true;
    XCATCH("CSound::Init")
}

// Uses a device made elsewhere in place of Init. It takes its own reference on both interfaces, so
// Done can release them just as it does after Init and the caller keeps its own references.
bool CSound::Attach(IDirectSound8* sound, IDirectSoundBuffer8* primary) {
    XTRY
        if (!sound || !primary)
            return false;
        CSound::Done();
        m_pDirectSound = sound;
        m_pDirectSound->AddRef();
        m_pPrimary = primary;
        m_pPrimary->AddRef();
        GetVolume();
        return SUCCEEDED(m_pPrimary->GetListener(&m_pListener));
    XCATCH("CSound::Attach")
}

// Releases in reverse order of creation and clears each pointer, so a second call does nothing.
void CSound::Done() {
    XTRY
        if (m_pListener) {
            m_pListener->Release();
            m_pListener = nullptr;
        }
        if (m_pPrimary) {
            m_pPrimary->Release();
            m_pPrimary = nullptr;
        }
        if (m_pDirectSound) {
            m_pDirectSound->Release();
            m_pDirectSound = nullptr;
        }
    XCATCH("CSound::Done")
}

// Keeps the volume as given, while the device gets the clamped and rounded level. Without a
// primary buffer the value is not remembered.
void CSound::SetVolume(float volume) {
    if (!m_pPrimary)
        return;
    m_fVolume = volume;
    m_pPrimary->SetVolume(LinearToDSVolume(volume));
}

// Asks the device and overwrites the remembered volume with the answer, which lies on a step of
// 1/255. If the device cannot tell, the last remembered value is returned.
float CSound::GetVolume() {
    if (!m_pPrimary)
        return 0.0f;
    LONG v = 0;
    if (SUCCEEDED(m_pPrimary->GetVolume(&v)))
        m_fVolume = DSVolumeToLinear(v);
    return m_fVolume;
}

// The vector carries distance factor in x, rolloff in y and Doppler in z. Each setter stands
// before "&& ok", so a failure of one does not keep the others from being sent.
bool CSound::SetFactors(const D3DXVECTOR3& f) {
    if (!m_pListener)
        return false;
    bool ok = SUCCEEDED(m_pListener->SetDistanceFactor(f.x, DS3D_DEFERRED));
    ok = SUCCEEDED(m_pListener->SetDopplerFactor(f.z, DS3D_DEFERRED)) && ok;
    ok = SUCCEEDED(m_pListener->SetRolloffFactor(f.y, DS3D_DEFERRED)) && ok;
    return ok;
}

// Applies the deferred settings of the listener and also those of the 3D buffers, so one call
// after all updates of a frame is enough.
bool CSound::Commit() {
    if (!m_pListener)
        return false;
    return SUCCEEDED(m_pListener->CommitDeferredSettings());
}

bool CSound::SetListener(const D3DXVECTOR3& position, const D3DXVECTOR3& front, const D3DXVECTOR3& top) {
    // Stored before the listener check, so GetListenerPosition is right even without a sound
    // device.
    m_vListenerPos = position;
    if (!m_pListener)
        return false;
    bool ok = SUCCEEDED(m_pListener->SetOrientation(front.x, front.y, front.z, top.x, top.y, top.z, DS3D_DEFERRED));
    ok = SUCCEEDED(m_pListener->SetPosition(position.x, position.y, position.z, DS3D_DEFERRED)) && ok;
    return ok;
}

bool CSound::SetListenerSpeed(const D3DXVECTOR3& v) {
    if (!m_pListener)
        return false;
    return SUCCEEDED(m_pListener->SetVelocity(v.x, v.y, v.z, DS3D_DEFERRED));
}

int CSound::GetHwMixingBuffers() {
    if (!m_pDirectSound)
        return 0;
    DSCAPS caps{};
    // DirectSound checks the size field, so it must be set before GetCaps.
    caps.dwSize = sizeof(caps);
    if (FAILED(m_pDirectSound->GetCaps(&caps)))
        return 0;
    return static_cast<int>(caps.dwMaxHwMixingAllBuffers);
}

// ---------------------------------------------------------------- CSoundObject

CSoundObject::CSoundObject()
    : m_pBuffer(nullptr), m_p3DBuffer(nullptr), m_vPosition(0, 0, 0), m_vVelocity(0, 0, 0), m_fThreshold(0.0f),
      m_bReserved(false), m_fBaseVolume(1.0f), m_fVolume(1.0f), m_fMinDist(-1.0f), m_fMaxDist(-1.0f), m_hrLast(0) {}

CSoundObject::~CSoundObject() { CSoundObject::Done(); }

// Takes over the caller's reference on the buffer; Done releases it. The container must already
// have its 3D flag, distances and volume settled, since they are read here.
void CSoundObject::Init(ISoundContainer* container, IDirectSoundBuffer8* buffer) {
    XTRY
        m_pBuffer = buffer;
        if (!container || !buffer)
            return;
        if (container->Is3D() && SUCCEEDED(buffer->Get3DBuffer(&m_p3DBuffer)) && m_p3DBuffer) {
            float minDist = 1.0f, maxDist = 1e9f;
            container->GetDistance(minDist, maxDist);
            m_p3DBuffer->SetMinDistance(minDist, DS3D_DEFERRED);
            m_p3DBuffer->SetMaxDistance(maxDist, DS3D_DEFERRED);
            // Squared distance below which SetPosition and SetSpeed skip the device. A minimum
            // distance of 10 gives 0.1, so moves shorter than about 0.32 units are dropped.
            m_fThreshold = minDist * minDist * 0.001f;
        }
        m_fBaseVolume = container->GetVolume();
        SetVolume(1.0f);
    XCATCH("CSoundObject::Init")
}

// Stops a playing buffer before letting go of it, then releases the 3D interface and the buffer.
// The cleared pointers make a repeated call harmless.
void CSoundObject::Done() {
    XTRY
        if (m_pBuffer) {
            DWORD status = 0;
            if (SUCCEEDED(m_pBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING))
                m_pBuffer->Stop();
        }
        if (m_p3DBuffer) {
            m_p3DBuffer->Release();
            m_p3DBuffer = nullptr;
        }
        if (m_pBuffer) {
            m_pBuffer->Release();
            m_pBuffer = nullptr;
        }
    XCATCH("CSoundObject::Done")
}

bool CSoundObject::Play(bool loop) {
    XTRY
        if (!m_pBuffer)
            return false;
        DWORD status = 0;
        if (FAILED(m_pBuffer->GetStatus(&status)))
            return false;
        if (status & DSBSTATUS_BUFFERLOST) {
            while (m_pBuffer->Restore() == DSERR_BUFFERLOST)
                Sleep(10);
        }
        // GetLastResult reports this call; the early exits above leave the former value in place.
        m_hrLast = m_pBuffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
        return SUCCEEDED(m_hrLast);
    XCATCH("CSoundObject::Play")
}

bool CSoundObject::Stop() {
    XTRY
        if (!m_pBuffer)
            return false;
        // DirectSound's Stop keeps the play position, so the rewind is what makes the next Play
        // begin at the start. The buffer is stopped even if the rewind fails.
        const bool rewound = SUCCEEDED(m_pBuffer->SetCurrentPosition(0));
        return SUCCEEDED(m_pBuffer->Stop()) && rewound;
    XCATCH("CSoundObject::Stop")
}

bool CSoundObject::IsPlaying() {
    XTRY
        DWORD status = 0;
        return m_pBuffer && SUCCEEDED(m_pBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
    XCATCH("CSoundObject::IsPlaying")
}

// Values outside 0 to 1 are ignored, not clamped. A reserved object multiplies its own volume by
// the base volume, so 0.5 on a base of 0.8 plays at 0.4; an unreserved one plays at the base
// volume whatever is passed.
void CSoundObject::SetVolume(float volume) {
    XTRY
        if (volume < 0.0f || volume > 1.0f)
            return;
        m_fVolume = volume;
        const float applied = m_bReserved ? volume * m_fBaseVolume : m_fBaseVolume;
        if (m_pBuffer)
            m_pBuffer->SetVolume(LinearToDSVolume(applied));
    XCATCH("CSoundObject::SetVolume")
}

float CSoundObject::GetVolume() { return m_bReserved ? m_fVolume : m_fBaseVolume; }

namespace {
float DistSq(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
}  // namespace

bool CSoundObject::SetPosition(const D3DXVECTOR3& p) {
    XTRY
        if (!m_p3DBuffer)
            return false;
        // Measured from the last position sent on, not the last one asked for, so many small steps
        // add up and get through in the end. A skipped move counts as success.
        if (DistSq(p, m_vPosition) < m_fThreshold)
            return true;
        m_vPosition = p;
        return SUCCEEDED(m_p3DBuffer->SetPosition(p.x, p.y, p.z, DS3D_DEFERRED));
    XCATCH("CSoundObject::SetPosition")
}

bool CSoundObject::SetSpeed(const D3DXVECTOR3& v) {
    XTRY
        if (!m_p3DBuffer)
            return false;
        if (DistSq(v, m_vVelocity) < m_fThreshold)
            return true;
        m_vVelocity = v;
        return SUCCEEDED(m_p3DBuffer->SetVelocity(v.x, v.y, v.z, DS3D_DEFERRED));
    XCATCH("CSoundObject::SetSpeed")
}

bool CSoundObject::SetFrequency(float hertz) {
    XTRY
        if (!m_pBuffer)
            return false;
        // Zero is DirectSound's value for the buffer's original rate, so zero, negative and NaN
        // input all restore it. Fractions of a hertz are cut off.
        return SUCCEEDED(m_pBuffer->SetFrequency(static_cast<DWORD>(hertz > 0.0f ? hertz : 0.0f)));
    XCATCH("CSoundObject::SetFrequency")
}

// Leaves the movement threshold alone; CSoundContainer::SetDistance sets that in a separate call.
void CSoundObject::SetDistance(float minDist, float maxDist) {
    XTRY
        if (!m_p3DBuffer)
            return;
        m_fMinDist = minDist;
        m_fMaxDist = maxDist;
        m_p3DBuffer->SetMinDistance(minDist, DS3D_DEFERRED);
        m_p3DBuffer->SetMaxDistance(maxDist, DS3D_DEFERRED);
    XCATCH("CSoundObject::SetDistance")
}

void CSoundObject::GetDistance(float& minDist, float& maxDist) {
    // Both at -1 means SetDistance has not stored values yet. The caller's variables then stay
    // untouched, so fill them with defaults first.
    if (m_fMinDist == -1.0f && m_fMaxDist == -1.0f)
        return;
    minDist = m_fMinDist;
    maxDist = m_fMaxDist;
}

bool CSoundObject::SetMode(int mode) {
    XTRY
        if (!m_p3DBuffer)
            return false;
        DWORD current = 0;
        if (SUCCEEDED(m_p3DBuffer->GetMode(&current)) && current == static_cast<DWORD>(mode))
            return true;
        const HRESULT hr = m_p3DBuffer->SetMode(static_cast<DWORD>(mode), DS3D_DEFERRED);
        if (FAILED(hr)) {
            char name[25];
            DSResultName(hr, name);
            g_Log.Error("CSoundObject::SetMode error='%s'", name);
            return false;
        }
        return true;
    XCATCH("CSoundObject::SetMode")
}

bool CSoundObject::SetCurrentPosition(std::uint32_t offset) {
    XTRY
        return m_pBuffer && SUCCEEDED(m_pBuffer->SetCurrentPosition(offset));
    XCATCH("CSoundObject::SetCurrentPosition")
}

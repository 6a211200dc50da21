/*
 * Declares the two interfaces the game uses for sound, one for the device and one for a playing
 * voice, together with the DirectSound classes behind them. A device is started with Init or
 * Attach, after which containers fetch its DirectSound object to create buffers and wrap each in a
 * sound object. Listener and 3D changes are collected and take effect on Commit. Two switches on
 * the device, hardware sounds and global focus, are read when buffers are created, so they must be
 * set beforehand.
 */
#pragma once
// CSound: the sound device (DirectSound object, primary buffer, 3D listener).
// CSoundObject: one secondary buffer, with its 3D buffer when the container asked for 3D.
// Volumes are linear 0..1 in the game and hundredths of a decibel at the device.
#include <cstdint>

#include "engine/IInterface.h"
#include "platform/d3dx8/D3DXMath.h"
#include "platform/dsound/DSound.h"

class ISoundContainer;

// Linear 0..1 to hundredths of a decibel on the game's loudness curve (0.5 -> -512).
std::int32_t LinearToDSVolume(float volume);
// The inverse, in steps of 1/255.
float DSVolumeToLinear(std::int32_t hundredths);
// The DirectSound symbol of a result ("DSERR_BUFFERLOST"), "" for other codes; out holds 25.
void DSResultName(HRESULT result, char* out);

// The defaults ask for 44100 Hz, stereo, 16 bits. The window has no usable default and must be
// filled in, as SetCooperativeLevel needs it.
struct SSoundFormat {
    HWND hWnd = nullptr;
    std::int32_t iRate = 44100;
    std::uint16_t wChannels = 2;
    std::uint16_t wBits = 16;
};

class ISound : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("ISound"); }

    virtual bool Init(const SSoundFormat& format) = 0;
    virtual void Done() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    // x is the distance factor, y the rolloff factor, z the Doppler factor.
    virtual bool SetFactors(const D3DXVECTOR3& factors) = 0;
    virtual bool Commit() = 0;
    virtual bool SetListener(const D3DXVECTOR3& position, const D3DXVECTOR3& front, const D3DXVECTOR3& top) = 0;
    virtual bool SetListenerSpeed(const D3DXVECTOR3& velocity) = 0;
    // Alternative to Init for a device that already exists; the implementation adds its own
    // references.
    virtual bool Attach(IDirectSound8* sound, IDirectSoundBuffer8* primary) = 0;
    virtual IDirectSoundBuffer8* GetPrimaryBuffer() = 0;
    virtual IDirectSound8* GetDirectSound() = 0;
    // Consulted when a container loads a file, so a change affects later loads and not buffers
    // that exist.
    virtual void SetHardwareSounds(bool hardware) = 0;
    virtual bool IsHardwareSounds() = 0;
    // Set before Init: the primary buffer takes its focus flag there, and containers read it on
    // each load.
    virtual void SetGlobalFocus(bool global) = 0;
    virtual bool IsGlobalFocus() = 0;
};

class CSound : public ISound {
public:
    CSound();
    ~CSound() override;
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    int GetObjectSize() override { return sizeof(*this); }
    bool Init(const SSoundFormat& format) override;
    void Done() override;
    void SetVolume(float volume) override;
    float GetVolume() override;
    bool SetFactors(const D3DXVECTOR3& factors) override;
    bool Commit() override;
    bool SetListener(const D3DXVECTOR3& position, const D3DXVECTOR3& front, const D3DXVECTOR3& top) override;
    bool SetListenerSpeed(const D3DXVECTOR3& velocity) override;
    bool Attach(IDirectSound8* sound, IDirectSoundBuffer8* primary) override;
    // Both getters lend the pointer without adding a reference, and return null before Init or
    // Attach and after Done.
    IDirectSoundBuffer8* GetPrimaryBuffer() override { return m_pPrimary; }
    IDirectSound8* GetDirectSound() override { return m_pDirectSound; }
    void SetHardwareSounds(bool hardware) override { m_bHardwareSounds = hardware; }
    bool IsHardwareSounds() override { return m_bHardwareSounds; }
    void SetGlobalFocus(bool global) override { m_bGlobalFocus = global; }
    bool IsGlobalFocus() override { return m_bGlobalFocus; }
    int GetHwMixingBuffers();
    const D3DXVECTOR3& GetListenerPosition() const { return m_vListenerPos; }

protected:
    IDirectSound8* m_pDirectSound;
    IDirectSound3DListener8* m_pListener;
    IDirectSoundBuffer8* m_pPrimary;
    // Last volume set or read back; GetVolume refreshes it from the device.
    float m_fVolume;
    D3DXVECTOR3 m_vListenerPos;
    bool m_bHardwareSounds;
    bool m_bGlobalFocus;
};

// What a caller holds after reserving a voice from a container. The container keeps ownership and
// deletes the object on Unload.
class ISoundObject : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("ISoundObject"); }

    virtual void Done() = 0;
    virtual bool Play(bool loop) = 0;
    virtual bool Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    virtual bool SetPosition(const D3DXVECTOR3& position) = 0;
    virtual bool SetSpeed(const D3DXVECTOR3& velocity) = 0;
    // Hands the buffer's reference to the object.
    virtual void Init(ISoundContainer* container, IDirectSoundBuffer8* buffer) = 0;
    virtual bool SetFrequency(float hertz) = 0;
    virtual void SetDistance(float minDist, float maxDist) = 0;
    // Leaves both arguments as they are until SetDistance has stored values.
    virtual void GetDistance(float& minDist, float& maxDist) = 0;
    virtual bool SetMode(int mode) = 0;
    // The offset counts bytes, not samples or milliseconds.
    virtual bool SetCurrentPosition(std::uint32_t offset) = 0;
    virtual HRESULT GetLastResult() = 0;
    virtual D3DXVECTOR3 GetSpeed() = 0;
};

// Not copyable, because a copy would release the same buffer a second time.
class CSoundObject : public ISoundObject {
public:
    CSoundObject();
    ~CSoundObject() override;
    CSoundObject(const CSoundObject&) = delete;
    CSoundObject& operator=(const CSoundObject&) = delete;

    int GetObjectSize() override { return sizeof(*this); }
    void Done() override;
    bool Play(bool loop) override;
    bool Stop() override;
    bool IsPlaying() override;
    void SetVolume(float volume) override;
    float GetVolume() override;
    bool SetPosition(const D3DXVECTOR3& position) override;
    bool SetSpeed(const D3DXVECTOR3& velocity) override;
    void Init(ISoundContainer* container, IDirectSoundBuffer8* buffer) override;
    bool SetFrequency(float hertz) override;
    void SetDistance(float minDist, float maxDist) override;
    void GetDistance(float& minDist, float& maxDist) override;
    bool SetMode(int mode) override;
    bool SetCurrentPosition(std::uint32_t offset) override;
    HRESULT GetLastResult() override { return m_hrLast; }
    // The last speed that passed the threshold, which can differ slightly from the last one
    // requested.
    D3DXVECTOR3 GetSpeed() override { return m_vVelocity; }

    // Set by the owning container.
    void SetReserved(bool reserved) { m_bReserved = reserved; }
    // A reserved object belongs to one caller, and the container passes over it when it looks for
    // a free voice.
    bool IsReserved() const { return m_bReserved; }
    // Changes the stored value alone; call SetVolume afterwards to bring it to the device.
    void SetBaseVolume(float volume) { m_fBaseVolume = volume; }
    void SetThreshold(float threshold) { m_fThreshold = threshold; }
    bool Has3D() const { return m_p3DBuffer != nullptr; }
    IDirectSoundBuffer8* GetBuffer() { return m_pBuffer; }

private:
    // Holds one reference, released in Done.
    IDirectSoundBuffer8* m_pBuffer;
    // Null for a sound without 3D; position, speed, distance and mode calls then fail or do
    // nothing.
    IDirectSound3DBuffer8* m_p3DBuffer;
    D3DXVECTOR3 m_vPosition;
    D3DXVECTOR3 m_vVelocity;
    // A squared length, compared with squared differences to spare a square root.
    float m_fThreshold;
    bool m_bReserved;
    float m_fBaseVolume;
    float m_fVolume;
    // -1 in both distances marks them as not set through SetDistance.
    float m_fMinDist;
    float m_fMaxDist;
    HRESULT m_hrLast;
};

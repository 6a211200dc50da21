#pragma once
// Streamed music: an Ogg Vorbis file decoded a block at a time into one half of a two-block
// ring while the other half plays; a notify thread per stream refills each half once the
// play cursor has left it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "engine/IInterface.h"
#include "platform/dsound/DSound.h"

class IMusic : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("IMusic"); }

    virtual HRESULT SetFile(const char* path) = 0;
    virtual void SetDirectSound(IDirectSound8* sound) = 0;
    virtual HRESULT Play(bool loop, std::uint32_t startPos) = 0;
    virtual HRESULT Stop() = 0;
    virtual std::uint32_t GetCurrentPos() = 0;
    virtual bool IsMusicPlayed() = 0;
    virtual int GetState() = 0;
    virtual HRESULT SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    virtual float GetDuration() = 0;
    virtual float GetPlayDuration() = 0;
    virtual void SetGlobalFocus(bool global) { m_bGlobalFocus = global; }

protected:
    bool m_bGlobalFocus = false;
};

class CSoundMusic : public IMusic {
public:
    enum { STATE_STARTING = 1, STATE_PLAYING = 2, STATE_STOPPED = 3 };
    static constexpr std::uint32_t kBlockSize = 0x84000;

    CSoundMusic();
    ~CSoundMusic() override;
    CSoundMusic(const CSoundMusic&) = delete;
    CSoundMusic& operator=(const CSoundMusic&) = delete;

    HRESULT SetFile(const char* path) override;
    void SetDirectSound(IDirectSound8* sound) override { m_pDirectSound = sound; }
    HRESULT Play(bool loop, std::uint32_t startPos) override;
    HRESULT Stop() override;
    std::uint32_t GetCurrentPos() override;
    bool IsMusicPlayed() override;
    int GetState() override { return m_iState; }
    HRESULT SetVolume(float volume) override;
    float GetVolume() override { return m_fVolume; }
    float GetDuration() override { return m_fDuration; }
    float GetPlayDuration() override;

    // Notifications handled by the notify thread since the last Play (tests wait on it).
    int GetHandledNotifications() const { return m_iHandled.load(); }
    std::uint32_t GetBlockSize() const { return m_uBlockSize; }

protected:
    virtual HRESULT PreLoad(std::uint32_t startPos);
    // Releases the buffer and its notification; with terminate the notify thread is joined
    // first. Runs under the stream's lock.
    virtual void Unload(bool terminate);
    virtual HRESULT ReadData() = 0;
    virtual bool IsLoaded() { return true; }
    HRESULT WriteBlock(std::uint32_t count, const std::uint8_t* source);
    bool IsBufferPlaying();

    std::recursive_mutex m_Lock;
    HANDLE m_hNotifyEvent;
    std::thread m_NotifyThread;
    std::atomic<bool> m_bQuit;
    IDirectSoundNotify8* m_pNotify;
    bool m_bLoop;
    float m_fVolume;
    std::uint32_t m_uWriteOffset;
    std::uint16_t m_wBlocksQueued;
    std::uint16_t m_wBlocksPlayed;
    IDirectSound8* m_pDirectSound;
    IDirectSoundBuffer8* m_pBuffer;
    char m_szFileName[260];
    std::uint32_t m_uBlockSize;
    WAVEFORMATEX* m_pFormat;
    float m_fDuration;
    std::atomic<int> m_iState;
    std::atomic<int> m_iHandled;

private:
    void NotifyHandler();
    void JoinNotifyThread();
};

class CSoundMusicOGG : public CSoundMusic {
public:
    CSoundMusicOGG();
    ~CSoundMusicOGG() override;

    int GetObjectSize() override { return sizeof(*this); }
    std::uint32_t GetCurrentPos() override;
    float GetPlayDuration() override;
    bool IsMusicPlayed() override;

protected:
    HRESULT PreLoad(std::uint32_t startPos) override;
    void Unload(bool terminate) override;
    HRESULT ReadData() override;
    bool IsLoaded() override { return m_bLoaded; }

private:
    std::uint32_t m_uStagingFill;
    bool m_bLoaded;
    std::FILE* m_pFile;
    std::vector<std::uint8_t> m_Staging;
    OggVorbis_File m_Vorbis;
    std::vector<char> m_Decode;
};

IInterface* CreateSoundMusicOGG();
// Name of a vorbisfile error code ("OV_EBADLINK"), "Unknown" for others.
const char* OvErrorName(int code);

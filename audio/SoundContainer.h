#pragma once
// CSoundContainer: one loaded sound (WAV PCM from disk, or Ogg Vorbis through the packs)
// in one buffer, played through up to 30 sound objects on duplicates of that buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/Sound.h"

class ISoundContainer : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("ISoundContainer"); }

    virtual void Init(ISound* device, bool want3D) = 0;
    virtual bool LoadFromFile(const char* path) = 0;
    virtual void Unload() = 0;
    virtual bool Play(bool loop) = 0;
    virtual bool IsPlaying() = 0;
    virtual bool Stop() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    virtual bool SetDistance(float minDist, float maxDist) = 0;
    virtual ISoundObject* GetSoundObject() = 0;
    virtual bool FreeSoundObject(ISoundObject* object) = 0;
    virtual bool IsMono() = 0;
    virtual std::uint32_t GetDataSize() = 0;
    // What the sound objects read at their start.
    virtual void GetDistance(float& minDist, float& maxDist) = 0;
    virtual bool Is3D() = 0;
};

// A sound file decoded to PCM, as the readers hand it over.
struct SDecodedSound {
    WAVEFORMATEX format{};
    std::vector<std::uint8_t> data;
};

// Largest decoded sound accepted: longer sounds belong in the music streams.
constexpr std::size_t kMaxSoundBytes = 64u * 1024u * 1024u;

// The two readers, on bytes in memory (the name is for log lines). Damaged or oversized
// input is refused with a log line.
bool ReadWaveSound(const std::uint8_t* bytes, std::size_t size, const char* name, SDecodedSound& out);
bool DecodeOggSound(const std::uint8_t* bytes, std::size_t size, const char* name, SDecodedSound& out);

class CSoundContainer : public ISoundContainer {
public:
    static constexpr int kMaxObjects = 30;

    CSoundContainer();
    ~CSoundContainer() override;
    CSoundContainer(const CSoundContainer&) = delete;
    CSoundContainer& operator=(const CSoundContainer&) = delete;

    int GetObjectSize() override { return sizeof(*this); }
    void Init(ISound* device, bool want3D) override;
    bool LoadFromFile(const char* path) override;
    void Unload() override;
    bool Play(bool loop) override;
    bool IsPlaying() override;
    bool Stop() override;
    void SetVolume(float volume) override;
    float GetVolume() override { return m_fVolume; }
    bool SetDistance(float minDist, float maxDist) override;
    ISoundObject* GetSoundObject() override;
    bool FreeSoundObject(ISoundObject* object) override;
    bool IsMono() override { return m_bMono; }
    std::uint32_t GetDataSize() override { return m_uDataSize; }
    void GetDistance(float& minDist, float& maxDist) override {
        minDist = m_fMinDist;
        maxDist = m_fMaxDist;
    }
    bool Is3D() override { return m_b3D; }
    int GetObjectCount() const { return m_iCount; }
    const char* GetPath() const { return m_pPath; }

private:
    CSoundObject* NewObjectOnDuplicate();

    ISound* m_pDevice;
    bool m_b3D;
    bool m_bMono;
    float m_fVolume;
    float m_fMinDist;
    float m_fMaxDist;
    char* m_pPath;
    std::uint32_t m_uDataSize;
    CSoundObject* m_pObjects[kMaxObjects];
    int m_iCount;
};

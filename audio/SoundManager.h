#pragma once
// CSoundManager: the one sound service of the game. It is the sound device (a CSound) and a
// threaded resource manager of the table "Sounds", whose resources are sound containers. It
// hands out sound sources, numbered 1..1000 (-1 none), that callers position, start, stop
// and delete; once per frame ApplySettings (the device's Commit) turns their requests into
// playing buffers, fading in and out over half a second and letting at most the limit of 3D
// sources sound, the heaviest (volume / distance x min distance) first.
//
// A master volume of 0, or a device that did not start, switches every source and id
// operation off: handles come back -1, queries false.
#include <cfloat>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/Sound.h"
#include "audio/SoundContainer.h"
#include "engine/MTResourceManager.h"
#include "engine/XArray.h"

struct SSoundRecord {
    char szFileName[260];
    float fVolume;
    bool b3DSound;
    float fMinDist;
    float fHearDist;  // MinDist x 10
    std::int32_t iSynonyms;
};

enum ESndSrcStatus { SndSrcStop = 0, SndSrcPlay = 1, SndSrcFadeIn = 2, SndSrcFadeOut = 3 };

// Parameters of a source not yet pushed to its sound object.
enum : std::uint32_t {
    SNDSRC_DIRTY_VOLUME = 1,
    SNDSRC_DIRTY_FREQUENCY = 2,
    SNDSRC_DIRTY_POSITION = 4,
    SNDSRC_DIRTY_VELOCITY = 8,
    SNDSRC_DIRTY_DISTANCE = 0x10,
    SNDSRC_DIRTY_MODE = 0x20,
};

struct SSndSrc {
    SNameID id;
    ISoundObject* pObject = nullptr;  // reserved from the id's container while it sounds
    bool b3D = false;
    bool bLoop = false;
    int iStatus = SndSrcStop;
    std::uint32_t uFade = 0;  // 0..500 ms
    std::uint32_t uDirty = SNDSRC_DIRTY_POSITION;
    int iMode = 0;  // 0 normal, 1 head-relative, 2 disabled
    float fFrequency = -1.0f;
    float fMinDist = 0.0f;
    float fMaxDist = 0.0f;
    float fVolume = 1.0f;
    D3DXVECTOR3 vPos{0, 0, 0};
    D3DXVECTOR3 vSpeed{0, 0, 0};
    bool bPlay = false;
    bool bDeleteAfterStop = false;
    bool bUsed = false;
    bool bQueued = false;
};

class CSoundManager : public CMTResourceManager, public CSound {
public:
    static constexpr int kMaxSources = 1000;
    static constexpr std::uint32_t kFadeMs = 500;

    CSoundManager();
    ~CSoundManager() override;
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    SNameID GetGUID() override { return MakeGUID("IMTResourceManager"); }
    int GetObjectSize() override { return sizeof(*this); }

    // Life cycle.
    bool InitSnd(const SSoundFormat& format);
    bool InitSndFrom(IDirectSound8* sound, IDirectSoundBuffer8* primary);
    void InitMngr(const char* tableName);
    // Empties the source table and the play queue and purges every loaded container (the
    // records stay). The virtual Done of both bases.
    void Done() override;
    // Done, then the records cleared (shut-down).
    void DoneMngr();

    // Sources.
    int AddSndSrc(SNameID& id, const D3DXVECTOR3& position);
    void PlaySndSrc(int handle, bool loop, bool deleteAfterStop, bool fadeIn);
    void StopSndSrc(int handle, bool fade);
    void DeleteSndSrc(int& handle, bool fade);
    void SetPosSndSrc(int handle, const D3DXVECTOR3& position);
    void SetSpeedSndSrc(int handle, const D3DXVECTOR3& velocity);
    void SetVolumeSndSrc(int handle, float volume);
    void SetFrequenceSndSrc(int handle, float hertz);
    void SetMaxDistSndSrc(int handle, float minDist, float maxDist);
    void SetModeSndSrc(int handle, int mode);
    // The mode SetModeSndSrc last gave a source (0 for a new one); -1 for no source.
    int GetModeSndSrc(int handle);
    bool IsPlayingSndSrc(int handle);
    bool IsSoundingSndSrc(int handle);
    bool Is3DSound(int handle);

    // One-call plays.
    void Play2D(SNameID& id, bool loop);
    int Play3DMotionless(const D3DXVECTOR3& point, SNameID& id, const D3DXVECTOR3& listener, bool deleteAfterStop);

    // By sound id.
    void Stop(SNameID& id, bool withSynonyms);
    void StopAll();
    bool IsPlaying(SNameID& id);
    bool IsPlayingResource(SNameID& id);
    int FillSynonimList(std::vector<SNameID>& list, SNameID& id);
    void RandomSynonym(SNameID& id, SNameID& out);
    float GetMaxDist(SNameID& id);
    // The table's hearing distance of a sound whether or not a device plays (what the race
    // reads, so runs with and without a device agree); FLT_MAX for an unknown sound.
    float GetHearDist(SNameID& id);
    using CSound::SetVolume;
    void SetVolume(SNameID& id, float volume);
    using CMTResourceManager::LoadResource;
    void LoadResource(SNameID& id);
    void* GetObject(SNameID& id) override;
    bool GetSoundParam(SSoundRecord& out, SNameID& id);
    bool Is3DSoundID(SNameID& id);
    void GetSoundDist(SNameID& id, float& minDist, float& maxDist);
    int GetSourceCount() const { return m_iUsed; }
    int GetOwnedQueuedCount();

    // Master volume and device.
    void SetVolumeMng(float volume);
    void SetVolume(float volume) override { SetVolumeMng(volume); }
    float GetVolume() override { return m_fMasterVolume; }
    void SetPrimaryVolume(float volume) { CSound::SetVolume(volume); }
    void SetLimitSoundSource(int limit);
    int GetLimitSoundSource() const { return m_iLimit; }
    void DumpSoundList(const char* fileName);

    // Frame processing: the device's Commit.
    bool Commit() override { return ApplySettings(); }
    bool ApplySettings();
    void ProcessingSndSrc(int handle, bool stop);
    void ChangeParamSndSrc(int handle);
    void FreeSndSrc(int handle, bool releaseSlot);

    // Resource hooks (loader thread).
    void* MT_LoadResource(int index, std::uint32_t& size) override;
    void MT_UnloadResource(void* resource, int index) override;
    bool MT_IsPermitUnload(int index) override;
    void MT_OnLoadResource(int index) override;

    SSoundRecord* GetRecord(int index) { return static_cast<SSoundRecord*>(m_Records.GetRecord(index)); }
    bool IsSoundOff() const { return !m_bInitialised || m_fMasterVolume == 0.0f; }
    // Tests and statistics.
    bool IsValidHandle(int handle) const;
    const SSndSrc* GetSource(int handle) const { return IsValidHandle(handle) ? &m_Sources[handle] : nullptr; }
    int GetQueueCount() const { return m_Queue.GetCount(); }
    std::uint32_t GetElapsed() const { return m_uElapsed; }

private:
    // The record's volume times the master volume to its loaded container and sources.
    void PushVolume(int index, const SSoundRecord& record);
    SSndSrc* Valid(int handle);
    // Takes a free slot next-fit; 0 when the table is full.
    int TakeSlot();
    void ReleaseSlot(int handle);
    void Enqueue(int handle);
    void RemoveFromQueue(int handle);
    void ObtainObject(int handle);
    void ApplyFadeVolume(SSndSrc& s);
    void Silence(int handle, SSndSrc& s);
    bool SameID(const SNameID& a, const SNameID& b) const;
    int ResolveIndex(SNameID& id);
    void TellSilentStart(const char* id);

    bool m_bInitialised;
    float m_fMasterVolume;
    int m_iLimit;
    std::uint32_t m_uLastTick;
    std::uint32_t m_uElapsed;
    SSoundRecord m_DefaultRecord;
    CRecordTable m_Records;
    CXArray<int> m_Queue;
    std::vector<SSndSrc> m_Sources;  // 1001 slots; slot 0 is never issued
    int m_iUsed;
    int m_iCursor;
    // Guards the slots' objects and the used slots against the loader thread's unloads.
    std::recursive_mutex m_SourceLock;
    // Lists of one frame processing, kept to avoid allocating every frame.
    std::vector<int> m_2DList;
    std::vector<std::pair<int, float>> m_Candidates;
    // Sounds a silent manager was asked for since its last frame processing (only while the
    // event tap listens).
    std::vector<std::string> m_SilentStarts;
};

// The game's sound manager (created at start-up; null before and after).
extern CSoundManager* g_pSoundManager;

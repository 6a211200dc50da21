#pragma once
// CMusicMng: the game's music, one track at a time from the table "Music", with fades, a
// stack of interrupted tracks, timed silences and an automatic fade-out before the end of a
// track that does not loop. A fade thread ticks Run every 20 ms through the global pointer.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "audio/SoundMusic.h"
#include "engine/DBManager.h"
#include "platform/WinThread.h"

struct SMusicRecord {
    IMusic* pStream;
    std::int32_t iType;
    char szFilename[260];
    std::int32_t iState;  // 0 none, 1 failed, 2 paused, 3 stopped
};

struct SMusicPauseEntry {
    int iIndex = -1;  // -1 empty, -2 a silence
    std::uint32_t uPos = 0;
    bool bLoop = false;
    float fSeconds = 0.0f;
};

class CMusicMng : public CDBManager {
public:
    static constexpr int kPauseDepth = 5;

    // Tests tick Run themselves on a fake clock and pass false.
    explicit CMusicMng(bool startFadeThread = true);
    ~CMusicMng() override;
    CMusicMng(const CMusicMng&) = delete;
    CMusicMng& operator=(const CMusicMng&) = delete;

    int GetObjectSize() override { return sizeof(*this); }
    bool Init(const SNameID& table) override;
    void Done() override;
    void* GetObject(SNameID& id) override { return GetMusicObject(id); }

    virtual void SetDirectSound(IDirectSound8* sound) { m_pDirectSound = sound; }
    virtual bool PlayMusic(SNameID& id, float fadeIn, bool loop, float endFadeOut);
    virtual void StopMusic(float fadeOut);
    virtual void Pause(bool push, float fade);
    virtual bool IsPlayed(SNameID& id);
    virtual int GetCurrentMusic() { return IsEnabled() ? m_iCurrent : -1; }
    virtual void Run();
    virtual void SetVolume(float volume);
    virtual float GetVolume() { return m_fVolume; }
    virtual void SetSilence(float seconds);
    virtual bool IsSilence() { return IsEnabled() && m_fSilence != 0.0f; }
    virtual float GetSilence() { return IsEnabled() ? m_fSilence : 0.0f; }
    virtual bool IsFadingOut() { return IsEnabled() && m_pFading != nullptr; }
    virtual float GetDuration();
    virtual float GetPlayDuration();
    virtual void Enable(bool enable) { m_bEnabled = enable; }
    virtual bool IsEnabled() { return m_bEnabled && m_fVolume != 0.0f; }
    // Switched on, whatever the volume: a silent manager is still asked (and tells the event
    // tap what it would play).
    bool IsSwitchedOn() const { return m_bEnabled; }
    virtual void SetGlobalFocus(bool global) { m_bGlobalFocus = global; }

    // One tick of the fade thread: Run of the global manager; a failure is logged, never
    // passed on (it would end the program).
    static void FadeThreadStep();

    IMusic* GetMusicObject(SNameID& id);
    // Local records (kind 5: the user's own music): added or renewed by key, with a full
    // path; retiring keeps their places (indexes held by the pause stack stay valid) but
    // leaves them out of GetTracksOfKind until the key is added again. A playing one stays.
    bool AddLocalTrack(const char* key, const char* path, int kind);
    void RetireLocalTracks(int kind);
    std::vector<SNameID> GetTracksOfKind(int kind);
    SMusicRecord* GetRecord(int index) { return static_cast<SMusicRecord*>(m_Records.GetRecord(index)); }
    int GetPauseCount() const { return m_iPauseCount; }
    const SMusicPauseEntry& GetPauseEntry(int i) const { return m_Pause[i]; }
    // Milliseconds the last armed end wait lasts (never below 0).
    int GetEndWait() const { return m_iEndWait; }
    IMusic* GetCurrentStream() { return m_pCurrent; }
    IMusic* GetFadingStream() { return m_pFading; }
    float GetFadeInPosition() const { return m_fFadeInPos; }
    float GetFadeOutRemaining() const { return m_fFadeOutRemaining; }

private:
    void StopMusicLocked(float fadeOut);
    void UpdatePauseStack(IMusic* stopping);
    int ResolveIndex(SNameID& id);
    void StartStream(IMusic* stream, int index, float fadeIn);
    void ArmEndWait(float waitSeconds);
    void StopEndWait();
    void WaitEndingThread();

    bool m_bEnabled;
    SMusicRecord m_DefaultRecord;
    CRecordTable m_Records;
    float m_fVolume;
    IDirectSound8* m_pDirectSound;
    int m_iCurrent;
    IMusic* m_pCurrent;
    float m_fFadeInPos;
    float m_fFadeInLen;
    float m_fEndFadeOut;
    bool m_bLoop;
    IMusic* m_pFading;
    float m_fFadeOutRemaining;
    float m_fFadeOutLen;
    SMusicPauseEntry m_Pause[kPauseDepth];
    int m_iPauseCount;
    std::uint32_t m_uLastTick;
    float m_fSilence;
    std::thread m_FadeThread;
    std::atomic<bool> m_bStopFade;
    int m_iEndWait;
    std::thread m_EndWaitThread;
    HANDLE m_hStopWait;
    CRITICAL_SECTION m_Lock;
    bool m_bGlobalFocus;
};

extern CMusicMng* g_pMusicMng;

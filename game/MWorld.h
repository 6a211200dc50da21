#pragma once
// CMWorld: the race controller. Loads a track into the game engine, runs one race frame in a
// fixed order (stage, slow motion, environment, world, stream, object list, physics), keeps
// the race stages (start with fly-in and countdown, race with the weapons hold and
// checkpoints, finish, game over, end of replay) and the black overlay of the stage.
#include <cstdint>

class CMemoryStream;

// The game time scale (1 normally); the race frame multiplies its frame time by it.
extern float g_fGameTimeScale;

class CMWorld {
public:
    enum { kStageStart = 0, kStageRace = 1, kStageFinish = 2, kStageGameOver = 3, kStageReplayOver = 4 };

    void LoadMap(const char* trackFile);
    void DoneMap();
    void Run(float dt);
    void RunRaceStage(float dt);
    void SetRaceStage(int stage);
    void SetStageTime(float seconds) { m_fStageTime = seconds; }
    void Restart();
    void ShowLapMessage();
    void StartSlowMotion(float target, float rampIn, float hold, float rampOut, float start, float end);
    void ApplySlowMotion(float& dt);
    void PrepareRender();
    void Render();
    void UpdateListener();
    void ReplaySaveToStream(CMemoryStream& out);
    bool ReplayLoadToStream(CMemoryStream& in);
    // The overlay's alpha for a stage and its time (0: none); a live network race fades in
    // between 6 and 7 s of the start as well.
    static float OverlayAlpha(int stage, float t, bool liveNetwork);

    // How long a network start waits at the line for the server to play the race.
    static constexpr float kStartHoldLimit = 30.0f;

    std::int32_t m_iStage = kStageStart;
    float m_fStageTime = 0.0f;
    bool m_bLoaded = false;
    bool m_bWeaponsAllowed = false;
    float m_fWeaponsCountdown = 0.0f;
    bool m_bPenalty = false;
    float m_fPenaltyTime = 0.0f;
    float m_fSlowTarget = 1.0f;
    float m_fSlowElapsed = 0.0f;
    float m_fRampIn = 0.0f;
    float m_fHold = 0.0f;
    float m_fRampOut = 0.0f;
    float m_fSlowStart = 1.0f;
    float m_fSlowEnd = 1.0f;
    bool m_bFinishCamera = false;
    float m_fStartHeld = 0.0f;      // time held at the line in this start
    bool m_bStartReleased = false;  // this start has gone past the hold
};

// The application's race glue (null outside the game).
CMWorld* GetRaceWorld();
void SetRaceWorld(CMWorld* world);

#pragma once
// The race behind the menus as the game runs it: computer gliders on the menu track ("MenuMap"
// of section CONFIG), or the race world as it stands (a finished race's replay, the frozen race
// behind the pause menu), stepped, drawn and heard from inside the menus' frame loop. The
// dialog (ui/toolkit/UIDialog.cpp) times it and chooses the replay camera.
#include <cstdint>
#include <vector>

#include "engine/NameID.h"
#include "objects/GameEvents.h"
#include "platform/d3dx8/D3DXMath.h"
#include "ui/toolkit/MenuBackground.h"

class CXqApp;

// The pilots of the background race, and the configuration its player mech takes.
constexpr int kMenuGliders = 5;
constexpr int kMenuLaps = 100000;
constexpr int kMenuLives = 100000;
constexpr const char* kMenuPlayerConfig = "CFG_M1_A_ATTACKER";
constexpr const char* kDefaultMenuMap = "track02.xqp";

class CMenuBackgroundGame : public IMenuBackground {
public:
    explicit CMenuBackgroundGame(CXqApp& app) : m_App(app) {}
    ~CMenuBackgroundGame() override;

    void Start(bool frozen, bool swapSink) override;
    void Stop(bool frozen, bool swapSink) override;
    // False while the track is held for the first menu frame or its models.
    bool MenuTrackLoaded() override { return m_bMenuTrackLoaded && !m_bLoadAfterFirstFrame && !m_bWaitForModels; }
    const std::vector<SMenuCamera>& Cameras() override { return m_Cameras; }
    bool FollowedPosition(float out[3]) override;
    int RaceCameraMode() override;
    void SetRaceCameraMode(int mode) override;
    void UseReplayCamera(int index) override;
    void UpdateFollowView() override;
    void Step(float dt) override;
    bool Paused() override;
    float TimeScale() override;

    // The menu track's file: the option, at most 31 characters, the default when empty.
    static void MenuMapName(char out[32]);
    CXqApp& App() { return m_App; }

private:
    struct SCameraPost {
        D3DXMATRIX matrix;
        float fov;
        int type;
    };
    void LoadMenuTrack();
    // At start-up the first menu is shown before the menu track loads: true while the track
    // waits for that frame, and then while the models it asked for are still loading.
    bool HoldForFirstFrame();
    void AddMenuGliders();
    void ListCameras();
    // The background draws from CRandom like any race, but from a seed of its own: the game's
    // seed is the same after a menu as before it, so a race started from the menu repeats.
    void SwapRandom();
    void RestoreRandom();

    CXqApp& m_App;
    bool m_bMenuTrackLoaded = false;
    bool m_bRunning = false;
    bool m_bLoadAfterFirstFrame = false;
    int m_iPresentsAtStart = 0;  // the device's presents when the held track's dialog started
    bool m_bWaitForModels = false;
    std::vector<SMenuCamera> m_Cameras;
    std::vector<SCameraPost> m_Posts;
    float m_fCameraFOV = 0.0f;  // the replay camera's in use; 0 with none
    IGameEvents m_QuietSink;
    IGameEvents* m_pSavedSink = nullptr;
    bool m_bSinkSwapped = false;
    bool m_bOwnSeedSet = false;
    std::uint32_t m_uOwnSeed = 0;
    std::uint32_t m_uGameSeed = 0;
    bool m_bRandomSwapped = false;
};

// Installs the game's menu background (g_pMenuBackground); UninstallMenuBackground takes it down
// at shut-down, after restoring what a running one changed.
void InstallMenuBackground(CXqApp& app);
void UninstallMenuBackground();
// The menu music's generator is the race flow's sound generator; the race music decides while a
// replay runs behind the menu.
void InstallMenuMusic(CXqApp& app);
// Both go with the application they were installed for.
void UninstallMenuServices(CXqApp& app);

#pragma once
// CXqApp: the game's application object. Init brings the whole game up in a fixed order,
// Done takes it down in its own; Process runs one phase of the game per call.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/Application.h"
#include "engine/EffectRandom.h"
#include "engine/NameID.h"
#include "platform/d3dx8/D3DXMath.h"
#include "game/LegacyMenus.h"
#include "game/ScriptedWalk.h"
#include "world/GlobalSound.h"

class CUIDialog;
class CMWorld;
class CXqAppEvent;
class CRenderer;
class IRaceView;

// Why Init failed: the entry function picks the text of its "Initialization error" box by it.
constexpr int XQ_INIT_ERROR_NONE = 0;
constexpr int XQ_INIT_ERROR_GRAPHIC = 2;

// Application states (Process picks the phase by them).
constexpr int XQ_STATE_STARTUP = 0;
constexpr int XQ_STATE_RECORDS_FIRST = 1;
constexpr int XQ_STATE_MAIN_MENU = 2;
constexpr int XQ_STATE_CHAMPIONSHIP_CONTINUE = 3;
constexpr int XQ_STATE_CHAMPIONSHIP_RACE = 4;
constexpr int XQ_STATE_QUICK_RACE = 5;
constexpr int XQ_STATE_NET_RACE = 6;
constexpr int XQ_STATE_QUIT = 7;
constexpr int XQ_STATE_REPLAY = 8;
constexpr int XQ_STATE_FINISH = 9;
constexpr int XQ_STATE_FINISH_AGAIN = 10;
constexpr int XQ_STATE_FINISH_RECORD = 11;
constexpr int XQ_STATE_FINISH_NET = 12;
constexpr int XQ_STATE_NEW_PROFILE = 13;
constexpr int XQ_STATE_SELECT_PROFILE = 14;
constexpr int XQ_STATE_NET_LOBBY = 15;

// Result codes of the screens that the runners act on.
constexpr int XQ_RESULT_EXIT_PENDING = 1000;
constexpr int XQ_RESULT_QUIT = 1001;
constexpr int XQ_RESULT_CHAMPIONSHIP = 1005;
constexpr int XQ_RESULT_MAIN_MENU = 1006;
constexpr int XQ_RESULT_QUICK_RACE = 1008;
constexpr int XQ_RESULT_START = 1010;
constexpr int XQ_RESULT_BACK = 1011;
constexpr int XQ_RESULT_RESTART = 1012;
constexpr int XQ_RESULT_LEAVE_RACE = 1013;
constexpr int XQ_RESULT_NETWORK = 1014;
constexpr int XQ_RESULT_GLIDER_CHOICE = 1016;
constexpr int XQ_RESULT_NET_RACE = 1034;

// The next state for a race exit code (9 restart by the quick-race flag; others to the finish
// screens, those of a network race when it was one).
int StateForRaceExit(int code, int quickRaceFlag, bool networkRace);
// One step of the replay and finish screens' time scale: x2 or x0.5 within 0..4, with 0.25
// and 0 as neighbours.
float NextTimeScale(float scale, bool faster);
// The input step's rules: the drive of the frame (cruise holds 1, run xor always-run makes
// 2; a negative drive ends cruise), the steering state after a frame (turnLeft gets the
// glider's turn), the gamma step for F11/F12 held (F12 wins, -10..10).
float DriveFromControls(float drive, bool run, bool alwaysRun, bool& cruise);
float SteerStep(float state, float turn, float yaw, float dt, bool autoRotate, float& turnLeft);
int GammaStep(int gamma, bool f11, bool f12);
// The input step's weapons: the triggers of the control state through the glider's Fire by
// slot (centre fire aims along the body's forward axis); a mine needs a mine in the second
// launcher, which MineReady loads from the carried missiles when it is empty.
class CGliderObj;
class CMechEqp;
struct SControlState;
void FireFromControls(CGliderObj& glider, const SControlState& controls, bool centerFire);
bool MineReady(CMechEqp& eqp);
// The shield-hit indicator that a hit sets and that then decays (the equipment's).
extern float g_fShieldHitIndicator;
// The sound scheme's bits.
constexpr std::uint32_t XQ_SCHEME_ENERGY_LOW = 0x1;
constexpr std::uint32_t XQ_SCHEME_CRITICAL = 0x8;
constexpr std::uint32_t XQ_SCHEME_CORE_FIRST = 0x10;
constexpr std::uint32_t XQ_SCHEME_READY_1 = 0x1000;
constexpr std::uint32_t XQ_SCHEME_NEAR_OVERHEAT_1 = 0x4000;
constexpr std::uint32_t XQ_SCHEME_OVERHEATED_1 = 0x10000;
constexpr std::uint32_t XQ_SCHEME_NOT_AVAILABLE_1 = 0x40000;

// The music manager's kind of the user's own tracks.
constexpr int kUserMusicKind = 5;

// Cells of the loading screen's bar.
constexpr int XQ_LOADING_CELLS = 17;
class IGraphicInterface;
// Cell i of the loading bar on a screen: 20 x 40 pixels, 24 apart, centred, 20 above the
// bottom.
RECT LoadingCellRect(int i, int screenWidth, int screenHeight);

// Kinds of user folders below the user's documents folder.
constexpr int XQ_FOLDER_PROFILES = 0;
constexpr int XQ_FOLDER_REPLAYS = 1;
constexpr int XQ_FOLDER_MUSIC = 2;

// Switches of the end-to-end tests; none is set in a normal run.
struct SXqTestSwitches {
    int iQuitAfterFrames = 0;   // > 0: quit once that many frames were presented
    int iRefuseDevices = 0;     // device creations refused: 1 the configured mode, 2 the fallback too
    bool bThrowInGraphic = false;  // an exception out of the graphics start-up (the trace path)
};

class CXqApp;
class CMechConfigManager;
class CGameAccaunt;

// The profile the championship set-up names as current; null when none is.
CGameAccaunt* CurrentProfile();

// A random configuration of a class (league) for an opponent: up to 100 draws of the C
// runtime's generator, the last one staying when none matches; an empty id (and a line) when
// there is no configuration at all.
SNameID RandomConfigOfClass(CMechConfigManager* configs, int league);

// The music part of the application: the race music it wants (empty: the track's own).
struct SChampionshipTotals;
struct SChampionshipSummary;
// The championship record's 60-byte summary from the championship's totals and upgrade levels
// (the uploaded flag and the bytes after it stay as they are).
void FillChampionshipSummary(const SChampionshipTotals& totals, const std::int32_t upgrades[5],
                             SChampionshipSummary& summary);

class CXqApp_Music {
public:
    void AnalizeMusicSituation(CXqApp& app);
    SNameID m_Wanted;
    // 0 the track loaded, 1 the menus' music stopped, 2 the race's music started.
    int m_iRaceStep = 0;
};

class CXqApp : public CApplication {
public:
    CXqApp();
    ~CXqApp() override;

    bool Init(HINSTANCE hInstance, HINSTANCE hPrevInstance, char* lpCmdLine, int nCmdShow, int iReserved,
              const char* szCaption) override;
    void Done() override;
    void Process() override;
    void InvalidateResources() override;
    void ResetResources() override;
    void ApplySettings() override;
    void OnActivate(bool bActive) override;
    void OnQuit() override;

    bool InitGraphic();
    // The input device (start-up step 11) and its end (shut-down step 9).
    void InitInput();
    void DoneInput();

    int LoadAccaunts();
    void SaveAccaunt();

    // Loading screen with n of its 17 cells lit; wait screen with one full-screen image.
    void DrawLoadingScreen(int n);
    void DrawWaitScreen(const char* key, int number, const char* text, bool newBackground);

    // User folders, command line and settings.
    bool GetUserFolder(std::string& out, int kind, int specialFolder);
    bool CreateUserFolder(const char* path);
    void GetUserProgramGroupDir(std::string& out);
    void ParseCommandLine(const char* text);
    // Start-up step for a race named on the command line: the pilot's championship, or a new one.
    void StartCommandLineChampionship();
    std::string GetCurrentConfig(bool shared);
    // The profile's own copy of cfg.ini: its bindings are read when it opens, else it is
    // made from the shared file.
    void LoadUsersConfig();
    // Numbers the "*.ogg" files of the user music folder as "MUS_USER_%07d" records and
    // starts watching the folder.
    void ScanUserMusic(bool removeOld);
    // When the folder changed: rescan and watch again; a watch that cannot be re-armed is
    // logged and dropped (the game goes on without it).
    void CheckUserMusicChanges();
    // The program-group link to the user music folder.
    bool CreateMusicShortcut();
    // The sound manager on the window's device, its volume from the options (step 9).
    void InitSoundDevice();
    // The table "Sounds", the sources' limit and the music's device (step 12).
    void LoadSoundTable();
    // "Norv", "qmt" and "intro" in turn; a skip key ends the sequence.
    void PlayIntroVideos();
    // The videos that scripts queued, when the option Video is on; the queue is emptied.
    void PlayVideos();
    // Adds a script's video name to the queue; false (and a log line) when the queue already
    // holds four names or the name does not fit.
    bool QueueVideo(const char* name);
    // Start-up step 28: the race glue and the race event sink (the message host, the
    // renderer and the radar join them with the presentation); Done's step 7 destroys them.
    void CreateRaceObjects();
    void DestroyRaceObjects();
    // The cockpit (registry row), the radar and the renderer, made with the race objects.
    void CreatePresentation();
    void DestroyPresentation();
    // Points the presentation at the engine's current world.
    void UpdatePresentationWorld();
    // The radar's map image beside the loaded location file.
    void LoadRadarMap();
    // The race glue's values for the cockpit: stage, weapons' timer, pause, camera mode.
    void TellCockpitRace();
    // The race frame's radar step: the player's glider and the view radius.
    void UpdateRadar();
    // The in-race menu host's services: pause, text capture, wait screen, race view.
    void InstallBaseMenuServices();
    // The record tables' seal key from the setting [RECORDS] SealKey (hex), else the default.
    void LoadSealKeySetting();
    // Profiles and record tables find their folders through this application.
    void InstallUserFolderSources();
    // An app that goes leaves no folder source pointing at it.
    void UninstallUserFolderSources();

    void SetTestSwitches(const SXqTestSwitches& switches) { m_TestSwitches = switches; }
    // The scripted walk's switches (start-up's end) and its end (Done).
    void BeginWalk(const char* commandLine);
    void EndWalk();
    SWalkSwitches m_WalkSwitches;
    // The walk's exit code (0 quit, 3 failed) once it ended the program.
    int m_iWalkExit = 0;
    // Runs a legacy menu root (registry id) in the screen dialog's frame loop until it is done,
    // the quit flag is set or an exit is requested; its result, 0 when stopped. Over the race,
    // each frame shows the race as it stands behind the root (the pause menu), else black.
    std::int32_t RunLegacyUI(const char* id, std::intptr_t param, bool overRace = false);
    // The legacy menus in place of the main menu, the profile states, the pause menu and the
    // championship page when their switch is on (game/XqAppLegacy.cpp).
    void ReadLegacyMenuSwitches(const char* commandLine);
    void RunLegacyMainMenu();
    // True when the race ends (exit requested), false to resume.
    bool RunLegacyPauseMenu();
    // The -legacybox page once, before the first menu; true when it ran.
    bool RunLegacyBoxOnce();
    SLegacySwitches m_LegacySwitches;

    // The state machine and its menu runners.
    void RunMainMenu(int type);
    int RunSetupMenu();
    int RunNetworkMenu();
    int RunGliderMenu();
    bool RunPauseMenu();
    // Escape in a network race: true on the second press within a few seconds (the first one
    // shows the question); then LeaveNetRace ends this player's race and tells the others.
    bool AskedToLeaveNetRace();
    void LeaveNetRace();
    // Runs one dialog whose first screen is the registry id; 1000 while an exit is pending.
    // A screen that is not registered ends the program as its quit would (1001). With
    // finishAtOnce the screen is finished with 0 before the dialog runs: one frame shows it.
    // param reaches the first screen's SetParam (0: none).
    int RunDialog(const char* screenId, bool withBackground = true, bool finishAtOnce = false, std::intptr_t param = 0);
    void TogglePause();
    void PauseGame(bool pause);
    void ProcessTimeScaleKeys();
    void ChangeTimeScale(bool faster);

    // The race: build, loop, take down.
    bool PrepareGame();
    void CreateNetGliders();
    void InitMap(const char* trackFile, int flag);
    void InitMainMech(int flag);
    void CycleGame(int unused);
    // Keeps the world's start point in g_vRaceStartPoint (the race loop, before its frames).
    void RememberStartPoint();
    void CloseGame();
    void AddChampionshipRecord();
    void LoadReplay(const char* path);
    // One race frame.
    void Render(bool firstFrame);
    // The input step of a race frame and its helpers.
    void ProcessInput();
    void RunPausedPanel();
    void ProcessViewKeys();
    void ProcessDeveloperKeys();
    // Warning sounds and music.
    void AnalizeSituation();
    void ProcessingSoundScheme();
    void SelectRaceMusic();
    // The two weapons' ready bits as a resumed game sets them (no sound).
    std::uint32_t ResumeReadyBits();
    // Typed key sequences (the bindings' recogniser calls it with the sequence's place).
    void OnCheat(int index);

    // Race-frame hooks of the runners that drive the game (velkor-race): called after the
    // frame's present, before the frame clock moves.
    virtual void OnRaceFrameEnd() {}
    // The network finish screen of the frame that ends a network race (a runner without
    // screens skips it).
    virtual void ShowNetFinish();

    // The network race (game/XqAppNet.cpp): the phase of state 6, its preparation (live stream,
    // the session's players) and its end (the after-race records; the client kept for the lobby
    // and the finish screens, released on every other way out).
    void RunNetRace();
    bool StartNetRace();
    void EndNetRace();
    // Releases the session client (main thread only).
    void LeaveNetSession();

    // Fields the game adds to the shell's.
    bool m_bFreeCamera;
    // The music part of the application (wanted race music, current situation) joins here
    // with the music manager.
    char m_szVideoQueue[4][260];
    int m_iVideoCount;
    CUIDialog* m_pActiveDialog;
    CUIDialog* m_pInterruptedDialog;
    CMWorld* m_pRaceWorld;
    CXqAppEvent* m_pRaceEvents = nullptr;
    int m_iInitError;
    int m_iState;
    std::string m_sUserMusicFolder;
    HANDLE m_hMusicChange;
    bool m_bResourcesReady;

    // The wait screen's background number (0 to 12).
    int m_iWaitBackground;
    // The loading screen last presented: its lit cells, the device's present count after it
    // and when; the same cells again soon after, with nothing presented since, are not drawn.
    int m_iLoadingCellsShown = -1;
    int m_iLoadingPresents = 0;
    DWORD m_dwLoadingShownAt = 0;
    // Frames presented so far (race and menu frames).
    int m_iFramesShown;
    bool m_bRaceFramePresented = false;  // since launch: the start-up mark is written once
    // A menu frame was presented: counted, and the test switches' frame limit applied.
    void CountMenuFrame();
    // The texture requests of the race objects (the cockpit's, the renderer's) at start-up step
    // 28 wait until the first menu frame is presented, a race is prepared (or its first frame
    // drawn) or the legacy menus run: the first menu's own textures are read first.
    void ReleaseHeldTextureLoads();
    // After start-up step 22 (the texture table): the sheets every menu draws and the cursor go
    // to the texture loader, which reads them beside steps 23-28 instead of after them.
    void RequestMenuSheets();

    // The race flow's own state.
    bool m_bBackgroundRace = false;
    // The exit code CycleGame took last; -1 when the quit flag alone ended it.
    int m_iLastRaceExit = -1;
    // The race seed: CRandom's seed when PrepareGame started.
    std::uint32_t m_uRaceSeed = 0;
    // The sounds' generator (race music, the global sound's start times), seeded by the race.
    CEffectRandom m_SoundRandom;
    // The track's ambient sounds, filled from its music record at track load, run each frame.
    CGlobalSound m_GlobalSound;
    void LoadGlobalSound();
    // False: the frame skips what only draws (headless runners); the camera still updates.
    // Set before Init, start-up and shut-down skip their loading, black and wait pictures too
    // (and so never load the images they show).
    bool m_bDrawFrames = true;
    // The sound scheme and the shield value it saw last.
    std::uint32_t m_uSoundScheme = 0;
    float m_fLastShield = 1.0f;
    CXqApp_Music m_Music;
    // The input step's state.
    bool m_bCursorShown = false;
    // The in-race panel's text line has the keyboard (BaseMenuServices' text capture).
    bool m_bTextCapture = false;
    bool m_bDeveloper = false;
    bool m_bGliderSwitch = false;
    float m_fSteering = 0.0f;
    int m_iGamma = 0;
    int m_aRaceCounters[2] = {0, 0};
    // The application's 2D interface: the message log's drawing, the race's black overlay and the
    // first state's screen.
    IGraphicInterface* m_pGraphicInterface = nullptr;
    // The race renderer and the view it draws through (with the race objects).
    CRenderer* m_pRenderer = nullptr;
    IRaceView* m_pRaceView = nullptr;

protected:
    // The name text of a key of the text database; null while there is none.
    virtual const char* GetTextName(const char* key);

    // The first state's screen while the state machine is not there.
    void DrawFirstStateScreen();

private:
    void PresentBlack();
    // Runs a start-up loader thread, redrawing the loading screen every 50 ms with
    // firstCell + the loading progress lit, until it ends.
    void RunLoaderThread(DWORD (*routine)(void*), int firstCell);
    // The world's texture hooks and the software cursor's drawing.
    void InstallResourceHooks();
    SXqTestSwitches m_TestSwitches;
};

// The folder the program was started in.
extern char g_szStartFolder[260];
// The world's start point as the race loop last remembered it: the road's start line point that
// the world places its gliders from (no part of the game reads it back).
extern D3DXVECTOR3 g_vRaceStartPoint;
extern int g_iCurrentDifficulty;
// Camera options read at start-up (section CONFIG).
extern float g_fCameraFOV1, g_fCameraFOV2, g_fCameraLength, g_fCameraHeight;

// The program's own folder from its full file name: cut after the last backslash.
std::string ModuleFolder(const char* moduleFileName);
// The start-up loader of the resource tables (the resource engine's GlobalInit).
DWORD ResourceLoaderThread(void*);
// The start-up set-up of the game engine (CXqEngine::XqInit).
DWORD EngineLoaderThread(void*);
// The first state after start-up by the number of profiles loaded.
int FirstStateForProfiles(int profileCount);

class IMediaPlayer;
// Plays the three intro videos on a player; returns how many were started. A skip (1) ends
// the sequence, a lost device (2) only the video it happened in.
int PlayIntroSequence(IMediaPlayer& player);
// A queued video name as a path below the base folder, its extension made "ogg"; false
// (with a log line) for absolute names, "..", and names that lead out through links.
bool ResolveQueuedVideo(const char* name, std::string& out);

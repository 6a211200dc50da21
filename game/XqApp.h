#pragma once
// CXqApp: the game's application object. Init brings the whole game up in a fixed order,
// Done takes it down in its own; Process runs one phase of the game per call.
#include <string>
#include <utility>
#include <vector>

#include "engine/Application.h"

class CUIDialog;
class CMWorld;
class CXqAppEvent;

// Why Init failed: the entry function picks the text of its "Initialization error" box by it.
constexpr int XQ_INIT_ERROR_NONE = 0;
constexpr int XQ_INIT_ERROR_GRAPHIC = 2;

// Application states (Process picks the phase by them).
constexpr int XQ_STATE_STARTUP = 0;
constexpr int XQ_STATE_QUICK_RACE = 5;
constexpr int XQ_STATE_REPLAY = 8;
constexpr int XQ_STATE_NEW_PROFILE = 13;
constexpr int XQ_STATE_SELECT_PROFILE = 14;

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
    // The record tables' seal key from the setting [RECORDS] SealKey (hex), else the default.
    void LoadSealKeySetting();
    // Profiles and record tables find their folders through this application.
    void InstallUserFolderSources();

    void SetTestSwitches(const SXqTestSwitches& switches) { m_TestSwitches = switches; }
    // Runs a legacy menu root (registry id) in the screen dialog's frame loop until it is done,
    // the quit flag is set or an exit is requested; its result, 0 when stopped.
    std::int32_t RunLegacyUI(const char* id, std::intptr_t param);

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
    // The user music records (key, full path) for the music manager, in scan order.
    std::vector<std::pair<std::string, std::string>> m_UserMusic;
    HANDLE m_hMusicChange;
    bool m_bResourcesReady;

    // The wait screen's background number (0 to 12).
    int m_iWaitBackground;
    // Frames presented so far by the start-up stand-in of Process.
    int m_iFramesShown;
    // The 2D drawing of the first state's stand-in screen.
    IGraphicInterface* m_pGraphicInterface = nullptr;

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

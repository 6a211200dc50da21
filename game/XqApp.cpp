#include "game/XqApp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <time.h>

#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "engine/FileManager.h"
#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "world/Environment.h"
#include "world/Location.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "resources/ResourceEngine.h"
#include "engine/Seal.h"
#include "resources/SurfaceManager.h"
#include "resources/TextureLoads.h"
#include "resources/TextureManager.h"
#include "engine/RaceExitRequest.h"
#include "game/CommandLineReplay.h"
#include "game/GameAccaunt.h"
#include "game/InputConfig.h"
#include "game/MenuBackgroundGame.h"
#include "game/Records.h"
#include "resources/GraphicInterface.h"
#include "game/RegisterInterfaces.h"
#include "game/Tournament.h"
#include "game/XqEngine.h"
#include "objects/TrackManager.h"
#include "graphics/Graphic.h"
#include "platform/NoDisplay.h"
#include "platform/ShellFolders.h"
#include "platform/WinDebug.h"
#include "platform/WinFile.h"
#include "platform/WinThread.h"
#include "platform/WinTime.h"
#include "platform/dsound/DSound.h"
#include "script/ScriptManager.h"
#include "script/PilotNames.h"
#include "script/TextDB.h"
#include "ui/toolkit/UIDialog.h"
#include "presentation/Radar.h"
#include "scene/EffectRenderManager.h"
#include "ui/widgets/ModelView.h"

char g_szStartFolder[260] = "";
int g_iCurrentDifficulty = 0;
float g_fCameraFOV1 = 0.0f;
float g_fCameraFOV2 = 0.0f;
float g_fCameraLength = 0.0f;
float g_fCameraHeight = 0.0f;

std::string ModuleFolder(const char* moduleFileName) {
    std::string path = moduleFileName ? moduleFileName : "";
    size_t cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

RECT LoadingCellRect(int i, int screenWidth, int screenHeight) {
    const int x = (screenWidth - 384) / 2 + 24 * i;
    return RECT{x, screenHeight - 60, x + 20, screenHeight - 20};
}

int FirstStateForProfiles(int profileCount) {
    return profileCount > 0 ? XQ_STATE_SELECT_PROFILE : XQ_STATE_NEW_PROFILE;
}

CXqApp::CXqApp()
    : m_bFreeCamera(false),
      m_szVideoQueue{},
      m_iVideoCount(0),
      m_pActiveDialog(nullptr),
      m_pInterruptedDialog(nullptr),
      m_pRaceWorld(nullptr),
      m_iInitError(XQ_INIT_ERROR_NONE),
      m_iState(XQ_STATE_STARTUP),
      m_hMusicChange(nullptr),
      m_bResourcesReady(false),
      m_iWaitBackground(0),
      m_iFramesShown(0) {}

CXqApp::~CXqApp() {
    UninstallMenuServices(*this);
    UninstallUserFolderSources();
}

const char* CXqApp::GetTextName(const char* key) {
    ITextDB* texts = GetTextDB();
    if (!texts || !key) return nullptr;
    // The caller copies the text at once, as with every generated text.
    static CXAnsiString s_Name;
    texts->GetName(SNameID(key), s_Name);
    return s_Name.c_str();
}

namespace {

// The championship set-up's milestones run procedures of "tournament.src".
void RunTournamentProc(const char* procedure, const char* text) {
    if (IScriptManager* scripts = GetScriptManager()) scripts->RunScriptProc("tournament.src", procedure, text, true, nullptr);
}

// Start-up step 23, its first two steps: the text database, then the script manager.
bool InitScripts() {
    XTRY
        auto* texts = CreateInterfaceAs<ITextDB>(g_iSlot_ITextDB);
        if (!texts || !texts->Open()) {
            delete texts;
            return false;
        }
        SetTextDB(texts);
        // A game without its own letter groups names its pilots from the built-in ones.
        LoadPilotNameGroups(*texts);
        auto* scripts = CreateInterfaceAs<IScriptManager>(g_iSlot_IScriptManager);
        if (!scripts) return false;
        SetScriptManager(scripts);
        SetTournamentScriptRunner(RunTournamentProc);
        return scripts->Init();
    XCATCH("CXqApp::InitScripts")
}

}  // namespace

namespace {

// Opening the sound output (OpenAL's mixer) takes a while and needs nothing of the options or the
// graphics device: a thread opens it while they come up, and step 9 finds it open. It starts only
// once the window is up and the database open: SDL's video set-up forks a D-Bus helper, and a child
// forked while another thread allocates can hang in the sanitizer build's allocator; the
// database's box comes before it too. The thread's own reference goes after step 9.
class CSoundOutputAhead {
public:
    CSoundOutputAhead() {
        try {
            m_Thread = std::thread([this] {
                if (FAILED(DirectSoundCreate8(nullptr, &m_pSound, nullptr))) m_pSound = nullptr;
            });
        } catch (const std::system_error&) {
            // No thread to spare: step 9 opens the output itself.
        }
    }
    ~CSoundOutputAhead() {
        if (m_Thread.joinable()) m_Thread.join();
        if (m_pSound) m_pSound->Release();
    }
    CSoundOutputAhead(const CSoundOutputAhead&) = delete;
    CSoundOutputAhead& operator=(const CSoundOutputAhead&) = delete;

private:
    IDirectSound8* m_pSound = nullptr;
    std::thread m_Thread;
};

}  // namespace

namespace {

// VELKOR_STARTUP_PROFILE: each start-up step writes its end to debug.log, as milliseconds since
// Init began and the process's CPU milliseconds so far (wall far above CPU is waiting).
class CStartupProfile {
public:
    CStartupProfile() : m_bOn(std::getenv("VELKOR_STARTUP_PROFILE") != nullptr), m_Start(std::chrono::steady_clock::now()) {}
    void Mark(const char* step) const {
        if (!m_bOn) return;
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_Start);
        g_Log.Debug("Start-up step %s: %lld ms, CPU %lld ms", step, static_cast<long long>(wall.count()),
                    static_cast<long long>(cpu.tv_sec) * 1000 + cpu.tv_nsec / 1000000);
    }

private:
    bool m_bOn;
    std::chrono::steady_clock::time_point m_Start;
};

}  // namespace

bool CXqApp::Init(HINSTANCE hInstance, HINSTANCE hPrevInstance, char* lpCmdLine, int nCmdShow, int iReserved,
                  const char* szCaption) {
    XTRY
        const DWORD started = GetTickCount();
        const CStartupProfile profile;
        // Nothing drawn, no texture read.
        HoldTextureLoads(!m_bDrawFrames);
        // 1. The base folder: the current folder, or the program's own one when started with a
        //    command line (a file opened from elsewhere).
        GetCurrentDirectoryA(sizeof(g_szStartFolder), g_szStartFolder);
        if (lpCmdLine && *lpCmdLine) {
            char module[MAX_PATH];
            GetModuleFileNameA(nullptr, module, sizeof(module));
            std::string folder = ModuleFolder(module);
            if (!folder.empty() && folder.size() < sizeof(g_szBaseFolder)) {
                SetCurrentDirectoryA(folder.c_str());
                std::strcpy(g_szBaseFolder, folder.c_str());
            }
        }

        profile.Mark("1");
        // 2. Every component's factory.
        RegisterGameInterfaces();

        profile.Mark("2");
        // 3. The window; a missing one makes the device creation fail below.
        CApplication::Init(hInstance, hPrevInstance, lpCmdLine, nCmdShow, iReserved, szCaption);
        m_bTranslateKeys = true;
        // A game whose window could not reach a display would otherwise run on, unseen.
        if (const std::string missing = platform::MissingDisplay(); m_hWnd && !missing.empty()) {
            g_Log.Error("No display (%s): the game runs without a window", missing.c_str());
            std::fprintf(stderr, "No display (%s): the game runs without a window\n", missing.c_str());
        }

        profile.Mark("3 (window)");
        // 4. The pack-aware file manager over "Data".
        if (g_pFileManager) {
            delete g_pFileManager;
            g_pFileManager = nullptr;
        }
        g_pFileManager = CreateInterfaceAs<IFileManager>(g_iSlot_IFileManager);
        if (g_pFileManager) g_pFileManager->Mount("Data", 0);

        profile.Mark("4");
        // 5. The record database. Without it nothing of the game can load, so start-up ends
        //    here (after the database's own box) instead of going on without data.
        if (!CResourceEngine::OpenDataBase()) return false;
        std::optional<CSoundOutputAhead> soundOutput(std::in_place);

        profile.Mark("5 (database)");
        // 6. The championship set-up.
        delete GetTournament();
        SetTournament(new CTournament());
        InstallUserFolderSources();

        profile.Mark("6");
        // 7. The options.
        LoadConfig();
        LoadSealKeySetting();
        m_iGamma = g_EngineOptions.iGamma;

        profile.Mark("7 (options)");
        // 8. The Direct3D device.
        if (!InitGraphic()) {
            m_iInitError = XQ_INIT_ERROR_GRAPHIC;
            return false;
        }

        profile.Mark("8 (device)");
        // 9. The sound device (44100 Hz, 16 bits, stereo) and its volume.
        InitSoundDevice();
        soundOutput.reset();
        profile.Mark("9 (sound)");
        // 10. The music manager over the table "Music".
        {
            static SNameID s_Music("Music"), s_Config("CONFIG"), s_MusicVolume("MusicVolume");
            delete g_pMusicMng;
            auto* music = new CMusicMng();
            music->Init(s_Music);
            music->SetVolume(static_cast<float>(g_OptionsManager.GetInt(s_MusicVolume, s_Config)) * 0.01f);
        }
        profile.Mark("10 (music)");
        // 11. The input device, bound to the window; the shell's pump reads the cursor through
        //     it, re-acquires it on activation and hands it the typed characters.
        InitInput();
        profile.Mark("11 (input)");
        // 12. The sound table.
        LoadSoundTable();

        XTRY
            profile.Mark("12 (sound table)");
            // 13.
            PresentBlack();
            profile.Mark("13 (black)");
            // 14.
            m_bResourcesReady = false;
            if (!CResourceEngine::CreateManagers()) {
                m_iInitError = XQ_INIT_ERROR_GRAPHIC;
                return false;
            }
            g_AppServices.pfnInvalidateDeviceObjects = CResourceEngine::InvalidateDeviceObjects;
            g_AppServices.pfnRestoreDeviceObjects = CResourceEngine::RestoreDeviceObjects;
            InstallResourceHooks();
            profile.Mark("14 (managers)");
            // 15. The intro videos, when the option Video is on.
            if (g_EngineOptions.bVideo) PlayIntroVideos();
            // 16.
            m_bResourcesReady = true;
            // 17. Does nothing: the database object exists after the first attempt.
            CResourceEngine::OpenDataBase();
            profile.Mark("15-17");
            // 18.
            if (g_pSurfaceManager) g_pSurfaceManager->Init("Images");
            profile.Mark("18 (surfaces)");
            // 19.
            if (g_pMusicMng) {
                static SNameID s_Loading("MUS_LOADING");
                g_pMusicMng->PlayMusic(s_Loading, 1.0f, true, 0.0f);
            }
            profile.Mark("19 (loading music)");
            // 20.
            static SNameID s_Config("CONFIG"), s_FOV1("FOV1"), s_FOV2("FOV2"), s_Length("CameraLength"),
                s_Height("CameraHeight");
            g_fCameraFOV1 = static_cast<float>(g_OptionsManager.GetInt(s_FOV1, s_Config));
            g_fCameraFOV2 = static_cast<float>(g_OptionsManager.GetInt(s_FOV2, s_Config));
            g_fCameraLength = static_cast<float>(g_OptionsManager.GetInt(s_Length, s_Config));
            g_fCameraHeight = static_cast<float>(g_OptionsManager.GetInt(s_Height, s_Config));
            // 21.
            DrawLoadingScreen(4);
            profile.Mark("20-21 (loading screen)");
            // 22.
            RunLoaderThread(ResourceLoaderThread, 4);
            RequestMenuSheets();
        XCATCH("Resources")

        profile.Mark("22 (resource loader)");
        // 23. The text database and the script manager; then the force-feedback effects and
        //     the key bindings of the configuration in use.
        if (!InitScripts()) return false;
        g_InputConfig.InitFeedback();
        g_InputConfig.Load(GetCurrentConfig(false).c_str());

        profile.Mark("23 (scripts)");
        // 24.
        g_ResourceEngine.m_iProgress = 9;
        DrawLoadingScreen(g_ResourceEngine.m_iProgress);

        profile.Mark("24");
        // 25. The game engine's set-up on its loader thread (it makes the track list too).
        XTRY
            RunLoaderThread(EngineLoaderThread, 0);
        XCATCH("Engine Initialization")

        profile.Mark("25 (engine loader)");
        // 26.
        if (m_iState == XQ_STATE_STARTUP) m_iState = FirstStateForProfiles(LoadAccaunts());

        // 27.
        ParseCommandLine(lpCmdLine);

        profile.Mark("26-27 (profiles)");
        // 28.
        DrawLoadingScreen(13);
        if (m_bDrawFrames && g_pTextureManager) g_pTextureManager->HoldRequests(true);
        CreateRaceObjects();
        if (g_pTextureManager) g_pTextureManager->HoldRequests(false);
        DrawLoadingScreen(15);

        profile.Mark("28 (race objects)");
        // 29. User folders and the user's music.
        char documents[MAX_PATH];
        if (SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, TRUE)) {
            if (const char* music = GetTextName("MY_MUSIC_FOLDER")) {
                m_sUserMusicFolder = std::string(documents) + music;
                CreateUserFolder(m_sUserMusicFolder.c_str());
                ScanUserMusic(false);
                CreateMusicShortcut();
            }
        }

        // 30. A replay named on the command line: state 8; the race flow's LoadReplay takes
        //     CommandLineReplayPath() here.
        if (FindCommandLineReplay(lpCmdLine, g_szStartFolder, GetTextName("REPLAY_FILE_EXT"), CommandLineReplayPath())) {
            m_iState = XQ_STATE_REPLAY;
            LoadReplay(CommandLineReplayPath().c_str());
        }
        // 31. In state 5 the championship set-up starts its championship.
        if (m_iState == XQ_STATE_QUICK_RACE) StartCommandLineChampionship();

        profile.Mark("29-31");
        // 32.
        DrawLoadingScreen(XQ_LOADING_CELLS);

        // 33.
        g_iCurrentDifficulty = 1;
        g_Log.Debug("CXqApp::Init took %u ms", static_cast<unsigned>(GetTickCount() - started));
        // The scripted walk and its fixed clock start with the first frame loop.
        BeginWalk(lpCmdLine);
        ReadLegacyMenuSwitches(lpCmdLine);
        // The race behind the menus, unless a walk switched it off.
        InstallMenuMusic(*this);
        if (m_WalkSwitches.bMenuBackground) InstallMenuBackground(*this);
        profile.Mark("32-33 and the menus");
        // End-to-end runs wait for this line before they send input.
        g_Log.Debug("CXqApp::Init done");
        return true;
    XCATCH("CXqApp::Init")
}

void CXqApp::Done() {
    XTRY
        // 1.
        PresentBlack();
        PresentBlack();
        DrawWaitScreen("SUF_WAITING0", -1, "", false);
        EndWalk();
        // 2.
        SaveAccaunt();
        // Records kept while another program held their file: the last chance to save them.
        int lost = 0;
        if (const int kept = CRecords::SavePendingRecords(2000, &lost); kept > lost)
            g_Log.Error("CXqApp::Done %d records wait in the player's folder for their file, locked by another program",
                        kept - lost);
        if (lost) g_Log.Error("CXqApp::Done Can`t save %d records: their file stays locked by another program", lost);
        // 3-4. The radar's device objects (the message host's go with it at 7).
        if (CRadar* radar = GetRadar()) radar->InvalidateResources();
        // 5. The effect render manager's device objects; the renderer's shared buffer goes
        //    with the renderer at 7.
        if (m_pRenderer) g_EffectRenderManager.InvalidateResources();
        // 6. The location's generated meshes and the environment's sky.
        g_Location.FreeMeshPools();
        g_Environment.ReleaseSky();
        // 7. The race objects: the menu background first (it restores the race's event sink),
        //    then a network session still open (its threads end).
        UninstallMenuServices(*this);
        LeaveNetSession();
        DestroyRaceObjects();
        // 8. The game engine's world part.
        g_XqEngine.Release();
        // 9. The music manager; the sound manager is destroyed here; then the text
        //    database, the input device (its force-feedback effects first) and the script
        //    manager.
        delete g_pMusicMng;
        delete g_pSoundManager;
        if (ITextDB* texts = GetTextDB()) {
            SetTextDB(nullptr);
            texts->Close();
            delete texts;
        }
        DoneInput();
        if (IScriptManager* scripts = GetScriptManager()) {
            scripts->Done();
            SetTournamentScriptRunner(nullptr);
            SetScriptManager(nullptr);
            delete scripts;
        }
        // 10. The resource managers, then the device. The Direct3D object goes too when no
        //     device was ever made of it.
        delete m_pGraphicInterface;
        m_pGraphicInterface = nullptr;
        CResourceEngine::Release();
        CApplication::Done();
        graph.Release();
        // 11.
        if (g_pFileManager) {
            delete g_pFileManager;
            g_pFileManager = nullptr;
        }
        // 12. The championship set-up.
        delete GetTournament();
        SetTournament(nullptr);
        CResourceEngine::CloseDataBase();
        ReleaseStandardInterfaces();
        // 13.
        if (m_hMusicChange) {
            FindCloseChangeNotification(m_hMusicChange);
            m_hMusicChange = nullptr;
        }
        // Every thread of ours has been told to stop above (music, sound, loaders); the ones
        // still tearing themselves down are waited for, so none runs into the leak check at exit.
        platform::JoinEndedThreads();
        HoldTextureLoads(false);
        if (m_iFramesShown > 0) g_Log.Debug("CXqApp::Done after %d frames", m_iFramesShown);
    XCATCH("CXqApp::Done")
}

void CXqApp::InitSoundDevice() {
    XTRY
        delete g_pSoundManager;
        g_pSoundManager = new CSoundManager();
        SSoundFormat format;
        format.hWnd = m_hWnd;
        format.iRate = 44100;
        format.wChannels = 2;
        format.wBits = 16;
        // Without a device the game goes on silent: every sound operation is then a no-op.
        if (!g_pSoundManager->InitSnd(format)) g_Log.Error("CXqApp::InitSoundDevice - no sound device");
        g_pSoundManager->SetVolumeMng(g_EngineOptions.fSoundVolume);
    XCATCH("CXqApp::InitSoundDevice")
}

void CXqApp::LoadSoundTable() {
    XTRY
        if (g_pMusicMng) g_pMusicMng->SetVolume(g_EngineOptions.fMusicVolume);
        CSoundManager* sound = g_pSoundManager;
        if (!sound) return;
        sound->InitMngr("Sounds");
        sound->SetMemoryLimit(52428800);
        sound->SetLimitSoundSource(g_EngineOptions.iMaxSoundSources);
        if (sound->IsHardwareSounds() != g_EngineOptions.bHardwareSounds) {
            sound->Done();
            sound->SetHardwareSounds(g_EngineOptions.bHardwareSounds);
        }
        if (g_pMusicMng) g_pMusicMng->SetDirectSound(sound->GetDirectSound());
    XCATCH("CXqApp::LoadSoundTable")
}

void CXqApp::InitInput() {
    XTRY
        IInput* input = CreateInterfaceAs<IInput>(g_iSlot_IInput);
        if (!input) return;
        SInputInitParams params;
        params.hWnd = m_hWnd;
        params.hInstance = m_hInstance;
        if (!input->Init(params)) {
            // The game still runs without keyboard and mouse devices: the messages remain.
            delete input;
            return;
        }
        g_pInput = input;
        g_AppServices.pInput = input;
        g_AppServices.pfnUseSystemCursor = [] { return g_EngineOptions.bUseSystemCursor; };
        // The menus' modal loop reads the input through the bindings.
        g_MenuLoopServices.pfnProcessInput = [](bool update) { g_InputConfig.ProcessInput(update); };
        g_MenuLoopServices.pfnCollectCheatKeys = [] { g_InputConfig.CollectCheatKeys(); };
        // Typed key sequences act on the player's equipment and the developer flags.
        g_InputConfig.SetCheatHandler([](int index) {
            if (auto* app = dynamic_cast<CXqApp*>(g_pApp)) app->OnCheat(index);
        });
        g_MenuLoopServices.pfnProcessTimeScaleKeys = [] {
            if (auto* app = dynamic_cast<CXqApp*>(g_pApp)) app->ProcessTimeScaleKeys();
        };
        g_pfnTournamentMode = [] { return GetTournament() ? GetTournament()->m_iRaceMode : 0; };
        // Menu frames count as the race's do, so a test's frame limit ends a run in the menus.
        g_MenuLoopServices.pfnFramePresented = [] {
            if (auto* app = dynamic_cast<CXqApp*>(g_pApp)) app->CountMenuFrame();
        };
    XCATCH("CXqApp::InitInput")
}

void CXqApp::DoneInput() {
    XTRY
        g_InputConfig.DoneFeedback();
        IInput* input = g_pInput;
        g_pInput = nullptr;
        if (g_AppServices.pInput == input) g_AppServices.pInput = nullptr;
        if (input) {
            input->Release();
            delete input;
        }
    XCATCH("CXqApp::DoneInput")
}

void CXqApp::OnQuit() { RaiseRaceExit(6); }

void CXqApp::RequestMenuSheets() {
    if (!m_bDrawFrames || !g_pTextureManager) return;
    for (const char* name : {"TEX_INT_UI1", "TEX_INT_UII", "TEX_MENU_ELEMENTS"}) {
        SNameID id(name);
        g_pTextureManager->GetTexture(id);
    }
    // The first menu shows the sprite cursor (named only when it is in use).
    if (!m_Cursor.IsEmpty()) g_pTextureManager->GetTexture(m_Cursor);
}

void CXqApp::ReleaseHeldTextureLoads() {
    if (g_pTextureManager) g_pTextureManager->ReleaseHeldRequests();
}

void CXqApp::CountMenuFrame() {
    ++m_iFramesShown;
    // Start-up is timed to this line (launch to the first menu on screen).
    if (m_iFramesShown == 1) {
        g_Log.Debug("CXqApp first menu frame presented");
        ReleaseHeldTextureLoads();
    }
    const int limit = m_TestSwitches.iQuitAfterFrames;
    if (limit > 0 && m_iFramesShown >= limit && !m_iQuit) {
        m_iQuit = 1;
        OnQuit();
    }
}

void CXqApp::InvalidateResources() {
    XTRY
        CApplication::InvalidateResources();
        if (m_bResourcesReady) {
            // The effect render manager, the location, the radar and the active and
            // interrupted dialogs release their device objects here.
            if (m_pRenderer) g_EffectRenderManager.InvalidateResources();
            g_Location.InvalidateResources();
            if (CRadar* radar = GetRadar()) radar->InvalidateResources();
        }
        // The model view's shared target is a default-pool texture: made again when next used.
        ReleaseModelViewTarget();
    XCATCH("CXqApp::InvalidateResources")
}

void CXqApp::ResetResources() {
    XTRY
        RECT rect;
        if (m_hWnd && GetWindowRect(m_hWnd, &rect)) ClipCursor(&rect);
        CApplication::ResetResources();
        if (m_bResourcesReady) {
            // The effect render manager, the location, the radar and the interrupted and
            // active dialogs restore their device objects here.
            if (m_pRenderer) g_EffectRenderManager.ResetResources();
            g_Location.ResetResources();
            if (CRadar* radar = GetRadar()) radar->ResetResources();
        }
        g_FrameTimer.Resume();
        // The environment's fog is reset here, and the device wrapper's frame counter zeroed.
    XCATCH("CXqApp::ResetResources")
}

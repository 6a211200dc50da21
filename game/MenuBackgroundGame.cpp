// The game's menu background: the menu track's race, the replay cameras, the quiet event sink,
// the step, drawing and listener of each menu frame; and the menu music's generator.
#include "game/MenuBackgroundGame.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "engine/EffectRandom.h"
#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/Random.h"
#include "game/MWorld.h"
#include "game/RaceHooks.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "graphics/Graphic.h"
#include "objects/CameraObject.h"
#include "objects/Mech.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "objects/equipment/MechConfig.h"
#include "objects/track/ReplayCamera.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/Cockpit.h"
#include "presentation/Renderer.h"
#include "resources/ModelManager.h"
#include "scene/RenderCamera.h"
#include "scene/ViewUtils.h"
#include "script/PilotNames.h"
#include "ui/toolkit/UIDialog.h"

namespace {

constexpr const char* kReplayCameraCategory = "ReplayCamera";
constexpr const char* kFinishCamera = "CAMERA_FINISH";

CMenuBackgroundGame* s_pInstalled = nullptr;

CWorld* World() { return g_XqEngine.m_pWorld; }

ICameraObject* RaceCamera() {
    CWorld* world = World();
    return world ? dynamic_cast<ICameraObject*>(world->GetCamera()) : nullptr;
}

// The first configuration whose glider is the key; empty when none names it.
SNameID ConfigOfGlider(const SNameID& glider) {
    CMechConfigManager* configs = g_XqEngine.m_pConfigs;
    const int count = configs ? configs->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        const SMechEqp* record = configs->GetConfigByIndex(i);
        if (record && std::strcmp(record->ids[SMechEqp::kGlider].GetText(), glider.GetText()) == 0)
            return configs->GetItem(i).id;
    }
    return SNameID();
}

void EnableCockpitMessages(bool on) {
    if (ICockpit* cockpit = GetCockpit()) cockpit->EnableMessages(on);
}

}  // namespace

CMenuBackgroundGame::~CMenuBackgroundGame() {
    // A dialog still running at shut-down: what its start changed goes back.
    try {
        if (m_bRunning) Stop(false, m_bSinkSwapped);
    } catch (...) {
        g_Log.Error("CMenuBackgroundGame::~CMenuBackgroundGame the running background could not be stopped");
    }
}

void CMenuBackgroundGame::MenuMapName(char out[32]) {
    const char* option = g_OptionsManager.GetString("MenuMap", "CONFIG");
    std::snprintf(out, 32, "%s", option && *option ? option : kDefaultMenuMap);
}

void CMenuBackgroundGame::SwapRandom() {
    CRandom* random = GetRandom();
    if (!random || m_bRandomSwapped) return;
    m_uGameSeed = random->GetSeed();
    if (!m_bOwnSeedSet) {
        m_uOwnSeed = m_uGameSeed;
        m_bOwnSeedSet = true;
    }
    random->SetSeed(m_uOwnSeed);
    m_bRandomSwapped = true;
}

void CMenuBackgroundGame::RestoreRandom() {
    CRandom* random = GetRandom();
    if (!random || !m_bRandomSwapped) return;
    m_uOwnSeed = random->GetSeed();
    random->SetSeed(m_uGameSeed);
    m_bRandomSwapped = false;
}

void CMenuBackgroundGame::Start(bool frozen, bool swapSink) {
    XTRY
    // The pause menu shows the race as it stands: nothing of it changes.
    if (frozen) return;
    EnableCockpitMessages(false);
    SwapRandom();
    m_bRunning = true;
    CMWorld* race = m_App.m_pRaceWorld;
    m_bLoadAfterFirstFrame = false;
    // A drawn start-up shows its first menu at once; the track follows it (HoldForFirstFrame).
    if (race && !race->m_bLoaded) {
        if (m_App.m_bDrawFrames && m_App.m_iFramesShown == 0 && graph.GetDevice()) {
            m_bLoadAfterFirstFrame = true;
            m_iPresentsAtStart = platform::d3d8::GetDeviceStats(graph.GetDevice()).iPresents;
        } else {
            LoadMenuTrack();
        }
    }
    m_fCameraFOV = 0.0f;
    ListCameras();
    if (swapSink && !m_bSinkSwapped) {
        m_pSavedSink = g_XqEngine.m_pEvents;
        g_XqEngine.m_pEvents = &m_QuietSink;
        g_XqEngine.PublishLinks();
        m_bSinkSwapped = true;
    }
    XCATCH("CMenuBackgroundGame::Start")
}

void CMenuBackgroundGame::Stop(bool frozen, bool) {
    XTRY
    if (frozen || !m_bRunning) return;
    m_bRunning = false;
    EnableCockpitMessages(true);
    if (m_bSinkSwapped) {
        // Only the sink this background put in goes: one replaced meanwhile stays.
        if (g_XqEngine.m_pEvents == &m_QuietSink) {
            g_XqEngine.m_pEvents = m_pSavedSink;
            g_XqEngine.PublishLinks();
        }
        m_pSavedSink = nullptr;
        m_bSinkSwapped = false;
    }
    RestoreRandom();
    XCATCH("CMenuBackgroundGame::Stop")
}

void CMenuBackgroundGame::LoadMenuTrack() {
    XTRY
    CMWorld* race = m_App.m_pRaceWorld;
    if (!race) return;
    m_bMenuTrackLoaded = true;
    char track[32];
    MenuMapName(track);
    if (INetStream* stream = g_XqEngine.m_pStream) stream->SetMode(kNetOff);
    race->LoadMap(track);
    CWorld* world = World();
    if (!world) return;
    world->NewPlayer(SNameID(kMenuPlayerConfig));
    world->SetDefaultState();
    m_App.UpdatePresentationWorld();
    world->m_iLapCount = kMenuLaps;
    IRaceHooks& hooks = GetRaceHooks();
    hooks.SetCameraMode(1);
    hooks.SetCameraMode(4);
    g_FrameTimer.Reset();
    AddMenuGliders();
    world->Start();
    race->SetRaceStage(CMWorld::kStageStart);
    hooks.SetCameraMode(3);
    race->SetRaceStage(CMWorld::kStageRace);
    // Straight into the race: the mechs start with the next step, as after the countdown.
    world->m_fWorldTime = 0.0f;
    world->m_fCountdown = 1e-10f;
    for (CMech* mech : world->GetMechs()) mech->lives = kMenuLives;
    // The player's mech races too, driven by the computer, and the camera follows it; without
    // a glider of its own (its configuration missing) the camera follows the first pilot.
    ICameraObject* camera = RaceCamera();
    IGliderObj* player = world->GetPlayerGlider();
    if (player) {
        if (CMech* mech = world->GetPlayerMech())
            if (IUnitAI* driver = mech->GetDriver()) driver->On();
    } else if (camera) {
        for (CMech* mech : world->GetMechs())
            if (mech->Object()) {
                camera->SetTarget(mech->Object());
                break;
            }
    }
    XCATCH("CMenuBackgroundGame::LoadMenuTrack")
}

void CMenuBackgroundGame::AddMenuGliders() {
    XTRY
    CWorld* world = World();
    CObjectManager* gliders = g_XqEngine.GetCategoryManager("Gliders");
    const int count = gliders ? gliders->GetCount() : 0;
    if (!world || count <= 0) {
        g_Log.Error("CMenuBackgroundGame::AddMenuGliders no glider table: the menu race has no pilots");
        return;
    }
    // A table of fewer than five kinds starts over from its first.
    int start = 1;
    for (int i = 0; i < kMenuGliders; ++i) {
        const SNameID glider = gliders->GetItem(i % count).id;
        // The world takes a configuration: the first one built on that glider.
        const SNameID config = ConfigOfGlider(glider);
        if (config.IsEmpty()) {
            g_Log.Error("CMenuBackgroundGame::AddMenuGliders no configuration uses the glider '%s'", glider.GetText());
            continue;
        }
        char pilot[32] = {};
        GenerateRandomName(nullptr, pilot, 0);
        if (CMech* mech = world->AddGlider(config, MakeNameID(pilot), start, 0, -1)) {
            ++start;
            if (IGliderObj* object = mech->Object()) {
                object->InitPhysObject();
                if (IUnitAI* driver = mech->GetDriver()) driver->On();
            }
        }
    }
    XCATCH("CMenuBackgroundGame::AddMenuGliders")
}

void CMenuBackgroundGame::ListCameras() {
    XTRY
    m_Cameras.clear();
    m_Posts.clear();
    CWorld* world = World();
    IObjectList* list = world ? world->GetObjectList() : nullptr;
    if (!list) return;
    SObjectListResult found;
    list->GetObjectList(&found, SNameID(kReplayCameraCategory));
    for (int i = 0; i < found.iCount; ++i) {
        CGameObj* object = found.pObjects[i];
        if (!object || std::strcmp(object->nameId.GetText(), kFinishCamera) == 0) continue;
        const auto* record = static_cast<const SReplayCameraRecord*>(object->record);
        const D3DXMATRIX& m = object->transform.matrix;
        SMenuCamera camera;
        const D3DXVECTOR3& p = object->GetPosition();
        camera.position[0] = p.x, camera.position[1] = p.y, camera.position[2] = p.z;
        // The direction axis: the third column, where the race camera keeps its forward.
        camera.axis[0] = m._13, camera.axis[1] = m._23, camera.axis[2] = m._33;
        camera.type = record ? record->Type : 0;
        m_Cameras.push_back(camera);
        m_Posts.push_back(SCameraPost{m, record ? record->FOV : 0.0f, camera.type});
    }
    delete[] found.pObjects;
    XCATCH("CMenuBackgroundGame::ListCameras")
}

bool CMenuBackgroundGame::FollowedPosition(float out[3]) {
    ICameraObject* camera = RaceCamera();
    CGameObj* target = camera ? camera->GetTarget() : nullptr;
    if (!target) return false;
    const D3DXVECTOR3& p = target->GetPosition();
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
    return true;
}

int CMenuBackgroundGame::RaceCameraMode() { return GetRaceHooks().GetCameraMode(); }

void CMenuBackgroundGame::SetRaceCameraMode(int mode) {
    m_fCameraFOV = 0.0f;
    GetRaceHooks().SetCameraMode(mode);
}

void CMenuBackgroundGame::UseReplayCamera(int index) {
    XTRY
    if (index < 0 || index >= static_cast<int>(m_Posts.size())) return;
    const SCameraPost& post = m_Posts[static_cast<size_t>(index)];
    IRaceHooks& hooks = GetRaceHooks();
    hooks.AssignCameraTransform(post.matrix);
    hooks.SetCameraMode(post.type == 1 ? 2 : 3);
    m_fCameraFOV = post.fov;
    XCATCH("CMenuBackgroundGame::UseReplayCamera")
}

void CMenuBackgroundGame::UpdateFollowView() {
    if (m_App.m_pRenderer && m_App.m_bDrawFrames) m_App.m_pRenderer->UpdateFOV(g_FrameTimer.GetFrameTime());
}

bool CMenuBackgroundGame::Paused() { return m_App.m_bPaused; }

float CMenuBackgroundGame::TimeScale() { return g_fGameTimeScale; }

bool CMenuBackgroundGame::HoldForFirstFrame() {
    if (m_bLoadAfterFirstFrame) {
        IDirect3DDevice8* device = graph.GetDevice();
        if (device && platform::d3d8::GetDeviceStats(device).iPresents == m_iPresentsAtStart) return true;
        m_bLoadAfterFirstFrame = false;
        CMWorld* race = m_App.m_pRaceWorld;
        if (!race || race->m_bLoaded) return false;
        LoadMenuTrack();
        ListCameras();
        m_bWaitForModels = true;
        // A walk on the fixed clock repeats itself: its race starts in the frame after the load.
        if (m_App.m_WalkSwitches.fFrameTime > 0.0 && g_pModelManager) g_pModelManager->WaitLoad();
    }
    if (!m_bWaitForModels) return false;
    // The model loader works on while the menus draw; the race's first step waits for every
    // model it asked for, as a race's first frame does.
    if (g_pModelManager)
        for (int i = 0, n = g_pModelManager->GetSlotCount(); i < n; ++i)
            if (g_pModelManager->GetStateResource(i) == CMTResourceManager::STATE_QUEUED) return true;
    m_bWaitForModels = false;
    // The long frames of the load are no step of the race.
    g_FrameTimer.Reset();
    return true;
}

void CMenuBackgroundGame::Step(float dt) {
    XTRY
    if (HoldForFirstFrame()) return;
    CMWorld* race = m_App.m_pRaceWorld;
    CWorld* world = World();
    if (!race || !world || !race->m_bLoaded) return;
    race->Run(dt);
    const bool draw = m_App.m_bDrawFrames && graph.GetDevice() && m_App.m_pRenderer;
    if (draw) {
        const int mode = GetRaceHooks().GetCameraMode();
        if (!IsGliderCameraMode(mode)) {
            // A replay camera's own field of view; the race's fixed one for the other views.
            const float fov = m_fCameraFOV > 0.0f ? m_fCameraFOV : g_fCameraFOV1;
            const float width = graph.m_iScreenWidth > 0 ? static_cast<float>(graph.m_iScreenWidth) : 1024.0f;
            const float height = graph.m_iScreenHeight > 0 ? static_cast<float>(graph.m_iScreenHeight) : 768.0f;
            SetViewProjection(g_RenderCamera, 14000.0f, fov, fov * height / width);
        }
        race->PrepareRender();
        // The scene without the head-up display: the menu stands over it.
        CRenderer* renderer = m_App.m_pRenderer;
        renderer->SetCockpit(nullptr);
        renderer->Render();
        renderer->SetCockpit(GetCockpit());
    } else if (ICameraObject* camera = RaceCamera()) {
        camera->Update();
    }
    race->UpdateListener();
    if (g_MenuLoopServices.pfnProcessTimeScaleKeys) g_MenuLoopServices.pfnProcessTimeScaleKeys();
    XCATCH("CMenuBackgroundGame::Step")
}

void InstallMenuBackground(CXqApp& app) {
    UninstallMenuBackground();
    s_pInstalled = new CMenuBackgroundGame(app);
    g_pMenuBackground = s_pInstalled;
}

void UninstallMenuBackground() {
    if (g_pMenuBackground == s_pInstalled) g_pMenuBackground = nullptr;
    delete s_pInstalled;
    s_pInstalled = nullptr;
}

namespace {
CXqApp* s_pMusicApp = nullptr;
}  // namespace

void InstallMenuMusic(CXqApp& app) {
    s_pMusicApp = &app;
    // The dialog steps the seed with the sound generator's own formula; the generator is its
    // seed alone, so the dialog may step it in place.
    static_assert(std::is_standard_layout_v<CEffectRandom> && sizeof(CEffectRandom) == sizeof(std::int32_t));
    g_MenuLoopServices.pfnSoundSeed = [] {
        return s_pMusicApp ? reinterpret_cast<std::int32_t*>(&s_pMusicApp->m_SoundRandom) : nullptr;
    };
    g_MenuLoopServices.pfnReplayMusic = [] {
        if (!s_pMusicApp || CWorld::StreamMode() != kNetReplay) return false;
        s_pMusicApp->m_Music.AnalizeMusicSituation(*s_pMusicApp);
        return true;
    };
}

void UninstallMenuServices(CXqApp& app) {
    if (s_pInstalled && &s_pInstalled->App() == &app) UninstallMenuBackground();
    if (s_pMusicApp != &app) return;
    s_pMusicApp = nullptr;
    g_MenuLoopServices.pfnSoundSeed = nullptr;
    g_MenuLoopServices.pfnReplayMusic = nullptr;
}

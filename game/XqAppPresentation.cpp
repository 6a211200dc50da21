// The race's presentation as the race flow holds it: the cockpit, the radar and the renderer
// made with the race objects, the map image at track load, the values the race glue tells the
// cockpit each frame and the radar's step of the race frame.
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "game/MWorld.h"
#include "game/RaceHooks.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "graphics/Graphic.h"
#include "objects/Glider.h"
#include "objects/World.h"
#include "presentation/Cockpit.h"
#include "presentation/Radar.h"
#include "presentation/RadarMapFile.h"
#include "presentation/RaceView.h"
#include "presentation/Renderer.h"
#include "scene/EffectRenderManager.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "scene/LightWare.h"
#include "ui/toolkit/BaseMenu.h"
#include "world/Environment.h"
#include "world/Location.h"

namespace {

// The world race view with the race flow's camera mode and the engine's current world (a
// replay's load makes the world anew).
class CGameRaceView : public CWorldRaceView {
public:
    CGameRaceView() : CWorldRaceView(nullptr) {}
    int GetCameraMode() override { return GetRaceHooks().GetCameraMode(); }
};

CCockpit* RaceCockpit() { return dynamic_cast<CCockpit*>(GetCockpit()); }

}  // namespace

void CXqApp::CreatePresentation() {
    XTRY
        DestroyPresentation();
        SNameID id("IGUID_ICockpit");
        const int slot = ResolveInterfaceSlot(id);
        IInterface* made = slot >= 0 ? CreateInterface(slot) : nullptr;
        auto* cockpit = dynamic_cast<ICockpit*>(made);
        if (!cockpit) {
            delete made;
            g_Log.Error("CXqApp::CreatePresentation no cockpit: the race shows no head-up display");
        }
        SetCockpit(cockpit);
        auto* radar = new CRadar();
        SetRadar(radar);
        radar->Init();
        if (cockpit) cockpit->Init(0);
        if (CCockpit* c = RaceCockpit()) c->SetRadar(radar);
        m_pRaceView = new CGameRaceView();
        m_pRenderer = new CRenderer();
        m_pRenderer->SetRaceView(m_pRaceView);
        m_pRenderer->SetEffectManager(&g_EffectRenderManager);
        m_pRenderer->SetCockpit(cockpit);
        if (graph.GetDevice()) m_pRenderer->Init();
        UpdatePresentationWorld();
    XCATCH("CXqApp::CreatePresentation")
}

void CXqApp::DestroyPresentation() {
    XTRY
        delete m_pRenderer;
        m_pRenderer = nullptr;
        delete m_pRaceView;
        m_pRaceView = nullptr;
        ICockpit* cockpit = GetCockpit();
        SetCockpit(nullptr);
        delete cockpit;
        CRadar* radar = GetRadar();
        SetRadar(nullptr);
        delete radar;
    XCATCH("CXqApp::DestroyPresentation")
}

void CXqApp::UpdatePresentationWorld() {
    CWorld* world = g_XqEngine.m_pWorld;
    if (auto* view = dynamic_cast<CWorldRaceView*>(m_pRaceView)) view->SetWorld(world);
    if (CCockpit* cockpit = RaceCockpit()) cockpit->SetWorld(world);
    if (CRadar* radar = GetRadar()) radar->SetWorld(world);
}

void CXqApp::LoadRadarMap() {
    XTRY
        CRadar* radar = GetRadar();
        if (!radar) return;
        // The map image sits beside the location file, its last letter 'm'.
        char path[MAX_PATH] = {};
        const std::string& location = g_XqEngine.m_sLocationFile;
        if (!location.empty()) CRadarMapFile::MapPathFor(location.c_str(), path, MAX_PATH);
        radar->LoadMap(path);
    XCATCH("CXqApp::LoadRadarMap")
}

void CXqApp::TellCockpitRace() {
    CCockpit* cockpit = RaceCockpit();
    if (!cockpit) return;
    if (m_pRaceWorld) {
        cockpit->race.stage = m_pRaceWorld->m_iStage;
        cockpit->race.weaponsAllowed = m_pRaceWorld->m_bWeaponsAllowed;
        cockpit->race.weaponsIn = m_pRaceWorld->m_fWeaponsCountdown;
    }
    cockpit->race.paused = m_bPaused;
    cockpit->race.cameraMode = GetRaceHooks().GetCameraMode();
}

void CXqApp::UpdateRadar() {
    XTRY
        CRadar* radar = GetRadar();
        CWorld* world = g_XqEngine.m_pWorld;
        IGliderObj* player = world ? world->GetPlayerGlider() : nullptr;
        if (!radar || !player) return;
        // Large locations show a wider window.
        const float radius = g_Location.GetWidth() > 512 ? 1920.0f : 750.0f;
        radar->Update(true, player->GetPosition(), radius);
    XCATCH("CXqApp::UpdateRadar")
}

void CXqApp::InstallBaseMenuServices() {
    SBaseMenuServices& host = BaseMenuServices();
    host.pauseGame = [this](bool pause) { PauseGame(pause); };
    host.textCapture = [this](bool on) { m_bTextCapture = on; };
    host.drawWaitScreen = [this] { DrawWaitScreen("SUF_WAITING0", -1, "", false); };
    // The race behind the in-race menu: prepared always, drawn inside the menu's scene.
    host.renderRaceView = [this](bool draw) {
        if (m_pRaceWorld) m_pRaceWorld->PrepareRender();
        if (draw && m_pRenderer && graph.GetDevice()) m_pRenderer->Render();
    };
    host.setFog = [] { g_Environment.SetFog(true); };
    host.disableLights = [] {
        g_LightWare.DisableLights();
        g_LightWare.ClearLights();
    };
    host.waitForTextures = [] {
        if (g_pTextureManager) g_pTextureManager->WaitLoad();
    };
    host.waitForModels = [] {
        if (g_pModelManager) g_pModelManager->WaitLoad();
    };
}

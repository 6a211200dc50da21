#include "ui/toolkit/UIDialog.h"

#include <cstring>
#include <memory>

#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "engine/Application.h"
#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/RaceExitRequest.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "resources/ModelManager.h"
#include "graphics/Graphic.h"
#include "resources/GraphicInterface.h"
#include "platform/KeyMap.h"
#include "platform/WinWindow.h"
#include "scene/LightWare.h"
#include "ui/toolkit/MenuBackground.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/toolkit/UI.h"
#include "world/Environment.h"

SMenuLoopServices g_MenuLoopServices;
int (*g_pfnTournamentMode)() = nullptr;

namespace {

constexpr int kKeyEscape = 1;
constexpr int kKeyF10 = 68;

IInput* AppInput() { return g_pInput; }

// Creates a screen by registry slot and gives it the dialog's interface and the input.
IUI* MakeScreen(int slot, IGraphicInterface* graphic) {
    IInterface* made = CreateInterface(slot);
    auto* screen = dynamic_cast<IUI*>(made);
    if (!screen) {
        delete made;
        return nullptr;
    }
    screen->Init(graphic, AppInput());
    return screen;
}

}  // namespace

CBaseMenuUI::CBaseMenuUI()
    : m_iResult(0), m_bShowCursor(1), m_bWithBackground(0), m_bRestart(0), m_pGraphic(nullptr), m_iStackCount(0),
      m_Stack{nullptr, nullptr, nullptr}, m_bDone(0), m_pScreen(nullptr), m_pWorld(nullptr), m_bSwapEventSink(1),
      m_bFrozen(0), m_iCurrentCamera(-1), m_pSavedEventSink(nullptr), m_fCameraTime(0) {}

CBaseMenuUI::~CBaseMenuUI() {
    StopBackground();
    for (int i = 0; i < m_iStackCount && i < 3; ++i) delete m_Stack[i];
    delete m_pScreen;
    delete m_pGraphic;
}

void CBaseMenuUI::SetParam(std::intptr_t value) {
    if (m_pScreen) m_pScreen->SetParam(value);
}

namespace {
bool SystemCursor() { return g_AppServices.pfnUseSystemCursor && g_AppServices.pfnUseSystemCursor(); }
}  // namespace

void CBaseMenuUI::PreProcess() {
    XTRY
    // The cursor shows while the menu runs: the system's, or the application's sprite.
    if (m_bShowCursor && g_pCurrentApp && !m_bCursorShown) {
        m_bCursorShown = 1;
        if (SystemCursor()) ShowCursor(TRUE);
        else g_pCurrentApp->m_bSoftCursor = true;
    }
    if (m_pGraphic) m_pGraphic->Init();
    XCATCH("CBaseMenuUI::PreProcess")
}

void CBaseMenuUI::PostProcess(bool) {
    XTRY
    if (m_bCursorShown && g_pCurrentApp) {
        m_bCursorShown = 0;
        if (SystemCursor()) ShowCursor(FALSE);
        else g_pCurrentApp->m_bSoftCursor = false;
    }
    if (m_pGraphic) m_pGraphic->Release();
    ProcessMusic(2);
    XCATCH("CBaseMenuUI::PostProcess")
}

void CBaseMenuUI::Init() {
    XTRY
    if (!m_bWithBackground || !g_pMenuBackground || m_bBackgroundStarted) return;
    g_pMenuBackground->Start(m_bFrozen != 0, m_bSwapEventSink != 0);
    m_bBackgroundStarted = true;
    m_iCurrentCamera = -1;
    m_fCameraTime = 0;
    XCATCH("CBaseMenuUI::Init")
}

void CBaseMenuUI::StopBackground() {
    if (!m_bBackgroundStarted || !g_pMenuBackground) return;
    m_bBackgroundStarted = false;
    g_pMenuBackground->Stop(m_bFrozen != 0, m_bSwapEventSink != 0);
}

void CBaseMenuUI::Cycle() {
    XTRY
    if (!m_bBackgroundStarted || !g_pMenuBackground) return;
    IMenuBackground* bg = g_pMenuBackground;
    const float dt = g_FrameTimer.GetFrameTime();
    // The camera's time counts from the race's start: a track still loading holds it.
    m_fCameraTime = bg->MenuTrackLoaded() ? m_fCameraTime + dt : 0.0f;
    float at[3];
    if (!m_bFrozen && m_fCameraTime > 2.0f && bg->MenuTrackLoaded() && bg->FollowedPosition(at)) {
        float dist2 = 0;
        const int best = NearestMenuCamera(bg->Cameras(), at, &dist2);
        if (best != m_iCurrentCamera) {
            if (best >= 0 && dist2 < 360000.0f) {  // within 600 units
                m_iCurrentCamera = best;
                m_fCameraTime = 0;
                bg->UseReplayCamera(best);
            } else if (bg->RaceCameraMode() != 1) {
                bg->SetRaceCameraMode(1);
                m_fCameraTime = 0;
                m_iCurrentCamera = -1;
            }
        }
    }
    const int mode = bg->RaceCameraMode();
    if (mode == 0 || mode == 1 || mode == 6) bg->UpdateFollowView();
    // The frozen race behind the pause menu and a paused game never move.
    bg->Step(m_bFrozen || bg->Paused() ? 0.0f : dt * bg->TimeScale());
    XCATCH("CBaseMenuUI::Cycle")
}

void CBaseMenuUI::Done() {
    StopBackground();
    delete m_pScreen;
    m_pScreen = nullptr;
    delete m_pGraphic;
    m_pGraphic = nullptr;
}

void CBaseMenuUI::CreateScreen(int slot, bool withBackground, IGraphicInterface* graphic) {
    XTRY
    m_bWithBackground = withBackground ? 1 : 0;
    delete m_pScreen;
    m_pScreen = nullptr;
    delete m_pGraphic;
    m_pGraphic = graphic;
    if (!m_pGraphic) {
        SNameID id("IGUID_IGraphicInterface");
        m_pGraphic = CreateInterfaceAs<IGraphicInterface>(ResolveInterfaceSlot(id));
    }
    if (!m_pGraphic) m_pGraphic = new CXqGraphicInterface();  // registry not filled (tools)
    m_pScreen = MakeScreen(slot, m_pGraphic);
    // Scripted walks and end-to-end runs follow the screens by these lines.
    if (m_pScreen) g_Log.Debug("Screen %s", m_pScreen->GetGUID().GetText());
    XCATCH("CBaseMenuUI::CreateScreen")
}

void CBaseMenuUI::BeginRound(std::intptr_t param) {
    XTRY
    m_bRestart = 0;
    ClearRaceExit();
    m_iResult = 0;
    m_iFrame = 0;
    // The scene lights left on by the race go out; their lamps register again next frame.
    g_LightWare.DisableLights();
    g_LightWare.ClearLights();
    const double t0 = g_FrameTimer.GetTime();
    // The menu background starts in Init, runs in Cycle and stops with the dialog.
    Init();
    Render();
    // The first picture shows the screen's images: the textures its first render asked for are
    // waited for even when that render was quick (at start-up it is, the race behind coming later).
    if (g_pTextureManager) g_pTextureManager->WaitLoad();
    Render();
    if (g_FrameTimer.GetTime() - t0 > 0.25 && g_pModelManager) g_pModelManager->WaitLoad();
    ResetTimer();
    if (param != 0) SetParam(param);
    g_FrameTimer.Reset();
    XCATCH("CBaseMenuUI::DoModal Init")
}

void CBaseMenuUI::Frame() {
    XTRY
    if (g_pCurrentApp && graph.GetDevice() && g_pCurrentApp->CheckDevice(nullptr)) return;
    Render();
    if (graph.GetDevice()) graph.Present();
    graph.NextFrame();
    if (g_MenuLoopServices.pfnFramePresented) g_MenuLoopServices.pfnFramePresented();
    ProcessMessages();
    if (m_iFrame == 0) ProcessMusic(0);
    // 4e.
    if (g_pSoundManager) g_pSoundManager->Commit();
    ++m_iFrame;
    XCATCH("CBaseMenuUI::DoModal Cycle")
}

std::int32_t CBaseMenuUI::DoModal(std::intptr_t param, int loop, int) {
    XTRY
    PreProcess();
    do {
        BeginRound(param);
        while (!m_bDone && !GetRaceExitRequest().bRequested) {
            Frame();
            if (!loop) break;
        }
    } while (m_bRestart && loop);
    XTRY
    PostProcess(true);
    XCATCH("CBaseMenuUI::DoModal PostProcess")
    return m_iResult;
    XCATCH("CBaseMenuUI::DoModal")
}

void CBaseMenuUI::Render() {
    XTRY
    g_ResourceEngine.AddTime(g_FrameTimer.GetFrameTime());
    const bool device = graph.GetDevice() != nullptr;
    if (device) {
        graph.BeginScene();
        graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0);
    }
    // The environment's fog for the frame, set again after the background, which may change it.
    g_Environment.SetFog(true);
    Cycle();
    g_Environment.SetFog(true);
    // The screen stands in front of the scene: unfogged. Its quads carry a tiny rhw, which table
    // fog reads as far away, so a race's fog left on blacked out the menus' pictures.
    g_Environment.SetFog(false);
    if (m_pScreen) m_pScreen->Render();
    if (g_pCurrentApp) g_pCurrentApp->RenderCursor();
    if (device) graph.EndScene();
    g_ResourceEngine.BeginFrame();
    g_FrameTimer.Update();
    // The application's frame time is the frame timer's (read through g_FrameTimer).
    XCATCH("CBaseMenu::Render")
}

void CBaseMenuUI::ProcessMessages() {
    XTRY
    if (g_MenuLoopServices.pfnProcessInput) g_MenuLoopServices.pfnProcessInput(true);
    else if (g_pInput) g_pInput->Update();
    if (g_MenuLoopServices.pfnCollectCheatKeys) g_MenuLoopServices.pfnCollectCheatKeys();
    if (g_pCurrentApp) g_pCurrentApp->ProcessMessages(false);
    XCATCH("CBaseMenu::ProcessMessages")
}

// ---------------------------------------------------------------------------- CUIDialog

CUIDialog::CUIDialog() : m_iSpare(0), m_fOpenTime(5.0f), m_bClosing(0) {}

SNameID CUIDialog::ScreenForCode(std::int32_t code) {
    static const char* const kScreens[] = {
        nullptr,  // 1015: by the set-up's mode
        "IGUID_CGliderSelectScreenUI", "IGUID_CFinishScreenSingleUI", "IGUID_CGameMenuScreenUI",
        "IGUID_CNewPlayerScreenUI", "IGUID_CPlayerSelectScreenUI", "IGUID_CDialogScreenUI",
        "IGUID_CSelectModScreenUI", "IGUID_CRecordScreenUI", "IGUID_COptionScreenUI", "IGUID_CNetScreenUI",
        "IGUID_CAutorsScreenUI", "IGUID_CReplayShowScreenUI",
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 1028-1034 end the dialog
        "IGUID_CNetPlayerListScreenUI", "IGUID_CGliderSelectScreenNetUI", "IGUID_CRoadSelectScreenNetUI"};
    if (code == 1015) {
        const int mode = g_pfnTournamentMode ? g_pfnTournamentMode() : 0;
        return SNameID(mode == 0 ? "IGUID_CRoadSelectScreenChampUI" : "IGUID_CRoadSelectScreenQuickUI");
    }
    if (code < 1015 || code > 1037) return SNameID();
    const char* id = kScreens[code - 1015];
    return id ? SNameID(id) : SNameID();
}

void CUIDialog::ProcessMessages() {
    XTRY
    // 1.
    if (m_pScreen && !m_bClosing) m_pScreen->ProcessMessages();
    // 2.
    CBaseMenuUI::ProcessMessages();
    ProcessMusic(1);
    if (!m_pScreen) {
        // A slot without a factory gives no screen: nothing can end the dialog but the exit
        // request, so it ends at once with its result as it stands.
        m_bDone = 1;
        return;
    }
    // 3. Escape or F10 ends the pause screen with "resume".
    IInput* input = AppInput();
    if (input && (input->IsKeyPressed(kKeyF10) || input->IsKeyPressed(kKeyEscape)) &&
        std::strcmp(m_pScreen->GetGUID().GetText(), "IGUID_CGameMenuScreen") == 0)
        m_pScreen->Finish(1000);
    // 4. A code that names a screen replaces the finished one.
    if (m_pScreen->IsDone()) {
        SNameID next = ScreenForCode(m_pScreen->GetResult());
        const int slot = next.IsEmpty() ? -1 : ResolveInterfaceSlot(next);
        IInterface* made = slot >= 0 ? CreateInterface(slot) : nullptr;
        auto* screen = dynamic_cast<IUI*>(made);
        if (!screen) delete made;
        if (screen) {
            auto* old = dynamic_cast<CScreenUI*>(m_pScreen);
            // A parameter array goes with the switch and is freed once the next screen has
            // read it; a plain value is handed over as it is.
            std::unique_ptr<CScreenParamArray> params(old ? old->TakeParamArray() : nullptr);
            const std::intptr_t handOver =
                params ? reinterpret_cast<std::intptr_t>(params.get()) : (old ? old->m_HandOver : 0);
            delete m_pScreen;
            m_pScreen = screen;
            screen->Init(m_pGraphic, AppInput());
            g_Log.Debug("Screen %s", screen->GetGUID().GetText());
            if (auto* s = dynamic_cast<CScreenUI*>(screen)) s->OnParam(handOver);
        }
    }
    // 5. A finished screen over suspended ones gives way to the topmost of them.
    if (m_pScreen->IsDone() && m_iStackCount > 0 && m_iStackCount <= 3) {
        IUI* top = m_Stack[m_iStackCount - 1];
        const std::int32_t r = m_pScreen->GetResult();
        if (std::strcmp(m_pScreen->GetGUID().GetText(), "IGUID_CEscUI") == 0 && (r == 1001 || r == 1006)) {
            top->Finish(r);
            m_bDone = 1;
        }
        delete m_pScreen;
        m_pScreen = top;
        m_Stack[--m_iStackCount] = nullptr;
    }
    // 6.
    if (m_pScreen->IsDone() && !m_bClosing) {
        m_iResult = m_pScreen->GetResult();
        m_bClosing = 1;
        m_fOpenTime = 0;
    }
    // 7.
    const float dt = g_FrameTimer.GetFrameTime();
    if (m_bClosing) {
        m_fOpenTime -= dt;
        if (m_fOpenTime < 0) m_bDone = 1;
    } else {
        m_fOpenTime += dt;
    }
    XCATCH("CUIDialog::ProcessMessages()")
}

void CUIDialog::ProcessMusic(int mode) {
    XTRY
    if (mode != 0) return;
    if (g_MenuLoopServices.pfnReplayMusic && g_MenuLoopServices.pfnReplayMusic()) return;
    if (!g_pMusicMng) return;
    SNameID menu("MUS_MENU"), menu2("MUS_MENU_2"), loading("MUS_LOADING");
    if (g_pMusicMng->IsPlayed(menu) || g_pMusicMng->IsPlayed(menu2)) return;
    const float fade = g_pMusicMng->IsPlayed(loading) ? 2.0f : 0.5f;
    g_pMusicMng->StopMusic(fade);
    // The sound generator, never the game's CRandom: music must not move the race's draws.
    static std::int32_t s_MenuSeed = 0;
    std::int32_t* seed = g_MenuLoopServices.pfnSoundSeed ? g_MenuLoopServices.pfnSoundSeed() : &s_MenuSeed;
    if (!seed) seed = &s_MenuSeed;
    // 64-bit product: seed x 9301 passes the 32-bit range for seeds above 230 000.
    *seed = static_cast<std::int32_t>((static_cast<std::int64_t>(*seed) * 9301 + 49297) % 233280);
    SNameID track(((*seed >> 8) & 3) == 2 ? "MUS_MENU_2" : "MUS_MENU");
    g_pMusicMng->PlayMusic(track, fade, true, 0.0f);
    XCATCH("CUIDialog::ProcessMusic")
}

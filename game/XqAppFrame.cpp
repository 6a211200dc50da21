// One race frame. Input before the world step, the world step before drawing, drawing before
// the situation analysis, the listener after it, the frame clock last.
#include "audio/SoundManager.h"
#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "engine/RaceExitRequest.h"
#include "game/MWorld.h"
#include "game/RaceHooks.h"
#include "game/ScriptedWalk.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "graphics/Graphic.h"
#include "objects/CameraObject.h"
#include "objects/NetStream.h"
#include "objects/World.h"
#include "presentation/Messager.h"
#include "presentation/Renderer.h"
#include "resources/ResourceEngine.h"
#include "scene/RenderCamera.h"
#include "scene/ViewUtils.h"

namespace {

bool IsGliderView(int mode) { return mode == 0 || mode == 1 || mode == 6; }

}  // namespace

void CXqApp::Render(bool firstFrame) {
    XTRY
        // A race reached without PrepareGame still draws its cockpit with its textures asked for.
        if (firstFrame) ReleaseHeldTextureLoads();
        CWorld* world = g_XqEngine.m_pWorld;
        // 1. Views from the glider get the renderer's speed-dependent field of view (with the
        //    renderer); every other view a fixed one.
        if (!IsGliderView(GetRaceHooks().GetCameraMode())) {
            const float width = graph.m_iScreenWidth > 0 ? static_cast<float>(graph.m_iScreenWidth) : 1024.0f;
            const float height = graph.m_iScreenHeight > 0 ? static_cast<float>(graph.m_iScreenHeight) : 768.0f;
            SetViewProjection(g_RenderCamera, 14000.0f, g_fCameraFOV1, g_fCameraFOV1 * height / width);
        } else if (m_pRenderer && m_bDrawFrames) {
            m_pRenderer->UpdateFOV(g_FrameTimer.m_fFrameTime);
        }
        // 2.
        m_fSavedFrameTime = g_FrameTimer.m_fFrameTime;
        // 3. The world stands still until the hold has run down.
        if (firstFrame && world) world->m_fCountdown = 3.0f;
        // 4.
        ProcessInput();
        // 5.
        const float dt = m_bPaused ? 0.0f : g_FrameTimer.m_fFrameTime * g_fGameTimeScale;
        g_FrameTimer.m_fFrameTime = dt;
        // 6. A frame that sees the exit draws nothing and keeps the clock.
        if (m_iQuit || GetRaceExitRequest().bRequested) return;
        // 7.
        g_ResourceEngine.AddTime(dt);
        // 8. The cockpit hears the stage and the camera of the frame its messages arrive in.
        TellCockpitRace();
        const int stageBefore = m_pRaceWorld ? m_pRaceWorld->m_iStage : -1;
        if (m_pRaceWorld) m_pRaceWorld->Run(dt);
        TellCockpitRace();
        // A walk's -drawevery leaves out pictures, never steps: what follows reads no drawing.
        const bool stageChanged = m_pRaceWorld && m_pRaceWorld->m_iStage != stageBefore;
        const bool draw = ScriptedWalkDrawsRaceFrame(firstFrame, stageChanged) && m_bDrawFrames;
        // 9.
        m_GlobalSound.Run(dt);
        // 10.
        if (draw) {
            if (m_pRaceWorld) m_pRaceWorld->PrepareRender();
        } else if (world) {
            // Headless or a picture left out: the camera still follows, since activation and the
            // listener read it.
            if (auto* camera = dynamic_cast<ICameraObject*>(world->GetCamera())) camera->Update();
        }
        // 11.
        if (draw && graph.GetDevice()) {
            graph.BeginScene();
            // The scene, the stage's black overlay over it, then the overlay pass (cockpit,
            // messages, screen effects, cursor) above the fade.
            if (m_pRenderer) m_pRenderer->Render(false);
            if (m_pRaceWorld) m_pRaceWorld->Render();
            if (m_pRenderer) m_pRenderer->RenderOverlay();
            if (CMessager* log = GetMessager()) {
                // The paused race lies under the host's veil, the log above it. The veil fades
                // on the frame's own time: the race's is 0 while paused.
                if (log->VeilShown()) log->FadeVeil(m_fSavedFrameTime);
                log->RenderControls();
            }
            RenderCursor();
            graph.EndScene();
        }
        // 12.
        if (m_bPaused) g_FrameTimer.m_fFrameTime = m_fSavedFrameTime;
        // 13.
        UpdateRadar();
        // 14.
        AnalizeSituation();
        // 15.
        if (m_pRaceWorld && m_pRaceWorld->m_iStage == CMWorld::kStageFinish && m_pRaceWorld->m_fStageTime >= 3.0f &&
            CWorld::StreamMode() == kNetLive) {
            ShowNetFinish();
            // A quit during the finish screen stays a quit.
            if (!m_iQuit) RaiseRaceExit(10);
        }
        // 16.
        if (m_pRaceWorld) m_pRaceWorld->UpdateListener();
        // 17.
        if (draw && graph.GetDevice()) {
            graph.Present();
            // Launch to this line times a start straight into a race (-m, velkor-race --window).
            if (!m_bRaceFramePresented) g_Log.Debug("CXqApp first race frame presented");
            m_bRaceFramePresented = true;
        }
        graph.NextFrame();
        ++m_iFramesShown;
        if (m_TestSwitches.iQuitAfterFrames > 0 && m_iFramesShown >= m_TestSwitches.iQuitAfterFrames) {
            m_iQuit = 1;
            OnQuit();
        }
        if (m_WalkSwitches.fFrameTime > 0.0) FinishLoadsForRepeatableRace(false);
        OnRaceFrameEnd();
        // 18. The first frame starts the clock afresh instead of counting the preparation.
        if (firstFrame) g_FrameTimer.Reset();
        else g_FrameTimer.Update();
    XCATCH("CXqApp::Render")
}

#include "presentation/RaceView.h"

#include "objects/Mech.h"
#include "objects/NetStream.h"
#include "objects/WorldLinks.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "physics/IPhysObject.h"
#include "scene/LightWare.h"
#include "world/Environment.h"
#include "world/Location.h"
#include "scene/RenderCamera.h"

// The camera object, the camera modes and the gliders' draw flags arrive with the race flow
// and the gliders' drawing; until then there is no camera mode and every glider draws.
void CWorldRaceView::UpdateCamera() {}
int CWorldRaceView::GetCameraMode() { return -1; }
D3DCOLOR CWorldRaceView::GetClearColour() { return g_Environment.m_uClearColor; }
void CWorldRaceView::RenderEnv() {
    g_Environment.RenderEnv();
    g_Environment.RenderHorizonLimit();
}
void CWorldRaceView::RenderTerrain() { g_Location.CycleRender(); }
void CWorldRaceView::RenderDetails() { g_Location.RenderDetails(); }
void CWorldRaceView::RenderObjects() {
    if (m_pWorld && m_pWorld->GetObjectList()) m_pWorld->GetObjectList()->Render();
}
void CWorldRaceView::RenderDetailObjects() { g_Location.RenderDetailObjects(); }
void CWorldRaceView::RenderWater() { g_Location.CycleRenderWater(); }
void CWorldRaceView::RenderWeather() { g_Environment.RenderFX(false); }
void CWorldRaceView::FogOff() { g_Environment.SetFog(false, 1.0f, 0.0f); }
int CWorldRaceView::GetMechCount() { return m_pWorld ? static_cast<int>(m_pWorld->GetMechs().size()) : 0; }
bool CWorldRaceView::HasGlider(int mech) {
    if (!m_pWorld) return false;
    if (mech == 0) return m_pWorld->GetPlayerGlider() != nullptr;
    auto& mechs = m_pWorld->GetMechs();
    return mech > 0 && mech < static_cast<int>(mechs.size()) && mechs[static_cast<std::size_t>(mech)] &&
           mechs[static_cast<std::size_t>(mech)]->Object() != nullptr;
}
bool CWorldRaceView::GetDrawFlag(int) { return true; }
void CWorldRaceView::SetDrawFlag(int, bool) {}
void CWorldRaceView::DrawGlider(int) {}
bool CWorldRaceView::GetPlayerMotion(D3DXVECTOR3& velocity, D3DXVECTOR3& axis) {
    IGliderObj* glider = m_pWorld ? m_pWorld->GetPlayerGlider() : nullptr;
    if (!glider || !glider->body) return false;
    // At the body's own position: the offset handed over is relative to it.
    velocity = glider->body->GetPointVelocity(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    const D3DXMATRIX& m = glider->transform.matrix;
    axis = D3DXVECTOR3(m._13, m._23, m._33);
    return true;
}
bool CWorldRaceView::IsReplay() {
    const auto* stream = dynamic_cast<const CNetStream*>(g_WorldLinks.pStream);
    return stream && stream->GetMode() == kNetReplay;
}
void CWorldRaceView::PrepareFrame() {
    g_LightWare.DisableLights();
    g_LightWare.ClearLights();
    g_Environment.Run(0.0f);
    g_Location.SetView(g_RenderCamera);
    g_Location.PreRender();
    if (m_pWorld && m_pWorld->GetObjectList()) m_pWorld->GetObjectList()->CheckVisibility(true);
}

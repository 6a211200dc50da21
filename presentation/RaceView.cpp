#include "presentation/RaceView.h"

#include "graphics/Graphic.h"
#include "objects/CameraObject.h"
#include "objects/Mech.h"
#include "objects/NetStream.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/MechEqp.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "physics/IPhysObject.h"
#include "scene/LightWare.h"
#include "world/Environment.h"
#include "world/Location.h"
#include "scene/RenderCamera.h"

namespace {

// The glider of a mech by index, 0 the player's.
CGameObj* MechGlider(CWorld* world, int mech) {
    if (!world) return nullptr;
    if (mech == 0) return world->GetPlayerGlider();
    auto& mechs = world->GetMechs();
    if (mech < 0 || mech >= static_cast<int>(mechs.size()) || !mechs[static_cast<std::size_t>(mech)]) return nullptr;
    return mechs[static_cast<std::size_t>(mech)]->Object();
}

}  // namespace

// The camera mode is the race flow's (the game's view answers it); a world alone has none.
void CWorldRaceView::UpdateCamera() {}
int CWorldRaceView::GetCameraMode() { return -1; }
D3DCOLOR CWorldRaceView::GetClearColour() { return g_Environment.m_uClearColor; }
void CWorldRaceView::RenderEnv() {
    g_Environment.RenderEnv();
    g_Environment.RenderHorizonLimit();
}
void CWorldRaceView::RenderHorizonLimit() {
    // It follows the frame's clear, whose depth it keeps: no second clear.
    g_Environment.RenderHorizonLimit(false);
}
void CWorldRaceView::RenderSkyOverGround() {
    // The state the sky met before the ground: no lamps on (the ground's cells switched on the
    // lamps near them).
    g_LightWare.DisableLights();
    g_Environment.RenderEnv(true);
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
// A glider's draw flag is its drawable mark: the motion blur clears it around the objects'
// pass and puts it back before anything else reads it.
bool CWorldRaceView::GetDrawFlag(int mech) {
    CGameObj* g = MechGlider(m_pWorld, mech);
    return g && g->drawable;
}
void CWorldRaceView::SetDrawFlag(int mech, bool draw) {
    if (CGameObj* g = MechGlider(m_pWorld, mech)) g->drawable = draw;
}
void CWorldRaceView::DrawGlider(int mech) {
    if (CGameObj* g = MechGlider(m_pWorld, mech)) g->Draw();
}
bool CWorldRaceView::PlayerItemActive() {
    CMech* player = m_pWorld ? m_pWorld->GetPlayerMech() : nullptr;
    const CMechEqp* eqp = player ? player->GetMechEqp() : nullptr;
    return eqp && eqp->IsItemActive();
}
bool CWorldRaceView::CameraViewFlag() { return CCameraObject2::viewFlag; }
bool CWorldRaceView::GetPlayerMotion(D3DXVECTOR3& velocity, D3DXVECTOR3& axis) {
    IGliderObj* glider = m_pWorld ? m_pWorld->GetPlayerGlider() : nullptr;
    if (!glider || !glider->body) return false;
    // At the body's own position: the offset handed over is relative to it.
    velocity = glider->body->GetPointVelocity(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    // The glider's forward direction (its matrix's second row): the view widens with speed
    // along the course, not with jumps and falls.
    const D3DXMATRIX& m = glider->transform.matrix;
    axis = D3DXVECTOR3(m._21, m._22, m._23);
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

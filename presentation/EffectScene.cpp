/*
 * Links the race's location and environment with the effect manager in both directions. The
 * manager calls a scene object, which forwards a pass to the location or the environment, or hands
 * a queued effect back to the game object it came from. The other way, plain functions given out
 * as hooks pass requests on to the manager held in g_pConnected. The effectscene functions share
 * that pointer: until ConnectEffectScene sets it, and again after DisconnectEffectScene, they
 * answer with none, false, null or Off and draw nothing.
 */
#include "presentation/EffectScene.h"

#include <algorithm>

#include "objects/GameObj.h"
#include "objects/Glider.h"
#include "scene/Smoke.h"
#include "world/Environment.h"
#include "world/Location.h"

D3DCOLOR CRaceEffectScene::GetClearColour() { return m_Environment.m_uClearColor; }
void CRaceEffectScene::RenderEnv() { m_Environment.RenderEnv(); }
void CRaceEffectScene::RenderForWater() { m_Location.RenderForWater(); }
void CRaceEffectScene::RenderDetailObjects() { m_Location.RenderDetailObjects(); }
void CRaceEffectScene::RenderFX(bool reflection) { m_Environment.RenderFX(reflection); }
void CRaceEffectScene::DrawDetailObject(int index) { m_Location.DrawDetailObject(index); }
namespace {

// A queued entry is drawn by the object that queued it, whichever scene holds the queue.
void DrawQueuedObjectEffect(IGameObj* object, int code) {
    if (object) object->DrawEffect(code);
}

}  // namespace

void CRaceEffectScene::DrawObjectEffect(IGameObj* object, int code) { DrawQueuedObjectEffect(object, code); }
void CObjectEffectScene::DrawObjectEffect(IGameObj* object, int code) { DrawQueuedObjectEffect(object, code); }

// The result is true in every case, so darkness reaches the manager only as a strength of 0. The
// clamp keeps the strength within 0 to 1: an intensity of 1.4 gives 1.
bool CRaceEffectScene::GetShadowLight(D3DXVECTOR3* sunDirection, float* strength) {
    *sunDirection = m_Environment.m_vSun;
    *strength = std::clamp(m_Environment.m_fSunIntensity, 0.0f, 1.0f);
    return true;
}

bool CRaceEffectScene::TerrainRay(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, float length, D3DXVECTOR3* hit) {
    // The location takes the direction before the start, the reverse of this method's own order.
    // Both are vectors, so a swap would compile unnoticed.
    return m_Location.GetRayIntersection(direction, start, length, hit, false);
}

bool CRaceEffectScene::TerrainMesh(float x, float y, float radius, SMeshBuffer* block) {
    return m_Location.GetMapMesh(x, y, 0.0f, radius, block);
}

namespace {

CEffectRenderManager* g_pConnected = nullptr;

}  // namespace

namespace effectscene {

// The location counts reflections from 0 with -1 for none; the manager answers index + 1. With
// Reflection 0 the water takes no reflection texture (ReflectionTexture), so none is drawn: its
// mirrored sky and detail objects went into a target nothing sampled.
int ReflectionPass(float level) {
    if (!g_pConnected || g_pConnected->m_iReflectionMode == 0) return -1;
    return g_pConnected->CreateReflection(level) - 1;
}
bool ReflectionDrawsTerrain() { return g_pConnected && g_pConnected->ReflectionDrawsTerrain(); }

void GliderShadow(CGliderObj* glider, float radius) {
    if (!g_pConnected || !glider) return;
    // The shadow's sideways axis is the glider's x axis (the matrix's first row).
    const D3DXMATRIX& m = glider->transform.matrix;
    g_pConnected->DrawGliderShadow(glider->transform.position, D3DXVECTOR3(m._11, m._12, m._13), radius);
}

CTexture* ReflectionTexture(int index) {
    if (!g_pConnected || g_pConnected->m_iReflectionMode == 0) return nullptr;
    return g_pConnected->GetReflectionTexture(index);
}

// A detail is queued with a null object and kEffectCodeDetail, so the index is what identifies it.
// DrawNow leaves the switch and is answered by the last return, which also covers a value not
// listed.
CLocation::EDetailQueue QueueDetail(float key, int index) {
    if (!g_pConnected) return CLocation::EDetailQueue::Off;
    switch (g_pConnected->AppendEffect(key, index, nullptr, kEffectCodeDetail)) {
    case EEffectAppend::Queued: return CLocation::EDetailQueue::Queued;
    case EEffectAppend::Off: return CLocation::EDetailQueue::Off;
    case EEffectAppend::DrawNow: break;
    }
    return CLocation::EDetailQueue::DrawNow;
}

}  // namespace effectscene

namespace {

float GroundUnderSmoke(const D3DXVECTOR3& point) { return g_Location.GetExactHeight(point, true, false, nullptr); }

CRaceEffectScene& RaceScene() {
    // Built on the first call and kept until the program ends, so the pointer given to a manager
    // outlives a disconnect.
    static CRaceEffectScene scene(g_Location, g_Environment);
    return scene;
}

}  // namespace

void ConnectEffectScene(CEffectRenderManager& manager) {
    g_pConnected = &manager;
    manager.SetScene(&RaceScene());
    g_Location.SetReflectionRenderer(&effectscene::ReflectionPass);
    g_Location.SetReflectionTerrainCheck(&effectscene::ReflectionDrawsTerrain);
    g_Location.SetReflectionTextureSource(&effectscene::ReflectionTexture);
    g_Location.SetDetailQueue(&effectscene::QueueDetail);
    CSmoke::SetGroundSource(&GroundUnderSmoke);
    SetGliderShadowDrawer(&effectscene::GliderShadow);
}

void DisconnectEffectScene(CEffectRenderManager& manager) {
    // A manager that is not the connected one changes nothing, so a late call for an earlier
    // manager cannot cut the hooks of the current one.
    if (g_pConnected != &manager) return;
    g_Location.SetReflectionRenderer(nullptr);
    g_Location.SetReflectionTerrainCheck(nullptr);
    g_Location.SetReflectionTextureSource(nullptr);
    g_Location.SetDetailQueue(nullptr);
    CSmoke::SetGroundSource(nullptr);
    SetGliderShadowDrawer(nullptr);
    manager.SetScene(nullptr);
    g_pConnected = nullptr;
}

#pragma once
// The race's side of the effect render manager: it draws the sky, the mirrored terrain, the
// detail objects, the weather and queued object effects for the manager, and connects the
// location's water and detail passes to the manager (reflections, reflection textures, the
// transparent queue).
#include "scene/EffectRenderManager.h"
#include "world/Location.h"

class CLocation;
class CEnvironment;
class CGliderObj;

class CRaceEffectScene : public IEffectScene {
public:
    CRaceEffectScene(CLocation& location, CEnvironment& environment) : m_Location(location), m_Environment(environment) {}
    D3DCOLOR GetClearColour() override;
    void RenderEnv() override;
    void RenderForWater() override;
    void RenderDetailObjects() override;
    void RenderFX(bool reflection) override;
    void DrawDetailObject(int index) override;
    void DrawObjectEffect(IGameObj* object, int code) override;
    // Shadows: the environment's sun, its intensity as the strength (no shadow at night), and
    // the location's ground without water.
    bool GetShadowLight(D3DXVECTOR3* sunDirection, float* strength) override;
    bool TerrainRay(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, float length, D3DXVECTOR3* hit) override;
    bool TerrainMesh(float x, float y, float radius, SMeshBuffer* block) override;

private:
    CLocation& m_Location;
    CEnvironment& m_Environment;
};

// The queue's object effects alone, over a clear colour of its own: game objects shown without
// the race's sky, terrain and weather passes (the viewer, picture tests, benchmarks).
class CObjectEffectScene : public IEffectScene {
public:
    explicit CObjectEffectScene(D3DCOLOR clearColour) : m_uClearColour(clearColour) {}
    D3DCOLOR GetClearColour() override { return m_uClearColour; }
    void RenderEnv() override {}
    void RenderForWater() override {}
    void RenderDetailObjects() override {}
    void RenderFX(bool) override {}
    void DrawDetailObject(int) override {}
    void DrawObjectEffect(IGameObj* object, int code) override;

    D3DCOLOR m_uClearColour;
};

// Makes the scene of g_Location and g_Environment the manager's and hands the location the
// manager's reflection pass, its reflection textures and its queue; gliders cast their shadow
// through the manager.
void ConnectEffectScene(CEffectRenderManager& manager);
// Takes the hooks back (the location no longer reaches the manager).
void DisconnectEffectScene(CEffectRenderManager& manager);

// The hooks the location is given (the connected manager's).
namespace effectscene {
int ReflectionPass(float level);
bool ReflectionDrawsTerrain();
CTexture* ReflectionTexture(int index);
CLocation::EDetailQueue QueueDetail(float key, int index);
// The gliders' shadow drawer: the patch under the glider along the sun, through the connected
// manager (none without one).
void GliderShadow(CGliderObj* glider, float radius);
}  // namespace effectscene

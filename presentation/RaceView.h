#pragma once
// What the race frame's renderer reads of the race and draws of the world, in one place, so
// that the frame's order is the renderer's and each step can be replaced where the race's
// pieces are not there yet (and recorded in tests). CWorldRaceView serves them from a world,
// g_Location and g_Environment.
#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DXMath.h"

class CWorld;

class IRaceView {
public:
    virtual ~IRaceView() = default;
    // The camera object's update; its mode (0, 1 and 6 are the views bound to the player's
    // glider; -1 without a camera).
    virtual void UpdateCamera() = 0;
    virtual int GetCameraMode() = 0;
    virtual D3DCOLOR GetClearColour() = 0;
    // Sky, sun, horizon and the horizon limit.
    virtual void RenderEnv() = 0;
    // The same picture in a cheaper order, where the view offers it and the depth surface has
    // a stencil: the horizon limit before the ground, the sky after the ground's cells on the
    // pixels they left (their first layer is opaque), so the sky's full-screen layers shade
    // only the sky. The horizon limit comes straight after the frame's clear and keeps the
    // depth it wrote.
    virtual bool DrawsSkyOverGround() { return false; }
    virtual void RenderHorizonLimit() {}
    virtual void RenderSkyOverGround() {}
    virtual void RenderTerrain() = 0;
    virtual void RenderDetails() = 0;
    virtual void RenderObjects() = 0;
    virtual void RenderDetailObjects() = 0;
    virtual void RenderWater() = 0;
    virtual void RenderWeather() = 0;
    virtual void FogOff() = 0;
    // Mechs by index, 0 the player's: whether it has a glider, its draw flag, its draw.
    virtual int GetMechCount() = 0;
    virtual bool HasGlider(int mech) = 0;
    virtual bool GetDrawFlag(int mech) = 0;
    virtual void SetDrawFlag(int mech, bool draw) = 0;
    virtual void DrawGlider(int mech) = 0;
    // The player's glider: the velocity of its body at the body's position and its forward
    // axis (the third column of its orientation). False without a player glider or body.
    virtual bool GetPlayerMotion(D3DXVECTOR3& velocity, D3DXVECTOR3& axis) = 0;
    // The race is a replay (the frame-rate line moves out of the replay panel's way).
    virtual bool IsReplay() { return false; }
    // The player's equipment has a switchable device on: the overlay shows the messages only.
    virtual bool PlayerItemActive() { return false; }
    // The camera's view flag: set, the views from the glider show no cockpit.
    virtual bool CameraViewFlag() { return false; }
    // The pre-start pass: one step of the camera object, and the per-frame work around the
    // drawing (the environment's step with the lights of the last frame off, the location's
    // preparation, the objects' visibility).
    virtual void RunCamera(float dt) { (void)dt; }
    virtual void PrepareFrame() {}
};

class CWorldRaceView : public IRaceView {
public:
    explicit CWorldRaceView(CWorld* world) : m_pWorld(world) {}
    void SetWorld(CWorld* world) { m_pWorld = world; }
    void UpdateCamera() override;
    int GetCameraMode() override;
    D3DCOLOR GetClearColour() override;
    void RenderEnv() override;
    bool DrawsSkyOverGround() override { return true; }
    void RenderHorizonLimit() override;
    void RenderSkyOverGround() override;
    void RenderTerrain() override;
    void RenderDetails() override;
    void RenderObjects() override;
    void RenderDetailObjects() override;
    void RenderWater() override;
    void RenderWeather() override;
    void FogOff() override;
    int GetMechCount() override;
    bool HasGlider(int mech) override;
    bool GetDrawFlag(int mech) override;
    void SetDrawFlag(int mech, bool draw) override;
    void DrawGlider(int mech) override;
    bool GetPlayerMotion(D3DXVECTOR3& velocity, D3DXVECTOR3& axis) override;
    bool IsReplay() override;
    bool PlayerItemActive() override;
    bool CameraViewFlag() override;
    void PrepareFrame() override;

private:
    CWorld* m_pWorld;
};

#pragma once
// The race camera: a game object that follows a target in one of seven modes (cockpit,
// chase, free, watching, placed by others) with a damped spring of shake on top, and writes
// its placement into the render camera once per drawn frame. Its matrix has the render
// camera's form: the columns are right, up and forward.
#include <functional>

#include "objects/GameObj.h"

class ICameraObject : public CGameObj {
public:
    SNameID GetGUID() override { return MakeGUID("ICameraObject"); }
    virtual void MoveForward(float value, float factor) = 0;
    virtual void TurnHorizontal(float value, float factor) = 0;
    virtual void TurnVertical(float value, float factor) = 0;
    virtual void MoveSide(float value, float factor) = 0;
    virtual void Unused(float) = 0;
    virtual void SetMode(int mode) = 0;
    virtual void RestoreMode(bool save) = 0;
    virtual void Update() = 0;
    virtual void SetTarget(CGameObj* object) = 0;
    virtual CGameObj* GetTarget() = 0;
    virtual void AddCameraNoise(const D3DXVECTOR3& v) = 0;
};

class CCameraObject2 : public ICameraObject {
public:
    CCameraObject2();

    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Run(float dt) override;
    void ProcessDelete(IGameObj* deleted) override;

    void MoveForward(float value, float factor) override;
    void TurnHorizontal(float value, float factor) override;
    void TurnVertical(float value, float factor) override;
    void MoveSide(float value, float factor) override;
    void Unused(float) override {}
    void SetMode(int mode) override;
    void RestoreMode(bool save) override;
    void Update() override;
    void SetTarget(CGameObj* object) override;
    CGameObj* GetTarget() override { return target; }
    void AddCameraNoise(const D3DXVECTOR3& v) override;
    // A push of up to strength along each camera axis, drawn from the camera-shake effect
    // stream: shaking the view never moves the game's generators.
    void AddRandomCameraNoise(float strength);
    void ProcessCameraNoise(float dt);
    // Modes 0, 1 and 6 look from the glider.
    bool IsViewFromGlider() const { return mode == 0 || mode == 1 || mode == 6; }

    int mode = 0;
    int savedMode = 0;
    CGameObj* target = nullptr;
    bool rearView = false;
    // The view flag: while set, the race draws no cockpit. One for the program, as the menus'
    // F3 sets it without a race camera and the race's view keys flip and clear it.
    static inline bool viewFlag = false;
    float chaseDistance = 0.0f;
    float chaseHeight = 0.0f;
    float heading = 0.0f;
    D3DXVECTOR3 noiseVelocity{0, 0, 0};
    D3DXVECTOR3 noiseOffset{0, 0, 0};
    D3DXVECTOR3 noiseFrequency{0, 0, 0};
    D3DXVECTOR3 noiseDamping{0, 0, 0};

private:
    // The horizontal part of the target's forward axis (reversed in the rear view),
    // normalised when it is not tiny.
    void TargetHeading(float& hx, float& hy) const;
    void Chase(float dt);
    void WriteRenderCamera();
};

IInterface* CreateCameraObject();

// The chase offset from the target: b = -0.25 R distance along the heading, 0.25 R height up.
D3DXVECTOR3 ChaseOffset(float hx, float hy, float radius, float distance, float height);
// The pull-in: from length L along d, while L > 15 and blocked(Q = P + 15 d, Z = P + L d)
// says the sight line is blocked, L shrinks by 2 %. The first length of 15 or less ends it.
float PullIn(const D3DXVECTOR3& P, const D3DXVECTOR3& d, float L,
             const std::function<bool(const D3DXVECTOR3& Q, const D3DXVECTOR3& Z, float L)>& blocked);
// The chase heading after dt of inertia: the error toward theta (taken the short way round)
// decays by 30 per second; the result is wrapped into [-pi, pi].
float ChaseHeading(float heading, float theta, float dt);

#pragma once
// Moving traps: gates that slide out and back, flaps that swing through an angle, rotors that
// spin or rock. The trap tells its kinematic body where to go or how fast to turn; it rests at
// the start pose (state 0), moves out (1), rests at the far pose (2) and moves back (3). A trap
// whose Random is exactly 1 is locked to the world's race time, so that every such trap is in
// the same phase on every machine, in replays and in headless runs.
#include <cstdint>

#include "objects/ObjectManager.h"
#include "platform/d3dx8/D3DXMath.h"

struct SMoveTrapRecord : SGameObjRecord {
    SNameID StartSound;
    SNameID StopSound;
    std::int32_t Type = 0;
    float DirectionX = 0.0f;
    float DirectionY = 0.0f;
    float DirectionZ = 0.0f;
    float MaxAngle = 0.0f;
    float Random = 1.0f;
    float State1Time = 0.0f;
    float State2Time = 0.0f;
    float MovedStateTime = 0.0f;
    float MovedStateTime2 = 0.0f;
};

// Where race time T stands in the cycle rest (s1), out (m1), rest (s2), back (m2, or m1 when
// 0): the segment 0..3, and in `into` the time since the segment began. A cycle of length 0
// (or less, or not a number) has no segment: -1.
int MoveTrapClockSegment(float T, float s1, float m1, float s2, float m2, float* into);
// The axes of m (its 3 x 3 rows) turned about the unit axis u by `degrees`; the translation kept.
D3DXMATRIX MoveTrapTurnedPose(const D3DXMATRIX& m, const D3DXVECTOR3& u, float degrees);

class CMoveTrapObj : public CGameObj {
public:
    SNameID GetGUID() override { return MakeGUID("IMoveTrapObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void Run(float dt) override;

    const SMoveTrapRecord* MoveTrapRecord() const;

    D3DXMATRIX startMatrix;
    std::int32_t state = 0;
    float timer = 0.0f;

private:
    void ClockLock(const SMoveTrapRecord& r);
    void Slide(const SMoveTrapRecord& r, float dt);
    void Swing(const SMoveTrapRecord& r, const D3DXVECTOR3& d, float dt);
    void Rock(const SMoveTrapRecord& r, const D3DXVECTOR3& d, float dt);
    void Snap(const D3DXMATRIX& m);
    void Play(const SNameID& sound);
};

class CMoveTrapManager : public CCategoryManager<SMoveTrapRecord> {
public:
    CMoveTrapManager();
    SNameID GetGUID() override { return MakeGUID("IMoveTrapManager"); }
};

IInterface* CreateMoveTrapManager();
IInterface* CreateMoveTrapObj();

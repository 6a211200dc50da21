#pragma once
// CWaterEffector: buoyancy and drag for the sphere, capsule and box shapes of every awake
// body that reaches below a water surface; a fast fall into water tells the body's sink.
#include "physics/IEffector.h"
#include "platform/d3dx8/D3DXMath.h"

class IShape;
struct MapWater;

// One shape's share of the water: submerged volume, submerged fraction and the point the
// forces act at.
struct SBuoyancySample {
    float volume = 0.0f;
    float fraction = 0.0f;
    D3DXVECTOR3 point{0.0f, 0.0f, 0.0f};
    const MapWater* area = nullptr;
};

class CWaterEffector : public IEffector {
public:
    SNameID GetGUID() override { return MakeGUID("IEffector"); }
    int GetObjectSize() override { return sizeof(*this); }
    void Run(float dt, IPhysEngine* engine) override;
};

// The submerged part of a box given by its world matrix (rows scaled to unit axes, centre in
// the translation) and edge lengths below the plane z = level; false when none is.
bool SubmergedBox(const D3DXMATRIX& world, const D3DXVECTOR3& size, float level, SBuoyancySample& sample);
// The submerged part of a sphere of radius r whose centre lies depth below the surface.
void SubmergedSphere(float r, float depth, SBuoyancySample& sample);

IInterface* CreateWaterEffector();

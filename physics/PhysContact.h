#pragma once
// SPhysContact: one contact of a collision pass. The pair routines write point, normal and
// depth; the detection step fills in the bodies and shapes; the response writes the rest.
#include "physics/PhysContainers.h"
#include "platform/d3dx8/D3DXMath.h"

class IPhysObject;
class IShape;

struct SPhysContact {
    D3DXVECTOR3 point;      // world point of the contact
    D3DXVECTOR3 normal;     // unit, from the second shape towards the first
    float depth;            // penetration along normal, positive while overlapping
    IPhysObject* bodyA;     // body of the first shape (the body being moved)
    IPhysObject* bodyB;     // body of the second shape
    IShape* shapeA;
    IShape* shapeB;
    D3DXVECTOR3 tangent;    // direction of the sliding velocity removed by friction
    float normalImpulse;    // impulse along normal (0 or positive)
    float frictionImpulse;  // impulse along tangent (0 or negative)
    float energyA;          // share of the lost kinetic energy that falls to bodyA
    float energyB;          // share that falls to bodyB
};

// The engine keeps this many contacts per detection; further ones are dropped.
constexpr int kMaxPhysContacts = 10000;
using SPhysContactBuffer = CFixedArray<SPhysContact, kMaxPhysContacts>;

#include "physics/SphereShape.h"

#include "engine/math/MatrixOps.h"

D3DXMATRIX& CSphereShape::CalcInertia(D3DXMATRIX& out) {
    CompleteMass(4.1887903f * radius * radius * radius);
    const float i = 0.4f * mass * radius * radius;
    MakeScalingMatrix(out, i);
    return out;
}

/*
 * Completes a point's mass from its volume and returns a zero tensor.
 */
#include "physics/PointShape.h"

#include "engine/math/MatrixOps.h"

D3DXMATRIX& CPointShape::CalcInertia(D3DXMATRIX& out) {
    CompleteMass(3.1415927f * radius * radius * radius);
    MakeScalingMatrix(out, 0.0f);
    return out;
}

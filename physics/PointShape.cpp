#include "physics/PointShape.h"

D3DXMATRIX& CPointShape::CalcInertia(D3DXMATRIX& out) {
    CompleteMass(3.1415927f * radius * radius * radius);
    return WriteDiagonal(out, 0.0f, 0.0f, 0.0f);
}

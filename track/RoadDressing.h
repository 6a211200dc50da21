#pragma once
// What a road node dresses along a road segment (the segment's cubic a0 + a1 t + a2 t^2 +
// a3 t^3, twelve coefficients): the four key matrices that bend a tunnel model along it, and
// the placements of the roadside rows on both sides.
//
// Tunnel: vertex weights l^3/3, l^2/3, l/3 and 1 - their sum (l the vertex's fraction along the
// model's y) blend the translations a0 + 3 a3, a0 + 3 a2, a0 + 3 a1 and a0 into exactly the
// cubic at l.
#include <vector>

#include "graphics/Mesh.h"
#include "platform/d3dx8/D3DXMath.h"

namespace NRoadDressing {

// M1..M4: scale by size, turned about z to the end tangent (M1-M3) or the start tangent (M4).
void BuildTunnelMatrices(const float coef[12], float size, D3DXMATRIX out[4]);
// The cubic and its derivative at t.
D3DXVECTOR3 CubicAt(const float coef[12], float t);
D3DXVECTOR3 CubicTangentAt(const float coef[12], float t);

struct SRowSpacing {
    float fLeft;   // spacing on side 0 (0 or below: no row)
    float fRight;  // spacing on side 1, which starts half a spacing further
    float fWide;   // distance from the centre line
    float fSize;   // uniform scale of each placed model or object
};

// The row matrices of one segment (start fraction f, length len) for both sides in order. A
// segment of length 0 (or less) has no rows; a negative spacing gives no row.
void BuildRowMatrices(const float coef[12], float f, float len, const SRowSpacing& rows,
                      std::vector<D3DXMATRIX>& out);

// A tunnel model is modelled along its y axis, its cross-section in x and z. Bending a mesh of
// it for the four matrices: the same vertices with three blend weights (position kind XYZB3),
// l^3/3, l^2/3 and l/3 for l = y / lengthY, and y scaled by 0.00001; the indices copied. The
// largest sqrt(x^2 + z^2) goes to *radius (kept when larger). False, nothing made, for a
// length of 0 or less (or not finite): such a model has nothing to bend along.
bool BendTunnelMesh(Mesh& source, float lengthY, Mesh& out, float* radius);

}  // namespace NRoadDressing

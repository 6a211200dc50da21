#pragma once
// Small operations the world, the environment, the renderer and the game objects share:
// the render camera's projection, a perpendicular vector and colour mixing.
#include <cstdint>

#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DXMath.h"

class CRenderCamera;

// Device projection with near plane 2.0 (whatever the caller wants) and far plane far;
// full angles in degrees. The camera keeps near, far, the projection matrix and the
// reciprocal of its 3x3 determinant.
void SetViewProjection(CRenderCamera& camera, float farPlane, float fovX, float fovY);
// Far 14000, horizontal angle fov, vertical fov x screen height / screen width.
void SetViewFOV(CRenderCamera& camera, float fov);

// A unit vector perpendicular to v (v of unit length): from the z axis when |v.x| > 0.00001,
// else from the x axis.
void GetPerpendicular(const D3DXVECTOR3* v, D3DXVECTOR3* out);

// Per channel, alpha included: a + trunc((b - a) t).
std::uint32_t LerpColorARGB(std::uint32_t a, std::uint32_t b, float t);
// Per channel, alpha included: t < 0.5 gives a + 2t b, else b + 2(1 - t) a; clamped to 255.
std::uint32_t BlendColor(std::uint32_t a, std::uint32_t b, float t);
// Debug meshes, drawn at once with render-state kind 14 (vertex colour only).
// A thin needle from origin to origin + direction: three triangles from its base to its tip.
void DrawDebugArrow(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction, std::uint32_t colour);
// A capsule from a to b: detail clamped to 1..8 (below 2 becomes 1), 4 x detail segments around
// and 2 x detail + 2 rings along; colour runs from colourA at a to colourB at b.
void DrawDebugCapsule(const D3DXVECTOR3* a, const D3DXVECTOR3* b, float radius, std::uint32_t colourA,
                      std::uint32_t colourB, int detail);
// A box of size centred at world's origin, alpha-blended, not culled; its top corners A B B A,
// its bottom ones the same mixed halfway with black. The states it changes are restored.
void DrawDebugBox(const D3DXVECTOR3* size, const D3DXMATRIX* world, std::uint32_t colourA, std::uint32_t colourB);

// out = {r k, g k, b k, alpha}.
void ScaleColor(D3DCOLORVALUE* out, float r, float g, float b, float alpha, float k);

#pragma once
// The narrow phase: pair routines between shape kinds, the geometric tests they share, and
// the ray tests against shapes.
//
// Contract of every pair routine (first, second, contacts):
//   - both shapes need an owner body; otherwise the routine logs "<name>: Form does not have
//     owner" and adds nothing;
//   - contacts are appended (nothing earlier is touched) with point, normal and depth in world
//     coordinates: normal is unit and points from the second shape towards the first (the way
//     the first must move to separate), depth is positive while they overlap;
//   - the result is true when the call added a contact.
// A full contact buffer drops further contacts (see AppendContact).
#include "graphics/CollisionTriangle.h"
#include "graphics/OBBNode.h"
#include "physics/PhysContact.h"
#include "platform/d3dx8/D3DXMath.h"

class IShape;
class IMap;

// Two-sided shapes: a capsule also touches faces whose normal points away from its middle.
constexpr int SHAPE_FLAG_TWO_SIDED = 4;

// ---- contacts ----

// Appends one contact (point, normal, depth; the other fields zero). At capacity the contact
// is dropped and false returned; the first drop of a frame writes one error line.
bool AppendContact(SPhysContactBuffer& contacts, const D3DXVECTOR3& point, const D3DXVECTOR3& normal, float depth);
// Starts a new frame for the overflow line: the physics step calls it once per frame.
void BeginContactFrame();

// A pair routine.
using PairRoutine = bool (*)(IShape* first, IShape* second, SPhysContactBuffer& contacts);
// A routine called with the shapes the other way round: the contacts it added get their
// normals negated, so that they point towards the shape whose Collide was called.
bool CollideTurned(PairRoutine routine, IShape* first, IShape* second, SPhysContactBuffer& contacts);

// ---- placement ----

// A mesh owner's placement: model point q lies in the world at q R s + T.
struct SMeshPlacement {
    D3DXMATRIX matrix;  // rows R, translation T (unscaled)
    float scale;
    D3DXVECTOR3 ToWorld(const D3DXVECTOR3& q) const;
    D3DXVECTOR3 ToModel(const D3DXVECTOR3& w) const;
    D3DXVECTOR3 NormalToWorld(const D3DXVECTOR3& n) const;
};
// Tree walks reject a node first by the sphere around its box: true when a sphere of radius
// reach about p cannot touch the node's box under the placement.
bool TreeBoxOutOfReach(const COrientedBox& box, const SMeshPlacement& placement, const D3DXVECTOR3& p, float reach);
// The same for the points within reach of the segment p0-p1.
bool TreeBoxOutOfReach(const COrientedBox& box, const SMeshPlacement& placement, const D3DXVECTOR3& p0,
                       const D3DXVECTOR3& p1, float reach);
// Of a shape's owner (the caller has checked the owner).
SMeshPlacement GetMeshPlacement(IShape* mesh);
// The world matrix of a tree node's box under the placement, written into the box; for a
// scale other than 1 into scaled (a copy whose size, centre and radius are multiplied), which
// is then the box to use.
const COrientedBox& PlaceTreeBox(COrientedBox& box, const SMeshPlacement& placement, COrientedBox& scaled);
// A sphere's world centre; a capsule's world end points; a box's world matrix (written).
D3DXVECTOR3 SphereWorldCentre(IShape* sphere);
void CapsuleWorldAxis(IShape* capsule, D3DXVECTOR3& e0, D3DXVECTOR3& e1);
COrientedBox& PlaceBoxShape(IShape* box);

// ---- sphere ----

bool CollideSphereCapsule(IShape* sphere, IShape* capsule, SPhysContactBuffer& contacts);
bool CollideSphereMesh(IShape* sphere, IShape* mesh, SPhysContactBuffer& contacts);
// The sphere (world centre s, model centre sm, world radius rs) against a subtree.
bool CollideSphereTree(COBBNode* node, const D3DXVECTOR3& s, const D3DXVECTOR3& sm, float rs,
                       const SMeshPlacement& placement, SPhysContactBuffer& contacts);
// True when the sphere reaches into the box (its world matrix must be current).
bool SphereBoxOverlap(const D3DXVECTOR3& centre, float r, const COrientedBox& box);
// Only a sphere in front of the face and nearer its plane than r: q = the nearest point.
bool SphereTriangleTest(const D3DXVECTOR3& p, float r, const SCollisionTriangle& tri, D3DXVECTOR3& q);

// ---- capsule ----

// Closest points of segments P0-P1 and Q0-Q1 (p on P, q on Q); false for parallel segments
// that no end-point rule settles.
bool SegmentClosestPoints(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& q0,
                          const D3DXVECTOR3& q1, D3DXVECTOR3& p, D3DXVECTOR3& q);
// Their squared distance, 1e15 when SegmentClosestPoints fails.
float SegmentDistance2(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& q0, const D3DXVECTOR3& q1);
// Squared distance and nearest point of the triangle to p; 3.4e38 for a degenerate triangle.
float ClosestPointOnTriangle(const D3DXVECTOR3& p, const SCollisionTriangle& tri, D3DXVECTOR3& q);
// One or two (segment point, triangle point) pairs nearer than r.
struct SCapsuleTrianglePairs {
    D3DXVECTOR3 segment[2];
    D3DXVECTOR3 triangle[2];
    bool secondValid;
};
bool CapsuleTriangleTest(const D3DXVECTOR3& s0, const D3DXVECTOR3& s1, float r, const SCollisionTriangle& tri,
                         SCapsuleTrianglePairs& pairs);
bool CollideCapsuleCapsule(IShape* first, IShape* second, SPhysContactBuffer& contacts);
bool CollideCapsuleMesh(IShape* capsule, IShape* mesh, SPhysContactBuffer& contacts);
bool CollideCapsuleTree(const D3DXVECTOR3& e0, const D3DXVECTOR3& e1, const D3DXVECTOR3& l0, const D3DXVECTOR3& l1,
                        float r, COBBNode* node, const SMeshPlacement& placement, SPhysContactBuffer& contacts,
                        bool twoSided);
// The capsule against the landscape's triangles (the name is the interface's own).
bool CollideCapculeMap(IMap* location, IShape* capsule, SPhysContactBuffer& contacts);

// ---- box ----

// Squared distance between the segment and the box (world matrix current), with both points.
float SegmentBoxClosestPoints(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const COrientedBox& box,
                              D3DXVECTOR3& boxPoint, D3DXVECTOR3& segmentPoint);
// The same, plus a second pair when the segment runs along the box.
float SegmentBoxContactPoints(const COrientedBox& box, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1,
                              D3DXVECTOR3& boxPoint, D3DXVECTOR3& segmentPoint, D3DXVECTOR3& boxPoint2,
                              D3DXVECTOR3& segmentPoint2, bool& hasSecond);
bool CollideBoxSphere(IShape* box, IShape* sphere, SPhysContactBuffer& contacts);
bool CollideBoxCapsule(IShape* box, IShape* capsule, SPhysContactBuffer& contacts);
bool CollideBoxMesh(IShape* box, IShape* mesh, SPhysContactBuffer& contacts);
bool CollideBoxMap(IMap* location, IShape* box, SPhysContactBuffer& contacts);
// One box against one triangle placed by placement; without a buffer only the overlap test.
// Mesh mode gives edge and box-face contacts the separating axis as normal, landscape mode
// always the terrain's normal.
bool BoxTriCollide(const D3DXMATRIX& placement, const SCollisionTriangle& tri, SPhysContactBuffer* contacts,
                   const COrientedBox& box, bool meshMode);
bool CollideBoxBox(IShape* box1, IShape* box2, SPhysContactBuffer& contacts);
// Separating-axis test of two boxes (world matrices current); without a buffer only the
// overlap test.
bool BoxBoxTest(const COrientedBox& box1, const COrientedBox& box2, SPhysContactBuffer* contacts);
// Parameters of the closest points of the lines pa + alpha ua and pb + beta ub (unit
// directions); both 0 for nearly parallel lines.
void LineClosestApproach(const D3DXVECTOR3& pa, const D3DXVECTOR3& ua, const D3DXVECTOR3& pb,
                         const D3DXVECTOR3& ub, float& alpha, float& beta);
// The quadrilateral q[8] (x, y pairs) clipped to |x| < h0, |y| < h1 into out[16]; the count.
int ClipQuadToRect(float h0, float h1, const float quad[8], float out[16]);

// ---- rays (segment start-end, world) ----

bool MeshRayIntersection(IShape* mesh, const D3DXVECTOR3& start, const D3DXVECTOR3& end, D3DXVECTOR3& normal,
                         D3DXVECTOR3& point);
bool BoxRayIntersection(const D3DXVECTOR3& start, IShape* box, const D3DXVECTOR3& end, D3DXVECTOR3& normal,
                        D3DXVECTOR3& point);
bool CapsuleRayIntersection(const D3DXVECTOR3& end, const D3DXVECTOR3& start, IShape* capsule, D3DXVECTOR3& normal,
                            D3DXVECTOR3& point);

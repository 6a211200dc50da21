// The sphere's pair routines: against capsules and meshes (by the mesh's box tree).
#include <cmath>

#include "engine/Log.h"
#include "physics/BaseShape.h"
#include "physics/CapsuleShape.h"
#include "physics/CollisionMaths.h"
#include "physics/CollisionRoutines.h"
#include "physics/MeshShape.h"
#include "physics/SegmentTests.h"

using namespace collide;

namespace {

// Both pair routines ask this first, so a shape without an owner ends in a log line and no
// contact.
bool HasOwners(IShape* a, IShape* b, const char* routine) {
    if (a->GetOwner() && b->GetOwner()) return true;
    g_Log.Error("%s: Form does not have owner", routine);
    return false;
}

// The cast is unchecked: the argument must derive from CBaseShape. The result is the shape's own
// radius field, with no owner scale applied.
float SphereRadius(IShape* sphere) { return static_cast<CBaseShape*>(sphere)->radius; }

// One sphere-triangle hit q (model) as a contact, unless a contact from index `from` on lies
// within 0.001 (squared) of it: neighbouring faces report a shared edge or corner once.
bool AddSphereHit(const D3DXVECTOR3& q, const D3DXVECTOR3& s, float rs, const SCollisionTriangle& tri,
                  const SMeshPlacement& placement, SPhysContactBuffer& contacts, int from) {
    // The hit arrives in model space, while the centre, the stored contacts and the merge distance
    // are in world space, so it is converted before any comparison.
    const D3DXVECTOR3 qw = placement.ToWorld(q);
    // The limit is on the squared distance, so it stands for about 0.032 units: hits 0.02 apart
    // give 0.0004 and merge, hits 0.1 apart give 0.01 and both stay.
    for (int i = from; i < contacts.GetCount(); ++i)
        if (Vec3LengthSq(contacts[i].point - qw) < 0.001f) return false;
    // The normal runs from the mesh towards the sphere's centre, and the depth is what the radius
    // has left over: radius 1 with the centre 0.8 away gives 0.2.
    const D3DXVECTOR3 d = s - qw;
    const float len = Vec3Length(d);
    // A centre on the surface has no direction of its own: the face's normal stands in.
    const D3DXVECTOR3 normal = len > 0.0f ? d / len : Normalised(placement.NormalToWorld(tri.normal));
    return AppendContact(contacts, qw, normal, rs - len);
}

}  // namespace

// Reduces the capsule to its axis segment: the sphere hits when its centre is nearer to the axis
// than the two radii together.
bool CollideSphereCapsule(IShape* sphere, IShape* capsule, SPhysContactBuffer& contacts) {
    XTRY
    if (!HasOwners(sphere, capsule, "CollideSphereMesh")) return false;
    const float rs = SphereRadius(sphere);
    const float rc = static_cast<CCapsuleShape*>(capsule)->capRadius;
    const D3DXVECTOR3 s = SphereWorldCentre(sphere);
    D3DXVECTOR3 a, b, q;
    CapsuleWorldAxis(capsule, a, b);
    // Passing both radii makes the test compare against their sum. The comparison is strict, so
    // shapes that only just touch give no contact.
    if (!ClosestPointOnSegment(a, b, s, rs, rc, q)) return false;
    const D3DXVECTOR3 d = s - q;
    const float len = Vec3Length(d);
    // A centre on the axis: push out across the axis (any perpendicular will do).
    D3DXVECTOR3 normal = len > 0.0f ? d / len : Normalised(Cross(b - a, D3DXVECTOR3(0, 0, 1)));
    if (Vec3LengthSq(normal) == 0.0f) normal = D3DXVECTOR3(0, 0, 1);
    // The contact point lies on the sphere's surface, on the side facing the axis. With radii 1
    // and 0.5 and a centre 1.2 from the axis, the depth is 0.3.
    return AppendContact(contacts, s - normal * rs, normal, rs + rc - len);
    XCATCH("CollideSphereCapsule")
}

// Tests triangles in model space, with the centre and radius converted once, and reports contacts
// in world space. A ready tree narrows the search; otherwise every triangle of the mesh is tried.
bool CollideSphereMesh(IShape* sphere, IShape* mesh, SPhysContactBuffer& contacts) {
    XTRY
    if (!HasOwners(sphere, mesh, "CollideSphereMesh")) return false;
    auto* m = static_cast<CMeshShape*>(mesh);
    const SMeshPlacement placement = GetMeshPlacement(mesh);
    const float rs = SphereRadius(sphere);
    const D3DXVECTOR3 s = SphereWorldCentre(sphere);
    const D3DXVECTOR3 sm = placement.ToModel(s);
    COBBTreeHandle* tree = m->GetTree();
    if (tree && tree->ready && tree->root) return CollideSphereTree(tree->root, s, sm, rs, placement, contacts);

    CXSimpleArray<SCollisionTriangle>* triangles = m->GetShapeData();
    if (!triangles) return false;
    // The build is requested here, but this call still scans the whole list. Later calls take the
    // tree path once the tree reports ready.
    if (!tree || !tree->ready) m->BuildTree();
    // Remembers where this pair's contacts begin, so that a hit is never merged with a contact
    // some earlier pair left in the buffer.
    const int from = contacts.GetCount();
    // Dividing by the scale brings the radius into model units: a world radius of 2 on a mesh of
    // scale 4 is tested as 0.5.
    const float rm = rs / placement.scale;
    bool added = false;
    for (const SCollisionTriangle& tri : *triangles) {
        D3DXVECTOR3 q;
        // The order matters: q is written only when the triangle test succeeds, and a merged
        // duplicate does not count as added.
        if (SphereTriangleTest(sm, rm, tri, q) && AddSphereHit(q, s, rs, tri, placement, contacts, from)) added = true;
    }
    return added;
    XCATCH("CollideSphereMesh")
}

// Walks the tree depth first and prunes any branch whose box the sphere misses. The node must not
// be null; the caller and the recursion check that.
bool CollideSphereTree(COBBNode* node, const D3DXVECTOR3& s, const D3DXVECTOR3& sm, float rs,
                       const SMeshPlacement& placement, SPhysContactBuffer& contacts) {
    if (TreeBoxOutOfReach(node->box, placement, s, rs)) return false;
    COrientedBox scaled;
    // The returned reference may refer to `scaled`, so that local has to live as long as `box` is
    // in use.
    const COrientedBox& box = PlaceTreeBox(node->box, placement, scaled);
    if (!SphereBoxOverlap(s, rs, box)) return false;
    bool added = false;
    // A hit in the first child does not end the search, because the sphere can touch triangles
    // under both children.
    if (node->first && CollideSphereTree(node->first, s, sm, rs, placement, contacts)) added = true;
    if (node->second && CollideSphereTree(node->second, s, sm, rs, placement, contacts)) added = true;
    if (node->triangles) {
        // Taken after the child calls, so hits are compared only with those from this node's own
        // triangles.
        const int from = contacts.GetCount();
        const float rm = rs / placement.scale;
        for (const SCollisionTriangle& tri : *node->triangles) {
            D3DXVECTOR3 q;
            if (SphereTriangleTest(sm, rm, tri, q) && AddSphereHit(q, s, rs, tri, placement, contacts, from))
                added = true;
        }
    }
    return added;
}

// Measures the centre along the box's three axes and adds up the squares of what sticks out past
// each half size. With a box of edge 2, a centre at (2, 2, 0) and radius 1.2, each excess of 1
// passes alone, but the sum 2 exceeds 1.44, so there is no overlap.
bool SphereBoxOverlap(const D3DXVECTOR3& centre, float r, const COrientedBox& box) {
    const D3DXVECTOR3 d = centre - *GetMatrixPos(box.worldMatrix);
    const float half[3] = {box.size.x * 0.5f, box.size.y * 0.5f, box.size.z * 0.5f};
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // A negative value means the centre lies between the two faces of this axis, which adds
        // nothing to the distance. The rows must have unit length for this to be a distance.
        const float e = std::fabs(Dot(d, Row(box.worldMatrix, i))) - half[i];
        if (e > 0.0f) {
            if (e > r) return false;
            sum += e * e;
            if (sum > r * r) return false;
        }
    }
    // A centre inside the box leaves the sum at 0 and so overlaps for any nonzero radius; exact
    // touching does not count.
    return sum < r * r;
}

namespace {

// Parameters (s, t) of the point of triangle T0 + s E0 + t E1 nearest to p (the seven regions
// of the point-triangle distance). False for a degenerate triangle.
bool NearestOnTriangle(const D3DXVECTOR3& p, const SCollisionTriangle& tri, float& s, float& t) {
    const D3DXVECTOR3 e0 = tri.corner1 - tri.corner0, e1 = tri.corner2 - tri.corner0, w = tri.corner0 - p;
    const float a = Dot(e0, e0), b = Dot(e0, e1), c = Dot(e1, e1), d = Dot(e0, w), e = Dot(e1, w);
    const float det = std::fabs(a * c - b * b);
    if (det == 0.0f) return false;
    // Both parameters are still multiplied by det here. The region tests below compare them with 0
    // and det, so only the inside case has to divide by it.
    s = b * e - c * d;
    t = b * d - a * e;
    auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    if (s + t <= det) {
        if (s < 0.0f) {
            if (t < 0.0f) {  // corner 0
                // A negative d means the distance falls when leaving corner 0 along edge 0-1, so
                // the nearest point is on that edge; otherwise it is on edge 0-2 or the corner
                // itself.
                if (d < 0.0f) {
                    t = 0.0f;
                    s = clamp01(-d / a);
                } else {
                    s = 0.0f;
                    t = e >= 0.0f ? 0.0f : clamp01(-e / c);
                }
            } else {  // edge 0-2
                s = 0.0f;
                t = e >= 0.0f ? 0.0f : clamp01(-e / c);
            }
        } else if (t < 0.0f) {  // edge 0-1
            t = 0.0f;
            s = d >= 0.0f ? 0.0f : clamp01(-d / a);
        } else {  // inside
            s /= det;
            t /= det;
        }
    } else if (s < 0.0f) {  // corner 2
        const float tmp0 = b + d, tmp1 = c + e;
        // Decides which of the two edges meeting at corner 2 holds the nearest point: edge 1-2
        // when tmp1 is larger, otherwise edge 0-2.
        if (tmp1 > tmp0) {
            s = clamp01((tmp1 - tmp0) / (a - 2.0f * b + c));
            t = 1.0f - s;
        } else {
            s = 0.0f;
            t = tmp1 <= 0.0f ? 1.0f : (e >= 0.0f ? 0.0f : clamp01(-e / c));
        }
    } else if (t < 0.0f) {  // corner 1
        const float tmp0 = b + e, tmp1 = a + d;
        if (tmp1 > tmp0) {
            t = clamp01((tmp1 - tmp0) / (a - 2.0f * b + c));
            s = 1.0f - t;
        } else {
            t = 0.0f;
            s = tmp1 <= 0.0f ? 1.0f : (d >= 0.0f ? 0.0f : clamp01(-d / a));
        }
    } else {  // edge 1-2
        const float numer = (c + e) - (b + d);
        // For corners (0,0,0), (1,0,0), (0,1,0) and p = (1,1,0), numer is 1 and the divisor 2, so
        // s and t are both 0.5: the middle of the edge.
        s = numer <= 0.0f ? 0.0f : clamp01(numer / (a - 2.0f * b + c));
        t = 1.0f - s;
    }
    return true;
}

}  // namespace

float ClosestPointOnTriangle(const D3DXVECTOR3& p, const SCollisionTriangle& tri, D3DXVECTOR3& q) {
    float s, t;
    // A degenerate triangle yields the largest distance and leaves q unwritten, so a caller that
    // compares the result with a radius rejects it without reading q.
    if (!NearestOnTriangle(p, tri, s, t)) return kFloatMax;
    q = tri.corner0 + (tri.corner1 - tri.corner0) * s + (tri.corner2 - tri.corner0) * t;
    return Vec3LengthSq(p - q);
}

bool SphereTriangleTest(const D3DXVECTOR3& p, float r, const SCollisionTriangle& tri, D3DXVECTOR3& q) {
    // Only a sphere in front of the face and nearer its plane than r: the plane test rejects
    // most faces before any region work.
    const float h = Dot(p - tri.corner1, tri.normal);
    // A centre on or behind the plane is refused too, which makes faces one-sided. The negated
    // form also refuses a NaN height.
    if (!(h > 0.0f && h < r)) return false;
    D3DXVECTOR3 nearest;
    const float d2 = ClosestPointOnTriangle(p, tri, nearest);
    // Being near the plane is not enough: with radius 1, height 0.5 and the nearest edge 2 to the
    // side, the squared distance is 4.25 and the triangle is missed.
    if (!(d2 < r * r)) return false;
    q = nearest;
    return true;
}

// The box's pair routines against spheres, capsules, meshes and the landscape, and the
// segment-box distance that the capsule routines and the rays share.
#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "physics/BaseShape.h"
#include "physics/BoxShape.h"
#include "physics/CapsuleShape.h"
#include "physics/CollisionMaths.h"
#include "physics/CollisionRoutines.h"
#include "physics/IMap.h"
#include "physics/MeshShape.h"

using namespace collide;

namespace {

bool HasOwners(IShape* a, IShape* b, const char* routine) {
    if (a->GetOwner() && b->GetOwner()) return true;
    g_Log.Error("%s: Form does not have owner", routine);
    return false;
}

// The sweep along a segment over the points where its clamped box coordinates change: the
// squared distance is a piecewise quadratic in t whose slope is g.
struct SSegmentSweep {
    float s[3], v[3], h[3], t[3], sign[3];
    int region[3];

    SSegmentSweep(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const COrientedBox& box) {
        const D3DXVECTOR3 rel = p0 - *GetMatrixPos(box.worldMatrix), d = p1 - p0;
        const float size[3] = {box.size.x, box.size.y, box.size.z};
        for (int i = 0; i < 3; ++i) {
            s[i] = Dot(rel, Row(box.worldMatrix, i));
            v[i] = Dot(d, Row(box.worldMatrix, i));
            h[i] = size[i] * 0.5f;
            sign[i] = 1.0f;
            if (v[i] < 0.0f) {
                s[i] = -s[i];
                v[i] = -v[i];
                sign[i] = -1.0f;
            }
            if (v[i] > 0.0f) {
                if (s[i] < -h[i]) {
                    region[i] = -1;
                    t[i] = (-h[i] - s[i]) / v[i];
                } else {
                    region[i] = s[i] > h[i] ? 1 : 0;
                    t[i] = (h[i] - s[i]) / v[i];
                }
            } else {
                region[i] = 0;
                t[i] = 2.0f;
            }
        }
    }
    float Slope(float at) const {
        float g = 0.0f;
        for (int i = 0; i < 3; ++i)
            if (region[i] != 0) g += v[i] * v[i] * (at - t[i]);
        return g;
    }
    float Next(float at) const {
        float next = 1.0f;
        for (int i = 0; i < 3; ++i)
            if (t[i] > at && t[i] < next) next = t[i];
        return next;
    }
    void Advance(float next) {
        for (int i = 0; i < 3; ++i)
            if (t[i] == next) {
                t[i] = (h[i] - s[i]) / v[i];
                ++region[i];
            }
    }
    // The pair at parameter at; the squared distance.
    float Pair(float at, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const COrientedBox& box, D3DXVECTOR3& boxPoint,
               D3DXVECTOR3& segmentPoint) const {
        segmentPoint = p0 + (p1 - p0) * at;
        boxPoint = *GetMatrixPos(box.worldMatrix);
        for (int i = 0; i < 3; ++i) {
            const float b = std::clamp(sign[i] * (s[i] + at * v[i]), -h[i], h[i]);
            boxPoint += Row(box.worldMatrix, i) * b;
        }
        return Vec3LengthSq(boxPoint - segmentPoint);
    }
};

}  // namespace

float SegmentBoxClosestPoints(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const COrientedBox& box,
                              D3DXVECTOR3& boxPoint, D3DXVECTOR3& segmentPoint) {
    SSegmentSweep sweep(p0, p1, box);
    float t = 0.0f;
    float g = sweep.Slope(0.0f);
    float answer = 0.0f;
    if (g < 0.0f) {
        answer = 1.0f;
        // At most one event per axis and side: the loop ends after a handful of steps.
        for (int step = 0; step < 8; ++step) {
            const float next = sweep.Next(t);
            const float g2 = sweep.Slope(next);
            if (g2 >= 0.0f) {
                answer = t - g * (next - t) / (g2 - g);
                break;
            }
            sweep.Advance(next);
            t = next;
            g = g2;
            if (t >= 1.0f) break;
        }
    }
    return sweep.Pair(answer, p0, p1, box, boxPoint, segmentPoint);
}

float SegmentBoxContactPoints(const COrientedBox& box, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1,
                              D3DXVECTOR3& boxPoint, D3DXVECTOR3& segmentPoint, D3DXVECTOR3& boxPoint2,
                              D3DXVECTOR3& segmentPoint2, bool& hasSecond) {
    SSegmentSweep sweep(p0, p1, box);
    const SSegmentSweep start = sweep;
    float t = 0.0f;
    float g = sweep.Slope(0.0f);
    float tA = -1.0f, tB = 2.0f, t1 = 2.0f;
    bool found = false;
    if (g >= 0.0f) {
        t1 = 0.0f;
        found = true;
    }
    // The first zero of the slope is the nearest point; where the distance stays flat (the
    // segment runs along a face) the ends of that stretch give the second pair.
    for (int step = 0; step < 8; ++step) {
        const float next = sweep.Next(t);
        const float g2 = sweep.Slope(next);
        if (g2 == g) {
            // The slope is continuous and rises inside a stretch unless no axis is outside
            // the box there: the distance is flat up to the next event, and a segment lying
            // along a face rests on both ends of that stretch. The root below would be 0/0.
            if (found) tB = next;
        } else if (const float root = t - g * (next - t) / (g2 - g); root >= 0.0f && root <= 1.0f) {
            if (found) {
                tB = root;
            } else if (g2 < 0.0f) {
                tA = root;
            } else {
                t1 = root;
                tB = root;
                found = true;
            }
        }
        sweep.Advance(next);
        t = next;
        g = g2;
        if (!(next < 1.0f && (!found || t1 == tB))) break;
    }
    t1 = std::min(t1, 1.0f);
    const float d2 = start.Pair(t1, p0, p1, box, boxPoint, segmentPoint);
    hasSecond = false;
    float t2, t3 = -1.0f;
    bool haveT3 = false;
    if (t1 == 1.0f) {
        t2 = tA;
    } else {
        t2 = tB;
        if (tA >= 0.0f) {
            t3 = tA;
            haveT3 = true;
        }
    }
    float second = 0.0f;
    if (t2 >= 0.0f && t2 <= 1.0f) {
        second = start.Pair(t2, p0, p1, box, boxPoint2, segmentPoint2);
        hasSecond = true;
    }
    if (haveT3 && t3 >= 0.0f && t3 <= 1.0f) {
        D3DXVECTOR3 b3, s3;
        const float third = start.Pair(t3, p0, p1, box, b3, s3);
        if (!hasSecond || third < second) {
            boxPoint2 = b3;
            segmentPoint2 = s3;
            hasSecond = true;
        }
    }
    return d2;
}

bool CollideBoxSphere(IShape* boxShape, IShape* sphere, SPhysContactBuffer& contacts) {
    XTRY
    if (!HasOwners(boxShape, sphere, "CollideBoxSphere")) return false;
    const COrientedBox& box = PlaceBoxShape(boxShape);
    const float r = static_cast<CBaseShape*>(sphere)->radius;
    const D3DXVECTOR3 s = SphereWorldCentre(sphere);
    const D3DXVECTOR3 c = *GetMatrixPos(box.worldMatrix);
    const float h[3] = {box.size.x * 0.5f, box.size.y * 0.5f, box.size.z * 0.5f};
    float l[3], q[3];
    float sum = 0.0f;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        l[i] = Dot(s - c, Row(box.worldMatrix, i));
        if (l[i] > h[i] || l[i] < -h[i]) {
            const float e = l[i] > h[i] ? l[i] - h[i] : -h[i] - l[i];
            if (e > r) return false;
            sum += e * e;
            if (sum > r * r) return false;
            q[i] = l[i] > h[i] ? h[i] : -h[i];
            inside = false;
        } else {
            q[i] = l[i];
        }
    }
    if (inside)
        for (int i = 0; i < 3; ++i) q[i] = l[i] > 0.0f ? h[i] : -h[i];
    if (!(sum < r * r)) return false;
    const D3DXVECTOR3 qw = c + Row(box.worldMatrix, 0) * q[0] + Row(box.worldMatrix, 1) * q[1] +
                           Row(box.worldMatrix, 2) * q[2];
    const D3DXVECTOR3 u = inside ? s - qw : qw - s;
    const float len = Vec3Length(u);
    const D3DXVECTOR3 normal = len > 0.0f ? u / len : Normalised(c - s);
    return AppendContact(contacts, qw, normal, r - len);
    XCATCH("CollideBoxSphere")
}

namespace {

// The point of the box nearest to p (p itself when inside).
D3DXVECTOR3 ClosestBoxPoint(const COrientedBox& box, const D3DXVECTOR3& p) {
    const D3DXVECTOR3 c = *GetMatrixPos(box.worldMatrix);
    const float h[3] = {box.size.x * 0.5f, box.size.y * 0.5f, box.size.z * 0.5f};
    D3DXVECTOR3 q = c;
    for (int i = 0; i < 3; ++i) q += Row(box.worldMatrix, i) * std::clamp(Dot(p - c, Row(box.worldMatrix, i)), -h[i], h[i]);
    return q;
}

}  // namespace

bool CollideBoxCapsule(IShape* boxShape, IShape* capsule, SPhysContactBuffer& contacts) {
    XTRY
    if (!HasOwners(boxShape, capsule, "CollideBoxCapsule")) return false;
    const COrientedBox& box = PlaceBoxShape(boxShape);
    const float r = static_cast<CCapsuleShape*>(capsule)->capRadius;
    D3DXVECTOR3 p0, p1, b1, s1, b2, s2;
    CapsuleWorldAxis(capsule, p0, p1);
    bool hasSecond = false;
    const float d2 = SegmentBoxContactPoints(box, p0, p1, b1, s1, b2, s2, hasSecond);
    if (!(d2 < r * r)) return false;
    const D3DXVECTOR3 c = *GetMatrixPos(box.worldMatrix);
    // An axis point inside the box has no direction of its own: towards the box centre.
    auto add = [&](const D3DXVECTOR3& b, const D3DXVECTOR3& s) {
        const float len = Vec3Length(b - s);
        const D3DXVECTOR3 normal = len > 0.001f ? (b - s) / len : Normalised(c - b);
        AppendContact(contacts, b, normal, r - len);
    };
    if (!hasSecond) {
        // A capsule tilted ever so slightly has its nearest point at one end only; resting on
        // that one point it rocks from end to end and sinks. The other end, when it also
        // touches, is the second pair.
        const D3DXVECTOR3 end = Vec3LengthSq(p0 - s1) > Vec3LengthSq(p1 - s1) ? p0 : p1;
        if (Vec3LengthSq(end - s1) > 1e-6f) {
            s2 = end;
            b2 = ClosestBoxPoint(box, end);
            hasSecond = true;
        }
    }
    if (hasSecond && Vec3LengthSq(b2 - s2) < r * r) add(b2, s2);
    add(b1, s1);
    return true;
    XCATCH("CollideBoxCapsule")
}

namespace {

bool CollideBoxTree(COBBNode* node, const COrientedBox& box, const SMeshPlacement& placement,
                    const D3DXMATRIX& scaledMatrix, SPhysContactBuffer& contacts) {
    COrientedBox scaled;
    const COrientedBox& nodeBox = PlaceTreeBox(node->box, placement, scaled);
    if (!BoxBoxTest(nodeBox, box, nullptr)) return false;
    bool added = false;
    if (node->first && CollideBoxTree(node->first, box, placement, scaledMatrix, contacts)) added = true;
    if (node->second && CollideBoxTree(node->second, box, placement, scaledMatrix, contacts)) added = true;
    if (node->triangles)
        for (const SCollisionTriangle& tri : *node->triangles)
            if (BoxTriCollide(scaledMatrix, tri, &contacts, box, true)) added = true;
    return added;
}

}  // namespace

bool CollideBoxMesh(IShape* boxShape, IShape* mesh, SPhysContactBuffer& contacts) {
    XTRY
    if (!HasOwners(boxShape, mesh, "CollideBoxMesh")) return false;
    const COrientedBox& box = PlaceBoxShape(boxShape);
    auto* m = static_cast<CMeshShape*>(mesh);
    const SMeshPlacement placement = GetMeshPlacement(mesh);
    COBBTreeHandle* tree = m->GetTree();
    if (tree && tree->ready && tree->root) {
        D3DXMATRIX scaledMatrix = placement.matrix;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) scaledMatrix.m[i][j] *= placement.scale;
        return CollideBoxTree(tree->root, box, placement, scaledMatrix, contacts);
    }
    // No tree yet: build it for the next step; no triangle is tested in this one.
    if (m->GetShapeData()) m->BuildTree();
    return false;
    XCATCH("CollideBoxMesh")
}

bool CollideBoxMap(IMap* location, IShape* boxShape, SPhysContactBuffer& contacts) {
    XTRY
    if (!boxShape->GetOwner()) {
        g_Log.Error("CollideBoxMap: Form does not have owner");
        return false;
    }
    if (!location) return false;
    const COrientedBox& box = PlaceBoxShape(boxShape);
    const float h[3] = {box.size.x * 0.5f, box.size.y * 0.5f, box.size.z * 0.5f};
    const D3DXVECTOR3 c = *GetMatrixPos(box.worldMatrix);
    SMapBox query;
    for (int j = 0; j < 3; ++j) {
        float e = 0.0f;
        for (int i = 0; i < 3; ++i) e += h[i] * std::fabs(box.worldMatrix.m[i][j]);
        query.fMin[j] = At(c, j) - e;
        query.fMax[j] = At(c, j) + e;
    }
    static thread_local SMapShapeBuffer buffer;
    buffer.iCount = 0;
    if (!location->GetMapShape(query, &buffer)) return false;
    D3DXMATRIX identity;
    MakeIdentityMatrix(identity);
    const int count = std::clamp<int>(buffer.iCount, 0, kMapShapeMaxTriangles);
    bool added = false;
    for (int t = 0; t < count; ++t)
        if (BoxTriCollide(identity, buffer.aTriangles[t], &contacts, box, false)) added = true;
    return added;
    XCATCH("CollideCapculeMap")
}

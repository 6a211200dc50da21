// What every pair routine shares: appending contacts within the buffer's capacity and the
// placements of shapes and tree boxes in the world.
#include <cstring>

#include "engine/Log.h"
#include "physics/BoxShape.h"
#include "physics/CapsuleShape.h"
#include "physics/CollisionMaths.h"
#include "physics/CollisionRoutines.h"
#include "physics/IPhysObject.h"
#include "physics/SegmentTests.h"

using namespace collide;

namespace {
int s_iContactFrame = 0;
// Starts below the first frame number, so that a drop in frame 0, before any BeginContactFrame,
// still gets its line.
int s_iOverflowLoggedFrame = -1;
}  // namespace

void BeginContactFrame() { ++s_iContactFrame; }

bool AppendContact(SPhysContactBuffer& contacts, const D3DXVECTOR3& point, const D3DXVECTOR3& normal, float depth) {
    SPhysContact* c = contacts.AddNew();
    if (!c) {
        if (s_iOverflowLoggedFrame != s_iContactFrame) {
            s_iOverflowLoggedFrame = s_iContactFrame;
            g_Log.Error("Contact buffer is full (%d contacts): further contacts of frame %d are dropped",
                        SPhysContactBuffer::kCapacity, s_iContactFrame);
        }
        return false;
    }
    std::memset(static_cast<void*>(c), 0, sizeof(*c));
    c->point = point;
    c->normal = normal;
    c->depth = depth;
    return true;
}

bool CollideTurned(PairRoutine routine, IShape* first, IShape* second, SPhysContactBuffer& contacts) {
    const int from = contacts.GetCount();
    const bool result = routine(first, second, contacts);
    // With 3 contacts in the buffer and 2 added by the routine, only indices 3 and 4 are turned;
    // the earlier ones belong to other pairs.
    for (int i = from; i < contacts.GetCount(); ++i) contacts[i].normal = -contacts[i].normal;
    return result;
}

// ---- placement ----

D3DXVECTOR3 SMeshPlacement::ToWorld(const D3DXVECTOR3& q) const { return Transform(q * scale, matrix); }

// Undoes ToWorld in reverse order. The dot products with the rows apply the transpose, which is
// the inverse only while the rows are orthonormal, and scale must not be zero. With no rotation, T
// = (1,0,0) and scale 2, w = (5,0,0) gives d = (4,0,0) and the model point (2,0,0).
D3DXVECTOR3 SMeshPlacement::ToModel(const D3DXVECTOR3& w) const {
    const D3DXVECTOR3 d = w - *GetMatrixPos(matrix);
    return D3DXVECTOR3(Dot(d, Row(matrix, 0)), Dot(d, Row(matrix, 1)), Dot(d, Row(matrix, 2))) / scale;
}

// Leaves out scale as well as translation, so a unit normal stays unit under a pure rotation.
D3DXVECTOR3 SMeshPlacement::NormalToWorld(const D3DXVECTOR3& n) const { return Rotate(n, matrix); }

SMeshPlacement GetMeshPlacement(IShape* mesh) {
    IPhysObject* owner = mesh->GetOwner();
    return SMeshPlacement{owner->GetScaledTransform().matrix, owner->GetScale()};
}

bool TreeBoxOutOfReach(const COrientedBox& box, const SMeshPlacement& placement, const D3DXVECTOR3& p, float reach) {
    const D3DXVECTOR3 centre = placement.ToWorld(*GetMatrixPos(box.localMatrix));
    const float r = box.radius * placement.scale + reach;
    // Squares are compared to save the root: box radius 3, scale 2 and reach 1 give r = 7, so a
    // centre 8 away is rejected (64 > 49), while one exactly 7 away is kept.
    return Vec3LengthSq(p - centre) > r * r;
}

bool TreeBoxOutOfReach(const COrientedBox& box, const SMeshPlacement& placement, const D3DXVECTOR3& p0,
                       const D3DXVECTOR3& p1, float reach) {
    const D3DXVECTOR3 centre = placement.ToWorld(*GetMatrixPos(box.localMatrix));
    D3DXVECTOR3 nearest;
    return !ClosestPointOnSegment(p0, p1, centre, box.radius * placement.scale, reach, nearest);
}

const COrientedBox& PlaceTreeBox(COrientedBox& box, const SMeshPlacement& placement, COrientedBox& scaled) {
    if (placement.scale == 1.0f) {
        // This overwrites the node's own box, so the result holds only until the same node is
        // placed again, for instance for another mesh sharing the tree.
        box.worldMatrix = Multiply(box.localMatrix, placement.matrix);
        return box;
    }
    // The placement matrix carries no scale, so the copy takes it on before the multiplication;
    // the caller's scaled must outlive the returned reference.
    scaled = box;
    scaled.size *= placement.scale;
    scaled.radius *= placement.scale;
    *GetMatrixPos(scaled.localMatrix) *= placement.scale;
    scaled.worldMatrix = Multiply(scaled.localMatrix, placement.matrix);
    return scaled;
}

D3DXVECTOR3 SphereWorldCentre(IShape* sphere) {
    D3DXMATRIX m;
    sphere->GetMatrix(m);
    return Transform(*GetMatrixPos(m), sphere->GetOwner()->GetScaledTransform().matrix);
}

void CapsuleWorldAxis(IShape* capsule, D3DXVECTOR3& e0, D3DXVECTOR3& e1) {
    auto* c = static_cast<CCapsuleShape*>(capsule);
    // With row vectors the left matrix acts first: shape to body, then body to world.
    const D3DXMATRIX world = Multiply(c->matrix, c->GetOwner()->GetScaledTransform().matrix);
    e0 = Transform(c->p0, world);
    e1 = Transform(c->p1, world);
}

COrientedBox& PlaceBoxShape(IShape* box) {
    auto* b = static_cast<CBoxShape*>(box);
    b->box.worldMatrix = Multiply(b->box.localMatrix, b->GetOwner()->GetScaledTransform().matrix);
    return b->box;
}

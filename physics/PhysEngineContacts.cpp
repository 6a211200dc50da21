// Contact detection and the two-pass impulse response of the physics step.
#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "physics/CollisionMaths.h"
#include "physics/CollisionRoutines.h"
#include "physics/DynamicPhysObject.h"
#include "physics/IMap.h"
#include "physics/IShape.h"
#include "physics/PhysEngine.h"
#include "physics/RotationMaths.h"

using collide::Cross;
using collide::Dot;

namespace {

// Finds the contacts between bodies and turns them into impulses. CollisionDetection walks the
// awake bodies, DetectNeighbours filters body and shape pairs, and DispatchPair appends points,
// normals and depths to a buffer that is then stamped with the pair. CollisionResponse reads that
// buffer twice, changes velocities, marks bodies as touched for the later Move stage and informs
// the event sinks. Normals point from the second body towards the first, so a positive impulse
// pushes the first along the normal. Contacts of one shape pair must stay next to each other in
// the buffer, because the group solver recognises them by adjacency.
CStaticPhysObject* Body(IPhysObject* body) { return static_cast<CStaticPhysObject*>(body); }

// World centre and bounding radius of a shape.
D3DXVECTOR3 ShapeCentre(IShape* shape, float& radius) {
    // The centre is the translation of the shape's own matrix, carried into the world by its
    // owner's transform. Only the radius is used from the bounding sphere.
    D3DXMATRIX m;
    shape->GetMatrix(m);
    D3DXVECTOR3 unused;
    shape->GetBoundingSphere(unused, radius);
    D3DXVECTOR3 c;
    Vec3TransformCoord(c, *GetMatrixPos(m), Body(shape->GetOwner())->transform.matrix);
    return c;
}

// For 0.4 and 0.9 the modes give 0.4 (0), 0.6 (1), 0.9 (3) and 0.65 (otherwise). Callers pass the
// smaller mode of the two materials, so the order of the shapes does not matter.
float Combine(int mode, float a, float b) {
    switch (mode) {
    case 0: return std::min(a, b);
    case 1: return std::sqrt(a * b);
    case 3: return std::max(a, b);
    default: return 0.5f * (a + b);  // 2, and the modes that define nothing
    }
}

// The inverse effective mass of one body along x for the arm a (from the centre of mass).
float InverseMass(CDynamicPhysObject* b, const D3DXVECTOR3& a, const D3DXVECTOR3& x) {
    // An impulse of size 1 along x changes the speed of the contact point along x by this amount.
    // If the arm is parallel to x the cross product vanishes and 1 / mass remains: 0.5 for a mass
    // of 2.
    return 1.0f / b->mass + Dot(x, Cross(TransformVector(b->worldInvInertia, Cross(a, x)), a));
}

// The body is read from the contact at the call: a sink that deletes a body clears it from
// the contacts still waiting.
void Notify(const SPhysContact* contact, int side) {
    XTRY
    IPhysObject* body = side == 0 ? contact->bodyA : contact->bodyB;
    if (!body) return;
    if (IPhysEventSink* sink = body->GetEventSink()) sink->OnContact(contact, side);
    XCATCH("CollisionCallback")
}

// A sleeping body counts as fixed here. It is not walked by the detection, so its pairs have to be
// found from the awake side.
bool IsMovableAwake(CStaticPhysObject* b) { return b->IsMovable() && !b->deactivated; }

}  // namespace

// The first shape is the one the normal pushes away. Returns false when the pair gives no contact,
// when the map is absent, or when the shape type has no routine against the map.
bool CPhysEngine::DispatchPair(IShape* first, IShape* second, SPhysContactBuffer& buffer) {
    const int a = first->GetType(), b = second->GetType();
    if (a == SHAPE_SPHERE && b == SHAPE_SPHERE) {
        float ra, rb;
        const D3DXVECTOR3 ca = ShapeCentre(first, ra), cb = ShapeCentre(second, rb);
        const D3DXVECTOR3 d = cb - ca;
        const float dist = Vec3Length(d);
        if (!(dist > 0.0f)) return false;  // coincident centres: no direction to push
        // The point lies on the first sphere's surface towards the second. With radii 1 and 2 and
        // centres 2.5 apart the depth is 0.5.
        return AppendContact(buffer, ca + d * (ra / dist), -d / dist, ra + rb - dist);
    }
    if (b == SHAPE_MAP) {
        if (!m_pMap) return false;
        if (a == SHAPE_SPHERE) {
            float r;
            const D3DXVECTOR3 c = ShapeCentre(first, r);
            D3DXVECTOR3 n, p;
            if (!CollideSphereMap(&n, &p, c, r)) return false;
            // The depth is how far the ground point lies inside the sphere, measured from its
            // centre.
            return AppendContact(buffer, p, n, r - Vec3Length(p - c));
        }
        if (a == SHAPE_CAPSULE) return CollideCapculeMap(m_pMap, first, buffer);
        if (a == SHAPE_BOX) return CollideBoxMap(m_pMap, first, buffer);
        return false;
    }
    return first->Collide(second, buffer);
}

void CPhysEngine::DetectNeighbours(CStaticPhysObject* b, SPhysContactBuffer& buffer) {
    nearest.Clear();
    GetNearestObjects(nearest, b->pose.position, b->GetRadius(), false, -1);
    const bool bAwakeMovable = IsMovableAwake(b);
    for (IPhysObject* item : nearest) {
        CStaticPhysObject* o = Body(item);
        // ForgetBody may have cleared entries of this list, and the search can return the body
        // itself.
        if (!o || o == b) continue;
        // Two awake movable bodies would find each other from both sides. Serials 5 and 9 are
        // paired while 5 is being processed and skipped while 9 is.
        if (bAwakeMovable && IsMovableAwake(o) && o->serial <= b->serial) continue;
        if (o->disabled || (o->flags & PHYS_FLAG_NO_COLLISION) || !(b->collisionMask & o->collisionMask)) continue;
        // Body groups are compared as numbers, with 0 meaning no group. The shape groups further
        // down are bit sets, where one common bit excludes the pair.
        if (b->collisionGroup != 0 && b->collisionGroup == o->collisionGroup) continue;
        for (IShape* h : b->shapes) {
            if (h->TestFlags(SHAPE_FLAG_NO_COLLISION)) continue;
            float rh;
            const D3DXVECTOR3 ch = ShapeCentre(h, rh);
            for (IShape* g : o->shapes) {
                if (g->TestFlags(SHAPE_FLAG_NO_COLLISION)) continue;
                if (!(h->GetCollisionMask() & g->GetCollisionMask())) continue;
                if (h->GetCollisionGroup() & g->GetCollisionGroup()) continue;
                float rg;
                const D3DXVECTOR3 cg = ShapeCentre(g, rg);
                const float reach = rh + rg;
                // Compares squared distances to avoid a root. The negated form also drops a pair
                // whose distance is NaN.
                if (!(Vec3LengthSq(ch - cg) < reach * reach)) continue;
                // The collision routines write only geometry. Remembering the old count lets the
                // loop below label exactly the contacts this pair added, which also leaves them
                // adjacent for the group solver.
                const int from = buffer.GetCount();
                DispatchPair(h, g, buffer);
                for (int i = from; i < buffer.GetCount(); ++i) {
                    buffer[i].bodyA = b;
                    buffer[i].bodyB = o;
                    buffer[i].shapeA = h;
                    buffer[i].shapeB = g;
                }
            }
        }
    }
}

void CPhysEngine::CollisionDetection(float dt) {
    XTRY
    contacts.Clear();
    SnapshotActive(m_DetectWalk);
    // Nothing moves while the contacts are found: the neighbour queries read the movable
    // bodies' spheres from one packed copy.
    struct SSnapshot {
        CPhysSpace& space;
        // Tying the packed copy to a scope means its release also happens when an exception leaves
        // the function, so later queries do not read outdated positions.
        explicit SSnapshot(CPhysSpace& s) : space(s) { space.SnapshotDynamic(); }
        ~SSnapshot() { space.DropDynamicSnapshot(); }
    } snapshot(space);
    for (CDynamicPhysObject* b : m_DetectWalk) {
        // A swept body has spent its time and is left out as the walked body, since its contacts
        // were already resolved in SweptStep.
        if (!b || b->disabled || b->deactivated || (b->flags & PHYS_FLAG_NO_COLLISION) || !(b->timeLeft > 0.0f)) continue;
        if (b->flags & PHYS_FLAG_FAST_CHECK) {
            const float reach = 0.3f * b->GetRadius();
            // A body that covers more than 0.3 of its radius in one step could pass through
            // something thin. With radius 10 and dt = 1/30 this starts at a speed of 90.
            if (reach * reach < dt * dt * Vec3LengthSq(b->velocity) && b->shapes.GetCount() > 0) {
                const D3DXVECTOR3 start = b->startPose.position;
                const D3DXVECTOR3 path = b->pose.position - start;
                const float length = Vec3Length(path);
                D3DXVECTOR3 hit, normal;
                IShape* shape = nullptr;
                if (length > 0.0f &&
                    RayCollisionWithMap(start, path / length, length, &hit, &normal, &shape, b, -1, b->collisionMask,
                                        b->collisionGroup) &&
                    shape) {
                    IPhysObject* o = shape->GetOwner();
                    const D3DXVECTOR3 relative = b->velocity - o->GetVelocity();
                    // The speed is tested again relative to what was hit. An object moving along
                    // with the body is no tunnelling risk and goes through the normal neighbour
                    // search.
                    if (reach * reach < dt * dt * Vec3LengthSq(relative)) {
                        // The contact is placed at the start of the path with depth 0. It yields a
                        // velocity impulse but no penetration push, and Move then repeats the step
                        // from that start pose.
                        if (AppendContact(contacts, start, normal, 0.0f)) {
                            SPhysContact& c = contacts[contacts.GetCount() - 1];
                            c.bodyA = b;
                            c.bodyB = o;
                            c.shapeA = b->shapes[0];
                            c.shapeB = shape;
                        }
                        // The ray's contact replaces the neighbour search for this body, since the
                        // end pose may already lie beyond the obstacle.
                        continue;
                    }
                }
            }
        }
        DetectNeighbours(b, contacts);
    }
    XCATCH("CPhysEngine::CollisionDetection")
}

// Fills the buffer for a single body, discarding what was in it. Returns false when the body is
// disabled, asleep, excluded from collision or has no contacts.
bool CPhysEngine::DetectObjectContacts(IPhysObject* item, SPhysContactBuffer& buffer) {
    XTRY
    buffer.Clear();
    CStaticPhysObject* b = Body(item);
    if (b->disabled || b->deactivated || (b->flags & PHYS_FLAG_NO_COLLISION)) return false;
    DetectNeighbours(b, buffer);
    return buffer.GetCount() > 0;
    XCATCH("CPhysEngine::DetectObjectContacts")
}

bool CPhysEngine::CollideSphereMap(D3DXVECTOR3* normal, D3DXVECTOR3* point, const D3DXVECTOR3& c, float r) {
    if (!m_pMap) return false;
    // Samples the ground under the centre and under four points at the radius. If it is nowhere
    // above the sphere's lowest height, the costlier search below is skipped.
    const D3DXVECTOR3 columns[5] = {c, c + D3DXVECTOR3(r, 0, 0), c - D3DXVECTOR3(r, 0, 0), c + D3DXVECTOR3(0, r, 0),
                                    c - D3DXVECTOR3(0, r, 0)};
    bool below = false;
    for (const D3DXVECTOR3& p : columns)
        if (c.z - r < GroundHeight(p, false)) {
            below = true;
            break;
        }
    if (!below) return false;
    // Searches for the ground point whose normal points at the sphere's centre, starting straight
    // below it. Projection supplies both the height and the normal at each trial point.
    D3DXVECTOR3 g = c, n;
    ProjectToMap(&g, &n);
    for (int i = 0; i < 5; ++i) {
        D3DXVECTOR3 u;
        Vec3Normalize(c - g, u);
        // The horizontal difference between the direction to the centre and the normal shows which
        // way to shift the point. On flat ground both are vertical, the error is zero and the
        // first pass converges.
        const float ex = u.x - n.x, ey = u.y - n.y;
        g.x += 0.75f * r * ex;
        g.y += 0.75f * r * ey;
        const bool converged = ex * ex + ey * ey < 0.003f * r * r;
        const float hx = g.x - c.x, hy = g.y - c.y, h2 = hx * hx + hy * hy;
        // Keeps the trial point within the sphere's horizontal extent. For r = 10 an offset of
        // (12, 16) has length 20 and is pulled back to (6, 8).
        if (h2 > r * r) {
            const float k = r / std::sqrt(h2);
            g.x = c.x + hx * k;
            g.y = c.y + hy * k;
            g.z = c.z;
        }
        ProjectToMap(&g, &n);
        // The test uses the error from before the shift, but the loop ends only after projection,
        // so the point and normal agree with each other.
        if (converged) break;
    }
    // A centre above the ground must be closer than the radius. One below it counts as a hit at
    // whatever distance, so a sunken sphere is still pushed out.
    if (Vec3LengthSq(c - g) >= r * r && c.z >= g.z) return false;
    const D3DXVECTOR3 q = c - n * r;
    // db is the height of the centre above the ground, da the depth of the sphere's far point q
    // below it. Water counts as ground in both.
    const float db = c.z - GroundHeight(c, true);
    const float da = GroundHeight(q, true) - q.z;
    // A submerged centre is itself the contact point, which makes the caller's depth equal to the
    // full radius. Otherwise the crossing is interpolated: db = 6 and da = 2 place it three
    // quarters of the way from c to q.
    if (db <= 0.0f) *point = c;
    else if (da <= 0.0f) *point = q;
    else *point = (q * db + c * da) / (da + db);
    *normal = n;
    return true;
}

namespace {

// Larger groups are solved sixteen contacts at a time.
constexpr int kMaxContactGroup = 16;

bool SamePair(const SPhysContact& a, const SPhysContact& b) {
    return a.bodyA == b.bodyA && a.bodyB == b.bodyB && a.shapeA == b.shapeA && a.shapeB == b.shapeB;
}

}  // namespace

// Several contacts of one shape pair (a box on a face, a capsule lying down) are solved
// together: one impulse after the other, as the single contacts are, tips the body over the
// first corner, and two passes leave it rocking, walking and never asleep. The impulses are
// iterated until each contact leaves at its restitution speed (or separates), then friction
// and the deep-penetration push follow contact by contact as for single contacts.
void CPhysEngine::ResolveContactGroup(int first, int count, float dt) {
    constexpr int kMaxGroup = kMaxContactGroup;
    SPhysContact& head = contacts[first];
    // The first body must be movable; CollisionResponse checks this before calling. The second may
    // be fixed, in which case B stays null and only A receives impulses.
    auto* A = static_cast<CDynamicPhysObject*>(Body(head.bodyA));
    CStaticPhysObject* b = Body(head.bodyB);
    const bool bMoves = b->IsMovable();
    auto* B = bMoves ? static_cast<CDynamicPhysObject*>(b) : nullptr;
    const SShapeMaterial& ma = *head.shapeA->GetMaterial();
    const SShapeMaterial& mb = *head.shapeB->GetMaterial();
    const int mode = std::min(ma.CombineMode, mb.CombineMode);
    const float e = Combine(mode, ma.Bounce, mb.Bounce);
    const float mu = Combine(mode, ma.Friction, mb.Friction);
    const float allowed = Combine(mode, head.shapeA->GetCoefficient(), head.shapeB->GetCoefficient());
    count = std::min(count, kMaxGroup);

    // rA and rB run from the body positions to the contact and serve the velocity and impulse
    // calls. The arms run from the centres of mass and serve the effective mass. lambda is the
    // normal impulse accumulated so far.
    struct SRow {
        D3DXVECTOR3 rA, rB, armA, armB, vrel;
        float vn, target, k, lambda;
    } rows[kMaxGroup];
    auto relative = [&](const SRow& row) {
        return A->GetPointVelocity(row.rA) - b->GetPointVelocity(row.rB);
    };
    // A fixed second body adds nothing to the sum, which treats it as infinitely heavy.
    auto K = [&](const SRow& row, const D3DXVECTOR3& x) {
        float k = InverseMass(A, row.armA, x);
        if (bMoves) k += InverseMass(B, row.armB, x);
        return k;
    };
    auto apply = [&](const SRow& row, const D3DXVECTOR3& impulse) {
        A->AddForcePos(impulse, row.rA, FORCE_MODE_IMPULSE);
        if (bMoves) B->AddForcePos(-impulse, row.rB, FORCE_MODE_IMPULSE);
    };
    // Taken before the first impulse, so that the energy lost in the whole group can be shared out
    // afterwards.
    const float e0 = A->GetKineticEnergy() + (bMoves ? B->GetKineticEnergy() : 0.0f);
    for (int i = 0; i < count; ++i) {
        const SPhysContact& c = contacts[first + i];
        SRow& row = rows[i];
        row.rA = c.point - A->pose.position;
        row.rB = c.point - b->pose.position;
        row.armA = row.rA - A->worldMassCenter;
        row.armB = bMoves ? row.rB - B->worldMassCenter : D3DXVECTOR3(0, 0, 0);
        row.vrel = relative(row);
        row.vn = Dot(row.vrel, c.normal);
        // The target is fixed from the approach speed before solving. With e = 0.5 and vn = -40
        // the contact should leave at 20; a contact already separating aims at 0.
        row.target = row.vn < 0.0f ? -e * row.vn : 0.0f;
        row.k = K(row, c.normal);
        row.lambda = 0.0f;
    }
    // Each row sees the velocities left by the rows before it, so the sweeps gradually settle the
    // influence the contacts have on one another.
    for (int sweep = 0; sweep < 12; ++sweep) {
        float change = 0.0f;
        for (int i = 0; i < count; ++i) {
            SRow& row = rows[i];
            const D3DXVECTOR3& n = contacts[first + i].normal;
            if (!(row.k > 0.0f)) continue;
            // The clamp is on the accumulated impulse, not on the change. A later sweep may take
            // back part of an earlier push, but the total cannot become a pull. With k = 0.5,
            // target 20 and speed -40 the first value is 120.
            const float lambda = std::max(0.0f, row.lambda + (row.target - Dot(relative(row), n)) / row.k);
            const float delta = lambda - row.lambda;
            if (delta == 0.0f) continue;
            apply(row, n * delta);
            row.lambda = lambda;
            change = std::max(change, std::fabs(delta));
        }
        // Stops once the largest correction would change A's speed by less than about 0.0001.
        if (change < 1e-4f * A->mass) break;
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i) {
        SPhysContact& c = contacts[first + i];
        SRow& row = rows[i];
        const float j = row.lambda;
        c.normalImpulse = j;
        // Without this mark Move would keep the pose integrated with the velocity from before the
        // impact.
        if (j > 0.0f) {
            A->touched = true;
            if (bMoves) B->touched = true;
        }
        // Negative when the contact is deeper than the materials allow; only that excess is pushed
        // out.
        const float s = allowed - c.depth;
        if (bMoves && s < 0.0f && j > 0.0f) {
            // s is negative, so the signs push A along the normal and B against it. With dt = 1/30
            // and s = -2 each gets a speed of 2 at its centre, and the clamp limits this for deep
            // overlaps.
            const float push = dt * 30.0f * std::max(s, -10.0f);
            A->AddForcePos(c.normal * (-A->mass * push), row.rA, FORCE_MODE_IMPULSE);
            B->AddForcePos(c.normal * (B->mass * push), row.rB, FORCE_MODE_IMPULSE);
        } else if (!bMoves && s < 0.0f && row.vn < 50.0f) {
            A->AddForcePos(c.normal * (dt * -A->mass * 30.0f * s), row.rA, FORCE_MODE_IMPULSE);
        }
        c.tangent = D3DXVECTOR3(0, 0, 0);
        c.frictionImpulse = 0.0f;
        if (j > 0.0f) {
            // Friction from the sliding left now, bounded as for single contacts.
            const D3DXVECTOR3 vrel = relative(row);
            const D3DXVECTOR3 vt = vrel - c.normal * Dot(vrel, c.normal);
            const float speed = Vec3Length(vt);
            if (speed > 0.0f) {
                const D3DXVECTOR3 t = vt / speed;
                float f = -speed / K(row, t);
                // The stopping impulse is first limited to j and then scaled by mu. With j = 10
                // and mu = 0.5, a stopping impulse of 30 becomes 5 and one of 4 becomes 2.
                if (std::fabs(f) > j) f = -j;
                f *= mu;
                if (f != 0.0f) apply(row, t * f);
                c.tangent = t;
                c.frictionImpulse = f;
            }
        }
        total += j;
    }
    // The penetration push can add energy, so a negative loss is treated as zero.
    const float lost = std::max(0.0f, e0 - (A->GetKineticEnergy() + (bMoves ? B->GetKineticEnergy() : 0.0f)));
    const float k = 2.0f - ma.Bounce - mb.Bounce;
    for (int i = 0; i < count; ++i) {
        SPhysContact& c = contacts[first + i];
        const float share = total > 0.0f ? lost * c.normalImpulse / total : 0.0f;
        // The less bouncy material takes more of the loss. Bounces of 0.2 and 0.6 give k = 1.2 and
        // shares of two thirds and one third. If both are 1, k is 0 and the division is avoided.
        c.energyA = k > 0.0f ? share * (1.0f - ma.Bounce) / k : 0.0f;
        c.energyB = k > 0.0f ? share * (1.0f - mb.Bounce) / k : 0.0f;
    }
    // The sinks last: one may disable or take away a body of the group.
    for (int i = 0; i < count; ++i) {
        SPhysContact& c = contacts[first + i];
        if (!(c.normalImpulse > 0.0f)) continue;
        // The group shares one pair of bodies, so once either is gone or disabled the remaining
        // contacts have nobody left to inform.
        if (!c.bodyA || !c.bodyB || Body(c.bodyA)->disabled || Body(c.bodyB)->disabled) break;
        if (bMoves) {
            Notify(&c, 0);
            Notify(&c, 1);
        } else {
            Notify(&c, 1);
            Notify(&c, 0);
        }
    }
}

// Runs over the buffer twice, so that impulses from later contacts can be answered by earlier
// ones. Groups and penetration pushes belong to the first pass; the second treats each contact
// singly and corrects what approach speed is left.
void CPhysEngine::CollisionResponse(float dt) {
    XTRY
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < contacts.GetCount(); ++i) {
            SPhysContact& c = contacts[i];
            CStaticPhysObject* a = Body(c.bodyA);
            CStaticPhysObject* b = Body(c.bodyB);
            // A sink called for an earlier contact may have deleted or disabled one of the bodies.
            if (!a || !b || a->disabled || b->disabled) continue;
            // Sensors report the overlap and exchange no impulse. They reach this branch in both
            // passes, so their sinks can be called twice for one contact.
            if ((a->flags & PHYS_FLAG_SENSOR) || (b->flags & PHYS_FLAG_SENSOR) ||
                (c.shapeA && c.shapeA->TestFlags(SHAPE_FLAG_SENSOR)) || (c.shapeB && c.shapeB->TestFlags(SHAPE_FLAG_SENSOR))) {
                Notify(&c, 0);
                Notify(&c, 1);
                continue;
            }
            if (!a->IsMovable()) continue;  // the moved body is always movable
            if (pass == 0) {
                int count = 1;
                while (count < kMaxContactGroup && i + count < contacts.GetCount() && SamePair(c, contacts[i + count]))
                    ++count;
                if (count > 1) {
                    ResolveContactGroup(i, count, dt);
                    // The loop's own increment supplies the last step: a group of four at index 4
                    // sets i to 7, and the next contact is 8.
                    i += count - 1;
                    continue;
                }
            }
            auto* A = static_cast<CDynamicPhysObject*>(a);
            const SShapeMaterial& ma = *c.shapeA->GetMaterial();
            const SShapeMaterial& mb = *c.shapeB->GetMaterial();
            const int mode = std::min(ma.CombineMode, mb.CombineMode);
            const float e = Combine(mode, ma.Bounce, mb.Bounce);
            const float mu = Combine(mode, ma.Friction, mb.Friction);
            const float allowed = Combine(mode, c.shapeA->GetCoefficient(), c.shapeB->GetCoefficient());
            const D3DXVECTOR3 n = c.normal;
            const D3DXVECTOR3 rA = c.point - A->pose.position;
            const D3DXVECTOR3 rB = c.point - b->pose.position;
            const D3DXVECTOR3 armA = rA - A->worldMassCenter;
            const D3DXVECTOR3 vrel = A->GetPointVelocity(rA) - b->GetPointVelocity(rB);
            // Negative while the bodies approach, since the normal points towards A.
            const float vn = Dot(vrel, n);
            const bool bMoves = b->IsMovable();
            auto* B = bMoves ? static_cast<CDynamicPhysObject*>(b) : nullptr;
            const D3DXVECTOR3 armB = bMoves ? rB - B->worldMassCenter : D3DXVECTOR3(0, 0, 0);
            auto K = [&](const D3DXVECTOR3& x) {
                float k = InverseMass(A, armA, x);
                if (bMoves) k += InverseMass(B, armB, x);
                return k;
            };
            auto energyShares = [&](float lost) {
                const float k = 2.0f - ma.Bounce - mb.Bounce;
                c.energyA = k > 0.0f ? lost * (1.0f - ma.Bounce) / k : 0.0f;
                c.energyB = k > 0.0f ? lost * (1.0f - mb.Bounce) / k : 0.0f;
            };
            // Friction from the relative velocity before the normal impulse, bounded by j.
            auto friction = [&](float j, D3DXVECTOR3& t) {
                // Unlike the group solver, this uses the sliding velocity captured before the
                // normal impulse, so the impulse itself does not alter the friction direction.
                const D3DXVECTOR3 vt = vrel - n * vn;
                const float speed = Vec3Length(vt);
                t = speed > 0.0f ? vt / speed : D3DXVECTOR3(0, 0, 0);
                if (!(speed > 0.0f)) return 0.0f;
                float f = -speed / K(t);
                if (std::fabs(f) > j) f = -j;
                return mu * f;
            };
            if (bMoves) {
                const float e0 = B->GetKineticEnergy() + A->GetKineticEnergy();
                // Reverses the approach and adds the bounce. With e = 0.2, vn = -10 and K = 0.5
                // the impulse is 24, which turns -10 into +2.
                const float j = -(1.0f + e) * vn / K(n);
                // A separating pair gets no push, friction or notification. The negated test also
                // rejects a NaN impulse before it can reach the velocities.
                if (!(j > 0.0f)) continue;
                A->AddForcePos(n * j, rA, FORCE_MODE_IMPULSE);
                B->AddForcePos(-n * j, rB, FORCE_MODE_IMPULSE);
                A->touched = B->touched = true;
                c.normalImpulse = j;
                // Restricting the push to the first pass keeps it from being applied twice in one
                // step.
                if (pass == 0) {
                    float s = allowed - c.depth;
                    if (s < 0.0f) {
                        s = std::max(s, -10.0f);
                        A->AddForcePos(n * (dt * (-A->mass * 30.0f * s)), rA, FORCE_MODE_IMPULSE);
                        B->AddForcePos(n * (dt * (B->mass * 30.0f * s)), rB, FORCE_MODE_IMPULSE);
                    }
                }
                D3DXVECTOR3 t;
                const float f = friction(j, t);
                if (f != 0.0f) {
                    A->AddForcePos(t * f, rA, FORCE_MODE_IMPULSE);
                    B->AddForcePos(-t * f, rB, FORCE_MODE_IMPULSE);
                }
                energyShares(std::max(0.0f, e0 - (B->GetKineticEnergy() + A->GetKineticEnergy())));
                c.tangent = t;
                c.frictionImpulse = f;
                Notify(&c, 0);
                Notify(&c, 1);
            } else {
                const float e0 = A->GetKineticEnergy();
                float j = -(1.0f + e) * vn / K(n);
                if (j > 0.0f) {
                    A->touched = true;
                    A->AddForcePos(n * j, rA, FORCE_MODE_IMPULSE);
                } else {
                    // Against a fixed body a separating contact is not dropped: it carries on with
                    // a zero impulse so that the penetration push below can still act.
                    j = 0.0f;
                }
                c.normalImpulse = j;
                if (pass == 0) {
                    const float s = allowed - c.depth;
                    // A body already leaving at 50 or more needs no further help out of the
                    // surface.
                    if (s < 0.0f && vn < 50.0f) {
                        A->AddForcePos(n * (dt * (-A->mass * 30.0f * s)), rA, FORCE_MODE_IMPULSE);
                    }
                }
                // The push alone is not reported: sinks hear of the contact only if there was a
                // normal impulse.
                if (j != 0.0f) {
                    D3DXVECTOR3 t;
                    const float f = friction(j, t);
                    if (f != 0.0f) A->AddForcePos(t * f, rA, FORCE_MODE_IMPULSE);
                    energyShares(std::max(0.0f, e0 - A->GetKineticEnergy()));
                    c.tangent = t;
                    c.frictionImpulse = f;
                    // For a fixed second body its sink is called before that of the moving one,
                    // the reverse of the order used for two movable bodies.
                    Notify(&c, 1);
                    Notify(&c, 0);
                }
            }
        }
    }
    XCATCH("CPhysEngine::CollisionResponse")
}

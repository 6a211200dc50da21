/*
 * Walks the engine's awake bodies and, for each sphere, capsule or box shape under a map water
 * surface, works out a buoyancy sample: submerged volume, its share of the whole and the point
 * where the water acts. Run picks the geometry by shape type; boxes are cut into tetrahedra, the
 * other two use closed formulas. Apply turns each sample into a drag and a lift force and notes
 * fast falls in a local list. Sinks hear of those only after the walk, because their handlers may
 * change the awake list.
 */
#include "physics/WaterEffector.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Log.h"
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "physics/BoxShape.h"
#include "physics/CapsuleShape.h"
#include "physics/CollisionRoutines.h"
#include "physics/DynamicPhysObject.h"
#include "physics/IMap.h"
#include "physics/PhysEngine.h"

namespace {

constexpr float kSphereVolume = 4.1887903f;  // 4/3 pi
constexpr float kTwoPi = 6.2831855f;
constexpr float kGravity = 294.0f;

struct STetra {
    D3DXVECTOR3 p[4];
};

// A sixth of the triple product of the edges from corner 0. The absolute value makes the corner
// order irrelevant, so ClipTetra may list corners either way round.
float TetraVolume(const STetra& t) {
    D3DXVECTOR3 c;
    Vec3Cross(t.p[2] - t.p[0], t.p[3] - t.p[0], c);
    return std::fabs(Vec3Dot(t.p[1] - t.p[0], c)) / 6.0f;
}

// The point where edge a-b crosses the level. ClipTetra passes a at or below the level and b
// strictly above, so the divisor stays positive. With a.z = -1, b.z = 3 and level 0, t is 1/4.
D3DXVECTOR3 Cut(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float level) {
    const float t = (level - a.z) / (b.z - a.z);
    return a + (b - a) * t;
}

// The part of t at or below z = level, as up to three tetrahedra appended to out.
int ClipTetra(const STetra& t, float level, STetra* out) {
    D3DXVECTOR3 below[4], above[4];
    int nb = 0, na = 0;
    for (const D3DXVECTOR3& p : t.p) {
        if (p.z <= level) below[nb++] = p;
        else above[na++] = p;
    }
    switch (nb) {
    case 0: return 0;
    case 4: out[0] = t; return 1;
    case 1:
        out[0] = {{below[0], Cut(below[0], above[0], level), Cut(below[0], above[1], level), Cut(below[0], above[2], level)}};
        return 1;
    case 2: {
        // The wedge between the two corners below and the four crossings.
        const D3DXVECTOR3 a0 = Cut(below[0], above[0], level), a1 = Cut(below[0], above[1], level);
        const D3DXVECTOR3 b0 = Cut(below[1], above[0], level), b1 = Cut(below[1], above[1], level);
        // One tetrahedron on the first lower corner, then the pyramid from the second lower corner
        // over the four crossings, halved along a1-b0.
        out[0] = {{below[0], below[1], a0, a1}};
        out[1] = {{below[1], a1, b0, a0}};
        out[2] = {{below[1], a1, b1, b0}};
        return 3;
    }
    default: {
        // The whole minus the tip above: a prism of the three corners and their crossings.
        const D3DXVECTOR3 c0 = Cut(below[0], above[0], level), c1 = Cut(below[1], above[0], level),
                          c2 = Cut(below[2], above[0], level);
        out[0] = {{below[0], below[1], below[2], c2}};
        out[1] = {{below[0], below[1], c2, c1}};
        out[2] = {{below[0], c0, c1, c2}};
        return 3;
    }
    }
}

struct SSplash {
    CDynamicPhysObject* body;
    IShape* shape;
    SBuoyancySample sample;
};

// Forces only; a splash is told to the body's sink after the walk (see Run).
void Apply(CDynamicPhysObject* body, IShape* shape, const SBuoyancySample& s, std::vector<SSplash>& splashes) {
    const D3DXVECTOR3 r = s.point - body->pose.position;
    const D3DXVECTOR3 v = body->GetPointVelocity(r);
    // Drag grows with the submerged volume only up to the body's mass: volume 10 and mass 2 give a
    // drag of 0.05 * 2 = 0.1 times the point's velocity.
    const float b = s.volume < body->mass ? s.volume : body->mass;
    body->AddForcePos(v * (-0.05f * b), r, FORCE_MODE_FORCE);
    body->AddForcePos(D3DXVECTOR3(0.0f, 0.0f, 0.1f * s.volume * kGravity), r, FORCE_MODE_FORCE);
    // Tested on every run, so a shape that stays partly submerged while its body falls faster than
    // 5 is noted again each time.
    if (s.fraction < 0.9f && body->velocity.z < -5.0f) splashes.push_back({body, shape, s});
}

// Compares addresses only and does not read the body, which may already be deleted when Run asks.
bool IsActive(CPhysEngine* engine, const CDynamicPhysObject* body) {
    for (auto* node = engine->activeBodies.GetHead(); node; node = node->pNext)
        if (static_cast<CStaticPhysObject*>(node->pItem) == body) return true;
    return false;
}

}  // namespace

IInterface* CreateWaterEffector() { return new CWaterEffector; }

// Fills volume and fraction; point is left to the caller. depth must not be below -r, as Run
// ensures, since the cubic turns positive again further out. For r = 1 and depth = 0 the volume is
// 2.094 of 4.189, a fraction of 0.5.
void SubmergedSphere(float r, float depth, SBuoyancySample& s) {
    const float full = kSphereVolume * r * r * r;
    if (depth > r) {
        s.volume = full;
        s.fraction = 1.0f;
        return;
    }
    // The spherical cap below the surface: pi r^2 D + 2/3 pi r^3 - pi/3 D^3.
    s.volume = 3.1415927f * r * r * depth + 2.0943952f * r * r * r - 1.0471976f * depth * depth * depth;
    if (s.volume < 0.0f) s.volume = 0.0f;
    s.fraction = s.volume / full;
}

bool SubmergedBox(const D3DXMATRIX& w, const D3DXVECTOR3& size, float level, SBuoyancySample& s) {
    const D3DXVECTOR3 c = *GetMatrixPos(const_cast<D3DXMATRIX&>(w));
    const D3DXVECTOR3 ax = *GetMatrixRow(const_cast<D3DXMATRIX&>(w), 0) * (size.x * 0.5f);
    const D3DXVECTOR3 ay = *GetMatrixRow(const_cast<D3DXMATRIX&>(w), 1) * (size.y * 0.5f);
    const D3DXVECTOR3 az = *GetMatrixRow(const_cast<D3DXMATRIX&>(w), 2) * (size.z * 0.5f);
    D3DXVECTOR3 k[8];
    // Bits 0, 1 and 2 of i choose the side along x, y and z: corner 5 (binary 101) is +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        k[i] = c + ax * ((i & 1) ? 1.0f : -1.0f) + ay * ((i & 2) ? 1.0f : -1.0f) + az * ((i & 4) ? 1.0f : -1.0f);
    // Six tetrahedra around the diagonal from corner 0 to corner 7.
    const int split[6][4] = {{0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7}, {0, 6, 4, 7}, {0, 4, 5, 7}, {0, 5, 1, 7}};
    STetra pieces[18];
    int count = 0;
    for (const auto& idx : split) {
        const STetra t{{k[idx[0]], k[idx[1]], k[idx[2]], k[idx[3]]}};
        count += ClipTetra(t, level, pieces + count);
    }
    float volume = 0.0f;
    D3DXVECTOR3 moment(0.0f, 0.0f, 0.0f);
    // A tetrahedron's centroid is the mean of its corners; weighting by volume makes moment /
    // volume the centroid of the whole wet part, at any tilt of the box.
    for (int i = 0; i < count; ++i) {
        const float v = TetraVolume(pieces[i]);
        volume += v;
        moment += (pieces[i].p[0] + pieces[i].p[1] + pieces[i].p[2] + pieces[i].p[3]) * (0.25f * v);
    }
    if (volume == 0.0f) return false;
    s.volume = volume;
    s.point = moment / volume;
    s.fraction = volume / (size.x * size.y * size.z);
    return true;
}

void CWaterEffector::Run(float, IPhysEngine* iengine) {
    XTRY
    auto* engine = static_cast<CPhysEngine*>(iengine);
    IMap* map = engine->GetMap();
    if (!map) return;
    // A sink may kill, respawn or delete a body (a glider that falls into the lake), which
    // unlinks it from the awake list: the walk tells the sinks only when it has ended.
    std::vector<SSplash> splashes;
    for (auto* node = engine->activeBodies.GetHead(); node; node = node->pNext) {
        // The cast is unchecked: each item on the awake list has to be a CDynamicPhysObject.
        auto* body = static_cast<CDynamicPhysObject*>(static_cast<CStaticPhysObject*>(node->pItem));
        if (body->disabled || body->deactivated) continue;
        for (IShape* shape : body->shapes) {
            SBuoyancySample s;
            float level = 0.0f;
            D3DXMATRIX m;
            shape->GetMatrix(m);
            // In this switch, continue drops the shape and moves on to the next, while break leads
            // on to Apply with a filled sample.
            switch (shape->GetType()) {
            case SHAPE_SPHERE: {
                D3DXVECTOR3 c;
                Vec3TransformCoord(c, *GetMatrixPos(m), body->transform.matrix);
                s.area = map->GetWaterAt(c, &level);
                if (!s.area) continue;
                float unusedR;
                D3DXVECTOR3 unused;
                shape->GetBoundingSphere(unused, unusedR);
                const float r = static_cast<CBaseShape*>(shape)->radius;
                const float depth = level - c.z;
                if (depth <= -r) continue;
                SubmergedSphere(r, depth, s);
                // A partly submerged sphere's forces act at the middle of the wet part.
                s.point = depth > r ? c : c - D3DXVECTOR3(0.0f, 0.0f, 0.5f * (r - depth));
                break;
            }
            case SHAPE_CAPSULE: {
                auto* capsule = static_cast<CCapsuleShape*>(shape);
                D3DXVECTOR3 p1, p2;
                CapsuleWorldAxis(capsule, p1, p2);
                const float r = capsule->capRadius;
                const float full = kTwoPi * r * r * Vec3Length(p1 - p2) + kSphereVolume * r * r * r;
                // Either end over water is enough; the level found there then serves for the whole
                // capsule.
                s.area = map->GetWaterAt(p1, &level);
                if (!s.area) s.area = map->GetWaterAt(p2, &level);
                if (!s.area) continue;
                const float top = std::max(p1.z, p2.z) + r - level;
                const float bottom = std::min(p1.z, p2.z) - r - level;
                if (bottom >= 0.0f) continue;
                const D3DXVECTOR3 mid = (p1 + p2) * 0.5f;
                if (top < 0.0f) {
                    s.fraction = 1.0f;
                    s.volume = full;
                    s.point = mid;
                } else {
                    // The wet share is taken by height, not by exact volume: axis ends at -2 and 0
                    // with r = 1 and level 0 give top = 1, bottom = -3 and a fraction of 0.75.
                    // bottom is negative here and top is not, so the divisor cannot be zero.
                    s.fraction = bottom / (bottom - top);
                    s.volume = s.fraction * full;
                    const D3DXVECTOR3 lo = p1.z < p2.z ? p1 : p2, up = p1.z < p2.z ? p2 : p1;
                    D3DXVECTOR3 a;
                    Vec3Normalize(up - lo, a);
                    // a.z is 1 for an upright capsule, which puts the point at the lower axis end,
                    // and 0 for a lying one, which leaves it in the middle.
                    s.point = mid + (lo - mid) * a.z;
                }
                break;
            }
            case SHAPE_BOX: {
                auto* box = static_cast<CBoxShape*>(shape);
                const COrientedBox& placed = PlaceBoxShape(box);
                const D3DXVECTOR3 c = *GetMatrixPos(const_cast<D3DXMATRIX&>(placed.worldMatrix));
                D3DXVECTOR3 unused;
                float r;
                shape->GetBoundingSphere(unused, r);
                s.area = map->GetWaterAt(c, &level);
                // A box whose bounding sphere clears the surface needs no clipping.
                if (!s.area || r + level <= c.z) continue;
                if (!SubmergedBox(placed.worldMatrix, box->box.size, level, s)) continue;
                break;
            }
            default: continue;
            }
            if (s.volume == 0.0f) continue;
            Apply(body, shape, s, splashes);
        }
    }
    for (const SSplash& splash : splashes) {
        // Repeated before every call, because the sink called just before may have removed this
        // body too.
        if (!IsActive(engine, splash.body)) continue;
        if (IPhysEventSink* sink = splash.body->GetEventSink())
            sink->OnWater(splash.sample.point, splash.shape, splash.sample.area, splash.sample.fraction);
    }
    XCATCH("CWaterEffector::Run")
}

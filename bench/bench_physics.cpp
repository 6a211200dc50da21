// The race scene on the builder's landscape: 8 hovering bodies on 4 hover units each, 300
// debris bodies (spheres, boxes, capsules) settling on the terrain among 2,000 static
// objects, and 40 fast bodies that cast a ray along their path every frame. Milliseconds
// per Run at 1/60 s and 0.1 s, and contacts per sub-step; with VELKOR_BENCH_BULLET the
// same scene in Bullet (height-field terrain, the same bodies, rays and hover law, the same
// number of sub-steps) in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/MatrixOps.h"
#include "game/RegisterInterfaces.h"
#include "physics/DynamicPhysObject.h"
#include "physics/IShape.h"
#include "physics/LevityEngine.h"
#include "physics/PhysEngine.h"
#include "platform/PathResolver.h"
#include "tools/lib/SampleLocation.h"
#include "world/Location.h"

#ifdef VELKOR_BENCH_BULLET
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#endif

namespace {

// MakeScene builds one list of positions and sizes, and each engine's scene class turns it into
// its own bodies in its constructor. RunOurs and RunBullet construct a fresh scene, run 30 untimed
// frames, clear the totals and then time Frame alone. The landscape and the list are created on
// first use and kept for later runs, so their cost stays out of the timed loop. A shape, mass or
// force changed on one side needs its match on the other, or the timings no longer describe the
// same work.
constexpr int kHovers = 8;
constexpr int kDebris = 300;
constexpr int kStatics = 2000;
constexpr int kRayBodies = 40;
constexpr float kRaySpeed = 300.0f;
// Read only by the Bullet half, hence maybe_unused for builds without it.
[[maybe_unused]] constexpr float kGravity = 294.0f;

// A fixed sequence, so that both engines get the same scene.
struct SLcg {
    std::uint32_t s = 12345u;
    float Next() {
        s = s * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 fit a float exactly, so the result is at least 0 and below 1.
        return static_cast<float>(s >> 8) / 16777216.0f;
    }
    float In(float a, float b) { return a + (b - a) * Next(); }
};

struct SSceneItem {
    int kind;  // 0 sphere, 1 box, 2 capsule
    // Sphere radius; for a box the full edge among the statics but half the edge among the debris;
    // for a capsule half the length of its axis, with a radius of half this value.
    float size;
    D3DXVECTOR3 pos;
};

// The landscape, loaded once.
CLocation* SampleLocation() {
    static CLocation* s_location = nullptr;
    if (s_location) return s_location;
    const std::filesystem::path base = std::filesystem::temp_directory_path() / "velkor_bench_physics";
    std::filesystem::create_directories(base);
    // The files must be on disk before LoadLocation reads them below.
    WriteSampleLocation(base);
    s_location = new CLocation();
    const std::string path = platform::ToWinPath(base.string()) + "\\" + sampleloc::kWinPath;
    s_location->LoadLocation(path.c_str());
    s_location->PreLoadMap();
    return s_location;
}

// The first call loads the whole landscape through SampleLocation, so it must not first happen
// inside a timed loop; building the scene takes care of that.
float Ground(float x, float y) { return SampleLocation()->GetGroundHeight(D3DXVECTOR3(x, y, 0.0f), false); }

struct SScene {
    std::vector<SSceneItem> statics, debris;
    std::vector<D3DXVECTOR3> hovers, rays;
};

// Everything stands on the dry ground west of the lake, debris dropped 3 to 8 above it.
const SScene& MakeScene() {
    static SScene scene;
    // A filled statics list marks the scene as built.
    if (!scene.statics.empty()) return scene;
    // One generator serves statics and then debris, so changing kStatics or the number of draws
    // per item also moves all the debris.
    SLcg r;
    for (int i = 0; i < kStatics; ++i) {
        const float x = r.In(500, 1000), y = r.In(500, 1900), s = r.In(1.0f, 3.0f);
        // Next() * 2 truncates to 0 or 1, so statics are spheres or boxes, never capsules. Lifting
        // the centre by half of s rests a box of edge s on the ground height at its centre, while
        // a sphere of radius s is sunk by half its radius.
        scene.statics.push_back({static_cast<int>(r.Next() * 2), s, D3DXVECTOR3(x, y, Ground(x, y) + 0.5f * s)});
    }
    for (int i = 0; i < kDebris; ++i) {
        const float x = r.In(600, 800), y = r.In(600, 800), s = r.In(0.5f, 1.2f);
        scene.debris.push_back({i % 3, s, D3DXVECTOR3(x, y, Ground(x, y) + r.In(3.0f, 8.0f))});
    }
    for (int i = 0; i < kHovers; ++i) {
        // Centres run from x = 700 to 784; the hulls are 4 wide, which leaves gaps of 8 between
        // them.
        const float x = 700.0f + 12.0f * i, y = 900.0f;
        scene.hovers.push_back(D3DXVECTOR3(x, y, Ground(x, y) + 2.0f));
    }
    for (int i = 0; i < kRayBodies; ++i) {
        const float y = 520.0f + 34.0f * i;
        scene.rays.push_back(D3DXVECTOR3(520.0f, y, Ground(520.0f, y) + 3.0f));
    }
    return scene;
}

// Splits a frame into one to three steps: 1/60 s gives 1, 0.05 s gives int(2.5) = 2, and 0.1 s
// gives int(4.0) = 4, cut to 3. Longer frames count as 0.1 s.
int SubSteps(float dt) {
    if (dt > 0.1f) dt = 0.1f;
    if (dt <= 1.0f / 30) return 1;
    const int n = static_cast<int>(dt * 30.0f + 1.0f);
    return n > 3 ? 3 : n;
}

// ---- ours ----

class COurScene {
public:
    CPhysEngine engine;
    std::vector<CDynamicPhysObject*> hovers, rays;
    long long contacts = 0, subSteps = 0;

    COurScene() {
        RegisterGameInterfaces();
        engine.SetMap(SampleLocation());
        const SScene& s = MakeScene();
        D3DXMATRIX identity;
        MakeIdentityMatrix(identity);
        for (const SSceneItem& it : s.statics) {
            IPhysObject* b = engine.CreatePhysObject(g_iSlot_IStaticPhysObject);
            if (it.kind == 0) b->AddSphereShape(it.size, D3DXVECTOR3(0, 0, 0));
            else b->AddBoxShape(D3DXVECTOR3(it.size, it.size, it.size), identity);
            Place(b, it.pos);
        }
        // Debris boxes double the size because AddBoxShape gets full edges here: size 1 makes an
        // edge of 2, the same box as Bullet's half extents of 1. The inertia is computed after the
        // shape is added, since it comes from the shapes.
        for (const SSceneItem& it : s.debris) {
            IPhysObject* b = engine.CreatePhysObject(g_iSlot_IDynamicPhysObject);
            if (it.kind == 0) b->AddSphereShape(it.size, D3DXVECTOR3(0, 0, 0));
            else if (it.kind == 1) b->AddBoxShape(D3DXVECTOR3(it.size, it.size, it.size) * 2.0f, identity);
            else b->AddCapsuleShape(0.5f * it.size, D3DXVECTOR3(-it.size, 0, 0), D3DXVECTOR3(it.size, 0, 0));
            b->CalcInertiaFromShapes(10.0f * it.size, 0.0f);
            Place(b, it.pos);
        }
        for (const D3DXVECTOR3& p : s.hovers) {
            auto* b = static_cast<CDynamicPhysObject*>(engine.CreatePhysObject(g_iSlot_IDynamicPhysObject));
            b->AddBoxShape(D3DXVECTOR3(4, 8, 2), identity);
            b->CalcInertiaFromShapes(100.0f, 0.0f);
            b->SetFlags(PHYS_FLAG_NO_GRAVITY);
            // A body at rest must keep costing its full share, so sleeping is switched off.
            b->ClearFlags(PHYS_FLAG_MAY_SLEEP);
            Place(b, p);
            for (int c = 0; c < 4; ++c) {
                auto* unit = static_cast<ILevityEngine*>(engine.CreateEffector(g_iSlot_ILevityEngine));
                // The two bits of c pick the corner: 0 is (-1.5, -3), 1 is (1.5, -3), 2 is (-1.5,
                // 3) and 3 is (1.5, 3). At z = -1 the units sit on the underside of the 2-high
                // hull. PreTick repeats these offsets.
                unit->Init(b, D3DXVECTOR3((c & 1) ? 1.5f : -1.5f, (c & 2) ? 3.0f : -3.0f, -1.0f), 1.0f, 5.0f, 30.0f);
            }
            hovers.push_back(b);
        }
        for (const D3DXVECTOR3& p : s.rays) {
            auto* b = static_cast<CDynamicPhysObject*>(engine.CreatePhysObject(g_iSlot_IDynamicPhysObject));
            b->AddSphereShape(0.3f, D3DXVECTOR3(0, 0, 0));
            b->SetFlags(PHYS_FLAG_NO_GRAVITY | PHYS_FLAG_NO_COLLISION);
            b->ClearFlags(PHYS_FLAG_MAY_SLEEP);
            Place(b, p);
            b->SetVelocity(D3DXVECTOR3(kRaySpeed, 0, 0));
            rays.push_back(b);
        }
    }

    // The position goes into both the matrix and t.position, which must agree. SetMatrixPos
    // follows the identity, which would otherwise wipe the translation.
    static void Place(IPhysObject* b, const D3DXVECTOR3& p) {
        CTransform t;
        MakeIdentityMatrix(t.matrix);
        SetMatrixPos(t.matrix, p);
        t.position = p;
        b->SetScaledTransform(t);
    }

    // One race frame: the gliders push forward, the fast bodies look ahead, then the step.
    void Frame(float dt) {
        for (CDynamicPhysObject* h : hovers) h->AddForce(D3DXVECTOR3(0, 2000, 0), FORCE_MODE_FORCE);
        for (CDynamicPhysObject* b : rays) {
            D3DXVECTOR3 hit, normal;
            IShape* shape = nullptr;
            // The ray covers the distance of one frame, 5 units at 1/60 s and 30 at 0.1 s. Its
            // results are dropped; only the cost of the cast matters.
            engine.RayCollisionWithMap(b->pose.position, D3DXVECTOR3(1, 0, 0), kRaySpeed * dt, &hit, &normal, &shape, b,
                                       -1, -1, 0);
            // Past x = 1000 the body goes back to its starting x with y and z kept, so it stays
            // over the same strip however many iterations run.
            if (b->pose.position.x > 1000.0f) {
                D3DXVECTOR3 back = b->pose.position;
                back.x = 520.0f;
                Place(b, back);
            }
        }
        engine.Run(dt);
        contacts += engine.GetContacts()->GetCount();
        subSteps += 1;
    }
};

void RunOurs(benchmark::State& state, float dt) {
    COurScene scene;
    for (int i = 0; i < 30; ++i) scene.Frame(1.0f / 60);  // the debris lands
    // Drops the warm-up's contacts from the average.
    scene.contacts = scene.subSteps = 0;
    for (auto _ : state) scene.Frame(dt);
    state.counters["contacts_per_substep"] =
        scene.subSteps ? static_cast<double>(scene.contacts) / static_cast<double>(scene.subSteps) : 0.0;
    // Computed from dt by SubSteps, not read back from the engine.
    state.counters["substeps"] = SubSteps(dt);
}

void BM_Velkor_Run60(benchmark::State& state) { RunOurs(state, 1.0f / 60); }
void BM_Velkor_Run10(benchmark::State& state) { RunOurs(state, 0.1f); }
BENCHMARK(BM_Velkor_Run60)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Velkor_Run10)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef VELKOR_BENCH_BULLET

// ---- Bullet ----

class CBulletScene {
public:
    btDefaultCollisionConfiguration config;
    // Members are constructed in declaration order, and the world takes the addresses of the four
    // above it, so they must stay before it.
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // The terrain shape keeps a pointer to these samples instead of copying them, so the vector
    // must not be resized after the shape is made and must outlive it.
    std::vector<float> heights;
    std::unique_ptr<btHeightfieldTerrainShape> terrain;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btRigidBody*> hovers, rays;
    long long contacts = 0, subSteps = 0;

    CBulletScene() {
        // Set before any body is added, because addRigidBody hands the world's gravity to each
        // dynamic body.
        world.setGravity(btVector3(0, 0, -kGravity));
        const int n = sampleloc::kWidth;
        heights.resize(static_cast<size_t>(n) * n);
        float lo = 1e9f, hi = -1e9f;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // One sample every 10 units, matching the horizontal scaling of 10 given to the
                // shape below.
                const float h = Ground(10.0f * x, 10.0f * y);
                heights[static_cast<size_t>(y) * n + x] = h;
                lo = std::min(lo, h);
                hi = std::max(hi, h);
            }
        terrain = std::make_unique<btHeightfieldTerrainShape>(n, n, heights.data(), 1.0f, lo, hi, 2, PHY_FLOAT, false);
        terrain->setLocalScaling(btVector3(10, 10, 1));
        const float half = 10.0f * (n - 1) * 0.5f;
        // Bullet centres a height field on its own extent and on the middle of its height range.
        // This origin moves sample (0, 0) back to world (0, 0) and keeps heights true: with n = 3,
        // lo = 2 and hi = 10 it is (10, 10, 6).
        Add(terrain.get(), 0.0f, btVector3(half, half, 0.5f * (lo + hi)));

        const SScene& s = MakeScene();
        for (const SSceneItem& it : s.statics) {
            // btBoxShape takes half extents, so a static's full edge is halved here, while the
            // debris size below is passed as it is.
            btCollisionShape* shape = it.kind == 0 ? Keep(new btSphereShape(it.size))
                                                   : Keep(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f) * it.size));
            Add(shape, 0.0f, V(it.pos));
        }
        for (const SSceneItem& it : s.debris) {
            btCollisionShape* shape = it.kind == 0   ? Keep(new btSphereShape(it.size))
                                      : it.kind == 1 ? Keep(new btBoxShape(btVector3(it.size, it.size, it.size)))
                                                     : Keep(new btCapsuleShapeX(0.5f * it.size, 2.0f * it.size));
            Add(shape, 10.0f * it.size, V(it.pos));
        }
        btCollisionShape* hull = Keep(new btBoxShape(btVector3(2, 4, 1)));
        for (const D3DXVECTOR3& p : s.hovers) {
            btRigidBody* b = Add(hull, 100.0f, V(p));
            // Must follow Add, which has just given the body the world's gravity; PreTick applies
            // the weight itself.
            b->setGravity(btVector3(0, 0, 0));
            b->setActivationState(DISABLE_DEACTIVATION);
            hovers.push_back(b);
        }
        btCollisionShape* dart = Keep(new btSphereShape(0.3f));
        for (const D3DXVECTOR3& p : s.rays) {
            // With zero mass no force moves these bodies; Frame writes their positions instead.
            btRigidBody* b = Add(dart, 0.0f, V(p));
            b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
            b->setActivationState(DISABLE_DEACTIVATION);
            rays.push_back(b);
        }
        // The last argument asks for the call before each internal step, and this is stored as the
        // world's user info for PreTick to fetch.
        world.setInternalTickCallback(&CBulletScene::PreTick, this, true);
    }

    static btVector3 V(const D3DXVECTOR3& p) { return btVector3(p.x, p.y, p.z); }
    btCollisionShape* Keep(btCollisionShape* s) {
        shapes.emplace_back(s);
        return s;
    }
    // Zero mass makes a static body and leaves the inertia at zero. The body keeps raw pointers to
    // its shape and motion state, so both are owned elsewhere in this class; holding them by
    // unique_ptr keeps their addresses fixed while the vectors grow.
    btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
        btTransform t;
        t.setIdentity();
        t.setOrigin(at);
        motions.push_back(std::make_unique<btDefaultMotionState>(t));
        bodies.push_back(std::make_unique<btRigidBody>(mass, motions.back().get(), shape, inertia));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }

    // The hover law per unit, each sub-step, as our hover units do it.
    static void PreTick(btDynamicsWorld* w, btScalar) {
        auto* self = static_cast<CBulletScene*>(w->getWorldUserInfo());
        for (btRigidBody* b : self->hovers) {
            const btTransform& t = b->getWorldTransform();
            const float mass = 100.0f;
            for (int c = 0; c < 4; ++c) {
                // The offset is turned into world axes because applyForce expects it relative to
                // the centre of mass in that frame.
                const btVector3 r = t.getBasis() * btVector3((c & 1) ? 1.5f : -1.5f, (c & 2) ? 3.0f : -3.0f, -1.0f);
                const btVector3 p = t.getOrigin() + r;
                const btVector3 to = p + t.getBasis() * btVector3(0, 0, -50);
                btCollisionWorld::ClosestRayResultCallback hit(p, to);
                w->rayTest(p, to, hit);
                // A miss counts as the full ray length of 50, where the lift is nearly gone.
                float d = hit.hasHit() ? 50.0f * hit.m_closestHitFraction : 50.0f;
                if (d < 5.0f) d = 5.0f;
                // Lift per unit of mass falls with the square of the distance. At d = 14 it is
                // 14406 / 196 = 73.5, a quarter of kGravity, so four units balance the weight
                // there. The floor of 5 caps it at 576.24.
                const float k = 14406.0f / (d * d);
                // Pushes along world z at the unit's corner, so a corner nearer the ground gets
                // more lift and a turning moment. The weight goes through the centre, a quarter
                // per unit: 7350 each, 29400 in all.
                b->applyForce(btVector3(0, 0, k * mass), r);
                b->applyCentralForce(btVector3(0, 0, -0.25f * mass * kGravity));
            }
        }
    }

    void Frame(float dt) {
        for (btRigidBody* h : hovers) h->applyCentralForce(btVector3(0, 2000, 0));
        for (btRigidBody* b : rays) {
            btTransform t = b->getWorldTransform();
            const btVector3 from = t.getOrigin(), to = from + btVector3(kRaySpeed * dt, 0, 0);
            btCollisionWorld::ClosestRayResultCallback hit(from, to);
            world.rayTest(from, to, hit);
            t.setOrigin(to.x() > 1000.0f ? btVector3(520.0f, to.y(), to.z()) : to);
            b->setWorldTransform(t);
            // Bullet reads a kinematic body's pose from its motion state, so that copy is moved
            // along with the body's own.
            b->getMotionState()->setWorldTransform(t);
        }
        const int n = SubSteps(dt);
        // The fixed step is the clamped frame over n, so 0.1 s is divided into three steps of 1/30
        // s.
        world.stepSimulation(dt, n, (dt > 0.1f ? 0.1f : dt) / n);
        int count = 0;
        // Sums the contact points held in the manifolds once the whole step has finished.
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
            count += dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
        contacts += count;
        subSteps += 1;
    }
};

void RunBullet(benchmark::State& state, float dt) {
    CBulletScene scene;
    for (int i = 0; i < 30; ++i) scene.Frame(1.0f / 60);
    scene.contacts = scene.subSteps = 0;
    for (auto _ : state) scene.Frame(dt);
    state.counters["contacts_per_substep"] =
        scene.subSteps ? static_cast<double>(scene.contacts) / static_cast<double>(scene.subSteps) : 0.0;
    state.counters["substeps"] = SubSteps(dt);
}

void BM_Bullet_Run60(benchmark::State& state) { RunBullet(state, 1.0f / 60); }
void BM_Bullet_Run10(benchmark::State& state) { RunBullet(state, 0.1f); }
BENCHMARK(BM_Bullet_Run60)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bullet_Run10)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#endif

}  // namespace

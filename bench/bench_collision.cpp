// Pair routines per second for each pair kind; spheres and capsules against a 5,000-triangle
// mesh with its box tree and without it (every triangle tested); with VELKOR_BENCH_BULLET the
// same queries through Bullet's narrow phase, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "resources/ModelManager.h"
#include "tests/physics/PreparedModels.h"
#include "resources/ComplexObject.h"
#include "physics/CollisionRoutines.h"
#include "physics/IMap.h"
#include "physics/MeshShape.h"
#include "physics/StaticPhysObject.h"

#ifdef VELKOR_BENCH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

// Times contact queries on one wavy ground mesh and on simple shape pairs, through IShape::Collide
// and, under VELKOR_BENCH_BULLET, through Bullet's contactPairTest. MakeGroundFaces and
// MakeQueries give the same output on each call, so both libraries meet the same triangles and
// points. SMeshScene is built once and shared by the BM_MeshQuery runs, which swap the shape on
// its mover body and then move that body from point to point. EPair numbers the pairs for both
// libraries, so a new kind needs a case in both switches.
constexpr int kGrid = 50;           // 50 x 50 squares, two faces each: 5,000 faces
// 50 squares of 2 units make a mesh 100 units on a side, from 0 to 100 in x and y.
constexpr float kStep = 2.0f;
constexpr int kQueries = 256;

// Heights stay within -3 and 3, which is where the 6 in the model's box comes from. Mesh corners
// and query points both use this function, so a query's offset is measured from the true surface.
float Ground(float x, float y) { return 3.0f * std::sin(x / 7.0f) * std::cos(y / 5.0f); }

// Row-vector layout: the offset sits in the last row.
D3DXMATRIX Translation(float x, float y, float z) {
    return D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
}

std::unique_ptr<CStaticPhysObject> Body(const D3DXMATRIX& m) {
    auto body = std::make_unique<CStaticPhysObject>();
    CTransform t;
    t.SetMatrix(m, true);
    body->SetScaledTransform(t);
    return body;
}

std::vector<SCollisionTriangle> MakeGroundFaces() {
    std::vector<SCollisionTriangle> faces;
    // Neighbouring squares compute a shared corner from the same indices, so their edges meet
    // exactly, with no cracks.
    auto p = [](int i, int j) {
        const float x = i * kStep, y = j * kStep;
        return D3DXVECTOR3(x, y, Ground(x, y));
    };
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            for (int k = 0; k < 2; ++k) {
                SCollisionTriangle t{};
                t.corner0 = p(i, j);
                // Both halves share the diagonal from (i, j) to (i+1, j+1) and run
                // counter-clockwise seen from above, so the two faces look the same way, up.
                t.corner1 = k == 0 ? p(i + 1, j) : p(i + 1, j + 1);
                t.corner2 = k == 0 ? p(i + 1, j + 1) : p(i, j + 1);
                UpdateCollisionTriangle(t);
                faces.push_back(t);
            }
        }
    return faces;
}

// Query points over the mesh: half touching the ground, half just above it.
std::vector<D3DXVECTOR3> MakeQueries() {
    std::vector<D3DXVECTOR3> q;
    // A fixed seed makes the list the same in every run, so timings with the tree, without it and
    // through Bullet can be compared.
    unsigned seed = 12345;
    auto next = [&seed]() {
        // Unsigned arithmetic wraps, so the overflow here is well defined.
        seed = seed * 1103515245u + 12345u;
        // Drops the low 8 bits, which repeat soonest in a generator of this form, and maps the
        // next 16 to 0..1, both ends included.
        return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int i = 0; i < kQueries; ++i) {
        // Keeps x and y in 5..95, so a capsule reaching 2 units to each side never hangs over the
        // mesh edge. The two declarators are evaluated in order; both calls in one argument list
        // would leave that order open.
        const float x = 5 + next() * 90, y = 5 + next() * 90;
        // Odd queries sit 0.6 above the ground, inside the reach of the sphere of radius 1, even
        // ones 1.5. A capsule of radius 0.5 at 0.6 touches only where the slope brings the ground
        // nearer.
        q.push_back(D3DXVECTOR3(x, y, Ground(x, y) + (i % 2 ? 0.6f : 1.5f)));
    }
    return q;
}

// A mesh shape that never has a tree: the routines test every triangle.
class CTreelessMesh : public CMeshShape {
public:
    COBBTreeHandle* GetTree() override { return nullptr; }
    bool BuildTree() override { return false; }
};

// The ground model in a model manager of its own, with a body for a treed mesh shape and one
// for a treeless one.
struct SMeshScene {
    // Declared before the bodies, so it is destroyed after them.
    CPreparedModels models;
    CModelManager* saved;
    std::unique_ptr<CStaticPhysObject> treed, plain, mover;
    // Both mesh pointers are borrowed from the bodies and are not deleted here.
    IShape* treedMesh;
    IShape* plainMesh;
    std::vector<D3DXVECTOR3> queries = MakeQueries();

    // The initialiser reads the global before the body replaces it; the destructor puts that value
    // back.
    SMeshScene() : saved(g_pModelManager) {
        g_pModelManager = &models;
        auto* ground = new CComplexObject;
        for (const SCollisionTriangle& t : MakeGroundFaces()) ground->m_Shape1.Add(t);
        // The box covers x and y from 0 to 100 and z from -3 to 3, hence a centre at (50, 50, 0).
        ground->m_vMaxSize = {kGrid * kStep, kGrid * kStep, 6};
        ground->m_vBoxCenter = {kGrid * kStep / 2, kGrid * kStep / 2, 0};
        models.RegisterModel("MOD_GROUND", ground, 80.0f);
        models.FinishLoads();
        models.GetResourceForce(0);
        D3DXMATRIX identity = Translation(0, 0, 0);
        treed = Body(identity);
        treedMesh = treed->AddMeshShape(SNameID("MOD_GROUND"));
        plain = Body(identity);
        // AddMeshShape gives no way to pick the class, so this shape is wired by hand: model name,
        // owner, then the body's shape list.
        auto* shape = new CTreelessMesh;
        shape->model = SNameID("MOD_GROUND");
        shape->SetOwner(plain.get());
        plain->GetShapes().Add(shape);
        plainMesh = shape;
        mover = Body(identity);
    }
    ~SMeshScene() { g_pModelManager = saved; }
};

// Moves the mover body to query i.
void Place(CStaticPhysObject& body, const D3DXVECTOR3& p) {
    CTransform t;
    t.SetMatrix(Translation(p.x, p.y, p.z), true);
    body.SetScaledTransform(t);
}

// ---- pair kinds (one touching pair each) ----

enum EPair { kSphereCapsule, kCapsuleCapsule, kBoxSphere, kBoxCapsule, kBoxBox };

void BM_Pair(benchmark::State& state) {
    const auto kind = static_cast<EPair>(state.range(0));
    // The second body is 1.1 up and slightly aside, close enough for each kind to overlap. Two
    // capsules have their axes 1.1 apart against radii summing to 1.2; the small box starts at z
    // 0.6, under the big box's top at 1.
    auto a = Body(Translation(0, 0, 0)), b = Body(Translation(0.3f, 0.2f, 1.1f));
    IShape* first = nullptr;
    IShape* second = nullptr;
    switch (kind) {
    case kSphereCapsule:
        first = a->AddSphereShape(1.0f, {0, 0, 0});
        second = b->AddCapsuleShape(0.5f, {-1, 0, 0}, {1, 0, 0});
        break;
    case kCapsuleCapsule:
        first = a->AddCapsuleShape(0.5f, {-1, 0, 0}, {1, 0, 0});
        second = b->AddCapsuleShape(0.7f, {0, -1, 0}, {0, 1, 0});
        break;
    case kBoxSphere:
        first = a->AddBoxShape({2, 2, 2}, Translation(0, 0, 0));
        second = b->AddSphereShape(0.5f, {0, 0, 0});
        break;
    case kBoxCapsule:
        first = a->AddBoxShape({2, 2, 2}, Translation(0, 0, 0));
        second = b->AddCapsuleShape(0.5f, {-1, 0, 0}, {1, 0, 0});
        break;
    case kBoxBox:
        first = a->AddBoxShape({2, 2, 2}, Translation(0, 0, 0));
        second = b->AddBoxShape({1, 1.5f, 1}, Translation(0, 0, 0));
        break;
    }
    // Allocated once outside the loop, so the allocation is not timed.
    auto contacts = std::make_unique<SPhysContactBuffer>();
    for (auto _ : state) {
        // Without this, contacts would pile up over the iterations and the counter below would no
        // longer be that of one call.
        contacts->Clear();
        benchmark::DoNotOptimize(first->Collide(second, *contacts));
    }
    state.counters["contacts"] = contacts->GetCount();
    state.SetItemsProcessed(state.iterations());
}
// DenseRange includes both ends, so kinds 0 to 4 run and one of the cases always sets both shapes.
BENCHMARK(BM_Pair)->ArgName("kind")->DenseRange(kSphereCapsule, kBoxBox);

// ---- against the 5,000-face mesh ----

void BM_MeshQuery(benchmark::State& state) {
    // Never deleted, so the four argument runs share one mesh and g_pModelManager stays on this
    // scene's manager afterwards.
    static SMeshScene* scene = new SMeshScene;
    const bool capsule = state.range(0) == 1;
    const bool tree = state.range(1) == 1;
    IShape* mesh = tree ? scene->treedMesh : scene->plainMesh;
    CStaticPhysObject& mover = *scene->mover;
    // Drops the shape left by the previous run, which would otherwise stay on the shared body.
    mover.ClearShapes();
    IShape* shape = capsule ? mover.AddCapsuleShape(0.5f, {-1.5f, 0, 0}, {1.5f, 0, 0}) : mover.AddSphereShape(1.0f, {0, 0, 0});
    auto contacts = std::make_unique<SPhysContactBuffer>();
    std::size_t i = 0;
    long total = 0;
    for (auto _ : state) {
        // The move is part of the timed work, as setWorldTransform is in the Bullet version. The
        // index wraps after 256 queries.
        Place(mover, scene->queries[i++ % scene->queries.size()]);
        contacts->Clear();
        benchmark::DoNotOptimize(shape->Collide(mesh, *contacts));
        total += contacts->GetCount();
    }
    // A mean over the queries made; the runs with and without the tree can be checked against each
    // other by it.
    state.counters["contacts/query"] = static_cast<double>(total) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeshQuery)->ArgNames({"capsule", "tree"})->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0});

#ifdef VELKOR_BENCH_BULLET
// ---- the same queries through Bullet ----

struct SCountContacts : btCollisionWorld::ContactResultCallback {
    int count = 0;
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*,
                             int, int) override {
        ++count;
        return 0;
    }
};

// Members are built in this order because the dispatcher needs the config and the world needs all
// three. The tested objects are never added to the world: contactPairTest takes them directly.
struct SBulletWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
};

btTransform At(float x, float y, float z) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(x, y, z));
    return t;
}

void BM_BulletPair(benchmark::State& state) {
    const auto kind = static_cast<EPair>(state.range(0));
    SBulletWorld w;
    std::unique_ptr<btCollisionShape> sa, sb;
    btTransform ta = At(0, 0, 0), tb = At(0.3f, 0.2f, 1.1f);
    // The same shapes: Bullet's capsules lie along their own axis with the axis length given.
    switch (kind) {
    case kSphereCapsule:
        sa.reset(new btSphereShape(1.0f));
        sb.reset(new btCapsuleShapeX(0.5f, 2.0f));
        break;
    case kCapsuleCapsule:
        sa.reset(new btCapsuleShapeX(0.5f, 2.0f));
        sb.reset(new btCapsuleShape(0.7f, 2.0f));
        break;
    case kBoxSphere:
        // Bullet takes half extents, so 1 stands for the 2-unit box of BM_Pair.
        sa.reset(new btBoxShape(btVector3(1, 1, 1)));
        sb.reset(new btSphereShape(0.5f));
        break;
    case kBoxCapsule:
        sa.reset(new btBoxShape(btVector3(1, 1, 1)));
        sb.reset(new btCapsuleShapeX(0.5f, 2.0f));
        break;
    case kBoxBox:
        sa.reset(new btBoxShape(btVector3(1, 1, 1)));
        sb.reset(new btBoxShape(btVector3(0.5f, 0.75f, 0.5f)));
        break;
    }
    // Collision objects do not own their shapes; sa and sb are declared earlier and so outlive
    // them.
    btCollisionObject a, b;
    a.setCollisionShape(sa.get());
    a.setWorldTransform(ta);
    b.setCollisionShape(sb.get());
    b.setWorldTransform(tb);
    SCountContacts cb;
    for (auto _ : state) {
        cb.count = 0;
        w.world.contactPairTest(&a, &b, cb);
        benchmark::DoNotOptimize(cb.count);
    }
    state.counters["contacts"] = cb.count;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletPair)->ArgName("kind")->DenseRange(kSphereCapsule, kBoxBox);

void BM_BulletMeshQuery(benchmark::State& state) {
    const bool capsule = state.range(0) == 1;
    static std::vector<SCollisionTriangle>* faces = new std::vector<SCollisionTriangle>(MakeGroundFaces());
    static btTriangleMesh* triangles = [] {
        auto* mesh = new btTriangleMesh();
        for (const SCollisionTriangle& t : *faces)
            mesh->addTriangle(btVector3(t.corner0.x, t.corner0.y, t.corner0.z),
                              btVector3(t.corner1.x, t.corner1.y, t.corner1.z),
                              btVector3(t.corner2.x, t.corner2.y, t.corner2.z));
        return mesh;
    }();
    // The shape keeps a pointer to the triangle mesh, so both live for the whole process. It has
    // its own box tree, which makes the treed runs of BM_MeshQuery its counterpart.
    static btBvhTriangleMeshShape* groundShape = new btBvhTriangleMeshShape(triangles, true);
    SBulletWorld w;
    btCollisionObject ground;
    ground.setCollisionShape(groundShape);
    ground.setWorldTransform(At(0, 0, 0));
    // The length 3 is the distance between the cap centres, matching -1.5 to 1.5 in BM_MeshQuery.
    // The cast gives both branches one pointer type.
    std::unique_ptr<btCollisionShape> shape(capsule ? static_cast<btCollisionShape*>(new btCapsuleShapeX(0.5f, 3.0f))
                                                    : new btSphereShape(1.0f));
    btCollisionObject mover;
    mover.setCollisionShape(shape.get());
    const std::vector<D3DXVECTOR3> queries = MakeQueries();
    SCountContacts cb;
    std::size_t i = 0;
    long total = 0;
    for (auto _ : state) {
        const D3DXVECTOR3& p = queries[i++ % queries.size()];
        mover.setWorldTransform(At(p.x, p.y, p.z));
        cb.count = 0;
        w.world.contactPairTest(&mover, &ground, cb);
        total += cb.count;
    }
    state.counters["contacts/query"] = static_cast<double>(total) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletMeshQuery)->ArgName("capsule")->Arg(0)->Arg(1);
#endif

}  // namespace

// The broad phase per frame: 2,000 bodies refiled in the grid and one neighbour query per
// movable body (as the collision pass asks), against a brute-force scan of the same bodies.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/math/Transform.h"
#include "physics/DynamicPhysObject.h"
#include "physics/PhysSpace.h"

namespace {

// One set of bodies, built on first use, serves three benchmarks: refill plus queries, refill
// alone, and a scan of every body. Bodies below index kStatic are the large static ones, so the
// query loops start there. The grid is built once with the scene, and the timed loops only refill
// it.
constexpr int kBodies = 2000;
constexpr int kStatic = 200;  // walls, rocks, buildings: larger and filed in several cells
constexpr float kArea = 5000.0f;

struct SScene {
    std::vector<std::unique_ptr<CStaticPhysObject>> owned;
    CPhysObjectList list;
    CPhysSpace space;

    SScene() {
        // The unique_ptrs in owned delete the bodies, so the list must not. Being declared first,
        // owned is also destroyed last, after the list and the grid.
        list.SetOwnItems(false);
        // A fixed seed gives the same layout on each run.
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> pos(0.0f, kArea), small(1.0f, 4.0f), big(5.0f, 50.0f);
        for (int i = 0; i < kBodies; ++i) {
            std::unique_ptr<CStaticPhysObject> body;
            if (i < kStatic) body = std::make_unique<CStaticPhysObject>();
            else body = std::make_unique<CDynamicPhysObject>();
            CTransform t;
            const float x = pos(rng), y = pos(rng);
            // The translation is in the fourth row, and z = 0 puts all bodies in one plane.
            const D3DXMATRIX placed(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1);
            t.SetMatrix(placed, true);
            body->SetScaledTransform(t);
            body->AddSphereShape(i < kStatic ? big(rng) : small(rng), D3DXVECTOR3(0, 0, 0));
            // Must come before the move below, which empties body.
            list.AddTail(body.get());
            owned.push_back(std::move(body));
        }
        space.RebuildGrid(list);
    }
};

SScene& Scene() {
    static SScene scene;
    return scene;
}

void BM_GridFillAndQuery(benchmark::State& state) {
    SScene& scene = Scene();
    CNearestObjects out;
    for (auto _ : state) {
        scene.space.FillGrid(scene.list);
        long found = 0;
        for (int i = kStatic; i < kBodies; ++i) {
            CStaticPhysObject* body = scene.owned[i].get();
            // Without this, found would count earlier queries' results again.
            out.Clear();
            scene.space.GetNearestObjects(out, body->GetPosition(), body->GetRadius(), false, -1);
            found += out.GetCount();
        }
        // Keeps the compiler from dropping the queries, whose result is otherwise little used.
        benchmark::DoNotOptimize(found);
        state.counters["pairs"] = static_cast<double>(found);
    }
    state.SetItemsProcessed(state.iterations() * (kBodies - kStatic));
}
BENCHMARK(BM_GridFillAndQuery)->Unit(benchmark::kMicrosecond);

void BM_GridFillOnly(benchmark::State& state) {
    SScene& scene = Scene();
    for (auto _ : state) {
        scene.space.FillGrid(scene.list);
        // Makes the grid's writes count as observed, so the refill is not optimised away.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_GridFillOnly)->Unit(benchmark::kMicrosecond);

void BM_BruteForceQuery(benchmark::State& state) {
    SScene& scene = Scene();
    for (auto _ : state) {
        long found = 0;
        for (int i = kStatic; i < kBodies; ++i) {
            CStaticPhysObject* body = scene.owned[i].get();
            const D3DXVECTOR3 c = body->GetPosition();
            const float r = body->GetRadius();
            for (const auto& other : scene.owned) {
                const D3DXVECTOR3 d = c - other->GetPosition();
                const float reach = r + other->GetRadius();
                // Squared distances avoid a root, and touching spheres do not count: radii of 2
                // and 2 at distance 3 pass with 9 < 16. A body also matches itself, and two
                // overlapping movable bodies are counted from both sides.
                if (d.x * d.x + d.y * d.y + d.z * d.z < reach * reach) ++found;
            }
        }
        benchmark::DoNotOptimize(found);
        state.counters["pairs"] = static_cast<double>(found);
    }
    state.SetItemsProcessed(state.iterations() * (kBodies - kStatic));
}
BENCHMARK(BM_BruteForceQuery)->Unit(benchmark::kMicrosecond);

}  // namespace

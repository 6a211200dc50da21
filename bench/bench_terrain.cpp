// Ground queries on the sample landscape (4 x 4 cells, every cell loaded in both forms):
// one million exact heights at random points against a plain array lookup of the same
// heights, 100,000 rays of 500 units, 100,000 collision boxes of 20 to 40 units.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "tools/lib/SampleLocation.h"
#include "world/Location.h"

namespace {

// Shared test data: the loaded location, a flat copy of its grid heights and a fixed set of query
// points. The constructor's order matters, since the height copy reads from cells that must
// already be loaded.
struct SBenchLand {
    std::unique_ptr<CLocation> loc;
    std::vector<float> heights;  // the same grid as a plain array, row-major
    std::vector<D3DXVECTOR3> points;

    SBenchLand() {
        std::vector<std::uint8_t> bytes;
        sampleloc::BuildSampleLocation(bytes);
        loc = std::make_unique<CLocation>();
        CLocationMemorySource source(bytes);
        loc->Load(source);
        // The first source serves only the Load call above. This second one is handed over to the
        // location, which uses it for the cell loads that follow.
        loc->SetCellSource(std::make_unique<CLocationMemorySource>(bytes));
        // 4 x 4 = 16 cells, so each pool has room for the whole map and no cell has to make way
        // for another during the queries.
        loc->SetPoolSizes(16, 16);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) loc->LoadCell(x, y, true);
        heights.resize(static_cast<std::size_t>(sampleloc::kWidth) * sampleloc::kHeight);
        for (int gy = 0; gy < sampleloc::kHeight; ++gy)
            for (int gx = 0; gx < sampleloc::kWidth; ++gx)
                heights[static_cast<std::size_t>(gy) * sampleloc::kWidth + gx] = loc->GetGridPoint(gx, gy).fHeight;
        // A fixed seed gives the same points on every run of the same build, so timings can be
        // compared between runs.
        std::mt19937 rng(12345);
        // With 10 units per grid step, coordinates below 2549 map to grid indices of at most 254.
        std::uniform_real_distribution<float> coord(0.0f, 2549.0f);
        points.resize(1000000);
        for (D3DXVECTOR3& p : points) p = D3DXVECTOR3(coord(rng), coord(rng), 0.0f);
    }
};

// Built on first use by whichever benchmark runs first and then shared. The benchmarks call it
// before their timed loops, so the set-up is not measured.
SBenchLand& Land() {
    static SBenchLand land;
    return land;
}

void BM_ExactHeight(benchmark::State& state) {
    SBenchLand& land = Land();
    for (auto _ : state) {
        // Adding up the results and handing the sum to DoNotOptimize keeps the compiler from
        // dropping the queries.
        float sum = 0.0f;
        for (const D3DXVECTOR3& p : land.points) sum += land.loc->GetExactHeight(p, true, false, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(land.points.size()));
}
BENCHMARK(BM_ExactHeight)->Unit(benchmark::kMillisecond);

// The same heights from a plain array with the same mapping: what the cells cost.
void BM_ArrayHeight(benchmark::State& state) {
    SBenchLand& land = Land();
    const int w = sampleloc::kWidth, h = sampleloc::kHeight;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const D3DXVECTOR3& p : land.points) {
            // Multiplying by 0.1 turns units into grid steps and the cast cuts off the fraction,
            // so x = 1234 reads column 123. This takes the height of one grid corner without
            // interpolating. The bounds test leaves out the last row and column.
            const int gx = static_cast<int>(p.x * 0.1f), gy = static_cast<int>(p.y * 0.1f);
            if (gx >= 0 && gy >= 0 && gx < w - 1 && gy < h - 1) sum += land.heights[static_cast<std::size_t>(gy) * w + gx];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(land.points.size()));
}
BENCHMARK(BM_ArrayHeight)->Unit(benchmark::kMillisecond);

// Prepares 100,000 rays that start 5 to 100 units above the ground and lead downwards, then times
// only the intersection tests.
void BM_Rays(benchmark::State& state) {
    SBenchLand& land = Land();
    std::mt19937 rng(777);
    std::uniform_real_distribution<float> coord(200.0f, 2360.0f), lift(5.0f, 100.0f), dir(-1.0f, 1.0f),
        down(-0.6f, -0.05f);
    struct SRay {
        D3DXVECTOR3 start, dir;
    };
    std::vector<SRay> rays(100000);
    for (SRay& r : rays) {
        r.start = D3DXVECTOR3(coord(rng), coord(rng), 0.0f);
        r.start.z = land.loc->GetExactHeight(r.start, true, false, nullptr) + lift(rng);
        D3DXVECTOR3 d(dir(rng), dir(rng), down(rng));
        // The direction is scaled to length 1, so the 500 passed below is a distance in world
        // units. The z part is at most about -0.05, so the length cannot be zero.
        r.dir = d / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    int hits = 0;
    for (auto _ : state) {
        // Reset on every pass, so the "hits" counter reports one pass over the rays and not a
        // total that grows with the iterations.
        hits = 0;
        D3DXVECTOR3 hit;
        for (const SRay& r : rays) hits += land.loc->GetRayIntersection(r.dir, r.start, 500.0f, &hit, true) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rays.size()));
}
BENCHMARK(BM_Rays)->Unit(benchmark::kMillisecond);

// Places cubes of 20 to 40 units relative to the ground height at one corner, from 10 below it to
// 30 above. A cube of 20 placed at -10 straddles that height, while one at 25 starts clear above
// it, so the mix covers both boxes near the surface and boxes in the air.
void BM_MapShape(benchmark::State& state) {
    SBenchLand& land = Land();
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> coord(0.0f, 2500.0f), size(20.0f, 40.0f), below(-10.0f, 30.0f);
    std::vector<SMapBox> boxes(100000);
    for (SMapBox& b : boxes) {
        const float x = coord(rng), y = coord(rng), s = size(rng);
        const float z = land.loc->GetExactHeight(D3DXVECTOR3(x, y, 0), false, false, nullptr) + below(rng);
        b = SMapBox{{x, y, z}, {x + s, y + s, z + s}};
    }
    // One buffer serves all queries, so allocation is not timed. The triangle count has to be read
    // before the next query reuses it.
    auto buffer = std::make_unique<SMapShapeBuffer>();
    std::int64_t triangles = 0;
    for (auto _ : state) {
        triangles = 0;
        for (const SMapBox& b : boxes) {
            land.loc->GetMapShape(b, buffer.get());
            triangles += buffer->iCount;
        }
        benchmark::DoNotOptimize(triangles);
    }
    // The average over the last pass, because the sum starts again at zero in each iteration.
    state.counters["triangles/box"] = static_cast<double>(triangles) / static_cast<double>(boxes.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(boxes.size()));
}
BENCHMARK(BM_MapShape)->Unit(benchmark::kMillisecond);

}  // namespace

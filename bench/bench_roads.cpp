// The per-frame road query of a glider on its own sector (GetPositionFromCoord, search off)
// against the plainest real alternative on the same road: a dense table of curve samples with
// their road fractions, scanned whole for the nearest sample. Both answer the same points of
// the sample track's circuit.
//
// The projection as a racing glider asks it, hovering about 16 units above the road and off to
// either side, by the cached, pruned search (CSplineCurve::GetPosition) against the plain scan
// of every key-point segment and 100 chords (GetPositionByScan) in the same run; both give the
// same answers.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/math/VectorOps.h"
#include "tools/lib/SampleTrack.h"
#include "track/RoadEngine2.h"

namespace {

struct SRoad {
    CRoadEngine2 engine;
    std::vector<D3DXVECTOR3> queries;
    std::vector<D3DXVECTOR3> samples;  // 100 per segment, as the length measure samples
    std::vector<float> fractions;

    SRoad() {
        NRoadUtils::InitRoads(engine, sampletrack::BuildRoadNodes());
        const CSplineCurve& c = engine.GetSector(0)->Curve();
        for (int i = 0; i + 1 < c.GetKeyPointCount(); ++i)
            for (int k = 0; k < 100; ++k) {
                samples.push_back(c.GetPoint(i, k / 100.0f));
                fractions.push_back(engine.GetKeyPointPosition(i, 0) +
                                    (engine.GetKeyPointPosition(i + 1, 0) - engine.GetKeyPointPosition(i, 0)) * k / 100.0f);
            }
        for (int q = 0; q < 64; ++q) {
            D3DXVECTOR3 p;
            engine.GetCoordFromPosition(p, q / 64.0f, 0, false);
            queries.push_back(p + D3DXVECTOR3(3.0f, -2.0f, 1.0f));
        }
    }
};

SRoad& Road() {
    static SRoad road;
    return road;
}

void BM_RoadEngine_PositionOnOwnSector(benchmark::State& state) {
    SRoad& r = Road();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const D3DXVECTOR3& p : r.queries) {
            int sector = 0;
            sum += r.engine.GetPositionFromCoord(p, sector, 0.0f, false);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(r.queries.size()));
}
BENCHMARK(BM_RoadEngine_PositionOnOwnSector);

void BM_Baseline_NearestSampleTable(benchmark::State& state) {
    SRoad& r = Road();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const D3DXVECTOR3& p : r.queries) {
            size_t best = 0;
            float bestD = Vec3LengthSq(r.samples[0] - p);
            for (size_t i = 1; i < r.samples.size(); ++i) {
                const float d = Vec3LengthSq(r.samples[i] - p);
                if (d < bestD) {
                    bestD = d;
                    best = i;
                }
            }
            sum += r.fractions[best];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(r.queries.size()));
}
BENCHMARK(BM_Baseline_NearestSampleTable);

const std::vector<D3DXVECTOR3>& GliderQueries() {
    static const std::vector<D3DXVECTOR3> s_queries = [] {
        CRoadEngine2& engine = Road().engine;
        std::vector<D3DXVECTOR3> q;
        for (int i = 0; i < 512; ++i) {
            D3DXVECTOR3 p, ahead;
            const float u = (i + 0.37f) / 512.0f;
            engine.GetCoordFromPosition(p, u, 0, false);
            engine.GetCoordFromPosition(ahead, u + 0.001f < 1.0f ? u + 0.001f : u, 0, false);
            D3DXVECTOR3 side(ahead.y - p.y, p.x - ahead.x, 0.0f);
            const float l = Vec3Length(side);
            if (l > 0.0f) side /= l;
            q.push_back(p + side * static_cast<float>((i * 7) % 41 - 20) + D3DXVECTOR3(0.0f, 0.0f, 16.0f));
        }
        return q;
    }();
    return s_queries;
}

template <bool kScan>
void Projection(benchmark::State& state) {
    const CSplineCurve& curve = Road().engine.GetSector(0)->Curve();
    const std::vector<D3DXVECTOR3>& queries = GliderQueries();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const D3DXVECTOR3& p : queries)
            sum += kScan ? curve.GetPositionByScan(p, 100.0f) : curve.GetPosition(p, 100.0f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
}

void BM_Curve_GliderProjection(benchmark::State& state) { Projection<false>(state); }
BENCHMARK(BM_Curve_GliderProjection);

void BM_Baseline_GliderProjectionByScan(benchmark::State& state) { Projection<true>(state); }
BENCHMARK(BM_Baseline_GliderProjectionByScan);

}  // namespace

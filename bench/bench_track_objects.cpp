// The sample track's objects with 30 live explosions, one headless world step at 1/60 (the
// world, the object list, the physics), against the same number of moving things stepped as a
// plain loop over packed arrays (position, velocity, gravity, a ground test) in the same run.
// Compare the pair by time per iteration; the first is also read against the 166 us frame of a
// race run 100 times faster than real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/lib/ObjectScene.h"
#include "tools/lib/SampleData.h"

namespace {

constexpr int kBlasts = 30;

struct SObjects {
    std::filesystem::path base = std::filesystem::temp_directory_path() / "velkor_bench_track_objects";
    CObjectSceneRunner runner;
    std::vector<SObjectSceneBlast> blasts;
    bool ok = false;

    SObjects() {
        std::filesystem::remove_all(base);
        if (!sampledata::WriteSampleBase(base)) return;
        SObjectScene scene;
        scene.dt = 1.0f / 60.0f;
        scene.frames = 0;
        scene.seed = 5;
        scene.camera = D3DXVECTOR3(1280.0f, 600.0f, 120.0f);
        scene.track = "track02.xqp";
        for (int i = 0; i < kBlasts; ++i) {
            SObjectSceneBlast b;
            b.name = "blast" + std::to_string(i);
            b.record = "EXP_BLAST";
            const float a = 6.2831853f * static_cast<float>(i) / kBlasts;
            b.pos = D3DXVECTOR3(1280.0f + 120.0f * std::cos(a), 600.0f + 120.0f * std::sin(a), 110.0f);
            blasts.push_back(b);
        }
        std::string error;
        ok = runner.Build(scene, base, SObjectSceneOptions{}, error);
    }
    // Blasts come back as they end, so 30 stay alive.
    void TopUp() {
        const int live = runner.Count("Explosions");
        for (int i = live; i < kBlasts; ++i) runner.Explode(blasts[static_cast<size_t>(i)]);
    }
};

SObjects& Objects() {
    static SObjects objects;
    return objects;
}

void BM_TrackObjectsStep(benchmark::State& state) {
    SObjects& o = Objects();
    if (!o.ok) return state.SkipWithError("sample objects not built");
    o.TopUp();
    int things = 0;
    for (auto _ : state) {
        o.runner.Step();
        state.PauseTiming();
        o.TopUp();
        state.ResumeTiming();
    }
    things = o.runner.Count("Explosions") + o.runner.Count("Splinter");
    state.counters["explosions_and_splinters"] = things;
}
BENCHMARK(BM_TrackObjectsStep)->Unit(benchmark::kMicrosecond);

// The moving things of the step above as packed arrays: every live explosion and splinter a
// point under gravity with a flat ground test, every placed object a position read.
void BM_PackedMotion(benchmark::State& state) {
    SObjects& o = Objects();
    if (!o.ok) return state.SkipWithError("sample objects not built");
    o.TopUp();
    const size_t moving = static_cast<size_t>(o.runner.Count("Explosions") + o.runner.Count("Splinter"));
    const size_t placed = static_cast<size_t>(o.runner.Count("Stones") + o.runner.Count("Roads") +
                                              o.runner.Count("Boundary") + o.runner.Count("Lamps"));
    std::vector<float> px(moving), py(moving), pz(moving), vx(moving), vy(moving), vz(moving);
    std::vector<float> still(placed * 3, 1.0f);
    for (size_t i = 0; i < moving; ++i) {
        px[i] = static_cast<float>(i);
        py[i] = 0.0f;
        pz[i] = 100.0f;
        vx[i] = 3.0f;
        vy[i] = 1.0f;
        vz[i] = 20.0f;
    }
    const float dt = 1.0f / 60.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < moving; ++i) {
            vz[i] -= 9.8f * dt;
            px[i] += vx[i] * dt;
            py[i] += vy[i] * dt;
            pz[i] += vz[i] * dt;
            if (pz[i] < 0.0f) pz[i] = 100.0f, vz[i] = 20.0f;
        }
        float sum = 0.0f;
        for (float v : still) sum += v;
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(pz.data());
    }
}
BENCHMARK(BM_PackedMotion)->Unit(benchmark::kMicrosecond);

}  // namespace

// The race world's per-frame walks against the plainest real alternative in the same run:
// - the object list's Run and CheckVisibility over 2,000 static, 300 moving and 9
//   always-active objects in the location's cells, the camera moving along a road across the
//   landscape, against the same activation and visibility tests over one flat array;
// - recording and replaying 9 gliders' states through the net stream against memcpy of the
//   same bytes.
// Compare the pairs by their time per iteration (same argument, same run).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/Options.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "scene/RenderCamera.h"
#include "tools/lib/LocationWriter.h"
#include "world/Location.h"
#include "world/LocationSource.h"

namespace {

// The landscape is therefore 5120 units square; the cell boxes, the start positions and the wrap
// in BenchObj::Run are all derived from this count.
constexpr int kCells = 8;  // 8 x 8 cells of 640 units
constexpr int kStatic = 2000, kMoving = 300, kAlways = 9;
constexpr int kCameraSteps = 64;

// Both sides of a Run pair call this same method on the same objects, so what differs between them
// is the walk that picks the objects.
class BenchObj : public CGameObj {
public:
    void Run(float dt) override {
        if (!moving) return;
        D3DXVECTOR3 p = GetPosition();
        p.x += speed * dt;
        // At most 25 units per second times 0.02 s moves an object 0.5 units, so it wraps just
        // past 5119 and stays inside the cells' 0 to 5120 range.
        if (p.x > kCells * 640.0f - 1.0f) p.x = 1.0f;
        SetPosition(p);
    }
    bool moving = false;
    float speed = 0.0f;
};

// Builds the location in memory with the writer and reads it back through CLocation's own Load.
// Returns null if Load refuses the bytes.
std::unique_ptr<CLocation> MakeLocation() {
    CLocationWriter w;
    w.iWidth = kCells * 64 + 1;
    w.iHeight = kCells * 64 + 1;
    w.cells.assign(kCells * kCells, SLocationCellPlanes());
    for (int cy = 0; cy < kCells; ++cy)
        for (int cx = 0; cx < kCells; ++cx) {
            // Cells are stored row by row: cx = 3, cy = 2 is index 19, and its box spans x 1920 to
            // 2560 and y 1280 to 1920.
            SLocationCellPlanes& c = w.cells[cy * kCells + cx];
            c.fBoxMin[0] = 640.0f * cx;
            c.fBoxMin[1] = 640.0f * cy;
            c.fBoxMax[0] = 640.0f * cx + 640.0f;
            c.fBoxMax[1] = 640.0f * cy + 640.0f;
        }
    std::vector<std::uint8_t> bytes;
    w.Build(bytes);
    auto loc = std::make_unique<CLocation>();
    CLocationMemorySource source(bytes);
    if (!loc->Load(source)) return nullptr;
    return loc;
}

// Shared by the four object benchmarks. The list and the flat array hold the same object pointers.
// The location is declared before the list, so it is destroyed after it.
struct SScene {
    std::unique_ptr<CLocation> loc = MakeLocation();
    CObjectList list;
    CRenderCamera camera;
    std::vector<BenchObj*> flat;
    // Per camera step: its position and direction along the road, and the cells in view.
    std::vector<D3DXVECTOR3> positions, directions;
    std::vector<std::vector<CLocation::SVisibleCell>> cells;
    int step = 0;

    SScene() {
        // These options are global. The flat benchmarks derive their own radii from
        // iVisibleRadius, so a change here moves both sides of a pair together.
        g_EngineOptions.iVisibleRadius = 100;  // view distance 1000, activation radius 1100
        g_EngineOptions.fModelQuality = 1.0f;
        list.SetLocation(loc.get());
        list.SetCamera(&camera);
        // A fixed seed gives the same layout and speeds in each run.
        std::uint32_t seed = 12345;
        auto rnd = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result stays
            // below 1; a full 32-bit value could round up to 1.
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        const float size = kCells * 640.0f;
        for (int i = 0; i < kStatic + kMoving + kAlways; ++i) {
            auto* o = new BenchObj();
            o->transform.SetPosition(D3DXVECTOR3(1.0f + rnd() * (size - 2.0f), 1.0f + rnd() * (size - 2.0f), 20.0f));
            o->radius = 2.0f + rnd() * 8.0f;
            // Indices 0 to 1999 stand still, 2000 to 2299 move, and 2300 to 2308 move and are
            // always active as well.
            o->needsRun = i >= kStatic;
            o->moving = i >= kStatic;
            o->speed = 5.0f + 20.0f * rnd();
            o->alwaysActive = i >= kStatic + kMoving;
            list.AddObject(o);
            flat.push_back(o);
        }
        // The road: a loop round the middle of the landscape.
        for (int s = 0; s < kCameraSteps; ++s) {
            // Each step turns 5.625 degrees on a circle of radius 1500 round (2560, 2560). Step 0
            // stands at (4060, 2560, 60) and looks along +y, the tangent, tilted slightly down.
            const float a = 6.2831853f * s / kCameraSteps;
            const D3DXVECTOR3 p(size / 2 + 1500.0f * std::cos(a), size / 2 + 1500.0f * std::sin(a), 60.0f);
            positions.push_back(p);
            directions.push_back(D3DXVECTOR3(-std::sin(a), std::cos(a), -0.05f));
            std::vector<CLocation::SVisibleCell> in;
            for (int y = 0; y < kCells; ++y)
                for (int x = 0; x < kCells; ++x) {
                    // A cell counts by the distance of its centre, whichever way the camera looks.
                    // Centre to corner is about 453 units, so a cell left out at 1500 has no point
                    // within the 1000-unit view distance.
                    const float dx = 640.0f * x + 320.0f - p.x, dy = 640.0f * y + 320.0f - p.y;
                    if (dx * dx + dy * dy < 1500.0f * 1500.0f) in.push_back({0.0f, x, y});
                }
            cells.push_back(in);
        }
    }
    // The destructor body runs before the members are destroyed, so the purge happens while the
    // location and camera given to the list still exist.
    ~SScene() { list.Purge(); }
    // Advances first, so the first call uses step 1, and step 63 wraps to 0. It runs inside the
    // timed loops of both sides of a pair, adding the same cost to each.
    void NextCamera() {
        step = (step + 1) % kCameraSteps;
        camera.SetDirection(directions[step]);
        camera.SetPosition(positions[step]);
        camera.Apply(true);
        loc->SetVisibleCells(cells[step].data(), static_cast<int>(cells[step].size()));
    }
};

// Built on the first call, which the benchmarks make before their timed loop. Object positions and
// the camera step carry over from one benchmark to the next.
SScene& Scene() {
    static SScene scene;
    return scene;
}

void BM_ObjectListRun(benchmark::State& state) {
    SScene& s = Scene();
    for (auto _ : state) {
        s.NextCamera();
        s.list.Run(0.02f);
    }
}
BENCHMARK(BM_ObjectListRun);

void BM_FlatArrayRun(benchmark::State& state) {
    SScene& s = Scene();
    // Scene() has to come first, because its constructor sets iVisibleRadius. With 100 the radius
    // is 100 * 10 + 100 = 1100, compared squared to spare a root per object.
    const float r = static_cast<float>(g_EngineOptions.iVisibleRadius) * 10.0f + 100.0f, r2 = r * r;
    for (auto _ : state) {
        s.NextCamera();
        const D3DXVECTOR3 c = s.camera.position;
        for (BenchObj* o : s.flat) {
            // The 2,000 static objects drop out here, but the walk still has to visit each of
            // them.
            if (!o->needsRun) continue;
            const D3DXVECTOR3& p = o->GetPosition();
            const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
            if (o->alwaysActive || dx * dx + dy * dy + dz * dz < r2) o->Run(0.02f);
        }
    }
}
BENCHMARK(BM_FlatArrayRun);

void BM_ObjectListCheckVisibility(benchmark::State& state) {
    SScene& s = Scene();
    for (auto _ : state) {
        s.NextCamera();
        s.list.CheckVisibility(true);
        benchmark::DoNotOptimize(s.list.GetVisible().iCount);
    }
}
BENCHMARK(BM_ObjectListCheckVisibility);

void BM_FlatArrayCheckVisibility(benchmark::State& state) {
    SScene& s = Scene();
    std::vector<CGameObj*> visible, invisible;
    // Reserved for all objects, and clear() keeps the capacity, so the timed loop does not
    // allocate.
    visible.reserve(s.flat.size());
    invisible.reserve(s.flat.size());
    const float V = static_cast<float>(g_EngineOptions.iVisibleRadius) * 10.0f;
    for (auto _ : state) {
        s.NextCamera();
        visible.clear();
        invisible.clear();
        const CRenderCamera& cam = s.camera;
        for (BenchObj* o : s.flat) {
            const D3DXVECTOR3& p = o->GetPosition();
            const D3DXVECTOR3 d = p - cam.position;
            // Measures to the near side of the object's sphere: at distance 1005 with radius 8, S
            // is 997 and the object is kept.
            const float S = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - o->radius;
            if (S > V) continue;
            D3DXVECTOR3 q;
            cam.TransformByViewProj(q, p);
            // Tests the centre point with a 2% margin: at q.z = 100, an x of 101 passes and 103
            // fails. Objects outside go to the invisible list, those beyond V to neither.
            const bool in = q.z >= 0.0f && std::fabs(q.x) <= 1.02f * q.z && std::fabs(q.y) <= 1.02f * q.z;
            (in ? visible : invisible).push_back(o);
        }
        benchmark::DoNotOptimize(visible.size());
    }
}
BENCHMARK(BM_FlatArrayCheckVisibility);

// Nine gliders' states: 16-byte header, int32 length, 44 bytes (position, quaternion, speed).
constexpr int kGliders = 9, kState = 44;

// Each iteration records one frame and every 256th also replays all 256, so the average time
// covers recording and replaying one frame.
void BM_StreamRecordReplay(benchmark::State& state) {
    CNetStream stream;
    stream.SetBufferSize(8);
    CMemoryStream data, out;
    data.Reset(kState);
    out.Reset(kState);
    std::uint8_t bytes[kState] = {};
    int frames = 0;
    for (auto _ : state) {
        // Record one frame; every 256 frames the recording is replayed whole and started again.
        stream.SetMode(kNetRecord);
        // A replay leaves the stream in replay mode, hence the mode is set on each pass, while the
        // reset waits for the first frame of a new recording.
        if (frames == 0) stream.Reset();
        stream.AddTimeData(static_cast<float>(frames) * 0.02f);
        for (int g = 0; g < kGliders; ++g) {
            bytes[0] = static_cast<std::uint8_t>(frames + g);
            // Rewound so that each state overwrites the previous one instead of being appended to
            // it.
            data.SetPosition(0);
            data.Write(bytes, kState);
            const SNetHeader h{0, 2, 0x100 + g, frames};
            stream.AddObjectData(&h, &data);
        }
        stream.SendFrame();
        if (++frames == 256) {
            stream.SetMode(kNetReplay);
            stream.Reset();
            for (int f = 0; f < 256; ++f) {
                // The same expression as in recording, so the times match bit for bit; frame 100
                // asks for 2.0.
                stream.GetData(static_cast<float>(f) * 0.02f);
                stream.GetFrameBuffer()->SetPosition(0);
                std::int32_t channel;
                SNetHeader h;
                while (stream.PeekData(&channel, 4)) {
                    // A leading 1 marks an 8-byte entry, which is skipped whole; anything else is
                    // loaded as an object state. The loop ends when PeekData or LoadNetData
                    // returns false.
                    if (channel == 1) {
                        std::uint8_t skip[8];
                        stream.ReadData(skip, 8);
                    } else if (!stream.LoadNetData(&h, &out)) {
                        break;
                    }
                }
            }
            frames = 0;
        }
    }
    // 9 states of 64 bytes, counted once for recording and once for replay: 1152 bytes per
    // iteration. The 8-byte time entries are left out.
    state.SetBytesProcessed(state.iterations() * kGliders * (kState + 20) * 2);
}
BENCHMARK(BM_StreamRecordReplay);

void BM_MemcpyRecordReplay(benchmark::State& state) {
    // A frame takes 8 + 9 * 64 = 584 bytes, so 256 frames need 149,504; pos returns to 0 before it
    // can pass that.
    std::vector<std::uint8_t> recording(256 * (8 + kGliders * (kState + 20)) + 1024);
    std::vector<std::uint8_t> replayed(kState);
    std::uint8_t bytes[kState] = {};
    size_t pos = 0;
    int frames = 0;
    for (auto _ : state) {
        const float t = static_cast<float>(frames) * 0.02f;
        std::memcpy(&recording[pos], &t, 4);
        pos += 8;
        for (int g = 0; g < kGliders; ++g) {
            bytes[0] = static_cast<std::uint8_t>(frames + g);
            const SNetHeader h{0, 2, 0x100 + g, frames};
            std::memcpy(&recording[pos], &h, sizeof(h));
            std::memcpy(&recording[pos + 16], bytes, kState);
            pos += kState + 20;
        }
        if (++frames == 256) {
            // The inner loop advances p by 64 per glider, so each pass covers one 584-byte frame
            // and p meets pos exactly after 256 of them.
            for (size_t p = 0; p < pos;) {
                p += 8;
                for (int g = 0; g < kGliders; ++g, p += kState + 20) std::memcpy(replayed.data(), &recording[p + 20], kState);
            }
            benchmark::DoNotOptimize(replayed.data());
            pos = 0;
            frames = 0;
        }
    }
    state.SetBytesProcessed(state.iterations() * kGliders * (kState + 20) * 2);
}
BENCHMARK(BM_MemcpyRecordReplay);

}  // namespace

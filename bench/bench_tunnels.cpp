// Road-node tunnels: one bent copy of a tunnel model drawn along every road segment by
// three-weight vertex blending over the segment's four matrices (what road nodes do), against
// the same segments bent once on the CPU into static meshes drawn with the identity. Both go
// through the same device layer and render-state kinds on OpenGL (needs a display: Xvfb,
// LIBGL_ALWAYS_SOFTWARE=1); the ratio of their frame times is what blending costs or saves.
// A third run bends on the CPU every frame into fresh meshes: what the blending replaces.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "graphics/TexShaderManager.h"
#include "objects/track/RoadNode.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "resources/ModelManager.h"
#include "track/RoadDressing.h"

namespace {

constexpr int kSize = 256;
constexpr int kSegments = 64;
constexpr float kRingRadius = 1400.0f;
constexpr float kTunnelLength = 100.0f;
constexpr float kPi = 3.14159265f;
constexpr DWORD kStaticFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr std::uint32_t kClear = 0xFF203040u;

SDL_Window* g_window = nullptr;
SDL_Window* Resolve(HWND) { return g_window; }

// An arch along +y: a half tube of radius 20, 24 steps round and 16 along, lit by its material.
std::unique_ptr<Mesh> TunnelMesh() {
    constexpr int around = 24, along = 16;
    constexpr float r = 20.0f;
    auto mesh = std::make_unique<Mesh>((around + 1) * (along + 1), 5, kStaticFVF, Mesh::kTriangleList, 6 * around * along);
    std::vector<SMeshVertex> v(static_cast<size_t>((around + 1) * (along + 1)));
    for (int j = 0; j <= along; ++j)
        for (int i = 0; i <= around; ++i) {
            const float a = kPi * i / around;
            SMeshVertex& p = v[static_cast<size_t>(j * (around + 1) + i)];
            p = SMeshVertex{};
            p.position[0] = r * std::cos(a);
            p.position[1] = kTunnelLength * j / along;
            p.position[2] = r * std::sin(a);
            p.normal[0] = -std::cos(a);
            p.normal[2] = -std::sin(a);
            p.tex0[0] = static_cast<float>(i) / around;
            p.tex0[1] = static_cast<float>(j) / along;
        }
    mesh->SetVertices(v.data());
    mesh->Lock(false, true);
    int k = 0;
    for (int j = 0; j < along; ++j)
        for (int i = 0; i < around; ++i) {
            const WORD a = static_cast<WORD>(j * (around + 1) + i), b = static_cast<WORD>(a + around + 1);
            for (WORD w : {a, b, static_cast<WORD>(a + 1), static_cast<WORD>(a + 1), b, static_cast<WORD>(b + 1)})
                mesh->m_pIndexData[k++] = w;
        }
    mesh->Unlock(false, true);
    return mesh;
}

// One model part of the mesh, untextured, lit by its material.
std::unique_ptr<CComplexObject> Wrap(Mesh* mesh) {
    auto object = std::make_unique<CComplexObject>();
    auto* model = new CModel();
    model->m_iMaterialSet = 0;
    model->m_Material.Diffuse = {0.7f, 0.65f, 0.6f, 1.0f};
    model->m_Material.Ambient = {0.4f, 0.4f, 0.4f, 1.0f};
    model->m_iShader = SHADER_ONLYMATERIAL;
    model->SetMesh(mesh);
    object->AddPart(PART_MODEL, "TUNNEL", model);
    // Through the file form, as the model manager hands models out.
    std::string bytes;
    auto loaded = std::make_unique<CComplexObject>();
    if (!object->SaveToBytes(bytes) || !LoadComplexObjectBytes(*loaded, bytes.data(), static_cast<int>(bytes.size())))
        return nullptr;
    return loaded;
}

// The road: a ring of cubic segments, each from one point to the next with its tangents.
void SegmentCoefficients(int i, float coef[12]) {
    auto point = [](int k) {
        const float a = 2.0f * kPi * k / kSegments;
        return D3DXVECTOR3(kRingRadius * std::cos(a), kRingRadius * std::sin(a), 10.0f * std::sin(3.0f * a));
    };
    auto tangent = [](int k) {
        const float a = 2.0f * kPi * k / kSegments, s = 2.0f * kPi * kRingRadius / kSegments;
        return D3DXVECTOR3(-s * std::sin(a), s * std::cos(a), 0.0f);
    };
    const D3DXVECTOR3 p0 = point(i), p1 = point(i + 1), t0 = tangent(i), t1 = tangent(i + 1);
    const D3DXVECTOR3 a2 = 3.0f * (p1 - p0) - 2.0f * t0 - t1, a3 = 2.0f * (p0 - p1) + t0 + t1;
    const D3DXVECTOR3 rows[4] = {p0, t0, a2, a3};
    for (int r = 0; r < 4; ++r) {
        coef[3 * r] = rows[r].x;
        coef[3 * r + 1] = rows[r].y;
        coef[3 * r + 2] = rows[r].z;
    }
}

// The blend the device does, on the CPU: the bent copy's vertices through the four matrices.
std::unique_ptr<Mesh> BendOnCpu(Mesh& bent, const D3DXMATRIX m[4]) {
    std::unique_ptr<SMeshVertex[]> in(bent.GetVertices());
    std::vector<SMeshVertex> out(static_cast<size_t>(bent.m_iVertexCount));
    for (int i = 0; i < bent.m_iVertexCount; ++i) {
        const SMeshVertex& s = in[static_cast<size_t>(i)];
        const float w[4] = {s.position[3], s.position[4], s.position[5], 1.0f - s.position[3] - s.position[4] - s.position[5]};
        const D3DXVECTOR3 p(s.position[0], s.position[1], s.position[2]), n(s.normal[0], s.normal[1], s.normal[2]);
        D3DXVECTOR3 pos(0, 0, 0), normal(0, 0, 0);
        for (int k = 0; k < 4; ++k) {
            D3DXVECTOR3 a, b;
            D3DXVec3TransformCoord(&a, &p, &m[k]);
            D3DXVec3TransformNormal(&b, &n, &m[k]);
            pos += w[k] * a;
            normal += w[k] * b;
        }
        SMeshVertex& d = out[static_cast<size_t>(i)];
        d = s;
        d.position[0] = pos.x, d.position[1] = pos.y, d.position[2] = pos.z;
        d.normal[0] = normal.x, d.normal[1] = normal.y, d.normal[2] = normal.z;
    }
    auto mesh = std::make_unique<Mesh>(bent.m_iVertexCount, 5, kStaticFVF, Mesh::kTriangleList, bent.m_iIndexCount);
    mesh->SetVertices(out.data());
    bent.Lock(false, true);
    mesh->Lock(false, true);
    std::copy(bent.m_pIndexData, bent.m_pIndexData + bent.m_iIndexCount, mesh->m_pIndexData);
    mesh->Unlock(false, true);
    bent.Unlock(false, true);
    return mesh;
}

template <class F>
void DrawFrame(F draw) {
    graph.m_lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    graph.m_lpDevice->BeginScene();
    draw();
    graph.m_lpDevice->EndScene();
    graph.m_lpDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

std::vector<std::uint32_t> Presented() {
    std::vector<std::uint32_t> pixels;
    UINT w = 0, h = 0;
    platform::d3d8::GetPresentedPixels(graph.m_lpDevice, &pixels, &w, &h);
    return pixels;
}

struct SScene {
    std::unique_ptr<CModelManager> models;
    std::unique_ptr<CComplexObject> blended;
    Mesh* bentMesh = nullptr;
    std::vector<std::unique_ptr<CComplexObject>> statics;
    D3DXMATRIX matrices[kSegments][4];
    D3DXMATRIX identity;
    std::vector<std::uint32_t> reference;
    bool ok = false;

    bool Create() {
        if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        g_window = SDL_CreateWindow("bench", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!g_window) return false;
        platform::d3d8::SetWindowResolver(&Resolve);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        SGraphicMode mode{0, kSize, kSize, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 0, 1,
                          D3DPRESENT_INTERVAL_IMMEDIATE, false};
        if (!graph.CreateDevice(mode, reinterpret_cast<HWND>(1)) || !CreateTexShaderManager()) return false;
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
        std::unique_ptr<Mesh> source = TunnelMesh();
        auto bent = std::make_unique<Mesh>();
        float radius = 0.0f;
        if (!NRoadDressing::BendTunnelMesh(*source, kTunnelLength, *bent, &radius)) return false;
        blended = Wrap(bent.release());
        if (!blended || !blended->GetModel(0)) return false;
        bentMesh = blended->GetModel(0)->m_Mesh;
        for (int i = 0; i < kSegments; ++i) {
            float coef[12];
            SegmentCoefficients(i, coef);
            NRoadDressing::BuildTunnelMatrices(coef, 1.0f, matrices[i]);
            statics.push_back(Wrap(BendOnCpu(*bentMesh, matrices[i]).release()));
        }
        D3DXMATRIX view, projection;
        // The whole ring in view, small enough that drawing the geometry, not filling the
        // same pixels, is what the frame measures.
        const D3DXVECTOR3 eye(0, -3200, 2400), at(0, 0, 0), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 1, 10.0f, 10000.0f);
        D3DXMatrixIdentity(&identity);
        graph.m_lpDevice->SetTransform(D3DTS_VIEW, &view);
        graph.m_lpDevice->SetTransform(D3DTS_PROJECTION, &projection);
        // The picture of the CPU-bent meshes, that the others are compared with.
        DrawFrame([this] {
            for (auto& m : statics) {
                graph.SetWorldMatrix(&identity, true);
                m->Render(nullptr, -1, 0, false);
            }
        });
        reference = Presented();
        ok = true;
        return true;
    }
};

SScene& Scene() {
    static SScene scene;
    static bool tried = false;
    if (!tried) {
        tried = true;
        scene.Create();
    }
    return scene;
}

// Frames on the wall clock after one untimed frame (programs built, buffers uploaded).
template <class F>
void Frames(benchmark::State& state, F draw) {
    SScene& s = Scene();
    if (!s.ok) {
        state.SkipWithError("no display");
        return;
    }
    auto frame = [&] { DrawFrame(draw); };
    frame();
    // What the frame shows, against the CPU-bent meshes: blending must draw the same tunnels.
    const std::vector<std::uint32_t> shown = Presented();
    int covered = 0, differ = 0;
    for (size_t i = 0; i < shown.size() && i < s.reference.size(); ++i) {
        covered += (shown[i] & 0xFFFFFFu) != (kClear & 0xFFFFFFu) ? 1 : 0;
        differ += shown[i] != s.reference[i] ? 1 : 0;
    }
    state.counters["tunnel_pixels"] = covered;
    state.counters["pixels_unlike_static"] = differ;
    const platform::d3d8::SDeviceStats before = platform::d3d8::GetDeviceStats(graph.m_lpDevice);
    for (auto _ : state) frame();
    const platform::d3d8::SDeviceStats after = platform::d3d8::GetDeviceStats(graph.m_lpDevice);
    state.SetItemsProcessed(state.iterations() * kSegments);
    state.counters["draws"] = static_cast<double>(after.iDrawCalls - before.iDrawCalls) / static_cast<double>(state.iterations());
}

// What road nodes do: one bent copy, four matrices and three weights per segment.
void BM_TunnelsBlended(benchmark::State& state) {
    Frames(state, [] {
        SScene& s = Scene();
        for (int i = 0; i < kSegments; ++i) DrawBlendedTunnel(*s.blended, s.matrices[i], 1.0f, -1);
    });
}

// The same segments bent once on the CPU: a static mesh each, drawn with the identity.
void BM_TunnelsStaticMeshes(benchmark::State& state) {
    Frames(state, [] {
        SScene& s = Scene();
        for (int i = 0; i < kSegments; ++i) {
            graph.SetWorldMatrix(&s.identity, true);
            s.statics[static_cast<size_t>(i)]->Render(nullptr, -1, 0, false);
        }
    });
}

// Bending on the CPU every frame into fresh meshes (what blending spares a node whose
// segments would otherwise be rebuilt).
void BM_TunnelsCpuEveryFrame(benchmark::State& state) {
    Frames(state, [] {
        SScene& s = Scene();
        for (int i = 0; i < kSegments; ++i) {
            std::unique_ptr<CComplexObject> fresh = Wrap(BendOnCpu(*s.bentMesh, s.matrices[i]).release());
            graph.SetWorldMatrix(&s.identity, true);
            fresh->Render(nullptr, -1, 0, false);
        }
    });
}

}  // namespace

BENCHMARK(BM_TunnelsBlended)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TunnelsStaticMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TunnelsCpuEveryFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost of the Direct3D 8 layer on OpenGL: the same draws through the layer and through
// plain GL in the same run (a small textured mesh for draw calls per second, a large mesh for
// triangles per second). Needs a display (Xvfb; LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchStage.h"
#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "platform/d3dx8/D3DXMath.h"

namespace {

// Draws one generated grid mesh through a Direct3D 8 device and through a hand-written GL program,
// and reports draws and triangles per second for each. MakeGrid feeds both sides, and SLayer and
// SPlain set up matching texels, targets, depth tests and tile positions, so a change to one has
// to be repeated in the other. Each run creates its side, clears, makes untimed draws and waits
// with glFinish before the timed loop starts. StateBlockDraws reuses SLayer to measure what
// switching recorded state adds to a draw.
constexpr int kSize = 256;
constexpr int kDrawsPerIteration = 200;
// 251 x 251 is 63,001 vertices, under the 65,536 that 16-bit indices can reach; 255 is the largest
// grid that still fits.
constexpr int kGrid = 250;  // the large mesh: 250 x 250 quads, 125,000 triangles (16-bit indices)

// Twenty bytes in the order that D3DFVF_XYZ | D3DFVF_TEX1 expects; the GL attributes read the same
// layout at offsets 0 and 12.
struct SVertex {
    float x, y, z, u, v;
};

// Fills a grid over -1..1 with texture coordinates 0..1. Either index list may be null; those
// given receive the same order. With n = 1 the result is 4 vertices and 6 indices, two triangles.
void MakeGrid(int n, std::vector<SVertex>* vertices, std::vector<WORD>* indices32k, std::vector<std::uint32_t>* indices) {
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            vertices->push_back({x / static_cast<float>(n) * 2 - 1, y / static_cast<float>(n) * 2 - 1, 0.5f,
                                 x / static_cast<float>(n), y / static_cast<float>(n)});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Rows are n + 1 vertices long, so c, one row up, is a + n + 1. For n = 250 the first
            // square has corners 0, 1, 251 and 252.
            std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            for (std::uint32_t i : {a, c, b, b, c, d}) {
                if (indices) indices->push_back(i);
                // The cast would cut off indices above 65,535, so this list is only right for
                // grids up to 255.
                if (indices32k) indices32k->push_back(static_cast<WORD>(i));
            }
        }
}

// The layer's and plain GL's draws go to targets of kSize x kSize on the bench window.
bool EnsureWindow() { return benchstage::Window(kSize, kSize) != nullptr; }

// ---- through the layer -------------------------------------------------------------------------
struct SLayer {
    // All pointers start null and hold one reference each, so the destructor can clean up after a
    // Create that stopped halfway.
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    UINT vertexCount = 0, triangles = 0;

    bool Create(int gridSize) {
        // Set before the device exists, because CreateDevice is handed the bare number 1 as its
        // window handle.
        platform::d3d8::SetWindowResolver(&benchstage::Resolve);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.BackBufferWidth = pp.BackBufferHeight = kSize;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(1), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                     &device)))
            return false;
        device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        // The product wraps in unsigned arithmetic and gives varied texels; the OR sets alpha to
        // 255. SPlain::Create repeats the formula, so both sides sample the same picture.
        for (int i = 0; i < 64 * 64; ++i) static_cast<std::uint32_t*>(locked.pBits)[i] = (i * 2654435761u) | 0xFF000000u;
        texture->UnlockRect(0);
        std::vector<SVertex> v;
        std::vector<WORD> idx;
        MakeGrid(gridSize, &v, &idx, nullptr);
        vertexCount = static_cast<UINT>(v.size());
        triangles = static_cast<UINT>(idx.size() / 3);
        device->CreateVertexBuffer(static_cast<UINT>(v.size() * sizeof(SVertex)), D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1,
                                   D3DPOOL_MANAGED, &vb);
        device->CreateIndexBuffer(static_cast<UINT>(idx.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
        BYTE* data;
        vb->Lock(0, 0, &data, 0);
        std::memcpy(data, v.data(), v.size() * sizeof(SVertex));
        vb->Unlock();
        ib->Lock(0, 0, &data, 0);
        std::memcpy(data, idx.data(), idx.size() * 2);
        ib->Unlock();
        // The vertices carry no normals, so lighting is off and the colour comes from the texture
        // alone, as in kFragment.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // In Direct3D 8 a vertex format code passed here selects the fixed-function pipeline.
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
        device->SetStreamSource(0, vb, sizeof(SVertex));
        device->SetIndices(ib, 0);
        return true;
    }
    float scale = 0.05f;  // small meshes as many tiles; the large one over the whole target
    // View and projection are never set and stay identity, so the world matrix alone takes the
    // grid into clip space.
    void Draw(int i) {
        D3DXMATRIX world;
        D3DXMatrixScaling(&world, scale, scale, 1.0f);
        // Small meshes are 0.1 wide (2 x 0.05) and step by 0.1, so they fill a 20 x 20 pattern
        // edge to edge. Draw 47 lands in column 7, row 2, at (-0.25, -0.75); draw 400 starts over
        // at the first tile.
        world._41 = scale < 1 ? (i % 20) * 0.1f - 0.95f : 0.0f;
        world._42 = scale < 1 ? (i / 20 % 20) * 0.1f - 0.95f : 0.0f;
        device->SetTransform(D3DTS_WORLD, &world);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount, 0, triangles);
    }
    ~SLayer() {
        // The device holds references to what is bound, so the bindings are cleared before the
        // resources are released, and the device goes before the Direct3D object.
        if (device) {
            device->SetTexture(0, nullptr);
            device->SetStreamSource(0, nullptr, 0);
            device->SetIndices(nullptr, 0);
        }
        if (texture) texture->Release();
        if (vb) vb->Release();
        if (ib) ib->Release();
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
};

// ---- plain GL ----------------------------------------------------------------------------------
const char* kVertex = R"(#version 450 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTex;
uniform mat4 uWorld;
out vec2 vTex;
void main() { gl_Position = uWorld * vec4(aPosition, 1.0); vTex = aTex; }
)";
// Sampler binding 0 matches the GL_TEXTURE0 unit that Create leaves active.
const char* kFragment = R"(#version 450 core
in vec2 vTex;
layout(binding = 0) uniform sampler2D uSampler;
out vec4 outColour;
void main() { outColour = texture(uSampler, vTex); }
)";

struct SPlain {
    // First member, so it is destroyed last: the GL deletes in the destructor body run while this
    // object still exists.
    benchstage::CPlainGL gl;
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, texture = 0, fbo = 0, colour = 0, depth = 0;
    GLint world = -1;
    GLsizei indexCount = 0;

    bool Create(int gridSize) {
        if (!gl.Create()) return false;
        // Set only once there is a context; without it the destructor makes no GL calls.
        created = true;
        program = benchstage::Program(kVertex, kFragment);
        world = glGetUniformLocation(program, "uWorld");
        std::vector<SVertex> v;
        std::vector<std::uint32_t> idx;
        MakeGrid(gridSize, &v, nullptr, &idx);
        indexCount = static_cast<GLsizei>(idx.size());
        glGenVertexArrays(1, &vao);
        // Bound before the buffers, since the vertex array records the index buffer and attribute
        // bindings made after it.
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(SVertex)), v.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SVertex), reinterpret_cast<const void*>(12));
        std::vector<std::uint32_t> texels(64 * 64);
        for (int i = 0; i < 64 * 64; ++i) texels[i] = (i * 2654435761u) | 0xFF000000u;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 64, 64);
        // BGRA bytes are how an A8R8G8B8 value lies in little-endian memory, so the colours match
        // the layer's texture.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 64, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        // Nearest sampling equals Direct3D 8's default point filter, which SLayer leaves alone.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The same kind of target as the layer's back buffer.
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSize, kSize);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        glViewport(0, 0, kSize, kSize);
        glEnable(GL_DEPTH_TEST);
        // The meshes all lie at one depth, so less-or-equal lets repeated draws over the same
        // place pass and be shaded again; a strict less would reject them. It is also the Direct3D
        // default that the layer side relies on.
        glDepthFunc(GL_LEQUAL);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        // Bound again because the colour target took this binding while it was being created.
        glBindTexture(GL_TEXTURE_2D, texture);
        return true;
    }
    float scale = 0.05f;
    void Draw(int i) {
        D3DXMATRIX m;
        D3DXMatrixScaling(&m, scale, scale, 1.0f);
        m._41 = scale < 1 ? (i % 20) * 0.1f - 0.95f : 0.0f;
        m._42 = scale < 1 ? (i / 20 % 20) * 0.1f - 0.95f : 0.0f;
        // No transpose: a row-vector matrix stored by rows has the same memory order as GL's
        // column-vector matrix stored by columns, with the translation in elements 12 to 14.
        glUniformMatrix4fv(world, 1, GL_FALSE, &m._11);
        // Relies on the program, vertex array, texture and framebuffer that Create left bound;
        // only the matrix changes between draws.
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    }
    bool created = false;
    ~SPlain() {
        if (!created) return;
        glDeleteProgram(program);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
        glDeleteTextures(1, &texture);
        glDeleteTextures(1, &colour);
        glDeleteRenderbuffers(1, &depth);
        glDeleteFramebuffers(1, &fbo);
        glDeleteVertexArrays(1, &vao);
    }
};

void LayerDraws(benchmark::State& state, int grid, int drawsPerIteration) {
    if (!EnsureWindow()) {
        state.SkipWithError("no display");
        return;
    }
    SLayer layer;
    if (!layer.Create(grid)) {
        state.SkipWithError("no device");
        return;
    }
    // The default scale suits the two-triangle mesh; larger grids cover the whole target, and Draw
    // then puts them at the centre.
    if (grid > 1) layer.scale = 1.0f;
    layer.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    layer.Draw(0);  // first draw builds the program
    // Waits for the upload, clear and first draw, so none of that work runs into the first timed
    // iteration.
    glFinish();
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < drawsPerIteration; ++k) layer.Draw(i++);
        // Without the wait the loop would time only the handing over of commands, not the drawing.
        glFinish();
    }
    state.counters["draws/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * drawsPerIteration,
                                                   benchmark::Counter::kIsRate);
    // For the large mesh this is 125,000 triangles per iteration, as each iteration makes one
    // draw.
    state.counters["triangles/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * drawsPerIteration * layer.triangles, benchmark::Counter::kIsRate);
}

void PlainDraws(benchmark::State& state, int grid, int drawsPerIteration) {
    if (!EnsureWindow()) {
        state.SkipWithError("no display");
        return;
    }
    SPlain plain;
    if (!plain.Create(grid)) {
        state.SkipWithError("no context");
        return;
    }
    if (grid > 1) plain.scale = 1.0f;
    // Clears the framebuffer that Create bound, once, outside the timing.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    plain.Draw(0);
    glFinish();
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < drawsPerIteration; ++k) plain.Draw(i++);
        glFinish();
    }
    state.counters["draws/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * drawsPerIteration,
                                                   benchmark::Counter::kIsRate);
    // Three indices make a triangle: 375,000 indices count as 125,000. The product is already a
    // double, so the division loses nothing to integer rounding.
    state.counters["triangles/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * drawsPerIteration * plain.indexCount / 3, benchmark::Counter::kIsRate);
}

// Draws that each apply a state block first: four blocks in turn (different stage operations,
// blending and culling, as the game's render-state kinds switch) against one block every time.
// After warm-up no program may be built: every key is in the cache.
void StateBlockDraws(benchmark::State& state, int kinds) {
    if (!EnsureWindow()) {
        state.SkipWithError("no display");
        return;
    }
    SLayer layer;
    // Two triangles a draw keep the drawing itself small, so the cost of the state changes shows.
    if (!layer.Create(1)) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DDevice8* d = layer.device;
    DWORD blocks[4] = {};
    const DWORD ops[4] = {D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_MODULATE2X};
    for (int k = 0; k < 4; ++k) {
        // Calls up to EndStateBlock are recorded, not applied, so the device keeps Create's state
        // until the first ApplyStateBlock.
        d->BeginStateBlock();
        d->SetTextureStageState(0, D3DTSS_COLOROP, ops[k]);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        // Odd blocks blend by source alpha; even ones have blending off with factors one and zero.
        // Blocks 0 and 1 write depth, 2 and 3 do not, so no two blocks are alike. Cull mode is not
        // recorded and stays as Create set it.
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, k & 1);
        d->SetRenderState(D3DRS_SRCBLEND, k & 1 ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, k & 1 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO);
        d->SetRenderState(D3DRS_ZWRITEENABLE, k < 2);
        // The factor differs by one per block, from 0x80FFFFFF down to 0x80FFFFFC, so this value
        // changes at each switch too.
        d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80FFFFFFu - static_cast<DWORD>(k));
        d->EndStateBlock(&blocks[k]);
    }
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    for (int k = 0; k < 4; ++k) {  // warm-up: every program once
        d->ApplyStateBlock(blocks[k]);
        layer.Draw(k);
    }
    glFinish();
    // Taken after the warm-up, so the counter below shows only programs built inside the timed
    // loop.
    int built = platform::d3d8::GetDeviceStats(d).iProgramsBuilt;
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < kDrawsPerIteration; ++k) {
            // With kinds = 4 the blocks go 0, 1, 2, 3, 0 and so on, a change at each draw; with 1
            // it is block 0 every time. Both runs make the call, so their difference is the cost
            // of changing state, not of calling. kinds must not exceed 4, the size of the array.
            d->ApplyStateBlock(blocks[kinds > 1 ? i % kinds : 0]);
            layer.Draw(i++);
        }
        glFinish();
    }
    state.counters["draws/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kDrawsPerIteration,
                                                   benchmark::Counter::kIsRate);
    state.counters["programs built after warm-up"] =
        static_cast<double>(platform::d3d8::GetDeviceStats(d).iProgramsBuilt - built);
    // The blocks belong to the device, so they are deleted before layer goes out of scope and
    // releases it.
    for (DWORD b : blocks) d->DeleteStateBlock(b);
}

void BM_SmallMeshThroughLayer(benchmark::State& state) { LayerDraws(state, 1, kDrawsPerIteration); }
void BM_SmallMeshPlainGL(benchmark::State& state) { PlainDraws(state, 1, kDrawsPerIteration); }
// One draw of the large mesh per iteration, so per-draw overhead is spread over 125,000 triangles.
void BM_LargeMeshThroughLayer(benchmark::State& state) { LayerDraws(state, kGrid, 1); }
void BM_LargeMeshPlainGL(benchmark::State& state) { PlainDraws(state, kGrid, 1); }
void BM_StateBlockSwitches(benchmark::State& state) { StateBlockDraws(state, 4); }
// The baseline for BM_StateBlockSwitches: the same calls and draws, with the state unchanged
// between them.
void BM_StateBlockOneKind(benchmark::State& state) { StateBlockDraws(state, 1); }

}  // namespace

// Real time: the GL work runs in the driver's threads as much as in this one.
BENCHMARK(BM_SmallMeshThroughLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallMeshPlainGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeMeshThroughLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeMeshPlainGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StateBlockSwitches)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StateBlockOneKind)->Unit(benchmark::kMillisecond)->UseRealTime();

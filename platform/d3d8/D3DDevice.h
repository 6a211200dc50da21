/*
 * Declares a Direct3D 8 device that keeps state, shaders and state blocks on the CPU side and
 * passes drawing to an IRenderBackend. A device is constructed first and then given its back end
 * and implicit surfaces by Initialise. Set calls feed the shared SDeviceState, or the block being
 * recorded between BeginStateBlock and EndStateBlock, and draws read that state. Resources
 * register themselves with the device and share its recursive lock. A simulated loss is tracked
 * beside the state, and counters and a call log let callers observe what was done.
 */
#pragma once
// The device: keeps the Direct3D state and the resources, and hands draws to its back end.
#include <map>
#include <set>
#include <unordered_map>

#include "platform/d3d8/D3DObjects.h"

namespace platform::d3d8 {

class CDirect3D8;

// One recorded state-block entry: which state, and its value.
struct SStateBlockEntry {
    // The kind decides which of the value fields below carry meaning. It has no default, so
    // whoever builds an entry must set it before the entry is applied or captured.
    enum EKind : std::uint8_t {
        RenderState, StageState, Texture, Transform, Viewport, Material, Light, LightEnable, ClipPlane,
        VertexShader, PixelShader, VSConstant, PSConstant, Stream, Indices
    };
    EKind eKind;
    DWORD dwIndex = 0;
    DWORD dwSub = 0;
    DWORD dwValue = 0;
    D3DMATRIX matrix{};
    D3DVIEWPORT8 viewport{};
    D3DMATERIAL8 material{};
    D3DLIGHT8 light{};
    // Four floats hold one constant register or one clip plane, so a run of several registers
    // needs an entry for each.
    float vec[4] = {};
    // Copying an entry copies these three raw pointers without an AddRef. A copy that is to
    // outlive its source needs its own reference, or the same one would be released twice.
    IDirect3DBaseTexture8* pTexture = nullptr;     // holds a reference
    IDirect3DVertexBuffer8* pVertices = nullptr;  // holds a reference
    IDirect3DIndexBuffer8* pIndices = nullptr;    // holds a reference
};

// An entry has no destructor, so removing one from the vector releases none of its references. The
// device holds blocks through unique_ptr, which keeps a block from being copied by accident along
// with the references it owns.
struct SStateBlock {
    std::vector<SStateBlockEntry> entries;
    ~SStateBlock();
};

class CD3DDevice8 final : public IDirect3DDevice8 {
public:
    // Leaves the back end and the implicit surfaces to Initialise, which can report failure
    // through its HRESULT. Until that has succeeded, Backend() and BackBuffer() must not be relied
    // on to return an object.
    CD3DDevice8(CDirect3D8* d3d, UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                const D3DCAPS8& caps, ECapsProfile profile);
    ~CD3DDevice8() override;

    // Creates the back end and the implicit surfaces; false with the reason in error.
    HRESULT Initialise(const D3DPRESENT_PARAMETERS& params, EBackend backend);

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT ResourceManagerDiscardBytes(DWORD bytes) override;
    HRESULT GetDirect3D(IDirect3D8** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(D3DGAMMARAMP* ramp) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               BOOL lockable, IDirect3DSurface8** surface) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      IDirect3DSurface8** surface) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT rectCount, IDirect3DSurface8* dest,
                      const POINT* destPoints) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* dest) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** surface) override;

    // Scene pairs may nest and are counted in m_iSceneDepth: Begin, Begin, End, End takes it
    // through 1, 2, 1 and 0, so the inner End does not close the frame's scene.
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* passes) override;

    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(DWORD* token) override;
    HRESULT ApplyStateBlock(DWORD token) override;
    HRESULT CaptureStateBlock(DWORD token) override;
    HRESULT DeleteStateBlock(DWORD token) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;

    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT DeleteVertexShader(DWORD handle) override;
    HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT GetVertexShaderConstant(DWORD reg, void* data, DWORD count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
    // In Direct3D 8 the base vertex belongs to the index binding, which is why
    // DrawIndexedPrimitive has no argument for it. With a base of 100, index 5 fetches vertex 105.
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) override;
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT GetPixelShader(DWORD* handle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT GetPixelShaderConstant(DWORD reg, void* data, DWORD count) override;

    // ---- for the resources, the back ends and the control functions ----
    std::recursive_mutex& Mutex() { return m_mutex; }
    // A live view and not a snapshot: a later Set call shows through the same reference. Hold
    // Mutex() while reading it if another thread may be using the device.
    const SDeviceState& State() const { return m_state; }
    // The scissor of platform::d3d8::SetScissorRect (D3DDeviceControl.h).
    HRESULT SetScissorRect(const RECT* rect);
    const D3DCAPS8& Caps() const { return m_caps; }
    const D3DPRESENT_PARAMETERS& PresentParams() const { return m_params; }
    CD3DSurface8* BackBuffer() { return m_pBackBuffer.get(); }
    CD3DSurface8* AutoDepth() { return m_pAutoDepth.get(); }
    // Borrowed pointer, with no AddRef. The caller must not Release it, whereas a surface obtained
    // through GetRenderTarget follows the COM rule and must be released.
    CD3DSurface8* CurrentTarget() { return m_pTarget; }
    CD3DSurface8* CurrentDepth() { return m_pDepth; }
    UINT BackBufferWidth() const { return m_uWidth; }
    UINT BackBufferHeight() const { return m_uHeight; }
    SDL_Window* Window() const { return m_pWindow; }
    // A default-constructed thread id equals that of no running thread, so this answers false
    // until m_renderThread has been set.
    bool OnRenderThread() const { return std::this_thread::get_id() == m_renderThread; }
    // SetVertexShader accepts either a vertex format code or a created handle in Direct3D 8, so
    // the current value need not name a program. A program found here belongs to the device and
    // must not be kept beyond DeleteVertexShader.
    const SVertexShaderProgram* VertexProgram(DWORD handle) const;
    const SPixelShaderProgram* PixelProgram(DWORD handle) const;
    IRenderBackend* Backend() { return m_pBackend.get(); }

    void RegisterResource(CResourceCore* resource);
    void UnregisterResource(CResourceCore* resource);
    // Increments before returning, so the first id is 1. The counter is atomic, so ids can be
    // drawn without holding the device's lock.
    std::uint32_t NextResourceId() { return ++m_uNextResourceId; }

    // Control functions (D3DDeviceControl.h).
    void StartSimulatedLoss(int lostTests, int failingResets);
    void EndSimulatedLoss();
    // Returns a copy, so the figures stay fixed while the device goes on counting.
    SDeviceStats Stats();
    void ResetStats();
    std::vector<std::string> RecordedCalls();
    void ClearRecorded();
    void CountDraw(UINT primitives);
    // The back end's transfers (called on the render thread, under the device's lock).
    void CountReadBack() { ++m_stats.iReadBacks; }
    void CountUpload() { ++m_stats.iUploads; }
    void CountGpuCopy() { ++m_stats.iGpuCopies; }
    void CountSelfSampleCopy() { ++m_stats.iSelfSampleCopies; }
    // The kind indexes both arrays directly and must be an EBusyCall below kBusyKinds. For
    // example, kBusyReadBack with 1.5 ms adds 1 to iBusyCalls[3] and 1.5 to fBusyMs[3].
    void CountBusy(int kind, double ms) {
        ++m_stats.iBusyCalls[kind];
        m_stats.fBusyMs[kind] += ms;
    }
    bool PresentedPixels(std::vector<std::uint32_t>* pixels, UINT* width, UINT* height);
    HRESULT CreateGLSLVertexShader(const DWORD* declaration, const char* body, DWORD* handle);
    HRESULT CreateGLSLPixelShader(const char* body, DWORD* handle);

    // Logs a call on a recording device.
    bool Recording() const { return m_bRecording; }
    // The attribute counts the hidden this pointer as argument 1, so the format is argument 2 and
    // the values start at 3. It makes the compiler check the values against the format.
    void Record(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::string Name(IDirect3DBaseTexture8* texture);

private:
    // The two stages of a simulated loss: in Lost, TestCooperativeLevel answers D3DERR_DEVICELOST
    // and Reset cannot succeed yet; in NotReset it answers D3DERR_DEVICENOTRESET and a Reset may
    // bring the device back.
    enum class ELoss { None, Lost, NotReset };

    void SetDefaultState();
    void ReleaseStateReferences();
    HRESULT CreateImplicitSurfaces();
    // The resolved size comes back through the pointers because params is const. It can differ
    // from the request, since Direct3D lets a windowed device ask for a size of zero and take that
    // of the client area.
    void ResolveBackBufferSize(const D3DPRESENT_PARAMETERS& params, UINT* width, UINT* height);
    // True in both stages of a loss, so a device that is merely waiting for its Reset still counts
    // as lost.
    bool Lost() const { return m_eLoss != ELoss::None; }
    // The element count follows from the primitive type: two triangles need 6 elements as a list
    // but 4 as a strip.
    HRESULT PrepareDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT* elements);
    bool LargestIndexOf(CD3DIndexBuffer8* ib, UINT startIndex, UINT elements, UINT vertexLimit, UINT* largest);
    void RecordEntry(const SStateBlockEntry& entry);
    void ApplyEntry(const SStateBlockEntry& entry);
    // Takes the entry by non-const reference because the direction is the reverse of ApplyEntry:
    // the entry's kind and indices choose a state, and its value is refreshed from the device.
    void CaptureEntry(SStateBlockEntry& entry);
    void CaptureAll(SStateBlock& block, D3DSTATEBLOCKTYPE type);
    std::string Validate(DWORD* passes);
    // The constant registers of vertex (96) or pixel (8) programs.
    HRESULT SetConstants(bool vertex, DWORD reg, const void* data, DWORD count);
    // A register is four floats, so count 2 moves 32 bytes. With 96 vertex registers numbered 0 to
    // 95, reg 94 with count 2 is the last pair that fits.
    HRESULT GetConstants(bool vertex, DWORD reg, void* data, DWORD count);

    // Recursive, so that a resource or control function already holding the lock through Mutex()
    // can call a device method that takes it again on the same thread.
    std::recursive_mutex m_mutex;
    // Starts at one, which is the creator's own reference.
    std::atomic<ULONG> m_uRefs{1};
    CDirect3D8* m_pD3D;
    UINT m_uAdapter;
    D3DDEVTYPE m_eType;
    HWND m_hWindow;
    SDL_Window* m_pWindow = nullptr;
    DWORD m_dwBehaviour;
    D3DCAPS8 m_caps;
    ECapsProfile m_eProfile;
    D3DPRESENT_PARAMETERS m_params{};
    // The size in use, kept apart from m_params because the requested size may have been resolved
    // to another.
    UINT m_uWidth = 0, m_uHeight = 0;
    std::thread::id m_renderThread;
    // Declared before the surfaces. Members are destroyed in reverse order, so implicit
    // destruction frees the surfaces while the back end still exists.
    std::unique_ptr<IRenderBackend> m_pBackend;
    bool m_bRecording = false;

    // Its lifetime is governed by this unique_ptr and not by a reference count. m_pTarget may
    // point here without a reference, so replacing the surface requires repointing m_pTarget as
    // well; the automatic depth and m_pDepth are bound in the same way.
    std::unique_ptr<CD3DSurface8> m_pBackBuffer;
    std::unique_ptr<CD3DSurface8> m_pAutoDepth;
    CD3DSurface8* m_pTarget = nullptr;  // holds a reference unless it is the back buffer
    CD3DSurface8* m_pDepth = nullptr;   // holds a reference unless it is the automatic depth

    SDeviceState m_state;
    // Scene depth: a pass that renders a texture inside the frame's scene opens its own pair.
    int m_iSceneDepth = 0;
    D3DGAMMARAMP m_gamma{};

    std::map<DWORD, std::unique_ptr<SStateBlock>> m_stateBlocks;
    DWORD m_uNextStateBlock = 1;
    // Kept outside m_stateBlocks because a block has no token until EndStateBlock hands one out.
    std::unique_ptr<SStateBlock> m_pRecordingBlock;

    std::map<DWORD, std::unique_ptr<SVertexShaderProgram>> m_vertexShaders;
    std::map<DWORD, std::unique_ptr<SPixelShaderProgram>> m_pixelShaders;
    // One counter beside two shader maps. Handles built from it share the DWORD argument of
    // SetVertexShader with vertex format codes, so the two must remain distinguishable.
    DWORD m_uNextShader = 1;

    // Non-owning pointers: a resource must unregister before it is destroyed, or a later walk over
    // the set would touch freed memory. Being a set, it keeps one entry even if a resource
    // registers twice.
    std::set<CResourceCore*> m_resources;
    std::atomic<std::uint32_t> m_uNextResourceId{0};

    ELoss m_eLoss = ELoss::None;
    // With SimulateDeviceLoss(2, 1), two TestCooperativeLevel calls report the device lost and the
    // third reports it not reset. The first Reset after that fails, and the second can succeed.
    int m_iLostTestsLeft = 0;
    int m_iFailingResets = 0;

    // Plain numbers without atomics, so the Count functions depend on their caller holding the
    // device's lock.
    SDeviceStats m_stats;
    std::vector<std::string> m_recorded;
    // Being a member, it can keep its storage from one draw to the next instead of allocating each
    // time.
    std::vector<BYTE> m_indexScratch;  // indices read back from a store to check a draw
};

// Every live device, for the control switches that act on all of them.
void RegisterDevice(CD3DDevice8* device);
// The registry holds bare pointers through which the loss simulator reaches devices, so a device
// must be taken out before its memory goes away.
void UnregisterDevice(CD3DDevice8* device);

}  // namespace platform::d3d8

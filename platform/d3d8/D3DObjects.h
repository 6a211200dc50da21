#pragma once
// Internal classes of the device layer: the resources with their CPU copies, the state the
// device keeps, and the back-end interface that turns it into pixels (or does not).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "platform/d3d8/ZeroedBytes.h"

namespace platform::d3d8 {

class CD3DDevice8;

// Pixels of one surface: a texture level, an image surface, a render target, a depth surface
// or the back buffer. The CPU copy is the truth unless bGpuNewer says the back end rendered
// into it since; bCpuDirty says the back end's copy is older than the CPU copy. A drawn
// managed texture's level may have no CPU copy at all (bytes empty, bGpuNewer set): only the
// render thread can read it back.
struct SSurfaceStore {
    D3DFORMAT eFormat = D3DFMT_UNKNOWN;
    UINT uWidth = 0;
    UINT uHeight = 0;
    UINT uPitch = 0;
    CZeroedBytes bytes;
    bool bCpuDirty = true;
    bool bGpuNewer = false;
    int iLocks = 0;  // 0 unlocked, 1 locked, 2 locked read-only (leaves the copy clean)

    void Allocate(D3DFORMAT format, UINT width, UINT height);
};

// Base of every resource: reference count, owning device, pool, usage.
class CResourceCore {
public:
    CResourceCore(CD3DDevice8* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage);
    virtual ~CResourceCore();

    CD3DDevice8* Device() const { return m_pDevice; }
    D3DRESOURCETYPE Type() const { return m_eType; }
    D3DPOOL Pool() const { return m_ePool; }
    DWORD Usage() const { return m_dwUsage; }
    std::uint32_t Id() const { return m_uId; }
    // Counts towards the resources that block a Reset.
    virtual bool BlocksReset() const { return m_ePool == D3DPOOL_DEFAULT && !m_bImplicit; }
    // The back buffer and the automatic depth surface: owned by the device.
    bool m_bImplicit = false;

    // References the program holds: while there is one, the resource keeps its device alive.
    ULONG AddRefCore();
    ULONG ReleaseCore();
    // References the device's own bindings hold (stages, streams, targets, state blocks):
    // they keep the resource, not the device, so that a device released by the program with
    // resources still bound goes away with them.
    void AddInternal();
    void ReleaseInternal();
    // The bodies of the resource interfaces' GetDevice and SetPriority.
    HRESULT GetDeviceCore(IDirect3DDevice8** device);
    DWORD SetPriorityCore(DWORD priority);

    // Back-end objects (GL names) of this resource; the back end owns their meaning.
    std::uint32_t m_uGLName = 0;
    std::uint32_t m_uGLName2 = 0;
    std::uint64_t m_uGLKind = 0;  // what m_uGLName names (texture, renderbuffer, buffer)
    std::uint64_t m_uGLUsedFrame = 0;  // the back end's frame of the last draw that used it
    std::uint64_t m_uGLDrawnEpoch = 0; // the back end's epoch of the last draw into it

protected:
    CD3DDevice8* m_pDevice;
    D3DRESOURCETYPE m_eType;
    D3DPOOL m_ePool;
    DWORD m_dwUsage;
    std::uint32_t m_uId;
    // Deletes the object that owns this core (the resource itself, or its surface).
    virtual void DestroySelf() { delete this; }

    std::atomic<ULONG> m_uRefs{1};
    std::atomic<ULONG> m_uInternal{0};
    DWORD m_dwPriority = 0;

    friend class CD3DDevice8;
};

class CD3DTexture8;

// A surface. Texture levels belong to their texture (their references are the texture's);
// the back buffer and the automatic depth surface belong to the device.
class CD3DSurface8 final : public IDirect3DSurface8 {
public:
    enum class EKind { Image, RenderTarget, DepthStencil, BackBuffer, AutoDepth, TextureLevel };

    // Stand-alone surface (image, render target, depth stencil).
    CD3DSurface8(CD3DDevice8* device, EKind kind, D3DFORMAT format, UINT width, UINT height, D3DPOOL pool,
                 DWORD usage, D3DMULTISAMPLE_TYPE multiSample, bool lockable);
    // Level of a texture.
    CD3DSurface8(CD3DTexture8* texture, UINT level);
    ~CD3DSurface8() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    EKind Kind() const { return m_eKind; }
    SSurfaceStore& Store();
    CD3DTexture8* Texture() const { return m_pTexture; }
    UINT Level() const { return m_uLevel; }
    CResourceCore* Core() const { return m_pCore.get(); }
    // The core whose references a binding of this surface takes: the texture's for levels,
    // none for the device's own surfaces.
    CResourceCore* BindingCore() const;
    D3DMULTISAMPLE_TYPE MultiSample() const { return m_eMultiSample; }
    bool Lockable() const { return m_bLockable; }
    // References the program holds to a device-owned surface.
    ULONG OuterRefs() const { return m_uOuterRefs; }

private:
    EKind m_eKind;
    CD3DDevice8* m_pDevice;
    std::unique_ptr<CResourceCore> m_pCore;  // stand-alone and device-owned surfaces
    SSurfaceStore m_store;                  // stand-alone and device-owned surfaces
    CD3DTexture8* m_pTexture = nullptr;
    UINT m_uLevel = 0;
    D3DMULTISAMPLE_TYPE m_eMultiSample = D3DMULTISAMPLE_NONE;
    bool m_bLockable = true;
    std::atomic<ULONG> m_uOuterRefs{0};

    friend class CD3DDevice8;
};

class CD3DTexture8 final : public IDirect3DTexture8, public CResourceCore {
public:
    CD3DTexture8(CD3DDevice8* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                 D3DPOOL pool);
    ~CD3DTexture8() override;
    void DestroySelf() override { delete this; }

    ULONG AddRef() override { return AddRefCore(); }
    ULONG Release() override { return ReleaseCore(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override { return GetDeviceCore(device); }
    DWORD SetPriority(DWORD priority) override { return SetPriorityCore(priority); }
    DWORD GetPriority() override { return m_dwPriority; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return m_dwLOD; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(m_levels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* rect) override;

    D3DFORMAT Format() const { return m_eFormat; }
    UINT Width() const { return m_uWidth; }
    UINT Height() const { return m_uHeight; }
    SSurfaceStore& LevelStore(UINT level) { return m_levels[level]; }
    UINT LevelCount() const { return static_cast<UINT>(m_levels.size()); }
    CD3DSurface8* LevelSurface(UINT level) { return m_surfaces[level].get(); }
    bool AnyCpuDirty() const;
    bool IsLocked() const;
    // Some level may still hold a CPU copy the back end could give up.
    bool m_bHoldsCpuCopies = true;
    // Read back once after a draw: a texture the program goes on changing keeps its copies,
    // rather than paying a read-back at each change.
    bool m_bKeepsCpuCopies = false;

private:
    D3DFORMAT m_eFormat;
    UINT m_uWidth, m_uHeight;
    DWORD m_dwLOD = 0;
    std::vector<SSurfaceStore> m_levels;
    std::vector<std::unique_ptr<CD3DSurface8>> m_surfaces;
};

// Vertex and index buffers keep their bytes on the CPU; the back end copies the dirty range
// before a draw uses them, so DISCARD and NOOVERWRITE need no waiting. A buffer the back end
// writes straight into its store (m_bStoreOnly) keeps no CPU copy: a lock hands out the back
// end's mapping, and only a lock it cannot map (another thread, a second lock) writes a CPU copy
// of the locked range, copied at the next draw and freed. A static buffer may give up its CPU
// copy once uploaded (m_bCopyDropped): a later lock maps the store as well, and is refused off
// the device's thread, where nothing could give it the bytes.
// An index buffer without its CPU copy keeps instead the largest index of each block of
// kIndexBlock indices (m_blockMax), never below what the block holds, so that a draw can be
// checked against its vertex buffer without the indices themselves (CD3DDevice8::DrawIndexedPrimitive).
class CBufferCore : public CResourceCore {
public:
    static constexpr UINT kIndexBlock = 64;
    // A block whose indices are not known (a lock that wrote part of an index, a second
    // lock's copy): a draw reading it reads its indices back. No vertex buffer is this long.
    static constexpr std::uint32_t kUnknownMax = 0xFFFFFFFFu;

    CBufferCore(CD3DDevice8* device, D3DRESOURCETYPE type, UINT length, DWORD usage, D3DPOOL pool);
    HRESULT LockCore(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT UnlockCore();
    UINT Length() const { return m_uLength; }
    // Gives up the CPU copy for good: from now on locks go to the back end's store.
    void UseStoreOnly();
    // Gives up the CPU copy of a buffer whose store holds all of it (m_bCopyDropped).
    void DropCopy();
    // Whether the CPU copy holds every byte of the buffer; otherwise an index buffer's
    // indices are known only through m_blockMax and the back end's store.
    bool HasWholeCopy() const { return !m_bStoreOnly && !m_bCopyDropped; }
    // Folds the indices of bytes [offset, offset + size), given at data, into m_blockMax.
    void SummariseIndices(const BYTE* data, UINT offset, UINT size);
    // Keeps the range and bytes a lock that writes hands out, for the last unlock.
    void NoteIndexWrite(UINT offset, UINT size, const BYTE* data);

    CZeroedBytes m_bytes;
    UINT m_uLength = 0;
    UINT m_uDirtyBegin = 0;
    UINT m_uDirtyEnd = 0;  // empty range: nothing to copy
    UINT m_uWrittenEnd = 0;  // past the last byte ever locked for writing; the rest is still zeros
    bool m_bDiscarded = true;
    // Every write since the last upload promised (NOOVERWRITE or DISCARD) not to touch data a
    // queued draw may still read, so the upload need not wait for those draws.
    bool m_bNoOverwrite = true;
    bool m_bStoreOnly = false;
    bool m_bMapped = false;  // the back end's store is mapped for a lock (or an unlock off its thread)
    bool m_bMayDropCopy = false;
    bool m_bCopyDropped = false;
    std::size_t m_uGLSize = 0;  // size of the back end's store, 0 before its first upload
    int m_iLocks = 0;
    std::uint64_t m_uLocksTotal = 0;
    std::uint64_t m_uDiscards = 0;
    UINT m_uIndexSize = 0;  // 2 or 4 for an index buffer, 0 for a vertex buffer
    std::vector<std::uint32_t> m_blockMax;
    // The first open lock's written range and the bytes it handed out, summarised at the last
    // unlock (before the store is unmapped); the ranges of locks opened over it are marked unknown.
    const BYTE* m_pLockedData = nullptr;
    UINT m_uLockedBegin = 0, m_uLockedEnd = 0;
    UINT m_uNestedBegin = 0, m_uNestedEnd = 0;
};

class CD3DVertexBuffer8 final : public IDirect3DVertexBuffer8, public CBufferCore {
public:
    CD3DVertexBuffer8(CD3DDevice8* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~CD3DVertexBuffer8() override;
    void DestroySelf() override { delete this; }
    ULONG AddRef() override { return AddRefCore(); }
    ULONG Release() override { return ReleaseCore(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override { return GetDeviceCore(device); }
    DWORD SetPriority(DWORD priority) override { return SetPriorityCore(priority); }
    DWORD GetPriority() override { return m_dwPriority; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override { return LockCore(offset, size, data, flags); }
    HRESULT Unlock() override { return UnlockCore(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    DWORD m_dwFVF;
};

class CD3DIndexBuffer8 final : public IDirect3DIndexBuffer8, public CBufferCore {
public:
    CD3DIndexBuffer8(CD3DDevice8* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~CD3DIndexBuffer8() override;
    void DestroySelf() override { delete this; }
    ULONG AddRef() override { return AddRefCore(); }
    ULONG Release() override { return ReleaseCore(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override { return GetDeviceCore(device); }
    DWORD SetPriority(DWORD priority) override { return SetPriorityCore(priority); }
    DWORD GetPriority() override { return m_dwPriority; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override { return LockCore(offset, size, data, flags); }
    HRESULT Unlock() override { return UnlockCore(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    D3DFORMAT m_eFormat;
    // The largest index of the last range a draw checked, kept until the next lock: a mesh
    // drawn every frame is not read index by index every frame.
    struct SRangeMax {
        std::uint64_t uLocks = ~std::uint64_t{0};
        UINT uStart = 0, uCount = 0, uMax = 0;
    } m_lastRange;
};

// Direct access to a surface's pixels for the utility library, which fills and reads surfaces
// of every pool and kind: the device stays locked while the object lives, the CPU copy is
// made current first, and Changed() marks it for upload.
class CSurfaceAccess {
public:
    explicit CSurfaceAccess(IDirect3DSurface8* surface);
    ~CSurfaceAccess();
    CSurfaceAccess(const CSurfaceAccess&) = delete;
    CSurfaceAccess& operator=(const CSurfaceAccess&) = delete;
    bool Valid() const { return m_pStore != nullptr; }
    SSurfaceStore& Store() { return *m_pStore; }
    void Changed();

private:
    CD3DSurface8* m_pSurface = nullptr;
    SSurfaceStore* m_pStore = nullptr;
    std::unique_lock<std::recursive_mutex> m_lock;
};

// Resolves an interface pointer handed in by the program to our object (null for null).
CD3DTexture8* AsTexture(IDirect3DBaseTexture8* texture);
CD3DSurface8* AsSurface(IDirect3DSurface8* surface);

// ---------------------------------------------------------------------------------------------
// Programs (vertex and pixel shaders) as the program created them: the tokens are kept; the
// back end translates what it can.
struct SVertexShaderProgram {
    std::vector<DWORD> declaration;
    std::vector<DWORD> function;  // empty (and no glsl): fixed-function pipeline with a declaration
    std::string glsl;             // statements of a program written as GLSL
    bool HasProgram() const { return !function.empty() || !glsl.empty(); }
    // Input register -> (stream, byte offset, D3DVSDT type); -1 stream when unused.
    struct SInput {
        int iStream = -1;
        UINT uOffset = 0;
        D3DVSDT_TYPE eType = D3DVSDT_FLOAT1;
    };
    SInput inputs[16];
    UINT uStrides[16] = {};
    std::vector<std::pair<DWORD, std::vector<float>>> constants;  // from the declaration
};

struct SPixelShaderProgram {
    std::vector<DWORD> function;
    std::string glsl;  // statements of a program written as GLSL
};

// ---------------------------------------------------------------------------------------------
// The state that drawing depends on.
constexpr int kMaxLights = 8;
constexpr int kMaxVSConstants = 96;
constexpr int kMaxPSConstants = 8;
constexpr int kMaxStreams = 4;
constexpr int kMaxClipPlanes = 6;

struct SLightSlot {
    D3DLIGHT8 light{};
    bool bSet = false;
    bool bEnabled = false;
};

struct SDeviceState {
    DWORD renderStates[D3D_MAX_RENDERSTATES] = {};
    DWORD stageStates[D3D_MAX_TEXTURE_STAGES][D3D_MAX_TEXTURESTAGESTATES] = {};
    IDirect3DBaseTexture8* textures[D3D_MAX_TEXTURE_STAGES] = {};
    D3DMATRIX view{}, projection{}, world[4]{}, texture[D3D_MAX_TEXTURE_STAGES]{};
    D3DVIEWPORT8 viewport{};
    bool scissorOn = false;
    RECT scissor{};
    D3DMATERIAL8 material{};
    std::vector<SLightSlot> lights;  // grows to the highest index used
    float clipPlanes[kMaxClipPlanes][4] = {};
    DWORD vertexShader = 0;
    DWORD pixelShader = 0;
    float vsConstants[kMaxVSConstants][4] = {};
    float psConstants[kMaxPSConstants][4] = {};
    IDirect3DVertexBuffer8* streams[kMaxStreams] = {};
    UINT streamStrides[kMaxStreams] = {};
    IDirect3DIndexBuffer8* indices = nullptr;
    UINT baseVertexIndex = 0;
    float fMaxPointSize = 64.0f;  // of the device's capabilities
    // Change counters: a Set* call that changes something bumps the counters of what it
    // changed, so that the back end rebuilds its program key and uniform data only then.
    std::uint64_t uKeySerial = 1;        // what selects the generated program
    std::uint64_t uUniformSerial = 1;    // the shared uniform block
    std::uint64_t uTransformSerial = 1;  // world matrix 0, view and projection
    std::uint64_t uConstantSerial = 1;   // shader constant registers
    void Touch(bool key, bool uniforms, bool transforms = false, bool constants = false) {
        uKeySerial += key;
        uUniformSerial += uniforms;
        uTransformSerial += transforms;
        uConstantSerial += constants;
    }
    void TouchAll() { Touch(true, true, true, true); }
};

// One draw as the back end receives it. Vertices come from stream 0 (or the program's
// streams) or from user memory; indices from the index buffer or user memory.
struct SDrawCall {
    D3DPRIMITIVETYPE eType;
    UINT uPrimitives;
    UINT uVertexCount;       // number of elements drawn (vertices or indices)
    bool bIndexed;
    UINT uStartVertex;       // non-indexed: first vertex; indexed: added to each index
    UINT uStartIndex;
    UINT uMinIndex, uNumVertices;
    const void* pUserVertices;  // draws from user memory
    UINT uUserStride;
    UINT uUserVertexBytes;
    const void* pUserIndices;
    D3DFORMAT eUserIndexFormat;
    UINT uMaxIndex = 0;  // indexed draws from a buffer: the largest index read, or more (never past the vertices)
};

// ---------------------------------------------------------------------------------------------
class IRenderBackend {
public:
    virtual ~IRenderBackend() = default;
    virtual bool IsHeadless() const = 0;
    // Sets up (again, on Reset) the back buffer and depth surfaces of the given size.
    virtual bool Configure(const D3DPRESENT_PARAMETERS& params, UINT width, UINT height) = 0;
    virtual void Shutdown() = 0;
    // Shows the back buffer; a ramp other than null maps each presented colour channel through it.
    virtual void Present(const D3DGAMMARAMP* ramp) = 0;
    // The pixels last presented (0xAARRGGBB, row 0 at the top), where the back end keeps them.
    virtual bool PresentedPixels(std::vector<std::uint32_t>* pixels, UINT* width, UINT* height) {
        (void)pixels;
        (void)width;
        (void)height;
        return false;
    }
    // Clears the rectangle of the current targets.
    virtual void Clear(CD3DSurface8* target, CD3DSurface8* depth, const RECT& rect, DWORD flags, D3DCOLOR colour,
                       float z, DWORD stencil) = 0;
    virtual void Draw(const SDrawCall& call) = 0;
    // Makes the CPU copy of a rendered surface current.
    virtual void ReadBack(CD3DSurface8* surface) = 0;
    // Copies a rectangle between two surfaces of one format inside the back end, with no trip
    // through the CPU copies; false when this back end keeps no copy of its own (the caller
    // copies the CPU copies).
    virtual bool CopyRect(CD3DSurface8* source, const RECT& rect, CD3DSurface8* dest, POINT at) {
        (void)source;
        (void)rect;
        (void)dest;
        (void)at;
        return false;
    }
    // The resource is going away: free its back-end objects (later if off the render thread).
    virtual void ForgetResource(CResourceCore* resource) = 0;
    virtual void ForgetVertexShader(DWORD handle) = 0;
    virtual void ForgetPixelShader(DWORD handle) = 0;
    virtual int ProgramsBuilt() const = 0;
    // Whether a vertex or index buffer (type) of this kind is better written straight into the
    // back end's store than kept as a CPU copy (CBufferCore::UseStoreOnly). fvf: a vertex buffer's.
    virtual bool WritesBufferStores(D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool, DWORD fvf) const {
        (void)type;
        (void)usage;
        (void)pool;
        (void)fvf;
        return false;
    }
    // Whether a buffer of this kind may give up its CPU copy once uploaded.
    virtual bool DropsBufferCopies(D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool, DWORD fvf) const {
        (void)type;
        (void)usage;
        (void)pool;
        (void)fvf;
        return false;
    }
    // Maps the range of a buffer without a CPU copy for a lock; false when it cannot (off the
    // device's thread, a second lock). UnmapBuffer returns false when it must wait for the next draw.
    virtual bool MapBuffer(CBufferCore* buffer, UINT offset, UINT size, DWORD flags, BYTE** data) {
        (void)buffer;
        (void)offset;
        (void)size;
        (void)flags;
        (void)data;
        return false;
    }
    virtual bool UnmapBuffer(CBufferCore* buffer) {
        (void)buffer;
        return true;
    }
    // Copies bytes [offset, offset + size) of a buffer without a whole CPU copy out of its
    // store; false when it cannot (off the device's thread, the buffer locked).
    virtual bool ReadBuffer(CBufferCore* buffer, UINT offset, UINT size, BYTE* out) {
        (void)buffer;
        (void)offset;
        (void)size;
        (void)out;
        return false;
    }
    // Returns once every call made so far is carried out.
    virtual void Finish() {}
};

std::unique_ptr<IRenderBackend> CreateHeadlessBackend(CD3DDevice8* device);
std::unique_ptr<IRenderBackend> CreateGLBackend(CD3DDevice8* device, SDL_Window* window, std::string* error);

// The capability record of a profile and device type (false when the device type does not
// exist in that profile).
bool GetProfileCaps(ECapsProfile profile, D3DDEVTYPE type, D3DCAPS8* caps);
bool ProfileHasDepthFormats(ECapsProfile profile, D3DDEVTYPE type);
SDL_Window* ResolveWindow(HWND window);
void HeadlessClientSize(int* width, int* height);

}  // namespace platform::d3d8

// Textures, surfaces and buffers of the device layer: CPU copies that the back end uploads.
#include <algorithm>
#include <cstring>

#include "platform/PlatformLog.h"
#include "platform/d3d8/D3DDevice.h"
#include "platform/d3d8/D3DFormat.h"

namespace platform::d3d8 {

// Sizes the store for one image and puts it in its starting state: unlocked, with the CPU copy
// marked as changed so that it counts as waiting for upload.
void SSurfaceStore::Allocate(D3DFORMAT format, UINT width, UINT height) {
    eFormat = format;
    uWidth = width;
    uHeight = height;
    uPitch = RowPitch(format, width);
    bytes.Reset(SurfaceBytes(format, width, height));
    bCpuDirty = true;
    bGpuNewer = false;
    iLocks = 0;
}

// ---------------------------------------------------------------------------------------------
CResourceCore::CResourceCore(CD3DDevice8* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage)
    : m_pDevice(device), m_eType(type), m_ePool(pool), m_dwUsage(usage), m_uId(device->NextResourceId()) {
    // The derived part is not built yet at this point, so a virtual call made during registration
    // would not reach the derived class.
    device->RegisterResource(this);
}

CResourceCore::~CResourceCore() {
    // By now the derived members, such as a texture's levels, are already destroyed. The back end
    // can still use the pointer to find its own entry, but not to read pixels.
    m_pDevice->Backend()->ForgetResource(this);
    m_pDevice->UnregisterResource(this);
}

// All the program's references together cost the device one reference, taken when the count leaves
// 0. Three calls from 0 give a count of 3 but add only one to the device.
ULONG CResourceCore::AddRefCore() {
    std::lock_guard<std::recursive_mutex> lock(m_pDevice->Mutex());
    if (m_uRefs++ == 0) m_pDevice->AddRef();
    return m_uRefs;
}

ULONG CResourceCore::ReleaseCore() {
    // Copied to a local because DestroySelf may delete this object, and the device is still needed
    // after that.
    CD3DDevice8* device = m_pDevice;
    ULONG left;
    {
        // The guard's block ends before device->Release(), so the mutex is not held if that
        // release ends the device's life.
        std::lock_guard<std::recursive_mutex> lock(device->Mutex());
        // A surplus Release stops here; otherwise the unsigned count would wrap and the device
        // would lose a reference it never got.
        if (m_uRefs == 0) return 0;
        left = --m_uRefs;
        // An object with internal references outlives the program's last one; ReleaseInternal then
        // destroys it.
        if (left == 0 && m_uInternal == 0) DestroySelf();
    }
    // The program's last reference gave the device reference back (the object may be gone).
    if (left == 0) device->Release();
    return left;
}

// Keeps the object alive without taking a device reference, unlike AddRefCore. Each call needs a
// matching ReleaseInternal.
void CResourceCore::AddInternal() {
    std::lock_guard<std::recursive_mutex> lock(m_pDevice->Mutex());
    ++m_uInternal;
}

void CResourceCore::ReleaseInternal() {
    std::lock_guard<std::recursive_mutex> lock(m_pDevice->Mutex());
    if (m_uInternal == 0) return;
    // The device reference is not touched here, because ReleaseCore gave it back when the
    // program's count reached 0. The guard refers to the device's mutex, not to this object, so it
    // can still unlock after DestroySelf.
    if (--m_uInternal == 0 && m_uRefs == 0) DestroySelf();
}

HRESULT CResourceCore::GetDeviceCore(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    // The caller receives its own device reference and has to release it.
    m_pDevice->AddRef();
    *device = m_pDevice;
    return D3D_OK;
}

DWORD CResourceCore::SetPriorityCore(DWORD priority) {
    DWORD old = m_dwPriority;
    m_dwPriority = priority;
    return old;
}

namespace {

// The core of a stand-alone surface, which owns it.
class CSurfaceCore final : public CResourceCore {
public:
    CSurfaceCore(CD3DDevice8* device, D3DPOOL pool, DWORD usage, CD3DSurface8* surface)
        : CResourceCore(device, D3DRTYPE_SURFACE, pool, usage), m_pSurface(surface) {}
    // Deleting the surface also deletes this core, which the surface holds in a unique_ptr, so no
    // member may be used after this call returns.
    void DestroySelf() override { delete m_pSurface; }

private:
    CD3DSurface8* m_pSurface;
};

// Accepts or refuses a rectangle rather than trimming it. Null means the whole image; an empty,
// inverted or overhanging one fails and leaves *out unset. At width 64, a right edge of 64 passes
// and 65 fails.
bool ClipRect(const RECT* rect, UINT width, UINT height, RECT* out) {
    if (!rect) {
        *out = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        return true;
    }
    if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(width) ||
        rect->bottom > static_cast<LONG>(height) || rect->left >= rect->right || rect->top >= rect->bottom)
        return false;
    *out = *rect;
    return true;
}

// Common lock path for stand-alone surfaces and texture levels. The callers have already checked
// whether the kind, pool and usage allow a lock.
HRESULT LockStore(CD3DDevice8* device, CD3DSurface8* surface, SSurfaceStore& store, D3DLOCKED_RECT* locked,
                  const RECT* rect, DWORD flags) {
    if (!locked) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(device->Mutex());
    // One lock at a time per store, even if both would be read-only.
    if (store.iLocks > 0) return D3DERR_INVALIDCALL;
    RECT r;
    if (!ClipRect(rect, store.uWidth, store.uHeight, &r)) return D3DERR_INVALIDCALL;
    // Compressed data is addressed in 4x4 blocks, so the corner must lie on a block edge. OR-ing
    // tests both values at once: 4 and 8 give 12, whose low two bits are 0, while 6 and 8 give 14
    // and fail.
    if (IsCompressed(store.eFormat) && ((r.left | r.top) & 3)) return D3DERR_INVALIDCALL;
    // Must come before the pointer is worked out: the caller would otherwise see old pixels, and
    // the read back may be what fills an empty store.
    if (store.bGpuNewer) device->Backend()->ReadBack(surface);
    if (store.bytes.empty()) {
        platform::LogError("IDirect3DTexture8::LockRect refused: a drawn texture's pixels are read back only on the "
                           "device's own thread");
        return D3DERR_INVALIDCALL;
    }
    const SFormatInfo* info = GetFormatInfo(store.eFormat);
    // For compressed formats the pitch spans one row of blocks. With a pitch of 128 and 8-byte
    // blocks, top 8 and left 4 give 2 * 128 + 1 * 8 = 264.
    std::size_t offset;
    if (info->iBlockBytes)
        offset = static_cast<std::size_t>(r.top / 4) * store.uPitch + static_cast<std::size_t>(r.left / 4) * info->iBlockBytes;
    else
        offset = static_cast<std::size_t>(r.top) * store.uPitch + static_cast<std::size_t>(r.left) * info->iBytesPerTexel;
    locked->Pitch = static_cast<int>(store.uPitch);
    locked->pBits = store.bytes.data() + offset;
    // A state rather than a count: 0 is unlocked, 1 is locked for writing, 2 is locked read-only.
    // UnlockStore relies on the difference.
    store.iLocks = (flags & D3DLOCK_READONLY) ? 2 : 1;
    return D3D_OK;
}

HRESULT UnlockStore(CD3DDevice8* device, SSurfaceStore& store) {
    std::lock_guard<std::recursive_mutex> lock(device->Mutex());
    if (store.iLocks == 0) return D3DERR_INVALIDCALL;
    // A read-only lock changed nothing, so it must not cause another upload.
    if (store.iLocks != 2) store.bCpuDirty = true;
    store.iLocks = 0;
    return D3D_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
CD3DSurface8::CD3DSurface8(CD3DDevice8* device, EKind kind, D3DFORMAT format, UINT width, UINT height, D3DPOOL pool,
                           DWORD usage, D3DMULTISAMPLE_TYPE multiSample, bool lockable)
    : m_eKind(kind), m_pDevice(device), m_eMultiSample(multiSample), m_bLockable(lockable) {
    // The core only stores the pointer to this half-built surface. The surface owns the core, and
    // the core deletes the surface when its counts run out.
    m_pCore = std::make_unique<CSurfaceCore>(device, pool, usage, this);
    m_store.Allocate(format, width, height);
    // Implicit surfaces are counted through m_uOuterRefs instead of the core, so a program's
    // Release never deletes them, and BindingCore reports no core for them.
    if (kind == EKind::BackBuffer || kind == EKind::AutoDepth) m_pCore->m_bImplicit = true;
}

// A level surface has no core and leaves its own m_store unused; pixels and reference count both
// belong to the texture.
CD3DSurface8::CD3DSurface8(CD3DTexture8* texture, UINT level)
    : m_eKind(EKind::TextureLevel), m_pDevice(texture->Device()), m_pTexture(texture), m_uLevel(level) {}

CD3DSurface8::~CD3DSurface8() = default;

// Picks the resource whose counts govern this surface's life: the texture for a level, the own
// core for a stand-alone surface, null for an implicit one.
CResourceCore* CD3DSurface8::BindingCore() const {
    if (m_pTexture) return m_pTexture;
    if (m_pCore && !m_pCore->m_bImplicit) return m_pCore.get();
    return nullptr;
}

SSurfaceStore& CD3DSurface8::Store() { return m_pTexture ? m_pTexture->LevelStore(m_uLevel) : m_store; }

// References to a level surface are counted on its texture, so holding any level keeps the whole
// texture alive.
ULONG CD3DSurface8::AddRef() {
    switch (m_eKind) {
    case EKind::TextureLevel: return m_pTexture->AddRef();
    case EKind::BackBuffer:
    case EKind::AutoDepth:
        if (m_uOuterRefs++ == 0) m_pDevice->AddRef();
        return m_uOuterRefs;
    default: return m_pCore->AddRefCore();
    }
}

ULONG CD3DSurface8::Release() {
    switch (m_eKind) {
    case EKind::TextureLevel: return m_pTexture->Release();
    case EKind::BackBuffer:
    case EKind::AutoDepth: {
        // A surplus Release returns 0 without touching the device's count. The surface itself
        // stays, ready to be handed out again.
        if (m_uOuterRefs == 0) return 0;
        ULONG left = --m_uOuterRefs;
        if (left == 0) m_pDevice->Release();
        return left;
    }
    default: return m_pCore->ReleaseCore();
    }
}

HRESULT CD3DSurface8::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    m_pDevice->AddRef();
    *device = m_pDevice;
    return D3D_OK;
}

HRESULT CD3DSurface8::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    // A level has neither a core nor a filled m_store, so the code below would fail for it.
    if (m_pTexture) return m_pTexture->GetLevelDesc(m_uLevel, desc);
    desc->Format = m_store.eFormat;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_pCore->Usage();
    desc->Pool = m_pCore->Pool();
    desc->Size = static_cast<UINT>(m_store.bytes.size());
    desc->MultiSampleType = m_eMultiSample;
    desc->Width = m_store.uWidth;
    desc->Height = m_store.uHeight;
    return D3D_OK;
}

HRESULT CD3DSurface8::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (m_pTexture) return m_pTexture->LockRect(m_uLevel, locked, rect, flags);
    // Render targets lock only when created lockable; depth surfaces only in D16_LOCKABLE.
    if ((m_eKind == EKind::RenderTarget || m_eKind == EKind::BackBuffer) && !m_bLockable) return D3DERR_INVALIDCALL;
    if ((m_eKind == EKind::DepthStencil || m_eKind == EKind::AutoDepth) && m_store.eFormat != D3DFMT_D16_LOCKABLE)
        return D3DERR_INVALIDCALL;
    return LockStore(m_pDevice, this, m_store, locked, rect, flags);
}

HRESULT CD3DSurface8::UnlockRect() {
    // No check of kind or format is needed for unlocking: a store that could not be locked has
    // iLocks at 0 and is refused.
    if (m_pTexture) return m_pTexture->UnlockRect(m_uLevel);
    return UnlockStore(m_pDevice, m_store);
}

// ---------------------------------------------------------------------------------------------
CD3DTexture8::CD3DTexture8(CD3DDevice8* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                           D3DPOOL pool)
    : CResourceCore(device, D3DRTYPE_TEXTURE, pool, usage), m_eFormat(format), m_uWidth(width), m_uHeight(height) {
    // Both vectors get their full size first, so no store moves while the levels are being filled.
    m_levels.resize(levels);
    m_surfaces.resize(levels);
    UINT w = width, h = height;
    for (UINT i = 0; i < levels; ++i) {
        m_levels[i].Allocate(format, w, h);
        m_surfaces[i] = std::make_unique<CD3DSurface8>(this, i);
        // Each side halves, rounding down, but stops at 1. A 16x4 texture goes 8x2, 4x1, 2x1, 1x1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

CD3DTexture8::~CD3DTexture8() = default;

// Takes effect only in the managed pool and is limited to the last level: with 5 levels, a request
// for 9 stores 4. Returns the previous value in either case.
DWORD CD3DTexture8::SetLOD(DWORD lod) {
    DWORD old = m_dwLOD;
    if (m_ePool == D3DPOOL_MANAGED) m_dwLOD = std::min<DWORD>(lod, LevelCount() - 1);
    return old;
}

HRESULT CD3DTexture8::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= m_levels.size()) return D3DERR_INVALIDCALL;
    const SSurfaceStore& s = m_levels[level];
    desc->Format = m_eFormat;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_dwUsage;
    desc->Pool = m_ePool;
    // Computed from the dimensions, not from bytes.size(), because a level held only by the back
    // end has an empty CPU copy.
    desc->Size = static_cast<UINT>(SurfaceBytes(s.eFormat, s.uWidth, s.uHeight));
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = s.uWidth;
    desc->Height = s.uHeight;
    return D3D_OK;
}

HRESULT CD3DTexture8::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    if (!surface || level >= m_levels.size()) return D3DERR_INVALIDCALL;
    // Balances the Release the caller will make on the surface, which is forwarded to this
    // texture. The returned pointer stays owned by m_surfaces.
    AddRef();
    *surface = m_surfaces[level].get();
    return D3D_OK;
}

HRESULT CD3DTexture8::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= m_levels.size()) return D3DERR_INVALIDCALL;
    // Render-target textures in the default pool cannot be locked; dynamic ones can.
    if (m_ePool == D3DPOOL_DEFAULT && !(m_dwUsage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    return LockStore(m_pDevice, m_surfaces[level].get(), m_levels[level], locked, rect, flags);
}

HRESULT CD3DTexture8::UnlockRect(UINT level) {
    if (level >= m_levels.size()) return D3DERR_INVALIDCALL;
    return UnlockStore(m_pDevice, m_levels[level]);
}

// The rectangle is ignored: every level that has a CPU copy is marked dirty as a whole.
HRESULT CD3DTexture8::AddDirtyRect(const RECT*) {
    std::lock_guard<std::recursive_mutex> lock(m_pDevice->Mutex());
    // A level held only by the back end is current there already.
    for (SSurfaceStore& s : m_levels)
        if (!s.bytes.empty()) s.bCpuDirty = true;
    return D3D_OK;
}

bool CD3DTexture8::AnyCpuDirty() const {
    for (const SSurfaceStore& s : m_levels)
        if (s.bCpuDirty) return true;
    return false;
}

// Read-only locks count too, since iLocks is 2 for them.
bool CD3DTexture8::IsLocked() const {
    for (const SSurfaceStore& s : m_levels)
        if (s.iLocks) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
CBufferCore::CBufferCore(CD3DDevice8* device, D3DRESOURCETYPE type, UINT length, DWORD usage, D3DPOOL pool)
    : CResourceCore(device, type, pool, usage), m_bytes(length), m_uLength(length) {}

void CBufferCore::UseStoreOnly() {
    // Nothing was written yet: the blocks hold zeros, as the store does.
    if (m_uIndexSize && HasWholeCopy())
        m_blockMax.assign((m_uLength / m_uIndexSize + kIndexBlock - 1) / kIndexBlock, 0);
    // From here on LockCore tries to map the store directly, and makes a CPU copy only when
    // mapping fails.
    m_bStoreOnly = true;
    m_bytes.Reset(0);
    // An empty range means no bytes wait to be copied. A leftover range would make LockCore avoid
    // mapping.
    m_uDirtyBegin = m_uDirtyEnd = 0;
    // Only a lock that cannot map sets it: its copy then replaces the store rather than
    // joining what the mapped locks wrote.
    m_bDiscarded = false;
}

// Gives up the CPU copy for good. The largest index per block is taken first, as the bytes cannot
// be read here afterwards.
void CBufferCore::DropCopy() {
    if (m_uIndexSize) {
        // Rounds up so a short last block gets a slot: if kIndexBlock were 256, 500 indices would
        // give (500 + 255) / 256 = 2 blocks.
        m_blockMax.assign((m_uLength / m_uIndexSize + kIndexBlock - 1) / kIndexBlock, 0);
        SummariseIndices(m_bytes.data(), 0, m_uLength);
    }
    m_bytes.Reset(0);
    // Unlike m_bStoreOnly, this makes LockCore refuse a lock that cannot be mapped, because a new
    // copy would lack the bytes that are now only in the store.
    m_bCopyDropped = true;
}

// Keeps an upper bound of the index values in each block, updated from the bytes just written. The
// data pointer stands for the byte at offset, not for the start of the buffer.
void CBufferCore::SummariseIndices(const BYTE* data, UINT offset, UINT size) {
    if (!m_uIndexSize || m_blockMax.empty() || size == 0) return;
    const UINT n = m_uIndexSize;
    // With 2-byte indices, offset 3 and size 6 end at 9: indices 2 and 3 are whole, while 1 and 4
    // are only half written and make their blocks unknown.
    const UINT end = offset + size;
    // Indices written whole; one written in part has bytes nobody here saw.
    const UINT first = (offset + n - 1) / n, last = end / n;
    auto unknown = [&](UINT index) { m_blockMax[index / kIndexBlock] = kUnknownMax; };
    if (offset % n) unknown(offset / n);
    // The second test skips stray bytes past the last full index, which belong to no index and may
    // have no block.
    if (end % n && end / n < m_uLength / n) unknown(end / n);
    const UINT count = m_uLength / n;
    // A range too small to hold a whole index gives first >= last, and the loop does not run.
    for (UINT block = first / kIndexBlock; first < last && block * kIndexBlock < last; ++block) {
        const UINT begin = std::max(first, block * kIndexBlock);
        const UINT stop = std::min(last, block * kIndexBlock + kIndexBlock);
        // Cannot go negative, as first was rounded up from offset. In the example above, 2 * 2 - 3
        // = 1 skips the half-written index.
        const BYTE* p = data + (static_cast<std::size_t>(begin) * n - offset);
        std::uint32_t top = 0;
        if (n == 2) {
            // Joined byte by byte, low byte first, so an odd address is no problem; memcpy does
            // the same job for 4-byte indices.
            for (UINT i = 0; i < stop - begin; ++i) top = std::max<std::uint32_t>(top, p[2 * i] | (p[2 * i + 1] << 8));
        } else {
            for (UINT i = 0; i < stop - begin; ++i) {
                std::uint32_t v;
                std::memcpy(&v, p + 4 * i, 4);
                top = std::max(top, v);
            }
        }
        // A block written only in part keeps what its other indices may hold.
        const bool whole = begin == block * kIndexBlock && stop == std::min(count, block * kIndexBlock + kIndexBlock);
        // Only a whole rewrite can lower a block's maximum or make an unknown block known. A
        // partial write can only raise it, since the old largest index may still be there.
        std::uint32_t& slot = m_blockMax[block];
        if (whole)
            slot = top;
        else if (slot != kUnknownMax)
            slot = std::max(slot, top);
    }
}

// Hands out either a mapping of the back end's store or a pointer into the CPU copy with the range
// marked dirty. Locks may nest, and each needs its own UnlockCore.
HRESULT CBufferCore::LockCore(UINT offset, UINT size, BYTE** data, DWORD flags) {
    if (!data) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_pDevice->Mutex());
    const UINT length = m_uLength;
    if (offset > length) return D3DERR_INVALIDCALL;
    if (size == 0) size = length - offset;  // 0 locks the whole rest
    // Compared by subtraction, since offset + size could wrap around. The check on offset above
    // keeps length - offset from going below zero.
    if (size > length - offset) return D3DERR_INVALIDCALL;
    // Straight into the store, unless a CPU copy still waits to be copied there first (its
    // bytes would land after these).
    if ((m_bStoreOnly || m_bCopyDropped) && m_iLocks == 0 && m_uDirtyBegin >= m_uDirtyEnd &&
        m_pDevice->Backend()->MapBuffer(this, offset, size, flags, data)) {
        // A mapping is only made as the outermost lock. The count must rise before NoteIndexWrite,
        // which recognises the first lock by m_iLocks being 1.
        ++m_iLocks;
        ++m_uLocksTotal;
        if (flags & D3DLOCK_DISCARD) ++m_uDiscards;
        if (!(flags & D3DLOCK_READONLY)) {
            m_uWrittenEnd = std::max(m_uWrittenEnd, offset + size);
            NoteIndexWrite(offset, size, *data);
        }
        // Tells UnlockCore that the last unlock has to end a mapping.
        m_bMapped = true;
        return D3D_OK;
    }
    if (m_bCopyDropped) {
        platform::LogError(m_uIndexSize ? "IDirect3DIndexBuffer8::Lock refused: a drawn static buffer is locked "
                                          "only on the device's own thread, once at a time"
                                        : "IDirect3DVertexBuffer8::Lock refused: a drawn static buffer is locked "
                                          "only on the device's own thread, once at a time");
        return D3DERR_INVALIDCALL;
    }
    // A copy that already exists is kept, because an outstanding lock may point into it.
    if (m_bStoreOnly && m_bytes.empty()) m_bytes.Reset(length);
    ++m_iLocks;
    ++m_uLocksTotal;
    if (flags & D3DLOCK_DISCARD) {
        ++m_uDiscards;
        m_bDiscarded = true;
    }
    if (!(flags & D3DLOCK_READONLY)) {
        m_uWrittenEnd = std::max(m_uWrittenEnd, offset + size);
        // A single plain write lock clears the flag; locks that promise not to overwrite, or that
        // discard, leave it as it is.
        if (!(flags & (D3DLOCK_NOOVERWRITE | D3DLOCK_DISCARD))) m_bNoOverwrite = false;
        // Begin >= end stands for an empty range. Otherwise the range grows to cover both writes:
        // 0 to 100 and 300 to 400 become 0 to 400, gap included.
        if (m_uDirtyBegin >= m_uDirtyEnd) {
            m_uDirtyBegin = offset;
            m_uDirtyEnd = offset + size;
        } else {
            m_uDirtyBegin = std::min(m_uDirtyBegin, offset);
            m_uDirtyEnd = std::max(m_uDirtyEnd, offset + size);
        }
    }
    *data = m_bytes.data() + offset;
    if (!(flags & D3DLOCK_READONLY)) NoteIndexWrite(offset, size, *data);
    return D3D_OK;
}

// Only records where the caller may write, as the new indices are not there yet at lock time.
// UnlockCore reads them later.
void CBufferCore::NoteIndexWrite(UINT offset, UINT size, const BYTE* data) {
    if (m_blockMax.empty()) return;
    // The outermost lock keeps its pointer so its bytes can be summarised. Write locks nested
    // inside it, or inside a read-only lock, merge into one range without a pointer.
    if (m_iLocks == 1) {
        m_pLockedData = data;
        m_uLockedBegin = offset;
        m_uLockedEnd = offset + size;
    } else if (m_uNestedBegin >= m_uNestedEnd) {
        m_uNestedBegin = offset;
        m_uNestedEnd = offset + size;
    } else {
        m_uNestedBegin = std::min(m_uNestedBegin, offset);
        m_uNestedEnd = std::max(m_uNestedEnd, offset + size);
    }
}

HRESULT CBufferCore::UnlockCore() {
    std::lock_guard<std::recursive_mutex> lock(m_pDevice->Mutex());
    if (m_iLocks == 0) return D3DERR_INVALIDCALL;
    --m_iLocks;
    // Waits for the last unlock, since until then a caller may still be writing through one of the
    // pointers.
    if (m_iLocks == 0 && !m_blockMax.empty()) {
        // The bytes the locks wrote are read while they are still at hand: the mapping goes next.
        if (m_pLockedData) SummariseIndices(m_pLockedData, m_uLockedBegin, m_uLockedEnd - m_uLockedBegin);
        if (m_uNestedBegin < m_uNestedEnd) {
            const UINT n = m_uIndexSize;
            // Rounds the end up to include a partly covered index, then limits it to the indices
            // that exist: bytes 3 to 9 with n = 2 give 5.
            const UINT last = std::min<UINT>((m_uNestedEnd + n - 1) / n, m_uLength / n);
            // Runs after the summary so that it overrides it: nested writes were not read, so
            // every block they touch becomes unknown.
            for (UINT i = m_uNestedBegin / n / kIndexBlock; i * kIndexBlock < last; ++i) m_blockMax[i] = kUnknownMax;
        }
        m_pLockedData = nullptr;
        m_uLockedBegin = m_uLockedEnd = m_uNestedBegin = m_uNestedEnd = 0;
    }
    // The flag is cleared only when the back end reports success; otherwise a later final unlock
    // tries again.
    if (m_iLocks == 0 && m_bMapped && m_pDevice->Backend()->UnmapBuffer(this)) m_bMapped = false;
    return D3D_OK;
}

CD3DVertexBuffer8::CD3DVertexBuffer8(CD3DDevice8* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : CBufferCore(device, D3DRTYPE_VERTEXBUFFER, length, usage, pool), m_dwFVF(fvf) {}
CD3DVertexBuffer8::~CD3DVertexBuffer8() = default;
HRESULT CD3DVertexBuffer8::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = m_dwUsage;
    desc->Pool = m_ePool;
    desc->Size = m_uLength;
    desc->FVF = m_dwFVF;
    return D3D_OK;
}

CD3DIndexBuffer8::CD3DIndexBuffer8(CD3DDevice8* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : CBufferCore(device, D3DRTYPE_INDEXBUFFER, length, usage, pool), m_eFormat(format) {
    // Every format other than D3DFMT_INDEX32 counts as 2 bytes. A nonzero size is what lets
    // UseStoreOnly and DropCopy set up the block maxima; vertex buffers do not set it here.
    m_uIndexSize = format == D3DFMT_INDEX32 ? 4 : 2;
}
CD3DIndexBuffer8::~CD3DIndexBuffer8() = default;
HRESULT CD3DIndexBuffer8::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = m_eFormat;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = m_dwUsage;
    desc->Pool = m_ePool;
    desc->Size = m_uLength;
    return D3D_OK;
}

// Gives access to a surface's CPU pixels under the device mutex. m_pStore is set only at the very
// end, so each early return leaves the object without a store.
CSurfaceAccess::CSurfaceAccess(IDirect3DSurface8* surface) : m_pSurface(AsSurface(surface)) {
    if (!m_pSurface) return;
    // The lock is a member and lasts as long as this object, keeping other threads' LockRect calls
    // out meanwhile. Level surfaces have no core, so the device comes from their texture.
    m_lock = std::unique_lock<std::recursive_mutex>(m_pSurface->Core() ? m_pSurface->Core()->Device()->Mutex()
                                                                       : m_pSurface->Texture()->Device()->Mutex());
    SSurfaceStore& store = m_pSurface->Store();
    const SFormatInfo* info = GetFormatInfo(store.eFormat);
    // Depth formats, unknown formats and surfaces the program has locked are turned away.
    if (!info || info->bDepth || store.iLocks) return;
    if (store.bGpuNewer) {
        CD3DDevice8* device = m_pSurface->Core() ? m_pSurface->Core()->Device() : m_pSurface->Texture()->Device();
        device->Backend()->ReadBack(m_pSurface);
    }
    if (store.bytes.empty()) {
        platform::LogError("IDirect3DSurface8: a drawn texture's pixels are read back only on the device's own thread");
        return;
    }
    m_pStore = &store;
}

CSurfaceAccess::~CSurfaceAccess() = default;

// To be called after writing pixels. Clearing bGpuNewer matters as much as the dirty mark: left
// set, the next lock would read the GPU's pixels back over the new ones.
void CSurfaceAccess::Changed() {
    if (!m_pStore) return;
    m_pStore->bCpuDirty = true;
    m_pStore->bGpuNewer = false;
}

CD3DTexture8* AsTexture(IDirect3DBaseTexture8* texture) {
    return texture ? dynamic_cast<CD3DTexture8*>(texture) : nullptr;
}
// Gives null for a null pointer and also for an object of some other class behind the interface,
// so callers have to check the result.
CD3DSurface8* AsSurface(IDirect3DSurface8* surface) {
    return surface ? dynamic_cast<CD3DSurface8*>(surface) : nullptr;
}

}  // namespace platform::d3d8

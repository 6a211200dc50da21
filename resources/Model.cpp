/*
 * Loads, saves, edits, animates and draws models, and derives transforms from marker meshes. Load
 * fills the static mesh, vertex animations, sorted index sets and damage parts; MakeWorkMesh then
 * copies the static vertices as the pose animation starts from. For a draw, GetCurrentMesh turns
 * weights into a mesh, which is the static one while nothing moves, and Render sets the device
 * state around it. The damage caches swap the index list under a mesh, with entry 0 as the
 * undamaged list. Replacing the static mesh needs FreeDamageCaches first, then MakeWorkMesh, then
 * ResetDamageCaches.
 */
#include "resources/Model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/FileManager.h"
#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"

namespace {

double FrameClock() { return g_FrameTimer.GetTime(); }
// Automatic weights, texture frames, the spin and the age of damage entries read time through this
// pointer, so replacing it with SetModelClock moves them all together. Passing null brings the
// frame timer back.
double (*s_pfnClock)() = FrameClock;

constexpr float kPi = 3.14159265358979f;

// Device buffers when there is a device; tools and tests without one keep heap arrays.
int DeviceKind(int wanted) { return graph.m_lpDevice ? wanted : 5; }

int Left(IFileHandler* f) { return f->GetLength() - f->Tell(); }

// The size is compared in 64 bits with what is left in the file before it is narrowed to int, so a
// huge count from a damaged file is refused instead of wrapping round.
bool ReadBytes(IFileHandler* f, void* dst, std::int64_t n) {
    if (n < 0 || n > Left(f)) return false;
    return n == 0 || ReadFully(f, dst, static_cast<int>(n));
}

// The normal follows the position, which is 12 bytes for x, y, z plus 4 for rhw or for each blend
// weight: two weights give 20. A position format not listed gives -1, which GetAnimatedMesh
// handles.
int NormalOffset(DWORD fvf) {
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: return 12;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZB1: return 16;
    case D3DFVF_XYZB2: return 20;
    case D3DFVF_XYZB3: return 24;
    default: return -1;
    }
}

// The static mesh's indices as a plain list (locked and copied for device meshes).
std::vector<WORD> CopyIndices(Mesh* mesh) {
    std::vector<WORD> out;
    if (!mesh || mesh->m_iIndexCount <= 0) return out;
    mesh->Lock(false, true);
    if (mesh->m_pIndexData) out.assign(mesh->m_pIndexData, mesh->m_pIndexData + mesh->m_iIndexCount);
    mesh->Unlock(false, true);
    return out;
}

void WriteIndices(Mesh* mesh, const WORD* list, int count) {
    if (!mesh || count <= 0) return;
    mesh->Lock(false, true);
    // The copy is cut to the mesh's present index count, so a longer list cannot write past the
    // locked data.
    if (mesh->m_pIndexData) std::memcpy(mesh->m_pIndexData, list, std::min(count, mesh->m_iIndexCount) * 2u);
    mesh->Unlock(false, true);
}

}  // namespace

void SetModelClock(double (*clock)()) { s_pfnClock = clock ? clock : FrameClock; }
double GetModelClock() { return s_pfnClock(); }

// The number of key channels a type uses. It also fixes the file layout, as Load and Save handle
// key data for just this many channels. 0 marks a type without an implementation, which adds no
// motion.
int GetAnimationChannels(int type) {
    switch (type) {
    case 3: case 5: return 1;
    case 2: case 4: case 6: case 7: case 10: case 11: return 2;
    case 8: case 12: case 13: case 14: return 3;
    case 1: case 9: case 15: return 4;
    default: return 0;
    }
}

// ============================================================================ life cycle

CModel::CModel() { std::memset(&m_Material, 0, sizeof(m_Material)); }

CModel::~CModel() { Clear(); }

// Resetting each channel after the delete clears its pointers and count, so freeing the same
// animation again does no harm.
void CModel::FreeAnimation(SModelAnimation& a) {
    for (SModelChannel& c : a.Channels) {
        delete[] c.pIndices;
        delete[] c.pKeys;
        c = SModelChannel();
    }
}

void CModel::FreePart(SModelPart& p) {
    delete[] p.pTriangles;
    p.pTriangles = nullptr;
    delete p.pMesh;
    p.pMesh = nullptr;
}

// Must run while m_Mesh still exists, because the mesh may be pointing at a cached list and has to
// get its own back before that list is freed.
void CModel::FreeDamageCaches() {
    // The static mesh owns entry 0 again before it goes; the cache owns the rest.
    if (m_Mesh && m_iBufferCacheCount > 0) ApplyEntry(m_Mesh, m_BufferCache[0]);
    for (int i = 1; i < m_iBufferCacheCount; ++i) {
        if (m_BufferCache[i].pBuffer) m_BufferCache[i].pBuffer->Release();
        delete[] m_BufferCache[i].pList;
    }
    // Starts at 0, unlike the loop above: entry 0 of this cache is a heap copy made by
    // ResetDamageCaches, not something borrowed from the mesh.
    for (int i = 0; i < m_iListCacheCount; ++i) delete[] m_ListCache[i].pList;
    for (SDamageEntry& e : m_BufferCache) e = SDamageEntry();
    for (SDamageEntry& e : m_ListCache) e = SDamageEntry();
    m_iBufferCacheCount = m_iListCacheCount = 0;
    m_iBufferCurrent = m_iListCurrent = 0;
}

void CModel::Clear() {
    // Comes first because it hands the undamaged indices back to m_Mesh, which is deleted further
    // down.
    FreeDamageCaches();
    if (m_WorkBuffer) {
        // The undamaged list was the cache's; the block's own list is freed with it.
        delete m_WorkBuffer;
        m_WorkBuffer = nullptr;
    }
    if (m_Mesh) m_iMemory -= m_Mesh->m_iMemoryEstimate;
    if (m_WorkMesh) m_iMemory -= m_WorkMesh->m_iMemoryEstimate;
    delete m_Mesh;
    delete m_WorkMesh;
    m_Mesh = m_WorkMesh = nullptr;
    delete[] m_pSortedIndices;
    m_pSortedIndices = nullptr;
    delete[] m_pWorkVertices;
    delete[] m_pBaseVertices;
    m_pWorkVertices = m_pBaseVertices = nullptr;
    // Walks the whole arrays rather than the counted entries, so what a failed Load has half
    // filled is freed too.
    for (SModelAnimation& a : m_Animations) {
        FreeAnimation(a);
        a = SModelAnimation();
    }
    for (SModelPart& p : m_Parts) {
        FreePart(p);
        p = SModelPart();
    }
    m_iAnimations = m_iParts = 0;
    m_bAnimated = false;
    m_pLastAnimated = nullptr;
    // No sorted set is in the buffers any more; -1 keeps SetSorting from taking the next request
    // for a repeat.
    m_iCurrentSort = -1;
    m_iMemory = 0;
}

// ============================================================================ file block

namespace {

#pragma pack(push, 1)
// Read and written as raw bytes, 144 in all. The packing and the size checks below keep the layout
// equal to the file's, so a field cannot be added, moved or resized without changing the format.
struct SModelHeader {
    std::int32_t iAnimations;
    D3DMATERIAL8 material;
    std::int32_t iShader;
    std::int32_t iFrames;
    float fFrameTime;
    std::int32_t iMaterialSet;
    std::uint8_t bAutoAnimation;
    std::uint8_t pad[3];
    float fAutoPeriod;
    std::int32_t iAutoAnimation;
    std::int32_t iBlend;
    std::int32_t iBlendProfile;
    std::int32_t iSort;
    std::int32_t iTexParam;
    float fTexParam;
    std::int32_t iParts;
    std::int32_t iRotation;
    float fRotationSpeed;
    float vRotationCenter[3];
};
// 64 bytes: type, name and four channel entries of 12 bytes. All four entries are present whatever
// the type; GetAnimationChannels tells how many have key data after the record.
struct SAnimationRecord {
    std::int32_t iType;
    char szName[12];
    struct {
        std::int32_t iCount;
        std::uint32_t uIndices;  // 32-bit slots of the writer's pointers: only zero or not counts
        std::uint32_t uKeys;
    } channels[4];
};
// 77 bytes. Without the packing the compiler would round the record up to 80, because of the
// 21-byte name, and the triangle list after it would be read from the wrong place.
struct SPartRecord {
    std::int32_t iCount;
    float vPosition[3];
    char szName[21];
    std::uint8_t reserved[40];
};
#pragma pack(pop)
static_assert(sizeof(D3DMATERIAL8) == 68, "material layout");
static_assert(sizeof(SModelHeader) == CModel::kHeaderSize, "model header layout");
static_assert(sizeof(SAnimationRecord) == CModel::kAnimationRecordSize, "animation record layout");
static_assert(sizeof(SPartRecord) == CModel::kPartRecordSize, "damage part record layout");

}  // namespace

// Reads the block strictly in order: header, static mesh, animations with their keys, sorted index
// sets, damage parts with their meshes. Counts are compared with the bytes left before memory is
// allocated for them. A refusal after the header has been accepted clears the model again, so
// false leaves no partial geometry behind.
bool CModel::Load(IFileHandler* file, bool deviceMesh) {
    XTRY
    Clear();
    if (!file) return false;
    if (!deviceMesh) m_bSharedWork = false;
    SModelHeader h;
    std::memset(&h, 0, sizeof(h));
    if (!ReadBytes(file, &h, sizeof(h))) {
        g_Log.Error("CModel::Load header cut short");
        return false;
    }
    if (h.iAnimations < 0 || h.iAnimations > kModelMaxAnimations || h.iParts < 0 || h.iParts > kModelMaxParts) {
        g_Log.Error("CModel::Load %d animations and %d parts do not fit the model (at most %d and %d)", h.iAnimations,
                    h.iParts, kModelMaxAnimations, kModelMaxParts);
        return false;
    }
    m_Material = h.material;
    m_iShader = h.iShader;
    m_iFrames = std::max(0, h.iFrames);
    // Render divides the clock by this time, so a value that is not finite becomes 0, which stops
    // the frame counting, and the rest is held to 0 to 100.
    m_fFrameTime = std::isfinite(h.fFrameTime) ? std::clamp(h.fFrameTime, 0.0f, 100.0f) : 0.0f;
    // The header's value is not used. 0 differs from -1, so Render applies the material after a
    // load.
    m_iMaterialSet = 0;
    m_bAutoAnimation = h.bAutoAnimation != 0;
    m_fAutoPeriod = h.fAutoPeriod;
    m_iAutoAnimation = h.iAutoAnimation;
    m_iBlend = h.iBlend;
    m_iBlendProfile = h.iBlendProfile;
    m_iSort = h.iSort;
    m_iTexParam = h.iTexParam;
    m_fTexParam = h.fTexParam;
    m_iRotation = h.iRotation;
    m_fRotationSpeed = h.fRotationSpeed;
    m_vRotationCenter = D3DXVECTOR3(h.vRotationCenter[0], h.vRotationCenter[1], h.vRotationCenter[2]);

    m_Mesh = new Mesh();
    if (!m_Mesh->Load(file, deviceMesh ? DeviceKind(1) : 5)) {
        g_Log.Error("CModel::Load static mesh refused");
        Clear();
        return false;
    }
    m_iMemory += m_Mesh->m_iMemoryEstimate;
    const int vertexCount = m_Mesh->m_iVertexCount;
    const int indexCount = m_Mesh->m_iIndexCount;

    m_iAnimations = h.iAnimations;
    for (int i = 0; i < m_iAnimations; ++i) {
        SAnimationRecord r;
        if (!ReadBytes(file, &r, sizeof(r))) {
            g_Log.Error("CModel::Load animation record %d cut short", i);
            Clear();
            return false;
        }
        SModelAnimation& a = m_Animations[i];
        a.iType = r.iType;
        std::memcpy(a.szName, r.szName, sizeof(a.szName));
        a.szName[11] = 0;
        // FindAnimation compares bytes exactly, so names have to be looked up in upper case.
        for (char& c : a.szName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const int channels = GetAnimationChannels(r.iType);
        // The record stays in its slot but no key data is read for it. Save writes none for such a
        // type either, so the next record starts where the loop expects it.
        if (channels == 0) {
            g_Log.Error("CModel::Load Запись этого типа анимации не реализована");
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            const int count = r.channels[c].iCount;
            // An index takes 2 bytes and a key 24, six floats for position and normal: 100 keys
            // with indices need 200 + 2400 = 2600 bytes. The sum is made in 64 bits because the
            // count has not been checked yet.
            const std::int64_t bytes = (r.channels[c].uIndices ? 2 : 0) * std::int64_t(count) + 24 * std::int64_t(count);
            if (count < 0 || bytes > Left(file)) {
                g_Log.Error("CModel::Load animation %d channel %d count %d does not fit the file", i, c, count);
                Clear();
                return false;
            }
            SModelChannel& ch = a.Channels[c];
            ch.iCount = count;
            if (r.channels[c].uIndices) {
                ch.pIndices = new WORD[std::max(1, count)];
                ReadBytes(file, ch.pIndices, 2 * std::int64_t(count));
            } else {
                ch.iCount = 0;  // keys without vertex numbers: nothing to place them on
            }
            // The keys are read even for a channel without vertex numbers, since they stand in the
            // file and the following data begins after them.
            auto* keys = new float[std::max(1, count * 6)];
            ReadBytes(file, keys, 24 * std::int64_t(count));
            ch.pKeys = keys;
        }
    }
    m_bAnimated = m_iAnimations > 0;
    // Has to wait for the static mesh, because its vertex format is compared with that of the
    // shared buffers.
    CheckSharedWork();

    if (m_iSort == 1 || m_iSort == 2) {
        // Six complete index lists of 2 bytes per index: a mesh of 300 indices has 3600 bytes
        // here, which are 1800 words.
        const std::int64_t bytes = 12 * std::int64_t(indexCount);
        if (bytes > Left(file)) {
            g_Log.Error("CModel::Load sorted sets do not fit the file");
            Clear();
            return false;
        }
        m_pSortedIndices = new WORD[std::max<std::int64_t>(1, 6 * std::int64_t(indexCount))];
        ReadBytes(file, m_pSortedIndices, bytes);
    }
    m_iParts = h.iParts;
    for (int i = 0; i < m_iParts; ++i) {
        SPartRecord r;
        if (!ReadBytes(file, &r, sizeof(r)) || r.iCount < 0 || 2 * std::int64_t(r.iCount) > Left(file)) {
            g_Log.Error("CModel::Load damage part %d does not fit the file", i);
            Clear();
            return false;
        }
        SModelPart& p = m_Parts[i];
        p.iCount = r.iCount;
        std::memcpy(p.vPosition, r.vPosition, sizeof(p.vPosition));
        std::memcpy(p.szName, r.szName, sizeof(p.szName));
        p.szName[20] = 0;
        std::memcpy(p.Reserved, r.reserved, sizeof(p.Reserved));
        p.pTriangles = new WORD[std::max(1, r.iCount)];
        ReadBytes(file, p.pTriangles, 2 * std::int64_t(r.iCount));
        p.pMesh = new Mesh();
        if (!p.pMesh->Load(file, DeviceKind(1))) {
            g_Log.Error("CModel::Load damage part %d mesh refused", i);
            Clear();
            return false;
        }
    }
    (void)vertexCount;
    // MakeWorkMesh goes first: it may turn shared mode off, and ResetDamageCaches looks at that
    // flag to decide whether the list cache is needed.
    if (m_iAnimations > 0) MakeWorkMesh();
    ResetDamageCaches();
    return true;
    XCATCH("CModel::Load")
}

// Writes the same sequence Load reads, so a change to one of the two needs the matching change in
// the other. Returns false without a file or a static mesh.
bool CModel::Save(std::FILE* file) {
    XTRY
    if (!file || !m_Mesh) return false;
    // Puts the undamaged index list back on the static mesh; otherwise the triangles cut away for
    // the last damage mask would be missing from the file.
    SetDamageData(m_Mesh, 0);
    SModelHeader h;
    std::memset(&h, 0, sizeof(h));
    h.iAnimations = m_iAnimations;
    h.material = m_Material;
    h.iShader = m_iShader;
    h.iFrames = m_iFrames;
    h.fFrameTime = m_fFrameTime;
    h.iMaterialSet = m_iMaterialSet;
    h.bAutoAnimation = m_bAutoAnimation ? 1 : 0;
    h.fAutoPeriod = m_fAutoPeriod;
    h.iAutoAnimation = m_iAutoAnimation;
    h.iBlend = m_iBlend;
    h.iBlendProfile = m_iBlendProfile;
    h.iSort = m_iSort;
    h.iTexParam = m_iTexParam;
    h.fTexParam = m_fTexParam;
    h.iParts = m_iParts;
    h.iRotation = m_iRotation;
    h.fRotationSpeed = m_fRotationSpeed;
    h.vRotationCenter[0] = m_vRotationCenter.x;
    h.vRotationCenter[1] = m_vRotationCenter.y;
    h.vRotationCenter[2] = m_vRotationCenter.z;
    bool ok = std::fwrite(&h, sizeof(h), 1, file) == 1;
    m_Mesh->Save(file);
    for (int i = 0; i < m_iAnimations; ++i) {
        const SModelAnimation& a = m_Animations[i];
        SAnimationRecord r;
        std::memset(&r, 0, sizeof(r));
        r.iType = a.iType;
        std::memcpy(r.szName, a.szName, sizeof(r.szName));
        for (int c = 0; c < 4; ++c) {
            r.channels[c].iCount = a.Channels[c].iCount;
            // Stands for the pointer slot in the file. Load only asks whether it is zero, so 1 is
            // enough to say that indices follow.
            r.channels[c].uIndices = a.Channels[c].pIndices ? 1u : 0u;
            r.channels[c].uKeys = a.Channels[c].pKeys ? 1u : 0u;
        }
        // The write stands before "&& ok" so that it still happens after an earlier failure, while
        // the failure itself stays recorded.
        ok = std::fwrite(&r, sizeof(r), 1, file) == 1 && ok;
        const int channels = GetAnimationChannels(a.iType);
        if (channels == 0) {
            g_Log.Error("CModel::Save Запись этого типа анимации не реализована");
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            const SModelChannel& ch = a.Channels[c];
            if (ch.pIndices && ch.iCount > 0) ok = std::fwrite(ch.pIndices, 2, ch.iCount, file) == size_t(ch.iCount) && ok;
            if (ch.pKeys && ch.iCount > 0) ok = std::fwrite(ch.pKeys, 24, ch.iCount, file) == size_t(ch.iCount) && ok;
        }
    }
    if ((m_iSort == 1 || m_iSort == 2) && m_pSortedIndices && m_Mesh->m_iIndexCount > 0)
        ok = std::fwrite(m_pSortedIndices, 2, 6 * size_t(m_Mesh->m_iIndexCount), file) == 6 * size_t(m_Mesh->m_iIndexCount) && ok;
    for (int i = 0; i < m_iParts; ++i) {
        const SModelPart& p = m_Parts[i];
        SPartRecord r;
        std::memset(&r, 0, sizeof(r));
        r.iCount = p.iCount;
        std::memcpy(r.vPosition, p.vPosition, sizeof(r.vPosition));
        std::memcpy(r.szName, p.szName, sizeof(r.szName));
        std::memcpy(r.reserved, p.Reserved, sizeof(r.reserved));
        ok = std::fwrite(&r, sizeof(r), 1, file) == 1 && ok;
        if (p.iCount > 0) ok = std::fwrite(p.pTriangles, 2, p.iCount, file) == size_t(p.iCount) && ok;
        if (p.pMesh) p.pMesh->Save(file);
    }
    return ok;
    XCATCH("CModel::Save")
}

// ============================================================================ editing

void CModel::SetMesh(Mesh* mesh) {
    // Takes ownership of the mesh; the previous one is deleted before the new pointer is stored,
    // so the mesh passed in must not be the one already held. The damage caches are emptied first
    // because their entry 0 belongs to the old mesh, and rebuilt last from the new one.
    XTRY
    FreeDamageCaches();
    if (m_Mesh) {
        m_iMemory -= m_Mesh->m_iMemoryEstimate;
        delete m_Mesh;
    }
    m_Mesh = mesh;
    if (m_Mesh) m_iMemory += m_Mesh->m_iMemoryEstimate;
    if (m_iAnimations > 0) MakeWorkMesh();
    ResetDamageCaches();
    XCATCH("CModel::SetMesh")
}

// Makes a vertex animation from finished poses by storing differences for the vertices that move.
// The targets need the same vertex count as the static mesh and its vertex order, because vertices
// are matched by number alone. They are only read here and stay with the caller.
bool CModel::AddAnimation(Mesh** targets, int targetCount, int type, const char* name) {
    XTRY
    if (!m_Mesh) return false;
    if (m_iAnimations >= kModelMaxAnimations) {
        g_Log.Error("CModel::AddAnimation Превышено количество действий");
        return false;
    }
    // One target per channel: ch0 = T1 - T0, and each further channel the step to the next
    // target (the stepped types reach target k at the end of step k).
    const int channels = GetAnimationChannels(type);
    if (channels == 0 || targetCount < channels) return false;
    // GetVertices hands over a new array, so the early return and the normal path both free this
    // one and those collected in t.
    SMeshVertex* base = m_Mesh->GetVertices();
    std::vector<SMeshVertex*> t;
    for (int k = 0; k < channels; ++k) {
        if (!targets[k] || targets[k]->m_iVertexCount != m_Mesh->m_iVertexCount) {
            for (SMeshVertex* v : t) delete[] v;
            delete[] base;
            return false;
        }
        t.push_back(targets[k]->GetVertices());
    }
    SModelAnimation& a = m_Animations[m_iAnimations];
    a = SModelAnimation();
    a.iType = type;
    std::snprintf(a.szName, sizeof(a.szName), "%s", name ? name : "");
    for (char& c : a.szName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int n = m_Mesh->m_iVertexCount;
    for (int k = 0; k < channels; ++k) {
        // Each channel starts from the pose before it: a coordinate of 0 in the static mesh, 1 in
        // the first target and 3 in the second gives keys of 1 and then 2.
        const SMeshVertex* from = k == 0 ? base : t[k - 1];
        std::vector<int> moved;
        for (int v = 0; v < n; ++v) {
            bool differs = false;
            for (int j = 0; j < 3; ++j)
                differs = differs || t[k][v].position[j] != from[v].position[j] || t[k][v].normal[j] != from[v].normal[j];
            // Vertices that equal the previous pose in position and normal get no key, which keeps
            // the channel as short as the motion allows.
            if (differs) moved.push_back(v);
        }
        SModelChannel& ch = a.Channels[k];
        ch.iCount = static_cast<int>(moved.size());
        ch.pIndices = new WORD[std::max<size_t>(1, moved.size())];
        ch.pKeys = new float[std::max<size_t>(1, moved.size() * 6)];
        for (size_t j = 0; j < moved.size(); ++j) {
            const int v = moved[j];
            ch.pIndices[j] = static_cast<WORD>(v);
            for (int q = 0; q < 3; ++q) {
                ch.pKeys[j * 6 + q] = t[k][v].position[q] - from[v].position[q];
                ch.pKeys[j * 6 + 3 + q] = t[k][v].normal[q] - from[v].normal[q];
            }
        }
    }
    for (SMeshVertex* v : t) delete[] v;
    delete[] base;
    // Counted only now that its channels are complete, so the return for a mismatched target
    // leaves the number of animations as it was.
    ++m_iAnimations;
    m_bAnimated = true;
    // Brings the undamaged indices back to the static mesh before MakeWorkMesh copies them; the
    // caches are then set up again from that mesh.
    FreeDamageCaches();
    MakeWorkMesh();
    ResetDamageCaches();
    return true;
    XCATCH("CModel::AddAnimation")
}

// On success the model owns the mesh. On false nothing was taken over and it remains the caller's.
// The triangle list is copied in either case where the part is accepted.
bool CModel::AddPart(const SModelPart& record, const WORD* triangles, Mesh* mesh) {
    if (m_iParts >= kModelMaxParts || !mesh) {
        g_Log.Error("CModel::AddPart more than %d damage parts", kModelMaxParts);
        return false;
    }
    SModelPart& p = m_Parts[m_iParts++];
    p = record;
    // Replaces the pointer just copied from the record, so that FreePart deletes the model's own
    // list and not the caller's.
    p.pTriangles = new WORD[std::max(1, record.iCount)];
    if (record.iCount > 0) std::memcpy(p.pTriangles, triangles, 2u * record.iCount);
    p.pMesh = mesh;
    return true;
}

// ============================================================================ animation

float CModel::GetAutoWeight() {
    // A weight swinging between 0 and 1, one period up and one period down. A period of 0 would
    // divide by zero and gives a still model instead.
    if (m_fAutoPeriod == 0.0f) return 0.0f;
    const double x = GetModelClock() / m_fAutoPeriod;
    if (!(std::fabs(x) < 1e15)) return 0.0f;  // a damaged period
    // Clearing the lowest bit rounds down to an even number of periods, leaving f between 0 and 2.
    // With a period of 2, clock 5 gives x = 2.5, f = 0.5 and weight 0.5 on the way up; clock 7
    // gives x = 3.5, f = 1.5 and again 0.5 on the way down.
    const double n = static_cast<double>(static_cast<std::int64_t>(x) & ~std::int64_t(1));
    const double f = x - n;
    return static_cast<float>(f <= 1.0 ? f : 2.0 - f);
}

void CModel::CheckSharedWork() {
    // Shared mode feeds the manager's model buffers, whose vertex format is fixed; without
    // them the model animates into a mesh of its own.
    if (!m_bSharedWork || !m_Mesh) return;
    // Without a manager the group is -1, and the test below then ends before it would use the null
    // pointer.
    const int group = g_pModelManager ? g_pModelManager->GetModelsGroup() : -1;
    if (group < 0 || g_pModelManager->GetSlot(group).mesh.m_dwFVF != m_Mesh->m_dwFVF) m_bSharedWork = false;
}

// Keeps a copy of the static vertices as the rest pose and makes the place animated vertices are
// written to: a block for the shared buffers, or a heap array and a mesh of the model's own. It
// has to run again whenever the static vertices, indices or vertex format change.
void CModel::MakeWorkMesh() {
    XTRY
    if (!m_Mesh) return;
    CheckSharedWork();
    const int n = m_Mesh->m_iVertexCount;
    const int stride = m_Mesh->m_iStride;
    const size_t bytes = static_cast<size_t>(n) * stride;
    delete[] m_pBaseVertices;
    // At least one byte and zero filled, so an empty mesh still gives a valid pointer, and a
    // failed lock leaves zeros instead of random data.
    m_pBaseVertices = new BYTE[std::max<size_t>(1, bytes)]();
    m_Mesh->Lock(true, false);
    if (m_Mesh->m_pVertexData) std::memcpy(m_pBaseVertices, m_Mesh->m_pVertexData, bytes);
    m_Mesh->Unlock(true, false);
    std::vector<WORD> indices = CopyIndices(m_Mesh);
    if (m_bSharedWork) {
        delete m_WorkBuffer;
        m_WorkBuffer = new SMeshBuffer();
        m_WorkBuffer->Allocate(m_Mesh->m_iIndexCount, n, m_Mesh->m_dwFVF);
        std::memcpy(m_WorkBuffer->pVertexData, m_pBaseVertices, bytes);
        if (!indices.empty()) std::memcpy(m_WorkBuffer->pIndexData, indices.data(), indices.size() * 2);
    } else {
        delete[] m_pWorkVertices;
        m_pWorkVertices = new BYTE[std::max<size_t>(1, bytes)]();
        std::memcpy(m_pWorkVertices, m_pBaseVertices, bytes);
        if (m_WorkMesh) {
            m_iMemory -= m_WorkMesh->m_iMemoryEstimate;
            delete m_WorkMesh;
        }
        // A static mesh in heap arrays (kind 5) gets a work mesh of the same kind, even when a
        // device exists.
        m_WorkMesh = new Mesh(n, m_Mesh->m_iBufferKind == 5 ? 5 : DeviceKind(2), m_Mesh->m_dwFVF, m_Mesh->m_iPrimitiveKind,
                              m_Mesh->m_iIndexCount);
        m_iMemory += m_WorkMesh->m_iMemoryEstimate;
        m_WorkMesh->Lock(true, true);
        if (m_WorkMesh->m_pVertexData) std::memcpy(m_WorkMesh->m_pVertexData, m_pBaseVertices, bytes);
        if (m_WorkMesh->m_pIndexData && !indices.empty())
            std::memcpy(m_WorkMesh->m_pIndexData, indices.data(), indices.size() * 2);
        m_WorkMesh->Unlock(true, true);
    }
    // The last result may be the work mesh just deleted, or hold old vertices; null makes
    // GetCurrentMesh build a new one.
    m_pLastAnimated = nullptr;
    XCATCH("CModel::MakeWorkMesh")
}

// Turns a weight into a factor for each channel, pc for positions and nc for normals, then adds
// the scaled keys to the vertices. It only adds, so the caller has to put the rest pose there
// first; this is also what lets several animations act on the same vertices.
void CModel::ApplyAnimation(const SModelAnimation& a, float weight, BYTE* vertices, int stride, int normalOffset) {
    const int t = a.iType;
    float g = weight;
    // These types answer to negative weights. Turning the sign lets them share a case with their
    // positive partner: type 5 at -0.5 moves like type 3 at 0.5.
    if (t == 4 || t == 5 || t == 7 || t == 11 || t == 13 || t == 14 || t == 15) g = -weight;
    float pc[4] = {}, nc[4] = {};
    int list = 0;
    bool act = true;
    switch (t) {
    // The one type with separate keys for both directions: positive weights use channels 0 and 1,
    // negative ones 2 and 3 with the vertex numbers of channel 2. At -0.5 the factors are 0.5 for
    // channel 2 and 0.25 for channel 3.
    case 1:
        if (g > 0) { pc[0] = std::fabs(g); pc[1] = g * g; }
        else if (g < 0) { pc[2] = std::fabs(g); pc[3] = g * g; list = 2; }
        else act = false;
        break;
    case 2: case 4: if (g > 0) { pc[0] = g; pc[1] = g * g; } else act = false; break;
    case 3: case 5: if (g > 0) pc[0] = g; else act = false; break;
    // Stepped types bring their channels in one after another, and the factors add up to g: 0.75
    // gives 0.5 and 0.25. Types 8 and 14 do the same in thirds, 9 and 15 in quarters. Weights
    // above 1 are not cut off and go on raising the last factor.
    case 6: case 7:
        if (g <= 0) act = false;
        else if (g <= 0.5f) pc[0] = g;
        else { pc[0] = 0.5f; pc[1] = g - 0.5f; }
        break;
    case 8: case 14:
        if (g <= 0) act = false;
        else if (g <= 1.0f / 3) pc[0] = g;
        else if (g <= 2.0f / 3) { pc[0] = 1.0f / 3; pc[1] = g - 1.0f / 3; }
        else { pc[0] = pc[1] = 1.0f / 3; pc[2] = g - 2.0f / 3; }
        break;
    case 9: case 15:
        if (g <= 0) act = false;
        else if (g <= 0.25f) pc[0] = g;
        else if (g <= 0.5f) { pc[0] = 0.25f; pc[1] = g - 0.25f; }
        else if (g <= 0.75f) { pc[0] = pc[1] = 0.25f; pc[2] = g - 0.5f; }
        else { pc[0] = pc[1] = pc[2] = 0.25f; pc[3] = g - 0.75f; }
        break;
    case 12: case 13: if (g > 0) { pc[0] = g; pc[1] = g * g; pc[2] = g * g * g; } else act = false; break;
    // Motion along an arc: the cosine and sine factors carry a vertex round a curve instead of a
    // straight line, at g = 0.5 with both at 1 and at g = 1 with about 2 and 0. Normals follow
    // their own polynomial, 0.5 and 0.25 at g = 0.5, and 0.5 and 0.75 at g = -0.5.
    case 10: case 11:
        if (g == 0) { act = false; break; }
        pc[0] = 1.0f - std::cos(kPi * g);
        pc[1] = std::sin(kPi * g);
        if (g > 0) { nc[0] = g; nc[1] = g * g; }
        else { nc[0] = -g; nc[1] = -2 * g - g * g; }
        break;
    default: act = false;
    }
    if (!act) return;
    // Apart from the two arc types, normals use the same factors as positions.
    if (t != 10 && t != 11) std::memcpy(nc, pc, sizeof(nc));
    const SModelChannel& base = a.Channels[list];
    if (!base.pIndices) return;
    const int vertexCount = m_Mesh->m_iVertexCount;
    for (int j = 0; j < base.iCount; ++j) {
        const int v = base.pIndices[j];
        if (v >= vertexCount) continue;  // a damaged list never writes outside the vertices
        float* p = reinterpret_cast<float*>(vertices + static_cast<size_t>(v) * stride);
        float* nrm = reinterpret_cast<float*>(vertices + static_cast<size_t>(v) * stride + normalOffset);
        // In a format without normals the bytes at normalOffset are other vertex data, so only the
        // position is moved.
        const bool hasNormal = (m_Mesh->m_dwFVF & D3DFVF_NORMAL) != 0;
        for (int k = 0; k < 4; ++k) {
            if (pc[k] == 0 && nc[k] == 0) continue;
            const SModelChannel& ch = a.Channels[k];
            // Channels can have fewer keys than the list that is walked; this check keeps the read
            // inside each one.
            if (!ch.pKeys || j >= ch.iCount) continue;
            const float* key = ch.pKeys + static_cast<size_t>(j) * 6;
            for (int q = 0; q < 3; ++q) p[q] += pc[k] * key[q];
            if (hasNormal)
                for (int q = 0; q < 3; ++q) nrm[q] += nc[k] * key[3 + q];
        }
    }
}

// Rebuilds the vertices for a set of weights and hands them to the render side. The weights are
// remembered so that GetCurrentMesh can tell when they have moved on. If no animation contributes,
// the result is the static mesh itself.
Mesh* CModel::GetAnimatedMesh(const float* weights, bool changed) {
    XTRY
    (void)changed;
    if (!m_Mesh) return nullptr;
    std::memcpy(m_fLastWeights, weights, sizeof(m_fLastWeights));
    // Creates the buffers on first use. This call may turn shared mode off, so the destination is
    // chosen only afterwards.
    if (!m_pBaseVertices || (m_bSharedWork ? !m_WorkBuffer : !m_pWorkVertices)) MakeWorkMesh();
    const int stride = m_Mesh->m_iStride;
    const size_t bytes = static_cast<size_t>(m_Mesh->m_iVertexCount) * stride;
    BYTE* dest = m_bSharedWork ? m_WorkBuffer->pVertexData : m_pWorkVertices;
    // Each build starts from the rest pose, so motion never piles up from one frame to the next.
    std::memcpy(dest, m_pBaseVertices, bytes);
    int normalOffset = NormalOffset(m_Mesh->m_dwFVF);
    if (normalOffset < 0) {
        g_Log.Error("Error in mesh format");
        normalOffset = 12;
    }
    // Keeps the 12 bytes of the normal inside one vertex: with a stride of 20 an offset of 12
    // would end at 24, so it is pulled back to 8.
    if (normalOffset + 12 > stride) normalOffset = std::max(0, stride - 12);
    bool applied = false;
    for (int i = 0; i < m_iAnimations; ++i) {
        if (weights[i] == 0.0f || GetAnimationChannels(m_Animations[i].iType) == 0) continue;
        ApplyAnimation(m_Animations[i], weights[i], dest, stride, normalOffset);
        applied = true;
    }
    if (!applied) {
        m_pLastAnimated = nullptr;
        return m_Mesh;
    }
    if (m_bSharedWork) {
        m_pLastAnimated = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetModelsGroup(), *m_WorkBuffer);
    } else {
        m_WorkMesh->Lock(true, false);
        // When the mesh already works directly on the array there is nothing to copy, and memcpy
        // must not be given overlapping memory.
        if (m_WorkMesh->m_pVertexData && m_WorkMesh->m_pVertexData != m_pWorkVertices)
            std::memcpy(m_WorkMesh->m_pVertexData, m_pWorkVertices, bytes);
        m_WorkMesh->Unlock(true, false);
        m_pLastAnimated = m_WorkMesh;
    }
    return m_pLastAnimated;
    XCATCH("CModel::GetAnimatedMesh")
}

// Returns the mesh to draw for four weights, and rebuilds it only when needed. With automatic
// animation the computed weight is written into the caller's array, or into a local one when null
// is passed. Without animations, or with neither weights nor automatic animation, it is the static
// mesh.
Mesh* CModel::GetCurrentMesh(float* weights) {
    XTRY
    float local[4] = {};
    if (m_bAutoAnimation && m_iAnimations > 0) {
        if (!weights) weights = local;
        if (m_iAutoAnimation >= 0 && m_iAutoAnimation < 4) weights[m_iAutoAnimation] = GetAutoWeight();
    } else if (!weights || m_iAnimations == 0) {
        return m_Mesh;
    }
    bool changed = false, active = false;
    for (int i = 0; i < 4; ++i) {
        // The comparison is with the weights of the last build, not of the last call, so slow
        // drift adds up: after a build at 0.5, 0.5006 reuses the mesh and 0.5012 rebuilds it.
        // Weights up to 0.005 count as no motion.
        changed = changed || std::fabs(weights[i] - m_fLastWeights[i]) > 0.001f;
        active = active || std::fabs(weights[i]) > 0.005f;
    }
    if (!active) return m_Mesh;
    if (changed || !m_pLastAnimated) return GetAnimatedMesh(weights, changed);
    // The vertices are still valid, but the render buffer is shared and may hold another model by
    // now, so the block is handed over again.
    if (m_bSharedWork && m_WorkBuffer)
        m_pLastAnimated = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetModelsGroup(), *m_WorkBuffer);
    return m_pLastAnimated;
    XCATCH("CModel::GetCurrentMesh")
}

// ============================================================================ drawing

void CModel::Render(Mesh* mesh, CTexture* t1, CTexture* t2, CTexture* t3, CTexture* t4) {
    // Sets material, texture frame, vertex blending, texture scale and spin, draws through the
    // shader manager, then switches blending off and puts the world matrix back. Without a device
    // the device states are skipped.
    XTRY
    if (!mesh) return;
    const double t = GetModelClock();
    IDirect3DDevice8* device = graph.m_lpDevice;
    if (m_iMaterialSet != -1) {
        // The factors scale a copy; applied to m_Material they would multiply again with every
        // draw.
        D3DMATERIAL8 m = m_Material;
        if (m_bColorFactors) {
            m.Ambient.r *= m_fAmbientFactor[0];
            m.Ambient.g *= m_fAmbientFactor[1];
            m.Ambient.b *= m_fAmbientFactor[2];
            m.Ambient.a *= m_fAmbientFactor[3];
            m.Diffuse.r *= m_fDiffuseFactor[0];
            m.Diffuse.g *= m_fDiffuseFactor[1];
            m.Diffuse.b *= m_fDiffuseFactor[2];
            m.Specular.r *= m_fSpecularFactor[0];
            m.Specular.g *= m_fSpecularFactor[1];
            m.Specular.b *= m_fSpecularFactor[2];
        }
        if (g_pTexShaderManager && g_pTexShaderManager->GetSpecularX4(m_iShader)) {
            m.Specular.r *= 0.25f;
            m.Specular.g *= 0.25f;
            m.Specular.b *= 0.25f;
        }
        graph.SetMaterial(&m);
    }
    // Below 256 one number serves as both rows and columns, so 4 means a 4 x 4 sheet. From 256 on,
    // the low byte holds the columns and the rest the rows: 516 is 0x204, 4 columns and 2 rows.
    if (m_iFrames < 256) {
        mesh->m_iFrameSheet = mesh->m_iFrameRows = mesh->m_iFrameColumns = m_iFrames;
    } else {
        mesh->m_iFrameSheet = m_iFrames;
        mesh->m_iFrameColumns = m_iFrames & 0xFF;
        mesh->m_iFrameRows = m_iFrames >> 8;
    }
    if (m_iForcedFrame != -1) {
        // A frame counted on past the sheet starts it again.
        const std::int64_t cells = std::max<std::int64_t>(1, std::int64_t(mesh->m_iFrameColumns) * mesh->m_iFrameRows);
        mesh->m_iFrame = m_iForcedFrame >= 0 ? static_cast<int>(m_iForcedFrame % cells) : 0;
        // A forced frame holds for a single draw; the next one goes back to the clock unless it is
        // set again.
        m_iForcedFrame = -1;
    } else if (m_iFrames > 0 && m_fFrameTime > 0) {
        const double cells = std::max<std::int64_t>(1, std::int64_t(mesh->m_iFrameColumns) * mesh->m_iFrameRows);
        // With a frame time of 0.1 and 8 cells, clock 1.25 gives step 12 and so cell 4. The
        // remainder is taken in floating point, so a long running clock cannot overflow an int.
        const double f = std::fmod(std::floor(t / m_fFrameTime), cells);
        mesh->m_iFrame = std::isfinite(f) && f >= 0 ? static_cast<int>(f) : 0;
    }
    if (device) {
        if (m_iBlend == 1) device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
        else if (m_iBlend == 2) device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_2WEIGHTS);
        else if (m_iBlend != 0) g_Log.Error("CModel::Render m_iBlend value error");
        if (m_iTexParam == 1) {
            D3DXMATRIX s;
            std::memset(&s, 0, sizeof(s));
            s.m[0][0] = s.m[1][1] = s.m[2][2] = m_fTexParam;
            s.m[3][3] = 1.0f;
            device->SetTransform(D3DTS_TEXTURE1, &s);
        } else if (m_iTexParam != 0) {
            g_Log.Error("CModel::Render unknown type of additional paramater");
        }
    }
    // The spin turns the world the device draws with now: the remembered matrix may be one a
    // caller set without remembering, or a caller's local that is gone.
    D3DXMATRIX world;
    const bool spin = m_iRotation != 0 && device && SUCCEEDED(device->GetTransform(D3DTS_WORLD, &world));
    if (spin) {
        // The speed counts full turns per unit of the clock: 0.5 is half a turn after one unit.
        const float a = static_cast<float>(2.0 * kPi * m_fRotationSpeed * t);
        D3DXMATRIX r;
        D3DXMatrixIdentity(&r);
        const float c = std::cos(a), s = std::sin(a);
        // 1 turns in the x-z plane about y, 2 in the x-y plane about z, 3 in the y-z plane about
        // x. Another value leaves the identity and so no visible turn.
        if (m_iRotation == 1) { r.m[0][0] = c; r.m[0][2] = -s; r.m[2][0] = s; r.m[2][2] = c; }
        else if (m_iRotation == 2) { r.m[0][0] = c; r.m[0][1] = -s; r.m[1][0] = s; r.m[1][1] = c; }
        else if (m_iRotation == 3) { r.m[1][1] = c; r.m[1][2] = -s; r.m[2][1] = s; r.m[2][2] = c; }
        D3DXMATRIX to, back, out;
        // Direct3D multiplies row vectors from the left, so the first factor acts first: the
        // centre moves to the origin, the model turns, it moves back, and only then the world
        // matrix places it.
        D3DXMatrixTranslation(&to, -m_vRotationCenter.x, -m_vRotationCenter.y, -m_vRotationCenter.z);
        D3DXMatrixTranslation(&back, m_vRotationCenter.x, m_vRotationCenter.y, m_vRotationCenter.z);
        D3DXMatrixMultiply(&out, &to, &r);
        D3DXMatrixMultiply(&out, &out, &back);
        D3DXMatrixMultiply(&out, &out, &world);
        device->SetTransform(D3DTS_WORLD, &out);
    }
    if (g_pTexShaderManager) g_pTexShaderManager->RenderMesh(SShaderMesh{m_iShader, mesh, {t1, t2, t3, t4, nullptr}});
    if (device && m_iBlend != 0) device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if (spin) device->SetTransform(D3DTS_WORLD, &world);
    XCATCH("CModel::Render")
}

// Bit i of the mask stands for damage part i. The bits used to choose an index list are first
// limited to the parts that exist: with 3 parts the limit is 7, so 0x1F becomes 7. Bits without a
// part would otherwise create cache entries with identical lists.
void CModel::RenderParts(float* weights, DWORD damageMask, CTexture* t1, CTexture* t2, CTexture* t3, CTexture* t4) {
    XTRY
    const DWORD cut = damageMask & ((1u << m_iParts) - 1u);
    Mesh* mesh = nullptr;
    if (m_bSharedWork && m_iAnimations > 0 && weights && m_WorkBuffer) {
        // The block only borrows the cached list while GetCurrentMesh passes it on. Its own list
        // is put back afterwards, because the block frees the list it holds when it is deleted.
        WORD* own = m_WorkBuffer->pIndexData;
        const int ownCount = m_WorkBuffer->iIndexCount;
        SetDamageData(m_WorkBuffer, cut);
        m_pLastAnimated = nullptr;  // the damaged list has to reach the render buffer
        mesh = GetCurrentMesh(weights);
        m_WorkBuffer->pIndexData = own;
        m_WorkBuffer->iIndexCount = ownCount;
    } else {
        mesh = GetCurrentMesh(weights);
        if (mesh == m_Mesh) {
            SetDamageData(m_Mesh, cut);
            // The mesh pointer is the same as before while its index list may have changed, so the
            // remembered last mesh must not let the next draw skip setting it up.
            Mesh::ClearLastMesh();
        }
    }
    if (!mesh) return;
    Render(mesh, t1, t2, t3, t4);
    // The separate mesh of each damaged part is drawn as well, with the same textures and
    // material.
    if (damageMask != 0)
        for (int i = 0; i < m_iParts; ++i)
            if ((damageMask >> i) & 1u) Render(m_Parts[i].pMesh, t1, t2, t3, t4);
    XCATCH("CModel::RenderParts")
}

void CModel::RenderShared(float* weights, CTexture* t1, CTexture* t2, CTexture* t3, CTexture* t4) {
    XTRY
    if (weights && m_bAutoAnimation && m_iAutoAnimation >= 0 && m_iAutoAnimation < 4)
        weights[m_iAutoAnimation] = GetAutoWeight();
    Render(GetCurrentMesh(weights), t1, t2, t3, t4);
    XCATCH("CModel::RenderShared")
}

// ============================================================================ blending, sorting, transforms

void CModel::SetBlending(int blendType, int profile) {
    // Changing the number of blend weights changes the vertex size, so a new mesh is made from
    // copied vertices and indices, and SetMesh lets it replace the old one. Blend types outside 0
    // to 2 are ignored.
    XTRY
    if (!m_Mesh || blendType < 0 || blendType > 2) return;
    const DWORD kinds[3] = {D3DFVF_XYZ, D3DFVF_XYZB1, D3DFVF_XYZB2};
    SMeshVertex* v = m_Mesh->GetVertices();
    const float r = m_Mesh->GetBoundingRadius();
    std::vector<WORD> indices = CopyIndices(m_Mesh);
    const DWORD fvf = (m_Mesh->m_dwFVF & ~DWORD(D3DFVF_POSITION_MASK)) | kinds[blendType];
    auto* mesh = new Mesh(m_Mesh->m_iVertexCount, m_Mesh->m_iBufferKind == 5 ? 5 : DeviceKind(1), fvf,
                          Mesh::kTriangleList, static_cast<int>(indices.size()));
    // The first blend weight falls from 1 at z = 0 to 0 at the bounding radius. Profile 1 uses the
    // square: radius 2 and z = 1 give 0.75. Profile 2 uses the power 1.5: radius 4 and z = 1 give
    // 1 - 1/8 = 0.875. The test on r avoids dividing by zero.
    for (int i = 0; i < m_Mesh->m_iVertexCount && r > 0; ++i) {
        const float z = v[i].position[2];
        if (profile == 1) v[i].position[3] = 1.0f - z * z / (r * r);
        else if (profile == 2) v[i].position[3] = 1.0f - std::fabs(z * std::sqrt(std::fabs(z))) / (std::sqrt(r) * r);
    }
    mesh->SetVertices(v);
    WriteIndices(mesh, indices.data(), static_cast<int>(indices.size()));
    delete[] v;
    SetMesh(mesh);
    m_iBlend = blendType;
    m_iBlendProfile = profile;
    MakeWorkMesh();
    XCATCH("CModel::SetBlending")
}

void CModel::PrepareSorting(int mode) {
    // Sorts the triangles by their centres along six axis directions and keeps all six index
    // lists, so choosing a draw order later is only a copy. Mode 2 turns the order round; mode 0
    // just drops the lists.
    XTRY
    m_iSort = mode;
    delete[] m_pSortedIndices;
    m_pSortedIndices = nullptr;
    m_iCurrentSort = -1;
    if (mode == 0 || !m_Mesh) return;
    std::vector<WORD> idx = CopyIndices(m_Mesh);
    const int tris = static_cast<int>(idx.size() / 3);
    SMeshVertex* v = m_Mesh->GetVertices();
    std::vector<D3DXVECTOR3> centroid(tris);
    for (int t = 0; t < tris; ++t) {
        D3DXVECTOR3 c(0, 0, 0);
        for (int k = 0; k < 3; ++k) {
            // An index past the last vertex is read as the last vertex for the centre only; the
            // index itself goes into the sorted lists unchanged.
            const int i = std::min<int>(idx[3 * t + k], std::max(0, m_Mesh->m_iVertexCount - 1));
            c += D3DXVECTOR3(v[i].position[0], v[i].position[1], v[i].position[2]);
        }
        centroid[t] = c / 3.0f;
    }
    delete[] v;
    // The order of these directions is the set number, and SortByView lists its components in the
    // same order; the two must change together. Centres at x = 1 and x = 3 come out as 1, 3 in set
    // 0 under mode 1, and as 3, 1 in set 2.
    const D3DXVECTOR3 dirs[6] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const float s = mode == 2 ? -1.0f : 1.0f;
    const size_t n = idx.size();
    m_pSortedIndices = new WORD[std::max<size_t>(1, 6 * n)];
    for (int d = 0; d < 6; ++d) {
        std::vector<int> order(tris);
        for (int t = 0; t < tris; ++t) order[t] = t;
        // Equal keys keep their order, as the bubble passes of the original tool did.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return s * D3DXVec3Dot(&centroid[a], &dirs[d]) < s * D3DXVec3Dot(&centroid[b], &dirs[d]);
        });
        for (int t = 0; t < tris; ++t)
            for (int k = 0; k < 3; ++k) m_pSortedIndices[d * n + 3 * t + k] = idx[3 * order[t] + k];
    }
    XCATCH("CModel::PrepareSorting")
}

// Copies one of the six prepared lists over the current indices. It does nothing without sorting,
// for a set outside 0 to 5, or when that set is already the current one. With bufferOnly just the
// shared block is changed.
void CModel::SetSorting(int set, bool bufferOnly) {
    XTRY
    if (m_iSort == 0 || set == m_iCurrentSort || set < 0 || set > 5 || !m_pSortedIndices || !m_Mesh) return;
    m_iCurrentSort = set;
    const int n = m_Mesh->m_iIndexCount;
    const WORD* list = m_pSortedIndices + static_cast<size_t>(set) * n;
    if (m_bSharedWork && m_WorkBuffer && m_WorkBuffer->pIndexData)
        std::memcpy(m_WorkBuffer->pIndexData, list, std::min(n, m_WorkBuffer->iIndexCount) * 2u);
    if (!bufferOnly) {
        WriteIndices(m_Mesh, list, n);
        WriteIndices(m_WorkMesh, list, n);
    }
    XCATCH("CModel::SetSorting")
}

void CModel::SortByView(const D3DXVECTOR3& v, bool bufferOnly) {
    // The largest component tells which axis direction is closest to v: (0.2, -0.9, 0.3) has 0.9
    // in fourth place and picks set 3. On a tie the lower set number wins.
    const float c[6] = {v.x, v.y, -v.x, -v.y, v.z, -v.z};
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (c[i] > c[best]) best = i;
    SetSorting(best, bufferOnly);
}

void CModel::FlipFaces() {
    XTRY
    std::vector<WORD> idx = CopyIndices(m_Mesh);
    // Swapping two corners reverses the winding, so (0, 1, 2) becomes (1, 0, 2) and faces the
    // other way. Left over indices that make no full triangle are not touched.
    for (size_t t = 0; t + 2 < idx.size(); t += 3) std::swap(idx[t], idx[t + 1]);
    WriteIndices(m_Mesh, idx.data(), static_cast<int>(idx.size()));
    XCATCH("CModel::FlipFaces")
}

void CModel::Transform(const D3DXMATRIX& m) {
    XTRY
    if (!m_Mesh) return;
    m_Mesh->Transform(m);
    for (int i = 0; i < m_iAnimations; ++i)
        for (SModelChannel& ch : m_Animations[i].Channels)
            for (int j = 0; ch.pKeys && j < ch.iCount; ++j)
                for (int half = 0; half < 2; ++half) {
                    // Each key holds two difference vectors, first position and then normal.
                    // Differences have no place in space, so only the 3 x 3 part of the matrix
                    // applies to them; adding the translation would shift animated vertices a
                    // second time.
                    float* k = ch.pKeys + j * 6 + half * 3;
                    const float x = k[0], y = k[1], z = k[2];
                    for (int c = 0; c < 3; ++c) k[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c];
                }
    for (int i = 0; i < m_iParts; ++i)
        if (m_Parts[i].pMesh) m_Parts[i].pMesh->Transform(m);
    // The rest pose is a copy taken before the transform and has to be taken again.
    MakeWorkMesh();
    XCATCH("CModel::Transform")
}

// ============================================================================ damage

void CModel::ResetDamageCaches() {
    // Entry 0 records the mesh's present list as the undamaged one, so no damage list may be
    // applied at this point. Old entries are overwritten without being freed, which is why
    // FreeDamageCaches runs before this.
    if (!m_Mesh) return;
    m_BufferCache[0] = SDamageEntry();
    m_BufferCache[0].pBuffer = m_Mesh->m_lpIB;
    m_BufferCache[0].pList = m_Mesh->m_pIndexData;
    m_BufferCache[0].iCount = m_Mesh->m_iIndexCount;
    m_iBufferCacheCount = 1;
    m_iBufferCurrent = 0;
    // The animated block in shared mode has a cache of its own, whose entry 0 is a copy and so
    // independent of the list the block itself owns.
    if (m_bSharedWork && m_iAnimations > 0) {
        std::vector<WORD> idx = CopyIndices(m_Mesh);
        m_ListCache[0] = SDamageEntry();
        m_ListCache[0].pList = new WORD[std::max<size_t>(1, idx.size())];
        if (!idx.empty()) std::memcpy(m_ListCache[0].pList, idx.data(), idx.size() * 2);
        m_ListCache[0].iCount = static_cast<int>(idx.size());
        m_iListCacheCount = 1;
        m_iListCurrent = 0;
    }
}

// Copies the triangles that belong to no damaged part into a new list, which the caller owns.
// False means the mesh has too many indices, and no list was made.
bool CModel::BuildDamageList(DWORD mask, const WORD* whole, int wholeCount, WORD*& out, int& outCount) {
    ++m_iDamageBuilds;
    if (wholeCount >= kModelDamageIndexLimit) {
        g_Log.Error("m_Mesh->m_iNI<21000");
        return false;
    }
    const int n = wholeCount / 3;
    // Marking triangles first counts one shared by two parts only once. With 4 triangles, part 0
    // listing 1 and part 1 listing 1 and 3, mask 3 marks two of them, and triangles 0 and 2 remain
    // as 6 indices.
    std::vector<char> flagged(static_cast<size_t>(std::max(1, n)), 0);
    for (int i = 0; i < m_iParts; ++i)
        if ((mask >> i) & 1u)
            for (int j = 0; j < m_Parts[i].iCount; ++j)
                if (m_Parts[i].pTriangles[j] < n) flagged[m_Parts[i].pTriangles[j]] = 1;
    int kept = 0;
    for (int t = 0; t < n; ++t) kept += flagged[t] ? 0 : 1;
    out = new WORD[std::max(1, kept * 3)];
    int k = 0;
    for (int t = 0; t < n; ++t)
        if (!flagged[t])
            for (int c = 0; c < 3; ++c) out[k++] = whole[3 * t + c];
    outCount = kept * 3;
    return true;
}

// Finds the index list for a damage mask or builds it. lists selects heap lists for the shared
// block; otherwise a device buffer is made when entry 0 has one. An empty cache gives null, mask 0
// gives entry 0. The result points into the cache and holds until its slot is reused.
CModel::SDamageEntry* CModel::SelectDamageEntry(SDamageEntry* cache, int& count, int& current, DWORD mask, bool lists) {
    const float t = static_cast<float>(GetModelClock());
    if (count == 0) return nullptr;
    if (mask == 0) {
        current = 0;
        return &cache[0];
    }
    // The usual case from frame to frame, the same mask as last time. Renewing the time keeps the
    // entry from being recycled while it is in use.
    if (current > 0 && current < count && cache[current].dwMask == mask) {
        cache[current].fTime = t;
        return &cache[current];
    }
    int oldest = -1;
    float oldestTime = 99999997952.0f;
    for (int i = 1; i < count; ++i) {
        if (cache[i].dwMask == mask) {
            cache[i].fTime = t;
            current = i;
            return &cache[i];
        }
        if (cache[i].fTime < oldestTime) {
            oldestTime = cache[i].fTime;
            oldest = i;
        }
    }
    // The undamaged list: entry 0's, copied from the buffer for device meshes.
    std::vector<WORD> whole;
    if (lists || !cache[0].pBuffer) {
        whole.assign(cache[0].pList, cache[0].pList + cache[0].iCount);
    } else {
        BYTE* data = nullptr;
        if (SUCCEEDED(cache[0].pBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)) && data) {
            const WORD* w = reinterpret_cast<const WORD*>(data);
            whole.assign(w, w + cache[0].iCount);
            cache[0].pBuffer->Unlock();
        }
    }
    WORD* list = nullptr;
    int listCount = 0;
    // If the mesh is too large for a damage list, the undamaged list is used, so the model is
    // still drawn whole.
    if (!BuildDamageList(mask, whole.data(), static_cast<int>(whole.size()), list, listCount)) return &cache[0];
    int slot;
    // The table grows while its entries are in use; an entry idle for more than 10 s, or
    // the least recently used one of a full table, is rebuilt in place.
    if (count == 1 || (oldest >= 0 && t - oldestTime <= 10.0f && count < kModelDamageCacheSize)) {
        slot = count++;
    } else {
        // The search for the oldest entry starts at 1, so the undamaged list in entry 0 is never
        // given up.
        slot = oldest >= 0 ? oldest : 1;
        // The mesh may still point at what is freed here, so the caller has to apply the returned
        // entry before the mesh is drawn again.
        if (cache[slot].pBuffer) cache[slot].pBuffer->Release();
        delete[] cache[slot].pList;
    }
    SDamageEntry& e = cache[slot];
    e = SDamageEntry();
    if (!lists && cache[0].pBuffer && graph.m_lpDevice) {
        IDirect3DIndexBuffer8* ib = nullptr;
        const bool soft = !graph.m_bHardwareTnL || (m_Mesh && m_Mesh->m_iBufferKind == 4);
        // Neither of these pools is lost in a device reset, so cached buffers can outlive one.
        const D3DPOOL pool = graph.m_bHAL && m_Mesh && m_Mesh->m_iBufferKind != 4 ? D3DPOOL_MANAGED : D3DPOOL_SYSTEMMEM;
        // If the damaged parts take away all triangles, listCount is 0; the minimum of 2 bytes
        // avoids asking the device for an empty buffer.
        if (FAILED(graph.m_lpDevice->CreateIndexBuffer(std::max(2u, 2u * listCount),
                                                       D3DUSAGE_WRITEONLY | (soft ? D3DUSAGE_SOFTWAREPROCESSING : 0),
                                                       D3DFMT_INDEX16, pool, &ib))) {
            delete[] list;
            throw std::runtime_error("CModel::CreateDamageIndexes");
        }
        BYTE* data = nullptr;
        if (listCount > 0 && SUCCEEDED(ib->Lock(0, 0, &data, 0)) && data) {
            std::memcpy(data, list, 2u * listCount);
            ib->Unlock();
        }
        // The indices now live in the device buffer. An entry owns either a buffer or a heap list,
        // never both.
        delete[] list;
        e.pBuffer = ib;
    } else {
        e.pList = list;
    }
    e.dwMask = mask;
    e.iCount = listCount;
    e.fTime = t;
    current = slot;
    return &e;
}

// Only pointers and the count are exchanged; no reference is added and nothing is freed. Apart
// from entry 0 the cache stays the owner, so the mesh must get entry 0 back before it is deleted.
void CModel::ApplyEntry(Mesh* mesh, const SDamageEntry& entry) {
    if (entry.pBuffer) mesh->m_lpIB = entry.pBuffer;
    else mesh->m_pIndexData = entry.pList;
    mesh->m_iIndexCount = entry.iCount;
}

void CModel::SetDamageData(Mesh* mesh, DWORD mask) {
    XTRY
    if (!mesh || mesh != m_Mesh) return;  // the work mesh keeps its own list
    // The undamaged list is already in place, so an intact model costs nothing here.
    if (mask == 0 && m_iBufferCurrent == 0) return;
    SDamageEntry* e = SelectDamageEntry(m_BufferCache, m_iBufferCacheCount, m_iBufferCurrent, mask, false);
    if (e) ApplyEntry(mesh, *e);
    XCATCH("CModel::SetDamageData")
}

// Points the block at a list the cache owns. The caller has to save the block's own pointer and
// count and restore them, as RenderParts does.
void CModel::SetDamageData(SMeshBuffer* block, DWORD mask) {
    XTRY
    if (!block) return;
    SDamageEntry* e = SelectDamageEntry(m_ListCache, m_iListCacheCount, m_iListCurrent, mask, true);
    if (!e) return;
    block->pIndexData = e->pList;
    block->iIndexCount = e->iCount;
    XCATCH("CModel::SetDamageData")
}

// ============================================================================ markers

namespace {

// Reads the four marker vertices from the mesh as animated by the weights, so a transform built
// from them follows the motion. The order is centre, forward, right, top. One vertex number out of
// range fails the whole call.
bool MarkerPositions(CModel* model, float* weights, const STransData& d, D3DXVECTOR3 p[4]) {
    Mesh* mesh = model ? model->GetCurrentMesh(weights) : nullptr;
    if (!mesh) return false;
    const int ids[4] = {d.iCenter, d.iForward, d.iRight, d.iTop};
    mesh->Lock(true, false);
    bool ok = mesh->m_pVertexData != nullptr;
    for (int i = 0; ok && i < 4; ++i) {
        if (ids[i] < 0 || ids[i] >= mesh->m_iVertexCount) {
            ok = false;
            break;
        }
        const float* v = reinterpret_cast<const float*>(mesh->m_pVertexData + static_cast<size_t>(ids[i]) * mesh->m_iStride);
        p[i] = D3DXVECTOR3(v[0], v[1], v[2]);
    }
    mesh->Unlock(true, false);
    return ok;
}

D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

// The three axes fill the columns of the upper 3 x 3 part, while the position goes into the fourth
// row.
void FillMatrix(D3DXMATRIX& out, const D3DXVECTOR3& c0, const D3DXVECTOR3& c1, const D3DXVECTOR3& c2, const D3DXVECTOR3& t) {
    D3DXMatrixIdentity(&out);
    const D3DXVECTOR3 cols[3] = {c0, c1, c2};
    for (int c = 0; c < 3; ++c) {
        out.m[0][c] = cols[c].x;
        out.m[1][c] = cols[c].y;
        out.m[2][c] = cols[c].z;
    }
    out.m[3][0] = t.x;
    out.m[3][1] = t.y;
    out.m[3][2] = t.z;
}

}  // namespace

// Recognises a marker in the first nine vertices, three triangles that meet in one point. Merging
// equal positions must leave four points: the centre used three times and the ends of three arms.
// The vertex numbers are stored rather than positions, so the marker can be read again in any
// pose.
bool CreateTransData(STransData& out, CModel* model) {
    XTRY
    Mesh* mesh = model ? model->GetCurrentMesh(nullptr) : nullptr;
    if (!mesh) return false;
    if (mesh->m_iVertexCount < 9) {
        g_Log.Error("mesh->m_iNV<9");
        return false;  // nothing beyond the vertices present is read
    }
    struct SGroup {
        D3DXVECTOR3 p;
        int first;
        int count;
    };
    std::vector<SGroup> groups;
    mesh->Lock(true, false);
    if (!mesh->m_pVertexData) return false;
    for (int i = 0; i < 9; ++i) {
        const float* v = reinterpret_cast<const float*>(mesh->m_pVertexData + static_cast<size_t>(i) * mesh->m_iStride);
        const D3DXVECTOR3 p(v[0], v[1], v[2]);
        int best = -1;
        // A squared distance, so points closer than 0.01 count as the same one. The nearest group
        // within that range takes the vertex.
        float bestD = 0.0001f;
        for (size_t g = 0; g < groups.size(); ++g) {
            const D3DXVECTOR3 d = p - groups[g].p;
            const float dd = D3DXVec3Dot(&d, &d);
            if (dd < bestD) {
                bestD = dd;
                best = static_cast<int>(g);
            }
        }
        if (best >= 0) ++groups[best].count;
        else groups.push_back({p, i, 1});
    }
    mesh->Unlock(true, false);
    if (groups.size() != 4) return false;
    int centre = -1;
    // The arm ends of a regular marker occur twice each (3 + 2 + 2 + 2 = 9), which leaves the
    // centre as the point with three vertices.
    for (int g = 0; g < 4; ++g)
        if (groups[g].count == 3) centre = g;
    if (centre < 0) {
        g_Log.Error("v.iCenter!=NOID");
        throw std::runtime_error("CreateTransData");
    }
    const D3DXVECTOR3 c = groups[centre].p;
    // The longest arm is forward. With the centre at the origin and arm ends (0, 3, 0), (1, 0, 0)
    // and (0, 0, 1), the first is forward, the third is top and the second is left over as right.
    int forward = -1;
    float far = -1;
    for (int g = 0; g < 4; ++g) {
        if (g == centre) continue;
        const D3DXVECTOR3 d = groups[g].p - c;
        if (D3DXVec3Dot(&d, &d) > far) {
            far = D3DXVec3Dot(&d, &d);
            forward = g;
        }
    }
    int top = -1;
    // Of the two other arms the one that differs more in z from the centre is top, whether it
    // points up or down. On a tie the later group wins.
    float height = -1;
    for (int g = 0; g < 4; ++g) {
        if (g == centre || g == forward) continue;
        const float h = std::fabs(groups[g].p.z - c.z);
        if (h >= height) {
            height = h;
            top = g;
        }
    }
    int right = -1;
    for (int g = 0; g < 4; ++g)
        if (g != centre && g != forward && g != top) right = g;
    // Marker positions that are no numbers compare false everywhere and leave a role unfilled.
    if (forward < 0 || top < 0 || right < 0) {
        g_Log.Error("CreateTransData marker positions are not numbers");
        return false;
    }
    out.iCenter = groups[centre].first;
    out.iForward = groups[forward].first;
    out.iRight = groups[right].first;
    out.iTop = groups[top].first;
    return true;
    XCATCH("CreateTransData")
}

// Builds a matrix from the marker's arms, with the right arm reversed as first axis, and its
// origin in the middle of the box the arms span: arms (0, 4, 0), (2, 0, 0) and (0, 0, 2) from the
// zero point give (1, 2, 1). If the markers cannot be read, out is the identity.
void GetTransMatrix(D3DXMATRIX& out, float* weights, CModel* model, const STransData& d) {
    D3DXVECTOR3 p[4];
    D3DXMatrixIdentity(&out);
    if (!MarkerPositions(model, weights, d, p)) return;
    const D3DXVECTOR3 f = p[1] - p[0], r = p[2] - p[0], u = p[3] - p[0];
    FillMatrix(out, -Unit(r), Unit(f), Unit(u), p[0] + (f + r + u) / 2.0f);
}

// The same axes as GetTransMatrix, but with the origin at the centre marker itself.
void GetTransMatrixInstance(D3DXMATRIX& out, float* weights, CModel* model, const STransData& d) {
    D3DXVECTOR3 p[4];
    D3DXMatrixIdentity(&out);
    if (!MarkerPositions(model, weights, d, p)) return;
    FillMatrix(out, -Unit(p[2] - p[0]), Unit(p[1] - p[0]), Unit(p[3] - p[0]), p[0]);
}

// Also returns the arm lengths in the order right, forward, top, which the unit axes no longer
// show. Unreadable markers give the identity and zero lengths.
void GetTransMatrixScaled(D3DXMATRIX& out, D3DXVECTOR3& lengths, float* weights, CModel* model, const STransData& d) {
    D3DXVECTOR3 p[4];
    D3DXMatrixIdentity(&out);
    lengths = D3DXVECTOR3(0, 0, 0);
    if (!MarkerPositions(model, weights, d, p)) return;
    const D3DXVECTOR3 f = p[1] - p[0], r = p[2] - p[0], u = p[3] - p[0];
    D3DXVECTOR3 w = -r, cross;
    D3DXVec3Cross(&cross, &f, &u);
    // Makes the first axis point against forward x top whichever side the right marker is on. With
    // forward along y and top along z, the axis ends up along negative x for a right arm of either
    // (2, 0, 0) or (-2, 0, 0).
    if (D3DXVec3Dot(&cross, &w) > 0) w = -w;
    FillMatrix(out, Unit(w), Unit(f), Unit(u), p[0]);
    lengths = D3DXVECTOR3(D3DXVec3Length(&r), D3DXVec3Length(&f), D3DXVec3Length(&u));
}

// Returns the first animation whose name matches byte for byte, or -1 for null or no match. The
// stored names are upper case, so the argument has to be too. strnlen bounds the read to the name
// field.
int CModel::FindAnimation(const char* name) const {
    if (!name) return -1;
    const std::size_t length = std::strlen(name);
    for (int i = 0; i < m_iAnimations && i < kModelMaxAnimations; ++i) {
        const char* own = m_Animations[i].szName;
        const std::size_t ownLength = strnlen(own, sizeof(m_Animations[i].szName));
        if (ownLength == length && std::memcmp(own, name, length) == 0) return i;
    }
    return -1;
}

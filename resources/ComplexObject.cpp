/*
 * Holds a model object as a table of typed part records (m_Parts) beside a parallel array of
 * untyped object pointers (m_Objects), and loads, saves, draws and measures it. A file is a header
 * followed by each record with its part's data directly behind it, so loading and saving walk the
 * parts in order. The record's type says how the pointer at the same index is cast, so both arrays
 * must change together. Box centre and largest size are cached, with out-of-range x values marking
 * them stale. Collision triangles are built on first request, and two adapters let the loader read
 * from an open file or from memory.
 */
#include "resources/ComplexObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <strings.h>

#include "engine/FileManager.h"
#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "engine/PackFiles.h"
#include "resources/TextureManager.h"
#include "graphics/Graphic.h"
#include "resources/Model.h"
#include "graphics/OBBNode.h"
#include "resources/ParticleEmitter.h"
#include "graphics/PhysShapeModel.h"
#include "graphics/Texture.h"
#include "platform/WinFile.h"

CComplexObject::CComplexObject() = default;

CComplexObject::~CComplexObject() {
    DeleteParts();
    delete m_pOBBTree;
    delete m_pShapeModel;
}

// Frees the owned objects through the type in their record, since deleting a void pointer would
// run no destructor. Null slots are passed over, which lets this also clear a table whose loading
// stopped halfway.
void CComplexObject::DeleteParts() {
    for (int i = 0; i < m_iParts && i < static_cast<int>(m_Objects.size()); ++i) {
        void* o = m_Objects[i];
        if (!o) continue;
        switch (m_Parts[i].iType) {
        case PART_MODEL:
        case PART_HIDDEN_MODEL: {
            auto* m = static_cast<CModel*>(o);
            // Only visible models are taken off the memory count, because AddPart and Load add
            // only those; a hidden model must stay out on both sides.
            if (m_Parts[i].iType == PART_MODEL) m_iMemory -= m->m_iMemory;
            delete m;
            break;
        }
        case PART_PARTICLES: delete static_cast<CParticleViewer*>(o); break;
        case PART_SHAPE: delete static_cast<IPhysShapeModel*>(o); break;
        default: break;
        }
    }
    m_Objects.clear();
    delete[] m_Parts;
    m_Parts = nullptr;
    m_iParts = 0;
}

void CComplexObject::Clear() { DeleteParts(); }

// Appends one part and returns its index, which is the count before the call. The object becomes
// owned here and is deleted by DeleteParts, so it must be of the class that the type stands for; a
// shape must be passed as an IPhysShapeModel pointer. The record table is reallocated on each
// call, so references to earlier records become invalid.
int CComplexObject::AddPart(int type, const char* name, void* object, std::uint32_t layers, std::uint32_t flags) {
    auto* parts = new SComplexPart[m_iParts + 1];
    if (m_iParts) std::memcpy(parts, m_Parts, sizeof(SComplexPart) * m_iParts);
    delete[] m_Parts;
    m_Parts = parts;
    SComplexPart& p = m_Parts[m_iParts];
    std::memset(static_cast<void*>(&p), 0, sizeof(p));
    p.iType = type;
    std::snprintf(p.szName, sizeof(p.szName), "%s", name ? name : "");
    for (SNameID& t : p.Textures) t = SNameID("");  // as a loaded record holds them
    p.uLayers = layers;
    p.uFlags = flags;
    m_Objects.resize(m_iParts + 1, nullptr);
    m_Objects[m_iParts] = object;
    if (type == PART_MODEL && object) {
        auto* m = static_cast<CModel*>(object);
        m_iMemory += m->m_iMemory;
        if (m->m_iSort) m_bSorted = true;
    }
    // Marks both cached bounds as stale: GetBoxCenter recomputes when x is above 1e6, GetMaxSize
    // when x is negative.
    m_vBoxCenter.x = 1e7f;
    m_vMaxSize.x = -1.0f;
    return m_iParts++;
}

// Returns visible and hidden models alike, unlike the drawing and the bounds, which take
// PART_MODEL only; other part types give null.
CModel* CComplexObject::GetModel(int index) {
    const int t = GetPartType(index);
    return t == PART_MODEL || t == PART_HIDDEN_MODEL ? static_cast<CModel*>(m_Objects[index]) : nullptr;
}

// ============================================================================ file

bool CComplexObject::Load(IFileHandler* file) {
    XTRY
    DeleteParts();
    // The old parts are already gone here, so a null file leaves an empty object, not the previous
    // one.
    if (!file) return false;
    std::int32_t header[kHeaderSize / 4] = {};
    if (!ReadFully(file, header, kHeaderSize)) {
        g_Log.Error("CComplexObject::Load header cut short");
        return false;
    }
    const int count = header[0];
    m_iVersion = header[1];
    // The version picks the record layout: 257 to 2457 means 196-byte records read straight into
    // SComplexPart; other values mean the older layout, which is unpacked field by field below.
    const bool current = m_iVersion >= 257 && m_iVersion <= 2457;
    const int recordSize = current ? 196 : kOldRecordSize;
    const int left = file->GetLength() - file->Tell();
    // Checks the count before it sizes an allocation. The product is taken in 64 bits so that a
    // huge count cannot wrap round: 3 current records need 588 bytes left in the file. Part data
    // is not included, so this is only a lower bound.
    if (count < 0 || count > kMaxParts || static_cast<std::int64_t>(count) * recordSize > left) {
        g_Log.Error("CComplexObject::Load %d parts do not fit the file", count);
        return false;
    }
    m_Parts = new SComplexPart[std::max(1, count)];
    m_Objects.assign(count, nullptr);
    // Gives each slot an empty record before m_iParts is set. If a later read fails, the slots not
    // reached hold null objects and can be walked and deleted like the rest.
    for (int i = 0; i < count; ++i) {
        SComplexPart& p = m_Parts[i];
        std::memset(static_cast<void*>(&p), 0, sizeof(p));
        p.iType = -1;
        for (SNameID& t : p.Textures) t = SNameID();
    }
    m_iParts = count;
    for (int i = 0; i < count; ++i) {
        SComplexPart& p = m_Parts[i];
        if (current) {
            if (!ReadFully(file, &p, 196)) {
                g_Log.Error("CComplexObject::Load part %d cut short", i);
                return false;
            }
            // The name bytes come straight from the file and may lack a terminator, so the last
            // byte is forced to zero before they are used as strings.
            p.szName[31] = 0;
            for (SNameID& t : p.Textures) {
                t.szID[31] = 0;
                // Discards the id stored in the file. Render takes -1 as "no texture", so a value
                // other than -1 lets a named texture be looked up.
                t.iID = -2;
            }
        } else {
            std::uint8_t old[kOldRecordSize];
            if (!ReadFully(file, old, kOldRecordSize)) {
                g_Log.Error("CComplexObject::Load part %d cut short", i);
                return false;
            }
            // Old layout: type at byte 0, part name at 4, four 32-byte texture names at 36, 68,
            // 100 and 132, layers at 164, flags at 168 and size at 184.
            std::memcpy(&p.iType, old, 4);
            std::memcpy(p.szName, old + 4, 32);
            p.szName[31] = 0;
            for (int k = 0; k < 4; ++k) {
                // One byte longer than the stored name and zeroed, so a name that fills all 32
                // bytes still ends in a terminator.
                char name[33] = {};
                std::memcpy(name, old + 36 + 32 * k, 32);
                p.Textures[k].SetText(name);
            }
            std::memcpy(&p.uLayers, old + 164, 4);
            std::memcpy(&p.uFlags, old + 168, 4);
            std::memcpy(&p.iSize, old + 184, 4);
        }
        // The object slot of the record is never taken from the file; the live pointer is kept in
        // m_Objects.
        p.uObject = 0;
        switch (p.iType) {
        case PART_MODEL:
        case PART_HIDDEN_MODEL: {
            auto* m = new CModel();
            // Stored before loading, here and for the other types, so that a refused part already
            // has an owner and is freed with the table.
            m_Objects[i] = m;
            // Visible models always ask for device buffers; a hidden one does without them only
            // when the model manager exists and has m_bHiddenInSystemMemory set.
            const bool device = p.iType == PART_MODEL || !(g_pModelManager && g_pModelManager->m_bHiddenInSystemMemory);
            if (!m->Load(file, device)) {
                g_Log.Error("CComplexObject::Load model part %d (%s) refused", i, p.szName);
                return false;
            }
            if (p.iType == PART_MODEL) {
                m_iMemory += m->m_iMemory;
                if (m->m_iSort) m_bSorted = true;
            }
            break;
        }
        case PART_EMPTY:
        case PART_EMPTY2: break;
        case PART_PARTICLES: {
            auto* v = new CParticleViewer();
            m_Objects[i] = v;
            if (!v->Load(file)) {
                g_Log.Error("CComplexObject::Load particle part %d (%s) refused", i, p.szName);
                return false;
            }
            break;
        }
        case PART_SHAPE: {
            auto* s = new CPhysShapeModel();
            // Converted to the interface before it becomes a void pointer, because every later
            // cast back goes to IPhysShapeModel. Storing the CPhysShapeModel address directly
            // could give a wrong pointer if the two differ.
            m_Objects[i] = static_cast<IPhysShapeModel*>(s);
            if (!s->LoadFromFileHandle(file)) {
                g_Log.Error("CComplexObject::Load shape part %d (%s) refused", i, p.szName);
                return false;
            }
            break;
        }
        default:
            g_Log.Error("CComplexObject::Load Загрузка типа не реализована");
            m_iParts = i;  // the rest of the table holds nothing
            throw std::runtime_error("CComplexObject::Load");
        }
    }
    return true;
    XCATCH("CComplexObject::Load")
}

// Writes the current version's layout whatever version was loaded. The stream must be seekable,
// since each record is written twice, and it is left at the end of the last part.
bool CComplexObject::WriteTo(std::FILE* f) {
    std::int32_t header[kHeaderSize / 4] = {};
    header[0] = m_iParts;
    header[1] = kVersion;
    bool ok = std::fwrite(header, kHeaderSize, 1, f) == 1;
    for (int i = 0; i < m_iParts; ++i) {
        // Works on a copy, so clearing the object slot and filling in the size do not touch the
        // live table.
        SComplexPart r = m_Parts[i];
        r.uObject = 0;
        r.iSize = 0;
        const long at = std::ftell(f);
        // The write stands before "&& ok" so that it runs even after an earlier failure; the
        // result only remembers that something failed.
        ok = std::fwrite(&r, sizeof(r), 1, f) == 1 && ok;
        void* o = m_Objects[i];
        switch (r.iType) {
        case PART_MODEL:
        case PART_HIDDEN_MODEL: ok = (o && static_cast<CModel*>(o)->Save(f)) && ok; break;
        case PART_PARTICLES: ok = (o && static_cast<CParticleViewer*>(o)->Save(f)) && ok; break;
        case PART_SHAPE: ok = (o && static_cast<IPhysShapeModel*>(o)->SaveToFileHandle(f)) && ok; break;
        case PART_EMPTY:
        case PART_EMPTY2: break;
        default: g_Log.Error("CComplexObject::Save Запись типа не реализована"); break;
        }
        const long end = std::ftell(f);
        // The size counts the part's data without its record: a 196-byte record at offset 100
        // whose data ends at 1296 gets 1000. It is known only after the data is written, hence the
        // seek back, the second write and the return to the end.
        r.iSize = static_cast<std::int32_t>(end - at - static_cast<long>(sizeof(r)));
        std::fseek(f, at, SEEK_SET);
        ok = std::fwrite(&r, sizeof(r), 1, f) == 1 && ok;
        std::fseek(f, end, SEEK_SET);
    }
    return ok;
}

// Serialises through a temporary file because the parts save themselves to a FILE. WriteTo ends at
// the end of the data, so the position afterwards is the length; closing the file also removes it.
bool CComplexObject::SaveToBytes(std::string& out) {
    XTRY
    std::FILE* f = std::tmpfile();
    if (!f) return false;
    bool ok = WriteTo(f);
    const long size = std::ftell(f);
    out.assign(static_cast<size_t>(std::max(0L, size)), '\0');
    std::rewind(f);
    ok = ok && (size == 0 || std::fread(out.data(), 1, out.size(), f) == out.size());
    std::fclose(f);
    return ok;
    XCATCH("CComplexObject::SaveToBytes")
}

bool CComplexObject::Save(const char* path) {
    XTRY
    std::string bytes;
    // The whole object is serialised first, so a part that fails to save returns here before the
    // target path is touched.
    if (!path || !SaveToBytes(bytes)) return false;
    if (!platform::WriteFileAtomically(path, bytes)) {
        g_Log.Error("CComplexObject::Save can`t write %s", path);
        return false;
    }
    return true;
    XCATCH("CComplexObject::Save")
}

// ============================================================================ drawing

void CComplexObject::Render(float* weights, int layer, DWORD damageMask, bool shared) {
    XTRY
    const std::uint32_t bit = layer == -1 ? 0u : (1u << (layer & 31));
    for (int i = 0; i < m_iParts; ++i) {
        SComplexPart& p = m_Parts[i];
        if (p.iType != PART_MODEL || (bit && !(p.uLayers & bit))) continue;
        auto* model = static_cast<CModel*>(m_Objects[i]);
        if (!model) continue;
        CTexture* tex[3] = {};
        bool ready = true;
        for (int k = 0; k < 3; ++k) {
            if (p.Textures[k].iID == -1 || p.Textures[k].szID[0] == 0) continue;  // an empty id never blocks
            tex[k] = g_pTextureManager ? g_pTextureManager->GetTexture(p.Textures[k]) : nullptr;
            // A named texture that is not available holds back the whole part for this call, so it
            // is not drawn with a stage missing. Only the first three of the record's four
            // textures are used.
            if (!tex[k]) ready = false;
        }
        if (!ready) continue;
        D3DXMATRIX* world = graph.GetWorldMatrix();
        const bool facing = (p.uFlags & 1u) && world && g_pModelManager;
        if (facing) {
            const D3DXMATRIX& saved = *world;
            const D3DXMATRIX& b = g_pModelManager->m_matCamera;
            // The scale is the length of the world matrix's first row alone, so a facing part is
            // always drawn with uniform scale.
            const float s = std::sqrt(saved.m[0][0] * saved.m[0][0] + saved.m[0][1] * saved.m[0][1] + saved.m[0][2] * saved.m[0][2]);
            D3DXMATRIX m;
            D3DXMatrixIdentity(&m);
            // Replaces the rotation with the camera's rows, the second and third swapped and one
            // negated, and keeps the caller's position. The part is also shifted against camera
            // row 2 by a quarter of the scaled radius: scale 2 and radius 8 move it 4 units. The
            // fourth column keeps its identity values.
            for (int c = 0; c < 3; ++c) {
                m.m[0][c] = s * b.m[0][c];
                m.m[1][c] = -s * b.m[2][c];
                m.m[2][c] = s * b.m[1][c];
                m.m[3][c] = saved.m[3][c] - s * m_fRadius * 0.25f * b.m[2][c];
            }
            graph.SetWorldMatrix(&m, false);
        }
        if (shared) model->RenderShared(weights, tex[0], tex[1], tex[2], nullptr);
        else model->RenderParts(weights, damageMask, tex[0], tex[1], tex[2], nullptr);
        // The caller's matrix goes back into the list, never this frame's copy of it.
        if (facing) graph.SetWorldMatrix(world, true);
    }
    XCATCH("CComplexObject::Render")
}

// ============================================================================ queries

float CComplexObject::GetRadius() {
    float r = 0.001f;
    for (int i = 0; i < m_iParts; ++i) {
        if (m_Parts[i].iType == PART_MODEL && m_Objects[i]) r = std::max(r, static_cast<CModel*>(m_Objects[i])->GetBoundingRadius());
        if (m_Parts[i].iType == PART_PARTICLES && m_Objects[i])
            r = std::max(r, 10.0f * static_cast<CParticleViewer*>(m_Objects[i])->Look().fStartSize);
    }
    return r;
}

// The largest extent per axis over the visible models, not the size of their common box: parts of
// 2x1x1 and 1x3x1 give 2x3x1. Without models the zero size is cached too.
D3DXVECTOR3 CComplexObject::GetMaxSize() {
    if (m_vMaxSize.x >= 0) return m_vMaxSize;
    D3DXVECTOR3 s(0, 0, 0);
    for (int i = 0; i < m_iParts; ++i)
        if (m_Parts[i].iType == PART_MODEL && m_Objects[i]) {
            const D3DXVECTOR3 v = static_cast<CModel*>(m_Objects[i])->GetSize();
            s = D3DXVECTOR3(std::max(s.x, v.x), std::max(s.y, v.y), std::max(s.z, v.z));
        }
    m_vMaxSize = s;
    return s;
}

// The middle of the box around all visible models: spans of 0 to 2 and 4 to 10 on x give 5. With
// no models the opposite start limits cancel out to zero.
D3DXVECTOR3 CComplexObject::GetBoxCenter() {
    if (m_vBoxCenter.x <= 1e6f) return m_vBoxCenter;
    D3DXVECTOR3 lo(1e8f, 1e8f, 1e8f), hi(-1e8f, -1e8f, -1e8f);
    for (int i = 0; i < m_iParts; ++i)
        if (m_Parts[i].iType == PART_MODEL && m_Objects[i]) {
            auto* m = static_cast<CModel*>(m_Objects[i]);
            const D3DXVECTOR3 c = m->GetCenter(), h = m->GetSize() * 0.5f;
            lo = D3DXVECTOR3(std::min(lo.x, c.x - h.x), std::min(lo.y, c.y - h.y), std::min(lo.z, c.z - h.z));
            hi = D3DXVECTOR3(std::max(hi.x, c.x + h.x), std::max(hi.y, c.y + h.y), std::max(hi.z, c.z + h.z));
        }
    m_vBoxCenter = (lo + hi) * 0.5f;
    return m_vBoxCenter;
}

// Hidden models are transformed as well, so they keep their place relative to the visible ones;
// the cached bounds are then marked stale.
void CComplexObject::Transform(const D3DXMATRIX& matrix) {
    for (int i = 0; i < m_iParts; ++i)
        if (CModel* m = GetModel(i)) m->Transform(matrix);
    m_vBoxCenter.x = 1e7f;
    m_vMaxSize.x = -1.0f;
}

// Runs the body for each visible model, with the model as m and the index as i, so a caller's
// parameters must not use those names. A comma in the body must stand inside parentheses, or the
// preprocessor takes it as a second argument.
#define FOR_VISIBLE_MODELS(body)                                                    \
    for (int i = 0; i < m_iParts; ++i)                                               \
        if (m_Parts[i].iType == PART_MODEL && m_Objects[i]) {                        \
            CModel* m = static_cast<CModel*>(m_Objects[i]);                          \
            body;                                                                    \
        }

void CComplexObject::SetBlending(int blendType, int profile) { FOR_VISIBLE_MODELS(m->SetBlending(blendType, profile)) }
void CComplexObject::SetSorting(int set, bool bufferOnly) { FOR_VISIBLE_MODELS(m->SetSorting(set, bufferOnly)) }
void CComplexObject::PrepareSorting(int mode) { FOR_VISIBLE_MODELS(m->PrepareSorting(mode)) }
void CComplexObject::FlipFaces() { FOR_VISIBLE_MODELS(m->FlipFaces()) }
void CComplexObject::SetTextureFrame(int frame) { FOR_VISIBLE_MODELS(m->m_iForcedFrame = frame) }
void CComplexObject::SetAmbientFactor(const float f[4]) {
    // Copies four floats (16 bytes), so the caller must pass a full array. The flag is set along
    // with the values here and in the other factor setters, and ResetColorFactors clears it again
    // with all factors at 1.
    FOR_VISIBLE_MODELS(std::memcpy(m->m_fAmbientFactor, f, 16); m->m_bColorFactors = true)
}
void CComplexObject::SetDiffuseFactor(const float f[4]) {
    FOR_VISIBLE_MODELS(std::memcpy(m->m_fDiffuseFactor, f, 16); m->m_bColorFactors = true)
}
void CComplexObject::SetSpecularFactor(const float f[4]) {
    FOR_VISIBLE_MODELS(std::memcpy(m->m_fSpecularFactor, f, 16); m->m_bColorFactors = true)
}
void CComplexObject::ResetColorFactors() {
    FOR_VISIBLE_MODELS(for (int k = 0; k < 4; ++k) m->m_fAmbientFactor[k] = m->m_fDiffuseFactor[k] = m->m_fSpecularFactor[k] = 1.0f;
                       m->m_bColorFactors = false)
}
void CComplexObject::SetBrightness(float v) {
    // The specular factor starts only above half brightness: 0.8 gives 0.3, while 0.4 gives 0. The
    // ambient factor is left as it is.
    const float s = std::max(v - 0.5f, 0.0f);
    FOR_VISIBLE_MODELS(for (int k = 0; k < 4; ++k) {
        m->m_fDiffuseFactor[k] = v;
        m->m_fSpecularFactor[k] = s;
    } m->m_bColorFactors = true)
}
#undef FOR_VISIBLE_MODELS

void CComplexObject::SortByView(const D3DXVECTOR3& v, bool bufferOnly) {
    // The order of this table is the set number handed to SetSorting: +x, +y, -x, -y, +z, -z. The
    // largest entry is the dominant direction: (0.2, -0.9, 0.3) gives 3, for -y. On a tie the
    // lower number wins.
    const float c[6] = {v.x, v.y, -v.x, -v.y, v.z, -v.z};
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (c[i] > c[best]) best = i;
    SetSorting(best, bufferOnly);
}

// Ignores case and returns the first match, so a later part with the same name cannot be reached
// this way.
int CComplexObject::FindPart(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < m_iParts; ++i)
        if (strcasecmp(m_Parts[i].szName, name) == 0) return i;
    return -1;
}

void* CComplexObject::GetPart(int index) { return index >= 0 && index < m_iParts ? m_Objects[index] : nullptr; }

// Refills one of the two triangle lists from a model part's mesh and returns a pointer to the
// member, which the next build of the same list overwrites. The list stays empty when the chosen
// part is no model or has no mesh.
CXSimpleArray<SCollisionTriangle>* CComplexObject::BuildShape(bool second) {
    XTRY
    CXSimpleArray<SCollisionTriangle>& out = second ? m_Shape2 : m_Shape1;
    out.RemoveAll();
    // The first list prefers "SHAPE2" and falls back to "SHAPE"; the second looks for "SHAPE"
    // only. Without a match both use part 0.
    int part = second ? FindPart("SHAPE") : FindPart("SHAPE2");
    if (!second && part < 0) part = FindPart("SHAPE");
    if (part < 0) part = 0;
    CModel* model = GetModel(part);
    if (!model || !model->m_Mesh) return &out;
    Mesh* mesh = model->m_Mesh;
    mesh->Lock(true, true);
    if (mesh->m_pVertexData && mesh->m_pIndexData) {
        for (int t = 0; t + 2 < mesh->m_iIndexCount; t += 3) {
            D3DXVECTOR3 c[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const int v = mesh->m_pIndexData[t + k];
                // One index past the vertex count drops the whole triangle, which keeps the read
                // below inside the vertex data.
                if (v >= mesh->m_iVertexCount) inside = false;
                if (!inside) break;
                // Takes the position from the first three floats of a vertex, whatever else the
                // stride holds.
                const float* p = reinterpret_cast<const float*>(mesh->m_pVertexData + static_cast<size_t>(v) * mesh->m_iStride);
                c[k] = D3DXVECTOR3(p[0], p[1], p[2]);
            }
            if (!inside) continue;
            SCollisionTriangle tri;
            tri.corner0 = c[0];
            tri.corner1 = c[1];
            tri.corner2 = c[2];
            D3DXVECTOR3 a = c[0] - c[1], b = c[2] - c[1], n;
            D3DXVec3Cross(&n, &a, &b);
            // Triangles with almost no area have no usable direction, and normalising would divide
            // by nearly zero; they stay in the list with a normal along z.
            if (D3DXVec3Dot(&n, &n) < 0.0001f) n = D3DXVECTOR3(0, 0, 1);
            else D3DXVec3Normalize(&n, &n);
            tri.normal = n;
            D3DXVECTOR3 lo = c[0], hi = c[0];
            for (int k = 1; k < 3; ++k) {
                lo = D3DXVECTOR3(std::min(lo.x, c[k].x), std::min(lo.y, c[k].y), std::min(lo.z, c[k].z));
                hi = D3DXVECTOR3(std::max(hi.x, c[k].x), std::max(hi.y, c[k].y), std::max(hi.z, c[k].z));
            }
            // The bounding sphere sits at the middle of the triangle's box and reaches to the box
            // corner, so it holds all three corners. Corners (0,0,0), (6,0,0) and (0,8,0) give
            // centre (3,4,0) and a squared radius of 25.
            tri.centre = (lo + hi) * 0.5f;
            const D3DXVECTOR3 d = tri.centre - lo;
            tri.radius2 = D3DXVec3Dot(&d, &d);
            out.Add(tri);
        }
    }
    mesh->Unlock(true, true);
    return &out;
    XCATCH("CComplexObject::BuildShape")
}

// A filled list is returned as it stands; call BuildShape to renew it. An empty one is built again
// on each call.
CXSimpleArray<SCollisionTriangle>* CComplexObject::GetShape(bool second) {
    CXSimpleArray<SCollisionTriangle>& s = second ? m_Shape2 : m_Shape1;
    if (s.GetCount() == 0 && m_iParts > 0) return BuildShape(second);
    return &s;
}

// ============================================================================ manager loader

namespace {

// The model manager's open file seen through the file handler interface.
class CMFFileView : public IFileHandler {
public:
    // Borrows the open file, which must outlive the view. Close reports success but leaves the
    // file open for its owner, and writing is refused.
    explicit CMFFileView(SMFFile& file) : m_File(file) {}
    SNameID GetGUID() override { return MakeGUID("IFileHandler"); }
    int GetObjectSize() override { return sizeof(*this); }
    bool Open(const char*, bool) override { return false; }
    bool Close() override { return true; }
    bool Seek(int offset, int origin) override { return m_File.Seek(offset, origin); }
    int Read(void* buffer, int count) override { return m_File.Read(buffer, count); }
    int Write(const void*, int) override { return 0; }
    int Tell() override { return m_File.Tell(); }
    int GetLength() override { return m_File.GetLength(); }
    bool IsEOF() override { return m_File.IsEOF(); }
    bool WriteStream(CMemoryStream&) override { return false; }
    bool ReadStream(CMemoryStream&) override { return false; }

private:
    SMFFile& m_File;
};

// Reads from a block of memory that it neither copies nor frees, so the block must stay valid as
// long as the view is used.
class CBytesView : public IFileHandler {
public:
    CBytesView(const void* data, int size) : m_pData(static_cast<const std::uint8_t*>(data)), m_iSize(size) {}
    SNameID GetGUID() override { return MakeGUID("IFileHandler"); }
    int GetObjectSize() override { return sizeof(*this); }
    bool Open(const char*, bool) override { return false; }
    bool Close() override { return true; }
    bool Seek(int offset, int origin) override {
        // Origin 0 counts from the start, 1 from the current position, anything else from the end.
        // The 64-bit sum cannot overflow, and a refused seek leaves the position unchanged. The
        // end itself is a valid target.
        const std::int64_t base = origin == 0 ? 0 : origin == 1 ? m_iPos : m_iSize;
        const std::int64_t to = base + offset;
        if (to < 0 || to > m_iSize) return false;
        m_iPos = static_cast<int>(to);
        return true;
    }
    int Read(void* buffer, int count) override {
        // Cuts the request to what is left: at position 8 of 10, asking for 5 returns 2. A
        // negative count reads nothing.
        const int n = std::max(0, std::min(count, m_iSize - m_iPos));
        if (n) std::memcpy(buffer, m_pData + m_iPos, n);
        m_iPos += n;
        return n;
    }
    int Write(const void*, int) override { return 0; }
    int Tell() override { return m_iPos; }
    int GetLength() override { return m_iSize; }
    bool IsEOF() override { return m_iPos >= m_iSize; }
    bool WriteStream(CMemoryStream&) override { return false; }
    bool ReadStream(CMemoryStream&) override { return false; }

private:
    const std::uint8_t* m_pData;
    int m_iSize;
    int m_iPos = 0;
};

}  // namespace

// Turns an exception leaving Load into a plain false. After a failure the object may still hold
// the parts read so far.
bool LoadComplexObjectBytes(CComplexObject& object, const void* data, int size) {
    CBytesView view(data, size);
    try {
        return object.Load(&view);
    } catch (...) {
        g_Log.ResetTrace();
        return false;
    }
}

bool LoadComplexObject(CComplexObject* object, SMFFile& file, const char* id, float* radius) {
    CMFFileView view(file);
    if (!object->Load(&view)) return false;
    if (radius) {
        // The radius works both ways: a positive value is stored in the object, otherwise the
        // caller receives the computed one and m_fRadius is not changed.
        if (*radius > 0) object->m_fRadius = *radius;
        else *radius = object->GetRadius();
    }
    return true;
}

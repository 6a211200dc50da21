/*
 * Gathers textured screen quads into one vertex and index block, so that neighbours with the same
 * kind, textures and fog flag go out as a single mesh draw. Draw and DrawClipped check and record
 * a piece, Join adds it to the block or first flushes what cannot be combined with it, and Flush
 * passes the block to Send, which empties it and draws. The outermost Begin registers a flush
 * callback and the matching End flushes and removes it. A kind that HeldKind refuses is drawn
 * before the call returns.
 */
#include "resources/ScreenBatch.h"

#include <algorithm>
#include <cstring>

#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/d3d8/D3DDeviceControl.h"

namespace {
void FlushScreenBatch() { GetScreenBatch().Flush(); }

// Compared index by index in AxisAlignedQuad: the same rectangle with its triangles listed in
// another order counts as no match and takes the scissor path.
constexpr WORD kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// The piece when it is one screen rectangle (corners top left, top right, bottom left, bottom
// right; the quad's usual two triangles) at one depth; null otherwise.
const SScreenVertex* AxisAlignedQuad(const SScreenVertex* v, int vertexCount, const WORD* indices, int indexCount) {
    if (vertexCount != 4 || indexCount != 6 || !std::equal(indices, indices + 6, kQuadIndices)) return nullptr;
    // Exact comparisons: a rotated, mirrored or empty quad fails. The strict less-than also keeps
    // the width and height that CutQuad divides by above zero.
    const bool rect = v[0].y == v[1].y && v[2].y == v[3].y && v[0].x == v[2].x && v[1].x == v[3].x && v[0].x < v[1].x &&
                      v[0].y < v[2].y;
    // CutQuad copies depth and rhw from corner 0 to all its corners, which is only right when the
    // four agree.
    for (int i = 1; i < 4 && rect; ++i)
        if (v[i].z != v[0].z || v[i].rhw != v[0].rhw) return nullptr;
    return rect ? v : nullptr;
}

// The part of the rectangle q over the clip's target pixels, its texture coordinates
// interpolated as the rasteriser would across q; false when they do not meet. A pixel's
// centre lies half a unit inside its edges (CModelManager::MakeScreenQuad).
bool CutQuad(const SScreenVertex* q, const RECT& clip, SScreenVertex* out) {
    // A clip from 10 to 20 covers pixels 10 to 19, so its edges here are 9.5 and 19.5.
    const float left = std::max(q[0].x, static_cast<float>(clip.left) - 0.5f);
    const float right = std::min(q[1].x, static_cast<float>(clip.right) - 0.5f);
    const float top = std::max(q[0].y, static_cast<float>(clip.top) - 0.5f);
    const float bottom = std::min(q[2].y, static_cast<float>(clip.bottom) - 0.5f);
    if (!(left < right && top < bottom)) return false;
    const float w = q[1].x - q[0].x, h = q[2].y - q[0].y;
    auto at = [&](float x, float y) {
        // Fractions of the way across and down q: for x from 0 to 100, a cut at 25 gives a = 0.25,
        // and u running from 0 to 1 becomes 0.25 there.
        const float a = (x - q[0].x) / w, b = (y - q[0].y) / h;
        auto mix = [&](float SScreenVertex::*f) {
            return (q[0].*f * (1.0f - a) + q[1].*f * a) * (1.0f - b) + (q[2].*f * (1.0f - a) + q[3].*f * a) * b;
        };
        return SScreenVertex{x, y, q[0].z, q[0].rhw, mix(&SScreenVertex::u0), mix(&SScreenVertex::v0),
                             mix(&SScreenVertex::u1), mix(&SScreenVertex::v1)};
    };
    out[0] = at(left, top), out[1] = at(right, top), out[2] = at(left, bottom), out[3] = at(right, bottom);
    return true;
}
}  // namespace

CScreenBatch& GetScreenBatch() {
    static CScreenBatch batch;
    return batch;
}

CScreenBatch::CScreenBatch() {
    m_Held.Allocate(kMaxIndices, kMaxVertices, kScreenFVF);
    m_Held.iIndexCount = m_Held.iVertexCount = 0;
}

// A callback left registered would reach a destroyed batch through GetScreenBatch.
CScreenBatch::~CScreenBatch() {
    if (m_iDepth > 0) SetHeldDrawFlush(nullptr);
}

void CScreenBatch::Begin() {
    if (m_iDepth++ == 0) SetHeldDrawFlush(&FlushScreenBatch);
}

void CScreenBatch::End() {
    // An End without its Begin is ignored, so the depth never goes below zero.
    if (m_iDepth <= 0) return;
    if (--m_iDepth > 0) return;
    Flush();
    SetHeldDrawFlush(nullptr);
}

// Takes each four consecutive vertices as one quad and stores its bounding box, before any
// clipping; the indices play no part and leftover vertices are ignored.
void CScreenBatch::Record(const SScreenVertex* v, int vertexCount, CTexture* first) {
    m_iPieces += vertexCount / 4;
    if (!m_pRecord) return;
    for (int q = 0; q + 3 < vertexCount; q += 4) {
        SScreenPiece p{v[q].x, v[q].y, v[q].x, v[q].y, first};
        for (int i = 1; i < 4; ++i) {
            p.left = std::min(p.left, v[q + i].x), p.right = std::max(p.right, v[q + i].x);
            p.top = std::min(p.top, v[q + i].y), p.bottom = std::max(p.bottom, v[q + i].y);
        }
        m_pRecord->push_back(p);
    }
}

// The size limits guarantee that an accepted piece fits into an empty block, which Join relies on
// after its flush.
bool CScreenBatch::Usable(const SScreenVertex* vertices, int vertexCount, const WORD* indices, int indexCount) const {
    if (!vertices || !indices || vertexCount <= 0 || indexCount <= 0 || vertexCount > kMaxVertices || indexCount > kMaxIndices)
        return false;
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) return false;
    return true;
}

// Appends without checking for room, so callers flush first when needed. Indices are shifted by
// the vertices already held: after one quad, 0 1 2 2 1 3 is stored as 4 5 6 6 5 7.
void CScreenBatch::Hold(int kind, CTexture* first, CTexture* second, const SScreenVertex* vertices, int vertexCount,
                        const WORD* indices, int indexCount, bool fogOff) {
    const int base = m_Held.iVertexCount;
    std::memcpy(m_Held.VertexAt(base), vertices, static_cast<std::size_t>(vertexCount) * sizeof(SScreenVertex));
    for (int i = 0; i < indexCount; ++i) m_Held.pIndexData[m_Held.iIndexCount + i] = static_cast<WORD>(indices[i] + base);
    m_Held.iVertexCount += vertexCount;
    m_Held.iIndexCount += indexCount;
    m_iKind = kind, m_pFirst = first, m_pSecond = second, m_bFogOff = fogOff;
}

void CScreenBatch::Draw(int kind, CTexture* first, CTexture* second, const SScreenVertex* vertices, int vertexCount,
                        const WORD* indices, int indexCount, bool fogOff) {
    if (!Usable(vertices, vertexCount, indices, indexCount)) return;
    Record(vertices, vertexCount, first);
    Join(kind, first, second, vertices, vertexCount, indices, indexCount, fogOff);
    if (!HeldKind(kind)) Flush();
}

bool CScreenBatch::HeldKind(int kind) const {
    return Holding() && g_pTexShaderManager && g_pTexShaderManager->GetShaderUse(kind) == 0;
}

void CScreenBatch::Join(int kind, CTexture* first, CTexture* second, const SScreenVertex* vertices, int vertexCount,
                        const WORD* indices, int indexCount, bool fogOff) {
    // Only the batch being held can grow, which keeps the drawing order: textures A, B, A make
    // three draws, not two.
    const bool joins = m_Held.iVertexCount > 0 && kind == m_iKind && first == m_pFirst && second == m_pSecond &&
                       fogOff == m_bFogOff && m_Held.iVertexCount + vertexCount <= kMaxVertices &&
                       m_Held.iIndexCount + indexCount <= kMaxIndices;
    if (!joins) Flush();
    Hold(kind, first, second, vertices, vertexCount, indices, indexCount, fogOff);
}

void CScreenBatch::DrawClipped(int kind, CTexture* first, CTexture* second, const SScreenVertex* vertices, int vertexCount,
                               const WORD* indices, int indexCount, bool fogOff, const std::vector<RECT>& clips) {
    if (!Usable(vertices, vertexCount, indices, indexCount)) return;
    IDirect3DDevice8* device = graph.m_lpDevice;
    if (!device) return;
    Record(vertices, vertexCount, first);
    if (const SScreenVertex* q = AxisAlignedQuad(vertices, vertexCount, indices, indexCount)) {
        // Cut to the clips, the pieces join the batch: each scissored draw had cost llvmpipe a
        // draw's set-up, and a dial's arc runs over several strips.
        for (const RECT& clip : clips) {
            SScreenVertex cut[4];
            if (CutQuad(q, clip, cut)) Join(kind, first, second, cut, 4, kQuadIndices, 6, fogOff);
        }
        if (!HeldKind(kind)) Flush();
        return;
    }
    // Pieces held from earlier calls must go out before a scissor rectangle is set, or it would
    // cut them too.
    Flush();
    for (const RECT& clip : clips) {
        if (FAILED(platform::d3d8::SetScissorRect(device, &clip))) continue;
        Hold(kind, first, second, vertices, vertexCount, indices, indexCount, fogOff);
        // Flushed inside the loop, because each copy has to be drawn while its own rectangle is
        // set.
        Flush();
    }
    platform::d3d8::SetScissorRect(device, nullptr);
}

void CScreenBatch::Flush() {
    if (m_Held.iVertexCount <= 0) return;
    Send(m_iKind, m_pFirst, m_pSecond, m_bFogOff);
}

void CScreenBatch::Send(int kind, CTexture* first, CTexture* second, bool fogOff) {
    m_Held.iFirstVertex = m_Held.iFirstIndex = 0;
    // Fetched while the counts still tell how much of the block is filled.
    Mesh* mesh = g_pModelManager ? g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetScreenGroup(), m_Held) : nullptr;
    // Emptied before the draw: the draw's own flush finds nothing held.
    m_Held.iVertexCount = m_Held.iIndexCount = 0;
    // The block is already empty here, so pieces that cannot be drawn are dropped and not tried
    // again.
    if (!mesh || !g_pTexShaderManager) return;
    // The menus keep the environment's fog on for the race behind them; a screen quad lies at
    // the far end of the depth range (rhw 0.00001) and would come out all fog colour.
    IDirect3DDevice8* device = graph.m_lpDevice;
    // Stays FALSE unless fog was found on, so the last line restores only what was switched off
    // here.
    DWORD fog = FALSE;
    if (device && fogOff) {
        device->GetRenderState(D3DRS_FOGENABLE, &fog);
        if (fog) device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    }
    ++m_iDraws;
    g_pTexShaderManager->RenderMesh(SShaderMesh{kind, mesh, {first, second, nullptr, nullptr, nullptr}});
    if (device && fog) device->SetRenderState(D3DRS_FOGENABLE, fog);
}

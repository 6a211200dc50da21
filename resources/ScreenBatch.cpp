#include "resources/ScreenBatch.h"

#include <algorithm>
#include <cstring>

#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/d3d8/D3DDeviceControl.h"

namespace {
void FlushScreenBatch() { GetScreenBatch().Flush(); }
}  // namespace

CScreenBatch& GetScreenBatch() {
    static CScreenBatch batch;
    return batch;
}

CScreenBatch::CScreenBatch() {
    m_Held.Allocate(kMaxIndices, kMaxVertices, kScreenFVF);
    m_Held.iIndexCount = m_Held.iVertexCount = 0;
}

CScreenBatch::~CScreenBatch() {
    if (m_iDepth > 0) SetHeldDrawFlush(nullptr);
}

void CScreenBatch::Begin() {
    if (m_iDepth++ == 0) SetHeldDrawFlush(&FlushScreenBatch);
}

void CScreenBatch::End() {
    if (m_iDepth <= 0) return;
    if (--m_iDepth > 0) return;
    Flush();
    SetHeldDrawFlush(nullptr);
}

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

bool CScreenBatch::Usable(const SScreenVertex* vertices, int vertexCount, const WORD* indices, int indexCount) const {
    if (!vertices || !indices || vertexCount <= 0 || indexCount <= 0 || vertexCount > kMaxVertices || indexCount > kMaxIndices)
        return false;
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) return false;
    return true;
}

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
    const bool held = Holding() && g_pTexShaderManager && g_pTexShaderManager->GetShaderUse(kind) == 0;
    const bool joins = m_Held.iVertexCount > 0 && kind == m_iKind && first == m_pFirst && second == m_pSecond &&
                       fogOff == m_bFogOff && m_Held.iVertexCount + vertexCount <= kMaxVertices &&
                       m_Held.iIndexCount + indexCount <= kMaxIndices;
    if (!joins) Flush();
    Hold(kind, first, second, vertices, vertexCount, indices, indexCount, fogOff);
    if (!held) Flush();
}

void CScreenBatch::DrawClipped(int kind, CTexture* first, CTexture* second, const SScreenVertex* vertices, int vertexCount,
                               const WORD* indices, int indexCount, bool fogOff, const std::vector<RECT>& clips) {
    if (!Usable(vertices, vertexCount, indices, indexCount)) return;
    IDirect3DDevice8* device = graph.m_lpDevice;
    if (!device) return;
    Record(vertices, vertexCount, first);
    Flush();
    for (const RECT& clip : clips) {
        if (FAILED(platform::d3d8::SetScissorRect(device, &clip))) continue;
        Hold(kind, first, second, vertices, vertexCount, indices, indexCount, fogOff);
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
    Mesh* mesh = g_pModelManager ? g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetScreenGroup(), m_Held) : nullptr;
    // Emptied before the draw: the draw's own flush finds nothing held.
    m_Held.iVertexCount = m_Held.iIndexCount = 0;
    if (!mesh || !g_pTexShaderManager) return;
    // The menus keep the environment's fog on for the race behind them; a screen quad lies at
    // the far end of the depth range (rhw 0.00001) and would come out all fog colour.
    IDirect3DDevice8* device = graph.m_lpDevice;
    DWORD fog = FALSE;
    if (device && fogOff) {
        device->GetRenderState(D3DRS_FOGENABLE, &fog);
        if (fog) device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    }
    ++m_iDraws;
    g_pTexShaderManager->RenderMesh(SShaderMesh{kind, mesh, {first, second, nullptr, nullptr, nullptr}});
    if (device && fog) device->SetRenderState(D3DRS_FOGENABLE, fog);
}

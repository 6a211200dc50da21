#pragma once
// The ground's fog per vertex while a terrain pass draws.
#include "platform/d3d8/D3D8.h"

// Moves an exponential table fog (per pixel) to the same fog per vertex, and puts the modes back
// when it goes. The ground's triangles are one to a few grid steps across, so the fog's curve
// over one moves a pixel by a level at most, while the per-pixel exponent is a good part of what
// llvmpipe spends on each of the ground's and the detail layer's pixels. A linear fog (the
// device without table fog) is per vertex already and stays as it is.
class CGroundVertexFog {
public:
    explicit CGroundVertexFog(IDirect3DDevice8* d) : m_pDevice(d) {
        if (!d) return;
        DWORD enabled = FALSE;
        d->GetRenderState(D3DRS_FOGENABLE, &enabled);
        d->GetRenderState(D3DRS_FOGTABLEMODE, &m_dwTable);
        d->GetRenderState(D3DRS_FOGVERTEXMODE, &m_dwVertex);
        m_bMoved = enabled && (m_dwTable == D3DFOG_EXP || m_dwTable == D3DFOG_EXP2);
        if (!m_bMoved) return;
        d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
        d->SetRenderState(D3DRS_FOGVERTEXMODE, m_dwTable);
    }
    ~CGroundVertexFog() {
        if (!m_bMoved) return;
        m_pDevice->SetRenderState(D3DRS_FOGVERTEXMODE, m_dwVertex);
        m_pDevice->SetRenderState(D3DRS_FOGTABLEMODE, m_dwTable);
    }
    CGroundVertexFog(const CGroundVertexFog&) = delete;
    CGroundVertexFog& operator=(const CGroundVertexFog&) = delete;

private:
    IDirect3DDevice8* m_pDevice;
    DWORD m_dwTable = D3DFOG_NONE;
    DWORD m_dwVertex = D3DFOG_NONE;
    bool m_bMoved = false;
};

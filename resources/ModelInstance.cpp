/*
 * Runs private copies of a composite's particle systems for one placed object. Init finds the
 * composite, clones its particle parts, sets the clones at marker parts and restarts them. Run
 * ages the clones and rebuilds a sphere around them, which UpdatePosition and SetTransform carry
 * through the object's matrix. m_bHasEmitters gates most calls: without particles Run returns
 * false and IsFinished returns true at once. The clones belong to the instance and die in Clear.
 */
#include "resources/ModelInstance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "resources/ComplexObject.h"
#include "resources/ParticleEmitter.h"

IInterface* CreateModelInstance() { return new CModelInstance(); }

CModelInstance::CModelInstance() = default;

CModelInstance::~CModelInstance() { Clear(); }

void CModelInstance::Clear() {
    for (int i = 0; i < m_iEmitters; ++i) {
        delete m_Emitters[i];
        m_Emitters[i] = nullptr;
    }
    m_iEmitters = 0;
}

// Unless the id is -1, the manager is asked again on each call, because it can unload a composite
// and leave m_lpObject dangling. The answer may be null while the composite is not loaded.
CComplexObject* CModelInstance::GetComplexObject() {
    if (m_ObjectID.iID == -1 || !g_pModelManager) return m_lpObject;
    return g_pModelManager->GetModel(m_ObjectID);
}

bool CModelInstance::Init(const SNameID& id, CComplexObject* object) {
    XTRY
    m_ObjectID = id;
    if (!object && g_pModelManager) {
        if (m_ObjectID.iID == -2 || g_pModelManager->IsForceLookup()) g_pModelManager->FindID(m_ObjectID);
        if (m_ObjectID.iID >= 0) object = g_pModelManager->GetModelForce(m_ObjectID);
    }
    m_lpObject = object;
    // Drops the clones of an earlier Init, or a second call would append to them. Clear does not
    // touch m_bHasEmitters, so the flag is reset separately.
    Clear();
    m_bHasEmitters = false;
    if (!object) {
        g_Log.Error("CModelInstance::Init() m_lpObject for model '%s' is NULL", m_ObjectID.szID);
        return false;
    }
    m_bEffectOnly = true;
    for (int i = 0; i < object->GetPartCount(); ++i) {
        const int type = object->GetPartType(i);
        if (type == PART_PARTICLES) {
            if (m_iEmitters >= kMaxEmitters) {
                g_Log.Error("CModelInstance::Init model '%s' has more than %d particle parts; the rest are left out",
                            m_ObjectID.szID, kMaxEmitters);
                // Goes on rather than stopping, since a later model or shape part must still clear
                // m_bEffectOnly.
                continue;
            }
            CParticleViewer* clone = static_cast<CParticleViewer*>(object->GetPart(i))->Clone();
            clone->SetRandomStream(EEffectStream::ModelAnimation);
            m_Emitters[m_iEmitters++] = clone;
            clone->Restart(false);
        } else if (type == PART_MODEL || type == PART_SHAPE) {
            m_bEffectOnly = false;
        }
    }
    if (m_iEmitters == 0) return true;
    m_bHasEmitters = true;
    // F turns the marker's axes (right, forward, up) into the emitter's (x, y, z).
    D3DXMATRIX f;
    std::memset(&f, 0, sizeof(f));
    f.m[0][0] = -1;
    f.m[1][2] = 1;
    f.m[2][1] = -1;
    f.m[3][3] = 1;
    // Emitter 0 looks for FX0 and emitter 9 for FX9; emitters 10 and 11 go straight to FX. A
    // numbered part that is not a hidden model also falls back to FX.
    for (int c = 0; c < m_iEmitters; ++c) {
        int marker = -1;
        if (c <= 9) {
            char name[4] = {'F', 'X', static_cast<char>('0' + c), 0};
            marker = object->FindPart(name);
        }
        if (marker < 0 || object->GetPartType(marker) != PART_HIDDEN_MODEL) marker = object->FindPart("FX");
        CParticleViewer* clone = m_Emitters[c];
        if (marker >= 0 && object->GetPartType(marker) == PART_HIDDEN_MODEL) {
            CModel* model = object->GetModel(marker);
            D3DXMATRIX m, placed;
            D3DXMatrixIdentity(&m);
            if (CreateTransData(m_TransData, model)) GetTransMatrixInstance(m, nullptr, model, m_TransData);
            // With row vectors f acts first, then the marker: an emitter vector (1, 2, 3) leaves f
            // as (-1, -3, 2). If CreateTransData fails, m stays identity and f alone is used.
            D3DXMatrixMultiply(&placed, &f, &m);
            clone->SetMatrix(placed);
            // Restart initialises each clone from its descriptor, so the placement has to be
            // stored there too.
            clone->GetDesc()->matrix = placed;
        } else {
            D3DXMatrixIdentity(&clone->GetDesc()->matrix);
        }
    }
    Restart();
    return true;
    XCATCH("CModelInstance::Init")
}

bool CModelInstance::Run(float dt) {
    XTRY
    // Every run advances, drawn or not: owners read IsFinished to decide when an object goes
    // (a splinter stays until its trail has faded), so the particles must age the same
    // whether or not anyone looked at them.
    if (!m_bHasEmitters) return false;
    // An inside-out box, so that the first min and max take over the first emitter's bounds.
    D3DXVECTOR3 lo(1e10f, 1e10f, 1e10f), hi(-1e10f, -1e10f, -1e10f);
    for (int i = 0; i < m_iEmitters; ++i) {
        m_Emitters[i]->Run(dt);
        D3DXVECTOR3 a, b;
        m_Emitters[i]->GetBoundingBox(a, b);
        lo = D3DXVECTOR3(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
        hi = D3DXVECTOR3(std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z));
    }
    // Centre and half diagonal of the joint box: corners (0, 0, 0) and (2, 4, 4) give centre (1,
    // 2, 2) and radius 3.
    m_vLocalCenter = (lo + hi) * 0.5f;
    const D3DXVECTOR3 d = m_vLocalCenter - lo;
    m_fLocalRadius = D3DXVec3Length(&d);
    return m_iEmitters > 0;
    XCATCH("CModelInstance::Run")
}

void CModelInstance::Stop() {
    if (!m_bHasEmitters) return;
    for (int i = 0; i < m_iEmitters; ++i) m_Emitters[i]->StopEmission(0);
}

void CModelInstance::Restart() {
    if (!m_bHasEmitters) return;
    for (int i = 0; i < m_iEmitters; ++i) {
        // Copied out first, so Init reads from a source that cannot change while the clone is
        // being reset.
        const SParticleDesc copy = *m_Emitters[i]->GetDesc();
        m_Emitters[i]->Init(copy);
    }
}

void CModelInstance::SetMatrix(const D3DXMATRIX& matrix) {
    if (!m_bHasEmitters) return;
    for (int i = 0; i < m_iEmitters; ++i) m_Emitters[i]->SetMatrix(matrix);
}

void CModelInstance::MoveTo(const D3DXMATRIX& matrix, float dt) {
    if (!m_bHasEmitters) return;
    for (int i = 0; i < m_iEmitters; ++i) m_Emitters[i]->MoveTo(matrix, dt);
}

bool CModelInstance::IsFinished() {
    if (!m_bHasEmitters) return true;
    for (int i = 0; i < m_iEmitters; ++i)
        if (!m_Emitters[i]->IsEmpty()) return false;
    return true;
}

void CModelInstance::UpdatePosition(const D3DXMATRIX& m, D3DXVECTOR3& centre, float& size) {
    const D3DXVECTOR3& c = m_vLocalCenter;
    m_vCenter = D3DXVECTOR3(c.x * m.m[0][0] + c.y * m.m[1][0] + c.z * m.m[2][0] + m.m[3][0],
                            c.x * m.m[0][1] + c.y * m.m[1][1] + c.z * m.m[2][1] + m.m[3][1],
                            c.x * m.m[0][2] + c.y * m.m[1][2] + c.z * m.m[2][2] + m.m[3][2]);
    m_fSize = (m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]) * m_fLocalRadius;
    centre = m_vCenter;
    size = m_fSize;
}

void CModelInstance::SetTransform(const D3DXMATRIX& matrix, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    if (!m_bHasEmitters) return;
    D3DXVECTOR3 c;
    float s;
    // Called for its side effect on m_vCenter and m_fSize; c and s are not used further.
    UpdatePosition(matrix, c, s);
    D3DXMATRIX m = matrix;
    const float s2 = m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2];
    // Takes the scale from the first row alone, so the matrix must be scaled uniformly. A scale of
    // 2 gives s2 = 4 and k = 0.5. The s2 > 0 test avoids a division by zero.
    if (std::fabs(s2 - 1.0f) > 0.01f && s2 > 0) {
        const float k = 1.0f / std::sqrt(s2);
        for (int r = 0; r < 3; ++r)
            for (int q = 0; q < 3; ++q) m.m[r][q] *= k;
    }
    // Adjugate of the 3x3 part, rows normalised: the inverse rotation up to scale.
    float adj[3][3];
    // The cyclic indices give each cofactor its sign, so no separate sign table is needed. For a
    // pure rotation the result equals the transpose.
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) {
            const int r1 = (q + 1) % 3, r2 = (q + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            adj[r][q] = m.m[r1][c1] * m.m[r2][c2] - m.m[r1][c2] * m.m[r2][c1];
        }
    for (auto& row : adj) {
        const float l = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        if (l > 0)
            for (float& v : row) v /= l;
    }
    // Rotates only, without translation, so a and b must be directions and not points.
    auto local = [&](const D3DXVECTOR3& v) {
        return D3DXVECTOR3(v.x * adj[0][0] + v.y * adj[1][0] + v.z * adj[2][0], v.x * adj[0][1] + v.y * adj[1][1] + v.z * adj[2][1],
                           v.x * adj[0][2] + v.y * adj[1][2] + v.z * adj[2][2]);
    };
    const D3DXVECTOR3 la = local(a), lb = local(b);
    for (int i = 0; i < m_iEmitters; ++i) m_Emitters[i]->SetOutsideVectors(la, lb);
}

void CModelInstance::Render(float* weights, int layer, bool drawObject) {
    XTRY
    if (drawObject) {
        if (CComplexObject* o = GetComplexObject()) o->Render(weights, layer, 0, false);
    }
    for (int i = 0; i < m_iEmitters; ++i) m_Emitters[i]->Render();
    XCATCH("CModelInstance::Render")
}

void CModelInstance::SetEmitterFactors(float emission, float speed) {
    for (int i = 0; i < m_iEmitters; ++i) m_Emitters[i]->SetFactors(emission, speed);
}

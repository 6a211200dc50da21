/*
 * Keeps a trail of smoke particles in a ring and draws it as camera-facing quads. AddPosition
 * spaces particles along the emitter's way and passes them to EmitParticle, Update ages and
 * retires them, and Render has MakeMesh rebuild the quads from what is alive. Ages are held per
 * cohort, the group emitted between two updates, so Update adds the time step to a few floats
 * instead of to each particle. Init must come first, since it creates both arrays and switches the
 * emitter on.
 */
#include "scene/Smoke.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/EffectRandom.h"
#include "engine/Log.h"
#include "engine/math/VectorOps.h"
#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "graphics/TexShaderManager.h"
#include "resources/ModelManager.h"
#include "scene/EffectRenderManager.h"
#include "scene/RenderCamera.h"
#include "scene/RenderUtils.h"

// Optional ground height for PushAway; while it is null, pushed particles keep the height the push
// gave them.
float (*CSmoke::s_pfnGround)(const D3DXVECTOR3&) = nullptr;

namespace {

constexpr float kPi = 3.14159265358979f;

// Sort scratch shared by every emitter (built one at a time on the main thread).
float g_aKeys[CSmoke::kMaxParticles];
int g_aSlots[CSmoke::kMaxParticles];
int g_aOrder[CSmoke::kMaxParticles];

CEffectRandom& SmokeRandom() { return GetEffectRandom(EEffectStream::Smoke); }

}  // namespace

CSmoke::~CSmoke() {
    delete[] m_pItems;
    delete[] m_pCohortAges;
}

// Equal read and write positions mean empty, so the old items may stay in memory. Closing the
// cohort makes the next particle open a fresh one.
void CSmoke::ClearRing() {
    m_iRead = m_iWrite = 0;
    m_iCohortRead = m_iCohortWrite = 0;
    m_bCohortOpen = false;
}

void CSmoke::Init(int type, int count, const D3DXVECTOR3& start, float density, float lifetime, float sizeScale, float growth) {
    XTRY
    if (count < 2 || count > kMaxParticles) {
        g_Log.Error("CSmoke::Init particle count %d held to 2..%d", count, kMaxParticles);
        count = std::clamp(count, 2, kMaxParticles);
    }
    m_iType = type;
    m_bActive = true;
    delete[] m_pItems;
    m_pItems = new SSmokeParticle[count]();
    delete[] m_pCohortAges;
    // One age more than there are slots: even when each particle has its own cohort, the write
    // position cannot meet the oldest one in use.
    m_pCohortAges = new float[count + 1]();
    m_iCapacity = count;
    ClearRing();
    m_vLastPos = start;
    m_fTrailLength = 0.0f;
    m_fDensity = density;
    m_fLifetime = lifetime;
    m_fSizeScale = sizeScale;
    m_fSizeGrowth = growth;
    m_Mesh.Allocate(6 * count, 4 * count, kEffectFVF);
    m_iShaderKind = type == 2 ? SHADER_PARTICLE_ADD : SHADER_PARTICLE;
    m_bGap = false;
    m_vDirection = D3DXVECTOR3(0, 0, 0);
    XCATCH("CSmoke::Init")
}

int CSmoke::GetParticleCount() const {
    if (m_iCapacity <= 0) return 0;
    return (m_iWrite - m_iRead + m_iCapacity) % m_iCapacity;
}

void CSmoke::AddPosition(std::uint32_t colour, const D3DXVECTOR3& p, float strength) {
    if (!m_bActive) return;
    const D3DXVECTOR3 d = p - m_vLastPos;
    const float length = Vec3Length(d);
    if (!(length >= 1e-6f)) return;  // also refuses a position that is not a number
    m_vDirection = d / length;
    if (m_bGap) {
        // A new strip: the emitter moves without counting the way.
        m_vLastPos = p;
        m_fTrailLength = 0.0f;
        m_bGap = false;
        return;
    }
    if (!(m_fDensity > 0.0f) || !std::isfinite(m_fDensity)) {
        m_vLastPos = p;
        return;
    }
    const D3DXVECTOR3 side(m_vDirection.y, -m_vDirection.x, 0.0f);
    const float g = 1.0f / m_fDensity;
    // w is the trail length at the last particle mark and o the way since then. With density 0.5
    // the spacing g is 2; at trail length 5, w is 4 and o is 1. A move of 4 then makes remaining
    // 5, puts particles 1 and 3 units past m_vLastPos, and the trail ends at 9.
    float w = std::trunc(m_fDensity * m_fTrailLength) * g;
    const float o = m_fTrailLength - w;
    float t = -o;
    float remaining = o + length;
    if (1000.0f * g < remaining || !std::isfinite(remaining)) {
        // A jump (respawn, teleport): the trail starts again here.
        m_fTrailLength = 0.0f;
        m_vLastPos = p;
        ClearRing();
        return;
    }
    while (remaining > g) {
        w += g;
        remaining -= g;
        t += g;
        const D3DXVECTOR3 e = m_vLastPos + m_vDirection * t;
        // The marks still advance at zero strength, so the spacing holds when smoke returns.
        if (strength <= 0.0f) continue;
        if (m_iType == 1) {
            const int k = SmokeRandom().Rand(100) - 50;
            // Turns k into an angle up to a quarter turn to either side of the way: k = 25 gives
            // 45 degrees. On level ground the particle lands 2 x m_fSizeScale from e, in the half
            // circle ahead.
            const float a = static_cast<float>(k) * 0.02f * kPi * 0.5f;
            const D3DXVECTOR3 v = (m_vDirection * std::cos(a) + side * std::sin(a)) * (2.0f * m_fSizeScale);
            EmitParticle(colour, e + v, strength);
        } else if (m_iType == 3) {
            EmitParticle(colour, e, strength);
        }
    }
    m_fTrailLength = remaining + w;
    m_vLastPos = p;
}

void CSmoke::EmitParticle(std::uint32_t colour, const D3DXVECTOR3& position, float strength) {
    if (!m_bActive || !m_pItems || m_iCapacity <= 0) return;
    SSmokeParticle q;
    q.fAge = 0.0f;
    // A draw of 500 gives factor 1; a draw of 0 gives 0.5625, a particle that fades at little more
    // than half speed. The factor multiplies the age in Alpha.
    const float f = 0.75f + static_cast<float>(SmokeRandom().Rand(1000)) * 0.0005f;
    q.fLifeFactor = f * f;
    q.fSize = 1.0f;
    q.iFrame = SmokeRandom().Rand(16);
    q.vPos = position;
    q.fStrength = strength;
    // The top byte is left free for the alpha that MakeMesh adds.
    q.uColor = colour & 0x00FFFFFFu;
    // The first particle since the last update opens a cohort of age 0.
    if (!m_bCohortOpen) {
        m_pCohortAges[m_iCohortWrite] = 0.0f;
        m_iCohortWrite = NextCohort(m_iCohortWrite);
        m_bCohortOpen = true;
    }
    // The open cohort sits just before the write position; the age array has m_iCapacity + 1
    // entries, so index 0 steps back to m_iCapacity.
    q.iCohort = m_iCohortWrite == 0 ? m_iCapacity : m_iCohortWrite - 1;
    m_pItems[m_iWrite] = q;
    m_iWrite = (m_iWrite + 1) % m_iCapacity;
    // A full ring drops its oldest particle: n slots keep n - 1.
    if (m_iWrite == m_iRead) m_iRead = (m_iRead + 1) % m_iCapacity;
    m_iCohortRead = m_pItems[m_iRead].iCohort;
}

int CSmoke::Alpha(const SSmokeParticle& p) const {
    // Fades with the square of the life left: lifetime 4, age 2, factor 1 and strength 1 give 0.25
    // x 127, cut to 31. Squaring makes an overrun life positive again, so MakeMesh tests Alive
    // first.
    const float life = m_fLifetime > 0.0f ? (m_fLifetime - Age(p) * p.fLifeFactor) / m_fLifetime : 0.0f;
    return std::clamp(SafeTrunc(life * life * p.fStrength * 127.0f), 0, 255);
}

float CSmoke::Size(const SSmokeParticle& p) const {
    if (m_bCohortOpen && NextCohort(p.iCohort) == m_iCohortWrite) return p.fSize;
    // Lifetime 4, age 2 and growth 3 give 2.5.
    return m_fLifetime > 0.0f ? Age(p) / m_fLifetime * m_fSizeGrowth + 1.0f : 1.0f;
}

const SSmokeParticle* CSmoke::GetRing() const {
    if (!m_pItems) return m_pItems;
    // Age and size are worked out when needed; this writes them into the items so that a reader of
    // the ring finds current values.
    for (int i = m_iRead; i != m_iWrite; i = (i + 1) % m_iCapacity) {
        SSmokeParticle& q = m_pItems[i];
        q.fAge = Age(q);
        if (Alive(q)) q.fSize = Size(q);
    }
    return m_pItems;
}

void CSmoke::Update(float dt) {
    if (!m_bActive || !m_pItems) return;
    // Closed before ageing, so particles emitted after this update start at age 0 instead of
    // joining an older group.
    m_bCohortOpen = false;
    for (int c = m_iCohortRead; m_iRead != m_iWrite && c != m_iCohortWrite; c = NextCohort(c)) m_pCohortAges[c] += dt;
    // The oldest that died go; a dead one behind a live one stays until it is the oldest.
    while (m_iRead != m_iWrite && !Alive(m_pItems[m_iRead])) m_iRead = (m_iRead + 1) % m_iCapacity;
    // With the ring empty both cohort positions meet, which leaves nothing to age.
    m_iCohortRead = m_iRead != m_iWrite ? m_pItems[m_iRead].iCohort : m_iCohortWrite;
}

void CSmoke::UpdateBounds() {
    if (!m_bActive || !m_pItems) return;
    D3DXVECTOR3 lo(1e10f, 1e10f, 1e10f), hi(-1e10f, -1e10f, -1e10f);
    for (int i = m_iRead; i != m_iWrite; i = (i + 1) % m_iCapacity) {
        const SSmokeParticle& q = m_pItems[i];
        if (!Alive(q)) continue;
        Vec3Min(lo, lo, q.vPos);
        Vec3Max(hi, hi, q.vPos);
    }
    m_vBoundsCentre = (lo + hi) * 0.5f;
    m_fBoundsRadius = Vec3Length(hi - m_vBoundsCentre);
}

void CSmoke::PushAway(const D3DXVECTOR3& centre, float push) {
    if (!m_bActive || !m_pItems) return;
    for (int i = m_iRead; i != m_iWrite; i = (i + 1) % m_iCapacity) {
        SSmokeParticle& q = m_pItems[i];
        if (!Alive(q)) continue;
        D3DXVECTOR3 away = q.vPos - centre;
        Vec3Normalize(away, away);
        q.vPos += away * (push * q.fLifeFactor);
        if (s_pfnGround) q.vPos.z = s_pfnGround(q.vPos) + Size(q) * 0.5f;
    }
}

void CSmoke::MakeMesh() {
    XTRY
    m_Mesh.iVertexCount = m_Mesh.iIndexCount = 0;
    m_Mesh.iFirstIndex = m_Mesh.iFirstVertex = 0;
    // The counts are already zero here, so after an early return Render draws nothing.
    if (!m_bActive || !m_pItems || !m_Mesh.pVertexData) return;
    const D3DXVECTOR3 eye = g_RenderCamera.position;
    int n = 0;
    for (int i = m_iRead; i != m_iWrite && n < kMaxParticles; i = (i + 1) % m_iCapacity) {
        const SSmokeParticle& q = m_pItems[i];
        if (!Alive(q)) continue;
        // The faintest are left out: a particle fades as it grows, so they are the largest, and
        // a trail flown through covered the screen many times over with pixels that were
        // shaded only to be dropped by the alpha test or to move the picture by a level or two.
        if (Alpha(q) <= kLeftOutAlpha) continue;
        const float key = Vec3LengthSq(q.vPos - eye);
        if (!(key > 3.0f)) continue;  // at the eye (or not a number): not drawn
        g_aKeys[n] = key;
        g_aSlots[n] = i;
        ++n;
    }
    SortIndicesByKey(g_aKeys, 1, n, g_aOrder);
    int drawn = 0;
    // The order is nearest first, so it is walked backwards: blended quads need the far ones drawn
    // before the near ones. Squared distances sort the same as distances.
    for (int k = n - 1; k >= 0; --k) {
        const SSmokeParticle& q = m_pItems[g_aSlots[g_aOrder[k]]];
        D3DXMATRIX m;
        BuildBillboardMatrix(eye, q.vPos, m);
        const int alpha = Alpha(q);
        const std::uint32_t colour = static_cast<std::uint32_t>(alpha) << 24 | q.uColor;
        const float s = Size(q) * m_fSizeScale;
        const int frame = q.iFrame & 15;
        const int base = drawn * 4;
        for (int l = 0; l < 4; ++l) {
            const int e = l % 2, h = l / 2;
            const float lx = (static_cast<float>(e) - 0.5f) * s, ly = (static_cast<float>(h) - 0.5f) * s;
            auto* v = reinterpret_cast<SEffectVertex*>(m_Mesh.VertexAt(base + l));
            v->x = lx * m._11 + ly * m._21 + q.vPos.x;
            v->y = lx * m._12 + ly * m._22 + q.vPos.y;
            v->z = lx * m._13 + ly * m._23 + q.vPos.z;
            v->colour = colour;
            // Frame 6 is column 2, row 1 of a 4 x 4 atlas: u 0.5 to 0.75, v 0.25 to 0.5.
            v->u0 = static_cast<float>(frame % 4 + e) * 0.25f;
            v->v0 = static_cast<float>(h + frame / 4) * 0.25f;
            v->u1 = v->v1 = 0.0f;
        }
        WORD* ix = m_Mesh.pIndexData + drawn * 6;
        const WORD b = static_cast<WORD>(base);
        ix[0] = b, ix[1] = b + 1, ix[2] = b + 2, ix[3] = b + 2, ix[4] = b + 1, ix[5] = b + 3;
        ++drawn;
    }
    m_Mesh.iVertexCount = drawn * 4;
    m_Mesh.iIndexCount = drawn * 6;
    XCATCH("CSmoke::MakeMesh")
}

void CSmoke::Render(CTexture* texture, bool resetWorld) {
    XTRY
    if (!m_bActive || !texture) return;
    MakeMesh();
    if (m_Mesh.iVertexCount <= 0 || !g_pModelManager || !g_pTexShaderManager) return;
    // The quads are already in world coordinates, so a world matrix left from another draw would
    // shift them.
    if (resetWorld) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        graph.SetWorldMatrix(&identity, true);
    }
    Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetEffectGroup(), m_Mesh);
    if (mesh) g_pTexShaderManager->RenderMesh(SShaderMesh{m_iShaderKind, mesh, {texture, nullptr, nullptr, nullptr, nullptr}});
    XCATCH("CSmoke::Render")
}

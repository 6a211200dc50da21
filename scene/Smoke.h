#pragma once
// CSmoke: a trail emitter of camera-facing textured particles. The host feeds it points along
// a path; it drops one particle every 1 / density world units of that path whatever the frame
// rate, ages them, and builds them into one quad mesh drawn back to front. Gliders drag a dust
// trail, explosions lay rings of smoke, missiles set one up.
//
// Its random draws (landing spot, life, atlas frame) come from the Smoke effect stream, never
// from the game's generator: a trail never changes the race.
//
// Particles laid between two updates are a cohort: they age by the same steps, so one age per
// cohort serves them all, bit for bit what each particle's own sum would be. An update ages the
// cohorts (a few dozen) rather than each particle of the ring (hundreds per glider, every frame,
// drawn or not); drawing reads a particle's age and size through its cohort.
#include <cstdint>

#include "graphics/MeshBuffer.h"
#include "platform/d3dx8/D3DXMath.h"

class CTexture;

struct SSmokeParticle {
    float fAge;         // its cohort's; up to date as GetRing hands the ring out
    float fLifeFactor;  // (0.75 + r x 0.0005)^2 for r in 0..999; alive while age x factor < lifetime
    float fSize;        // likewise
    std::int32_t iFrame;  // 0..15 of a 4 x 4 atlas
    D3DXVECTOR3 vPos;
    float fStrength;
    std::uint32_t uColor;  // RGB, top byte clear
    std::int32_t iCohort;  // its slot in the cohort ring
};

class CSmoke {
public:
    // A ring larger than this would not fit the sort scratch or 16-bit indices.
    static constexpr int kMaxParticles = 16384;
    // The particle kinds test alpha GREATER than the device's reference, 1 (the render-state
    // kinds' default): a particle of this vertex alpha or less has no texel that passes.
    static constexpr int kDroppedAlpha = 1;
    // Particles of this vertex alpha or less are left out of the mesh: those the alpha test
    // drops, and the next few, each under 2 % of its texel's colour over the picture.
    static constexpr int kLeftOutAlpha = 4;

    CSmoke() = default;
    virtual ~CSmoke();
    CSmoke(const CSmoke&) = delete;
    CSmoke& operator=(const CSmoke&) = delete;

    // Types: 1 glider dust (fanned behind the host), 2 missile, 3 explosion ring.
    void Init(int type, int count, const D3DXVECTOR3& start, float density, float lifetime, float sizeScale, float growth);
    void AddPosition(std::uint32_t colour, const D3DXVECTOR3& position, float strength);
    void EmitParticle(std::uint32_t colour, const D3DXVECTOR3& position, float strength);
    void Update(float dt);
    void PushAway(const D3DXVECTOR3& centre, float push);
    void MakeMesh();
    void Render(CTexture* texture, bool resetWorld);

    // The host's gap flag: the next point starts a new strip (moves the emitter, carries no
    // distance, emits nothing, keeps the particles) and clears the flag.
    void SetGap(bool gap) { m_bGap = gap; }
    bool GetGap() const { return m_bGap; }

    // The ground height under a point (water included) that PushAway sets particles on;
    // installed by the race. Without one particles keep their height.
    static void SetGroundSource(float (*ground)(const D3DXVECTOR3& point)) { s_pfnGround = ground; }

    int GetParticleCount() const;
    // The ring, each live particle's age and size first brought up to date from its cohort.
    const SSmokeParticle* GetRing() const;
    // The bounds of the live particles (centre and radius into the two fields), on demand:
    // nothing reads them every frame.
    void UpdateBounds();
    int GetReadIndex() const { return m_iRead; }
    int GetWriteIndex() const { return m_iWrite; }
    int GetCapacity() const { return m_iCapacity; }
    const SMeshBuffer& GetMesh() const { return m_Mesh; }
    bool IsActive() const { return m_bActive; }

    // Fields in the record's order.
    SSmokeParticle* m_pItems = nullptr;
    int m_iRead = 0;
    int m_iWrite = 0;
    int m_iCapacity = 0;
    D3DXVECTOR3 m_vDirection{0, 0, 0};
    D3DXVECTOR3 m_vLastPos{0, 0, 0};
    float m_fTrailLength = 0.0f;
    float m_fDensity = 0.0f;
    float m_fLifetime = 0.0f;
    float m_fSizeGrowth = 0.0f;
    D3DXVECTOR3 m_vBoundsCentre{0, 0, 0};
    float m_fBoundsRadius = 0.0f;
    int m_iShaderKind = 24;
    int m_iType = 0;
    float m_fSizeScale = 1.0f;
    bool m_bGap = false;
    SMeshBuffer m_Mesh;
    bool m_bActive = false;
    // The cohorts' ages, oldest first: a ring one longer than the particles' (a cohort holds
    // at least one particle of the ring, so they never fill it).
    float* m_pCohortAges = nullptr;
    int m_iCohortRead = 0;
    int m_iCohortWrite = 0;
    bool m_bCohortOpen = false;  // the newest cohort has not been through an update yet

private:
    float Age(const SSmokeParticle& p) const { return m_pCohortAges[p.iCohort]; }
    bool Alive(const SSmokeParticle& p) const { return Age(p) * p.fLifeFactor < m_fLifetime; }
    // Grows over the life from 1; a particle not yet updated keeps the 1 it was laid with.
    float Size(const SSmokeParticle& p) const;
    // The vertex alpha: fades with the square of the life left, times the strength laid with.
    int Alpha(const SSmokeParticle& p) const;
    int NextCohort(int c) const { return c + 1 == m_iCapacity + 1 ? 0 : c + 1; }
    void ClearRing();
    static float (*s_pfnGround)(const D3DXVECTOR3&);
};

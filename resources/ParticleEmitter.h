#pragma once
// CParticleEmitter: one particle system's simulation from a 488-byte description (emission
// cone, rate, life, gravity, damping, floor, velocity modifiers); CParticleViewer adds the
// 136-byte look (point sprites or quads with size, spin, fade and frame sheets), drawing, and
// the particle block of composite files: version 65539 and length, then the description,
// the modifier count and modifiers, and the look. Older blocks start with the length (1012:
// the oldest form with its 880-byte description and 128-byte look).
//
// The random draws per particle come in a fixed order, so that a seeded stream repeats the same
// particles. They come from an effect stream (engine/EffectRandom.h), never from the game's
// CRandom: particles are drawn, and drawing must not move the simulation's generator. An
// emitter runs on its own stream (Particles unless its owner says otherwise; model instances
// give their clones ModelAnimation); draws made while drawing always take Particles.
#include <cstdint>
#include <cstdio>

#include "engine/EffectRandom.h"
#include "engine/IInterface.h"
#include "resources/ModelManager.h"
#include "platform/d3dx8/D3DXMath.h"

class CMemoryStream;
class IFileHandler;


#pragma pack(push, 4)
struct SVelocityModifier {
    float vRates[3];
    float fReserved[3];
    std::uint8_t bOn;
    std::uint8_t pad[3];
    std::int32_t iKind;  // 2 rotate, 3 random push
};

struct SParticleDesc {
    std::int32_t iCapacity;
    float fSpread;
    float fLife;
    std::int32_t iReserved0;
    float fEmissionTime;
    float fPause;
    float fRate;
    float fPositionSpread;
    float fSpeed;
    float fMinSpeed;
    float fStartDelay;
    D3DXMATRIX matrix;
    float vVelocity[3];
    float fGravity;
    std::uint8_t bGravity;
    std::uint8_t pad0[3];
    float fDamping;
    std::uint8_t bDamping;
    std::uint8_t pad1[3];
    std::uint8_t Force[220];
    std::uint8_t bModifiers;
    std::uint8_t pad2[3];
    float fFloor;
    std::uint8_t bFloor;
    std::uint8_t pad3[3];
    std::uint8_t bBounce;
    std::uint8_t bFollow;
    std::uint8_t pad4[2];
    SVelocityModifier Modifiers[3];
    std::int32_t iModifiers;
    std::int32_t iReserved1;
    std::int32_t iReserved2;
    float fEmitterLife;
    std::uint8_t Reserved3[4];
};

struct SParticleLook {
    std::int32_t iKind;
    SNameID Texture;
    float fStartSize;
    float fEndSize;
    std::int32_t iColumns;
    std::int32_t iShader;
    float fSpin;
    std::uint8_t bRandomAngle;
    std::uint8_t bNoFade;
    std::uint8_t Reserved0[2];
    std::int32_t iRows;
    std::uint8_t Reserved1[68];
};
#pragma pack(pop)
static_assert(sizeof(SVelocityModifier) == 32, "modifier layout");
static_assert(sizeof(SParticleDesc) == 488, "particle description layout");
static_assert(sizeof(SParticleLook) == 136, "particle look layout");

struct SParticle {
    D3DXVECTOR3 vPosition;
    D3DXVECTOR3 vVelocity;
    float fReserved;
    float fLife;
    float fStartLife;
    float fFrameOffset;
    float fAngle;
};

class IParticleEmitter : public IInterface {
public:
    virtual void Init(SParticleDesc desc) = 0;
    virtual void Done() = 0;
    virtual void Run(float dt) = 0;
    virtual void SetDesc(SParticleDesc* desc) = 0;
    virtual SParticleDesc* GetDesc() = 0;
    virtual void SetMatrix(const D3DXMATRIX& matrix) = 0;
    virtual void MoveTo(const D3DXMATRIX& matrix, float dt) = 0;
    virtual void AddVelocity(const D3DXVECTOR3& v) = 0;
    virtual void Reset() = 0;
    virtual void StopEmission(int value) = 0;
    virtual void SaveToStream(CMemoryStream& stream) = 0;
    virtual bool LoadFromStream(CMemoryStream& stream, int version) = 0;
    virtual bool IsEmpty() = 0;
    virtual void SetDecrease(float gravity, bool on) = 0;
    virtual void SetDamping(float base, bool on) = 0;
    virtual void SetForce(const void* block224) = 0;
};

class CParticleEmitter : public IParticleEmitter {
public:
    static constexpr int kOldDescSize = 880;

    CParticleEmitter();
    ~CParticleEmitter() override;
    SNameID GetGUID() override { return MakeGUID("IParticleEmitter"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(SParticleDesc desc) override;
    void Done() override;
    void Run(float dt) override;
    void SetDesc(SParticleDesc* desc) override { m_pDesc = desc; }
    SParticleDesc* GetDesc() override { return m_pDesc; }
    void SetMatrix(const D3DXMATRIX& matrix) override;
    void MoveTo(const D3DXMATRIX& matrix, float dt) override;
    void AddVelocity(const D3DXVECTOR3& v) override;
    void Reset() override;
    void StopEmission(int value) override;
    void SaveToStream(CMemoryStream& stream) override;
    bool LoadFromStream(CMemoryStream& stream, int version) override;
    bool IsEmpty() override { return m_iLive == 0; }
    void SetDecrease(float gravity, bool on) override;
    void SetDamping(float base, bool on) override;
    void SetForce(const void* block224) override;

    void SetOutsideVectors(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
        m_vAxisA = a;
        m_vAxisB = b;
    }
    void GetBoundingBox(D3DXVECTOR3& min, D3DXVECTOR3& max) const {
        min = m_vMin;
        max = m_vMax;
    }
    void FreeParticle(int slot);
    void SetFactors(float emission, float speed) {
        m_fEmissionFactor = emission;
        m_fSpeedFactor = speed;
    }
    // The stream that Run draws from.
    void SetRandomStream(EEffectStream stream) { m_eRandom = stream; }
    EEffectStream GetRandomStream() const { return m_eRandom; }
    int GetLiveCount() const { return m_iLive; }
    // Live slots in increasing order: first, then next (0 ends).
    int FirstLive() const { return m_pLinks ? m_pLinks[0].forward : 0; }
    int NextLive(int slot) const { return m_pLinks[slot].forward ? slot + m_pLinks[slot].forward : 0; }
    SParticle& Particle(int slot) { return m_pParticles[slot]; }

protected:
    void NextGeneration(float t);
    void Update(int slot, float t);
    void Emit(int n);
    int AllocParticle();
    void MarkLive(int slot, bool live);
    int LiveBefore(int slot) const;  // the live slot before this one, 0 (the head) when none
    void Widen(const D3DXVECTOR3& p);
    float RandF(float max) { return GetEffectRandom(m_eRandom).RandF(max); }

    SParticleDesc m_Desc;
    std::uint8_t m_OldDesc[kOldDescSize];
    D3DXVECTOR3 m_vAxisA{0, 0, 1};
    D3DXVECTOR3 m_vAxisB{1, 0, 0};
    D3DXVECTOR3 m_vDisplacement{0, 0, 0};
    bool m_bStopped = false;
    float m_fLastStep = 0;
    float m_fElapsed = 0;
    float m_fEmissionClock = 0;
    float m_fPauseClock = 0;
    float m_fAccumulator = 0;
    float m_fSinceMatrix = 0;
    float m_fDelay = 0;
    D3DXVECTOR3 m_vMin{0, 0, 0};
    D3DXVECTOR3 m_vMax{0, 0, 0};
    struct SLink {
        int forward;
        int backward;
    };
    int m_iCapacity = 0;
    int m_iLive = 0;
    SParticle* m_pParticles = nullptr;
    SLink* m_pLinks = nullptr;
    int m_iFreeTop = 0;
    int* m_pFree = nullptr;
    std::uint64_t* m_pLiveBits = nullptr;   // bit s: slot s is live
    std::uint64_t* m_pLiveWords = nullptr;  // bit w: word w of m_pLiveBits is not zero
    SParticleDesc* m_pDesc;
    std::uint8_t* m_pOldDesc;
    float m_fEmissionFactor = 1.0f;
    float m_fSpeedFactor = 1.0f;
    float m_fLogDamping = 0.0f;
    EEffectStream m_eRandom = EEffectStream::Particles;
};

class CParticleViewer : public CParticleEmitter {
public:
    static constexpr std::int32_t kBlockVersion = 65539;
    static constexpr int kMaxCapacity = 16384;

    CParticleViewer();
    ~CParticleViewer() override;
    void Init(SParticleDesc desc) override;
    void Done() override;
    void SaveToStream(CMemoryStream& stream) override;
    bool LoadFromStream(CMemoryStream& stream, int version) override;
    virtual void Restart(bool useDefault);
    virtual void Render();

    CParticleViewer* Clone();
    // The particle block of a composite file. False (with a log line) for a damaged block.
    bool Load(IFileHandler* file);
    bool Save(std::FILE* file);

    SParticleLook& Look() { return *m_pLook; }
    static SParticleDesc DefaultDesc();
    // Fills the vertex block for the particles as they are now (what Render draws).
    int BuildVertices(double t);
    SMeshBuffer& Vertices() { return m_Vertices; }

private:
    SParticleLook m_Look;
    SMeshBuffer m_Vertices;
    SNameID m_TextureID;
    SParticleLook* m_pLook;
};

IInterface* CreateParticleViewer();

#pragma once
// Weather particles: snow, rain and a wind-driven storm drawn as a cloud of particles in a
// box that travels with the camera; particles that leave the box re-enter on the opposite
// side. CEnvFX is the base (the fade alone); the environment creates one kind per weather,
// moves its centre to the camera, runs it and draws it once per frame.
#include <cstdint>
#include <vector>

#include "resources/ModelManager.h"
#include "engine/NameID.h"
#include "platform/d3dx8/D3DXMath.h"

struct SEnvParticle {
    D3DXVECTOR3 vPos;
    std::uint8_t uFlags[4];  // [0]: wrapped this frame
};
struct SEnvParticleMoving : SEnvParticle {
    D3DXVECTOR3 vVelocity;
    float fSpeed;
};
struct SEnvParticleRain : SEnvParticle {
    D3DXVECTOR3 vTail;  // relative to the centre
};
static_assert(sizeof(SEnvParticle) == 16 && sizeof(SEnvParticleMoving) == 32 && sizeof(SEnvParticleRain) == 28);

// Particles per unit of intensity, and the most a kind allocates (what one buffer of the
// effect render groups holds), so an intensity read from a file cannot ask for more.
constexpr float kEnvParticlesPerIntensity = 8000.0f;
constexpr int kEnvMaxPointParticles = 16000;
constexpr int kEnvMaxRainParticles = 15000;

class CEnvFX {
public:
    CEnvFX() = default;
    virtual ~CEnvFX() = default;
    CEnvFX(const CEnvFX&) = delete;
    CEnvFX& operator=(const CEnvFX&) = delete;

    virtual void Init(float intensity) { fIntensity = intensity; }
    virtual void Spawn() {}
    virtual void Render() {}
    // The fade step: state 1 fades in, 2 out, over 20 seconds; active = trunc(count x fade).
    virtual void Run(float dt);
    virtual int GetParticleSize() const { return static_cast<int>(sizeof(SEnvParticle)); }
    virtual void OnMove() {}

    // Wraps every particle that left the box to the opposite side and marks it.
    void Check();
    // Follows the camera; a move whose squared length exceeds 1.5 H spawns the cloud anew.
    void SetCentre(const D3DXVECTOR3& centre);
    // Shows the effect at once (full, steady).
    void ShowAtOnce();
    // The environment's wind, read by the next Run.
    void SetWind(const D3DXVECTOR3& wind) { vWind = wind; }

    int GetCount() const { return iCount; }
    int GetActive() const { return iActive; }
    SEnvParticle* ParticleAt(int i) {
        return reinterpret_cast<SEnvParticle*>(m_Particles.data() + static_cast<size_t>(i) * GetParticleSize());
    }
    // The mesh the last Run or Render built (vertex count = particles drawn, 3 per drop for rain).
    const SMeshBuffer& GetMesh() const { return m_Mesh; }

    float fFade = 0.0f;
    D3DXVECTOR3 vCentre{0, 0, 0};
    int iCount = 0;
    float fHalf = 25.0f;
    float fIntensity = 0.0f;
    int iActive = 0;
    int iFadeState = 0;  // 0 steady, 1 fading in, 2 fading out
    D3DXVECTOR3 vWind{0, 0, 0};

protected:
    void Allocate(float intensity, int limit);
    // Positions uniform in [-H, H) across and [-H/2, H/2) up from the centre.
    D3DXVECTOR3 RandomOffset() const;
    // The point lies in the view (clip coordinates of the render camera, 2 % margin).
    static bool InView(const D3DXVECTOR3& p);
    void BuildPoints();
    void DrawPoints();

    std::vector<std::uint8_t> m_Particles;
    SMeshBuffer m_Mesh;
    SNameID m_Texture;
};

class CEnvFXSnow : public CEnvFX {
public:
    void Init(float intensity) override;
    void Spawn() override;
    void Run(float dt) override;
    void Render() override;
    int GetParticleSize() const override { return static_cast<int>(sizeof(SEnvParticleMoving)); }
};

class CEnvFXRain : public CEnvFX {
public:
    void Init(float intensity) override;
    void Spawn() override;
    void Run(float dt) override;
    void Render() override;
    int GetParticleSize() const override { return static_cast<int>(sizeof(SEnvParticleRain)); }
    D3DXVECTOR3 vPrevCentre{0, 0, 0};
};

class CEnvFXStorm : public CEnvFX {
public:
    void Init(float intensity) override;
    void Spawn() override;
    void Run(float dt) override;
    void Render() override { DrawPoints(); }
    int GetParticleSize() const override { return static_cast<int>(sizeof(SEnvParticleMoving)); }
};

// The accumulated engine time the snow sway reads (the resource engine's by default).
void SetEnvFXClock(double (*clock)());

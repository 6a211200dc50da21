#pragma once
// Lamps: the track's light sources. At night (or always, when so marked) a lamp adds its
// Direct3D light to the scene's light array each frame, pulsing when it has a period, fading
// out far from the camera; its model plays a switch animation.
#include "graphics/MeshBuffer.h"
#include "objects/ObjectManager.h"
#include "platform/d3d8/D3D8.h"

struct SLampRecord : SGameObjRecord {
    SNameID Flare;
    SNameID Glow;
    SNameID Shadow;
    float Scale = 1.0f;
    std::int32_t Type = 1;
    float Distance = 75.0f;
    std::uint32_t Ambient = 0x1f1f1f;
    std::uint32_t Diffuse = 0x7f7f7f;
    std::uint32_t Specular = 0x7f7f7f;
    float Attenuation0 = 0.0f;
    float Attenuation1 = 0.009f;
    float Attenuation2 = 0.0002f;
    float Theta = 20.0f;
    float Phi = 30.0f;
    float Falloff = 1.0f;
    float Period = 0.0f;
    float Dim = 0.95f;
    bool AlwaysOn = false;
    float AnimatedTime = 2.0f;
    float Rotate = 0.0f;
    // Filled by the program, never by the table.
    bool prepared = false;
    std::int32_t fxPart = -1;
    std::int32_t lightPart = -1;
    std::int32_t fxTransData[4] = {-1, -1, -1, -1};
    std::int32_t lightTransData[4] = {-1, -1, -1, -1};
    float ambientValue[4] = {};
    float diffuseValue[4] = {};
    float specularValue[4] = {};
};

// An angle in degrees brought into 0..360 by one turn at most, in radians.
float LampAngle(float degrees);
// Whether a lamp is lit under the environment's ambient (a) and sun (b) colours: the blue
// channels, thresholded at 0.5.
float LampDaylightIntensity(std::uint32_t a, std::uint32_t b);
// The pulse factor at engine time t: 1 when steady (period 0 or dim 1).
float LampPulse(float t, float period, float dim);

class CLampObj : public CGameObj {
public:
    ~CLampObj() override;
    SNameID GetGUID() override { return MakeGUID("ILampObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void OnChangeParam() override;
    void Run(float dt) override;
    void PreDraw() override;
    void Draw() override;
    void DrawEffect(int pass) override;

    SLampRecord* LampRecord();

    D3DLIGHT8 light{};
    float intensity = 0.0f;
    float effective = 0.0f;
    float phase = 0.0f;
    float fade = 1.0f;
    D3DXVECTOR3 fxPoint{0, 0, 0};
    D3DXVECTOR3 lightPoint{0, 0, 0};
    // The landscape patch the lamp lights, made on its first lit draw.
    SMeshBuffer groundMesh;

private:
    void BuildGroundMesh();
    void UpdateLightPoints();
    void InitLight();
};

class CLampManager : public CCategoryManager<SLampRecord> {
public:
    CLampManager();
    SNameID GetGUID() override { return MakeGUID("ILampManager"); }
    // Binds the table and converts every record's colours to floats.
    bool Init(const SNameID& typeId, const char* tableName, int objectFactory) override;
    // Prepares a record once its model is loaded (at once without a model).
    void InitLamp(SNameID& recordId);
};

// Each colour 0xAARRGGBB as r, g, b, a in 0..1.
void LampColourValues(SLampRecord& r);

IInterface* CreateLampManager();
IInterface* CreateLampObj();

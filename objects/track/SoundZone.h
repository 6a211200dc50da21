#pragma once
// Sound zones and map covers. A sound zone is a sphere of ambient sound: while the camera is
// inside it the zone plays its sound in bursts of a randomised length separated by randomised
// pauses. The lengths only sound, so they come from the SoundZone effect stream, never from
// the game's generator. A map cover is a flat cover on the landscape: a patch of the
// landscape's triangles under it and a texture transform turned to its heading.
#include <cstdint>

#include "graphics/MeshBuffer.h"
#include "objects/ObjectManager.h"
#include "platform/d3dx8/D3DXMath.h"

struct SSoundZoneRecord : SGameObjRecord {
    bool Loop = false;
    float Random = 0.5f;
    float Period = 10.0f;
    float Length = 5.0f;
};

struct SMapCoverRecord : SGameObjRecord {
    std::int32_t Type = 0;
    float Period = 0.0f;
};

// RandomScale's spread drawn from the SoundZone effect stream (nothing drawn when random is 1).
float SoundZoneScale(float value, float random);
// A cover's texture transform for a heading of a radians: about the texture's centre.
D3DXMATRIX MapCoverTextureMatrix(float a);

class CSoundZoneObj : public CGameObj {
public:
    CSoundZoneObj();
    ~CSoundZoneObj() override;
    SNameID GetGUID() override { return MakeGUID("ISoundZoneObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void OnChangeParam() override;
    void Run(float dt) override;

    const SSoundZoneRecord* SoundZoneRecord() const;

    float radiusSq = 10000.0f;
    std::int32_t source = -1;
    bool playing = false;
    float pauseTimer = 0.0f;
    float burstTimer = 0.0f;

private:
    void Release();
};

class CMapCoverObj : public CGameObj {
public:
    static constexpr int kPatchVertices = 6000;
    static constexpr int kPatchTriangles = 2000;

    CMapCoverObj();
    ~CMapCoverObj() override;
    SNameID GetGUID() override { return MakeGUID("IMapCoverObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void OnChangeParam() override;

    SMeshBuffer patch;
    bool patchFilled = false;
    D3DXMATRIX textureMatrix;
};

class CSoundZoneManager : public CCategoryManager<SSoundZoneRecord> {
public:
    CSoundZoneManager();
    SNameID GetGUID() override { return MakeGUID("ISoundZoneManager"); }
};

class CMapCoverManager : public CCategoryManager<SMapCoverRecord> {
public:
    CMapCoverManager();
    SNameID GetGUID() override { return MakeGUID("IMapCoverManager"); }
};

IInterface* CreateSoundZoneManager();
IInterface* CreateSoundZoneObj();
IInterface* CreateMapCoverManager();
IInterface* CreateMapCoverObj();

// CSoundZoneObj, CMapCoverObj and their managers.
#include "objects/track/SoundZone.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/SoundManager.h"
#include "engine/EffectRandom.h"
#include "engine/Log.h"
#include "objects/track/TrackObjectUtil.h"
#include "world/Location.h"

// Plays ambient sounds around the camera in timed bursts, and prepares a landscape patch and a
// texture matrix for covers. A zone's Run compares the camera distance with radiusSq, steps a
// cycle made of the playing flag and two timers, and starts or drops the one sound source it
// holds; SoundZoneScale rolls the timers. Release gives the source back when the camera leaves,
// the burst ends or the zone is destroyed. A cover's Init has to allocate the patch before
// OnChangeParam can fill it.
float SoundZoneScale(float value, float random) {
    if (random == 1.0f) return value;
    // random is the lowest share kept: 10 with 0.5 gives 5 up to 10.
    return value * (random + GetEffectRandom(EEffectStream::SoundZone).RandF(1.0f - random));
}

D3DXMATRIX MapCoverTextureMatrix(float a) {
    D3DXMATRIX to, rot, back, out;
    D3DXMatrixIdentity(&to);
    to._31 = -0.5f;
    to._32 = -0.5f;
    D3DXMatrixIdentity(&rot);
    rot._11 = std::cos(a);
    rot._12 = -std::sin(a);
    rot._21 = std::sin(a);
    rot._22 = std::cos(a);
    D3DXMatrixIdentity(&back);
    back._31 = 0.5f;
    back._32 = 0.5f;
    // Row vectors, so the leftmost matrix acts first: centre to origin, turn, back. For a quarter
    // turn (1, 0.5) becomes (0.5, 0), then (0, -0.5), then (0.5, 0), while (0.5, 0.5) stays put.
    D3DXMatrixMultiply(&out, &to, &rot);
    D3DXMatrixMultiply(&out, &out, &back);
    return out;
}

// ---------------------------------------------------------------- managers

CSoundZoneManager::CSoundZoneManager() {
    SSoundZoneRecord& d = DefaultRecord();
    AddFieldDesc(OBJ_FIELD(d, Loop, "Loop", ftBoolean));
    AddFieldDesc(OBJ_FIELD(d, Random, "Random", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Period, "Period", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Length, "Length", ftFloat));
}

CMapCoverManager::CMapCoverManager() {
    SMapCoverRecord& d = DefaultRecord();
    AddFieldDesc(OBJ_FIELD(d, Type, "Type", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, Period, "Period", ftFloat));
}

// ---------------------------------------------------------------- sound zone

CSoundZoneObj::CSoundZoneObj() {
    radius = 100.0f;
    needsRun = true;
    wantsBody = false;
}

CSoundZoneObj::~CSoundZoneObj() { Release(); }

const SSoundZoneRecord* CSoundZoneObj::SoundZoneRecord() const {
    // An unchecked cast: it holds only while the record comes from a manager of SSoundZoneRecord.
    // Null stays null.
    return static_cast<const SSoundZoneRecord*>(static_cast<const void*>(record));
}

void CSoundZoneObj::Init(const SNameID& manager, const SNameID& recordIdIn, const float* matrix, const SNameID* name) {
    XTRY
    CGameObj::Init(manager, recordIdIn, matrix, name);
    needsRun = true;
    // Scale 1 gives 100; a scale of 0.05 would give 5 and is lifted to 10. radiusSq has to follow,
    // as Run tests the camera against the square.
    radius = std::max(100.0f * PlacementScale(*this), 10.0f);
    radiusSq = radius * radius;
    XCATCH("CSoundZoneObj::Init")
}

void CSoundZoneObj::OnChangeParam() {
    XTRY
    CGameObj::OnChangeParam();
    if (record && g_pSoundManager && record->Sound.szID[0] != '\0' && record->Sound.iID < 0)
        g_pSoundManager->HasID(record->Sound);
    XCATCH("CSoundZoneObj::OnChangeParam")
}

void CSoundZoneObj::Release() {
    // -1 means no source, so repeated calls do nothing.
    if (source != -1 && g_pSoundManager) g_pSoundManager->DeleteSndSrc(source, true);
    source = -1;
}

void CSoundZoneObj::Run(float dt) {
    XTRY
    const SSoundZoneRecord* r = SoundZoneRecord();
    if (!r) return;
    SNameID sound = r->Sound;
    // Without a sound manager nothing can tell an unknown sound: the zone keeps its timing.
    if (sound.szID[0] == '\0' || (g_pSoundManager && !g_pSoundManager->HasID(sound))) {
        Delete(false);
        return;
    }
    const float d2 = CameraDistanceSq(GetPosition());
    // 2 on the square is about 1.41 on the distance: at radius 100 the cycle resets beyond 141.
    // With the timers at 0 and playing false, a returning camera finds a burst due at once.
    if (d2 > 2.0f * radiusSq || !exists) {
        pauseTimer = burstTimer = 0.0f;
        playing = false;
        Release();
        return;
    }
    bool due = false, ended = false;
    if (!playing) {
        if (pauseTimer > 0.0f) {
            pauseTimer -= dt;
        } else {
            burstTimer = SoundZoneScale(r->Length, r->Random);
            due = true;
        }
    } else if (burstTimer > 0.0f) {
        burstTimer -= dt;
    } else {
        pauseTimer = SoundZoneScale(r->Period, r->Random);
        ended = true;
    }
    // Between radius and 1.41 times radius the timers go on in silence, but neither flag is acted
    // on: a burst that is due or ended is rolled again each frame until the camera is within the
    // radius.
    if (d2 > radiusSq) {
        Release();
        return;
    }
    if (due) playing = true;
    if (ended) {
        Release();
        playing = false;
    }
    // Also true when the camera returns from the outer ring in mid-burst, and on the next frame if
    // AddSndSrc gave -1.
    if (playing && source == -1 && g_pSoundManager) {
        source = g_pSoundManager->AddSndSrc(sound, GetPosition());
        if (source != -1) {
            g_pSoundManager->SetMaxDistSndSrc(source, 0.1f * radius, radius);
            g_pSoundManager->PlaySndSrc(source, r->Loop, false, true);
        }
    }
    XCATCH("CSoundZoneObj::Run")
}

// ---------------------------------------------------------------- map cover

CMapCoverObj::CMapCoverObj() {
    radius = 100.0f;
    wantsBody = false;
    D3DXMatrixIdentity(&textureMatrix);
}

CMapCoverObj::~CMapCoverObj() { patch.Free(); }

void CMapCoverObj::Init(const SNameID& manager, const SNameID& recordIdIn, const float* matrix, const SNameID* name) {
    XTRY
    CGameObj::Init(manager, recordIdIn, matrix, name);
    // A scale of 7.5 reaches the cap of 150.
    radius = std::min(20.0f * PlacementScale(*this), 150.0f);
    const D3DXMATRIX& m = transform.matrix;
    // A uniform positive scale cancels out in atan2, so only the heading is left.
    textureMatrix = MapCoverTextureMatrix(std::atan2(m._21, m._11));
    if (!patch.iVertexCapacity)
        patch.Allocate(3 * kPatchTriangles, kPatchVertices, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    // Must follow Allocate: with no vertex capacity OnChangeParam returns before it asks for the
    // mesh.
    OnChangeParam();
    XCATCH("CMapCoverObj::Init")
}

void CMapCoverObj::OnChangeParam() {
    XTRY
    CGameObj::OnChangeParam();
    radius = std::min(20.0f * PlacementScale(*this), 150.0f);
    if (!patch.iVertexCapacity) return;
    CLocation& loc = cellOwner ? *cellOwner : g_Location;
    patchFilled = loc.GetMapMesh(GetPosition().x, GetPosition().y, 0.0f, radius, &patch);
    // The cover draws as a plain world object (its record's model); the patch and the texture
    // matrix stay ready for a decal pass, which the game does not have.
    XCATCH("CMapCoverObj::OnChangeParam")
}

IInterface* CreateSoundZoneManager() { return new (std::nothrow) CSoundZoneManager(); }
IInterface* CreateSoundZoneObj() { return new (std::nothrow) CSoundZoneObj(); }
IInterface* CreateMapCoverManager() { return new (std::nothrow) CMapCoverManager(); }
IInterface* CreateMapCoverObj() { return new (std::nothrow) CMapCoverObj(); }

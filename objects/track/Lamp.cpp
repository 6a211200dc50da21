// CLampManager and CLampObj: lamps and their lights.
#include "objects/track/Lamp.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/track/TrackObjectDraw.h"
#include "physics/IPhysObject.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "scene/LightWare.h"
#include "scene/RenderCamera.h"
#include "scene/RenderUtils.h"
#include "world/Location.h"
#include "world/Environment.h"

namespace {

// Splits 0xAARRGGBB into r, g, b, a order, so alpha, the top byte, lands last. The default ambient
// 0x1f1f1f gives 31 / 255 = 0.122 in each colour channel and 0 in alpha.
void ToValue(std::uint32_t c, float out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
}

// Only the colour channels take the factor; alpha passes through unchanged.
D3DCOLORVALUE Scaled(const float v[4], float k) { return D3DCOLORVALUE{v[0] * k, v[1] * k, v[2] * k, v[3]}; }

// The landscape patch a lamp lights: at most 1200 vertices.
constexpr int kGroundVertices = 1200;
// Room for 1200 triangles, three indices each: 3600 in all.
constexpr int kGroundIndices = 3 * 1200;
// The sprites' quad is 100 units a side: the record's size factor x 0.01 makes a sprite
// `Scale` x radius across.
constexpr float kSpriteQuadSide = 100.0f;

// An id counts as set only with both a name and a number other than -1.
bool ValidId(const SNameID& id) { return id.szID[0] != '\0' && id.iID != -1; }

// Touches only the upper 3x3, so the translation in the fourth row stays and a sprite grows about
// its own centre.
void ScaleAxes(D3DXMATRIX& m, float k) {
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) m.m[row][c] *= k;
}

}  // namespace

CLampObj::~CLampObj() = default;

// Fills the landscape patch around the lamp. The buffer is allocated once and reused on later
// calls, so a non-null pVertexData also tells InitLight that there is a patch to keep up to date.
void CLampObj::BuildGroundMesh() {
    XTRY
    if (!groundMesh.pVertexData) {
        if (!groundMesh.Allocate(kGroundIndices, kGroundVertices, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2)) return;
        std::fill(groundMesh.pVertexData, groundMesh.pVertexData + kGroundVertices * groundMesh.iStride, BYTE{0});
    }
    // A lamp owned by a cell takes the ground of that cell's location, any other lamp that of the
    // global one.
    CLocation& loc = cellOwner ? *cellOwner : g_Location;
    // On failure the buffer stays allocated but its index count drops to zero, which Draw tests
    // before using the patch.
    if (!loc.GetMapMesh(GetPosition().x, GetPosition().y, 0.0f, radius, &groundMesh)) groundMesh.iIndexCount = 0;
    // The colour is not read by the ground light's kind; white keeps it neutral elsewhere.
    for (int i = 0; i < groundMesh.iVertexCount; ++i)
        reinterpret_cast<std::uint32_t*>(groundMesh.VertexAt(i))[3] = 0xFFFFFFFFu;
    XCATCH("CLampObj::BuildGroundMesh")
}

namespace {

}  // namespace

// For example 370 becomes 10 and then 0.175 radians, and -90 becomes 270 and then 4.712.
float LampAngle(float degrees) {
    if (degrees > 360.0f) degrees -= 360.0f;
    if (degrees < 0.0f) degrees += 360.0f;
    return degrees * 0.017453292f;
}

// The sun's blue weighs twice the ambient's, and the test comes down to 2 * sun + ambient < 384.
// With sun 64 and ambient 64, i is 1 - 0.75 / 3 = 0.75 and the lamp is lit; with 128 and 128, i is
// exactly 0.5 and it stays dark.
float LampDaylightIntensity(std::uint32_t a, std::uint32_t b) {
    const float i = 1.0f - (static_cast<float>(b & 0xFF) / 128.0f + static_cast<float>(a & 0xFF) / 256.0f) / 3.0f;
    return i > 0.5f ? 1.0f : 0.0f;
}

// A sine that swings between dim and 1. With dim 0.95 it gives 0.975 at t = 0, 1 a quarter period
// later and 0.95 at three quarters. The early return also keeps a zero period out of the division.
float LampPulse(float t, float period, float dim) {
    if (period == 0.0f || dim == 1.0f) return 1.0f;
    return (std::sin(t / period * 6.2831855f) + 1.0f) * (1.0f - dim) * 0.5f + dim;
}

void LampColourValues(SLampRecord& r) {
    ToValue(r.Ambient, r.ambientValue);
    ToValue(r.Diffuse, r.diffuseValue);
    ToValue(r.Specular, r.specularValue);
}

// ---------------------------------------------------------------- manager

CLampManager::CLampManager() {
    // The table's columns are described against the default record's members. The members the
    // program fills itself, such as prepared and the part indices, are left out, so no column can
    // set them.
    SLampRecord& d = DefaultRecord();
    AddFieldDesc(OBJ_FIELD(d, Type, "Type", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, AlwaysOn, "AlwaysOn", ftBoolean));
    AddFieldDesc(OBJ_FIELD(d, Distance, "Distance", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Ambient, "Ambient", ftInteger6));
    AddFieldDesc(OBJ_FIELD(d, Diffuse, "Diffuse", ftInteger6));
    AddFieldDesc(OBJ_FIELD(d, Specular, "Specular", ftInteger6));
    AddFieldDesc(OBJ_FIELD(d, Attenuation0, "Attenuation0", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Attenuation1, "Attenuation1", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Attenuation2, "Attenuation2", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Period, "Period", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Dim, "Dim", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Theta, "Theta", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Phi, "Phi", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Falloff, "Falloff", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Rotate, "Rotate", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Flare, "Flare", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, Glow, "Glow", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, Scale, "Scale", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Shadow, "Shadow", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, AnimatedTime, "AnimatedTime", ftFloat));
    // The float colours are derived values, so the default record needs its own conversion; Init
    // does the same for the table's records.
    LampColourValues(d);
}

bool CLampManager::Init(const SNameID& type, const char* tableName, int factory) {
    XTRY
    if (!CCategoryManager::Init(type, tableName, factory)) return false;
    // This has to follow the base Init, which brings in the packed colours that are converted
    // here.
    for (int i = 0; i < m_Records.GetCount(); ++i)
        LampColourValues(*static_cast<SLampRecord*>(m_Records.GetRecord(i)));
    return true;
    XCATCH("CLampManager::Init")
}

// Stores the marker indices in the record, so the work is done once and serves every lamp that
// uses it. Until prepared is set, UpdateLightPoints and DrawEffect call this again.
void CLampManager::InitLamp(SNameID& id) {
    XTRY
    SLampRecord* r = GetRecord(id);
    if (r->prepared) return;
    SNameID model = r->Model;
    if (!g_pModelManager || model.szID[0] == '\0' || !g_pModelManager->HasID(model)) {
        // With no model to wait for, the record is finished at once and its marker indices stay as
        // they are.
        r->prepared = true;
        return;
    }
    CComplexObject* loaded = g_pModelManager->GetModel(model);
    // The model is known but not available yet: prepared stays false, so a later call tries again.
    if (!loaded) return;
    r->prepared = true;
    // The "FX" and "Light" parts' markers place the lamp head; a part without them leaves the
    // points above the lamp.
    const struct {
        std::int32_t part;
        std::int32_t* data;
    } parts[] = {{r->fxPart, r->fxTransData}, {r->lightPart, r->lightTransData}};
    for (const auto& p : parts) {
        // Cleared before the part is checked, so a part that is missing or has no markers ends
        // with -1, which UpdateLightPoints takes as "keep the default point".
        for (int k = 0; k < 4; ++k) p.data[k] = -1;
        STransData data;
        if (p.part < 0 || p.part >= loaded->GetPartCount() || !CreateTransData(data, loaded->GetModel(p.part))) continue;
        p.data[0] = data.iCenter;
        p.data[1] = data.iForward;
        p.data[2] = data.iRight;
        p.data[3] = data.iTop;
    }
    XCATCH("CLampManager::InitLamp")
}

// ---------------------------------------------------------------- object

SLampRecord* CLampObj::LampRecord() {
    // Gives null when the manager is of another type or the lamp has no record; callers check for
    // that before they touch the record.
    auto* m = dynamic_cast<CLampManager*>(GetManager());
    return m && record ? m->GetRecord(recordId) : nullptr;
}

void CLampObj::Init(const SNameID& manager, const SNameID& record, const float* matrix, const SNameID* name) {
    XTRY
    light = D3DLIGHT8{};
    CGameObj::Init(manager, record, matrix, name);
    // The frame's visibility pass calls PreDraw only on objects that ask for it, and PreDraw is
    // where a lamp adds its light: without these flags no lamp ever lit the night. A lamp out
    // of view (behind the camera) still lights the road ahead.
    preDrawVisible = preDrawInvisible = true;
    const SLampRecord* r = LampRecord();
    if (!r) return;
    SNameID model = r->Model;
    const bool hasModel = model.szID[0] != '\0' && g_pModelManager && g_pModelManager->HasID(model);
    // A body is wanted only when the model id is known to the model manager, so a lamp that is
    // just a light does without one.
    wantsBody = hasModel;
    smallObject = hasModel && radius < 20.0f;
    XCATCH("CLampObj::Init")
}

void CLampObj::OnChangeParam() {
    XTRY
    CGameObj::OnChangeParam();
    SLampRecord* r = LampRecord();
    if (!r) return;
    SNameID model = r->Model;
    if (model.szID[0] == '\0' || !g_pModelManager || !g_pModelManager->HasID(model)) {
        // Without a model there is nothing to measure, so the lamp gets a nominal size; the light
        // point then sits 1 unit above its position.
        radius = 1.0f;
        lodScale = 10.0f;
    }
    r->fxPart = r->lightPart = -1;
    // The parts are looked up in the model, loaded at once.
    if (CComplexObject* loaded = model.szID[0] != '\0' && g_pModelManager && g_pModelManager->HasID(model)
                                     ? g_pModelManager->GetModelForce(model)
                                     : nullptr) {
        r->fxPart = loaded->FindPart("FX");
        r->lightPart = loaded->FindPart("Light");
    }
    // The part indices may have changed, so the markers must be read again. This has to come
    // before InitLight, which prepares the record and places the light from it.
    r->prepared = false;
    InitLight();
    light.Type = r->Type == 1 ? D3DLIGHT_POINT : D3DLIGHT_SPOT;
    light.Range = r->Distance;
    light.Attenuation0 = r->Attenuation0;
    light.Attenuation1 = r->Attenuation1;
    light.Attenuation2 = r->Attenuation2;
    if (r->Type == 2) {
        // Direct3D divides the light by A0 + A1 * d + A2 * d * d. With the default A1 and A2, a
        // zero A0 would leave a divisor of 0.0092 at d = 1 and a glaring spot up close; with 1 it
        // is 1.0092.
        if (light.Attenuation0 == 0.0f) light.Attenuation0 = 1.0f;
        light.Theta = LampAngle(r->Theta);
        light.Phi = LampAngle(r->Phi);
        light.Falloff = r->Falloff;
    }
    XCATCH("CLampObj::OnChangeParam")
}

// Works out the world positions of the sprites (fxPoint) and of the light (lightPoint). Both start
// from a fallback above the lamp and are replaced only where the model has a usable marker.
void CLampObj::UpdateLightPoints() {
    SLampRecord* r = LampRecord();
    if (!r) return;
    if (!r->prepared) {
        if (auto* m = dynamic_cast<CLampManager*>(GetManager())) m->InitLamp(recordId);
        if (!r->prepared) return;
    }
    // For a radius of 10 the fallbacks lie 8 and 10 units above the lamp's position.
    fxPoint = GetPosition() + D3DXVECTOR3(0.0f, 0.0f, 0.8f * radius);
    lightPoint = GetPosition() + D3DXVECTOR3(0.0f, 0.0f, radius);
    SNameID model = r->Model;
    CComplexObject* loaded = model.szID[0] != '\0' && g_pModelManager && g_pModelManager->HasID(model)
                                 ? g_pModelManager->GetModel(model)
                                 : nullptr;
    if (!loaded) return;
    // The part's placement as the switch animation has it at the lamp's phase.
    auto place = [&](std::int32_t part, const std::int32_t* d, D3DXVECTOR3& out) {
        // Returning here leaves out at its fallback value.
        if (part < 0 || part >= loaded->GetPartCount() || d[0] < 0) return;
        CModel* partModel = loaded->GetModel(part);
        if (!partModel) return;
        float weights[4] = {phase, 0.0f, 0.0f, 0.0f};
        D3DXMATRIX m;
        GetTransMatrix(m, weights, partModel, STransData{d[0], d[1], d[2], d[3]});
        // Only the translation of the marker's matrix is used; it is in model space and the lamp's
        // own matrix takes it to the world.
        const D3DXVECTOR3 local(m._41, m._42, m._43);
        D3DXVec3TransformCoord(&out, &local, &transform.matrix);
    };
    place(r->fxPart, r->fxTransData, fxPoint);
    place(r->lightPart, r->lightTransData, lightPoint);
}

// Brings the light's position, the ground patch and, for Type 2, the beam direction in line with
// the lamp's current placement. It must run again whenever the lamp moves.
void CLampObj::InitLight() {
    XTRY
    UpdateLightPoints();
    light.Position = D3DVECTOR{lightPoint.x, lightPoint.y, lightPoint.z};
    // Only a patch that already exists is rebuilt; the first one is left to Draw.
    if (groundMesh.pVertexData) BuildGroundMesh();
    const SLampRecord* r = LampRecord();
    if (!r || r->Type != 2) return;
    const float a = LampAngle(r->Rotate);
    const D3DXMATRIX& m = transform.matrix;
    const D3DXVECTOR3 x(m._11, m._12, m._13), y(m._21, m._22, m._23), z(m._31, m._32, m._33);
    // The matrix rows carry the object's scale. Dividing by the length of the x row removes it, on
    // the footing that the scale is the same on all axes; a zero length falls back to 1.
    const float len = D3DXVec3Length(&x);
    const float k = len > 0.0f ? 1.0f / len : 1.0f;
    // Rotate tilts the beam in the lamp's own y-z plane: 0 points along -z, straight down for an
    // upright lamp, and 90 points along +y.
    const D3DXVECTOR3 d = (y * std::sin(a) - z * std::cos(a)) * k;
    light.Direction = D3DVECTOR{d.x, d.y, d.z};
    XCATCH("CLampObj::InitLight")
}

void CLampObj::Run(float dt) {
    XTRY
    CGameObj::Run(dt);
    SLampRecord* r = LampRecord();
    if (!r) return;
    // A lamp whose body is active may be moving, so its light is placed again each step.
    if (body && !body->IsDeActivated()) InitLight();
    // Share of the switch animation covered in this step: with AnimatedTime 2 and dt 0.02 it is
    // 0.01. A time of zero or less completes the switch in one step.
    const float step = r->AnimatedTime > 0.0f ? dt / r->AnimatedTime : 1.0f;
    const float before = phase;
    // Phase 0 is the lit end of the animation and 1 the dark end. The intensity used is the one
    // PreDraw last stored.
    phase = intensity == 0.0f ? std::min(1.0f, phase + step) : std::max(0.0f, phase - step);
    if (phase != before) UpdateLightPoints();
    CGameObj* camera = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetCamera() : nullptr;
    if (camera) {
        const D3DXVECTOR3 v = camera->GetPosition() - GetPosition();
        const float d = D3DXVec3Length(&v);
        // Fading either way takes half a second. A lamp fades out only when it is beyond both 1000
        // units and its own range, so a long-range light is not lost while the camera is still
        // within its reach.
        fade = d > 1000.0f && d > r->Distance ? std::max(0.0f, fade - dt / 0.5f) : std::min(1.0f, fade + dt / 0.5f);
    }
    XCATCH("CLampObj::Run")
}

// Sets the intensity that Run, Draw and DrawEffect read, then submits the light. AlwaysOn skips
// the daylight test but not the pulse.
void CLampObj::PreDraw() {
    XTRY
    const SLampRecord* r = LampRecord();
    if (!r) return;
    intensity = r->AlwaysOn ? 1.0f : LampDaylightIntensity(g_Environment.m_uAmbientColor, g_Environment.m_uSunColor);
    intensity *= LampPulse(static_cast<float>(g_ResourceEngine.GetEngineTime()), r->Period, r->Dim);
    // The distance fade applies to the Direct3D light alone; the ground patch and the sprites go
    // by intensity. With fade 0.5 and intensity 0.95 the colours are scaled by 0.475.
    effective = fade * intensity;
    if (effective < 0.001f) return;
    light.Ambient = Scaled(r->ambientValue, effective);
    light.Diffuse = Scaled(r->diffuseValue, effective);
    light.Specular = Scaled(r->specularValue, effective);
    g_LightWare.AddLight(&light, 1.0f);
    XCATCH("CLampObj::PreDraw")
}

void CLampObj::Draw() {
    XTRY
    SLampRecord* r = LampRecord();
    if (!r) return;
    if (intensity != 0.0f && ValidId(r->Shadow)) {
        // Built on the first lit draw, and only for lamps with a radius under 50.
        if (!groundMesh.pVertexData && radius < 50.0f) BuildGroundMesh();
        CTexture* shadow = groundMesh.iIndexCount > 0 ? TrackTexture(r->Shadow) : nullptr;
        if (shadow && g_pModelManager && g_pTexShaderManager) {
            if (Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetEffectGroup(), groundMesh)) {
                D3DXMATRIX identity;
                D3DXMatrixIdentity(&identity);
                // The patch's vertices are already in world coordinates, so it is drawn with the
                // identity; the lamp's own matrix is set further down, before its model.
                graph.SetWorldMatrix(&identity, false);
                g_pTexShaderManager->SetTextureFactorAlpha(intensity * 0.15f, 3);
                IDirect3DDevice8* device = graph.m_lpDevice;
                // Without border or clamp addressing the light's texture would repeat across the
                // patch. Wrap is put back after the draw so that later meshes can tile.
                const DWORD edge = graph.m_bBorderAddressing ? D3DTADDRESS_BORDER : D3DTADDRESS_CLAMP;
                if (device) {
                    device->SetTextureStageState(0, D3DTSS_ADDRESSU, edge);
                    device->SetTextureStageState(0, D3DTSS_ADDRESSV, edge);
                }
                g_pTexShaderManager->RenderMesh(SShaderMesh{19, mesh, {shadow, nullptr, nullptr, nullptr, nullptr}});
                if (device) {
                    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
                    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
                }
            }
        }
    }
    graph.SetWorldMatrix(&transform.matrix, true);
    g_LightWare.SetLights(&transform.position.x, radius);
    if (ValidId(r->Model) && !g_bPhysicsDebugView) {
        // The model stands where its switch animation is, as its light point does.
        float weights[4] = {phase, 0.0f, 0.0f, 0.0f};
        DrawModelPosed(r->Model, true, weights);
    }
    // The sprites go in as pass 0 with their squared distance from the viewer; an unlit lamp has
    // none to draw.
    if (intensity != 0.0f) QueueOrDrawPass(*this, DrawDistanceSq(GetPosition()), 0);
    if (g_bPhysicsDebugView) DrawPhysShapes();
    XCATCH("CLampObj::Draw")
}

// Draws the glow and the flare at fxPoint. Both need a valid model id, even though they are
// separate quads.
void CLampObj::DrawEffect(int) {
    XTRY
    SLampRecord* r = LampRecord();
    if (!r) return;
    if (!r->prepared) {
        if (auto* m = dynamic_cast<CLampManager*>(GetManager())) m->InitLamp(recordId);
        if (!r->prepared) return;
    }
    if (!ValidId(r->Model) || intensity == 0.0f) return;
    if (r->Glow.szID[0] == '\0' && r->Flare.szID[0] == '\0') return;
    const D3DXVECTOR3 viewer = DrawViewerPosition();
    D3DXVECTOR3 dir = fxPoint - viewer;
    // With the viewer exactly at fxPoint there is no direction to normalise; dir stays zero and
    // the sprites are centred on fxPoint itself.
    if (D3DXVec3LengthSq(&dir) > 0.0f) D3DXVec3Normalize(&dir, &dir);
    // Pushed away from the viewer, behind the lamp head's own glass.
    const D3DXVECTOR3 centre = fxPoint + dir * (0.2f * radius);
    // The size follows the pulse as well as the opacity: Scale 1, radius 10 and intensity 0.95
    // give 9.5 units.
    const float size = r->Scale * radius * intensity * 0.01f * kSpriteQuadSide;
    if (CTexture* glow = TrackTexture(r->Glow)) {
        D3DXMATRIX m;
        BuildBillboardMatrix(viewer, centre, m);
        ScaleAxes(m, size);
        DrawUnitQuad(m, glow, 19, intensity, 0, 1, 1);
    }
    if (CTexture* flare = TrackTexture(r->Flare)) {
        // Turns with the camera: its up axis is the hint.
        D3DXMATRIX m;
        BuildLookAtMatrix(viewer, m, g_RenderCamera.up, centre);
        ScaleAxes(m, size);
        DrawUnitQuad(m, flare, 38, intensity, 0, 1, 1);
    }
    XCATCH("CLampObj::DrawEffect")
}

// A failed allocation gives null instead of throwing.
IInterface* CreateLampManager() { return new (std::nothrow) CLampManager(); }
IInterface* CreateLampObj() { return new (std::nothrow) CLampObj(); }

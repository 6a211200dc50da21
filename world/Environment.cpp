// CEnvironment: the day clock, sky selection, lights, terrain light bands, fog and the sky
// drawing. The weather choice and switching live in world/Weather.cpp.
#include "world/Environment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "engine/Options.h"
#include "resources/TextureManager.h"
#include "engine/math/VectorOps.h"
#include "resources/ComplexObject.h"
#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "resources/Model.h"
#include "graphics/TexShaderManager.h"
#include "scene/ColorOps.h"
#include "scene/EnvFX.h"
#include "scene/Horizont.h"
#include "scene/LightWare.h"
#include "scene/RenderCamera.h"
#include "world/Location.h"
#include "scene/ViewUtils.h"

// Constructed before main runs, so its constructor must not use the device or the managers.
CEnvironment g_Environment;

namespace {

constexpr float kPi = 3.14159265f;
constexpr DWORD kDomeFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
constexpr DWORD kBandFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kSpriteFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
// The hour at which each of the eight four-bit fields of a packed light value counts alone.
// Between two of these hours UpdateLightBands mixes the two neighbouring fields.
constexpr float kBandHours[8] = {5.0f, 8.0f, 10.0f, 11.5f, 12.5f, 14.0f, 16.0f, 19.0f};

// The cull mode that keeps the faces turned to the camera: seen in the water's mirror (a view
// that mirrors) every triangle winds the other way round on the screen.
DWORD FrontFacesCull(const D3DXMATRIX& v) {
    // The determinant of the rotation part: a negative one means the view mirrors, and a
    // triangle's winding on the screen is reversed.
    const float det = v._11 * (v._22 * v._33 - v._23 * v._32) - v._12 * (v._21 * v._33 - v._23 * v._31) +
                      v._13 * (v._21 * v._32 - v._22 * v._31);
    return det < 0.0f ? D3DCULL_CW : D3DCULL_CCW;
}

// Direct3D 8 takes float render states as the bit pattern in a DWORD; a plain cast would convert
// the number instead.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

D3DCOLORVALUE ColorValue(std::uint32_t c) {
    return D3DCOLORVALUE{static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                         static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 24) & 0xFF) / 255.0f};
}

// The fixed tilt turns y towards z about the x axis (sin = -sin(3.75 pi), cos = cos(3.75 pi)).
D3DXVECTOR3 Tilt(const D3DXVECTOR3& v) {
    // Both come to about 0.707, a tilt of 45 degrees: (0, 1, 0) becomes (0, 0.707, 0.707).
    const float s = -std::sin(3.75f * kPi);
    const float c = std::cos(3.75f * kPi);
    return D3DXVECTOR3(v.x, v.y * c - v.z * s, v.y * s + v.z * c);
}

// Null covers an empty id, no manager yet, and whatever the manager returns null for, so callers
// must be ready to skip the texture.
CTexture* TextureOf(SNameID& id) {
    if (id.IsEmpty() || !g_pTextureManager) return nullptr;
    return g_pTextureManager->GetTexture(id);
}

// Rounding down keeps the result from 0 up to 1 for negative input too: -0.25 gives 0.75.
float Frac(float x) { return x - std::floor(x); }

// A world matrix whose local +y points along the heading (hx, hy), z scaled, at a position.
D3DXMATRIX HeadingMatrix(float hx, float hy, float zScale, const D3DXVECTOR3& at, float scale) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // Local +x becomes (hy, -hx), the right-hand side of the heading. The heading must have unit
    // length, otherwise it scales the mesh as well.
    m._11 = hy * scale;
    m._12 = -hx * scale;
    m._21 = hx * scale;
    m._22 = hy * scale;
    m._33 = zScale * scale;
    m._41 = at.x;
    m._42 = at.y;
    m._43 = at.z;
    return m;
}

// The matrix translating two-component texture coordinates by (u, v).
D3DXMATRIX TextureShift(float u, float v) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // Two-component coordinates are extended with a 1 in the third place, so the shift belongs in
    // the third row and not the fourth as for positions.
    m._31 = u;
    m._32 = v;
    return m;
}

// Does nothing without a manager or a mesh, so callers can pass a mesh that was not built.
void RenderKind(int kind, Mesh* mesh, CTexture* t0, CTexture* t1 = nullptr, CTexture* t2 = nullptr) {
    if (!g_pTexShaderManager || !mesh) return;
    g_pTexShaderManager->RenderMesh(SShaderMesh{kind, mesh, {t0, t1, t2, nullptr, nullptr}});
}

// The first model part of a composite object.
CModel* FirstModel(CComplexObject* object, int* part) {
    // The part's index is handed back as well when asked for, because the textures are kept in the
    // part's record. It stays untouched when no model is found.
    if (!object) return nullptr;
    for (int i = 0; i < object->GetPartCount(); ++i)
        if (CModel* m = object->GetModel(i)) {
            if (part) *part = i;
            return m;
        }
    return nullptr;
}

D3DXMATRIX g_matWorld;  // the world matrix the environment's draws leave remembered

}  // namespace

// ============================================================================ free helpers

D3DXVECTOR3 SunDirectionAt(float hour) {
    // A day is one turn, so an hour is 15 degrees, and the lowest point falls at 0.25. The lift of
    // 0.4 added below keeps the sun up for longer than half the day: z is above 0 from about 3.95
    // to 20.55. At 12.25 the normalised z is about 0.84.
    const float a = (hour - 0.25f) * kPi / 12.0f;
    D3DXVECTOR3 s = Tilt(D3DXVECTOR3(std::sin(a), -std::cos(a), 0.0f));
    s.z += 0.4f;
    Vec3Normalize(s, s);
    return s;
}

// Without the sun's offset and lift, the moon is above the horizon from moon hour 6 to 18.
D3DXVECTOR3 MoonDirectionAt(float moonHour) {
    const float a = moonHour * kPi / 12.0f;
    D3DXVECTOR3 m = Tilt(D3DXVECTOR3(std::sin(a), -std::cos(a), 0.0f));
    Vec3Normalize(m, m);
    return m;
}

// Runs from 0 to 1 over the two hours before a switch: 0 at 3, 0.5 at 4, and back to 0 at 5, when
// the new weather has become the current one. The same holds for 11 to 13 and 19 to 21.
float WeatherChangeWeight(float hour) { return Frac((hour - 1.0f) / 2.0f); }

// The share passed of the eight-hour period that ends at 5, 13 or 21. Hour 23 gives 0.25 and hour
// 1 gives 0.5, so the period across midnight is continuous. The ending hour itself belongs to the
// old period and gives 1.
float WeatherPeriodPhase(float hour) {
    if (hour <= 5.0f) return (hour + 3.0f) / 8.0f;
    if (hour <= 13.0f) return (hour - 5.0f) / 8.0f;
    if (hour <= 21.0f) return (hour - 13.0f) / 8.0f;
    return (hour - 21.0f) / 8.0f;
}

// A square grid bent down towards its edges, with alpha fading the rim. The distance for the fade
// is taken before the final stretch: opaque up to 1000, gone at 2000. Column 12 of row 10 has x0 =
// 1500 and z0 = 155, so its alpha is 125 and its position is (6000, 0, 1240).
void BuildSkyDomeGeometry(std::vector<SSkyDomeVertex>& vertices, std::vector<std::uint16_t>& indices) {
    vertices.clear();
    indices.clear();
    for (int row = 0; row < kSkyDomeSide; ++row)
        for (int column = 0; column < kSkyDomeSide; ++column) {
            const float x0 = 750.0f * static_cast<float>(column) - 7500.0f;
            const float y0 = 750.0f * static_cast<float>(row) - 7500.0f;
            const float z0 = 200.0f - 0.00002f * (x0 * x0 + y0 * y0);
            const float fade = std::clamp(2.0f - 0.001f * std::sqrt(x0 * x0 + y0 * y0 + z0 * z0), 0.0f, 1.0f);
            const auto alpha = static_cast<std::uint32_t>(255.0f * fade);
            const float u = static_cast<float>(column - 10), v = static_cast<float>(row - 10);
            vertices.push_back(SSkyDomeVertex{4.0f * x0, 4.0f * y0, 8.0f * z0, (alpha << 24) | 0x00FFFFFFu, u, v,
                                              u * 0.3154574f, v * 0.3194888f});
        }
    for (int row = 0; row < kSkyDomeSide - 1; ++row)
        for (int column = 0; column < kSkyDomeSide - 1; ++column) {
            const auto i = static_cast<std::uint16_t>(row * kSkyDomeSide + column);
            // The offsets 20 and 21 reach the next row, so they fit a grid side of 20 and must
            // change together with kSkyDomeSide.
            const std::uint16_t tri[6] = {i, static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + 20),
                                          static_cast<std::uint16_t>(i + 20), static_cast<std::uint16_t>(i + 1),
                                          static_cast<std::uint16_t>(i + 21)};
            indices.insert(indices.end(), tri, tri + 6);
        }
}

void BuildSkyBandGeometry(std::vector<SSkyBandVertex>& vertices, std::vector<std::uint16_t>& indices) {
    vertices.clear();
    indices.clear();
    auto at = [](int k, bool top) {
        // A step is 3.6 degrees of the parameter, not of the view, because the ellipse is four
        // times as wide as deep. Step 5 gives x = 7416 and y = 5706, which is seen 52 degrees off
        // the heading; step 12 is seen at 75.
        const float a = static_cast<float>(k) * 2.0f * kPi / 100.0f;
        return SSkyBandVertex{24000.0f * std::sin(a), 6000.0f * std::cos(a), top ? 900.0f : 0.0f,
                              top ? 0xFF0000FFu : 0xFFFFFFFFu, 0.5f + 0.02f * static_cast<float>(k), top ? 0.0f : 1.0f};
    };
    // Five steps either way of the heading (+-52 degrees) left the sky bare at the sides of
    // every view wider than 105 degrees, and the race widens to FOV2 (130) with speed, the
    // menus' cameras to 113. Twelve steps reach +-75 degrees.
    for (int q = 0; q < kSkyBandVertices / 4; ++q) {
        const int k = q - kSkyBandVertices / 8;
        const auto base = static_cast<std::uint16_t>(vertices.size());
        vertices.push_back(at(k, false));
        vertices.push_back(at(k + 1, false));
        vertices.push_back(at(k, true));
        vertices.push_back(at(k + 1, true));
        const std::uint16_t tri[6] = {0, 1, 2, 1, 3, 2};
        for (std::uint16_t t : tri) indices.push_back(static_cast<std::uint16_t>(base + t));
    }
}

// ============================================================================ life

CEnvironment::CEnvironment() {
    // The constructor also computes the sun and the light bands for the starting hour, so that
    // GetLight has usable weights before the first Run.
    for (auto& m : m_CloudMatrix) D3DXMatrixIdentity(&m);
    m_HorizonLimit = MakeNameID("MOD_HOR_LIMIT");
    m_SunBack = MakeNameID("TEX_SUN_BACK");
    m_vSun = SunDirectionAt(m_fHour);
    UpdateLightBands();
}

CEnvironment::~CEnvironment() = default;

// An override of 0 or below means none is set and the engine option applies.
int CEnvironment::GetVisibleRadius() const {
    return m_iVisibleRadiusOverride > 0 ? m_iVisibleRadiusOverride : g_EngineOptions.iVisibleRadius;
}

// Null for any index outside the list, -1 included. The pointer leads into m_Weathers and does not
// survive a Load or Clear that changes the list.
const SWeatherRecord* CEnvironment::Record(int index) const {
    return index >= 0 && index < static_cast<int>(m_Weathers.size()) ? &m_Weathers[static_cast<size_t>(index)] : nullptr;
}

void CEnvironment::Load(const SEnvironmentData& data, const SNameID& locationHorizon) {
    XTRY
    m_HorizonModel = locationHorizon;
    // The location's horizon stands unless the data names its own. Missing data empties the
    // weather list but leaves the header value and the lowest height as they were. The weather
    // indexes are not touched here; Clear resets them.
    if (data.bPresent) {
        m_iHeaderValue = data.iHeaderValue;
        m_fLowestHeight = data.fLowestHeight;
        if (!data.idHorizon.IsEmpty()) m_HorizonModel = data.idHorizon;
        m_Weathers = data.weathers;
    } else {
        m_Weathers.clear();
    }
    // Ids read from a file carry the writer's indexes: every one is looked up again here.
    auto unresolved = [](SNameID& id) {
        // The terminator is forced because a name from a file may fill its buffer to the last
        // byte.
        id.szID[sizeof(id.szID) - 1] = 0;
        id.iID = -2;
    };
    unresolved(m_HorizonModel);
    for (SWeatherRecord& r : m_Weathers) {
        r.szName[sizeof(r.szName) - 1] = 0;
        for (SNameID* id : {&r.idCloud1, &r.idCloud2, &r.idSun, &r.idMoon, &r.idSky, &r.idSky2}) unresolved(*id);
    }
    XCATCH("CEnvironment::Load")
}

void CEnvironment::Clear() {
    m_Weathers.clear();
    // With the index at -1 the drawing code does not use m_Current, which keeps its old contents
    // here.
    m_iCurrent = m_iNext = m_iPrevious = -1;
    m_bChange = false;
    m_fChangeWeight = 0.0f;
    m_pEffect.reset();
    StopWeatherSounds();
    m_fWindTimer = m_fThunderTimer = 0.0f;
    m_bRaining = m_bPrevRaining = m_bPaused = false;
}

// ============================================================================ per frame

void CEnvironment::Run(float dt) {
    // The order matters. The clock sets the change weight that the blended values need, those give
    // SetLights its colours, and SetLights leaves the sun's direction and red share for the light
    // bands and the glare. The current weather's wind is set first, and the blend replaces it
    // during a change.
    XTRY
    PrepareSounds();
    if (const SWeatherRecord* cur = Record(m_iCurrent)) m_vWind = D3DXVECTOR3(cur->fWind[0], cur->fWind[1], cur->fWind[2]);
    ScrollClouds(dt);
    // With fewer than two weathers there is nothing to change to, and the hour stands still.
    if (!m_bTimeFrozen && m_Weathers.size() >= 2) StepClock(dt);
    UpdateBlendedValues();
    SetLights();
    UpdateLightBands();
    UpdateGlare(dt);
    RunEffect(dt);
    RunSounds(dt);
    XCATCH("CEnvironment::Run")
}

void CEnvironment::StepClock(float dt) {
    if (m_iCurrent == -1) m_iCurrent = 0;
    if (m_iNext == -1) m_iNext = 0;
    m_fChangeWeight = 0.0f;
    const float before = m_fHour;
    // 120 seconds of frame time make an hour, so a full day lasts 48 minutes.
    m_fHour += dt / 120.0f;
    m_fDayCount += (dt / 120.0f) / 24.0f;
    // The start of the step counts and its end does not, so an hour hit exactly at the end of one
    // frame is found once, in the next frame.
    auto crossed = [&](float h) { return before <= h && h < m_fHour; };
    // Two hours before each switch the next weather is chosen, which starts the blend. No choice
    // (-1) means no change.
    for (float h : {3.0f, 11.0f, 19.0f})
        if (crossed(h)) {
            m_iNext = PickWeather(h == 19.0f);
            m_bChange = m_iNext != -1;
        }
    // The weather chosen two hours earlier becomes the current one.
    for (float h : {5.0f, 13.0f, 21.0f})
        if (crossed(h) && m_iCurrent != -1) SetWeather(m_iNext, false);
    if (m_iCurrent == -1) return;  // no weather could be picked: the clock is frozen now
    SelectSky();
    if (m_bChange) m_fChangeWeight = WeatherChangeWeight(m_fHour);
    UpdatePeriodPhase();
    // Wrapped last, so that the crossing tests above compare hours that only grow.
    if (m_fHour >= 24.0f) m_fHour -= 24.0f;
}

void CEnvironment::SelectSky() {
    const SWeatherRecord* cur = Record(m_iCurrent);
    if (!cur) return;
    // A missing neighbour is replaced by the current weather, so the pointers used below are
    // valid.
    const SWeatherRecord* next = Record(m_iNext);
    if (!next) next = cur;
    const SWeatherRecord* prev = Record(m_iPrevious);
    if (!prev) prev = cur;
    struct SSet { const SNameID* sky; std::uint32_t clear, fog1, fog2; };
    auto mainSet = [](const SWeatherRecord* r) { return SSet{&r->idSky, r->uSkyColor, r->uFogColorSun, r->uFogColorAway}; };
    auto secondSet = [](const SWeatherRecord* r) { return SSet{&r->idSky2, r->uSky2Color, r->uFog2ColorSun, r->uFog2ColorAway}; };
    const float h = m_fHour;
    SSet from = mainSet(cur), to = mainSet(cur);
    float b = 0.0f;
    bool lastRow = false;
    // Around 5 and 21 the blend spans a weather switch. From 4 to 5 the share rises from 0 to 0.5
    // between the current and the next weather. From 5 to 6 it goes on from 0.5 to 1 between the
    // previous and the current one. That joins without a jump only if the switch moved the old
    // weather to m_iPrevious.
    if (h >= 2 && h < 4) from = mainSet(cur), to = secondSet(cur), b = (h - 2) / 2;
    else if (h >= 4 && h < 5) from = secondSet(cur), to = mainSet(next), b = (h - 4) / 2;
    else if (h >= 5 && h < 6) from = secondSet(prev), to = mainSet(cur), b = (h - 4) / 2;
    else if (h >= 11 && h < 13) from = mainSet(cur), to = mainSet(next), b = (h - 11) / 2;
    else if (h >= 18 && h < 20) from = mainSet(cur), to = secondSet(cur), b = (h - 18) / 2;
    else if (h >= 20 && h < 21) from = secondSet(cur), to = mainSet(next), b = (h - 20) / 2;
    else if (h >= 21 && h < 22) from = secondSet(prev), to = mainSet(cur), b = (h - 20) / 2;
    else lastRow = true;
    m_Sky1 = *from.sky;
    m_Sky2 = *to.sky;
    m_fSkyBlend = b;
    m_uClearColor = LerpColorOpaque(from.clear, to.clear, b) | 0xFF000000u;
    m_uFogColor1 = LerpColorOpaque(from.fog1, to.fog1, b);
    m_uFogColor2 = LerpColorOpaque(from.fog2, to.fog2, b);
    if (!lastRow && !m_bChange) {
        m_iNext = PickWeather(false);
        m_bChange = m_iNext != -1;
    }
}

void CEnvironment::UpdateBlendedValues() {
    const SWeatherRecord* cur = Record(m_iCurrent);
    if (!cur) return;
    const SWeatherRecord* next = m_bChange ? Record(m_iNext) : nullptr;
    // The fog mode cannot be blended and stays the current weather's until the switch.
    m_iFogMode = cur->iFogMode;
    if (!next) {
        m_uAmbientColor = cur->uAmbientColor;
        m_uSunColor = cur->uSunColor;
        m_fFogStart = cur->fFogStart;
        m_fFogEnd = cur->fFogEnd;
        m_fFogDensity = cur->fFogDensity;
        return;
    }
    const float w = m_fChangeWeight;
    // With a weight of 0.25, a fog start of 100 moving towards 300 gives 150.
    auto mix = [w](float a, float b) { return a + (b - a) * w; };
    m_uAmbientColor = LerpColorARGB(cur->uAmbientColor, next->uAmbientColor, w);
    m_uSunColor = LerpColorARGB(cur->uSunColor, next->uSunColor, w);
    m_fFogStart = mix(cur->fFogStart, next->fFogStart);
    m_fFogEnd = mix(cur->fFogEnd, next->fFogEnd);
    m_fFogDensity = mix(cur->fFogDensity, next->fFogDensity);
    m_vWind = D3DXVECTOR3(mix(cur->fWind[0], next->fWind[0]), mix(cur->fWind[1], next->fWind[1]),
                          mix(cur->fWind[2], next->fWind[2]));
}

// The derived values are computed even without a device, since the light bands, the glare and the
// terrain read them. The horizon calls this again, so it must be repeatable within a frame.
void CEnvironment::SetLights() {
    XTRY
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (d) d->SetRenderState(D3DRS_AMBIENT, m_uAmbientColor);
    m_vSun = SunDirectionAt(m_fHour);
    const D3DCOLORVALUE sun = ColorValue(m_uSunColor);
    m_fSunIntensity = std::max({sun.r, sun.g, sun.b});
    m_fSunRed = sun.r;
    if (d) {
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = sun;
        light.Specular = D3DCOLORVALUE{2 * sun.r, 2 * sun.g, 2 * sun.b, sun.a};
        // m_vSun points to the sun, while a Direct3D light's direction is the way the light
        // travels.
        light.Direction = D3DVECTOR{-m_vSun.x, -m_vSun.y, -m_vSun.z};
        d->SetLight(0, &light);
        // A black sun is switched off rather than lit with zero colour; the alpha byte does not
        // count.
        d->LightEnable(0, (m_uSunColor & 0x00FFFFFFu) != 0);
    }
    const float r = m_fSunRed;
    m_fDaylight = std::clamp((6.0f - std::fabs(12.0f - m_fHour)) * (2.0f * r - 0.5f) * 0.2f, 0.0f, 1.0f);
    // The blue byte of the ambient colour plus half the sun's red, held to 1: a blue of 51 (0.2)
    // and a red of 0.8 give 0.6.
    m_fSecondLight = std::min(static_cast<float>(m_uAmbientColor & 0xFF) / 255.0f + r * 0.5f, 1.0f);

    m_vMoon = MoonDirectionAt(m_fMoonHour);
    const SWeatherRecord* cur = Record(m_iCurrent);
    // A weather without a moon texture gives no moonlight, and during a change the light then
    // fades to or from black.
    std::uint32_t moon = cur && !cur->idMoon.IsEmpty() ? cur->uMoonColor : 0u;
    if (m_bChange) {
        const SWeatherRecord* next = Record(m_iNext);
        const std::uint32_t nextMoon = next && !next->idMoon.IsEmpty() ? next->uMoonColor : 0u;
        moon = LerpColorOpaque(moon, nextMoon, m_fChangeWeight);
    }
    if (m_vMoon.z < 0.0f) {
        moon = 0;
    } else if (m_vMoon.z < 0.1f) {
        // Just above the horizon the moonlight is scaled by its height so that it does not switch
        // on at once. At z = 0.05 the factor is 127, and a channel of 200 becomes 200 * 127 >> 8 =
        // 99.
        const auto k = static_cast<std::uint32_t>(2550.0f * m_vMoon.z);
        std::uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) out |= ((((moon >> shift) & 0xFFu) * k) >> 8) << shift;
        moon = out;
    }
    m_uMoonColor = moon;
    if (d) {
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = light.Specular = ColorValue(moon);
        light.Direction = D3DVECTOR{-m_vMoon.x, -m_vMoon.y, -m_vMoon.z};
        d->SetLight(1, &light);
        d->LightEnable(1, (moon & 0x00FFFFFFu) != 0);
    }
    XCATCH("Sun Light")
}

// Picks the two four-bit fields around the hour and their weights. The division by 15 makes a full
// field count as 1 at full brightness, which a sun red of 0.5 already reaches. At 9 o'clock,
// halfway between 8 and 10, fields 1 and 2 get half the weight each.
void CEnvironment::UpdateLightBands() {
    const float l = std::min(std::sqrt(2.0f * std::max(m_fSunRed, 0.0f)), 1.0f) / 15.0f;
    const float h = m_fHour;
    if (h <= kBandHours[0]) {
        m_Bands[0] = SLightBand{0xFu, 0, l};
        m_Bands[1] = SLightBand{};
    } else if (h < kBandHours[7]) {
        int i = 0;
        while (kBandHours[i + 1] < h) ++i;
        const float f = 1.0f - (h - kBandHours[i]) / (kBandHours[i + 1] - kBandHours[i]);
        m_Bands[0] = SLightBand{0xFu << (4 * i), 4 * i, l * f};
        m_Bands[1] = SLightBand{0xFu << (4 * (i + 1)), 4 * (i + 1), l * (1.0f - f)};
    } else {
        m_Bands[0] = SLightBand{0xF0000000u, 28, l};
        m_Bands[1] = SLightBand{};
    }
}

// At 9 o'clock in full light, with 15 in field 1 and 5 in field 2, the sum is 0.5 + 0.167 = 0.667.
// Two masks and shifts are enough because the hour's work was done in UpdateLightBands.
float CEnvironment::GetLight(std::uint32_t packed) const {
    if (m_bLightOverride) return 0.0f;
    float s = 0.0f;
    for (const SLightBand& b : m_Bands) s += static_cast<float>((packed & b.uMask) >> b.iShift) * b.fWeight;
    return s;
}

void CEnvironment::UpdateGlare(float dt) {
    const CRenderCamera& cam = g_RenderCamera;
    const D3DXVECTOR3 p = cam.position + m_vSun * 30.0f;
    D3DXVECTOR3 view, clip;
    Vec3TransformCoord(view, p, cam.matrix);
    cam.TransformByViewProj(clip, p);
    // The sun counts as seen when a point 30 units towards it lies inside the view, with a margin
    // of 2 percent at the edges. This test spares the ray through the landscape when the sun is
    // out of view.
    bool visible = view.z >= -1.0f && clip.z > 0.0f && std::fabs(clip.x) <= 1.02f * clip.z &&
                   std::fabs(clip.y) <= 1.02f * clip.z;
    const float length = static_cast<float>(GetVisibleRadius()) * 7.5f;
    if (visible && g_Location.IsLoaded()) {
        D3DXVECTOR3 hit;
        if (g_Location.GetRayIntersection(m_vSun, cam.position, length, &hit, false)) visible = false;
    }
    // The optional callback answers true when something blocks the ray, hence the negation.
    if (visible && m_pfnSunBlocked) visible = !m_pfnSunBlocked(cam.position, m_vSun, length);
    if (visible) {
        // The glare grows to full in a quarter of a second.
        m_fGlare = std::min(m_fGlare + 4.0f * dt, 1.0f);
    } else {
        // Decay by a power of the frame time, so the speed does not depend on the frame rate: the
        // glare falls to about a sixtieth in one second.
        m_fGlare /= std::pow(60.0f * (1.0f + 1e-10f * std::fabs(m_fGlare)), dt);
    }
}

// ============================================================================ fog

void CEnvironment::SetFog(bool on, float scale, float add) {
    XTRY
    IDirect3DDevice8* d = graph.m_lpDevice;
    // Switching off also writes a far range or a zero density, whichever belongs to the mode set
    // last, so the old values do not stay on the device.
    if (!on) {
        if (d) {
            d->SetRenderState(D3DRS_FOGENABLE, FALSE);
            d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
            d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
            if (m_iFogModeSet == D3DFOG_LINEAR) {
                d->SetRenderState(D3DRS_FOGSTART, FloatBits(10000.0f));
                d->SetRenderState(D3DRS_FOGEND, FloatBits(100000.0f));
            } else {
                d->SetRenderState(D3DRS_FOGDENSITY, FloatBits(0.0f));
            }
        }
        return;
    }
    // A caller that asks for fog gets it even in a weather without a mode: squared exponential,
    // with a small density if there is none.
    if (m_iFogMode == 0) {
        m_iFogMode = D3DFOG_EXP2;
        if (m_fFogDensity == 0.0f) m_fFogDensity = 0.0002f;
    }
    const int radius = GetVisibleRadius();
    // A short view needs thicker fog at its end: the lower limit is 0.00025 from a radius of 512
    // up and doubles to 0.0005 at 256.
    const float minimum = radius > 0 && radius < 512 ? 0.00025f * 512.0f / static_cast<float>(radius) : 0.00025f;
    // The scale applies to the limited density, and the addition comes after it unscaled. A
    // weather density of 0.0002 is raised to 0.00025, and a scale of 0.6 with a multiplier of 1
    // makes it 0.00015.
    const float density = std::max(m_fFogDensity, minimum) * scale * m_fFogMultiplier + add;
    int mode = m_iFogMode;
    if (graph.m_bTableFog) {
        if (d) {
            d->SetRenderState(D3DRS_FOGTABLEMODE, static_cast<DWORD>(mode));
            d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        }
    } else {
        // Without table fog the weather's mode is replaced by linear vertex fog, whose range is
        // derived from the density below.
        mode = D3DFOG_LINEAR;
        if (d) {
            d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
            if (graph.m_bRangeFog) d->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
            d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        }
    }
    m_iFogModeSet = mode;
    if (mode == D3DFOG_LINEAR) {
        const CRenderCamera& cam = g_RenderCamera;
        // The linear range imitates the squared exponential curve. It starts where the curve still
        // lets 90 percent through and ends where 1 percent is left. A density of 0.001 gives about
        // 325 and 2146, plus the near plane; the end is held to the far plane.
        m_fFogStartSet = std::sqrt(std::log(1.0f / 0.9f)) / density + cam.fNear;
        m_fFogEndSet = std::min(std::sqrt(std::log(100.0f)) / density + cam.fNear, cam.fFar);
        if (d) {
            d->SetRenderState(D3DRS_FOGSTART, FloatBits(m_fFogStartSet));
            d->SetRenderState(D3DRS_FOGEND, FloatBits(m_fFogEndSet));
        }
    } else if (d) {
        d->SetRenderState(D3DRS_FOGDENSITY, FloatBits(density));
    }
    // 1 looking straight into the sun, 0.5 across it and 0 away from it, which moves the fog
    // between its two colours. The colour and density are kept for the terrain and the horizon.
    const float t = (Vec3Dot(g_RenderCamera.forward, m_vSun) + 1.0f) / 2.0f;
    m_uLastFogColor = LerpColorOpaque(m_uFogColor2, m_uFogColor1, t);
    m_fLastFogDensity = density;
    if (d) {
        d->SetRenderState(D3DRS_FOGENABLE, TRUE);
        d->SetRenderState(D3DRS_FOGCOLOR, m_uLastFogColor);
    }
    XCATCH("CEnvironment::SetFog")
}

// ============================================================================ sky

void CEnvironment::BuildSky() {
    // Can be called again: the old meshes are released first. The cloud offsets of the current
    // weather start again from zero.
    XTRY
    UpdateHorizont();
    ReleaseSky();
    std::vector<SSkyDomeVertex> dome;
    std::vector<std::uint16_t> domeIndices;
    BuildSkyDomeGeometry(dome, domeIndices);
    // A cloud layer's alpha is the vertex alpha times the texture's, tested and blended: a
    // triangle transparent at all three corners changes no pixel, so the dome's far ring, which
    // lies along the horizon, is left out of the draw.
    std::size_t kept = 0;
    for (std::size_t i = 0; i + 2 < domeIndices.size(); i += 3) {
        const std::uint16_t* t = &domeIndices[i];
        if (((dome[t[0]].uColor | dome[t[1]].uColor | dome[t[2]].uColor) >> 24) == 0) continue;
        // Compacts in place; the write position never passes the index being read. The list is
        // shortened before the mesh is made, because the mesh is sized by it.
        for (int k = 0; k < 3; ++k) domeIndices[kept++] = t[k];
    }
    domeIndices.resize(kept);
    m_pDome = std::make_unique<Mesh>(static_cast<int>(dome.size()), 1, kDomeFVF, 1, static_cast<int>(domeIndices.size()), 0);
    std::vector<SSkyBandVertex> band;
    std::vector<std::uint16_t> bandIndices;
    BuildSkyBandGeometry(band, bandIndices);
    m_pBand = std::make_unique<Mesh>(static_cast<int>(band.size()), 1, kBandFVF, 1, static_cast<int>(bandIndices.size()), 0);
    // A unit quad facing +z for the sun, moon and glare sprites.
    const SSkyDomeVertex quad[4] = {{-0.5f, -0.5f, 0, 0xFFFFFFFFu, 0, 1, 0, 1},
                                    {0.5f, -0.5f, 0, 0xFFFFFFFFu, 1, 1, 1, 1},
                                    {-0.5f, 0.5f, 0, 0xFFFFFFFFu, 0, 0, 0, 0},
                                    {0.5f, 0.5f, 0, 0xFFFFFFFFu, 1, 0, 1, 0}};
    const std::uint16_t quadIndices[6] = {0, 1, 2, 1, 3, 2};
    m_pSprite = std::make_unique<Mesh>(4, 1, kSpriteFVF, 1, 6, 0);
    auto fill = [](Mesh& mesh, const void* vertices, size_t vertexBytes, const std::uint16_t* indices, size_t count) {
        mesh.Lock(true, true);
        // A lock that yields no pointer leaves that buffer unfilled instead of crashing.
        if (mesh.m_pVertexData) std::memcpy(mesh.m_pVertexData, vertices, vertexBytes);
        if (mesh.m_pIndexData) std::memcpy(mesh.m_pIndexData, indices, count * 2);
        mesh.Unlock(true, true);
    };
    fill(*m_pDome, dome.data(), dome.size() * sizeof(SSkyDomeVertex), domeIndices.data(), domeIndices.size());
    fill(*m_pBand, band.data(), band.size() * sizeof(SSkyBandVertex), bandIndices.data(), bandIndices.size());
    fill(*m_pSprite, quad, sizeof(quad), quadIndices, 6);
    ResetCloudMatrices(0, m_Current);
    XCATCH("CEnvironment::BuildSky")
}

// The horizon object is not released here. RenderEnv draws nothing until BuildSky has made a dome
// again.
void CEnvironment::ReleaseSky() {
    m_pDome.reset();
    m_pBand.reset();
    m_pSprite.reset();
}

void CEnvironment::UpdateHorizont() {
    XTRY
    if (m_HorizonModel.IsEmpty() || !g_pModelManager) return;
    CModel* model = FirstModel(g_pModelManager->GetModelForce(m_HorizonModel), nullptr);
    // A horizon model without a mesh drops the old horizon, so a former location's ring is not
    // drawn. An empty name, in contrast, returned earlier and left it alone.
    if (!model || !model->m_Mesh) {
        g_Log.Error("CEnvironment::UpdateHorizont horizon model %s has no mesh", m_HorizonModel.GetText());
        m_pHorizont.reset();
        return;
    }
    if (!m_pHorizont) m_pHorizont = std::make_unique<CHorizont>();
    m_pHorizont->Build(*model->m_Mesh, graph.m_iScreenWidth, graph.m_iScreenHeight);
    XCATCH("CEnvironment::UpdateHorizont")
}

// Slots 0 and 1 are the current weather's two layers, 2 and 3 the next one's. The identity also
// clears the scroll offset in the third row.
void CEnvironment::ResetCloudMatrices(int first, const SWeatherRecord& record) {
    D3DXMatrixIdentity(&m_CloudMatrix[first]);
    m_CloudMatrix[first]._11 = m_CloudMatrix[first]._22 = record.fCloud1Scale;
    D3DXMatrixIdentity(&m_CloudMatrix[first + 1]);
    m_CloudMatrix[first + 1]._11 = m_CloudMatrix[first + 1]._22 = record.fCloud2Scale;
}

void CEnvironment::ScrollClouds(float dt) {
    // A speed of 5 moves the layer by 0.05 of a texture repeat per second.
    auto scroll = [dt](D3DXMATRIX& m, const float speed[2]) {
        // Kept within one texture repeat so a long race does not lose float precision.
        m._31 = std::fmod(m._31 - dt * 0.01f * speed[0], 1024.0f);
        m._32 = std::fmod(m._32 - dt * 0.01f * speed[1], 1024.0f);
    };
    if (const SWeatherRecord* cur = Record(m_iCurrent)) {
        scroll(m_CloudMatrix[0], cur->fCloud1Speed);
        scroll(m_CloudMatrix[1], cur->fCloud2Speed);
    }
    if (const SWeatherRecord* next = Record(m_iNext)) {
        scroll(m_CloudMatrix[2], next->fCloud1Speed);
        scroll(m_CloudMatrix[3], next->fCloud2Speed);
    }
}

void CEnvironment::DrawCloudLayer(int layer) {
    IDirect3DDevice8* d = graph.m_lpDevice;
    // The dome's fog per vertex: the sky's pixels are most of the screen, and the table fog's
    // curve across a dome triangle moves a cloud by a few levels at most.
    const bool vertexFog = d && graph.m_bTableFog && m_iFogModeSet != D3DFOG_LINEAR;
    // The formula and density stay those SetFog has just set; the device merely evaluates them at
    // the vertices.
    if (vertexFog) {
        d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
        d->SetRenderState(D3DRS_FOGVERTEXMODE, static_cast<DWORD>(m_iFogModeSet));
    }
    // The two shares add up to 1 during a change; without one the current weather has the whole.
    const float share[2] = {m_bChange ? 1.0f - m_fChangeWeight : 1.0f, m_fChangeWeight};
    CTexture* textures[2] = {};
    std::uint32_t factors[2] = {};
    for (int which = 0; which < 2; ++which) {
        if (which == 1 && !m_bChange) break;
        // The current weather is read from the copy in m_Current, the next one from the list.
        SWeatherRecord* r = which == 0 ? (m_iCurrent >= 0 ? &m_Current : nullptr)
                                       : (m_iNext >= 0 && m_iNext < GetWeatherCount() ? &m_Weathers[static_cast<size_t>(m_iNext)]
                                                                                      : nullptr);
        if (!r) continue;
        textures[which] = TextureOf(layer == 0 ? r->idCloud1 : r->idCloud2);
        // A factor of 0 gives every pixel alpha 0: the pass would leave the screen as it was
        // (the first or last 1/255 of a weather change).
        factors[which] = static_cast<std::uint32_t>(255.0f * std::clamp(share[which], 0.0f, 1.0f));
        if (factors[which] == 0) textures[which] = nullptr;
    }
    // The stages' two matrices of a weather's layer.
    auto matrices = [&](int which, DWORD firstStage) {
        const D3DXMATRIX& m = m_CloudMatrix[which * 2 + layer];
        D3DXMATRIX second = m;
        // The second sample of the texture moves at a fraction of the first one's speed, so the
        // two drift against each other. An offset of (10, 10) becomes (4.55, 4).
        second._31 *= 0.45454544f;
        second._32 *= 0.4f;
        d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + firstStage), &m);
        d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + firstStage + 1), &second);
    };
    // Both weathers at once where the device has the program: the sky's pixels shaded once, not
    // twice; the two blends rounded once.
    if (textures[0] && textures[1] && m_bMergeCloudPasses && g_pTexShaderManager->m_Kinds[SHADER_SKYLAYER_PAIR].iPassCount > 0) {
        // One constant carries both shares, the first weather's in alpha and the second's in red.
        g_pTexShaderManager->SetTextureFactor((factors[0] << 24) | (factors[1] << 16) | 0x0000FFFFu, 3);
        matrices(0, 0);
        matrices(1, 2);
        // RenderEnv switches texture transforms on for stages 0 and 1; the paired pass also needs
        // stages 2 and 3, and they are switched off again after it.
        for (DWORD stage = 2; stage < 4; ++stage) d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        RenderKind(SHADER_SKYLAYER_PAIR, m_pDome.get(), textures[0], textures[1]);
        for (DWORD stage = 2; stage < 4; ++stage) d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    } else {
        for (int which = 0; which < 2; ++which) {
            if (!textures[which]) continue;
            g_pTexShaderManager->SetTextureFactor((factors[which] << 24) | 0x00FFFFFFu, 3);
            matrices(which, 0);
            RenderKind(SHADER_SKYLAYER, m_pDome.get(), textures[which]);
        }
    }
    // Back to table fog, so that the device agrees with m_iFogModeSet again for the next draw.
    if (vertexFog) {
        d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        d->SetRenderState(D3DRS_FOGTABLEMODE, static_cast<DWORD>(m_iFogModeSet));
    }
}

void CEnvironment::DrawSprite(const SNameID& a, const SNameID* b, const D3DXVECTOR3& direction, float distance,
                              float scale, int kind, float blend, std::uint32_t factor) {
    SNameID first = a;
    CTexture* t0 = TextureOf(first);
    CTexture* t1 = nullptr;
    SNameID second;
    if (b) {
        second = *b;
        t1 = TextureOf(second);
    }
    // If the first texture is missing, the second takes its place and is drawn alone at full
    // strength.
    if (!t0) {
        if (!t1) return;
        t0 = t1;
        t1 = nullptr;
    }
    // The sprite's plane is perpendicular to the direction.
    D3DXVECTOR3 u, v;
    GetPerpendicular(&direction, &u);
    Vec3Cross(direction, u, v);
    // The rows are the sprite's axes. The quad has sides of 1, so the scale is the side length in
    // world units; the third row needs no scale because the quad is flat.
    D3DXMatrixIdentity(&g_matWorld);
    const D3DXVECTOR3 at = g_RenderCamera.position + direction * distance;
    g_matWorld._11 = u.x * scale, g_matWorld._12 = u.y * scale, g_matWorld._13 = u.z * scale;
    g_matWorld._21 = v.x * scale, g_matWorld._22 = v.y * scale, g_matWorld._23 = v.z * scale;
    g_matWorld._31 = direction.x, g_matWorld._32 = direction.y, g_matWorld._33 = direction.z;
    g_matWorld._41 = at.x, g_matWorld._42 = at.y, g_matWorld._43 = at.z;
    graph.SetWorldMatrix(&g_matWorld, true);
    if (t1 && kind == SHADER_TEX2FACTOR_NOLIGHT) {
        // The sun of a weather change: the first texture, then the second over it by its share,
        // both blended over the sky. The two-texture kind draws without blending, and the
        // sprite's transparent square came out as a hard-edged white rectangle.
        const auto share = [](float k) {
            // The share goes into alpha over white: 0.25 gives 0x3FFFFFFF.
            return (static_cast<std::uint32_t>(255.0f * std::clamp(k, 0.0f, 1.0f)) << 24) | 0x00FFFFFFu;
        };
        // A pass that would change no pixel is left out (either end of the change).
        if (share(blend) >> 24 != 0xFFu) {
            g_pTexShaderManager->SetTextureFactor(share(1.0f), 3);
            RenderKind(SHADER_ALPHA_EFFECT_FACTOR, m_pSprite.get(), t0);
        }
        if (share(blend) >> 24 != 0u) {
            g_pTexShaderManager->SetTextureFactor(share(blend), 3);
            RenderKind(SHADER_ALPHA_EFFECT_FACTOR, m_pSprite.get(), t1);
        }
    } else {
        if (factor) g_pTexShaderManager->SetTextureFactor(factor, 3);
        // When the two-texture kind was asked for but one texture is there, the plain blended kind
        // is used. A factor of 0 leaves the texture factor as it is.
        RenderKind(kind == SHADER_TEX2FACTOR_NOLIGHT ? SHADER_ALPHA_EFFECT_NOLIGHT : kind, m_pSprite.get(), t0);
    }
}

// Draws the sky centred on the camera from back to front: band, first clouds, sun and moon, second
// clouds, horizon. Fog is set anew before each fogged layer, as every SetFog call replaces the
// device's state. BuildSky must have run, and Run supplies the colours, directions and cloud
// offsets.
void CEnvironment::RenderEnv(bool overGround) {
    XTRY
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!d || !g_pTexShaderManager || !m_pDome) return;
    const CRenderCamera& cam = g_RenderCamera;
    SetFog(false);
    // Over the ground the depth buffer holds the ground's depth, which the sky drawn first
    // never met (it saw a cleared buffer): no test, and no depth of the horizon's left behind.
    d->SetRenderState(D3DRS_ZENABLE, overGround ? FALSE : TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // Over the ground the horizon, opaque and drawn last, would hide every layer beneath it:
    // drawn first instead, it marks its pixels in the stencil and the layers skip them.
    const bool horizonFirst = overGround && m_bHorizonFirst && HorizonIsOpaque();
    bool horizonDrawn = false;
    if (horizonFirst) {
        // The states the horizon meets after the layers.
        DWORD cull = D3DCULL_CCW;
        d->GetRenderState(D3DRS_CULLMODE, &cull);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        // Counts up where the horizon is drawn. The stencil test itself is not switched on here,
        // so the layers skip these pixels only if the caller has set it up.
        d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
        d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
        horizonDrawn = DrawHorizon();
        LayerDone(kLayerHorizon);
        d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        // A write mask of 0 keeps the following layers from changing the horizon's marks.
        d->SetRenderState(D3DRS_STENCILWRITEMASK, 0);
        // The layers overwrite these two texture matrices. They are put back at the end, so the
        // state left behind is the same as when the horizon is drawn last.
        d->GetTransform(D3DTS_TEXTURE1, &m_HorizonTexture[0]);
        d->GetTransform(D3DTS_TEXTURE2, &m_HorizonTexture[1]);
        d->SetRenderState(D3DRS_CULLMODE, cull);
        // DrawHorizon leaves the fog on, and the band is drawn without it.
        SetFog(false);
    }
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // The cloud fog factor grows with the visible radius: 1.25 at 1024 and 1.75 at 2048.
    const float radiusScale = static_cast<float>(GetVisibleRadius()) / 2048.0f + 0.75f;

    // 1. The sky band, turned to the heading, its texture shifted by the sun's side.
    if (std::fabs(cam.forward.z) < 0.9f) {
        // The band needs a heading, and a view this steep has too little horizontal direction left
        // to give a steady one.
        D3DXVECTOR3 h(cam.forward.x, cam.forward.y, 0.0f);
        Vec3Normalize(h, h);
        D3DXVECTOR3 s(m_vSun.x, m_vSun.y, 0.0f);
        Vec3Normalize(s, s);
        // The arc cosine gives the angle without its side; the cross product tells it, positive
        // for a sun to the right. A sun 90 degrees to the right shifts the texture by -0.25. The
        // clamp protects the arc cosine from rounding just above 1.
        const float sigma = h.y * s.x - s.y * h.x > 0.0f ? 1.0f : -1.0f;
        const float shift = -sigma * std::acos(std::clamp(Vec3Dot(h, s), -1.0f, 1.0f)) / (2.0f * kPi);
        g_matWorld = HeadingMatrix(h.x, h.y, 5.0f, cam.position, 1.0f);
        graph.SetWorldMatrix(&g_matWorld, true);
        const D3DXMATRIX t = TextureShift(shift, 0.0f);
        for (DWORD stage = 0; stage < 2; ++stage) {
            d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &t);
            d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
            // Clamped so that the top edge of the texture does not bleed into the bottom one;
            // wrapping is restored after the band.
            d->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        }
        CTexture* sky1 = TextureOf(m_Sky1);
        CTexture* sky2 = m_fSkyBlend != 0.0f ? TextureOf(m_Sky2) : nullptr;
        if (sky1 && sky2) {
            g_pTexShaderManager->SetTextureFactor((static_cast<std::uint32_t>(255.0f * m_fSkyBlend) << 24) | 0x00FFFFFFu, 3);
            RenderKind(SHADER_TEX2FACTOR_NOLIGHT, m_pBand.get(), sky1, sky2);
        } else if (sky1) {
            RenderKind(SHADER_ALPHA_EFFECT_NOLIGHT, m_pBand.get(), sky1);
        }
        for (DWORD stage = 0; stage < 2; ++stage) d->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }
    LayerDone(kLayerBand);

    // 2. Cloud layer 1 on the dome around the camera.
    D3DXMatrixTranslation(&g_matWorld, cam.position.x, cam.position.y, cam.position.z);
    for (DWORD stage = 0; stage < 2; ++stage) d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Must precede DrawCloudLayer, which reads the fog mode recorded here.
    SetFog(true, radiusScale * 0.6f);
    graph.SetWorldMatrix(&g_matWorld, true);
    // The band's kinds put depth writes back on: a layer would then cut holes into the horizon
    // drawn after it wherever its alpha test passed.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawCloudLayer(0);
    for (DWORD stage = 0; stage < 2; ++stage) d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    LayerDone(kLayerClouds1);

    // 3. Sun and 4. moon sprites.
    const SWeatherRecord* next = m_bChange ? Record(m_iNext) : nullptr;
    const bool curSun = m_iCurrent >= 0 && !m_Current.idSun.IsEmpty();
    const bool nextSun = next && !next->idSun.IsEmpty();
    if (m_vSun.z > -0.1f && (curSun || nextSun)) {
        // Little fog, so the sun and moon stay visible at distances where the other layers are
        // dimmed.
        SetFog(true, 0.1f);
        const SNameID none;
        if (curSun && nextSun)
            DrawSprite(m_Current.idSun, &next->idSun, m_vSun, 5000.0f * (1.0f + m_vSun.z), 2000.0f, SHADER_TEX2FACTOR_NOLIGHT,
                       m_fChangeWeight, 0);
        else
            DrawSprite(curSun ? m_Current.idSun : next->idSun, nullptr, m_vSun, 5000.0f * (1.0f + m_vSun.z), 2000.0f,
                       SHADER_ALPHA_EFFECT_NOLIGHT, 0.0f, 0);
    }
    // The moon's sprite comes from the current weather alone and changes at the switch. As for the
    // sun, the distance grows with height, from 5000 at the horizon upwards, so the fixed size of
    // 2000 looks largest there.
    if (m_vMoon.z > -0.1f && m_iCurrent >= 0 && !m_Current.idMoon.IsEmpty()) {
        SetFog(true, 0.1f);
        DrawSprite(m_Current.idMoon, nullptr, m_vMoon, 5000.0f * (1.0f + m_vMoon.z), 2000.0f, SHADER_ALPHA_EFFECT_NOLIGHT,
                   0.0f, 0);
    }

    LayerDone(kLayerSprites);

    // 5. Cloud layer 2.
    D3DXMatrixTranslation(&g_matWorld, cam.position.x, cam.position.y, cam.position.z);
    graph.SetWorldMatrix(&g_matWorld, true);
    for (DWORD stage = 0; stage < 2; ++stage) d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    SetFog(true, radiusScale * 0.75f);
    // So do the sprites' kinds.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawCloudLayer(1);
    for (DWORD stage = 0; stage < 2; ++stage) d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    LayerDone(kLayerClouds2);

    // The dome and sprites were drawn without culling; what follows needs front faces, also in a
    // mirrored view.
    d->SetRenderState(D3DRS_CULLMODE, FrontFacesCull(cam.matrix));
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);

    // 6. The horizon half-ring the camera looks at, unless it came first; then the state it
    // leaves behind.
    if (horizonDrawn) {
        d->SetTransform(D3DTS_TEXTURE1, &m_HorizonTexture[0]);
        d->SetTransform(D3DTS_TEXTURE2, &m_HorizonTexture[1]);
        SetFog(true, 1.0f);
    } else if (!horizonFirst) {
        DrawHorizon();
        LayerDone(kLayerHorizon);
    }
    if (overGround) d->SetRenderState(D3DRS_ZENABLE, TRUE);
    XCATCH("CEnvironment::RenderEnv")
}

bool CEnvironment::HorizonIsOpaque() const {
    // Its one-pass form writes its colour over whatever lies beneath; the two-pass form blends.
    return g_pTexShaderManager && g_pTexShaderManager->m_Kinds[SHADER_HORIZONT].iPassCount == 1 &&
           g_pTexShaderManager->m_Kinds[SHADER_HORIZONT].iVariant == 0;
}

// Answers whether the ring was drawn. The early returns come before any device state is changed,
// so a refusal leaves the state alone.
bool CEnvironment::DrawHorizon() {
    IDirect3DDevice8* d = graph.m_lpDevice;
    const CRenderCamera& cam = g_RenderCamera;
    if (!(std::fabs(cam.forward.z) < 0.9f) || !m_bHorizonEnabled || !m_pHorizont || !g_pModelManager) return false;
    int part = 0;
    CComplexObject* object = g_pModelManager->GetModel(m_HorizonModel);
    CModel* model = FirstModel(object, &part);
    if (!model) return false;
    Mesh* side = m_pHorizont->GetSideMesh(cam.forward.x, cam.forward.y);
    if (!side || side->m_iVertexCount == 0) return false;
    SComplexPart& record = object->PartRecord(part);
    CTexture* textures[3] = {TextureOf(record.Textures[0]), TextureOf(record.Textures[1]), TextureOf(record.Textures[2])};
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    // A thin fog with a fixed addition: at the lower limit of 0.00025 it comes to 0.000136. This
    // call also refreshes the fog colour that the texture factor takes below, so it has to come
    // first.
    SetFog(true, 0.225f, 0.00008f);
    D3DXMatrixTranslation(&g_matWorld, cam.position.x, cam.position.y, cam.position.z);
    graph.SetWorldMatrix(&g_matWorld, true);
    SetLights();
    // The kind takes its diffuse from the material: its own, not what the pass before it left
    // (the water's reflection or the last object of the frame before).
    D3DMATERIAL8 white{};
    white.Diffuse = white.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
    d->SetMaterial(&white);
    g_pTexShaderManager->SetTextureFactor(m_uLastFogColor | 0xFF000000u, 3);
    D3DXMATRIX scale;
    D3DXMatrixIdentity(&scale);
    scale._11 = scale._22 = scale._33 = model->m_fTexParam;
    d->SetTransform(D3DTS_TEXTURE1, &scale);
    // Taking the fraction keeps the scroll offset below one repeat, so it stays precise however
    // long the game runs.
    const D3DXMATRIX shift = TextureShift(Frac(0.01f * static_cast<float>(g_FrameTimer.GetTime())), 0.0f);
    d->SetTransform(D3DTS_TEXTURE2, &shift);
    RenderKind(SHADER_HORIZONT, side, textures[0], textures[1], textures[2]);
    SetFog(true, 1.0f);
    return true;
}

// Writes a shell into the depth buffer at a distance tied to the visible radius, without touching
// the colour. Later geometry behind it then fails the depth test. A radius of 1024 gives a scale
// of 99.2.
void CEnvironment::RenderHorizonLimit(bool clearDepth) {
    XTRY
    if (!graph.m_lpDevice || !g_pModelManager || !g_pTexShaderManager) return;
    if (clearDepth) graph.Clear(D3DCLEAR_ZBUFFER, 0);
    CModel* model = FirstModel(g_pModelManager->GetModel(m_HorizonLimit), nullptr);
    if (!model || !model->m_Mesh) return;  // requested; drawn once it is loaded
    const CRenderCamera& cam = g_RenderCamera;
    D3DXVECTOR3 h(cam.forward.x, cam.forward.y, 0.0f);
    Vec3Normalize(h, h);
    const float scale = static_cast<float>(GetVisibleRadius() - 32) * 10.0f * 0.01f;
    g_matWorld = HeadingMatrix(h.x, h.y, 1.0f, cam.position, scale);
    graph.SetWorldMatrix(&g_matWorld, true);
    // The kind keeps the colour by blending it onto itself, a read and a write per pixel; with
    // colour writes off the rasteriser leaves the colour buffer alone.
    IDirect3DDevice8* d = graph.m_lpDevice;
    // All four channels serve as the fallback if the device does not report the current mask.
    DWORD colourWrites = 0xF;
    d->GetRenderState(D3DRS_COLORWRITEENABLE, &colourWrites);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    RenderKind(SHADER_DEPTHONLY, model->m_Mesh, nullptr);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, colourWrites);
    XCATCH("CEnvironment::RenderHorizonLimit")
}

// The flag leaves out the weather effect; the sun's glare is drawn either way.
void CEnvironment::RenderFX(bool skip) {
    XTRY
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!skip && m_pEffect) m_pEffect->Render();
    if (!d || !g_pTexShaderManager || !m_pSprite) return;
    // The glare lies over the finished picture. Whether something hides the sun was already
    // decided in UpdateGlare, so no depth test is wanted.
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    const SWeatherRecord* next = m_bChange ? Record(m_iNext) : nullptr;
    const bool sun = (m_iCurrent >= 0 && !m_Current.idSun.IsEmpty()) || (next && !next->idSun.IsEmpty());
    if (m_vSun.z > -0.001f && sun && m_fGlare > 0.0f)
        DrawSprite(m_SunBack, nullptr, m_vSun, 6000.0f, 10000.0f, SHADER_ALPHA_EFFECT_FACTOR_ADD, 0.0f,
                   (static_cast<std::uint32_t>(255.0f * std::min(m_fGlare, 1.0f)) << 24) | 0x00FFFFFFu);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    XCATCH("CEnvironment::RenderFX")
}

void CEnvironment::UpdatePeriodPhase() { m_fPeriodPhase = WeatherPeriodPhase(m_fHour); }

void CEnvironment::RunEffect(float dt) {
    if (!m_pEffect) return;
    m_pEffect->SetWind(m_vWind);
    m_pEffect->SetCentre(g_RenderCamera.position);
    // An effect that is invisible and not fading is not simulated, which saves its cost between
    // showers.
    if (m_pEffect->fFade != 0.0f || m_pEffect->iFadeState != 0) m_pEffect->Run(dt);
    if (m_pEffect->iFadeState != 0 || m_bTimeFrozen) return;
    const bool off = m_pEffect->fFade == 0.0f;
    if (m_fPeriodPhase <= m_fEffectStart + m_fEffectDuration) {
        // With a start of 0.2 and a duration of 0.3, the fade-in is asked for once the phase
        // passes 0.2, within a window that ends at 0.5.
        if (off && m_fPeriodPhase > m_fEffectStart) m_pEffect->iFadeState = 1;
    } else if (off) {
        m_fEffectStart = m_fPeriodPhase;
        m_fEffectDuration = 1000.0f;
    } else {
        m_pEffect->iFadeState = 2;
    }
}

namespace {

// Gives the terrain the values it needs through an interface, so it does not depend on
// CEnvironment. It holds no state; fog density and colour are those of the last SetFog call that
// switched fog on.
class CTerrainEnvironment final : public ITerrainEnvironment {
public:
    float GetLight(std::uint32_t packed) override { return g_Environment.GetLight(packed); }
    void ApplyFog(float scale) override { g_Environment.SetFog(true, scale); }
    float GetFogDensity() override { return g_Environment.GetLastFogDensity(); }
    std::uint32_t GetFogColor() override { return g_Environment.GetLastFogColor(); }
    D3DXVECTOR3 GetSunDirection() override { return g_Environment.m_vSun; }
    float GetSunIntensity() override { return g_Environment.m_fSunIntensity; }
    bool SelectLights(const D3DXVECTOR3& centre, float radius) override {
        // Passes the address of x, as the three coordinates lie one after another in the vector.
        g_LightWare.SetLights(&centre.x, radius);
        // The sun, the moon and the ambient colour always light the scene; answering false
        // would leave the terrain fully bright at night.
        return true;
    }
};

}  // namespace

// The one link is made on the first call and lives until the program ends; callers must not delete
// it.
ITerrainEnvironment* GetTerrainEnvironment() {
    static CTerrainEnvironment link;
    return &link;
}

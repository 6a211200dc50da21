#pragma once
// CEnvironment: the clock of the game day, the sun and moon with their device lights, the
// sky (sky band, two cloud layers, sun and moon sprites, the horizon ring), the fog, the light
// bands the terrain shades by, and the weather: choosing, switching and cross-fading the
// location's weather records at fixed hours, scrolling the clouds and owning the weather's
// particle effect. One global object (g_Environment); main thread only.
//
// Set-up per track: Clear(); Load(location.GetEnvironmentData(), location.GetHorizonModel());
// BuildSky() once the device, the texture, model and render-state managers exist (it also
// cuts the horizon); then SetWeatherByName(name) (a night weather moves the clock to 0:00, a
// day weather at night to 14:00), SetTime(hour), m_fMoonHour (hour + 12 puts the moon opposite
// the sun), SetFrozen(false) so the sky rows and the weather schedule follow the hour, and
// Run(0) once. ReleaseSky() at shut-down.
//
// Per frame, with g_RenderCamera placed (SetDirection, SetPosition), its projection set
// (SetViewFOV) and applied (Apply(true)):
//   Run(frameTime)            clock, weather change, lights, terrain bands, glare, particles
//   Clear with m_uClearColor, BeginScene
//   RenderEnv()               sky band, clouds, sun, moon, horizon; leaves depth writes,
//                             lighting and counter-clockwise culling on. RenderEnv(true)
//                             draws it without the depth test and writes no depth: the race
//                             frame draws it after the ground, on the pixels the ground left
//                             (a stencil mask), so the sky's layers shade only what shows;
//                             it expects the stencil test on (equal to 0, no writes) and
//                             raises the stencil on the pixels its horizon covers
//   SetFog(true)              before the terrain and objects (the water reads
//                             GetLastFogDensity / GetLastFogColor)
//   ... terrain, water, objects ...
//   RenderHorizonLimit()      optional: clears depth and writes the view-range ring's depth;
//                             RenderHorizonLimit(false) keeps the depth a clear just wrote
//   RenderFX(false)           weather particles and the sun glare, last
// GetLight(packed) gives the terrain its shade for the hour.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/NameID.h"
#include "platform/d3dx8/D3DXMath.h"
#include "world/EnvironmentData.h"

class CEnvFX;
class CHorizont;
class Mesh;

// One band of the terrain's packed light levels: ((packed & mask) >> shift) * weight.
struct SLightBand {
    std::uint32_t uMask = 0;
    int iShift = 0;
    float fWeight = 0.0f;
};

// A vertex of the cloud dome: position, colour, two texture sets.
struct SSkyDomeVertex {
    float x, y, z;
    std::uint32_t uColor;
    float u0, v0, u1, v1;
};
// A vertex of the sky band: position, colour, one texture set.
struct SSkyBandVertex {
    float x, y, z;
    std::uint32_t uColor;
    float u, v;
};

constexpr int kSkyDomeSide = 20;
constexpr int kSkyDomeIndices = 2166;
constexpr int kSkyBandVertices = 96;  // 24 quads, each with four vertices of its own
constexpr int kSkyBandIndices = 144;

// The sky geometry, built without a device (BuildSky copies it into device meshes).
void BuildSkyDomeGeometry(std::vector<SSkyDomeVertex>& vertices, std::vector<std::uint16_t>& indices);
void BuildSkyBandGeometry(std::vector<SSkyBandVertex>& vertices, std::vector<std::uint16_t>& indices);

// Sun and moon directions for an hour: turned about x by the fixed -45 degree tilt, so that
// the sun stands highest at noon (the sun is also lifted by 0.4 before normalising).
D3DXVECTOR3 SunDirectionAt(float hour);
D3DXVECTOR3 MoonDirectionAt(float moonHour);

class CEnvironment {
public:
    CEnvironment();
    ~CEnvironment();
    CEnvironment(const CEnvironment&) = delete;
    CEnvironment& operator=(const CEnvironment&) = delete;

    // ---- Loading ----
    // Takes the environment chunk as the location read it: header values, the horizon model
    // (when the chunk names one) and the weather records, whose texture ids are marked not
    // looked up.
    void Load(const SEnvironmentData& data, const SNameID& locationHorizon);
    // Before a track loads: no records, no current or next weather, effect and sound state off.
    void Clear();

    // ---- Per frame ----
    void Run(float dt);
    // Device fog. on: the weather's fog (mode 0 becomes exp2 with density 0 -> 0.0002), at
    // least the minimum density for the view range, times scale and the fog multiplier, plus
    // add; table fog when the device has it, else linear vertex fog with range fog.
    void SetFog(bool on, float scale = 1.0f, float add = 0.0f);
    void RenderEnv(bool overGround = false);
    // The sky's layers in the order RenderEnv(true) draws them; m_LayerHook, when set, hears
    // each one's end (bench_race_frame times them, its waits in the hook).
    enum ESkyLayer { kLayerHorizon, kLayerBand, kLayerClouds1, kLayerSprites, kLayerClouds2, kSkyLayers };
    std::function<void(int)> m_LayerHook;
    void RenderHorizonLimit(bool clearDepth = true);
    void RenderFX(bool skip);
    // Sets device lights 0 (sun) and 1 (moon) and the ambient colour from the current state.
    void SetLights();

    // ---- Sky and horizon ----
    void UpdateHorizont();
    void BuildSky();
    void ReleaseSky();

    // ---- Weather ----
    void SetWeather(int index, bool immediate);
    void SetWeatherByName(const char* name);
    void PauseGame(bool pause);
    int PickWeather(bool night);

    // ---- Queries ----
    // The terrain shade of a vertex's packed light levels: 0 lit .. 1 dark.
    float GetLight(std::uint32_t packed) const;
    float GetChangeWeight() const { return m_fChangeWeight; }
    int GetWeatherCount() const { return static_cast<int>(m_Weathers.size()); }
    const SWeatherRecord& GetWeatherRecord(int i) const { return m_Weathers[static_cast<size_t>(i)]; }
    CEnvFX* GetEffect() const { return m_pEffect.get(); }
    const CHorizont* GetHorizont() const { return m_pHorizont.get(); }
    // What the water program reads as the environment's fog: the last density and colour
    // SetFog(true, ..) put on the device.
    float GetLastFogDensity() const { return m_fLastFogDensity; }
    int GetFogModeSet() const { return m_iFogModeSet; }
    float GetFogStartSet() const { return m_fFogStartSet; }
    float GetFogEndSet() const { return m_fFogEndSet; }
    std::uint32_t GetLastFogColor() const { return m_uLastFogColor; }
    // The view range in grid steps (the "VisibleRadius" option unless a test sets its own).
    int GetVisibleRadius() const;
    void SetVisibleRadius(int radius) { m_iVisibleRadiusOverride = radius; }
    // Clock set-up of the race flow.
    void SetTime(float hour) { m_fHour = hour; }
    void SetFrozen(bool frozen) { m_bTimeFrozen = frozen; }
    // The glare's second ray test (the physics ray, ignoring the player's glider; the terrain
    // ray of g_Location is always asked): true when the path towards the sun is blocked.
    // Without one that path counts as free.
    using PFNSunBlocked = bool (*)(const D3DXVECTOR3& from, const D3DXVECTOR3& direction, float length);
    void SetSunBlockedTest(PFNSunBlocked test) { m_pfnSunBlocked = test; }
    bool HasSunBlockedTest() const { return m_pfnSunBlocked != nullptr; }
    // Tests fix the thunder and wind timers with a source of their own (a value in [0, max));
    // null, the default, draws from the WeatherSound effect stream (engine/EffectRandom.h).
    static void SetRandom(float (*randF)(float max));

    // ---- State (read by the terrain, the renderer and the tests) ----
    float m_fFogMultiplier = 1.0f;
    bool m_bHorizonEnabled = true;
    // Over the ground, the horizon drawn before the layers (false: last, as over a clear).
    bool m_bHorizonFirst = true;
    // During a weather change, a cloud layer's two weathers in one pass where the device can
    // (false: a pass each).
    bool m_bMergeCloudPasses = true;
    bool m_bTimeFrozen = true;
    std::int32_t m_iHeaderValue = 0;
    float m_fLowestHeight = 0.0f;
    float m_fHour = 12.0f;
    float m_fMoonHour = 0.0f;
    float m_fDayCount = 1.5f;
    D3DXVECTOR3 m_vSun{0, 0, 1};
    D3DXVECTOR3 m_vMoon{0, 0, -1};
    float m_fDaylight = 0.0f;
    float m_fSecondLight = 0.0f;
    float m_fSunRed = 0.0f;
    float m_fSunIntensity = 0.0f;
    SNameID m_HorizonModel;
    bool m_bLightOverride = false;

    SWeatherRecord m_Current{};        // copy of the current record
    int m_iCurrent = -1;
    int m_iNext = -1;
    int m_iPrevious = -1;

    SNameID m_Sky1;
    SNameID m_Sky2;
    float m_fSkyBlend = 0.0f;
    std::uint32_t m_uClearColor = 0xFF000000u;
    std::uint32_t m_uFogColor1 = 0xFF000000u;  // towards the sun
    std::uint32_t m_uFogColor2 = 0xFF000000u;  // away from the sun
    std::int32_t m_iFogMode = 0;
    float m_fFogStart = 0.0f;
    float m_fFogEnd = 0.0f;
    float m_fFogDensity = 0.0f;

    // Cloud texture matrices: layers 1 and 2 of the current weather, then of the next. The
    // scale is on the diagonal; the scroll offset sits in the third row, the translation of
    // two-component texture coordinates.
    D3DXMATRIX m_CloudMatrix[4];
    // The horizon's texture transforms, put back after the layers when it is drawn first.
    D3DXMATRIX m_HorizonTexture[2];
    bool m_bChange = false;
    float m_fChangeWeight = 0.0f;
    float m_fPeriodPhase = 0.0f;
    float m_fEffectStart = 0.0f;
    float m_fEffectDuration = 1000.0f;

    std::uint32_t m_uAmbientColor = 0;
    std::uint32_t m_uSunColor = 0;
    std::uint32_t m_uMoonColor = 0;
    D3DXVECTOR3 m_vWind{0, 0, 0};
    float m_fGlare = 0.0f;

    SLightBand m_Bands[2];

    bool m_bRaining = false;
    bool m_bPrevRaining = false;
    bool m_bPaused = false;

    // Weather sounds, through g_pSoundManager; untouched without a sound device.
    SNameID m_SndRain{"SND_W_RAIN_L"};
    SNameID m_SndWind{"SND_W_WIND"};
    SNameID m_SndThunder{"SND_W_THUNDER"};
    int m_iRainSource = -1;            // the rain loop's handle
    float m_fRainVolume = 0.0f;
    float m_fWindTimer = 30.0f;        // seconds to the next gust
    float m_fThunderTimer = 30.0f;     // seconds to the next thunder

private:
    const SWeatherRecord* Record(int index) const;
    void StepClock(float dt);
    void SelectSky();
    void UpdateBlendedValues();
    void UpdateLightBands();
    void UpdateGlare(float dt);
    void UpdatePeriodPhase();
    void RunEffect(float dt);
    void PrepareSounds();
    void StopWeatherSounds();
    void RunSounds(float dt);
    void StartRainLoop();
    float RainTarget() const;
    void ScrollClouds(float dt);
    void ResetCloudMatrices(int first, const SWeatherRecord& record);
    void DrawCloudLayer(int layer);
    void LayerDone(int layer) {
        if (m_LayerHook) m_LayerHook(layer);
    }
    void DrawSprite(const SNameID& a, const SNameID* b, const D3DXVECTOR3& direction, float distance, float scale,
                    int kind, float blend, std::uint32_t factor);
    // False when nothing was drawn (no model, or the camera looks steeply up or down).
    bool DrawHorizon();
    bool HorizonIsOpaque() const;

    std::vector<SWeatherRecord> m_Weathers;
    std::unique_ptr<CEnvFX> m_pEffect;
    std::unique_ptr<CHorizont> m_pHorizont;
    std::unique_ptr<Mesh> m_pDome;
    std::unique_ptr<Mesh> m_pBand;
    std::unique_ptr<Mesh> m_pSprite;
    SNameID m_HorizonLimit;
    SNameID m_SunBack;
    int m_iFogModeSet = 0;             // the mode SetFog last put on the device
    float m_fFogStartSet = 0.0f;       // linear fog as last set
    float m_fFogEndSet = 0.0f;
    float m_fLastFogDensity = 0.0f;
    std::uint32_t m_uLastFogColor = 0xFF000000u;
    int m_iVisibleRadiusOverride = 0;
    PFNSunBlocked m_pfnSunBlocked = nullptr;
};

extern CEnvironment g_Environment;

class ITerrainEnvironment;
// What the terrain asks of g_Environment and the scene lights (shade, fog, sun, lights).
ITerrainEnvironment* GetTerrainEnvironment();

// The change weight of an hour during a weather change: the fractional part of (h - 1) / 2
// as x - floor(x), so the hour before 1:00 continues the weight of the hours before midnight.
float WeatherChangeWeight(float hour);
// The position of an hour within its 8-hour weather period.
float WeatherPeriodPhase(float hour);

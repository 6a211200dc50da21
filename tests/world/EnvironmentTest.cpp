// The environment's clock, sky rows, light bands, fog and weather choice, on hand-made weather
// records; device state through the recording back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/LogCapture.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "scene/EnvFX.h"
#include "scene/RenderCamera.h"
#include "world/Environment.h"

namespace {

// The tests build weather records in memory, load them into a fresh CEnvironment, set the hour and
// the weather, and read the result from its fields or getters. Run(0.0f) works out the state for
// the hour just set without moving the clock, while a positive step in seconds moves it when it
// may run. The tests on EnvironmentDevice also need the global graph to hold a device, because
// they read fog, lights and sky states back from it. Record order matters throughout, since
// weathers are chosen and checked by index.
SWeatherRecord Weather(const char* name, bool night, float weight, std::uint32_t tint) {
    SWeatherRecord r{};
    std::snprintf(r.szName, sizeof(r.szName), "%s", name);
    r.bNight = night ? 1 : 0;
    r.fProbability = weight;
    r.uSkyColor = tint;
    // The XOR inverts the three colour bytes and keeps alpha: 0xFF204080 becomes 0xFFDFBF7F. The
    // second sky and fog therefore differ clearly from the first, and a wrong blend shows in the
    // result.
    r.uSky2Color = tint ^ 0x00FFFFFFu;
    r.uFogColorSun = tint;
    r.uFogColorAway = tint;
    r.uFog2ColorSun = tint ^ 0x00FFFFFFu;
    r.uFog2ColorAway = tint ^ 0x00FFFFFFu;
    // LightBandsByHour takes its unit of 1/15 from the red byte here, so another sun colour would
    // change all its expected shades.
    r.uSunColor = 0xFF808080u;
    r.uAmbientColor = 0xFF404040u;
    r.fCloud1Scale = 1.0f;
    r.fCloud2Scale = 2.0f;
    return r;
}

// The position of a record in the list becomes its index for SetWeather and for the current, next
// and previous fields.
void LoadWeathers(CEnvironment& env, std::initializer_list<SWeatherRecord> records) {
    SEnvironmentData data;
    data.bPresent = true;
    data.weathers.assign(records);
    env.Load(data, SNameID());
}

// The result is a signed int so that callers can subtract two channels and take the absolute
// value; unsigned bytes of a colour word would wrap below zero.
int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

TEST(Environment, ChangeWeightIsContinuousAcrossMidnight) {
    // The weights rise by one half per hour: 2:00 gives (2 - 1) / 2 = 0.5, and 23.99 gives 0.99 /
    // 2 = 0.495. Past midnight the count from 23:00 goes on, so 0.5 gives 1.5 / 2 = 0.75. At 1:00
    // and 3:00 the weight starts again from 0.
    struct Case { float hour, weight; } cases[] = {
        {1.0f, 0.0f}, {2.0f, 0.5f}, {3.0f, 0.0f}, {4.0f, 0.5f}, {23.0f, 0.0f}, {23.99f, 0.495f},
        // Before 1:00 the weight carries on from the hour before midnight (never negative).
        {0.0f, 0.5f}, {0.5f, 0.75f}, {0.98f, 0.99f},
    };
    for (const auto& c : cases) EXPECT_NEAR(WeatherChangeWeight(c.hour), c.weight, 1e-3f) << c.hour;
    // The two hours lie 0.0002 apart across midnight, so their weights, about 0.49995 and 0.50005,
    // must agree within the tolerance.
    EXPECT_NEAR(WeatherChangeWeight(23.9999f), WeatherChangeWeight(0.0001f), 1e-3f);
}

TEST(Environment, SunStandsHighestAtNoonAndBelowAtMidnight) {
    const D3DXVECTOR3 noon = SunDirectionAt(12.0f);
    for (float h = 0.0f; h < 24.0f; h += 0.5f) {
        const D3DXVECTOR3 s = SunDirectionAt(h);
        EXPECT_NEAR(s.x * s.x + s.y * s.y + s.z * s.z, 1.0f, 1e-4f);
        // Steps of half an hour make 11.5, 12 and 12.5 fall inside the 0.6 margin. Noon can't be
        // lower than itself, and its two neighbours are left out as too close to it.
        if (std::fabs(h - 12.0f) > 0.6f) {
            EXPECT_LT(s.z, noon.z) << h;
        }
    }
    // A height of 0.8 on a unit vector is an elevation of about 53 degrees.
    EXPECT_GT(noon.z, 0.8f);
    EXPECT_LT(SunDirectionAt(0.0f).z, 0.0f);
    EXPECT_LT(SunDirectionAt(22.0f).z, 0.0f);
}

TEST(Environment, LightBandsByHour) {
    CEnvironment env;
    LoadWeathers(env, {Weather("day", false, 1, 0xFF336699u)});
    env.SetWeather(0, true);
    // Nibble i of this value is i + 1; the sun's red of 0x80 gives the full level L = 1/15.
    const std::uint32_t packed = 0x87654321u;
    // A fractional shade mixes two neighbouring nibbles in equal parts: 12:00 lies between 4 and 5
    // and gives 4.5 / 15, 6:30 lies between 1 and 2 and gives 1.5 / 15.
    struct Case { float hour, shade; } cases[] = {
        {3.0f, 1.0f / 15}, {5.0f, 1.0f / 15}, {11.5f, 4.0f / 15}, {12.0f, 4.5f / 15},
        {6.5f, 1.5f / 15}, {19.0f, 8.0f / 15}, {22.0f, 8.0f / 15},
    };
    for (const auto& c : cases) {
        env.SetTime(c.hour);
        env.Run(0.0f);
        EXPECT_NEAR(env.GetLight(packed), c.shade, 1e-5f) << c.hour;
    }
    env.SetTime(11.5f);
    env.Run(0.0f);
    // Mask 0xF00 picks the nibble holding 3 and 0xF000 the one holding 4. With the first weight at
    // 0 only the second counts, which is the 4 / 15 expected for 11:30 above.
    EXPECT_EQ(env.m_Bands[0].uMask, 0xF00u);
    EXPECT_FLOAT_EQ(env.m_Bands[0].fWeight, 0.0f);
    EXPECT_EQ(env.m_Bands[1].uMask, 0xF000u);
    // The override acts in GetLight itself: no Run comes between setting it and the answer of 0.
    env.m_bLightOverride = true;
    EXPECT_EQ(env.GetLight(packed), 0.0f);
}

TEST(Environment, SkyGoesOnWithoutJumpWhenTheChangeCompletesAtFive) {
    CEnvironment env;
    LoadWeathers(env, {Weather("a", false, 1, 0xFF204080u), Weather("b", false, 1, 0xFFC0A060u),
                       Weather("n", true, 1, 0xFF101010u)});
    env.SetWeather(0, true);
    env.SetTime(2.9f);
    env.SetFrozen(false);
    const float step = 1.2f;  // 0.01 game hours
    while (env.m_fHour < 4.985f) env.Run(step);
    EXPECT_EQ(env.m_iCurrent, 0);
    EXPECT_EQ(env.m_iNext, 1);  // picked at 3:00, going round from the current one
    const std::uint32_t before = env.m_uClearColor;
    // The loop leaves the clock between 4.985 and about 4.995, so two more steps of 0.01 pass
    // 5:00. The two clear colours compared thus lie on either side of the completed change.
    env.Run(step * 2);
    ASSERT_GT(env.m_fHour, 5.0f);
    EXPECT_EQ(env.m_iCurrent, 1);
    EXPECT_EQ(env.m_iPrevious, 0);
    // Shifts 0, 8 and 16 cover blue, green and red. Three levels leave room for the ordinary
    // progress of two steps, while a jump between the main skies would be far larger: their reds
    // are 0x20 and 0xC0.
    for (int shift = 0; shift <= 16; shift += 8)
        EXPECT_LE(std::abs(Channel(before, shift) - Channel(env.m_uClearColor, shift)), 3) << std::hex << before << " "
                                                                                            << env.m_uClearColor;
    // Late at night the current weather's main sky stands alone.
    env.SetTime(23.0f);
    env.Run(0.0f);
    EXPECT_EQ(env.m_fSkyBlend, 0.0f);
    EXPECT_EQ(env.m_uClearColor, env.GetWeatherRecord(env.m_iCurrent).uSkyColor | 0xFF000000u);
}

TEST(Environment, ClockStandsWithOneWeatherOrFrozen) {
    CEnvironment env;
    LoadWeathers(env, {Weather("only", false, 1, 0xFF102030u)});
    env.SetWeather(0, true);
    env.SetFrozen(false);
    env.SetTime(10.0f);
    // 120 seconds make one game hour, so a running clock would show 11 here.
    env.Run(120.0f);
    EXPECT_EQ(env.m_fHour, 10.0f);
    // Loading again keeps the hour and the unfrozen state: the next Run goes from 10 to 11 with no
    // SetTime or SetFrozen in between.
    LoadWeathers(env, {Weather("a", false, 1, 0), Weather("b", false, 1, 0)});
    env.Run(120.0f);
    EXPECT_NEAR(env.m_fHour, 11.0f, 1e-4f);
    env.SetFrozen(true);
    env.Run(120.0f);
    EXPECT_NEAR(env.m_fHour, 11.0f, 1e-4f);
}

TEST(Weather, PickGoesRoundFromTheCurrentAndTheWeightOnlyAdmits) {
    CEnvironment env;
    LoadWeathers(env, {Weather("first", false, 0, 0), Weather("second", false, 1, 0), Weather("third", true, 5, 0)});
    // From 1 a day pick finds nothing else, as 2 is a night record and 0 has weight 0, so it comes
    // back to 1 itself. A current index of -1 still gets an answer. The weight of 5 gives the
    // third record no advantage by day.
    struct Case { int current; bool night; int expected; } cases[] = {
        {0, false, 1}, {1, false, 1}, {2, false, 1}, {-1, false, 1}, {0, true, 2}, {2, true, 2},
    };
    for (const auto& c : cases) {
        // The field is written directly because SetWeather may also move the clock and refuses
        // indices outside the records, such as -1.
        env.m_iCurrent = c.current;
        EXPECT_EQ(env.PickWeather(c.night), c.expected) << c.current << " " << c.night;
    }
}

TEST(Weather, NoAdmittedRecordStopsTheClock) {
    CEnvironment env;
    // The weights add up to 0.000001, which is more than 0, yet neither is large enough to be
    // admitted. That reaches the failure which logs, clears the current weather and freezes the
    // clock.
    LoadWeathers(env, {Weather("a", false, 0.0000005f, 0), Weather("b", false, 0.0000005f, 0)});
    env.m_iCurrent = 0;
    env.SetFrozen(false);
    // Capturing starts after the load, so the line counts cover only what PickWeather writes.
    LogCapture log;
    EXPECT_EQ(env.PickWeather(false), -1);
    EXPECT_EQ(env.m_iCurrent, -1);
    EXPECT_TRUE(env.m_bTimeFrozen);
    EXPECT_EQ(log.Lines().size(), 1u);
    // A sum of 0 (no night records) answers -1 without a message.
    env.m_iCurrent = 0;
    EXPECT_EQ(env.PickWeather(true), -1);
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(Weather, ByNameKeepsTheLastMatchAndMovesTheClock) {
    CEnvironment env;
    LoadWeathers(env, {Weather("clear", false, 1, 1), Weather("rain", false, 1, 2), Weather("rain", false, 1, 3),
                       Weather("night", true, 1, 4)});
    env.SetTime(12.0f);
    env.SetWeatherByName("rain");
    EXPECT_EQ(env.m_iCurrent, 2);
    // The previous index of 1 shows that both records named rain were set in turn, first 1 and
    // then 2.
    EXPECT_EQ(env.m_iPrevious, 1);
    env.SetWeatherByName("nothing");
    EXPECT_EQ(env.m_iCurrent, 2);
    // A night weather at noon moves the clock to midnight; at 23:00 it leaves it.
    env.SetWeatherByName("night");
    EXPECT_EQ(env.m_fHour, 0.0f);
    env.SetTime(23.0f);
    env.SetWeather(3, true);
    EXPECT_EQ(env.m_fHour, 23.0f);
    // A day weather at night moves it to 14:00.
    env.SetWeatherByName("clear");
    EXPECT_EQ(env.m_fHour, 14.0f);
    // An index outside the records is refused.
    LogCapture log;
    // Four records make 0 to 3 the valid indices. The refusal leaves clear, index 0, in place and
    // writes one message.
    env.SetWeather(7, true);
    EXPECT_EQ(env.m_iCurrent, 0);
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(Weather, EffectByFirstFlagAndItsWindow) {
    CEnvironment env;
    SWeatherRecord snowy = Weather("snow", false, 1, 0);
    // The lowest set bit decides: 6 is binary 110 and gives snow, 7 is 111 and gives rain although
    // the snow bit is set as well.
    snowy.iEffectFlags = 6;
    snowy.fEffectIntensity = 0.25f;
    SWeatherRecord rainy = Weather("rain", false, 1, 0);
    rainy.iEffectFlags = 7;
    rainy.fEffectIntensity = 0.1f;
    LoadWeathers(env, {snowy, rainy});
    env.SetWeather(0, true);
    ASSERT_NE(dynamic_cast<CEnvFXSnow*>(env.GetEffect()), nullptr);
    EXPECT_EQ(env.GetEffect()->GetCount(), 2000);
    // With true as the second argument of SetWeather the effect is fully active before any Run;
    // the change to rain below passes false and starts at fade 0.
    EXPECT_EQ(env.GetEffect()->GetActive(), 2000);
    env.SetWeather(1, false);
    ASSERT_NE(dynamic_cast<CEnvFXRain*>(env.GetEffect()), nullptr);
    EXPECT_TRUE(env.m_bRaining);
    // Not shown at once: with the window 0..1000 it fades in as soon as the clock runs.
    EXPECT_EQ(env.GetEffect()->fFade, 0.0f);
    env.SetTime(14.0f);
    // Two records are loaded, so the clock can run once unfrozen; with a single one it would
    // stand, and the fade waits for a running clock.
    env.SetFrozen(false);
    env.Run(0.1f);
    EXPECT_EQ(env.GetEffect()->iFadeState, 1);
    for (int i = 0; i < 10; ++i) env.Run(1.0f);
    EXPECT_GT(env.GetEffect()->fFade, 0.4f);
    EXPECT_EQ(env.GetEffect()->iFadeState, 1);
}

TEST(Environment, SkyGeometry) {
    std::vector<SSkyDomeVertex> dome;
    std::vector<std::uint16_t> indices;
    BuildSkyDomeGeometry(dome, indices);
    // The dome is a grid of 20 by 20 points, with 19 * 19 cells of six indices each: 361 * 6 =
    // 2166.
    ASSERT_EQ(dome.size(), 400u);
    ASSERT_EQ(indices.size(), 2166u);
    for (auto i : indices) EXPECT_LT(i, 400);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[2], 20);
    EXPECT_EQ(indices[5], 21);
    // The last cell starts at vertex 19 * 20 - 2 = 378, and its opposite corner lies one row and
    // one column on, 21 further, at 399.
    EXPECT_EQ(indices[2165], 19 * 20 - 2 + 21);
    // The dome is opaque over the camera and fades out at its rim.
    const SSkyDomeVertex& top = dome[10 * 20 + 10];
    EXPECT_EQ(top.uColor >> 24, 255u);
    EXPECT_FLOAT_EQ(top.z, 1600.0f);
    EXPECT_EQ(dome[0].uColor >> 24, 0u);
    std::vector<SSkyBandVertex> band;
    // The index vector still holds the dome's entries, so the size check below also proves that
    // the builder replaces them instead of appending.
    BuildSkyBandGeometry(band, indices);
    ASSERT_EQ(band.size(), static_cast<std::size_t>(kSkyBandVertices));
    ASSERT_EQ(indices.size(), static_cast<std::size_t>(kSkyBandIndices));
    for (auto i : indices) EXPECT_LT(i, kSkyBandVertices);
    EXPECT_FLOAT_EQ(band[0].u, 0.5f - 0.24f);
    EXPECT_FLOAT_EQ(band[kSkyBandVertices - 1].u, 0.5f + 0.24f);
    EXPECT_EQ(band[2].uColor, 0xFF0000FFu);
    // The arc stays in front of the viewer and reaches past the sides of a 130 degree view.
    float widest = 0.0f;
    for (const SSkyBandVertex& v : band) {
        EXPECT_GT(v.y, 2.0f);
        // The angle is measured from the forward axis y. A view of 130 degrees reaches 65 to each
        // side, so the 70 asked for below leaves 5 degrees to spare.
        widest = std::max(widest, std::atan2(std::fabs(v.x), v.y));
    }
    EXPECT_GT(widest, 70.0f * 3.14159265f / 180.0f);
}

class EnvironmentDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // The back end is chosen before Direct3DCreate8 so that the device is made by the
        // recording one; TearDown releases the device before switching back.
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Recording);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        SGraphicMode mode{0, 800, 600, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_ONE, false};
        ASSERT_TRUE(graph.CreateDevice(mode, nullptr));
    }
    void TearDown() override {
        graph.Release();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
    }
    static float FloatState(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        graph.m_lpDevice->GetRenderState(s, &v);
        float f;
        // Direct3D keeps float states as raw bits in a DWORD. Copying the bytes gives the float
        // back, whereas a cast would turn the bit pattern into a huge number.
        std::memcpy(&f, &v, 4);
        return f;
    }
    static DWORD State(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        graph.m_lpDevice->GetRenderState(s, &v);
        return v;
    }
};

TEST_F(EnvironmentDevice, FogDensityMinimumAndModes) {
    // The expected density is the larger of the record's own and the minimum, times scale, plus
    // add. The third case gives 0.00025 * 2 + 0.001 = 0.0015, the last 0.004 * 0.5 = 0.002.
    struct Case { int mode; float density; int radius; float scale, add, expected; } cases[] = {
        {0, 0.0f, 256, 1, 0, 0.0005f},      // the view range raises the minimum
        {0, 0.0f, 1024, 1, 0, 0.00025f},
        {0, 0.0f, 512, 2, 0.001f, 0.0015f},
        {2, 0.0f, 1024, 1, 0, 0.00025f},    // a mode of its own keeps density 0, the minimum holds
        {3, 0.004f, 256, 0.5f, 0, 0.002f},
    };
    for (const auto& c : cases) {
        CEnvironment env;
        SWeatherRecord r = Weather("fog", false, 1, 0xFF808080u);
        r.iFogMode = c.mode;
        r.fFogDensity = c.density;
        LoadWeathers(env, {r});
        env.SetWeather(0, true);
        env.SetVisibleRadius(c.radius);
        graph.m_bTableFog = 1;
        env.SetFog(true, c.scale, c.add);
        EXPECT_NEAR(env.GetLastFogDensity(), c.expected, 1e-7f) << c.mode << " " << c.radius;
        EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
        // A record with mode 0 gets D3DFOG_EXP2, which is 2; other modes pass through unchanged.
        EXPECT_EQ(State(D3DRS_FOGTABLEMODE), static_cast<DWORD>(c.mode == 0 ? 2 : c.mode));
        // Mode 3 is linear fog, which works from start and end distances, so the density state has
        // no say there.
        if (c.mode != 3) {
            EXPECT_NEAR(FloatState(D3DRS_FOGDENSITY), c.expected, 1e-7f);
        }
    }
}

TEST_F(EnvironmentDevice, LinearVertexFogWithoutTableFog) {
    CEnvironment env;
    LoadWeathers(env, {Weather("fog", false, 1, 0xFF808080u)});
    env.SetWeather(0, true);
    env.SetVisibleRadius(256);
    graph.m_bTableFog = 0;
    graph.m_bRangeFog = 1;
    env.SetFog(true);
    EXPECT_EQ(State(D3DRS_FOGTABLEMODE), 0u);
    EXPECT_EQ(State(D3DRS_FOGVERTEXMODE), 3u);
    EXPECT_EQ(State(D3DRS_RANGEFOGENABLE), 1u);
    const float d = 0.0005f;
    // Linear fog is fitted to the squared exponential exp(-(d * z)^2), solved for z where 0.9 of
    // the scene's colour is left. With d = 0.0005 that is about 649 before the near distance is
    // added. The end uses 0.01 in the same way, about 4292, and is capped at the far plane.
    EXPECT_NEAR(FloatState(D3DRS_FOGSTART), std::sqrt(std::log(1.0f / 0.9f)) / d + g_RenderCamera.fNear, 0.01f);
    EXPECT_NEAR(FloatState(D3DRS_FOGEND), std::min(std::sqrt(std::log(100.0f)) / d + 2.0f, g_RenderCamera.fFar), 0.01f);
    env.SetFog(false);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(FloatState(D3DRS_FOGSTART), 10000.0f);
    EXPECT_EQ(FloatState(D3DRS_FOGEND), 100000.0f);
}

TEST_F(EnvironmentDevice, FogColourFollowsTheViewTowardsTheSun) {
    CEnvironment env;
    SWeatherRecord r = Weather("fog", false, 1, 0);
    r.uFogColorSun = 0xFFFF0000u;
    r.uFogColorAway = 0xFF0000FFu;
    LoadWeathers(env, {r});
    env.SetWeather(0, true);
    CRenderCamera saved = g_RenderCamera;
    g_RenderCamera.SetDirection(env.m_vSun);
    env.SetFog(true);
    EXPECT_EQ(env.GetLastFogColor(), 0xFFFF0000u);
    g_RenderCamera.SetDirection(-env.m_vSun);
    env.SetFog(true);
    EXPECT_EQ(env.GetLastFogColor(), 0xFF0000FFu);
    EXPECT_EQ(State(D3DRS_FOGCOLOR), 0xFF0000FFu);
    // The camera is global, so later tests would inherit the changed direction. The checks above
    // are EXPECTs, which don't leave the test, so this runs after a failed one too.
    g_RenderCamera = saved;
}

TEST_F(EnvironmentDevice, SunAndMoonLights) {
    CEnvironment env;
    SWeatherRecord r = Weather("day", false, 1, 0);
    r.uSunColor = 0xFF806040u;
    r.uMoonColor = 0xFF202040u;
    r.idMoon.SetText("TEX_MOON");
    LoadWeathers(env, {r});
    env.SetWeather(0, true);
    env.SetTime(12.0f);
    // The moon has an hour of its own, apart from the clock, so the test can raise and sink it
    // while the sun stays at noon.
    env.m_fMoonHour = 12.0f;
    env.Run(0.0f);
    D3DLIGHT8 sun{};
    graph.m_lpDevice->GetLight(0, &sun);
    EXPECT_NEAR(sun.Diffuse.r, 128.0f / 255, 1e-5f);
    // Specular is twice the diffuse colour: green 0x60 is 96, giving 192 / 255.
    EXPECT_NEAR(sun.Specular.g, 2 * 96.0f / 255, 1e-5f);
    // m_vSun points to the sun and the light shines away from it, hence the opposite sign.
    EXPECT_NEAR(sun.Direction.z, -env.m_vSun.z, 1e-5f);
    BOOL on = FALSE;
    graph.m_lpDevice->GetLightEnable(0, &on);
    EXPECT_TRUE(on);
    EXPECT_EQ(State(D3DRS_AMBIENT), 0xFF404040u);
    EXPECT_EQ(env.m_uMoonColor, 0xFF202040u);
    // Below the horizon the moon gives no light.
    env.m_fMoonHour = 0.0f;
    env.Run(0.0f);
    EXPECT_EQ(env.m_uMoonColor, 0u);
    graph.m_lpDevice->GetLightEnable(1, &on);
    EXPECT_FALSE(on);
}

}  // namespace

namespace {

// The sky passes switch depth writes, lighting and texture transforms for themselves; the
// scene drawn after them must find them as they were.
TEST_F(EnvironmentDevice, SkyPassesLeaveTheSceneStatesOn) {
    ASSERT_TRUE(CreateTexShaderManager());
    CEnvironment env;
    SWeatherRecord r = Weather("day", false, 1, 0xFF6080C0u);
    LoadWeathers(env, {r});
    env.SetWeather(0, true);
    env.BuildSky();
    env.Run(0.0f);
    env.RenderEnv();
    env.RenderFX(false);
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(State(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(State(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(State(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    for (DWORD stage = 0; stage < 2; ++stage) {
        // D3DTTFF_DISABLE is 0, so starting from 1 keeps an unwritten value from passing.
        // Afterwards the variable holds 0 while D3DTADDRESS_WRAP is 1, which guards the second
        // query likewise.
        DWORD flags = 1;
        graph.m_lpDevice->GetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
        EXPECT_EQ(flags, static_cast<DWORD>(D3DTTFF_DISABLE)) << stage;
        graph.m_lpDevice->GetTextureStageState(stage, D3DTSS_ADDRESSV, &flags);
        EXPECT_EQ(flags, static_cast<DWORD>(D3DTADDRESS_WRAP)) << stage;
    }
    // The horizon pass sets fog again with scale 1 once it is done; without a horizon the
    // last fog is the second cloud layer's.
    EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
    env.ReleaseSky();
    DestroyTexShaderManager();
}

}  // namespace

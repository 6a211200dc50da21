// Lamps: lit at night and not at noon by the environment's colours, the pulse, the spot set-up
// only for type 2, angles brought into one turn, the distance fade, and the light array's
// numbering and overflow.
#include <gtest/gtest.h>

#include <cmath>

#include "ObjectsFixture.h"
#include "engine/Options.h"
#include "objects/ObjectList.h"
#include "scene/RenderCamera.h"
#include "objects/track/Lamp.h"
#include "scene/LightWare.h"
#include "world/Environment.h"

namespace {

// Checks how lamps turn record values, time and environment colours into lights in the global
// g_LightWare array. The fixture adds a lamp manager to the test world; a test fills a record
// through Record, creates the object with Lamp, then drives it with Run for time and PreDraw for
// its light. The environment colours and the light array are global state, so SetUp saves the
// former and empties the latter, and TearDown restores and empties them again. The rules for
// daylight, pulse and angles, and the array's capacity, are tested without a world.
class LampTest : public objtest::WorldFixture {
protected:
    void RegisterMore() override {
        RegisterInterfaceFactory(&g_iSlot_ILampManager, CreateLampManager, "IGUID_ILampManager");
        RegisterInterfaceFactory(&g_iSlot_ILampObject, CreateLampObj, "IGUID_ILampObject");
    }
    void SetUp() override {
        WorldFixture::SetUp();
        SNameID id("Lamps");
        // Needs the base SetUp to have run first: managers comes from the world fixture, and both
        // slots must already hold registered numbers.
        lamps = dynamic_cast<CLampManager*>(managers->AddManager(&id, "Lamps", g_iSlot_ILampManager, g_iSlot_ILampObject));
        ASSERT_TRUE(lamps);
        savedAmbient = g_Environment.m_uAmbientColor;
        savedSun = g_Environment.m_uSunColor;
        g_LightWare.DisableLights();
        g_LightWare.ClearLights();
    }
    void TearDown() override {
        g_Environment.m_uAmbientColor = savedAmbient;
        g_Environment.m_uSunColor = savedSun;
        g_LightWare.ClearLights();
        WorldFixture::TearDown();
        // The slots are reset after the base teardown, so they stay valid while the world is taken
        // down.
        g_iSlot_ILampManager = g_iSlot_ILampObject = -1;
    }
    // Hands out the manager's own record by reference, so a test changes its fields in place.
    // Change them before calling Lamp: the spot test finds the light already set up from them on
    // creation.
    SLampRecord& Record(const char* name) {
        SNameID id(name);
        lamps->AddRecord(id, true);
        SLampRecord& r = *lamps->GetRecord(id);
        LampColourValues(r);
        return r;
    }
    // The position travels as a translation matrix, passed as a pointer to its first float. The
    // cast yields null if no lamp was made.
    CLampObj* Lamp(const char* name, const D3DXVECTOR3& p) {
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, p.x, p.y, p.z);
        SNameID id(name);
        return dynamic_cast<CLampObj*>(lamps->CreateObject(id, &m._11, nullptr, nullptr));
    }
    CLampManager* lamps = nullptr;
    std::uint32_t savedAmbient = 0, savedSun = 0;
};

TEST(LampRules, DaylightPulseAndAnglesByTable) {
    // Ambient and sun colours at noon and at 22:00 (blue channels read), and a dusk between.
    struct { std::uint32_t ambient, sun; float lit; } day[] = {
        {0xFF606070, 0xFFFFF0E0, 0.0f}, {0xFF101020, 0xFF000000, 1.0f}, {0xFF202040, 0xFF303060, 1.0f},
        {0xFF4040FF, 0xFF4040A0, 0.0f}};
    // In the last row red and green are only 0x40, yet the strong blues 0xFF and 0xA0 keep the
    // lamp off.
    for (const auto& c : day) EXPECT_EQ(LampDaylightIntensity(c.ambient, c.sun), c.lit) << std::hex << c.sun;
    // A period of 0 gives steady full light, and so does a low level of 1.0 in the next line.
    EXPECT_EQ(LampPulse(3.0f, 0.0f, 0.5f), 1.0f);
    EXPECT_EQ(LampPulse(3.0f, 2.0f, 1.0f), 1.0f);
    EXPECT_NEAR(LampPulse(0.5f, 2.0f, 0.5f), 1.0f, 1e-5f);   // sin peak
    // 1.5 s is three quarters of the 2 s period, where the sine is -1 and the light drops to the
    // low level, 0.5.
    EXPECT_NEAR(LampPulse(1.5f, 2.0f, 0.5f), 0.5f, 1e-5f);   // sin trough: dim
    // 450 loses one turn and -90 gains one, but exactly 360 stays 360 and does not become 0.
    // Results are in radians, hence the factor.
    struct { float in, out; } angles[] = {{450.0f, 90.0f}, {-90.0f, 270.0f}, {30.0f, 30.0f}, {360.0f, 360.0f}};
    for (const auto& c : angles) EXPECT_NEAR(LampAngle(c.in), c.out * 0.017453292f, 1e-5f) << c.in;
}

TEST_F(LampTest, LitAtNightNotAtNoonUnlessAlwaysOn) {
    Record("LAMP_POINT");
    Record("LAMP_ALWAYS").AlwaysOn = true;
    CLampObj* point = Lamp("LAMP_POINT", {100, 100, 0});
    CLampObj* always = Lamp("LAMP_ALWAYS", {120, 100, 0});
    ASSERT_TRUE(point && always);
    g_Environment.m_uAmbientColor = 0xFF606070;  // noon
    g_Environment.m_uSunColor = 0xFFFFF0E0;
    point->PreDraw();
    always->PreDraw();
    EXPECT_EQ(point->intensity, 0.0f);
    EXPECT_EQ(always->intensity, 1.0f);
    // Both lamps ran PreDraw, so a count of 1 shows that the unlit one adds no light.
    EXPECT_EQ(g_LightWare.GetLightCount(), 1);
    // Without this the always-on lamp's light would still be counted in the night check below.
    g_LightWare.ClearLights();
    g_Environment.m_uAmbientColor = 0xFF101020;  // 22:00
    g_Environment.m_uSunColor = 0xFF000000;
    point->PreDraw();
    EXPECT_EQ(point->intensity, 1.0f);
    EXPECT_EQ(g_LightWare.GetLightCount(), 1);
    EXPECT_EQ(point->light.Type, D3DLIGHT_POINT);
    EXPECT_NEAR(point->light.Diffuse.r, 0x7f / 255.0f, 1e-5f);
    // The switch animation runs down while lit.
    point->phase = 1.0f;
    // One second takes 0.5 off the phase.
    point->Run(1.0f);
    EXPECT_NEAR(point->phase, 0.5f, 1e-5f);
}

TEST_F(LampTest, TheFramesVisibilityPassLightsLampsInViewAndBehind) {
    // The race frame reaches a lamp's PreDraw only through the object list's visibility pass.
    const SEngineOptions savedOptions = g_EngineOptions;
    g_EngineOptions.iVisibleRadius = 100;
    std::vector<CLocation::SVisibleCell> cells;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) cells.push_back({0.0f, x, y});
    loc->SetVisibleCells(cells.data(), static_cast<int>(cells.size()));
    CRenderCamera camera;
    camera.SetDirection(D3DXVECTOR3(0, 1, 0));
    camera.SetPosition(D3DXVECTOR3(2000, 2000, 50));
    camera.Apply(true);
    List().SetCamera(&camera);
    Record("LAMP_POINT");
    CLampObj* ahead = Lamp("LAMP_POINT", {2000, 2300, 0});
    // The camera at y = 2000 looks along +y, so this lamp is 100 units behind it. It must still be
    // lit, since its light can reach things in view.
    CLampObj* behind = Lamp("LAMP_POINT", {2000, 1900, 0});
    ASSERT_TRUE(ahead && behind);
    g_Environment.m_uAmbientColor = 0xFF283040;  // the harbour's night
    g_Environment.m_uSunColor = 0xFF000000;
    List().CheckVisibility(true);
    EXPECT_EQ(ahead->intensity, 1.0f);
    EXPECT_EQ(behind->intensity, 1.0f);
    EXPECT_EQ(g_LightWare.GetLightCount(), 2);
    // The camera is a local of this test, so the list must let go of it before the test ends.
    List().SetCamera(nullptr);
    g_EngineOptions = savedOptions;
}

TEST_F(LampTest, OnlyTypeTwoSetsTheSpotCone) {
    SLampRecord& two = Record("LAMP_SPOT2");
    two.Type = 2;
    two.Theta = 450.0f;
    two.Rotate = 90.0f;
    SLampRecord& three = Record("LAMP_SPOT3");
    three.Type = 3;
    CLampObj* a = Lamp("LAMP_SPOT2", {50, 50, 0});
    CLampObj* b = Lamp("LAMP_SPOT3", {60, 50, 0});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->light.Type, D3DLIGHT_SPOT);
    // The record's 450 degrees arrive as 90, in radians.
    EXPECT_NEAR(a->light.Theta, 90.0f * 0.017453292f, 1e-5f);
    EXPECT_EQ(a->light.Attenuation0, 1.0f);
    EXPECT_NEAR(a->light.Direction.y, 1.0f, 1e-5f);  // (0, sin 90, -cos 90)
    EXPECT_EQ(b->light.Type, D3DLIGHT_SPOT);
    // Type 3 is also a spot light for Direct3D, but its cone fields stay zero because that set-up
    // is skipped.
    EXPECT_EQ(b->light.Theta, 0.0f);
    EXPECT_EQ(b->light.Falloff, 0.0f);
    EXPECT_EQ(b->light.Direction.x, 0.0f);
    EXPECT_EQ(b->light.Direction.z, 0.0f);
}

TEST_F(LampTest, FarLampFadesOutInHalfASecond) {
    Record("LAMP_POINT").AlwaysOn = true;
    CLampObj* lamp = Lamp("LAMP_POINT", {100, 100, 0});
    auto* camera = new CGameObj();
    camera->SetPosition({1300, 100, 0});
    world->SetCamera(camera);
    lamp->Run(0.25f);
    // At 1200 units the fade runs from 1 towards 0 at 2 per second: 0.25 s leaves 0.5, and the
    // next 0.25 s reaches 0, where PreDraw adds no light even for an always-on lamp.
    EXPECT_NEAR(lamp->fade, 0.5f, 1e-5f);
    lamp->Run(0.25f);
    lamp->PreDraw();
    EXPECT_EQ(g_LightWare.GetLightCount(), 0);
    camera->SetPosition({200, 100, 0});
    // Now 100 units away, the lamp climbs back at the same rate, so 0.5 s restores it fully.
    lamp->Run(0.5f);
    EXPECT_EQ(lamp->fade, 1.0f);
}

TEST(LightArray, LightsNumberFromThirtyTwoAndTheTwoHundredFirstIsRefused) {
    testsupport::TempDir dir("lightware");
    // The log goes to a temporary folder so that the overflow message can be read back below.
    g_Log.SetFolder(dir.Str().c_str());
    g_LightWare.ClearLights();
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_POINT;
    light.Range = 10.0f;
    for (int i = 0; i < CLightWare::kMaxLights; ++i) ASSERT_TRUE(g_LightWare.AddLight(&light, 1.0f));
    // The array is full at 200; the refused call must leave the count unchanged.
    EXPECT_FALSE(g_LightWare.AddLight(&light, 1.0f));
    EXPECT_EQ(g_LightWare.GetLightCount(), 200);
    EXPECT_EQ(CLightWare::kFirstDeviceLight, 32);
    EXPECT_NE(testsupport::ReadFile(dir.Path() / "error.log").find("CLightWare::AddLight static array overflow"),
              std::string::npos);
    g_LightWare.ClearLights();
}

}  // namespace

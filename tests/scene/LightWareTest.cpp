// Light selection: the nearest lamps by how far into their range the point lies, at most five,
// switched on and off only when the selection changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/Graphic.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "scene/LightWare.h"

namespace {

// Feeds lamps to the light selector and checks its choice both in its own list and on a recording
// device. Tests queue lamps with Lamp, hand them over with AddAll and then call SetLights with a
// point and a radius. Enabled returns the chosen indices in rank order, and Switches counts the on
// and off calls in the device's log. Indices follow the order in which the lamps were added.
class LightWareTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Recording);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        SGraphicMode mode{0, 800, 600, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_ONE, false};
        ASSERT_TRUE(graph.CreateDevice(mode, nullptr));
    }
    void TearDown() override {
        graph.Release();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
    }
    void Lamp(float x, float range) {
        D3DLIGHT8 l{};
        l.Type = D3DLIGHT_POINT;
        l.Position = D3DVECTOR{x, 0, 0};
        l.Range = range;
        lamps.push_back(l);
    }
    void AddAll() {
        // The lamps are all queued before their addresses are taken here, so the vector does not
        // grow and move them in between.
        for (const auto& l : lamps) ASSERT_TRUE(ware.AddLight(&l, 1.0f));
    }
    std::vector<int> Enabled() const {
        std::vector<int> out;
        for (int i = 0; i < ware.GetEnabledCount(); ++i) out.push_back(ware.GetEnabled(i));
        return out;
    }
    int Switches() const {
        int n = 0;
        // The prefix match counts switching on and switching off alike.
        for (const auto& line : platform::d3d8::GetRecordedCalls(graph.m_lpDevice))
            if (line.rfind("LightEnable", 0) == 0) ++n;
        return n;
    }
    std::vector<D3DLIGHT8> lamps;
    CLightWare ware;
};

TEST_F(LightWareTest, FiveNearestOfSevenByKey) {
    lamps.reserve(8);
    // The key is distance over range: these lamps get 0.1 to 0.7, so the five up to 0.5 win.
    for (int i = 0; i < 7; ++i) Lamp(static_cast<float>(10 * (i + 1)), 100.0f);
    AddAll();
    const float origin[3] = {0, 0, 0};
    ware.SetLights(origin, 1.0f);
    EXPECT_EQ(Enabled(), (std::vector<int>{0, 1, 2, 3, 4}));
    for (int i = 0; i < 7; ++i) {
        BOOL on = FALSE;
        // The selector's light i sits in device slot 32 + i.
        graph.m_lpDevice->GetLightEnable(32 + i, &on);
        EXPECT_EQ(on != 0, i < 5) << i;
    }
    // The same point again switches nothing.
    platform::d3d8::ClearRecordedCalls(graph.m_lpDevice);
    ware.SetLights(origin, 1.0f);
    EXPECT_EQ(Switches(), 0);
    // Nothing in reach: all off.
    const float far[3] = {10000, 0, 0};
    ware.SetLights(far, 1.0f);
    EXPECT_EQ(ware.GetEnabledCount(), 0);
    // One call for each of the five lit lamps; the two that were already off are not touched.
    EXPECT_EQ(Switches(), 5);
}

TEST_F(LightWareTest, EqualKeysRankTheLaterFirstAndTouchingSpheresCount) {
    lamps.reserve(4);
    Lamp(50, 100);   // key 0.5
    Lamp(-50, 100);  // key 0.5, later entry
    Lamp(300, 100);  // reaches only with the object's radius: key 3
    AddAll();
    const float origin[3] = {0, 0, 0};
    ware.SetLights(origin, 1.0f);
    EXPECT_EQ(Enabled(), (std::vector<int>{1, 0}));
    // The third lamp is 300 away and reaches 100. A radius of 1 leaves a gap, while 100 + 250 =
    // 350 closes it; its key of 3 still ranks it last.
    ware.SetLights(origin, 250.0f);
    EXPECT_EQ(Enabled(), (std::vector<int>{1, 0, 2}));
}

TEST_F(LightWareTest, ArrayLimitAndUnusableLights) {
    D3DLIGHT8 l{};
    l.Range = 10;
    // The same light added repeatedly takes a new entry each time, which fills the array.
    for (int i = 0; i < CLightWare::kMaxLights; ++i) ASSERT_TRUE(ware.AddLight(&l, 1.0f));
    EXPECT_FALSE(ware.AddLight(&l, 1.0f));
    EXPECT_EQ(ware.GetLightCount(), CLightWare::kMaxLights);
    // Clearing first makes sure the refusals below come from the light itself and not from a full
    // array.
    ware.ClearLights();
    l.Range = 0;
    EXPECT_FALSE(ware.AddLight(&l, 1.0f));
    EXPECT_FALSE(ware.AddLight(nullptr, 1.0f));
    EXPECT_EQ(ware.GetLightCount(), 0);
}

}  // namespace

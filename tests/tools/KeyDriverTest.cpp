// velkor-race's key driver: its rule (angles and speeds to keys) read back through the game's
// input step and the profile's bindings, its aim along the road into the next sector, and its
// decisions taking effect a fixed number of frames late.
#include <gtest/gtest.h>

#include <cmath>

#include "game/InputConfig.h"
#include "tools/lib/KeyDriver.h"
#include "track/RoadEngine2.h"

namespace {

using racetool::CKeyDriverInput;

// The profile's keys of the four actions, put back afterwards; the driver as the input device.
class KeyDriver : public ::testing::Test {
protected:
    void SetUp() override {
        m_Scheme = g_InputConfig.m_iControlType < 0 ? 0 : g_InputConfig.m_iControlType;
        for (int i = 0; i < 4; ++i) {
            m_Saved[i] = g_InputConfig.GetKey(m_Scheme, kActions[i], false);
            g_InputConfig.SetKey(m_Scheme, kActions[i], false, kKeys[i]);
        }
        m_SavedInput = g_pInput;
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i) g_InputConfig.SetKey(m_Scheme, kActions[i], false, m_Saved[i]);
        g_pInput = m_SavedInput;
    }
    // The control state the game's input step builds from the driver's keys this frame.
    SControlState Step(CKeyDriverInput& driver) {
        g_pInput = &driver;
        g_InputConfig.ProcessInput(true);
        ++m_Frame;
        return g_InputConfig.GetState();
    }

    static constexpr int kActions[4] = {IA_FORWARD, IA_BACKWARD, IA_LEFT, IA_RIGHT};
    static constexpr int kKeys[4] = {0xC8, 0xD0, 0xCB, 0xCD};
    int m_Scheme = 0;
    int m_Saved[4] = {};
    IInput* m_SavedInput = nullptr;
    long m_Frame = 0;
};

// A road north along x = 0 from y = 0 to 1000, then a second sector turning off west-to-east
// from its end (x grows towards the glider's left while it faces +y: the world is left-handed).
struct STestRoad {
    CRoadEngine2 road;
    int north = -1, east = -1;
    STestRoad() {
        north = road.CreateNewSector(D3DXVECTOR3(0, 0, 0));
        for (int y = 250; y <= 1000; y += 250) road.AddPointInSector(D3DXVECTOR3(0, static_cast<float>(y), 0), north);
        east = road.CreateNewSector(D3DXVECTOR3(0, 1000, 0));
        for (int x = 250; x <= 1000; x += 250) road.AddPointInSector(D3DXVECTOR3(static_cast<float>(x), 1000, 0), east);
        road.SetLinkNextSector(north, east);
        road.SetStartSector(north);
        road.SetFinishSector(east);
        road.InitRoadData();
    }
};

TEST_F(KeyDriver, TheRuleTurnsAnglesAndSpeedsIntoKeysThroughTheInputStep) {
    STestRoad t;
    ASSERT_EQ(t.road.GetSectorCount(), 2);
    const struct {
        float x, y;     // the glider, on the ground
        float fx, fy;   // its forward axis
        float speed;
        float drive, turn;  // what the input step makes of the keys
    } rows[] = {
        {0, 100, 0, 1, 0, 1, 0},        // on the centre line, facing along it
        {10, 100, 0, 1, 0, 1, -1},      // slow: aims 20 ahead, 27 degrees to the right
        {10, 100, 0, 1, 150, 1, 0},     // fast: aims 150 ahead, within 5 degrees
        {-10, 100, 0, 1, 60, 1, 1},     // 60 ahead, 9.5 degrees to the left
        {-30, 100, 0, 1, 0, -1, 1},     // 56 degrees to the left: brakes while it turns
        {30, 100, 0, 1, 10, -1, -1},    // and to the right
        {0, 100, -0.2f, -1, 0, -1, 1},  // facing back: the road is behind, turning left is shorter
        {0, 940, 0, 1, 200, -1, 1},     // 200 ahead lies 67 degrees left on the sector turning off
        {0, 700, 0, 1, 100, 1, 0},      // 100 ahead is still this sector's straight
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.x << "," << r.y << " facing " << r.fx << "," << r.fy << " at " << r.speed);
        const D3DXVECTOR3 pos(r.x, r.y, 0), forward(r.fx, r.fy, 0);
        int sector = t.north;
        const float offset = t.road.GetPositionFromCoord(pos, sector, 0.0f, true);
        CKeyDriverInput driver(&m_Frame, 0, [&](float& angle) {
            return racetool::KeyDriverAngle(t.road, sector, offset, pos, forward, r.speed, angle);
        });
        std::string error;
        ASSERT_TRUE(driver.BindKeys(error)) << error;
        const SControlState s = Step(driver);
        EXPECT_FLOAT_EQ(s.fDrive, r.drive);
        EXPECT_FLOAT_EQ(s.fTurn, r.turn);
    }
}

TEST_F(KeyDriver, DecisionsTakeEffectTheGivenFramesLateAndNothingIsHeldWithoutAGlider) {
    float angle = 0.0f;
    bool present = false;
    CKeyDriverInput driver(&m_Frame, 12, [&](float& a) {
        a = angle;
        return present;
    });
    std::string error;
    ASSERT_TRUE(driver.BindKeys(error)) << error;
    // Frames 1..40: the glider appears at frame 3, the road swings 20 degrees right at frame 10.
    std::vector<int> drive, turn;
    for (int frame = 1; frame <= 40; ++frame) {
        present = frame >= 3;
        angle = frame >= 10 ? -20.0f : 0.0f;
        const SControlState s = Step(driver);
        drive.push_back(static_cast<int>(s.fDrive));
        turn.push_back(static_cast<int>(s.fTurn));
    }
    for (int frame = 1; frame <= 40; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(drive[static_cast<size_t>(frame - 1)], frame >= 15 ? 1 : 0);
        EXPECT_EQ(turn[static_cast<size_t>(frame - 1)], frame >= 22 ? -1 : 0);
    }

    // A profile with a key unbound is refused by name.
    g_InputConfig.SetKey(m_Scheme, IA_LEFT, false, 0);
    const int second = g_InputConfig.GetKey(m_Scheme, IA_LEFT, true);
    g_InputConfig.SetKey(m_Scheme, IA_LEFT, true, 0);
    CKeyDriverInput unbound(&m_Frame, 0, nullptr);
    EXPECT_FALSE(unbound.BindKeys(error));
    EXPECT_NE(error.find("LEFT"), std::string::npos) << error;
    g_InputConfig.SetKey(m_Scheme, IA_LEFT, true, second);
}

// Off the road means beyond the half width and off the surface drawn under the centre line;
// where the ground names no surface there, the half width alone decides.
TEST(KeyDriverOffRoad, TheRoadReachesAsFarAsItsSurfaceIsDrawn) {
    SNameID road("SURF_ROAD"), grass("SURF_GRASS");
    road.iID = 4;
    grass.iID = 1;
    const SNameID none;
    const struct {
        float distance, half;
        const SNameID *under, *centre;
        bool off;
    } cases[] = {
        {30, 45, &grass, &road, false},  // within the half width, whatever the ground
        {45, 45, &grass, &road, false},  // on the edge
        {50, 45, &road, &road, false},   // the painted road is wider than the half width
        {50, 45, &grass, &road, true},
        {50, 45, &none, &road, true},    // off the map's surfaces
        {50, 45, &grass, &none, true},   // no surface under the centre line: the width alone
        {50, 60, &grass, &road, false},  // a key point's wider road
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " " << c.half << " " << c.under->szID << " " << c.centre->szID);
        EXPECT_EQ(racetool::IsOffRoad(c.distance, c.half, *c.under, *c.centre), c.off);
    }
}

}  // namespace

// Physics scenes as the runner reads them: refused input names its line, a scene run twice
// ends in the same state, bodies on the builder's landscape fall, rest and float, and bodies
// put down on a box or on the landscape stay where they were put and fall asleep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "physics/DynamicPhysObject.h"
#include "physics/PhysEngine.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/PhysScene.h"
#include "tools/lib/SampleLocation.h"

namespace {

TEST(PhysScene, BadScenesAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[scene]\nframes = x\n", "line 2: malformed value of 'frames'"},
        {"[scene]\nspeed = 3\n", "line 2: unknown key 'speed'"},
        {"[a]\nshape = sphere\nsize = 1\ncolour = 3\n", "line 4: unknown key 'colour'"},
        {"[a]\nshape = cone\n", "line 2: malformed value of 'shape'"},
        {"[a]\nshape = box\nsize = 1 2\n", "line 1: body 'a' needs 3 size values for a box"},
        {"[a]\nshape = sphere\nsize = 1\npos = 1 2\n", "line 4: malformed value of 'pos'"},
        {"[a]\nshape = sphere\nsize = -1\n", "line 3: malformed value of 'size'"},
        {"[a]\nshape = sphere\nsize = 1\n[a]\n", "line 4: second section 'a'"},
        {"frames = 3\n", "line 1: key outside a section"},
        {"[scene]\nlocation = ../x.xqp\n", "line 2: malformed value of 'location'"},
        {"[scene]\nwater = 2\n", "line 2: malformed value of 'water'"},
        {"[a]\nshape = sphere\nsize = 1\nmass = nan\n", "line 4: malformed value of 'mass'"},
    };
    for (const auto& c : cases) {
        SPhysScene scene;
        std::string error;
        EXPECT_FALSE(ParsePhysScene(c.text, scene, error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
    }
}

TEST(PhysScene, ParsesEveryKey) {
    SPhysScene scene;
    std::string error;
    ASSERT_TRUE(ParsePhysScene("; a comment\n[scene]\nframes = 10\ndt = 0.05\nwater = 0\n"
                               "[pill]\nshape = capsule\nsize = 0.5 2\nmass = 3\npos = 1 2 3\nrot = 0 90 0\nvel = 4 5 6\n"
                               "angvel = 0 0 1\nbounce = 0.5\nfriction = 0.2\ncombine = 1\ngravity = 0.5\n"
                               "damping = 0.1\nlevity = 1\n",
                               scene, error))
        << error;
    EXPECT_EQ(10, scene.frames);
    EXPECT_FLOAT_EQ(0.05f, scene.dt);
    EXPECT_FALSE(scene.water);
    ASSERT_EQ(1u, scene.bodies.size());
    const SPhysSceneBody& b = scene.bodies[0];
    EXPECT_EQ("capsule", b.shape);
    EXPECT_EQ((std::vector<float>{0.5f, 2.0f}), b.size);
    EXPECT_EQ(D3DXVECTOR3(0, 90, 0), b.rot);
    EXPECT_EQ(D3DXVECTOR3(4, 5, 6), b.vel);
    EXPECT_EQ(1, b.combine);
    EXPECT_TRUE(b.levity);
}

// Bodies put down touching their support, each alone in its scene.
struct SRestCase {
    const char* shape;
    const char* size;
    const char* rot;
    float lift;  // centre above the support
};
const SRestCase kRestCases[] = {
    {"sphere", "1", "0 0 0", 1.0f},
    {"box", "1 1 1", "0 0 0", 1.0f},       // the 2 x 2 x 2 cube
    {"box", "1 1 1", "0 0 30", 1.0f},      // turned about the vertical
    {"box", "0.5 0.5 2", "0 0 0", 2.0f},   // standing post
    {"capsule", "0.5 1", "0 0 0", 0.5f},   // lying
    {"capsule", "0.5 1", "0 0 35", 0.5f},  // lying, across the terrain's triangles
    {"capsule", "0.5 1", "0 90 0", 1.5f},  // standing
};
const float kRestFrames[] = {1.0f / 60.0f, 0.1f};

// Runs each case for 10 s on the support of the scene head and checks that the body ends
// asleep near where it was put.
void ExpectBodiesRest(const std::string& head, const D3DXVECTOR3& at, const std::filesystem::path& base) {
    for (const SRestCase& rest : kRestCases)
        for (float dt : kRestFrames) {
            char text[1024];
            std::snprintf(text, sizeof(text),
                          "[scene]\nframes = %d\ndt = %f\n%s"
                          "[body]\nshape = %s\nsize = %s\nmass = 2\npos = %f %f %f\nrot = %s\n",
                          static_cast<int>(std::lround(10.0f / dt)), dt, head.c_str(), rest.shape, rest.size, at.x,
                          at.y, at.z + rest.lift, rest.rot);
            SCOPED_TRACE(std::string(rest.shape) + " " + rest.size + " rot " + rest.rot + " dt " +
                         std::to_string(dt));
            SPhysScene scene;
            std::string error;
            ASSERT_TRUE(ParsePhysScene(text, scene, error)) << error;
            CPhysSceneRunner runner;
            ASSERT_TRUE(runner.Build(scene, base, error)) << error;
            runner.Run();
            auto* body = static_cast<CDynamicPhysObject*>(runner.Body(static_cast<int>(scene.bodies.size()) - 1));
            const D3DXVECTOR3 d = body->pose.position - scene.bodies.back().pos;
            EXPECT_TRUE(body->IsDeActivated());
            EXPECT_LT(std::hypot(d.x, d.y), 0.05f);
            EXPECT_NEAR(0.0f, d.z, 0.1f);  // resting bodies ride a step's fall above their support
        }
}

TEST(PhysScene, BodiesPutOnABoxRestWhereTheyWerePut) {
    ExpectBodiesRest("[floor]\nshape = box\nsize = 30 30 5\nmass = 0\npos = 0 0 -5\n", D3DXVECTOR3(0, 0, 0), ".");
}

const char* kPile =
    "[scene]\nframes = 90\ndt = 0.0333333\n"
    "[floor]\nshape = box\nsize = 30 30 5\nmass = 0\npos = 0 0 -5\n"
    "[ball]\nshape = sphere\nsize = 1\nmass = 2\npos = 0.3 0 4\nangvel = 1 2 0\n"
    "[crate]\nshape = box\nsize = 1 1 1\nmass = 5\npos = 0 0.4 7\nvel = 1 0 0\n"
    "[pill]\nshape = capsule\nsize = 0.5 1\nmass = 1\npos = -0.2 0 10\nangvel = 0 1 0\n";

TEST(PhysScene, SameSceneTwiceGivesTheSameState) {
    std::string reports[2];
    for (std::string& report : reports) {
        SPhysScene scene;
        std::string error;
        ASSERT_TRUE(ParsePhysScene(kPile, scene, error)) << error;
        CPhysSceneRunner runner;
        ASSERT_TRUE(runner.Build(scene, ".", error)) << error;
        runner.Run();
        report = runner.Report();
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_NE(std::string::npos, reports[0].find("\nhash "));
}

class PhysSceneOnLocation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testsupport::TempDir("physscene");
        ASSERT_TRUE(WriteSampleLocation(s_dir->Path()));
    }
    static void TearDownTestSuite() { delete s_dir; }
    static testsupport::TempDir* s_dir;
};
testsupport::TempDir* PhysSceneOnLocation::s_dir = nullptr;

TEST_F(PhysSceneOnLocation, BodiesRestOnTheGroundAndFloatOnWater) {
    const float dryX = 600.0f, dryY = 600.0f;
    const float ground = sampleloc::GroundHeight(dryX, dryY);
    ASSERT_GT(ground, sampleloc::kWaterLevel);
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "[scene]\nframes = 180\ndt = 0.0166667\nlocation = Data/Locs/track02.xqp\n"
                  "[rock]\nshape = sphere\nsize = 2\nmass = 5\npos = %f %f %f\n"
                  "[buoy]\nshape = sphere\nsize = 3\nmass = 4\npos = %f %f %f\n",
                  dryX, dryY, ground + 6.0f, sampleloc::kLakeX, sampleloc::kLakeY, sampleloc::kWaterLevel + 1.0f);
    SPhysScene scene;
    std::string error;
    ASSERT_TRUE(ParsePhysScene(text, scene, error)) << error;
    CPhysSceneRunner runner;
    ASSERT_TRUE(runner.Build(scene, s_dir->Path(), error)) << error;
    runner.Run();
    auto* rock = static_cast<CDynamicPhysObject*>(runner.Body(0));
    auto* buoy = static_cast<CDynamicPhysObject*>(runner.Body(1));
    // The rock has come down onto the slope and rolls along it: its centre one radius above
    // the ground where it is now (heights are read at grid vertices, hence the margin).
    const D3DXVECTOR3 at = rock->pose.position;
    EXPECT_NEAR(sampleloc::GroundHeight(at.x, at.y) + 2.0f, at.z, 1.5f);
    EXPECT_LT(at.z, ground + 2.0f);
    // Buoyancy 0.1 V 294 outweighs the buoy's weight (V = 113 > 40): it stays at the surface.
    EXPECT_GT(buoy->pose.position.z, sampleloc::kWaterLevel - 3.0f);
    EXPECT_LT(buoy->pose.position.z, sampleloc::kWaterLevel + 3.0f);
}

TEST_F(PhysSceneOnLocation, BodiesPutOnTheGroundRestWhereTheyWerePut) {
    // A nearly level stretch of the sample landscape (the road's north-east bend, where its level
    // peaks), at a grid vertex.
    const D3DXVECTOR3 at(2250.0f, 2240.0f, sampleloc::GroundHeight(2250.0f, 2240.0f) + 0.01f);
    ExpectBodiesRest("location = Data/Locs/track02.xqp\n", at, s_dir->Path());
}

}  // namespace

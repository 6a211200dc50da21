// The object-scene runner (velkor-objects): the events of one step come in the object list's
// order, so a run's report is the same whatever else the process has allocated, drawn or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "tools/lib/ObjectScene.h"

namespace {

// A blast beside a placed trap on the sample track: the track's trap and the placed one fire in
// the same steps, and splinters appear while they do.
constexpr const char* kBlastScene = R"([scene]
frames = 100
dt = 0.02
seed = 77
camera = 1280 600 120
track = track02.xqp
[turret]
category = Trap
record = TRAP_TURRET
pos = 1290 610 110
yaw = 90
[explode boom]
record = EXP_BLAST
pos = 1285 605 112
frame = 10
)";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string Word(const std::string& line, int n) {
    std::istringstream in(line);
    std::string w;
    for (int i = 0; i <= n; ++i) in >> w;
    return w;
}

class ObjectScene : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::CopySampleBase(m_base.Path(), &error)) << error;
        ASSERT_TRUE(ParseObjectScene(kBlastScene, m_scene, error)) << error;
    }
    testsupport::TempDir m_base{"object-scene"};
    SObjectScene m_scene;
};

TEST_F(ObjectScene, AStepsEventsFollowTheObjectListOrder) {
    CObjectSceneRunner runner;
    std::string error;
    ASSERT_TRUE(runner.Build(m_scene, m_base.Path(), SObjectSceneOptions{}, error)) << error;
    // Each step's place of every live object in the list, under the step's time as the report
    // writes it (the runner adds dt to its clock the same way).
    std::map<std::string, std::map<std::string, int>> places;
    float time = 0.0f;
    for (int frame = 0; frame < m_scene.frames; ++frame) {
        runner.Step();
        time += m_scene.dt;
        char stamp[32];
        std::snprintf(stamp, sizeof(stamp), "%.3f", time);
        int place = 0;
        for (const std::string& line : Lines(runner.ObjectLines())) places[stamp][Word(line, 1)] = place++;
    }
    int told = 0, sharedSteps = 0;
    std::string lastStamp;
    int lastPlace = -1, inStep = 0;
    for (const std::string& line : Lines(runner.Report())) {
        if (line.empty() || line[0] < '0' || line[0] > '9') break;  // the object lines follow the events
        const std::string stamp = Word(line, 0), name = Word(line, 2), what = Word(line, 3);
        // A deletion is told at the object's last place, a hit on its dealer's line.
        if (what == "delete" || what == "damage") continue;
        ASSERT_TRUE(places.count(stamp) && places[stamp].count(name)) << line;
        const int place = places[stamp][name];
        if (stamp != lastStamp) {
            lastStamp = stamp, lastPlace = -1, inStep = 0;
        }
        EXPECT_GE(place, lastPlace) << "out of the list's order: " << line;
        lastPlace = place;
        sharedSteps += ++inStep == 2 ? 1 : 0;
        ++told;
    }
    // The scene is only a check when steps tell several objects' events.
    EXPECT_GT(told, 10);
    EXPECT_GT(sharedSteps, 3);
}

TEST_F(ObjectScene, ARunDrawnAfterAnotherInOneProcessReportsTheSame) {
    // The second run's objects land elsewhere on the heap (the first run's memory, the drawing
    // device's): its report must not follow them.
    std::string first;
    {
        CObjectSceneRunner runner;
        std::string error;
        ASSERT_TRUE(runner.Build(m_scene, m_base.Path(), SObjectSceneOptions{}, error)) << error;
        runner.Run();
        first = runner.Report();
    }
    std::vector<char*> held;  // a heap unlike the first run's
    for (int i = 0; i < 64; ++i) held.push_back(new char[48 + 96 * (i % 7)]);
    SObjectSceneOptions drawn;
    drawn.draw = true;
    CObjectSceneRunner runner;
    std::string error;
    ASSERT_TRUE(runner.Build(m_scene, m_base.Path(), drawn, error)) << error;
    runner.Run();
    EXPECT_GT(runner.DrawCalls(), 0);
    EXPECT_EQ(runner.Report(), first);
    for (char* p : held) delete[] p;
}

}  // namespace

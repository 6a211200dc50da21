// The race behind the menus as the dialog drives it: started once and stopped with the
// dialog, the replay camera nearest the followed glider taken after 2 s when within 600 units
// (a type-1 camera counted 500 units along its axis), the follow camera otherwise, and no
// race step while the race is frozen behind the pause menu or the game is paused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/screens/ScreenTestKit.h"
#include "ui/toolkit/MenuBackground.h"

namespace {

using screentest::ScreenFixture;

class FakeBackground : public IMenuBackground {
public:
    void Start(bool frozen, bool swap) override { log.push_back(std::string("start") + (frozen ? " frozen" : "") + (swap ? " swap" : "")); }
    void Stop(bool frozen, bool) override { log.push_back(std::string("stop") + (frozen ? " frozen" : "")); }
    bool MenuTrackLoaded() override { return true; }
    const std::vector<SMenuCamera>& Cameras() override { return cameras; }
    bool FollowedPosition(float out[3]) override {
        for (int k = 0; k < 3; ++k) out[k] = glider[k];
        return true;
    }
    int RaceCameraMode() override { return mode; }
    void SetRaceCameraMode(int m) override {
        mode = m;
        log.push_back("mode " + std::to_string(m));
    }
    void UseReplayCamera(int i) override {
        mode = cameras[static_cast<size_t>(i)].type == 1 ? 2 : 3;
        log.push_back("camera " + std::to_string(i));
    }
    void UpdateFollowView() override { ++followUpdates; }
    void Step(float dt) override {
        steps.push_back(dt);
        raceTime += dt;
    }
    bool Paused() override { return paused; }
    float TimeScale() override { return scale; }

    std::vector<SMenuCamera> cameras;
    float glider[3] = {0, 0, 0};
    int mode = 4;
    int followUpdates = 0;
    std::vector<std::string> log;
    std::vector<float> steps;
    float raceTime = 0;
    bool paused = false;
    float scale = 1;
};

SMenuCamera Camera(float x, float z, int type = 0) {
    SMenuCamera c;
    c.position[0] = x;
    c.position[2] = z;
    c.type = type;
    return c;
}

struct BackgroundFixture : ScreenFixture {
    BackgroundFixture() : ScreenFixture(0.1f) { g_pMenuBackground = &bg; }
    ~BackgroundFixture() {
        dialog.reset();
        g_pMenuBackground = nullptr;
    }
    FakeBackground bg;
};

TEST(MenuBackground, NearestCameraAfterTwoSecondsWithinSixHundredUnits) {
    BackgroundFixture f;
    // Camera 1 lies 700 units away, but as type 1 it counts at its point 500 along its axis.
    f.bg.cameras = {Camera(2000, 0), Camera(-700, 0, 1)};
    f.bg.cameras[1].axis[0] = 1;
    f.bg.cameras[1].axis[2] = 0;
    f.Open("IGUID_CStartScreenUI");
    EXPECT_EQ(f.bg.log, std::vector<std::string>{"start swap"});
    f.Wait(10);  // 2 s have not passed yet (the two renders of the start count too)
    EXPECT_EQ(f.bg.log.size(), 1u);
    f.Wait(15);
    EXPECT_EQ(f.bg.log, (std::vector<std::string>{"start swap", "camera 1"}));
    EXPECT_EQ(f.dialog->m_iCurrentCamera, 1);
    // The glider drives away: the follow camera (mode 1) after the next 2 s.
    f.bg.glider[0] = 5000;
    f.Wait(25);
    EXPECT_EQ(f.bg.log.back(), "mode 1");
    EXPECT_EQ(f.dialog->m_iCurrentCamera, -1);
    EXPECT_GT(f.bg.followUpdates, 0);
    f.dialog.reset();
    EXPECT_EQ(f.bg.log.back(), "stop");
    EXPECT_EQ(std::count(f.bg.log.begin(), f.bg.log.end(), "stop"), 1);
}

TEST(MenuBackground, FrozenOrPausedRaceNeverAdvances) {
    const struct {
        bool frozen, paused;
        float scale;
        float perFrame;
    } rows[] = {{false, false, 1, 0.1f}, {false, false, 4, 0.4f}, {true, false, 1, 0}, {false, true, 1, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.frozen * 10 + r.paused);
        BackgroundFixture f;
        f.bg.paused = r.paused;
        f.bg.scale = r.scale;
        f.bg.cameras = {Camera(0, 100)};
        f.dialog = std::make_unique<CUIDialog>();
        f.dialog->m_bFrozen = r.frozen;
        auto* g = new uitest::RecordingGraphic();
        SNameID id("IGUID_CGameMenuScreenUI");
        f.dialog->CreateScreen(ResolveInterfaceSlot(id), true, g);
        f.dialog->BeginRound(0);
        f.Wait(40);
        EXPECT_EQ(f.bg.log.front(), r.frozen ? "start frozen swap" : "start swap");
        ASSERT_FALSE(f.bg.steps.empty());
        EXPECT_NEAR(f.bg.steps.back(), r.perFrame, 1e-4);
        if (r.frozen) {
            EXPECT_EQ(f.dialog->m_iCurrentCamera, -1);  // no camera switching either
        }
        if (r.frozen || r.paused) {
            EXPECT_EQ(f.bg.raceTime, 0.0f);
        }
    }
}

TEST(MenuBackground, NoBackgroundWithoutTheFlag) {
    BackgroundFixture f;
    f.dialog = std::make_unique<CUIDialog>();
    SNameID id("IGUID_CStartScreenUI");
    f.dialog->CreateScreen(ResolveInterfaceSlot(id), false, new uitest::RecordingGraphic());
    f.dialog->BeginRound(0);
    f.Wait(3);
    EXPECT_TRUE(f.bg.log.empty());
    EXPECT_TRUE(f.bg.steps.empty());
}

TEST(MenuBackground, NearestCameraRule) {
    const std::vector<SMenuCamera> cams = {Camera(100, 0), Camera(0, 50), Camera(-600, 0, 1)};
    const float at[3] = {0, 0, 0};
    float d = 0;
    EXPECT_EQ(NearestMenuCamera(cams, at, &d), 1);
    EXPECT_FLOAT_EQ(d, 2500);
    EXPECT_EQ(NearestMenuCamera({}, at, &d), -1);
}

}  // namespace

// The cockpit's rules and routines on a made-up SCockpitInfo, drawn into a recording graphic
// interface: angles, arcs, icons, colours, messages, the afterburner's arming, the damage
// pulse, the standings' rows and the target frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/EffectRandom.h"
#include "engine/OptionsManager.h"
#include "engine/Random.h"
#include "presentation/Cockpit.h"
#include "resources/GraphicInterface.h"
#include "presentation/CockpitRecorder.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

class CockpitTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
        rec = new RecordingGraphic();
        cp.SetGraphic(rec);
        cp.SetFrameTime(0.1f);
    }
    TempDir dir;
    CCockpit cp;
    RecordingGraphic* rec = nullptr;
};

constexpr float kPi = static_cast<float>(M_PI);

// "M0", "R3": a stem and a number.
std::string Numbered(const char* stem, int i) {
    std::string text = stem;
    text += std::to_string(i);
    return text;
}

}  // namespace

TEST(CockpitRules, CourseAngleTurnsBehindToPiAndNeverNaN) {
    const D3DXVECTOR3 heading(0, 1, 0), right(1, 0, 0);
    struct {
        D3DXVECTOR3 d;
        float angle;
    } cases[] = {
        {{0, 1, 0}, 0.0f},
        {{0, -1, 0}, kPi},                    // an exact reverse is pi, never -pi
        {{1, 0, 0}, -kPi / 2},                // to the right: negative
        {{-1, 0, 0}, kPi / 2},
        {{1.0000001f, 0, 0}, -kPi / 2},       // a dot product rounded above 1: clamped, not NaN
        {{0.7071068f, -0.7071068f, 0}, -3 * kPi / 4},
    };
    for (const auto& c : cases) EXPECT_NEAR(cockpit::CourseAngle(c.d, heading, right), c.angle, 1e-5f) << c.d.x << " " << c.d.y;
}

TEST(CockpitRules, ArcAnglesIconsColoursAndThresholds) {
    EXPECT_NEAR(cockpit::ArcAngle(0.0f, -1), -225.0f * kPi / 180.0f, 1e-5f);
    EXPECT_NEAR(cockpit::ArcAngle(1.0f, -1), -90.0f * kPi / 180.0f, 1e-5f);
    EXPECT_NEAR(cockpit::ArcAngle(0.5f, 1), 157.5f * kPi / 180.0f, 1e-5f);
    float u = 0, v = 0;
    cockpit::ArcMaskUV(123, 123, 123, 123, 1.0f, 113, u, v);  // the pivot stays at the mask's centre
    EXPECT_FLOAT_EQ(u, 0.5f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    cockpit::ArcMaskUV(123 + 113, 123, 123, 123, kPi / 2, 113, u, v);  // a radius away, turned a quarter
    EXPECT_NEAR(u, 0.5f, 1e-6f);
    EXPECT_NEAR(v, 0.0f, 1e-6f);

    const int icons[][3] = {{0, 5, 0}, {1, 5, 1}, {2, 0, 2}, {2, 1, 4}, {3, 0, 3}, {3, 1, 6}};
    for (const auto& c : icons) EXPECT_EQ(cockpit::WeaponIconIndex(c[0], c[1]), c[2]) << c[0] << " " << c[1];
    EXPECT_EQ(cockpit::WeaponIconV(4), 793);
    EXPECT_EQ(cockpit::WeaponIconV(7), -1);

    EXPECT_TRUE(cockpit::GunReady(false, 0.0f, 60.0f, false, 0.0f));
    EXPECT_FALSE(cockpit::GunReady(false, 1e-6f, 60.0f, false, 0.0f));  // exactly 0, not nearly
    EXPECT_TRUE(cockpit::GunReady(false, 0.5f, 0.0f, false, 0.0f));     // a rate of 0: the product is 0
    EXPECT_FALSE(cockpit::GunReady(true, 0.0f, 60.0f, false, 0.0f));
    EXPECT_FALSE(cockpit::GunReady(false, 0.0f, 60.0f, true, 0.9f));

    SCockpitRacer r;
    r.lives = 1;
    r.place = 3;
    EXPECT_EQ(cockpit::StandingsColour(r, 2), 0xFF00FF00u);  // behind the player
    EXPECT_EQ(cockpit::StandingsColour(r, 4), 0xFFFF0000u);  // ahead
    r.isPlayer = true;
    EXPECT_EQ(cockpit::StandingsColour(r, 3), 0xFFFFFFFFu);
    r.lives = 0;
    EXPECT_EQ(cockpit::StandingsColour(r, 1), 0xFFA9A9A9u);  // killed: grey whatever the place

    // |2 farAngle / pi|: 0 yellow at alpha 64, 0.25 opaque yellow, 0.375 half green, 0.5 on red.
    EXPECT_EQ(cockpit::ArrowColour(0.0f), 0x40FFFF00u);
    EXPECT_EQ(cockpit::ArrowColour(0.1f * kPi / 2), static_cast<DWORD>(static_cast<int>(0.1f * 704 + 64)) << 24 | 0xFFFF00u);
    EXPECT_EQ(cockpit::ArrowColour(0.375f * kPi / 2), 0xFFFF7F00u);
    EXPECT_EQ(cockpit::ArrowColour(-kPi / 4), 0xFFFF0000u);
    EXPECT_EQ(cockpit::ArrowColour(kPi), 0xFFFF0000u);

    const int bonuses[][3] = {{1, 0, 3}, {3, 0, 0}, {4, 0, 2}, {5, 3, 1}, {5, 4, 4}, {2, 0, -1}, {0, 0, -1}, {7, 0, -1}};
    for (const auto& b : bonuses) EXPECT_EQ(cockpit::BonusIcon(b[0], static_cast<float>(b[1])), b[2]) << b[0] << " " << b[1];
    const float blinks[][2] = {{5.0f, 1.0f}, {1.25f, 1.0f}, {1.75f, 0.0f}, {1.9f, 0.6f}, {0.5f, 1.0f}};
    for (const auto& b : blinks) EXPECT_NEAR(cockpit::BonusAlpha(b[0]), b[1], 1e-5f) << b[0];
    // Twice a second: solid for the second half of each half-second, a V dipping to 0 before.
    const float pulses[][2] = {{0.0f, 1.0f}, {0.125f, 0.0f}, {0.0625f, 0.5f}, {0.3f, 1.0f}, {1.125f, 0.0f}};
    for (const auto& p : pulses) EXPECT_NEAR(cockpit::LowHullAlpha(p[0]), p[1], 1e-4f) << p[0];

    float speed = -1.0f;
    EXPECT_TRUE(cockpit::DialRotationSpeed(kPi, 2.0, speed));
    EXPECT_FLOAT_EQ(speed, 0.25f);
    speed = -1.0f;
    EXPECT_FALSE(cockpit::DialRotationSpeed(kPi, 0.0, speed)) << "a clock of 0 is skipped, not divided by";
    EXPECT_FALSE(cockpit::DialRotationSpeed(1e38f, 1e-300, speed));
    EXPECT_EQ(speed, -1.0f);

    EXPECT_FLOAT_EQ(cockpit::AfterburnerThreshold(0), 0.25f);
    EXPECT_FLOAT_EQ(cockpit::AfterburnerThreshold(40), 0.4f);
    EXPECT_LT(cockpit::AfterburnerThreshold(-1), 0.0f);  // a missing option never arms
}

// The strips cover every lit span and only rows with one; a costly draw joins runs of rows, a
// cheap one keeps them apart.
TEST(CockpitRules, CoverSpansCoversEveryLitSpanWithFewStrips) {
    using Spans = std::vector<cockpit::SRowSpan>;
    auto rect = [](const RECT& r) { return std::vector<LONG>{r.left, r.top, r.right, r.bottom}; };
    EXPECT_TRUE(cockpit::CoverSpans(Spans{}, 100).empty());
    EXPECT_TRUE(cockpit::CoverSpans(Spans(5, {3, 3}), 100).empty());
    // Clear rows at both ends and in the middle are left out.
    const Spans two{{0, 0}, {2, 6}, {3, 5}, {0, 0}, {0, 0}, {0, 0}, {10, 12}, {0, 0}};
    auto strips = cockpit::CoverSpans(two, 10);
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(rect(strips[0]), (std::vector<LONG>{2, 1, 6, 3}));
    EXPECT_EQ(rect(strips[1]), (std::vector<LONG>{10, 6, 12, 7}));
    // Side by side rows far apart: separate at no draw cost, one strip when a draw costs more
    // than the clear pixels between them.
    const Spans apart{{0, 2}, {60, 62}};
    EXPECT_EQ(cockpit::CoverSpans(apart, 0).size(), 2u);
    strips = cockpit::CoverSpans(apart, 1000);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(rect(strips[0]), (std::vector<LONG>{0, 0, 62, 2}));
    // A band about a pivot at the right edge, as the dials have: covered, at a fraction of the panel.
    Spans ring(268, {0, 0});
    for (int y = 0; y < 268; ++y) {
        int first = 128, last = 0;
        for (int x = 0; x < 128; ++x) {
            const float r = std::hypot(static_cast<float>(x) - 123.0f, static_cast<float>(y) - 123.0f);
            if (r > 100.0f && r < 113.0f) first = std::min(first, x), last = x + 1;
        }
        if (first < last) ring[static_cast<std::size_t>(y)] = {first, last};
    }
    strips = cockpit::CoverSpans(ring, 1500);
    long area = 0;
    for (const RECT& r : strips) area += (r.right - r.left) * (r.bottom - r.top);
    for (int y = 0; y < 268; ++y) {
        const cockpit::SRowSpan& s = ring[static_cast<std::size_t>(y)];
        if (s.first >= s.last) continue;
        const bool covered = std::any_of(strips.begin(), strips.end(), [&](const RECT& r) {
            return r.top <= y && y < r.bottom && r.left <= s.first && s.last <= r.right;
        });
        EXPECT_TRUE(covered) << "row " << y;
    }
    EXPECT_LT(area, 128 * 268 / 2);
    EXPECT_LT(strips.size(), 12u);
}

TEST(CockpitRules, MessageScaleAndColourCurves) {
    EXPECT_FLOAT_EQ(cockpit::MessageScale(0.1f), 1.2f);            // x 0.15: 1.5 - 0.3
    EXPECT_FLOAT_EQ(cockpit::MessageScale(0.5f), 1.125f - 0.125f); // x 0.75: 1.125 - 0.125
    EXPECT_FLOAT_EQ(cockpit::MessageScale(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(cockpit::MessageScale(2.9f), 1.0f);
    EXPECT_NEAR(cockpit::MessageScale(0.25f), 0.75f, 1e-6f);       // x 0.375: the bottom of the dip
    EXPECT_NEAR(cockpit::MessageScale(1.0f / 3.0f), 1.0f, 1e-5f);  // x 0.5: back to 1
    EXPECT_EQ(cockpit::MessageColour(0.0f, 3.0f) >> 24, 0u);           // fades in from transparent
    EXPECT_EQ(cockpit::MessageColour(0.25f, 2.75f), 0xFFFFFFFFu);      // opaque white
    EXPECT_EQ(cockpit::MessageColour(0.75f, 2.25f), 0xFFFF8000u);      // orange
    EXPECT_EQ(cockpit::MessageColour(2.75f, 0.25f), 0x7FFF8000u);      // fading out
    EXPECT_EQ(cockpit::MessageColour(3.1f, -0.1f) >> 24, 0u);          // expired but waiting
}

TEST_F(CockpitTest, MessagesNewestOnTopOneLeavesAFrameAndANinthDropsTheOldest) {
    for (int i = 0; i < 8; ++i) cp.AddMessage(SNameID(Numbered("M", i).c_str()), 1.0f + i, SNameID("S"));
    EXPECT_EQ(cp.messageCount, 8);
    cp.AddMessage(SNameID("M8"), 5.0f, SNameID("S"));
    ASSERT_EQ(cp.messageCount, 8);
    EXPECT_STREQ(cp.messages[0].text.GetBuffer(), "M1");
    EXPECT_STREQ(cp.messages[7].text.GetBuffer(), "M8");
    cp.ClearMessages();
    cp.AddMessage(SNameID("LONG"), 3.05f, SNameID("S"));
    cp.AddMessage(SNameID("SHORT"), 0.15f, SNameID("S"));
    cp.DrawRacingMessages();
    const auto texts = rec->Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "SHORT");  // newest on the first line
    EXPECT_EQ(texts[1].text, "LONG");
    EXPECT_EQ(texts[1].rect.top - texts[0].rect.top + static_cast<int>(20 * (texts[0].scale - 1) * 0.5f) -
                  static_cast<int>(20 * (texts[1].scale - 1) * 0.5f),
              20);
    EXPECT_EQ(texts[0].rect.top, static_cast<int>(768 * 100 / 768 + 96 - 20 * (1.5f - 1) * 0.5f));
    // The short one runs out first but waits for the long one; then one leaves per frame.
    for (int i = 0; i < 29; ++i) cp.DrawRacingMessages();
    EXPECT_EQ(cp.messageCount, 2);
    EXPECT_LT(cp.messages[1].remaining, 0.0f);
    cp.DrawRacingMessages();
    EXPECT_EQ(cp.messageCount, 1) << "the long one leaves";
    cp.DrawRacingMessages();
    EXPECT_EQ(cp.messageCount, 0) << "the short one leaves on the next frame";
    cp.EnableMessages(false);
    cp.AddMessage(SNameID("LOST"), 3.0f, SNameID("S"));
    EXPECT_EQ(cp.messageCount, 0);
}

TEST_F(CockpitTest, WrongWayTextAfterTwoSecondsAndPauseStopsTheTimers) {
    cp.AddMessage(SNameID("M"), 3.0f, SNameID("S"));
    cp.info.farAngle = cp.info.nearAngle = 0.5f * kPi;  // both beyond 81 degrees
    for (int i = 0; i < 20; ++i) cp.DrawRacingMessages();
    EXPECT_NEAR(cp.wrongWayTime, 2.0f, 1e-4f);
    rec->calls.clear();
    cp.DrawRacingMessages();
    ASSERT_EQ(rec->Texts().size(), 1u);
    EXPECT_EQ(rec->Texts()[0].text, "COCKPIT_WRONGWAY");
    const float remaining = cp.messages[0].remaining;
    cp.info.nearAngle = 0.44f * kPi;  // one angle back within 81 degrees: at once
    rec->calls.clear();
    cp.DrawRacingMessages();
    EXPECT_EQ(cp.wrongWayTime, 0.0f);
    EXPECT_EQ(rec->Texts()[0].text, "M");
    cp.race.paused = true;
    rec->calls.clear();
    cp.DrawRacingMessages();
    EXPECT_EQ(rec->Texts()[0].text, "COCKPIT_PAUSE");
    EXPECT_FLOAT_EQ(cp.messages[0].remaining, remaining - 0.1f) << "paused: not aged";
}

TEST_F(CockpitTest, AfterburnerArmsBelowTheThresholdAndFlashesOnce) {
    struct {
        int option;
        float charge;
        bool arms;
    } cases[] = {{0, 0.25f, true}, {0, 0.26f, false}, {40, 0.39f, true}, {-1, 0.0f, false}};
    for (const auto& c : cases) {
        g_OptionsManager.SetInt("ForsageStartPercent", c.option, "CONFIG");  // -1: as a missing option reads
        cp.afterburnerArmed = false;
        cp.afterburnerFlash = 1.0f;
        cp.info.afterburner = c.charge;
        cp.DrawRacingSpeed();
        EXPECT_EQ(cp.afterburnerArmed, c.arms) << c.option << " " << c.charge;
    }
    g_OptionsManager.SetInt("ForsageStartPercent", 25, "CONFIG");
    cp.info.afterburner = 0.1f;
    cp.DrawRacingSpeed();
    cp.info.afterburner = 0.3f;
    cp.info.afterburnerRunning = true;  // held back while the afterburner runs
    cp.DrawRacingSpeed();
    EXPECT_TRUE(cp.afterburnerArmed);
    cp.info.afterburnerRunning = false;
    cp.DrawRacingSpeed();
    EXPECT_FALSE(cp.afterburnerArmed);
    EXPECT_FLOAT_EQ(cp.afterburnerFlash, 0.1f);  // flashed this frame, then grew by the frame time
    for (int i = 0; i < 10; ++i) cp.DrawRacingSpeed();
    EXPECT_GE(cp.afterburnerFlash, 0.5f);
    EXPECT_FALSE(cp.afterburnerArmed);
}

TEST_F(CockpitTest, DamageModelAndPulseDrawNothingFromTheGamesRandom) {
    GetRandom()->SetSeed(12345);
    SeedEffectRandom(7);  // the race preparation's call
    const std::uint32_t noise = GetEffectRandom(EEffectStream::Cockpit).GetSeed();
    struct {
        float hull;
        const SNameID* model;
    } cases[] = {{1.0f, &cp.shieldModel}, {0.9f, &cp.shieldModel1}, {0.6f, &cp.shieldModel2},
                 {0.3f, &cp.shieldModel3}, {0.25f, &cp.shieldModel}};
    for (const auto& c : cases) {
        cp.info.hullRatio = c.hull;
        cp.DrawRacingHP();
        EXPECT_EQ(cp.damageModel, c.model) << c.hull;
    }
    cp.AddDamage(30.0f);
    cp.DrawRacingHP();
    EXPECT_GT(cp.damageSwell, 1.0f);
    EXPECT_LE(cp.damageSwell, 3.0f);
    for (int i = 0; i < 20 && cp.pendingDamage != 0.0f; ++i) cp.DrawRacingHP();
    EXPECT_EQ(cp.pendingDamage, 0.0f) << "below 1 after the decay: the pulse ends";
    EXPECT_EQ(cp.damageSwell, 1.0f);
    EXPECT_EQ(GetRandom()->GetSeed(), 12345u) << "drawing took from the game's CRandom";
    EXPECT_NE(GetEffectRandom(EEffectStream::Cockpit).GetSeed(), noise) << "the wander draws from its own stream";
    SeedEffectRandom(7);
    EXPECT_EQ(GetEffectRandom(EEffectStream::Cockpit).GetSeed(), noise) << "the wander repeats from the race seed";
}

TEST_F(CockpitTest, WeaponRowsHideUntilAllowedAndBlinkInTheLastTwoSeconds) {
    cp.info.weapons[0] = {50, 0, true};
    cp.info.weapons[2] = {3, 1, false};  // missiles with icon 1: index 4
    auto rows = [&] {
        rec->calls.clear();
        cp.DrawRacingHP();
        std::vector<SCall> icons;
        for (const SCall& c : rec->calls)
            if (c.what == "image" && c.source.left == 399 && c.rect.left == 1024 - 290) icons.push_back(c);
        return icons;
    };
    cp.race.weaponsAllowed = true;
    auto shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].source.top, 628);  // first gun
    EXPECT_EQ(shown[1].source.top, 793);  // missile icon 1 -> index 4
    EXPECT_EQ(shown[1].rect.top, 768 - 60 - 60);
    EXPECT_EQ(shown[1].colour >> 24, 127u);  // not ready: half alpha
    cp.race.weaponsAllowed = false;
    const struct {
        float left;
        bool shown;
    } blink[] = {{5.0f, false}, {1.9f, true}, {1.6f, false}, {0.3f, true}, {0.1f, false}};
    for (const auto& b : blink) {
        cp.race.weaponsIn = b.left;
        EXPECT_EQ(rows().empty(), !b.shown) << b.left;
    }
}

TEST_F(CockpitTest, StandingsRowsForPlacesOneToNineOnly) {
    g_OptionsManager.SetInt("DrawEnemyList", 1, "CONFIG");
    cp.info.racers.assign(10, SCockpitRacer());
    cp.info.racerCount = 10;
    cp.info.place = 2;
    cp.info.ownProgress = 100.0f;
    for (int i = 0; i < 10; ++i) {
        SCockpitRacer& r = cp.info.racers[static_cast<std::size_t>(i)];
        r.place = i + 1;
        r.lives = 3;
        r.progress = 100.0f + static_cast<float>(5 - i);
        r.name = Numbered("R", i + 1).c_str();
    }
    cp.info.racers[1].isPlayer = true;
    cp.DrawRacingTablo();
    std::vector<std::string> labels;
    bool playerTime = false;
    for (const SCall& c : rec->Texts()) {
        if (c.rect.left == 9) labels.push_back(c.text);
        if (c.rect.top == 1 - 10 + 2 * 18 && c.rect.left != 9) playerTime = true;
    }
    ASSERT_EQ(labels.size(), 9u);
    EXPECT_EQ(labels[2], "3 R3");
    EXPECT_EQ(labels[8], "9 R9");
    EXPECT_FALSE(playerTime) << "the player's row shows no time until finished";
    for (const SCall& c : rec->Texts())
        if (c.text == "1 R1") {
            EXPECT_EQ(c.colour, 0xFFFF0000u);
        }
}

TEST_F(CockpitTest, TargetFrameRestsAtTheCentreAndGlides) {
    // At 1024 x 768 the frame at rest is 2 max(W/8, 73) = 256 pixels wide and 2 ((4H/3)/8) high.
    cp.frameCorner0 = D3DXVECTOR3(0, 0, 0);
    cp.frameCorner1 = D3DXVECTOR3(1024, 768, 0);
    cp.SetFrameTime(1.0f);
    cp.DrawRacingCursor();  // a second: the distance left falls to a hundredth
    EXPECT_NEAR(cp.frameCorner0.x, 512 - 128 - (512 - 128) * 0.01f, 1e-3f);
    cp.SetFrameTime(10.0f);
    rec->calls.clear();
    cp.DrawRacingCursor();
    ASSERT_EQ(rec->calls.size(), 4u);
    // Brackets: (1, 1) at the top left, the others mirrored by reversed rectangles.
    EXPECT_EQ(rec->calls[0].rect.left, 512 - 128);
    EXPECT_EQ(rec->calls[0].rect.right, 512 - 128 + 27);
    EXPECT_EQ(rec->calls[0].rect.top, 384 - 128);
    EXPECT_EQ(rec->calls[2].rect.left, 512 + 128);
    EXPECT_EQ(rec->calls[2].rect.right, 512 + 128 - 27);
    EXPECT_EQ(rec->calls[2].rect.bottom, 384 + 128 - 27);
}

TEST_F(CockpitTest, MessageGrowsAndShrinksAboutItsCentre) {
    // "ABCD": 40 wide, 20 high; the line's top is 768 x 100 / 768 + 96 = 196.
    const struct {
        float shown, scale;
    } cases[] = {{0.1f, 1.2f}, {0.5f, 1.0f}, {1.0f, 1.0f}, {2.9f, 1.0f}, {0.25f, 0.75f}};
    for (const auto& c : cases) {
        cp.ClearMessages();
        cp.AddMessage(SNameID("ABCD"), 3.0f, SNameID("S"));
        cp.messages[0].remaining = 3.0f - c.shown;
        rec->calls.clear();
        cp.DrawRacingMessages();
        ASSERT_EQ(rec->Texts().size(), 1u);
        const SCall t = rec->Texts()[0];
        EXPECT_NEAR(t.scale, c.scale, 1e-4f) << c.shown;
        EXPECT_EQ(t.rect.left, static_cast<int>((1024 - 40) / 2 - 20 * (t.scale - 1.0f))) << c.shown;
        EXPECT_EQ(t.rect.top, static_cast<int>(196.0f - 20.0f * (t.scale - 1.0f) * 0.5f)) << c.shown;
    }
}

TEST_F(CockpitTest, CountdownLinesAreTwiceTheSizeAndLinesStayBelowTheArrow) {
    // Settled lines (scale 1 of their size): the go over a lap notice; "ABCD" is 40 x 20.
    const struct {
        bool underArrow;
        int top;
    } cases[] = {{false, 196}, {true, 80 + 192}};
    for (const auto& c : cases) {
        cp.ClearMessages();
        cp.AddMessage(SNameID("ABCD"), 3.0f, SNameID("S"));
        cp.AddMessage(SNameID("COCKPIT_START_GO"), 3.0f, SNameID("S"));
        for (int i = 0; i < 2; ++i) cp.messages[i].remaining = 2.0f;
        rec->calls.clear();
        cp.DrawRacingMessages(c.underArrow);
        const auto texts = rec->Texts();
        ASSERT_EQ(texts.size(), 3u) << "the go, its dark copy and the lap notice";
        const SCall &shadow = texts[0], &go = texts[1], &notice = texts[2];
        EXPECT_FLOAT_EQ(go.scale, 2.0f);
        EXPECT_EQ(go.rect.top, c.top) << "the go's top on the first line";
        EXPECT_EQ(go.colour, 0xFFFF8000u);
        EXPECT_EQ(shadow.text, go.text);
        EXPECT_EQ(shadow.rect.left, go.rect.left + cockpit::kCountdownShadow) << "drawn first, under the go";
        EXPECT_EQ(shadow.rect.top, go.rect.top + cockpit::kCountdownShadow);
        EXPECT_EQ(shadow.colour & 0xFFFFFFu, 0u);
        EXPECT_EQ(notice.text, "ABCD");
        EXPECT_FLOAT_EQ(notice.scale, 1.0f);
        EXPECT_EQ(notice.rect.top, c.top + 2 * 20) << "the next line below the go's double height";
    }
    EXPECT_FLOAT_EQ(cockpit::MessageLineScale("COCKPIT_START_3"), 2.0f);
    EXPECT_FLOAT_EQ(cockpit::MessageLineScale("COCKPIT_LAP_LAST"), 1.0f);
    EXPECT_FLOAT_EQ(cockpit::MessageLineScale(nullptr), 1.0f);
}

// A countdown step lives 0.9 s: under the message curve it was whole for a sixth of a second.
TEST_F(CockpitTest, CountdownStepsStayOpaqueOrangeMostOfTheirLife) {
    const struct {
        float shown, remaining;
        DWORD alpha;
    } cases[] = {{0.0f, 0.9f, 0},     {0.05f, 0.85f, 127}, {0.1f, 0.8f, 255}, {0.45f, 0.45f, 255},
                 {0.75f, 0.15f, 255}, {0.825f, 0.075f, 127}, {0.9f, 0.0f, 0},  {0.95f, -0.05f, 0}};
    for (const auto& c : cases) {
        const DWORD colour = cockpit::CountdownColour(c.shown, c.remaining);
        EXPECT_EQ(colour >> 24, c.alpha) << c.shown;
        EXPECT_EQ(colour & 0xFFFFFFu, 0xFF8000u) << c.shown;
        EXPECT_EQ(cockpit::CountdownShadow(colour), (c.alpha * 3 / 4) << 24) << c.shown;
    }
    // A step through the cockpit: opaque orange half way, and an expired one draws nothing.
    cp.ClearMessages();
    cp.AddMessage(SNameID("COCKPIT_START_3"), 0.9f, SNameID("S"));
    cp.messages[0].remaining = 0.45f;
    rec->calls.clear();
    cp.DrawRacingMessages();
    ASSERT_EQ(rec->Texts().size(), 2u);
    EXPECT_EQ(rec->Texts()[1].colour, 0xFFFF8000u);
    cp.messages[0].remaining = -0.01f;
    rec->calls.clear();
    cp.DrawRacingMessages();
    for (const SCall& t : rec->Texts()) EXPECT_EQ(t.colour >> 24, 0u);
    EXPECT_EQ(rec->Texts().size(), 1u) << "no dark copy of an invisible line";
    EXPECT_TRUE(cockpit::IsCountdownLine("COCKPIT_START_GO"));
    EXPECT_FALSE(cockpit::IsCountdownLine("COCKPIT_WRONGWAY"));
}

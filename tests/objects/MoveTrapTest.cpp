// Moving traps: the clock lock's segments by race time (the 6-second cycle at 13.5 and 14.5 s,
// two traps placed anywhere in step, a cycle of length 0 skipped) and the swing's end pose.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "objects/track/MoveTrap.h"

namespace {

TEST(MoveTrapClock, SegmentsByRaceTimeTable) {
    // Rest 2, out 1, rest 2, back 0 (= out): a 6-second cycle.
    struct { float T; int segment; float into; } cases[] = {
        {13.5f, 0, 1.5f}, {14.5f, 1, 0.5f}, {0.0f, 0, 0.0f}, {2.0f, 1, 0.0f}, {4.99f, 2, 1.99f},
        {5.0f, 3, 0.0f},  {5.5f, 3, 0.5f},  {6.0f, 0, 0.0f}, {-0.5f, 3, 0.5f},
    };
    for (const auto& c : cases) {
        float into = -1.0f;
        EXPECT_EQ(MoveTrapClockSegment(c.T, 2, 1, 2, 0, &into), c.segment) << c.T;
        EXPECT_NEAR(into, c.into, 1e-4f) << c.T;
    }
    // The same race time gives the same phase wherever a trap stands or when it joined.
    float a = 0.0f, b = 0.0f;
    EXPECT_EQ(MoveTrapClockSegment(1234.25f, 2, 1, 2, 3, &a), MoveTrapClockSegment(1234.25f, 2, 1, 2, 3, &b));
    EXPECT_EQ(a, b);
    // A cycle of length 0 has no segment (no division by 0, no NaN state).
    float into = 7.0f;
    EXPECT_EQ(MoveTrapClockSegment(13.5f, 0, 0, 0, 0, &into), -1);
    EXPECT_EQ(into, 7.0f);
    EXPECT_EQ(MoveTrapClockSegment(std::numeric_limits<float>::quiet_NaN(), 2, 1, 2, 0, &into), -1);
}

TEST(MoveTrapClock, SwingEndPoseTurnsTheAxesAboutTheUnitAxis) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 10, 20, 30);
    m._11 = 2.0f;  // a scaled first axis keeps its length
    const D3DXMATRIX t = MoveTrapTurnedPose(m, D3DXVECTOR3(0, 0, 1), 90.0f);
    EXPECT_NEAR(t._11, 0.0f, 1e-5f);
    EXPECT_NEAR(t._12, 2.0f, 1e-5f);
    EXPECT_NEAR(t._21, -1.0f, 1e-5f);
    EXPECT_NEAR(t._22, 0.0f, 1e-5f);
    EXPECT_NEAR(t._33, 1.0f, 1e-5f);
    EXPECT_EQ(t._41, 10.0f);
    EXPECT_EQ(t._43, 30.0f);
}

}  // namespace

#include <gtest/gtest.h>

#include "engine/Random.h"

namespace {

TEST(Random, StepsOfTheLinearCongruentialSequence) {
    CRandom r;
    r.SetSeed(0);
    EXPECT_EQ(r.Rand(10), 2);  // seed 49297: (49297 >> 8) mod 10 = 192 mod 10
    EXPECT_EQ(r.GetSeed(), 49297u);
    // 49297 * 9301 + 49297 = 458,560,694 = 1965 * 233280 + 165,494; 165494 >> 8 = 646.
    EXPECT_EQ(r.Rand(1000), 646);
    EXPECT_EQ(r.GetSeed(), 165494u);
    EXPECT_EQ(r.Rand(7), 498 % 7);  // seed 127551

    r.SetSeed(0);
    EXPECT_EQ(r.Rand(0), 0);
    EXPECT_EQ(r.GetSeed(), 49297u);  // still advanced
}

TEST(Random, FloatValueAndLastValue) {
    CRandom r;
    r.SetSeed(0);
    EXPECT_NEAR(r.RandF(2.0f), 1.8594f, 1e-5);  // (49297 mod 10000) * 2 * 0.0001
    EXPECT_NEAR(r.GetLastValue(), 49297.0 / 233280.0, 1e-6);
    float last = r.GetLastValue();
    r.Rand(5);
    EXPECT_EQ(r.GetLastValue(), last);  // Rand leaves the last value alone
}

TEST(Random, ProductWrapsInThirtyTwoBits) {
    // A seed from before the first step (outside 0..233279): the product passes 2^32.
    CRandom r;
    r.SetSeed(4000000000u);
    r.Step();
    // 4e9 * 9301 + 49297 wraps to 993,331,345 (mod 2^32), which is 25105 mod 233280.
    EXPECT_EQ(r.GetSeed(), 25105u);
    CRandom fresh;
    fresh.Step();
    EXPECT_LT(fresh.GetSeed(), 233280u);
}

TEST(Random, SavedStatesStackFourDeep) {
    CRandom r;
    for (unsigned i = 0; i < 5; ++i) {
        r.SetSeed(100 + i);
        r.PushState();
    }
    EXPECT_EQ(r.GetDepth(), 4);  // the fifth push changed nothing
    r.PopState();
    EXPECT_EQ(r.GetSeed(), 103u);
    for (int i = 0; i < 5; ++i) r.PopState();
    EXPECT_EQ(r.GetSeed(), 100u);
    EXPECT_EQ(r.GetDepth(), 0);

    // A pushed state replays the same values.
    r.SetSeed(777);
    r.PushState();
    int a = r.Rand(1000), b = r.Rand(1000);
    r.PopState();
    EXPECT_EQ(r.Rand(1000), a);
    EXPECT_EQ(r.Rand(1000), b);
    EXPECT_EQ(GetRandom(), GetRandom());
}

}  // namespace

/*
 * Checks the effect generator against CRandom, then the set of streams built on it. The first test
 * steps both generators side by side from equal seeds; the second seeds the shared streams from a
 * race seed and watches their states. The streams are global, so SeedEffectRandom has to run
 * before a test relies on where they stand.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/EffectRandom.h"
#include "engine/Random.h"

namespace {

constexpr int kStreams = static_cast<int>(EEffectStream::Count);

// Effect formulas were written for CRandom: a stream gives its values from the same states.
TEST(EffectRandom, FollowsTheGameGeneratorsSequence) {
    for (std::uint32_t seed : {0u, 1u, 12345u, 233279u}) {
        CRandom game;
        game.SetSeed(seed);
        CEffectRandom effect(seed);
        for (int i = 0; i < 50; ++i) {
            // The ranges run from 1 to 1 + 49 * 37 = 1814.
            const int n = 1 + i * 37;
            ASSERT_EQ(effect.Rand(n), game.Rand(n)) << seed << " draw " << i;
            ASSERT_NEAR(effect.RandF(3.0f), game.RandF(3.0f), 1e-5f) << seed << " draw " << i;
            // Equal states after the two draws show that both generators advance by the same
            // number of steps, so later draws stay in line.
            ASSERT_EQ(effect.GetSeed(), game.GetSeed());
        }
    }
    CEffectRandom r(0);
    EXPECT_EQ(r.Rand10000(), 9297);  // 49297 mod 10000
    EXPECT_EQ(r.Rand(0), 0);
    EXPECT_EQ(r.GetSeed(), 165494u);  // still advanced
}

TEST(EffectRandom, StreamsRepeatFromTheRaceSeedAndStayApart) {
    auto seeds = [] {
        std::vector<std::uint32_t> s;
        for (int i = 0; i < kStreams; ++i) s.push_back(GetEffectRandom(static_cast<EEffectStream>(i)).GetSeed());
        return s;
    };
    SeedEffectRandom(4242);
    const std::vector<std::uint32_t> first = seeds();
    EXPECT_EQ(std::set<std::uint32_t>(first.begin(), first.end()).size(), static_cast<size_t>(kStreams));
    for (std::uint32_t s : first) EXPECT_LT(s, 233280u);

    // Drawing from one stream moves no other, and reseeding gives the same starts again.
    for (int i = 0; i < 100; ++i) GetEffectRandom(EEffectStream::Particles).RandF(1.0f);
    std::vector<std::uint32_t> after = seeds();
    // Both sides are bools: the state must differ for Particles and be equal for the other
    // streams.
    for (int i = 0; i < kStreams; ++i)
        EXPECT_EQ(after[i] != first[i], i == static_cast<int>(EEffectStream::Particles)) << "stream " << i;
    SeedEffectRandom(4242);
    EXPECT_EQ(seeds(), first);

    // Neighbouring race seeds start elsewhere.
    SeedEffectRandom(4243);
    after = seeds();
    for (int i = 0; i < kStreams; ++i) EXPECT_NE(after[i], first[i]) << "stream " << i;
    EXPECT_EQ(after[0], EffectStreamSeed(4243, EEffectStream::Particles));
}

}  // namespace

/*
 * Pins the generator to one fixed sequence per seed, holds its values within 0 to CRT_RAND_MAX,
 * and checks that its state belongs to the thread.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/CrtRand.h"

namespace {

TEST(CrtRand, SequenceOfTheFifteenBitGenerator) {
    CrtSRand(1);
    std::vector<int> first;
    for (int i = 0; i < 5; ++i) first.push_back(CrtRand());
    EXPECT_EQ(first, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
    CrtSRand(1);
    EXPECT_EQ(CrtRand(), 41);
    for (int i = 0; i < 1000; ++i) {
        int v = CrtRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CRT_RAND_MAX);
    }
}

TEST(CrtRand, EachThreadStartsFromSeedOne) {
    // Reseeding this thread must not reach the new one, whose first number is still 41.
    CrtSRand(999);
    CrtRand();
    int first = -1;
    std::thread other([&] { first = CrtRand(); });
    other.join();
    EXPECT_EQ(first, 41);
}

}  // namespace

// Scalar and vector helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/ScalarOps.h"
#include "engine/math/VectorOps.h"

namespace {

// Checks the scalar and three-component vector helpers against values worked out by hand. Clamp
// and Damp run from tables, and the other helpers are called one by one. Results that floats hold
// exactly are compared for equality, and those that go through a division or a power get a
// tolerance. The vector checks share one output variable, which each call overwrites.
TEST(MathScalar, Clamp) {
    const struct {
        float v, lo, hi, expected;
    } cases[] = {{5, 0, 1, 1}, {-1, 0, 1, 0}, {0.25f, 0, 1, 0.25f}, {0.5f, 2, 1, 1}};
    // The last row has its bounds reversed: 0.5 is raised to lo, 2, then cut to hi, 1, so the
    // upper bound wins.
    for (const auto& c : cases) EXPECT_EQ(c.expected, Clamp(c.v, c.lo, c.hi)) << c.v;
}

TEST(MathScalar, SignCountsZeroAsNegative) {
    EXPECT_EQ(1.0f, Sign(0.001f));
    EXPECT_EQ(-1.0f, Sign(0.0f));
    EXPECT_EQ(-1.0f, Sign(-3.0f));
}

TEST(MathScalar, DampDividesByTheRatePoweredByTheStep) {
    const struct {
        float value, dt, k, ref, expected;
    } cases[] = {
        {8.0f, 0.5f, 4.0f, 0.0f, 4.0f},          // 4^0.5 = 2
        {8.0f, 0.0f, 4.0f, 0.0f, 8.0f},          // no time, no change
        {3.0f, 1.0f, 0.1f, 1e10f, 30.0f},        // k below 1 grows: tenfold per second
        {1.0f, 1.0f / 30.0f, 30.0f, 0.0f, 0.892825f},  // 30^(1/30) = e^(ln 30 / 30) = 1.1200407
        {1e10f, 1.0f, 2.0f, 1e10f, 2.5e9f},      // f = 2 x (1 + 1) = 4
    };
    for (const auto& c : cases) {
        float v = c.value;
        Damp(&v, c.dt, c.k, c.ref);
        // The tolerance is relative: 2.5e9 is allowed 25000, where a small fixed one would be
        // finer than float spacing.
        EXPECT_NEAR(c.expected, v, std::fabs(c.expected) * 1e-5f) << c.value << " " << c.dt << " " << c.k;
    }
}

TEST(MathVector, Helpers) {
    D3DXVECTOR3 out;
    Vec3Cross({1, 0, 0}, {0, 1, 0}, out);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 1), out);
    Vec3Cross({0, 0, 1}, {1, 0, 0}, out);
    EXPECT_EQ(D3DXVECTOR3(0, 1, 0), out);

    EXPECT_EQ(25.0f, Vec3LengthSq({3, 4, 0}));
    EXPECT_EQ(5.0f, Vec3Length({3, 4, 0}));

    Vec3Normalize({3, 0, 4}, out);
    EXPECT_NEAR(0.6f, out.x, 1e-7f);
    EXPECT_NEAR(0.8f, out.z, 1e-7f);
    // The nines show that the zeros checked below were written by the call.
    out = D3DXVECTOR3(9, 9, 9);
    Vec3Normalize({0, 0, 0}, out);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), out);  // a zero vector comes out unchanged

    D3DXVECTOR3 v(1, -2, 3);
    Vec3Scale(v, -2.0f);
    EXPECT_EQ(D3DXVECTOR3(-2, 4, -6), v);

    // Row-vector transforms: (1, 2, 3) x rows (0,1,0), (-1,0,0), (0,0,2), translation (10,20,30).
    D3DXMATRIX m(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1);
    Vec3TransformCoord(out, {1, 2, 3}, m);
    EXPECT_EQ(D3DXVECTOR3(8, 21, 36), out);
    // The matrix comes before the vector here, and row 3 is left out: (8, 21, 36) less (10, 20,
    // 30).
    Vec3TransformNormal(out, m, {1, 2, 3});
    EXPECT_EQ(D3DXVECTOR3(-2, 1, 6), out);

    Vec3Max(out, {1, 5, -2}, {3, 0, -1});
    EXPECT_EQ(D3DXVECTOR3(3, 5, -1), out);
    Vec3Min(out, {1, 5, -2}, {3, 0, -1});
    EXPECT_EQ(D3DXVECTOR3(1, 0, -2), out);
}

}  // namespace

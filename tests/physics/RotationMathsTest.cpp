// Rotation maths and the matrix routines of the inertia and tree code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PhysTestSupport.h"
#include "graphics/OBBNode.h"
#include "physics/MatrixRoutines.h"
#include "physics/RotationMaths.h"
#include "physics/SegmentTests.h"

using namespace phystest;

namespace {

// Column-form rotation about a unit axis (Rodrigues).
D3DXMATRIX AxisRotation(D3DXVECTOR3 a, float angle) {
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return Rows({t * a.x * a.x + c, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y, 0,
                 t * a.x * a.y + s * a.z, t * a.y * a.y + c, t * a.y * a.z - s * a.x, 0,
                 t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, t * a.z * a.z + c, 0,
                 0, 0, 0, 1});
}

TEST(RotationMaths, QuaternionOfSpecialRotations) {
    const struct {
        D3DXMATRIX m;
        D3DXQUATERNION q;
    } cases[] = {
        {Identity(), {0, 0, 0, 1}},
        {Diagonal(1, -1, -1), {1, 0, 0, 0}},  // half turn about x: trace -1, axis 0
        {Diagonal(-1, 1, -1), {0, 1, 0, 0}},  // about y: axis 1
        {Diagonal(-1, -1, 1), {0, 0, 1, 0}},  // about z: axis 2
        // Quarter turn about z, column form: x goes to y.
        {Rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 0.70710678f, 0.70710678f}},
    };
    for (const auto& c : cases) {
        const D3DXQUATERNION q = QuaternionFromMatrix(c.m);
        EXPECT_NEAR(c.q.x, q.x, 1e-6f);
        EXPECT_NEAR(c.q.y, q.y, 1e-6f);
        EXPECT_NEAR(c.q.z, q.z, 1e-6f);
        EXPECT_NEAR(c.q.w, q.w, 1e-6f);
    }
}

TEST(RotationMaths, MatrixQuaternionRoundTrips) {
    // Small and large angles reach every branch of the conversion (trace >= 0 and the
    // three largest-diagonal cases).
    const struct {
        D3DXVECTOR3 axis;
        float angle;
    } cases[] = {{{0, 0, 1}, 0.3f}, {{1, 0, 0}, 2.9f}, {{0, 1, 0}, 3.0f}, {{0, 0, 1}, -3.1f},
                 {{0.48f, 0.6f, 0.64f}, 2.5f}, {{0.6f, -0.8f, 0}, 1.2f}};
    for (const auto& c : cases) {
        const D3DXMATRIX r = AxisRotation(c.axis, c.angle);
        D3DXMATRIX back = Rows({9, 9, 9, 5, 9, 9, 9, 5, 9, 9, 9, 5, 7, 7, 7, 5});
        D3DXQUATERNION q = QuaternionFromMatrix(r);
        NormalizeQuaternion(q);
        MatrixFromQuaternion(back, q);
        ExpectBlockNear(r, back, 2e-6f);
        EXPECT_EQ(7.0f, back._41);  // only the 3x3 block is written
        EXPECT_EQ(5.0f, back._14);
    }
}

TEST(RotationMaths, NormalizeQuaternionLeavesZeroAlone) {
    D3DXQUATERNION q(0, 0, 0, 0);
    NormalizeQuaternion(q);
    EXPECT_EQ(0.0f, q.w);
    q = D3DXQUATERNION(0, 3, 0, 4);
    NormalizeQuaternion(q);
    EXPECT_NEAR(0.6f, q.y, 1e-7f);
    EXPECT_NEAR(0.8f, q.w, 1e-7f);
}

TEST(RotationMaths, ReorthonormalizeRemovesScaleAndKeepsTranslation) {
    D3DXMATRIX m = Diagonal(1.01f, 1.01f, 1.01f);
    m._41 = 5;
    m._42 = 6;
    m._43 = 7;
    Reorthonormalize(m);
    ExpectMatrixNear(Translation(5, 6, 7), m, 1e-6f);

    // A scaled turn comes back as nearly the same turn at unit scale: the +1 under the
    // quaternion's root is not scaled, so the angle drifts by well under a degree.
    const D3DXMATRIX turn = AxisRotation({0, 0, 1}, 0.5235988f);
    D3DXMATRIX scaled = turn;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) scaled.m[i][j] *= 1.01f;
    Reorthonormalize(scaled);
    ExpectBlockNear(turn, scaled, 2e-3f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(1.0f, scaled.m[i][0] * scaled.m[i][0] + scaled.m[i][1] * scaled.m[i][1] + scaled.m[i][2] * scaled.m[i][2], 1e-5f);
}

TEST(RotationMaths, ReorthonormalizeFallsBackToTheIdentity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const D3DXMATRIX bad[] = {
        Rows({1, 0, 0, 0, 0, nan, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1}),  // NaN in the block
        Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, nan, 5, 1}),  // NaN in the translation
        Rows({inf, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1}),  // infinity turns into NaN
    };
    for (D3DXMATRIX m : bad) {
        Reorthonormalize(m);
        ExpectMatrixNear(Identity(), m, 0.0f);  // translation included
    }
}

TEST(RotationMaths, MatrixFromPosQuatOverwritesTheWholeMatrix) {
    // A quarter turn about z: column form maps x to y.
    const float h = std::sqrt(0.5f);
    const SPosQuat placement{D3DXVECTOR3(1.0f, -2.0f, 3.5f), D3DXQUATERNION(0.0f, 0.0f, h, h)};
    D3DXMATRIX m;
    for (float& v : m.m[0]) v = 7.0f;  // stale values everywhere, last column included
    for (int r = 1; r < 4; ++r)
        for (float& v : m.m[r]) v = 7.0f;
    MatrixFromPosQuat(m, placement);
    D3DXMATRIX rotation;
    D3DXMatrixIdentity(&rotation);
    MatrixFromQuaternion(rotation, placement.rotation);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(m.m[r][c], rotation.m[r][c]) << r << c;
        EXPECT_EQ(m.m[r][3], 0.0f) << r;
    }
    EXPECT_EQ(D3DXVECTOR3(m._41, m._42, m._43), placement.position);
    EXPECT_EQ(m._44, 1.0f);
    const D3DXVECTOR3 y = TransformVector(m, D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(y.x, 0.0f, 1e-6f);
    EXPECT_NEAR(y.y, 1.0f, 1e-6f);
}

TEST(RotationMaths, TransformVectorIsColumnFormAndBoxesGrow) {
    const D3DXMATRIX r = Rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 9, 9, 9, 1});
    ExpectVecNear({0, 1, 0}, TransformVector(r, {1, 0, 0}));  // translation ignored

    D3DXVECTOR3 min(0, 0, 0), max(0, 0, 0);
    ExtendBoundingBox({2, -1, 0.5f}, min, max);
    ExtendBoundingBox({-3, 4, 0}, min, max);
    ExpectVecNear({-3, -1, 0}, min);
    ExpectVecNear({2, 4, 0.5f}, max);
}

TEST(MatrixRoutines, OrthonormaliseAxesKeepsTheThirdColumn) {
    D3DXMATRIX m = Identity();
    OrthonormaliseAxes(m);
    ExpectMatrixNear(Identity(), m, 0.0f);

    const float h = 0.70710678f;
    for (float first : {0.0f, 5.0f, -2.0f}) {
        // Columns: first (anything), second (1, 1, 0), third (0, 0, 2); row 3 stays.
        m = Rows({first, 1, 0, 0, first, 1, 0, 0, 3, 0, 2, 0, 7, 8, 9, 1});
        OrthonormaliseAxes(m);
        ExpectMatrixNear(Rows({h, h, 0, 0, -h, h, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}), m, 1e-6f);
    }
}

TEST(MatrixRoutines, InverseOuterProductSumsAndPowers) {
    D3DXMATRIX inv = Rows({0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 3, 4, 4, 4, 4});
    InvertMatrix3x3(inv, Diagonal(2, 4, 5));
    ExpectMatrixNear(Rows({0.5f, 0, 0, 3, 0, 0.25f, 0, 3, 0, 0, 0.2f, 3, 4, 4, 4, 4}), inv);

    // det = 2 (3 * 1 - 0) - 1 (0 - 0) + 0 = 6 for rows (2,1,0), (0,3,0), (1,0,1).
    const D3DXMATRIX a = Rows({2, 1, 0, 0, 0, 3, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1});
    InvertMatrix3x3(inv, a);
    ExpectBlockNear(Rows({0.5f, -1.0f / 6, 0, 0, 0, 1.0f / 3, 0, 0, -0.5f, 1.0f / 6, 1, 0, 0, 0, 0, 1}), inv);

    const D3DXMATRIX outer = OuterProduct({1, 2, 3}, {4, 5, 6});
    ExpectMatrixNear(Rows({4, 5, 6, 0, 8, 10, 12, 0, 12, 15, 18, 0, 0, 0, 0, 0}), outer, 0.0f);

    D3DXMATRIX sum = Identity();
    AddMatrix(sum, outer);
    EXPECT_EQ(5.0f, sum._11);
    EXPECT_EQ(1.0f, sum._44);
    SubtractMatrix(sum, outer);
    ExpectMatrixNear(Identity(), sum, 0.0f);

    D3DXVECTOR3 v(2, -4, 8);
    ScaleByInversePower(v, 1.0f, 4.0f);  // times 4^-1
    ExpectVecNear({0.5f, -1, 2}, v);
    ScaleByInversePower(v, 0.5f, 4.0f);  // times 4^-0.5
    ExpectVecNear({0.25f, -0.5f, 1}, v);
}

TEST(SegmentTests, ClosestPointOnSegment) {
    const D3DXVECTOR3 a(0, 0, 0), b(10, 0, 0);
    const struct {
        D3DXVECTOR3 p;
        float ra, rb;
        D3DXVECTOR3 q;
        bool within;
    } cases[] = {
        {{-3, 4, 0}, 5.1f, 0, {0, 0, 0}, true},   // before a: a; distance 5
        {{-3, 4, 0}, 4.0f, 1, {0, 0, 0}, false},  // exactly ra + rb away: not within
        {{13, 0, 4}, 2.0f, 3.5f, {10, 0, 0}, true},  // beyond b: b; distance 5
        {{4, 3, 0}, 2.0f, 0, {4, 0, 0}, false},   // the middle, 3 away
        {{4, 3, 0}, 2.0f, 1.5f, {4, 0, 0}, true},
    };
    for (const auto& c : cases) {
        D3DXVECTOR3 q;
        const bool within = ClosestPointOnSegment(a, b, c.p, c.ra, c.rb, q);
        ExpectVecNear(c.q, q);
        EXPECT_EQ(c.within, within) << c.p.x << "," << c.p.y;
    }
}

}  // namespace

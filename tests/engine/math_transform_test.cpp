// Transform record and matrix helpers: figures worked out by hand from the row-vector rules.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/MatrixOps.h"
#include "engine/math/Transform.h"
#include "engine/math/VectorOps.h"

namespace {

// Checks the transform record and the matrix helpers against matrices written out row by row, with
// the translation in row 3. Rows fills elements in memory order and sets only as many as it is
// given, so callers pass all sixteen. A record keeps its place twice, in row 3 of the matrix and
// in position, and some tests set the two apart to show which one a helper reads or writes.
D3DXMATRIX Rows(std::initializer_list<float> v) {
    D3DXMATRIX m;
    int i = 0;
    for (float f : v) static_cast<float*>(m)[i++] = f;
    return m;
}

void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual, float tol = 1e-6f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(static_cast<const float*>(expected)[i], static_cast<const float*>(actual)[i], tol) << "element " << i;
}

void ExpectVecNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float tol = 1e-6f) {
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

TEST(MathTransform, NewRecordHoldsTheBaseBasisAtTheOrigin) {
    CTransform t;
    const struct {
        D3DXVECTOR3 in, out;
    } cases[] = {{{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}}};
    for (const auto& c : cases) {
        D3DXVECTOR3 r;
        // With no translation, the images of the unit vectors are the first three matrix rows: x
        // is negated, y and z trade places.
        Vec3TransformCoord(r, c.in, t.matrix);
        ExpectVecNear(c.out, r);
    }
    ExpectVecNear({0, 0, 0}, t.position);
}

TEST(MathTransform, PositionFollowsTheTranslationOnlyThroughItsWriters) {
    CTransform t;
    t.SetPosition({1, 2, 3});
    EXPECT_EQ(1.0f, t.matrix._41);
    EXPECT_EQ(3.0f, t.matrix._43);

    const D3DXMATRIX moved = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1});
    // The flag decides whether position is reloaded from row 3; with false the two disagree, 7 in
    // the matrix against 1 in position.
    t.SetMatrix(moved, false);
    ExpectVecNear({1, 2, 3}, t.position);  // the old position stays
    EXPECT_EQ(7.0f, t.matrix._41);
    t.SetMatrix(moved, true);
    ExpectVecNear({7, 8, 9}, t.position);
}

TEST(MathTransform, AssignTakesRowsAndPositionCopyTakesEverything) {
    CTransform src;
    src.matrix = Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1});
    src.position = {4, 5, 6};  // deliberately not the translation row
    src.forward = {1, 1, 1};

    CTransform assigned;
    // The source has 1 here, so a 2 that survives proves the element was not copied.
    assigned.matrix._44 = 2.0f;
    AssignTransform(assigned, src);
    EXPECT_EQ(1.0f, assigned.matrix._12);
    EXPECT_EQ(-1.0f, assigned.matrix._21);
    ExpectVecNear({4, 5, 6}, assigned.position);
    EXPECT_EQ(6.0f, assigned.matrix._43);  // row 3 follows the source's position
    EXPECT_EQ(2.0f, assigned.matrix._44);  // element 15 stays
    ExpectVecNear({0, 0, 0}, assigned.forward);

    CTransform copied;
    CopyTransform(copied, src);
    // Row 3 stays (5, 5, 5) beside a position of (4, 5, 6): a full copy does not bring the two
    // into line.
    ExpectMatrixNear(src.matrix, copied.matrix, 0.0f);
    ExpectVecNear({4, 5, 6}, copied.position);
    ExpectVecNear({1, 1, 1}, copied.forward);
}

TEST(MathTransform, RotateTransformZQuarterTurnOfTheIdentity) {
    CTransform t;
    t.matrix = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
    t.position = {3, 4, 5};
    RotateTransformZ(t, 1.5707964f);
    ExpectMatrixNear(Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1}), t.matrix);
    ExpectVecNear({3, 4, 5}, t.position);
}

TEST(MathMatrix, MultiplyIsRowVectorOrderAndMayWriteIntoAnInput) {
    // Translate by (1, 2, 3), then scale by 2: (1, 1, 1) -> (2, 3, 4) -> (4, 6, 8).
    D3DXMATRIX a = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    D3DXMATRIX b;
    MakeScalingMatrix(b, 2.0f);
    // The output is also the left input, so the product must not read elements it has already
    // overwritten. With the factors swapped the point would scale first and end at (3, 4, 5).
    MatrixMultiply(a, a, b);
    D3DXVECTOR3 p;
    Vec3TransformCoord(p, {1, 1, 1}, a);
    ExpectVecNear({4, 6, 8}, p);

    D3DXMATRIX c = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // In place, 2 and 5 trade places; writing one before saving the other would lose a value.
    MatrixTranspose(c, c);
    ExpectMatrixNear(Rows({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}), c, 0.0f);
}

TEST(MathMatrix, RotationsOfAScalingMatrix) {
    D3DXMATRIX m;
    MakeScalingMatrix(m, 2.0f);
    // This turns the opposite way from RotateTransformZ: row 0 goes to -y here, and to +y there
    // for the same angle.
    ApplyRotationZ(m, 1.5707964f);  // cos 0, sin 1
    ExpectMatrixNear(Rows({0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}), m);

    MakeScalingMatrix(m, 3.0f);
    // Row 0 lies along the turning axis and keeps its 3; the others get 3 x 0.8660254 and 3 x 0.5.
    ApplyRotationX(m, 0.5235988f);  // 30 degrees: cos 0.8660254, sin 0.5
    ExpectMatrixNear(Rows({3, 0, 0, 0, 0, 2.5980762f, -1.5f, 0, 0, 1.5f, 2.5980762f, 0, 0, 0, 0, 1}), m);
}

TEST(MathMatrix, AxesRowsColumnsAndPosition) {
    D3DXMATRIX m = Rows({3, 0, 4, 9, 0, 2, 0, 9, 0, 0, 5, 9, 1, 2, 3, 7});
    D3DXVECTOR3 col;
    // A column is read from rows 0 to 2 only, so the 7 in row 3 does not appear.
    GetMatrixColumn(col, m, 3);
    ExpectVecNear({9, 9, 9}, col);
    GetMatrixColumn(col, m, 2);
    ExpectVecNear({4, 0, 5}, col);

    // Setting the position also resets the fourth column to 0, 0, 0, 1, which clears the nines and
    // the 7.
    SetMatrixPos(m, {6, 7, 8});
    ExpectMatrixNear(Rows({3, 0, 4, 0, 0, 2, 0, 0, 0, 0, 5, 0, 6, 7, 8, 1}), m, 0.0f);
    ExpectVecNear({6, 7, 8}, *GetMatrixPos(m));

    // Each axis is divided by its own length: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    MatrixNormalizeAxes(m);
    ExpectVecNear({0.6f, 0, 0.8f}, *GetMatrixRow(m, 0));
    ExpectVecNear({0, 1, 0}, *GetMatrixRow(m, 1));
    MatrixScaleAxes(m, 2.0f);
    ExpectVecNear({1.2f, 0, 1.6f}, *GetMatrixRow(m, 0));
    ExpectVecNear({6, 7, 8}, *GetMatrixPos(m));  // row 3 stays
}

}  // namespace

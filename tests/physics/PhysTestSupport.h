/*
 * Builds 4x4 matrices from plain numbers, compares matrices and vectors within an absolute
 * tolerance, and logs activation changes in order. The comparisons use EXPECT_NEAR, so a mismatch
 * is reported and the test runs on.
 */
#pragma once
// Helpers of the physics tests: matrix builders and comparisons, a recording event sink.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "physics/IPhysObject.h"
#include "platform/d3dx8/D3DXMath.h"

namespace phystest {

// Fills row by row, so the fifth value lands in m[1][0]; the list must not exceed 16 values, as
// nothing checks its length.
inline D3DXMATRIX Rows(std::initializer_list<float> v) {
    D3DXMATRIX m;
    int i = 0;
    for (float f : v) static_cast<float*>(m)[i++] = f;
    return m;
}

inline D3DXMATRIX Identity() { return Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }

// The offset sits in the fourth row, the row-vector layout of D3DX.
inline D3DXMATRIX Translation(float x, float y, float z) {
    return Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

inline D3DXMATRIX Diagonal(float a, float b, float c) { return Rows({a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, 1}); }

inline void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual, float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(static_cast<const float*>(expected)[i], static_cast<const float*>(actual)[i], tol)
            << "element " << i / 4 << "," << i % 4;
}

// Only the 3x3 block.
inline void ExpectBlockNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual, float tol = 1e-5f) {
    // Skips the fourth row and column, so matrices that differ only in translation pass.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(expected.m[i][j], actual.m[i][j], tol) << "element " << i << "," << j;
}

// From 128 up, neighbouring floats lie over 1e-5 apart, so the default tolerance demands exact
// equality there.
inline void ExpectVecNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float tol = 1e-5f) {
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

// Records activation events.
class CRecordingSink : public IPhysEventSink {
public:
    // The body is not recorded, so use one sink per body to tell them apart.
    std::vector<int> events;  // +1 activate, -1 deactivate
    void OnContact(const SPhysContact*, int) override {}
    void OnWater(const D3DXVECTOR3&, IShape*, const MapWater*, float) override {}
    void OnActivate(IPhysObject*) override { events.push_back(1); }
    void OnDeActivate(IPhysObject*) override { events.push_back(-1); }
};

}  // namespace phystest

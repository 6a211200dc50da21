// The spline curve: Catmull-Rom tangents and the outer control points, lengths from chords,
// positions there and back, the nearest key points of a long curve, and its stream form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/MemoryStream.h"
#include "engine/math/VectorOps.h"
#include "track/SplineCurve.h"
#include "tools/lib/SampleLocation.h"

namespace {

D3DXVECTOR3 Tangent(CSplineCurve& c, int segment) {
    const SSplineData d = c.GetSplineData(segment);
    return D3DXVECTOR3(d.aCoef[3], d.aCoef[4], d.aCoef[5]);
}

CSplineCurve Line() {
    CSplineCurve c;
    for (int i = 0; i < 4; ++i) c.AddKeyPoint(10.0f * i, 0.0f, 0.0f);
    c.InitLength(CSplineCurve::kLengthSteps);
    return c;
}

TEST(SplineCurve, TangentsFollowTheNeighboursAndTheOuterControlPoints) {
    CSplineCurve c;
    c.AddKeyPoint(0, 0, 0);
    c.AddKeyPoint(10, 0, 0);
    c.AddKeyPoint(20, 10, 0);
    // Inside: half the step from the previous to the next key point (Catmull-Rom).
    EXPECT_EQ(Tangent(c, 1), D3DXVECTOR3(10, 5, 0));
    // At the first key point without an outer point the incoming difference is zero.
    EXPECT_EQ(Tangent(c, 0), D3DXVECTOR3(5, 0, 0));
    c.SetPrevPoint(D3DXVECTOR3(-10, -10, 0));
    c.InitSplineData();
    EXPECT_EQ(Tangent(c, 0), D3DXVECTOR3(10, 5, 0));
    // Full tension flattens every tangent.
    c.SetTension(3.0f);
    EXPECT_EQ(c.GetTension(), 1.0f);
    c.InitSplineData();
    EXPECT_EQ(Tangent(c, 1), D3DXVECTOR3(0, 0, 0));
    // The curve passes through its key points.
    c.SetTension(0.0f);
    c.SetBias(0.3f);
    c.SetContinuity(-1.0f);
    EXPECT_EQ(c.GetContinuity(), 0.0f);
    c.InitSplineData();
    for (int i = 0; i < 2; ++i) {
        const D3DXVECTOR3 end = c.GetPoint(i, 1.0f) - c.GetKeyPoint(i + 1);
        EXPECT_LT(Vec3Length(end), 1e-4f) << i;
    }
}

TEST(SplineCurve, LengthsAndFractionsOfAStraightLine) {
    CSplineCurve c = Line();
    EXPECT_NEAR(c.GetLength(), 30.0f, 1e-3f);
    EXPECT_NEAR(c.GetSplineData(1).fStart, 1.0f / 3.0f, 1e-5f);
    EXPECT_EQ(c.GetSplineData(3).fStart, 1.0f);
    EXPECT_EQ(c.GetSplineData(3).fLength, 0.0f);
    // Exactly at a segment's start the key point itself; also where the search turns left.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c.GetPointAt(c.GetSplineData(k).fStart), c.GetKeyPoint(k)) << k;
    EXPECT_EQ(c.GetDirection(1.01f, 10), D3DXVECTOR3(0, 0, 0));
    EXPECT_GT(c.GetDirection(1.0f, 10).x, 0.0f) << "at the end it looks back along the last segment";
    // A point beyond the last key point lies at the end.
    EXPECT_EQ(c.GetPosition(D3DXVECTOR3(45, 3, 0), 100.0f), 1.0f);
    EXPECT_EQ(c.GetPosition(D3DXVECTOR3(-5, 3, 0), 100.0f), 0.0f);
}

TEST(SplineCurve, PositionsThereAndBack) {
    CSplineCurve c;
    for (int i = 0; i < 9; ++i) {
        const float a = 0.6f * i;
        c.AddKeyPoint(100.0f * std::cos(a), 60.0f * std::sin(a), 3.0f * i);
    }
    c.InitLength(CSplineCurve::kLengthSteps);
    for (float u : {0.01f, 0.1f, 0.33f, 0.5f, 0.77f, 0.99f}) {
        const D3DXVECTOR3 p = c.GetPointAt(u);
        EXPECT_NEAR(c.GetPosition(p, 100.0f), u, 0.002f) << u;
        EXPECT_LT(Vec3Length(c.GetNearPoint(p + D3DXVECTOR3(0, 0, 1), 50.0f) - p), 3.0f) << u;
    }
}

TEST(SplineCurve, NearestKeyPointsOfACurveLongerThanAThousandPoints) {
    CSplineCurve c;
    for (int i = 0; i < 1500; ++i) c.AddKeyPoint(D3DXVECTOR3(static_cast<float>(i), 0, 0), false);
    const D3DXVECTOR3 p(1400.2f, 1, 0);
    EXPECT_EQ(c.GetNearKeyPoint(p, 1), 1400);
    EXPECT_EQ(c.GetNearKeyPoint(p, 2), 1401);
    EXPECT_EQ(c.GetNearKeyPoint(p, 3), 1399);
    EXPECT_EQ(c.GetNearKeyPoint(p, 7), 1400);
    CSplineCurve two;
    two.AddKeyPoint(0, 0, 0);
    two.AddKeyPoint(1, 0, 0);
    EXPECT_EQ(two.GetNearKeyPoint(p, 3), -1);
    CSplineCurve one;
    one.AddKeyPoint(0, 0, 0);
    int a = 5, b = 6;
    one.GetNearSegment(p, a, b);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(one.GetDistanceToPolyline(p), -1.0f);
}

TEST(SplineCurve, InverseAndAddCurve) {
    CSplineCurve c;
    c.AddKeyPoint(D3DXVECTOR3(0, 0, 0), 8.0f);
    c.AddKeyPoint(D3DXVECTOR3(10, 0, 0), 9.0f);
    c.Inverse();
    EXPECT_EQ(c.GetKeyPoint(0), D3DXVECTOR3(10, 0, 0));
    EXPECT_EQ(c.GetKeyPointWidth(0), 5.0f);
    CSplineCurve more;
    more.AddKeyPoint(0, 0, 0);
    more.AddKeyPoint(-10, 0, 0);
    c.AddCurve(more);  // starts at this curve's end: that point is not repeated
    EXPECT_EQ(c.GetKeyPointCount(), 3);
    c.AddCurve(c);  // starts where this one starts: nothing
    EXPECT_EQ(c.GetKeyPointCount(), 3);
}

TEST(SplineCurve, StreamForms) {
    CSplineCurve c;
    c.SetFlag(3);
    c.SetBias(0.25f);
    c.SetNextPoint(D3DXVECTOR3(1, 2, 3));
    c.AddKeyPoint(D3DXVECTOR3(0, 0, 0), 7.0f);
    c.AddKeyPoint(D3DXVECTOR3(5, 5, 0), 6.0f);
    CMemoryStream s;
    c.SaveToStream(s);
    ASSERT_EQ(s.GetPosition(), 47 + 2 * 16);
    s.RewindForRead();
    CSplineCurve back;
    ASSERT_TRUE(back.LoadFromStream(s));
    CMemoryStream again;
    back.SaveToStream(again);
    ASSERT_EQ(again.GetPosition(), s.GetEnd());
    EXPECT_EQ(std::memcmp(again.GetData(), s.GetData(), static_cast<size_t>(s.GetEnd())), 0);

    // Version 1: positions only, widths of 5.
    std::string v1(reinterpret_cast<const char*>(s.GetData()), 47);
    const std::int32_t one = 1, count = 2;
    std::memcpy(&v1[0], &one, 4);
    std::memcpy(&v1[43], &count, 4);
    const float pts[6] = {0, 0, 0, 4, 4, 4};
    v1.append(reinterpret_cast<const char*>(pts), sizeof(pts));
    CMemoryStream in;
    in.AttachRead(v1.data(), static_cast<std::int32_t>(v1.size()));
    CSplineCurve old;
    EXPECT_TRUE(old.LoadFromStream(in));
    EXPECT_EQ(old.GetKeyPointWidth(1), 5.0f);
    EXPECT_EQ(old.GetKeyPoint(1), D3DXVECTOR3(4, 4, 4));
    // Cut short: refused.
    CMemoryStream cut;
    cut.AttachRead(v1.data(), static_cast<std::int32_t>(v1.size() - 1));
    bool readOk = true;
    CSplineCurve partial;
    EXPECT_FALSE(partial.LoadFromStream(cut, &readOk));
    EXPECT_FALSE(readOk);
    // A value that is not a finite number (the bias, the next point, a key point's y, a width):
    // refused too.
    const std::string whole(reinterpret_cast<const char*>(s.GetData()), static_cast<std::size_t>(s.GetEnd()));
    for (const auto& [offset, value] : {std::pair{5, INFINITY}, std::pair{19, NAN}, std::pair{47 + 16 + 4, NAN},
                                        std::pair{47 + 12, -INFINITY}}) {
        SCOPED_TRACE(offset);
        std::string bad = whole;
        std::memcpy(&bad[static_cast<std::size_t>(offset)], &value, 4);
        CMemoryStream damaged;
        damaged.AttachRead(bad.data(), static_cast<std::int32_t>(bad.size()));
        CSplineCurve curve;
        readOk = true;
        EXPECT_FALSE(curve.LoadFromStream(damaged, &readOk));
        EXPECT_FALSE(readOk);
    }
}

}  // namespace

namespace {

// The projection's cached, pruned search gives the plain 100-chord scan's answer, to the bit,
// over points around the builder's road (its hairpin included) and far from it; and it follows
// a curve changed after its first use.
TEST(SplineCurve, TheCachedProjectionAnswersAsTheScanOnTheSampleRoad) {
    CSplineCurve curve;
    constexpr int kNodes = 64;
    for (int i = 0; i <= kNodes; ++i) {
        float x = 0.0f, y = 0.0f;
        sampleloc::RoadPoint(2.0f * 3.14159265f * static_cast<float>(i % kNodes) / kNodes, x, y);
        curve.AddKeyPoint(D3DXVECTOR3(x, y, sampleloc::GroundHeight(x, y) + 2.0f), false);
    }
    curve.InitSplineData();
    curve.InitLength(CSplineCurve::kLengthSteps);
    int points = 0, mismatches = 0;
    for (float x = -200.0f; x < 2800.0f; x += 23.7f)
        for (float y = -200.0f; y < 2800.0f; y += 23.7f) {
            const float d = sampleloc::RoadDistance(x, y);
            if (d > 400.0f && (static_cast<int>(x + y) % 7) != 0) continue;  // mostly near the road
            const D3DXVECTOR3 p(x, y, sampleloc::GroundHeight(x, y) + 10.0f);
            const float want = curve.GetPositionByScan(p, 100.0f), got = curve.GetPosition(p, 100.0f);
            ++points;
            if (want != got) {
                ++mismatches;
                ADD_FAILURE() << "at " << x << ", " << y << ": " << got << " against " << want;
            }
            if (mismatches > 5) return;
        }
    EXPECT_GT(points, 2000);
    // Other step counts take the scan itself.
    const D3DXVECTOR3 p(1200.0f, 300.0f, 40.0f);
    EXPECT_EQ(curve.GetPosition(p, 30.0f), curve.GetPositionByScan(p, 30.0f));
    // Moving a key point rebuilds its segment's cache.
    D3DXVECTOR3 k = curve.GetKeyPoint(10);
    const D3DXVECTOR3 q = k + D3DXVECTOR3(0, 0, 5);
    (void)curve.GetPosition(q, 100.0f);
    curve.DeleteKeyPoint(10);
    curve.InitSplineData();
    curve.InitLength(CSplineCurve::kLengthSteps);
    EXPECT_EQ(curve.GetPosition(q, 100.0f), curve.GetPositionByScan(q, 100.0f));
}

}  // namespace

namespace {

CSplineCurve SampleRoadCurve() {
    CSplineCurve curve;
    constexpr int kNodes = 64;
    for (int i = 0; i <= kNodes; ++i) {
        float x = 0.0f, y = 0.0f;
        sampleloc::RoadPoint(2.0f * 3.14159265f * static_cast<float>(i % kNodes) / kNodes, x, y);
        curve.AddKeyPoint(D3DXVECTOR3(x, y, sampleloc::GroundHeight(x, y) + 2.0f), false);
    }
    curve.InitSplineData();
    curve.InitLength(CSplineCurve::kLengthSteps);
    return curve;
}

// Counts the points where the pruned nearest-segment search and the plain scan disagree.
int NearSegmentMismatches(const CSplineCurve& curve, const std::vector<D3DXVECTOR3>& points) {
    int mismatches = 0;
    for (const D3DXVECTOR3& p : points) {
        int a = -7, b = -7, wa = -7, wb = -7;
        curve.GetNearSegment(p, a, b);
        curve.GetNearSegmentByScan(p, wa, wb);
        if (a != wa || b != wb) {
            if (++mismatches <= 5)
                ADD_FAILURE() << "at " << p.x << ", " << p.y << ", " << p.z << ": " << a << " against " << wa;
        }
    }
    return mismatches;
}

// The pruned nearest-segment search gives the scan's segment over points round the builder's
// road at a glider's heights and far above and away, on its key points (two segments tie there:
// the lower index), and after every kind of edit of the key points; a point or key point that
// is not finite takes the scan itself.
TEST(SplineCurve, TheNearestSegmentSearchAnswersAsTheScan) {
    CSplineCurve curve = SampleRoadCurve();
    std::vector<D3DXVECTOR3> points;
    for (float x = -300.0f; x < 2900.0f; x += 31.3f)
        for (float y = -300.0f; y < 2900.0f; y += 31.3f)
            for (float h : {0.0f, 16.0f, 60.0f, 400.0f}) points.emplace_back(x, y, sampleloc::GroundHeight(x, y) + h);
    for (int i = 0; i < curve.GetKeyPointCount(); ++i) {
        points.push_back(curve.GetKeyPoint(i));
        points.push_back((curve.GetKeyPoint(i) + curve.GetKeyPoint(i + 1)) * 0.5f);
    }
    for (float far : {-1e6f, 1e6f, 1e14f}) points.emplace_back(far, 0.5f * far, 0.0f);
    EXPECT_EQ(NearSegmentMismatches(curve, points), 0);

    const std::vector<D3DXVECTOR3> some(points.begin(), points.begin() + 3000);
    curve.DeleteKeyPoint(20);
    EXPECT_EQ(NearSegmentMismatches(curve, some), 0);
    curve.AddKeyPoint(D3DXVECTOR3(1300, 1300, 50), false);
    EXPECT_EQ(NearSegmentMismatches(curve, some), 0);
    curve.Inverse();
    EXPECT_EQ(NearSegmentMismatches(curve, some), 0);
    CSplineCurve tail;
    tail.AddKeyPoint(curve.GetKeyPoint(curve.GetKeyPointCount() - 1), false);
    for (int i = 1; i < 30; ++i) tail.AddKeyPoint(D3DXVECTOR3(100.0f * i, 2000.0f, 30.0f), false);
    curve.AddCurve(tail);
    EXPECT_EQ(NearSegmentMismatches(curve, some), 0);
    curve.DeleteAllKeyPoints();
    for (int i = 0; i < 40; ++i) curve.AddKeyPoint(D3DXVECTOR3(50.0f * i, 700.0f, 0.0f), false);
    EXPECT_EQ(NearSegmentMismatches(curve, some), 0);

    // Out along a line and back on it: a point above segment 5 is as near segment 34 (exactly,
    // in floats); the scan keeps the first.
    CSplineCurve loop;
    for (int i = 0; i <= 20; ++i) loop.AddKeyPoint(D3DXVECTOR3(10.0f * i, 0.0f, 0.0f), false);
    for (int i = 19; i >= 0; --i) loop.AddKeyPoint(D3DXVECTOR3(10.0f * i, 0.0f, 0.0f), false);
    int a = -1, b = -1;
    loop.GetNearSegment(D3DXVECTOR3(55, 0, 5), a, b);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(NearSegmentMismatches(loop, {D3DXVECTOR3(55, 0, 5), D3DXVECTOR3(135, 0, -5), D3DXVECTOR3(200, 0, 0)}), 0);

    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(NearSegmentMismatches(SampleRoadCurve(), {D3DXVECTOR3(nan, 0, 0), D3DXVECTOR3(inf, -inf, 0)}), 0);
    CSplineCurve broken = SampleRoadCurve();
    broken.AddKeyPoint(D3DXVECTOR3(inf, 0, 0), false);
    EXPECT_EQ(NearSegmentMismatches(broken, some), 0);
}

// The projection a racing glider asks for, along the whole road at hover height and off to
// either side, is the scan's.
TEST(SplineCurve, TheProjectionAtGliderHeightAnswersAsTheScan) {
    const CSplineCurve curve = SampleRoadCurve();
    int mismatches = 0;
    for (int i = 0; i < 4000 && mismatches <= 5; ++i) {
        const float u = (static_cast<float>(i) + 0.29f) / 4000.0f;
        const D3DXVECTOR3 p = curve.GetPointAt(u), q = curve.GetPointAt(std::min(u + 0.0005f, 1.0f));
        D3DXVECTOR3 side(q.y - p.y, p.x - q.x, 0.0f);
        if (Vec3LengthSq(side) > 0.0f) side /= Vec3Length(side);
        const D3DXVECTOR3 at = p + side * static_cast<float>(i % 61 - 30) + D3DXVECTOR3(0, 0, 8.0f + (i % 5) * 4.0f);
        const float want = curve.GetPositionByScan(at, 100.0f), got = curve.GetPosition(at, 100.0f);
        if (want != got && ++mismatches <= 5) ADD_FAILURE() << "at u " << u << ": " << got << " against " << want;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

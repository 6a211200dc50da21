/*
 * Holds a road curve as key points and derives one cubic polynomial per segment from them.
 * InitSplineData makes the coefficients, then InitLength measures the segments and gives each its
 * start as a fraction of the whole length. GetPointAt, GetDirection and GetPosition work in that
 * fraction, from 0 to 1, and so need both steps done in that order. Searches for a near place
 * first pick the nearest straight line between two key points and then look along the curve of
 * that segment only. Boxes, spheres and cached curve points speed this up but are meant to give
 * the same answer as the plain scans, which stay as the reference and the fallback.
 */
#include "track/SplineCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "engine/math/VectorOps.h"

namespace {

constexpr std::int32_t kCurveVersion = 2;
const D3DXVECTOR3 kZero(0.0f, 0.0f, 0.0f);
// Coordinates up to this size square safely in floats; beyond it the near-segment search scans.
constexpr float kMaxBoxedCoordinate = 1e15f;

// Values inside the range come back unchanged; a NaN fails both tests and passes through.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Coefficient k belongs to the k-th power of t and takes three floats in a row: k = 2 reads
// elements 6, 7 and 8.
D3DXVECTOR3 Coef(const SSplineData& d, int k) { return D3DXVECTOR3(d.aCoef[3 * k], d.aCoef[3 * k + 1], d.aCoef[3 * k + 2]); }

void SetCoef(SSplineData& d, int k, const D3DXVECTOR3& v) {
    d.aCoef[3 * k] = v.x;
    d.aCoef[3 * k + 1] = v.y;
    d.aCoef[3 * k + 2] = v.z;
}

}  // namespace

// Squared distance from p to the segment a-b. The two dot products tell whether p lies before a or
// past b, where that end is nearest; otherwise the foot of the perpendicular counts. For a =
// (0,0,0), b = (10,0,0) and p = (4,3,0) the foot is (4,0,0) and the result 9.
float SegmentDistanceSq(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& p) {
    const D3DXVECTOR3 d = b - a;
    if (Vec3Dot(d, p - a) <= 0.0f) return Vec3LengthSq(p - a);
    if (Vec3Dot(d, p - b) >= 0.0f) return Vec3LengthSq(p - b);
    const float dd = Vec3LengthSq(d);
    // On a shorter segment the division would be inexact, and either end is close enough to stand
    // for the whole.
    if (dd > 1e-6f) return Vec3LengthSq(a + d * (Vec3Dot(d, p - a) / dd) - p);
    return Vec3LengthSq(p - a);
}

CSplineCurve::CSplineCurve()
    : m_bFlag(0),
      m_fBias(0.0f),
      m_fTension(0.0f),
      m_fContinuity(0.0f),
      m_aKeyPoints(16, 8),
      m_vNextPoint(0.0f, 0.0f, 0.0f),
      m_vPrevPoint(0.0f, 0.0f, 0.0f),
      m_bNextPoint(0),
      m_bPrevPoint(0),
      m_aSplineData(16, 8),
      m_fLength(0.0f) {
    // GetSplineData can be asked for a bad index before any good one; it then returns these zeros.
    std::memset(&m_LastSplineData, 0, sizeof(m_LastSplineData));
}

CSplineCurve::~CSplineCurve() {}

// ===================================================================== key points

void CSplineCurve::AddKeyPoint(const D3DXVECTOR3& pos, bool update) {
    XTRY
    m_aKeyPoints.Add(SKeyPoint{pos, kDefaultWidth});
    KeyPointsChanged();
    // With update off the coefficients still describe the old points, so a caller adding many
    // points must call InitSplineData after the last one. Each rebuild walks all key points.
    if (update) InitSplineData();
    XCATCH("CSplineCurve::AddKeyPoint()")
}

// Always rebuilds the coefficients. The segment starts and lengths are zero again afterwards,
// until InitLength runs.
void CSplineCurve::AddKeyPoint(const D3DXVECTOR3& pos, float width) {
    XTRY
    m_aKeyPoints.Add(SKeyPoint{pos, width});
    KeyPointsChanged();
    InitSplineData();
    XCATCH("CSplineCurve::AddKeyPoint()")
}

void CSplineCurve::AddKeyPoint(float x, float y, float z) { AddKeyPoint(D3DXVECTOR3(x, y, z), true); }

void CSplineCurve::DeleteKeyPoint(int index) {
    XTRY
    if (index < 0 || index >= m_aKeyPoints.GetCount()) return;
    m_aKeyPoints.RemoveAt(index);
    // Called after every change to the key points in these methods, before anything is derived
    // from them again.
    KeyPointsChanged();
    InitSplineData();
    XCATCH("CSplineCurve::DeleteKeyPoint()")
}

void CSplineCurve::DeleteAllKeyPoints() {
    m_aKeyPoints.Init(16, 8);
    KeyPointsChanged();
    m_aSplineData.Init(16, 8);
}

// An index out of range gives the zero vector. InitSplineData counts on this when it asks for the
// point after the last one.
D3DXVECTOR3 CSplineCurve::GetKeyPoint(int index) const {
    const SKeyPoint* k = m_aKeyPoints.ElementAt(index);
    return k ? k->vPos : kZero;
}

float CSplineCurve::GetKeyPointWidth(int index) const {
    const SKeyPoint* k = m_aKeyPoints.ElementAt(index);
    return k ? k->fWidth : 0.0f;
}

// For an index out of range the last entry handed out is returned again, so the result depends on
// earlier calls.
SSplineData CSplineCurve::GetSplineData(int index) {
    if (const SSplineData* d = m_aSplineData.ElementAt(index)) m_LastSplineData = *d;
    return m_LastSplineData;
}

void CSplineCurve::SetBias(float v) { m_fBias = Clamp01(v); }
void CSplineCurve::SetTension(float v) { m_fTension = Clamp01(v); }
void CSplineCurve::SetContinuity(float v) { m_fContinuity = Clamp01(v); }

// Gives the curve a neighbour past its last key point, used only for the tangent there. It is just
// stored: InitSplineData must run before the shape changes.
void CSplineCurve::SetNextPoint(const D3DXVECTOR3& p) {
    m_vNextPoint = p;
    m_bNextPoint = 1;
}

// The counterpart before the first key point, with the same need for a rebuild.
void CSplineCurve::SetPrevPoint(const D3DXVECTOR3& p) {
    m_vPrevPoint = p;
    m_bPrevPoint = 1;
}

void CSplineCurve::ClearNextPoint() {
    m_vNextPoint = kZero;
    m_bNextPoint = 0;
}

void CSplineCurve::ClearPrevPoint() {
    m_vPrevPoint = kZero;
    m_bPrevPoint = 0;
}

// Compares exactly and returns the lowest matching index. Index 0 is a hit, so the result must be
// tested against -1 and not as a truth value.
int CSplineCurve::IsKeyPoint(const D3DXVECTOR3& point) const {
    for (int i = 0; i < m_aKeyPoints.GetCount(); ++i)
        if (m_aKeyPoints[i].vPos == point) return i;
    return -1;
}

// ===================================================================== tangents

D3DXVECTOR3 CSplineCurve::GetDerived(int index, bool outgoing) const {
    // Tangent at a key point, made from the step a that leads in and the step d that leads out.
    // With bias, tension and continuity at 0 it is their mean: points at x 0, 10 and 30 give a =
    // 10, d = 20 and a tangent of 15 at the middle one.
    XTRY
    const int n = m_aKeyPoints.GetCount();
    if (index < 0 || index >= n) return kZero;
    const float b = m_fBias, tension = m_fTension, c = m_fContinuity;
    const D3DXVECTOR3 p = GetKeyPoint(index);
    D3DXVECTOR3 a = kZero, d = kZero;
    if (index == 0) {
        // Without an outer point a stays zero, so the tangent at the first key point is half of d
        // when the three shape values are 0.
        if (m_bPrevPoint) a = p - m_vPrevPoint * (1.0f + b);
    } else {
        a = p - GetKeyPoint(index - 1) * (1.0f + b);
    }
    if (index == n - 1) {
        // The last key point is treated the same way with the outer point that follows the curve.
        if (m_bNextPoint) d = m_vNextPoint - p * (1.0f - b);
    } else {
        d = GetKeyPoint(index + 1) - p * (1.0f - b);
    }
    const D3DXVECTOR3 m = (d - a) * 0.5f;
    // Continuity moves the outgoing and incoming tangents apart, so any value but 0 can put a
    // corner at the key point. Tension shortens both; at 1 they are zero.
    return (a + m * (outgoing ? 1.0f + c : 1.0f - c)) * (1.0f - tension);
    XCATCH("CSplineCurve::GetDerived()")
}

// Tangent from the plain steps, without bias, tension or continuity. For a = 10 and d = 20, mode 1
// gives 25, mode 2 gives 20 and every other mode 15.
D3DXVECTOR3 CSplineCurve::GetDerivedEx(int index, int mode) const {
    XTRY
    const int n = m_aKeyPoints.GetCount();
    if (index < 0 || index >= n) return kZero;
    const D3DXVECTOR3 p = GetKeyPoint(index);
    D3DXVECTOR3 a = kZero, d = kZero;
    if (index == 0) {
        if (m_bPrevPoint) a = p - m_vPrevPoint;
    } else {
        a = p - GetKeyPoint(index - 1);
    }
    if (index == n - 1) {
        if (m_bNextPoint) d = m_vNextPoint - p;
    } else {
        d = GetKeyPoint(index + 1) - p;
    }
    if (mode == 1) return d * 1.5f - (d - a) * 0.5f;
    if (mode == 2) return a * 1.5f + (d - a) * 0.5f;
    return a + (d - a) * 0.5f;
    XCATCH("CSplineCurve::GetDerivedEx()")
}

// ===================================================================== spline data

void CSplineCurve::InitSplineData() {
    // Rebuilds the coefficients of all segments and drops their starts and lengths. Anything that
    // works in fractions of the curve needs InitLength afterwards.
    XTRY
    const int n = m_aKeyPoints.GetCount();
    m_aSplineData.Init(n > 16 ? n : 16, 8);
    for (int i = 0; i < n; ++i) {
        // There is one entry per key point, so the last has no segment: its end point and end
        // tangent are zero vectors. The loops over segments stop before it, and it serves as the
        // end mark for SegmentStart.
        const D3DXVECTOR3 p0 = GetKeyPoint(i), p1 = GetKeyPoint(i + 1);
        // The segment leaves its first point with the outgoing tangent and reaches the next with
        // the incoming one. Neighbouring segments therefore join smoothly while continuity is 0.
        const D3DXVECTOR3 t0 = GetDerived(i, true), t1 = GetDerived(i + 1, false);
        SSplineData d{};
        SetCoef(d, 0, p0);
        SetCoef(d, 1, t0);
        // Hermite form: t = 0 gives p0 with slope t0, and at t = 1 the four coefficients add up to
        // p1 with slope t1.
        SetCoef(d, 2, (p1 - p0) * 3.0f - t0 * 2.0f - t1);
        SetCoef(d, 3, (p0 - p1) * 2.0f + t0 + t1);
        d.fStart = 0.0f;
        d.fLength = 0.0f;
        m_aSplineData.Add(d);
    }
    XCATCH("CSplineCurve::InitSplineData()")
}

// Measures each segment as a chain of `steps` chords, which comes out slightly short on a bend.
// Needs current coefficients; more steps cost time but come closer to the true length.
void CSplineCurve::InitLength(int steps) {
    XTRY
    m_fLength = 0.0f;
    const int n = std::min(m_aKeyPoints.GetCount(), m_aSplineData.GetCount());
    if (steps < 1) steps = 1;
    // The last key point starts no segment, so n points give n - 1 lengths.
    for (int i = 0; i + 1 < n; ++i) {
        float len = 0.0f;
        D3DXVECTOR3 prev = GetPoint(i, 0.0f);
        for (int j = 0; j < steps; ++j) {
            const D3DXVECTOR3 next = GetPoint(i, static_cast<float>(j + 1) / static_cast<float>(steps));
            len += Vec3Length(next - prev);
            prev = next;
        }
        m_aSplineData[i].fLength = len;
        m_fLength += len;
    }
    // Second pass, as the fractions need the total. Segments of length 10, 30 and 60 start at 0,
    // 0.1 and 0.4, and the last key point stands at 1.
    float sum = 0.0f;
    for (int k = 0; k < n; ++k) {
        SSplineData& d = m_aSplineData[k];
        // The first test comes before the last-point test, so a single key point starts at 0.
        if (k < 1)
            d.fStart = 0.0f;
        else if (k >= n - 1)
            d.fStart = 1.0f;
        else
            d.fStart = m_fLength > 0.0f ? sum / m_fLength : 0.0f;  // a curve of zero length has no fractions
        sum += d.fLength;
    }
    // The end mark has no length of its own.
    if (n >= 1) m_aSplineData[n - 1].fLength = 0.0f;
    XCATCH("CSplineCurve::InitLength()")
}

// Past the end the start is 1, so the range of a segment can be read as start(i) to start(i + 1)
// without a check.
float CSplineCurve::SegmentStart(int index) const {
    const SSplineData* d = m_aSplineData.ElementAt(index);
    return d ? d->fStart : 1.0f;
}

// ===================================================================== evaluation

D3DXVECTOR3 CSplineCurve::GetPoint(int segment, float t) const {
    // Evaluates the cubic by Horner's rule. Since t is clamped, a caller stepping past a segment
    // stays on its end point and does not run out along the polynomial; a segment without data
    // gives the zero vector.
    const SSplineData* d = m_aSplineData.ElementAt(segment);
    if (!d) return kZero;
    t = Clamp01(t);
    return ((Coef(*d, 3) * t + Coef(*d, 2)) * t + Coef(*d, 1)) * t + Coef(*d, 0);
}

D3DXVECTOR3 CSplineCurve::GetPointAt(float u) const {
    XTRY
    const int n = std::min(m_aKeyPoints.GetCount(), m_aSplineData.GetCount());
    // Both ends come straight from the key points, so they are exact and need no coefficients.
    if (u <= 0.0f) return GetKeyPoint(0);
    if (u >= 1.0f) return GetKeyPoint(m_aKeyPoints.GetCount() - 1);
    if (n < 2) return GetKeyPoint(0);
    // Turns the fraction of the whole curve into the segment's own t. A segment from 0.1 to 0.4
    // with u = 0.25 gives t = 0.5; one without extent gives its first point and avoids a division
    // by zero.
    auto eval = [&](int mid) {
        const float s0 = SegmentStart(mid), s1 = SegmentStart(mid + 1);
        const float span = s1 - s0;
        return GetPoint(mid, span > 0.0f ? (u - s0) / span : 0.0f);
    };
    // Binary search over the segment starts, which must not decrease. With starts 0, 0.1, 0.4 and
    // 1 and u = 0.25, the first mid is 1 and already holds u.
    int lo = 0, hi = n - 1, mid = 0;
    while (lo < hi) {
        mid = (lo + hi) / 2;
        const float s0 = SegmentStart(mid), s1 = SegmentStart(mid + 1);
        if (u == s0) return GetKeyPoint(mid);
        // Exactly at the next segment's start the search would go left and clamp onto the
        // wrong key point: that key point is the answer.
        if (u == s1) return GetKeyPoint(mid + 1);
        if (s0 < u && u < s1) return eval(mid);
        if (u > s1)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Reached when no segment held u, as happens while all starts are still zero; the last one
    // tried answers.
    return eval(mid);
    XCATCH("CSplineCurve::GetPointAt()")
}

// The direction is the chord over 1/steps of the segment, not a unit vector, so its length follows
// the segment's size. Fractions outside 0 to 1 and curves with fewer than two points give zero.
D3DXVECTOR3 CSplineCurve::GetDirection(float u, int steps) const {
    XTRY
    const int n = std::min(m_aKeyPoints.GetCount(), m_aSplineData.GetCount());
    if (u > 1.0f || u < 0.0f || n < 2) return kZero;
    if (steps < 1) steps = 1;
    const float step = 1.0f / static_cast<float>(steps);
    // The ranges below leave out their upper end, so none of them holds 1. The chord is taken
    // backwards from the end of the last segment.
    if (u == 1.0f) return GetPoint(n - 2, 1.0f) - GetPoint(n - 2, 1.0f - step);
    for (int i = 0; i + 1 < n; ++i) {
        const float s0 = SegmentStart(i), s1 = SegmentStart(i + 1);
        // A segment without extent can never pass this test, so the division below has a divisor
        // above zero.
        if (s0 <= u && u < s1) {
            const float t = (u - s0) / (s1 - s0);
            // GetPoint clamps t + step, so near the end of a segment the chord gets shorter but
            // keeps its sense.
            return GetPoint(i, t + step) - GetPoint(i, t);
        }
    }
    return kZero;
    XCATCH("CSplineCurve::GetDirection()")
}

// Tries every segment. With fewer than two key points neither index is written, which is why
// callers set both to -1 first.
void CSplineCurve::GetNearSegmentByScan(const D3DXVECTOR3& point, int& first, int& second) const {
    XTRY
    const int n = m_aKeyPoints.GetCount();
    float best = -1.0f;
    for (int i = 0; i + 1 < n; ++i) {
        const float d = SegmentDistanceSq(m_aKeyPoints[i].vPos, m_aKeyPoints[i + 1].vPos, point);
        // Only a smaller distance replaces the best, so the lowest index wins a tie.
        // GetNearSegment has to keep this rule.
        if (best < 0.0f || d < best) {
            best = d;
            first = i;
            second = i + 1;
        }
    }
    XCATCH("CSplineCurve::GetNearSegmentByScan()")
}

// Builds the search data on first use: a box round each group of segments and a sphere round each
// segment. It is a const method that writes cached members, so the references it returns hold only
// until the key points change.
const std::vector<CSplineCurve::SSegmentBox>& CSplineCurve::SegmentBoxes() const {
    if (m_bSegmentBoxesValid) return m_SegmentBoxes;
    // Set before the work, so a curve that gets no boxes is remembered as such and not examined at
    // every call.
    m_bSegmentBoxesValid = true;
    m_SegmentBoxes.clear();
    m_SegmentSpheres.clear();
    m_fKeyScale = 0.0f;
    const int n = m_aKeyPoints.GetCount();
    for (int i = 0; i < n; ++i) {
        const D3DXVECTOR3& p = m_aKeyPoints[i].vPos;
        const float m = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        // Not finite or beyond squaring in floats: the plain scan answers.
        if (!(m <= kMaxBoxedCoordinate)) return m_SegmentBoxes;
        m_fKeyScale = std::max(m_fKeyScale, m);
    }
    for (int g = 0; g * kGroupSegments < n - 1; ++g) {
        // Neighbouring groups share a key point: the last of one is the first of the next, so no
        // segment falls between two boxes. The final group may be shorter.
        const int firstKey = g * kGroupSegments, lastKey = std::min(firstKey + kGroupSegments, n - 1);
        SSegmentBox box{m_aKeyPoints[firstKey].vPos, m_aKeyPoints[firstKey].vPos};
        for (int k = firstKey + 1; k <= lastKey; ++k) {
            const D3DXVECTOR3& q = m_aKeyPoints[k].vPos;
            box.lo = D3DXVECTOR3(std::min(box.lo.x, q.x), std::min(box.lo.y, q.y), std::min(box.lo.z, q.z));
            box.hi = D3DXVECTOR3(std::max(box.hi.x, q.x), std::max(box.hi.y, q.y), std::max(box.hi.z, q.z));
        }
        m_SegmentBoxes.push_back(box);
    }
    m_SegmentSpheres.clear();
    for (int i = 0; i + 1 < n; ++i) {
        const D3DXVECTOR3& a = m_aKeyPoints[i].vPos;
        const D3DXVECTOR3& b = m_aKeyPoints[i + 1].vPos;
        // Half the segment, a little more so rounding never cuts a winner.
        m_SegmentSpheres.push_back(SSegmentSphere{(a + b) * 0.5f, Vec3Length(b - a) * 0.5f * 1.0001f + 1e-3f});
    }
    return m_SegmentBoxes;
}

// Gives the result of GetNearSegmentByScan with fewer distance tests. It finds a good segment
// first, then uses its distance to pass over whole groups by their boxes and single segments by
// their spheres. Like the scan, it leaves both indexes alone when there is no segment.
void CSplineCurve::GetNearSegment(const D3DXVECTOR3& point, int& first, int& second) const {
    XTRY
    const int n = m_aKeyPoints.GetCount();
    const float pm = std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
    const std::vector<SSegmentBox>& boxes = SegmentBoxes();
    // Fewer than three groups, which includes a curve left without boxes, go to the scan. So does
    // a point too large to square in floats, or a sphere list that does not match the key points.
    if (boxes.size() < 3 || m_SegmentSpheres.size() + 1 != static_cast<size_t>(n) || !(pm <= kMaxBoxedCoordinate)) {
        GetNearSegmentByScan(point, first, second);
        return;
    }
    const int groups = static_cast<int>(boxes.size());
    auto boxDistanceSq = [&](const SSegmentBox& b) {
        // On each axis the distance is 0 inside the box: for a box from 0 to 10, a point at 13 is
        // 3 away and one at 7 is 0 away.
        const float dx = std::max({b.lo.x - point.x, 0.0f, point.x - b.hi.x});
        const float dy = std::max({b.lo.y - point.y, 0.0f, point.y - b.hi.y});
        const float dz = std::max({b.lo.z - point.z, 0.0f, point.z - b.hi.z});
        return dx * dx + dy * dy + dz * dz;
    };
    auto segmentDistanceSq = [&](int i) {
        return SegmentDistanceSq(m_aKeyPoints[i].vPos, m_aKeyPoints[i + 1].vPos, point);
    };
    // A bound from one segment of the group nearest by its box, the one whose middle is
    // nearest: the true nearest segment is no farther.
    constexpr int kKeptBoxes = 32;
    float boxSq[kKeptBoxes];
    int seedGroup = 0;
    float seedBox = 0.0f;
    for (int g = 0; g < groups; ++g) {
        const float d = boxDistanceSq(boxes[static_cast<size_t>(g)]);
        // Distances of the first groups are kept for the second pass; a longer curve works out the
        // rest again, so the array can have a fixed size.
        if (g < kKeptBoxes) boxSq[g] = d;
        if (g == 0 || d < seedBox) seedBox = d, seedGroup = g;
    }
    int seed = seedGroup * kGroupSegments;
    float seedSq = Vec3LengthSq(point - m_SegmentSpheres[static_cast<size_t>(seed)].centre);
    // Middles are compared because that needs no projection. The seed may not be the nearest
    // segment, which only makes the bound looser.
    for (int i = seed + 1, end = std::min(seed + kGroupSegments, n - 1); i < end; ++i) {
        const float d = Vec3LengthSq(point - m_SegmentSpheres[static_cast<size_t>(i)].centre);
        if (d < seedSq) seedSq = d, seed = i;
    }
    const float bound = segmentDistanceSq(seed);
    // A group, then a segment, is skipped only when it lies beyond the bound by more than
    // rounding can move a distance (relative to the coordinates' size), so the scan's answer,
    // ties to the lowest index included, comes out of the segments that remain, visited in the
    // scan's order.
    const float margin = 1.0f + 1e-5f * std::max(m_fKeyScale, pm);
    const float limit = std::sqrt(bound) * 1.001f + margin;
    const float limitSq = limit * limit;
    float best = -1.0f;
    for (int g = 0; g < groups; ++g) {
        if ((g < kKeptBoxes ? boxSq[g] : boxDistanceSq(boxes[static_cast<size_t>(g)])) > limitSq) continue;
        for (int i = g * kGroupSegments, end = std::min(i + kGroupSegments, n - 1); i < end; ++i) {
            const SSegmentSphere& sphere = m_SegmentSpheres[static_cast<size_t>(i)];
            // No point of the segment is nearer than the distance to the sphere's centre less its
            // radius, so beyond this sum it cannot win.
            const float r = limit + sphere.radius;
            // The seed is exempt, since its distance is known already and at least one segment
            // must remain.
            if (i != seed && Vec3LengthSq(point - sphere.centre) > r * r) continue;
            const float d = i == seed ? bound : segmentDistanceSq(i);
            if (best < 0.0f || d < best) {
                best = d;
                first = i;
                second = i + 1;
            }
        }
    }
    XCATCH("CSplineCurve::GetNearSegment()")
}

// Returns the squared distance to the straight lines between key points, not to the curve itself.
// -1 means there are fewer than two key points.
float CSplineCurve::GetDistanceToPolyline(const D3DXVECTOR3& point) const {
    XTRY
    const int n = m_aKeyPoints.GetCount();
    if (n < 2) return -1.0f;
    float best = -1.0f;
    for (int i = 0; i + 1 < n; ++i) {
        const float d = SegmentDistanceSq(m_aKeyPoints[i].vPos, m_aKeyPoints[i + 1].vPos, point);
        if (best < 0.0f || d < best) best = d;
    }
    return best;
    XCATCH("CSplineCurve::GetDistanceToPolyline()")
}

// Finds the place on the curve nearest to the point and returns it as a fraction of the whole
// length. Only the usual step count has cached points; any other goes to GetPositionByScan, and
// both ways must keep the same rules for candidates and ties.
float CSplineCurve::GetPosition(const D3DXVECTOR3& point, float steps) const {
    XTRY
    if (steps != static_cast<float>(kProjectionSteps)) return GetPositionByScan(point, steps);
    const int n = m_aKeyPoints.GetCount();
    int i = -1, j = -1;
    GetNearSegment(point, i, j);
    // A curve with fewer than two key points has no segment, and its position is 0.
    if (i < 0) return 0.0f;
    const SProjectionCache* c = ProjectionCache(i);
    if (!c) return GetPositionByScan(point, steps);
    // The scan's chords in its order over the cached points; a group of chords that lies farther
    // than a candidate already found holds none that could win.
    auto candidate = [&](int k, float& candT) -> float {
        const D3DXVECTOR3& q0 = c->aPoints[k - 1];
        const D3DXVECTOR3& q1 = c->aPoints[k];
        const D3DXVECTOR3 v = q1 - q0;
        D3DXVECTOR3 cand;
        // Past the end of the chord its end point counts. A chord of zero length also lands here,
        // so the division in the next case never meets it.
        if (Vec3Dot(q1 - point, v) <= 0.0f) {
            cand = q1;
            candT = static_cast<float>(k) / static_cast<float>(kProjectionSteps);
        } else if (Vec3Dot(q0 - point, v) < 0.0f) {
            const float tPrev = static_cast<float>(k - 1) / static_cast<float>(kProjectionSteps);
            const float t = static_cast<float>(k) / static_cast<float>(kProjectionSteps);
            const float s = Vec3Dot(point - q0, v) / Vec3LengthSq(v);
            cand = q0 + v * s;
            candT = tPrev + s * (t - tPrev);
        } else {
            // The point lies before this chord. Its first point was already weighed, as the end of
            // the chord before or as the segment's key point, so there is nothing new to offer.
            return -1.0f;
        }
        return Vec3LengthSq(cand - point);
    };
    // The group whose middle is nearest is tried first for a bound.
    int seed = 0;
    float seedSq = 0.0f;
    for (int g = 0; g < kProjectionGroups; ++g) {
        const float d = Vec3LengthSq(point - c->aCentre[g]);
        if (g == 0 || d < seedSq) seedSq = d, seed = g;
    }
    // The segment's first key point is the opening candidate, with t = 0.
    float best = Vec3LengthSq(point - GetKeyPoint(i));
    float bestT = 0.0f;
    // The seed's candidates are met again by the ordered pass, so its best bounds the final best.
    float seedD[kGroupChords], seedT[kGroupChords];
    // The seed lowers only the bound, not best. Setting best here would let a later chord win a
    // tie against an earlier one.
    float bound = best;
    for (int m = 0; m < kGroupChords; ++m) {
        seedD[m] = candidate(seed * kGroupChords + 1 + m, seedT[m]);
        if (seedD[m] >= 0.0f && seedD[m] < bound) bound = seedD[m];
    }
    // A group is skipped when it lies farther than the bound (a little more, as before) and what
    // rounding can move a distance: first by a sphere round it, then by the straight line from
    // its first point to its last, which its points stray from by at most its spread.
    const float pm = std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
    // The farthest a group may lie and still matter, in plain distance: the 1.001 is applied to
    // the square, so it widens the distance by about half that share.
    const float reach = std::sqrt(bound * 1.001f) + 1e-3f + 1e-6f * pm;
    for (int g = 0; g < kProjectionGroups; ++g) {
        const float rs = reach + c->aRadius[g];
        if (Vec3LengthSq(point - c->aCentre[g]) > rs * rs) continue;
        const float rl = reach + c->aSpread[g];
        if (SegmentDistanceSq(c->aPoints[g * kGroupChords], c->aPoints[(g + 1) * kGroupChords], point) > rl * rl)
            continue;
        // Chord k ends at cached point k, so the first chord of group g is g * kGroupChords + 1.
        const int first = g * kGroupChords + 1;
        for (int m = 0; m < kGroupChords; ++m) {
            float candT = 0.0f;
            const float d = g == seed ? (candT = seedT[m], seedD[m]) : candidate(first + m, candT);
            if (d >= 0.0f && d < best) {
                best = d;
                bestT = candT;
            }
        }
    }
    // Only at the end of the whole curve: when its last key point is as near as the best
    // candidate, the position is exactly the segment's end and not a rounded value just before it.
    if (j == n - 1 && Vec3LengthSq(point - GetKeyPoint(j)) <= best) bestT = 1.0f;
    // The segment's t is spread evenly over its share of the length: starts 0.1 and 0.4 with t =
    // 0.5 give 0.25.
    return SegmentStart(i) + (SegmentStart(j) - SegmentStart(i)) * bestT;
    XCATCH("CSplineCurve::GetPosition()")
}

// Returns the sampled points of one segment, made on first use and owned by the curve. The pointer
// holds until the number of spline entries changes, because the list is then made anew. Null means
// the segment has no spline data.
const CSplineCurve::SProjectionCache* CSplineCurve::ProjectionCache(int segment) const {
    const SSplineData* d = m_aSplineData.ElementAt(segment);
    if (!d) return nullptr;
    // A different number of entries drops all samples, so none is left under an index that now
    // means another segment.
    if (static_cast<int>(m_Projection.size()) != m_aSplineData.GetCount())
        m_Projection.assign(static_cast<size_t>(m_aSplineData.GetCount()), SProjectionCache{});
    SProjectionCache& c = m_Projection[static_cast<size_t>(segment)];
    // Rebuilt whenever the segment's coefficients are not those it was made from.
    if (c.bValid && std::memcmp(c.aCoef, d->aCoef, sizeof(c.aCoef)) == 0) return &c;
    // The coefficients are kept as the key: InitSplineData needs to give no notice, as the next
    // call sees the difference.
    std::memcpy(c.aCoef, d->aCoef, sizeof(c.aCoef));
    for (int k = 0; k <= kProjectionSteps; ++k)
        c.aPoints[k] = GetPoint(segment, static_cast<float>(k) / static_cast<float>(kProjectionSteps));
    for (int g = 0; g < kProjectionGroups; ++g) {
        // Groups share their border points, so the last point of one group is the first of the
        // next and each chord belongs to exactly one group.
        const int first = g * kGroupChords, last = first + kGroupChords;
        float r = 0.0f, scale = 0.0f;
        for (int k = first; k <= last; ++k) {
            const D3DXVECTOR3& q = c.aPoints[k];
            // The spread is how far the points stray from the straight line between the group's
            // ends; on a nearly straight road it is far smaller than the radius and rules out
            // more.
            r = std::max(r, std::sqrt(SegmentDistanceSq(c.aPoints[first], c.aPoints[last], q)));
            scale = std::max({scale, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
        }
        // A little more than the farthest point, so rounding never cuts a winning chord. Not a
        // number (a curve not finite): never skipped.
        c.aSpread[g] = r * 1.0001f + 1e-3f + 1e-6f * scale;
        c.aCentre[g] = (c.aPoints[first] + c.aPoints[last]) * 0.5f;
        float radius = 0.0f;
        for (int k = first; k <= last; ++k) radius = std::max(radius, Vec3Length(c.aPoints[k] - c.aCentre[g]));
        c.aRadius[g] = radius * 1.0001f + 1e-3f + 1e-6f * scale;
    }
    c.bValid = true;
    return &c;
}

// The plain form of GetPosition: it walks all chords of the nearest segment and evaluates the
// curve as it goes. It must match the cached path, so a change to the candidate rules belongs in
// both.
float CSplineCurve::GetPositionByScan(const D3DXVECTOR3& point, float steps) const {
    XTRY
    const int n = m_aKeyPoints.GetCount();
    int i = -1, j = -1;
    GetNearSegmentByScan(point, i, j);
    if (i < 0) return 0.0f;
    // The fraction is cut off, so 10.7 becomes 10 steps. Values below 1, a million and more, or a
    // NaN give a single chord.
    const int count = steps >= 1.0f && steps < 1e6f ? static_cast<int>(steps) : 1;
    float best = Vec3LengthSq(point - GetKeyPoint(i));
    float bestT = 0.0f, tPrev = 0.0f;
    D3DXVECTOR3 q0 = GetPoint(i, 0.0f);
    for (int k = 1; k <= count; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(count);
        const D3DXVECTOR3 q1 = GetPoint(i, t);
        const D3DXVECTOR3 v = q1 - q0;
        bool have = false;
        D3DXVECTOR3 cand;
        float candT = 0.0f;
        // The order of the two tests matters: a chord without length ends here and never reaches
        // the division by its squared length.
        if (Vec3Dot(q1 - point, v) <= 0.0f) {
            cand = q1;
            candT = t;
            have = true;
        } else if (Vec3Dot(q0 - point, v) < 0.0f) {
            const float s = Vec3Dot(point - q0, v) / Vec3LengthSq(v);
            cand = q0 + v * s;
            candT = tPrev + s * (t - tPrev);
            have = true;
        }
        if (have) {
            const float d = Vec3LengthSq(cand - point);
            if (d < best) {
                best = d;
                bestT = candT;
            }
        }
        // The end of this chord becomes the start of the next, so each curve point is evaluated
        // once.
        q0 = q1;
        tPrev = t;
    }
    if (j == n - 1 && Vec3LengthSq(point - GetKeyPoint(j)) <= best) bestT = 1.0f;
    return SegmentStart(i) + (SegmentStart(j) - SegmentStart(i)) * bestT;
    XCATCH("CSplineCurve::GetPositionByScan()")
}

// Returns the nearest of the sampled points on the nearest segment, not an exact foot. A finer
// step count brings it closer. With fewer than two key points it gives the first one, or the zero
// vector on an empty curve.
D3DXVECTOR3 CSplineCurve::GetNearPoint(const D3DXVECTOR3& point, float steps) const {
    XTRY
    int i = -1, j = -1;
    GetNearSegment(point, i, j);
    if (i < 0) return GetKeyPoint(0);
    D3DXVECTOR3 best = GetKeyPoint(i);
    float bestD = Vec3LengthSq(point - best);
    // A count out of range gives no samples, and the segment's first key point is the answer.
    const int count = steps >= 0.0f && steps < 1e6f ? static_cast<int>(steps) : 0;
    for (int k = 0; k < count; ++k) {
        // With 50 steps t runs from 0 to 0.98.
        const D3DXVECTOR3 q = GetPoint(i, static_cast<float>(k) / steps);
        const float d = Vec3LengthSq(point - q);
        if (d < bestD) {
            bestD = d;
            best = q;
        }
    }
    return best;
    XCATCH("CSplineCurve::GetNearPoint()")
}

// Rank 1 is the nearest key point, 2 and 3 the next ones; any other rank counts as 1. Each round
// takes the nearest point not yet taken, and of equal distances the lowest index. The result is -1
// when the curve has fewer key points than the rank.
int CSplineCurve::GetNearKeyPoint(const D3DXVECTOR3& point, int rank) const {
    XTRY
    if (rank < 1 || rank > 3) rank = 1;
    // Selection by exclusion: the count comes from files, so nothing is sized by it.
    int taken[3] = {-1, -1, -1};
    for (int r = 0; r < rank; ++r) {
        int best = -1;
        float bestD = 0.0f;
        for (int i = 0; i < m_aKeyPoints.GetCount(); ++i) {
            // The third slot needs no test, since it is filled in the last round.
            if (i == taken[0] || i == taken[1]) continue;
            const float d = Vec3LengthSq(point - m_aKeyPoints[i].vPos);
            if (best < 0 || d < bestD) {
                best = i;
                bestD = d;
            }
        }
        if (best < 0) return -1;
        taken[r] = best;
    }
    return taken[rank - 1];
    XCATCH("CSplineCurve::GetNearKeyPoint()")
}

// ===================================================================== whole curve

void CSplineCurve::Inverse() {
    // Reverses the order of the key points. The widths are not carried over: each point gets
    // kDefaultWidth. The segment starts are zero afterwards, so InitLength has to follow before
    // fractions are used.
    XTRY
    const int n = m_aKeyPoints.GetCount();
    // A copy is needed because Init empties the list that the loop reads from.
    CXArray<SKeyPoint> old = m_aKeyPoints;
    m_aKeyPoints.Init(16, 8);
    for (int i = n - 1; i >= 0; --i) m_aKeyPoints.Add(SKeyPoint{old[i].vPos, kDefaultWidth});
    KeyPointsChanged();
    InitSplineData();
    XCATCH("CSplineCurve::Inverse()")
}

// Appends the other curve's points, all with the default width. InitLength must run afterwards
// before the curve is used by fraction.
void CSplineCurve::AddCurve(const CSplineCurve& other) {
    XTRY
    const int m = other.GetKeyPointCount();
    if (m == 0) return;
    // Curves that begin at the same point are not joined. This also covers adding a curve to
    // itself.
    if (GetKeyPointCount() > 0 && other.GetKeyPoint(0) == GetKeyPoint(0)) return;
    // When the other curve begins where this one ends, the shared point is stored once: 4 points
    // and 3 points make 6. A doubled point would give a segment without length.
    if (GetKeyPointCount() == 0 || other.GetKeyPoint(0) != GetKeyPoint(GetKeyPointCount() - 1))
        m_aKeyPoints.Add(SKeyPoint{other.GetKeyPoint(0), kDefaultWidth});
    for (int i = 1; i < m; ++i) m_aKeyPoints.Add(SKeyPoint{other.GetKeyPoint(i), kDefaultWidth});
    KeyPointsChanged();
    InitSplineData();
    XCATCH("CSplineCurve::AddCurve()")
}

// Writes only the points and the values that shape the curve; coefficients and lengths are worked
// out again on loading. The order of fields must stay as LoadFromStream reads them.
void CSplineCurve::SaveToStream(CMemoryStream& stream) const {
    XTRY
    stream.WriteValue(kCurveVersion);
    stream.WriteValue(m_bFlag);
    stream.WriteValue(m_fBias);
    stream.WriteValue(m_fTension);
    stream.WriteValue(m_fContinuity);
    stream.WriteValue(m_bNextPoint);
    stream.WriteValue(m_bPrevPoint);
    stream.WriteValue(m_vNextPoint.x);
    stream.WriteValue(m_vNextPoint.y);
    stream.WriteValue(m_vNextPoint.z);
    stream.WriteValue(m_vPrevPoint.x);
    stream.WriteValue(m_vPrevPoint.y);
    stream.WriteValue(m_vPrevPoint.z);
    const std::int32_t n = m_aKeyPoints.GetCount();
    stream.WriteValue(n);
    for (const SKeyPoint& k : m_aKeyPoints) {
        stream.WriteValue(k.vPos.x);
        stream.WriteValue(k.vPos.y);
        stream.WriteValue(k.vPos.z);
        stream.WriteValue(k.fWidth);
    }
    XCATCH("CSplineCurve::SaveToStream()")
}

// Reads a curve and rebuilds all derived data, also after a failure, so the coefficients fit
// whatever points were taken in. pReadOk tells whether the record was whole and finite. The return
// value also asks that the curve holds exactly the announced points, which fails if it held some
// before, because loading appends.
bool CSplineCurve::LoadFromStream(CMemoryStream& stream, bool* pReadOk) {
    XTRY
    bool readOk = true, finite = true;
    std::int32_t version = 0, n = 0;
    if (!stream.ReadChecked(version)) {
        readOk = false;
    } else if (version == 1 || version == 2) {
        float next[3], prev[3];
        readOk = stream.ReadChecked(m_bFlag) && stream.ReadChecked(m_fBias) && stream.ReadChecked(m_fTension) &&
                 stream.ReadChecked(m_fContinuity) && stream.ReadChecked(m_bNextPoint) &&
                 stream.ReadChecked(m_bPrevPoint) && stream.ReadChecked(next) && stream.ReadChecked(prev) &&
                 stream.ReadCount(n, version == 2 ? 16 : 12);
        if (readOk) {
            m_vNextPoint = D3DXVECTOR3(next[0], next[1], next[2]);
            m_vPrevPoint = D3DXVECTOR3(prev[0], prev[1], prev[2]);
            finite = std::isfinite(m_fBias) && std::isfinite(m_fTension) && std::isfinite(m_fContinuity) &&
                     Vec3IsFinite(m_vNextPoint) && Vec3IsFinite(m_vPrevPoint);
            // Stops at the first bad point; those before it stay in the curve.
            for (std::int32_t i = 0; i < n && readOk && finite; ++i) {
                float v[3]{};
                float width = kDefaultWidth;
                readOk = stream.ReadChecked(v) && (version == 1 || stream.ReadChecked(width));
                const D3DXVECTOR3 pos(v[0], v[1], v[2]);
                // A NaN or an infinity would reach the gliders' road positions and the track's
                // geometry; no road holds one.
                finite = Vec3IsFinite(pos) && std::isfinite(width);
                if (readOk && finite) m_aKeyPoints.Add(SKeyPoint{pos, width});
            }
        } else {
            n = 0;
        }
    }
    if (!readOk) g_Log.Error("CSplineCurve::LoadFromStream() the curve record is cut short");
    else if (!finite) g_Log.Error("CSplineCurve::LoadFromStream() the curve holds a value that is not a finite number");
    readOk = readOk && finite;
    if (pReadOk) *pReadOk = readOk;
    KeyPointsChanged();
    // The coefficients come first, as InitLength measures the curve through them.
    InitSplineData();
    InitLength(kLengthSteps);
    return readOk && n == m_aKeyPoints.GetCount();
    XCATCH("CSplineCurve::LoadFromStream()")
}

#pragma once
// CSplineCurve: the curve of one road sector. A Hermite spline through key points whose
// tangents follow bias, tension and continuity (all 0: Catmull-Rom); the outer control
// points let two curves meet with one tangent. Positions along the curve are fractions of its
// length, measured by summing 100 chords per segment.
#include <cstdint>
#include <vector>

#include "engine/XArray.h"
#include "platform/d3dx8/D3DXMath.h"

class CMemoryStream;

struct SKeyPoint {
    D3DXVECTOR3 vPos;
    float fWidth;
};

// Entry i is the segment from key point i to i + 1; the last entry is a sentinel (fStart 1,
// fLength 0) whose coefficients are never evaluated.
struct SSplineData {
    float aCoef[12];  // a0, a1, a2, a3 (three floats each): ((a3 t + a2) t + a1) t + a0
    float fStart;     // fraction of the curve's length where the segment begins
    float fLength;    // world units
};

class CSplineCurve {
public:
    static constexpr float kDefaultWidth = 5.0f;
    static constexpr int kLengthSteps = 100;
    static constexpr int kProjectionSteps = 100;

    CSplineCurve();
    virtual ~CSplineCurve();

    // ---- Key points and parameters ----
    void AddKeyPoint(const D3DXVECTOR3& pos, bool update);
    void AddKeyPoint(const D3DXVECTOR3& pos, float width);
    void AddKeyPoint(float x, float y, float z);
    void DeleteKeyPoint(int index);
    void DeleteAllKeyPoints();
    // Zero vector / width 0 out of range.
    D3DXVECTOR3 GetKeyPoint(int index) const;
    float GetKeyPointWidth(int index) const;
    int GetKeyPointCount() const { return m_aKeyPoints.GetCount(); }
    // Out of range: the copy returned last time.
    SSplineData GetSplineData(int index);
    int GetSplineDataCount() const { return m_aSplineData.GetCount(); }

    void SetBias(float v);
    void SetTension(float v);
    void SetContinuity(float v);
    float GetBias() const { return m_fBias; }
    float GetTension() const { return m_fTension; }
    float GetContinuity() const { return m_fContinuity; }
    void SetNextPoint(const D3DXVECTOR3& p);
    void SetPrevPoint(const D3DXVECTOR3& p);
    void ClearNextPoint();
    void ClearPrevPoint();
    bool HasNextPoint() const { return m_bNextPoint != 0; }
    bool HasPrevPoint() const { return m_bPrevPoint != 0; }
    const D3DXVECTOR3& GetNextPoint() const { return m_vNextPoint; }
    const D3DXVECTOR3& GetPrevPoint() const { return m_vPrevPoint; }
    std::uint8_t GetFlag() const { return m_bFlag; }
    void SetFlag(std::uint8_t flag) { m_bFlag = flag; }

    // Index of the first key point equal to the point in all three coordinates, else -1.
    int IsKeyPoint(const D3DXVECTOR3& point) const;

    // ---- Evaluation (u: fraction of the curve's length; t: segment parameter) ----
    D3DXVECTOR3 GetPoint(int segment, float t) const;
    D3DXVECTOR3 GetPointAt(float u) const;
    // The chord over 1/steps of a segment parameter at u (not normalised).
    D3DXVECTOR3 GetDirection(float u, int steps) const;
    // The curve position nearest to a point: the nearest key-point segment searched over steps
    // chords. At kProjectionSteps the chords come from a cache and far groups of them are
    // skipped; the answer is the plain scan's (GetPositionByScan), to the bit.
    float GetPosition(const D3DXVECTOR3& point, float steps) const;
    float GetPositionByScan(const D3DXVECTOR3& point, float steps) const;
    D3DXVECTOR3 GetNearPoint(const D3DXVECTOR3& point, float steps) const;
    // Outputs untouched with fewer than two key points. Groups of segments whose bounding box lies
    // farther than the nearest group's best segment are skipped; the answer is the plain scan's
    // (GetNearSegmentByScan), ties to the lowest index.
    void GetNearSegment(const D3DXVECTOR3& point, int& first, int& second) const;
    void GetNearSegmentByScan(const D3DXVECTOR3& point, int& first, int& second) const;
    // Rank 1, 2 or 3 (others count as 1); -1 when no key point qualifies.
    int GetNearKeyPoint(const D3DXVECTOR3& point, int rank) const;
    // Smallest squared distance to the key-point polyline; -1 with fewer than two key points.
    float GetDistanceToPolyline(const D3DXVECTOR3& point) const;
    D3DXVECTOR3 GetDerived(int index, bool outgoing) const;
    D3DXVECTOR3 GetDerivedEx(int index, int mode) const;

    // ---- Whole curve ----
    void InitSplineData();
    void InitLength(int steps);
    float GetLength() const { return m_fLength; }
    void Inverse();
    void AddCurve(const CSplineCurve& other);

    void SaveToStream(CMemoryStream& stream) const;
    // Appends the stream's key points. False when the count differs from the key points now
    // held; *pReadOk (when given) is false when the stream ended early.
    bool LoadFromStream(CMemoryStream& stream, bool* pReadOk = nullptr);

private:
    static constexpr int kGroupChords = 10;
    static constexpr int kProjectionGroups = kProjectionSteps / kGroupChords;
    // A segment's chord points for the projection and, per group of chords, a sphere round it
    // and how far its points stray from the line between its first and last point.
    struct SProjectionCache {
        float aCoef[12] = {};
        bool bValid = false;
        D3DXVECTOR3 aPoints[kProjectionSteps + 1];
        D3DXVECTOR3 aCentre[kProjectionGroups];
        float aRadius[kProjectionGroups] = {};
        float aSpread[kProjectionGroups] = {};
    };
    const SProjectionCache* ProjectionCache(int segment) const;
    // Bounding boxes of groups of kGroupSegments key-point segments and spheres round each
    // segment, rebuilt after the key points change; empty when a key point is not finite or too
    // large to bound the rounding.
    static constexpr int kGroupSegments = 8;
    struct SSegmentBox {
        D3DXVECTOR3 lo, hi;
    };
    // With the boxes: a sphere round each segment.
    struct SSegmentSphere {
        D3DXVECTOR3 centre;
        float radius;
    };
    const std::vector<SSegmentBox>& SegmentBoxes() const;
    // Every change of m_aKeyPoints calls it.
    void KeyPointsChanged() { m_bSegmentBoxesValid = false; }
    float SegmentStart(int index) const;

    std::uint8_t m_bFlag;
    float m_fBias;
    float m_fTension;
    float m_fContinuity;
    CXArray<SKeyPoint> m_aKeyPoints;
    D3DXVECTOR3 m_vNextPoint;
    D3DXVECTOR3 m_vPrevPoint;
    std::uint8_t m_bNextPoint;
    std::uint8_t m_bPrevPoint;
    CXArray<SSplineData> m_aSplineData;
    float m_fLength;
    SSplineData m_LastSplineData;
    mutable std::vector<SProjectionCache> m_Projection;
    mutable std::vector<SSegmentBox> m_SegmentBoxes;
    mutable std::vector<SSegmentSphere> m_SegmentSpheres;
    mutable float m_fKeyScale = 0.0f;  // the largest key-point coordinate, for the rounding margin
    mutable bool m_bSegmentBoxesValid = false;
};

// Squared distance from p to the segment a-b.
float SegmentDistanceSq(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& p);

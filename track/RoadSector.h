#pragma once
// CRoadSector: one stretch of road between two junctions: a spline curve, the sectors that
// follow it (two at a fork), its parallel twin and the stretch of the whole road it covers.
// Sectors join where one's last key point equals another's first key point exactly.
#include <cstdint>

#include "engine/XArray.h"
#include "track/SplineCurve.h"

class CMemoryStream;
class IRoadEngine;

class CRoadSector {
public:
    CRoadSector();
    virtual ~CRoadSector();

    int GetValue() const { return m_nValue; }
    int GetAdjacent() const { return m_nAdjacent; }
    void SetAdjacent(int sector) { m_nAdjacent = sector; }
    bool IsStart() const { return m_bStart != 0; }
    bool IsFinish() const { return m_bFinish != 0; }
    void SetStart(bool on) { m_bStart = on ? 1 : 0; }
    void SetFinish(bool on) { m_bFinish = on ? 1 : 0; }
    float GetRoadStart() const { return m_fRoadStart; }
    float GetRoadEnd() const { return m_fRoadEnd; }
    void SetRoadStart(float v) { m_fRoadStart = v; }
    void SetRoadEnd(float v) { m_fRoadEnd = v; }
    int GetNextSectorCount() const { return m_aNextSectors.GetCount(); }
    // -1 for a position out of range.
    int GetNextSector(int position) const;
    void SetNextSector(int position, int sector);
    int GetPrevSectorCount() const { return m_aPrevSectors.GetCount(); }

    // ---- The curve ----
    CSplineCurve& Curve() { return m_Curve; }
    const CSplineCurve& Curve() const { return m_Curve; }
    int GetKeyPointCount() const { return m_Curve.GetKeyPointCount(); }
    D3DXVECTOR3 GetKeyPoint(int index) const { return m_Curve.GetKeyPoint(index); }
    float GetKeyPointWidth(int index) const { return m_Curve.GetKeyPointWidth(index); }
    D3DXVECTOR3 GetPointAt(float u) const { return m_Curve.GetPointAt(u); }
    D3DXVECTOR3 GetDirection(float u) const { return m_Curve.GetDirection(u, 10); }
    float GetPosition(const D3DXVECTOR3& point) const { return m_Curve.GetPosition(point, 100.0f); }
    D3DXVECTOR3 GetNearPoint(const D3DXVECTOR3& point) const { return m_Curve.GetNearPoint(point, 50.0f); }
    int GetNearKeyPoint(const D3DXVECTOR3& point) const { return m_Curve.GetNearKeyPoint(point, 1); }
    float GetLength() const { return m_Curve.GetLength(); }
    void Refresh();

    // Links this sector to a following one and sets the curves' outer control points, so the
    // tangent at the junction is the same on both sides.
    void AddNextSector(int next, IRoadEngine* engine);
    // First key point of the nearest straight key-point segment; -1 with fewer than two.
    int GetNearSegmentIndex(const D3DXVECTOR3& point) const;

    void SaveToStream(CMemoryStream& stream) const;
    // False only when the stream ends early.
    bool LoadFromStream(CMemoryStream& stream);

private:
    std::int32_t m_nValue;
    std::int32_t m_nAdjacent;
    std::uint8_t m_bStart;
    std::uint8_t m_bFinish;
    CXArray<std::int32_t> m_aPrevSectors;
    CXArray<std::int32_t> m_aNextSectors;
    float m_fRoadStart;
    float m_fRoadEnd;
    CSplineCurve m_Curve;
};

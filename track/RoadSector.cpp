/*
 * Keeps one sector's links together with its curve and shapes the curve's outer control points
 * from the neighbouring sectors. AddNextSector changes this curve and those of its followers, but
 * the new control points reach the spline only when Refresh rebuilds first the coefficients and
 * then the lengths. Saving and loading share one field order, so a change to either must be made
 * in both. The road start and end are not stored; they stay at -1 until they are set.
 */
#include "track/RoadSector.h"

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "track/IRoadEngine.h"

namespace {
constexpr std::int32_t kSectorVersion = 1;
}

CRoadSector::CRoadSector()
    : m_nValue(-1),
      m_nAdjacent(-1),
      m_bStart(0),
      m_bFinish(0),
      m_aPrevSectors(16, 8),
      m_aNextSectors(16, 8),
      m_fRoadStart(-1.0f),
      m_fRoadEnd(-1.0f) {}

CRoadSector::~CRoadSector() {}

int CRoadSector::GetNextSector(int position) const {
    const std::int32_t* p = m_aNextSectors.ElementAt(position);
    return p ? *p : -1;
}

void CRoadSector::SetNextSector(int position, int sector) {
    // A position outside the list changes nothing; the list does not grow this way.
    if (std::int32_t* p = m_aNextSectors.ElementAt(position)) *p = sector;
}

void CRoadSector::Refresh() {
    XTRY
    m_Curve.InitSplineData();
    // Must follow InitSplineData, which puts every segment's start and length back to zero.
    m_Curve.InitLength(CSplineCurve::kLengthSteps);
    XCATCH("CRoadSector::Refresh()")
}

void CRoadSector::AddNextSector(int next, IRoadEngine* engine) {
    XTRY
    m_aNextSectors.Add(next);
    // Without an engine only the link is stored and no curve is touched.
    if (!engine) return;
    const int n = m_Curve.GetKeyPointCount();
    const D3DXVECTOR3 secondLast = m_Curve.GetKeyPoint(n - 2);
    if (m_aNextSectors.GetCount() == 1) {
        CRoadSector* k = engine->GetSector(next);
        if (!k) return;
        m_Curve.SetNextPoint(k->GetKeyPoint(1));
        // With a twin, the follower gets the mean of both second-last points: x 0 and x 4 give 2.
        CRoadSector* twin = engine->GetSector(m_nAdjacent);
        if (twin) {
            const D3DXVECTOR3 other = twin->GetKeyPoint(twin->GetKeyPointCount() - 2);
            k->Curve().SetPrevPoint((secondLast + other) * 0.5f);
        } else {
            k->Curve().SetPrevPoint(secondLast);
        }
        return;
    }
    // A fork: the branches leave in the mean direction.
    D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
    int count = 0;
    for (std::int32_t s : m_aNextSectors) {
        CRoadSector* k = engine->GetSector(s);
        if (!k) continue;
        k->Curve().SetPrevPoint(secondLast);
        sum += k->GetKeyPoint(1);
        ++count;
    }
    // Branches whose second key points are (10,0,0) and (0,0,10) give the outer point (5,0,5).
    if (count > 0) m_Curve.SetNextPoint(sum / static_cast<float>(count));
    XCATCH("CRoadSector::AddNextSector()")
}

int CRoadSector::GetNearSegmentIndex(const D3DXVECTOR3& point) const {
    XTRY
    int first = -1, second = -1;
    m_Curve.GetNearSegment(point, first, second);
    if (first < 0) return -1;
    return first < second ? first : second;
    XCATCH("CRoadSector::GetNearSegmentIndex()")
}

void CRoadSector::SaveToStream(CMemoryStream& stream) const {
    XTRY
    stream.WriteValue(kSectorVersion);
    stream.WriteValue(m_nValue);
    stream.WriteValue(m_nAdjacent);
    stream.WriteValue(m_bStart);
    stream.WriteValue(m_bFinish);
    stream.WriteValue(static_cast<std::int32_t>(m_aPrevSectors.GetCount()));
    for (std::int32_t s : m_aPrevSectors) stream.WriteValue(s);
    stream.WriteValue(static_cast<std::int32_t>(m_aNextSectors.GetCount()));
    for (std::int32_t s : m_aNextSectors) stream.WriteValue(s);
    m_Curve.SaveToStream(stream);
    XCATCH("CRoadSector::SaveToStream()")
}

bool CRoadSector::LoadFromStream(CMemoryStream& stream) {
    XTRY
    std::int32_t version = 0, count = 0;
    if (!stream.ReadChecked(version) || !stream.ReadChecked(m_nValue) || !stream.ReadChecked(m_nAdjacent) ||
        !stream.ReadChecked(m_bStart) || !stream.ReadChecked(m_bFinish) || !stream.ReadCount(count, 4))
        return false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t s = 0;
        if (!stream.ReadChecked(s)) return false;
        // Links are appended to what the list holds, so loading expects a newly made sector.
        m_aPrevSectors.Add(s);
    }
    if (!stream.ReadCount(count, 4)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t s = 0;
        if (!stream.ReadChecked(s)) return false;
        m_aNextSectors.Add(s);
    }
    bool readOk = true;
    // The flag tells whether the record was read; the return value also depends on the point
    // count.
    m_Curve.LoadFromStream(stream, &readOk);
    return readOk;
    XCATCH("CRoadSector::LoadFromStream()")
}

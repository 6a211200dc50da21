/*
 * Keeps the road as an array of sectors linked by index and answers questions about places on it
 * in two scales: a fraction along one sector and a fraction along the whole road. InitRoadData is
 * the hub: it finds the flagged start and finish, sums the road length and gives the sectors on
 * the walked path their stretch of 0 to 1, which the position queries then read. Point, link and
 * flag edits leave these results as they were, so InitRoadData has to follow them; a successful
 * load runs it itself. Queries with an invalid sector index return a fixed fallback value.
 */
#include "track/RoadEngine2.h"

#include <new>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "engine/math/VectorOps.h"

namespace {

// The answer of the point and direction queries when the sector index is invalid; a caller cannot
// tell it from a real point at the origin.
const D3DXVECTOR3 kZero(0.0f, 0.0f, 0.0f);

// The smallest sector record: its fixed fields and a curve header without key points.
constexpr std::int32_t kMinSectorRecord = 22 + 47;
// The legacy stream's record sizes.
constexpr std::int32_t kV1NodeRecord = 40;
constexpr std::int32_t kV1CurveRecord = 84;
constexpr std::int32_t kV1Tail = 404;

}  // namespace

// Index -1 means that no sector is flagged; IsValid rejects it, so the walks and point queries are
// harmless on an empty road.
CRoadEngine2::CRoadEngine2() : m_aSectors(1, 1), m_fLength(0.0f), m_nStartSector(-1), m_nFinishSector(-1) {}

// The array holds plain pointers made with new here, so the sectors have to be deleted one by one.
CRoadEngine2::~CRoadEngine2() { DeleteAllSectors(); }

SNameID CRoadEngine2::GetGUID() { return MakeGUID("IRoadEngine"); }

// Returns null instead of throwing when there is no memory for the engine.
IInterface* CreateRoadEngine() { return new (std::nothrow) CRoadEngine2; }

// ===================================================================== walks

int CRoadEngine2::WalkStep(int sector, float& add) {
    // The finish ends the walk even when it has next sectors, so on a closed circuit the lap is
    // not walked again. A dead end and an unlinked first slot (-1) end it too.
    const CRoadSector* s = Sector(sector);
    add = 0.0f;
    if (!s || s->IsFinish() || s->GetNextSectorCount() == 0) return -1;
    const int a = s->GetNextSector(0);
    if (!IsValid(a)) return -1;
    if (s->GetNextSectorCount() == 1) {
        add = GetLengthSector(a);
    } else {
        // The branches of a fork count as one stretch with their mean length: branches of 100 and
        // 140 add 120. If the second slot is not linked, the first branch counts alone.
        const int b = s->GetNextSector(1);
        add = IsValid(b) ? (GetLengthSector(a) + GetLengthSector(b)) * 0.5f : GetLengthSector(a);
    }
    // The walk goes on through the first branch; this reaches the rest of the road because the
    // branches of a correct road lead to the same next sector (IsCorrect checks it).
    return a;
}

void CRoadEngine2::InitLength() {
    XTRY
    if (m_aSectors.GetCount() == 0 || !IsValid(m_nStartSector)) return;
    // WalkStep reports the length of the sector stepped to, so the start sector has to be counted
    // before the loop. Start 100, a fork of 100 and 140, then a finish of 80 give 100 + 120 + 80 =
    // 300.
    float length = GetLengthSector(m_nStartSector);
    int s = m_nStartSector;
    // A cycle that never reaches the finish ends after one step per sector.
    for (int step = 0; step < m_aSectors.GetCount(); ++step) {
        float add = 0.0f;
        const int next = WalkStep(s, add);
        if (next < 0) break;
        length += add;
        s = next;
    }
    m_fLength = length;
    XCATCH("CRoadEngine2::InitLength()")
}

// Repeats the walk of InitLength and turns the running length into fractions of m_fLength, so
// InitLength must have run on the same links and lengths.
void CRoadEngine2::InitSectorPos() {
    XTRY
    if (m_aSectors.GetCount() == 0 || !IsValid(m_nStartSector)) return;
    // A road of length 0 gets fraction 0 everywhere instead of a division by zero.
    auto frac = [this](float acc) { return m_fLength > 0.0f ? acc / m_fLength : 0.0f; };
    CRoadSector* start = Sector(m_nStartSector);
    float acc = start->GetLength();
    start->SetRoadStart(0.0f);
    start->SetRoadEnd(frac(acc));
    int s = m_nStartSector;
    for (int step = 0; step < m_aSectors.GetCount(); ++step) {
        float add = 0.0f;
        const int next = WalkStep(s, add);
        if (next < 0) break;
        CRoadSector* cur = Sector(s);
        // Taken before acc grows: the end of the current stretch is the begin of the next one,
        // which leaves no gap between them.
        const float begin = frac(acc);
        acc += add;
        // Both branches of a fork get the same stretch although their lengths may differ, so one
        // road position names a place on either of them. With lengths 100, 100 and 140, 80 (road
        // length 300) the start gets 0 to 0.333, both branches 0.333 to 0.733 and the finish 0.733
        // to 1. An unlinked second slot yields null and is passed over.
        for (int k = 0; k < (cur->GetNextSectorCount() == 1 ? 1 : 2); ++k) {
            if (CRoadSector* n = Sector(cur->GetNextSector(k))) {
                n->SetRoadStart(begin);
                n->SetRoadEnd(frac(acc));
            }
        }
        s = next;
    }
    XCATCH("CRoadEngine2::InitSectorPos()")
}

// Turns the flags of the sectors into indexes. Both are reset first, so a flag that was cleared no
// longer counts; if several sectors carry the same flag, the last one in the array wins.
void CRoadEngine2::UpdateStartFinish() {
    m_nStartSector = -1;
    m_nFinishSector = -1;
    for (int i = 0; i < m_aSectors.GetCount(); ++i) {
        if (m_aSectors[i]->IsStart()) m_nStartSector = i;
        if (m_aSectors[i]->IsFinish()) m_nFinishSector = i;
    }
}

// The order matters: InitLength starts from the index that UpdateStartFinish finds, and
// InitSectorPos divides by the length that InitLength stores. Sectors are refreshed before any of
// them is measured.
void CRoadEngine2::InitRoadData() {
    XTRY
    for (CRoadSector* s : m_aSectors) s->Refresh();
    UpdateStartFinish();
    InitLength();
    InitSectorPos();
    XCATCH("CRoadEngine2::InitRoadData()")
}

bool CRoadEngine2::IsCorrect() {
    XTRY
    const CRoadSector* s = Sector(m_nStartSector);
    // The start index comes from the last InitRoadData; a start flag set since then is not seen
    // here.
    if (!s) return false;
    // One sector that is both start and finish is a complete road.
    if (s->IsFinish()) return true;
    for (int step = 0; step < m_aSectors.GetCount(); ++step) {
        const int count = s->GetNextSectorCount();
        if (count == 1) {
            const int n = s->GetNextSector(0);
            if (!IsValid(n)) return false;
            if (n == m_nFinishSector) return true;
            s = Sector(n);
        } else if (count == 2) {
            const CRoadSector* a = Sector(s->GetNextSector(0));
            const CRoadSector* b = Sector(s->GetNextSector(1));
            if (!a || !b) return false;
            // The two branches of a fork have to meet again in the same next sector; the walk then
            // continues from the first branch, since both lead to the same place.
            if (a->GetNextSector(0) != b->GetNextSector(0)) return false;
            s = a;
        } else {
            return false;  // a dead end, or a junction of three or more
        }
    }
    return false;  // walked every sector without reaching the finish: a cycle
    XCATCH("CRoadEngine2::IsCorrect()")
}

// ===================================================================== queries

D3DXVECTOR3 CRoadEngine2::GetStartPoint() {
    const CRoadSector* s = Sector(m_nStartSector);
    return s ? s->GetKeyPoint(0) : kZero;
}

D3DXVECTOR3 CRoadEngine2::GetFinishPoint() {
    const CRoadSector* s = Sector(m_nFinishSector);
    return s ? s->GetKeyPoint(s->GetKeyPointCount() - 1) : kZero;
}

float CRoadEngine2::GetLengthSector(int sector) {
    const CRoadSector* s = Sector(sector);
    return s ? s->GetLength() : 0.0f;
}

// True when at least one slot is linked; a slot without a link gives -1.
bool CRoadEngine2::GetNextSectors(int sector, int& first, int& second) {
    first = second = -1;
    const CRoadSector* s = Sector(sector);
    if (!s) return false;
    first = s->GetNextSector(0);
    second = s->GetNextSector(1);
    return first != -1 || second != -1;
}

// The key picks a spline segment and the result is that segment's stored start, so the key is
// checked against the number of segments.
float CRoadEngine2::GetKeyPointPosition(int key, int sector) {
    CRoadSector* s = Sector(sector);
    if (!s || key < 0 || key >= s->Curve().GetSplineDataCount()) return 0.0f;
    return s->Curve().GetSplineData(key).fStart;
}

// Maps a fraction of the sector linearly onto its road stretch: u = 0.5 on a stretch from 0.2 to
// 0.6 gives 0.4. u is not clamped.
float CRoadEngine2::GetGlobalPosition(int sector, float u) {
    const CRoadSector* s = Sector(sector);
    if (!s) return 0.0f;
    return s->GetRoadStart() + (s->GetRoadEnd() - s->GetRoadStart()) * u;
}

// The inverse of GetGlobalPosition: 0.4 on a stretch from 0.2 to 0.6 gives 0.5. A position outside
// the stretch gives -1, and a stretch without extent gives 0 rather than a division by zero.
float CRoadEngine2::GetLocalFromGlobalPos(int sector, float position) {
    const CRoadSector* s = Sector(sector);
    if (!s || position < s->GetRoadStart() || position > s->GetRoadEnd()) return -1.0f;
    const float span = s->GetRoadEnd() - s->GetRoadStart();
    return span > 0.0f ? (position - s->GetRoadStart()) / span : 0.0f;
}

float CRoadEngine2::GetPositionFromCoord(const D3DXVECTOR3& point, int& sector, float roadPosition, bool search) {
    XTRY
    if (!search) {
        // Without a search the caller's sector is used as it is; with one, sector is purely an
        // output.
        const CRoadSector* s = Sector(sector);
        return s ? s->GetPosition(point) : 1.0f;
    }
    sector = -1;
    // A negative best means that no sector has been measured yet; real distances are 0 or more.
    float best = -1.0f;
    int excluded = -1;
    for (int i = 0; i < m_aSectors.GetCount(); ++i) {
        const CRoadSector* s = m_aSectors[i];
        const int t = s->GetAdjacent();
        // Of two twins, the one whose polyline is farther from the point drops out, so the choice
        // between parallel sectors rests on the polyline distance and not on the near points
        // compared below. At equal distance each excludes the other in its own turn, and the
        // comparison below decides.
        if (const CRoadSector* twin = Sector(t))
            excluded = s->Curve().GetDistanceToPolyline(point) <= twin->Curve().GetDistanceToPolyline(point) ? t : i;
        // A sector that leads nowhere and is not the finish is a loose piece, not a part of the
        // road, and cannot be chosen.
        if ((s->GetNextSectorCount() == 0 && !s->IsFinish()) || i == excluded) continue;
        const float d = Vec3Length(point - s->GetNearPoint(point));
        if (d < best || best < 0.0f) {
            best = d;
            sector = i;
        }
    }
    // sector is still -1 when no sector qualified; the result is then 1.
    if (const CRoadSector* s = Sector(sector)) return s->GetPosition(point);
    return 1.0f;
    XCATCH("CRoadEngine2::GetPositionFromCoord()")
}

D3DXVECTOR3 CRoadEngine2::GetNearPointFromCoord(D3DXVECTOR3& out, const D3DXVECTOR3& point, int sector, float hint) {
    XTRY
    const CRoadSector* s = Sector(sector);
    out = s ? s->GetNearPoint(point) : kZero;
    return out;
    XCATCH("CRoadEngine2::GetNearPointFromCoord()")
}

D3DXVECTOR3 CRoadEngine2::GetCoordFromPosition(D3DXVECTOR3& out, float position, int sector, bool fromRoad) {
    XTRY
    if (fromRoad) {
        // position is a fraction of the whole road here, and the walk from the start finds the
        // sector that holds it.
        if (m_aSectors.GetCount() == 0 || !IsValid(m_nStartSector)) {
            out = kZero;
            return out;
        }
        int s = m_nStartSector;
        // acc grows exactly as in InitSectorPos, so the ends compared below agree with the
        // stretches stored in the sectors. This holds only while lengths and links are those of
        // the last InitRoadData.
        float acc = GetLengthSector(s);
        for (int step = 0; step <= m_aSectors.GetCount(); ++step) {
            const CRoadSector* cur = Sector(s);
            const float end = m_fLength > 0.0f ? acc / m_fLength : 0.0f;
            if (position <= end) {
                const CRoadSector* twin = Sector(cur->GetAdjacent());
                if (!twin) {
                    out = cur->GetPointAt(GetLocalFromGlobalPos(s, position));
                } else {
                    // On a fork the result is the midpoint between the twins at the same road
                    // position. If both cover 0.333 to 0.733, position 0.533 is the middle of
                    // each, and the point halfway between those two middles is returned.
                    out = (cur->GetPointAt(GetLocalFromGlobalPos(s, position)) +
                           twin->GetPointAt(GetLocalFromGlobalPos(cur->GetAdjacent(), position))) *
                          0.5f;
                }
                return out;
            }
            float add = 0.0f;
            const int next = WalkStep(s, add);
            if (next < 0) break;
            acc += add;
            s = next;
        }
    }
    // Reached without fromRoad, or when the walk ended before the position was reached. position
    // is then read as a fraction of the given sector.
    const CRoadSector* s = Sector(sector);
    out = s ? s->GetPointAt(position) : kZero;
    return out;
    XCATCH("CRoadEngine2::GetCoordFromPosition()")
}

D3DXVECTOR3 CRoadEngine2::GetDirectionFromPosition(D3DXVECTOR3& out, float u, int sector) {
    XTRY
    const CRoadSector* s = Sector(sector);
    out = s ? s->GetDirection(u) : kZero;
    return out;
    XCATCH("CRoadEngine2::GetDirectionFromPosition()")
}

int CRoadEngine2::GetKeyPointFromPosition(float u, int sector) {
    XTRY
    const CRoadSector* s = Sector(sector);
    // Goes through space: the point at u is computed first, then the index of the segment nearest
    // to it.
    return s ? s->GetNearSegmentIndex(s->GetPointAt(u)) : -1;
    XCATCH("CRoadEngine2::GetKeyPointFromPosition()")
}

int CRoadEngine2::GetNearKeyPoint(const D3DXVECTOR3& point, int& sector, bool search, bool allSectors) {
    XTRY
    if (!search || GetKeyPointCount(-1) == 0) {
        // A search on a road without key points ends here and leaves the caller's sector
        // unchanged.
        if (search) return -1;
        const CRoadSector* s = Sector(sector);
        return s ? s->GetNearKeyPoint(point) : -1;
    }
    sector = -1;
    int result = -1;
    float best = 0.0f;
    for (int i = 0; i < m_aSectors.GetCount(); ++i) {
        const CRoadSector* s = m_aSectors[i];
        // Without allSectors the loose pieces (no next sector and not the finish) are left out, as
        // in GetPositionFromCoord.
        if (!allSectors && s->GetNextSectorCount() == 0 && !s->IsFinish()) continue;
        for (int j = 0; j < s->GetKeyPointCount(); ++j) {
            const float d = Vec3Length(point - s->GetKeyPoint(j));
            // best has no meaning until a first point is found, so result below 0 accepts any
            // distance.
            if (result < 0 || d < best) {
                best = d;
                sector = i;
                result = j;
            }
        }
    }
    // Returns for -1 as well, so below this line sector is a valid index and the nearest point is
    // the first one of its sector.
    if (result != 0) return result;
    // A junction is reported as the end of the sector that arrives there.
    const D3DXVECTOR3 junction = m_aSectors[sector]->GetKeyPoint(0);
    for (int i = 0; i < m_aSectors.GetCount(); ++i) {
        const CRoadSector* s = m_aSectors[i];
        // Coordinates are compared exactly, so the sectors must share the very same point. If
        // sector 2 begins where sector 1 with 5 points ends, the answer is sector 1, key 4. A
        // closed sector can match itself; if nothing arrives at the point, key 0 stays.
        if (s->GetKeyPointCount() > 0 && s->GetKeyPoint(s->GetKeyPointCount() - 1) == junction) {
            sector = i;
            return s->GetKeyPointCount() - 1;
        }
    }
    return 0;
    XCATCH("CRoadEngine2::GetNearKeyPoint")
}

int CRoadEngine2::GetKeyPointCount(int sector) {
    // -1 asks for the whole road. A junction point is counted once for each sector that holds it.
    if (sector == -1) {
        int sum = 0;
        for (const CRoadSector* s : m_aSectors) sum += s->GetKeyPointCount();
        return sum;
    }
    const CRoadSector* s = Sector(sector);
    return s ? s->GetKeyPointCount() : 0;
}

D3DXVECTOR3 CRoadEngine2::GetKeyPointCoord(D3DXVECTOR3& out, int key, int sector) {
    const CRoadSector* s = Sector(sector);
    out = s ? s->GetKeyPoint(key) : kZero;
    return out;
}

float CRoadEngine2::GetKeyPointWidth(int key, int sector) {
    const CRoadSector* s = Sector(sector);
    return s ? s->GetKeyPointWidth(key) : 0.0f;
}

bool CRoadEngine2::GetKeyPointSplineData(int key, int sector, float* out12) {
    CRoadSector* s = Sector(sector);
    // Segment key runs from key point key to key + 1, so the last key point has none: with 5 key
    // points, keys 0 to 3 are possible. out12 is not written when the result is false.
    if (!s || !out12 || key < 0 || key >= s->GetKeyPointCount() - 1 || key >= s->Curve().GetSplineDataCount())
        return false;
    const SSplineData d = s->Curve().GetSplineData(key);
    for (int i = 0; i < 12; ++i) out12[i] = d.aCoef[i];
    return true;
}

float CRoadEngine2::GetKeyPointLength(int key, int sector) {
    CRoadSector* s = Sector(sector);
    if (!s || key < 0 || key >= s->Curve().GetSplineDataCount()) return 0.0f;
    return s->Curve().GetSplineData(key).fLength;
}

// Sectors are tried in array order, so a junction point is reported for the lowest index that
// holds it. On failure sector becomes -1 and key keeps its value.
bool CRoadEngine2::FindKeyPoint(const D3DXVECTOR3& point, int& sector, int& key) {
    for (int i = 0; i < m_aSectors.GetCount(); ++i) {
        const int k = m_aSectors[i]->Curve().IsKeyPoint(point);
        if (k >= 0) {
            sector = i;
            key = k;
            return true;
        }
    }
    sector = -1;
    return false;
}

// ===================================================================== editing

void CRoadEngine2::SetStartPoint(const D3DXVECTOR3& point) {
    // Flags the first sector that begins exactly at the point. Other start flags stay set, and
    // UpdateStartFinish takes the last one, so call ClearStartSectors first when the start moves.
    for (CRoadSector* s : m_aSectors)
        if (s->GetKeyPointCount() > 0 && s->GetKeyPoint(0) == point) {
            s->SetStart(true);
            return;
        }
}

void CRoadEngine2::SetFinishPoint(const D3DXVECTOR3& point) {
    // The counterpart of SetStartPoint for the finish: here the sector's last key point has to
    // match.
    for (CRoadSector* s : m_aSectors)
        if (s->GetKeyPointCount() > 0 && s->GetKeyPoint(s->GetKeyPointCount() - 1) == point) {
            s->SetFinish(true);
            return;
        }
}

int CRoadEngine2::CreateNewSector(const D3DXVECTOR3& point) {
    XTRY
    CRoadSector* s = new CRoadSector;
    s->Curve().AddKeyPoint(point, true);
    m_aSectors.Add(s);
    // The new sector stands at the end of the array. It has one key point and is not part of the
    // road until SetLinkNextSector or a start flag ties it in.
    return m_aSectors.GetCount() - 1;
    XCATCH("CRoadEngine2::CreateNewSector()")
}

void CRoadEngine2::AddPointInSector(const D3DXVECTOR3& point, float width, int sector) {
    XTRY
    if (CRoadSector* s = Sector(sector)) s->Curve().AddKeyPoint(point, width);
    XCATCH("CRoadEngine2::AddPointInSector()")
}

void CRoadEngine2::AddPointInSector(const D3DXVECTOR3& point, int sector) {
    XTRY
    if (CRoadSector* s = Sector(sector)) s->Curve().AddKeyPoint(point, true);
    XCATCH("CRoadEngine2::AddPointInSector")
}

void CRoadEngine2::InverseSector(int sector) {
    XTRY
    if (CRoadSector* s = Sector(sector)) s->Curve().Inverse();
    XCATCH("CRoadEngine2::InverseSector()")
}

void CRoadEngine2::SetLinkNextSector(int sector, int next) {
    XTRY
    if (IsValid(sector) && IsValid(next)) m_aSectors[sector]->AddNextSector(next, this);
    XCATCH("CRoadEngine2::SetLinkNextSector()")
}

void CRoadEngine2::SetAdjacentSector(int a, int b) {
    if (!IsValid(a) || !IsValid(b)) return;
    // The link is set on both sides because the queries look up the twin from whichever sector
    // they are at.
    m_aSectors[a]->SetAdjacent(b);
    m_aSectors[b]->SetAdjacent(a);
}

int CRoadEngine2::GetAdjacentSector(int sector) {
    const CRoadSector* s = Sector(sector);
    return s ? s->GetAdjacent() : -1;
}

void CRoadEngine2::DeleteKeyPoint(int key, int sector) {
    XTRY
    if (CRoadSector* s = Sector(sector)) s->Curve().DeleteKeyPoint(key);
    XCATCH("CRoadEngine2::DeleteKeyPoint()")
}

void CRoadEngine2::DeleteAllSectors() {
    // The engine owns the sectors, so they are deleted before the array drops its pointers. The
    // start and finish indexes are set anew by the next InitRoadData.
    XTRY
    for (int i = m_aSectors.GetCount() - 1; i >= 0; --i) delete m_aSectors[i];
    m_aSectors.Init(1, 1);
    m_fLength = 0.0f;
    XCATCH("CRoadEngine2::DeleteAllSectors()")
}

void CRoadEngine2::DeleteSector(int sector) {
    XTRY
    if (!IsValid(sector)) return;
    delete m_aSectors[sector];
    m_aSectors.RemoveAt(sector);
    XCATCH("CRoadEngine2::DeleteSector()")
}

int CRoadEngine2::GetCountKeyPointInSector(int sector) {
    const CRoadSector* s = Sector(sector);
    return s ? s->GetKeyPointCount() : 0;
}

int CRoadEngine2::IsKeyPointInSector(const D3DXVECTOR3& point, int sector) {
    const CRoadSector* s = Sector(sector);
    return s ? s->Curve().IsKeyPoint(point) : -1;
}

bool CRoadEngine2::IsRoadSegment(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    XTRY
    for (const CRoadSector* s : m_aSectors) {
        // A closed sector holds its first point twice: every place of a counts.
        for (int k = 0; k < s->GetKeyPointCount(); ++k) {
            // b may stand before or after a: the order in which the two points are given does not
            // matter.
            if (s->GetKeyPoint(k) != a) continue;
            if (s->GetKeyPoint(k + 1) == b || s->GetKeyPoint(k - 1) == b) return true;
        }
    }
    return false;
    XCATCH("CRoadEngine2::IsRoadSegment()")
}

bool CRoadEngine2::IsRoadKeyPoint(const D3DXVECTOR3& point) {
    for (const CRoadSector* s : m_aSectors)
        if (s->Curve().IsKeyPoint(point) >= 0) return true;
    return false;
}

D3DXVECTOR3 CRoadEngine2::GetSectorKeyPointCoord(D3DXVECTOR3& out, int key, int sector) {
    return GetKeyPointCoord(out, key, sector);
}

void CRoadEngine2::GetNearSegmentInSector(const D3DXVECTOR3& point, int sector, int& first, int& second,
                                          float position) {
    // first and second keep the caller's values when the sector index is invalid.
    XTRY
    if (const CRoadSector* s = Sector(sector)) s->Curve().GetNearSegment(point, first, second);
    XCATCH("CRoadEngine2::GetNearSegmentInSector()")
}

void CRoadEngine2::SetStartSector(int sector) {
    // Sets the flag only; m_nStartSector follows at the next InitRoadData.
    if (CRoadSector* s = Sector(sector)) s->SetStart(true);
}

void CRoadEngine2::SetFinishSector(int sector) {
    if (CRoadSector* s = Sector(sector)) s->SetFinish(true);
}

void CRoadEngine2::ClearStartSectors() {
    for (CRoadSector* s : m_aSectors) s->SetStart(false);
}

void CRoadEngine2::ClearFinishSectors() {
    for (CRoadSector* s : m_aSectors) s->SetFinish(false);
}

CRoadSector* CRoadEngine2::GetSector(int sector) { return Sector(sector); }

// ===================================================================== stream

void CRoadEngine2::SaveToStream(CMemoryStream& stream) {
    XTRY
    stream.WriteValue(kVersion);
    // The sectors are written in array order because their links are array indexes; LoadFromStream
    // adds them in the same order, which keeps the links right.
    stream.WriteValue(static_cast<std::int32_t>(m_aSectors.GetCount()));
    for (const CRoadSector* s : m_aSectors) s->SaveToStream(stream);
    XCATCH("CRoadEngine2::SaveToStream()")
}

// Runs once all sectors are loaded, since a link may name a sector that comes later in the stream.
// The slot itself remains and holds -1, which ends a walk there.
void CRoadEngine2::ValidateLinks() {
    const int count = m_aSectors.GetCount();
    bool damaged = false;
    for (CRoadSector* s : m_aSectors) {
        for (int k = 0; k < s->GetNextSectorCount(); ++k) {
            const int n = s->GetNextSector(k);
            if (n < 0 || n >= count) {
                // -1 is the regular value for no link and is not damage. With 4 sectors a link to
                // 3 stays, while 4 or -2 becomes -1 and is reported, in one line for the whole
                // road.
                damaged = damaged || n != -1;
                s->SetNextSector(k, -1);
            }
        }
        const int t = s->GetAdjacent();
        if (t < -1 || t >= count) {
            damaged = true;
            s->SetAdjacent(-1);
        }
    }
    if (damaged) g_Log.Error("CRoadEngine2::LoadFromStream() a sector names a sector that does not exist");
}

bool CRoadEngine2::LoadVersion1(CMemoryStream& stream) {
    // The legacy stream holds no key points: its curves become empty sectors.
    std::int32_t a = 0, b = 0;
    // The layout is a count with 40-byte records, a count with 84-byte records and a tail of 404
    // bytes; their contents are stepped over.
    if (!stream.ReadCount(a, kV1NodeRecord) || !stream.SkipChecked(a * kV1NodeRecord) ||
        !stream.ReadCount(b, kV1CurveRecord) || !stream.SkipChecked(b * kV1CurveRecord) ||
        !stream.SkipChecked(kV1Tail))
        return false;
    // Sectors are added only after the whole stream has been stepped over, so a failed read adds
    // none.
    for (std::int32_t i = 0; i < b; ++i) m_aSectors.Add(new CRoadSector);
    return true;
}

bool CRoadEngine2::LoadFromStream(CMemoryStream& stream) {
    XTRY
    std::int32_t version = 0;
    if (!stream.ReadChecked(version)) {
        g_Log.Error("CRoadEngine2::LoadFromStream()... the roads stream is empty");
        return false;
    }
    // An empty stream has returned above with the old road intact; from here on the old road is
    // gone, and a failure leaves an empty one.
    DeleteAllSectors();
    if (version == 1) {
        if (!LoadVersion1(stream)) {
            g_Log.Error("CRoadEngine2::LoadFromStream()... the roads stream is cut short");
            DeleteAllSectors();
            return false;
        }
        InitRoadData();
        return true;
    }
    if (version != kVersion) {
        g_Log.Error("CRoadEngine2::LoadFromStream()... this load version incorrect");
        return false;
    }
    std::int32_t m = 0;
    // The smallest record size goes along with the count so that a damaged count is refused before
    // sectors are made for it.
    if (!stream.ReadCount(m, kMinSectorRecord)) {
        g_Log.Error("CRoadEngine2::LoadFromStream()... the sector count is damaged");
        return false;
    }
    for (std::int32_t i = 0; i < m; ++i) {
        CRoadSector* s = new CRoadSector;
        if (!s->LoadFromStream(stream)) {
            // The sector is not in the array yet, so DeleteAllSectors would miss it.
            delete s;
            g_Log.Error("CRoadEngine2::LoadFromStream()... sector %d is cut short", static_cast<int>(i));
            DeleteAllSectors();
            return false;
        }
        m_aSectors.Add(s);
    }
    // Has to come before InitRoadData, whose walks follow the links.
    ValidateLinks();
    InitRoadData();
    return m == m_aSectors.GetCount();
    XCATCH("CRoadEngine2::LoadFromStream()")
}

// CGliderObj race progress: road tracking on every position update, laps on the race clock,
// the finish and the start grid.
#include <cmath>

#include "engine/Log.h"
#include "engine/math/VectorOps.h"
#include "objects/GameEvents.h"
#include "objects/Glider.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "track/IRoadEngine.h"

namespace {

float SqDistanceTo(IRoadEngine* road, const D3DXVECTOR3& p, float u, int sector) {
    D3DXVECTOR3 c;
    road->GetCoordFromPosition(c, u, sector, false);
    return Vec3LengthSq(c - p);
}

// The race clock: the world's time, never the wall clock, so replays at any speed count laps.
float RaceClock() { return g_WorldLinks.pWorld ? g_WorldLinks.pWorld->m_fWorldTime : 0.0f; }

}  // namespace

void CGliderObj::SetRoadDistance(float distance) {
    if (distance > roadDistance || remote) roadDistance = distance;
}

bool CGliderObj::CheckSegment(int s) {
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    if (road && s >= 0 && s < road->GetSectorCount()) return true;
    if (m_pMech && m_pMech->GetDriver()) m_pMech->GetDriver()->Stop();
    return false;
}

void CGliderObj::SetRoadPosition(int s, float offset) {
    savedSegment = segment = s;
    savedOffset = roadOffset = offset;
    if (g_WorldLinks.pRoadEngine) SetRoadDistance(g_WorldLinks.pRoadEngine->GetGlobalPosition(s, offset));
    lastRoadDistance = roadDistance;
}

void CGliderObj::SetPosition(const D3DXVECTOR3& position) {
    XTRY
    CGameObj::SetPosition(position);
    if (stopped) {
        savedPosition = position;
        return;
    }
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    if (!g_WorldLinks.pWorld || !road || !m_pMech || m_pMech->finished || dead) return;
    lastRoadDistance = roadDistance;
    int s = segment;
    float o = road->GetPositionFromCoord(position, s, lastRoadDistance, false);
    if (o == 1.0f) {
        if (roadOffset < 0.5f) return;
        int first = -1, second = -1;
        road->GetNextSectors(s, first, second);
        if (first < 0 && second < 0) {
            altSegment = -1;
            if (s == road->GetFinishSector()) AddCircle();
            return;
        }
        if (first < 0 || second < 0) {
            altSegment = -1;
            const int next = first >= 0 ? first : second;
            // A finish sector linked back to the start: leaving it completes the lap (taking the
            // link would be a jump of a whole lap backwards, which the jump test refuses).
            if (s == road->GetFinishSector() && next == road->GetStartSector()) {
                AddCircle();
                return;
            }
            s = next;
            o = 0.0f;
        } else {
            int a = first, b = second;
            const float oa = road->GetPositionFromCoord(position, a, 0.0f, false);
            const float ob = road->GetPositionFromCoord(position, b, 0.0f, false);
            if (SqDistanceTo(road, position, ob, second) < SqDistanceTo(road, position, oa, first)) {
                s = second, o = ob;
                altSegment = first, altOffset = oa;
            } else {
                s = first, o = oa;
                altSegment = second, altOffset = ob;
            }
        }
    } else if (altSegment >= 0) {
        int a = altSegment;
        altOffset = road->GetPositionFromCoord(position, a, altOffset, false);
        const float dC = SqDistanceTo(road, position, o, s);
        const float dA = SqDistanceTo(road, position, altOffset, altSegment);
        if (dA < dC) {
            std::swap(s, altSegment);
            std::swap(o, altOffset);
            lastRoadDistance = road->GetGlobalPosition(s, o);
        }
    }
    const float d = road->GetGlobalPosition(s, o);
    const float length = road->GetLength();
    const float jump = (d - lastRoadDistance) * length;
    // A closed road whose finish sector is its start sector: crossing the line projects onto the
    // start of the same curve, a jump of a whole lap backwards, while the glider moved only a
    // little forwards. That step completes the lap.
    if (jump <= -500.0f && !remote && s == road->GetStartSector() && segment == road->GetFinishSector()) {
        const float across = (1.0f - lastRoadDistance + d) * length;
        if (across >= 0.0f && across < 500.0f) {
            altSegment = -1;
            AddCircle();
            return;
        }
    }
    if ((jump >= 500.0f || jump <= -500.0f) && !remote) return;
    roadOffset = o;
    SetRoadDistance(d);
    if (IUnitAI* driver = m_pMech->GetDriver()) {
        D3DXVECTOR3 point;
        road->GetCoordFromPosition(point, roadOffset, segment, false);
        driver->SetPointOnSpline(point.x, point.y, point.z);
    }
    if (s >= 0 && s < road->GetSectorCount()) SetSegment(s);
    if (std::lround(roadDistance * 10000.0f) == 10000) AddCircle();
    XCATCH("CGliderObj::SetPosition")
}

void CGliderObj::AddCircle() {
    XTRY
    // A remote glider's last lap ends with its owner's finish record. Counted here as well, its
    // line crossing showed one lap more, timed by the gap between the crossing and the record.
    const int lastLap = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->m_iLapCount : 0;
    if (remote && lastLap > 0 && GetLap() >= lastLap) {
        roadDistance = 1.0f;
        return;
    }
    const float now = RaceClock();
    if (now - lastLapTime < 20.0f) {
        g_Log.Error("ERROR: TOO SMALL CIRCLE - Possible error in roads");
        laps -= 1;
    }
    lastLapTime = now;
    roadDistance = 0.0f;
    lastRoadDistance = 0.0f;
    if (g_WorldLinks.pWorld && g_WorldLinks.pRoadEngine) SetSegment(g_WorldLinks.pRoadEngine->GetStartSector());
    laps += 1;
    raceTime += lapTime;
    roadOffset = 0.0f;
    if (m_pMech) m_pMech->raceOffset = raceTime;
    lapTime = 0.0f;
    if (m_pMech) m_pMech->OnNewLap();
    const int lapCount = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->m_iLapCount : 0;
    if (lapCount < GetLap()) {
        if (!remote) Finish(0.0f);
    } else if (g_WorldLinks.pEvents) {
        g_WorldLinks.pEvents->OnNewLap(this);
    }
    XCATCH("CGliderObj::AddCircle")
}

void CGliderObj::Finish(float time) {
    XTRY
    if (time != 0.0f) {
        // A replayed or remote finish carries the whole race time: the lap the replica was
        // counting on its own clock (running since it was made) is part of it, not added.
        raceTime = time;
        lapTime = 0.0f;
        if (m_pMech) m_pMech->raceOffset = time;
    }
    // The mech's race time, which the results, the 15-second rule and the cockpit read, is the
    // race offset at the finish; left at 0, the rule timed the gliders it finished from 0.
    if (m_pMech) m_pMech->raceTime = m_pMech->raceOffset;
    CWorld* world = g_WorldLinks.pWorld;
    laps = (world ? world->m_iLapCount : 1) - 1;
    roadDistance = 1.0f;
    // The others that finished: a finish that comes again (a remote one) keeps its place.
    int finishedBefore = 0;
    if (world)
        for (CMech* mech : world->GetMechs())
            if (mech && mech != m_pMech && mech->Object() && mech->finished) ++finishedBefore;
    SetPlace(1 + finishedBefore);
    if (m_pMech) {
        m_pMech->finished = true;
        if (IUnitAI* driver = m_pMech->GetDriver()) driver->OnFinish();
    }
    if (g_WorldLinks.pEvents) {
        if (world && world->GetPlayerGlider() == static_cast<IGliderObj*>(this)) g_WorldLinks.pEvents->OnFinishLap(true);
        else g_WorldLinks.pEvents->OnGliderFinish(this);
    }
    const float finishTime = m_pMech ? m_pMech->raceOffset : time;
    SendEvent(kGliderEventFinish, &finishTime, 4);
    XCATCH("CGliderObj::Finish")
}

D3DXVECTOR3 CGliderObj::SetStartPos(int index) {
    XTRY
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    if (!g_WorldLinks.pWorld || !road) return D3DXVECTOR3(0, 0, 0);
    const float side = index % 2 == 0 ? 12.0f : -12.0f;
    const float row = static_cast<float>(index / 2) * 30.0f;
    D3DXVECTOR3 p0, p1;
    road->GetCoordFromPosition(p0, 0.0f, 0, false);
    road->GetCoordFromPosition(p1, 0.01f, 0, false);
    D3DXVECTOR3 dir = p1 - p0;
    const float l = Vec3Length(dir);
    if (l > 0.0f) dir /= l;
    p0.z += 20.0f;
    const D3DXVECTOR3 position = p0 + row * dir + side * D3DXVECTOR3(dir.y, -dir.x, dir.z);
    SetPosition(position);
    SetDirection(dir);
    if (body) {
        body->SetTransform(gameTransform);
        const CTransform scaled = body->GetScaledTransform();
        transform.SetMatrix(&scaled.matrix._11, true);
    }
    return position;
    XCATCH("CGliderObj::SetStartPos")
}

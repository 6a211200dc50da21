/*
 * Steers a glider along a road with four on/off actions. KeyDriverAngle picks a centre line point
 * ahead of where the glider really stands and turns it into a signed angle, and KeyDriverActions
 * maps an angle to held actions. CKeyDriverInput gets its angle from the Sense callback and queues
 * each decision until its delay has run out. RoadHalfWidth and IsOffRoad judge whether a glider
 * has left the road and take no part in the steering.
 */
#include "tools/lib/KeyDriver.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "track/IRoadEngine.h"

namespace racetool {

namespace {

constexpr float kSteerDegrees = 5.0f;
constexpr float kBrakeDegrees = 35.0f;
constexpr float kMinLookAhead = 20.0f;
constexpr float kLookAheadSeconds = 1.0f;
// The sample roads' drawn surface reaches about 47 units from the centre line at its narrowest.
constexpr float kMinRoadHalfWidth = 45.0f;
constexpr int kDriverActions[4] = {IA_FORWARD, IA_BACKWARD, IA_LEFT, IA_RIGHT};

}  // namespace

// At 40 degrees the glider brakes and turns left; at exactly 35 it still goes forward, and at
// exactly 5 it does not turn. A NaN angle fails each comparison and leaves FORWARD alone.
void KeyDriverActions(float a, bool actions[INPUT_ACTIONS]) {
    const bool brake = std::fabs(a) > kBrakeDegrees;
    actions[IA_FORWARD] = !brake;
    actions[IA_BACKWARD] = brake;
    actions[IA_LEFT] = a > kSteerDegrees;
    actions[IA_RIGHT] = a < -kSteerDegrees;
}

float KeyDriverLookAhead(float speed) { return std::max(kMinLookAhead, speed * kLookAheadSeconds); }

// Walks on sector by sector, taking what is left of each from the distance. From offset 0.5 in a
// sector 100 long, 50 are left; a distance of 70 carries 20 over, and a next sector 80 long is hit
// at the fraction 0.25.
bool RoadPointAhead(IRoadEngine& road, int sector, float offset, float distance, D3DXVECTOR3& out) {
    XTRY
    const int count = road.GetSectorCount();
    if (count <= 0) return false;
    // An invalid sector is replaced by the start sector, but the caller's offset is kept.
    if (sector < 0 || sector >= count) sector = road.GetStartSector();
    if (sector < 0 || sector >= count) return false;
    float u = std::clamp(offset, 0.0f, 1.0f);
    // A lap's worth of sectors at most: a road of empty sectors ends the walk.
    for (int guard = 0; guard <= count; ++guard) {
        const float length = road.GetLengthSector(sector);
        const float left = (1.0f - u) * length;
        if (length > 0.0f && distance <= left) {
            road.GetCoordFromPosition(out, u + distance / length, sector, false);
            return true;
        }
        // A negative remainder must not lengthen the distance.
        distance -= std::max(left, 0.0f);
        int a = -1, b = -1;
        road.GetNextSectors(sector, a, b);
        int next = a >= 0 && a < count ? a : b >= 0 && b < count ? b : road.GetStartSector();
        if (next < 0 || next >= count) next = sector;
        sector = next;
        u = 0.0f;
    }
    // Reached when the distance outlasts the walk; the end of the sector it stopped in then serves
    // as the point.
    road.GetCoordFromPosition(out, 1.0f, sector, false);
    return true;
    XCATCH("racetool::RoadPointAhead")
    return false;
}

// Forward (0, 1) and a point 10 along +x give cross 10 and dot 0, hence +90 degrees. Height plays
// no part.
float HorizontalAngle(const D3DXVECTOR3& forward, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    // The world is left-handed: facing +y with +z up, +x lies on the left (as the input step's
    // LEFT turns the glider).
    const float cross = forward.y * dx - forward.x * dy;
    const float dot = forward.x * dx + forward.y * dy;
    if (cross == 0.0f && dot == 0.0f) return 0.0f;
    return std::atan2(cross, dot) * 57.29577951f;
}

bool KeyDriverAngle(IRoadEngine& road, int sector, float offset, const D3DXVECTOR3& pos, const D3DXVECTOR3& forward,
                    float speed, float& angleDegrees) {
    // The glider's own place along the road: its road position is clamped to its sector's ends,
    // and a grid stands behind the start.
    float ahead = KeyDriverLookAhead(speed);
    if (sector >= 0 && sector < road.GetSectorCount()) {
        D3DXVECTOR3 at, dir;
        road.GetCoordFromPosition(at, offset, sector, false);
        road.GetDirectionFromPosition(dir, offset, sector);
        const float len = std::hypot(dir.x, dir.y);
        // Adds how far the glider stands beyond its road position, measured along the road. A
        // glider 30 behind it with a look-ahead of 20 gives -10, which is held at 0, so it aims at
        // the road position itself.
        if (len > 0.0f) ahead = std::max(0.0f, ahead + ((pos.x - at.x) * dir.x + (pos.y - at.y) * dir.y) / len);
    }
    D3DXVECTOR3 target;
    if (!RoadPointAhead(road, sector, offset, ahead, target)) return false;
    angleDegrees = HorizontalAngle(forward, pos, target);
    return std::isfinite(angleDegrees);
}

float RoadHalfWidth(IRoadEngine& road, int sector, float offset) {
    XTRY
    if (sector < 0 || sector >= road.GetSectorCount()) return kMinRoadHalfWidth;
    const int key = road.GetKeyPointFromPosition(offset, sector);
    const float width = key >= 0 ? road.GetKeyPointWidth(key, sector) : 0.0f;
    // A key point width of 80 gives 40 and is raised to 45; 120 gives 60.
    return std::max(kMinRoadHalfWidth, std::isfinite(width) ? width * 0.5f : 0.0f);
    XCATCH("racetool::RoadHalfWidth")
    return kMinRoadHalfWidth;
}

bool IsOffRoad(float distance, float halfWidth, const SNameID& surface, const SNameID& centreSurface) {
    // The negated test makes a NaN distance count as on the road.
    if (!(distance > halfWidth)) return false;
    return centreSurface.IsEmpty() || surface != centreSurface;
}

CKeyDriverInput::CKeyDriverInput(const long* frame, long delayFrames, Sense sense)
    : CActionKeysInput(frame), m_iDelay(std::max(0L, delayFrames)), m_Sense(std::move(sense)) {}

bool CKeyDriverInput::BindKeys(std::string& error) { return BindActions(kDriverActions, 4, error); }

void CKeyDriverInput::ChooseActions(long frame, bool actions[INPUT_ACTIONS]) {
    XTRY
    Keys keys{};
    float angle = 0.0f;
    // With nothing to drive, four released keys are queued, and they too take effect only after
    // the delay.
    if (m_Sense && m_Sense(angle)) {
        bool all[INPUT_ACTIONS] = {};
        KeyDriverActions(angle, all);
        for (int i = 0; i < 4; ++i) keys[static_cast<size_t>(i)] = all[kDriverActions[i]];
    }
    // A second update in one frame decides that frame again.
    if (!m_Pending.empty() && m_Pending.back().first == frame) m_Pending.back().second = keys;
    else m_Pending.emplace_back(frame, keys);
    // With a delay of 3, the decision of frame 10 is held from frame 13. If several fall due at
    // once the newest wins; before the first one no key is held.
    while (!m_Pending.empty() && m_Pending.front().first + m_iDelay <= frame) {
        m_Held = m_Pending.front().second;
        m_Pending.pop_front();
    }
    for (int i = 0; i < 4; ++i) actions[kDriverActions[i]] = m_Held[static_cast<size_t>(i)];
    XCATCH("CKeyDriverInput::ChooseActions")
}

}  // namespace racetool

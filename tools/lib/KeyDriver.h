#pragma once
// velkor-race's --key-driver: the player's glider driven as a person at the keyboard drives it,
// pressing only FORWARD, BACKWARD, LEFT and RIGHT through the profile's bindings, each decision
// taking effect a fixed time late. Its rule is the same on every track: aim at the road's centre
// line max(20, speed x 1 s) ahead along the road; a is the signed horizontal angle from the
// glider's forward axis to that point (positive to the left); LEFT while a > 5 degrees, RIGHT
// while a < -5 degrees, FORWARD, or BACKWARD instead while |a| > 35 degrees.
#include <array>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "engine/NameID.h"
#include "platform/d3dx8/D3DXMath.h"
#include "tools/lib/ActionKeysInput.h"

class IRoadEngine;

namespace racetool {

// The actions the rule holds for an angle (degrees, positive to the left).
void KeyDriverActions(float angleDegrees, bool actions[INPUT_ACTIONS]);
// How far ahead along the road the driver aims at a speed (units a second).
float KeyDriverLookAhead(float speed);
// The road's centre line `distance` along the road from a road position (sector, fraction of it),
// into the first next sector at a fork and from the finish on to the start; false without a road.
bool RoadPointAhead(IRoadEngine& road, int sector, float offset, float distance, D3DXVECTOR3& out);
// The signed angle in degrees, on the ground, from the forward axis to the point (positive: left).
float HorizontalAngle(const D3DXVECTOR3& forward, const D3DXVECTOR3& from, const D3DXVECTOR3& to);
// The rule's angle for a glider at pos on the road position (sector, offset).
bool KeyDriverAngle(IRoadEngine& road, int sector, float offset, const D3DXVECTOR3& pos, const D3DXVECTOR3& forward,
                    float speed, float& angleDegrees);

// Half the road's width at a road position: its key points' width, but never below the
// narrowest drawn road of the sample tracks (their key points keep the format's default).
float RoadHalfWidth(IRoadEngine& road, int sector, float offset);
// Whether a glider's centre is off the road: farther from the centre line than the road's half
// width and, where the ground names its surfaces, over another surface than the centre line's
// (a road painted wider than its key points say is road as far as it is drawn).
bool IsOffRoad(float distance, float halfWidth, const SNameID& surface, const SNameID& centreSurface);

class CKeyDriverInput : public CActionKeysInput {
public:
    // Called once a frame: the rule's angle now, or false when there is nothing to drive.
    using Sense = std::function<bool(float& angleDegrees)>;
    // delayFrames: race frames between a decision and its keys.
    CKeyDriverInput(const long* frame, long delayFrames, Sense sense);
    // The profile's keys of the four actions.
    bool BindKeys(std::string& error);

protected:
    void ChooseActions(long frame, bool actions[INPUT_ACTIONS]) override;

private:
    using Keys = std::array<bool, 4>;  // forward, backward, left, right
    long m_iDelay;
    Sense m_Sense;
    std::deque<std::pair<long, Keys>> m_Pending;
    Keys m_Held{};
};

}  // namespace racetool

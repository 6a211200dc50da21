#pragma once
// CXqAppEvent: the application's race event sink. Turns what happens in a race into cockpit
// messages, sounds, force feedback, the death camera, slow motion, race stages, the player's
// result and the running result table of the current track.
#include <functional>
#include <string>

#include "objects/GameEvents.h"
#include "platform/d3dx8/D3DXMath.h"

struct SMechStat;

class CXqAppEvent : public IGameEvents {
public:
    void OnGliderFinish(CGameObj* glider) override;
    void OnPlayerDamage(float value, float, float, int code, float hull) override;
    void OnFinishLap(bool completed) override;
    void OnNewLap(CGameObj* glider) override;
    void OnGliderKill(CGameObj* glider, int cause) override;
    void OnGliderBoom(CGameObj* glider) override;
    void OnGliderRespawn(CGameObj* glider) override;
    void OnGliderCollision(float force, CGameObj* glider) override;
    void OnExplosion(float) override;
    bool OnScriptEvent(const char* object, const char* event, const char* argument) override;
    void OnBonus(const char* key) override;
    void OnMessage(const char* text) override;
    void OnRocketAttack() override;
    void OnMechKill(CMech* victim, CMech* killer) override;
    void UpdateResults() override;

    void RecordRaceResult(bool completed);

    bool m_bFlag = true;
};

// The kill notice: the format's first two "%s" take the names, any other conversion is shown
// as it stands; the result is cut to 31 characters.
std::string FormatKillNotice(const char* format, const char* first, const char* second);
// The cockpit message of a picked-up bonus by its type (the accelerator's by its factor);
// null for a type that shows none.
const char* BonusMessageKey(int type, float acceleration);
// The death camera's point: up to four bounces along the velocity, then down onto what is
// below (1500 units), the glider's position when the result is not a number, and at least 8
// above the ground within 6 units of it.
using RayFirstHit = std::function<bool(const D3DXVECTOR3& from, const D3DXVECTOR3& dir, float length,
                                       D3DXVECTOR3* hit, D3DXVECTOR3* normal)>;
D3DXVECTOR3 DeathCameraPoint(const D3DXVECTOR3& position, D3DXVECTOR3 velocity, const RayFirstHit& ray,
                             const std::function<float(const D3DXVECTOR3&)>& groundHeight);

#pragma once
// IGameEvents: the one sink of what happens in a race (finishes, kills, laps, bonuses, script
// events). Every event is empty here; the application's sink turns them into messages,
// sounds, camera moves and results. Reached through g_WorldLinks.pEvents; may be missing.
class CGameObj;
class CMech;

class IGameEvents {
public:
    virtual ~IGameEvents() = default;
    virtual void OnGliderFinish(CGameObj*) {}
    virtual void OnPlayerDamage(float, float, float, int, float) {}
    virtual void OnFinishLap(bool) {}
    virtual void OnNewLap(CGameObj*) {}
    virtual void OnGliderKill(CGameObj*, int) {}
    virtual void OnGliderBoom(CGameObj*) {}
    virtual void OnGliderRespawn(CGameObj*) {}
    virtual void OnGliderCollision(float, CGameObj*) {}
    virtual void OnExplosion(float) {}
    // Forwarded to the scripts; their answer.
    virtual bool OnScriptEvent(const char*, const char*, const char*) { return false; }
    virtual void OnBonus(const char*) {}
    virtual void OnMessage(const char*) {}
    virtual void OnRocketAttack() {}
    virtual void OnMechKill(CMech*, CMech*) {}
    virtual void UpdateResults() {}
};

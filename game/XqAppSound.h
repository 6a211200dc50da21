#pragma once
// The sound scheme of the race frame as plain data: what the player's equipment shows this
// frame in, the new scheme word and the sounds to play or stop out. A warning plays when its
// bit turns on, once.
#include <cstdint>
#include <string>
#include <vector>

struct SSchemeGun {
    bool bHasRecord = false;
    float fTFire = 0.0f;
    bool bOverheated = false;
    float fHeatReserve = 1.0f;
    bool bVType = false;
    float fRateOfFire = 0.0f;
    float fReloadState = 0.0f;
    int iState = 0;  // the gun's reason for not firing (0: none)
};

struct SSchemeInput {
    SSchemeGun guns[2];
    float fEnergy = 1.0f;          // fraction
    float fPartDamage[5] = {0, 0, 0, 0, 0};
    bool bDestroyed = false;
    bool bCritical = false;
    float fShield = 1.0f;          // fraction
    float fShieldHit = 0.0f;       // non-zero while a hit's indicator decays
};

struct SSchemeSound {
    std::string key;
    bool bLoop = false;
    bool bStop = false;
};

// One frame of the scheme; lastShield is read and replaced by this frame's shield.
std::uint32_t StepSoundScheme(std::uint32_t scheme, float& lastShield, const SSchemeInput& in,
                              std::vector<SSchemeSound>& out);

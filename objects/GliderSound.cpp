// CGliderObj sounds: the player's engine (nine loops by speed and boost, a pitch that follows the
// speed), the afterburner, the others' Doppler-shifted engine, the force field while the glider
// has no strength, and the engine start. Sounds read the race; nothing of the race reads them.
#include <algorithm>
#include <cmath>

#include "audio/SoundManager.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/math/VectorOps.h"
#include "objects/Glider.h"
#include "objects/SoundView.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "platform/dsound/DSound.h"

namespace {

// Index 0 is the idle loop, 1 to 4 the off-load loops and 5 to 8 the on-load loops, so 6 gives
// SND_G_ENGINE_ONLOAD_2. The numbering must stay in step with GliderEngineMode, whose result is
// passed in here.
SNameID EngineSoundId(int k) {
    char name[48];  // room for any int, not only the 1 to 8 used
    if (k == 0) std::snprintf(name, sizeof(name), "SND_G_ENGINE_IDLE_L");
    else if (k <= 4) std::snprintf(name, sizeof(name), "SND_G_ENGINE_OFFLOAD_%d", k);
    else std::snprintf(name, sizeof(name), "SND_G_ENGINE_ONLOAD_%d", k - 4);
    return SNameID(name);
}

// Drops the vertical part, so climbing or falling changes neither the engine's loop nor its pitch.
D3DXVECTOR3 Horizontal(const D3DXVECTOR3& v) { return D3DXVECTOR3(v.x, v.y, 0.0f); }

// Decides which engine is heard: in these modes the player's glider gets the nine loops, and the
// other gliders' speeds are taken relative to the player.
bool ViewFromGlider(int mode) { return mode == 0 || mode == 1 || mode == 6; }

}  // namespace

// Counts the thresholds strictly below the speed, then moves up four when traction is above 1. A
// speed of 250 gives 3, or 7 under boost; exactly 100 still gives 1. At speed 0 the boost is
// ignored, so the idle loop stays.
int GliderEngineMode(float speed, float traction) {
    int m = 0;
    for (float threshold : {0.0f, 100.0f, 200.0f, 400.0f})
        if (threshold < speed) ++m;
    if (m > 0 && traction > 1.0f) m += 4;
    return m;
}

// Moves the pitch level towards speed / maxSpeed by at most dt / freqTime and stops at the target
// instead of overshooting. With freqTime 2 and dt 0.1 a call moves it 0.05. A freqTime of 0 or
// less jumps straight to the target. The target isn't capped at 1, so a speed above maxSpeed
// raises it further.
float GliderEnginePitchStep(float level, float speed, float dt, const SGliderEngineSound& s) {
    const float target = s.maxSpeed > 0.0f ? speed / s.maxSpeed : 1.0f;
    const float step = s.freqTime > 0.0f ? dt / s.freqTime : std::fabs(target - level);
    if (level < target) return std::min(level + step, target);
    return std::max(level - step, target);
}

float GliderEngineFrequency(float level, const SGliderEngineSound& s) {
    // The level is held at 0 or more because pow of a negative base with a fractional exponent is
    // NaN.
    return s.minFreq + (s.maxFreq - s.minFreq) * std::pow(std::max(level, 0.0f), s.power);
}

// A negative result means silence, which the caller tests for. Above 54 the volume runs from
// minVolume towards maxVolume: with maxSpeed 154, a speed of 104 gives x = 0.5, halfway between
// them, scaled by the fade. From maxSpeed on it is the plain fade, whatever maxVolume says.
float GliderAfterburnerVolume(float speed, float playerFade, const SGliderEngineSound& s) {
    if (speed <= 54.0f) return -1.0f;
    const float x = s.maxSpeed > 54.0f ? (speed - 54.0f) / (s.maxSpeed - 54.0f) : 1.0f;
    if (x >= 1.0f) return playerFade;
    return playerFade * (s.minVolume + x * (s.maxVolume - s.minVolume));
}

void CGliderObj::SetEffectSound(bool on) {
    XTRY
    if (on == engineEffectsOn) return;
    // The state and the visual restart come before the sound checks, so the effect also switches
    // when there is no sound manager or the glider is out of earshot.
    engineEffectsOn = on;
    engineEffectTime = 0.0f;
    RestartStartEffect();
    if (!on || !g_pSoundManager) return;
    SNameID start("SND_G_ENGINE_START");
    const float range = g_pSoundManager->GetMaxDist(start);
    const D3DXVECTOR3 d = transform.position - g_pSoundManager->GetListenerPosition();
    // Compares squares to save a root; a range of 0 or less means no distance limit.
    if (range > 0.0f && Vec3Dot(d, d) > range * range) return;
    // A start sound still running is left to finish. One that has ended is deleted before its
    // handle is overwritten, so the old source isn't lost.
    if (engineStartSound != -1 && g_pSoundManager->IsPlayingSndSrc(engineStartSound)) return;
    if (engineStartSound != -1) g_pSoundManager->DeleteSndSrc(engineStartSound, false);
    engineStartSound = g_pSoundManager->AddSndSrc(start, transform.position);
    if (engineStartSound != -1) g_pSoundManager->PlaySndSrc(engineStartSound, false, false, false);
    XCATCH("CGliderObj::SetEffectSound")
}

void CGliderObj::StopGliderSounds() {
    XTRY
    if (!g_pSoundManager) return;
    // Pointers let one loop walk separate fields; -1 marks a sound that has no source yet.
    for (std::int32_t* h : {&loopSound, &collisionSound, &forceFieldSound, &afterburnerSound, &engineStartSound})
        if (*h != -1) g_pSoundManager->StopSndSrc(*h, false);
    for (std::int32_t h : engineSounds)
        if (h != -1) g_pSoundManager->StopSndSrc(h, false);
    XCATCH("CGliderObj::StopGliderSounds")
}

void CGliderObj::ProcessingEngineSound(float dt) {
    XTRY
    CSoundManager* sounds = g_pSoundManager;
    if (!sounds) return;
    auto stop = [sounds](std::int32_t h) {
        if (h != -1) sounds->StopSndSrc(h, false);
    };
    if (dead) {
        for (std::int32_t h : engineSounds) stop(h);
        return;
    }
    float s = body ? Vec3Length(Horizontal(body->GetVelocity())) : 0.0f;
    // Caps the speed at 600 and turns the tiny drift of a resting glider into an exact 0, which
    // selects the idle loop for the player and silences the others' engine below.
    if (s >= 600.0f) s = 600.0f;
    else if (s < 0.1f) s = 0.0f;
    const SGliderEngineSound& settings = GliderDisplaySettings().engine;
    const float fade = g_EngineOptions.fPlayerFade;
    const int mode = CameraMode();
    if (IsPlayer() && ViewFromGlider(mode)) {
        const float volume = GliderAfterburnerVolume(s, fade, settings);
        if (volume >= 0.0f) {
            if (afterburnerSound == -1) {
                SNameID id("SND_G_ENGINE_AFTERBURNER_L");
                afterburnerSound = sounds->AddSndSrc(id, transform.position);
            }
            if (afterburnerSound != -1) {
                if (!sounds->IsPlayingSndSrc(afterburnerSound)) sounds->PlaySndSrc(afterburnerSound, true, false, false);
                sounds->SetVolumeSndSrc(afterburnerSound, volume);
            }
        } else {
            stop(afterburnerSound);
        }
        const int m = GliderEngineMode(s, tractionInput);
        enginePitch = GliderEnginePitchStep(enginePitch, s, dt, settings);
        const float frequency = GliderEngineFrequency(enginePitch, settings);
        // Sources are made on first use and their handles kept, so returning to a speed band
        // restarts the same source.
        if (engineSounds[m] == -1) {
            SNameID id = EngineSoundId(m);
            engineSounds[m] = sounds->AddSndSrc(id, D3DXVECTOR3(0, 0, 0));
        }
        if (engineSounds[m] != -1 && !sounds->IsPlayingSndSrc(engineSounds[m])) {
            sounds->PlaySndSrc(engineSounds[m], true, false, false);
            sounds->SetVolumeSndSrc(engineSounds[m], fade);
        }
        // One loop at a time: the others are stopped, and the pitch is set on whatever still
        // plays, so a change of loop doesn't break the pitch.
        for (int k = 0; k < 9; ++k) {
            if (k != m) stop(engineSounds[k]);
            if (engineSounds[k] != -1 && sounds->IsPlayingSndSrc(engineSounds[k]))
                sounds->SetFrequenceSndSrc(engineSounds[k], frequency);
        }
        return;
    }
    stop(afterburnerSound);
    // Slot 0 is left out because the outside engine below runs in it.
    for (int k = 1; k < 9; ++k) stop(engineSounds[k]);
    SNameID enemy("SND_G_ENGINE_ENEMY");
    const float range = sounds->GetMaxDist(enemy);
    const D3DXVECTOR3 d = transform.position - sounds->GetListenerPosition();
    if (s != 0.0f && (range <= 0.0f || Vec3Dot(d, d) <= range * range)) {
        if (engineSounds[0] == -1) engineSounds[0] = sounds->AddSndSrc(enemy, transform.position);
        if (engineSounds[0] == -1) return;
        D3DXVECTOR3 speed = body ? Horizontal(body->GetVelocity()) : D3DXVECTOR3(0, 0, 0);
        CWorld* world = g_WorldLinks.pWorld;
        auto* player = world ? dynamic_cast<CGameObj*>(world->GetPlayerGlider()) : nullptr;
        // Seen from the player's glider, the Doppler shift depends on relative motion: two gliders
        // flying side by side at 300 give a speed of 0 and no shift.
        if (player && player->body && ViewFromGlider(mode)) speed -= Horizontal(player->body->GetVelocity());
        sounds->SetPosSndSrc(engineSounds[0], transform.position);
        sounds->SetSpeedSndSrc(engineSounds[0], speed);
        if (!sounds->IsPlayingSndSrc(engineSounds[0])) sounds->PlaySndSrc(engineSounds[0], true, false, false);
    } else {
        stop(engineSounds[0]);
    }
    XCATCH("CGliderObj::ProcessingEngineSound")
}

void CGliderObj::RunForceFieldSound() {
    XTRY
    CSoundManager* sounds = g_pSoundManager;
    if (!sounds) return;
    if (hasStrength) {
        if (forceFieldSound != -1) sounds->DeleteSndSrc(forceFieldSound, false);
        return;
    }
    const bool playerView = IsPlayerView();
    if (forceFieldSound == -1) {
        SNameID id("SND_G_FORCEFIELD_FULL");
        forceFieldSound = sounds->AddSndSrc(id, transform.position);
        if (forceFieldSound == -1) return;
        // DS3DMODE_DISABLE switches off 3D processing, so in the player's view the sound isn't
        // placed in space; that is why the position is updated only for the other views. The mode
        // is set only when the source is made.
        sounds->SetModeSndSrc(forceFieldSound, playerView ? DS3DMODE_DISABLE : DS3DMODE_NORMAL);
    }
    if (!sounds->IsPlayingSndSrc(forceFieldSound)) sounds->PlaySndSrc(forceFieldSound, true, false, false);
    if (!playerView) sounds->SetPosSndSrc(forceFieldSound, transform.position);
    if (IsPlayer()) UpdateSndSrcForView(g_WorldLinks.pWorld, forceFieldSound, true);
    XCATCH("CGliderObj::RunForceFieldSound")
}

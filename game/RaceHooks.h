#pragma once
// What the race glue and the race events ask of the presentation (cockpit messages, the
// camera, the black overlay), of the sound, music and force-feedback services and of the
// profile. The game's hooks go to the services that exist (the cockpit's through GetCockpit);
// the camera object and the renderer fill theirs in when they arrive. Tests install a
// recording set.
#include "platform/d3dx8/D3DXMath.h"

class IRaceHooks {
public:
    virtual ~IRaceHooks() = default;
    // Cockpit.
    virtual void AddMessage(const char* text, float seconds, const char* sound);
    virtual void ClearMessages();
    virtual void AddDamage(float amount);
    // Sound without position, force feedback, music.
    virtual void PlaySound(const char* key);
    virtual void PlayFeedback(const char* cue);
    virtual void StopMusic(float fade);
    virtual void PlayMusic(const char* key, float fadeIn);
    // Camera.
    virtual int GetCameraMode() { return m_iCameraMode; }
    virtual void SetCameraMode(int mode) { m_iCameraMode = mode; }
    virtual void RestoreCameraMode(int) {}
    virtual void SetCameraPosition(const D3DXVECTOR3&) {}
    virtual void AssignCameraTransform(const D3DXMATRIX&) {}
    virtual bool IsExternalCamera() { return false; }
    // The current profile's view mode (non-zero: the cockpit view).
    virtual int ProfileViewMode() { return 0; }
    // The full-screen black overlay of this frame.
    virtual void DrawOverlay(float) {}
    // [CONFIG] SlowMotionEnable is 1.
    virtual bool SlowMotionEnabled();

protected:
    int m_iCameraMode = 0;
};

IRaceHooks& GetRaceHooks();
// Null puts the game's own hooks back.
void SetRaceHooks(IRaceHooks* hooks);

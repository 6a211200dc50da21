#pragma once
// What the race glue and the race events ask of the presentation (cockpit messages, the
// camera, the black overlay), of the sound, music and force-feedback services and of the
// profile. The game's hooks go to the services that exist: the cockpit (GetCockpit), the race
// world's camera object, the application's 2D interface for the overlay. Tests install a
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
    // Camera: the race world's camera object (the mode is kept here too while there is none).
    virtual int GetCameraMode();
    virtual void SetCameraMode(int mode);
    virtual void RestoreCameraMode(int save);
    virtual void SetCameraPosition(const D3DXVECTOR3& position);
    virtual void AssignCameraTransform(const D3DXMATRIX& matrix);
    virtual bool IsExternalCamera();
    // The current profile's view mode (non-zero: the cockpit view).
    virtual int ProfileViewMode();
    // The full-screen black overlay of this frame (alpha 0..1).
    virtual void DrawOverlay(float alpha);
    // [CONFIG] SlowMotionEnable is 1.
    virtual bool SlowMotionEnabled();

protected:
    int m_iCameraMode = 0;
};

IRaceHooks& GetRaceHooks();
// Null puts the game's own hooks back.
void SetRaceHooks(IRaceHooks* hooks);

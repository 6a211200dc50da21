#pragma once
// The race behind the menus. The dialog owns the timing and the choice of replay camera; the
// race itself (the menu track, its gliders, the world's step and drawing) lies above the
// toolkit, so the game installs it as g_pMenuBackground. Without one the menus stand on black.
#include <vector>

struct SMenuCamera {
    float position[3] = {0, 0, 0};
    float axis[3] = {0, 0, 1};  // the direction axis
    int type = 0;               // 1: looks along its axis from 500 units behind its point
};

class IMenuBackground {
public:
    virtual ~IMenuBackground() = default;
    // The dialog's start: loads the menu track the first time, lists the replay cameras
    // (without "CAMERA_FINISH"), quiets the race events when swapSink is set. Nothing when frozen.
    virtual void Start(bool frozen, bool swapSink) = 0;
    // The dialog's end: restores what Start changed. Nothing when frozen.
    virtual void Stop(bool frozen, bool swapSink) = 0;
    virtual bool MenuTrackLoaded() = 0;
    virtual const std::vector<SMenuCamera>& Cameras() = 0;
    // The followed glider's position; false without one.
    virtual bool FollowedPosition(float out[3]) = 0;
    virtual int RaceCameraMode() = 0;
    virtual void SetRaceCameraMode(int mode) = 0;
    // The race camera takes the replay camera's transform, mode and field of view.
    virtual void UseReplayCamera(int index) = 0;
    virtual void UpdateFollowView() = 0;
    // One step of the race by dt (0 while frozen or paused), then its drawing and listener.
    virtual void Step(float dt) = 0;
    virtual bool Paused() { return false; }
    virtual float TimeScale() { return 1.0f; }
};

extern IMenuBackground* g_pMenuBackground;

// The replay camera nearest to the point (a type-1 camera by its point 500 units along its
// axis); -1 when there is none. dist2 gets the squared distance.
int NearestMenuCamera(const std::vector<SMenuCamera>& cameras, const float point[3], float* dist2);

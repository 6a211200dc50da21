#pragma once
// The widgets' way to a model drawn into a UI rectangle. The model view lives with the race
// presentation's cockpit, above this room; it installs itself here, and without it the
// widgets lay out and animate as usual and draw no model.
#include <cstdint>
#include <functional>

#include "engine/NameID.h"
#include "platform/WinTypes.h"

struct SUIModelDraw {
    SNameID model;
    RECT rect{0, 0, 0, 0};     // the square the model fills
    float angle = 0.0f;        // radians about the vertical axis
    bool keepViewport = false;
    DWORD tint = 0xFFFFFFFF;
    float scale = 1.0f;
    float tilt = 0.0f;
    bool cameraAbove = true;
};

using UIModelDrawFn = std::function<void(SUIModelDraw&)>;
void SetUIModelDrawHook(UIModelDrawFn fn);
bool HasUIModelDrawHook();
void UIRenderModel(SUIModelDraw& draw);

// A model id that was looked up and not found (or never named) draws nothing.
bool UIHasModel(const SNameID& id);
// The largest square centred in the rectangle.
RECT UICentredSquare(const RECT& r);
// One frame of a model's turn: `speed` radians a second, kept within a full turn by
// subtraction, so the turn stays smooth across the wrap.
void UITurnAngle(float& angle, float speed, float dt);
// Whole pixels of a slide at `speed` pixels a second; the fraction waits in `carry`, so a
// slide keeps moving at frame rates where one frame's step is below a pixel.
int UISlideStep(float speed, float dt, float& carry);

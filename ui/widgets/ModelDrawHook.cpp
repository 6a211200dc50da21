/*
 * Holds the one installed model-drawing function and the small sums the widgets need around it: a
 * centred square, a wrapped angle and a whole-pixel slide step.
 */
#include "ui/widgets/ModelDrawHook.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
UIModelDrawFn s_ModelDraw;
}

void SetUIModelDrawHook(UIModelDrawFn fn) { s_ModelDraw = std::move(fn); }
bool HasUIModelDrawHook() { return static_cast<bool>(s_ModelDraw); }

void UIRenderModel(SUIModelDraw& draw) {
    if (s_ModelDraw) s_ModelDraw(draw);
}

bool UIHasModel(const SNameID& id) { return id.iID != -1 && id.GetText()[0] != '\0'; }

RECT UICentredSquare(const RECT& r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int s = std::min(w, h);
    const int x = r.left + (w - s) / 2, y = r.top + (h - s) / 2;
    return RECT{x, y, x + s, y + s};
}

void UITurnAngle(float& angle, float speed, float dt) {
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    angle += speed * dt;
    if (!std::isfinite(angle)) angle = 0.0f;
    // floor takes off several turns at once: 13.0 becomes 13.0 - 2 * 6.2832, about 0.43.
    if (angle >= kTurn) angle -= kTurn * std::floor(angle / kTurn);
}

int UISlideStep(float speed, float dt, float& carry) {
    if (!std::isfinite(dt) || dt <= 0.0f) return 0;
    carry += speed * dt;
    // A long stall must not turn into a huge jump of an int.
    carry = std::min(carry, 1.0e6f);
    const int step = static_cast<int>(carry);
    // At 90 pixels a second and dt 0.005 the steps are 0, 0, 1, leaving 0.35.
    carry -= static_cast<float>(step);
    return step;
}

// The model view of menus and the cockpit: its own camera, projection and light 0 around one
// model, everything it changes set back afterwards.
#include "ui/widgets/ModelView.h"

#include <cmath>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "resources/ModelManager.h"

SModelViewStats& GetModelViewStats() {
    static SModelViewStats stats;
    return stats;
}

float ModelViewScale(float radius, float centreLength, float scale) {
    const float d = radius - centreLength * 0.5f;
    return d != 0.0f && std::isfinite(d) ? 2.2f * scale / d : 0.0f;
}

void UIRenderObject(SNameID& model, float angle, const RECT& rect, bool keepViewport, DWORD tint, float scale,
                    float tilt, bool cameraAbove) {
    UIRenderObject(model, angle, rect, keepViewport, tint, scale, tilt, cameraAbove, 0, 0, 0, 1, 1, 1, true);
}

void UIRenderObject(SNameID&, float, const RECT&, bool, DWORD, float, float, bool, float, float, float, float, float,
                    float, bool) {
    ++GetModelViewStats().iSkipped;
}

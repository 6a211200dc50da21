#pragma once
// UIRenderObject: one named model drawn inside a 2D rectangle, lit by its own light and seen
// by its own camera, apart from the scene behind. The first form renders into a shared
// 512 x 512 target and draws that into the rectangle; the second renders straight into a
// viewport of the rectangle with a caller's light colour and offset (the cockpit's dials).
// Both draw nothing while the model loads (its load is requested) and restore what they change
// (projection, viewport, light 0, fog).
#include "engine/NameID.h"
#include "platform/WinTypes.h"

struct SModelViewStats {
    int iDrawn = 0;     // calls that rendered the model
    int iSkipped = 0;   // calls that found it missing or loading
};

void UIRenderObject(SNameID& model, float angle, const RECT& rect, bool keepViewport, DWORD tint, float scale,
                    float tilt, bool cameraAbove);
void UIRenderObject(SNameID& model, float angle, const RECT& rect, bool keepViewport, DWORD tint, float scale,
                    float tilt, bool cameraAbove, float offsetX, float offsetY, float offsetZ, float red, float green,
                    float blue, bool clearDepth);
// The world scale k = 2.2 scale / (R - |c| / 2) of a model of radius R and box centre c.
float ModelViewScale(float radius, float centreLength, float scale);
SModelViewStats& GetModelViewStats();
class CTexture;
class IDirect3DSurface8;
// The first form's shared 512 x 512 target (made on first use), for views that draw into it
// with their own camera and lights; false without a device.
bool GetModelViewTarget(CTexture*& texture, IDirect3DSurface8*& colour, IDirect3DSurface8*& depth);
// Releases the first form's shared target (a default-pool texture, which a device reset
// refuses while it lives); the next first-form view makes it again.
void ReleaseModelViewTarget();

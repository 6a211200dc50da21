#pragma once
// Drawing helpers of every widget and screen: outlined and filled rectangles, a measuring
// grid, word-wrapped aligned text with a shadow, and rectangles and points that slide toward
// a target at a speed in pixels per second. They draw through the UI root's 2D interface in
// the font currently selected on it.
#include "engine/NameID.h"
#include "engine/XArray.h"
#include "engine/XString.h"
#include "platform/WinTypes.h"

class IGraphicInterface;
class IUI;

namespace UI {

void SelectFont(IGraphicInterface* g, const char* name);
// Margins read as {left, right, top, bottom}; null means 5 on every side.
void DrawRect(bool filled, const RECT& rect, DWORD colour, IUI* ui);
void DrawGrid(IUI* ui, const RECT& rect, DWORD colour);
void ParseText(CXArray<CXAnsiString>& lines, const char* text, const RECT& rect, IUI* ui);
void DrawText(const RECT& rect, const char* text, int align, IUI* ui, DWORD colour, const RECT* margins, bool clip);
void FitTextRect(RECT& rect, const char* text, IUI* ui, const RECT* margins);
// `carry` keeps the fraction of a pixel the last step could not move, so that a slide does
// not stall when one frame's step is below a pixel (very high frame rates).
void RectAnimation(const RECT& target, RECT& current, float speed, float& carry);
void PointAnimation(const POINT& target, POINT& current, float speed, float& carry);
// Advances the angle by frame time x speed (360 or more starts again at 0) and draws the model
// turned by it in the rectangle's largest centred square; a model known to be missing is not.
void DrawModel(SNameID& model, const RECT& rect, float& angle, float speed);

// The texel window of a sprite at (x, y) of its sheet, as large as the destination: the sheet's
// texels land one to one on the screen. The screens' sources name only the origin (their far
// corner is the origin plus the sheet's size), which the 2D interface would read as a window
// over the whole sheet.
inline RECT SpriteWindow(int x, int y, const RECT& dest) {
    return RECT{x, y, x + (dest.right - dest.left), y + (dest.bottom - dest.top)};
}

}  // namespace UI

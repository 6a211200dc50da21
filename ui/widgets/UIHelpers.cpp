/*
 * Provides the drawing and layout helpers the widgets share: boxes, grids, wrapped text,
 * frame-timed movement and a model view. ParseText is the common base of the text functions:
 * DrawText places the lines it yields, and FitTextRect grows a rectangle to hold them. They
 * measure in whichever font is selected, so the caller selects it first. The 2D drawing helpers
 * that take a ui get their graphic interface from it and return without drawing if there is none.
 * The movement helpers leave their fractional remainder with the caller.
 */
#include "ui/widgets/UIHelpers.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "ui/toolkit/UI.h"
#include "ui/widgets/ModelView.h"

namespace {

// The characters [from, from + count) of the text, clamped to it.
std::string Sub(const std::string& text, int from, int count) {
    const int n = static_cast<int>(text.size());
    // substr throws if the start lies past the end; clamped, a start of 4 in a text of 3 gives an
    // empty string.
    from = std::clamp(from, 0, n);
    count = std::clamp(count, 0, n - from);
    return text.substr(static_cast<size_t>(from), static_cast<size_t>(count));
}

const RECT kDefaultMargins{5, 5, 5, 5};

void Append(CXArray<CXAnsiString>& lines, const std::string& s) {
    CXAnsiString line;
    line = s.c_str();
    lines.Add(line);
}


// Slides one coordinate toward its target by a whole step.
void Slide(LONG& c, LONG t, int step) {
    // The new value is checked against the target so that it cannot overshoot: from 10 toward 4
    // with step 8 it stops at 4, not 2.
    if (c > t) {
        c -= step;
        if (c < t) c = t;
    } else if (c < t) {
        c += step;
        if (c > t) c = t;
    }
}

// Converts frame time into whole pixels and keeps the fraction for the next call. At speed 100 and
// 0.016 s a frame, the first call gives 1 and carries 0.6, the second gives 2 and carries 0.2.
// Without the carry, movement slower than a pixel a frame would never start.
int Step(float speed, float& carry) {
    const float exact = g_FrameTimer.GetFrameTime() * speed + carry;
    const int step = static_cast<int>(exact);
    carry = exact - static_cast<float>(step);
    return step;
}

}  // namespace

namespace UI {

void SelectFont(IGraphicInterface* g, const char* name) {
    SNameID font(name);
    g->SetFont(font);
}

void DrawRect(bool filled, const RECT& r, DWORD colour, IUI* ui) {
    XTRY
    IGraphicInterface* g = OwnerGraphic(ui);
    if (!g) return;
    if (filled) {
        g->FillRect(r, colour);
        return;
    }
    // The outline is four strips one pixel thick, all inside r, whose right and bottom are
    // exclusive.
    g->FillRect(RECT{r.left, r.top, r.right, r.top + 1}, colour);
    g->FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
    g->FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
    g->FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
    XCATCH("UI::DrawRect()")
}

void DrawGrid(IUI* ui, const RECT& r, DWORD colour) {
    XTRY
    IGraphicInterface* g = OwnerGraphic(ui);
    if (!g) return;
    const float left = static_cast<float>(r.left), top = static_cast<float>(r.top);
    const float width = static_cast<float>(r.right - r.left), height = static_cast<float>(r.bottom - r.top);
    // The factor is 1/15, so the pitch is at least about 15 pixels. A width of 100 gives 6
    // columns, and the lines are spread some 16.7 apart to span the whole width.
    const int n = static_cast<int>(width * 0.06666667f);
    const int m = static_cast<int>(height * 0.06666667f);
    // Below one pitch there is no column or row to divide by: the grid is just its edges.
    if (n > 0)
        for (int i = 0; i <= n; ++i) {
            const int x = static_cast<int>(static_cast<float>(i) * (width / static_cast<float>(n)) + left);
            g->FillRect(RECT{x, r.top, x + 1, r.top + static_cast<int>(height)}, colour);
        }
    if (m > 0)
        for (int j = 0; j <= m; ++j) {
            const int y = static_cast<int>(static_cast<float>(j) * (height / static_cast<float>(m)) + top);
            g->FillRect(RECT{r.left, y, r.left + static_cast<int>(width), y + 1}, colour);
        }
    XCATCH("UI::DrawGrid()")
}

// Breaks the text into lines no wider than rect where its words allow, and appends them to lines
// without clearing it. s is the start of the current line and b the last break that still fitted;
// b < s means the line has no such break yet. If only "aa bb" fits, "aa bb cc" yields "aa bb" and
// "cc". Null or empty text adds nothing.
void ParseText(CXArray<CXAnsiString>& lines, const char* text, const RECT& rect, IUI* ui) {
    XTRY
    IGraphicInterface* g = OwnerGraphic(ui);
    if (!g || !text) return;
    const std::string t(text);
    const int W = rect.right - rect.left;
    const int len = static_cast<int>(t.size());
    int s = 0, b = -1;
    for (int i = 0; i < len; ++i) {
        const char c = t[static_cast<size_t>(i)];
        // The last character is kept out of this branch even if it is a separator, so the closing
        // branch runs and the final line is not lost.
        if ((c == ' ' || c == '\n') && i != len - 1) {
            if (g->TextWidth(Sub(t, s, i - s).c_str()) <= W) {
                if (c == '\n') {
                    Append(lines, Sub(t, s, i - s));
                    s = i + 1;
                }
                b = i;
            } else if (b < s) {
                // A word longer than the line: it stands alone rather than leaving an empty
                // line and being read again.
                Append(lines, Sub(t, s, i - s));
                s = i + 1;
                b = i;
            } else {
                // The line ends at the last break that fitted, and the text after it opens the
                // next line. The separator itself goes into neither.
                Append(lines, Sub(t, s, b - s));
                s = b + 1;
                b = i;
            }
        } else if (i == len - 1) {
            const std::string rest = Sub(t, s, i - s + 1);
            // A remainder without a usable break is added whole, even if it is too wide.
            if (g->TextWidth(rest.c_str()) <= W || b < s) {
                Append(lines, rest);
            } else {
                Append(lines, Sub(t, s, b - s));
                Append(lines, Sub(t, b + 1, len - b - 1));
            }
        }
    }
    XCATCH("UI::ParseText()")
}

void DrawText(const RECT& r, const char* text, int align, IUI* ui, DWORD colour, const RECT* margins, bool clip) {
    XTRY
    IGraphicInterface* g = OwnerGraphic(ui);
    if (!g) return;
    const RECT& m = margins ? *margins : kDefaultMargins;  // {left, right, top, bottom}
    const RECT wrap{r.left + m.left, r.top + m.top, r.right - m.right, r.bottom - m.bottom};
    CXArray<CXAnsiString> lines(16, 8);
    ParseText(lines, text, wrap, ui);
    if (lines.GetCount() == 0) return;
    const int h0 = g->TextHeight();
    // Two pixels separate the lines and none follow the last: 3 lines of height 12 make 40.
    const int T = lines.GetCount() * (h0 + 2) - 2;
    const int width = r.right - r.left, height = r.bottom - r.top;
    for (int i = 0; i < lines.GetCount(); ++i) {
        const char* line = lines[i].c_str();
        const int w = g->TextWidth(line), h = g->TextHeight();
        int x = r.left, y = r.top;
        // Cases 0 and 3 centre horizontally over the full width, ignoring the side margins; 1, 4,
        // 8 and 9 go left, 2, 5, 6 and 7 right. Vertically 6 and 8 go to the top, 3, 7 and 9 to
        // the bottom, and the rest to the middle. Any other value uses the bare top left corner.
        switch (align) {
        case 0: x = r.left + (width - w) / 2; y = r.top + (height - T) / 2; break;
        case 1: case 4: x = r.left + m.left; y = r.top + (height - T) / 2; break;
        case 2: case 5: x = r.right - w - m.right; y = r.top + (height - T) / 2; break;
        case 3: x = r.left + (width - w) / 2; y = r.bottom - T - m.bottom; break;
        case 6: x = r.right - w - m.right; y = r.top + m.top; break;
        case 7: x = r.right - w - m.right; y = r.bottom - T - m.bottom; break;
        case 8: x = r.left + m.left; y = r.top + m.top; break;
        case 9: x = r.left + m.left; y = r.bottom - T - m.bottom; break;
        default: break;
        }
        y += i * (h + 2);
        // Tested against the whole field, not the margins. With clip set, a line that sticks out
        // is left out entirely rather than cut; otherwise it is drawn past the edge.
        const bool inside = y >= r.top && y + h <= r.bottom && x >= r.left && x + w <= r.right;
        if (clip && !inside) {
            // A caption left out is a layout or text fault of the data: said once per line, so
            // the walks find it at every resolution they run.
            static std::set<std::string> s_Reported;
            if (s_Reported.insert(line).second)
                g_Log.Error("text \"%s\" does not fit its field (%d x %d in %d x %d)", line, w, h, width, height);
            continue;
        }
        g->DrawText(line, x + 1, y + 1, 0xFF000000);
        g->DrawText(line, x, y, colour);
    }
    XCATCH("UI::DrawText()")
}

// Grows r about its centre until the wrapped text fits, and never shrinks it. Wrapping uses the
// width on entry, so the width grows only for a line that could not be broken to fit.
void FitTextRect(RECT& r, const char* text, IUI* ui, const RECT* margins) {
    IGraphicInterface* g = OwnerGraphic(ui);
    if (!g) return;
    const RECT& m = margins ? *margins : kDefaultMargins;
    const RECT wrap{r.left + m.left, r.top + m.top, r.right - m.right, r.bottom - m.bottom};
    CXArray<CXAnsiString> lines(16, 8);
    ParseText(lines, text, wrap, ui);
    if (lines.GetCount() == 0) return;
    const int T = lines.GetCount() * (g->TextHeight() + 2) - 2;
    int wMax = 0;
    for (int i = 0; i < lines.GetCount(); ++i) wMax = std::max(wMax, g->TextWidth(lines[i].c_str()));
    const int ha = (r.bottom - m.bottom) - (r.top + m.top);
    if (ha < T) {
        // Half the shortfall goes to each side: text 40 high in 20 available moves top and bottom
        // by 10 each.
        const int d = (T - ha) / 2;
        r.top -= d;
        r.bottom += d;
    }
    const int wa = (r.right - m.right) - (r.left + m.left);
    if (wa < wMax) {
        const int d = (wMax - wa) / 2;
        r.left -= d;
        r.right += d;
    }
}

void RectAnimation(const RECT& target, RECT& current, float speed, float& carry) {
    // One step serves all four edges. A Step call per edge would count the frame time four times,
    // and each animation needs a carry of its own.
    const int step = Step(speed, carry);
    Slide(current.left, target.left, step);
    Slide(current.right, target.right, step);
    Slide(current.top, target.top, step);
    Slide(current.bottom, target.bottom, step);
}

void PointAnimation(const POINT& target, POINT& current, float speed, float& carry) {
    const int step = Step(speed, carry);
    Slide(current.x, target.x, step);
    Slide(current.y, target.y, step);
}

void DrawModel(SNameID& model, const RECT& rect, float& angle, float speed) {
    XTRY
    angle += g_FrameTimer.GetFrameTime() * speed;
    // A full turn restarts at 0 and drops the excess angle.
    if (angle >= 360.0f) angle = 0.0f;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    RECT square;
    // Takes the largest centred square: in a 200 x 100 rectangle at the origin it spans 50 to 150
    // across.
    if (w > h) {
        square.left = rect.left + (w - h) / 2;
        square.top = rect.top;
        square.right = square.left + h;
        square.bottom = rect.top + h;
    } else {
        square.left = rect.left;
        square.top = rect.top + (h - w) / 2;
        square.right = rect.left + w;
        square.bottom = square.top + w;
    }
    // With id -1 nothing is drawn, though the angle has already advanced.
    if (model.iID == -1) return;
    UIRenderObject(model, angle, square, false, 0xFFFFFFFF, 1.0f, 0.0f, true);
    XCATCH("UI::DrawModel()")
}

}  // namespace UI

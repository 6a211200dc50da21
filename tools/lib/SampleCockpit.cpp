#include "tools/lib/SampleCockpit.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/DataBase.h"
#include "platform/WinIni.h"
#include "tools/lib/RadarMap.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLocation.h"
#include "tools/lib/SampleScripts.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/TextureWriter.h"

namespace sampledata {

namespace {

// Every piece the cockpit names (top-left texel, the rectangle painted), and what it shows.
enum class EPiece {
    SpeedPanel, SpeedArc, BurnerArc, HealthPanel, TotalArc, HullArc, LivesPlate, Times, Icon, TimerCap, TimerBody,
    LapPlate, BarFrame, BarFill, Corner
};
struct SPiece {
    int u, v, w, h;
    EPiece kind;
    int glyph;  // icons: what they picture
};

enum EGlyph {
    kGlyphTwinGun, kGlyphHeavyGun, kGlyphRocket, kGlyphMine, kGlyphHoming, kGlyphCluster, kGlyphTimedBomb,
    kGlyphDrive, kGlyphAccelerator, kGlyphMultiplier, kGlyphShield, kGlyphBigAccelerator, kGlyphStar
};

const SPiece kPieces[] = {
    {2, 284, 128, 268, EPiece::SpeedPanel, 0},    {132, 284, 128, 268, EPiece::SpeedArc, 0},
    {262, 284, 128, 268, EPiece::BurnerArc, 0},   {0, 0, 128, 268, EPiece::HealthPanel, 0},
    {130, 0, 128, 268, EPiece::TotalArc, 0},      {260, 0, 128, 268, EPiece::HullArc, 0},
    {399, 408, 74, 55, EPiece::LivesPlate, 0},    {476, 220, 19, 18, EPiece::Times, 0},
    // Weapon icons by index: the guns, missiles and device without an icon, missile icons 1
    // and 2, the device's icon 1.
    {399, 628, 74, 55, EPiece::Icon, kGlyphTwinGun},      {399, 573, 74, 55, EPiece::Icon, kGlyphHeavyGun},
    {399, 518, 74, 55, EPiece::Icon, kGlyphRocket},       {399, 463, 74, 55, EPiece::Icon, kGlyphMine},
    {399, 793, 74, 55, EPiece::Icon, kGlyphHoming},       {399, 903, 74, 55, EPiece::Icon, kGlyphCluster},
    {399, 848, 74, 55, EPiece::Icon, kGlyphTimedBomb},
    // Bonus icons 0..5: drive, accelerator, multiplier, shield, strong accelerator, spare.
    {399, 353, 74, 55, EPiece::Icon, kGlyphDrive},        {399, 298, 74, 55, EPiece::Icon, kGlyphAccelerator},
    {399, 243, 74, 55, EPiece::Icon, kGlyphMultiplier},   {399, 188, 74, 55, EPiece::Icon, kGlyphShield},
    {399, 683, 74, 55, EPiece::Icon, kGlyphBigAccelerator}, {399, 738, 74, 55, EPiece::Icon, kGlyphStar},
    // The race clock's plate is one strip drawn as two overlapping pieces (201..299 and
    // 261..401): its body is the same in every column from 261 on, so the overlap does not show.
    {201, 555, 60, 29, EPiece::TimerCap, 0},      {261, 555, 138, 29, EPiece::TimerBody, 0},
    {1, 555, 198, 30, EPiece::LapPlate, 0},       {475, 327, 21, 80, EPiece::BarFrame, 0},
    {475, 244, 21, 16, EPiece::BarFill, 0},       {474, 189, 27, 27, EPiece::Corner, 0},
};

// ---- colours and shapes ----

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

struct SColour {
    float a, r, g, b;
};

SColour Rgb(std::uint32_t c, float a = 1.0f) {
    return {a, static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
            static_cast<float>(c & 0xFF) / 255.0f};
}

SColour Mix(const SColour& p, const SColour& q, float t) {
    t = Clamp01(t);
    return {p.a + (q.a - p.a) * t, p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t};
}

// Paints src over dst with coverage c (straight alpha).
SColour Over(const SColour& dst, const SColour& src, float c) {
    const float a = Clamp01(src.a * c);
    const float out = a + dst.a * (1.0f - a);
    if (out <= 0.0f) return {0, src.r, src.g, src.b};
    auto ch = [&](float s, float d) { return (s * a + d * dst.a * (1.0f - a)) / out; };
    return {out, ch(src.r, dst.r), ch(src.g, dst.g), ch(src.b, dst.b)};
}

std::uint32_t Pack(const SColour& c) {
    auto q = [](float x) { return static_cast<std::uint32_t>(Clamp01(x) * 255.0f + 0.5f); };
    // Clear texels keep their colour, so filtering at a shape's edge does not darken it.
    return q(c.a) << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

// Coverage of a shape at signed distance d (negative inside): a one-pixel soft edge.
float Cover(float d) { return Clamp01(0.5f - d); }

float Segment(float x, float y, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float t = Clamp01(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy));
    return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

// Signed distance to a box of half sizes (hx, hy) about (cx, cy) with corner radius r.
float Box(float x, float y, float cx, float cy, float hx, float hy, float r) {
    const float qx = std::fabs(x - cx) - hx + r, qy = std::fabs(y - cy) - hy + r;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Signed distance to the triangle (a, b, c).
float Triangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy) {
    const float d = std::min({Segment(x, y, ax, ay, bx, by), Segment(x, y, bx, by, cx, cy), Segment(x, y, cx, cy, ax, ay)});
    auto side = [&](float px, float py, float qx, float qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
    const float s0 = side(ax, ay, bx, by), s1 = side(bx, by, cx, cy), s2 = side(cx, cy, ax, ay);
    const bool inside = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
    return inside ? -d : d;
}

const SColour kClear{0, 0, 0, 0};
const std::uint32_t kPlateTop = 0x24324A, kPlateBottom = 0x101828, kRim = 0x7E93B4, kRimDark = 0x3A4A66;
const std::uint32_t kSlot = 0x080C14, kTick = 0xD0DAEA, kTickHot = 0xFF6048;

// A dark plate with a lit rim: the base of every panel and icon.
SColour Plate(float y, float d, float height) {
    SColour c = Mix(Rgb(kPlateTop), Rgb(kPlateBottom), y / height);
    c = Over(c, Mix(Rgb(kRim), Rgb(kRimDark), y / height), 1.0f - Cover(d + 2.0f));
    return Over(kClear, c, Cover(d));
}

// ---- the dials ----

// A dial: its arcs' pivot and the mirror side (-1 speed: the scale climbs from lower left over
// the left to the top; +1 health: its mirror image). The scale's position k (0..1) of a point
// is where the arc of value k, turned by the dial mask, starts to reveal it.
struct SDial {
    float px, py;
    int side;
    float bayX, bayY;  // the centre of the model's bay
};
const SDial kSpeedDial{123, 123, -1, 102, 129}, kHealthDial{5, 128, 1, 22, 129};

float ScaleK(const SDial& d, float x, float y, float px, float py) {
    const float dx = (x - px) * static_cast<float>(-d.side), dy = y - py;
    float a = std::atan2(dy, dx) * 180.0f / 3.14159265f;
    if (a < 0.0f) a += 360.0f;
    return (a - 135.0f) / 135.0f;
}

// Signed distance (in pixels, along the circle) from the scale's swept part, for soft ends.
float SweepDistance(float k, float r) {
    const float outside = std::max(-k, k - 1.0f);
    return outside * 135.0f * 3.14159265f / 180.0f * r;
}

float Ring(float r, float inner, float outer) { return std::max(inner - r, r - outer); }

// Signed distance to the screen's edge that the dial's flat side lies on (negative inside).
float FlatSide(const SDial& d, float x) { return d.side < 0 ? x - 128.0f : -x; }

SColour DialPanel(const SDial& d, float x, float y) {
    const float r = std::hypot(x - d.px, y - d.py);
    const bool speed = d.side < 0;
    // The disc about the pivot and the read-out tab under it.
    const float tab = speed ? Box(x, y, 84.0f, 246.0f, 43.0f, 20.0f, 6.0f) : Box(x, y, 44.0f, 246.0f, 43.0f, 20.0f, 6.0f);
    // Half a disc: its flat side lies on the screen's edge (the pivot sits 5 texels from it), so
    // the rim runs along that side too and the dial reads whole rather than cut by the frame.
    const float flat = FlatSide(d, x);
    const float shape = std::max(std::min(r - 122.0f, tab), flat);
    SColour c = Plate(y, shape, 268.0f);
    // The read-out window.
    const float window = speed ? Box(x, y, 86.0f, 248.0f, 38.0f, 15.0f, 4.0f) : Box(x, y, 42.0f, 248.0f, 38.0f, 15.0f, 4.0f);
    c = Over(c, Rgb(kRimDark), Cover(window - 1.0f));
    c = Over(c, Rgb(0x03060C), Cover(window));
    if (!speed) {  // the per cent sign right of the figure
        const float pc = std::min({Segment(x, y, 84.0f, 256.0f, 95.0f, 240.0f) - 1.2f,
                                   std::fabs(std::hypot(x - 85.5f, y - 242.5f) - 2.2f) - 0.9f,
                                   std::fabs(std::hypot(x - 93.5f, y - 253.5f) - 2.2f) - 0.9f});
        c = Over(c, Rgb(0x9FB4D4), Cover(pc));
    }
    // The model's bay.
    const float bay = std::max(std::hypot(x - d.bayX, y - d.bayY) - 44.0f, flat + 4.0f);
    c = Over(c, Rgb(kRimDark), Cover(bay - 1.5f));
    c = Over(c, Mix(Rgb(0x05080E), Rgb(0x141C2C), (y - d.bayY + 44.0f) / 88.0f), Cover(bay));
    // The slots the arcs light, about each arc's own pivot.
    const float k = ScaleK(d, x, y, d.px, d.py);
    const float hullK = ScaleK(d, x, y, speed ? d.px : 0.0f, d.py);
    const float rh = std::hypot(x - (speed ? d.px : 0.0f), y - d.py);
    const float outerSlot = speed ? Ring(r, 108.0f, 116.0f) : Ring(r, 100.0f, 116.0f);
    const float innerSlot = speed ? Ring(r, 84.0f, 104.0f) : Ring(rh, 80.0f, 96.0f);
    // The slots stop short of the flat side's rim.
    c = Over(c, Rgb(kSlot), Cover(std::max({outerSlot + 1.0f, SweepDistance(k, r) - 1.0f, flat + 3.0f})));
    c = Over(c, Rgb(kSlot), Cover(std::max({innerSlot + 1.0f, SweepDistance(speed ? k : hullK, rh) - 1.0f, flat + 3.0f})));
    // Ticks: a long one each quarter, a short one each twentieth; the speed's last fifth red.
    if (k > -0.02f && k < 1.02f) {
        const float step = 0.05f;
        const float nearest = std::round(k / step) * step;
        const bool major = std::fabs(std::remainder(nearest, 0.25f)) < 0.01f;
        const float along = std::fabs(k - nearest) * 135.0f * 3.14159265f / 180.0f * r;  // pixels from the tick's line
        const float inner = speed ? (major ? 66.0f : 72.0f) : (major ? 62.0f : 67.0f);
        const float outer = speed ? 80.0f : 74.0f;
        const float dist = std::max(along - (major ? 1.2f : 0.7f), Ring(r, inner, outer));
        c = Over(c, Rgb(speed && nearest > 0.79f ? kTickHot : kTick), Cover(dist));
    }
    return c;
}

// An arc piece: the lit form of one slot, clear elsewhere, its colour running along the scale;
// thin gaps part it into segments.
SColour DialArc(const SDial& d, float x, float y, float pivotX, float inner, float outer, std::uint32_t low, std::uint32_t high) {
    const float r = std::hypot(x - pivotX, y - d.py);
    const float k = ScaleK(d, x, y, pivotX, d.py);
    const float segment = std::fabs(k * 20.0f - std::round(k * 20.0f)) * 135.0f / 20.0f * 3.14159265f / 180.0f * r;
    const float dist = std::max({Ring(r, inner, outer), SweepDistance(k, r), 0.8f - segment, FlatSide(d, x) + 4.0f});
    SColour c = Mix(Rgb(low), Rgb(high), k);
    // Darker lips along both edges make the band read as a lit tube; its middle stays one colour.
    const float lip = std::min(r - inner, outer - r);
    c = Mix(c, Rgb(0x000000), 0.35f * Clamp01(1.0f - lip / 2.0f));
    return Over(kClear, c, Cover(dist));
}

// ---- icons ----

SColour IconGlyph(int glyph, float x, float y) {
    // Glyphs are drawn in a 40 x 40 box centred in the 74 x 55 plate.
    const float gx = x - 37.0f, gy = y - 27.5f;
    float d = 1e9f;
    std::uint32_t colour = 0xFFC040;
    auto rocket = [&](float ox, float oy, float s) {
        const float body = Box(gx, gy, ox - 2.0f * s, oy, 9.0f * s, 3.2f * s, 2.0f * s);
        const float nose = Triangle(gx, gy, ox + 7.0f * s, oy - 3.2f * s, ox + 14.0f * s, oy, ox + 7.0f * s, oy + 3.2f * s);
        const float fins = Triangle(gx, gy, ox - 11.0f * s, oy - 7.0f * s, ox - 6.0f * s, oy, ox - 11.0f * s, oy + 7.0f * s);
        return std::min({body, nose, fins});
    };
    auto chevron = [&](float ox) {
        return std::min(Segment(gx, gy, ox - 6.0f, -11.0f, ox + 5.0f, 0.0f), Segment(gx, gy, ox + 5.0f, 0.0f, ox - 6.0f, 11.0f)) - 2.6f;
    };
    switch (glyph) {
    case kGlyphTwinGun:
        d = std::min({Box(gx, gy, -10.0f, 0.0f, 7.0f, 9.0f, 2.0f), Box(gx, gy, 6.0f, -4.5f, 12.0f, 1.8f, 1.0f),
                      Box(gx, gy, 6.0f, 4.5f, 12.0f, 1.8f, 1.0f)});
        break;
    case kGlyphHeavyGun:
        d = std::min({Box(gx, gy, -10.0f, 0.0f, 8.0f, 10.0f, 2.0f), Box(gx, gy, 6.0f, 0.0f, 13.0f, 3.5f, 1.0f),
                      Box(gx, gy, 18.0f, 0.0f, 2.0f, 5.5f, 1.0f)});
        break;
    case kGlyphRocket:
        colour = 0xFF7050;
        d = rocket(0.0f, 0.0f, 1.2f);
        break;
    case kGlyphHoming:
        colour = 0xFF7050;
        d = std::min(rocket(-4.0f, 0.0f, 1.0f), std::fabs(std::hypot(gx - 14.0f, gy) - 6.0f) - 1.2f);
        break;
    case kGlyphCluster:
        colour = 0xFF7050;
        d = std::min(rocket(0.0f, -7.0f, 0.8f), rocket(0.0f, 7.0f, 0.8f));
        break;
    case kGlyphMine: {
        colour = 0x70E070;
        d = std::hypot(gx, gy) - 8.0f;
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * 3.14159265f / 4.0f;
            d = std::min(d, Segment(gx, gy, 0.0f, 0.0f, 14.0f * std::cos(a), 14.0f * std::sin(a)) - 1.6f);
        }
        break;
    }
    case kGlyphTimedBomb:
        colour = 0x70E070;
        d = std::min({std::fabs(std::hypot(gx, gy + 1.0f) - 11.0f) - 2.0f, Segment(gx, gy, 0.0f, -1.0f, 0.0f, -8.0f) - 1.5f,
                      Segment(gx, gy, 0.0f, -1.0f, 5.0f, 2.0f) - 1.5f, Box(gx, gy, 0.0f, -15.0f, 3.0f, 2.0f, 0.5f)});
        break;
    case kGlyphDrive:
        colour = 0x60D0FF;
        d = std::min(chevron(-6.0f), chevron(6.0f));
        break;
    case kGlyphAccelerator:
        colour = 0x60D0FF;
        d = std::min(chevron(4.0f), Box(gx, gy, -10.0f, 0.0f, 6.0f, 1.6f, 1.0f));
        break;
    case kGlyphBigAccelerator:
        colour = 0xFFE060;
        d = std::min({chevron(-10.0f), chevron(0.0f), chevron(10.0f)});
        break;
    case kGlyphMultiplier:
        colour = 0xFFE060;
        d = std::min({Segment(gx, gy, -14.0f, -9.0f, 0.0f, 9.0f) - 2.4f, Segment(gx, gy, -14.0f, 9.0f, 0.0f, -9.0f) - 2.4f,
                      // a "2": its bowl, its stroke down and its foot
                      std::max(std::fabs(std::hypot(gx - 10.0f, gy + 4.0f) - 5.0f) - 1.8f, gy + 3.0f - (gx - 10.0f)),
                      Segment(gx, gy, 13.5f, -1.0f, 5.0f, 9.0f) - 1.8f, Segment(gx, gy, 5.0f, 9.0f, 16.0f, 9.0f) - 1.8f});
        break;
    case kGlyphShield:
        colour = 0x60D0FF;
        d = std::min(Box(gx, gy, 0.0f, -6.0f, 11.0f, 7.0f, 2.0f), Triangle(gx, gy, -11.0f, 0.0f, 11.0f, 0.0f, 0.0f, 16.0f));
        d = std::max(d, -std::min(Box(gx, gy, 0.0f, -6.0f, 7.5f, 3.5f, 1.0f), Triangle(gx, gy, -7.5f, -3.0f, 7.5f, -3.0f, 0.0f, 10.0f)));
        d = std::min(d, Box(gx, gy, 0.0f, -1.0f, 1.5f, 7.0f, 0.5f));
        break;
    default: {  // a four-pointed star
        colour = 0xFFE060;
        d = std::min(Triangle(gx, gy, -4.0f, 0.0f, 0.0f, -14.0f, 4.0f, 0.0f), Triangle(gx, gy, -4.0f, 0.0f, 0.0f, 14.0f, 4.0f, 0.0f));
        d = std::min({d, Triangle(gx, gy, 0.0f, -4.0f, 14.0f, 0.0f, 0.0f, 4.0f), Triangle(gx, gy, 0.0f, -4.0f, -14.0f, 0.0f, 0.0f, 4.0f)});
        break;
    }
    }
    // A dark outline keeps the glyph clear of the plate.
    SColour c = Over(kClear, Rgb(0x000000), Cover(d - 1.5f));
    return Over(c, Mix(Rgb(colour), Rgb(0xFFFFFF), Clamp01(-gy / 30.0f) * 0.5f), Cover(d));
}

SColour IconPlate(float x, float y, float w, float h) {
    const float d = Box(x, y, w * 0.5f, h * 0.5f, w * 0.5f - 2.0f, h * 0.5f - 2.0f, 7.0f);
    return Plate(y, d, h);
}

// The little glider of the lives plate, seen from above, nose to the right.
SColour LivesGlyph(float x, float y) {
    const float gx = x - 37.0f, gy = y - 27.5f;
    const float d = std::min(Triangle(gx, gy, -14.0f, -14.0f, 16.0f, 0.0f, -14.0f, 14.0f), Box(gx, gy, -12.0f, 0.0f, 4.0f, 4.0f, 1.0f));
    const float cut = Triangle(gx, gy, -15.0f, -7.0f, -4.0f, 0.0f, -15.0f, 7.0f);
    const float shape = std::max(d, -cut);
    SColour c = Over(kClear, Rgb(0x000000), Cover(shape - 1.5f));
    return Over(c, Mix(Rgb(0x60D0FF), Rgb(0xFFFFFF), Clamp01(-gy / 30.0f) * 0.6f), Cover(shape));
}

SColour Texel(const SPiece& p, float x, float y) {
    const float w = static_cast<float>(p.w), h = static_cast<float>(p.h);
    switch (p.kind) {
    case EPiece::SpeedPanel: return DialPanel(kSpeedDial, x, y);
    case EPiece::SpeedArc: return DialArc(kSpeedDial, x, y, kSpeedDial.px, 84.0f, 104.0f, 0x1890D8, 0x70F0FF);
    case EPiece::BurnerArc: return DialArc(kSpeedDial, x, y, kSpeedDial.px, 108.0f, 116.0f, 0xE07018, 0xFFD040);
    case EPiece::HealthPanel: return DialPanel(kHealthDial, x, y);
    case EPiece::TotalArc: return DialArc(kHealthDial, x, y, kHealthDial.px, 100.0f, 116.0f, 0x30A0E0, 0x60E8FF);
    case EPiece::HullArc: return DialArc(kHealthDial, x, y, 0.0f, 80.0f, 96.0f, 0xF04020, 0x40F060);
    case EPiece::LivesPlate: return Over(IconPlate(x, y, w, h), LivesGlyph(x, y), 1.0f);
    case EPiece::Times: {
        const float d = std::min(Segment(x, y, 4.0f, 4.0f, 15.0f, 14.0f), Segment(x, y, 4.0f, 14.0f, 15.0f, 4.0f)) - 1.6f;
        return Over(Over(kClear, Rgb(0x000000), Cover(d - 1.2f)), Rgb(0xF0F4FF), Cover(d));
    }
    case EPiece::Icon: return Over(IconPlate(x, y, w, h), IconGlyph(p.glyph, x, y), 1.0f);
    case EPiece::TimerCap: {
        // The strip's left end, round, with a clock face.
        SColour c = Plate(y, Box(x, y, 40.0f, 14.5f, 38.0f, 12.5f, 10.0f), h);
        const float face = std::min({std::fabs(std::hypot(x - 16.0f, y - 14.5f) - 8.0f) - 1.2f,
                                     Segment(x, y, 16.0f, 14.5f, 16.0f, 9.0f) - 1.0f, Segment(x, y, 16.0f, 14.5f, 20.0f, 16.5f) - 1.0f});
        return Over(c, Rgb(0x9FB4D4), Cover(face));
    }
    case EPiece::TimerBody:  // the same in every column up to its round right end
        return Plate(y, Box(x, y, 60.0f, 14.5f, 75.0f, 12.5f, 10.0f), h);
    case EPiece::LapPlate: {
        // Under the radar: square top corners, round bottom ones, a chequered flag at the left;
        // opaque down to its last row but one, so the lap counter's cells never take the scene.
        const float d = std::max(Box(x, y, 99.0f, 10.5f, 97.0f, 18.5f, 9.0f), 1.0f - y);
        SColour c = Plate(y, d, h);
        if (x > 9.0f && x < 28.0f && y > 8.0f && y < 21.0f) {
            const bool white = ((static_cast<int>((x - 9.0f) / 4.0f) + static_cast<int>((y - 8.0f) / 4.0f)) & 1) != 0;
            c = Over(c, Rgb(white ? 0xD8E0F0 : 0x000000), 1.0f);
        }
        return Over(c, Rgb(0x9FB4D4), Cover(Segment(x, y, 8.0f, 7.0f, 8.0f, 26.0f) - 1.0f));
    }
    case EPiece::BarFrame: {
        // A window over the glider (rows 4..19 hold the fill) on a thin stem down to it.
        const float outer = Box(x, y, 10.5f, 11.5f, 9.5f, 10.5f, 2.0f), inner = Box(x, y, 10.5f, 11.5f, 7.0f, 8.0f, 1.0f);
        const float frame = std::max(outer, -inner);
        SColour c = Over(kClear, Rgb(0x000000, 0.45f), Cover(inner));
        c = Over(c, Rgb(0x000000), Cover(frame - 1.0f));
        c = Over(c, Rgb(0xE0E8F4), Cover(frame));
        const float stem = std::max(Segment(x, y, 10.5f, 22.0f, 10.5f, 76.0f) - 0.8f, 0.0f);
        return Over(c, Rgb(0xE0E8F4, 0.7f - 0.5f * (y - 22.0f) / 56.0f), y > 22.0f ? Cover(stem) : 0.0f);
    }
    case EPiece::BarFill: {
        // Tinted by the glider's health when drawn; lines every third row part it.
        const bool gap = (static_cast<int>(y) % 3) == 0;
        const float d = Box(x, y, 10.5f, 8.0f, 6.0f, 8.0f, 0.0f);
        return Over(kClear, Mix(Rgb(0xFFFFFF), Rgb(0xB0B0B0), std::fabs(x - 10.5f) / 6.0f), gap ? 0.0f : Cover(d));
    }
    case EPiece::Corner: {
        const float d = std::min(Box(x, y, 13.0f, 3.5f, 12.0f, 2.5f, 0.5f), Box(x, y, 3.5f, 13.0f, 2.5f, 12.0f, 0.5f));
        return Over(Over(kClear, Rgb(0x000000, 0.8f), Cover(d - 1.2f)), Rgb(0xFF6A30), Cover(d));
    }
    }
    return kClear;
}

std::uint32_t Gray(std::uint32_t c) {
    const std::uint32_t y = (((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF)) / 10;
    return (c & 0xFF000000u) | y << 16 | y << 8 | y;
}

}  // namespace

std::vector<std::uint32_t> CockpitAtlas(bool gray) {
    std::vector<std::uint32_t> t(static_cast<std::size_t>(kCockpitAtlasWidth) * kCockpitAtlasHeight, 0u);
    for (const SPiece& p : kPieces)
        for (int y = 0; y < p.h && p.v + y < kCockpitAtlasHeight; ++y)
            for (int x = 0; x < p.w && p.u + x < kCockpitAtlasWidth; ++x) {
                const std::uint32_t c = Pack(Texel(p, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));
                t[static_cast<std::size_t>(p.v + y) * kCockpitAtlasWidth + p.u + x] = gray ? Gray(c) : c;
            }
    return t;
}

namespace {

struct STextRow {
    const char* key;
    const char* text;
};
const STextRow kCockpitTexts[] = {
    {"COCKPIT_LAP", "LAP"}, {"COCKPIT_PLACE", "PLACE"}, {"COCKPIT_PAUSE", "PAUSE"},
    {"COCKPIT_WRONGWAY", "WRONG WAY"}, {"COCKPIT_MECH_KILLED", "KILLED"},
};

}  // namespace

std::uint32_t RadarMapColour(int x, int y) {
    const float wx = 10.0f * static_cast<float>(x), wy = 10.0f * static_cast<float>(y);
    if (sampleloc::RoadWeight(wx, wy) > 0.8f) return 0xFFC8C8C8;
    if (sampleloc::LakeDistance(wx, wy) < 1.0f) return 0xFF2050A0;
    return 0xFF306020;
}

// TM files: the image loaders give PNG files no alpha, and every piece here needs it.
bool WriteCockpitTextures(const std::filesystem::path& base) {
    if (!WriteTMFile(base / "Data/Textures/race_cockpit1.tm", ETMEncoding::A8R8G8B8, kCockpitAtlasWidth, kCockpitAtlasHeight,
                     CockpitAtlas(false)) ||
        !WriteTMFile(base / "Data/Textures/race_cockpit1_gray.tm", ETMEncoding::A8R8G8B8, kCockpitAtlasWidth,
                     kCockpitAtlasHeight, CockpitAtlas(true)))
        return false;
    std::vector<std::uint32_t> mask(kCockpitMaskSide * kCockpitMaskSide);
    for (int y = 0; y < kCockpitMaskSide; ++y)
        for (int x = 0; x < kCockpitMaskSide; ++x)
            mask[static_cast<std::size_t>(y) * kCockpitMaskSide + x] = y < kCockpitMaskSide / 2 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    std::vector<std::uint32_t> arrow(16 * 16, 0u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // A wedge pointing up, opaque around its centre.
            const int half = y / 2;
            if (x >= 8 - half && x < 8 + half) arrow[static_cast<std::size_t>(y) * 16 + x] = 0xFFFFFFFFu;
        }
    if (!WriteTMFile(base / "Data/Textures/race_cockpit2.tm", ETMEncoding::A8R8G8B8, kCockpitMaskSide, kCockpitMaskSide, mask) ||
        !WriteTMFile(base / "Data/Textures/int_strelka.tm", ETMEncoding::A8R8G8B8, 16, 16, arrow))
        return false;
    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    const char* textures[][2] = {{"TEX_RACE_COCKPIT1", "Data\\Textures\\race_cockpit1.tm"},
                                 {"TEX_RACE_COCKPIT1_GRAY", "Data\\Textures\\race_cockpit1_gray.tm"},
                                 {"TEX_RACE_COCKPIT2", "Data\\Textures\\race_cockpit2.tm"},
                                 {"TEX_INT_STRELKA", "Data\\Textures\\int_strelka.tm"}};
    for (const auto& t : textures)
        if (!(s.SelectTable("Textures") && s.Append(t[0]) && s.SetField("FileName", t[1]) && s.SetField("Type", 0) &&
              s.SetField("Color", 0) && s.SetField("LOD", 1) && s.SetField("TextureType", 2) && s.Post()))
            return false;
    return db.Close();
}

bool WriteSampleCockpit(const std::filesystem::path& base) {
    if (!WriteCockpitTextures(base)) return false;
    // The radar map of the sample landscape, beside its location file.
    const int side = sampleloc::kCellsX * 64;
    std::vector<std::uint32_t> map(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) map[static_cast<std::size_t>(y) * side + x] = RadarMapColour(x, y);
    const std::vector<std::uint8_t> bytes = BuildRadarMap(side, side, map);
    if (!WriteBytes(base / "Data/Locs/track02.xqm", std::string(bytes.begin(), bytes.end()))) return false;
    const char* sounds[][2] = {{"SND_C_WRONGWAY", "Data\\Sounds\\c_wrongway.wav"},
                               {"SND_C_AFTERBURNER_READY", "Data\\Sounds\\c_afterburner_ready.wav"},
                               {"SND_C_MESSAGE", "Data\\Sounds\\c_message.wav"}};
    for (int i = 0; i < 3; ++i) {
        std::string rel = sounds[i][1];
        for (char& c : rel)
            if (c == '\\') c = '/';
        const ESynth kinds[] = {ESynth::Alarm, ESynth::Blip, ESynth::Blip};
        if (!WriteBytes(base / rel, EncodeWave(MakeSynth(kinds[i], 22050, 0.3, 392.0 * (i + 1), 0.2)))) return false;
    }
    {
        CSampleDB db(base);
        if (!db.IsOpen()) return false;
        DataBase& s = db.Store();
        for (const auto& snd : sounds)
            if (!(s.SelectTable("Sounds") && s.Append(snd[0]) && s.SetField("FileName", snd[1]) && s.SetField("Volume", 1.0f) &&
                  s.SetField("3DSound", 0) && s.SetField("MinDist", 1.0f) && s.Post()))
                return false;
        // The cockpit's models are rows over the sample models' files (radius 0: measured at load);
        // its course arrow is a sample model of its own.
        const char* models[][2] = {{"MOD_RACE_COCKPIT_SHIELD", "Data\\Models\\glider_sample.mod"},
                                   {"MOD_RACE_COCKPIT_SHIELD_1", "Data\\Models\\glider_sample.mod"},
                                   {"MOD_RACE_COCKPIT_SHIELD_2", "Data\\Models\\glider_sample.mod"},
                                   {"MOD_RACE_COCKPIT_SHIELD_3", "Data\\Models\\glider_sample.mod"},
                                   {"MOD_RACE_COCKPIT_SHIELD_FX", "Data\\Models\\fx_force_3.mod"},
                                   {"MOD_RACE_COCKPIT_SPEED", "Data\\Models\\gun_sample.mod"}};
        for (const auto& m : models)
            if (!(s.SelectTable("Models") && s.Append(m[0]) && s.SetField("FileName", m[1]) && s.SetField("Radius", 0.0f) &&
                  s.Post()))
                return false;
        if (!db.Close()) return false;
    }
    {
        CBaseFolderScope scope(WinBaseFolder(base));
        DataBase db;
        if (!db.OpenDatabase(kSampleTextFile, false, true) || !db.SelectTable("INFORMATION")) return false;
        for (const STextRow& t : kCockpitTexts)
            if (!db.Append(t.key) || !db.SetField("TEXT", t.text) || !db.SetField("NAME", t.text) ||
                !db.SetField("DELETED", 0) || !db.Post())
                return false;
        if (!db.CloseDatabase()) return false;
    }
    const std::string ini = (base / "Data/CONFIG/cfg.ini").string();
    for (const char* key : {"DrawMap", "DrawEnemyList", "DrawEnemyStatus", "DrawArrow"})
        if (!WritePrivateProfileStringA("CONFIG", key, "1", ini.c_str())) return false;
    return WritePrivateProfileStringA("CONFIG", "ForsageStartPercent", "25", ini.c_str()) != 0;
}

}  // namespace sampledata

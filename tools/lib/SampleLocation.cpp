/*
 * Turns a land definition into a location file. The definition's road is laid out as straights and
 * arcs once and cached; road distance, ground height and surface then follow from position alone.
 * CSampleLandscape samples heights first and surfaces second, and from these derives the colours,
 * normals, shadows and mesh flags that Fill puts into the writer's cells. BuildSampleLocation
 * checks the terrain mesh capacities before filling, and only a finished build reaches the disk.
 */
#include "tools/lib/SampleLocation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "tools/lib/LocationWriter.h"
#include "world/TerrainPatterns.h"

namespace sampleloc {

namespace {

constexpr float kPi = 3.14159265358979f;
// A cell spans 640 units, 64 grid steps of 10. The same size is used for x and y, so the edge
// rules in GroundHeight need a square map.
constexpr float kMapSize = 640.0f * kCellsX;
// The rim along the map's edge (world units from it): the ground falls from kRimStart to a
// trench floor at height kRimFloor between kRimFloorStart and kRimFloorEnd, and its far wall
// rises back to the land's own height by kRimWall; never within kRimRoadClear of the road's
// centre line.
constexpr float kRimStart = 150.0f, kRimFloorStart = 110.0f, kRimFloorEnd = 50.0f, kRimWall = 20.0f;
constexpr float kRimFloor = 5.0f, kRimRoadClear = 75.0f;

// The edges may be given in falling order, which turns the ramp round: SmoothStep(90, 40, d) is 0
// at 90, 0.5 at 65 and 1 at 40. They must differ, as their difference is the divisor.
float SmoothStep(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Small deterministic variation per vertex, -1..1.
float Noise(int gx, int gy) {
    // The result depends only on the coordinates, so repeated builds match. Unsigned arithmetic
    // wraps, which also makes negative coordinates outside the map valid input.
    std::uint32_t h = static_cast<std::uint32_t>(gx) * 73856093u ^ static_cast<std::uint32_t>(gy) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFFu) / 32767.5f - 1.0f;
}

// Rounds each channel and clamps it to 0..255, so noise added to a bright or dark colour cannot
// spill into the neighbouring channel. The top byte stays 0.
std::uint32_t Rgb(float r, float g, float b) {
    auto c = [](float v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

// Hours of the eight stored light levels.
constexpr float kLightHours[8] = {5.0f, 8.0f, 10.0f, 11.5f, 12.5f, 14.0f, 16.0f, 19.0f};

// Gives a unit vector towards the sun, with z up. At hour 6.25 the angle is a quarter turn and the
// vector is (1, 0, 0.4) before scaling; at 12.25 it is about (0, 0.71, 1.11).
void SunDirection(float hour, float& sx, float& sy, float& sz) {
    const float a = (hour - 0.25f) * kPi / 12.0f;
    const float x = std::sin(a), y = -std::cos(a);
    // The environment tilts the sun's circle by 45 degrees and lifts it a little.
    const float s = -std::sin(3.75f * kPi), c = std::cos(3.75f * kPi);
    sx = x;
    sy = y * c;
    sz = y * s + 0.4f;
    const float len = std::sqrt(sx * sx + sy * sy + sz * sz);
    sx /= len;
    sy /= len;
    sz /= len;
}

// Drop thresholds (units of height error) per mesh level and for the coarse mesh.
constexpr float kDropError[3] = {0.05f, 0.2f, 0.5f};
// Larger than the other thresholds, so the coarse mesh gives up more detail.
constexpr float kCoarseDropError = 1.5f;

}  // namespace

namespace {

// One piece of the road's centre line: a straight (turn 0) or an arc of radius r turning by
// turn radians (positive: anticlockwise), from (x, y) heading h.
struct SRoadPiece {
    // For an arc, length must equal radius times the size of turn: PiecePoint works from the
    // length travelled and PieceDistance from the turn, and they agree only then.
    float length, turn, radius;
    float x = 0.0f, y = 0.0f, h = 0.0f;
};

// A landscape's road laid out once: its pieces, their length, where the laying ends, and the
// fork's way as a polyline of node points.
struct SRoadShape {
    std::vector<SRoadPiece> pieces;
    float length = 0.0f, endX = 0.0f, endY = 0.0f;
    // The two grow together, one entry per node from forkFirst to forkFirst + forkNodes. Both stay
    // empty on a land without a fork, which is how RoadDistance and ForkPoint pass over it.
    std::vector<float> forkX, forkY;
};

// Each piece starts where the one before ended, with the heading it left, so the road has no gaps
// or kinks between pieces. Whether it closes on its start depends on the definition.
SRoadShape LayRoad(const SLandDef& land) {
    SRoadShape shape;
    float x = land.startX, y = land.startY, h = land.startHeading;
    for (const SRoadPieceDef& d : land.pieces) {
        SRoadPiece piece{d.length, d.turn, d.radius};
        piece.x = x, piece.y = y, piece.h = h;
        if (piece.turn == 0.0f) {
            x += piece.length * std::cos(h);
            y += piece.length * std::sin(h);
        } else {
            const float side = piece.turn > 0.0f ? 1.0f : -1.0f;
            // The arc's centre lies one radius to the left of the heading for an anticlockwise
            // turn, to the right otherwise. From (2340, 2020) heading north with radius 320, a
            // quarter turn left has its centre at (2020, 2020) and ends at (2020, 2340) heading
            // west.
            const float cx = x - side * piece.radius * std::sin(h), cy = y + side * piece.radius * std::cos(h);
            h += piece.turn;
            x = cx + side * piece.radius * std::sin(h);
            y = cy - side * piece.radius * std::cos(h);
        }
        shape.pieces.push_back(piece);
    }
    shape.endX = x, shape.endY = y;
    for (const SRoadPiece& p : shape.pieces) shape.length += p.length;
    return shape;
}

const SRoadShape& Shape(const SLandDef& land);

}  // namespace

namespace {

// The point at s along one piece.
void PiecePoint(const SRoadPiece& p, float s, float& x, float& y) {
    // The distance s is not clamped here; ShapePoint and PieceDistance keep it between 0 and the
    // piece's length.
    if (p.turn == 0.0f) {
        x = p.x + s * std::cos(p.h);
        y = p.y + s * std::sin(p.h);
        return;
    }
    const float side = p.turn > 0.0f ? 1.0f : -1.0f;
    const float cx = p.x - side * p.radius * std::sin(p.h), cy = p.y + side * p.radius * std::cos(p.h);
    const float h = p.h + side * s / p.radius;
    x = cx + side * p.radius * std::sin(h);
    y = cy - side * p.radius * std::cos(h);
}

float PieceDistance(const SRoadPiece& p, float x, float y) {
    if (p.turn == 0.0f) {
        const float dx = std::cos(p.h), dy = std::sin(p.h);
        // Projects the point onto the straight and clamps to its ends, so a point beyond an end is
        // measured to that end.
        const float t = std::clamp((x - p.x) * dx + (y - p.y) * dy, 0.0f, p.length);
        return std::hypot(x - (p.x + t * dx), y - (p.y + t * dy));
    }
    const float side = p.turn > 0.0f ? 1.0f : -1.0f;
    const float cx = p.x - side * p.radius * std::sin(p.h), cy = p.y + side * p.radius * std::cos(p.h);
    // The angle from the arc's start, measured the way it turns.
    const float ax = p.x - cx, ay = p.y - cy, bx = x - cx, by = y - cy;
    // Positive values lie in the direction of the turn. The angle runs from -pi to pi, so the test
    // below fits arcs of up to half a turn.
    const float angle = side * std::atan2(ax * by - ay * bx, ax * bx + ay * by);
    // Within the sweep the nearest point lies on the circle; outside it, the nearest is one of the
    // arc's two ends.
    if (angle >= 0.0f && angle <= std::fabs(p.turn)) return std::fabs(std::hypot(bx, by) - p.radius);
    float ex = 0.0f, ey = 0.0f;
    PiecePoint(p, p.length, ex, ey);
    return std::min(std::hypot(x - p.x, y - p.y), std::hypot(x - ex, y - ey));
}

float SegmentDistance(float ax, float ay, float bx, float by, float x, float y) {
    const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // A segment of no length is treated as a point instead of dividing by zero.
    const float t = len2 > 0.0f ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// The parameter is not an angle on the map: a full turn stands for the whole road length, so a =
// pi is halfway along the road. Values outside one turn wrap round, and -pi / 2 becomes three
// quarters of the way. The shape needs at least one piece.
void ShapePoint(const SRoadShape& shape, float a, float& x, float& y) {
    float s = std::fmod(a / (2.0f * kPi), 1.0f);
    if (s < 0.0f) s += 1.0f;
    s *= shape.length;
    for (const SRoadPiece& p : shape.pieces) {
        if (s <= p.length) {
            PiecePoint(p, s, x, y);
            return;
        }
        s -= p.length;
    }
    // Reached when rounding leaves s a little beyond the last piece; the end of the road is the
    // right answer then.
    PiecePoint(shape.pieces.back(), shape.pieces.back().length, x, y);
}

const SRoadShape& Shape(const SLandDef& land) {
    // The builder runs on one thread; the defs live as long as the program.
    static std::map<const SLandDef*, SRoadShape> shapes;
    // The key is the definition's address, not its content, so changing a definition after its
    // first use has no effect on the road. Map entries do not move, so references returned earlier
    // survive later insertions.
    auto it = shapes.find(&land);
    if (it != shapes.end()) return it->second;
    SRoadShape shape = LayRoad(land);
    if (land.forkFirst >= 0 && land.forkNodes >= 2) {
        // From the junction, out to forkOffset at the middle and back in at the rejoining node.
        for (int k = 0; k <= land.forkNodes; ++k) {
            const int i = land.forkFirst + k;
            float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
            // Works on the local shape through ShapePoint. Going through Shape or RoadPoint would
            // call this function again, as the entry is not in the map yet.
            ShapePoint(shape, 2.0f * kPi * static_cast<float>(i) / kForkRoadNodes, x0, y0);
            ShapePoint(shape, 2.0f * kPi * static_cast<float>(i + 1) / kForkRoadNodes, x1, y1);
            // The floor keeps the division below defined when two nodes coincide.
            const float len = std::max(std::hypot(x1 - x0, y1 - y0), 1e-3f);
            // The sine is 0 at both end nodes, so the fork leaves and rejoins on the main road.
            // With an offset of -150 over 7 nodes, node 3 lies about 146 units out. Positive
            // offsets go to the right of the direction of travel, negative ones to the left.
            const float out = land.forkOffset * std::sin(kPi * static_cast<float>(k) / land.forkNodes);
            shape.forkX.push_back(x0 + out * (y1 - y0) / len);
            shape.forkY.push_back(y0 - out * (x1 - x0) / len);
        }
    }
    return shapes.emplace(&land, std::move(shape)).first->second;
}

}  // namespace

const SLandDef& LakesideLand() {
    // The lakeside circuit: a rounded square 220 units inside the border, run anticlockwise from
    // (2340, 1280) heading north, with a hairpin in its north side that runs down to the lake shore
    // and back, and a hairpin notch in its south side.
    static const SLandDef land = [] {
        const float q = kPi / 2.0f;
        SLandDef d;
        d.horizon = "MOD_HOR_TRACK02";
        d.startX = 2340.0f, d.startY = 1280.0f, d.startHeading = q;
        // The pieces have to close the loop. Eight quarter turns left less two half turns right
        // make one full turn, and the last straight runs from (2340, 540) back to y 1280. RoadGap
        // measures what is left over after an edit.
        d.pieces = {{740, 0, 0},        {320 * q, q, 320},
                    {400, 0, 0},        {170 * q, q, 170}, {300, 0, 0},   {170 * kPi, -kPi, 170}, {300, 0, 0},
                    {170 * q, q, 170},  {400, 0, 0},       {320 * q, q, 320},
                    {1480, 0, 0},       {320 * q, q, 320}, {340, 0, 0},   {200 * q, q, 200},
                    {250, 0, 0},        {200 * kPi, -kPi, 200}, {250, 0, 0}, {200 * q, q, 200},
                    {340, 0, 0},        {320 * q, q, 320}, {740, 0, 0}};
        // A fork on the west straight: a second way bowed 150 units in towards the lake.
        d.forkFirst = 29, d.forkNodes = 7, d.forkOffset = -150.0f;
        d.lakeX = kLakeX, d.lakeY = kLakeY, d.lakeRadiusX = kLakeRadiusX, d.lakeRadiusY = kLakeRadiusY;
        d.waterLevel = kWaterLevel;
        // South of the lake the ground climbs from the shore over the notch to the trench's lip, a
        // ramp that throws a boosted glider at 300 u/s over a far wall of the land's own height
        // (~150). Only that wall is raised: the land inside the rim, which the pictures, the physics
        // and the races read, stays as it was.
        d.southWall = 150.0f;
        d.weathers = {
            {"CLEAR", false, 0xFF87A8D0u, 0xFFB8C8D8u, 0.0003f, 0xFF606468u, 0xFFFFF4E0u, 1.0f, 0},
            {"RAIN", false, 0xFF70787Eu, 0xFF808890u, 0.0006f, 0xFF505458u, 0xFFA0A4A8u, 0.5f, 1},
            {"NIGHT", true, 0xFF101828u, 0xFF182030u, 0.0004f, 0xFF202838u, 0xFF000000u, 1.0f, 0},
            {"SNOW", false, 0xFFB8C0C8u, 0xFFD0D6DCu, 0.0008f, 0xFF70747Cu, 0xFFD8DCE4u, 0.5f, 2},
        };
        return d;
    }();
    return land;
}

// Drops the alpha byte: 0xFF87A8D0 gives TEX_SKY_87A8D0, 14 characters, which fits the buffer with
// its end mark. Fill names a weather's sky this way, so changing a sky colour changes the texture
// asked for.
std::string SkyTextureId(std::uint32_t skyColour) {
    char id[16];
    std::snprintf(id, sizeof(id), "TEX_SKY_%06X", static_cast<unsigned>(skyColour & 0xFFFFFFu));
    return id;
}

float RoadDistance(const SLandDef& land, float x, float y) {
    const SRoadShape& shape = Shape(land);
    // Negative means nothing has been measured yet, and it is also the result for a road without
    // pieces.
    float best = -1.0f;
    for (const SRoadPiece& p : shape.pieces) {
        const float d = PieceDistance(p, x, y);
        if (best < 0.0f || d < best) best = d;
    }
    // The fork counts as road too, so the valley, the road surface and the rim's clearance follow
    // it as they do the main way.
    for (size_t k = 1; k < shape.forkX.size(); ++k)
        best = std::min(best, SegmentDistance(shape.forkX[k - 1], shape.forkY[k - 1], shape.forkX[k], shape.forkY[k], x, y));
    return best;
}

float RoadWeight(const SLandDef& land, float x, float y) {
    const float d = RoadDistance(land, x, y);
    // The weight is 1 on the centre line and about 0.37 at valleyWidth. ComputeSurface takes
    // weights above 0.8 as road, which is about 0.47 of valleyWidth to either side.
    return std::exp(-(d / land.valleyWidth) * (d / land.valleyWidth));
}

float LakeDistance(const SLandDef& land, float x, float y) {
    // Without a lake the distance is huge, so the tests against 1.6 fail and no water, sand or
    // bowl appears.
    if (land.lakeRadiusX <= 0.0f) return 1e9f;
    // Measured in radii, not world units: 1 is the edge of the ellipse, 0 its centre.
    const float u = (x - land.lakeX) / land.lakeRadiusX, v = (y - land.lakeY) / land.lakeRadiusY;
    return std::sqrt(u * u + v * v);
}

void RoadPoint(const SLandDef& land, float a, float& x, float& y) { ShapePoint(Shape(land), a, x, y); }

float RoadLength(const SLandDef& land) { return Shape(land).length; }

// How far the laid road ends from its start, in world units; close to 0 for a closed circuit.
float RoadGap(const SLandDef& land) {
    const SRoadShape& shape = Shape(land);
    return std::hypot(shape.endX - land.startX, shape.endY - land.startY);
}

void ForkPoint(const SLandDef& land, int node, float& x, float& y) {
    const SRoadShape& shape = Shape(land);
    const int k = node - land.forkFirst;
    // Nodes off the fork fall back to the main road at the same node spacing. On the lakeside land
    // the fork covers nodes 29 to 36, both ends included.
    if (k < 0 || k >= static_cast<int>(shape.forkX.size())) {
        RoadPoint(land, 2.0f * kPi * static_cast<float>(node) / kForkRoadNodes, x, y);
        return;
    }
    x = shape.forkX[static_cast<size_t>(k)];
    y = shape.forkY[static_cast<size_t>(k)];
}

// The forms without a land stand for the lakeside circuit.
float RoadDistance(float x, float y) { return RoadDistance(LakesideLand(), x, y); }
float RoadWeight(float x, float y) { return RoadWeight(LakesideLand(), x, y); }
float LakeDistance(float x, float y) { return LakeDistance(LakesideLand(), x, y); }
void RoadPoint(float a, float& x, float& y) { RoadPoint(LakesideLand(), a, x, y); }
float GroundHeight(float x, float y) { return GroundHeight(LakesideLand(), x, y); }

// Builds the height in layers: hills, border, canyon, road valley, finish bay, rim, lake. The
// order matters because later layers blend over earlier ones; moving the valley before the canyon,
// for instance, would let the plateau's rise reach its shoulders unsoftened. Positions outside the
// map are valid, which the padding of CSampleLandscape relies on.
float GroundHeight(const SLandDef& land, float x, float y) {
    const float sx = x + land.hillShift, sy = y + land.hillShift, a = land.hillScale;
    float h = land.hillBase + a * 26.0f * std::sin(sx * 0.0031f + 0.4f) * std::cos(sy * 0.0037f - 0.3f) +
              a * 14.0f * std::sin((sx + sy) * 0.0053f) + a * 7.0f * std::cos((sx - 2.0f * sy) * 0.0077f) +
              a * 2.5f * std::sin(sx * 0.045f) * std::sin(sy * 0.05f);
    const float edge = std::min(std::min(x, y), std::min(kMapSize - x, kMapSize - y));
    if (edge < 500.0f) {
        // The border rises with the square of the nearness to the edge: nothing at 500 units, a
        // quarter of it at 250, all of it at the edge and beyond.
        const float e = 1.0f - std::max(edge, 0.0f) / 500.0f;
        h += land.border * e * e;
    }
    // The canyon below is absent at weights of 0.45 and up and complete at 0.15 and down, so its
    // wall climbs between about 0.9 and 1.4 valley widths from the centre line.
    const float w = RoadWeight(land, x, y);
    // A canyon: a plateau cut by the road's valley, its walls steep where the valley ends: steep
    // enough that a glider running into one is turned away, not carried up over the top.
    if (land.canyon > 0.0f) h += land.canyon * SmoothStep(0.45f, 0.15f, w);
    // The road valley: the ground is pulled to a gently rolling road level.
    const float roadZ = land.roadLevel + land.roadRoll * std::sin(2.0f * std::atan2(y - land.centerY, x - land.centerX));
    // On the centre line the weight is 1 and the ground is exactly at road level; further out the
    // hills come back gradually.
    h = h * (1.0f - w) + roadZ * w;
    if (land.finishBay) {
        const float dx = std::cos(land.startHeading), dy = std::sin(land.startHeading);
        // The bay's axis runs from the start to a point 150 units ahead and 80 to the right of the
        // heading. Ground within 40 units of it is level with the road, fading out at 90.
        const float ex = land.startX + 150.0f * dx + 80.0f * dy, ey = land.startY + 150.0f * dy - 80.0f * dx;
        const float bay = SmoothStep(90.0f, 40.0f, SegmentDistance(land.startX, land.startY, ex, ey, x, y));
        h = h * (1.0f - bay) + roadZ * bay;
    }
    // The rim: near the map's edge the ground drops into a trench whose far side, at the edge,
    // stands up as a cliff too steep to climb, so a glider leaving the road at any speed meets
    // terrain before the edge; seen from inside, the land beyond keeps its own skyline. It
    // keeps clear of the road's shoulders wherever a road runs close to the edge.
    if (edge < kRimStart) {
        // No rim within 75 units of a road and a full one from 115 on, so a road near the edge
        // keeps its shoulders.
        const float clear = SmoothStep(kRimRoadClear, kRimRoadClear + 40.0f, RoadDistance(land, x, y));
        // One ramp falls between 150 and 110 units from the edge, the other climbs back between 50
        // and 20. At 80 units both are 1 and the ground is the trench floor; at 35 the second is
        // 0.5, halfway up the far wall.
        const float dip = SmoothStep(kRimStart, kRimFloorStart, edge) * SmoothStep(kRimWall, kRimFloorEnd, edge) * clear;
        h = h * (1.0f - dip) + kRimFloor * dip;
        // Where the ground before the trench throws a glider up, only the far wall grows: the
        // trench and the land inside keep their shape. Uneven peaks read as mountains, not a dam.
        if (land.southWall > 0.0f && y < kRimFloorEnd) {
            // The factor varies between 1 and 1.7, so the wall is never lower than southWall asks
            // for: 150 adds between 150 and 255 units at full height.
            const float peaks = 1.0f + 0.35f * (1.0f + std::sin(x * 0.0087f + 0.6f) * std::cos(x * 0.0031f));
            h += land.southWall * peaks * SmoothStep(kRimFloorEnd, kRimWall, y) * clear;
        }
    }
    // The lake: a bowl whose shore lies where 24 + 22 q^2 reaches the water level.
    const float q = LakeDistance(land, x, y);
    if (q < 1.6f) {
        // The bowl is 16 below the water level at the centre and meets it at q = sqrt(16 / 22),
        // about 0.85.
        const float bottom = land.waterLevel - 16.0f + 22.0f * q * q;
        const float wl = SmoothStep(1.6f, 0.9f, q);
        // Taking the lower of the two means the bowl only digs: ground already below it keeps its
        // height. The blend is complete up to q = 0.9 and gone at 1.6.
        h = h * (1.0f - wl) + std::min(h, bottom) * wl;
    }
    return h;
}

CSampleLandscape::CSampleLandscape(const SLandDef& land)
    : m_Land(land), m_Heights(static_cast<std::size_t>(kSide) * kSide), m_Surfaces(m_Heights.size(), 0) {
    // Heights come first, as the surfaces are worked out from them. The padding beyond the map
    // gives slopes and block errors at the edge real neighbours to read.
    for (int gy = -kPad; gy < kWidth + kPad; ++gy)
        for (int gx = -kPad; gx < kWidth + kPad; ++gx)
            m_Heights[Index(gx, gy)] = GroundHeight(land, 10.0f * gx, 10.0f * gy);
    // One vertex narrower on each side than the heights, because ComputeSurface reads the four
    // neighbours. Surface has to use the same bounds.
    for (int gy = 1 - kPad; gy < kWidth + kPad - 1; ++gy)
        for (int gx = 1 - kPad; gx < kWidth + kPad - 1; ++gx)
            m_Surfaces[Index(gx, gy)] = static_cast<std::uint8_t>(ComputeSurface(gx, gy));
}

float CSampleLandscape::Height(int gx, int gy) const { return H(gx, gy); }

bool CSampleLandscape::IsWater(int gx, int gy) const {
    // The distance test keeps low ground elsewhere, such as the rim's trench, from counting as
    // water. The margin of 2 takes in vertices just above the waterline.
    return LakeDistance(m_Land, 10.0f * gx, 10.0f * gy) < 1.6f && H(gx, gy) < m_Land.waterLevel + 2.0f;
}

int CSampleLandscape::ComputeSurface(int gx, int gy) const {
    const float x = 10.0f * gx, y = 10.0f * gy;
    // The order of the tests sets the priority: shore, road, rock, then plain ground. The margin
    // of 3 is wider than the 2 of IsWater, so a water vertex is also a sand one.
    if (LakeDistance(m_Land, x, y) < 1.6f && H(gx, gy) < m_Land.waterLevel + 3.0f) return kSurfaceSand;
    if (RoadWeight(m_Land, x, y) > 0.8f) return kSurfaceRoad;
    const float dx = (H(gx + 1, gy) - H(gx - 1, gy)) / 20.0f, dy = (H(gx, gy + 1) - H(gx, gy - 1)) / 20.0f;
    // Comparing squares avoids the root. A slope of 0.55 is about 29 degrees.
    if (dx * dx + dy * dy > 0.55f * 0.55f) return kSurfaceRock;
    return m_Land.ground;
}

// Reads the stored surface where the constructor filled one in and computes it afresh outside,
// where the table has no result.
int CSampleLandscape::Surface(int gx, int gy) const {
    if (gx > -kPad && gy > -kPad && gx < kWidth + kPad - 1 && gy < kWidth + kPad - 1) return m_Surfaces[Index(gx, gy)];
    return ComputeSurface(gx, gy);
}

namespace {

float Channel(std::uint32_t rgb, int shift) { return static_cast<float>((rgb >> shift) & 0xFFu); }

}  // namespace

std::uint32_t CSampleLandscape::Color(int gx, int gy) const {
    // One noise value goes to all three channels, so it varies the brightness by up to 8 steps and
    // hardly the hue.
    const float n = Noise(gx, gy) * 8.0f;
    const float h = H(gx, gy);
    auto plain = [&](std::uint32_t rgb) { return Rgb(Channel(rgb, 16) + n, Channel(rgb, 8) + n, Channel(rgb, 0) + n); };
    switch (Surface(gx, gy)) {
        case kSurfaceSand: {
            // Sand below the waterline is darkened to three quarters.
            const float wet = h < m_Land.waterLevel ? 0.75f : 1.0f;
            const std::uint32_t c = m_Land.sand;
            return Rgb((Channel(c, 16) + n) * wet, (Channel(c, 8) + n) * wet, (Channel(c, 0) + n) * wet);
        }
        case kSurfaceRoad: return plain(m_Land.road);
        case kSurfaceRock: return plain(m_Land.rock);
        default: {
            // Grass gains the grassRise colour with height: none of it up to 60, half at 135, all
            // from 210 on.
            const float t = std::clamp((h - 60.0f) / 150.0f, 0.0f, 1.0f);  // drier higher up
            const std::uint32_t g = m_Land.grass, r = m_Land.grassRise;
            return Rgb(Channel(g, 16) + Channel(r, 16) * t + n, Channel(g, 8) + Channel(r, 8) * t + n,
                       Channel(g, 0) + Channel(r, 0) * t + n);
        }
    }
}

std::uint32_t CSampleLandscape::Normal(int gx, int gy) const {
    const float dx = (H(gx + 1, gy) - H(gx - 1, gy)) / 20.0f, dy = (H(gx, gy + 1) - H(gx, gy - 1)) / 20.0f;
    const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
    // Only x and y are packed. The z of a height field's normal is positive, so it follows from
    // the other two.
    return PackNormal(-dx / len, -dy / len);
}

// Packs eight shades of 4 bits, one per hour in kLightHours, with the first in the lowest bits.
// The values are darkness: 0 is fully lit and 15 fully shaded.
std::uint32_t CSampleLandscape::Light(int gx, int gy) const {
    const float dx = (H(gx + 1, gy) - H(gx - 1, gy)) / 20.0f, dy = (H(gx, gy + 1) - H(gx, gy - 1)) / 20.0f;
    const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
    const float nx = -dx / len, ny = -dy / len, nz = 1.0f / len;
    std::uint32_t packed = 0;
    for (int i = 0; i < 8; ++i) {
        float sx, sy, sz;
        SunDirection(kLightHours[i], sx, sy, sz);
        float lit = std::max(0.0f, nx * sx + ny * sy + nz * sz);
        // Cast shadow: march towards the sun one grid step at a time.
        const float horiz = std::sqrt(sx * sx + sy * sy);
        if (lit > 0.0f && horiz > 1e-4f) {
            // The ray climbs by rise for each 10 units it moves across the ground, so a low sun
            // gives a small rise and long shadows.
            const float stepX = sx / horiz, stepY = sy / horiz, rise = 10.0f * sz / horiz;
            // Starting half a unit up keeps a slightly uneven surface from shading itself.
            float z = H(gx, gy) + 0.5f;
            // At most 64 steps, 640 units or one cell's width. Leaving the map ends the march
            // without a shadow, so nothing beyond the edge darkens the land.
            for (int k = 1; k <= 64; ++k) {
                const int px = gx + static_cast<int>(std::lround(stepX * k));
                const int py = gy + static_cast<int>(std::lround(stepY * k));
                if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) break;
                z += rise;
                if (H(px, py) > z) {
                    lit = 0.0f;
                    break;
                }
            }
        }
        // A lit value of 0.8 or more counts as full light. With 0.5 the shade is 1 - 0.625 =
        // 0.375, which is stored as 6.
        const float shade = 1.0f - std::clamp(lit * 1.25f, 0.0f, 1.0f);
        packed |= static_cast<std::uint32_t>(std::lround(shade * 15.0f)) << (4 * i);
    }
    return packed;
}

std::uint32_t CSampleLandscape::DropFlags(int gx, int gy) const {
    const bool oddX = gx & 1, oddY = gy & 1;
    if (!oddX && !oddY) return 0;  // block corners stay in every mesh
    float error;
    const float h = H(gx, gy);
    if (oddX && !oddY)
        error = std::fabs(h - 0.5f * (H(gx - 1, gy) + H(gx + 1, gy)));
    else if (!oddX && oddY)
        error = std::fabs(h - 0.5f * (H(gx, gy - 1) + H(gx, gy + 1)));
    else
        error = std::max(std::fabs(h - 0.5f * (H(gx - 1, gy - 1) + H(gx + 1, gy + 1))),
                         std::fabs(h - 0.5f * (H(gx + 1, gy - 1) + H(gx - 1, gy + 1))));
    std::uint32_t flags = 0;
    for (int level = 0; level < 3; ++level)
        if (error < kDropError[level]) flags |= 1u << level;
    return flags;
}

// Expects even coordinates. Vertex (6, 4) is (3, 2) on the coarse grid, odd in x only, so it is
// compared with the midpoint of (4, 4) and (8, 4).
bool CSampleLandscape::CoarseDrop(int gx, int gy) const {
    // On the coarse grid (every second vertex) the same rule with a step of 2.
    const bool oddX = (gx >> 1) & 1, oddY = (gy >> 1) & 1;
    if (!oddX && !oddY) return false;
    const float h = H(gx, gy);
    float error;
    if (oddX && !oddY)
        error = std::fabs(h - 0.5f * (H(gx - 2, gy) + H(gx + 2, gy)));
    else if (!oddX && oddY)
        error = std::fabs(h - 0.5f * (H(gx, gy - 2) + H(gx, gy + 2)));
    else
        error = std::max(std::fabs(h - 0.5f * (H(gx - 2, gy - 2) + H(gx + 2, gy + 2))),
                         std::fabs(h - 0.5f * (H(gx + 2, gy - 2) + H(gx - 2, gy + 2))));
    return error < kCoarseDropError;
}

// Bits 0 to 2 hold the drop flags, bit 8 the water mark, and the surface id starts at
// kSurfaceShift.
std::uint32_t CSampleLandscape::FullFlags(int gx, int gy) const {
    return DropFlags(gx, gy) | (IsWater(gx, gy) ? 0x100u : 0u) |
           (static_cast<std::uint32_t>(Surface(gx, gy)) << loc::kSurfaceShift);
}

std::uint32_t CSampleLandscape::CoarseHeightFlags(int gx, int gy) const {
    const long h = std::lround(H(gx, gy));
    // The height is a signed 16-bit whole number in the low half. Going through the unsigned type
    // stops a negative height from filling the upper bits: -3 becomes 0xFFFD and the flags above
    // stay intact. Drop flags start at bit 16, water is bit 24.
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(h))) |
           ((CoarseDrop(gx, gy) ? loc::kCoarseDrop : 0u) << 16) | ((IsWater(gx, gy) ? 1u : 0u) << 24);
}

// Overwrites the writer's size, cells, water list and environment, so nothing of an earlier fill
// is left in them. The full planes of a cell must be done before its coarse ones, which copy from
// them.
void CSampleLandscape::Fill(CLocationWriter& writer) const {
    writer.iWidth = kWidth;
    writer.iHeight = kHeight;
    writer.idHorizon = MakeNameID(m_Land.horizon);
    writer.cells.assign(static_cast<std::size_t>(kCellsX) * kCellsY, SLocationCellPlanes());
    bool anyWater = false;
    for (int cy = 0; cy < kCellsY; ++cy) {
        for (int cx = 0; cx < kCellsX; ++cx) {
            SLocationCellPlanes& cell = writer.cells[static_cast<std::size_t>(cy) * kCellsX + cx];
            float lo = 1e30f, hi = -1e30f;
            bool water = false;
            for (int r = 0; r < loc::kCellVerts; ++r) {
                for (int c = 0; c < loc::kCellVerts; ++c) {
                    // Values come from map-wide vertex coordinates, so a vertex that two cells
                    // have in common gets the same data in both and the seam stays closed.
                    const int gx = 64 * cx + c, gy = 64 * cy + r, i = r * loc::kCellVerts + c;
                    const float h = H(gx, gy);
                    std::uint32_t hbits;
                    // Stores the float's bit pattern, not a converted number; memcpy does this
                    // without breaking the aliasing rules.
                    std::memcpy(&hbits, &h, 4);
                    cell.full[0][i] = hbits;
                    cell.full[1][i] = FullFlags(gx, gy);
                    cell.full[2][i] = Color(gx, gy);
                    cell.full[3][i] = Light(gx, gy);
                    cell.full[4][i] = Normal(gx, gy);
                    lo = std::min(lo, h);
                    hi = std::max(hi, h);
                    water = water || IsWater(gx, gy);
                }
            }
            for (int r = 0; r < loc::kCoarseVerts; ++r) {
                for (int c = 0; c < loc::kCoarseVerts; ++c) {
                    const int gx = 64 * cx + 2 * c, gy = 64 * cy + 2 * r, i = r * loc::kCoarseVerts + c;
                    // Coarse vertex (r, c) is full vertex (2r, 2c). Colour, light and normal are
                    // copied from there, which saves marching the shadows again.
                    const int fi = 2 * r * loc::kCellVerts + 2 * c;
                    cell.coarse[0][i] = CoarseHeightFlags(gx, gy);
                    cell.coarse[1][i] = cell.full[2][fi];
                    cell.coarse[2][i] = cell.full[3][fi];
                    cell.coarse[3][i] = cell.full[4][fi];
                }
            }
            // An index into the writer's water list, where the lake is entry 0; -1 means no water.
            // The entry is added further down once a cell has needed it.
            cell.iWater = water ? 0 : -1;
            if (water) {
                // The box must enclose the water surface as well as the ground, which may lie
                // wholly below it.
                lo = std::min(lo, m_Land.waterLevel);
                hi = std::max(hi, m_Land.waterLevel);
                anyWater = true;
            }
            cell.fBoxMin[0] = 640.0f * cx;
            cell.fBoxMin[1] = 640.0f * cy;
            cell.fBoxMin[2] = lo;
            cell.fBoxMax[0] = 640.0f * cx + 640.0f;
            cell.fBoxMax[1] = 640.0f * cy + 640.0f;
            cell.fBoxMax[2] = hi;
        }
    }

    writer.water.clear();
    if (anyWater) {
        MapWater lake{};
        lake.uColor = m_Land.waterColor;
        lake.fWaveLength = 8.0f;
        lake.fWaveSpeed = 1.2f;
        lake.fWaveAmplitude = 0.25f;
        lake.fDepthFactor = 0.08f;
        lake.fLevel = m_Land.waterLevel;
        lake.idTexture = MakeNameID("TEX_WATER");
        lake.idTexture2 = MakeNameID("TEX_WATER_ANIM");
        lake.iFrames = 4;  // TEX_WATER_ANIM and its frames 1..3
        lake.fPeriod = 2.0f;
        lake.fSpecularPower = 24.0f;
        lake.iKind = 0;
        lake.iReflection = -1;
        writer.water.push_back(lake);
    }

    SEnvironmentData& env = writer.environment;
    env.Clear();
    env.iVersion = 256;
    env.idHorizon = MakeNameID(m_Land.horizon);
    env.iHeaderValue = 0;
    env.fLowestHeight = -50.0f;
    // Fills one weather record. The night switch picks clouds, second sky and second fog colours,
    // and leaves the sun's texture unset by night and the moon's by day. Both directions of the
    // main fog get the same colour.
    auto weather = [](const char* name, bool night, std::uint32_t sky, std::uint32_t fog, float density,
                      std::uint32_t ambient, std::uint32_t sun, float probability, int effects) {
        SWeatherRecord w{};
        std::snprintf(w.szName, sizeof(w.szName), "%s", name);
        w.bNight = night ? 1 : 0;
        w.uSkyColor = sky;
        w.uFogColorSun = fog;
        w.uFogColorAway = fog;
        w.iFogMode = 2;
        w.fFogStart = 200.0f;
        w.fFogEnd = 3000.0f;
        w.fFogDensity = density;
        w.idCloud1 = MakeNameID(night ? "TEX_CLOUDS_NIGHT" : "TEX_CLOUDS_1");
        w.idCloud2 = MakeNameID(night ? "TEX_CLOUDS_NIGHT" : "TEX_CLOUDS_2");
        w.fCloud1Scale = 1.0f;
        w.fCloud2Scale = 0.5f;
        w.fCloud1Speed[0] = 0.6f;
        w.fCloud1Speed[1] = 0.2f;
        w.fCloud2Speed[0] = 0.3f;
        w.fCloud2Speed[1] = 0.4f;
        w.idSun = night ? SNameID() : MakeNameID("TEX_SUN");
        w.uAmbientColor = ambient;
        w.uSunColor = sun;
        w.uMoonColor = night ? 0xFF404860u : 0u;
        w.idMoon = night ? MakeNameID("TEX_MOON") : SNameID();
        w.fProbability = probability;
        w.idSky = MakeNameID(SkyTextureId(sky).c_str());
        w.idSky2 = MakeNameID(night ? "TEX_SKY_NIGHT2" : "TEX_SKY_EVENING");
        w.uSky2Color = night ? kNightSecondSky : kDaySecondSky;
        // A non-zero effect value brings stronger wind together with the effect's intensity,
        // duration and probability; without one those three are 0.
        w.fWind[0] = effects ? 60.0f : 20.0f;
        w.fWind[1] = 10.0f;
        w.iEffectFlags = effects;
        w.fEffectIntensity = effects ? 0.6f : 0.0f;
        w.fEffectDuration = effects ? 300.0f : 0.0f;
        w.fEffectProbability = effects ? 0.5f : 0.0f;
        w.uFog2ColorSun = night ? 0xFF101820u : 0xFFC09070u;
        w.uFog2ColorAway = night ? 0xFF101820u : 0xFF806070u;
        return w;
    };
    env.weathers.clear();
    for (const SWeatherDef& d : m_Land.weathers)
        env.weathers.push_back(
            weather(d.name, d.night, d.sky, d.fog, d.density, d.ambient, d.sun, d.probability, d.effects));
    writer.bWriteEnvironment = true;
    env.bPresent = true;
}

// Counts what the terrain meshes of a quarter cell would need, so the limits can be checked before
// the file is written. Bit 0 of quad picks the half with higher x, bit 1 the half with higher y:
// quad 3 of cell (1, 0) starts at vertex (96, 32).
SQuadMeshCount CountQuadMeshes(const CSampleLandscape& land, int cx, int cy, int quad) {
    SQuadMeshCount out;
    const int gx0 = 64 * cx + 32 * (quad & 1), gy0 = 64 * cy + 32 * (quad >> 1);
    std::set<int> ids;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) ids.insert(land.Surface(gx0 + c, gy0 + r));
    ids.erase(0);
    std::vector<int> layers(ids.begin(), ids.end());  // every sample surface has its own texture
    // Ids in a set are sorted, so the cut keeps the 16 lowest.
    if (layers.size() > 16) layers.resize(16);
    for (int level = 0; level < 3; ++level) {
        const std::uint32_t bit = 1u << level;
        for (int layer : layers) {
            std::set<int> used;  // shared vertices of levels 2 and 3
            for (int br = 0; br < 16; ++br) {
                for (int bc = 0; bc < 16; ++bc) {
                    const int gx = gx0 + 2 * bc, gy = gy0 + 2 * br;
                    bool inLayer = false;
                    // A block belongs to a layer if one of its 3 x 3 vertices has that surface, so
                    // a block on a border is counted once for each surface it touches.
                    for (int p = 0; p < 9; ++p) inLayer = inLayer || land.Surface(gx + p % 3, gy + p / 3) == layer;
                    if (!inLayer) continue;
                    auto dropped = [&](int x, int y) { return (land.DropFlags(x, y) & bit) != 0; };
                    // The four edge midpoints and the centre may be dropped; which of them are,
                    // together with the block's place in the quad, selects the triangle pattern.
                    const int pat = SelectBlockPattern(dropped(gx + 1, gy), dropped(gx, gy + 1), dropped(gx + 1, gy + 1),
                                                       dropped(gx + 2, gy + 1), dropped(gx + 1, gy + 2), bc, br);
                    const STerrainBlockPattern& pp = g_TerrainBlockPatterns[pat];
                    out.iIndices[level] += 3 * pp.iTriangleCount;
                    // The first level counts a block's vertices separately, while the other two
                    // share them between blocks, so there a set counts each grid position once per
                    // layer.
                    if (level == 0) {
                        out.iVertices[level] += pp.iVertexCount;
                    } else {
                        // The key joins row and column and stays unique while the column is below
                        // 1000. Pattern vertices are numbered 0 to 8, so 5 is column 2 of row 1.
                        for (int k = 0; k < pp.iVertexCount; ++k)
                            used.insert((gy + pp.aVertices[k] / 3) * 1000 + gx + pp.aVertices[k] % 3);
                    }
                }
            }
            out.iVertices[level] += static_cast<int>(used.size());
        }
    }
    return out;
}

// Goes through the whole map even after a failure, so the report lists every quad and level over
// its limit. The report may be null when only the answer matters.
bool CheckMeshCapacities(const CSampleLandscape& land, std::string* report) {
    // Level 1, 2 and 3 pools: vertex and index capacities less one (the generators' limits).
    constexpr int kMaxVertices[3] = {12287, 3666, 3616};
    constexpr int kMaxIndices = 18431;
    bool ok = true;
    for (int cy = 0; cy < kCellsY; ++cy)
        for (int cx = 0; cx < kCellsX; ++cx)
            for (int q = 0; q < 4; ++q) {
                const SQuadMeshCount n = CountQuadMeshes(land, cx, cy, q);
                for (int level = 0; level < 3; ++level) {
                    if (n.iVertices[level] > kMaxVertices[level] || n.iIndices[level] > kMaxIndices) {
                        ok = false;
                        if (report) {
                            char line[128];
                            std::snprintf(line, sizeof(line), "cell %d %d quad %d level %d: %d vertices, %d indices\n", cx,
                                          cy, q, level + 1, n.iVertices[level], n.iIndices[level]);
                            *report += line;
                        }
                    }
                }
            }
    return ok;
}

bool BuildSampleLocation(std::vector<std::uint8_t>& out, const SLandDef& def) {
    CSampleLandscape land(def);
    std::string report;
    // Runs before anything is written to out, so a land that is too detailed leaves the caller's
    // buffer as it was.
    if (!CheckMeshCapacities(land, &report)) {
        std::fprintf(stderr, "sample location exceeds the terrain mesh capacities:\n%s", report.c_str());
        return false;
    }
    auto writer = std::make_unique<CLocationWriter>();
    land.Fill(*writer);
    return writer->Build(out);
}

}  // namespace sampleloc

// The location is built in memory first, so a failed build leaves a file already in place
// untouched.
bool WriteSampleLocation(const std::filesystem::path& baseFolder) {
    std::vector<std::uint8_t> bytes;
    if (!sampleloc::BuildSampleLocation(bytes)) return false;
    return WriteFileReplacing(baseFolder / "Data" / "Locs" / sampleloc::kFileName, bytes);
}

// The same for a land of the caller's choice; fileName is taken below Data/Locs.
bool WriteSampleLocation(const std::filesystem::path& baseFolder, const sampleloc::SLandDef& land, const char* fileName) {
    std::vector<std::uint8_t> bytes;
    if (!sampleloc::BuildSampleLocation(bytes, land)) return false;
    return WriteFileReplacing(baseFolder / "Data" / "Locs" / fileName, bytes);
}

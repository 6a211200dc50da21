#pragma once
// The sample landscape of the data builder: "Data\Locs\track02.xqp", the location of the
// track "TRACK_02". 4 x 4 cells generated from one height function of the world position:
// rolling hills, mountains along the border, a valley around the centre for the road and a
// lake inside it with one water type. Written deterministically.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "world/LocationFormat.h"

class CLocationWriter;

namespace sampleloc {

constexpr int kCellsX = 4;
constexpr int kCellsY = 4;
constexpr int kWidth = kCellsX * 64 + 1;   // grid vertices along x
constexpr int kHeight = kCellsY * 64 + 1;
constexpr float kWaterLevel = 40.0f;
constexpr const char* kFileName = "track02.xqp";
constexpr const char* kWinPath = "Data\\Locs\\track02.xqp";
constexpr const char* kTrackID = "TRACK_02";

// Surface ids of the vertex data (the "GID" of the "Surfaces" records).
constexpr int kSurfaceGrass = 1;
constexpr int kSurfaceRock = 2;
constexpr int kSurfaceSand = 3;
constexpr int kSurfaceRoad = 4;
// Open ground other than grass: a mountain's snow and a desert's dunes.
constexpr int kSurfaceSnow = 5;
constexpr int kSurfaceDune = 6;

// Lake and road shape (world units). The road's centre line is a rounded square 220 units inside
// the border, run anticlockwise from (2340, 1280) heading north, with a hairpin in its north side
// down to the lake shore and a hairpin notch in its south side: straights and arcs of radius 320
// (corners), 170 and 200 (hairpins), 9875.40 round. Its valley rolls gently around kRoadCenterX,
// kRoadCenterY.
constexpr float kLakeX = 1230.0f, kLakeY = 1330.0f, kLakeRadiusX = 260.0f, kLakeRadiusY = 200.0f;
constexpr float kRoadCenterX = 1280.0f, kRoadCenterY = 1280.0f;

// What makes one sample landscape: its road, relief, water, colours and weathers. The lakeside
// circuit of "TRACK_02" is LakesideLand(); the other sample tracks (SampleTracks.h) bring their
// own. Every landscape has kCellsX x kCellsY cells.
struct SRoadPieceDef {
    float length, turn, radius;  // a straight (turn 0) or an arc turning by turn radians (positive: left)
};
struct SWeatherDef {
    const char* name;
    bool night;
    std::uint32_t sky, fog;
    float density;
    std::uint32_t ambient, sun;
    float probability;
    int effects;  // 1 rain, 2 snow
};
struct SLandDef {
    const char* horizon;  // the horizon model
    // The road's centre line: pieces laid from (startX, startY) heading startHeading; they close it.
    float startX, startY, startHeading;
    std::vector<SRoadPieceDef> pieces;
    // A fork: a second way beside the road between road nodes forkFirst and forkFirst + forkNodes
    // (of kForkRoadNodes), forkOffset units out at its middle (positive: right of the racing line).
    int forkFirst = -1, forkNodes = 0;
    float forkOffset = 0.0f;
    // Relief: hills of hillScale around hillBase (shifted by hillShift), a plateau of canyon units
    // beside the road valley, the road valley (half-width valleyWidth) at roadLevel rolling by roadRoll.
    float hillBase = 90.0f, hillScale = 1.0f, hillShift = 0.0f, canyon = 0.0f, border = 90.0f;
    // The rim's far wall along the south edge (y = 0) stands southWall to 1.7 southWall units above
    // the land's own height there (a ragged skyline of peaks).
    float southWall = 0.0f;
    float valleyWidth = 120.0f, roadLevel = 62.0f, roadRoll = 8.0f, centerX = 1280.0f, centerY = 1280.0f;
    // A bay of road-level ground from the line out to the point the finish is first seen from
    // (150 past the line, 80 to its right), where the valley's wall would stand over that view.
    bool finishBay = false;
    // Water: a lake bowl (none when lakeRadiusX is 0) and its level.
    float lakeX = 0.0f, lakeY = 0.0f, lakeRadiusX = 0.0f, lakeRadiusY = 1.0f, waterLevel = 40.0f;
    std::uint32_t waterColor = 0x00305A6Au;
    // Ground colours (0xRRGGBB): low grass, the rise towards high grass, road, rock, sand.
    std::uint32_t grass = 0x48762C, grassRise = 0x28060A, road = 0x686056, rock = 0x767068, sand = 0xC4B68A;
    // The surface of open ground (coloured by grass and grassRise): grass, snow or dunes.
    int ground = kSurfaceGrass;
    std::vector<SWeatherDef> weathers;
};
// The sky band stands in front of the clear colour, which shows above its top edge: each sky
// colour has its own band texture, whose top row is that colour ("TEX_SKY_RRGGBB"), and the
// second sky colours (evening, night) are the top rows of "TEX_SKY_EVENING" and "TEX_SKY_NIGHT2".
constexpr std::uint32_t kDaySecondSky = 0xFFD08050u, kNightSecondSky = 0xFF101828u;
std::string SkyTextureId(std::uint32_t skyColour);
// Road nodes the fork's positions count in (the sample tracks' kRoadNodes).
constexpr int kForkRoadNodes = 64;
const SLandDef& LakesideLand();

// The same queries of any sample landscape.
float GroundHeight(const SLandDef& land, float x, float y);
float RoadWeight(const SLandDef& land, float x, float y);
float LakeDistance(const SLandDef& land, float x, float y);
void RoadPoint(const SLandDef& land, float a, float& x, float& y);
float RoadDistance(const SLandDef& land, float x, float y);
float RoadLength(const SLandDef& land);
// The fork's point at road node i (forkFirst < i < forkFirst + forkNodes), on the ground.
void ForkPoint(const SLandDef& land, int node, float& x, float& y);
// Distance from the end of the road's centre line to its start: 0 for a closed road.
float RoadGap(const SLandDef& land);

// Ground height at a world position; above 0 everywhere.
float GroundHeight(float x, float y);
// Ground height at a grid vertex (world position 10 gx, 10 gy).
inline float Height(int gx, int gy) { return GroundHeight(10.0f * gx, 10.0f * gy); }
// Weight 0..1 of the road valley at a world position (1 on the road's centre line).
float RoadWeight(float x, float y);
// Distance measure of the lake: below 1 inside its ellipse.
float LakeDistance(float x, float y);
// The point of the road's centre line at a (radians) of a full round: a / 2 pi of its length
// from the start.
void RoadPoint(float a, float& x, float& y);
// The distance from a world position (x, y) to the road's centre line.
float RoadDistance(float x, float y);

// Everything the builder derives from the heights, per grid vertex.
class CSampleLandscape {
public:
    explicit CSampleLandscape(const SLandDef& land = LakesideLand());

    float Height(int gx, int gy) const;
    bool IsWater(int gx, int gy) const;   // the vertex's water marker
    int Surface(int gx, int gy) const;
    std::uint32_t Color(int gx, int gy) const;
    std::uint32_t Light(int gx, int gy) const;
    std::uint32_t Normal(int gx, int gy) const;
    std::uint32_t DropFlags(int gx, int gy) const;  // bits 0-2
    bool CoarseDrop(int gx, int gy) const;          // at even grid vertices
    std::uint32_t FullFlags(int gx, int gy) const;  // plane 1 of the file
    std::uint32_t CoarseHeightFlags(int gx, int gy) const;  // coarse plane 0 at (gx, gy)

    // The file's model of the landscape.
    void Fill(CLocationWriter& writer) const;

private:
    static constexpr int kPad = 2;
    static constexpr int kSide = kWidth + 2 * kPad;
    int Index(int gx, int gy) const { return (gy + kPad) * kSide + (gx + kPad); }
    float H(int gx, int gy) const { return m_Heights[Index(gx, gy)]; }
    int ComputeSurface(int gx, int gy) const;
    const SLandDef& m_Land;
    std::vector<float> m_Heights;  // padded by 2 vertices on every side
    std::vector<std::uint8_t> m_Surfaces;  // the same, cached: the mesh counts ask for each many times
};

// Mesh sizes a quad would need at each level, counted as the level generators count them;
// the builder refuses its own data when one passes the pools' capacities.
struct SQuadMeshCount {
    int iVertices[3] = {0, 0, 0};  // levels 1, 2, 3
    int iIndices[3] = {0, 0, 0};
};
SQuadMeshCount CountQuadMeshes(const CSampleLandscape& land, int cx, int cy, int quad);
bool CheckMeshCapacities(const CSampleLandscape& land, std::string* report);

// The whole file.
bool BuildSampleLocation(std::vector<std::uint8_t>& out, const SLandDef& land = LakesideLand());

}  // namespace sampleloc

// Writes "Data\Locs\track02.xqp" below the base folder (a folder on disk).
bool WriteSampleLocation(const std::filesystem::path& baseFolder);
// Writes another sample landscape as "Data\Locs\<fileName>".
bool WriteSampleLocation(const std::filesystem::path& baseFolder, const sampleloc::SLandDef& land, const char* fileName);
// Writes the "Materials" and "Surfaces" tables into the base folder's record database (which
// must exist): the surfaces carry the ids the sample landscape's vertices use.
bool WriteSampleTerrainTables(const std::filesystem::path& baseFolder);

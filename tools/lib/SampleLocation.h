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

// Lake and road shape (world units). The road's centre line is a rounded square 220 units inside
// the border, run anticlockwise from (2340, 1280) heading north, with a hairpin notch in its south
// side: straights and arcs of radius 320 (corners) and 200 (notch), 8707.26 round. Its valley
// rolls gently around kRoadCenterX, kRoadCenterY.
constexpr float kLakeX = 1230.0f, kLakeY = 1330.0f, kLakeRadiusX = 260.0f, kLakeRadiusY = 200.0f;
constexpr float kRoadCenterX = 1280.0f, kRoadCenterY = 1280.0f;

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
    CSampleLandscape();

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
    std::vector<float> m_Heights;  // padded by 2 vertices on every side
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
bool BuildSampleLocation(std::vector<std::uint8_t>& out);

}  // namespace sampleloc

// Writes "Data\Locs\track02.xqp" below the base folder (a folder on disk).
bool WriteSampleLocation(const std::filesystem::path& baseFolder);
// Writes the "Materials" and "Surfaces" tables into the base folder's record database (which
// must exist): the surfaces carry the ids the sample landscape's vertices use.
bool WriteSampleTerrainTables(const std::filesystem::path& baseFolder);

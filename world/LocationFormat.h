#pragma once
// The location file (".xqp"): sizes, offsets and record layouts, shared by the reader and the
// sample data builder's writer. All numbers in the file are little-endian.
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/NameID.h"

static_assert(std::endian::native == std::endian::little, "location records are read in place");

namespace loc {

constexpr float kGridStep = 10.0f;      // world units per grid step
constexpr float kInvGridStep = 0.1f;    // world to grid
constexpr int kCellSteps = 64;          // grid steps per cell side
constexpr int kCellVerts = 65;          // full vertices per cell side
constexpr int kCoarseVerts = 33;        // coarse vertices per cell side
constexpr int kQuadSteps = 32;          // grid steps per quad side
constexpr int kMaxCells = 64;           // cells per side of the cell table
constexpr float kCellSize = 640.0f;     // world units per cell side

constexpr int kHeaderSize = 308;
constexpr int kHeaderWidthOffset = 132;
constexpr int kHeaderHeightOffset = 136;
constexpr int kHeaderChunkCountOffset = 140;
constexpr int kHeaderHorizonOffset = 144;

constexpr int kChunkHeaderSize = 12;
constexpr int kChunkWater = 1;
constexpr int kChunkEnvironment = 2;

constexpr int kWaterVersionOld = 256;   // 228-byte records
constexpr int kWaterVersionPadded = 257; // 116-byte records
constexpr int kWaterVersion = 258;      // 112-byte records
constexpr int kWaterRecordOldSize = 228;
constexpr int kWaterRecordPaddedSize = 116;
constexpr int kWaterRecordSize = 112;

constexpr int kDirRecordSize = 76;

constexpr int kCoarsePlaneInts = kCoarseVerts * kCoarseVerts;  // 1089
constexpr int kFullPlaneInts = kCellVerts * kCellVerts;        // 4225
constexpr int kCoarsePlanes = 4;
constexpr int kFullPlanes = 5;
constexpr int kCoarsePartSize = kCoarsePlanes * kCoarsePlaneInts * 4;      // 17424
constexpr int kFullPartOffset = 4 + kCoarsePartSize;                       // 17428
constexpr int kCellBlockSize = kFullPartOffset + kFullPlanes * kFullPlaneInts * 4;  // 101928
static_assert(kCoarsePartSize == 17424 && kFullPartOffset == 17428 && kCellBlockSize == 101928);

// Full vertex flags (plane 1).
constexpr std::uint32_t kDropLod1 = 1u;
constexpr std::uint32_t kDropLod2 = 2u;
constexpr std::uint32_t kDropLod3 = 4u;  // also the collision triangles
constexpr std::uint32_t kWaterMask = 0xFF00u;
constexpr int kSurfaceShift = 16;
constexpr std::uint32_t kSurfaceMask = 0x7FFFu;
constexpr std::uint32_t kProjectionBit = 0x80000000u;

// Coarse vertex plane 0: int16 height, flag byte, water byte.
constexpr std::uint32_t kCoarseDrop = 8u;  // in the flag byte

// Truncation toward zero into a grid coordinate; a value that is not a number or lies far
// outside any map is refused before the conversion.
inline bool TruncGrid(float v, int& out) {
    if (!(v > -1.0e8f && v < 1.0e8f)) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace loc

// One full vertex: the five planes of the file interleaved.
struct SMapVertex {
    float fHeight;
    std::uint32_t uFlags;   // drop flags, water marker, surface id, projection bit
    std::uint32_t uColor;   // 0x00RRGGBB
    std::uint32_t uLight;   // eight 4-bit light levels
    std::uint32_t uNormal;  // int16 nx * 32766 | int16 ny * 32766 << 16
};
static_assert(sizeof(SMapVertex) == 20);

// One coarse vertex: the four coarse planes interleaved.
struct SMapVertex4 {
    std::uint32_t uHeightFlags;  // int16 height | flags << 16 | water << 24
    std::uint32_t uColor;
    std::uint32_t uLight;
    std::uint32_t uNormal;
};
static_assert(sizeof(SMapVertex4) == 16);

inline int VertexSurfaceID(std::uint32_t flags) { return static_cast<int>((flags >> loc::kSurfaceShift) & loc::kSurfaceMask); }
inline bool VertexIsWater(std::uint32_t flags) { return (flags & loc::kWaterMask) != 0; }
inline float CoarseHeight(std::uint32_t heightFlags) {
    return static_cast<float>(static_cast<std::int16_t>(heightFlags & 0xFFFFu));
}
inline std::uint32_t CoarseFlags(std::uint32_t heightFlags) { return (heightFlags >> 16) & 0xFFu; }
inline bool CoarseIsWater(std::uint32_t heightFlags) { return (heightFlags >> 24) != 0; }

// Packed normals keep x and y; z is what makes the vector unit.
inline void UnpackNormal(std::uint32_t packed, float& nx, float& ny, float& nz) {
    nx = static_cast<float>(static_cast<std::int16_t>(packed & 0xFFFFu)) / 32766.0f;
    ny = static_cast<float>(static_cast<std::int16_t>(packed >> 16)) / 32766.0f;
    float zz = 1.0f - nx * nx - ny * ny;
    nz = zz > 0.0f ? std::sqrt(zz) : 0.0f;
}
inline std::uint32_t PackNormal(float nx, float ny) {
    auto q = [](float v) {
        long r = std::lround(v * 32766.0f);
        if (r > 32767) r = 32767;
        if (r < -32768) r = -32768;
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(r)));
    };
    return q(nx) | (q(ny) << 16);
}

// A water type of the location (versions 257 and 258 store exactly the first 112 bytes).
struct MapWater {
    std::uint32_t uColor;        // 0x00RRGGBB of the surface
    float fWaveLength;
    float fWaveSpeed;
    float fWaveAmplitude;        // 0: flat water
    float fDepthFactor;
    float fLevel;                // world z of the surface
    SNameID idTexture;
    SNameID idTexture2;          // first texture of the animated sequence
    std::int32_t iFrames;        // 0: not animated
    float fPeriod;
    float fSpecularPower;
    std::int32_t iKind;          // 0 reflective, others plain
    std::int32_t iReflection;    // run-time: reflection texture index, -1 none
};
static_assert(sizeof(MapWater) == 116);

#pragma once
// Image file readers of the utility library (BMP, TGA, DDS of our own; PNG through libpng,
// JPEG through libjpeg), a block compressor, and the resampling shared by its loaders.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx8/D3DXTex.h"

namespace platform::d3dx8 {

// Largest image side accepted from a file; larger sizes are taken as damage.
constexpr UINT kMaxImageSide = 16384;

struct SImage {
    D3DXIMAGE_INFO info{};
    // Level 0 as 0xAARRGGBB words, row 0 at the top (absent when only the header was read).
    std::vector<std::uint32_t> argb;
    // DDS files: every level as stored, in info.Format.
    std::vector<std::vector<std::uint8_t>> rawLevels;
};

// Reads an image from memory; headerOnly stops after the size and format. False with the
// reason in error for files that are not images or are damaged.
bool ReadImage(const std::uint8_t* data, std::size_t size, bool headerOnly, SImage* image, std::string* error);
// Reads a file through the path resolver.
bool ReadImageFile(const char* winPath, bool headerOnly, SImage* image, std::string* error);

// Resamples an ARGB block to a new size. POINT picks the nearest texel; the other filters
// average the source texels each destination texel covers (a box).
void Resample(const std::uint32_t* src, UINT srcW, UINT srcH, std::uint32_t* dst, UINT dstW, UINT dstH, DWORD filter);

// Compresses ARGB texels (w x h, whole 4 x 4 blocks; edges repeat) into DXT1, DXT3 or DXT5.
bool CompressDXT(D3DFORMAT format, const std::uint32_t* argb, UINT w, UINT h, std::uint8_t* dest, UINT pitch);

// Writes ARGB texels into a locked surface of any format the layer converts, DXT included.
bool StoreARGB(D3DFORMAT format, const std::uint32_t* argb, UINT w, UINT h, std::uint8_t* dest, UINT pitch);

}  // namespace platform::d3dx8

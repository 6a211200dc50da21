#pragma once
// Pixel formats of the device layer: sizes, layouts and conversions to and from 32-bit ARGB;
// vertex sizes of FVF codes.
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/D3DTypes.h"

namespace platform::d3d8 {

struct SFormatInfo {
    D3DFORMAT eFormat;
    const char* szName;
    int iBytesPerTexel;  // 0 for block-compressed formats
    int iBlockBytes;     // bytes of one 4 x 4 block (DXT), else 0
    bool bDepth;
    bool bAlpha;      // carries alpha (A8R8G8B8 yes, X8R8G8B8 no)
    bool bTexture;    // usable as a texture
    bool bTarget;     // usable as a render target / back buffer
    bool bBump;       // signed bump-map data
};

// Null for formats the layer does not know.
const SFormatInfo* GetFormatInfo(D3DFORMAT format);

bool IsCompressed(D3DFORMAT format);
// Bytes from one row (one row of 4 x 4 blocks for DXT) to the next, with tightly packed rows.
UINT RowPitch(D3DFORMAT format, UINT width);
// Rows of the layout (rows of blocks for DXT).
UINT RowCount(D3DFORMAT format, UINT height);
std::size_t SurfaceBytes(D3DFORMAT format, UINT width, UINT height);

// Bytes of one vertex of an FVF, texture sets by their declared sizes.
UINT FVFVertexSize(DWORD fvf);

// Converts a rectangle of texels to 0xAARRGGBB words (row-major, width per row) and back.
// Formats without alpha read as alpha 255; bump formats map their signed channels to
// bytes by adding 128. DXT formats decode (whole blocks: the rectangle must be the surface);
// encoding to DXT is refused. Return false for formats they do not handle.
bool DecodeToARGB(D3DFORMAT format, const std::uint8_t* source, UINT pitch, UINT width, UINT height,
                  std::uint32_t* dest);
bool EncodeFromARGB(D3DFORMAT format, const std::uint32_t* source, UINT width, UINT height, std::uint8_t* dest,
                    UINT pitch);

// One 4 x 4 block of DXT1, DXT3 or DXT5 data to 16 ARGB words, row by row.
void DecodeDXTBlock(D3DFORMAT format, const std::uint8_t* block, std::uint32_t* texels);
// The 8-byte interpolated alpha half of a DXT4/DXT5 block to 16 alpha values, row by row.
void DecodeDXT5Alpha(const std::uint8_t* block, std::uint32_t* alpha);

}  // namespace platform::d3d8

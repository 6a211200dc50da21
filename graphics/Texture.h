#pragma once
// CTexture: one Direct3D texture with its size and memory estimate, loaded from the program's
// own "TM" files or from image files through the utility library.
#include <cstdint>

#include "platform/d3d8/D3D8.h"

// Header of a TM file (76 bytes, little-endian).
constexpr int kTMHeaderSize = 76;
constexpr int kTMOffsetWidth = 0;
constexpr int kTMOffsetHeight = 4;
constexpr int kTMOffsetFormat = 8;
constexpr int kTMOffsetDXT5 = 16;
constexpr int kTMOffsetLevels = 20;

class CTexture {
public:
    CTexture();
    virtual ~CTexture();
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    // levels 0: the whole chain; colourDepth 16 or 32; reduction 0..2 top levels skipped (own
    // files only); final: managed pool, else a system-memory texture copied into the default
    // pool at the end (own files only). The result lands in m_lpTexture.
    bool LoadFromFile(int levels, const char* path, int colourDepth, int reduction, bool final);
    // The own-format reader; the texture it makes goes to *texture.
    bool ReadImageFile(const char* path, IDirect3DTexture8** texture, int reduction, int levels, bool final);
    void ReleaseTexture();

    int m_iWidth;
    int m_iHeight;
    std::uint8_t m_bDynamic;
    int m_iMemory;
    IDirect3DTexture8* m_lpTexture;
};

// One level of DXT5 blocks (w x h bytes, one per texel) decoded to A8R8G8B8 texels, w x h
// words. The colour end points are widened by shifting, and every block uses the four-colour
// form. A level of fewer than 4 rows decodes nothing (false).
bool DecodeDXT5Level(const std::uint8_t* blocks, int width, int height, std::uint32_t* texels);

// Level l (from 1) as the 2 x 2 box of level l - 1 on 32-bit texels: (sum of four + 2) >> 2.
void BoxFilterARGB(const std::uint32_t* src, int srcWidth, int srcHeight, std::uint32_t* dst);

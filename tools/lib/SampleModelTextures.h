#pragma once
// Procedural skins of the sample models and sprites of their particle systems: TM files below
// Data\Textures and their rows in the table "Textures", the same bytes on every run.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sampledata {

struct SModelTexture {
    const char* szID;    // key in the table "Textures"
    const char* szFile;  // below the base folder, Windows separators
    int iSize;           // square side, a power of two
    bool bAlpha;         // A8R8G8B8 (sprites, glows) or X8R8G8B8 (skins)
    std::uint32_t (*pfnTexel)(float u, float v);  // 0xAARRGGBB at texel centre (u, v) in 0..1
};

// Every model and particle texture, in writing order.
const SModelTexture* GetModelTextures(int* count);
// The texels of one texture, row 0 at the top.
std::vector<std::uint32_t> PaintModelTexture(const SModelTexture& t);

// The files and the rows of the table "Textures".
bool WriteSampleModelTextures(const std::filesystem::path& base);

}  // namespace sampledata

#pragma once
// Writers of the program's texture file ("TM") and of image files, for the sample data and
// the tests. Texels are 0xAARRGGBB words, row 0 at the top.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sampledata {

namespace fs = std::filesystem;

// The encodings of a TM file: plane formats (the Direct3D format numbers) and DXT5 blocks.
enum class ETMEncoding { A8R8G8B8 = 21, X8R8G8B8 = 22, R5G6B5 = 23, A4R4G4B4 = 26, DXT5 = 0 };

// A whole TM file: the 76-byte header, then the levels from the full size down, each made
// from the one above by the 2 x 2 box. Plane files hold the full chain; DXT5 files the levels
// down to 4 x 4 (their count in the header). Sides must be powers of two, at least 4 for DXT5.
std::vector<std::uint8_t> EncodeTM(ETMEncoding encoding, int width, int height, const std::vector<std::uint32_t>& texels);
// Writes a file, replacing it only once the new one is complete. False on a bad size or
// when the file cannot be written.
bool WriteTMFile(const fs::path& path, ETMEncoding encoding, int width, int height,
                 const std::vector<std::uint32_t>& texels);

bool WritePngFile(const fs::path& path, int width, int height, const std::vector<std::uint32_t>& texels);
bool WriteJpegFile(const fs::path& path, int width, int height, const std::vector<std::uint32_t>& texels, int quality = 90);

// A pattern of w x h texels (a checker of two colours with a gradient), the same on every run.
std::vector<std::uint32_t> SamplePattern(int width, int height, std::uint32_t a, std::uint32_t b);

// Sample textures and images below the base folder:
//   Data\Textures\sample_argb.tm   (A8R8G8B8 planes, 64 x 64)
//   Data\Textures\sample_rgb.tm    (X8R8G8B8 planes, 64 x 64)
//   Data\Textures\sample_565.tm    (R5G6B5 words, 64 x 64)
//   Data\Textures\sample_4444.tm   (A4R4G4B4 words, 64 x 64)
//   Data\Textures\sample_dxt5.tm   (DXT5 blocks, 64 x 64, 5 levels)
//   Data\Textures\sample_image.png (RGBA, 64 x 32), Data\Textures\sample_image.jpg (RGB, 64 x 32)
//   Data\Images\sample_logo.png    (RGBA, 300 x 200: two tiles wide for the image manager)
bool WriteSampleTextures(const fs::path& base);

}  // namespace sampledata

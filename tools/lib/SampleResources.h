#pragma once
// Sample fonts, images and the resource tables ("Textures", "Models", "Images") that start-up
// and the menus read.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SFontFile;

namespace sampledata {

namespace fs = std::filesystem;

// A DDS file of A8R8G8B8 texels (one level), the same bytes for the same texels.
std::vector<std::uint8_t> EncodeDdsARGB(int width, int height, const std::vector<std::uint32_t>& texels);
bool WriteDdsFile(const fs::path& path, int width, int height, const std::vector<std::uint32_t>& texels);

// Renders the characters of code page 1251 (32..255, Cyrillic included) of a TrueType font at
// a pixel height into a font description and its atlas (white, alpha = coverage). False with
// a message when the font cannot be read.
bool RenderFont(const std::string& ttf, int pixelHeight, SFontFile* font, std::vector<std::uint32_t>* atlas,
                std::string* error);

// One line of ASCII text as coverage (0..255, row by row, cropped to its ink): the font at a
// pixel height, slanted right by shear (pixels across per pixel up) and its letters spaced
// tracking pixels further apart. False with a message when the font cannot be read.
struct STextCoverage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage;
};
bool RenderTextLine(const std::string& ttf, int pixelHeight, float shear, int tracking, const std::string& text,
                    STextCoverage* out, std::string* error);

// The TrueType fonts the sample fonts are made from.
std::string SampleFontFace(bool bold);

// Data\Fonts\<W>x<H>\<name>.fdf and .dds for every font name the game uses, in three
// resolution folders.
bool WriteSampleFonts(const fs::path& base);
// The loading, bar, waiting and cursor images and the tables "Textures", "Images" and
// "Models".
bool WriteSampleResources(const fs::path& base);

// Font names the game asks for.
extern const char* const kSampleFontNames[7];

}  // namespace sampledata

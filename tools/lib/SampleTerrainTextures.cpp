// Procedural ground, detail, bump and water textures for the sample landscape.
#include "tools/lib/SampleTerrainTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/DataBase.h"
#include "tools/lib/ProceduralNoise.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/TextureWriter.h"

namespace sampledata {

namespace {

constexpr float kPi = 3.14159265358979f;

float Noise(float u, float v, int period, std::uint32_t seed) { return TextureNoise(u, v, period, period, seed); }

// Octaves of noise, 0..1.
float Fractal(float u, float v, int period, int octaves, std::uint32_t seed) {
    // Each octave doubles the period and halves the weight: period 4 with 4 octaves samples
    // periods 4, 8, 16 and 32 at weights 1, 0.5, 0.25 and 0.125. At least one octave is needed, or
    // the division at the end is 0 by 0.
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // The seed moves by 31 per octave so that the octaves don't repeat one pattern at
        // different sizes.
        sum += amp * Noise(u, v, period << o, seed + static_cast<std::uint32_t>(o) * 31u);
        norm += amp;
        amp *= 0.5f;
    }
    // Dividing by the summed weights (1.875 for 4 octaves) brings the sum back to the range of a
    // single noise call.
    return sum / norm;
}

// Packs the channels as 0xAARRGGBB, opaque by default. Clamping comes before the conversion since
// shaders may overshoot 1, and a negative float has no defined unsigned value. Adding 0.5 rounds:
// 0.5 becomes 128.
std::uint32_t Rgb(float r, float g, float b, float a = 1.0f) {
    auto c = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

using Shader = std::function<std::uint32_t(float u, float v)>;

// Calls the shader once per texel, row by row, at the texel's centre. For size 128, u runs from
// about 0.004 to 0.996, so shaders never see exactly 0 or 1.
std::vector<std::uint32_t> Paint(int size, const Shader& shader) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) out[static_cast<std::size_t>(y) * size + x] = shader((x + 0.5f) / size, (y + 0.5f) / size);
    return out;
}

// Grass: mottled greens with short dark blades.
std::uint32_t Grass(float u, float v, std::uint32_t seed) {
    const float n = Fractal(u, v, 4, 4, seed);
    const float blades = Noise(u * 1.0f, v * 0.25f, 64, seed + 7);
    // With n at 0.5 the brightness is 0.925; where the blade noise exceeds 0.8 it drops to 0.745.
    const float k = 0.75f + 0.35f * n - 0.18f * (blades > 0.8f ? 1.0f : 0.0f);
    return Rgb(0.55f * k + 0.08f * n, 0.85f * k, 0.42f * k);
}

std::uint32_t Rock(float u, float v) {
    const float n = Fractal(u, v, 4, 5, 11);
    // Noise close to 0.5 forms thin winding lines along that level, and these become the cracks,
    // darkened to 0.6.
    const float crack = std::fabs(Noise(u, v, 8, 12) - 0.5f) < 0.03f ? 0.6f : 1.0f;
    const float k = (0.45f + 0.4f * n) * crack;
    return Rgb(0.85f * k + 0.1f, 0.82f * k + 0.1f, 0.8f * k + 0.12f);
}

std::uint32_t Sand(float u, float v) {
    const float n = Fractal(u, v, 8, 4, 21);
    // Twelve whole waves fit along v, so the sine itself meets up at the texture's edges; the
    // noise bends the crests by up to 0.6 of a wave.
    const float ripple = 0.5f + 0.5f * std::sin((v * 12.0f + 0.6f * Noise(u, v, 4, 22)) * 2.0f * kPi);
    const float k = 0.85f + 0.1f * n + 0.06f * ripple;
    return Rgb(0.98f * k, 0.92f * k, 0.75f * k);
}

// Snow: near white, blue in its hollows, a few glints.
std::uint32_t Snow(float u, float v) {
    const float n = Fractal(u, v, 4, 4, 81);
    const float glint = Noise(u, v, 64, 82) > 0.93f ? 0.08f : 0.0f;
    // Can reach 1.06 at a glint, where Rgb clips the blue channel to full.
    const float k = 0.86f + 0.12f * n + glint;
    return Rgb(0.93f * k, 0.96f * k, 1.0f * k);
}
// Dunes: warm sand in long wind ripples.
std::uint32_t Dune(float u, float v) {
    const float n = Fractal(u, v, 8, 4, 91);
    // Eight waves along v and two along u slant the crests. Keep both counts whole, or the wave
    // breaks at the edges.
    const float ripple = 0.5f + 0.5f * std::sin((v * 8.0f + u * 2.0f + 0.8f * Noise(u, v, 4, 92)) * 2.0f * kPi);
    const float k = 0.82f + 0.1f * n + 0.1f * ripple;
    return Rgb(1.0f * k, 0.86f * k, 0.62f * k);
}
// Road: packed dirt with wheel ruts along v.
std::uint32_t Road(float u, float v) {
    const float n = Fractal(u, v, 8, 4, 31);
    // A bell curve around the middle of each half, giving two ruts, at u = 0.25 and 0.75. It falls
    // to about 0.37 at 1/16 to either side and to nearly 0 at the edges.
    const float rut = std::exp(-std::pow((std::fmod(u * 2.0f, 1.0f) - 0.5f) * 8.0f, 2.0f));
    const float k = 0.7f + 0.25f * n - 0.15f * rut;
    return Rgb(0.95f * k, 0.85f * k, 0.7f * k);
}

// Detail textures: fine grain around mid-grey, tinted like their ground.
std::uint32_t Detail(float u, float v, std::uint32_t seed, float r, float g, float b) {
    const float n = Fractal(u, v, 16, 3, seed);
    // Runs from 0.8 to 1.2, so average noise of 0.5 leaves the tint unchanged.
    const float k = 0.8f + 0.4f * n;
    return Rgb(r * k, g * k, b * k);
}

std::uint32_t Water(float u, float v) {
    const float n = Fractal(u, v, 4, 4, 41);
    const float k = 0.8f + 0.3f * n;
    return Rgb(0.16f * k, 0.34f * k, 0.42f * k + 0.05f);
}

// Ripple heights of an animation frame (grey; loaded as a bump texture).
std::uint32_t Ripple(float u, float v, int frame) {
    // The phase advances a quarter turn per frame with 4 frames, so the step after the last frame
    // lands on frame 0 again and the animation loops without a jump.
    const float t = frame * 2.0f * kPi / kWaterFrames;
    float h = 0.5f;
    h += 0.18f * std::sin((u * 3 + v * 2) * 2 * kPi + t);
    // This wave must use a whole multiple of t to close the same loop.
    h += 0.12f * std::sin((u * -2 + v * 5) * 2 * kPi + 2 * t);
    // Has no t: a fixed roughness of at most 0.05 either way. Heights stay within 0.15 to 0.85, so
    // Rgb clips none.
    h += 0.10f * (Fractal(u, v, 4, 3, 51) - 0.5f);
    return Rgb(h, h, h);
}

}  // namespace

// Writes all image files first, then the water's table rows. A failure returns false at once and
// leaves the files already written in place.
bool WriteSampleTerrainTextures(const std::filesystem::path& base) {
    const std::filesystem::path dir = base / "Data" / "Textures";
    constexpr int kSize = 128;
    struct SFile {
        const char* name;
        Shader shader;
        int size;
    };
    // The level-1 atlas of grass: 2 x 2 tiles (the surface's Samples is 4), each its own variant.
    const Shader atlas = [](float u, float v) {
        // Right half adds 1, upper v half adds 2: u = 0.7, v = 0.2 is tile 1, painted with seed
        // 101.
        const int tile = (u >= 0.5f ? 1 : 0) + (v >= 0.5f ? 2 : 0);
        return Grass(std::fmod(u * 2.0f, 1.0f), std::fmod(v * 2.0f, 1.0f), 100u + static_cast<std::uint32_t>(tile));
    };
    std::vector<SFile> files = {
        {"terrain_grass.tm", [](float u, float v) { return Grass(u, v, 1); }, kSize},
        {"terrain_grass_full.tm", atlas, 2 * kSize},
        {"terrain_rock.tm", Rock, kSize},
        {"terrain_sand.tm", Sand, kSize},
        {"terrain_road.tm", Road, kSize},
        {"terrain_snow.tm", Snow, kSize},
        {"terrain_dune.tm", Dune, kSize},
        // Detail textures repeat every two steps: the ground's own look at a finer grain.
        {"detail_grass.tm", [](float u, float v) { return Grass(u, v, 61); }, kSize},
        {"detail_rock.tm", [](float u, float v) { return Detail(u, v, 62, 0.95f, 0.93f, 0.9f); }, kSize},
        {"detail_sand.tm", [](float u, float v) { return Detail(u, v, 63, 1.0f, 0.95f, 0.8f); }, kSize},
        {"detail_road.tm", Road, kSize},
        {"detail_snow.tm", [](float u, float v) { return Detail(u, v, 64, 0.97f, 0.98f, 1.0f); }, kSize},
        {"detail_dune.tm", [](float u, float v) { return Detail(u, v, 65, 1.0f, 0.92f, 0.78f); }, kSize},
        {"bump_rock.tm", [](float u, float v) { const float h = Fractal(u, v, 8, 4, 71); return Rgb(h, h, h); }, kSize},
        {"water.tm", Water, kSize},
    };
    for (int f = 0; f < kWaterFrames; ++f) {
        // Static because SFile keeps only the pointer, and the names are read after this loop has
        // ended.
        static char names[kWaterFrames][32];
        std::snprintf(names[f], sizeof(names[f]), "water_ripple%d.tm", f);
        // The frame is captured by value, since the shader runs only in the write loop below.
        files.push_back({names[f], [f](float u, float v) { return Ripple(u, v, f); }, 64});
    }
    for (const SFile& f : files)
        if (!WriteTMFile(dir / f.name, ETMEncoding::X8R8G8B8, f.size, f.size, Paint(f.size, f.shader))) return false;

    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    if (!s.SelectTable("Textures")) return false;
    // Adds one complete "Textures" record; Post comes last.
    auto row = [&s](const char* id, const char* file, int type, int color) {
        return s.Append(id) && s.SetField("FileName", file) && s.SetField("Type", type) && s.SetField("Color", color) &&
               s.SetField("LOD", 0) && s.SetField("TextureType", 0) && s.Post();
    };
    if (!row("TEX_WATER", "Data\\Textures\\water.tm", 0, 0x2A5A6A)) return false;
    for (int f = 0; f < kWaterFrames; ++f) {
        char id[32], file[64];
        // Frame 0 takes the bare id, which ignores the extra argument; the others get 1 to 3.
        // Adding the rows in frame order keeps the records consecutive.
        std::snprintf(id, sizeof(id), f == 0 ? "TEX_WATER_ANIM" : "TEX_WATER_ANIM%d", f);
        // Must give the same names as the files written above, where frame 0 does carry its
        // number.
        std::snprintf(file, sizeof(file), "Data\\Textures\\water_ripple%d.tm", f);
        if (!row(id, file, 3, 0x808080)) return false;
    }
    return db.Close();
}

}  // namespace sampledata

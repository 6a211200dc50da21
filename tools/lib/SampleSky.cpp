#include "tools/lib/SampleSky.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/DataBase.h"
#include "resources/ComplexObject.h"
#include "graphics/Mesh.h"
#include "resources/Model.h"
#include "tools/lib/ProceduralNoise.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLocation.h"
#include "tools/lib/SampleTracks.h"
#include "tools/lib/TextureWriter.h"

namespace sampledata {

namespace {

constexpr float kPi = 3.14159265358979f;
using Texels = std::vector<std::uint32_t>;

// Value noise on a lattice that repeats every `period` cells, so the texture tiles.
float Noise(float x, float y, int period, std::uint32_t seed) { return LatticeNoise(x, y, period, period, seed); }

// Tiling fractal noise in 0..1 over a square of `size` texels.
float Fbm(int x, int y, int size, int octaves, std::uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    int period = 4;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise(static_cast<float>(x) * period / size, static_cast<float>(y) * period / size, period, seed + o);
        norm += amp;
        amp *= 0.5f;
        period *= 2;
    }
    return sum / norm;
}

std::uint32_t Argb(float a, float r, float g, float b) {
    auto c = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// Paints a w x h picture texel by texel: `texel` (x, y, v) gives the colour of column x, row y,
// where v runs from 0 on the top row to 1 on the bottom one.
template <class F>
Texels Paint(int w, int h, F texel) {
    Texels t(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const float v = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.0f;
        for (int x = 0; x < w; ++x) t[static_cast<size_t>(y) * w + x] = texel(x, y, v);
    }
    return t;
}

// A round picture's texel offsets from its centre, -1..1 across.
struct SDiscPoint {
    float dx, dy, d;
};
SDiscPoint DiscPoint(int x, int y, int size) {
    const float c = (static_cast<float>(size) - 1) / 2;
    const float dx = (static_cast<float>(x) - c) / c, dy = (static_cast<float>(y) - c) / c;
    return {dx, dy, std::sqrt(dx * dx + dy * dy)};
}

// A sky band: colour from the horizon (v = 1) up (v = 0), a glow around u = 0.5 where the
// sun stands, fading out towards the top so the clear colour shows above it.
Texels SkyBand(int w, int h, const float low[3], const float high[3], const float glow[3], float glowStrength) {
    return Paint(w, h, [&](int x, int, float v) {
        const float u = static_cast<float>(x) / static_cast<float>(w);
        const float du = std::min(std::fabs(u - 0.5f), 1.0f - std::fabs(u - 0.5f));
        const float g = glowStrength * std::exp(-du * du * 40.0f) * v * v;
        float c[3];
        for (int k = 0; k < 3; ++k) c[k] = high[k] + (low[k] - high[k]) * v * v + glow[k] * g;
        return Argb(std::min(1.0f, 0.2f + 1.2f * v), c[0], c[1], c[2]);
    });
}

Texels Clouds(int size, std::uint32_t seed, float cover, float r, float g, float b) {
    return Paint(size, size, [&](int x, int y, float) {
        const float n = Fbm(x, y, size, 5, seed);
        const float a = std::clamp((n - (1.0f - cover)) * 2.5f, 0.0f, 1.0f);
        const float shade = 0.75f + 0.25f * n;
        return Argb(a, r * shade, g * shade, b * shade);
    });
}

// A round sprite: `core` colour inside radius `solid`, fading to transparent at the edge.
Texels Disc(int size, float solid, float falloff, float r, float g, float b, bool craters) {
    return Paint(size, size, [&](int x, int y, float) {
        const auto [dx, dy, d] = DiscPoint(x, y, size);
        float a = d <= solid ? 1.0f : std::pow(std::max(0.0f, 1.0f - (d - solid) / (1.0f - solid)), falloff);
        float shade = 1.0f;
        if (craters) {
            // A soft limb and a faint halo round it: cut off at the disc's edge, the moon read
            // as a hard cut-out on the night sky.
            const float limb = std::clamp((solid + 0.03f - d) / 0.08f, 0.0f, 1.0f);
            const float halo = d > solid ? 0.2f * a * a : 0.0f;
            a = std::max(limb * limb * (3.0f - 2.0f * limb), halo);
            shade = 0.8f + 0.2f * Fbm(x, y, size, 3, 11);
            const float spots[3][3] = {{-0.3f, -0.2f, 0.18f}, {0.25f, 0.3f, 0.12f}, {0.1f, -0.4f, 0.08f}};
            for (const auto& s : spots)
                if ((dx - s[0]) * (dx - s[0]) + (dy - s[1]) * (dy - s[1]) < s[2] * s[2]) shade *= 0.75f;
        }
        return Argb(a, r * shade, g * shade, b * shade);
    });
}

// The glare behind the sun: a soft glow with a few rays.
Texels Glare(int size) {
    return Paint(size, size, [&](int x, int y, float) {
        const auto [dx, dy, d] = DiscPoint(x, y, size);
        const float ray = 0.5f + 0.5f * std::cos(6.0f * std::atan2(dy, dx));
        const float a = std::clamp((1.0f - d) * (0.6f + 0.4f * ray), 0.0f, 1.0f);
        return Argb(a * a, 1.0f, 0.95f, 0.8f);
    });
}

// A rain streak: opaque at the head (v = 1), fading to the tail (v = 0), thin across.
Texels Streak(int w, int h) {
    return Paint(w, h, [&](int x, int, float along) {
        const float across = 1.0f - std::fabs((static_cast<float>(x) + 0.5f) / static_cast<float>(w) * 2 - 1);
        return Argb(across * along, 0.85f, 0.9f, 1.0f);
    });
}

// Distant hills: rock and forest darkening upwards, with noise.
Texels Hills(int w, int h) {
    return Paint(w, h, [&](int x, int y, float v) {
        const float n = Fbm(x, y, w, 4, 21);
        const float rock = std::clamp(1.2f - v * 1.6f + (n - 0.5f), 0.0f, 1.0f);
        return Argb(1.0f, 0.25f + 0.25f * rock * n, 0.32f + 0.1f * rock - 0.05f * n, 0.2f + 0.2f * rock);
    });
}

// Distant mesas: bands of red and ochre rock, layered like the canyon's own walls, paler with
// height where the sky's haze lies over them.
Texels Mesas(int w, int h) {
    return Paint(w, h, [&](int x, int y, float v) {
        const float n = Fbm(x, y, w, 4, 57);
        const float band = 0.5f + 0.5f * std::sin((v * 22.0f + 2.0f * n) * kPi);
        const float haze = std::clamp(1.0f - v * 1.3f, 0.0f, 1.0f) * 0.35f;
        const float r = 0.55f + 0.2f * band + 0.1f * n, g = 0.25f + 0.12f * band + 0.05f * n, b = 0.15f + 0.05f * band;
        return Argb(1.0f, r + (0.85f - r) * haze, g + (0.6f - g) * haze, b + (0.5f - b) * haze);
    });
}

// Snowy peaks: white snow fields above blue-grey rock, the rock showing through in streaks.
Texels SnowPeaks(int w, int h) {
    return Paint(w, h, [&](int x, int y, float v) {
        const float n = Fbm(x, y, w, 4, 81);
        const float snow = std::clamp((0.75f - v) * 3.0f + (n - 0.5f) * 1.5f, 0.0f, 1.0f);
        const float r = 0.35f + 0.1f * n, g = 0.4f + 0.1f * n, b = 0.5f + 0.1f * n;
        return Argb(1.0f, r + (0.95f - r) * snow, g + (0.96f - g) * snow, b + (1.0f - b) * snow);
    });
}

// Far dunes: warm sand, ripples across, paler towards the top where the heat haze lies.
Texels Dunes(int w, int h) {
    return Paint(w, h, [&](int x, int y, float v) {
        const float n = Fbm(x, y, w, 4, 91);
        const float ripple = 0.5f + 0.5f * std::sin((v * 30.0f + 3.0f * n) * kPi);
        const float haze = std::clamp(1.0f - v * 1.2f, 0.0f, 1.0f) * 0.4f;
        const float r = 0.82f + 0.08f * ripple, g = 0.62f + 0.08f * ripple + 0.05f * n, b = 0.36f + 0.05f * n;
        return Argb(1.0f, r + (0.95f - r) * haze, g + (0.85f - g) * haze, b + (0.7f - b) * haze);
    });
}

// A harbour town's hills at night: near black, with the warm windows and cool street lights of
// the far shore scattered over their lower half.
Texels HarbourNight(int w, int h) {
    return Paint(w, h, [&](int x, int y, float v) {
        const float n = Fbm(x, y, w, 4, 63);
        float r = 0.04f + 0.04f * n, g = 0.05f + 0.05f * n, b = 0.08f + 0.06f * n;
        const float light = LatticeValue(x / 2, y / 2, w / 2, h / 2, 71);
        if (v > 0.45f && v < 0.9f && light > 0.985f) {
            const bool warm = LatticeValue(x / 2, y / 2, w / 2, h / 2, 72) > 0.35f;
            r = warm ? 1.0f : 0.75f, g = warm ? 0.8f : 0.85f, b = warm ? 0.45f : 1.0f;
        }
        return Argb(1.0f, r, g, b);
    });
}

Texels Noisy(int size, std::uint32_t seed) {
    return Paint(size, size, [&](int x, int y, float) {
        const float n = 0.6f + 0.4f * Fbm(x, y, size, 4, seed);
        return Argb(1.0f, n, n, n);
    });
}

// Opaque at the bottom of the ring, thinning towards the top into the fog colour.
Texels FadeUp(int w, int h) {
    return Paint(w, h, [](int, int, float v) { return Argb(0.35f + 0.65f * v, 1.0f, 1.0f, 1.0f); });
}

struct SSkyTexture {
    const char* id;
    const char* file;  // below Data\Textures\sky; the program's own format keeps the alpha
    int w, h;
    Texels (*make)();
    int color;
};

// A colour's three channels, 0..1, of 0xRRGGBB.
struct SRgb {
    float c[3];
};
SRgb Rgb(std::uint32_t colour) {
    return {{static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
             static_cast<float>(colour & 0xFF) / 255.0f}};
}

const float kDayGlow[3] = {0.3f, 0.25f, 0.15f};
const float kEveLow[3] = {0.95f, 0.6f, 0.35f}, kEveGlow[3] = {0.4f, 0.2f, 0.05f};
const float kNone[3] = {0, 0, 0};
const SRgb kEveHigh = Rgb(sampleloc::kDaySecondSky), kNightHigh = Rgb(sampleloc::kNightSecondSky);

// The band under a sky colour: that colour at the top, where the clear colour meets it, paler
// towards the horizon by day, a little by night.
Texels SkyBandOf(std::uint32_t sky, bool night) {
    const SRgb high = Rgb(sky);
    SRgb low;
    for (int k = 0; k < 3; ++k) low.c[k] = high.c[k] + (1.0f - high.c[k]) * (night ? 0.05f : 0.45f);
    return SkyBand(256, 64, low.c, high.c, night ? kNone : kDayGlow, night ? 0.0f : 1.0f);
}

// Every sky colour of the sample landscapes' weathers, with its night flag, once.
std::vector<std::pair<std::uint32_t, bool>> SkyColours() {
    std::vector<std::pair<std::uint32_t, bool>> out;
    for (const sampletracks::SSampleTrack& t : sampletracks::SampleTracks())
        for (const sampleloc::SWeatherDef& w : t.def->land->weathers) {
            const std::pair<std::uint32_t, bool> c{w.sky & 0xFFFFFFu, w.night};
            if (std::find_if(out.begin(), out.end(), [&c](const auto& o) { return o.first == c.first; }) == out.end())
                out.push_back(c);
        }
    return out;
}

// A band's file below Data\Textures\sky: its id without "TEX_", in lower case.
std::string SkyFile(const std::string& id) {
    std::string file = id.substr(4) + ".tm";
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return file;
}

const SSkyTexture kSkyTextures[] = {
    {"TEX_SKY_EVENING", "sky_evening.tm", 256, 64,
     [] { return SkyBand(256, 64, kEveLow, kEveHigh.c, kEveGlow, 1.5f); }, 0xE09060},
    {"TEX_SKY_NIGHT2", "sky_night2.tm", 256, 64,
     [] { return SkyBand(256, 64, kEveLow, kNightHigh.c, kEveGlow, 0.5f); }, 0x302838},
    {"TEX_CLOUDS_1", "clouds_1.tm", 256, 256, [] { return Clouds(256, 1, 0.55f, 1.0f, 1.0f, 1.0f); }, 0xF0F0F0},
    {"TEX_CLOUDS_2", "clouds_2.tm", 256, 256, [] { return Clouds(256, 2, 0.35f, 0.95f, 0.95f, 1.0f); }, 0xE8E8F0},
    {"TEX_CLOUDS_NIGHT", "clouds_night.tm", 256, 256, [] { return Clouds(256, 3, 0.45f, 0.35f, 0.38f, 0.45f); }, 0x505060},
    {"TEX_SUN", "sun.tm", 128, 128, [] { return Disc(128, 0.35f, 2.0f, 1.0f, 0.97f, 0.85f, false); }, 0xFFF8D8},
    {"TEX_MOON", "moon.tm", 128, 128, [] { return Disc(128, 0.6f, 1.0f, 0.88f, 0.9f, 0.95f, true); }, 0xE0E4F0},
    {"TEX_SUN_BACK", "sun_back.tm", 128, 128, [] { return Glare(128); }, 0xFFF0D0},
    {"TEX_FX_ENV_SNOW", "fx_snow.tm", 32, 32, [] { return Disc(32, 0.3f, 1.5f, 1.0f, 1.0f, 1.0f, false); }, 0xFFFFFF},
    {"TEX_FX_ENV_RAIN", "fx_rain.tm", 8, 64, [] { return Streak(8, 64); }, 0xD8E8FF},
    {"TEX_FX_ENV_STORM", "fx_storm.tm", 32, 32, [] { return Disc(32, 0.2f, 1.0f, 0.8f, 0.7f, 0.5f, false); }, 0xC0B080},
    {"TEX_HOR_HILLS", "hor_hills.tm", 256, 128, [] { return Hills(256, 128); }, 0x506040},
    {"TEX_HOR_MESAS", "hor_mesas.tm", 256, 128, [] { return Mesas(256, 128); }, 0xA05038},
    {"TEX_HOR_HARBOUR", "hor_harbour.tm", 256, 128, [] { return HarbourNight(256, 128); }, 0x101420},
    {"TEX_HOR_PEAKS", "hor_peaks.tm", 256, 128, [] { return SnowPeaks(256, 128); }, 0xC8D0E0},
    {"TEX_HOR_DUNES", "hor_dunes.tm", 256, 128, [] { return Dunes(256, 128); }, 0xD8A868},
    {"TEX_HOR_DETAIL", "hor_detail.tm", 128, 128, [] { return Noisy(128, 31); }, 0xC0C0C0},
    {"TEX_HOR_FADE", "hor_fade.tm", 16, 128, [] { return FadeUp(16, 128); }, 0xFFFFFF},
};

// The skyline of a horizon ring: rolling hills, flat-topped mesas with steep sides, or a low
// shore with a town's gentle rise, sharp mountain peaks, or long low dunes.
enum class ESkyline { Hills, Mesas, Shore, Peaks, Dunes };

float SkylineHeight(ESkyline kind, int i, int segments) {
    const float a = Noise(static_cast<float>(i) * 0.25f, 0.5f, segments / 4, 41), b = Noise(static_cast<float>(i), 0.5f, segments, 42);
    switch (kind) {
    case ESkyline::Mesas: {
        // Plateaus: the noise pushed to its ends, so the tops are flat and the sides steep.
        const float m = std::clamp((Noise(static_cast<float>(i) * 0.125f, 0.5f, segments / 8, 43) - 0.35f) * 4.0f, 0.0f, 1.0f);
        return 0.2f + 0.8f * m + 0.05f * b;
    }
    case ESkyline::Shore: return 0.3f * a + 0.1f * b;
    case ESkyline::Peaks: {
        // Ridges that fall away from their summits on both sides.
        const float f = static_cast<float>(i) * 11.0f / static_cast<float>(segments);
        const float saw = 1.0f - 2.0f * std::fabs(f - std::floor(f) - 0.5f);
        return 0.3f + 0.7f * saw * (0.5f + a) + 0.1f * b;
    }
    case ESkyline::Dunes: return 0.25f * a + 0.05f * b;
    case ESkyline::Hills: break;
    }
    return a + 0.4f * b;
}

// A ring around the origin: `segments` quads, bottom at z0, top at z1 plus the ridge of the
// skyline; normals point inwards, to the camera at the centre.
CModel* Ring(float radius, float z0, float z1, int segments, float ridge, float texScale, ESkyline skyline = ESkyline::Hills) {
    constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    const int vertexCount = 2 * (segments + 1);
    auto* mesh = new Mesh(vertexCount, 5, kFVF, 1, 6 * segments, 0);
    std::vector<SMeshVertex> v(static_cast<size_t>(vertexCount));
    for (int i = 0; i <= segments; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const float x = radius * std::cos(a), y = radius * std::sin(a);
        const float top = z1 + ridge * SkylineHeight(skyline, i, segments);
        for (int k = 0; k < 2; ++k) {
            SMeshVertex& p = v[static_cast<size_t>(2 * i + k)];
            p.position[0] = x, p.position[1] = y, p.position[2] = k ? top : z0;
            p.normal[0] = -std::cos(a), p.normal[1] = -std::sin(a), p.normal[2] = 0;
            p.tex0[0] = static_cast<float>(i) / static_cast<float>(segments) * 8.0f;
            p.tex0[1] = k ? 0.0f : 1.0f;
        }
    }
    mesh->SetVertices(v.data());
    for (int i = 0; i < segments; ++i) {
        const WORD b = static_cast<WORD>(2 * i);
        const WORD tri[6] = {b, static_cast<WORD>(b + 1), static_cast<WORD>(b + 2),
                             static_cast<WORD>(b + 2), static_cast<WORD>(b + 1), static_cast<WORD>(b + 3)};
        std::copy(tri, tri + 6, mesh->m_pIndexData + 6 * i);
    }
    auto* model = new CModel();
    model->m_iMaterialSet = 0;
    model->m_Material.Diffuse = {1, 1, 1, 1};
    model->m_Material.Ambient = {1, 1, 1, 1};
    model->m_iShader = 42;
    model->m_iTexParam = texScale > 0 ? 1 : 0;
    model->m_fTexParam = texScale;
    model->SetMesh(mesh);
    return model;
}

bool WriteModel(const fs::path& base, const char* file, CComplexObject& object) {
    std::string bytes;
    if (!object.SaveToBytes(bytes)) return false;
    std::string path = file;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::ofstream out(base / path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

bool WriteSampleSkyTextures(const fs::path& base) {
    const fs::path folder = base / "Data" / "Textures" / "sky";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return false;
    for (const SSkyTexture& t : kSkyTextures)
        if (!WriteTMFile(folder / t.file, ETMEncoding::A8R8G8B8, t.w, t.h, t.make())) return false;
    const auto skies = SkyColours();
    for (const auto& [sky, night] : skies)
        if (!WriteTMFile(folder / SkyFile(sampleloc::SkyTextureId(sky)), ETMEncoding::A8R8G8B8, 256, 64, SkyBandOf(sky, night)))
            return false;
    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    if (!s.SelectTable("Textures")) return false;
    auto record = [&s](const char* id, const std::string& file, int color) {
        const std::string path = std::string("Data\\Textures\\sky\\") + file;
        return s.Append(id) && s.SetField("FileName", path.c_str()) && s.SetField("Type", 0) && s.SetField("Color", color) &&
               s.SetField("LOD", 1) && s.SetField("TextureType", 2) && s.Post();
    };
    for (const SSkyTexture& t : kSkyTextures)
        if (!record(t.id, t.file, t.color)) return false;
    for (const auto& [sky, night] : skies) {
        const std::string id = sampleloc::SkyTextureId(sky);
        if (!record(id.c_str(), SkyFile(id), static_cast<int>(sky))) return false;
    }
    return db.Close();
}

bool WriteSampleHorizonModels(const fs::path& base) {
    std::error_code ec;
    fs::create_directories(base / "Data/Models", ec);
    if (ec) return false;
    // Each location its own skyline 9000 units away, from below the ground up: the lakeside's
    // hills to 300-900 units above the camera, the canyon's mesas, the harbour's low shore, the
    // pass's snowy peaks and the desert's dunes.
    auto ring = [](CComplexObject& object, CModel* model, const char* texture) {
        const int part = object.AddPart(PART_MODEL, "HORIZON", model);
        object.PartRecord(part).Textures[0] = MakeNameID(texture);
        object.PartRecord(part).Textures[1] = MakeNameID("TEX_HOR_DETAIL");
        object.PartRecord(part).Textures[2] = MakeNameID("TEX_HOR_FADE");
    };
    CComplexObject horizon, mesas, harbour, peaks, dunes;
    ring(horizon, Ring(9000.0f, -600.0f, 300.0f, 128, 600.0f, 6.0f), "TEX_HOR_HILLS");
    ring(mesas, Ring(9000.0f, -600.0f, 200.0f, 128, 900.0f, 6.0f, ESkyline::Mesas), "TEX_HOR_MESAS");
    ring(harbour, Ring(9000.0f, -600.0f, 100.0f, 128, 500.0f, 8.0f, ESkyline::Shore), "TEX_HOR_HARBOUR");
    ring(peaks, Ring(9000.0f, -600.0f, 400.0f, 128, 1800.0f, 6.0f, ESkyline::Peaks), "TEX_HOR_PEAKS");
    ring(dunes, Ring(9000.0f, -600.0f, 60.0f, 128, 400.0f, 8.0f, ESkyline::Dunes), "TEX_HOR_DUNES");
    // The view-range limit: a plain ring of radius 100, scaled by the view range when drawn.
    CComplexObject limit;
    limit.AddPart(PART_MODEL, "LIMIT", Ring(100.0f, -100.0f, 100.0f, 32, 0.0f, 0.0f));
    struct SRow { const char* id; const char* file; CComplexObject* object; } rows[] = {
        {"MOD_HOR_TRACK02", "Data\\Models\\hor_track02.mod", &horizon},
        {"MOD_HOR_TRACK03", "Data\\Models\\hor_track03.mod", &mesas},
        {"MOD_HOR_TRACK04", "Data\\Models\\hor_track04.mod", &harbour},
        {"MOD_HOR_TRACK05", "Data\\Models\\hor_track05.mod", &peaks},
        {"MOD_HOR_TRACK06", "Data\\Models\\hor_track06.mod", &dunes},
        {"MOD_HOR_LIMIT", "Data\\Models\\hor_limit.mod", &limit},
    };
    for (const SRow& r : rows)
        if (!WriteModel(base, r.file, *r.object)) return false;
    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    if (!s.SelectTable("Models")) return false;
    for (const SRow& r : rows)
        if (!(s.Append(r.id) && s.SetField("FileName", r.file) && s.SetField("Radius", r.object->GetRadius()) && s.Post()))
            return false;
    return db.Close();
}

}  // namespace sampledata

// The race renderer's sample textures and options (see SampleRenderer.h).
#include "tools/lib/SampleRenderer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/DataBase.h"
#include "platform/WinIni.h"
#include "tools/lib/ProceduralNoise.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/TextureWriter.h"

namespace sampledata {

namespace {

constexpr float kPi = 3.14159265f;

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

std::uint32_t Argb(float a, float r, float g, float b) {
    auto c = [](float x) { return static_cast<std::uint32_t>(Clamp01(x) * 255.0f + 0.5f); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

std::vector<std::uint32_t> Paint(int w, int h, const std::function<std::uint32_t(float, float)>& texel) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[static_cast<std::size_t>(y) * w + x] = texel((x + 0.5f) / static_cast<float>(w), (y + 0.5f) / static_cast<float>(h));
    return out;
}

// A soft round spot: 1 at the centre, 0 from the radius on.
float Spot(float u, float v, float radius) {
    const float d = std::hypot(u - 0.5f, v - 0.5f) / radius;
    return Clamp01(1.0f - d * d);
}

// Heat shimmer heights: 16 frames of a 4 x 4 atlas, ripples moving up through a round window
// that is flat at the frame's edges (no step where the quad ends).
std::uint32_t Marevo(float u, float v) {
    const int column = std::min(static_cast<int>(u * 4.0f), 3), row = std::min(static_cast<int>(v * 4.0f), 3);
    const float fu = u * 4.0f - static_cast<float>(column), fv = v * 4.0f - static_cast<float>(row);
    const float phase = 2.0f * kPi * static_cast<float>(row * 4 + column) / 16.0f;
    const float wave = std::sin(fv * 6.0f * kPi + phase) * std::cos(fu * 4.0f * kPi - phase);
    const float h = 0.5f + 0.45f * wave * Spot(fu, fv, 0.5f);
    return Argb(1.0f, h, h, h);
}

// A glider seen from above, nose up: a wedge with swept wings, dark with soft edges.
std::uint32_t GliderShadow(float u, float v) {
    const float x = std::fabs(u - 0.5f), y = v;
    float body = (y > 0.1f && y < 0.9f && x < 0.08f + 0.1f * (y - 0.1f)) ? 1.0f : 0.0f;
    const float wing = (y > 0.45f && y < 0.75f && x < 0.42f && y - 0.45f > x * 0.4f) ? 1.0f : 0.0f;
    body = std::max(body, wing);
    return Argb(0.8f * body * Spot(u, v, 0.72f), 0, 0, 0);
}

std::uint32_t WaterDust(float u, float v) {
    const float n = TextureNoise(u, v, 8, 8, 31);
    return Argb(Spot(u, v, 0.5f) * (0.5f + 0.5f * n), 0.85f, 0.92f, 1.0f);
}

std::uint32_t RocketSmoke(float u, float v) {
    const float n = TextureNoise(u, v, 6, 6, 47);
    const float g = 0.55f + 0.25f * n;
    return Argb(Spot(u, v, 0.5f) * (0.4f + 0.6f * n), g, g, g);
}

// The shield hit: 16 frames of a 4 x 4 atlas, a ring of light spreading and fading.
std::uint32_t ShieldHit(float u, float v) {
    const int column = std::min(static_cast<int>(u * 4.0f), 3), row = std::min(static_cast<int>(v * 4.0f), 3);
    const float fu = u * 4.0f - static_cast<float>(column), fv = v * 4.0f - static_cast<float>(row);
    const float t = static_cast<float>(row * 4 + column) / 15.0f;
    const float d = std::hypot(fu - 0.5f, fv - 0.5f) * 2.0f;
    const float ring = std::exp(-std::pow((d - 0.2f - 0.7f * t) * 8.0f, 2.0f)) * (1.0f - 0.8f * t);
    return Argb(ring * Clamp01((1.0f - d) * 4.0f), 0.6f + 0.4f * ring, 0.85f + 0.15f * ring, 1.0f);
}

// The cockpit's atlas, the icons and the user-interface sheet: panels of flat colours.
std::uint32_t Panels(float u, float v, std::uint32_t seed) {
    const float n = LatticeValue(static_cast<int>(u * 8.0f), static_cast<int>(v * 8.0f), 8, 8, seed);
    const float edge = (std::fmod(u * 8.0f, 1.0f) < 0.06f || std::fmod(v * 8.0f, 1.0f) < 0.06f) ? 0.4f : 1.0f;
    return Argb(0.85f, 0.2f + 0.5f * n * edge, 0.35f + 0.4f * n * edge, 0.5f + 0.4f * edge);
}

std::uint32_t TargetArrow(float u, float v) {
    const bool in = v > 0.15f && v < 0.85f && std::fabs(u - 0.5f) < 0.4f * (0.85f - v) / 0.7f;
    return in ? 0xFFFF4020u : 0x00FF4020u;
}

// The top-left corner of the target frame: an L of two bars.
std::uint32_t TargetCorner(float u, float v) { return u < 0.2f || v < 0.2f ? 0xFFFF4020u : 0x00FF4020u; }

struct STexture {
    const char* szID;
    const char* szFile;
    int iWidth, iHeight;
    int iType;  // 3: heights made into a bump map when loaded
    std::function<std::uint32_t(float, float)> pfnTexel;
};

}  // namespace

std::uint8_t BlurMaskAlpha(float u, float v) {
    const float d = std::hypot(u - 0.5f, v - 0.5f);
    return static_cast<std::uint8_t>(Clamp01((d - 0.3f) / 0.4f) * 255.0f + 0.5f);
}

bool WriteSampleRenderer(const std::filesystem::path& base) {
    const STexture textures[] = {
        {"TEX_MISC_BLUR_MASK", "Data\\Textures\\misc_blur_mask.tm", 256, 256, 0,
         [](float u, float v) { return static_cast<std::uint32_t>(BlurMaskAlpha(u, v)) << 24 | 0xFFFFFFu; }},
        {"TEX_FX_MAREVO", "Data\\Textures\\fx_marevo.tm", 256, 256, 3, Marevo},
        {"TEX_FX_GLIDER_SHADOW", "Data\\Textures\\fx_glider_shadow.tm", 128, 128, 0, GliderShadow},
        {"TEX_FX_WATER_DUST", "Data\\Textures\\fx_water_dust.tm", 64, 64, 0, WaterDust},
        {"TEX_FX_ROCKET_SMOKE", "Data\\Textures\\fx_rocket_smoke.tm", 64, 64, 0, RocketSmoke},
        {"TEX_FX_SHIELD_HIT", "Data\\Textures\\fx_shield_hit.tm", 256, 256, 0, ShieldHit},
        {"TEX_KT_ALL", "Data\\Textures\\kt_all.tm", 256, 256, 0, [](float u, float v) { return Panels(u, v, 5); }},
        {"TEX_INT_ICONS", "Data\\Textures\\int_icons.tm", 256, 256, 0, [](float u, float v) { return Panels(u, v, 6); }},
        {"TEX_KT_TARGET_ARROW", "Data\\Textures\\kt_target_arrow.tm", 32, 32, 0, TargetArrow},
        {"TEX_KT_TARGET_CORNER", "Data\\Textures\\kt_target_corner.tm", 32, 32, 0, TargetCorner},
    };
    for (const STexture& t : textures) {
        std::string file = t.szFile;
        std::replace(file.begin(), file.end(), '\\', '/');
        if (!WriteTMFile(base / file, ETMEncoding::A8R8G8B8, t.iWidth, t.iHeight, Paint(t.iWidth, t.iHeight, t.pfnTexel)))
            return false;
    }
    {
        CSampleDB db(base);
        if (!db.IsOpen()) return false;
        DataBase& s = db.Store();
        if (!s.SelectTable("Textures")) return false;
        for (const STexture& t : textures)
            if (!(s.Append(t.szID) && s.SetField("FileName", t.szFile) && s.SetField("Type", t.iType) && s.SetField("Color", 0) &&
                  s.SetField("LOD", 0) && s.SetField("TextureType", 2) && s.Post()))
                return false;
        if (!db.Close()) return false;
    }
    // The renderer's options: the post effects off (each costs whole-screen passes on a
    // software rasteriser), water reflections on, the screen target at the screen's size.
    const std::string ini = (base / "Data/CONFIG/cfg.ini").string();
    const char* keys[][2] = {{"Bloom", "0"},          {"MotionBlur", "0"},          {"HeatEffect", "0"},
                             {"MotionBlurMultiplier", "100"}, {"MotionBlurMaxPixels", "8"}, {"MotionMinSpeed", "200"},
                             {"Reflection", "1"},     {"ScreenAA", "4"}};
    for (const auto& k : keys)
        if (!WritePrivateProfileStringA("CONFIG", k[0], k[1], ini.c_str())) return false;
    return true;
}

}  // namespace sampledata

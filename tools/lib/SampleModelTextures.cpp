// Skins of the sample models (painted panels, gunmetal, tread plate, a striped missile, a
// crystal, a painted post) and soft sprites of their particle systems (fire, smoke, an
// explosion that turns to smoke, sparks, a swirling shield). Integer hashing only, so the
// files are the same on every machine.
#include "tools/lib/SampleModelTextures.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/DataBase.h"
#include "tools/lib/ProceduralNoise.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/TextureWriter.h"

namespace sampledata {

namespace {

constexpr float kPi = 3.14159265358979f;

float Noise(float u, float v, int pu, int pv, std::uint32_t seed) { return TextureNoise(u, v, pu, pv, seed); }

float Noise(float u, float v, int period, std::uint32_t seed) { return Noise(u, v, period, period, seed); }

float Fract(float x) { return x - std::floor(x); }
float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
float Mix(float a, float b, float t) { return a + (b - a) * t; }

std::uint32_t Argb(float r, float g, float b, float a = 1.0f) {
    auto c = [](float v) { return static_cast<std::uint32_t>(Clamp01(v) * 255.0f + 0.5f); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// Distance from the centre of a sprite cell, 0 there and 1 at the middle of its edges.
float Radius(float u, float v) { return 2.0f * std::hypot(u - 0.5f, v - 0.5f); }

// ---- skins

// The glider: blue painted panels with dark seams, a yellow band with white edges.
std::uint32_t Glider(float u, float v) {
    const float n = 0.6f * Noise(u, v, 8, 1) + 0.4f * Noise(u, v, 32, 2);
    float k = 0.82f + 0.25f * n;
    const float fu = Fract(u * 4), fv = Fract(v * 4);
    if (fu < 0.035f || fv < 0.035f) k *= 0.5f;  // panel seams
    if (std::hypot(fu - 0.12f, Fract(v * 16) - 0.5f) < 0.035f) k *= 1.35f;  // rivets along a seam
    const float band = Fract(v);
    if (band > 0.40f && band < 0.50f) {
        if (band < 0.415f || band > 0.485f) return Argb(0.95f * k, 0.95f * k, 0.95f * k);
        return Argb(1.0f * k, 0.78f * k, 0.12f * k);
    }
    return Argb(0.18f * k, 0.40f * k, 0.88f * k);
}

// The five gliders' skins. Where alpha is full the pilot's colour is laid over the skin, so
// those panels are a middle grey (which the colour overlay turns into the colour itself); the
// trim in the glider's own colours, in its own pattern, shows whatever colour is chosen.
std::uint32_t GliderSkin(float u, float v, int pattern, float r, float g, float b) {
    const float n = 0.6f * Noise(u, v, 8, 1 + pattern) + 0.4f * Noise(u, v, 32, 2 + pattern);
    float k = 0.9f + 0.2f * n;
    const float fu = Fract(u * 4), fv = Fract(v * 4);
    const bool seam = fu < 0.035f || fv < 0.035f;
    bool trim = false;
    switch (pattern) {
    case 0: trim = Fract(v * 2) > 0.78f; break;                                    // bands across
    case 1: trim = (static_cast<int>(u * 16) + static_cast<int>(v * 16)) % 2 == 0 && Fract(v) > 0.7f; break;  // chequers
    case 2: trim = Noise(u, v, 4, 40) > 0.62f; break;                             // camouflage blots
    case 3: trim = std::fabs(Fract(v * 3 + 0.25f * std::fabs(Fract(u * 4) - 0.5f)) - 0.5f) < 0.12f; break;  // zigzags
    default: trim = std::fabs(Fract(u * 3) - 0.5f) < 0.1f; break;                // stripes along
    }
    if (seam) k *= 0.55f;
    if (trim) return Argb(r * k, g * k, b * k, 0.0f);
    return Argb(0.5f * k, 0.5f * k, 0.5f * k, 1.0f);
}

std::uint32_t ScoutSkin(float u, float v) { return GliderSkin(u, v, 0, 1.0f, 0.8f, 0.1f); }
std::uint32_t RacerSkin(float u, float v) { return GliderSkin(u, v, 1, 0.1f, 0.1f, 0.12f); }
std::uint32_t GunshipSkin(float u, float v) { return GliderSkin(u, v, 2, 0.3f, 0.36f, 0.18f); }
std::uint32_t ViperSkin(float u, float v) { return GliderSkin(u, v, 3, 0.85f, 0.12f, 0.1f); }
std::uint32_t MantaSkin(float u, float v) { return GliderSkin(u, v, 4, 0.1f, 0.7f, 0.7f); }

// The gliders' shine: a little on the panels, none in the seams.
std::uint32_t GliderShine(float u, float v) {
    const bool seam = Fract(u * 4) < 0.035f || Fract(v * 4) < 0.035f;
    const float k = seam ? 0.0f : 0.12f + 0.05f * Noise(u, v, 8, 5);
    return Argb(k, k, k);
}

// Gunmetal brushed along v, with dark clamp rings.
std::uint32_t Gun(float u, float v) {
    const float brush = Noise(u, v, 64, 2, 11);
    float k = 0.75f + 0.35f * brush + 0.1f * Noise(u, v, 4, 12);
    if (Fract(v * 4) < 0.06f) k *= 0.45f;
    return Argb(0.34f * k, 0.36f * k, 0.40f * k);
}

// Tread plate: raised diamonds on grey steel, hazard stripes along two edges.
std::uint32_t Corbel(float u, float v) {
    const float fv = Fract(v);
    if (fv < 0.1f || fv > 0.9f) {
        const bool yellow = static_cast<int>(std::floor((u + v) * 8)) % 2 == 0;
        return yellow ? Argb(0.95f, 0.75f, 0.1f) : Argb(0.08f, 0.08f, 0.08f);
    }
    const float a = Fract((u + v) * 8) - 0.5f, b = Fract((u - v) * 8) - 0.5f;
    float k = 0.8f + 0.2f * Noise(u, v, 8, 21);
    if (std::fabs(a) < 0.08f && std::fabs(b) < 0.3f) k *= a < 0 ? 1.3f : 0.8f;  // lit and shaded sides of a ridge
    return Argb(0.52f * k, 0.50f * k, 0.47f * k);
}

// The missile: white with red bands and black roll marks along v.
std::uint32_t Missile(float u, float v) {
    const float k = 0.92f + 0.08f * Noise(u, v, 16, 31);
    const float f = Fract(v);
    if ((f > 0.30f && f < 0.38f) || (f > 0.62f && f < 0.66f)) return Argb(0.85f * k, 0.1f * k, 0.08f * k);
    if (f > 0.80f && f < 0.88f && Fract(u * 4) < 0.5f) return Argb(0.08f, 0.08f, 0.08f);
    return Argb(0.95f * k, 0.95f * k, 0.92f * k);
}

// The bonus crystal: green facets with light streaks and glints.
std::uint32_t Crystal(float u, float v) {
    const float facet = 0.5f + 0.5f * std::sin((u * 3 + v * 2) * 2 * kPi + 3 * Noise(u, v, 4, 41));
    const float k = 0.55f + 0.45f * facet;
    if (LatticeValue(static_cast<int>(u * 64), static_cast<int>(v * 64), 64, 64, 42) > 0.985f) return Argb(1, 1, 1);
    return Argb(0.2f * k + 0.1f, 0.9f * k + 0.1f, 0.35f * k + 0.1f);
}

// The lamp post: dark green paint with rust where it has worn.
std::uint32_t LampPost(float u, float v) {
    const float rust = 0.6f * Noise(u, v, 4, 51) + 0.4f * Noise(u, v, 16, 52);
    const float k = 0.85f + 0.2f * Noise(u, v, 32, 53);
    const float t = Clamp01((rust - 0.6f) * 6);
    return Argb(Mix(0.2f, 0.5f, t) * k, Mix(0.34f, 0.27f, t) * k, Mix(0.24f, 0.12f, t) * k);
}

// ---- sprites

// The lamp's halo: a warm soft glow.
std::uint32_t Glow(float u, float v) {
    const float d = Radius(u, v);
    const float a = std::pow(Clamp01(1 - d), 2.0f);
    return Argb(1.0f, 0.92f, 0.65f, a);
}

// Engine and rocket fire: a white-yellow core going orange and red at its ragged edge.
std::uint32_t Fire(float u, float v) {
    const float d = Radius(u, v) * (0.85f + 0.3f * Noise(u, v, 8, 61));
    const float a = std::pow(Clamp01(1 - d), 1.5f);
    return Argb(1.0f, Clamp01(0.98f - 0.75f * d), Clamp01(0.75f - 1.2f * d), a);
}

// Smoke of the missile's trail: a grey puff, thin at the edge.
std::uint32_t Smoke(float u, float v) {
    const float n = Noise(u, v, 8, 71);
    const float d = Radius(u, v) * (0.8f + 0.4f * n);
    const float a = 0.8f * std::pow(Clamp01(1 - d), 2.0f);
    const float k = 0.65f + 0.25f * n;
    return Argb(k, k, k * 1.05f, a);
}

// The explosion: 4 x 4 frames by age, a fireball that cools into a smoke puff.
std::uint32_t Explosion(float u, float v) {
    const int col = std::min(3, static_cast<int>(u * 4)), row = std::min(3, static_cast<int>(v * 4));
    const float t = (row * 4 + col) / 15.0f;
    const float lu = Fract(u * 4), lv = Fract(v * 4);
    const float n = Noise(lu, lv, 4, 81u + static_cast<std::uint32_t>(row * 4 + col));
    const float d = Radius(lu, lv) / (0.7f + 0.3f * n);
    const float a = Clamp01((1 - d) * 3) * (1.0f - 0.2f * t);
    const float s = SmoothStep01(Clamp01((t - 0.25f) / 0.5f));
    const float heat = Clamp01(1 - d);
    const float fr = 1.0f, fg = 0.45f + 0.5f * heat * (1 - t), fb = 0.1f + 0.5f * heat * (1 - t);
    const float smoke = (0.7f - 0.25f * t) * (0.8f + 0.4f * n);
    return Argb(Mix(fr, smoke, s), Mix(fg, smoke, s), Mix(fb, smoke * 1.05f, s), a);
}

// The shield: 4 x 4 frames of a cyan ring whose ripple turns from frame to frame.
std::uint32_t ShieldRing(float u, float v) {
    const int col = std::min(3, static_cast<int>(u * 4)), row = std::min(3, static_cast<int>(v * 4));
    const float lu = Fract(u * 4) - 0.5f, lv = Fract(v * 4) - 0.5f;
    const float d = 2 * std::hypot(lu, lv), angle = std::atan2(lv, lu);
    const float phase = (row * 4 + col) * 2 * kPi / 16;
    const float ring = 0.62f + 0.08f * std::sin(3 * angle + phase);
    const float a = std::exp(-std::pow((d - ring) / 0.12f, 2.0f)) + 0.2f * Clamp01(1 - d);
    return Argb(0.35f + 0.5f * Clamp01(1 - std::fabs(d - ring) * 8), 0.75f, 1.0f, Clamp01(a));
}

// The track's boundary fence, 4 x 4 frames: a glowing line along the ground (row 0 of a frame)
// with beams of light rising from it and fading upwards. A wall spans a frame and a half, into
// its neighbour, so every frame has the same beams, each shifted by a sixteenth of their
// spacing: the beams drift sideways and the seam between two frames is a small step.
std::uint32_t Force(float u, float v) {
    const int col = std::min(3, static_cast<int>(u * 4)), row = std::min(3, static_cast<int>(v * 4));
    const float lu = Fract(u * 4), lv = Fract(v * 4);
    const float shift = static_cast<float>(row * 4 + col) / 16.0f;
    const float beam = std::pow(0.5f + 0.5f * std::cos(2 * kPi * (4 * lu - shift)), 8.0f);
    const float rise = std::pow(Clamp01(1 - lv), 1.5f);
    const float base = std::exp(-std::pow(lv / 0.05f, 2.0f));
    const float core = Clamp01(base + beam * rise * 0.6f);
    const float a = Clamp01(0.9f * base + 0.75f * beam * rise + 0.18f * rise);
    return Argb(0.35f + 0.65f * core, 0.75f + 0.25f * core, 1.0f, a);
}

// A spark: a bright point with four short rays.
float Star(float u, float v) {
    const float x = u - 0.5f, y = v - 0.5f;
    const float core = std::exp(-(x * x + y * y) * 60);
    const float rays = std::exp(-std::fabs(x) * 40) * std::exp(-std::fabs(y) * 6) + std::exp(-std::fabs(y) * 40) * std::exp(-std::fabs(x) * 6);
    return Clamp01(core + 0.6f * rays * Clamp01(1 - Radius(u, v)));
}

std::uint32_t Spark(float u, float v) {
    const float a = Star(u, v);
    return Argb(1.0f, 0.85f + 0.15f * a, 0.5f + 0.5f * a, a);
}

std::uint32_t Pickup(float u, float v) {
    const float a = Star(u, v);
    return Argb(0.45f + 0.55f * a, 1.0f, 0.55f + 0.45f * a, a);
}

// A shot's cross-section in a band of a column of frames: a white-hot core fading out to the
// band's edges; frame f varies the streak along u so that the frames flicker.
float Streak(float u, float v, int frames) {
    const float band = v * static_cast<float>(frames);
    const float across = Fract(band) - 0.5f;
    const int frame = static_cast<int>(band);
    const float core = std::exp(-across * across * 90.0f);
    const float glow = std::exp(-across * across * 14.0f);
    const float dash = 0.8f + 0.2f * std::sin((u * 6.0f + static_cast<float>(frame) * 0.37f) * 2.0f * kPi);
    return Clamp01((0.65f * core + 0.45f * glow) * dash);
}

// The tracer: yellow-orange, 4 frames.
std::uint32_t Tracer(float u, float v) {
    const float a = Streak(u, v, 4);
    return Argb(1.0f, 0.55f + 0.45f * a, 0.15f + 0.6f * a * a, a);
}

// The beam: cyan-white, 16 frames.
std::uint32_t Beam(float u, float v) {
    const float a = Streak(u, v, 16);
    return Argb(0.35f + 0.65f * a * a, 0.8f + 0.2f * a, 1.0f, a);
}

// A tunnel's lining: staggered courses of dressed stone, dark mortar between the blocks, each
// block its own shade with a mottle over it; it tiles both ways.
std::uint32_t TunnelStone(float u, float v) {
    constexpr float kCourses = 4.0f, kBlocks = 2.0f;
    const float y = v * kCourses;
    const int course = static_cast<int>(std::floor(y));
    const float x = u * kBlocks + (course % 2 != 0 ? 0.5f : 0.0f);
    const int block = static_cast<int>(std::floor(x)) % static_cast<int>(kBlocks);
    const float fx = Fract(x), fy = Fract(y);
    // Mortar lines of about the same width both ways (a block is twice as wide as high).
    const float joint = std::min(std::min(fx, 1.0f - fx) * 2.0f, std::min(fy, 1.0f - fy));
    const float shade = 0.82f + 0.18f * Fract(std::sin(static_cast<float>(course * 7 + block) * 12.9898f) * 43758.547f);
    const float mottle = 0.06f * std::sin(2.0f * kPi * 7.0f * u) * std::sin(2.0f * kPi * 5.0f * v) +
                         0.04f * std::sin(2.0f * kPi * (13.0f * u + 11.0f * v));
    if (joint < 0.05f) return Argb(0.28f + mottle, 0.26f + mottle, 0.23f + mottle);
    const float k = shade + mottle - (joint < 0.09f ? 0.12f : 0.0f);  // a worn edge
    return Argb(0.66f * k, 0.6f * k, 0.52f * k);
}

// The course arrow's two shades (the cockpit tints them): the broad faces left, the edges right.
std::uint32_t Pointer(float u, float) { return u < 0.5f ? Argb(1, 1, 1) : Argb(0.55f, 0.55f, 0.55f); }

const SModelTexture kTextures[] = {
    {"TEX_MOD_GLIDER", "Data\\Textures\\mod_glider.tm", 128, false, Glider},
    {"TEX_MOD_GLIDER_SCOUT", "Data\\Textures\\mod_glider_scout.tm", 128, true, ScoutSkin},
    {"TEX_MOD_GLIDER_RACER", "Data\\Textures\\mod_glider_racer.tm", 128, true, RacerSkin},
    {"TEX_MOD_GLIDER_GUNSHIP", "Data\\Textures\\mod_glider_gunship.tm", 128, true, GunshipSkin},
    {"TEX_MOD_GLIDER_VIPER", "Data\\Textures\\mod_glider_viper.tm", 128, true, ViperSkin},
    {"TEX_MOD_GLIDER_MANTA", "Data\\Textures\\mod_glider_manta.tm", 128, true, MantaSkin},
    {"TEX_MOD_GLIDER_SPEC", "Data\\Textures\\mod_glider_spec.tm", 64, false, GliderShine},
    {"TEX_MOD_GUN", "Data\\Textures\\mod_gun.tm", 64, false, Gun},
    {"TEX_MOD_CORBEL", "Data\\Textures\\mod_corbel.tm", 64, false, Corbel},
    {"TEX_MOD_MISSILE", "Data\\Textures\\mod_missile.tm", 64, false, Missile},
    {"TEX_MOD_BONUS", "Data\\Textures\\mod_bonus.tm", 64, false, Crystal},
    {"TEX_MOD_LAMP", "Data\\Textures\\mod_lamp.tm", 64, false, LampPost},
    {"TEX_MOD_GLOW", "Data\\Textures\\mod_glow.tm", 64, true, Glow},
    {"TEX_MOD_TUNNEL", "Data\\Textures\\mod_tunnel.tm", 128, false, TunnelStone},
    {"TEX_MOD_POINTER", "Data\\Textures\\mod_pointer.tm", 16, false, Pointer},
    {"TEX_FX_FIRE", "Data\\Textures\\fx_fire.tm", 64, true, Fire},
    {"TEX_FX_SMOKE", "Data\\Textures\\fx_smoke.tm", 64, true, Smoke},
    {"TEX_FX_EXPLOSION", "Data\\Textures\\fx_explosion.tm", 256, true, Explosion},
    {"TEX_FX_FORCE", "Data\\Textures\\fx_force.tm", 256, true, Force},
    {"TEX_FX_SHIELD", "Data\\Textures\\fx_shield.tm", 256, true, ShieldRing},
    {"TEX_FX_SPARK", "Data\\Textures\\fx_spark.tm", 32, true, Spark},
    {"TEX_FX_PICKUP", "Data\\Textures\\fx_pickup.tm", 32, true, Pickup},
    {"TEX_FX_TRACER", "Data\\Textures\\fx_tracer.tm", 64, true, Tracer},
    {"TEX_FX_BEAM", "Data\\Textures\\fx_beam.tm", 128, true, Beam},
};

}  // namespace

const SModelTexture* GetModelTextures(int* count) {
    if (count) *count = static_cast<int>(std::size(kTextures));
    return kTextures;
}

std::vector<std::uint32_t> PaintModelTexture(const SModelTexture& t) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(t.iSize) * t.iSize);
    for (int y = 0; y < t.iSize; ++y)
        for (int x = 0; x < t.iSize; ++x)
            out[static_cast<std::size_t>(y) * t.iSize + x] = t.pfnTexel((x + 0.5f) / t.iSize, (y + 0.5f) / t.iSize);
    return out;
}

bool WriteSampleModelTextures(const std::filesystem::path& base) {
    std::vector<int> colours;
    for (const SModelTexture& t : kTextures) {
        std::string file = t.szFile;
        std::replace(file.begin(), file.end(), '\\', '/');
        const std::vector<std::uint32_t> texels = PaintModelTexture(t);
        if (!WriteTMFile(base / file, t.bAlpha ? ETMEncoding::A8R8G8B8 : ETMEncoding::X8R8G8B8, t.iSize, t.iSize, texels))
            return false;
        // The record's colour: the texels' mean, weighted by their opacity for sprites.
        double sum[3] = {}, weight = 0;
        for (std::uint32_t c : texels) {
            const double w = t.bAlpha ? (c >> 24) / 255.0 : 1.0;
            for (int k = 0; k < 3; ++k) sum[k] += w * ((c >> (16 - 8 * k)) & 0xFF);
            weight += w;
        }
        int colour = 0;
        for (int k = 0; k < 3; ++k) colour = (colour << 8) | static_cast<int>(weight > 0 ? sum[k] / weight + 0.5 : 0);
        colours.push_back(colour);
    }
    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    if (!s.SelectTable("Textures")) return false;
    for (std::size_t i = 0; i < std::size(kTextures); ++i) {
        const SModelTexture& t = kTextures[i];
        // Skins scale with the texture quality; sprites stay whole.
        if (!(s.Append(t.szID) && s.SetField("FileName", t.szFile) && s.SetField("Type", 0) && s.SetField("Color", colours[i]) &&
              s.SetField("LOD", 0) && s.SetField("TextureType", t.bAlpha ? 2 : 1) && s.Post()))
            return false;
    }
    return db.Close();
}

}  // namespace sampledata

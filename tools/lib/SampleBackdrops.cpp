#include "tools/lib/SampleBackdrops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/lib/SampleMenuArt.h"

namespace sampledata {

namespace {

struct SPaintRgb {
    float r, g, b;
};

SPaintRgb PaintRgb(std::uint32_t c) {
    return {static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF), static_cast<float>(c & 0xFF)};
}

SPaintRgb PaintMix(SPaintRgb a, SPaintRgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::uint32_t PaintPack(SPaintRgb c) {
    auto channel = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 255.0f))); };
    return 0xFF000000u | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// One range of hills against the sky, far to near.
struct SRidge {
    float base;      // the foot of its peaks, as a share of the height from the top
    float height;    // how far its peaks rise above that, as a share of the height
    float scale;     // its features' width: larger is broader
    float phase;
    std::uint32_t colour;
    float haze;      // how far it fades into the horizon's colour
    float cap;       // snow on its peaks: the depth below the crest, as a share of the height (0: none)
};

struct SScene {
    std::uint32_t skyTop, skyHorizon, sun;
    float sunX, sunY, sunRadius;  // shares of the width and of the height
    float horizon;                // the sky's horizon, a share of the height
    std::vector<SRidge> ridges;
};

// A ridge's crest at x (a share of the width), as a share of the height: a sum of slow and
// quick waves with sharpened tops, so peaks read as peaks and not as a wave.
float Crest(const SRidge& r, float x) {
    const float u = x / r.scale + r.phase;
    float n = 0.5f * std::sin(u * 6.1f) + 0.3f * std::sin(u * 13.7f + 1.3f) + 0.15f * std::sin(u * 29.3f + 0.7f) +
              0.05f * std::sin(u * 71.0f + 2.1f);
    n = 1.0f - std::fabs(n);  // ridges: creases at the peaks
    return r.base - r.height * n * n;
}

std::vector<std::uint32_t> PaintScene(const SScene& scene, int w, int h) {
    std::vector<std::uint32_t> out(static_cast<size_t>(w) * h);
    const SPaintRgb top = PaintRgb(scene.skyTop), horizon = PaintRgb(scene.skyHorizon), sun = PaintRgb(scene.sun);
    // Far hills fade towards the air's own colour, cooler than the glow at the horizon.
    const SPaintRgb distance = PaintMix(horizon, top, 0.35f);
    for (int x = 0; x < w; ++x) {
        const float fx = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
        float crests[8];
        const size_t layers = std::min<size_t>(scene.ridges.size(), 8);
        for (size_t k = 0; k < layers; ++k) crests[k] = Crest(scene.ridges[k], fx);
        for (int y = 0; y < h; ++y) {
            const float fy = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
            // The sky, brightening towards the horizon and round the sun.
            const float t = std::pow(std::clamp(fy / scene.horizon, 0.0f, 1.0f), 1.6f);
            SPaintRgb c = PaintMix(top, horizon, t);
            const float dx = (fx - scene.sunX) * static_cast<float>(w) / static_cast<float>(h), dy = fy - scene.sunY;
            const float d = std::sqrt(dx * dx + dy * dy);
            c = PaintMix(c, sun, 0.85f * std::exp(-d * d / 0.02f));
            c = PaintMix(c, sun, std::clamp((scene.sunRadius - d) / 0.004f + 0.5f, 0.0f, 1.0f));
            // The ridges from the farthest to the nearest, each over what lies behind it, its crest
            // blended over a texel.
            for (size_t k = 0; k < layers; ++k) {
                const SRidge& r = scene.ridges[k];
                const float below = fy - crests[k];
                const float cover = std::clamp(below * static_cast<float>(h) + 0.5f, 0.0f, 1.0f);
                if (cover <= 0.0f) continue;
                SPaintRgb ground = PaintRgb(r.colour);
                // A lit rim along the crest, the ground darkening down its flank.
                ground = PaintMix(ground, PaintMix(ground, sun, 0.5f), std::clamp(1.0f - below / 0.012f, 0.0f, 1.0f) * 0.6f);
                ground = PaintMix(ground, SPaintRgb{0, 0, 0}, std::clamp(below * 1.2f, 0.0f, 0.35f));
                // Snow lies deeper the higher the peak, none on the low saddles.
                const float peak = std::clamp(((r.base - crests[k]) / r.height - 0.45f) / 0.3f, 0.0f, 1.0f);
                if (r.cap > 0.0f && peak > 0.0f)
                    ground = PaintMix(ground, SPaintRgb{235, 240, 250}, std::clamp((r.cap * peak - below) / 0.006f, 0.0f, 1.0f) * 0.85f);
                c = PaintMix(c, PaintMix(ground, distance, r.haze), cover);
            }
            out[static_cast<size_t>(y) * w + x] = PaintPack(c);
        }
    }
    return out;
}

// The logo of the bottom band laid over the picture, centred at (cx, cy) as shares of its size:
// its black is taken as clear, each texel lighting the picture as far as it is bright.
void LayLogo(std::vector<std::uint32_t>& out, int w, int h, float cx, float cy) {
    const SMenuSheet* logo = nullptr;
    for (const SMenuSheet& sheet : MenuSheets())
        if (std::strcmp(sheet.key, "SUF_LOGO") == 0) logo = &sheet;
    if (!logo) return;
    const std::vector<std::uint32_t> texels = MenuSheetTexels(*logo);
    // Centred on what it draws, not on its sheet.
    int x0 = logo->width, x1 = 0;
    for (int y = 0; y < logo->height; ++y)
        for (int x = 0; x < logo->width; ++x)
            if (texels[static_cast<size_t>(y) * logo->width + x] & 0x00FFFFFFu) x0 = std::min(x0, x), x1 = std::max(x1, x);
    const int left = static_cast<int>(cx * static_cast<float>(w)) - (x0 + x1) / 2;
    const int topRow = static_cast<int>(cy * static_cast<float>(h)) - logo->height / 2;
    for (int y = 0; y < logo->height; ++y)
        for (int x = 0; x < logo->width; ++x) {
            const int px = left + x, py = topRow + y;
            if (px < 0 || py < 0 || px >= w || py >= h) continue;
            const SPaintRgb c = PaintRgb(texels[static_cast<size_t>(y) * logo->width + x]);
            const float a = std::clamp(std::max({c.r, c.g, c.b}) / 160.0f, 0.0f, 1.0f);
            if (a <= 0.0f) continue;
            std::uint32_t& dst = out[static_cast<size_t>(py) * w + px];
            dst = PaintPack(PaintMix(PaintRgb(dst), SPaintRgb{c.r / std::max(a, 0.01f), c.g / std::max(a, 0.01f), c.b / std::max(a, 0.01f)}, a));
        }
}

}  // namespace

std::vector<std::uint32_t> PaintLoadingScreen(int width, int height) {
    SScene s;
    s.skyTop = 0xFF0A1430, s.skyHorizon = 0xFFE8A070, s.sun = 0xFFFFE6B0;
    s.sunX = 0.72f, s.sunY = 0.56f, s.sunRadius = 0.035f, s.horizon = 0.6f;
    s.ridges = {
        {0.58f, 0.26f, 1.3f, 0.2f, 0xFF6C7898, 0.45f, 0.05f},
        {0.64f, 0.20f, 0.9f, 2.4f, 0xFF444C68, 0.25f, 0.03f},
        {0.74f, 0.14f, 0.7f, 4.1f, 0xFF20263A, 0.1f, 0.0f},
        {0.86f, 0.06f, 1.6f, 5.3f, 0xFF0C0E16, 0.0f, 0.0f},
    };
    std::vector<std::uint32_t> out = PaintScene(s, width, height);
    LayLogo(out, width, height, 0.5f, 0.2f);
    return out;
}

std::vector<std::uint32_t> PaintWaitScreen(int width, int height) {
    SScene s;
    s.skyTop = 0xFF1A0C2C, s.skyHorizon = 0xFFF08A40, s.sun = 0xFFFFD890;
    s.sunX = 0.3f, s.sunY = 0.62f, s.sunRadius = 0.06f, s.horizon = 0.64f;
    s.ridges = {
        {0.64f, 0.08f, 2.2f, 1.1f, 0xFF8A5038, 0.55f, 0.0f},
        {0.72f, 0.08f, 1.5f, 3.7f, 0xFF6A3420, 0.3f, 0.0f},
        {0.82f, 0.07f, 1.9f, 0.4f, 0xFF40200F, 0.1f, 0.0f},
        {0.9f, 0.05f, 2.6f, 2.2f, 0xFF1A0C06, 0.0f, 0.0f},
    };
    std::vector<std::uint32_t> out = PaintScene(s, width, height);
    // A glider darting right over the dunes: a dark arrowhead with a sunlit upper edge and three
    // streaks of light trailing behind it.
    const float gx = 0.62f * static_cast<float>(width), gy = 0.5f * static_cast<float>(height);
    const float len = 0.16f * static_cast<float>(width), span = 0.07f * static_cast<float>(height);
    const SPaintRgb streak = PaintRgb(0xFFFFE0A0), body = PaintRgb(0xFF14101A), rim = PaintRgb(0xFFFFB060);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t& dst = out[static_cast<size_t>(y) * width + x];
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            // The streaks: thin lines behind the wing tips and the tail, fading with distance.
            for (int i = -1; i <= 1; ++i) {
                const float sy = gy + 0.8f * span * static_cast<float>(i), behind = (gx - 0.7f * len) - px;
                if (behind < 0.0f || behind > 2.5f * len) continue;
                const float fade = 1.0f - behind / (2.5f * len), thick = i == 0 ? 1.2f : 0.9f;
                const float cover = std::clamp(thick - std::fabs(py - sy), 0.0f, 1.0f) * fade * 0.8f;
                dst = PaintPack(PaintMix(PaintRgb(dst), streak, cover));
            }
            // The arrowhead: nose at gx + len/3, wing tips at gx - 2 len/3, tail notch in between.
            const float u = (px - (gx - 0.7f * len)) / len, v = (py - gy) / span;
            if (u < 0.0f || u > 1.0f) continue;
            const float half = 1.0f - u;                                 // the wings' edge
            const float notch = std::max(0.0f, 0.3f - u) / 0.3f;          // the tail cut
            const float a = std::fabs(v);
            if (a <= half && a >= notch * half * 0.999f) {
                const float edge = std::min(half - a, a - notch * half);
                SPaintRgb c = body;
                if (v < 0.0f) c = PaintMix(body, rim, std::clamp(1.0f - (half - a) * span / 2.0f, 0.0f, 1.0f));
                dst = PaintPack(PaintMix(PaintRgb(dst), c, std::clamp(edge * span, 0.0f, 1.0f)));
            }
        }
    LayLogo(out, width, height, 0.5f, 0.16f);
    return out;
}

}  // namespace sampledata

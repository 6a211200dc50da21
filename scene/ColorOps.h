#pragma once
// Colour helpers of the presentation shared with the terrain.
#include <cstdint>

// Per channel a * (1 - t) + b * t, rounded; alpha 255.
inline std::uint32_t LerpColorOpaque(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFFu);
        const float cb = static_cast<float>((b >> shift) & 0xFFu);
        float v = ca * (1.0f - t) + cb * t + 0.5f;
        if (v < 0.0f) v = 0.0f;
        if (v > 255.0f) v = 255.0f;
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

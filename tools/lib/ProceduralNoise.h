#pragma once
// Value noise for the builder's procedural textures: an integer hash on a lattice that wraps,
// so every texture tiles, and the same bytes on every run and machine.
#include <cmath>
#include <cstdint>

namespace sampledata {

// 0..1 at lattice point (x, y) of a lattice that repeats every pu cells across, pv down.
inline float LatticeValue(int x, int y, int pu, int pv, std::uint32_t seed) {
    x = ((x % pu) + pu) % pu;
    y = ((y % pv) + pv) % pv;
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

inline float SmoothStep01(float t) { return t * t * (3.0f - 2.0f * t); }

// Smoothly interpolated noise 0..1 at (x, y) in lattice cells.
inline float LatticeNoise(float x, float y, int pu, int pv, std::uint32_t seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = SmoothStep01(x - static_cast<float>(x0)), fy = SmoothStep01(y - static_cast<float>(y0));
    const float a = LatticeValue(x0, y0, pu, pv, seed), b = LatticeValue(x0 + 1, y0, pu, pv, seed);
    const float c = LatticeValue(x0, y0 + 1, pu, pv, seed), d = LatticeValue(x0 + 1, y0 + 1, pu, pv, seed);
    const float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
    return top + (bottom - top) * fy;
}

// The same over texture coordinates 0..1 with pu cells across and pv down.
inline float TextureNoise(float u, float v, int pu, int pv, std::uint32_t seed) {
    return LatticeNoise(u * static_cast<float>(pu), v * static_cast<float>(pv), pu, pv, seed);
}

}  // namespace sampledata

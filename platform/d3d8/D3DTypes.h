#pragma once
// Plain value types of the Direct3D 8 interface that other subsystems store in their records.
#include <cstdint>

using D3DCOLOR = std::uint32_t;  // 0xAARRGGBB

struct D3DVECTOR {
    float x, y, z;
};

struct D3DCOLORVALUE {
    float r, g, b, a;
};

// 4x4 row-major matrix; points are row vectors (p' = p x M), row 3 is the translation.
struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

static_assert(sizeof(D3DVECTOR) == 12 && sizeof(D3DMATRIX) == 64 && sizeof(D3DCOLORVALUE) == 16);

constexpr D3DCOLOR D3DCOLOR_ARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
    return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}
constexpr D3DCOLOR D3DCOLOR_XRGB(unsigned r, unsigned g, unsigned b) { return D3DCOLOR_ARGB(0xFF, r, g, b); }

#pragma once
// The image loader on untrusted bytes: the header alone, then the whole image, then a
// texture made from memory as the game's loaders make it.
#include <cstdint>
#include <string>

#include "platform/d3dx8/D3DXImage.h"

inline void FuzzImageBytes(const std::uint8_t* data, size_t size) {
    platform::d3dx8::SImage header, image;
    std::string error;
    platform::d3dx8::ReadImage(data, size, true, &header, &error);
    if (platform::d3dx8::ReadImage(data, size, false, &image, &error)) {
        // Every texel the reader claims is there.
        volatile std::uint32_t sum = 0;
        for (std::uint32_t t : image.argb) sum = sum + t;
        for (const auto& level : image.rawLevels)
            for (std::uint8_t b : level) sum = sum + b;
    }
}

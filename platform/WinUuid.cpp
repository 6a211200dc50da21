/*
 * Fills a 16-byte id with random bytes from /dev/urandom or, when that yields fewer than 16, from
 * std::random_device, then marks version and variant.
 */
#include "platform/WinUuid.h"

#include <cstdio>
#include <cstring>
#include <random>

long UuidCreate(UUID* uuid) {
    if (!uuid) return 1;
    std::uint8_t bytes[16];
    bool filled = false;
    if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
        filled = std::fread(bytes, 1, sizeof(bytes), f) == sizeof(bytes);
        std::fclose(f);
    }
    if (!filled) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
    }
    // Version 4, variant 1, as the system's generator marks its random ids.
    bytes[7] = static_cast<std::uint8_t>((bytes[7] & 0x0F) | 0x40);
    // Keeps the low six bits and forces the top two to 10: 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::memcpy(uuid, bytes, sizeof(bytes));
    return 0;
}

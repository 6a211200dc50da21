#pragma once
// UuidCreate: a new random (version 4) 16-byte unique id from the system's random source.
#include <cstdint>

struct UUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(UUID) == 16, "unique ids are stored whole");

// RPC_S_OK (0) on success.
long UuidCreate(UUID* uuid);

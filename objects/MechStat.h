#pragma once
// A racer's statistics block at the finish (64 bytes, stored whole in championship files and
// record tables).
#include <cstdint>

struct SMechStat {
    float s0;           // best lap time
    std::int32_t s1;
    float s2;           // race time
    float s3;           // distance
    float s4;           // maximum speed
    std::int32_t s5;    // kills
    std::int32_t s6;    // times knocked out
    std::int32_t s7;
    std::int32_t s8, s9, s10, s11, s12, s13;  // three pairs: a total and a part of it
    float s14;          // score
    std::int32_t s15;
};
static_assert(sizeof(SMechStat) == 64, "race statistics are stored whole");

#include "engine/math/ScalarOps.h"

void Damp(float* value, float dt, float k, float ref) {
    const long double v = *value;
    long double f = k;
    if (ref != 0.0f) f = static_cast<long double>(k) * (1.0L + std::fabs(v / static_cast<long double>(ref)));
    // The power in extended precision, as 2^(dt log2 f), so small steps do not drift.
    const long double power = std::exp2(static_cast<long double>(dt) * std::log2(f));
    *value = static_cast<float>(v / power);
}

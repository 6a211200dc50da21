#pragma once
// Scalar helpers of the race code.
#include <cmath>

// min(max(v, lo), hi): when lo exceeds hi the result is hi.
inline float Clamp(float v, float lo, float hi) {
    const float low = v > lo ? v : lo;
    return low < hi ? low : hi;
}

inline float Square(float x) { return x * x; }

// 1 when x > 0, else -1 (zero counts as negative).
inline float Sign(float x) { return x > 0.0f ? 1.0f : -1.0f; }

inline float Exp(float x) { return std::exp(x); }
inline float Ln(float x) { return std::log(x); }

// Frame-rate-independent decay: over one second *value shrinks by the factor k (k below 1
// makes it grow). A non-zero ref makes large values decay faster, by k x (1 + |value / ref|).
void Damp(float* value, float dt, float k, float ref);

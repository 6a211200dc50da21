// CGliderObj drawing state: the weights of the glider model's animation slots from its motion.
// The drawing itself waits for the race renderer; what it reads is computed here.
#include <algorithm>
#include <cmath>

#include "engine/math/VectorOps.h"
#include "objects/Glider.h"
#include "objects/GliderManager.h"

namespace {

float SignedMin(float w, float scale) {
    const float a = std::min(std::fabs(w) * scale, 1.0f);
    return w < 0.0f ? -a : (w > 0.0f ? a : 0.0f);
}

}  // namespace

void GliderAnimationWeights(const SGliderAnimSet& set, const D3DXVECTOR3& v, const D3DXVECTOR3& omega,
                            const D3DXVECTOR3& F, const D3DXVECTOR3& U, float engineClock,
                            float out[kGliderAnimSlots]) {
    for (int i = 0; i < kGliderAnimSlots; ++i) out[i] = 0.0f;
    const float quarter = engineClock / 4.0f;
    const float ambient = 2.0f * (std::trunc(quarter) - quarter) + 1.0f;
    // In the set's order: "ROTATE", the acceleration animation, "JUMP", "STRAFE", "AMBIENT".
    const float weights[5] = {std::clamp(0.5f * Vec3Dot(omega, U), -1.0f, 1.0f), SignedMin(Vec3Dot(v, F), 1.0f / 300.0f),
                              SignedMin(Vec3Dot(v, U), 0.01f), 0.0f, SignedMin(ambient, 0.01f)};
    for (int k = 0; k < 5; ++k) {
        const int slot = set.aIndex[k];
        if (slot >= 0 && slot < kGliderAnimSlots) out[slot] = weights[k];
    }
    float sum = 0.0f;
    for (int i = 0; i < kGliderAnimSlots; ++i) sum += out[i];
    if (sum > 1.0f)
        for (int i = 0; i < kGliderAnimSlots; ++i) out[i] /= sum;
}

/*
 * Scans the menu cameras for the smallest squared distance, starting from 1e10. An empty list, or
 * cameras that are all 100000 units or more away, gives -1 with that 1e10; a tie keeps the earlier
 * camera.
 */
#include "ui/toolkit/MenuBackground.h"

#include <cstddef>

IMenuBackground* g_pMenuBackground = nullptr;

int NearestMenuCamera(const std::vector<SMenuCamera>& cameras, const float point[3], float* dist2) {
    int best = -1;
    float bestD = 1e10f;
    for (int i = 0; i < static_cast<int>(cameras.size()); ++i) {
        const SMenuCamera& c = cameras[static_cast<std::size_t>(i)];
        const float reach = c.type == 1 ? 500.0f : 0.0f;
        float d = 0;
        for (int k = 0; k < 3; ++k) {
            const float delta = c.position[k] + reach * c.axis[k] - point[k];
            d += delta * delta;
        }
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    if (dist2) *dist2 = bestD;
    return best;
}

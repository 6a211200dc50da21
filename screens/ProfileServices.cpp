/*
 * Holds the hooks the game installs and wraps two of them, so that a null hook means no profiles.
 */
#include "screens/ProfileServices.h"

SProfileServices g_ProfileServices;

int ScreenProfileCount() { return g_ProfileServices.pfnProfileCount ? g_ProfileServices.pfnProfileCount() : 0; }

bool ScreenGetProfile(int index, SProfileView& out) {
    // Cleared first, so a rejected index leaves defaults and not an earlier profile.
    out = SProfileView{};
    return g_ProfileServices.pfnGetProfile && index >= 0 && index < ScreenProfileCount() &&
           g_ProfileServices.pfnGetProfile(index, out);
}

/*
 * Holds the shared equipment links and answers for two things through them and the world links:
 * the afterburner times and the managers of object categories. A time comes from the options
 * manager when one is linked, else from the value SetForsageOptions stored, and a default replaces
 * it unless it is above zero. Managers are looked up by name on each call, so callers must expect
 * null.
 */
#include "objects/equipment/EquipmentLinks.h"

#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "objects/GliderManager.h"
#include "objects/MainManager.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/MissileManager.h"
#include "objects/track/Bonus.h"
#include "objects/track/Explosion.h"

SEquipmentLinks g_EquipmentLinks;

void SetForsageOptions(std::int32_t forsageTime, std::int32_t forsageTimeRestore) {
    // A missing (-1) or 0 option would make the energy capacity and the afterburner's drain
    // negative, infinite or NaN.
    if (forsageTime <= 0) {
        g_Log.Error("CONFIG ForsageTime %d refused; %d used", forsageTime, kDefaultForsageTime);
        forsageTime = kDefaultForsageTime;
    }
    if (forsageTimeRestore <= 0) {
        g_Log.Error("CONFIG ForsageTimeRestore %d refused; %d used", forsageTimeRestore, kDefaultForsageTimeRestore);
        forsageTimeRestore = kDefaultForsageTimeRestore;
    }
    g_EquipmentLinks.iForsageTime = forsageTime;
    g_EquipmentLinks.iForsageTimeRestore = forsageTimeRestore;
}

namespace {

// The option through the options manager, its default in place of a refused value (each refused
// value logged once, not every frame).
std::int32_t ForsageOption(SNameID& key, std::int32_t fallback, std::int32_t def, std::int32_t& lastRefused) {
    static const SNameID section("CONFIG");
    const std::int32_t v = g_EquipmentLinks.pOptions ? g_EquipmentLinks.pOptions->GetInt(key, section) : fallback;
    if (v > 0) return v;
    // Only the latest refused value is remembered: reading -1, -1, 0 logs twice, while -1, 0, -1
    // logs three times.
    if (v != lastRefused) g_Log.Error("CONFIG %s %d refused; %d used", key.szID, v, def);
    lastRefused = v;
    return def;
}

// Both start at 1, a value that is never refused, so the first refused value of each option is
// logged.
std::int32_t s_iTimeRefused = 1, s_iRestoreRefused = 1;

}  // namespace

std::int32_t ForsageTime() {
    static SNameID key("ForsageTime");
    return ForsageOption(key, g_EquipmentLinks.iForsageTime, kDefaultForsageTime, s_iTimeRefused);
}

std::int32_t ForsageTimeRestore() {
    static SNameID key("ForsageTimeRestore");
    return ForsageOption(key, g_EquipmentLinks.iForsageTimeRestore, kDefaultForsageTimeRestore, s_iRestoreRefused);
}

namespace {
template <class T>
T* Category(const char* name) {
    if (!g_WorldLinks.pMainManager) return nullptr;
    SNameID id(name);
    // The cast also gives null when the manager found under the name is of another type.
    return dynamic_cast<T*>(g_WorldLinks.pMainManager->FindManager(&id));
}
}  // namespace

CMissileManager* GetMissileManager() { return Category<CMissileManager>("Missile"); }
CExploManager* GetExploManager() { return Category<CExploManager>("Explosions"); }
CGliderManager* GetGliderManager() { return Category<CGliderManager>("Gliders"); }
CBonusManager* GetBonusManager() { return Category<CBonusManager>("Bonus"); }

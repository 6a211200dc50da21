#include "objects/equipment/EquipmentLinks.h"

#include "engine/Log.h"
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
template <class T>
T* Category(const char* name) {
    if (!g_WorldLinks.pMainManager) return nullptr;
    SNameID id(name);
    return dynamic_cast<T*>(g_WorldLinks.pMainManager->FindManager(&id));
}
}  // namespace

CMissileManager* GetMissileManager() { return Category<CMissileManager>("Missile"); }
CExploManager* GetExploManager() { return Category<CExploManager>("Explosions"); }
CGliderManager* GetGliderManager() { return Category<CGliderManager>("Gliders"); }
CBonusManager* GetBonusManager() { return Category<CBonusManager>("Bonus"); }

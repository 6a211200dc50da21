/*
 * Turns a fixed table of world object categories into registered managers.
 * RegisterObjectCategories walks the table in row order, has CategorySlot turn both factory ids of
 * a row into registry slots, and hands these to the manager list. The ids are looked up at that
 * moment, so the factories must be in the interface registry before the call.
 */
#include "objects/ObjectCategories.h"

#include <iterator>

#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "objects/MainManager.h"

const SObjectCategory g_ObjectCategories[] = {
    {"Missile", "IGUID_IMissileManager", "IGUID_IMissileObject"},
    {"Gliders", "IGUID_IGliderManager", "IGUID_IGliderObject"},
    {"Stones", nullptr, nullptr},
    {"Trees", "IGUID_ITreeManager", nullptr},
    {"Boundary", "IGUID_IBoundaryManager", "IGUID_IBoundaryNodeObject"},
    {"Lamps", "IGUID_ILampManager", "IGUID_ILampObject"},
    {"SoundZone", "IGUID_ISoundZoneManager", "IGUID_ISoundZoneObject"},
    {"SpeedTrial", "IGUID_ISpeedTrialManager", "IGUID_ISpeedTrialObject"},
    {"Trap", "IGUID_ITrapManager", "IGUID_ITrapObject"},
    {"MoveTrap", "IGUID_IMoveTrapManager", "IGUID_IMoveTrapObject"},
    {"Celestial", "IGUID_ICelestialManager", "IGUID_ICelestialObject"},
    {"Bonus", "IGUID_IBonusManager", "IGUID_IBonusObject"},
    {"ReplayCamera", "IGUID_IReplayCameraManager", "IGUID_IReplayCameraObject"},
    {"Splinter", "IGUID_ISplinterManager", "IGUID_ISplinterObject"},
    {"Explosions", "IGUID_IExploManager", "IGUID_IExploObject"},
    {"Anomal", "IGUID_IAnomalyManager", "IGUID_IAnomalyObject"},
    {"Roads", "IGUID_IRoadManager", "IGUID_IRoadNodeObject"},
    {"Helpers", nullptr, nullptr},
    {"Covers", "IGUID_IMapCoverManager", "IGUID_IMapCoverObject"},
};
// The header declares the array without a bound, so other files cannot take its size and need this
// count.
const std::size_t g_iObjectCategoryCount = std::size(g_ObjectCategories);

int CategorySlot(const char* id) {
    if (!id) return 0;
    SNameID name(id);
    const int slot = ResolveInterfaceSlot(name);
    // Any negative result becomes -1, so it cannot be mistaken for the 0 that a null id gives.
    return slot < 0 ? -1 : slot;
}

int RegisterObjectCategories(IMainManager& managers) {
    XTRY
    int made = 0;
    for (const SObjectCategory& c : g_ObjectCategories) {
        const int managerSlot = CategorySlot(c.szManager), objectSlot = CategorySlot(c.szObject);
        SNameID name(c.szName);
        // A negative manager slot skips AddManager, while an object slot of -1 is still passed on.
        // "Trees" has no object id and so passes 0 for it.
        CObjectManager* manager = managerSlot < 0 ? nullptr : managers.AddManager(&name, c.szName, managerSlot, objectSlot);
        if (!manager) {
            g_Log.Error("RegisterObjectCategories - Can`t create the manager of '%s' (%s)", c.szName,
                        c.szManager ? c.szManager : "IGUID_IDefObjManager");
            // One failed row does not stop the rows after it, and it is not counted in the result.
            continue;
        }
        ++made;
    }
    return made;
    XCATCH("RegisterObjectCategories")
}

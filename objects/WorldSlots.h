/*
 * A single X-macro list names the slots, and whoever expands it passes in a macro of its own: here
 * one that declares variables, in the source file one that defines them, so the two sets cannot
 * drift apart. A new slot needs only a new X(...) entry; X(IPhysEngine), for example, yields
 * g_iSlot_IPhysEngine.
 */
#pragma once
// Slot variables of the world's ids ("IGUID_" + the name after g_iSlot_), filled by the
// game's registration: the world, the manager list and the object list create by them.
#define VELKOR_WORLD_SLOTS(X)                                                                  \
    X(IRoadEngine) X(IPhysEngine) X(IPhysObject) X(IStaticPhysObject) X(IDynamicPhysObject)   \
    X(ISphereForce) X(ISphereNaprForce) X(ICylinderForce) X(ICylinderNaprForce) X(IConeForce) \
    X(IBoxForce) X(ILevityEngine) X(ISpringAndDamper) X(IWaterEffector) X(IObjectList)        \
    X(IMainManager) X(IGameObject) X(IDefObjManager) X(ILampManager) X(IThingManager)         \
    X(IRoadManager) X(IBoundaryManager) X(IPhysManager) X(IGliderManager) X(IExploManager)    \
    X(IMissileManager) X(IAnomalyManager) X(ISplinterManager) X(ISoundZoneManager)            \
    X(IMapCoverManager) X(ISpeedTrialManager) X(ITrapManager) X(ICelestialManager)            \
    X(IMoveTrapManager) X(IBonusManager) X(IReplayCameraManager) X(ILampObject)               \
    X(IThingObject) X(IRoadNodeObject) X(IBoundaryNodeObject) X(IGliderObject) X(IExploObject) \
    X(IMissileObject) X(IAnomalyObject) X(ISplinterObject) X(ISoundZoneObject)                \
    X(IMapCoverObject) X(ISpeedTrialObject) X(ITrapObject) X(ICelestialObject)                \
    X(IMoveTrapObject) X(IBonusObject) X(IReplayCameraObject) X(ICameraObject) X(IPhysTest)   \
    X(ITreeManager) X(INetStream)

// The macro carries its own semicolon because the list separates its entries by spaces only. It is
// undefined after use, while the list macro stays defined for including files.
#define VELKOR_DECLARE_WORLD_SLOT(name) extern int g_iSlot_##name;
VELKOR_WORLD_SLOTS(VELKOR_DECLARE_WORLD_SLOT)
#undef VELKOR_DECLARE_WORLD_SLOT

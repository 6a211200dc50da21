#pragma once
// The physics engine of the race's world; null while no world is linked.
#include "objects/World.h"
#include "objects/WorldLinks.h"

inline IPhysEngine* WorldPhysics() { return g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetPhysEngine() : nullptr; }

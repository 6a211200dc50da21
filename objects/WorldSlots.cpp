/*
 * Defines one slot variable per listed name, each starting at -1.
 */
#include "objects/WorldSlots.h"

#define VELKOR_DEFINE_WORLD_SLOT(name) int g_iSlot_##name = -1;
VELKOR_WORLD_SLOTS(VELKOR_DEFINE_WORLD_SLOT)
#undef VELKOR_DEFINE_WORLD_SLOT

/*
 * Holds the pump callback pointer, null until some code installs a function.
 */
#include "engine/PumpHook.h"

void (*g_pfnBeforePump)() = nullptr;

#pragma once
// Called at the start of every message pump (CApplication::ProcessMessages): every frame loop
// pumps once per frame after its present, so the game's scripted walks step there.
extern void (*g_pfnBeforePump)();

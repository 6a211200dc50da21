#pragma once
// The network finish screen's racers: the race's gliders in place order (placed first, by
// place; then the rest in the world's order), with the finish time of those that finished.
#include <vector>

#include "screens/ScreenServices.h"

class CWorld;

void CollectRaceResults(CWorld& world, std::vector<SFinishResult>& out);
// Over the engine's world; false without one.
bool NetRaceResults(std::vector<SFinishResult>& out);

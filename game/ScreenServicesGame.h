#pragma once
// Fills the screens' hooks (screens/ScreenServices.h) from the game's objects; registration calls it.
#include <vector>

#include "screens/ScreenServices.h"

class CGameAccaunt;

void InstallScreenServices();
// A single race's statistics into the profile's record (score, kills, wins, best and average
// speed, defeats) and its last-played date.
void AddRaceToProfile(CGameAccaunt& profile, const SFinishStat& stat, int place);
// The finish screens' racers: the set-up's result table of the current track, or the race's own
// places when the race keeps no stage entry (a quick race); false without either.
bool RaceResultsOfCurrentTrack(std::vector<SFinishResult>& out);

#pragma once
// What the profile screens do to the profile list: create, delete, select, and the name check,
// plus the quick race's settings; installed as the screens' g_ProfileServices.
#include <vector>

class CGameAccaunt;

// Removes one profile from a list of profiles (nothing for a bad index).
void RemoveAccauntAt(std::vector<CGameAccaunt>& list, int index);

// True when a profile has the name in any letter case (code page 1251 letters too) or shares
// its file name, so the new profile's files would be another's.
bool IsProfileNameUsed(const char* name);
// Appends a profile with the typed name as it stands, saves it at once (a crash before the next
// save point would lose it) and makes it current; its index, or -1 (nothing added) when it
// could not be saved.
int CreateProfile(const char* name, int difficulty);
// Deletes the profile's ".acc", ".trn" and ".ini" (only its own, inside the profile folder;
// failures are logged), removes it from the list and keeps the current index on the same
// profile (-1 when it was the one deleted).
bool DeleteProfile(int index);
// Makes the profile current and loads its own configuration copy; false for a bad index.
bool SelectProfile(int index);

void InstallProfileServices();
// The options screen's hooks (game/OptionsGame.cpp).
void InstallOptionsHooks();

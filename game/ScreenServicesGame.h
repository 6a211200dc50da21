#pragma once
// Fills the screens' hooks (screens/ScreenServices.h) from the game's objects; registration calls it.
void InstallScreenServices();

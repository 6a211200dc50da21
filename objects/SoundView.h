#pragma once
// The gliders' looping sounds follow the view: a view from the player's glider hears them
// without position, any other view places them in the world.
class CWorld;

enum class ESndViewAction { None, MakeFlat, MakePositional, Release };

// What a looping source needs for the view: a playing source whose kind does not match it is
// switched over (keep) or released (so that its owner makes it anew of the right kind).
// positional: a 3D source not switched off by its mode.
ESndViewAction SndSrcViewAction(bool playing, bool positional, bool is3D, bool inside, bool keep);

// Applies it through g_pSoundManager: inside is the player's glider in a view from it. The
// handle becomes -1 when the source is released; true when the source was changed.
bool UpdateSndSrcForView(CWorld* world, int& handle, bool keep);

/*
 * Switches a playing sound source between flat and positional when the view moves into or out of
 * the player's glider. UpdateSndSrcForView gathers the state from the sound manager,
 * SndSrcViewAction decides without side effects, and the result is carried out on the handle.
 */
#include "objects/SoundView.h"

#include "audio/SoundManager.h"
#include "engine/Log.h"
#include "objects/World.h"

namespace {

constexpr int kModeNormal = 0, kModeDisabled = 2;

}  // namespace

ESndViewAction SndSrcViewAction(bool playing, bool positional, bool is3D, bool inside, bool keep) {
    // Equal flags are the mismatch: a positional source heard from inside, or a flat one heard
    // from outside.
    if (!playing || positional != inside) return ESndViewAction::None;
    if (!keep) return ESndViewAction::Release;
    // A flat buffer cannot be placed: only a 3D one switched off comes back.
    if (!inside && !is3D) return ESndViewAction::None;
    return inside ? ESndViewAction::MakeFlat : ESndViewAction::MakePositional;
}

bool UpdateSndSrcForView(CWorld* world, int& handle, bool keep) {
    XTRY
    if (handle == -1 || !g_pSoundManager) return false;
    const bool inside = world && world->GetPlayerGlider() && !world->IsExternalCamera();
    const bool is3D = g_pSoundManager->Is3DSound(handle);
    // A 3D source in the disabled mode counts as flat, which is how one switched by MakeFlat is
    // recognised later.
    const bool positional = is3D && g_pSoundManager->GetModeSndSrc(handle) != kModeDisabled;
    switch (SndSrcViewAction(g_pSoundManager->IsPlayingSndSrc(handle), positional, is3D, inside, keep)) {
    case ESndViewAction::None: return false;
    case ESndViewAction::MakeFlat: g_pSoundManager->SetModeSndSrc(handle, kModeDisabled); return true;
    case ESndViewAction::MakePositional: g_pSoundManager->SetModeSndSrc(handle, kModeNormal); return true;
    case ESndViewAction::Release: g_pSoundManager->DeleteSndSrc(handle, true); return true;
    }
    return false;
    XCATCH("UpdateSndSrcForView")
}

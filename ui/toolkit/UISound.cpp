#include "ui/toolkit/UISound.h"

#include "audio/SoundManager.h"

namespace {
std::function<void(EUISoundRequest, const SNameID&)> s_Hook;
}

void UISound(EUISoundRequest request, const SNameID& key) {
    if (s_Hook) s_Hook(request, key);
    CSoundManager* sound = g_pSoundManager;
    if (!sound) return;
    // The manager caches the table index in the id; the caller's key stays as it was.
    SNameID id = key;
    if (request == EUISoundRequest::Load)
        sound->LoadResource(id);
    else
        sound->Play2D(id, false);
}

void SetUISoundHook(std::function<void(EUISoundRequest, const SNameID&)> hook) { s_Hook = std::move(hook); }

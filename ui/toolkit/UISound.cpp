#include "ui/toolkit/UISound.h"

namespace {
std::function<void(EUISoundRequest, const SNameID&)> s_Hook;
}

void UISound(EUISoundRequest request, const SNameID& key) {
    if (s_Hook) s_Hook(request, key);
    // The sound manager's LoadResource / Play2D are called here once it exists.
}

void SetUISoundHook(std::function<void(EUISoundRequest, const SNameID&)> hook) { s_Hook = std::move(hook); }

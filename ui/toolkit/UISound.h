#pragma once
// Every sound request of the menus goes through here. Nothing is played until the sound
// manager exists; a test hook sees each request.
#include <functional>

#include "engine/NameID.h"

enum class EUISoundRequest { Load, Play };

void UISound(EUISoundRequest request, const SNameID& key);
// Tests: receives every request (null removes the hook).
void SetUISoundHook(std::function<void(EUISoundRequest, const SNameID&)> hook);

#pragma once
// Every sound request of the menus goes through here, to the sound manager (a preload or a
// play without position and without loop); a test hook sees each request.
#include <functional>

#include "engine/NameID.h"

enum class EUISoundRequest { Load, Play };

void UISound(EUISoundRequest request, const SNameID& key);
// Tests: receives every request (null removes the hook).
void SetUISoundHook(std::function<void(EUISoundRequest, const SNameID&)> hook);

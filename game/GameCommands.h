#pragma once
// The game's rows of the script command table (script/GameCommands.h).
#include "script/GameCommands.h"

// Installs the rows into the script manager's table; registration calls it.
void InstallGameCommands();

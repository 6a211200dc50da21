#pragma once
// The game commands that scripts issue: one row per command id with its name, whether it
// answers a text (UserFunc) or an integer (UserFuncInt), and its handler. A row with a
// null handler answers as an unlisted id. The handlers
// reach the game, so the game defines the rows (game/GameCommands.cpp) and installs them.
#include <cstdint>

#include "script/CodeTree.h"

class CScriptManager;

enum class ECommandEntry { Text, Integer };

struct SCommandCall {
    int id;
    const char* p[5];  // null beyond count
    int count;
    const char* P(int i) const { return i < count && p[i] ? p[i] : ""; }
};

struct SCommandResult {
    ScriptText text;
    std::int32_t value = 0;
};

using CommandHandler = SCommandResult (*)(CScriptManager& manager, const SCommandCall& call);

struct SCommandRow {
    int id;
    const char* szName;
    ECommandEntry entry;
    CommandHandler pfnHandler;
};

// The game installs its table at registration; until then every id is unlisted. The rows
// must outlive their use.
void SetCommandRows(const SCommandRow* rows, int count);
const SCommandRow* GetCommandRows(int* count);
// The row of an id answering through this entry; null when there is none.
const SCommandRow* FindCommand(int id, ECommandEntry entry);

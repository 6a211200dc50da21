// The script manager's command hooks: calls go through the table the game installs.
#include "script/GameCommands.h"

#include "engine/Log.h"
#include "script/ScriptManager.h"

namespace {
// The rows stay with whoever installed them; only the pointer is kept. The pointer and the count
// change together: either both describe a table or the pointer is null and the count is 0, so the
// lookup loop needs no null test.
const SCommandRow* s_pRows = nullptr;
int s_iCount = 0;
}  // namespace

void SetCommandRows(const SCommandRow* rows, int count) {
    s_pRows = count > 0 ? rows : nullptr;
    s_iCount = s_pRows ? count : 0;
}

const SCommandRow* GetCommandRows(int* count) {
    if (count) *count = s_iCount;
    return s_pRows;
}

// A linear scan in which the first match wins. The id and the entry must both match, so an id
// listed only as Integer is not found through Text, and one id may have a row for each entry.
const SCommandRow* FindCommand(int id, ECommandEntry entry) {
    for (int i = 0; i < s_iCount; ++i)
        if (s_pRows[i].id == id && s_pRows[i].entry == entry) return &s_pRows[i];
    return nullptr;
}

// ===================================================================== the manager's hooks

ScriptText CScriptManager::UserFunc(int id, const char* p1, const char* p2, const char* p3, const char* p4,
                                    const char* p5, int count) {
    try {
        const SCommandRow* row = FindCommand(id, ECommandEntry::Text);
        if (!row) return std::nullopt;
        if (!row->pfnHandler) {
            g_Log.Debug("Script command %d %s is not available yet", id, row->szName);
            return std::nullopt;
        }
        // The call only borrows the argument pointers, so they need to stay valid until the
        // handler returns. Handlers can read them through P(), which gives an empty text for a
        // null or for an index at or past count.
        SCommandCall call{id, {p1, p2, p3, p4, p5}, count};
        return row->pfnHandler(*this, call).text;
    } catch (...) {
        // The id is logged here because the rethrown exception does not carry it; the caller still
        // sees the failure.
        g_Log.Error("Exeption in userfunc: %d", id);
        g_Log.AddTrace("CScriptManager::UserFunc");
        throw;
    }
}

std::int32_t CScriptManager::UserFuncInt(int id, const char* p1, const char* p2, const char* p3, const char* p4,
                                         const char* p5, int count) {
    const SCommandRow* row = FindCommand(id, ECommandEntry::Integer);
    if (!row) return 0;
    if (!row->pfnHandler) {
        g_Log.Debug("Script query %d %s is not available yet", id, row->szName);
        return 0;
    }
    SCommandCall call{id, {p1, p2, p3, p4, p5}, count};
    return row->pfnHandler(*this, call).value;
}

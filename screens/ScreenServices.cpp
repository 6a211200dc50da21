/*
 * Holds the hook table through which screens reach the rest of the game, with wrappers that give a
 * neutral answer while a hook is unset, and the text lookups.
 */
#include "screens/ScreenServices.h"

#include "engine/XString.h"
#include "script/TextDB.h"
#include "ui/toolkit/UIDialog.h"

SScreenServices g_ScreenServices;

std::string ScreenProfileName() { return g_ScreenServices.pfnProfileName ? g_ScreenServices.pfnProfileName() : std::string(); }
int ScreenAppState() { return g_ScreenServices.pfnGetAppState ? g_ScreenServices.pfnGetAppState() : 0; }
void ScreenSetAppState(int state) {
    if (g_ScreenServices.pfnSetAppState) g_ScreenServices.pfnSetAppState(state);
}
// Without a hook the scale is 1, which leaves times unchanged when multiplied.
float ScreenTimeScale() { return g_ScreenServices.pfnGetTimeScale ? g_ScreenServices.pfnGetTimeScale() : 1.0f; }
int ScreenTournamentMode() { return g_pfnTournamentMode ? g_pfnTournamentMode() : 0; }

bool ScreenPaused() { return g_ScreenServices.pfnIsPaused && g_ScreenServices.pfnIsPaused(); }

SNameID ScreenGUID(const char* className) {
    std::string id = std::string("IGUID_") + className;
    return SNameID(id.c_str());
}

CXAnsiString TextName(const char* key) {
    CXAnsiString name;
    ITextDB* db = GetTextDB();
    // A missing database or name yields the key itself, so a caption still shows something.
    if (!db || !db->GetName(SNameID(key), name)) name = key;
    return name;
}

bool TextOf(const char* key, CXAnsiString& text) {
    ITextDB* db = GetTextDB();
    // Returns before touching text, so the caller's string stays as it was.
    if (!db || !db->Exists(SNameID(key))) return false;
    return db->GetText(SNameID(key), text);
}

/*
 * Holds the installed profile access, null until set and not owned here, and converts captions,
 * taking null as empty text.
 */
#include "legacy_menus/LegacyProfiles.h"

#include "platform/CodePage1251.h"

namespace {
ILegacyProfiles* g_pProfiles = nullptr;
}

void SetLegacyProfiles(ILegacyProfiles* profiles) { g_pProfiles = profiles; }
ILegacyProfiles* GetLegacyProfiles() { return g_pProfiles; }

std::string LegacyCp(const char* utf8) { return platform::Utf8ToCp1251(utf8 ? utf8 : ""); }

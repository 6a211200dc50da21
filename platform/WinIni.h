#pragma once
// The private-profile (ini file) calls with their Windows behaviour. Each file is parsed once
// and served from memory; a file changed on disk since (its size, times or identity differ)
// is read again, so another process's write is seen at once. Writes go through to the file
// by the platform's durable save. A path without a folder names a file of
// the current folder (Windows would look in its own folder). Lines may end in CRLF or LF;
// writes keep the file's own line ends (CRLF for a new file).
#include <string>

#include "platform/WinTypes.h"

// The integer at the start of the value: blanks, an optional sign, then decimal digits
// ("12abc" gives 12, "abc" 0, "-5" 0xFFFFFFFB). The default when the key or file is missing.
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName);
// Copies the value (blanks around it trimmed, one pair of surrounding quotes, ' or ", stripped)
// or the default (trailing blanks trimmed) into buffer, cut to size - 1 characters; returns
// the characters copied. Section and key names match without case. A null key lists the
// section's keys, a null section the section names, each ending in a zero, the list in a
// second zero (cut lists return size - 2).
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* fileName);
// Sets key=value in the section, adding the section at the end or the key after the
// section's last entry; every other line stays as it was. A null value removes the key, a
// null key the whole section. FALSE when the file cannot be written.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName);

// The keys of a section as "key=value" texts, each ending in a zero, the list in a second
// zero (a cut list returns size - 2). An empty list when the section or file is missing.
DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* fileName);

inline UINT GetPrivateProfileInt(const char* s, const char* k, int d, const char* f) {
    return GetPrivateProfileIntA(s, k, d, f);
}
inline DWORD GetPrivateProfileString(const char* s, const char* k, const char* d, char* b, DWORD n, const char* f) {
    return GetPrivateProfileStringA(s, k, d, b, n, f);
}
inline DWORD GetPrivateProfileSection(const char* s, char* b, DWORD n, const char* f) {
    return GetPrivateProfileSectionA(s, b, n, f);
}
inline BOOL WritePrivateProfileString(const char* s, const char* k, const char* v, const char* f) {
    return WritePrivateProfileStringA(s, k, v, f);
}

// The whole section as "key=value" lines, each ending in a zero, the list in a second zero
// (blank and comment lines left out, a line without "=" as it stands); cut lists return
// size - 2. 0 and an empty list when the file or the section is missing.
DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* fileName);

// Run-wide overrides of single keys of one ini file (a tool's command line): reads of the key
// (GetPrivateProfileStringA, GetPrivateProfileIntA) answer the override whatever the file holds
// or a later write puts there, and the file is never written for it. A null value removes the
// key's override. Section and key names match without case, files as the reads resolve them.
void SetPrivateProfileOverride(const char* fileName, const char* section, const char* key, const char* value);
void ClearPrivateProfileOverrides();
bool GetPrivateProfileOverride(const char* section, const char* key, const char* fileName, std::string* value);

#pragma once
// The registry: a small key/value store in one text file of the user's config folder
// ($XDG_CONFIG_HOME/velkor/registry.ini, else ~/.config/velkor/registry.ini). Both roots,
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, live there (the machine root needs no rights).
// Key paths and value names match without case. Every change rewrites the file through a
// temporary file renamed over the old one.
#include <string>

#include "platform/WinTypes.h"

struct SPlatformRegKey;
using HKEY = SPlatformRegKey*;
using REGSAM = DWORD;
struct SECURITY_ATTRIBUTES;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// Results are Windows error codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such key or
// value), ERROR_MORE_DATA (buffer too small; *size then holds the size needed),
// ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_ACCESS_DENIED (the file cannot be written).
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className, DWORD options, REGSAM access,
                     SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition);
// data may be null to ask for the type and size. REG_SZ data are stored as given (include the
// terminator in size, as Windows callers do); a string read back without its terminator gets one
// when the buffer has room.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueA(HKEY key, const char* valueName);
LONG RegCloseKey(HKEY key);

inline LONG RegOpenKeyEx(HKEY k, const char* s, DWORD o, REGSAM a, HKEY* r) { return RegOpenKeyExA(k, s, o, a, r); }
inline LONG RegCreateKeyEx(HKEY k, const char* s, DWORD r, char* c, DWORD o, REGSAM a, SECURITY_ATTRIBUTES* sa,
                           HKEY* res, DWORD* d) {
    return RegCreateKeyExA(k, s, r, c, o, a, sa, res, d);
}
inline LONG RegQueryValueEx(HKEY k, const char* n, DWORD* r, DWORD* t, BYTE* d, DWORD* s) {
    return RegQueryValueExA(k, n, r, t, d, s);
}
inline LONG RegSetValueEx(HKEY k, const char* n, DWORD r, DWORD t, const BYTE* d, DWORD s) {
    return RegSetValueExA(k, n, r, t, d, s);
}

namespace platform {

// Uses another store file from now on (tests); empty goes back to the default place. The
// store is read from its file on first use after this.
void SetRegistryFile(const std::string& linuxPath);
std::string GetRegistryFile();

}  // namespace platform

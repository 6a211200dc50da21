#pragma once
// Code page 1251 is the "ANSI code page" of the game: player texts, key names and WM_CHAR
// characters are 1251 bytes. Conversions to and from UTF-16 (wide texts) and UTF-8 (file
// names on Linux, SDL text), and the 1251 letter case, Cyrillic included. No global locale
// is involved.
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

constexpr UINT CP_ACP = 0;      // the ANSI code page: 1251 here
constexpr UINT CP_UTF8 = 65001;
constexpr UINT CP_1251 = 1251;

// Shaped like the Windows calls. srcLen -1 means a zero-terminated source whose terminator
// is converted too. dstLen 0 returns the size needed; a destination too small returns 0.
// Code pages: CP_ACP, 1251 and CP_UTF8 (an invalid UTF-8 sequence gives U+FFFD).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, WCHAR* dst, int dstLen);
// Characters 1251 lacks become defaultChar (null: '?'); usedDefaultChar reports it.
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefaultChar);
// Letter case of n 1251 characters in place; returns n.
DWORD CharUpperBuffA(char* text, DWORD n);
DWORD CharLowerBuffA(char* text, DWORD n);

namespace platform {

// One 1251 byte to its Unicode character (0x98, unassigned, maps to U+0098).
char16_t Cp1251ToUnicode(unsigned char ch);
// A Unicode character to its 1251 byte, or -1 when 1251 lacks it.
int UnicodeToCp1251(char32_t ch);

// Unmappable characters become '?' and set *lossy when given.
std::u16string Cp1251ToUtf16(std::string_view text);
std::string Utf16ToCp1251(std::u16string_view text, bool* lossy = nullptr);
std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text, bool* lossy = nullptr);
// UTF-8 and UTF-16 between themselves (surrogate pairs kept; broken sequences U+FFFD).
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// 1251 letter case of one byte.
unsigned char Cp1251ToUpper(unsigned char ch);
unsigned char Cp1251ToLower(unsigned char ch);
// A 1251 text in lower case: the key under which names that match without case are kept.
std::string Cp1251Lower(std::string_view text);
// Simple letter case of one UTF-16 unit: ASCII, Latin-1, Greek and Cyrillic letters.
char16_t WideToUpper(char16_t ch);
char16_t WideToLower(char16_t ch);

}  // namespace platform

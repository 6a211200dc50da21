/*
 * Converts text between code page 1251, UTF-16 and UTF-8 and maps letter case without asking a
 * locale. Conversions go through Unicode characters: a decoder reads one and advances the index,
 * then an append function or the 1251 lookup writes it. Broken input turns into U+FFFD rather than
 * an error. 1251 letter case is worked out once through the wide case functions and kept in tables
 * built on first use. The Windows-shaped calls at the end wrap these functions and add length and
 * buffer rules.
 */
#include "platform/CodePage1251.h"

#include <array>

namespace {

// Unicode characters of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// 1251 has no byte for it, so on the way to 1251 a broken sequence ends as the fallback character
// and sets the lossy flag.
constexpr char16_t kReplacement = 0xFFFD;

struct SCaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
    SCaseTables() {
        // Through Unicode, as the system's own case mapping of a code page works.
        for (int b = 0; b < 256; ++b) {
            // Byte 0xB8, for example, is U+0451; its capital U+0401 maps back to 0xA8. A case form
            // that 1251 lacks (-1) leaves the byte as it is.
            char16_t u = platform::Cp1251ToUnicode(static_cast<unsigned char>(b));
            int up = platform::UnicodeToCp1251(platform::WideToUpper(u));
            int low = platform::UnicodeToCp1251(platform::WideToLower(u));
            upper[b] = static_cast<unsigned char>(up >= 0 ? up : b);
            lower[b] = static_cast<unsigned char>(low >= 0 ? low : b);
        }
    }
};

const SCaseTables& CaseTables() {
    // Built on the first call, so it does not depend on the order in which static objects of other
    // files are set up.
    static const SCaseTables tables;
    return tables;
}

bool IsAcp(UINT codePage) { return codePage == CP_ACP || codePage == CP_1251; }

// Decodes one UTF-8 character at text[i], advancing i; broken sequences give U+FFFD and
// consume one byte.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra;
    char32_t cp;
    // The smallest value that needs this many bytes. Anything lower is an overlong form and is
    // refused below: C0 80 decodes to 0, which is under 0x80.
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // The last continuation byte sits at i + extra and must lie inside the text. On failure only
    // the lead byte is skipped, so the bytes after it are decoded afresh and a good character
    // among them survives.
    if (i + extra >= text.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = byte(i + k);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return cp;
}

// Decodes one UTF-16 character at text[i], advancing i; a lone surrogate gives U+FFFD.
char32_t DecodeUtf16(std::u16string_view text, size_t& i) {
    char16_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF) {
        if (i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i] - 0xDC00);
            ++i;
            return cp;
        }
        return kReplacement;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return kReplacement;
    return c;
}

// Does not check cp: the callers pass decoder results or 1251 characters, so no surrogate or value
// above 0x10FFFF arrives.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Copies a converted text into a caller's buffer with the Windows size rules.
template <class Ch, class Str>
int Deliver(const Str& converted, Ch* dst, int dstLen) {
    int n = static_cast<int>(converted.size());
    // Zero length is a size query, answered before dst is looked at, so dst may be null. A short
    // buffer is refused before anything is written. No terminator is added; it is there only if
    // the source text included it. Empty text also returns 0, the same value as a failure.
    if (dstLen == 0) return n;
    if (!dst || dstLen < n) return 0;
    for (int i = 0; i < n; ++i) dst[i] = static_cast<Ch>(converted[i]);
    return n;
}

// Characters decoded from text into 1251 bytes; those 1251 lacks become fallback and set
// *lossy when given.
template <class View, class Decode>
std::string EncodeCp1251(View text, Decode decode, char fallback, bool* lossy) {
    std::string out;
    out.reserve(text.size());
    if (lossy) *lossy = false;
    // No increment here: decode moves i past what it reads, by at least one unit, so the loop
    // ends.
    for (size_t i = 0; i < text.size();) {
        int b = platform::UnicodeToCp1251(decode(text, i));
        if (b < 0) {
            b = static_cast<unsigned char>(fallback);
            if (lossy) *lossy = true;
        }
        out += static_cast<char>(b);
    }
    return out;
}

}  // namespace

namespace platform {

char16_t Cp1251ToUnicode(unsigned char ch) {
    if (ch < 0x80) return ch;
    if (ch >= 0xC0) return static_cast<char16_t>(0x0410 + (ch - 0xC0));
    return kHigh[ch - 0x80];
}

// Inverse of Cp1251ToUnicode: ASCII and the main Cyrillic block by arithmetic, the rest by a
// search of kHigh. The entries of kHigh have to stay distinct, or bytes would not survive a round
// trip.
int UnicodeToCp1251(char32_t ch) {
    if (ch < 0x80) return static_cast<int>(ch);
    if (ch >= 0x0410 && ch <= 0x044F) return static_cast<int>(0xC0 + (ch - 0x0410));
    for (int i = 0; i < 64; ++i)
        if (kHigh[i] == ch) return 0x80 + i;
    return -1;
}

std::u16string Cp1251ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out += Cp1251ToUnicode(static_cast<unsigned char>(c));
    return out;
}

std::string Utf16ToCp1251(std::u16string_view text, bool* lossy) { return EncodeCp1251(text, DecodeUtf16, '?', lossy); }

std::string Cp1251ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) AppendUtf8(out, Cp1251ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1251(std::string_view text, bool* lossy) { return EncodeCp1251(text, DecodeUtf8, '?', lossy); }

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) AppendUtf16(out, DecodeUtf8(text, i));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size();) AppendUtf8(out, DecodeUtf16(text, i));
    return out;
}

unsigned char Cp1251ToUpper(unsigned char ch) { return CaseTables().upper[ch]; }
unsigned char Cp1251ToLower(unsigned char ch) { return CaseTables().lower[ch]; }

std::string Cp1251Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(Cp1251ToLower(static_cast<unsigned char>(c)));
    return out;
}

// Works on single units and returns one unit; surrogates and characters outside the listed ranges
// come back unchanged.
char16_t WideToUpper(char16_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 32) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    if (c == 0xFF) return 0x0178;
    if (c >= 0x0100 && c <= 0x017F) {
        // Capitals are even and small letters odd here, as in 0x0100 and 0x0101; the next group
        // has it reversed, as in 0x0139 and 0x013A. Dotless i (0x0131) does not follow the pairing
        // and is left alone.
        if ((c <= 0x0137 && c != 0x0131) || (c >= 0x014A && c <= 0x0177))
            return (c & 1) ? static_cast<char16_t>(c - 1) : c;
        if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E))
            return (c & 1) ? c : static_cast<char16_t>(c - 1);
        return c;
    }
    // Both small sigmas share one capital, so 0x03C2 raised and lowered again comes back as
    // 0x03C3.
    if (c >= 0x03B1 && c <= 0x03C9) return c == 0x03C2 ? char16_t(0x03A3) : static_cast<char16_t>(c - 32);
    if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 32);
    // These capitals lie 80 lower, not 32: 0x0451 becomes 0x0401.
    if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 80);
    if ((c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF)) return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    return c;
}

char16_t WideToLower(char16_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    // Has to come before the block below, which covers 0x0178 and would return it unchanged.
    if (c == 0x0178) return 0xFF;
    if (c >= 0x0100 && c <= 0x017F) {
        if ((c <= 0x0137 && c != 0x0130) || (c >= 0x014A && c <= 0x0177))
            return (c & 1) ? c : static_cast<char16_t>(c + 1);
        if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E))
            return (c & 1) ? static_cast<char16_t>(c + 1) : c;
        return c;
    }
    if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return static_cast<char16_t>(c + 32);
    if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 32);
    if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 80);
    if ((c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF)) return (c & 1) ? c : static_cast<char16_t>(c + 1);
    return c;
}

}  // namespace platform

// flags has no effect: invalid input is replaced, not refused, whatever the caller asks.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, WCHAR* dst, int dstLen) {
    if (!src || srcLen < -1 || dstLen < 0) return 0;
    // With -1 the terminator counts: "abc" gives 4 characters, while a length of 3 gives 3 and no
    // zero at the end.
    size_t n = srcLen == -1 ? std::char_traits<char>::length(src) + 1 : static_cast<size_t>(srcLen);
    std::string_view text(src, n);
    std::u16string converted;
    if (IsAcp(codePage)) converted = platform::Cp1251ToUtf16(text);
    else if (codePage == CP_UTF8) converted = platform::Utf8ToUtf16(text);
    else return 0;
    return Deliver(converted, dst, dstLen);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefaultChar) {
    // Cleared before any check, so it is defined on the failure paths and for UTF-8, where it
    // stays FALSE.
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    if (!src || srcLen < -1 || dstLen < 0) return 0;
    size_t n = srcLen == -1 ? std::char_traits<char16_t>::length(src) + 1 : static_cast<size_t>(srcLen);
    std::u16string_view text(src, n);
    std::string converted;
    if (IsAcp(codePage)) {
        bool lossy = false;
        converted = EncodeCp1251(text, DecodeUtf16, defaultChar ? *defaultChar : '?', &lossy);
        if (usedDefaultChar) *usedDefaultChar = lossy ? TRUE : FALSE;
    } else if (codePage == CP_UTF8) {
        converted = platform::Utf16ToUtf8(text);
    } else {
        return 0;
    }
    return Deliver(converted, dst, dstLen);
}

DWORD CharUpperBuffA(char* text, DWORD n) {
    if (!text) return 0;
    // n alone sets the range: a zero byte does not end it, so the buffer must hold n characters.
    for (DWORD i = 0; i < n; ++i) text[i] = static_cast<char>(platform::Cp1251ToUpper(static_cast<unsigned char>(text[i])));
    return n;
}

DWORD CharLowerBuffA(char* text, DWORD n) {
    if (!text) return 0;
    for (DWORD i = 0; i < n; ++i) text[i] = static_cast<char>(platform::Cp1251ToLower(static_cast<unsigned char>(text[i])));
    return n;
}

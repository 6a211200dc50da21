/*
 * Turns raw bytes into text fit for one output line, and finds where a text can be cut to a byte
 * limit without leaving half a character. Both functions take null as empty text.
 */
#include "engine/OutputText.h"

#include <algorithm>
#include <cstdio>

std::string EscapeOutputText(const char* text, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; text && i < max && text[i]; ++i) {
        // As a signed char, a byte from 0x80 up would be negative and be taken for a control byte
        // below.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// The length of the UTF-8 sequence led by c (0: not a lead byte).
std::size_t SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    // C0, C1 and F5 to FF never start a valid UTF-8 sequence, so they count as no lead byte.
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::size_t CharacterCutLength(const char* text, std::size_t n, std::size_t max) {
    if (!text || n <= max) return text ? n : 0;
    std::size_t at = 0;
    while (at < n) {
        const std::size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
        if (length == 0) return max;
        // A sequence the text ends inside is judged by what there is of it.
        const std::size_t have = std::min(length, n - at);
        for (std::size_t k = 1; k < have; ++k)
            if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return max;
        // With "ab" followed by a two-byte character, n = 4 and max = 3, the sequence at 2 would
        // end at 4, so 2 is returned.
        if (at + length > max) return at;
        at += length;
    }
    return std::min(at, max);
}

#pragma once
// Text a peer or a file chose, made safe for output lines and logs, and names cut to a field.
#include <cstddef>
#include <string>

// Control bytes as \xNN, quotes and backslashes escaped, at most max bytes of text read: a
// peer's name can never start a line of its own or end the quotes around it.
std::string EscapeOutputText(const char* text, std::size_t max);

// How many of the first n bytes of text to keep within max bytes without splitting a UTF-8
// character: a text that is UTF-8 as far as it goes is cut before the character that would not
// fit whole; any other text (a code page's bytes) is cut at max.
std::size_t CharacterCutLength(const char* text, std::size_t n, std::size_t max);

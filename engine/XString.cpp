/*
 * Implements an owning narrow string and an owning UTF-16 string over zero-terminated malloc
 * buffers, plus a parser that packs a dotted version into 32 bits. Neither class stores a length:
 * it is measured again on demand, so a zero written inside the text shortens the string.
 * StringCopy and AppendText fill a new buffer before they free the old one, which lets their
 * source point into the string being changed. The empty states differ: the narrow string normally
 * drops to a null buffer, while the wide one keeps a buffer holding just the terminator and is
 * null only after a failed allocation. Wide formatting parses the format itself and hands single
 * numbers to snprintf.
 */
#include "engine/XString.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/Log.h"
#include "platform/CodePage1251.h"

namespace {

// strcmp and strncmp promise only the sign of their result, so Compare and Collate pass it through
// here to get exactly -1, 0 or 1.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Null counts as length 0. The null-buffer state rests on this: callers can measure first and skip
// the copy without a separate pointer test.
template <class Ch>
int TextLength(const Ch* p) {
    return p ? static_cast<int>(std::char_traits<Ch>::length(p)) : 0;
}

// Folds 'A' to 'Z' only ('A' is 65 and becomes 97). Bytes above 127 pass unchanged, so Cyrillic
// letters that differ in case stay different in CompareNoCase.
int LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// A fixed list rather than isspace, so the answer depends on no locale and a negative char value
// is never used as a table index.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A fresh runtime-heap copy of n characters with a terminator; null when n <= 0 or when
// the heap is out of memory.
char* NewText(const char* src, int n) {
    // This is where the narrow empty state comes from: a copy of zero characters is a null
    // pointer, not a one-byte buffer.
    if (n <= 0) return nullptr;
    char* p = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!p) return nullptr;
    std::memcpy(p, src, static_cast<size_t>(n));
    p[n] = 0;
    return p;
}

// Where an invalid index points when there is no buffer at all.
char g_chNoBuffer;
WCHAR g_wchNoBuffer;

// ---- Shared by the narrow and the wide string ----

// Appends text to a runtime-heap buffer (null counts as empty) through a new buffer, since
// text may point into the old one. Returns the characters appended (0 when out of memory).
template <class Ch>
int AppendText(Ch*& buffer, const Ch* text) {
    int n = TextLength(text);
    // Appending nothing leaves the buffer as it is, so a null buffer stays null.
    if (n == 0) return 0;
    int len = TextLength(buffer);
    auto* p = static_cast<Ch*>(std::malloc((static_cast<size_t>(len) + n + 1) * sizeof(Ch)));
    // On failure the old text is still intact and owned by the caller; the 0 returned looks the
    // same as appending an empty text.
    if (!p) return 0;
    if (len > 0) std::memcpy(p, buffer, static_cast<size_t>(len) * sizeof(Ch));
    std::memcpy(p + len, text, static_cast<size_t>(n) * sizeof(Ch));
    p[len + n] = 0;
    // Freed only after both copies are done. With s += s, text and buffer are the same block, and
    // an earlier free would leave the second copy reading released memory.
    std::free(buffer);
    buffer = p;
    return n;
}

// Puts into result the text with each occurrence of the pattern replaced, left to right
// without overlap; returns the number of occurrences (result is left alone when none).
template <class Ch>
int ReplaceAll(const Ch* text, const Ch* pattern, const Ch* replacement, std::basic_string<Ch>& result) {
    using View = std::basic_string_view<Ch>;
    View pat = pattern ? View(pattern) : View();
    View whole = text ? View(text) : View();
    View rep = replacement ? View(replacement) : View();
    // An empty pattern matches at every position without moving the search forward, so the loop
    // below would never end.
    if (pat.empty()) return 0;
    std::basic_string<Ch> out;
    int count = 0;
    size_t from = 0;
    // The search resumes behind the match in the source text, never in the output, so inserted
    // text is not searched again. With "aaaa", pattern "aa" and replacement "b", matches fall at 0
    // and 2, giving "bb" and a count of 2.
    for (size_t at; (at = whole.find(pat, from)) != View::npos; from = at + pat.size()) {
        out.append(whole.substr(from, at - from));
        out.append(rep);
        ++count;
    }
    if (count == 0) return 0;
    // The text behind the last match; substr accepts from equal to the size, so a match at the
    // very end adds an empty tail.
    out.append(whole.substr(from));
    result = std::move(out);
    return count;
}

// Shared body of the six operator+ overloads. The += overload of S is picked by each operand's
// type, so a null pointer operand adds nothing.
template <class S, class A, class B>
S Concatenate(const A& a, const B& b) {
    S out;
    out += a;
    out += b;
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CXAnsiString

CXAnsiString::CXAnsiString() : m_pBuffer(nullptr) {}

CXAnsiString::CXAnsiString(const char* text) : m_pBuffer(nullptr) {
    if (!text) return;
    // NewText is not used here because it would turn "" into null; this constructor keeps an
    // allocated one-byte buffer for "", which Compare and operator== can tell from null.
    int n = TextLength(text);
    m_pBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (m_pBuffer) std::memcpy(m_pBuffer, text, static_cast<size_t>(n) + 1);
}

// Goes through NewText, so copying a string built from "" gives a null buffer, and operator== then
// reports the copy as different from its source.
CXAnsiString::CXAnsiString(const CXAnsiString& other) : m_pBuffer(NewText(other.m_pBuffer, TextLength(other.m_pBuffer))) {}

// The source must let go of the pointer, or both destructors would free it. Null is a valid empty
// state, so the source stays usable.
CXAnsiString::CXAnsiString(CXAnsiString&& other) noexcept : m_pBuffer(other.m_pBuffer) { other.m_pBuffer = nullptr; }

CXAnsiString::CXAnsiString(char ch, int count) : m_pBuffer(nullptr) {
    if (count <= 0) return;
    m_pBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(count) + 1));
    if (!m_pBuffer) return;
    std::memset(m_pBuffer, ch, static_cast<size_t>(count));
    m_pBuffer[count] = 0;
}

CXAnsiString::~CXAnsiString() { std::free(m_pBuffer); }

// Assigning "" ends with a null buffer as well, since StringCopy of zero characters only frees;
// the constructor taking "" behaves differently.
CXAnsiString& CXAnsiString::operator=(const char* text) {
    if (!text) Empty();
    else StringCopy(TextLength(text), text);
    return *this;
}

CXAnsiString& CXAnsiString::operator=(const CXAnsiString& other) {
    // Equal pointers mean either self-assignment or two null buffers, because two strings never
    // share a buffer. Both cases need no work.
    if (m_pBuffer == other.m_pBuffer) return *this;
    if (other.IsEmpty()) Empty();
    else StringCopy(other.GetLength(), other.m_pBuffer);
    return *this;
}

CXAnsiString& CXAnsiString::operator=(CXAnsiString&& other) noexcept {
    // Without this test a self-move would free its own buffer and then set the pointer to null,
    // losing the text.
    if (this != &other) {
        std::free(m_pBuffer);
        m_pBuffer = other.m_pBuffer;
        other.m_pBuffer = nullptr;
    }
    return *this;
}

void CXAnsiString::StringCopy(int n, const char* src) {
    // A new buffer first: src may point into the old one.
    char* p = src ? NewText(src, n) : nullptr;
    std::free(m_pBuffer);
    m_pBuffer = p;
}

void CXAnsiString::Empty() {
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
}

void CXAnsiString::ReAllocString(int n) {
    if (n < 0) n = 0;
    // Measured before realloc, because a shrunken block may no longer hold the old terminator.
    int old = TextLength(m_pBuffer);
    // A null buffer makes realloc act as malloc, so ReAllocString(0) on a null string leaves an
    // allocated empty buffer, not null.
    char* p = static_cast<char*>(std::realloc(m_pBuffer, static_cast<size_t>(n) + 1));
    // A failed realloc keeps the old block alive. It is released here and the string becomes
    // empty, so callers lose the text instead of keeping one of the wrong size.
    if (!p) {
        std::free(m_pBuffer);
        m_pBuffer = nullptr;
        return;
    }
    // The added room is zeroed, so GetLength still reports the old length until someone writes
    // there. Growing "ab" to n = 5 clears bytes 2 to 4, and the next line sets byte 5.
    if (n > old) std::memset(p + old, 0, static_cast<size_t>(n - old));
    p[n] = 0;
    m_pBuffer = p;
}

int CXAnsiString::GetLength() const { return TextLength(m_pBuffer); }

bool CXAnsiString::IsEmpty() const { return !m_pBuffer || m_pBuffer[0] == 0; }

// The destination needs room for GetLength() + 1 bytes. A null buffer writes just the terminator
// and returns 0.
int CXAnsiString::CopyTo(char* dest) const {
    int n = GetLength();
    if (n > 0) std::memcpy(dest, m_pBuffer, static_cast<size_t>(n));
    dest[n] = 0;
    return n;
}

char& CXAnsiString::operator[](int index) {
    if (index >= 0 && index < GetLength()) return m_pBuffer[index];
    g_Log.Error("CXAnsiString::[] invalid index");
    // The shared fallback character is set to 0 on each use, since an earlier caller may have
    // written through the reference it got.
    return m_pBuffer ? m_pBuffer[0] : (g_chNoBuffer = 0);
}

// Unlike operator[], this can return null: with no buffer there is nothing to point at, so the
// caller has to test the result.
char* CXAnsiString::GetAt(int index) {
    if (index >= 0 && index < GetLength()) return m_pBuffer + index;
    g_Log.Error("CXAnsiString::GetAt invalid index");
    return m_pBuffer;
}

// An index outside the text is ignored without a log entry. The terminator's own position counts
// as outside, so the text cannot be made longer this way.
void CXAnsiString::SetAt(int index, char ch) {
    if (index >= 0 && index < GetLength()) m_pBuffer[index] = ch;
}

int CXAnsiString::Compare(const char* text, int n) const {
    if (!m_pBuffer && !text) return 0;
    if (!m_pBuffer || !text) return 1;
    // With n of 0 or less the whole texts are compared; otherwise strncmp stops after n characters
    // or at the first terminator.
    return Sign(n > 0 ? std::strncmp(m_pBuffer, text, static_cast<size_t>(n)) : std::strcmp(m_pBuffer, text));
}

int CXAnsiString::CompareNoCase(const char* text, int n) const {
    if (!m_pBuffer && !text) return 0;
    if (!m_pBuffer || !text) return 1;
    // For n <= 0 the loop has no limit of its own and ends at a difference or at the shared
    // terminator. If one text is a prefix of the other, its 0 meets a larger byte and the shorter
    // text sorts first.
    for (int i = 0; n <= 0 || i < n; ++i) {
        int a = LowerAscii(static_cast<unsigned char>(m_pBuffer[i]));
        int b = LowerAscii(static_cast<unsigned char>(text[i]));
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) break;
    }
    return 0;
}

int CXAnsiString::Collate(const char* text) const {
    if (!m_pBuffer || !text) return 0;
    return Sign(std::strcmp(m_pBuffer, text));
}

bool CXAnsiString::operator==(const CXAnsiString& other) const {
    if (!m_pBuffer || !other.m_pBuffer) return !m_pBuffer && !other.m_pBuffer;
    return std::strcmp(m_pBuffer, other.m_pBuffer) == 0;
}

int CXAnsiString::Find(const char* text) const {
    // An empty string contains nothing, not even "": the result is -1. In a text with characters,
    // strstr finds an empty pattern at 0.
    if (IsEmpty() || !text) return -1;
    const char* p = std::strstr(m_pBuffer, text);
    return p ? static_cast<int>(p - m_pBuffer) : -1;
}

int CXAnsiString::Find(const char* text, int start) const {
    if (start < 0) start = 0;
    // A null buffer has length 0, so this check also keeps the pointer arithmetic below away from
    // null.
    if (start >= GetLength() || !text) return -1;
    const char* p = std::strstr(m_pBuffer + start, text);
    // The index counts from the beginning of the text, not from start: searching "abcabc" for "b"
    // from 2 gives 4.
    return p ? static_cast<int>(p - m_pBuffer) : -1;
}

int CXAnsiString::Find(const CXAnsiString& other) const { return Find(other.c_str()); }

int CXAnsiString::FindChar(char ch, int start) const {
    int len = GetLength();
    if (start < 0) start = 0;
    // Searching for 0 is refused, so the terminator is never reported as a match.
    if (len == 0 || start >= len || ch == 0) return -1;
    const void* p = std::memchr(m_pBuffer + start, ch, static_cast<size_t>(len - start));
    return p ? static_cast<int>(static_cast<const char*>(p) - m_pBuffer) : -1;
}

int CXAnsiString::FindOneOf(const char* set) const {
    if (IsEmpty() || !set) return -1;
    size_t i = std::strcspn(m_pBuffer, set);
    // strcspn returns the full length when no character of the set occurs, so landing on the
    // terminator means nothing was found.
    return m_pBuffer[i] ? static_cast<int>(i) : -1;
}

int CXAnsiString::Count(char ch) const {
    int len = GetLength();
    // With a null buffer both ends of the range are null, and the count over that empty range is
    // 0.
    return static_cast<int>(std::count(m_pBuffer, m_pBuffer + len, ch));
}

int CXAnsiString::Append(const char* text) { return AppendText(m_pBuffer, text); }

// A ch of 0 makes an empty text, so nothing is appended.
void CXAnsiString::AppendChar(char ch) {
    char text[2] = {ch, 0};
    Append(text);
}

CXAnsiString& CXAnsiString::operator+=(char ch) {
    AppendChar(ch);
    return *this;
}

CXAnsiString& CXAnsiString::operator+=(const char* text) {
    Append(text);
    return *this;
}

CXAnsiString& CXAnsiString::operator+=(const CXAnsiString& other) {
    Append(other.m_pBuffer);
    return *this;
}

int CXAnsiString::Replace(const char* pattern, const char* replacement) {
    std::string result;
    int count = ReplaceAll(m_pBuffer, pattern, replacement, result);
    // The result was built in a separate std::string, so pattern and replacement may point into
    // this string. Replacing everything with nothing leaves a null buffer.
    if (count > 0) StringCopy(static_cast<int>(result.size()), result.c_str());
    return count;
}

void CXAnsiString::MakeUpper() { CharUpperBuffA(m_pBuffer, static_cast<DWORD>(GetLength())); }

void CXAnsiString::MakeLower() { CharLowerBuffA(m_pBuffer, static_cast<DWORD>(GetLength())); }

CXAnsiString CXAnsiString::GetUpper() const {
    CXAnsiString copy(*this);
    copy.MakeUpper();
    return copy;
}

CXAnsiString CXAnsiString::GetLower() const {
    CXAnsiString copy(*this);
    copy.MakeLower();
    return copy;
}

void CXAnsiString::MakeReverse() { std::reverse(m_pBuffer, m_pBuffer + GetLength()); }

void CXAnsiString::TrimLeft(char ch) {
    XTRY
        if (!m_pBuffer) return;
        int len = GetLength();
        int skip = 0;
        while (skip < len && (ch ? m_pBuffer[skip] == ch : IsWhite(m_pBuffer[skip]))) ++skip;
        if (skip == 0) return;
        // The move has to come before the resize, which would otherwise cut off the tail still
        // waiting to be moved. For "  ab", skip is 2: three bytes (the two letters and the
        // terminator) move to the front, then the buffer shrinks to three bytes. The regions
        // overlap, hence memmove.
        std::memmove(m_pBuffer, m_pBuffer + skip, static_cast<size_t>(len - skip) + 1);
        ReAllocString(len - skip);
    XCATCH("CXAnsiString::TrimLeft")
}

void CXAnsiString::TrimRight(char ch) {
    XTRY
        if (!m_pBuffer) return;
        int len = GetLength();
        int keep = len;
        while (keep > 0 && (ch ? m_pBuffer[keep - 1] == ch : IsWhite(m_pBuffer[keep - 1]))) --keep;
        if (keep == len) return;
        m_pBuffer[keep] = 0;
        // A text made up wholly of trimmed characters ends as an allocated "" here, not as a null
        // buffer.
        ReAllocString(keep);
    XCATCH("CXAnsiString::TrimRight")
}

void CXAnsiString::Trim() {
    TrimLeft(0);
    TrimRight(0);
}

// Formatting goes to a local array first, so arguments may point into this string; its buffer is
// freed only inside StringCopy. A null format or a formatting error gives an empty text with a
// null buffer.
void CXAnsiString::FormatV(const char* format, va_list args) {
    char buffer[2048];
    if (!format || std::vsnprintf(buffer, sizeof(buffer), format, args) < 0) buffer[0] = 0;
    // The length is measured again because vsnprintf returns the length the full text would have
    // had, which is larger than the array when the text was cut.
    StringCopy(TextLength(buffer), buffer);
}

void CXAnsiString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

CXAnsiString CXAnsiString::Left(int n) const {
    int len = GetLength();
    if (n < 0) n = 0;
    // Asking for the whole text or more gives a plain copy; below this line n is less than len, so
    // the buffer is not null.
    if (n >= len) return *this;
    CXAnsiString out;
    out.StringCopy(n, m_pBuffer);
    return out;
}

CXAnsiString CXAnsiString::Right(int n) const {
    int len = GetLength();
    if (n < 0) n = 0;
    if (n >= len) return *this;
    CXAnsiString out;
    // Starts n characters before the end: Right(2) of "abcdef" copies from offset 4 and gives
    // "ef".
    out.StringCopy(n, m_pBuffer + len - n);
    return out;
}

CXAnsiString CXAnsiString::Mid(int first, int count) const {
    int len = GetLength();
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    if (first > len) count = 0;
    else if (static_cast<long long>(first) + count > len) count = len - first;
    if (first == 0 && count == len) return *this;
    CXAnsiString out;
    if (count > 0) out.StringCopy(count, m_pBuffer + first);
    return out;
}

// An out-of-range first is settled by the clamps in the two-argument Mid. For a text of 5, first =
// -2 asks for 7 characters from 0 and gets all 5; first = 8 gives a count of -3, which becomes 0.
CXAnsiString CXAnsiString::Mid(int first) const { return Mid(first, GetLength() - first); }

CXAnsiString CXAnsiString::SpanIncluding(const char* set) const {
    if (IsEmpty() || !set) return CXAnsiString();
    return Left(static_cast<int>(std::strspn(m_pBuffer, set)));
}

CXAnsiString CXAnsiString::SpanExcluding(const char* set) const {
    if (IsEmpty()) return CXAnsiString();
    // A null set excludes nothing, so the whole text comes back, whereas SpanIncluding returns an
    // empty string for a null set.
    return Left(static_cast<int>(std::strcspn(m_pBuffer, set ? set : "")));
}

CXAnsiString CXAnsiString::GetToken(const char* delimiters) {
    int len = GetLength();
    // A text of zero or one character gives an empty token and leaves the string empty, so a lone
    // delimiter left by an earlier call is dropped here.
    if (len <= 1) {
        Empty();
        return CXAnsiString();
    }
    const char* delims = delimiters ? delimiters : "";
    CXAnsiString copy(*this);
    // Leading delimiters are skipped, which is why the rest may start with the one that ended the
    // last token. "ab,cd" with "," gives "ab" and leaves ",cd"; the next call has lead 1, gives
    // "cd" and empties the string.
    int lead = static_cast<int>(std::strspn(copy.m_pBuffer, delims));
    int tokenLen = static_cast<int>(std::strcspn(copy.m_pBuffer + lead, delims));
    CXAnsiString token;
    token.StringCopy(tokenLen, copy.m_pBuffer + lead);
    int rest = len - (lead + tokenLen);
    // The rest is taken from the end of the copy, so replacing this string's buffer does not
    // disturb the source.
    if (rest > 0) StringCopy(rest, copy.m_pBuffer + len - rest);
    else Empty();
    return token;
}

CXAnsiString operator+(const char* text, const CXAnsiString& str) { return Concatenate<CXAnsiString>(text, str); }
CXAnsiString operator+(const CXAnsiString& str, const char* text) { return Concatenate<CXAnsiString>(str, text); }
CXAnsiString operator+(const CXAnsiString& a, const CXAnsiString& b) { return Concatenate<CXAnsiString>(a, b); }

std::int32_t ParseVersionString(const CXAnsiString& text) {
    std::string rest(text.c_str());
    std::uint32_t value = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        size_t dot = rest.rfind('.');
        if (dot == std::string::npos) {
            value |= static_cast<std::uint32_t>(std::atoi(rest.c_str())) << shift;
            return static_cast<std::int32_t>(value);
        }
        value |= static_cast<std::uint32_t>(std::atoi(rest.c_str() + dot + 1)) << shift;
        rest.resize(dot);
    }
    // Reached after three dots have been used up. If more dots remain, atoi stops at the first
    // one, so the top byte comes from the leading number: "1.2.3.4.5" yields 1, 3, 4 and 5.
    value |= static_cast<std::uint32_t>(std::atoi(rest.c_str())) << 24;
    return static_cast<std::int32_t>(value);
}

// ---------------------------------------------------------------------------------------
// CXUniString

namespace {

// Unlike NewText, a length of 0 still allocates a terminator, so a null result means out of
// memory. The source is not read for n <= 0 and may then be null.
WCHAR* NewWide(const WCHAR* src, int n) {
    if (n < 0) n = 0;
    auto* p = static_cast<WCHAR*>(std::malloc((static_cast<size_t>(n) + 1) * sizeof(WCHAR)));
    if (!p) return nullptr;
    if (n > 0) std::memcpy(p, src, static_cast<size_t>(n) * sizeof(WCHAR));
    p[n] = 0;
    return p;
}

// A view must not be built from a null pointer, so null becomes an empty view. The wide
// comparisons and searches therefore treat a null buffer as "".
std::u16string_view View(const WCHAR* p) { return p ? std::u16string_view(p) : std::u16string_view(); }

// Covers tab through carriage return and the space, plus the no-break space (0xA0) and the
// ideographic space (0x3000), which the narrow IsWhite does not know.
bool IsWideWhite(WCHAR c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x3000; }

// Compares code unit by code unit, folding both sides to lower case on request. When the common
// part is equal, the shorter text is the lesser: "ab" against "abc" gives -1.
int CompareUnits(std::u16string_view a, std::u16string_view b, bool noCase) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        WCHAR x = noCase ? platform::WideToLower(a[i]) : a[i];
        WCHAR y = noCase ? platform::WideToLower(b[i]) : b[i];
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Appends a converted narrow (1251) text.
void AppendNarrow(std::u16string& out, const char* text, int maxUnits) {
    if (!text) text = "(null)";
    for (int i = 0; text[i] && (maxUnits < 0 || i < maxUnits); ++i)
        out += platform::Cp1251ToUnicode(static_cast<unsigned char>(text[i]));
}

void AppendWide(std::u16string& out, const WCHAR* text, int maxUnits) {
    if (!text) {
        AppendNarrow(out, "(null)", maxUnits);
        return;
    }
    for (int i = 0; text[i] && (maxUnits < 0 || i < maxUnits); ++i) out += text[i];
}

// Wide printf with the wide-format meanings of %s, %S, %c and %C; the numbers go through
// the narrow printf.
constexpr int kMaxField = 4096;  // widths and precisions beyond are cut

// Each conversion is parsed into flags, width, precision and length. Text and characters are
// converted and padded here; a number's specification is rebuilt in narrow characters and given to
// snprintf. Arguments are taken from the list in format order, with a '*' width or precision
// before its value.
std::u16string FormatWide(const WCHAR* format, va_list args) {
    std::u16string out;
    if (!format) return out;
    for (size_t i = 0; format[i];) {
        WCHAR c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (format[i] == '%') {
            out += u'%';
            ++i;
            continue;
        }
        std::string flags;
        while (format[i] == '-' || format[i] == '+' || format[i] == ' ' || format[i] == '#' || format[i] == '0')
            flags += static_cast<char>(format[i++]);
        // -1 stands for "not given", which differs from an explicit 0; the later tests for >= 0
        // rely on it.
        int width = -1;
        if (format[i] == '*') {
            width = va_arg(args, int);
            // As in C, a negative '*' width means left alignment with the absolute value: "%*d"
            // with -6 is rebuilt as "%-6d".
            if (width < 0) {
                flags += '-';
                width = -width;
            }
            ++i;
        } else if (format[i] >= '0' && format[i] <= '9') {
            width = 0;
            while (format[i] >= '0' && format[i] <= '9') width = std::min(width * 10 + (format[i++] - '0'), kMaxField);
        }
        int precision = -1;
        if (format[i] == '.') {
            ++i;
            // A dot with no digits means precision 0, as in C. A negative '*' precision stays
            // negative and so counts as not given.
            precision = 0;
            if (format[i] == '*') {
                precision = va_arg(args, int);
                ++i;
            } else {
                while (format[i] >= '0' && format[i] <= '9')
                    precision = std::min(precision * 10 + (format[i++] - '0'), kMaxField);
            }
        }
        // Digits in the format were capped while being read, but values from '*' arrive here
        // uncapped.
        width = std::min(width, kMaxField);
        precision = std::min(precision, kMaxField);
        // Length: 0 none, 'h' short/narrow, 'H' char, 'l' long/wide, 'L' long long, 'D' long double,
        // 'z', 'j', 't' the size types.
        char length = 0;
        std::u16string_view rest(format + i);
        const WCHAR next = format[i];  // may be the terminator, where rest is empty
        // Longer prefixes come first, since 'h' would also match "hh", 'l' "ll", and 'I' both
        // "I64" and "I32". starts_with is false on a rest that is too short, so nothing is read
        // behind the terminator.
        if (rest.starts_with(u"hh")) length = 'H', i += 2;
        else if (rest.starts_with(u"ll") || rest.starts_with(u"I64")) length = 'L', i += next == 'I' ? 3 : 2;
        else if (rest.starts_with(u"I32")) length = 0, i += 3;
        else if (next == 'h') length = 'h', ++i;
        else if (next == 'l' || next == 'w') length = 'l', ++i;
        else if (next == 'L') length = 'D', ++i;
        else if (next == 'q') length = 'L', ++i;
        else if (next == 'z' || next == 'I') length = 'z', ++i;
        else if (next == 'j') length = 'j', ++i;
        else if (next == 't') length = 't', ++i;
        WCHAR conv = format[i];
        // A format that ends inside a conversion drops the unfinished part: "50%" prints "50".
        if (!conv) break;
        ++i;

        // The common front part of the narrow specification; emitNumber adds length and letter. A
        // wide "%-8I64d" gives "%-8" here and becomes "%-8lld".
        std::string conversion = "%" + flags;
        if (width >= 0) conversion += std::to_string(width);
        if (precision >= 0) {
            conversion += '.';
            conversion += std::to_string(precision);
        }
        auto emitNumber = [&](const char* lengthText, char convChar, auto value) {
            std::string s = conversion + lengthText + convChar;
            char buffer[kMaxField + 64];
            // Both caps still allow a longer result: a %f of 1e308 has 309 digits before the
            // point, and a precision of 4096 goes on top. snprintf then cuts the text to the array
            // and returns the uncut length, so the count is limited as well.
            int n = std::snprintf(buffer, sizeof(buffer), s.c_str(), value);
            if (n > 0) AppendNarrow(out, buffer, std::min<int>(n, sizeof(buffer) - 1));
        };
        // Padding for text and characters, counted in UTF-16 units and always with spaces; '-' is
        // the one flag that matters here.
        auto pad = [&](std::u16string text) {
            if (width > static_cast<int>(text.size())) {
                std::u16string fill(static_cast<size_t>(width) - text.size(), u' ');
                text = flags.find('-') != std::string::npos ? text + fill : fill + text;
            }
            out += text;
        };
        switch (conv) {
        case 'd':
        case 'i': {
            char cc = static_cast<char>(conv);
            // The type read has to match what the caller passed, or the later arguments go out of
            // step. short and char arrive promoted to int, so they are read as int and snprintf
            // narrows them by "h" or "hh".
            if (length == 'L') emitNumber("ll", cc, va_arg(args, long long));
            else if (length == 'l') emitNumber("l", cc, va_arg(args, long));
            else if (length == 'z' || length == 't') emitNumber("t", cc, va_arg(args, std::ptrdiff_t));
            else if (length == 'j') emitNumber("j", cc, va_arg(args, std::intmax_t));
            else if (length == 'h') emitNumber("h", cc, va_arg(args, int));
            else if (length == 'H') emitNumber("hh", cc, va_arg(args, int));
            else emitNumber("", cc, va_arg(args, int));
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            char cc = static_cast<char>(conv);
            if (length == 'L') emitNumber("ll", cc, va_arg(args, unsigned long long));
            else if (length == 'l') emitNumber("l", cc, va_arg(args, unsigned long));
            else if (length == 'z' || length == 't') emitNumber("z", cc, va_arg(args, std::size_t));
            else if (length == 'j') emitNumber("j", cc, va_arg(args, std::uintmax_t));
            else if (length == 'h') emitNumber("h", cc, va_arg(args, unsigned));
            else if (length == 'H') emitNumber("hh", cc, va_arg(args, unsigned));
            else emitNumber("", cc, va_arg(args, unsigned));
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // A float argument arrives promoted to double, so only the 'L' length needs a
            // different type.
            if (length == 'D') emitNumber("L", static_cast<char>(conv), va_arg(args, long double));
            else emitNumber("", static_cast<char>(conv), va_arg(args, double));
            break;
        case 'p':
            emitNumber("", 'p', va_arg(args, void*));
            break;
        case 'c':
        case 'C': {
            int v = va_arg(args, int);
            // %c is wide unless marked 'h', and %C is narrow unless marked 'l'. A narrow value
            // goes through the code page table, a wide one is taken as a code unit.
            bool narrow = conv == 'c' ? length == 'h' || length == 'H' : length != 'l';
            std::u16string text(1, narrow ? platform::Cp1251ToUnicode(static_cast<unsigned char>(v)) : static_cast<WCHAR>(v));
            pad(text);
            break;
        }
        case 's':
        case 'S': {
            // The argument's pointer type depends on this choice: %s and %lS read wide text, %S
            // and %hs narrow text.
            bool narrow = conv == 's' ? length == 'h' : length != 'l';
            std::u16string text;
            // Precision cuts the text before the width pads it: "%6.3s" with "abcdef" gives three
            // spaces and "abc".
            if (narrow) AppendNarrow(text, va_arg(args, const char*), precision);
            else AppendWide(text, va_arg(args, const WCHAR*), precision);
            pad(text);
            break;
        }
        // The pointer is still taken from the list, so the conversions after it read their own
        // arguments.
        case 'n':
            // Writing through an argument is never wanted from a format.
            (void)va_arg(args, void*);
            break;
        // An unknown letter is printed behind a '%' without its flags and width, and takes no
        // argument for a value.
        default:
            out += u'%';
            out += conv;
            break;
        }
    }
    return out;
}

}  // namespace

CXUniString::CXUniString() : m_pBuffer(NewWide(nullptr, 0)) {}

CXUniString::CXUniString(const char* text) : m_pBuffer(nullptr) {
    std::u16string wide = platform::Cp1251ToUtf16(text ? text : "");
    m_pBuffer = NewWide(wide.data(), static_cast<int>(wide.size()));
}

CXUniString::CXUniString(const WCHAR* text) : m_pBuffer(NewWide(text, TextLength(text))) {}

CXUniString::CXUniString(const CXUniString& other) : m_pBuffer(NewWide(other.m_pBuffer, other.GetLength())) {}

// The source gets a fresh empty buffer rather than null, keeping the wide rule that a string owns
// at least a terminator. If that allocation fails, the source is left null, which the other
// methods accept.
CXUniString::CXUniString(CXUniString&& other) noexcept : m_pBuffer(other.m_pBuffer) { other.m_pBuffer = NewWide(nullptr, 0); }

CXUniString::~CXUniString() { std::free(m_pBuffer); }

CXUniString& CXUniString::operator=(const WCHAR* text) {
    StringCopy(TextLength(text), text);
    return *this;
}

CXUniString& CXUniString::operator=(const CXUniString& other) {
    XTRY
        if (m_pBuffer == other.m_pBuffer) return *this;
        StringCopy(other.GetLength(), other.m_pBuffer);
        return *this;
    XCATCH("CXUniString::operator=(CXUniString& strSrc)")
}

CXUniString& CXUniString::operator=(CXUniString&& other) noexcept {
    // Swapping needs no allocation. The source is not emptied: it holds this string's former text
    // until it is changed or destroyed.
    if (this != &other) std::swap(m_pBuffer, other.m_pBuffer);
    return *this;
}

void CXUniString::ReAllocString(int n) {
    XTRY
        if (n < 0) n = 0;
        int old = GetLength();
        auto* p = static_cast<WCHAR*>(std::realloc(m_pBuffer, (static_cast<size_t>(n) + 1) * sizeof(WCHAR)));
        // As in the narrow class, failure releases the old block and leaves the string null, so
        // FormatV tests the pointer before it copies.
        if (!p) {
            std::free(m_pBuffer);
            m_pBuffer = nullptr;
            return;
        }
        // old was measured before the resize; units from there to n are cleared, so growing alone
        // does not change the reported length.
        for (int i = old; i < n; ++i) p[i] = 0;
        p[n] = 0;
        m_pBuffer = p;
    XCATCH("CXUniString::ReAllocString")
}

void CXUniString::StringCopy(int n, const WCHAR* src) {
    XTRY
        WCHAR* p = NewWide(src, src ? n : 0);
        std::free(m_pBuffer);
        m_pBuffer = p;
    XCATCH("CXUniString::StringCopy(int nSrcLen, wchar_t* wsSrcData)")
}

int CXUniString::GetLength() const { return TextLength(m_pBuffer); }

// The buffer keeps its address, so a pointer from GetBuffer stays valid, unlike after the narrow
// Empty, which frees it.
void CXUniString::Empty() {
    if (m_pBuffer) m_pBuffer[0] = 0;
}

// Null and "" are equal here on either side, whereas the narrow Compare returns 1 when exactly one
// side is null.
int CXUniString::Compare(const WCHAR* text) const { return CompareUnits(View(m_pBuffer), View(text), false); }

int CXUniString::CompareNoCase(const WCHAR* text) const { return CompareUnits(View(m_pBuffer), View(text), true); }

int CXUniString::Collate(const WCHAR* text) const { return Compare(text); }

int CXUniString::Find(const WCHAR* text) const { return Find(text, 0); }

int CXUniString::Find(const WCHAR* text, int start) const {
    std::u16string_view s = View(m_pBuffer);
    // start may equal the length, where an empty pattern is still found. An empty wide string
    // therefore finds "" at 0, while the narrow Find returns -1.
    if (!text || start > static_cast<int>(s.size())) return -1;
    size_t at = s.find(text, static_cast<size_t>(std::max(start, 0)));
    return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

int CXUniString::FindChar(WCHAR ch, int start) const {
    std::u16string_view s = View(m_pBuffer);
    if (start < 0) start = 0;
    if (s.empty() || start >= static_cast<int>(s.size())) return -1;
    size_t at = s.find(ch, static_cast<size_t>(start));
    return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

int CXUniString::FindOneOf(const WCHAR* set) const {
    if (!set) return -1;
    size_t at = View(m_pBuffer).find_first_of(set);
    return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

int CXUniString::Count(WCHAR ch) const {
    std::u16string_view s = View(m_pBuffer);
    return static_cast<int>(std::count(s.begin(), s.end(), ch));
}

int CXUniString::Replace(const WCHAR* pattern, const WCHAR* replacement) {
    std::u16string result;
    int count = ReplaceAll(m_pBuffer, pattern, replacement, result);
    if (count > 0) StringCopy(static_cast<int>(result.size()), result.c_str());
    return count;
}

// One unit replaces another, so the change is made in place without allocation. Equal characters
// return 0 even when the text contains them. An oldChar of 0 matches nothing, as the loop stops at
// the terminator.
int CXUniString::Replace(WCHAR oldChar, WCHAR newChar) {
    if (oldChar == newChar || !m_pBuffer) return 0;
    int count = 0;
    for (WCHAR* p = m_pBuffer; *p; ++p)
        if (*p == oldChar) {
            *p = newChar;
            ++count;
        }
    return count;
}

int CXUniString::Append(const WCHAR* text) { return AppendText(m_pBuffer, text); }

CXUniString& CXUniString::operator+=(WCHAR ch) {
    WCHAR text[2] = {ch, 0};
    Append(text);
    return *this;
}

CXUniString& CXUniString::operator+=(const WCHAR* text) {
    Append(text);
    return *this;
}

CXUniString& CXUniString::operator+=(const CXUniString& other) {
    Append(other.m_pBuffer);
    return *this;
}

void CXUniString::TrimLeft() {
    int len = GetLength();
    int skip = 0;
    while (skip < len && IsWideWhite(m_pBuffer[skip])) ++skip;
    // The move includes the terminator. The buffer is not shrunk, so it may stay larger than the
    // text, unlike in the narrow TrimLeft.
    if (skip > 0) std::memmove(m_pBuffer, m_pBuffer + skip, (static_cast<size_t>(len - skip) + 1) * sizeof(WCHAR));
}

void CXUniString::TrimRight() {
    // Each trimmed unit is overwritten with 0 from the end, so the text is terminated after every
    // step and no resize is needed.
    int len = GetLength();
    while (len > 0 && IsWideWhite(m_pBuffer[len - 1])) m_pBuffer[--len] = 0;
}

void CXUniString::Trim() {
    TrimLeft();
    TrimRight();
}

// Mapped here directly rather than through a narrow 1251 copy, which would turn every
// character 1251 lacks into '?'; the letters 1251 has change case the same way.
void CXUniString::MakeUpper() {
    for (int i = 0, n = GetLength(); i < n; ++i) m_pBuffer[i] = platform::WideToUpper(m_pBuffer[i]);
}

void CXUniString::MakeLower() {
    for (int i = 0, n = GetLength(); i < n; ++i) m_pBuffer[i] = platform::WideToLower(m_pBuffer[i]);
}

void CXUniString::MakeReverse() { std::reverse(m_pBuffer, m_pBuffer + GetLength()); }

// Falls back as the narrow operator[] does, to the first unit or a shared zeroed one, but writes
// nothing to the log.
WCHAR& CXUniString::operator[](int index) {
    if (index >= 0 && index < GetLength()) return m_pBuffer[index];
    return m_pBuffer ? m_pBuffer[0] : (g_wchNoBuffer = 0);
}

WCHAR* CXUniString::GetAt(int index) {
    if (index >= 0 && index < GetLength()) return m_pBuffer + index;
    return m_pBuffer;
}

void CXUniString::SetAt(int index, WCHAR ch) {
    if (index >= 0 && index < GetLength()) m_pBuffer[index] = ch;
}

// An empty text still yields an allocated one-byte buffer; null means out of memory.
char* CXUniString::ToAnsi() const {
    std::string narrow = platform::Utf16ToCp1251(View(m_pBuffer));
    char* p = static_cast<char*>(std::malloc(narrow.size() + 1));
    if (p) std::memcpy(p, narrow.c_str(), narrow.size() + 1);
    return p;
}

void CXUniString::FormatV(const WCHAR* format, va_list args) {
    // The whole text is built before the buffer is resized, so format and arguments may point into
    // this string.
    std::u16string text = FormatWide(format, args);
    ReAllocString(static_cast<int>(text.size()));
    // The copy includes the terminator from c_str. The test covers a failed resize, which leaves
    // no buffer to write to.
    if (m_pBuffer) std::memcpy(m_pBuffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
}

void CXUniString::Format(const WCHAR* format, ...) {
    CXUniString fmt(format);
    va_list args;
    va_start(args, format);
    FormatV(fmt.m_pBuffer, args);
    va_end(args);
}

CXUniString operator+(const WCHAR* text, const CXUniString& str) { return Concatenate<CXUniString>(text, str); }
CXUniString operator+(const CXUniString& str, const WCHAR* text) { return Concatenate<CXUniString>(str, text); }
CXUniString operator+(const CXUniString& a, const CXUniString& b) { return Concatenate<CXUniString>(a, b); }

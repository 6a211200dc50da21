#pragma once
// CXAnsiString (narrow text: code page 1251 for players, ASCII for keys, names, messages) and
// CXUniString (UTF-16 code units, for the interfaces that take wide text).
//
// A narrow string's buffer may be null: that is its normal empty state, and every operation
// treats it as "" (Compare and operator== tell the two apart, see there). Test emptiness
// with IsEmpty or GetLength, never by the pointer. Buffers come from the runtime heap and
// are exactly length + 1 characters after every change of the text.
#include <cstdarg>
#include <cstdint>

#include "platform/WinTypes.h"

class CXAnsiString {
public:
    CXAnsiString();
    CXAnsiString(const char* text);  // null gives a null buffer, "" an allocated empty one
    CXAnsiString(const CXAnsiString& other);  // an empty source gives a null buffer
    CXAnsiString(CXAnsiString&& other) noexcept;
    CXAnsiString(char ch, int count);  // count <= 0 gives a null buffer
    virtual ~CXAnsiString();

    CXAnsiString& operator=(const char* text);
    CXAnsiString& operator=(const CXAnsiString& other);
    CXAnsiString& operator=(CXAnsiString&& other) noexcept;

    // n == 0 frees the buffer; otherwise n + 1 bytes holding the first n source bytes.
    void StringCopy(int n, const char* src);
    void Empty();
    // Resizes to n + 1 bytes keeping the start, terminator at n.
    void ReAllocString(int n);

    int GetLength() const;
    bool IsEmpty() const;
    // Copies the text with its terminator; returns the length.
    int CopyTo(char* dest) const;

    // The buffer itself (null when empty) and a text that is never null.
    const char* GetBuffer() const { return m_pBuffer; }
    char* GetBuffer() { return m_pBuffer; }
    const char* c_str() const { return m_pBuffer ? m_pBuffer : ""; }

    // An index outside the text logs "CXAnsiString::[] invalid index" (or
    // "CXAnsiString::GetAt invalid index") and yields the start of the buffer.
    char& operator[](int index);
    char* GetAt(int index);
    void SetAt(int index, char ch);

    // -1, 0 or 1 by unsigned bytes; n > 0 compares the first n characters only. When exactly
    // one side is null (this buffer, or the text pointer) the result is 1; both null give 0.
    int Compare(const char* text, int n = 0) const;
    int CompareNoCase(const char* text, int n = 0) const;  // ASCII letters only
    int Compare(const CXAnsiString& other, int n = 0) const { return Compare(other.m_pBuffer, n); }
    int CompareNoCase(const CXAnsiString& other, int n = 0) const { return CompareNoCase(other.m_pBuffer, n); }
    // Collation order; 0 when either side is null. The program runs in the "C" collation,
    // which orders by byte values.
    int Collate(const char* text) const;
    int Collate(const CXAnsiString& other) const { return Collate(other.m_pBuffer); }
    // Both null: equal; exactly one null: different; else the texts byte for byte.
    bool operator==(const CXAnsiString& other) const;
    bool operator!=(const CXAnsiString& other) const { return !(*this == other); }

    int Find(const char* text) const;
    int Find(const char* text, int start) const;
    int Find(const CXAnsiString& other) const;
    int FindChar(char ch, int start = 0) const;
    int FindOneOf(const char* set) const;
    int Count(char ch) const;

    // Returns the number of characters appended (a null text appends nothing).
    int Append(const char* text);
    void AppendChar(char ch);
    CXAnsiString& operator+=(char ch);
    CXAnsiString& operator+=(const char* text);
    CXAnsiString& operator+=(const CXAnsiString& other);

    // Non-overlapping, left to right; a replacement holding the pattern is not replaced
    // again. Returns the number of replacements.
    int Replace(const char* pattern, const char* replacement);

    // Code page 1251 letter case, Cyrillic included.
    void MakeUpper();
    void MakeLower();
    CXAnsiString GetUpper() const;
    CXAnsiString GetLower() const;
    void MakeReverse();

    // Removes leading (trailing) copies of ch, or white space when ch is 0.
    void TrimLeft(char ch = 0);
    void TrimRight(char ch = 0);
    void Trim();

    // printf-style; the text is cut to 2047 characters.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The format may be this string itself: it is copied first. (A template: C varargs cannot
    // follow a reference.)
    template <typename... Args>
    void FormatByString(const CXAnsiString& format, Args... args) {
        const CXAnsiString fmt(format);
        Format(fmt.c_str(), args...);
    }
    void FormatV(const char* format, va_list args);

    CXAnsiString Left(int n) const;
    CXAnsiString Right(int n) const;
    CXAnsiString Mid(int first, int count) const;
    CXAnsiString Mid(int first) const;
    CXAnsiString SpanIncluding(const char* set) const;
    CXAnsiString SpanExcluding(const char* set) const;
    // Splits off the first token; the string keeps the rest from the delimiter that ended it.
    CXAnsiString GetToken(const char* delimiters);

private:
    char* m_pBuffer;
};

CXAnsiString operator+(const char* text, const CXAnsiString& str);
CXAnsiString operator+(const CXAnsiString& str, const char* text);
CXAnsiString operator+(const CXAnsiString& a, const CXAnsiString& b);

// "a.b.c.d" (up to four decimal numbers, missing leading ones 0) to (a<<24)|(b<<16)|(c<<8)|d.
std::int32_t ParseVersionString(const CXAnsiString& text);

class CXUniString {
public:
    CXUniString();  // owns a buffer holding only the terminator
    CXUniString(const char* text);  // converted with the ANSI code page (1251)
    CXUniString(const WCHAR* text);
    CXUniString(const CXUniString& other);
    CXUniString(CXUniString&& other) noexcept;
    virtual ~CXUniString();

    CXUniString& operator=(const WCHAR* text);
    CXUniString& operator=(const CXUniString& other);
    CXUniString& operator=(CXUniString&& other) noexcept;

    void ReAllocString(int n);
    void StringCopy(int n, const WCHAR* src);

    int GetLength() const;
    bool IsEmpty() const { return GetLength() == 0; }
    // Writes the terminator at 0 and keeps the buffer.
    void Empty();
    const WCHAR* GetBuffer() const { return m_pBuffer; }
    WCHAR* GetBuffer() { return m_pBuffer; }

    int Compare(const WCHAR* text) const;
    int CompareNoCase(const WCHAR* text) const;
    int Collate(const WCHAR* text) const;
    int Compare(const CXUniString& other) const { return Compare(other.m_pBuffer); }
    int CompareNoCase(const CXUniString& other) const { return CompareNoCase(other.m_pBuffer); }
    int Collate(const CXUniString& other) const { return Collate(other.m_pBuffer); }
    bool operator==(const CXUniString& other) const { return Compare(other) == 0; }
    bool operator!=(const CXUniString& other) const { return Compare(other) != 0; }

    int Find(const WCHAR* text) const;
    int Find(const WCHAR* text, int start) const;
    int Find(const CXUniString& other) const { return Find(other.m_pBuffer); }
    int FindChar(WCHAR ch, int start = 0) const;
    int FindOneOf(const WCHAR* set) const;
    int Count(WCHAR ch) const;

    int Replace(const WCHAR* pattern, const WCHAR* replacement);
    int Replace(WCHAR oldChar, WCHAR newChar);

    int Append(const WCHAR* text);
    CXUniString& operator+=(WCHAR ch);
    CXUniString& operator+=(const WCHAR* text);
    CXUniString& operator+=(const CXUniString& other);

    void TrimLeft();
    void TrimRight();
    void Trim();
    // Letter case of the characters code page 1251 has, and of the other Latin, Greek and
    // Cyrillic letters; anything else stays as it is.
    void MakeUpper();
    void MakeLower();
    void MakeReverse();

    WCHAR& operator[](int index);
    WCHAR* GetAt(int index);
    void SetAt(int index, WCHAR ch);

    // A narrow copy in code page 1251 from the runtime heap (malloc); the caller frees it.
    char* ToAnsi() const;

    // Wide printf: %s and %ls take a WCHAR text, %S and %hs a narrow one, %c a WCHAR,
    // %C a narrow character; the numeric conversions are those of printf.
    void Format(const WCHAR* format, ...);
    template <typename... Args>
    void FormatByString(const CXUniString& format, Args... args) {
        const CXUniString fmt(format);
        Format(fmt.m_pBuffer, args...);
    }
    void FormatV(const WCHAR* format, va_list args);

private:
    WCHAR* m_pBuffer;
};

CXUniString operator+(const WCHAR* text, const CXUniString& str);
CXUniString operator+(const CXUniString& str, const WCHAR* text);
CXUniString operator+(const CXUniString& a, const CXUniString& b);

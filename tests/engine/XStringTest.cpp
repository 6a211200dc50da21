/*
 * Checks a narrow and a wide string class, mostly by running small tables of cases through them.
 * The narrow class has two empty states, a null buffer and an allocated "", and many cases pin
 * down which one a call leaves, because comparisons tell them apart. The wide class keeps a buffer
 * even when empty and converts to and from narrow text through code page 1251. Editing calls
 * change the string in place, so the checks within a test often build on one another. The rest
 * covers version parsing, formatting and the logging of bad indices.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LogCapture.h"
#include "engine/XString.h"

namespace {

// Also works in the null state, where c_str gives "" although GetBuffer gives null. Tests that
// care about the difference check GetBuffer themselves.
std::string S(const CXAnsiString& s) { return s.c_str(); }
std::u16string W(const CXUniString& s) { return s.GetBuffer() ? s.GetBuffer() : u""; }

TEST(XAnsiString, NullBufferIsTheEmptyState) {
    const CXAnsiString allocatedEmpty("");
    struct Case {
        // Initialised straight from the temporaries in the table. A copy would turn the allocated
        // "" of the second case into a null buffer.
        CXAnsiString s;
        bool nullBuffer;
    } cases[] = {
        {CXAnsiString(), true},
        {CXAnsiString(""), false},  // construction from "" allocates
        {CXAnsiString(allocatedEmpty), true},  // copying an empty string gives null
        {CXAnsiString('x', 0), true},
        {CXAnsiString('x', -2), true},
    };
    // By reference for the same reason: copying a case would copy its string and lose the
    // allocated empty buffer.
    for (auto& c : cases) {
        EXPECT_EQ(c.s.GetBuffer() == nullptr, c.nullBuffer);
        EXPECT_TRUE(c.s.IsEmpty());
        EXPECT_EQ(c.s.GetLength(), 0);
        EXPECT_EQ(c.s.Find("a"), -1);
        EXPECT_EQ(c.s.FindChar('a'), -1);
        EXPECT_EQ(c.s.Count('a'), 0);
    }
    CXAnsiString s("abc");
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    s = "abc";
    // A count of 0 drops the old text and leaves the null state, not "".
    s.StringCopy(0, "zzz");
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(S(CXAnsiString('-', 3)), "---");
}

TEST(XAnsiString, ComparisonsTellNullFromEmpty) {
    CXAnsiString null, empty(""), abc("abc");
    struct Case {
        // A reference keeps the allocated empty string as it is; a copy of it would be null.
        const CXAnsiString& s;
        const char* text;
        // 0 compares the whole texts, a positive value only that many characters: "abc" against
        // "abd" gives -1 with 0 and 0 with 2.
        int n;
        // When exactly one side is null the result is 1 whichever side it is, so there it means
        // different, not greater.
        int compare, noCase;
    } cases[] = {
        {null, "", 0, 1, 1},       // exactly one side null
        {null, nullptr, 0, 0, 0},  // both null
        {empty, nullptr, 0, 1, 1},
        {empty, "", 0, 0, 0},
        {abc, "abd", 0, -1, -1},
        {abc, "abd", 2, 0, 0},
        {abc, "ABC", 0, 1, 0},
        {abc, "ab", 0, 1, 1},
        {abc, "\xE0", 0, -1, -1},  // unsigned bytes: 0xE0 sorts after 'a'
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.s.Compare(c.text, c.n), c.compare) << S(c.s) << " vs " << (c.text ? c.text : "null");
        EXPECT_EQ(c.s.CompareNoCase(c.text, c.n), c.noCase) << S(c.s) << " vs " << (c.text ? c.text : "null");
    }
    // Collate gives 0 for a null string where Compare gives 1, so a 0 from it does not prove the
    // texts equal.
    EXPECT_EQ(null.Collate("x"), 0);
    EXPECT_EQ(abc.Collate("abd"), -1);
    EXPECT_TRUE(null == CXAnsiString());
    EXPECT_FALSE(null == empty);
    EXPECT_TRUE(abc == CXAnsiString("abc"));
    EXPECT_TRUE(abc != CXAnsiString("abC"));
}

TEST(XAnsiString, Searching) {
    CXAnsiString s("abcabc");
    EXPECT_EQ(s.Find(""), 0);
    // An empty pattern is found at 0 in a string with text, but a null string finds nothing.
    EXPECT_EQ(CXAnsiString().Find(""), -1);
    EXPECT_EQ(s.Find(CXAnsiString()), 0);  // an empty other string is found at 0
    EXPECT_EQ(s.Find("ca"), 2);
    // The start only limits where the search begins; the result still counts from the front of the
    // string.
    EXPECT_EQ(s.Find("bc", 2), 4);
    EXPECT_EQ(s.Find("a", 6), -1);
    EXPECT_EQ(s.FindChar('c', 3), 5);
    EXPECT_EQ(s.FindChar('c', 6), -1);
    EXPECT_EQ(s.FindOneOf("xc"), 2);
    EXPECT_EQ(s.FindOneOf("xyz"), -1);
    EXPECT_EQ(s.Count('b'), 2);
}

// The search resumes behind each replaced piece. In "aaaaa" the pattern "aa" matches at 0 and 2
// and the last a is left over, giving "bba" and a count of 2. An empty pattern matches nothing.
TEST(XAnsiString, ReplaceIsLeftToRightWithoutOverlap) {
    struct Case {
        const char *text, *pattern, *replacement;
        int count;
        const char* result;
    } cases[] = {
        {"aaaaa", "aa", "b", 2, "bba"},
        {"aba", "a", "aa", 2, "aabaa"},  // the replacement is not replaced again
        {"abc", "", "x", 0, "abc"},
        {"abc", "z", "x", 0, "abc"},
        {"a.b.c", ".", "", 2, "abc"},
        {"xx", "xx", "yyyy", 1, "yyyy"},
    };
    for (const auto& c : cases) {
        CXAnsiString s(c.text);
        EXPECT_EQ(s.Replace(c.pattern, c.replacement), c.count) << c.text;
        EXPECT_EQ(S(s), c.result);
    }
}

TEST(XAnsiString, Substrings) {
    CXAnsiString s("abcdef");
    struct Case {
        // Out-of-range arguments are clamped: Mid(-1, 2) starts at 0 and still takes two
        // characters, and Left(99) takes the whole string. Empty results have a null buffer. The
        // Span calls treat their argument as a set, so "bac" accepts a, b and c in any order.
        CXAnsiString result;
        const char* expected;
        bool nullBuffer;
    } cases[] = {
        {s.Mid(2, 10), "cdef", false},
        {s.Mid(10, 2), "", true},
        {s.Mid(-1, 2), "ab", false},
        {s.Mid(3), "def", false},
        {s.Mid(0, 6), "abcdef", false},
        {s.Left(-3), "", true},
        {s.Left(2), "ab", false},
        {s.Left(99), "abcdef", false},
        {s.Right(2), "ef", false},
        {s.Right(0), "", true},
        {s.SpanIncluding("bac"), "abc", false},
        {s.SpanExcluding("ed"), "abc", false},
        {CXAnsiString().SpanIncluding("a"), "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S(c.result), c.expected);
        EXPECT_EQ(c.result.GetBuffer() == nullptr, c.nullBuffer) << c.expected;
    }
    EXPECT_EQ(S(s), "abcdef");
}

TEST(XAnsiString, GetTokenWalksThroughTheTokens) {
    CXAnsiString s("ab,cd");
    EXPECT_EQ(S(s.GetToken(",")), "ab");
    // The rest keeps the delimiter that ended the token; the next call skips it before reading on.
    EXPECT_EQ(S(s), ",cd");
    EXPECT_EQ(S(s.GetToken(",")), "cd");
    EXPECT_TRUE(s.IsEmpty());

    CXAnsiString only(",");
    EXPECT_TRUE(only.GetToken(",").IsEmpty());
    EXPECT_EQ(only.GetBuffer(), nullptr);

    // The argument is a set of delimiters, and a run of them counts as one: ";; " is skipped as a
    // whole before x.
    CXAnsiString lead(";; x y;z");
    EXPECT_EQ(S(lead.GetToken("; ")), "x");
    EXPECT_EQ(S(lead), " y;z");
    EXPECT_EQ(S(lead.GetToken("; ")), "y");
    EXPECT_EQ(S(lead.GetToken("; ")), "z");
    EXPECT_TRUE(lead.IsEmpty());

    CXAnsiString tail("ab,");  // a rest of a single delimiter ends the walk
    EXPECT_EQ(S(tail.GetToken(",")), "ab");
    EXPECT_TRUE(tail.GetToken(",").IsEmpty());
    EXPECT_TRUE(tail.IsEmpty());
}

TEST(XAnsiString, Trimming) {
    struct Case {
        const char* text;
        // 0 stands for white space, any other value for the one character to trim.
        char ch;
        bool left;
        const char* result;
    } cases[] = {
        {"ab \t", 0, false, "ab"},
        {"xxab", 'x', true, "ab"},
        {" \r\n\v\fab", 0, true, "ab"},
        {"ab\xA0", 0, false, "ab\xA0"},  // bytes of 0x80 and above are never white space
        {"abx", 'y', false, "abx"},
    };
    for (const auto& c : cases) {
        CXAnsiString s(c.text);
        if (c.left) s.TrimLeft(c.ch);
        else s.TrimRight(c.ch);
        EXPECT_EQ(S(s), c.result) << c.text;
    }
    CXAnsiString white(" \t ");
    white.Trim();
    EXPECT_NE(white.GetBuffer(), nullptr);  // all white: "" in a one-byte buffer
    EXPECT_EQ(white.GetLength(), 0);
    // Trimming keeps the two empty states apart: null stays null, while an all-white text becomes
    // an allocated "".
    CXAnsiString null;
    null.Trim();
    EXPECT_EQ(null.GetBuffer(), nullptr);
}

TEST(XAnsiString, CaseOfCodePage1251) {
    // The letters а to я lie 0x20 above their capitals, but other pairs do not: ё is 0xB8 over
    // 0xA8, і 0xB3 over 0xB2, ї 0xBF over 0xAF. A fixed offset would break them. µ has no capital
    // in the page and stays.
    CXAnsiString s("Abc \xC0\xE1\xE2\xA8\xB8\xB3\xBF\xB5 1");  // Latin, Cyrillic, Ё/ё, і, ї, µ
    s.MakeUpper();
    EXPECT_EQ(S(s), "ABC \xC0\xC1\xC2\xA8\xA8\xB2\xAF\xB5 1");
    s.MakeLower();
    EXPECT_EQ(S(s), "abc \xE0\xE1\xE2\xB8\xB8\xB3\xBF\xB5 1");
    EXPECT_EQ(S(CXAnsiString("\xFF\xDF").GetUpper()), "\xDF\xDF");  // я -> Я
    CXAnsiString null;
    null.MakeUpper();
    EXPECT_EQ(null.GetBuffer(), nullptr);
}

TEST(XAnsiString, AppendingAndConcatenation) {
    CXAnsiString s;
    // Append returns the number of characters added, and adding null to a null string allocates
    // nothing.
    EXPECT_EQ(s.Append(nullptr), 0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.Append("ab"), 2);
    s += 'c';
    s += CXAnsiString("de");
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(S(s), "abcde");
    // The source points into the string's own buffer, so Append must not release or overwrite that
    // buffer before it has read "de".
    s.Append(s.GetBuffer() + 3);  // appending a part of itself
    EXPECT_EQ(S(s), "abcdede");
    EXPECT_EQ(S("x" + CXAnsiString("y") + "z"), "xyz");
    EXPECT_EQ(S(CXAnsiString() + CXAnsiString()), "");
    s.MakeReverse();
    EXPECT_EQ(S(s), "ededcba");
}

TEST(XAnsiString, FormatCutsAt2047Characters) {
    CXAnsiString s;
    s.Format("%s-%d-%.2f", "a", 42, 1.5);
    EXPECT_EQ(S(s), "a-42-1.50");
    std::string big(3000, 'q');
    s.Format("%s", big.c_str());
    EXPECT_EQ(s.GetLength(), 2047);
    s = "%d+%d";
    s.FormatByString(s, 1, 2);  // the format may be the string itself
    EXPECT_EQ(S(s), "1+2");
}

TEST(XAnsiString, InvalidIndexLogsAndPointsAtTheStart) {
    LogCapture log;
    CXAnsiString s("abc");
    // A bad index yields the first character's address and a log entry, so writing through the
    // result would change the first character.
    EXPECT_EQ(&s[-1], s.GetBuffer());
    EXPECT_EQ(s.GetAt(3), s.GetBuffer());
    EXPECT_EQ(*s.GetAt(1), 'b');
    // SetAt ignores a bad index: the first character stays a, and nothing is logged, as the two
    // messages below come from operator[] and GetAt.
    s.SetAt(3, 'x');
    s.SetAt(1, 'X');
    EXPECT_EQ(S(s), "aXc");
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(log.Messages()[0], "CXAnsiString::[] invalid index");
    EXPECT_EQ(log.Messages()[1], "CXAnsiString::GetAt invalid index");
}

TEST(XAnsiString, ParseVersionString) {
    struct Case {
        const char* text;
        // Short versions are aligned to the low end: "1.2" is 0x102. 300 is 0x12C, whose bit 8
        // falls on the 1 placed before it, so "0.1.300" gives 0x12C, the same value as "0.1.44".
        std::int32_t value;
    } cases[] = {
        {"1.2.3.4", 0x01020304}, {"1.2", 0x102}, {"7", 7}, {"", 0}, {"1.2.3.4.5", 0x01030405},
        {"0.1.300", 0x1 << 8 | 300},  // numbers are ORed in without masking
    };
    for (const auto& c : cases) EXPECT_EQ(ParseVersionString(c.text), c.value) << c.text;
}

TEST(XUniString, ConvertsNarrowTextWithCodePage1251) {
    CXUniString w("Hi \xCF\xF0\xE8\xE2\xE5\xF2 \xB9");
    EXPECT_EQ(W(w), u"Hi Привет №");
    // ToAnsi returns a buffer the caller owns and releases with free.
    char* back = w.ToAnsi();
    EXPECT_STREQ(back, "Hi \xCF\xF0\xE8\xE2\xE5\xF2 \xB9");
    std::free(back);

    CXUniString other(u"日本 ok");  // characters 1251 lacks become '?'
    back = other.ToAnsi();
    EXPECT_STREQ(back, "?? ok");
    std::free(back);

    CXUniString empty;
    ASSERT_NE(empty.GetBuffer(), nullptr);  // a wide string always holds a buffer
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(XUniString, EditingAndSearching) {
    CXUniString w(u"  abcabc \t");
    w.Trim();
    EXPECT_EQ(W(w), u"abcabc");
    EXPECT_EQ(w.Find(u"ca"), 2);
    // A start beyond the six characters finds nothing.
    EXPECT_EQ(w.Find(u"a", 7), -1);
    EXPECT_EQ(w.FindChar(u'c', 3), 5);
    EXPECT_EQ(w.FindOneOf(u"xb"), 1);
    EXPECT_EQ(w.Count(u'a'), 2);
    // Replacing a character with itself counts as no replacement.
    EXPECT_EQ(w.Replace(u'a', u'a'), 0);
    EXPECT_EQ(w.Replace(u'a', u'z'), 2);
    EXPECT_EQ(W(w), u"zbczbc");
    EXPECT_EQ(w.Replace(u"zb", u"Q"), 2);
    EXPECT_EQ(W(w), u"QcQc");
    EXPECT_EQ(w.Append(u"!"), 1);
    w += u'?';
    EXPECT_EQ(W(u"<" + w + u">"), u"<QcQc!?>");
    w.MakeReverse();
    EXPECT_EQ(W(w), u"?!cQcQ");
    // Empty keeps a buffer, unlike the narrow class, whose empty state can be null.
    w.Empty();
    EXPECT_TRUE(w.IsEmpty());
    EXPECT_NE(w.GetBuffer(), nullptr);
    EXPECT_EQ(&w[5], w.GetBuffer());
}

TEST(XUniString, CaseKeepsCharactersCodePage1251Lacks) {
    // ÿ and its capital Ÿ are both absent from code page 1251, so the case change cannot go
    // through that page. ß has no single-character capital and stays.
    CXUniString w(u"abc ёжз ß 日本 ÿ");
    w.MakeUpper();
    EXPECT_EQ(W(w), u"ABC ЁЖЗ ß 日本 Ÿ");
    w.MakeLower();
    EXPECT_EQ(W(w), u"abc ёжз ß 日本 ÿ");
    EXPECT_EQ(CXUniString(u"Привет").CompareNoCase(u"пРИВЕТ"), 0);
    EXPECT_EQ(CXUniString(u"a").Compare(u"b"), -1);
    EXPECT_EQ(CXUniString(u"b").Compare(u"a"), 1);
}

TEST(XUniString, FormatWithWideAndNarrowArguments) {
    CXUniString w;
    // In a wide format %s and %c take wide arguments, while %S and %C take narrow ones, converted
    // by code page 1251: the bytes C4 E0 become "Да". 2.25 lies exactly between two one-digit
    // values and comes out as 2.2, padded to five places.
    w.Format(u"%s=%d [%5.1f] %S %c%C %x %ls|%-4s|", u"имя", -7, 2.25, "\xC4\xE0", u'Ж', 'A', 255u, u"w", u"ab");
    EXPECT_EQ(W(w), u"имя=-7 [  2.2] Да ЖA ff w|ab  |");
    // Longer than the first temporary buffers of 200 bytes.
    std::u16string big(300, u'щ');
    w.Format(u"%s", big.c_str());
    EXPECT_EQ(W(w), big);
    // The cast passes the null as the pointer type %s reads; it prints as "(null)".
    w.Format(u"100%% %s", static_cast<const WCHAR*>(nullptr));
    EXPECT_EQ(W(w), u"100% (null)");
    // A format that ends inside a conversion ends the text there.
    for (const WCHAR* cut : {u"50%", u"50%-", u"50%l", u"50%5."}) {
        // The text before the unfinished conversion is kept and the percent sign with all that
        // follows is dropped.
        w.Format(cut);
        EXPECT_EQ(W(w), u"50");
    }
}

}  // namespace

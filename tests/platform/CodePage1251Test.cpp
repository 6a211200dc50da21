/*
 * Checks the conversions between code page 1251, UTF-16 and UTF-8, and the Windows-style calls for
 * the same work. Round trips and single characters come first, then input that cannot be mapped or
 * is malformed, then the length and buffer rules, and last the change of letter case. Expected
 * bytes are written as hex escapes, while the Unicode side is mostly literal text, so the file
 * must be compiled as UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage1251.h"

namespace {

TEST(CodePage1251, EveryByteRoundTripsThroughUtf16AndUtf8) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::u16string wide = platform::Cp1251ToUtf16(all);
    ASSERT_EQ(wide.size(), all.size());
    // Starts as true so that the call has to clear it; a function that only ever set the flag
    // would fail here.
    bool lossy = true;
    EXPECT_EQ(platform::Utf16ToCp1251(wide, &lossy), all);
    EXPECT_FALSE(lossy);
    EXPECT_EQ(platform::Utf8ToCp1251(platform::Cp1251ToUtf8(all), &lossy), all);
    EXPECT_FALSE(lossy);
}

TEST(CodePage1251, KnownCharacters) {
    struct Case {
        unsigned char byte;
        char16_t unicode;
    } cases[] = {
        {'A', u'A'},   {0xC0, u'А'},  {0xFF, u'я'},  {0xA8, u'Ё'},  {0xB8, u'ё'},  {0xB9, u'№'},
        {0x88, u'€'},  {0x96, u'–'},  {0xA5, u'Ґ'},  {0xB4, u'ґ'},  {0x80, u'Ђ'},  {0xA0, 0x00A0},
        {0x98, 0x0098},  // unassigned in 1251: kept as the C1 control, as the system maps it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Cp1251ToUnicode(c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(platform::UnicodeToCp1251(c.unicode), c.byte) << int(c.byte);
    }
    EXPECT_EQ(platform::Cp1251ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
}

TEST(CodePage1251, UnmappableCharactersBecomeTheDefault) {
    bool lossy = false;
    EXPECT_EQ(platform::Utf8ToCp1251("Ω日😀é x", &lossy), "???? x");  // the emoji is one character
    EXPECT_TRUE(lossy);
    EXPECT_EQ(platform::Utf16ToCp1251(u"\xD800x", &lossy), "?x");  // a lone surrogate
    // Each byte of a broken sequence gives its own replacement: C3 gives one, the bracket after it
    // is kept, and the cut-off E2 82 gives two.
    EXPECT_EQ(platform::Utf8ToUtf16("a\xC3(\xE2\x82"), u"a\xFFFD(\xFFFD\xFFFD");  // broken sequences
    EXPECT_EQ(platform::Utf8ToUtf16("\xC0\xAF"), u"\xFFFD\xFFFD");                // overlong
    EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16("ü😀")), "ü😀");

    char out[8] = {};
    BOOL used = FALSE;
    const WCHAR text[] = u"Жx日";
    // With an explicit length of 3 no terminator is written or counted. Only the last character is
    // missing from 1251, so it alone becomes the caller's "#" and sets the flag.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 3, out, sizeof(out), "#", &used), 3);
    EXPECT_EQ(std::string(out, 3), "\xC6x#");
    EXPECT_TRUE(used);
}

TEST(CodePage1251, WindowsShapedCallsFollowTheirSizeRules) {
    const char* narrow = "\xC4\xE0!";
    WCHAR wide[8];
    // Size query, with the terminator when the length is -1.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, narrow, 3, nullptr, 0), 3);
    // Three letters and the terminator need 4 units; room for 3 makes the call fail with 0.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide, 3), 0);  // too small
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide), u"Да!");
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "Да", -1, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide), u"Да");

    char back[8];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"Да!", -1, nullptr, 0, nullptr, nullptr), 4);
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"Да!", -1, back, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(back, narrow);
    // In UTF-8 each of the two letters takes 2 bytes, so with the terminator the count is 5.
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"Да", -1, back, 8, nullptr, nullptr), 5);
    EXPECT_STREQ(back, "Да");
    EXPECT_EQ(MultiByteToWideChar(437, 0, narrow, -1, wide, 8), 0);  // other code pages: not served
}

TEST(CodePage1251, LetterCase) {
    struct Case {
        unsigned char lower, upper;
    } pairs[] = {
        {'a', 'A'},   {0xE0, 0xC0}, {0xFF, 0xDF}, {0xB8, 0xA8}, {0xB3, 0xB2}, {0xBF, 0xAF}, {0xBA, 0xAA},
        {0xB4, 0xA5}, {0xA2, 0xA1}, {0xBC, 0xA3}, {0xBE, 0xBD}, {0x90, 0x80}, {0x83, 0x81}, {0x9A, 0x8A},
        {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E}, {0x9F, 0x8F},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(platform::Cp1251ToUpper(p.lower), p.upper) << int(p.lower);
        EXPECT_EQ(platform::Cp1251ToLower(p.upper), p.lower) << int(p.upper);
        // A letter already in the wanted case must come back unchanged.
        EXPECT_EQ(platform::Cp1251ToUpper(p.upper), p.upper);
        EXPECT_EQ(platform::Cp1251ToLower(p.lower), p.lower);
    }
    // Signs and letters without a pair in 1251 stay.
    const unsigned char unpaired[] = {'1', '_', 0xB5, 0xB9, 0x98};
    for (unsigned char c : unpaired) {
        EXPECT_EQ(platform::Cp1251ToUpper(c), c);
        EXPECT_EQ(platform::Cp1251ToLower(c), c);
    }
    // The byte D6 is already a capital, so raising the case changes only E6, to C6.
    char text[] = "Abc\xE6\xD6";
    EXPECT_EQ(CharUpperBuffA(text, 5), 5u);
    EXPECT_STREQ(text, "ABC\xC6\xD6");
    // Only the first two characters are within the length, so the C stays a capital.
    CharLowerBuffA(text, 2);
    EXPECT_STREQ(text, "abC\xC6\xD6");
}

}  // namespace

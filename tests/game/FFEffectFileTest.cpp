// Effect files: every kind written and read back unchanged, and the refusals, each with the
// line that caused it.
#include <gtest/gtest.h>

#include <string>

#include "game/FFEffectFile.h"

using platform::EHapticKind;
using platform::SHapticEffect;

// Equality is judged on text: the effect is formatted, parsed into a fresh struct and formatted
// again with the same comment, and the two texts must match.
TEST(FFEffectFile, EveryKindRoundTrips) {
    for (int k = 0; k < platform::kHapticKindCount; ++k) {
        SHapticEffect e;
        e.eKind = static_cast<EHapticKind>(k);
        e.iStrength = -1234 + k;
        e.iEndStrength = 9999;
        // Kind 3 takes the infinite duration and the others a finite one, such as 252 for kind 2,
        // so both forms pass through the parser.
        e.dwDuration = k == 3 ? platform::kHapticInfinite : 250u + k;
        e.dwPeriod = 33;
        e.iDirection = 27000;
        e.envelope = platform::SHapticEnvelope{100, 20, 5000, 65535};
        std::string text = FormatFFEffect(e, "a comment");
        SHapticEffect back;
        std::string error;
        ASSERT_TRUE(ParseFFEffect(text.data(), text.size(), back, error)) << FFEffectKindName(e.eKind) << ": " << error;
        EXPECT_EQ(FormatFFEffect(back, "a comment"), text);
    }
}

TEST(FFEffectFile, DefaultsCommentsAndSpelling) {
    // One text mixes both comment marks, a blank line, padding around the key and the equals sign,
    // a carriage return before the newline, and keys and values in other letter cases.
    const std::string text = "# heavy\n\n  kind = rumble \r\n; nothing\nDURATION=Infinite\n";
    SHapticEffect e;
    std::string error;
    ASSERT_TRUE(ParseFFEffect(text.data(), text.size(), e, error)) << error;
    EXPECT_EQ(e.eKind, EHapticKind::Rumble);
    EXPECT_EQ(e.dwDuration, platform::kHapticInfinite);
    // The text sets neither Strength nor Period, so this value and the period of 100 are what the
    // parser leaves for absent keys.
    EXPECT_EQ(e.iStrength, platform::kHapticMaxStrength);
    EXPECT_EQ(e.dwPeriod, 100u);
}

TEST(FFEffectFile, RefusalsNameTheirLine) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"empty", "", "no Kind"},
        {"no kind", "Strength=5\n", "no Kind"},
        {"unknown kind", "Kind=Wobble\n", "line 1: unknown kind \"Wobble\""},
        {"unknown key", "Kind=Sine\nStrenght=5\n", "line 2: unknown key \"Strenght\""},
        {"twice", "Kind=Sine\nKind=Ramp\n", "line 2: key Kind given twice"},
        {"no equals", "Kind=Sine\n\nloud\n", "line 3: no '=' in \"loud\""},
        {"strength too big", "Kind=Sine\nStrength=10001\n", "line 2: Strength out of range: \"10001\""},
        {"period 0", "Kind=Sine\nPeriod=0\n", "line 2: Period out of range: \"0\""},
        {"direction a full turn", "Kind=Sine\nDirection=36000\n", "line 2: Direction out of range: \"36000\""},
        {"number with text", "Kind=Sine\nDuration=12ms\n", "line 2: Duration out of range: \"12ms\""},
        {"huge number", "Kind=Sine\nFadeTime=99999999999999999999\n", "line 2: FadeTime out of range: \"99999999999999999999\""},
        {"negative level", "Kind=Sine\nAttackLevel=-1\n", "line 2: AttackLevel out of range: \"-1\""},
        {"zero byte", std::string("Kind=Sine\0\n", 11), "line 1: a zero byte"},
        {"too large", "Kind=Sine\n" + std::string(kMaxFFEffectFile, ';'), "file larger than 65536 bytes"},
    };
    for (const Case& c : cases) {
        SHapticEffect e;
        std::string error;
        EXPECT_FALSE(ParseFFEffect(c.text.data(), c.text.size(), e, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

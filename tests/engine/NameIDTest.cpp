#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/MemoryStream.h"
#include "engine/NameID.h"

namespace {

TEST(NameID, BuildingCutsTextAndSetsIndex) {
    const std::string s40(40, 'x');
    const std::string s31(31, 'y');
    struct Case {
        const char* text;
        std::string expected;
        int id;
        bool empty;
    } cases[] = {
        {nullptr, "", -1, true},
        {"", "", -2, true},
        {"TEX_SKY", "TEX_SKY", -2, false},
        {s31.c_str(), s31, -2, false},
        {s40.c_str(), std::string(31, 'x'), -2, false},
    };
    for (const auto& c : cases) {
        SNameID id(c.text);
        EXPECT_EQ(std::string(id.szID), c.expected) << (c.text ? c.text : "null");
        EXPECT_EQ(id.iID, c.id);
        EXPECT_EQ(id.IsEmpty(), c.empty);
        // The last byte is always the terminator, whatever the text.
        EXPECT_EQ(id.szID[31], 0);
    }
    SNameID def;
    EXPECT_EQ(def.iID, -1);
    EXPECT_TRUE(def.IsEmpty());

    SNameID made = MakeNameID(s40.c_str());
    EXPECT_EQ(std::strlen(made.szID), 31u);
    EXPECT_EQ(made.iID, -2);

    char name[32];
    std::memset(name, 'Z', sizeof(name));
    CopyName32(name, s40.c_str());
    EXPECT_EQ(std::string(name), std::string(31, 'x'));
    EXPECT_EQ(std::string(MakeName32("MOD_A").szName), "MOD_A");
}

TEST(NameID, GuidPrefixAndCut) {
    EXPECT_STREQ(MakeGUID("IFileManager").szID, "IGUID_IFileManager");
    EXPECT_EQ(MakeGUID("IFileManager").iID, -2);
    // "IGUID_" and 30 characters: the whole is cut to 31.
    SNameID longId = MakeGUID("CAVeryLongInterfaceNameThatGoesOn");
    EXPECT_EQ(std::string(longId.szID), std::string("IGUID_CAVeryLongInterfaceNameThatGoesOn").substr(0, 31));
}

SNameID Id(const char* text, int index) {
    SNameID id(text);
    id.iID = index;
    return id;
}

TEST(NameID, EqualityRule) {
    struct Case {
        SNameID a, b;
        bool equal;
    } cases[] = {
        {Id("A", -1), Id("B", -1), true},   // both looked up, not found: texts not compared
        {Id("A", -2), Id("A", 5), true},    // one still -2: by text
        {Id("A", -2), Id("B", -2), false},
        {Id("A", 3), Id("A", 4), false},    // both resolved: by index only
        {Id("A", 3), Id("B", 3), true},
        {Id("A", -1), Id("A", 0), false},   // -1 never equals an index
        {Id("a", -2), Id("A", -2), false},  // case-sensitive
        {Id("", -2), Id("", -2), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.IsEqual(c.b), c.equal) << c.a.szID << "/" << c.a.iID << " vs " << c.b.szID << "/" << c.b.iID;
        EXPECT_EQ(c.b.IsEqual(c.a), c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(NameID, EmptinessByIndexAndText) {
    EXPECT_FALSE(Id("", 0).IsEmpty());  // an index of 0 or above is never empty
    EXPECT_TRUE(Id("X", -1).IsEmpty());
    EXPECT_TRUE(Id("", -2).IsEmpty());
    EXPECT_FALSE(Id("X", -2).IsEmpty());
}

TEST(NameID, StreamedAs36BytesAndReadBackUnresolved) {
    CMemoryStream stream;
    SNameID id = Id("SND_ENGINE", 17);
    stream.WriteValue(id);
    ASSERT_EQ(stream.GetPosition(), 36);
    EXPECT_EQ(std::memcmp(stream.GetData(), "SND_ENGINE\0", 11), 0);
    EXPECT_EQ(stream.GetData()[32], 17);  // little-endian index after the text

    // A damaged file may hold 32 text bytes without a terminator.
    std::memset(stream.GetData(), 'Q', 32);
    stream.RewindForRead();
    SNameID back;
    ASSERT_TRUE(stream.ReadChecked(back));
    EXPECT_EQ(back.iID, -2);
    EXPECT_EQ(std::string(back.szID), std::string(31, 'Q'));
}

}  // namespace

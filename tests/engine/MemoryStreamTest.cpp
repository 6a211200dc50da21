#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "engine/XString.h"

namespace {

TEST(MemoryStream, WriteGrowsByAQuarterOfTheOldCapacity) {
    const char bytes[150] = {};
    CMemoryStream fresh;
    EXPECT_EQ(fresh.GetCapacity(), 0);
    EXPECT_EQ(fresh.Write(bytes, 10), 10);
    EXPECT_EQ(fresh.GetCapacity(), 10);  // a stream starting at 0 gets exactly the first write
    fresh.Write(bytes, 1);
    EXPECT_EQ(fresh.GetCapacity(), 13);  // 11 + 10 / 4

    CMemoryStream reset;
    reset.Reset(100);
    reset.Write(bytes, 150);
    EXPECT_EQ(reset.GetCapacity(), 175);
    EXPECT_EQ(reset.GetPosition(), 150);

    // Growth keeps what was written.
    CMemoryStream s;
    for (int i = 0; i < 100; ++i) s.WriteValue(i);
    s.RewindForRead();
    for (int i = 0; i < 100; ++i) {
        int v = -1;
        ASSERT_TRUE(s.ReadChecked(v));
        ASSERT_EQ(v, i);
    }
}

// Fresh and grown bytes read as zero even where the allocator hands back memory a previous
// stream had filled (the blocks are zeroed on allocation, not by writing them).
TEST(MemoryStream, ResetAndGrowthGiveZeroedBytes) {
    for (std::int32_t size : {1, 4096, 1 << 20}) {
        SCOPED_TRACE(size);
        {
            CMemoryStream dirty;
            std::memset(dirty.Reset(size), 0xAB, static_cast<size_t>(size));
        }
        CMemoryStream s;
        const std::uint8_t* data = s.Reset(size);
        ASSERT_NE(data, nullptr);
        std::vector<std::uint8_t> zero(static_cast<size_t>(size) * 2, 0);
        EXPECT_EQ(std::memcmp(data, zero.data(), static_cast<size_t>(size)), 0);
        s.Skip(size);
        s.WriteValue(0x01020304);  // grows past the block: the old bytes move, the rest is zero
        const std::int32_t capacity = s.GetCapacity();
        ASSERT_GE(capacity, size + 4);
        ASSERT_LE(capacity, 2 * size + 4);
        EXPECT_EQ(std::memcmp(s.GetData(), zero.data(), static_cast<size_t>(size)), 0);
        EXPECT_EQ(std::memcmp(s.GetData() + size + 4, zero.data(), static_cast<size_t>(capacity - size - 4)), 0);
    }
}

TEST(MemoryStream, SkipGrowsByQuartersAndSmallCapacitiesReachTheNeed) {
    struct Case {
        int capacity, position, skip, expectedCapacity;
    } cases[] = {
        {0, 0, 5, 5}, {1, 1, 5, 6}, {2, 0, 3, 3}, {3, 3, 1, 4},  // quarters of 0 would never grow
        {8, 0, 20, 22},                                          // 8, 10, 12, 15, 18, 22
        {100, 50, 30, 100},                                      // fits: no growth
    };
    for (const auto& c : cases) {
        CMemoryStream s;
        s.Reset(c.capacity);
        for (int i = 0; i < c.position; ++i) s.WriteValue(static_cast<char>('a' + i));
        s.Skip(c.skip);
        EXPECT_EQ(s.GetPosition(), c.position + c.skip) << c.capacity;
        EXPECT_EQ(s.GetCapacity(), c.expectedCapacity) << c.capacity;
        for (int i = 0; i < c.position; ++i) EXPECT_EQ(s.GetData()[i], 'a' + i);
    }
}

TEST(MemoryStream, ExternalBufferIsNeverReallocatedOrFreed) {
    std::vector<std::uint8_t> buffer(64, 0xEE);
    {
        CMemoryStream s(buffer.data(), 4);
        EXPECT_TRUE(s.IsExternal());
        EXPECT_EQ(s.GetCapacity(), INT_MAX);
        s.WriteValue(std::int32_t{0x01020304});
        EXPECT_EQ(s.GetData(), buffer.data());
        EXPECT_EQ(s.GetPosition(), 8);
    }
    EXPECT_EQ(buffer[4], 0x04);
    EXPECT_EQ(buffer[7], 0x01);
    EXPECT_EQ(buffer[0], 0xEE);
}

TEST(MemoryStream, CheckedReadsRefuseWhatIsNotThere) {
    LogCapture log;
    // A truncated record: a version and two bytes of a four-byte field.
    CMemoryStream s;
    s.WriteValue(std::int32_t{3});
    s.Write("\x01\x02", 2);
    s.RewindForRead();

    std::int32_t version = 0, field = 0x55;
    ASSERT_TRUE(s.ReadChecked(version));
    EXPECT_EQ(version, 3);
    EXPECT_TRUE(s.CanRead(2));
    EXPECT_FALSE(s.CanRead(3));
    EXPECT_FALSE(s.CanRead(-1));
    EXPECT_FALSE(s.ReadChecked(field));
    EXPECT_EQ(field, 0x55);           // untouched
    EXPECT_EQ(s.GetPosition(), 4);    // not moved
    char two[2];
    EXPECT_FALSE(s.ReadChecked(two, -1));
    EXPECT_FALSE(s.SkipChecked(3));
    EXPECT_TRUE(s.ReadChecked(two, 2));
    EXPECT_FALSE(s.ReadChecked(two, 1));
    EXPECT_FALSE(log.Lines().empty());

    // A filled buffer without an explicit end reads up to its capacity.
    CMemoryStream filled;
    std::memset(filled.Reset(6), 7, 6);
    std::int32_t a = 0;
    std::int16_t b = 0;
    EXPECT_TRUE(filled.ReadChecked(a));
    EXPECT_TRUE(filled.ReadChecked(b));
    EXPECT_FALSE(filled.ReadChecked(b));
}

TEST(MemoryStream, RewoundStreamStopsAtTheWrittenBytesNotTheCapacity) {
    LogCapture log;
    CMemoryStream s;
    s.Reset(100);
    s.WriteValue(std::int32_t{1});
    s.RewindForRead();
    EXPECT_EQ(s.GetRemaining(), 4);
    std::int32_t v;
    EXPECT_TRUE(s.ReadChecked(v));
    EXPECT_FALSE(s.ReadChecked(v));
}

TEST(MemoryStream, CountsAndTextsFromDamagedDataAreRefused) {
    LogCapture log;
    struct Case {
        std::int32_t count;
        int bytesAfter;
    } cases[] = {{-1, 8}, {9, 8}, {INT_MAX, 8}, {0x40000000, 8}};
    for (const auto& c : cases) {
        CMemoryStream s;
        s.WriteValue(c.count);
        for (int i = 0; i < c.bytesAfter; ++i) s.WriteValue('x');
        s.RewindForRead();
        CXAnsiString text("keep");
        EXPECT_FALSE(s.ReadText(text)) << c.count;
        EXPECT_STREQ(text.c_str(), "keep");

        s.SetPosition(0);
        std::int32_t n = 77;
        EXPECT_FALSE(s.ReadCount(n, 4)) << c.count;  // 8 bytes hold two int32 at most
        EXPECT_EQ(n, 77);

        s.SetPosition(0);
        CMemoryStream inner;
        EXPECT_FALSE(s.LoadBlock(inner)) << c.count;
        EXPECT_EQ(inner.GetPosition(), 0);
    }
    // A count above the caller's own limit.
    CMemoryStream s;
    s.WriteValue(std::int32_t{3});
    s.Write("abcdefghijkl", 12);
    s.RewindForRead();
    std::int32_t n = 0;
    EXPECT_FALSE(s.ReadCount(n, 1, 2));
    s.SetPosition(0);
    EXPECT_TRUE(s.ReadCount(n, 4));
    EXPECT_EQ(n, 3);
    // A text longer than the caller's fixed buffer.
    s.SetPosition(0);
    char small[3];
    EXPECT_FALSE(s.ReadText(small, sizeof(small)));
    s.SetPosition(0);
    char fits[4];
    EXPECT_TRUE(s.ReadText(fits, sizeof(fits)));
    EXPECT_STREQ(fits, "abc");
}

TEST(MemoryStream, UncheckedReadPastTheEndGivesZerosAndStopsThere) {
    LogCapture log;
    CMemoryStream s;
    s.WriteValue(std::int16_t{0x1234});
    s.RewindForRead();
    std::int32_t v = -1;
    s.Read(&v, 4);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(s.GetPosition(), 2);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "CMemoryStream::Read can`t read 4 bytes at 0 of 2");
}

TEST(MemoryStream, AttachedReadOnlyBufferRefusesReadsAndWritesPastItsSize) {
    LogCapture log;
    const std::uint8_t bytes[6] = {1, 0, 0, 0, 9, 9};
    CMemoryStream s;
    s.AttachRead(bytes, 6);
    std::int32_t v = 0;
    EXPECT_TRUE(s.ReadChecked(v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(s.ReadChecked(v));
    s.SetPosition(6);
    s.WriteValue(v);
    EXPECT_EQ(s.GetPosition(), 6);
}

TEST(MemoryStream, TextsAndNestedBlocksRoundTrip) {
    CMemoryStream inner;
    inner.WriteValue(std::int32_t{42});
    inner.WriteText("inner");

    CMemoryStream outer;
    outer.WriteValue(std::int32_t{7});
    outer.WriteText(CXAnsiString("\xCF\xF0\xE8\xE2\xE5\xF2"));  // 1251 Cyrillic
    outer.WriteText(static_cast<const char*>(nullptr));
    outer.SaveBlock(inner);
    outer.WriteValue(std::int32_t{-5});
    // count, bytes: 4 + 4 + 6 + 4 + (4 + 4 + 4 + 5) + 4
    EXPECT_EQ(outer.GetPosition(), 4 + 4 + 6 + 4 + 4 + 13 + 4);

    outer.RewindForRead();
    std::int32_t v = 0;
    CXAnsiString text, none("x");
    ASSERT_TRUE(outer.ReadChecked(v));
    ASSERT_TRUE(outer.ReadText(text));
    ASSERT_TRUE(outer.ReadText(none));
    EXPECT_STREQ(text.c_str(), "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_TRUE(none.IsEmpty());

    // The block is appended at the destination's position; a short destination grows by
    // exactly what is missing.
    CMemoryStream dest;
    dest.Reset(4);
    dest.Write("ab", 2);
    ASSERT_TRUE(outer.LoadBlock(dest));
    EXPECT_EQ(dest.GetPosition(), 2 + 13);
    EXPECT_EQ(dest.GetCapacity(), 15);
    ASSERT_TRUE(outer.ReadChecked(v));
    EXPECT_EQ(v, -5);

    dest.SetPosition(2);
    dest.SetEnd(15);
    CXAnsiString innerText;
    ASSERT_TRUE(dest.ReadChecked(v));
    EXPECT_EQ(v, 42);
    ASSERT_TRUE(dest.ReadText(innerText));
    EXPECT_STREQ(innerText.c_str(), "inner");
}

// A record of two versions, written the way every SaveToStream/LoadFromStream pair is:
// version 2 added a speed after the name.
struct SRecord {
    std::int32_t iLaps = 3;
    SNameID Name;
    float fSpeed = 1.5f;
    std::int32_t iColor = 9;

    bool LoadFromStream(CMemoryStream& s) {
        std::int32_t version = 0;
        if (!s.ReadChecked(version) || !s.ReadChecked(iLaps) || !s.ReadChecked(Name)) return false;
        if (version >= 2 && !s.ReadChecked(fSpeed)) return false;
        return s.ReadChecked(iColor);
    }
};

TEST(MemoryStream, RecordSavedByAnOlderVersionLoadsWithDefaults) {
    // Version 1 bytes, laid out by hand: version, laps, name (36 bytes), colour.
    CMemoryStream old;
    old.WriteValue(std::int32_t{1});
    old.WriteValue(std::int32_t{5});
    SNameID name("TRACK02");
    name.iID = 12;
    old.WriteValue(name);
    old.WriteValue(std::int32_t{4});
    old.RewindForRead();

    SRecord r;
    ASSERT_TRUE(r.LoadFromStream(old));
    EXPECT_EQ(r.iLaps, 5);
    EXPECT_STREQ(r.Name.szID, "TRACK02");
    EXPECT_EQ(r.Name.iID, -2);  // looked up afresh in this run
    EXPECT_EQ(r.fSpeed, 1.5f);  // not in version 1: default
    EXPECT_EQ(r.iColor, 4);

    // The same bytes cut short fail instead of reading past them.
    LogCapture log;
    CMemoryStream cut;
    cut.AttachRead(old.GetData(), 4 + 4 + 20);
    SRecord r2;
    EXPECT_FALSE(r2.LoadFromStream(cut));
}

TEST(MemoryStream, MovedStreamOwnsTheBufferOnce) {
    CMemoryStream a;
    a.WriteValue(std::int64_t{1});
    std::uint8_t* data = a.GetData();
    CMemoryStream b(std::move(a));
    EXPECT_EQ(b.GetData(), data);
    EXPECT_EQ(a.GetData(), nullptr);
    a = std::move(b);
    EXPECT_EQ(a.GetData(), data);
}

}  // namespace

/*
 * Checks the archive format byte for byte, against files put together by hand rather than by the
 * archive code itself. Small helpers build a header and entries as strings; the tests either
 * compare them with what CArchive wrote or write them to a temporary folder for CArchive to read.
 * A save goes through Create, entries and Close, and the target file changes only at Close. The
 * rest covers lookup by name and index, the version check, archives inside a pack, and truncated
 * or altered files, which must fail with a log line instead of reading or allocating out of
 * bounds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "support/TestSupport.h"
#include "engine/Archive.h"
#include "engine/FileManager.h"
#include "engine/PackFiles.h"
#include "platform/PathResolver.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Copies the bytes as they lie in memory, so the expected files have the byte order of the machine
// that runs the tests.
std::string Int32(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// An id as a name built from text carries it: 32 bytes of text and zeros, then -2.
std::string Name(const char* text, std::int32_t index = -2) {
    // The text must be at most 32 bytes long; a name of exactly 32 would have no terminating zero.
    std::string n(32, '\0');
    std::memcpy(n.data(), text, std::strlen(text));
    return n + Int32(index);
}

// Eight bytes, magic and version, which is why the first entry of every file below is placed at
// offset 8.
const std::string kHeader = std::string("QMTA") + Int32(257);

// The caller passes the entry's own file offset, because the entry stores an absolute position.
// After the 36-byte name come the size of what follows the entry header (data length + 4), the
// position of the length field (at + 48), a zero and the length itself; the data starts at + 52.
// For "abc" at 60 that gives size 7, position 108, length 3 and 55 bytes in total.
std::string Entry(const char* name, std::int32_t at, const std::string& data, std::int32_t index = -2) {
    const auto len = static_cast<std::int32_t>(data.size());
    return Name(name, index) + Int32(len + 4) + Int32(at + 48) + Int32(0) + Int32(len) + data;
}

// Uses the end of the content, not the capacity, and an explicit length so that zero bytes in the
// data survive.
std::string Text(CMemoryStream& s) {
    return std::string(reinterpret_cast<char*>(s.GetData()), static_cast<size_t>(s.GetEnd()));
}

class ArchiveTest : public ::testing::Test {
protected:
    // The engine gets the path in Windows form, while Bytes and Write go to the host file
    // directly, so the checks do not depend on the engine's file code.
    std::string Path(const char* name) const { return platform::ToWinPath((m_Dir.Path() / name).string()); }
    std::string Bytes(const char* name) const { return testsupport::ReadFile(m_Dir.Path() / name); }
    void Write(const char* name, const std::string& bytes) const { testsupport::WriteFile(m_Dir.Path() / name, bytes); }
    TempDir m_Dir{"archive"};
};

TEST_F(ArchiveTest, WritesTheHandWrittenLayout) {
    const std::string path = Path("a.arc");
    {
        // An archive with no entries is valid and consists of the header alone.
        CArchive a;
        ASSERT_TRUE(a.Create(path.c_str()));
        ASSERT_TRUE(a.Close());
    }
    EXPECT_EQ(Bytes("a.arc"), kHeader);
    {
        CArchive a;
        ASSERT_TRUE(a.Create(path.c_str()));
        CMemoryStream empty;
        EXPECT_FALSE(a.WriteEntry(MakeNameID("E"), empty));  // the empty data write reports failure
        CMemoryStream data;
        data.Write("abc", 3);
        EXPECT_TRUE(a.WriteEntry(MakeNameID("DATA"), data));
        EXPECT_TRUE(a.BeginEntry(MakeNameID("BLOCK")));
        // Two writes inside one block become a single entry of length 3.
        a.Write("xy", 2);
        a.Write("z", 1);
        EXPECT_TRUE(a.EndEntry());
        ASSERT_TRUE(a.Close());
    }
    // Each offset is the previous one plus 52 and the data length: 8, 8 + 52 = 60, 60 + 55 = 115.
    // The empty entry is in the file although writing it returned false.
    const std::string expected =
        kHeader + Entry("E", 8, "") + Entry("DATA", 60, "abc") + Entry("BLOCK", 115, "xyz");
    EXPECT_EQ(Bytes("a.arc").size(), 8u + 52 + 55 + 55);
    EXPECT_EQ(Bytes("a.arc"), expected);
    EXPECT_FALSE(fs::exists(m_Dir.Path() / "a.arc.tmp"));
}

TEST_F(ArchiveTest, ReadsTheHandWrittenLayout) {
    // Offsets again follow from the lengths: 8 + 57 = 65, 65 + 52 = 117, 117 + 58 = 175.
    Write("r.arc", kHeader + Entry("TWICE", 8, "first") + Entry("ZERO", 65, "") + Entry("TWICE", 117, "second") +
                       Entry("IDX", 175, "by index", 7));
    CArchive a;
    ASSERT_TRUE(a.Open(Path("r.arc").c_str()));
    EXPECT_EQ(a.GetEntryCount(), 4);
    CMemoryStream s;
    ASSERT_TRUE(a.ReadEntry(MakeNameID("TWICE"), s));  // the first of the name
    EXPECT_EQ(Text(s), "first");
    EXPECT_EQ(s.GetPosition(), 0);
    // The stream still holds "first" from the read before; an empty entry must leave it empty.
    ASSERT_TRUE(a.ReadEntry(MakeNameID("ZERO"), s));
    EXPECT_EQ(s.GetEnd(), 0);
    EXPECT_TRUE(a.IsEntry(MakeNameID("IDX")));
    SNameID resolved = MakeNameID("other text");
    resolved.iID = 7;  // both indexes resolved: compared by index
    EXPECT_TRUE(a.IsEntry(resolved));
    EXPECT_FALSE(a.IsEntry(MakeNameID("twice")));  // case matters
    EXPECT_FALSE(a.ReadEntry(MakeNameID("NONE"), s));

    ASSERT_TRUE(a.BeginEntry(MakeNameID("TWICE")));
    char buf[8] = {};
    EXPECT_TRUE(a.Read(buf, 3));
    EXPECT_FALSE(a.Read(buf, 3));  // only two bytes left in the entry
    // A failed read does not spoil the entry: it can still be ended and the archive closed
    // normally.
    EXPECT_TRUE(a.EndEntry());
    EXPECT_TRUE(a.Close());

    CArchive empty;
    Write("e.arc", kHeader);
    ASSERT_TRUE(empty.Open(Path("e.arc").c_str()));
    EXPECT_FALSE(empty.IsEntry(MakeNameID("E")));
    EXPECT_FALSE(empty.ReadEntry(MakeNameID("E"), s));
    empty.Close();
}

TEST_F(ArchiveTest, VersionCheck) {
    // 257 is the version written today. An older one is accepted, a newer one is refused, and a
    // negative number must not pass as an old one.
    for (auto [version, ok] : {std::pair{256, true}, {257, true}, {258, false}, {-1, false}}) {
        SCOPED_TRACE(version);
        Write("v.arc", std::string("QMTA") + Int32(version));
        CArchive a;
        EXPECT_EQ(a.Open(Path("v.arc").c_str()), ok);
        a.Close();
    }
}

TEST_F(ArchiveTest, SavingReplacesTheOldFileWhole) {
    const std::string path = Path("s.arc");
    // The first save is much larger than the second, so any bytes of it left behind the new
    // content would show in the comparison.
    CMemoryStream big;
    big.Write(std::string(500, 'b').data(), 500);
    CMemoryStream small;
    small.Write("s", 1);
    {
        CArchive a;
        ASSERT_TRUE(a.Create(path.c_str()));
        a.WriteEntry(MakeNameID("ONE"), big);
        a.WriteEntry(MakeNameID("TWO"), big);
        ASSERT_TRUE(a.Close());
    }
    // A temporary file left by an interrupted save lends nothing to the next one.
    Write("s.arc.tmp", std::string(2000, 'g'));
    {
        CArchive a;
        ASSERT_TRUE(a.Create(path.c_str()));
        a.WriteEntry(MakeNameID("ONE"), small);
        ASSERT_TRUE(a.Close());
    }
    EXPECT_EQ(Bytes("s.arc"), kHeader + Entry("ONE", 8, "s"));
    CArchive r;
    ASSERT_TRUE(r.Open(path.c_str()));
    EXPECT_FALSE(r.IsEntry(MakeNameID("TWO")));
    r.Close();

    // A save that never reaches Close leaves the previous file as it was.
    const std::string before = Bytes("s.arc");
    {
        CArchive a;
        ASSERT_TRUE(a.Create(path.c_str()));
        a.WriteEntry(MakeNameID("NEW"), big);
    }
    // The archive object was destroyed without Close, so the target must still hold the small
    // save.
    EXPECT_EQ(Bytes("s.arc"), before);
}

TEST_F(ArchiveTest, ReadsAnArchiveInsideAPack) {
    Write("src.arc", kHeader + Entry("MAIN", 8, "packed entry"));
    const std::string src = (m_Dir.Path() / "src.arc").string();
    const std::string pack = (m_Dir.Path() / "Data" / "t.pak").string();
    fs::create_directories(m_Dir.Path() / "Data");
    // No loose file exists under this name, so the Open below can succeed only through the pack.
    // It asks in different letter case, which the lookup has to ignore.
    const char* names[] = {"Data\\Locs\\track02.xqo"};
    const char* sources[] = {src.c_str()};
    MFPacker packer;
    ASSERT_TRUE(packer.Pack(pack.c_str(), names, sources, 1, 16, 5, 0.0f, nullptr, nullptr));
    const std::string base = platform::ToWinPath(m_Dir.Path().string()) + "\\";
    // Set before OpenPacks, which is given the relative folder "Data".
    g_MFFileSystem.SetBaseFolder(base.c_str());
    ASSERT_EQ(g_MFFileSystem.OpenPacks("Data"), 1);
    CArchive a;
    ASSERT_TRUE(a.Open((base + "Data\\Locs\\TRACK02.XQO").c_str()));
    CMemoryStream s;
    ASSERT_TRUE(a.ReadEntry(MakeNameID("MAIN"), s));
    EXPECT_EQ(Text(s), "packed entry");
    a.Close();
    // The file system is global; closing the packs and dropping the base folder keeps later tests
    // from seeing this one's files.
    g_MFFileSystem.ClosePacks();
    g_MFFileSystem.SetBaseFolder(nullptr);
}

TEST_F(ArchiveTest, DamagedArchivesFailWithALogLine) {
    // Entry A covers bytes 8 to 64 and B bytes 65 to 121, so A is complete from length 65 on and B
    // is cut at every length tried.
    const std::string good = kHeader + Entry("A", 8, "alpha") + Entry("B", 65, "beta!");
    // Every truncation: the entries before the cut stay readable, the cut one fails.
    for (size_t len = 0; len < good.size(); ++len) {
        SCOPED_TRACE(len);
        LogCapture log;
        Write("t.arc", good.substr(0, len));
        CArchive a;
        if (!a.Open(Path("t.arc").c_str())) {
            EXPECT_LT(len, 8u);
            a.Close();
            continue;
        }
        CMemoryStream s;
        EXPECT_EQ(a.ReadEntry(MakeNameID("A"), s), len >= 65);
        EXPECT_FALSE(a.ReadEntry(MakeNameID("B"), s));
        const bool entryBoundary = len == 8 || len == 65;  // a shorter archive, not a damaged one
        if (!entryBoundary) {
            EXPECT_FALSE(log.Messages().empty());
        }
        a.Close();
    }
    // Offsets are counted from entry A at 8: its size is at + 36, its data position at + 40 and
    // its length at + 48. B is reached through A's size, so a bad size loses B, while a bad
    // position or length harms A alone.
    struct Mutation {
        const char* what;
        size_t offset;
        std::int32_t value;
        bool readsA;
        bool readsB;
    } mutations[] = {
        {"size negative", 8 + 36, -5, false, false},
        {"size huge", 8 + 36, 0x7FFFFFF0, true, false},  // A's own bytes are intact; B is lost
        {"data offset past the end", 8 + 40, 100000, false, true},
        {"data offset negative", 8 + 40, -40, false, true},
        {"length huge", 8 + 48, 0x7FFFFFFF, false, true},
        {"length negative", 8 + 48, -1, false, true},
    };
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.what);
        LogCapture log;
        std::string bad = good;
        std::memcpy(bad.data() + m.offset, &m.value, 4);
        Write("m.arc", bad);
        CArchive a;
        ASSERT_TRUE(a.Open(Path("m.arc").c_str()));
        CMemoryStream s;
        EXPECT_EQ(a.ReadEntry(MakeNameID("A"), s), m.readsA);
        if (m.readsA) {
            EXPECT_EQ(Text(s), "alpha");
        }
        // A damaged length must be refused before memory is reserved for it.
        EXPECT_LT(s.GetCapacity(), 1000);
        EXPECT_EQ(a.ReadEntry(MakeNameID("B"), s), m.readsB);
        if (m.readsB) {
            EXPECT_EQ(Text(s), "beta!");
        }
        EXPECT_FALSE(log.Messages().empty());
        a.Close();
    }
}

}  // namespace

namespace {

TEST_F(ArchiveTest, ReadingPastTheEntryZeroFillsTheDestination) {
    {
        CArchive a;
        ASSERT_TRUE(a.Create(Path("z.arc").c_str()));
        ASSERT_TRUE(a.BeginEntry(MakeNameID("MAIN")));
        const std::int32_t v = 7;
        a.Write(&v, 4);
        ASSERT_TRUE(a.EndEntry());
        ASSERT_TRUE(a.Close());
    }
    CArchive a;
    ASSERT_TRUE(a.Open(Path("z.arc").c_str()));
    ASSERT_TRUE(a.BeginEntry(MakeNameID("MAIN")));
    std::int32_t first = 0;
    ASSERT_TRUE(a.Read(&first, 4));
    EXPECT_EQ(first, 7);
    char rest[16];
    // Filled with a nonzero pattern, so the zeros checked below can only come from the failed
    // read.
    std::memset(rest, 0x5A, sizeof(rest));
    EXPECT_FALSE(a.Read(rest, sizeof(rest)));
    for (char c : rest) EXPECT_EQ(c, 0);
    EXPECT_TRUE(a.EndEntry());
    EXPECT_TRUE(a.Close());
}

}  // namespace

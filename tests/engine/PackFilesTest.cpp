/*
 * Checks the pack file format from both sides, writing and reading, against a small pack built
 * byte by byte in GoldenPack. MFPacker output is compared with those bytes, and MFEngine, SMFFile
 * and MFFileSystem read the same bytes back, so an error shared by writer and reader cannot hide.
 * Later tests change single fields of that pack through Set32 and expect a refusal or a short
 * read, together with a log line. The rest covers which pack wins for a name, how the packer picks
 * a method per block, reading from several threads, and unpacking that must stay inside its target
 * folder.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "support/TestSupport.h"
#include "engine/PackFiles.h"
#include "platform/PathResolver.h"
#include "platform/WinTime.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testsupport::TempDir;

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Writes the low byte first on any machine, by shifting. The cast to unsigned makes the shift well
// defined for negative values.
void Put32(Bytes& out, std::int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
// Run-length data is made of 16-bit words, stored low byte first like the 32-bit fields.
void Put16Words(Bytes& out, std::initializer_list<std::uint16_t> words) {
    for (std::uint16_t w : words) {
        out.push_back(static_cast<std::uint8_t>(w & 0xFF));
        out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
}
// A name takes a fixed field of 80 bytes, with zeros after the text. The name must be shorter than
// 80 characters, since the copy does not check and the last zero ends the text.
void PutName(Bytes& out, const char* name) {
    size_t start = out.size();
    out.resize(start + 80, 0);
    std::memcpy(out.data() + start, name, std::strlen(name));
}
// Overwrites four bytes in place, in the machine's own byte order, so it agrees with Put32 on
// little-endian machines. The offset plus 4 must lie within the buffer.
void Set32(Bytes& b, size_t offset, std::int32_t v) { std::memcpy(b.data() + offset, &v, 4); }

// ---- The small pack of these tests, written out by hand ----
//
// block size 64; files (in stream order):
//   Data\A.txt      100 bytes: 64 distinct bytes (i * 7 + 3), then 36 x 'x'
//   Data\Empty.bin    0 bytes
//   Data\Sub\C.dat   60 bytes: 28 x 'y', then 32 x 'z'
// blocks: 0 stored (A 0..63); 1 run-length ('x' x 36, 'y' x 28);
//         2 ('z' x 32, zero padding x 32), run-length or LZO.

Bytes FileA() {
    Bytes a;
    for (int i = 0; i < 64; ++i) a.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    a.insert(a.end(), 36, 'x');
    return a;
}
Bytes FileC() {
    Bytes c(28, 'y');
    c.insert(c.end(), 32, 'z');
    return c;
}

// Adds up the bytes of one block. Positions past the end count as 0, just like the zero padding of
// the last block: for block 2 the range is 128 to 191 but the stream ends at 160, so the sum is 32
// * 'z' = 32 * 122 = 3904.
std::uint32_t SumOf(const Bytes& b, size_t from, size_t n) {
    std::uint32_t s = 0;
    for (size_t i = from; i < from + n; ++i) s += i < b.size() ? b[i] : 0;
    return s;
}

// A header of 22 bytes (6 of magic and four 32-bit fields), then 88 bytes per file (name 80,
// offset 4, size 4), then 12 per block (byte sum, method, file offset). The first block record
// starts right here.
constexpr int kTablesEnd = 22 + 3 * 88 + 3 * 12;  // 322

// Builds the whole pack: header, directory, block table, then one record per block, made of a
// 32-bit length and the packed bytes. File offsets in the directory count in the unpacked stream,
// where the files follow each other without gaps, so C.dat starts at 100, inside block 1. Block
// offsets count in the pack itself. The flag changes just the packing of block 2 and its method
// number.
Bytes GoldenPack(bool lzoLastBlock) {
    Bytes stream = FileA();
    Bytes c = FileC();
    stream.insert(stream.end(), c.begin(), c.end());

    Bytes block0(stream.begin(), stream.begin() + 64);
    Bytes block1, block2;
    Put16Words(block1, {0x0000, 0x000F, 0x7878, 0x000A, 0x7979, 0x7979});
    if (lzoLastBlock) {
        block2.push_back(17 + 64);  // one run of 64 literal bytes, then the end marker
        block2.insert(block2.end(), stream.begin() + 128, stream.end());
        block2.insert(block2.end(), 32, 0);
        block2.insert(block2.end(), {0x11, 0x00, 0x00});
    } else {
        Put16Words(block2, {0x0001, 0x010D, 0x7A7A, 0x010C, 0x0000, 0x0000});
    }

    Bytes out = {'S', 'G', 'M', 'F', 0, 0};
    Put32(out, 3);
    Put32(out, 3);
    Put32(out, 64);
    Put32(out, 0);
    PutName(out, "Data\\A.txt");
    Put32(out, 0);
    Put32(out, 100);
    PutName(out, "Data\\Empty.bin");
    Put32(out, 100);
    Put32(out, 0);
    PutName(out, "Data\\Sub\\C.dat");
    Put32(out, 100);
    Put32(out, 60);
    // A record is its 4-byte length plus its data: block 0 at 322, block 1 at 322 + 68 = 390,
    // block 2 at 390 + 4 + 12 = 406. The run-length pack then ends at 406 + 4 + 12 = 422 bytes and
    // the LZO one at 406 + 4 + 68 = 478.
    const std::int32_t off0 = kTablesEnd, off1 = off0 + 4 + 64, off2 = off1 + 4 + static_cast<int>(block1.size());
    Put32(out, static_cast<std::int32_t>(SumOf(stream, 0, 64)));
    Put32(out, 0);
    Put32(out, off0);
    Put32(out, static_cast<std::int32_t>(SumOf(stream, 64, 64)));
    Put32(out, 4);
    Put32(out, off1);
    Put32(out, static_cast<std::int32_t>(SumOf(stream, 128, 64)));
    Put32(out, lzoLastBlock ? 1 : 4);
    Put32(out, off2);
    // Guards the hand-made offsets: if the tables had another size, the block offsets written
    // above would point at the wrong bytes.
    EXPECT_EQ(out.size(), static_cast<size_t>(kTablesEnd));
    for (const Bytes* b : {&block0, &block1, &block2}) {
        Put32(out, static_cast<std::int32_t>(b->size()));
        out.insert(out.end(), b->begin(), b->end());
    }
    return out;
}

std::string WinPath(const fs::path& p) { return platform::ToWinPath(p.string()); }

// Gives each test its own temporary folder. m_Base is that folder in Windows form with a closing
// backslash, so that pack names can be appended to it directly; m_Pack is the native path of the
// pack file.
class PackFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Base = WinPath(m_Dir.Path()) + "\\";
        m_Pack = (m_Dir.Path() / "Data" / "test.pak").string();
    }
    void WritePack(const Bytes& bytes) { testsupport::WriteFile(m_Pack, Str(bytes)); }
    Bytes ReadAll(MFEngine& pack, const char* name) {
        int num = pack.GetFileNum(name);
        // A missing name gives an empty result, the same as an empty file, so callers compare with
        // content that is not empty.
        if (num < 0) return {};
        Bytes out(static_cast<size_t>(pack.GetDirEntry(num).iSize));
        EXPECT_TRUE(pack.ReadFile(name, out.data()));
        return out;
    }

    TempDir m_Dir{"pack"};
    std::string m_Base;
    std::string m_Pack;
};

TEST_F(PackFilesTest, WriterMatchesTheHandWrittenPack) {
    testsupport::WriteFile(m_Dir.Path() / "src" / "a", Str(FileA()));
    testsupport::WriteFile(m_Dir.Path() / "src" / "empty", "");
    testsupport::WriteFile(m_Dir.Path() / "src" / "c", Str(FileC()));
    const std::string a = (m_Dir.Path() / "src" / "a").string(), e = (m_Dir.Path() / "src" / "empty").string(),
                      c = (m_Dir.Path() / "src" / "c").string();
    // Stored names and source paths are separate lists matched by position: what the pack calls
    // "Data\A.txt" is read from src/a.
    const char* names[] = {"Data\\A.txt", "Data\\Empty.bin", "Data\\Sub\\C.dat"};
    const char* sources[] = {a.c_str(), e.c_str(), c.c_str()};
    fs::create_directories(m_Dir.Path() / "Data");
    MFPacker packer;
    int stats[MFPacker::STAT_COUNT];
    ASSERT_TRUE(packer.Pack(m_Pack.c_str(), names, sources, 3, 64, CXqBlockPacker::METHOD_RLE, 0.0f, nullptr, stats));
    EXPECT_EQ(testsupport::ReadFile(m_Pack), Str(GoldenPack(false)));
    // The numbers follow from the golden pack: 3 files with 100 + 0 + 60 = 160 bytes, blocks of
    // 64, 3 blocks and 422 bytes in all. One block is stored and two are run-length packed.
    const int expected[MFPacker::STAT_COUNT] = {3, 160, 64, 3, 422, 1, 0, 0, 0, 2};
    for (int i = 0; i < MFPacker::STAT_COUNT; ++i) EXPECT_EQ(stats[i], expected[i]) << "counter " << i;
    // No temporary file may be left beside the pack after a successful run.
    EXPECT_FALSE(fs::exists(m_Pack + ".tmp"));
}

TEST_F(PackFilesTest, ReadsStoredRunLengthAndLzoBlocks) {
    for (bool lzo : {false, true}) {
        SCOPED_TRACE(lzo ? "lzo" : "run-length");
        WritePack(GoldenPack(lzo));
        MFEngine pack;
        pack.SetBaseFolder(m_Base.c_str());
        ASSERT_TRUE(pack.Init(m_Pack.c_str()));
        EXPECT_EQ(ReadAll(pack, "Data\\A.txt"), FileA());
        EXPECT_EQ(ReadAll(pack, "Data\\Sub\\C.dat"), FileC());
        // Case is ignored; an absolute name under the base folder finds the same entry.
        EXPECT_EQ(pack.GetFileNum("data\\sub\\c.DAT"), 2);
        // The base folder is cut from the front of an absolute name before the lookup. A path
        // under another root must not match merely because its tail is the same.
        EXPECT_EQ(pack.GetFileNum((m_Base + "Data\\Sub\\C.dat").c_str()), 2);
        EXPECT_EQ(pack.GetFileNum("C:\\Data\\Sub\\C.dat"), -1);  // another folder's name
        EXPECT_EQ(pack.GetFileNum("Data\\Sub"), -1);
        EXPECT_EQ(pack.GetFileSize("Data\\Empty.bin"), 0);
    }
}

TEST_F(PackFilesTest, HandleReadsSeeksAndEnds) {
    WritePack(GoldenPack(true));
    // This object shares its name with the namespace alias at the top; a name before "::" still
    // means the namespace.
    MFFileSystem fs;
    fs.SetBaseFolder(m_Base.c_str());
    ASSERT_EQ(fs.OpenPacks("Data"), 1);

    SMFFile f;
    ASSERT_TRUE(f.Open("data\\a.txt", fs));
    EXPECT_TRUE(f.m_bInPack);
    Bytes buf(16);
    // A read that starts in block 0 and ends in block 1.
    ASSERT_TRUE(f.Seek(60, 0));
    ASSERT_EQ(f.Read(buf.data(), 8), 8);
    const Bytes a = FileA();
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 8), Bytes(a.begin() + 60, a.begin() + 68));
    // Reading 10 when 4 are left returns 4, then 0; the end is the directory's size.
    ASSERT_TRUE(f.Seek(-4, 2));
    // 100 - 4 = 96. The pack's stream goes on with C.dat after byte 100, so a read that ignored
    // the file's size would return bytes of the next file.
    EXPECT_EQ(f.Tell(), 96);
    EXPECT_FALSE(f.IsEOF());
    EXPECT_EQ(f.Read(buf.data(), 10), 4);
    EXPECT_EQ(f.Read(buf.data(), 10), 0);
    EXPECT_TRUE(f.IsEOF());
    ASSERT_TRUE(f.Seek(0, 2));
    EXPECT_EQ(f.Tell(), 100);
    ASSERT_TRUE(f.Seek(-4, 1));
    EXPECT_EQ(f.Tell(), 96);
    // Positions outside the file read nothing.
    ASSERT_TRUE(f.Seek(-50, 0));
    // Seek accepts a position before the start; it is the read that returns 0.
    EXPECT_EQ(f.Read(buf.data(), 4), 0);

    SMFFile empty;
    ASSERT_TRUE(empty.Open("Data\\Empty.bin", fs));
    EXPECT_EQ(empty.Read(buf.data(), 4), 0);
    EXPECT_TRUE(empty.IsEOF());

    // Two handles on files of one pack keep their own positions.
    SMFFile c;
    ASSERT_TRUE(c.Open("Data\\Sub\\C.dat", fs));
    ASSERT_TRUE(f.Seek(64, 0));
    // The reads alternate between the handles: two 'y' from the start of C.dat, then two 'x' from
    // position 64 of A.txt.
    EXPECT_EQ(c.Read(buf.data(), 2), 2);
    EXPECT_EQ(f.Read(buf.data() + 2, 2), 2);
    EXPECT_EQ(Str(Bytes(buf.begin(), buf.begin() + 4)), "yyxx");

    // The file system's own current file, in a pack and on disk.
    ASSERT_TRUE(fs.Open("Data\\Sub\\C.dat"));
    EXPECT_EQ(fs.GetCurrentPack(), 0);
    EXPECT_EQ(fs.GetLength(), 60);
    // C.dat holds 28 'y', so a read of 4 from 26 gives two of each letter. Position 26 is stream
    // byte 126, which makes this read cross from block 1 into block 2 at 128.
    ASSERT_TRUE(fs.Seek(26, 0));
    EXPECT_EQ(fs.Read(buf.data(), 4), 4);
    EXPECT_EQ(Str(Bytes(buf.begin(), buf.begin() + 4)), "yyzz");
    EXPECT_EQ(fs.Tell(), 30);
    testsupport::WriteFile(m_Dir.Path() / "Data" / "loose.txt", "loose");
    // The name on disk is lower case: files outside packs are found without regard to case too.
    // Pack number -1 marks a file on disk.
    ASSERT_TRUE(fs.Open((m_Base + "Data\\LOOSE.txt").c_str()));
    EXPECT_EQ(fs.GetCurrentPack(), -1);
    EXPECT_EQ(fs.GetLength(), 5);
    EXPECT_EQ(fs.Read(buf.data(), 16), 5);
    fs.Close();
    EXPECT_FALSE(fs.Open("Data\\missing.txt"));
}

// Builds packs with one file each and a chosen modification time, to test which source wins when
// several hold the same name.
class PackOrderTest : public PackFilesTest {
protected:
    void MakePack(const char* file, const char* name, const std::string& content, long long mtime) {
        fs::path src = m_Dir.Path() / "src" / file;
        testsupport::WriteFile(src, content);
        std::string source = src.string(), pack = (m_Dir.Path() / "Data" / file).string();
        const char* names[] = {name};
        const char* sources[] = {source.c_str()};
        fs::create_directories(m_Dir.Path() / "Data");
        MFPacker packer;
        ASSERT_TRUE(packer.Pack(pack.c_str(), names, sources, 1, 64, 5, 0.0f, nullptr, nullptr));
        // One base time for every pack: packs given the same time must get the same DOS time
        // even when packing them straddles a 2-second step.
        fs::last_write_time(pack, m_Epoch + std::chrono::seconds(mtime));
    }
    // Far enough in the past that adding up to an hour keeps every pack time in these tests before
    // the present.
    const fs::file_time_type m_Epoch = fs::file_time_type::clock::now() - std::chrono::hours(1000);
    // Returns the whole content, or "(none)" when no pack or disk file has the name. The content
    // tells which source answered, since each one is given its own text.
    std::string ReadName(MFFileSystem& fs, const std::string& name) {
        SMFFile f;
        if (!f.Open(name.c_str(), fs)) return "(none)";
        std::string out(static_cast<size_t>(f.GetLength()), '\0');
        out.resize(static_cast<size_t>(f.Read(out.data(), static_cast<int>(out.size()))));
        return out;
    }
};

TEST_F(PackOrderTest, NewestPackWinsThenNameOrderThenDisk) {
    MakePack("old.pak", "Data\\x.txt", "old", 0);
    MakePack("new.pak", "Data\\X.TXT", "new", 3600);
    MakePack("b.pak", "Data\\y.txt", "b", 100);
    MakePack("a.pak", "Data\\y.txt", "a", 100);  // same time as b.pak: the name order decides
    MakePack("Z.PAK", "Data\\y.txt", "z", 100);
    testsupport::WriteFile(m_Dir.Path() / "Data" / "x.txt", "loose");
    testsupport::WriteFile(m_Dir.Path() / "Data" / "w.txt", "loose w");
    testsupport::WriteFile(m_Dir.Path() / "Data" / "notapack.txt", "SGMF");
    testsupport::WriteFile(m_Dir.Path() / "Data" / "Sub" / "deep.pak", "");  // subfolders are not searched

    MFFileSystem fs;
    fs.SetBaseFolder(m_Base.c_str());
    // Five packs count: the .txt file does not, whatever its first bytes, and neither does the
    // pack in the subfolder. The extension is matched in upper case as well, or Z.PAK would be
    // missing.
    ASSERT_EQ(fs.OpenPacks("Data"), 5);
    EXPECT_STREQ(fs.GetPack(0)->GetPath(), (m_Base + "Data\\new.pak").c_str());
    EXPECT_EQ(ReadName(fs, "Data\\x.txt"), "new");
    EXPECT_EQ(ReadName(fs, m_Base + "Data\\x.txt"), "new");
    // Three packs with equal times hold this name. Comparing plain bytes would put "Z.PAK" before
    // "a.pak", so the answer "a" also shows that the name order ignores case.
    EXPECT_EQ(ReadName(fs, "Data\\y.txt"), "a");
    EXPECT_EQ(ReadName(fs, m_Base + "Data\\w.txt"), "loose w");
    EXPECT_EQ(ReadName(fs, m_Base + "Data\\v.txt"), "(none)");

    // Mounting again gives the same order.
    ASSERT_EQ(fs.OpenPacks("Data"), 5);
    EXPECT_EQ(ReadName(fs, "Data\\y.txt"), "a");
}

TEST_F(PackFilesTest, PackerRules) {
    // 4 blocks of 1024: zeros, a word pattern, noise, and a short tail.
    Bytes content(3 * 1024 + 100);
    // A fixed seed gives the same noise in each run. The top byte is taken because the low bits of
    // such a generator repeat after short periods.
    std::uint32_t seed = 12345;
    for (size_t i = 0; i < content.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        content[i] = i < 1024 ? 0 : i < 2048 ? static_cast<std::uint8_t>((i / 40) & 1 ? 'a' : 'b')
                                            : static_cast<std::uint8_t>(seed >> 24);
    }
    fs::path src = m_Dir.Path() / "src" / "data.bin";
    testsupport::WriteFile(src, Str(content));
    const std::string source = src.string();
    const char* names[] = {"DATA.BIN"};
    const char* sources[] = {source.c_str()};
    fs::create_directories(m_Dir.Path() / "Data");

    // Packs the file with the given method mask, checks that it reads back unchanged, and returns
    // the method number found in each block entry, where 0 means stored.
    auto methods = [&](int mask, float threshold, int* stats) {
        MFPacker packer;
        EXPECT_TRUE(packer.Pack(m_Pack.c_str(), names, sources, 1, 1024, mask, threshold, nullptr, stats));
        MFEngine pack;
        EXPECT_TRUE(pack.Init(m_Pack.c_str()));
        EXPECT_EQ(ReadAll(pack, "DATA.BIN"), content);
        std::vector<int> out;
        for (int b = 0; b < pack.GetHeader().iBlockCount; ++b) out.push_back(pack.GetBlockEntry(b).iMethod);
        return out;
    };
    // The smaller packed size wins for each block (the earlier method on equal sizes);
    // noise is stored.
    CXqBlockPacker probe;
    ASSERT_TRUE(probe.Init(1024));
    // Works out the expected method by packing the same block both ways, so that the test does not
    // depend on fixed sizes. The block is filled with zeros to 1024, as the packer does with the
    // last one: 3172 bytes leave 100 in block 3. With laterOnTie, equal sizes go to method 4,
    // otherwise to method 1.
    auto pick = [&](size_t from, bool laterOnTie) {
        Bytes block(content.begin() + static_cast<long>(from),
                    content.begin() + static_cast<long>(std::min(from + 1024, content.size())));
        block.resize(1024, 0);
        // The output has twice the block size because data that does not shrink can come out
        // larger. The first call gets a copy so that the second starts from the original block.
        Bytes out(2048), copy = block;
        int lzo = probe.PackBlock(1, copy.data(), out.data());
        int rle = probe.PackBlock(4, block.data(), out.data());
        return rle < lzo || (laterOnTie && rle == lzo) ? 4 : 1;
    };
    auto smaller = [&](size_t from) { return pick(from, false); };
    int stats[MFPacker::STAT_COUNT];
    EXPECT_EQ(methods(1 | 4, 0.0f, stats), (std::vector<int>{smaller(0), smaller(1024), 0, smaller(3072)}));
    EXPECT_EQ(stats[MFPacker::STAT_STORED_NO_GAIN], 1);
    // All four blocks must end as stored, and they count as "no gain", not as method 2.
    EXPECT_EQ(methods(2, 0.0f, stats), (std::vector<int>{0, 0, 0, 0}));  // method 2 stores: never a gain
    EXPECT_EQ(stats[MFPacker::STAT_STORED_NO_GAIN], 4);
    EXPECT_EQ(stats[MFPacker::STAT_METHOD2], 0);

    // Speed rule on a clock that moves one millisecond per reading: every unpack measures
    // the same speed, so the better ratio scores higher; no score reaches a huge threshold.
    struct TickingClock : platform::FakeClock {
        std::int64_t Counter() override { return counter += frequency / 1000; }
    } clock;
    // The clock is a local object set for the whole process, so it must be taken out again before
    // the test ends.
    platform::SetClock(&clock);
    // On equal scores the later method wins.
    EXPECT_EQ(methods(1 | 4 | MFPacker::kSpeedRule, 0.0f, stats),
              (std::vector<int>{pick(0, true), pick(1024, true), 0, pick(3072, true)}));
    // The threshold is out of reach. The three blocks that do shrink are then stored for the other
    // reason, while the noise still counts as "no gain".
    EXPECT_EQ(methods(1 | 4 | MFPacker::kSpeedRule, 1e30f, stats), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(stats[MFPacker::STAT_STORED_OTHER], 3);
    EXPECT_EQ(stats[MFPacker::STAT_STORED_NO_GAIN], 1);
    platform::SetClock(nullptr);
}

TEST_F(PackFilesTest, TestAndNames) {
    WritePack(GoldenPack(false));
    MFPacker packer;
    MFPacker::STestResult r;
    // Test returns -1 for a damaged pack and a value of 0 or more for a good one, so any result
    // from 0 up passes.
    EXPECT_GE(packer.Test(m_Pack.c_str(), &r), 0.0f);
    EXPECT_EQ(r.iFileCount, 3);
    EXPECT_EQ(r.iBlockCount, 3);
    EXPECT_EQ(r.iBlockSize, 64);
    EXPECT_EQ(r.iPackSize, 422);
    EXPECT_EQ(r.iDataSize, 160);
    std::vector<std::string> names;
    ASSERT_TRUE(packer.GetFileNames(m_Pack.c_str(), names));
    EXPECT_EQ(names, (std::vector<std::string>{"Data\\A.txt", "Data\\Empty.bin", "Data\\Sub\\C.dat"}));
    int files = 0, blocks = 0, size = 0;
    EXPECT_TRUE(packer.GetPackInfo(m_Pack.c_str(), &files, &blocks, &size));
    // Checks two counts in one number: 3 * 100 + 3 * 10 = 330.
    EXPECT_EQ(files * 100 + blocks * 10, 330);
    EXPECT_EQ(size, 64);

    // A stored byte changed: still readable, but the byte sum gives it away.
    LogCapture log;
    Bytes damaged = GoldenPack(false);
    // Skips the 4-byte length of the first record and flips one bit in byte 10 of its data. Block
    // 0 is stored, so there is no unpacking step that could fail.
    damaged[kTablesEnd + 4 + 10] ^= 1;
    WritePack(damaged);
    EXPECT_EQ(packer.Test(m_Pack.c_str(), &r), -1.0f);
    EXPECT_FALSE(log.Messages().empty());
}

TEST_F(PackFilesTest, DamagedPacksFailWithALogLine) {
    const Bytes good = GoldenPack(true);
    struct Mutation {
        const char* what;
        size_t offset;
        std::int32_t value;
    };
    // Offsets of the parts to damage: the directory at 22, the block table at 286, and the length
    // fields of blocks 1 and 2 at 390 and 406. Inside an entry, +80 is a file's offset and +84 its
    // size; inside a block entry, +4 is the method and +8 the offset.
    const size_t dir = 22, blocks = 22 + 3 * 88, rec1 = kTablesEnd + 68, rec2 = rec1 + 16;
    // Each row replaces one 32-bit field. Some values are picked near the largest integer, so that
    // adding an offset or a size to them would overflow. For the long literal run the first packed
    // byte becomes 0xFF, which asks for 255 - 17 = 238 bytes in a block of 64.
    const Mutation mutations[] = {
        {"file count huge", 6, 0x7FFFFFFF},
        {"file count negative", 6, -1},
        {"block count huge", 10, 1000000},
        {"block size 0", 14, 0},
        {"block size negative", 14, -64},
        {"block size huge", 14, 0x7FFFFFFF},
        {"entry offset negative", dir + 80, -1},
        {"entry past the stream", dir + 2 * 88 + 84, 1000},
        {"entry offset past the stream", dir + 2 * 88 + 80, 0x7FFFFFF0},
        {"block offset past the file", blocks + 12 + 8, 100000},
        {"block offset inside the tables", blocks + 8, 4},
        {"stored length not the block size", kTablesEnd, 63},
        {"packed length negative", rec1, -3},
        {"packed length huge", rec1, 0x7FFFFFF0},
        {"packed length past the file", rec2, 1000},
        {"lzo literal run too long", rec2 + 4, 0x7F7F7FFF},
        {"run-length read as lzo", blocks + 12 + 4, 1},
        {"magic", 0, 0x464D4758},
    };
    // The damaged pack is refused, or its files read short of their 160 bytes.
    auto ExpectRefusedOrShort = [this] {
        // Init may accept a pack whose damage lies in packed data, so the files are read as well.
        // A good pack yields 100 + 0 + 60 = 160 bytes, hence anything less shows that the damage
        // was noticed. Each file is asked for 200 bytes, more than it has.
        MFEngine pack;
        if (!pack.Init(m_Pack.c_str())) return;
        Bytes buf(200);
        int total = 0;
        for (int i = 0; i < pack.GetFileCount(); ++i) total += pack.ReadAt(i, 0, 200, buf.data());
        EXPECT_LT(total, 160);
    };
    MFPacker packer;
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.what);
        LogCapture log;
        Bytes bad = good;
        Set32(bad, m.offset, m.value);
        WritePack(bad);
        EXPECT_EQ(packer.Test(m_Pack.c_str(), nullptr), -1.0f);
        EXPECT_FALSE(log.Messages().empty());
        ExpectRefusedOrShort();
    }
    // Every truncation either refuses the pack or reads short, never past the buffers.
    for (size_t len = 0; len < good.size(); ++len) {
        SCOPED_TRACE(len);
        LogCapture log;
        WritePack(Bytes(good.begin(), good.begin() + static_cast<long>(len)));
        ExpectRefusedOrShort();
        EXPECT_FALSE(log.Messages().empty());
    }
}

TEST_F(PackFilesTest, ConcurrentReadersGetTheirOwnBytes) {
    // One thread per file, so a mix-up between threads shows up as another file's bytes.
    constexpr int kFiles = 6;
    std::vector<std::string> names, sources;
    std::vector<Bytes> contents;
    for (int i = 0; i < kFiles; ++i) {
        // Sizes and byte patterns differ from file to file. The sizes are far above the block size
        // of 4096, so each file spans several blocks.
        Bytes c(20000 + i * 777);
        for (size_t j = 0; j < c.size(); ++j) c[j] = static_cast<std::uint8_t>((j / (i + 3)) * (i + 1));
        contents.push_back(c);
        fs::path p = m_Dir.Path() / "src" / ("f" + std::to_string(i));
        testsupport::WriteFile(p, Str(c));
        names.push_back("Data\\F" + std::to_string(i));
        sources.push_back(p.string());
    }
    std::vector<const char*> n, s;
    for (int i = 0; i < kFiles; ++i) {
        n.push_back(names[i].c_str());
        s.push_back(sources[i].c_str());
    }
    MFPacker packer;
    fs::create_directories(m_Dir.Path() / "Data");
    ASSERT_TRUE(packer.Pack(m_Pack.c_str(), n.data(), s.data(), kFiles, 4096, 5, 0.0f, nullptr, nullptr));
    MFFileSystem fs;
    fs.SetBaseFolder(m_Base.c_str());
    ASSERT_EQ(fs.OpenPacks("Data"), 1);

    // Each thread counts in its own element, so no lock is needed, and the result is checked after
    // all threads have been joined.
    std::vector<int> failures(kFiles, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kFiles; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                Bytes got;
                // Odd threads use their own handles while even ones share the file system's
                // current file. Threads 0, 2 and 4 open different files on the same object at
                // once, so this passes only if each thread has a current file of its own. Reads of
                // 1000 and 1500 bytes do not divide 4096, so some cross a block border.
                if (t % 2) {  // through a handle
                    SMFFile f;
                    if (!f.Open(names[t].c_str(), fs)) {
                        ++failures[t];
                        continue;
                    }
                    Bytes chunk(1000);
                    while (int r = f.Read(chunk.data(), 1000)) got.insert(got.end(), chunk.begin(), chunk.begin() + r);
                } else {  // through the file system's current file
                    if (!fs.Open(names[t].c_str())) {
                        ++failures[t];
                        continue;
                    }
                    Bytes chunk(1500);
                    while (int r = fs.Read(chunk.data(), 1500)) got.insert(got.end(), chunk.begin(), chunk.begin() + r);
                }
                if (got != contents[t]) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(kFiles, 0));
}

TEST_F(PackFilesTest, UnpackStaysInsideItsFolder) {
    testsupport::WriteFile(m_Dir.Path() / "src" / "x", "payload");
    const std::string x = (m_Dir.Path() / "src" / "x").string();
    // One good name and seven that try to leave the folder: by "..", a drive letter, a leading
    // slash of either kind, or parts made of just dots and spaces. Pack stores them all unchanged;
    // the refusal is up to Unpack.
    const char* names[] = {"Ok\\Sub\\fine.txt", "..\\evil1.txt", "C:\\evil2.txt",     "\\evil3.txt",
                           "Ok\\..\\..\\evil4.txt", ". .\\evil5.txt", "Ok\\...\\evil6.txt", "/evil7.txt"};
    const int count = static_cast<int>(std::size(names));
    std::vector<const char*> sources(count, x.c_str());
    fs::create_directories(m_Dir.Path() / "Data");
    MFPacker packer;
    ASSERT_TRUE(packer.Pack(m_Pack.c_str(), names, sources.data(), count, 64, 5, 0.0f, nullptr, nullptr));

    LogCapture log;
    // The target is one level down so that "..\evil1.txt" would land in "work", where the search
    // below would find it.
    const fs::path out = m_Dir.Path() / "work" / "out";
    std::vector<std::string> stored;
    ASSERT_TRUE(packer.GetFileNames(m_Pack.c_str(), stored));
    std::vector<const char*> list;
    for (const auto& s : stored) list.push_back(s.c_str());
    // The result is false because some names were refused, yet the good file is still written.
    EXPECT_FALSE(packer.Unpack(out.string().c_str(), m_Pack.c_str(), list.data(), count, nullptr));
    EXPECT_EQ(testsupport::ReadFile(out / "Ok" / "Sub" / "fine.txt"), "payload");
    std::vector<std::string> written;
    for (auto& e : fs::recursive_directory_iterator(m_Dir.Path() / "work"))
        if (e.is_regular_file()) written.push_back(fs::relative(e.path(), m_Dir.Path() / "work").string());
    EXPECT_EQ(written, std::vector<std::string>{"out/Ok/Sub/fine.txt"});
    // One log line for each refused name, 8 - 1 = 7.
    EXPECT_EQ(log.Messages().size(), 7u);
}

}  // namespace

namespace {

TEST_F(PackFilesTest, PackOfExactlyWholeBlocksRoundTrips) {
    // 128 bytes in blocks of 64: no padded last block, and no block too many.
    Bytes a(128);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i * 13 + 1);
    testsupport::WriteFile(m_Dir.Path() / "src" / "a", Str(a));
    const std::string src = (m_Dir.Path() / "src" / "a").string();
    const char* names[] = {"Data\\A.bin"};
    const char* sources[] = {src.c_str()};
    fs::create_directories(m_Dir.Path() / "Data");
    MFPacker packer;
    ASSERT_TRUE(packer.Pack(m_Pack.c_str(), names, sources, 1, 64, 5, 0.0f, nullptr, nullptr));
    MFEngine pack;
    ASSERT_TRUE(pack.Init(m_Pack.c_str()));
    EXPECT_EQ(pack.GetHeader().iBlockCount, 2);
    EXPECT_EQ(ReadAll(pack, "Data\\A.bin"), a);
    Bytes tail(8);
    // The request covers 124 to 131 and the file ends at 128, so 4 bytes come back. Starting right
    // at the end gives 0 and must not reach for a third block.
    EXPECT_EQ(pack.ReadAt(0, 124, 8, tail.data()), 4) << "cut at the end of the file";
    EXPECT_EQ(pack.ReadAt(0, 128, 8, tail.data()), 0);
    MFPacker::STestResult r;
    EXPECT_GE(packer.Test(m_Pack.c_str(), &r), 0.0f);
    EXPECT_EQ(r.iDataSize, 128);
}

// These packs have fields that look valid one by one but contradict each other. Unlike the damage
// above, Init itself must refuse them, before any file is read.
TEST_F(PackFilesTest, PacksThatUnpackBeyondTheirBytesAreRefused) {
    const Bytes good = GoldenPack(true);
    const size_t dir = 22, blocks = 22 + 3 * 88;
    struct Mutation {
        const char* what;
        std::vector<std::pair<size_t, std::int32_t>> sets;
    };
    // In order: block 1 points at the record of block 0; the offsets of blocks 0 and 1 are
    // swapped; C.dat starts at 50, inside A.txt; four blocks are claimed where 160 bytes need
    // three of 64; A.txt claims 200 bytes where three blocks hold 192.
    const Mutation mutations[] = {
        {"two blocks on one record", {{blocks + 12 + 8, kTablesEnd}}},
        {"blocks out of order", {{blocks + 8, kTablesEnd + 68}, {blocks + 12 + 8, kTablesEnd}}},
        {"entries overlapping", {{dir + 2 * 88 + 80, 50}}},
        {"a block no file uses", {{10, 4}}},
        {"a file larger than its blocks", {{dir + 84, 200}}},
    };
    MFPacker packer;
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.what);
        LogCapture log;
        Bytes bad = good;
        for (const auto& s : m.sets) Set32(bad, s.first, s.second);
        WritePack(bad);
        MFEngine pack;
        EXPECT_FALSE(pack.Init(m_Pack.c_str()));
        EXPECT_EQ(packer.Test(m_Pack.c_str(), nullptr), -1.0f);
        EXPECT_FALSE(log.Messages().empty());
    }
}

TEST_F(PackFilesTest, UnpackChecksBlockSumsAndWritesNothingDamaged) {
    Bytes bad = GoldenPack(true);
    // A byte of the stored first block changed: it still "unpacks", only its sum tells.
    bad[kTablesEnd + 4 + 10] ^= 0x01;
    WritePack(bad);
    LogCapture log;
    MFPacker packer;
    const fs::path out = m_Dir.Path() / "out";
    const char* names[] = {"Data\\A.txt", "Data\\Sub\\C.dat"};
    // A.txt needs blocks 0 and 1, so the bad block 0 stops it and no partial file may remain.
    // C.dat lies in blocks 1 and 2 and is not affected, but the overall result is still false.
    EXPECT_FALSE(packer.Unpack(out.string().c_str(), m_Pack.c_str(), names, 2, nullptr));
    EXPECT_FALSE(fs::exists(out / "Data" / "A.txt"));
    EXPECT_EQ(testsupport::ReadFile(out / "Data" / "Sub" / "C.dat"), Str(FileC())) << "undamaged files still come out";
    EXPECT_NE(log.Read().find("wrong byte sum of block 0"), std::string::npos);
    EXPECT_EQ(packer.Test(m_Pack.c_str(), nullptr), -1.0f);
}

// Goes through three kinds of link in the target folder: a directory link on the way, a link in
// place of the file, and a hard link. In each case the file outside must keep its text "precious".
TEST_F(PackFilesTest, UnpackNeverFollowsLinksInItsFolder) {
    WritePack(GoldenPack(true));
    const fs::path out = m_Dir.Path() / "out", outside = m_Dir.Path() / "outside";
    fs::create_directories(out);
    fs::create_directories(outside);
    testsupport::WriteFile(outside / "C.dat", "precious");
    testsupport::WriteFile(outside / "A.txt", "precious");
    // "Data" leads outside; "Data2\Sub\C.dat" is a link to a file outside.
    fs::create_directory_symlink(outside, out / "Data");
    LogCapture log;
    MFPacker packer;
    const char* names[] = {"Data\\A.txt", "Data\\Sub\\C.dat"};
    EXPECT_FALSE(packer.Unpack(out.string().c_str(), m_Pack.c_str(), names, 2, nullptr));
    EXPECT_EQ(testsupport::ReadFile(outside / "A.txt"), "precious");
    // Not even the folder for C.dat may be created behind the link.
    EXPECT_FALSE(fs::exists(outside / "Sub"));

    // Removes the link itself and not the folder it leads to, so the files outside are still there
    // for the next step.
    fs::remove(out / "Data");
    fs::create_directories(out / "Data" / "Sub");
    fs::create_symlink(outside / "C.dat", out / "Data" / "Sub" / "C.dat");
    // Only C.dat is refused now, and its link stays as it was. A.txt has a real folder and is
    // written, although the call as a whole returns false.
    EXPECT_FALSE(packer.Unpack(out.string().c_str(), m_Pack.c_str(), names, 2, nullptr));
    EXPECT_EQ(testsupport::ReadFile(outside / "C.dat"), "precious");
    EXPECT_TRUE(fs::is_symlink(out / "Data" / "Sub" / "C.dat"));
    EXPECT_EQ(testsupport::ReadFile(out / "Data" / "A.txt"), Str(FileA()));

    // A second hard link of a file outside is replaced, not written through.
    fs::remove(out / "Data" / "Sub" / "C.dat");
    fs::create_hard_link(outside / "C.dat", out / "Data" / "Sub" / "C.dat");
    // Here the call succeeds: a hard link cannot be told from a plain file by its type, so the old
    // name is replaced by a new file. Writing into the existing one would change the file outside
    // as well, since both names share the same data.
    EXPECT_TRUE(packer.Unpack(out.string().c_str(), m_Pack.c_str(), names, 2, nullptr));
    EXPECT_EQ(testsupport::ReadFile(outside / "C.dat"), "precious");
    EXPECT_EQ(testsupport::ReadFile(out / "Data" / "Sub" / "C.dat"), Str(FileC()));
}

}  // namespace

/*
 * Exercises two file managers behind one interface: a standard one, and a pack-aware one that
 * hands out its own handler for reading and the standard handler for writing. Handlers come from
 * Open and go back through Close, which also clears the caller's pointer. WriteStream and
 * ReadStream move frames, a four-byte count followed by that many bytes, and the two readers
 * differ on an empty frame. Most tests work on files in a temporary folder; the flush test writes
 * to a device.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "LogCapture.h"
#include "support/TestSupport.h"
#include "engine/FileManager.h"
#include "engine/MemoryStream.h"
#include "platform/PathResolver.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// The four bytes of a frame's count, in the machine's own byte order.
std::string Int32(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

class FileManagerTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return platform::ToWinPath((m_Dir.Path() / name).string()); }
    TempDir m_Dir{"files"};
};

TEST_F(FileManagerTest, StandardManagerOpensReadsAndWrites) {
    CStdFileManager manager;
    const std::string path = Path("a.bin");
    EXPECT_FALSE(manager.Exists(path.c_str()));
    // A read-only open of a missing file must fail and leave no file behind; the open for writing
    // below is what creates it.
    EXPECT_EQ(manager.Open(path.c_str(), true), nullptr);
    EXPECT_FALSE(fs::exists(m_Dir.Path() / "a.bin"));

    IFileHandler* f = manager.Open(path.c_str(), false);  // creates
    ASSERT_NE(f, nullptr);
    CMemoryStream empty;
    EXPECT_FALSE(f->WriteStream(empty));  // the zero count is written all the same
    CMemoryStream data;
    data.Write("hello", 5);
    EXPECT_TRUE(f->WriteStream(data));
    EXPECT_EQ(f->Write("!", 1), 1);
    // The empty frame takes 4 bytes, "hello" with its count 4 + 5, and "!" one more: 14.
    EXPECT_EQ(f->GetLength(), 14);
    EXPECT_TRUE(manager.Close(f));
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(testsupport::ReadFile(m_Dir.Path() / "a.bin"), Int32(0) + Int32(5) + "hello!");

    // Opening for writing again keeps what is there ("rb+").
    f = manager.Open(path.c_str(), false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetLength(), 14);
    CMemoryStream in;
    EXPECT_FALSE(f->ReadStream(in));  // an empty frame reads as a failure here
    EXPECT_TRUE(f->ReadStream(in));
    EXPECT_EQ(in.GetEnd(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in.GetData()), 5), "hello");
    char c = 0;
    EXPECT_EQ(f->Read(&c, 1), 1);
    EXPECT_EQ(f->Read(&c, 1), 0);
    EXPECT_TRUE(f->IsEOF());
    manager.Close(f);
}

TEST_F(FileManagerTest, PackAwareManagerReadsOnlyAndWritesThroughTheStandardHandler) {
    CMFMFileManager* manager = new CMFMFileManager;
    const std::string path = Path("b.bin");
    IFileHandler* w = manager->Open(path.c_str(), false);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(dynamic_cast<CStdFileHandler*>(w), nullptr);
    CMemoryStream empty;
    w->WriteStream(empty);
    // Three bytes written in one call return 1, so this result is not a byte count, unlike that of
    // the pack-aware Read below.
    EXPECT_EQ(w->Write("xyz", 3), 1);
    EXPECT_TRUE(manager->Close(w));

    IFileHandler* r = manager->Open(path.c_str(), true);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(dynamic_cast<CMFMFileHandler*>(r), nullptr);
    EXPECT_EQ(r->Write("q", 1), 0);
    EXPECT_FALSE(r->WriteStream(empty));
    CMemoryStream in;
    EXPECT_TRUE(r->ReadStream(in));  // the empty frame is a success here
    char buf[8] = {};
    EXPECT_EQ(r->Read(buf, 8), 3);  // the bytes there were
    EXPECT_TRUE(r->IsEOF());
    EXPECT_TRUE(manager->Close(r));
    EXPECT_EQ(manager->Open(Path("missing").c_str(), true), nullptr);
    EXPECT_TRUE(manager->Exists(path.c_str()));
    EXPECT_FALSE(manager->Exists(Path("missing").c_str()));
    delete manager;
}

TEST_F(FileManagerTest, ReadStreamRefusesFramesTheFileCannotHold) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short count", std::string("\x05\x00", 2)},
        {"short data", Int32(10) + "abc"},
        {"negative count", Int32(-4) + "abcd"},
        {"huge count", Int32(0x7FFFFFFF) + "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::WriteFile(m_Dir.Path() / "frame.bin", c.bytes);
        const std::string path = Path("frame.bin");
        CStdFileManager std;
        CMFMFileManager* pack = new CMFMFileManager;
        // The casts give both pointers one type; without them the braced list has no common
        // element type and the loop does not compile.
        for (IFileManager* manager : {static_cast<IFileManager*>(&std), static_cast<IFileManager*>(pack)}) {
            IFileHandler* f = manager->Open(path.c_str(), true);
            ASSERT_NE(f, nullptr);
            CMemoryStream in;
            EXPECT_FALSE(f->ReadStream(in));
            // The bound holds even for the claim of 0x7FFFFFFF bytes, so a bad count must be
            // refused before the buffer grows to it.
            EXPECT_LT(in.GetCapacity(), 100);  // nothing was allocated for the claimed length
            manager->Close(f);
        }
        delete pack;
    }
}

TEST_F(FileManagerTest, ReadFullyCountsBothWays) {
    testsupport::WriteFile(m_Dir.Path() / "c.bin", "12345");
    const std::string path = Path("c.bin");
    CStdFileHandler s;
    CMFMFileHandler p;
    for (IFileHandler* f : {static_cast<IFileHandler*>(&s), static_cast<IFileHandler*>(&p)}) {
        ASSERT_TRUE(f->Open(path.c_str(), true));
        char buf[8];
        EXPECT_TRUE(ReadFully(f, buf, 3));
        // Three of the five bytes are gone. The two that remain do not fill the request, and a
        // partial read counts as a failure.
        EXPECT_FALSE(ReadFully(f, buf, 3));
        EXPECT_TRUE(f->Close());
    }
}

}  // namespace

namespace {

TEST_F(FileManagerTest, CloseReportsAFlushThatFails) {
    // /dev/full takes writes into the buffer and fails them when they are flushed.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    CStdFileManager standard;
    CMFMFileManager packAware;
    for (IFileManager* manager : {static_cast<IFileManager*>(&standard), static_cast<IFileManager*>(&packAware)}) {
        IFileHandler* h = manager->Open("/dev/full", false);
        ASSERT_NE(h, nullptr);
        // 64 bytes fit in the stream's buffer, so Write succeeds and the error first shows when
        // Close flushes.
        const char bytes[64] = {1, 2, 3};
        EXPECT_EQ(h->Write(bytes, sizeof(bytes)), 1) << "buffered";
        EXPECT_FALSE(manager->Close(h));
        // The pointer is cleared even when the close reports a failure, so the caller is not left
        // with a stale handler.
        EXPECT_EQ(h, nullptr);
    }
}

}  // namespace

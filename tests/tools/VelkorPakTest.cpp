/*
 * Runs the pack tool as a separate process and checks its exit status, its printed text and the
 * files it leaves on disk. Each test works in its own temporary folder, builds packs there and
 * passes their paths through the shell. MFPacker is also called directly, to read names back and
 * to store names that a folder could not supply. Folders are compared as sorted lists of path and
 * content.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "engine/PackFiles.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

struct SRun {
    int status;
    std::string output;  // standard output and error together
};

SRun RunPak(const std::string& args) {
    // The arguments go into a shell line as they are, so callers must quote each path themselves.
    const std::string command = testsupport::Quoted(testsupport::BinaryDir() / "tools" / "velkor-pak") + " " + args + " 2>&1";
    // -1 matches none of the exit codes expected below (0, 1, 2).
    SRun run{-1, ""};
    run.output = testsupport::RunCommand(command, &run.status);
    return run;
}

// Lists each regular file as "relative/path=content"; an empty file still appears, an empty folder
// does not.
std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out.push_back(fs::relative(e.path(), root).generic_string() + "=" + testsupport::ReadFile(e.path()));
    // Directory iteration has no fixed order, so two equal trees compare equal only once sorted.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(VelkorPak, BuildTestUnpackRoundTrip) {
    TempDir dir("pak");
    const fs::path src = dir.Path() / "src";
    std::string big;
    // The shift changes the pattern every 128 bytes: i = 128 gives 3968 ^ 1 = 3969, stored as its
    // low byte, 129.
    for (int i = 0; i < 150000; ++i) big += static_cast<char>((i * 31) ^ (i >> 7));
    testsupport::WriteFile(src / "Data" / "Textures" / "Sky.tm", big);
    testsupport::WriteFile(src / "Data" / "CONFIG" / "objects.ini", std::string(70000, 'o'));
    testsupport::WriteFile(src / "Data" / "empty.bin", "");

    SRun built = RunPak("build " + testsupport::Quoted(src) + " " + testsupport::Quoted(dir.Path() / "a.pak") + " --block-size 32768");
    ASSERT_EQ(built.status, 0) << built.output;
    // The same folder gives the same pack.
    ASSERT_EQ(RunPak("build " + testsupport::Quoted(src) + " " + testsupport::Quoted(dir.Path() / "b.pak") + " --block-size 32768").status, 0);
    EXPECT_EQ(testsupport::ReadFile(dir.Path() / "a.pak"), testsupport::ReadFile(dir.Path() / "b.pak"));

    MFPacker packer;
    std::vector<std::string> names;
    ASSERT_TRUE(packer.GetFileNames((dir.Path() / "a.pak").string().c_str(), names));
    // Uppercase sorts before lowercase, so "empty.bin" comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"Data\\CONFIG\\objects.ini", "Data\\Textures\\Sky.tm",
                                               "Data\\empty.bin"}));

    SRun tested = RunPak("test " + testsupport::Quoted(dir.Path() / "a.pak"));
    ASSERT_EQ(tested.status, 0) << tested.output;
    EXPECT_NE(tested.output.find("Files: 3\n"), std::string::npos) << tested.output;
    EXPECT_NE(tested.output.find("Block size: 32768\n"), std::string::npos) << tested.output;
    // 150000 + 70000 + 0 bytes, the sizes before packing.
    EXPECT_NE(tested.output.find("Data size: 220000\n"), std::string::npos) << tested.output;

    SRun unpacked = RunPak("unpack " + testsupport::Quoted(dir.Path() / "a.pak") + " " + testsupport::Quoted(dir.Path() / "out"));
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    EXPECT_EQ(Tree(dir.Path() / "out"), Tree(src));
}

TEST(VelkorPak, DamagedAndHostilePacksFail) {
    TempDir dir("pak");
    testsupport::WriteFile(dir.Path() / "src" / "f.txt", std::string(5000, 'f'));
    ASSERT_EQ(RunPak("build " + testsupport::Quoted(dir.Path() / "src") + " " + testsupport::Quoted(dir.Path() / "good.pak")).status, 0);
    const std::string good = testsupport::ReadFile(dir.Path() / "good.pak");

    testsupport::WriteFile(dir.Path() / "trunc.pak", good.substr(0, good.size() - 3));
    testsupport::WriteFile(dir.Path() / "junk.pak", "not a pack at all");
    // "missing.pak" is never written, so an absent file must give the same status and message as a
    // damaged one.
    for (const char* bad : {"trunc.pak", "junk.pak", "missing.pak"}) {
        SCOPED_TRACE(bad);
        SRun t = RunPak("test " + testsupport::Quoted(dir.Path() / bad));
        EXPECT_EQ(t.status, 1);
        EXPECT_NE(t.output.find("damaged or not a pack"), std::string::npos) << t.output;
        EXPECT_NE(RunPak("unpack " + testsupport::Quoted(dir.Path() / bad) + " " + testsupport::Quoted(dir.Path() / "x")).status, 0);
    }

    // Names that would climb out of the folder are refused; the rest is written.
    const std::string f = (dir.Path() / "src" / "f.txt").string();
    const char* names[] = {"ok.txt", "..\\up.txt", "\\root.txt", "D:\\drive.txt"};
    // These pointers borrow from f, which must outlive the Pack call.
    const char* sources[] = {f.c_str(), f.c_str(), f.c_str(), f.c_str()};
    MFPacker packer;
    ASSERT_TRUE(packer.Pack((dir.Path() / "hostile.pak").string().c_str(), names, sources, 4, 4096, 5, 0.0f,
                            nullptr, nullptr));
    SRun u = RunPak("unpack " + testsupport::Quoted(dir.Path() / "hostile.pak") + " " + testsupport::Quoted(dir.Path() / "work" / "out"));
    EXPECT_NE(u.status, 0);
    EXPECT_EQ(Tree(dir.Path() / "work"), std::vector<std::string>{"out/ok.txt=" + std::string(5000, 'f')});

    // An unknown command has its own status, distinct from the 1 for a bad pack.
    EXPECT_EQ(RunPak("frobnicate").status, 2);
}

}  // namespace

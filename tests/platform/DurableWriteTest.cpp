// The durable save: a writer killed at any point leaves the old file or the new one, whole,
// and temporary files of cut saves go with the next save that succeeds.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DurableWrite, AWriterKilledAtAnyPointLeavesTheOldOrTheNewFileWhole) {
    TempDir dir("durable");
    const std::string target = dir.Str() + "/save.bin";
    const std::string oldBytes(300000, 'o'), newBytes(700000, 'n');
    ASSERT_TRUE(platform::WriteLinuxFileAtomically(target, oldBytes));
    std::mt19937 random(20261214);
    for (int round = 0; round < 40; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            for (int i = 0;; ++i) {
                const char mark = 1;
                if (write(pipeFds[1], &mark, 1) != 1) _exit(1);
                platform::WriteLinuxFileAtomically(target, i % 2 ? oldBytes : newBytes);
            }
        }
        close(pipeFds[1]);
        // Some saves begun, then a kill somewhere inside the one under way.
        const int saves = 1 + static_cast<int>(random() % 3);
        char mark;
        for (int i = 0; i < saves; ++i) ASSERT_EQ(read(pipeFds[0], &mark, 1), 1);
        for (unsigned spin = random() % 4000; spin > 0; --spin) sched_yield();
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, nullptr, 0), child);
        close(pipeFds[0]);
        const std::string now = ReadFile(target);
        EXPECT_TRUE(now == oldBytes || now == newBytes) << "round " << round << ": " << now.size() << " bytes";
    }

    // Temporaries of our own pattern beside the target go with the next good save; others stay.
    WriteFile(dir.Path() / "save.bin.tmpAb12Cd", "left by a kill");
    WriteFile(dir.Path() / "save.bin.tmp", "not the pattern");
    WriteFile(dir.Path() / "other.bin.tmpAb12Cd", "another file's");
    ASSERT_TRUE(platform::WriteFileAtomically(platform::ToWinPath(target), "done"));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"other.bin.tmpAb12Cd", "save.bin", "save.bin.tmp"}));
    EXPECT_EQ(ReadFile(target), "done");
}

TEST(DurableWrite, CommitPutsACallersTemporaryFileInPlace) {
    TempDir dir("durable");
    const std::string target = dir.Str() + "/a.arc", temp = target + ".part";
    WriteFile(target, "old");
    WriteFile(temp, "new");
    ASSERT_TRUE(platform::CommitLinuxFile(temp, target));
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_FALSE(fs::exists(temp));
    // A target that cannot be replaced (a folder) keeps the old state and drops the temporary.
    fs::create_directories(dir.Path() / "folder" / "inside");
    WriteFile(temp, "newer");
    EXPECT_FALSE(platform::CommitLinuxFile(temp, (dir.Path() / "folder").string()));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "folder" / "inside"));
}

}  // namespace

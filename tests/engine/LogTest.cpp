/*
 * Checks the lines that the log writes to its files and the trace of handler names it gathers per
 * thread. The fixture pins the time with a fake clock and sends g_Log to a folder of its own; the
 * tests then log and compare what they read back. A message equal to the last one is dropped, so
 * tests that count lines must vary their texts.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "engine/Log.h"
#include "platform/WinTime.h"

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClock(&clock); }
    // Runs before the fixture's members are destroyed, so the platform lets go of the clock while
    // it still exists.
    void TearDown() override { platform::SetClock(nullptr); }
    platform::FakeClock clock;
    LogCapture log;
};

TEST_F(LogTest, StampIsSpacePadded) {
    // Fields are padded to fixed widths: two for day, month, hour, minute and second, four for the
    // year, three for milliseconds. With the separators and the final space that makes the 24
    // characters LogCapture::Messages cuts off.
    struct Case {
        SYSTEMTIME time;  // year, month, day of week, day, hour, minute, second, millisecond
        const char* stamp;
    } cases[] = {
        {{2026, 3, 0, 5, 7, 8, 9, 45}, " 5- 3-2026  7: 8: 9: 45 "},
        {{2026, 12, 0, 31, 23, 59, 58, 999}, "31-12-2026 23:59:58:999 "},
        {{999, 1, 0, 1, 0, 0, 0, 0}, " 1- 1- 999  0: 0: 0:  0 "},
    };
    int i = 0;
    for (const auto& c : cases) {
        clock.local = c.time;
        g_Log.Error("line %d", i++);
    }
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(lines[k], std::string(cases[k].stamp) + "line " + std::to_string(k));
}

TEST_F(LogTest, RepeatedMessagesAreWrittenOnce) {
    g_Log.Error("A");
    g_Log.Error("A");
    g_Log.Error("B");
    // Only the message just before counts as a repeat, so this A is written again after B.
    g_Log.Error("A");
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"A", "B", "A"}));

    // A debug line equal to the last error line is suppressed too; a debug line then
    // empties the last message, so the same error is written again after it.
    g_Log.Debug("A");
    EXPECT_EQ(log.Read("debug.log"), "");
    g_Log.Debug("D");
    g_Log.Error("A");
    EXPECT_EQ(log.Read("debug.log"), "D\n");
    EXPECT_EQ(log.Messages().back(), "A");
    EXPECT_EQ(log.Messages().size(), 4u);
}

TEST_F(LogTest, MessagesAreWrittenUnchangedAndCut) {
    g_Log.Error("%s", "100% sure %d");
    // The null file name ends up in error.log. The text is not taken as a format, which would look
    // for arguments that were not passed.
    g_Log.WriteLine(nullptr, "raw %s %n", true);
    g_Log.Error("%s", std::string(3000, 'z').c_str());
    auto messages = log.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "100% sure %d");
    EXPECT_EQ(messages[1], "raw %s %n");
    EXPECT_EQ(messages[2], std::string(2047, 'z'));
}

TEST_F(LogTest, WriteToNamesItsOwnFile) {
    // The first argument switches the stamp: this line has none, the next two do.
    g_Log.WriteTo(false, "sound.log", "plain %d", 1);
    g_Log.WriteTo(true, "sound.log", "stamped");
    g_Log.WriteTo(true, "sound.log", "stamped");  // WriteTo empties the last message
    auto lines = log.Lines("sound.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "plain 1");
    EXPECT_EQ(lines[1].substr(24), "stamped");
    EXPECT_EQ(log.Read(), "");
}

TEST_F(LogTest, FolderGetsItsBackslash) {
    // A separate log leaves the folder of g_Log alone.
    CLog other;
    other.SetFolder("C:\\Games\\Velkor");
    EXPECT_STREQ(other.GetFolder(), "C:\\Games\\Velkor\\");
    other.SetFolder("D:\\x\\");
    EXPECT_STREQ(other.GetFolder(), "D:\\x\\");
    other.SetFolder("");
    EXPECT_STREQ(other.GetFolder(), "");
}

// XCATCH adds its name to the trace and lets the exception go on, so Outer can add its own name
// after this one.
void Inner() {
    XTRY
        throw std::runtime_error("boom");
    XCATCH("CInner::Load")
}

void Outer() {
    XTRY
        Inner();
    XCATCH("COuter::Run()")
}

TEST_F(LogTest, TraceNamesTheHandlersInnermostFirst) {
    EXPECT_STREQ(g_Log.GetTrace(), "EXEPTION:");
    EXPECT_THROW(Outer(), std::runtime_error);
    EXPECT_STREQ(g_Log.GetTrace(), "EXEPTION:->CInner::Load->COuter::Run()");
    // Writes the trace as an error line, then cuts it back to its prefix.
    g_Log.FlushTrace();
    EXPECT_STREQ(g_Log.GetTrace(), "EXEPTION:");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"EXEPTION:->CInner::Load->COuter::Run()"});
}

TEST_F(LogTest, TraceOverflowDropsTheNameAndRestarts) {
    // "EXEPTION:" (9) + "->" + 2029 characters: 2040.
    g_Log.AddTrace(std::string(2029, 'n').c_str());
    ASSERT_EQ(std::string(g_Log.GetTrace()).size(), 2040u);
    // 2040 + 2 for the arrow + 10 is 2052, over the limit of 2047, so the name is lost and the
    // trace restarts as "...->". The next name brings its own arrow, hence the doubled one.
    g_Log.AddTrace("0123456789");
    EXPECT_STREQ(g_Log.GetTrace(), "...->");
    g_Log.AddTrace("CNext::Go");
    EXPECT_STREQ(g_Log.GetTrace(), "...->->CNext::Go");

    // 2035 characters and a name of ten still fit exactly in 2047.
    g_Log.ResetTrace();
    g_Log.AddTrace(std::string(2024, 'm').c_str());
    g_Log.AddTrace("0123456789");
    EXPECT_EQ(std::string(g_Log.GetTrace()).size(), 2047u);
}

TEST_F(LogTest, EachThreadHasItsOwnTrace) {
    g_Log.AddTrace("CMain::Step");
    std::string seenByWorker;
    std::thread worker([&] {
        seenByWorker = g_Log.GetTrace();
        g_Log.AddTrace("CLoader::Load");
        g_Log.FlushTrace();
    });
    // The join orders the worker's write to seenByWorker before the read below.
    worker.join();
    EXPECT_EQ(seenByWorker, "EXEPTION:");
    EXPECT_STREQ(g_Log.GetTrace(), "EXEPTION:->CMain::Step");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"EXEPTION:->CLoader::Load"});
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
    // Both are constants, so the lambda can use lines without capturing it.
    const int threads = 6, lines = 50;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            // Each text is unique, so none is dropped as a repeat, and the 200 equal letters show
            // up any mixing between threads.
            for (int i = 0; i < lines; ++i) g_Log.Error("thread %d line %d %s", t, i, std::string(200, 'a' + t).c_str());
        });
    for (auto& th : pool) th.join();
    auto messages = log.Messages();
    ASSERT_EQ(messages.size(), static_cast<size_t>(threads * lines));
    std::set<std::string> unique(messages.begin(), messages.end());
    EXPECT_EQ(unique.size(), messages.size());
    for (const auto& m : messages) {
        // "thread " is 7 characters, so m[7] is the thread number; this holds only for fewer than
        // 11 threads.
        int t = m[7] - '0';
        EXPECT_EQ(m.substr(m.size() - 200), std::string(200, 'a' + t)) << m;
    }
}

}  // namespace

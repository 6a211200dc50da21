// A replay on the command line: quotation marks trimmed, the start-up folder tried for a
// relative name, the replay extension required (any letter case), nothing for options.
#include <gtest/gtest.h>

#include "game/CommandLineReplay.h"
#include "platform/PathResolver.h"
#include "support/TestSupport.h"

namespace {

TEST(CommandLineReplay, FoundFilesWithTheReplayExtensionOnly) {
    testsupport::TempDir dir("cmdreplay");
    testsupport::WriteFile(dir.Path() / "Canyon 01.01.2000 00-00.vrp", "x");
    testsupport::WriteFile(dir.Path() / "notes.txt", "x");
    const std::string start = platform::ToWinPath(dir.Str());
    const std::string full = start + "\\Canyon 01.01.2000 00-00.vrp";
    const struct {
        std::string line;
        bool found;
        std::string path;
    } rows[] = {
        {full, true, full},
        {"\"" + full + "\"", true, full},
        {"Canyon 01.01.2000 00-00.vrp", true, full},  // below the start-up folder
        {"\"Canyon 01.01.2000 00-00.VRP\"", true, start + "\\Canyon 01.01.2000 00-00.VRP"},
        {"notes.txt", false, ""},
        {"missing.vrp", false, ""},
        {"-m TRACK_02", false, ""},
        {"", false, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        std::string path = "old";
        EXPECT_EQ(FindCommandLineReplay(r.line.c_str(), start.c_str(), ".vrp", path), r.found);
        EXPECT_EQ(path, r.path);
    }
}

}  // namespace

// The application's videos: the intro sequence by the player's results, and the names that
// scripts queue, which must stay inside the base folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/MediaPlayer.h"
#include "resources/ResourceEngine.h"
#include "game/XqApp.h"
#include "platform/PathResolver.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class CScriptedPlayer : public IMediaPlayer {
public:
    explicit CScriptedPlayer(std::vector<int> results) : m_Results(std::move(results)) {}
    int GetObjectSize() override { return sizeof(*this); }
    void Init(IMediaOutput*) override {}
    int Play(const char* path, bool) override {
        m_Played.push_back(path);
        return m_Played.size() <= m_Results.size() ? m_Results[m_Played.size() - 1] : 0;
    }
    std::vector<int> m_Results;
    std::vector<std::string> m_Played;
};

TEST(XqVideo, TheIntroSequenceStopsOnASkipAndGoesOnAfterALostDevice) {
    const struct {
        std::vector<int> results;
        int played;
    } cases[] = {
        {{0, 0, 0}, 3},
        {{1}, 1},        // skipped in the first: the other two are not played
        {{0, 1}, 2},
        {{2, 2, 0}, 3},  // a lost device ends only its own video
    };
    for (const auto& c : cases) {
        CScriptedPlayer player(c.results);
        EXPECT_EQ(PlayIntroSequence(player), c.played);
        ASSERT_EQ(static_cast<int>(player.m_Played.size()), c.played);
        EXPECT_EQ(player.m_Played[0], "Data\\Video\\Norv.ogg");
        if (c.played == 3)
            EXPECT_EQ(player.m_Played[2], "Data\\Video\\intro.ogg");
    }
}

TEST(XqVideo, QueuedNamesResolveInsideTheBaseFolderOnly) {
    testsupport::TempDir dir("videoqueue");
    const fs::path base = dir.Path() / "base";
    fs::create_directories(base / "Data" / "Video");
    fs::create_directories(dir.Path() / "outside");
    fs::create_symlink(dir.Path() / "outside", base / "Data" / "Out");
    char saved[sizeof(g_szBaseFolder)];
    std::memcpy(saved, g_szBaseFolder, sizeof(saved));
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s\\", platform::ToWinPath(base.string()).c_str());

    const struct {
        const char* name;
        const char* expected;  // below the base folder, or null: refused
    } cases[] = {
        {"Data\\Video\\story.bik", "Data\\Video\\story.ogg"},
        {"Data\\Video\\story", "Data\\Video\\story.ogg"},
        {"Data\\Video\\a.b\\story", "Data\\Video\\a.b\\story.ogg"},
        {"..\\story.ogg", nullptr},
        {"Data\\..\\..\\story.ogg", nullptr},
        {"Data\\Video\\.. \\..\\..\\story.ogg", nullptr},  // Windows drops the trailing blank
        {"C:\\story.ogg", nullptr},
        {"\\etc\\story.ogg", nullptr},
        {"/etc/story.ogg", nullptr},
        {"Data\\Out\\story.ogg", nullptr},  // a link out of the base folder
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string path;
        const bool ok = ResolveQueuedVideo(c.name, path);
        EXPECT_EQ(ok, c.expected != nullptr) << c.name;
        if (c.expected && ok)
            EXPECT_EQ(path, MakeBasePath(c.expected)) << c.name;
    }
    std::memcpy(g_szBaseFolder, saved, sizeof(saved));
}

}  // namespace

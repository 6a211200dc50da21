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
#include "engine/InterfaceRegistry.h"
#include "engine/Options.h"
#include "game/RegisterInterfaces.h"
#include "platform/WinWindow.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Checks video playback through fake players that stand behind IMediaPlayer, so no real video is
// decoded. One fake returns scripted results and records paths, which shows how the intro sequence
// reacts to each result. Another records the window holding the mouse capture during each Play
// call, for the intro and for the queued videos alike. Name resolution is checked against a
// temporary folder tree. The tests change process-wide state such as the base folder, the engine
// options and the player factory, and put it back at their end.
class CScriptedPlayer : public IMediaPlayer {
public:
    explicit CScriptedPlayer(std::vector<int> results) : m_Results(std::move(results)) {}
    int GetObjectSize() override { return sizeof(*this); }
    void Init(IMediaOutput*) override {}
    int Play(const char* path, bool) override {
        m_Played.push_back(path);
        // The path is recorded first, so the call number is already the size: with results {0, 1}
        // the second call sees size 2 and returns element 1. Calls past the end of the list return
        // 0, the result that lets the sequence go on.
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
        // The returned count includes the video that was skipped: {0, 1} gives 2, not 1.
        EXPECT_EQ(PlayIntroSequence(player), c.played);
        // Fatal on a mismatch, because the indexing below would read past the end of a shorter
        // list.
        ASSERT_EQ(static_cast<int>(player.m_Played.size()), c.played);
        EXPECT_EQ(player.m_Played[0], "Data\\Video\\Norv.ogg");
        if (c.played == 3) {
            EXPECT_EQ(player.m_Played[2], "Data\\Video\\intro.ogg");
        }
    }
}

TEST(XqVideo, QueuedNamesResolveInsideTheBaseFolderOnly) {
    testsupport::TempDir dir("videoqueue");
    const fs::path base = dir.Path() / "base";
    fs::create_directories(base / "Data" / "Video");
    fs::create_directories(dir.Path() / "outside");
    // The link's own path lies below the base folder, so comparing the text of the name alone
    // would accept Data\Out; its target has to be resolved to refuse it.
    fs::create_symlink(dir.Path() / "outside", base / "Data" / "Out");
    char saved[sizeof(g_szBaseFolder)];
    std::memcpy(saved, g_szBaseFolder, sizeof(saved));
    // The base folder is kept in Windows form with a closing backslash, so relative names can be
    // appended directly.
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s\\", platform::ToWinPath(base.string()).c_str());

    const struct {
        const char* name;
        // An accepted name ends in .ogg: .bik is replaced, and a name without an extension gains
        // one. The dot in the folder a.b must not count as an extension.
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
        if (c.expected && ok) {
            EXPECT_EQ(path, MakeBasePath(c.expected)) << c.name;
        }
    }
    // The checks above are all non-fatal, so a failed case still reaches this restore.
    std::memcpy(g_szBaseFolder, saved, sizeof(saved));
}

// A player that notes whether the window held the mouse while it played.
class CCaptureProbe : public IMediaPlayer {
public:
    int GetObjectSize() override { return sizeof(*this); }
    void Init(IMediaOutput*) override {}
    int Play(const char*, bool) override {
        s_Seen.push_back(GetCapture());
        return 0;
    }
    // Static because the factory creates the players and the test holds no pointer to them; clear
    // it before each routine.
    static inline std::vector<HWND> s_Seen;
};
IInterface* MakeCaptureProbe() { return new CCaptureProbe; }

LRESULT ProbeWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST(XqVideo, BothVideoRoutinesHoldTheMouseWhilePlaying) {
    platform::SetHeadlessWindows(true);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ProbeWndProc;
    wc.lpszClassName = "VideoCaptureProbe";
    RegisterClassExA(&wc);
    CXqApp app;
    app.m_hWnd = CreateWindowExA(0, "VideoCaptureProbe", "", 0, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(app.m_hWnd, nullptr);
    // Both routines under test get their player through this slot, so the probe must be registered
    // before they run.
    RegisterInterfaceFactory(&g_iSlot_IMediaPlayer, MakeCaptureProbe, "IGUID_IMediaPlayer");
    const bool video = g_EngineOptions.bVideo;
    g_EngineOptions.bVideo = true;

    CCaptureProbe::s_Seen.clear();
    app.PlayIntroVideos();
    // One entry for each of the three intro videos, each naming the application's window; a null
    // entry would mean the capture was not held during that video.
    EXPECT_EQ(CCaptureProbe::s_Seen, std::vector<HWND>(3, app.m_hWnd));
    EXPECT_EQ(GetCapture(), nullptr);

    CCaptureProbe::s_Seen.clear();
    std::snprintf(app.m_szVideoQueue[0], sizeof(app.m_szVideoQueue[0]), "Data\\Video\\story.bik");
    app.m_iVideoCount = 1;
    app.PlayVideos();
    EXPECT_EQ(CCaptureProbe::s_Seen, std::vector<HWND>(1, app.m_hWnd));
    EXPECT_EQ(GetCapture(), nullptr);

    // A capturing window that goes away gives the capture back.
    SetCapture(app.m_hWnd);
    DestroyWindow(app.m_hWnd);
    EXPECT_EQ(GetCapture(), nullptr);
    app.m_hWnd = nullptr;
    g_EngineOptions.bVideo = video;
    // The registry outlives the test, so later tests would otherwise be given the probe.
    RegisterInterfaceFactory(&g_iSlot_IMediaPlayer, CreateMediaPlayer, "IGUID_IMediaPlayer");
    platform::SetHeadlessWindows(false);
}

}  // namespace

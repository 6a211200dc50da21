/*
 * Builds a temporary base folder with a track list and an empty profiles folder, then loads that
 * list and installs it as the current one until the fixture is destroyed. Folder hands the
 * profiles path to code that takes a plain function, so the path sits in a static that the newest
 * fixture overwrites.
 */
#pragma once
// A profile folder and a track list in a temporary base folder for the player-file tests.
#include <filesystem>
#include <string>

#include "objects/TrackManager.h"
#include "platform/PathResolver.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"

class CPlayerFilesFixture {
public:
    explicit CPlayerFilesFixture(const char* trackList = "[TRACK_01]\nFileName=a.xqp\n[TRACK_02]\nFileName=track02.xqp\n"
                                                         "Laps=3\nTimeFlow=0\nDefaultWeather=RAIN\n")
        : m_dir("playerfiles"),
          m_base(platform::ToWinPath(m_dir.Str()) + "\\") {
        testsupport::WriteFile(m_dir.Path() / "Data" / "Locs" / "tracks.ini", trackList);
        std::filesystem::create_directories(m_dir.Path() / "profiles");
        m_list.Init("Data\\Locs\\tracks.ini ");
        SetTrackList(&m_list);
        s_folder = platform::ToWinPath((m_dir.Path() / "profiles").string()) + "\\";
    }
    ~CPlayerFilesFixture() { SetTrackList(nullptr); }

    static bool Folder(std::string& out) {
        out = s_folder;
        return true;
    }
    const std::filesystem::path& Dir() const { return m_dir.Path(); }
    std::filesystem::path Profiles() const { return m_dir.Path() / "profiles"; }

    static inline std::string s_folder;

private:
    // The order counts: m_base is built from m_dir, and destruction runs backwards.
    testsupport::TempDir m_dir;
    sampledata::CBaseFolderScope m_base;
    CTrackManager m_list;
};

// libFuzzer target: the track list ("Data\Locs\tracks.ini") from untrusted bytes, read
// below a base folder, then every track's record walked.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "FuzzFile.h"
#include "resources/ResourceEngine.h"
#include "objects/TrackManager.h"

// Each input becomes the ini file that a fresh list parses; every id the list then reports is
// looked up again to check the record it leads to.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string locs = [] {
        // The folders are made parent first, since mkdir adds one level a call and fails without
        // its parent.
        std::string base = FuzzFilePath("tracklist") + "-base/";
        ::mkdir(base.c_str(), 0755);
        ::mkdir((base + "Data").c_str(), 0755);
        ::mkdir((base + "Data/Locs").c_str(), 0755);
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", base.c_str());
        return base + "Data/Locs/tracks.ini";
    }();
    if (!WriteFuzzFile(locs, data, size)) return 0;
    CTrackManager list;
    list.Init("Data\\Locs\\tracks.ini ");
    for (int i = 0; i < list.GetCount(); ++i) {
        SNameID id = list.GetItem(i).id;
        STrackInfo* info = list.GetTrack(id);
        // A name that fills its array without a closing zero stops the run.
        if (info && info->szFileName[sizeof(info->szFileName) - 1] != 0) __builtin_trap();
    }
    return 0;
}

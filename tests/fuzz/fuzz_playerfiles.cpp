// libFuzzer target: the player's files from untrusted bytes. The first byte picks the
// reader: a profile file, a championship file (then an opponent's upgrade draw against it),
// or a record file (all tables decoded; the player's kept records are one too).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "resources/ResourceEngine.h"
#include "game/GameAccaunt.h"
#include "game/Records.h"
#include "game/Tournament.h"
#include "objects/TrackManager.h"

namespace {


// Two tracks, so that stage entries and record tables have somewhere to go.
CTrackManager* TrackList() {
    static CTrackManager* list = [] {
        std::string base = FuzzFilePath("tracks");
        std::string dir = base + "-base/";
        std::string mkdir = dir + "Data/Locs";
        for (size_t at = 0; (at = mkdir.find('/', at + 1)) != std::string::npos;) ::mkdir(mkdir.substr(0, at).c_str(), 0755);
        ::mkdir(mkdir.c_str(), 0755);
        const char ini[] = "[TRACK_01]\nFileName=a.xqp\n[TRACK_02]\nFileName=b.xqp\nLaps=3\n";
        WriteFuzzFile(mkdir + "/tracks.ini", reinterpret_cast<const std::uint8_t*>(ini), sizeof(ini) - 1);
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", dir.c_str());
        auto* l = new CTrackManager();
        l->Init("Data\\Locs\\tracks.ini");
        SetTrackList(l);
        return l;
    }();
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    TrackList();
    if (size < 1) return 0;
    const std::uint8_t kind = data[0] % 3;
    ++data;
    --size;
    static const std::string path = FuzzFilePath("player");
    if (kind == 0) {
        if (!WriteFuzzFile(path, data, size)) return 0;
        CGameAccaunt profile;
        profile.LoadFromFile(path.c_str());
    } else if (kind == 1) {
        CMemoryStream stream;
        stream.AttachRead(data, static_cast<std::int32_t>(size));
        CTournament setup;
        if (setup.LoadFromStream(stream)) {
            CMemoryStream out;
            out.Reset(64);
            setup.SaveToStream(out);
            // An opponent's level buffer drawn against the loaded levels; the buffer itself
            // comes from the input's first bytes, as unchecked as a script's would be.
            std::int32_t levels[5] = {0, 0, 0, 0, 0};
            std::memcpy(levels, data, std::min(size, sizeof(levels)));
            setup.UpgradeEnemy(levels);
        }
    } else {
        if (!WriteFuzzFile(path, data, size)) return 0;
        CRecords records;
        records.SetFilePath(path);
        // Every table at once, as the kept records of the player's folder are read.
        records.LoadDecoded();
        SNameID track = MakeNameID("TRACK_02");
        for (int d = 0; d < 4; ++d) {
            records.OpenChampionshipRecords(d, true);
            for (int i = 0; i <= records.GetChampionshipRecordCount(); ++i) records.GetChampionshipRecord(i);
            for (int c = 0; c < 3; ++c) {
                records.OpenTrackRecords(d, track, c, true);
                for (int i = 0; i <= records.GetTrackRecordCount(); ++i) records.GetTrackRecord(i);
            }
        }
    }
    return 0;
}

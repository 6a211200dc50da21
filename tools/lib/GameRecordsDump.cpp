/*
 * Loads a records archive through CGameRecords and prints its three tables in index order, one
 * line per record.
 */
#include "tools/lib/GameRecordsDump.h"

#include <cstdio>
#include <memory>

#include "legacy_menus/GameRecords.h"
#include "platform/PathResolver.h"

namespace sampledata {

bool DumpGameRecords(const char* path, std::ostream& out, std::string* error) {
    auto records = std::make_unique<CGameRecords>();
    // A null path becomes an empty string, because std::string cannot be built from a null
    // pointer.
    const std::string win = platform::ToWinPath(path ? path : "");
    if (!records->LoadFromFile(win.c_str(), error)) return false;
    for (int t = 0; t < 3; ++t) {
        const SLegacyRecordTable& table = records->m_Tables[t];
        out << "table " << RecordTableName(t) << " count " << table.iCount << "\n";
        for (int i = 0; i < table.iCount; ++i) {
            const SLegacyRecord& r = table.aRecords[i];
            char line[512];
            // Names print at most 31 characters, which also bounds the read of a field without a
            // closing zero. The kill count is converted because %.3f needs a double.
            std::snprintf(line, sizeof(line),
                          "place %d name \"%.31s\" glider \"%.31s\" scores %d %d %d %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n",
                          i + 1, r.szName, r.szGlider, r.iGameScore, r.iTrackScore, r.iTotalScore, r.fMaxSpeed,
                          r.fMidSpeed, static_cast<double>(r.iKills), r.fBestLap, r.fBestRace, r.fMaxRoadSpeed,
                          r.fMidRoadSpeed);
            out << line;
        }
    }
    return true;
}

}  // namespace sampledata

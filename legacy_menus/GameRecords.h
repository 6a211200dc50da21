#pragma once
// The legacy best-result tables: three ranked tables (game, track, total score) of up to 101
// records each, kept in an archive file as the entry "GAME_RECORDS":
//   int32 version (1), then per table: int32 count, count x 104-byte records in rank order.
// The entry is outside input: a count outside 0..101 or running past the entry refuses the
// whole entry (tables unchanged, logged); names are cut at 31 characters.
#include <cstdint>
#include <string>

class CMemoryStream;

// One best result, stored raw (little-endian, 104 bytes).
struct SLegacyRecord {
    char szName[32];
    std::int32_t iGameScore;   // trunc(max speed) + trunc(mid speed) + kills
    std::int32_t iTrackScore;  // trunc(lap) + trunc(race) + trunc(max road) + trunc(mid road)
    std::int32_t iTotalScore;  // game + track
    float fMaxSpeed;
    float fMidSpeed;
    std::int32_t iKills;
    float fBestLap;
    float fBestRace;
    float fMaxRoadSpeed;
    float fMidRoadSpeed;
    char szGlider[32];

    void Reset();
    // Names and all ten numbers equal; floats by their bits, so a merge of the same file twice
    // (NaN included) adds nothing.
    bool IsEqual(const SLegacyRecord& other) const;
};
static_assert(sizeof(SLegacyRecord) == 104, "records are stored raw");

// A score part from a file float: truncated toward zero, saturated to int32, NaN as 0.
std::int32_t ScoreFromFloat(float value);

struct SLegacyRecordTable {
    static constexpr int kCapacity = 101;
    SLegacyRecord aRecords[kCapacity];
    std::int32_t iCount = 0;

    SLegacyRecordTable() { Reset(); }
    void Reset();
    int Find(const SLegacyRecord& record) const;
    // Ranked insertion by the key (ties go after equals); false when it ranks below a full table.
    bool Add(const SLegacyRecord& record, std::int32_t SLegacyRecord::*key);
    void Write(CMemoryStream& stream) const;
};

enum ERecordTable { RT_GAME = 0, RT_TRACK = 1, RT_TOTAL = 2 };
const char* RecordTableName(int table);

class CGameRecords {
public:
    static constexpr std::int32_t kVersion = 1;

    // Scores are computed from the floats; the record's own scores are replaced.
    bool AddGameRecord(const SLegacyRecord& record);
    bool AddTrackRecord(const SLegacyRecord& record);
    bool AddTotalRecord(const SLegacyRecord& record);

    void SaveToStream(CMemoryStream& stream) const;
    // False (tables unchanged, the reason in *error and the log) on a wrong version or a
    // damaged entry.
    bool LoadFromStream(CMemoryStream& stream, std::string* error = nullptr);
    // False when the file cannot be opened or its entry is damaged; a file without the entry
    // leaves the tables as they are and answers true.
    bool LoadFromFile(const char* path, std::string* error = nullptr);
    bool SaveToFile(const char* path) const;
    // Adds each record of the file's tables that this object's table does not hold yet.
    bool RefreshFromFile(const char* path);

    SLegacyRecordTable m_Tables[3];
};

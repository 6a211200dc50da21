#pragma once
// Local record tables: one championship table per difficulty and one table per difficulty,
// category and track, in the archive "records.rec" of the shared profile folder. Each table
// is an entry sealed with the record key, so an edited table reads as empty while the others
// keep their records.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/IInterface.h"
#include "engine/MemoryStream.h"
#include "engine/NameID.h"
#include "objects/MechStat.h"
#include "objects/RecordSets.h"

struct SRecordTable {
    bool bLoaded = false;
    bool bDecoded = false;
    CMemoryStream raw;  // the sealed entry as read: int32 n, n bytes
    std::vector<std::uint8_t> records;  // count x record size
    int GetCount(int recordSize) const { return static_cast<int>(records.size()) / recordSize; }
};

class CRecords : public IRecords {
public:
    static constexpr int kDifficulties = 4;
    static constexpr int kCategories = 3;
    static constexpr int kTrackSlots = 20;
    static constexpr int kMaxTrackRecords = 10;

    CRecords();
    SNameID GetGUID() override { return MakeGUID("CRecords"); }
    int GetObjectSize() override { return sizeof(*this); }

    bool IsBusy() override { return m_bBusy; }
    bool OpenChampionshipRecords(int difficulty, bool reload) override;
    int GetChampionshipRecordCount() override;
    const SChampionshipRecord& GetChampionshipRecord(int index) override;
    bool AddChampionshipRecord(int difficulty, const char* profile, const std::uint8_t* guid, std::uint32_t rating,
                               const SChampionshipSummary& summary) override;
    bool OpenTrackRecords(int difficulty, SNameID& track, int category, bool reload) override;
    int GetTrackRecordCount() override;
    const STrackRecord& GetTrackRecord(int index) override;
    bool AddTrackRecord(int difficulty, SNameID& track, int category, const char* profile, const std::uint8_t* guid,
                        float value, const STrackRecord& stats) override;
    bool AddRaceRecord(SNameID& track, const SMechStat& stat, const SNameID& config, const char* name,
                       const std::uint8_t* guid) override;
    bool MarkUploadedTrack(int index) override;
    bool MarkUploadedChamp(int index) override;
    int GetRecordTypeCount() override { return kCategories; }
    const SRecordType& GetRecordType(int index) override;

    bool LoadAll();
    bool SaveAll();

    // Saves the records kept while their file was locked by another process, waiting at most
    // waitMs for each file's lock; the number still kept. Those of the shared file wait in the
    // player's own folder ("records.kept") and outlive the game; inMemory gets how many are
    // kept only in memory (lost when the game ends).
    static int SavePendingRecords(int waitMs, int* inMemory = nullptr);
    // Every table loaded and decoded (a table that fails its seal reads as empty).
    bool LoadDecoded();

    // The file used instead of the shared profile folder's "records.rec" (tools, tests).
    void SetFilePath(const std::string& path) { m_sFileOverride = path; }
    std::string GetFilePath() const;

    // Decodes the raw entry of a table; false (the table empty) when its seal fails.
    static bool DecodeTable(SRecordTable& table, int recordSize);
    // The sealed entry (int32 n, n bytes) of decoded records.
    static void EncodeTable(const SRecordTable& table, int recordSize, CMemoryStream& out);
    static std::string TrackEntryName(int difficulty, int category, const char* track);
    static std::string ChampionshipEntryName(int difficulty);
    // The record's accuracy from the race statistics, in percent.
    static int RaceAccuracy(const SMechStat& stat);

    SRecordTable& ChampionshipTable(int difficulty) { return m_Champ[difficulty]; }
    SRecordTable& TrackTable(int difficulty, int category, int slot) { return m_Tracks[difficulty][category][slot]; }

protected:
    // The load-modify-save with the file's lock held (or unavailable).
    bool AddChampionshipRecordLocked(int difficulty, const char* profile, const std::uint8_t* guid,
                                     std::uint32_t rating, const SChampionshipSummary& summary);
    bool AddTrackRecordLocked(int difficulty, SNameID& track, int category, const char* profile,
                              const std::uint8_t* guid, float value, const STrackRecord& stats);
    void SavePendingLocked();
    // The kept file of this player into the shared file, whose lock is held.
    void SaveKeptFileLocked();
    int TrackSlot(SNameID& track);
    SRecordTable* CurrentTrackTable();

    SRecordTable m_Champ[kDifficulties];
    SRecordTable m_Tracks[kDifficulties][kCategories][kTrackSlots];
    SRecordType m_Types[kCategories];
    std::string m_sFileName;
    std::string m_sFileOverride;
    SNameID m_CurrentTrack;
    int m_iCurrentCategory;
    int m_iCurrentDifficulty;
    // Read by the records screen while its worker thread loads.
    std::atomic<bool> m_bBusy;
    STrackRecord m_DefaultTrack;
    SChampionshipRecord m_DefaultChamp;
};

IInterface* CreateRecords();

// The profile folder below the shared documents folder; set by the application.
using RecordsFolderFn = bool (*)(std::string& out);
void SetRecordsFolderSource(RecordsFolderFn source);

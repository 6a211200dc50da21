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

struct SRecordType {
    SNameID name;
    std::uint8_t bHigherIsBetter;
    std::uint8_t bSecond;
    std::uint8_t bThird;
};

struct SChampionshipRecord {
    char szName[32];
    std::uint8_t guid[16];
    std::uint8_t reserved[80];
    std::uint32_t uRating;
    std::uint8_t summary[60];  // uploaded flag first
};
static_assert(sizeof(SChampionshipRecord) == 192, "championship records are stored whole");

// The championship summary as the caller fills it (the 60 bytes from the uploaded flag on).
struct SChampionshipSummary {
    std::uint8_t bUploaded;
    std::uint8_t reserved[3];
    float fTotalTime;
    float fAverageSpeed;
    float fMaxSpeed;
    std::int32_t iKills;
    std::int32_t iKnockedOut;
    std::int32_t iAccuracy;
    std::int32_t iRating2;
    std::int32_t iWins;
    std::int32_t iLosses;
    std::int32_t iUpgrades[5];
};
static_assert(sizeof(SChampionshipSummary) == 60, "the summary is the record's last 60 bytes");

struct STrackRecord {
    char szName[32];
    std::uint8_t guid[16];
    std::uint8_t reserved[80];
    float fValue;
    std::uint8_t bUploaded;
    std::uint8_t reserved2[3];
    SNameID idConfig;
    float fBestLap;
    float fAverageSpeed;
    float fMaxSpeed;
    std::int32_t iKills;
    std::int32_t iKnockedOut;
    std::int32_t iAccuracy;
    std::int32_t iRating;
};
static_assert(sizeof(STrackRecord) == 200, "track records are stored whole");

struct SRecordTable {
    bool bLoaded = false;
    bool bDecoded = false;
    CMemoryStream raw;  // the sealed entry as read: int32 n, n bytes
    std::vector<std::uint8_t> records;  // count x record size
    int GetCount(int recordSize) const { return static_cast<int>(records.size()) / recordSize; }
};

class IRecords : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("IRecords"); }
    virtual bool IsBusy() = 0;
    virtual bool OpenChampionshipRecords(int difficulty, bool reload) = 0;
    virtual int GetChampionshipRecordCount() = 0;
    virtual const SChampionshipRecord& GetChampionshipRecord(int index) = 0;
    virtual bool AddChampionshipRecord(int difficulty, const char* profile, const std::uint8_t* guid,
                                       std::uint32_t rating, const SChampionshipSummary& summary) = 0;
    virtual bool OpenTrackRecords(int difficulty, SNameID& track, int category, bool reload) = 0;
    virtual int GetTrackRecordCount() = 0;
    virtual const STrackRecord& GetTrackRecord(int index) = 0;
    virtual bool AddTrackRecord(int difficulty, SNameID& track, int category, const char* profile,
                                const std::uint8_t* guid, float value, const STrackRecord& stats) = 0;
    virtual bool AddRaceRecord(SNameID& track, const SMechStat& stat, const SNameID& config, const char* name,
                               const std::uint8_t* guid) = 0;
    virtual bool MarkUploadedTrack(int index) = 0;
    virtual bool MarkUploadedChamp(int index) = 0;
    virtual int GetRecordTypeCount() = 0;
    virtual const SRecordType& GetRecordType(int index) = 0;
    virtual bool Query1() { return true; }
    virtual bool Query2() { return true; }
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

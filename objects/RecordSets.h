#pragma once
// The record sets' interface and records (local tables in game/Records, the online table of
// the network issue); below the screens, which read them through it.
#include <cstdint>

#include "engine/IInterface.h"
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
    // Ends a request in flight and refuses later ones (any thread): a screen that is left
    // must not wait on a silent server.
    virtual void CancelRequests() {}
};

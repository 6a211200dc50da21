#pragma once
// CTournament: the one game set-up every race is built from (race mode, current track and
// glider configuration, the championship's stages, the quick-race stage, upgrade levels,
// checkpoint gates, per-track statistics and championship totals), saved per profile in its
// championship file ("<profile>.trn"). Championship scripts drive it through its operations.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/NameID.h"
#include "objects/MechStat.h"

class CMemoryStream;
class IObjectList;
class IRoadEngine;

struct SLapRecord {
    std::uint8_t bytes[28];
};

struct SStageEnemy {
    SNameID idUnit;
    SNameID idConfig;
    SNameID idGlider;
    std::int32_t iParam;
    std::uint8_t further[64];
};
static_assert(sizeof(SStageEnemy) == 176, "opponents are stored whole");

// The race parameters of a stage's track, stored as one block.
struct SStageTrackParams {
    std::int32_t iTimeFlow;
    std::int32_t iStartHour;
    std::int32_t iLaps;
    SNameID idWeather;
    std::uint8_t further[64];
};
static_assert(sizeof(SStageTrackParams) == 112, "track parameters are stored as one block");

struct SStageTrack {
    SNameID idTrack;
    SStageTrackParams params;
    std::uint8_t bDone = 0;
    std::vector<SLapRecord> lapRecords;
    std::vector<SStageEnemy> enemies;
};

class CStage {
public:
    virtual ~CStage() = default;
    bool SaveToStream(CMemoryStream& stream, std::int32_t version) const;

    SNameID m_ID;
    std::string m_sCaption;
    std::vector<SNameID> m_Gliders;
    std::vector<SStageTrack> m_Tracks;
    bool m_bCompleted = false;
};

// The best of one measure on a track and who reached it (92 bytes).
struct SBestValue {
    float fValue;
    SNameID idConfig;
    char szName[50];
    std::uint8_t reserved[2];
};
static_assert(sizeof(SBestValue) == 92, "best values are stored whole");

struct STrackStat {
    SBestValue values[14];  // the first ten are used
};
static_assert(sizeof(STrackStat) == 1288, "track statistics are stored whole");

struct SChampionshipTotals {
    float fRaceTime;
    float fDistance;
    float fMaxSpeed;
    std::int32_t iKills;
    std::int32_t iKnockedOut;
    std::int32_t iCounters[6];  // sums of s8 .. s13
    float fWonScore;
    std::int32_t iLost;
    std::int32_t iWon;
    std::uint8_t reserved[32];
};
static_assert(sizeof(SChampionshipTotals) == 88, "championship totals are stored whole");

struct SCheckpointGate {
    std::uint8_t bMissed;
    std::uint8_t bPassed;
    std::uint8_t pad[2];
    float vCentre[3];
    float fRadius2;
    float fRoadPosition;
};
static_assert(sizeof(SCheckpointGate) == 24, "gates are 24 bytes");

// Runs a procedure of "tournament.src" with one text argument; null until scripting is up.
using TournamentScriptFn = void (*)(const char* procedure, const char* text);
void SetTournamentScriptRunner(TournamentScriptFn runner);

class CTournament {
public:
    static constexpr std::int32_t kVersion = 266;
    // The highest upgrade level a championship file may carry.
    static constexpr std::int32_t kMaxUpgradeLevel = 20;
    static constexpr int kMaxGates = 9;

    CTournament();

    // Set-up operations (the championship scripts call them).
    void AddMap(SNameID id);
    void AddGlider(SNameID id);
    void AddStage(SNameID id, const char* caption);
    void SetLapParameters(SNameID track, int which, int value);
    void SetLapParameterUID(SNameID track, int which, SNameID value);
    void AddEnemy(SNameID track, SNameID unit, SNameID glider, int param, SNameID config);
    bool SelectNextTrack();
    void SetRaceStatistics(const SMechStat& stat);

    CStage* GetCurStage();
    SStageTrack* GetCurTrack();

    // Script hooks at the championship's milestones.
    void OnStartTournament();
    void OnStartStage();
    // Runs "OnStartLap" and builds the checkpoint gates of the loaded track (AddGates).
    void OnStartLap(bool replay);
    void OnFinishLap(bool first);
    void OnFinishStage();
    void ResetGates();

    // Two categories for the upgrade offer (the C runtime generator); false: no offer.
    bool GetUpgradeOffer(int& first, int& second);
    // Raises an opponent's five levels towards the player's total (the game's generator).
    void UpgradeEnemy(std::int32_t levels[5]);

    // Per-track statistics of the current profile.
    STrackStat& GetStat(SNameID& track);
    void AddStat(SNameID& track, const SMechStat& stat, const SNameID& config, const char* name);
    void SaveStat(CMemoryStream& stream) const;
    bool LoadStat(CMemoryStream& stream);
    // The table sized to the track list, every record empty.
    void ResetStats();
    static void AddToTotals(SChampionshipTotals& totals, const SMechStat& stat, bool won);

    void SaveToStream(CMemoryStream& stream) const;
    // False for a damaged stream; the set-up then keeps what it had.
    bool LoadFromStream(CMemoryStream& stream);
    // The championship file of the current profile; false without one or on a write failure.
    bool Save();
    bool Load();
    // The file path for the current profile, empty without one.
    std::string GetFilePath() const;

    std::uint8_t m_bWon;
    // A won race's upgrade offer not yet shown: set when the race is saved, cleared once the
    // offer ran. Kept in the file, so a game closed on the results still offers it.
    std::uint8_t m_bOfferPending = 0;
    std::uint8_t m_bStageStartPending;
    std::int32_t m_iCurrentProfile;
    std::int32_t m_iUpgradeOffer[2];
    std::int32_t m_iQuickPerMech;
    std::int32_t m_iQuickGliderClass;
    std::int32_t m_iQuickLaps;
    std::int32_t m_iQuickPerMechValue;
    std::int32_t m_iQuickOpponents;
    SNameID m_SpareID;
    std::int32_t m_iGliderOption;
    SNameID m_CurrentTrack;
    SNameID m_CurrentConfig;
    // The player's glider colour (ARGB) as the glider choice sets it; not in the championship file.
    std::uint32_t m_uGliderColour = 0xFFFFFFFFu;
    std::int32_t m_iCurrentStage;
    std::int32_t m_iRaceMode;
    SCheckpointGate m_Gates[10];
    std::int32_t m_iGateCount;
    std::vector<CStage> m_Stages;
    CStage m_QuickStage;
    SChampionshipTotals m_Totals;
    SMechStat m_LastRace;
    std::int32_t m_iUpgrades[5];
    std::vector<STrackStat> m_Stats;
    STrackStat m_DefaultStat;
    // Set by the championship script: after the race the mod selection may be offered, and
    // a mark-up page shown (then cleared).
    std::uint8_t m_bOfferMods;
    SNameID m_ShowPage;

    // The gates between the objects "CHECKPOINT_i_LEFT" and "CHECKPOINT_i_RIGHT" (i = 1..9)
    // appended to the table: centre the pair's midpoint, reach half their distance + 100, road
    // position of the centre; a gate off the road (no sector, or outside 0..1) is dropped.
    void AddGates(IObjectList* objects, IRoadEngine* road);

private:
    // Appends a track list entry for id to stage (null: only the quick-race stage); the new
    // entry of stage, or null when the track is unknown.
    SStageTrack* AddMapTo(SNameID id, CStage* stage);
    SStageTrack* FindTrack(CStage* stage, SNameID id);
    bool LoadStage(CMemoryStream& stream, std::int32_t version, CStage& stage, bool quick);
};

// The one set-up (created at start-up).
CTournament* GetTournament();
void SetTournament(CTournament* tournament);

// The game set-up, its championship file and its statistics.
#include "game/Tournament.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/FileManager.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "game/GameAccaunt.h"
#include "game/XqEngine.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "track/IRoadEngine.h"
#include "engine/Random.h"
#include "objects/TrackManager.h"
#include "platform/CrtRand.h"
#include "platform/WinFile.h"

namespace {

// A plain pointer that SetTournament stores as it is: replacing it deletes nothing, so the
// set-up's lifetime lies with the caller. It is null until the first SetTournament.
CTournament* g_pTournament = nullptr;
TournamentScriptFn g_ScriptRunner = nullptr;

constexpr std::int32_t kStreamCapacity = 10000;
// A championship file is a few kilobytes; a count beyond this is damage.
constexpr std::int32_t kMaxFileBytes = 16 << 20;

// Does nothing while no runner is set. A null text reaches the runner as an empty string, so a
// runner need not test for null.
void RunScript(const char* procedure, const char* text) {
    if (g_ScriptRunner) g_ScriptRunner(procedure, text ? text : "");
}

// Builds an entry with the track's own defaults: laps, time flow and weather come from the track
// list, while the start hour is 12 for any track. SetLapParameters, SetLapParameterUID or a loaded
// file may overwrite them afterwards.
SStageTrack MakeTrackEntry(const SNameID& id, const STrackInfo& info) {
    SStageTrack entry;
    entry.idTrack = id;
    entry.params = SStageTrackParams{};
    entry.params.iTimeFlow = info.iTimeFlow;
    entry.params.iStartHour = 12;
    entry.params.iLaps = info.iLaps;
    entry.params.idWeather = info.idDefaultWeather;
    entry.bDone = 0;
    entry.lapRecords.reserve(16);
    return entry;
}

// Compares the text alone and leaves iID out, since iID may still be -2 (not yet resolved) in one
// of two ids that name the same thing.
bool SameID(const SNameID& a, const SNameID& b) { return std::strcmp(a.szID, b.szID) == 0; }

// Puts v in place of the record if it is strictly better, so a tie keeps the earlier holder. Where
// lower is better, 0 in the record means none yet and a v of 0 or less is refused: from 0, an
// offer of 62.5 is taken, then 61 replaces it, and 61.5 does not.
void Offer(SBestValue& best, float v, bool higherIsBetter, const SNameID& config, const char* name) {
    bool replace = higherIsBetter ? v > best.fValue : (v > 0 && (v < best.fValue || best.fValue == 0));
    if (!replace) return;
    best.fValue = v;
    best.idConfig = config;
    std::memset(best.szName, 0, sizeof(best.szName));
    // The copy stops one byte short of the field, so a long name is cut and the last byte keeps
    // the zero that memset put there.
    std::strncpy(best.szName, name ? name : "", sizeof(best.szName) - 1);
}

// A record with all values at 0, which Offer reads as "no record yet" where lower is better and
// which any positive value beats where higher is better.
STrackStat EmptyStat() {
    STrackStat stat{};
    for (auto& v : stat.values) v.idConfig = SNameID();
    return stat;
}

// Gives 0 while there is no track list; ResetStats then makes an empty table and GetStat answers
// with the default record.
int TrackListCount() { return GetTrackList() ? GetTrackList()->GetCount() : 0; }

}  // namespace

void SetTournamentScriptRunner(TournamentScriptFn runner) { g_ScriptRunner = runner; }
CTournament* GetTournament() { return g_pTournament; }
void SetTournament(CTournament* tournament) { g_pTournament = tournament; }

// ---- CStage ----

bool CStage::SaveToStream(CMemoryStream& stream, std::int32_t version) const {
    // The order and the version limits here must match LoadStage field for field, as the stream
    // holds no tags to find a field by. The caption is written as a length and its characters,
    // without a closing zero.
    XTRY
        if (version >= 258) stream.Write(&m_ID, sizeof(m_ID));
        if (version >= 257) {
            std::int32_t n = static_cast<std::int32_t>(m_sCaption.size());
            stream.Write(&n, 4);
            if (n) stream.Write(m_sCaption.data(), n);
        }
        std::int32_t gliders = static_cast<std::int32_t>(m_Gliders.size());
        stream.Write(&gliders, 4);
        for (const SNameID& g : m_Gliders) stream.Write(&g, sizeof(g));
        std::int32_t tracks = static_cast<std::int32_t>(m_Tracks.size());
        stream.Write(&tracks, 4);
        for (const SStageTrack& t : m_Tracks) {
            stream.Write(&t.idTrack, sizeof(t.idTrack));
            stream.Write(&t.bDone, 1);
            if (version >= 258) stream.Write(&t.params, sizeof(t.params));
            if (version >= 260) {
                std::int32_t enemies = static_cast<std::int32_t>(t.enemies.size());
                stream.Write(&enemies, 4);
                for (const SStageEnemy& e : t.enemies) stream.Write(&e, sizeof(e));
            }
        }
        return true;
    XCATCH("CStage::SaveToStream")
}

// ---- CTournament ----

CTournament::CTournament()
    : m_bWon(0),
      m_bStageStartPending(0),
      m_iCurrentProfile(-1),
      m_iUpgradeOffer{0, 0},
      m_iQuickPerMech(0),
      m_iQuickGliderClass(1),
      m_iQuickLaps(3),
      m_iQuickPerMechValue(3),
      m_iQuickOpponents(7),
      m_iGliderOption(0),
      m_CurrentTrack(MakeNameID("TRACK_02")),
      m_CurrentConfig(MakeNameID("CFG_M1_BASE")),
      m_iCurrentStage(-1),
      m_iRaceMode(0),
      m_Gates{},
      m_iGateCount(0),
      m_Totals{},
      m_LastRace{},
      m_iUpgrades{0, 0, 0, 0, 0},
      m_DefaultStat(EmptyStat()),
      m_bOfferMods(0) {
    m_Stages.reserve(10);
    // The quick race's stage is kept apart from m_Stages and exists from the start, so GetCurStage
    // can return it when there is no championship at all.
    m_QuickStage.m_ID = MakeNameID("INT_MAP_QUICK_RACE");
}

// Picks the stage that the set-up calls work on. Any race mode but 0 gives the quick race's stage;
// mode 0 gives the current championship stage, or null when the index is outside m_Stages, as it
// is before the first AddStage.
CStage* CTournament::GetCurStage() {
    if (m_iRaceMode != 0) return &m_QuickStage;
    if (m_iCurrentStage < 0 || m_iCurrentStage >= static_cast<int>(m_Stages.size())) return nullptr;
    return &m_Stages[static_cast<size_t>(m_iCurrentStage)];
}

SStageTrack* CTournament::GetCurTrack() { return FindTrack(GetCurStage(), m_CurrentTrack); }

// Returns the first entry with this id, so if a stage lists a track twice the second entry is not
// reached this way. The pointer goes into the stage's vector and must not be kept across a later
// AddMapTo, whose push_back may move the entries.
SStageTrack* CTournament::FindTrack(CStage* stage, SNameID id) {
    if (!stage) return nullptr;
    for (SStageTrack& t : stage->m_Tracks)
        if (SameID(t.idTrack, id)) return &t;
    return nullptr;
}

// Adds the track to the given stage and, if it is not there yet, to the quick race's stage too,
// which so gathers the tracks of the championship without repeats. A championship stage may hold
// the same track more than once. A null stage means the quick race's alone. Returns the entry to
// fill in, or null for a track the list does not know.
SStageTrack* CTournament::AddMapTo(SNameID id, CStage* stage) {
    CTrackManager* list = GetTrackList();
    STrackInfo* info = list ? list->GetTrack(id) : nullptr;
    if (!info) {
        g_Log.Error("CTournament::AddMap track '%s' not found", id.szID);
        return nullptr;
    }
    SStageTrack entry = MakeTrackEntry(id, *info);
    if (!FindTrack(&m_QuickStage, id)) m_QuickStage.m_Tracks.push_back(entry);
    if (!stage || stage == &m_QuickStage) return FindTrack(&m_QuickStage, id);
    stage->m_Tracks.push_back(entry);
    return &stage->m_Tracks.back();
}

void CTournament::AddMap(SNameID id) {
    XTRY
        CStage* stage = nullptr;
        // Outside race mode 0, or with no current stage, the pointer stays null and the track goes
        // to the quick race's stage alone.
        if (m_iRaceMode == 0 && m_iCurrentStage >= 0 && m_iCurrentStage < static_cast<int>(m_Stages.size()))
            stage = &m_Stages[static_cast<size_t>(m_iCurrentStage)];
        AddMapTo(id, stage);
    XCATCH("CTournament::AddMap (1)")
}

// Unlike AddMap this does not look at the race mode: a current championship stage gets the glider
// in any mode. The check for repeats covers the quick race's stage alone.
void CTournament::AddGlider(SNameID id) {
    XTRY
        auto has = [&](const CStage& s) {
            for (const SNameID& g : s.m_Gliders)
                if (SameID(g, id)) return true;
            return false;
        };
        if (!has(m_QuickStage)) m_QuickStage.m_Gliders.push_back(id);
        if (m_iCurrentStage >= 0 && m_iCurrentStage < static_cast<int>(m_Stages.size()))
            m_Stages[static_cast<size_t>(m_iCurrentStage)].m_Gliders.push_back(id);
    XCATCH("CTournament::AddGlider")
}

// The new stage becomes the current one, so the AddMap, AddGlider and AddEnemy calls that follow
// in race mode 0 fill it. The pending flag makes the next OnStartStage run its script.
void CTournament::AddStage(SNameID id, const char* caption) {
    XTRY
        CStage stage;
        stage.m_ID = id;
        stage.m_sCaption = caption ? caption : "";
        m_Stages.push_back(std::move(stage));
        m_iCurrentStage = static_cast<int>(m_Stages.size()) - 1;
        m_bStageStartPending = 1;
    XCATCH("CTournament::AddStage")
}

// Works on the current stage, so the track must have been added by AddMap first. Here which is 0
// for laps, 1 for time flow and 2 for the start hour, and other numbers change nothing; 3, the
// weather, takes an id and goes through SetLapParameterUID.
void CTournament::SetLapParameters(SNameID track, int which, int value) {
    SStageTrack* t = FindTrack(GetCurStage(), track);
    if (!t) {
        g_Log.Error("CTournament::SetLapParameters track '%s' not found", track.szID);
        return;
    }
    if (which == 0) t->params.iLaps = value;
    else if (which == 1) t->params.iTimeFlow = value;
    else if (which == 2) t->params.iStartHour = value;
}

void CTournament::SetLapParameterUID(SNameID track, int which, SNameID value) {
    SStageTrack* t = FindTrack(GetCurStage(), track);
    if (!t) {
        g_Log.Error("CTournament::SetLapParameterUID track '%s' not found", track.szID);
        return;
    }
    if (which == 3) t->params.idWeather = value;
    else g_Log.Error("CTournament::SetLapParameterUID track '%s' invalid parameter", track.szID);
}

// Appends an opponent to one track of the current stage, which must already hold that track. The
// same opponent given twice is entered twice.
void CTournament::AddEnemy(SNameID track, SNameID unit, SNameID glider, int param, SNameID config) {
    SStageTrack* t = FindTrack(GetCurStage(), track);
    if (!t) {
        g_Log.Error("CTournament::AddEnemy track '%s' not found", track.szID);
        return;
    }
    SStageEnemy enemy{};
    enemy.idUnit = unit;
    enemy.idConfig = config;
    enemy.idGlider = glider;
    enemy.iParam = param;
    t->enemies.push_back(enemy);
}

// Takes the first track in stage order that is not done. A track that was not won stays undone, so
// it is chosen again. When false is returned m_CurrentTrack keeps its old value.
bool CTournament::SelectNextTrack() {
    CStage* stage = GetCurStage();
    if (!stage) return false;
    for (const SStageTrack& t : stage->m_Tracks) {
        if (!t.bDone) {
            m_CurrentTrack = t.idTrack;
            return true;
        }
    }
    return false;
}

// The last race is kept in any mode, but the championship totals grow in race mode 0 alone. m_bWon
// is read here, so it must hold this race's result before the call.
void CTournament::SetRaceStatistics(const SMechStat& stat) {
    m_LastRace = stat;
    if (m_iRaceMode == 0) AddToTotals(m_Totals, stat, m_bWon != 0);
}

// Times, distances and counts add up, while the top speed is a maximum. The score s14 counts
// towards fWonScore for a won race and is left out for a lost one.
void CTournament::AddToTotals(SChampionshipTotals& totals, const SMechStat& s, bool won) {
    totals.fRaceTime += s.s2;
    totals.fDistance += s.s3;
    if (s.s4 > totals.fMaxSpeed) totals.fMaxSpeed = s.s4;
    totals.iKills += s.s5;
    totals.iKnockedOut += s.s6;
    const std::int32_t counters[6] = {s.s8, s.s9, s.s10, s.s11, s.s12, s.s13};
    for (int i = 0; i < 6; ++i) totals.iCounters[i] += counters[i];
    if (won) {
        totals.fWonScore += s.s14;
        ++totals.iWon;
    } else {
        ++totals.iLost;
    }
}

// ---- script hooks ----

void CTournament::OnStartTournament() {
    XTRY
        std::memset(m_iUpgrades, 0, sizeof(m_iUpgrades));
        // A new championship keeps nothing of the one the set-up held: the set-up outlives a
        // pilot, and a pilot started after another took over its stages, bests and totals. The
        // bests table is sized here, as the set-up is made before the track list is read: without
        // it every track showed, and lost, the one default record.
        m_Stages.clear();
        m_iCurrentStage = -1;
        m_bStageStartPending = 0;
        // Needs the track list to be loaded, as the new table gets one record for each of its
        // tracks.
        ResetStats();
        m_Totals = {};
        m_LastRace = {};
        // The script builds the championship in championship mode whatever race comes next: in
        // the others AddMap reaches the quick race's stage alone, and the stages, saved so,
        // stayed empty for good.
        struct SModeKeeper {
            std::int32_t& mode;
            std::int32_t saved;
            ~SModeKeeper() { mode = saved; }
        } keeper{m_iRaceMode, m_iRaceMode};
        // The keeper took its copy of the mode just before this line, and its destructor puts it
        // back when the block is left, after the script has run.
        m_iRaceMode = 0;
        RunScript("OnStartTournament", "");
    XCATCH("CTournament::OnStartTournament")
}

// Runs the script once after AddStage has set the flag; several stages added in a row still lead
// to a single run. The flag is cleared after the script, so a stage added by that script leaves no
// further start pending.
void CTournament::OnStartStage() {
    if (!m_bStageStartPending) return;
    RunScript("OnStartStage", "");
    m_bStageStartPending = 0;
}

void CTournament::OnStartLap(bool replay) {
    XTRY
        RunScript("OnStartLap", "");
        // A replay keeps the lap records of the track; a real race begins with none. The track is
        // looked up after the script has run.
        if (!replay)
            if (SStageTrack* t = GetCurTrack()) t->lapRecords.clear();
        // AddGates appends at m_iGateCount, so without this reset the gates of the race before
        // would stay in front of the new ones.
        m_iGateCount = 0;
        std::memset(m_Gates, 0, sizeof(m_Gates));
        CWorld* world = g_XqEngine.m_pWorld;
        AddGates(world ? world->GetObjectList() : nullptr, g_XqEngine.m_pRoadEngine);
    XCATCH("CTournament::OnStartLap")
}

void CTournament::AddGates(IObjectList* objects, IRoadEngine* road) {
    XTRY
        if (!objects || !road) return;
        const SNameID anyManager(kAllObjectManager);
        // The index in the object names and the index in m_Gates can differ: a number with a
        // missing post is skipped, not taken as the end. With pairs 1 and 3 in the world, pair 3
        // becomes m_Gates[1].
        for (int i = 1; i <= kMaxGates && m_iGateCount < kMaxGates; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "CHECKPOINT_%d_LEFT", i);
            const CGameObj* left = objects->FindObject(SNameID(name), anyManager);
            std::snprintf(name, sizeof(name), "CHECKPOINT_%d_RIGHT", i);
            const CGameObj* right = objects->FindObject(SNameID(name), anyManager);
            if (!left || !right) continue;
            const D3DXVECTOR3 a = left->GetPosition(), b = right->GetPosition();
            const D3DXVECTOR3 centre((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
            const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
            // Half the distance between the posts plus a margin of 100. Posts at (0, 0, 0) and
            // (600, 0, 800) are 1000 apart, so the centre is (300, 0, 400), the reach 600 and the
            // stored square 360000.
            const float reach = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz) + 100.0f;
            int sector = -1;
            const float u = road->GetPositionFromCoord(centre, sector, 0.0f, true);
            // Without a sector the road engine answers position 0, which would judge the gate
            // at the start line: such a gate lies off the road like one outside 0..1.
            const float position = sector >= 0 ? road->GetGlobalPosition(sector, u) : -1.0f;
            // Written as a negated range test so that a NaN position, for which both comparisons
            // are false, is dropped as well.
            if (!(position >= 0.0f && position <= 1.0f)) {
                g_Log.Error("CTournament::OnStartLap checkpoint %d lies off the road (position %.3f); dropped", i,
                            static_cast<double>(position));
                continue;
            }
            SCheckpointGate& gate = m_Gates[m_iGateCount++];
            gate.bMissed = gate.bPassed = 0;
            gate.vCentre[0] = centre.x;
            gate.vCentre[1] = centre.y;
            gate.vCentre[2] = centre.z;
            gate.fRadius2 = reach * reach;
            gate.fRoadPosition = position;
            g_Log.Debug("CTournament::OnStartLap checkpoint %d at %.1f %.1f %.1f radius %.1f road position %.4f", i,
                        static_cast<double>(centre.x), static_cast<double>(centre.y), static_cast<double>(centre.z),
                        static_cast<double>(reach), static_cast<double>(position));
        }
    XCATCH("CTournament::AddGates")
}

// Clears the marks alone; the places and radii found by AddGates stay, so the gates can be judged
// anew without another search for the posts.
void CTournament::ResetGates() {
    for (int i = 0; i < m_iGateCount; ++i) m_Gates[i].bMissed = m_Gates[i].bPassed = 0;
}

// Moves the championship on after a won race; with first false, or in another race mode, nothing
// changes and SelectNextTrack will offer the same track again. When the last open track is done
// the stage is marked complete and OnFinishStage follows.
void CTournament::OnFinishLap(bool first) {
    if (m_iRaceMode != 0 || !first) return;
    CStage* stage = GetCurStage();
    if (!stage) return;
    RunScript("OnFinishLap", m_CurrentTrack.szID);
    stage = GetCurStage();  // the script may have added stages
    if (!stage) return;
    for (SStageTrack& t : stage->m_Tracks) {
        // Marks one entry and stops: if the stage lists the track twice, each win closes one of
        // the two.
        if (!t.bDone && SameID(t.idTrack, m_CurrentTrack)) {
            t.bDone = 1;
            break;
        }
    }
    for (const SStageTrack& t : stage->m_Tracks)
        if (!t.bDone) return;
    stage->m_bCompleted = true;
    OnFinishStage();
}

void CTournament::OnFinishStage() {
    XTRY
        int saved = m_iCurrentStage;
        CStage* stage = GetCurStage();
        RunScript("OnFinishStage", stage ? stage->m_ID.szID : "");
        // The script may call AddStage, which makes the new stage current. Putting the index back
        // keeps the finished stage current after the script.
        m_iCurrentStage = saved;
    XCATCH("CTournament::OnFinishStage")
}

// ---- upgrades ----

bool CTournament::GetUpgradeOffer(int& first, int& second) {
    int open = 0;
    for (int level : m_iUpgrades) open += level < 3 ? 1 : 0;
    // Two open categories are needed for the second loop to end, as it must find one that differs
    // from the first. Levels 3, 3, 3, 3, 2 leave one open, so there is no offer.
    if (open < 2) return false;
    do first = CrtRand() % 5;
    while (m_iUpgrades[first] > 3);
    do second = CrtRand() % 5;
    while (m_iUpgrades[second] > 3 || second == first);
    m_iUpgradeOffer[0] = first;
    m_iUpgradeOffer[1] = second;
    return true;
}

// Raises an opponent's levels in place until their sum equals the player's. With the player at 2,
// 1, 1, 0, 0 and the opponent at 1, 0, 0, 0, 0 the sums are 4 and 1, so three levels are handed
// out at random.
void CTournament::UpgradeEnemy(std::int32_t levels[5]) {
    // Wide sums: the player's levels may come from a script or an old file unchecked.
    std::int64_t player = 0, sum = 0;
    for (int i = 0; i < 5; ++i) {
        // A level outside 0 to 4 counts as 0, which keeps the sum below at 20 or less.
        if (levels[i] < 0 || levels[i] > 4) levels[i] = 0;
        player += m_iUpgrades[i];
        sum += levels[i];
    }
    // An opponent ahead of the player starts over from zero and is then built up to the player's
    // sum: 5 against the player's 3 becomes three levels drawn afresh.
    if (player < sum) {
        std::memset(levels, 0, 5 * sizeof(std::int32_t));
        sum = 0;
    }
    // Five categories of 4 levels hold 20 at most. With a larger sum the loop below would run out
    // of open categories and never end.
    if (player > 20) return;
    CRandom* random = GetRandom();
    for (std::int64_t n = player - sum; n > 0; --n) {
        int category;
        do {
            random->Step();
            // x runs from 0 to 0.9999, so categories 1, 2, 3, 0 and 4 come up with 35, 25, 20, 15
            // and 5 percent. A remainder of 7000 gives 0.7 and so category 3. A full category is
            // drawn again, which shifts its share to the others.
            double x = static_cast<double>(random->GetSeed() % 10000u) * 0.0001;
            category = x < 0.35 ? 1 : x < 0.6 ? 2 : x < 0.8 ? 3 : x < 0.95 ? 0 : 4;
        } while (levels[category] >= 4);
        ++levels[category];
    }
}

// ---- statistics ----

STrackStat& CTournament::GetStat(SNameID& track) {
    XTRY
        CTrackManager* list = GetTrackList();
        if (!list) return m_DefaultStat;
        if (track.iID == -2) list->ResolveID(track);
        if (track.iID < 0 || track.iID >= static_cast<int>(m_Stats.size())) return m_DefaultStat;
        return m_Stats[static_cast<size_t>(track.iID)];
    XCATCH("CTrackManager::GetStat")
}

void CTournament::AddStat(SNameID& track, const SMechStat& s, const SNameID& config, const char* name) {
    XTRY
        STrackStat& stat = GetStat(track);
        // A percentage, with 0 for no attempts instead of a division by zero: 7 of 28 gives 25.
        auto ratio = [](std::int32_t part, std::int32_t total) {
            return total == 0 ? 0.0f : static_cast<float>(part) / static_cast<float>(total) * 100.0f;
        };
        // The place in this array is the place in stat.values, which SaveStat writes as it stands,
        // so a new order would mix up the records of existing files. The first two are better when
        // lower. The fourth is distance over time, 5000 in 100 giving 50, and 0 when no time was
        // taken.
        const struct {
            float v;
            bool higher;
        } offers[10] = {{s.s2, false},
                        {s.s0, false},
                        {s.s4, true},
                        {s.s2 == 0 ? 0.0f : s.s3 / s.s2, true},
                        {static_cast<float>(s.s5), true},
                        {static_cast<float>(s.s6), true},
                        {ratio(s.s9, s.s8), true},
                        {ratio(s.s11, s.s10), true},
                        {ratio(s.s13, s.s12), true},
                        {s.s14, true}};
        for (int i = 0; i < 10; ++i) Offer(stat.values[i], offers[i].v, offers[i].higher, config, name);
    XCATCH("CTrackManager::AddStat")
}

void CTournament::SaveStat(CMemoryStream& stream) const {
    XTRY
        std::int32_t count = static_cast<std::int32_t>(m_Stats.size());
        stream.Write(&count, 4);
        // The records are written as raw memory, so the layout of STrackStat is part of the file
        // format.
        for (const STrackStat& s : m_Stats) stream.Write(&s, sizeof(s));
    XCATCH("CTrackManager::SaveStat")
}

bool CTournament::LoadStat(CMemoryStream& stream) {
    XTRY
        std::int32_t count = 0;
        if (!stream.ReadCount(count, sizeof(STrackStat))) return false;
        std::vector<STrackStat> stats(static_cast<size_t>(count));
        if (count && !stream.ReadChecked(stats.data(), count * static_cast<std::int32_t>(sizeof(STrackStat))))
            return false;
        for (STrackStat& s : stats)
            for (SBestValue& v : s.values) {
                // The bytes come from a file and may lack a closing zero; it is set here, before
                // the texts are used as C strings.
                v.szName[sizeof(v.szName) - 1] = 0;
                v.idConfig.szID[31] = 0;
            }
        // Statistics kept for another track list cannot be matched to its tracks.
        if (count != TrackListCount()) ResetStats();
        else m_Stats = std::move(stats);
        // Also true when the table was reset for another track list: the records were read in
        // full, so the stream stands at the next field and the rest of the file can be loaded.
        return true;
    XCATCH("CTrackManager::LoadStat")
}

void CTournament::ResetStats() { m_Stats.assign(static_cast<size_t>(TrackListCount()), EmptyStat()); }

// ---- championship file ----

void CTournament::SaveToStream(CMemoryStream& stream) const {
    std::int32_t version = kVersion;
    stream.Write(&version, 4);
    std::int32_t stages = static_cast<std::int32_t>(m_Stages.size());
    stream.Write(&stages, 4);
    for (const CStage& s : m_Stages) s.SaveToStream(stream, version);
    stream.Write(&m_CurrentConfig, sizeof(m_CurrentConfig));
    m_QuickStage.SaveToStream(stream, version);
    stream.Write(&m_iGliderOption, 4);
    stream.Write(m_iUpgrades, sizeof(m_iUpgrades));
    SaveStat(stream);
    stream.Write(&m_Totals, sizeof(m_Totals));
    stream.Write(&m_bOfferPending, 1);
}

// Reads what CStage::SaveToStream wrote, leaving out fields newer than the file's version. With
// quick set the entries go to the quick race's stage, where a track already present is overwritten
// and not added again. On false the stage may be half filled, which is why LoadFromStream works on
// a copy.
bool CTournament::LoadStage(CMemoryStream& stream, std::int32_t version, CStage& stage, bool quick) {
    XTRY
        if (version >= 258 && !stream.ReadChecked(stage.m_ID)) return false;
        if (version >= 257) {
            std::int32_t n = 0;
            if (!stream.ReadCount(n, 1)) return false;
            stage.m_sCaption.assign(n, '\0');
            if (n && !stream.ReadChecked(stage.m_sCaption.data(), n)) return false;
        }
        std::int32_t gliders = 0;
        if (!stream.ReadCount(gliders, sizeof(SNameID))) return false;
        stage.m_Gliders.clear();
        for (std::int32_t i = 0; i < gliders; ++i) {
            SNameID id;
            if (!stream.ReadChecked(id)) return false;
            stage.m_Gliders.push_back(id);
        }
        std::int32_t tracks = 0;
        // The smallest track record is an id and the done byte; the other fields depend on the
        // version.
        if (!stream.ReadCount(tracks, sizeof(SNameID) + 1)) return false;
        for (std::int32_t i = 0; i < tracks; ++i) {
            SNameID id;
            std::uint8_t done = 0;
            SStageTrackParams params{};
            std::vector<SStageEnemy> enemies;
            if (!stream.ReadChecked(id) || !stream.ReadChecked(done)) return false;
            if (version >= 258 && !stream.ReadChecked(&params, sizeof(params))) return false;
            if (version >= 260) {
                std::int32_t count = 0;
                if (!stream.ReadCount(count, sizeof(SStageEnemy))) return false;
                enemies.resize(static_cast<size_t>(count));
                if (count && !stream.ReadChecked(enemies.data(), count * static_cast<std::int32_t>(sizeof(SStageEnemy))))
                    return false;
                // The file holds the iID of the run that saved it, which may not fit the lists of
                // this run. Setting -2 marks the ids as still to be resolved.
                for (SStageEnemy& e : enemies) e.idUnit.iID = e.idConfig.iID = e.idGlider.iID = -2;
            }
            // The track list gives the defaults; an unknown track is read past and dropped.
            SStageTrack* entry = AddMapTo(id, quick ? nullptr : &stage);
            if (!entry) continue;
            entry->bDone = done;
            if (version >= 258) {
                entry->params = params;
                entry->params.idWeather.szID[31] = 0;
                entry->params.idWeather.iID = -2;
            }
            if (version >= 260) entry->enemies = std::move(enemies);
        }
        // Completed when every track is done, so a stage without tracks is complete.
        bool all = true;
        // The loop runs over the stage's entries and not the file's, so tracks that were dropped
        // as unknown cannot keep the stage open.
        for (const SStageTrack& t : stage.m_Tracks) all = all && t.bDone;
        stage.m_bCompleted = all;
        return true;
    XCATCH("CStage::LoadFromStream")
}

bool CTournament::LoadFromStream(CMemoryStream& stream) {
    // Parsed into a copy: a damaged file leaves the set-up as it was.
    CTournament loaded = *this;
    std::int32_t version = 0;
    if (!stream.ReadChecked(version)) return false;
    std::int32_t stages = 0;
    // 8 bytes is the least a stage takes up: the glider count and the track count, 4 bytes each,
    // in a version before 257.
    if (version >= 1 && !stream.ReadCount(stages, 8)) return false;
    loaded.m_Stages.clear();
    for (std::int32_t i = 0; i < stages; ++i) {
        loaded.m_Stages.emplace_back();
        // After the loop the last stage is the current one. With no stages the old index stays,
        // but m_Stages is then empty and GetCurStage gives null in race mode 0.
        loaded.m_iCurrentStage = i;
        if (!loaded.LoadStage(stream, version, loaded.m_Stages.back(), false)) return false;
    }
    if (version >= 259) {
        if (!stream.ReadChecked(loaded.m_CurrentConfig)) return false;
        loaded.m_CurrentConfig.iID = -2;
    }
    if (version >= 261) {
        int current = loaded.m_iCurrentStage;
        loaded.m_iCurrentStage = -1;
        if (!loaded.LoadStage(stream, version, loaded.m_QuickStage, true)) return false;
        loaded.m_iCurrentStage = current;
    }
    if (version >= 262 && !stream.ReadChecked(loaded.m_iGliderOption)) return false;
    if (version >= 263) {
        if (!stream.ReadChecked(loaded.m_iUpgrades, sizeof(loaded.m_iUpgrades))) return false;
        for (std::int32_t level : loaded.m_iUpgrades)
            if (level < 0 || level > kMaxUpgradeLevel) {
                g_Log.Error("CTournament::LoadFromStream upgrade level %d out of range", level);
                return false;
            }
    }
    if (version >= 264) {
        if (!loaded.LoadStat(stream)) return false;
    } else {
        loaded.ResetStats();
    }
    if (version >= 265 && !stream.ReadChecked(&loaded.m_Totals, sizeof(loaded.m_Totals))) return false;
    // The copy still carries the present set-up's flag, so it is cleared first; a file older than
    // version 266 must not inherit a pending offer.
    loaded.m_bOfferPending = 0;
    if (version >= 266) {
        if (!stream.ReadChecked(loaded.m_bOfferPending)) return false;
        loaded.m_bOfferPending = loaded.m_bOfferPending ? 1 : 0;
    }
    *this = std::move(loaded);
    return true;
}

// An empty path means that no valid profile is selected, as after construction; Save and Load then
// return false without touching a file.
std::string CTournament::GetFilePath() const {
    const std::vector<CGameAccaunt>& profiles = GetAccaunts();
    if (m_iCurrentProfile < 0 || m_iCurrentProfile >= static_cast<int>(profiles.size())) return {};
    std::string path;
    profiles[static_cast<size_t>(m_iCurrentProfile)].GetProfileFile(".trn", path);
    return path;
}

bool CTournament::Save() {
    XTRY
        std::string path = GetFilePath();
        if (path.empty()) return false;
        CMemoryStream stream;
        stream.Reset(kStreamCapacity);
        SaveToStream(stream);
        std::int32_t count = stream.GetPosition();
        // The file is the payload's length in 4 bytes, then the payload: 3000 bytes of data make a
        // file of 3004.
        std::string bytes(4 + static_cast<size_t>(count), '\0');
        std::memcpy(bytes.data(), &count, 4);
        std::memcpy(bytes.data() + 4, stream.GetData(), static_cast<size_t>(count));
        if (!platform::WriteFileAtomically(path, bytes)) {
            g_Log.Error("CTournament::Save Can`t write the championship file");
            return false;
        }
        // The hidden flag is added to the attributes the file has, so the others are kept.
        SetFileAttributesA(path.c_str(), GetFileAttributesA(path.c_str()) | FILE_ATTRIBUTE_HIDDEN);
        return true;
    XCATCH("CTournament::Save")
}

bool CTournament::Load() {
    XTRY
        std::string path = GetFilePath();
        if (path.empty()) return false;
        IFileHandler* file = OpenFileHandler(path.c_str(), true);
        if (!file) return false;
        std::int32_t count = 0;
        int length = file->GetLength();
        // The length is checked before the buffer is made, so a damaged count cannot ask for a
        // huge one. It may not exceed what follows the 4-byte prefix; bytes beyond the payload are
        // ignored.
        bool ok = ReadFully(file, &count, 4) && count >= 0 && count <= kMaxFileBytes && count <= length - 4;
        CMemoryStream stream;
        if (ok) {
            stream.Reset(count);
            ok = count == 0 || ReadFully(file, stream.GetData(), count);
            // Ends the stream at the payload's length, so the checked reads in LoadFromStream have
            // a limit to test against.
            stream.SetEnd(count);
        }
        CloseFileHandler(file);
        SetFileAttributesA(path.c_str(), GetFileAttributesA(path.c_str()) | FILE_ATTRIBUTE_HIDDEN);
        // An empty payload passes the checks above but fails here, as LoadFromStream cannot read a
        // version from it.
        if (!ok || !LoadFromStream(stream)) {
            g_Log.Error("CTournament::Load damaged championship file, the set-up is kept");
            return false;
        }
        return true;
    XCATCH("CTournament::Load")
}

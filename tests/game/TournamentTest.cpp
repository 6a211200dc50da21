// The game set-up: stages built by the scripts' operations, the championship file by version
// against bytes laid out by hand, statistics, totals and the upgrade draws.
#include <gtest/gtest.h>

#include <cstdint>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/MemoryStream.h"
#include "game/GameAccaunt.h"
#include "engine/Random.h"
#include "game/Tournament.h"
#include "platform/CrtRand.h"
#include "PlayerFilesFixture.h"

namespace {

class CBytes {
public:
    CBytes& I32(std::int32_t v) { return Raw(&v, 4); }
    CBytes& U8(std::uint8_t v) { return Raw(&v, 1); }
    CBytes& Id(const char* text) {
        char field[32] = {};
        std::strncpy(field, text, 31);
        Raw(field, 32);
        return I32(-1);
    }
    CBytes& Zero(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    CBytes& Raw(const void* p, size_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    CBytes& Params(int timeFlow, int hour, int laps, const char* weather) {
        I32(timeFlow).I32(hour).I32(laps).Id(weather);
        return Zero(64);
    }
    std::vector<std::uint8_t> bytes;
};

bool Load(CTournament& t, const std::vector<std::uint8_t>& bytes) {
    CMemoryStream stream;
    stream.AttachRead(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return t.LoadFromStream(stream);
}

TEST(Tournament, StagesFromTheScriptOperations) {
    CPlayerFilesFixture files;
    CTournament t;
    t.AddStage(MakeNameID("STAGE_1"), "First");
    EXPECT_TRUE(t.m_bStageStartPending);
    t.AddMap(MakeNameID("TRACK_02"));
    t.AddMap(MakeNameID("TRACK_02"));
    t.AddMap(MakeNameID("TRACK_99"));  // not in the list: logged, nothing added
    ASSERT_EQ(t.m_Stages[0].m_Tracks.size(), 2u);
    EXPECT_EQ(t.m_QuickStage.m_Tracks.size(), 1u);  // twice to the stage, once to quick race
    const SStageTrack& entry = t.m_Stages[0].m_Tracks[0];
    EXPECT_EQ(entry.params.iLaps, 3);
    EXPECT_EQ(entry.params.iTimeFlow, 0);
    EXPECT_EQ(entry.params.iStartHour, 12);
    EXPECT_STREQ(entry.params.idWeather.szID, "RAIN");

    t.SetLapParameters(MakeNameID("TRACK_02"), 0, 5);
    t.SetLapParameters(MakeNameID("TRACK_02"), 2, 22);
    t.SetLapParameterUID(MakeNameID("TRACK_02"), 3, MakeNameID("NIGHT"));
    t.AddEnemy(MakeNameID("TRACK_02"), MakeNameID("UNIT_A"), MakeNameID("GL_B"), 4, MakeNameID("CFG_C"));
    EXPECT_EQ(entry.params.iLaps, 5);
    EXPECT_EQ(entry.params.iStartHour, 22);
    EXPECT_STREQ(entry.params.idWeather.szID, "NIGHT");
    EXPECT_EQ(entry.enemies.size(), 1u);

    // Finishing first marks only the first not-done entry of that track.
    t.m_CurrentTrack = MakeNameID("TRACK_02");
    t.OnFinishLap(true);
    EXPECT_EQ(t.m_Stages[0].m_Tracks[0].bDone, 1);
    EXPECT_EQ(t.m_Stages[0].m_Tracks[1].bDone, 0);
    EXPECT_FALSE(t.m_Stages[0].m_bCompleted);
    t.OnFinishLap(false);
    EXPECT_EQ(t.m_Stages[0].m_Tracks[1].bDone, 0);
    t.OnFinishLap(true);
    EXPECT_TRUE(t.m_Stages[0].m_bCompleted);
    EXPECT_FALSE(t.SelectNextTrack());
}

TEST(Tournament, Version258FileHasNoOpponentsQuickStageOrStatistics) {
    CPlayerFilesFixture files;
    CBytes b;
    b.I32(258).I32(1);
    b.Id("STAGE_A").I32(3).Raw("Cup", 3);
    b.I32(1).Id("CFG_M1_BASE");
    b.I32(1).Id("TRACK_02").U8(1).Params(1, 8, 4, "CLEAR");
    CTournament t;
    ASSERT_TRUE(Load(t, b.bytes));
    ASSERT_EQ(t.m_Stages.size(), 1u);
    EXPECT_STREQ(t.m_Stages[0].m_ID.szID, "STAGE_A");
    EXPECT_EQ(t.m_Stages[0].m_sCaption, "Cup");
    EXPECT_EQ(t.m_Stages[0].m_Gliders.size(), 1u);
    const SStageTrack& track = t.m_Stages[0].m_Tracks.at(0);
    EXPECT_EQ(track.params.iStartHour, 8);
    EXPECT_EQ(track.params.iLaps, 4);
    EXPECT_TRUE(track.enemies.empty());
    EXPECT_TRUE(t.m_Stages[0].m_bCompleted);
    EXPECT_STREQ(t.m_CurrentConfig.szID, "CFG_M1_BASE");  // stored from version 259 on
    EXPECT_EQ(t.m_Stats.size(), 2u);  // sized to the track list
}

// A version 265 file loads with no offer pending and is written again as 266: the same bytes
// after the version, and the pending offer's byte at the end.
TEST(Tournament, Version265LoadsAndRoundTripsAs266) {
    CPlayerFilesFixture files;
    CBytes b;
    b.I32(265).I32(1);
    b.Id("STAGE_A").I32(0);
    b.I32(0);
    b.I32(2).Id("TRACK_02").U8(0).Params(0, 12, 3, "RAIN").I32(1);
    b.Id("UNIT_A").Id("CFG_C").Id("GL_B").I32(7).Zero(64);
    b.Id("TRACK_01").U8(1).Params(1, 12, 1, "").I32(0);
    b.Id("CFG_M1_BASE");
    b.Id("INT_MAP_QUICK_RACE").I32(0).I32(0).I32(2);
    b.Id("TRACK_02").U8(0).Params(0, 12, 3, "RAIN").I32(0);
    b.Id("TRACK_01").U8(0).Params(1, 12, 1, "").I32(0);
    b.I32(2);                                  // glider option
    b.I32(1).I32(0).I32(2).I32(0).I32(4);      // upgrades
    b.I32(2).Zero(2 * 1288);                   // statistics for both tracks
    b.Zero(88);                                // totals
    CTournament t;
    ASSERT_TRUE(Load(t, b.bytes));
    EXPECT_EQ(t.m_Stages[0].m_Tracks[0].enemies.at(0).iParam, 7);
    EXPECT_EQ(t.m_iGliderOption, 2);
    EXPECT_EQ(t.m_iUpgrades[4], 4);
    EXPECT_EQ(t.m_bOfferPending, 0);
    t.m_bOfferPending = 1;
    CMemoryStream out;
    out.Reset(16);
    t.SaveToStream(out);
    ASSERT_EQ(out.GetPosition(), static_cast<std::int32_t>(b.bytes.size()) + 1);
    std::vector<std::uint8_t> saved(out.GetData(), out.GetData() + out.GetPosition());
    std::int32_t version = 0;
    std::memcpy(&version, saved.data(), 4);
    EXPECT_EQ(version, 266);
    EXPECT_EQ(saved.back(), 1);
    // Ids read back carry -2 for "not looked up"; compare the rest.
    CTournament again;
    ASSERT_TRUE(Load(again, saved));
    EXPECT_EQ(again.m_bOfferPending, 1);
    CMemoryStream twice;
    twice.Reset(16);
    again.SaveToStream(twice);
    ASSERT_EQ(twice.GetPosition(), static_cast<std::int32_t>(saved.size()));
    EXPECT_EQ(std::memcmp(twice.GetData(), saved.data(), saved.size()), 0);
}

TEST(Tournament, DamagedFilesKeepTheSetUp) {
    CPlayerFilesFixture files;
    CTournament t;
    t.AddStage(MakeNameID("KEEP"), "");
    CMemoryStream good;
    good.Reset(16);
    t.SaveToStream(good);
    std::vector<std::uint8_t> bytes(good.GetData(), good.GetData() + good.GetPosition());
    const std::vector<std::vector<std::uint8_t>> damaged = {
        {bytes.begin(), bytes.begin() + 10},
        {bytes.begin(), bytes.end() - 1},
        [&] { auto d = bytes; d[4] = 0xFF; d[7] = 0x7F; return d; }(),  // stage count
    };
    for (const auto& d : damaged) {
        CTournament other;
        other.AddStage(MakeNameID("OLD"), "");
        EXPECT_FALSE(Load(other, d));
        ASSERT_EQ(other.m_Stages.size(), 1u);
        EXPECT_STREQ(other.m_Stages[0].m_ID.szID, "OLD");
    }
}

TEST(Tournament, FileOfTheCurrentProfileSurvivesAFailedLoad) {
    CPlayerFilesFixture files;
    SetProfileFolderSource(CPlayerFilesFixture::Folder);
    GetAccaunts().assign(1, CGameAccaunt());
    GetAccaunts()[0].SetName("../Eve");
    CTournament t;
    EXPECT_FALSE(t.Save());  // no current profile
    t.m_iCurrentProfile = 0;
    t.AddStage(MakeNameID("S1"), "One");
    ASSERT_TRUE(t.Save());
    EXPECT_TRUE(std::filesystem::exists(files.Profiles() / "___Eve.trn"));
    CTournament back;
    back.m_iCurrentProfile = 0;
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.m_Stages.at(0).m_sCaption, "One");
    GetAccaunts().clear();
    SetProfileFolderSource(nullptr);
}

TEST(Tournament, StatisticsKeepTheBestOfEachMeasure) {
    CPlayerFilesFixture files;
    CTournament t;
    t.ResetStats();
    SNameID track = MakeNameID("TRACK_02");
    SMechStat first{};
    first.s0 = 30.0f;
    first.s2 = 100.0f;
    first.s3 = 5000.0f;
    first.s4 = 80.0f;
    first.s8 = 10;
    first.s9 = 5;
    t.AddStat(track, first, MakeNameID("CFG_A"), "Long player name");
    STrackStat& stat = t.GetStat(track);
    EXPECT_EQ(stat.values[0].fValue, 100.0f);
    EXPECT_EQ(stat.values[3].fValue, 50.0f);
    EXPECT_EQ(stat.values[6].fValue, 50.0f);
    EXPECT_EQ(stat.values[4].fValue, 0.0f);  // no kills: nothing reached

    SMechStat second = first;
    second.s2 = 120.0f;  // slower race
    second.s4 = 90.0f;   // but faster top speed
    t.AddStat(track, second, MakeNameID("CFG_B"), "Bo");
    EXPECT_EQ(stat.values[0].fValue, 100.0f);
    EXPECT_EQ(stat.values[2].fValue, 90.0f);
    EXPECT_STREQ(stat.values[2].szName, "Bo");
    EXPECT_EQ(stat.values[2].szName[3], 0);  // no trace of the longer name

    SMechStat zero = first;
    zero.s2 = 0.0f;  // a race time of 0 is never a best time
    CTournament fresh;
    fresh.ResetStats();
    fresh.AddStat(track, zero, MakeNameID("CFG_A"), "Z");
    EXPECT_EQ(fresh.GetStat(track).values[0].fValue, 0.0f);

    SNameID unknown = MakeNameID("TRACK_77");
    EXPECT_EQ(&t.GetStat(unknown), &t.m_DefaultStat);

    // A stored table for another track list is replaced by empty records.
    CMemoryStream stream;
    stream.Reset(16);
    std::int32_t three = 3;
    stream.Write(&three, 4);
    stream.Skip(3 * 1288);
    stream.RewindForRead();
    ASSERT_TRUE(t.LoadStat(stream));
    EXPECT_EQ(t.m_Stats.size(), 2u);
    EXPECT_EQ(t.GetStat(track).values[2].fValue, 0.0f);
}

// The set-up is made at start-up, before the track list is read, and outlives the pilot whose
// championship it holds. A new pilot's track bests all went to the one default record (every
// track showed the same figures, and none were saved), and a pilot started after another took
// over its stages, bests and totals.
TEST(Tournament, ANewChampionshipStartsWithItsOwnStagesBestsAndTotals) {
    CPlayerFilesFixture files;
    CTournament t;
    t.OnStartTournament();
    ASSERT_EQ(t.m_Stats.size(), 2u);
    SNameID raced = MakeNameID("TRACK_02"), other = MakeNameID("TRACK_01");
    SMechStat race{};
    race.s0 = 30.0f;
    race.s2 = 90.0f;
    race.s4 = 80.0f;
    t.AddStat(raced, race, MakeNameID("CFG_A"), "Ada");
    EXPECT_EQ(t.GetStat(raced).values[0].fValue, 90.0f);
    EXPECT_EQ(t.GetStat(other).values[0].fValue, 0.0f);
    EXPECT_EQ(t.m_DefaultStat.values[0].fValue, 0.0f);

    t.AddStage(MakeNameID("S1"), "One");
    CTournament::AddToTotals(t.m_Totals, race, true);
    t.SetRaceStatistics(race);
    t.m_iUpgrades[1] = 3;
    t.OnStartTournament();
    EXPECT_TRUE(t.m_Stages.empty());
    EXPECT_EQ(t.GetCurStage(), nullptr);
    EXPECT_EQ(t.GetStat(raced).values[0].fValue, 0.0f);
    EXPECT_EQ(t.m_Totals.iWon, 0);
    EXPECT_EQ(t.m_Totals.fRaceTime, 0.0f);
    EXPECT_EQ(t.m_LastRace.s2, 0.0f);
    EXPECT_EQ(t.m_iUpgrades[1], 0);
}

TEST(Tournament, TotalsCountWinsAndLosses) {
    SChampionshipTotals totals{};
    SMechStat s{};
    s.s2 = 10;
    s.s4 = 50;
    s.s5 = 2;
    s.s7 = 99;  // not summed
    s.s14 = 40.5f;
    CTournament::AddToTotals(totals, s, true);
    s.s4 = 30;
    CTournament::AddToTotals(totals, s, false);
    EXPECT_EQ(totals.fRaceTime, 20.0f);
    EXPECT_EQ(totals.fMaxSpeed, 50.0f);
    EXPECT_EQ(totals.iKills, 4);
    EXPECT_EQ(totals.fWonScore, 40.5f);
    EXPECT_EQ(totals.iWon, 1);
    EXPECT_EQ(totals.iLost, 1);
}

TEST(Tournament, UpgradeOfferAndOpponentDraws) {
    CTournament t;
    const std::int32_t closed[5] = {3, 3, 3, 2, 4};
    std::memcpy(t.m_iUpgrades, closed, sizeof(closed));
    int a = -1, b = -1;
    EXPECT_FALSE(t.GetUpgradeOffer(a, b));
    const std::int32_t open[5] = {0, 0, 4, 4, 4};
    std::memcpy(t.m_iUpgrades, open, sizeof(open));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(t.GetUpgradeOffer(a, b));
        EXPECT_TRUE((a == 0 && b == 1) || (a == 1 && b == 0));
    }

    // The thresholds of the category draw, by the seed that the next step gives.
    struct {
        double x;
        int category;
    } draws[] = {{0.0, 1}, {0.3499, 1}, {0.35, 2}, {0.6, 3}, {0.8, 0}, {0.95, 4}, {0.9999, 4}};
    CRandom* random = GetRandom();
    for (const auto& d : draws) {
        // Find a seed whose next state gives that fraction.
        std::uint32_t target = static_cast<std::uint32_t>(d.x * 10000.0 + 0.5);
        bool found = false;
        for (std::uint32_t seed = 0; seed < 233280u && !found; ++seed) {
            std::uint32_t next = (seed * 9301u + 49297u) % 233280u;
            if (next % 10000u != target) continue;
            random->SetSeed(seed);
            found = true;
        }
        ASSERT_TRUE(found);
        CTournament one;
        one.m_iUpgrades[0] = 1;  // the player is one level ahead
        std::int32_t levels[5] = {0, 0, 0, 0, 0};
        one.UpgradeEnemy(levels);
        EXPECT_EQ(levels[d.category], 1) << d.x;
    }

    // Bad entries become 0; a buffer ahead of the player is cleared.
    CTournament behind;
    std::int32_t levels[5] = {9, -1, 2, 2, 0};
    behind.UpgradeEnemy(levels);
    EXPECT_EQ(levels[0] + levels[1] + levels[2] + levels[3] + levels[4], 0);
}

TEST(Tournament, UpgradeLevelsAreCheckedAtLoad) {
    CPlayerFilesFixture files;
    auto saved = [](std::int32_t level) {
        CTournament t;
        t.AddStage(MakeNameID("EMPTY"), "");  // a stage without tracks
        t.m_iUpgrades[3] = level;
        CMemoryStream out;
        out.Reset(16);
        t.SaveToStream(out);
        return std::vector<std::uint8_t>(out.GetData(), out.GetData() + out.GetPosition());
    };
    for (auto [level, ok] : {std::pair{0, true}, {20, true}, {21, false}, {-1, false}, {INT32_MAX, false}}) {
        SCOPED_TRACE(level);
        CTournament loaded;
        EXPECT_EQ(Load(loaded, saved(level)), ok);
        if (!ok) continue;
        EXPECT_EQ(loaded.m_iUpgrades[3], level);
        ASSERT_EQ(loaded.m_Stages.size(), 1u);
        EXPECT_TRUE(loaded.m_Stages[0].m_bCompleted);  // every one of its no tracks is done
    }

    // The input that overflowed the opponent draw stays a seed of the player-file fuzz
    // target (first byte 1: a championship); VELKOR_WRITE_SEEDS=1 writes it again.
    const std::vector<std::uint8_t> overflow = saved(INT32_MAX);
    std::string seed(1, '\x01');
    seed.append(overflow.begin(), overflow.end());
    const auto seedPath = testsupport::SourceDir() / "tests/fuzz/corpus/playerfiles/championship_upgrade_overflow";
    if (std::getenv("VELKOR_WRITE_SEEDS")) testsupport::WriteFile(seedPath, seed);
    EXPECT_EQ(testsupport::ReadFile(seedPath), seed);

    // Levels that reach the opponent draw unchecked (set by hand here) sum without overflow:
    // the player is far ahead, so the buffer is left as it was.
    CTournament huge;
    for (std::int32_t& level : huge.m_iUpgrades) level = INT32_MAX;
    std::int32_t levels[5] = {1, 0, 0, 0, 0};
    huge.UpgradeEnemy(levels);
    EXPECT_EQ(levels[0] + levels[1] + levels[2] + levels[3] + levels[4], 1);
}

}  // namespace

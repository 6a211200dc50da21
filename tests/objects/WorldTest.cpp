// The world's clock and positions, the stream's buffers and replay file, the manager list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/InterfaceRegistry.h"
#include "engine/OptionsManager.h"
#include "objects/GameEvents.h"
#include "objects/MainManager.h"
#include "objects/NetStream.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldSlots.h"
#include "script/TextDB.h"
#include "support/TestSupport.h"
#include "engine/LogCapture.h"

namespace {

class LapGlider : public IGliderObj {
public:
    LapGlider(int lap, float distance) : lap(lap), distance(distance) {}
    int GetLap() override { return lap; }
    float GetRoadDistance() override { return distance; }
    int lap;
    float distance;
};

class EventLog : public IGameEvents {
public:
    bool OnScriptEvent(const char* object, const char* event, const char*) override {
        events.push_back(std::string(object) + ":" + event);
        return true;
    }
    std::vector<std::string> events;
};

struct LinksGuard {
    LinksGuard() : saved(g_WorldLinks) {}
    ~LinksGuard() { g_WorldLinks = saved; }
    SWorldLinks saved;
};

// A mech with its glider, placed in the world's list.
CMech* AddMech(CWorld& world, LapGlider* glider) {
    CMech* mech = new CMech();
    mech->CreateMechEqp();
    mech->GetMechEqp()->glider = glider;
    world.GetMechs().push_back(mech);
    return mech;
}

TEST(World, CountdownEndsAndRunsInTheSameFrame) {
    LinksGuard links;
    g_WorldLinks = SWorldLinks{};
    CWorld world;
    world.m_fCountdown = 0.01f;
    world.Run(0.02f);
    EXPECT_EQ(world.m_fCountdown, 0.0f);
    EXPECT_TRUE(world.GetPlayerMech()->started);
    EXPECT_FLOAT_EQ(world.m_fWorldTime, 0.02f);
    // While the countdown runs nothing else does.
    world.m_fCountdown = 1.0f;
    world.Run(0.5f);
    EXPECT_FLOAT_EQ(world.m_fWorldTime, 0.02f);
}

TEST(World, OnTenOncePerTwentySeconds) {
    LinksGuard links;
    EventLog events;
    g_WorldLinks = SWorldLinks{};
    g_WorldLinks.pEvents = &events;
    CWorld world;
    world.name = MakeNameID("track02");
    struct Case {
        float time;
        size_t raised;
    } const cases[] = {{19.99f, 1}, {20.01f, 0}, {39.99f, 1}, {0.0f, 0}};
    for (const Case& c : cases) {
        events.events.clear();
        world.m_fWorldTime = c.time;
        world.Run(0.02f);
        EXPECT_EQ(events.events.size(), c.raised) << c.time;
    }
    world.m_fWorldTime = 19.99f;
    world.Run(0.02f);
    EXPECT_EQ(events.events.back(), "track02:OnTen");
}

TEST(World, PlacesByProgressTiesToTheLaterFinishedKeep) {
    LinksGuard links;
    g_WorldLinks = SWorldLinks{};
    CWorld world;
    LapGlider player(1, 0.5f), a(1, 0.5f), b(2, 0.1f), done(0, 0.1f);
    world.GetPlayerMech()->CreateMechEqp();
    world.GetPlayerMech()->GetMechEqp()->glider = &player;
    world.SetPlayerGlider(&player);
    AddMech(world, &a);
    AddMech(world, &b);
    CMech* finished = AddMech(world, &done);
    finished->finished = true;
    done.SetPlace(1);
    world.CalcPositions();
    EXPECT_EQ(done.GetPlace(), 1);    // finished: keeps its place
    EXPECT_EQ(b.GetPlace(), 2);       // most progress among the rest
    EXPECT_EQ(a.GetPlace(), 3);       // equal progress: the later mech wins
    EXPECT_EQ(player.GetPlace(), 4);
    world.GetPlayerMech()->GetMechEqp()->glider = nullptr;
    for (CMech* m : world.GetMechs())
        if (m->GetMechEqp()) m->GetMechEqp()->glider = nullptr;
}

TEST(World, AddGliderRecordsOnlyWhenRecording) {
    LinksGuard links;
    CNetStream stream;
    stream.SetBufferSize(1);
    g_WorldLinks = SWorldLinks{};
    g_WorldLinks.pStream = &stream;
    CWorld world;
    struct Case {
        int mode;
        bool writes;
    } const cases[] = {{kNetRecord, true}, {kNetReplay, false}, {kNetOff, false}, {kNetLive, false}};
    for (const Case& c : cases) {
        stream.SetMode(c.mode);
        stream.Reset();
        stream.GetSendBuffer()->SetPosition(0);
        CMech* mech = world.AddGlider(MakeNameID("CFG_A"), MakeNameID("ALPHA"), 2, 1, -1);
        ASSERT_NE(mech, nullptr);
        EXPECT_EQ(stream.GetSendBuffer()->GetPosition() > 0, c.writes) << c.mode;
        EXPECT_EQ(mech->netId != -1, c.writes) << c.mode;
    }
    EXPECT_EQ(world.AddGlider(MakeNameID("CFG_A"), MakeNameID("BETA"), -1, 0, -1), nullptr);
    // The recorded add-mech record replays into a new participant.
    stream.SetMode(kNetRecord);
    stream.Reset();
    world.AddGlider(MakeNameID("CFG_A"), MakeNameID("GAMMA"), 3, 7, -1);
    stream.SendFrame();
    stream.AddTimeData(1.0f);  // the end of the data is the end of the replay: one more frame
    stream.SendFrame();
    CWorld replayed;
    stream.SetMode(kNetReplay);
    stream.Reset();
    replayed.GetNetData();
    CMech* gamma = replayed.FindMechByName(MakeNameID("GAMMA"));
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->driverParam, 7);
    EXPECT_EQ(gamma->GetMechEqp()->configId, MakeNameID("CFG_A"));
}

// The names of a race's opponents as the texts give them: a key ("UNIT_VEGA") shows its name.
class PilotTexts : public ITextDB {
public:
    PilotTexts() { SetTextDB(this); }
    ~PilotTexts() override { SetTextDB(nullptr); }
    SNameID GetGUID() override { return MakeGUID("ITextDB"); }
    int GetObjectSize() override { return sizeof(*this); }
    bool Open() override { return true; }
    void Close() override {}
    bool Exists(SNameID id) override { return std::string(id.GetText()) == "UNIT_VEGA"; }
    bool GetText(SNameID, CXAnsiString&) override { return false; }
    bool GetTextAndName(SNameID, CXAnsiString&, CXAnsiString&) override { return false; }
    bool GetName(SNameID id, CXAnsiString& name) override {
        name = Exists(id) ? "Vega" : id.GetText();
        return Exists(id);
    }
};

// A race recorded into a stream with the pilots' texts, and its replay into another world.
struct RecordedRace {
    RecordedRace() {
        stream.SetBufferSize(1);
        g_WorldLinks = SWorldLinks{};
        g_WorldLinks.pStream = &stream;
        stream.SetMode(kNetRecord);
        stream.Reset();
    }
    void ReplayInto(CWorld& world) {
        stream.SendFrame();
        stream.AddTimeData(1.0f);
        stream.SendFrame();
        stream.SetMode(kNetReplay);
        stream.Reset();
        world.GetNetData();
    }
    LinksGuard links;
    PilotTexts texts;
    CNetStream stream;
};

// Every machine shows an opponent by the name it was added under: the stage's listed opponent
// by its text's name, a generated one by its own; a peer or a replay that adds it from the
// add-mech record shows the same name (the display name is never made up on each machine).
TEST(World, AnOpponentShowsTheNameItWasAddedUnderOnEveryMachine) {
    RecordedRace race;
    CWorld host;
    const struct {
        const char* id;
        const char* shown;
    } rows[] = {{"UNIT_VEGA", "Vega"}, {"OW-FRARD", "OW-FRARD"}, {"TORALF", "TORALF"}};
    for (int i = 0; i < 3; ++i) {
        CMech* mech = host.AddGlider(MakeNameID("CFG_A"), MakeNameID(rows[i].id), i + 1, 0, -1);
        ASSERT_NE(mech, nullptr);
        EXPECT_STREQ(mech->displayName.GetText(), rows[i].shown) << rows[i].id;
    }
    CWorld peer;
    race.ReplayInto(peer);
    for (const auto& row : rows) {
        CMech* mech = peer.FindMechByName(MakeNameID(row.id));
        ASSERT_NE(mech, nullptr) << row.id;
        EXPECT_STREQ(mech->displayName.GetText(), row.shown) << row.id;
    }
    // Only an unnamed participant gets a made-up call sign.
    CMech* unnamed = host.AddGlider(MakeNameID("CFG_A"), SNameID(), 5, 0, -1);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_FALSE(unnamed->displayName.IsEmpty());
}

// The results and the finish screen find the player's row by name. A pilot named after a listed
// opponent ("Vega") won his race and was told "Second place, not won", the opponent's verdict:
// the opponent races as the second of that name, in the race and in its replay.
TEST(World, AnOpponentUnderThePlayersOwnNameRacesAsTheSecondOfIt) {
    RecordedRace recorded;
    CWorld race;
    race.GetPlayerMech()->displayName = MakeNameID("vEGA");
    const struct {
        const char* id;
        const char* shown;
    } rows[] = {{"UNIT_VEGA", "Vega II"}, {"VEGAS", "VEGAS"}, {"VEG", "VEG"}, {"ORION", "ORION"}};
    int start = 1;
    for (const auto& row : rows) {
        CMech* mech = race.AddGlider(MakeNameID("CFG_A"), MakeNameID(row.id), start++, 0, -1);
        ASSERT_NE(mech, nullptr);
        EXPECT_STREQ(mech->displayName.GetText(), row.shown) << row.id;
    }
    EXPECT_STREQ(race.GetPlayerMech()->displayName.GetText(), "vEGA");
    CWorld replay;
    replay.GetPlayerMech()->displayName = MakeNameID("vEGA");
    recorded.ReplayInto(replay);
    CMech* vega = replay.FindMechByName(MakeNameID("UNIT_VEGA"));
    ASSERT_NE(vega, nullptr);
    EXPECT_STREQ(vega->displayName.GetText(), "Vega II");
}

// A mech that the host's stream adds on a client is driven by the host's records: no driver of
// ours may steer it. A replay keeps its mechs' drivers as they were made.
TEST(World, AMechFromALiveStreamRunsNoDriver) {
    LinksGuard links;
    CNetStream stream;
    stream.SetBufferSize(1);
    g_WorldLinks = SWorldLinks{};
    g_WorldLinks.pStream = &stream;
    struct Case {
        int mode;
        bool driverOn;
    } const cases[] = {{kNetLive, false}, {kNetReplay, true}};
    for (const Case& c : cases) {
        stream.SetMode(c.mode);
        stream.Reset();
        CWorld world;
        const SAddMechRecord record{MakeNameID("CFG_A"), MakeNameID("OPPONENT"), 3, 1, 0x01000005};
        CMemoryStream data;
        data.Reset(sizeof(record));
        data.Write(&record, sizeof(record));
        data.SetPosition(0);
        world.LoadNetMech(data, SNetHeader{2, 1, record.netId, 0}, 0.0f);
        CMech* mech = world.FindMechByNetID(0x01000005);
        ASSERT_NE(mech, nullptr) << c.mode;
        ASSERT_NE(mech->GetDriver(), nullptr);
        EXPECT_EQ(mech->GetDriver()->IsOn(), c.driverOn) << c.mode;
    }
}

// The read that reaches the end of a recording (or a damaged frame) still applies the frames it
// read: the last frames were dropped, and with them the finishes of the race's last second.
TEST(World, TheLastFramesOfARecordingAreApplied) {
    LinksGuard links;
    for (const bool damaged : {false, true}) {
        CNetStream stream;
        stream.SetBufferSize(1);
        g_WorldLinks = SWorldLinks{};
        g_WorldLinks.pStream = &stream;
        stream.SetMode(kNetRecord);
        stream.Reset();
        CWorld world;
        world.AddGlider(MakeNameID("CFG_A"), MakeNameID("ALPHA"), 1, 0, -1);
        stream.AddTimeData(0.0f);
        stream.SendFrame();
        world.AddGlider(MakeNameID("CFG_A"), MakeNameID("BETA"), 2, 0, -1);
        world.RecordRace();
        stream.AddTimeData(0.5f);
        stream.SendFrame();
        // A seed of the replay reader's fuzz target (which takes a bare recording too).
        if (!damaged && std::getenv("VELKOR_WRITE_SEEDS"))
            std::ofstream(testsupport::SourceDir() / "tests/fuzz/corpus/replay/mechs_and_race.bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(stream.GetReplayBuffer()->GetData()),
                       stream.GetReplayBuffer()->GetPosition());
        if (damaged) {
            const std::int32_t pastTheEnd = 1000;
            stream.GetReplayBuffer()->Write(&pastTheEnd, 4);
        }
        CWorld replayed;
        stream.SetMode(kNetReplay);
        stream.Reset();
        replayed.m_fWorldTime = 1.0f;
        replayed.GetNetData();
        EXPECT_TRUE(stream.IsEnd()) << damaged;
        EXPECT_NE(replayed.FindMechByName(MakeNameID("ALPHA")), nullptr) << damaged;
        EXPECT_NE(replayed.FindMechByName(MakeNameID("BETA")), nullptr) << "the last frame, damaged " << damaged;
        const size_t mechs = replayed.GetMechs().size();
        replayed.GetNetData();
        EXPECT_EQ(replayed.GetMechs().size(), mechs) << "nothing is read twice";
    }
}

// A replay plays with the recorded lap count and difficulty (the player's lives, the respawn
// delays); a damaged race record leaves the world's alone, a record of laps only the difficulty.
TEST(World, RaceRecordCarriesTheLapCountAndTheDifficulty) {
    LinksGuard links;
    struct Case {
        std::int32_t laps, difficulty;
        int bytes;
        std::int32_t played, playedDifficulty, lives;
    } const cases[] = {{1, 3, 8, 1, 3, 1},
                       {5, 0, 8, 5, 0, 10},
                       {kMaxRecordedLaps, 1, 8, kMaxRecordedLaps, 1, 5},
                       {4, 3, 4, 4, 2, 7},  // laps only, as first written
                       {0, 3, 8, 3, 2, 7},
                       {-2, 3, 8, 3, 2, 7},
                       {kMaxRecordedLaps + 1, 3, 8, 3, 2, 7},
                       {2, 3, 2, 3, 2, 7},
                       {2, 4, 8, 2, 2, 7},
                       {2, -1, 8, 2, 2, 7},
                       {2, 3, 6, 2, 2, 7}};
    for (const Case& c : cases) {
        CNetStream stream;
        stream.SetBufferSize(1);
        g_WorldLinks = SWorldLinks{};
        g_WorldLinks.pStream = &stream;
        stream.SetMode(kNetRecord);
        stream.Reset();
        const std::int32_t payload[2] = {c.laps, c.difficulty};
        CMemoryStream data;
        data.Reset(8);
        data.Write(payload, c.bytes);
        const SNetHeader header{2, kRaceRecordKind, 0, 0};
        stream.AddObjectData(&header, &data);
        stream.SendFrame();
        CWorld replayed;
        replayed.m_iLapCount = 3;  // the viewer's own set-up
        g_WorldLinks.iDifficulty = 2;
        replayed.GetPlayerMech()->lives = 7;
        stream.SetMode(kNetReplay);
        stream.Reset();
        replayed.GetNetData();
        EXPECT_EQ(replayed.m_iLapCount, c.played) << c.laps << " in " << c.bytes << " bytes";
        EXPECT_EQ(g_WorldLinks.iDifficulty, c.playedDifficulty) << c.difficulty << " in " << c.bytes << " bytes";
        EXPECT_EQ(replayed.GetPlayerMech()->lives, c.lives) << c.difficulty << " in " << c.bytes << " bytes";
    }
    // Written only while recording, with the world's lap count and the race's difficulty.
    CNetStream stream;
    stream.SetBufferSize(1);
    g_WorldLinks = SWorldLinks{};
    g_WorldLinks.pStream = &stream;
    CWorld world;
    world.m_iLapCount = 2;
    g_WorldLinks.iDifficulty = 3;
    for (int mode : {kNetReplay, kNetOff, kNetLive}) {
        stream.SetMode(mode);
        stream.Reset();
        stream.GetSendBuffer()->SetPosition(0);
        world.RecordRace();
        EXPECT_EQ(stream.GetSendBuffer()->GetPosition(), 0) << mode;
    }
    stream.SetMode(kNetRecord);
    stream.Reset();
    world.RecordRace();
    stream.SendFrame();
    CWorld replayed;
    g_WorldLinks.iDifficulty = 1;
    stream.SetMode(kNetReplay);
    stream.Reset();
    replayed.GetNetData();
    EXPECT_EQ(replayed.m_iLapCount, 2);
    EXPECT_EQ(g_WorldLinks.iDifficulty, 3);
    EXPECT_EQ(replayed.GetPlayerMech()->lives, 1);
}

TEST(NetStream, SendBufferRoomAndTimeRecord) {
    CNetStream s;
    s.SetMode(kNetRecord);
    s.SetBufferSize(1);
    s.Reset();
    const SNetHeader h{0, 5, 1, 0};
    CMemoryStream data;
    data.Reset(200000);
    data.SetPosition(4);
    s.AddObjectData(&h, &data);
    std::int32_t channel;
    float time;
    std::memcpy(&channel, s.GetSendBuffer()->GetData(), 4);
    std::memcpy(&time, s.GetSendBuffer()->GetData() + 4, 4);
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(time, -1.0f);
    s.AddTimeData(12.5f);
    std::memcpy(&time, s.GetSendBuffer()->GetData() + 4, 4);
    EXPECT_EQ(time, 12.5f);
    EXPECT_EQ(s.GetSendBuffer()->GetPosition(), 8 + 20 + 4);
    // A record of exactly free - 20 bytes is dropped; one byte less fits.
    const int free = CNetStream::kSendBufferSize - s.GetSendBuffer()->GetPosition();
    data.SetPosition(free - 20);
    s.AddObjectData(&h, &data);
    EXPECT_EQ(s.GetSendBuffer()->GetPosition(), 8 + 24);
    data.SetPosition(free - 21);
    s.AddObjectData(&h, &data);
    EXPECT_EQ(s.GetSendBuffer()->GetPosition(), CNetStream::kSendBufferSize - 1);
    // That frame does not fit a 1 MiB recording twice... but it fits once.
    EXPECT_EQ(s.SendFrame(), CNetStream::kSendBufferSize - 1);
    EXPECT_FALSE(s.IsEnd());
}

TEST(NetStream, OverflowEndsRecordingForGood) {
    LogCapture log;
    CNetStream s;
    s.SetMode(kNetRecord);
    s.SetBufferSize(0);  // a missing option: empty buffer
    s.Reset();
    s.AddTimeData(0.0f);
    s.SendFrame();
    EXPECT_TRUE(s.IsEnd());
    s.AddTimeData(0.0f);
    EXPECT_EQ(s.SendFrame(), 0);
    EXPECT_EQ(s.GetReplayBuffer()->GetPosition(), 0);
    const std::string text = log.Read();
    EXPECT_NE(text.find("the replay buffer (0 bytes) is full after 0 frames"), std::string::npos) << text;
    EXPECT_EQ(text.find("is full", text.find("is full") + 1), std::string::npos) << "said once";
}

// A cfg.ini that cannot give a size (no key, an empty value, one wrapped past the integer range)
// still records: the options screen's default for an empty box, 5 MiB.
TEST(NetStream, ReplaySizeTheOptionCannotGiveTakesTheDefault) {
    testsupport::TempDir dir;
    const std::string saved = g_OptionsManager.GetIniPath();
    const std::string ini = (dir.Path() / "cfg.ini").string();
    g_OptionsManager.SetIniPath(ini.c_str());
    struct Case {
        const char* text;
        int capacity;
    } const cases[] = {
        {"[CONFIG]\r\nDrawGun=1\r\n", 5 << 20},
        {"[CONFIG]\r\nReplayBufferSizeMB=\r\n", 5 << 20},
        {"[CONFIG]\r\nReplayBufferSizeMB=4294967296\r\n", 5 << 20},
        {"[CONFIG]\r\nReplayBufferSizeMB=-3\r\n", 5 << 20},
        {"[CONFIG]\r\nReplayBufferSizeMB=2\r\n", 2 << 20},
    };
    for (const Case& c : cases) {
        testsupport::WriteFile(ini, c.text);
        g_OptionsManager.ForgetValues();
        CNetStream s;
        EXPECT_EQ(s.GetReplayBuffer()->GetCapacity(), c.capacity) << c.text;
        s.SetMode(kNetRecord);
        s.Reset();
        s.AddTimeData(0.0f);
        s.SendFrame();
        EXPECT_FALSE(s.IsEnd()) << c.text;
        EXPECT_EQ(s.GetReplayBuffer()->GetPosition(), 12) << c.text;
    }
    g_OptionsManager.SetIniPath(saved.c_str());
    g_OptionsManager.ForgetValues();
}

// A frame time no race clock reaches ends the play by name, instead of holding it at that frame.
TEST(NetStream, ReplayFrameTimeTheRecordingCouldNotHoldEndsThePlay) {
    for (const float bad : {std::numeric_limits<float>::infinity(), 1e30f, 3.4e38f, -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
        LogCapture log;
        std::string bytes;
        const std::int32_t len = 8, one = 1;
        for (const float t : {0.0f, bad, 0.1f}) {
            bytes.append(reinterpret_cast<const char*>(&len), 4);
            bytes.append(reinterpret_cast<const char*>(&one), 4);
            bytes.append(reinterpret_cast<const char*>(&t), 4);
        }
        CNetStream s;
        s.SetMode(kNetReplay);
        s.SetRecording(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        s.Reset();
        s.GetData(0.05f);
        EXPECT_TRUE(s.IsEnd()) << bad;
        EXPECT_NE(s.GetDamage().find("frame time"), std::string::npos) << s.GetDamage();
        EXPECT_NE(log.Read().find("could not hold"), std::string::npos) << bad;
        EXPECT_FALSE(IsRecordableFrameTime(bad));
    }
    EXPECT_TRUE(IsRecordableFrameTime(-1.0f));  // a frame's time before the frame writes its own
    EXPECT_TRUE(IsRecordableFrameTime(86400.0f));
}

TEST(NetStream, NetIds) {
    CNetStream s;
    s.SetNetIDCounter(0x03000000);
    EXPECT_EQ(s.NewNetID(), 0x03000001);
    EXPECT_EQ(s.GetNetIDPrefix(), 0x03000000);
}

std::string WriteReplayFile(const testsupport::TempDir& dir, const char* name, std::int32_t length, const std::string& data) {
    std::string path = (dir.Path() / name).string();
    std::ofstream f(path, std::ios::binary);
    f.write("XQNS", 4);
    f.write(reinterpret_cast<const char*>(&length), 4);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return path;
}

TEST(NetStream, ReplayFileLengthsAndDamage) {
    testsupport::TempDir dir;
    CNetStream s;
    s.SetMode(kNetReplay);
    // Length 0 loads and is at its end at once; 0x1F400001 is refused.
    EXPECT_TRUE(s.LoadReplay(WriteReplayFile(dir, "empty.rep", 0, "").c_str()));
    s.Reset();
    EXPECT_TRUE(s.IsEnd());
    EXPECT_FALSE(s.LoadReplay(WriteReplayFile(dir, "huge.rep", 0x1F400001, "").c_str()));
    // A short file keeps what was read.
    EXPECT_FALSE(s.LoadReplay(WriteReplayFile(dir, "short.rep", 100, std::string(10, '\0')).c_str()));
    EXPECT_EQ(s.GetFrameCount(), 10);
    // A frame whose length runs past the recording ends the replay instead of reading on.
    std::string frame;
    const std::int32_t len = 1000, one = 1;
    const float t = 0.0f;
    frame.append(reinterpret_cast<const char*>(&len), 4);
    frame.append(reinterpret_cast<const char*>(&one), 4);
    frame.append(reinterpret_cast<const char*>(&t), 4);
    EXPECT_TRUE(s.LoadReplay(WriteReplayFile(dir, "bad.rep", 12, frame).c_str()));
    s.Reset();
    EXPECT_FALSE(s.IsEnd());
    s.GetData(1.0f);
    EXPECT_TRUE(s.IsEnd());
    // Saving and loading give the same bytes.
    CNetStream rec;
    rec.SetMode(kNetRecord);
    rec.SetBufferSize(1);
    rec.Reset();
    rec.AddTimeData(0.5f);
    rec.SendFrame();
    rec.SetMode(kNetReplay);
    rec.Reset();
    const std::string path = (dir.Path() / "round.rep").string();
    ASSERT_TRUE(rec.SaveReplay(path.c_str()));
    ASSERT_TRUE(s.LoadReplay(path.c_str()));
    EXPECT_EQ(s.GetFrameCount(), 12);
}

// A manager that records its binding.
class FakeManager : public CObjectManager {
public:
    int GetObjectSize() override { return sizeof(*this); }
    bool Init(const SNameID& type, const char* table, int factory) override {
        typeId = type;
        objectFactory = factory;
        tableName = table ? table : "";
        return true;
    }
    IGameObj* CreateObject(SNameID&, const float*, IGameObj*, const SNameID*) override { return nullptr; }
    void* FindRecord(SNameID&) override { return nullptr; }
    void LoadObjects(CMemoryStream&, const int*) override { ++loads; }
    void* GetObjectRecord(SNameID&) override { return nullptr; }
    std::string tableName;
    int loads = 0;
    static int alive;
    FakeManager() { ++alive; }
    ~FakeManager() override { --alive; }
};
int FakeManager::alive = 0;

TEST(MainManager, RegistersFindsAndGrows) {
    ResetInterfaceRegistry();
    int slot = -1;
    RegisterInterfaceFactory(&slot, [] { return static_cast<IInterface*>(new FakeManager()); }, "IGUID_IFakeManager");
    RegisterInterfaceFactory(&g_iSlot_IDefObjManager, [] { return static_cast<IInterface*>(new FakeManager()); },
                             "IGUID_IDefObjManager");
    {
        CMainManager list;
        SNameID lamps("Lamps");
        CObjectManager* first = list.AddManager(&lamps, "Lamps", slot, 7);
        ASSERT_NE(first, nullptr);
        SNameID again("Lamps");
        EXPECT_EQ(list.AddManager(&again, "Lamps", 0, 0), first);
        EXPECT_EQ(FakeManager::alive, 1);  // the second one was destroyed
        for (int i = 1; i < 17; ++i) {
            SNameID n(("CAT" + std::to_string(i)).c_str());
            list.AddManager(&n, n.szID, 0, 0);
        }
        EXPECT_EQ(list.GetManagers().GetCapacity(), 24);
        SNameID byText("CAT3");
        EXPECT_EQ(list.FindManager(&byText), list.GetManager(3));
        EXPECT_EQ(byText.iID, 3);
        SNameID beyond("X");
        beyond.iID = 40;
        EXPECT_EQ(list.FindManager(&beyond), nullptr);
        EXPECT_EQ(list.GetManager(-1), nullptr);
        CMemoryStream s;
        int version = 18;
        EXPECT_EQ(list.LoadObjects(s, &version), 17);
    }
    EXPECT_EQ(FakeManager::alive, 0);
    ResetInterfaceRegistry();
    g_iSlot_IDefObjManager = -1;
}

}  // namespace

// The replay file's entry: its bytes, the length taken while recording, the checks before the
// world is touched, loading into a fresh world, and the dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Archive.h"
#include "game/ReplayFile.h"
#include "game/Tournament.h"
#include "objects/NetStream.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "support/TestSupport.h"

namespace {

// Copies up to the write position, so reserved but unwritten capacity stays out of comparisons.
std::vector<std::uint8_t> Bytes(const CMemoryStream& s) { return {s.GetData(), s.GetData() + s.GetPosition()}; }

// Lowest byte first, whatever the host's byte order. The cast to unsigned comes before the shift
// so that negative values give their two's complement bytes: -2 becomes FE FF FF FF.
void Put32(std::vector<std::uint8_t>& v, std::int32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(x) >> (8 * i)));
}
// An id takes 36 bytes: 32 of zero-padded text, then the index. Copying at most 31 characters into
// the zeroed buffer keeps the last text byte zero, so longer text is cut but still terminated.
void PutId(std::vector<std::uint8_t>& v, const char* text, std::int32_t index) {
    char buf[32] = {};
    std::strncpy(buf, text, 31);
    v.insert(v.end(), buf, buf + 32);
    Put32(v, index);
}

// A recording of two frames: the first with one object record.
void Record(CNetStream& s) {
    s.SetMode(kNetRecord);
    s.SetBufferSize(1);
    s.Reset();
    s.AddTimeData(0.25f);
    CMemoryStream data;
    data.Reset(16);
    const std::int32_t payload = 77;
    data.Write(&payload, 4);
    // The payload's length is not in this header; it comes from the 4 bytes written to data, and
    // the dump test expects it as "length 4".
    const SNetHeader h{0, 5, 0x03000001, 0};
    s.AddObjectData(&h, &data);
    s.SendFrame();
    s.AddTimeData(0.5f);
    s.SendFrame();
}

// Gives each test its own world, stream and tournament behind the global links, and puts the
// previous ones back afterwards. The saved links are replaced by empty ones first, so a test
// cannot reach the earlier world through them.
struct ReplayFixture : ::testing::Test {
    void SetUp() override {
        saved = g_WorldLinks;
        g_WorldLinks = SWorldLinks{};
        g_WorldLinks.pStream = &stream;
        world = new CWorld();
        g_WorldLinks.pWorld = world;
        Record(stream);
        savedTournament = GetTournament();
        SetTournament(&tournament);
    }
    void TearDown() override {
        // Deletes through the link and not through the world member: FreshWorld may already have
        // deleted the world made in SetUp, which leaves that member dangling.
        delete g_WorldLinks.pWorld;
        g_WorldLinks = saved;
        SetTournament(savedTournament);
    }
    CTournament tournament;
    CTournament* savedTournament = nullptr;
    SWorldLinks saved;
    CNetStream stream;
    CWorld* world = nullptr;
};

TEST_F(ReplayFixture, MainEntryBytes) {
    world->GetPlayerMech()->CreateMechEqp();
    world->GetPlayerMech()->GetMechEqp()->configId = MakeNameID("CFG_FAST");
    world->GetPlayerMech()->displayName = MakeNameID("RAVEN");
    GetTournament()->m_CurrentTrack = MakeNameID("TRACK02");
    CMemoryStream out;
    out.Reset(64);
    replay::ReplaySaveToStream(out);
    // Recording without a recorded length: the write position is the length.
    const std::int32_t n = stream.GetReplayBuffer()->GetPosition();
    std::vector<std::uint8_t> expected;
    Put32(expected, 1);
    Put32(expected, 0x01000077);
    PutId(expected, "CFG_FAST", -2);
    PutId(expected, "RAVEN", -2);
    PutId(expected, "TRACK02", -2);
    Put32(expected, n);
    const std::uint8_t* rec = stream.GetReplayBuffer()->GetData();
    expected.insert(expected.end(), rec, rec + n);
    EXPECT_EQ(Bytes(out), expected);
    // The first frame is a 4-byte length, 8 bytes of time data, a 20-byte object header and 4
    // bytes of payload, 36 in all. The second has only length and time, 12 bytes, so n is 48.
    EXPECT_EQ(n, (4 + 8 + 20 + 4) + (4 + 8));
}

TEST_F(ReplayFixture, LengthTakenWhileRecordingAndCutAtCapacity) {
    EXPECT_EQ(replay::RecordingLength(stream), stream.GetReplayBuffer()->GetPosition());
    stream.SetMode(kNetReplay);
    stream.Reset();  // the recorded length is now set
    EXPECT_EQ(replay::RecordingLength(stream), stream.GetFrameCount());
    // Four bytes are set as the recording, then the buffer is reset to two. The result must follow
    // the buffer and be 2, or a writer would read past its end.
    stream.SetRecording("abcd", 4);
    stream.GetReplayBuffer()->Reset(2);
    stream.GetReplayBuffer()->SetPosition(2);
    EXPECT_EQ(replay::RecordingLength(stream), 2);
}

// Handed to the loader as its callback for replacing the world. It deletes the old world and
// updates the link, so pointers taken before a successful load are no longer valid.
CWorld* FreshWorld() {
    delete g_WorldLinks.pWorld;
    g_WorldLinks.pWorld = new CWorld();
    g_WorldLinks.pWorld->Init();
    return g_WorldLinks.pWorld;
}

TEST_F(ReplayFixture, LoadingSetsTrackAndGliderRefusalTouchesNothing) {
    CMemoryStream entry;
    entry.Reset(64);
    replay::WriteReplayEntry(entry, MakeNameID("CFG_SLOW"), MakeNameID("OWL"), MakeNameID("TRACK05"), stream);
    const std::vector<std::uint8_t> good = Bytes(entry);
    // Taken before any load, because a successful load refills the same stream.
    const std::int32_t n = replay::RecordingLength(stream);

    // Offsets follow the entry's layout: version at 0, magic at 4, three 36-byte ids from 8, the
    // length at 116 and the recording from 120. Setting byte 116 to 0xFF turns the length 48 into
    // 255, more than the entry holds.
    struct Case {
        const char* what;
        size_t offset;  // byte to damage (SIZE_MAX: cut the entry short instead)
        std::uint8_t value;
    } const bad[] = {{"version", 0, 2}, {"magic", 4, 0}, {"length past the entry", 116, 0xFF}, {"cut", SIZE_MAX, 0}};
    for (const Case& c : bad) {
        std::vector<std::uint8_t> bytes = good;
        // Drops the last byte of the recording while the length field still says 48, so only 47
        // bytes are there to read.
        if (c.offset == SIZE_MAX) bytes.resize(bytes.size() - 1);
        else bytes[c.offset] = c.value;
        CMemoryStream in;
        in.AttachRead(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        CWorld* before = g_WorldLinks.pWorld;
        EXPECT_FALSE(replay::ReplayLoadToStream(in, FreshWorld)) << c.what;
        EXPECT_EQ(g_WorldLinks.pWorld, before) << c.what;
    }
    CMemoryStream in;
    in.AttachRead(good.data(), static_cast<std::int32_t>(good.size()));
    // Rewound so that the position checked at the end can only come from the load and not from the
    // recording made in SetUp.
    stream.GetReplayBuffer()->SetPosition(0);
    ASSERT_TRUE(replay::ReplayLoadToStream(in, FreshWorld));
    EXPECT_EQ(GetTournament()->m_CurrentTrack, MakeNameID("TRACK05"));
    EXPECT_EQ(GetTournament()->m_CurrentConfig, MakeNameID("CFG_SLOW"));
    EXPECT_EQ(g_WorldLinks.pWorld->GetPlayerMech()->displayName, MakeNameID("OWL"));
    EXPECT_EQ(stream.GetReplayBuffer()->GetPosition(), n);
}

TEST_F(ReplayFixture, DumpOfAReplayArchive) {
    testsupport::TempDir dir;
    const std::string path = (dir.Path() / "race.rep").string();
    CMemoryStream entry;
    entry.Reset(64);
    replay::WriteReplayEntry(entry, MakeNameID("CFG_A"), MakeNameID("OWL"), MakeNameID("TRACK02"), stream);
    {
        // The block ends the archive's life before DumpReplay opens the same path.
        CArchive a;
        ASSERT_TRUE(a.Create(path.c_str()));
        a.WriteEntry(SNameID(replay::kEntry), entry);
        ASSERT_TRUE(a.Close());
    }
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(replay::DumpReplay(path.c_str(), true, out, &error)) << error;
    // The frame lines count bytes after the 4-byte length field, hence 32 and 8 where the whole
    // recording is 48. The id 50331649 is 0x03000001 in decimal.
    EXPECT_EQ(out.str(),
              "replay version 1 magic 0x01000077 config \"CFG_A\" mech \"OWL\" track \"TRACK02\" length 48\n"
              "frames 2 first 0.250 last 0.500\n"
              "records channel 0 kind 5 count 1 bytes 4\n"
              "frame 0 time 0.250 bytes 32\n"
              "  channel 0 kind 5 id 50331649 frame 0 length 4\n"
              "frame 1 time 0.500 bytes 8\n");
    // Seeds for the replay reader's fuzz target come from this writer.
    if (std::getenv("VELKOR_WRITE_SEEDS")) {
        const std::filesystem::path seeds = testsupport::SourceDir() / "tests/fuzz/corpus/replay";
        std::filesystem::create_directories(seeds);
        // The seed holds the bare entry, without the archive around it.
        std::ofstream(seeds / "two_frames.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(entry.GetData()), entry.GetPosition());
    }
    // A damaged frame length names the frame.
    std::vector<std::uint8_t> bytes = Bytes(entry);
    // The recording starts at 120 and the first frame takes 36 bytes, so byte 156 is the low byte
    // of the second length. It changes from 8 to 127 with only 8 bytes left, while the first frame
    // stays readable, so the error must name frame 1.
    bytes[120 + 36] = 0x7F;  // the second frame's length
    CMemoryStream damaged;
    damaged.Reset(static_cast<std::int32_t>(bytes.size()));
    damaged.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    {
        CArchive a;
        ASSERT_TRUE(a.Create(path.c_str()));
        a.WriteEntry(SNameID(replay::kEntry), damaged);
        ASSERT_TRUE(a.Close());
    }
    std::ostringstream ignored;
    EXPECT_FALSE(replay::DumpReplay(path.c_str(), false, ignored, &error));
    EXPECT_NE(error.find("frame 1"), std::string::npos) << error;
}

}  // namespace

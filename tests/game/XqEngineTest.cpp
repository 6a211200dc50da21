// The track archive's object block (versions 16, 17, 18; known and unknown categories, empty
// or not) and the music record (formats 256 and 257, lists longer than the record holds).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/InterfaceRegistry.h"
#include "game/XqEngine.h"
#include "objects/MainManager.h"
#include "objects/ObjectManager.h"
#include "objects/WorldSlots.h"
#include "platform/MessageBox.h"

namespace {

// Builds a binary block in memory by chained calls: each writer method appends one value and
// returns the same object, so a test line reads in stream order. Rewind must come after the last
// write and before the stream goes to the engine, which reads from the start.
struct Writer {
    CMemoryStream s;
    Writer() { s.Reset(256); }
    Writer& I(std::int32_t v) { s.WriteValue(v); return *this; }
    Writer& Id(const char* t) { SNameID id(t); s.WriteValue(id); return *this; }
    // Writes a name in the text form that music format 256 stores; Id writes the SNameID form that
    // format 257 and the object block use. The two are not interchangeable in a stream.
    Writer& Text(const char* t) { s.WriteValue(MakeName32(t)); return *this; }
    void Rewind() { s.RewindForRead(); }
};

// Reads its category block as an int32 marker.
class MarkerManager : public CObjectManager {
public:
    int GetObjectSize() override { return sizeof(*this); }
    bool Init(const SNameID& t, const char*, int) override { typeId = t; return true; }
    IGameObj* CreateObject(SNameID&, const float*, IGameObj*, const SNameID*) override { return nullptr; }
    void* FindRecord(SNameID&) override { return nullptr; }
    // Takes exactly one int32 from the stream, so the next category name is found only if the
    // engine called this at the right position. The version is kept too, to show what the engine
    // passes down.
    void LoadObjects(CMemoryStream& s, const int* version) override {
        std::int32_t m = 0;
        s.ReadChecked(m);
        markers.push_back(m);
        versions.push_back(*version);
    }
    void* GetObjectRecord(SNameID&) override { return nullptr; }
    // Static because the registry's factory makes the manager and the test holds no pointer to it.
    // They outlive each load, so every case clears them first.
    static std::vector<int> markers, versions;
};
std::vector<int> MarkerManager::markers, MarkerManager::versions;

TEST(XqEngine, ObjectBlockVersionsAndUnknownCategories) {
    ResetInterfaceRegistry();
    int unused = -1, slot = -1;
    RegisterInterfaceFactory(&unused, [] { return static_cast<IInterface*>(nullptr); }, "IGUID_ISlotZero");  // 0 is the default manager
    RegisterInterfaceFactory(&slot, [] { return static_cast<IInterface*>(new MarkerManager()); }, "IGUID_IMarker");
    CMainManager managers;
    SNameID lamps("Lamps");
    managers.AddManager(&lamps, "Lamps", slot, 0);
    CXqEngine engine;
    // Borrowed: managers is a local declared before engine, so it outlives the engine, and the
    // pointer has to be cleared before the engine is destroyed.
    engine.m_pMainManager = &managers;
    struct Case {
        int version;
        bool emptyUnknown;
    } const cases[] = {{17, true}, {17, false}, {18, true}, {18, false}};
    for (const Case& c : cases) {
        MarkerManager::markers.clear();
        MarkerManager::versions.clear();
        Writer w;
        // Block header: the version, a zero, and the number of category entries that follow, here
        // Lamps, Unknown and Lamps again.
        w.I(c.version).I(0).I(3);
        w.Id("Lamps").I(101);
        // An unknown category carries a zero, its size in bytes and its object count. The filled
        // one says 8 bytes and 2 objects, matching the two int32 values written below.
        w.Id("Unknown").I(0).I(c.emptyUnknown ? 0 : 8).I(c.emptyUnknown ? 0 : 2);
        // Only a filled category of version 17 has this extra int32, and the 8 bytes do not
        // include it. A reader that ignored it would stop four bytes short of the next name.
        if (c.version == 17 && !c.emptyUnknown) w.I(2);  // the repeated count
        if (!c.emptyUnknown) w.I(-1).I(-1);
        // The second Lamps entry proves the skip: marker 102 arrives only if the reader landed
        // exactly behind the unknown data.
        w.Id("Lamps").I(102);
        w.Rewind();
        EXPECT_TRUE(engine.LoadObjects(w.s)) << c.version << c.emptyUnknown;
        EXPECT_EQ(MarkerManager::markers, (std::vector<int>{101, 102})) << c.version << c.emptyUnknown;
        EXPECT_EQ(MarkerManager::versions, (std::vector<int>{c.version, c.version}));
        EXPECT_EQ(engine.m_iObjectVersion, 18);
    }
    // Version 16: the message box, no objects.
    std::string box;
    // The hook writes to the local box by reference, so it has to be removed before the test ends.
    platform::SetMessageBoxHook([&](const char* text, const char*, UINT) {
        box = text;
        return 1;
    });
    Writer old;
    old.I(16).I(0).I(1).Id("Lamps").I(5);
    old.Rewind();
    MarkerManager::markers.clear();
    EXPECT_FALSE(engine.LoadObjects(old.s));
    EXPECT_FALSE(box.empty());
    EXPECT_TRUE(MarkerManager::markers.empty());
    platform::SetMessageBoxHook(nullptr);
    // A size past the block is refused, not read on.
    Writer bad;
    bad.I(18).I(0).I(1).Id("Unknown").I(0).I(100000).I(1);
    bad.Rewind();
    EXPECT_FALSE(engine.LoadObjects(bad.s));
    engine.m_pMainManager = nullptr;  // the test's own list, not the engine's to delete
    ResetInterfaceRegistry();
}

TEST(XqEngine, MusicRecordFormats) {
    Writer w;
    w.Id("MUS_A").Id("MUS_B").I(12);
    for (int i = 0; i < 12; ++i) {
        std::string id = "L";
        id += std::to_string(i);
        w.Id(id.c_str());
    }
    // The second list has one name, then comes one timed entry, written below as the whole
    // STimedMusic structure.
    w.I(1).Id("M2").I(1);
    STimedMusic t;
    t.id = MakeNameID("MUS_T");
    t.fLower = 1.0f;
    t.fUpper = 2.0f;
    w.s.WriteValue(t);
    w.Rewind();
    STrackMusic r;
    ASSERT_TRUE(CXqEngine::LoadMusicRecord(w.s, r, 257));
    EXPECT_EQ(r.iCount1, 10);  // the first ten kept, the rest read past
    // Index 9 is the tenth name. M2 being read correctly afterwards shows that L10 and L11 were
    // consumed, not left in the stream.
    EXPECT_EQ(r.list1[9], MakeNameID("L9"));
    EXPECT_EQ(r.iCount2, 1);
    EXPECT_EQ(r.list2[0], MakeNameID("M2"));
    EXPECT_EQ(r.iTimedCount, 1);
    EXPECT_EQ(r.timed[0].fUpper, 2.0f);
    EXPECT_EQ(r.list2[0].iID, -2);

    Writer old;
    old.Text("OLD_A").Text("OLD_B").I(1).Text("X1").I(0).I(1).Text("T1");
    old.s.WriteValue(3.0f);
    old.s.WriteValue(4.0f);
    old.I(7).I(8).I(9).I(0).I(0).I(0).I(0);  // flag byte with padding, two ints, four values
    old.Rewind();
    STrackMusic r2;
    ASSERT_TRUE(CXqEngine::LoadMusicRecord(old.s, r2, 256));
    EXPECT_EQ(r2.first, MakeNameID("OLD_A"));
    EXPECT_EQ(r2.iCount1, 1);
    EXPECT_EQ(r2.timed[0].fLower, 3.0f);
    // The int32 7 is stored low byte first, so the flag byte reads 7 and the other three bytes are
    // padding. The ints 8 and 9 follow, and the second of them is iValueB.
    EXPECT_EQ(r2.timed[0].bFlag, 7);
    EXPECT_EQ(r2.timed[0].iValueB, 9);

    Writer bad;
    // Announces 1000 names and supplies none, so the reader has to notice the end of the stream
    // and fail.
    bad.Id("A").Id("B").I(1000);
    bad.Rewind();
    STrackMusic r3;
    EXPECT_FALSE(CXqEngine::LoadMusicRecord(bad.s, r3, 257));
    EXPECT_FALSE(CXqEngine::LoadMusicRecord(bad.s, r3, 258));
}

}  // namespace

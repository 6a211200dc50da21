/*
 * Checks that factories registered under text ids get numbered slots, that ids resolve back to
 * those slots, and that the standard set registers in a fixed order. The tests share one registry,
 * so the fixture empties it around each of them and slots can be expected to count from 0. The
 * name map test builds its own maps and needs no fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Allocator.h"
#include "engine/Archive.h"
#include "engine/FileManager.h"
#include "engine/InterfaceRegistry.h"
#include "engine/NameMap.h"

namespace {

// An object reports the id of its class, not the one it was registered under, which is how the
// tests tell which factory ran.
struct CFirst : IInterface {
    SNameID GetGUID() override { return MakeGUID("CFirst"); }
    int GetObjectSize() override { return sizeof(*this); }
};
struct CSecond : IInterface {
    SNameID GetGUID() override { return MakeGUID("CSecond"); }
    int GetObjectSize() override { return sizeof(*this); }
};
IInterface* NewFirst() { return new CFirst; }
IInterface* NewSecond() { return new CSecond; }

// The id is copied into the result before the unique_ptr deletes the object; a null object gives
// "(null)" instead of a crash.
std::string Created(int slot) {
    std::unique_ptr<IInterface> obj(CreateInterface(slot));
    return obj ? obj->GetGUID().szID : "(null)";
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ResetInterfaceRegistry(); }
    void TearDown() override { ResetInterfaceRegistry(); }
};

TEST_F(RegistryTest, SlotsReplacementAndCreation) {
    int a = -1, b = -1, again = -1, shared = -1;
    RegisterInterfaceFactory(&a, NewFirst, "IGUID_IFileManager");
    RegisterInterfaceFactory(&b, NewFirst, "IGUID_IArchive");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    // A second registration keeps the slot and replaces the factory for every client.
    RegisterInterfaceFactory(&again, NewSecond, "IGUID_IFileManager");
    EXPECT_EQ(again, a);
    EXPECT_EQ(Created(a), "IGUID_CSecond");
    EXPECT_EQ(Created(b), "IGUID_CFirst");  // two ids, one factory, two slots
    // A null factory still takes a slot and counts.
    RegisterInterfaceFactory(&shared, nullptr, "IGUID_INotYet");
    EXPECT_EQ(shared, 2);
    EXPECT_EQ(GetInterfaceCount(), 3);

    // Slot 2 exists but has the null factory; the others lie outside the three slots in use.
    for (int slot : {-1, 2, 3, 1000, -7}) EXPECT_EQ(CreateInterface(slot), nullptr) << slot;

    // 40 characters register under their first 31; an id sharing those replaces it.
    int longSlot = -1, sameCut = -1;
    RegisterInterfaceFactory(&longSlot, NewFirst, "IGUID_0123456789012345678901234567890123");
    RegisterInterfaceFactory(&sameCut, NewSecond, "IGUID_0123456789012345678901234XYZ");
    EXPECT_EQ(sameCut, longSlot);
    EXPECT_STREQ(GetInterfaceName(longSlot).szID, "IGUID_0123456789012345678901234");
    EXPECT_EQ(Created(longSlot), "IGUID_CSecond");
}

TEST_F(RegistryTest, NamesAndResolution) {
    int slots[12];
    for (int i = 0; i < 12; ++i) {
        // 5 and 12 share no factor, so each letter from A to L comes up once but out of order: A,
        // F, K, D, I, B and so on. Slot order therefore differs from name order, and a lookup
        // cannot pass by mixing them up.
        std::string id = "IGUID_I" + std::string(1, static_cast<char>('A' + (i * 5) % 12));
        RegisterInterfaceFactory(&slots[i], NewFirst, id.c_str());
        EXPECT_EQ(slots[i], i);
    }
    SNameID id = MakeNameID("IGUID_IF");  // registered second
    EXPECT_EQ(ResolveInterfaceSlot(id), 1);
    EXPECT_EQ(id.iID, 1);  // cached: the index now holds the slot
    SNameID missing = MakeNameID("IGUID_IZ");
    EXPECT_EQ(ResolveInterfaceSlot(missing), -1);
    SNameID cached = MakeNameID("anything");
    // An index already set is returned without a look at the text, which was never registered
    // here.
    cached.iID = 7;
    EXPECT_EQ(ResolveInterfaceSlot(cached), 7);
    EXPECT_STREQ(GetInterfaceName(3).szID, "IGUID_ID");
    SNameID none = GetInterfaceName(99);
    EXPECT_EQ(none.iID, -1);
    EXPECT_EQ(none.szID[0], 0);
}

TEST(NameMap, GrowthSortedIndexAndFind) {
    CNameMap map(4, true);
    // The byte E9 would sort last instead of first if bytes were compared as signed. The x after
    // it is no hex digit, so the escape ends there.
    const char* keys[] = {"m", "b", "zz", "a", "\xE9x", "q", "b2", "c", "za", "mm", "A"};
    std::vector<int> capacities;
    for (int i = 0; i < 11; ++i) {
        map.Insert(MakeNameID(keys[i]), 100 + i);
        capacities.push_back(map.GetCapacity());
    }
    // 4, then 4 + 2 + 4 = 10 at the fifth, then 10 + 5 + 4 = 19 at the eleventh.
    EXPECT_EQ(capacities, (std::vector<int>{4, 4, 4, 4, 10, 10, 10, 10, 10, 10, 19}));
    // Descending unsigned byte order; keys and values stay in insertion order.
    std::vector<std::string> sorted;
    // GetSorted turns a sorted position into an insertion index, which is what GetKey takes.
    for (int i = 0; i < map.GetCount(); ++i) sorted.push_back(map.GetKey(map.GetSorted(i)).szID);
    EXPECT_EQ(sorted, (std::vector<std::string>{"\xE9x", "zz", "za", "q", "mm", "m", "c", "b2", "b", "a", "A"}));
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(map.Find(MakeNameID(keys[i])), i) << keys[i];
        EXPECT_EQ(map.GetValue(i), 100 + i);
    }
    // Misses between neighbours and past both ends: zzz falls between \xE9x and zz, b1 between b2
    // and b, \xFF before the first key and 0 after the last.
    for (const char* absent : {"", "0", "zzz", "b1", "\xFF"}) EXPECT_EQ(map.Find(MakeNameID(absent)), -1) << absent;
    CNameMap empty;
    EXPECT_EQ(empty.Find(MakeNameID("a")), -1);
}

TEST_F(RegistryTest, StandardRegistrations) {
    RegisterStandardInterfaces();
    // Slots follow registration order, so inserting or moving a registration shifts these entries
    // and the slot variables checked below.
    const char* ids[] = {"IGUID_IMemoryAllocator", "IGUID_IObjectAllocator",    "IGUID_IFileManager",
                         "IGUID_IArchive",         "IGUID_StdMemoryAllocator",  "IGUID_StdObjectAllocator",
                         "IGUID_ListMemoryAllocator", "IGUID_TreeMemoryAllocator", "IGUID_FileArchive"};
    for (int slot = 0; slot < 9; ++slot) EXPECT_STREQ(GetInterfaceName(slot).szID, ids[slot]);
    EXPECT_EQ(g_iSlot_IFileManager, 2);
    EXPECT_EQ(g_iSlot_FileArchive, 8);
    std::unique_ptr<IInterface> fm(CreateInterface(g_iSlot_IFileManager));
    // dynamic_cast of a null pointer gives null, so this also fails when nothing was created.
    EXPECT_NE(dynamic_cast<CStdFileManager*>(fm.get()), nullptr);
    std::unique_ptr<IInterface> archive(CreateInterface(g_iSlot_FileArchive));
    EXPECT_NE(dynamic_cast<CArchive*>(archive.get()), nullptr);
    EXPECT_NE(dynamic_cast<CTreeMemoryAllocator*>(g_pTreeAllocator), nullptr);
    EXPECT_NE(dynamic_cast<CStdMemoryAllocator*>(g_pMemoryAllocator), nullptr);
    ReleaseStandardInterfaces();
    EXPECT_EQ(g_pTreeAllocator, nullptr);
    EXPECT_EQ(g_pMemoryAllocator, nullptr);
}

}  // namespace

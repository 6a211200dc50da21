// The sample track's object block read back through the managers of every category,
// with their tables from the sample database: each category's objects, their records,
// the road rebuilt from the nodes with its rows of rocks, the boundary chain.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "ObjectsFixture.h"
#include "tools/lib/EquipmentTables.h"
#include "engine/Archive.h"
#include "engine/BasePath.h"
#include "engine/DataBaseBIN.h"
#include "engine/DBManager.h"
#include "objects/ObjectCategories.h"
#include "objects/track/BoundaryNode.h"
#include "objects/track/Explosion.h"
#include "objects/track/Lamp.h"
#include "objects/track/Bonus.h"
#include "objects/track/MoveTrap.h"
#include "objects/track/ReplayCamera.h"
#include "objects/track/RoadNode.h"
#include "objects/track/SoundZone.h"
#include "objects/track/SpeedTrial.h"
#include "objects/track/Splinter.h"
#include "objects/track/Thing.h"
#include "objects/track/Trap.h"
#include "platform/PathResolver.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleLocation.h"
#include "tools/lib/SampleTrack.h"
#include "track/RoadEngine2.h"

namespace {

class SampleObjects : public objtest::WorldFixture {
protected:
    // Every category's manager and object, as the game registers them.
    struct SFactory {
        int* slot;
        IInterface* (*create)();
        const char* id;
    };
    static constexpr SFactory kFactories[] = {
        {&g_iSlot_IRoadManager, CreateRoadNodeManager, "IGUID_IRoadManager"},
        {&g_iSlot_IRoadNodeObject, CreateRoadNodeObj, "IGUID_IRoadNodeObject"},
        {&g_iSlot_IBoundaryManager, CreateBoundaryNodeManager, "IGUID_IBoundaryManager"},
        {&g_iSlot_IBoundaryNodeObject, CreateBoundaryNodeObj, "IGUID_IBoundaryNodeObject"},
        {&g_iSlot_ILampManager, CreateLampManager, "IGUID_ILampManager"},
        {&g_iSlot_ILampObject, CreateLampObj, "IGUID_ILampObject"},
        {&g_iSlot_IExploManager, CreateExploManager, "IGUID_IExploManager"},
        {&g_iSlot_IExploObject, CreateExploObj, "IGUID_IExploObject"},
        {&g_iSlot_ISplinterManager, CreateSplinterManager, "IGUID_ISplinterManager"},
        {&g_iSlot_ISplinterObject, CreateSplinterObj, "IGUID_ISplinterObject"},
        {&g_iSlot_IBonusManager, CreateBonusManager, "IGUID_IBonusManager"},
        {&g_iSlot_IBonusObject, CreateBonusObj, "IGUID_IBonusObject"},
        {&g_iSlot_ITrapManager, CreateTrapManager, "IGUID_ITrapManager"},
        {&g_iSlot_ITrapObject, CreateTrapObj, "IGUID_ITrapObject"},
        {&g_iSlot_ICelestialManager, CreateCelestialManager, "IGUID_ICelestialManager"},
        {&g_iSlot_ICelestialObject, CreateCelestialObj, "IGUID_ICelestialObject"},
        {&g_iSlot_IMoveTrapManager, CreateMoveTrapManager, "IGUID_IMoveTrapManager"},
        {&g_iSlot_IMoveTrapObject, CreateMoveTrapObj, "IGUID_IMoveTrapObject"},
        {&g_iSlot_ISpeedTrialManager, CreateSpeedTrialManager, "IGUID_ISpeedTrialManager"},
        {&g_iSlot_ISpeedTrialObject, CreateSpeedTrialObj, "IGUID_ISpeedTrialObject"},
        {&g_iSlot_IAnomalyManager, CreateAnomalyManager, "IGUID_IAnomalyManager"},
        {&g_iSlot_IAnomalyObject, CreateAnomalyObj, "IGUID_IAnomalyObject"},
        {&g_iSlot_ISoundZoneManager, CreateSoundZoneManager, "IGUID_ISoundZoneManager"},
        {&g_iSlot_ISoundZoneObject, CreateSoundZoneObj, "IGUID_ISoundZoneObject"},
        {&g_iSlot_IMapCoverManager, CreateMapCoverManager, "IGUID_IMapCoverManager"},
        {&g_iSlot_IMapCoverObject, CreateMapCoverObj, "IGUID_IMapCoverObject"},
        {&g_iSlot_IReplayCameraManager, CreateReplayCameraManager, "IGUID_IReplayCameraManager"},
        {&g_iSlot_IReplayCameraObject, CreateReplayCameraObj, "IGUID_IReplayCameraObject"},
        {&g_iSlot_IThingManager, CreateThingManager, "IGUID_IThingManager"},
        {&g_iSlot_IThingObject, CreateThingObj, "IGUID_IThingObject"},
    };
    void RegisterMore() override {
        for (const SFactory& f : kFactories) RegisterInterfaceFactory(f.slot, f.create, f.id);
    }
    void TearDown() override {
        WorldFixture::TearDown();
        for (const SFactory& f : kFactories) *f.slot = -1;
    }
};

TEST_F(SampleObjects, TheTrackPlacesEveryBuiltCategory) {
    testsupport::TempDir base("sample-objects");
    std::string error;
    ASSERT_TRUE(testsupport::CopySampleBase(base.Path(), &error)) << error;
    char savedBase[sizeof(g_szBaseFolder)];
    std::memcpy(savedBase, g_szBaseFolder, sizeof(savedBase));
    const std::string winBase = platform::ToWinPath(base.Str()) + "\\";
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", winBase.c_str());
    CDataBaseBIN db;
    ASSERT_TRUE(db.OpenDB("Data\\VelkorDB.dat", true, false));
    IDataBase* savedDb = g_pDataBase;
    g_pDataBase = &db;
    CEquipmentTables tables;  // the traps' guns

    CRoadEngine2 road;
    g_WorldLinks.pRoadEngine = &road;
    RegisterObjectCategories(*managers);
    CArchive archive;
    CMemoryStream objects;
    ASSERT_TRUE(archive.Open((base.Path() / "Data/Locs" / sampletrack::kFileName).string().c_str()));
    ASSERT_TRUE(archive.ReadEntry(MakeNameID("XQS_OBJECTS"), objects));
    archive.Close();
    // The world loader's walk: each category's block to its manager.
    std::int32_t version = 0, unused = 0, count = 0;
    ASSERT_TRUE(objects.ReadChecked(version) && objects.ReadChecked(unused) && objects.ReadChecked(count));
    EXPECT_EQ(count, static_cast<int>(std::size(sampletrack::kBlockCategories)));
    for (int i = 0; i < count; ++i) {
        SNameID category;
        ASSERT_TRUE(objects.ReadChecked(category));
        CObjectManager* m = managers->FindManager(&category);
        ASSERT_NE(m, nullptr) << category.szID;
        m->LoadObjects(objects, &version);
    }
    EXPECT_EQ(objects.GetRemaining(), 0);

    // The circuit's nodes, FINISH and the west fork's six.
    EXPECT_EQ(Objects("Roads").size(), static_cast<size_t>(sampletrack::kRoadNodes + 1 + 6));
    EXPECT_TRUE(road.IsCorrect());
    // The lake's mark and the two marks of the checkpoint gate.
    EXPECT_EQ(Objects("Helpers").size(), 3u);
    // Three placed rocks and the rows of the road nodes: rows restart in every segment, and each
    // segment of the sample (about 136 units, spacing 200) holds one.
    int segments = 0;
    for (CGameObj* o : Objects("Roads")) segments += dynamic_cast<CRoadNodeObj*>(o)->GetSegmentCount();
    EXPECT_GE(segments, sampletrack::kRoadNodes - 1);
    EXPECT_EQ(Objects("Stones").size(), 3u + static_cast<size_t>(segments));
    for (CGameObj* o : Objects("Stones")) ASSERT_NE(o->record, nullptr);
    EXPECT_STREQ(Objects("Stones")[0]->record->Model.szID, "MOD_BONUS_SAMPLE");
    const std::vector<CGameObj*> posts = Objects("Boundary");
    // Each post draws one wall band towards each post it is linked to: a chain's ends one, the rest two.
    const std::vector<NRoadUtils::SLinkNode> built = sampletrack::BuildBoundaryPosts();
    ASSERT_EQ(posts.size(), built.size());
    for (size_t i = 0; i < posts.size(); ++i) {
        auto* post = dynamic_cast<CBoundaryNodeObj*>(posts[i]);
        ASSERT_NE(post, nullptr);
        EXPECT_EQ(post->nQuads, static_cast<int>(built[i].links.size())) << i;
        EXPECT_GE(post->nQuads, 1) << i;
    }
    // Lamps of each kind with their table values; the spot turns by its record.
    const std::vector<CGameObj*> lamps = Objects("Lamps");
    ASSERT_EQ(lamps.size(), static_cast<size_t>(sampletrack::kLamps));
    for (CGameObj* o : lamps) ASSERT_NE(dynamic_cast<CLampObj*>(o), nullptr);
    auto* spot = dynamic_cast<CLampObj*>(lamps[1]);
    EXPECT_EQ(spot->light.Type, D3DLIGHT_SPOT);
    EXPECT_FLOAT_EQ(spot->light.Range, 150.0f);
    EXPECT_NEAR(spot->LampRecord()->diffuseValue[0], 0x7f / 255.0f, 1e-5f);
    EXPECT_NEAR(dynamic_cast<CLampObj*>(lamps[0])->LampRecord()->diffuseValue[0], 0xC0 / 255.0f, 1e-5f);
    EXPECT_FLOAT_EQ(dynamic_cast<CLampObj*>(lamps[2])->LampRecord()->Period, 1.5f);
    // The explosion types: the blast uses every stage and hands on to its tail, which throws
    // the sample splinters; the Materials table's types exist.
    SNameID explosions("Explosions"), splinters("Splinter");
    auto* explo = dynamic_cast<CExploManager*>(managers->FindManager(&explosions));
    ASSERT_NE(explo, nullptr);
    bool kinds[15] = {};
    for (const char* key : {sampletrack::kExploBlast, "EXP_BLAST_TAIL"}) {
        SNameID id(key);
        ASSERT_TRUE(explo->HasID(id)) << key;
        for (const SExploStage& st : explo->GetRecord(id)->Stages)
            if (st.Type > 0 && st.Type < 15) kinds[st.Type] = true;
    }
    for (int k = 1; k < 15; ++k) EXPECT_TRUE(kinds[k]) << k;
    SNameID blast(sampletrack::kExploBlast);
    EXPECT_STREQ(explo->GetRecord(blast)->Stages[7].SubExplo.szID, "EXP_BLAST_TAIL");
    EXPECT_EQ(explo->GetRecord(blast)->LightColor, 0xFFFFA040u);
    for (const char* key : {sampletrack::kExploRespawn, sampletrack::kExploPickup, "EXP_DUST", "EXP_SPLINTERS"}) {
        SNameID id(key);
        EXPECT_TRUE(explo->HasID(id)) << key;
    }
    auto* splinterManager = dynamic_cast<CSplinterManager*>(managers->FindManager(&splinters));
    ASSERT_NE(splinterManager, nullptr);
    SNameID rock(sampletrack::kSplinterRecord);
    EXPECT_FLOAT_EQ(splinterManager->GetRecord(rock)->MaxFreq, 1.5f);
    // The rest of the categories, each object of its own class with its record.
    struct SCategory {
        const char* name;
        size_t count;
        bool (*isOwnClass)(CGameObj*);
    };
    const SCategory placed[] = {
        {"Bonus", 3 * sampletrack::kBonusTypes, [](CGameObj* o) { return dynamic_cast<CBonusObj*>(o) != nullptr; }},
        {"Trap", 1, [](CGameObj* o) { return dynamic_cast<CTrapObj*>(o) != nullptr; }},
        {"Celestial", 1, [](CGameObj* o) { return dynamic_cast<CCelestialObj*>(o) != nullptr; }},
        {"MoveTrap", 3, [](CGameObj* o) { return dynamic_cast<CMoveTrapObj*>(o) != nullptr; }},
        {"SpeedTrial", 2, [](CGameObj* o) { return dynamic_cast<CSpeedTrialObj*>(o) != nullptr; }},
        {"Anomal", 1, [](CGameObj* o) { return dynamic_cast<CAnomalyObj*>(o) != nullptr; }},
        {"SoundZone", 1, [](CGameObj* o) { return dynamic_cast<CSoundZoneObj*>(o) != nullptr; }},
        {"Covers", 1, [](CGameObj* o) { return dynamic_cast<CMapCoverObj*>(o) != nullptr; }},
        {"ReplayCamera", sampletrack::kReplayCameras,
         [](CGameObj* o) { return dynamic_cast<CReplayCameraObj*>(o) != nullptr; }},
    };
    for (const SCategory& c : placed) {
        const std::vector<CGameObj*> found = Objects(c.name);
        EXPECT_EQ(found.size(), c.count) << c.name;
        for (CGameObj* o : found) {
            EXPECT_TRUE(c.isOwnClass(o)) << c.name;
            EXPECT_NE(o->record, nullptr) << c.name << " " << o->recordId.szID;
        }
    }
    // Three runs of a bonus of each type, in the table's order.
    const std::vector<CGameObj*> bonuses = Objects("Bonus");
    for (size_t i = 0; i < bonuses.size(); ++i)
        EXPECT_EQ(dynamic_cast<CBonusObj*>(bonuses[i])->BonusRecord()->Type,
                  static_cast<int>(i % sampletrack::kBonusTypes) + 1);
    EXPECT_TRUE(dynamic_cast<CTrapObj*>(Objects("Trap")[0])->gun.record != nullptr);
    // Slide, swing and rocking spin; a fixed pad and a rising one.
    const std::vector<CGameObj*> moveTraps = Objects("MoveTrap");
    for (size_t i = 0; i < moveTraps.size(); ++i)
        EXPECT_EQ(dynamic_cast<CMoveTrapObj*>(moveTraps[i])->MoveTrapRecord()->Type, static_cast<int>(i) + 1);
    EXPECT_EQ(dynamic_cast<CSpeedTrialObj*>(Objects("SpeedTrial")[1])->SpeedTrialRecord()->DirectionZ, 6.0f);
    // The sound zone stands at the lake; the finish camera is found by its name in any category,
    // looking back over the line (its view in the third column, where the race camera reads it).
    const D3DXVECTOR3 lake = Objects("SoundZone")[0]->GetPosition();
    EXPECT_FLOAT_EQ(lake.x, sampleloc::kLakeX);
    EXPECT_FLOAT_EQ(lake.y, sampleloc::kLakeY);
    EXPECT_STREQ(Objects("SoundZone")[0]->record->Sound.szID, sampletrack::kSoundZoneSound);
    CGameObj* finish = List().FindObject(SNameID(sampletrack::kFinishCamera), SNameID(kAllObjectManager));
    ASSERT_NE(finish, nullptr);
    EXPECT_NE(dynamic_cast<CReplayCameraObj*>(finish), nullptr);
    const D3DXVECTOR3 start = Objects("Roads")[0]->GetPosition(), post = finish->GetPosition();
    D3DXVECTOR3 toStart = start - post;
    D3DXVec3Normalize(&toStart, &toStart);
    const D3DXVECTOR3 view(finish->transform.matrix._13, finish->transform.matrix._23, finish->transform.matrix._33);
    EXPECT_GT(D3DXVec3Dot(&view, &toStart), 0.9f);
    // Things have a table but no category: a manager bound to it makes a crate and a wreck.
    SNameID things(sampletrack::kThingsTable);
    CObjectManager* thingManager =
        managers->AddManager(&things, sampletrack::kThingsTable, g_iSlot_IThingManager, g_iSlot_IThingObject);
    ASSERT_NE(thingManager, nullptr);
    D3DXMATRIX here;
    D3DXMatrixTranslation(&here, 0, 0, 0);
    SNameID crateId(sampletrack::kThingCrate), wreckId(sampletrack::kThingWreck);
    auto* crate = dynamic_cast<CThingObj*>(thingManager->CreateObject(crateId, &here._11, nullptr, nullptr));
    auto* wreck = dynamic_cast<CThingObj*>(thingManager->CreateObject(wreckId, &here._11, nullptr, nullptr));
    ASSERT_TRUE(crate && wreck);
    EXPECT_STREQ(crate->model.szID, "MOD_BONUS_SAMPLE");
    EXPECT_EQ(wreck->thingType, CThingObj::kWreckType);
    EXPECT_EQ(std::string(wreck->model.szID).rfind("MOD_CRASH_BIG_0", 0), 0u) << wreck->model.szID;

    // A blast set off on the track runs to its end: children, debris and all.
    D3DXMATRIX at;
    const D3DXVECTOR3 p = lamps[0]->GetPosition();
    D3DXMatrixTranslation(&at, p.x, p.y, p.z + 5.0f);
    ASSERT_NE(explo->CreateObject(blast, &at._11, nullptr, nullptr), nullptr);
    for (int i = 0; i < 400; ++i) List().Run(0.02f);
    EXPECT_EQ(Objects("Explosions").size(), 0u);
    EXPECT_EQ(ErrorLog().find("is not found in DB"), std::string::npos) << ErrorLog();

    g_WorldLinks.pRoadEngine = nullptr;
    world.reset();
    g_pDataBase = savedDb;
    db.CloseDB();
    std::memcpy(g_szBaseFolder, savedBase, sizeof(savedBase));
}

}  // namespace

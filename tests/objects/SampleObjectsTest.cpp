// The sample track's object block read back through the managers of every category built so
// far, with their tables from the sample database: each category's objects, their records,
// the road rebuilt from the nodes with its rows of rocks, the boundary chain.
#include <gtest/gtest.h>

#include <cstring>

#include "ObjectsFixture.h"
#include "engine/Archive.h"
#include "engine/BasePath.h"
#include "engine/DataBaseBIN.h"
#include "engine/DBManager.h"
#include "objects/ObjectCategories.h"
#include "objects/track/BoundaryNode.h"
#include "objects/track/Explosion.h"
#include "objects/track/Lamp.h"
#include "objects/track/Splinter.h"
#include "objects/track/RoadNode.h"
#include "platform/PathResolver.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleTrack.h"
#include "track/RoadEngine2.h"

namespace {

class SampleObjects : public objtest::WorldFixture {
protected:
    void RegisterMore() override {
        RegisterInterfaceFactory(&g_iSlot_IRoadManager, CreateRoadNodeManager, "IGUID_IRoadManager");
        RegisterInterfaceFactory(&g_iSlot_IRoadNodeObject, CreateRoadNodeObj, "IGUID_IRoadNodeObject");
        RegisterInterfaceFactory(&g_iSlot_IBoundaryManager, CreateBoundaryNodeManager, "IGUID_IBoundaryManager");
        RegisterInterfaceFactory(&g_iSlot_IBoundaryNodeObject, CreateBoundaryNodeObj, "IGUID_IBoundaryNodeObject");
        RegisterInterfaceFactory(&g_iSlot_ILampManager, CreateLampManager, "IGUID_ILampManager");
        RegisterInterfaceFactory(&g_iSlot_ILampObject, CreateLampObj, "IGUID_ILampObject");
        RegisterInterfaceFactory(&g_iSlot_IExploManager, CreateExploManager, "IGUID_IExploManager");
        RegisterInterfaceFactory(&g_iSlot_IExploObject, CreateExploObj, "IGUID_IExploObject");
        RegisterInterfaceFactory(&g_iSlot_ISplinterManager, CreateSplinterManager, "IGUID_ISplinterManager");
        RegisterInterfaceFactory(&g_iSlot_ISplinterObject, CreateSplinterObj, "IGUID_ISplinterObject");
    }
    void TearDown() override {
        WorldFixture::TearDown();
        g_iSlot_ILampManager = g_iSlot_ILampObject = g_iSlot_IExploManager = g_iSlot_IExploObject = -1;
        g_iSlot_ISplinterManager = g_iSlot_ISplinterObject = -1;
        g_iSlot_IRoadManager = g_iSlot_IRoadNodeObject = g_iSlot_IBoundaryManager = g_iSlot_IBoundaryNodeObject = -1;
    }
};

TEST_F(SampleObjects, TheTrackPlacesEveryBuiltCategory) {
    testsupport::TempDir base("sample-objects");
    std::string error;
    ASSERT_TRUE(sampledata::WriteSampleBase(base.Path(), &error)) << error;
    char savedBase[sizeof(g_szBaseFolder)];
    std::memcpy(savedBase, g_szBaseFolder, sizeof(savedBase));
    const std::string winBase = platform::ToWinPath(base.Str()) + "\\";
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", winBase.c_str());
    CDataBaseBIN db;
    ASSERT_TRUE(db.OpenDB("Data\\VelkorDB.dat", true, false));
    IDataBase* savedDb = g_pDataBase;
    g_pDataBase = &db;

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
    EXPECT_EQ(count, 5);
    for (int i = 0; i < count; ++i) {
        SNameID category;
        ASSERT_TRUE(objects.ReadChecked(category));
        CObjectManager* m = managers->FindManager(&category);
        ASSERT_NE(m, nullptr) << category.szID;
        m->LoadObjects(objects, &version);
    }
    EXPECT_EQ(objects.GetRemaining(), 0);

    EXPECT_EQ(Objects("Roads").size(), static_cast<size_t>(sampletrack::kRoadNodes + 1));
    EXPECT_TRUE(road.IsCorrect());
    EXPECT_EQ(Objects("Helpers").size(), 1u);
    // Three placed rocks and the rows of the road nodes: rows restart in every segment, and each
    // segment of the sample (about 240 units, spacing 200) holds two.
    int segments = 0;
    for (CGameObj* o : Objects("Roads")) segments += dynamic_cast<CRoadNodeObj*>(o)->GetSegmentCount();
    EXPECT_GE(segments, sampletrack::kRoadNodes - 1);
    EXPECT_EQ(Objects("Stones").size(), 3u + 2u * static_cast<size_t>(segments));
    for (CGameObj* o : Objects("Stones")) ASSERT_NE(o->record, nullptr);
    EXPECT_STREQ(Objects("Stones")[0]->record->Model.szID, "MOD_BONUS_SAMPLE");
    const std::vector<CGameObj*> posts = Objects("Boundary");
    ASSERT_EQ(posts.size(), static_cast<size_t>(sampletrack::kBoundaryPosts));
    for (size_t i = 0; i < posts.size(); ++i) {
        auto* post = dynamic_cast<CBoundaryNodeObj*>(posts[i]);
        ASSERT_NE(post, nullptr);
        EXPECT_EQ(post->nQuads, i == 0 || i + 1 == posts.size() ? 1 : 2) << i;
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

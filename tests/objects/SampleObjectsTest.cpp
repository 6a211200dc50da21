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
    }
    void TearDown() override {
        WorldFixture::TearDown();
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
    EXPECT_EQ(count, 4);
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
    EXPECT_EQ(ErrorLog().find("is not found in DB"), std::string::npos) << ErrorLog();

    g_WorldLinks.pRoadEngine = nullptr;
    world.reset();
    g_pDataBase = savedDb;
    db.CloseDB();
    std::memcpy(g_szBaseFolder, savedBase, sizeof(savedBase));
}

}  // namespace

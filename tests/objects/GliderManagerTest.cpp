// Glider records and their manager: the acceleration animation by index, the fire and gun
// mounts, damage points, the derived shop flags and gun masks, and the sample table read back
// with the sample glider model.
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <vector>

#include "ObjectsFixture.h"
#include "engine/BasePath.h"
#include "engine/DataBaseBIN.h"
#include "objects/Glider.h"
#include "objects/GliderManager.h"
#include "platform/PathResolver.h"
#include "support/TestSupport.h"
#include "resources/ComplexObject.h"
#include "tests/physics/PreparedModels.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleGliders.h"
#include "tools/lib/SampleModels.h"

namespace {

// Checks how a glider record gets its data from a model and from the sample table. Models are
// either put together by hand or made by the sample builder, registered with the fixture's model
// manager, and then looked up by the name in the record's Model field when InitGlider or Init
// runs. Both the model manager and the database are reached through globals, so the replacements
// have to be in place before a glider manager is initialised and are put back afterwards.
// Animation and part results are indices, with -1 for a name that was not found.
CModel* Named(std::initializer_list<const char*> animations) {
    auto* m = new CModel();
    for (const char* a : animations) std::strncpy(m->m_Animations[m->m_iAnimations++].szName, a, 11);
    return m;
}

// The five slots stand for ROTATE, ACCEL or FORWARD, JUMP, STRAFE and AMBIENT, and each holds the
// position of that name in the model's list. In the first case ROTATE is at 1, ACCEL at 2 and JUMP
// at 3, and the two absent names give -1.
TEST(GliderRecords, AnimationSetsTakeAccelOnlyAfterForward) {
    struct Case {
        std::vector<const char*> names;
        int expected[5];
    } const cases[] = {
        {{"FORWARD", "ROTATE", "ACCEL", "JUMP"}, {1, 2, 3, -1, -1}},
        {{"ACCEL", "FORWARD", "ROTATE"}, {2, 1, -1, -1, -1}},   // ACCEL before FORWARD: FORWARD
        {{"ROTATE", "ACCEL"}, {0, 1, -1, -1, -1}},              // no FORWARD: ACCEL
        {{"STRAFE", "AMBIENT", "rotate"}, {-1, -1, -1, 0, 1}},  // names are exact
        {{}, {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        CModel* m = new CModel();
        // The names are all shorter than 11 characters, so strncpy fills the rest with zeros and
        // each one ends properly.
        for (const char* a : c.names) std::strncpy(m->m_Animations[m->m_iAnimations++].szName, a, 11);
        SGliderAnimSet set;
        FillGliderAnimSet(m, set);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(set.aIndex[i], c.expected[i]) << c.names.size() << " " << i;
        delete m;
    }
}

class GliderManagerTest : public objtest::WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        saved = g_pModelManager;
        g_pModelManager = &models;
    }
    void TearDown() override {
        // The global is put back while the fixture's own manager still exists, so it does not
        // dangle once the members are destroyed.
        g_pModelManager = saved;
        WorldFixture::TearDown();
    }
    CPreparedModels models;
    CModelManager* saved = nullptr;
};

TEST_F(GliderManagerTest, MountsAndDamagePointsFromTheModel) {
    auto* model = new CComplexObject;
    CModel* hull = Named({"FORWARD", "ACCEL"});
    hull->m_iParts = kModelMaxParts;
    // Each part's x position is its own index, so a damage point's direction shows which part it
    // was taken from.
    for (int i = 0; i < kModelMaxParts; ++i) hull->m_Parts[i].vPosition[0] = static_cast<float>(i);
    model->AddPart(PART_MODEL, "HULL", hull);
    model->AddPart(PART_HIDDEN_MODEL, "FIRE", Named({}));  // no marker vertices: no transform data
    model->AddPart(PART_HIDDEN_MODEL, "FIRE2", Named({"JUMP"}));
    model->AddPart(PART_HIDDEN_MODEL, "heavygun", Named({"ROTATE"}));
    // Registration comes before InitGlider, which finds the model by the name MOD_G.
    models.RegisterModel("MOD_G", model, 4.0f);

    CGliderManager m;
    SNameID id("GL");
    m.AddRecord(id, true);
    SGliderRecord* r = m.GetRecord(id);
    r->Model = SNameID("MOD_G");
    m.InitGlider(id.iID);
    EXPECT_TRUE(r->modelReady);
    // Values are part indices in AddPart order: HULL 0, FIRE 1, FIRE2 2, heavygun 3. The number in
    // the name picks the slot, so FIRE goes to slot 0, FIRE2 to slot 2, and the gap between them
    // stays -1.
    const int fire[6] = {1, -1, 2, -1, -1, -1};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(r->aFireParts[k], fire[k]) << k;
    // Fire sets are indexed by fire slot, while aAnimSets is indexed by part: FIRE2's JUMP is
    // found under 2 here, and heavygun's ROTATE under part 3 below.
    EXPECT_EQ(r->aFireAnimSets[2].aIndex[2], 0);
    EXPECT_EQ(r->aAnimSets[0].aIndex[1], 1) << "ACCEL after FORWARD";
    const int guns[5] = {-1, -1, 3, -1, -1};  // part names compare without case
    for (int g = 0; g < 5; ++g) EXPECT_EQ(r->aGunParts[g], guns[g]) << g;
    EXPECT_EQ(r->aAnimSets[3].aIndex[0], 0);
    EXPECT_EQ(r->damagePointCount, 8);
    // The bit is one shifted by the point's index, so point 7 gives 1 << 7 = 128.
    EXPECT_EQ(r->aDamagePoints[7].bit, 128);
    EXPECT_EQ(r->aDamagePoints[5].direction.x, 5.0f);
    // The FIRE part without transform data is logged under the record's name, yet the record still
    // becomes ready.
    EXPECT_NE(ErrorLog().find("TransData error in GL"), std::string::npos);

    // A record whose model the manager does not know keeps its defaults.
    SNameID lost("LOST");
    m.AddRecord(lost, true);
    m.GetRecord(lost)->Model = SNameID("MOD_NONE");
    m.InitGlider(lost.iID);
    EXPECT_FALSE(m.GetRecord(lost)->modelReady);
    EXPECT_EQ(m.GetRecord(lost)->modelSize, D3DXVECTOR3(20, 4, 4));
    EXPECT_EQ(m.GetRecord(lost)->aFireParts[0], -1);
    // Unknown ids answer the default record, whose collision sound is the glider's.
    SNameID unknown("NOPE");
    EXPECT_STREQ(m.GetRecord(unknown)->CollisionSound.szID, "SND_G_HIT_GLIDER");
}

TEST_F(GliderManagerTest, TheSampleTableReadsBackWithTheSampleModel) {
    testsupport::TempDir base("sample-gliders");
    std::string error;
    ASSERT_TRUE(testsupport::CopySampleBase(base.Path(), &error)) << error;
    sampledata::CBaseFolderScope scope(platform::ToWinPath(base.Str()) + "\\");
    CDataBaseBIN db;
    ASSERT_TRUE(db.OpenDB("Data\\VelkorDB.dat", true, false));
    IDataBase* savedDb = g_pDataBase;
    // Init is handed only names, so the sample database must already be the global one when it
    // runs.
    g_pDataBase = &db;
    // Registered ahead of Init because the records are expected to be ready straight after it,
    // with no separate InitGlider call.
    for (const char* id : {"MOD_GLIDER_SCOUT", "MOD_GLIDER_RACER", "MOD_GLIDER_GUNSHIP", "MOD_GLIDER_VIPER", "MOD_GLIDER_MANTA"})
        models.RegisterModel(id, sampledata::BuildSampleModel(id).release(), 6.0f);

    CGliderManager m;
    ASSERT_TRUE(m.Init(SNameID(samplegliders::kCategory), samplegliders::kCategory, 0));
    // 513 is 512 + 1 and 514 is 512 + 2. In these rows shopA is set exactly where standard is 3,
    // and shopB exactly where the mask has its lowest bit.
    struct Case {
        const char* id;
        int standard, gunMask;
        bool shopA, shopB;
    } const cases[] = {
        {samplegliders::kScout, 2, 1, false, true},   // GunMask 0 below class 3: 1
        {samplegliders::kRacer, 3, 513, true, true},  // GunMask 0 from class 3: 513
        {samplegliders::kGunship, 3, 514, true, false},
        {samplegliders::kViper, 2, 1, false, true},
        {samplegliders::kManta, 3, 513, true, true},
    };
    ASSERT_EQ(m.GetGliderCount(), 5);
    for (const Case& c : cases) {
        SNameID id(c.id);
        ASSERT_TRUE(m.HasID(id)) << c.id;
        const SGliderRecord* r = m.GetRecord(id);
        EXPECT_EQ(r->Standard, c.standard) << c.id;
        EXPECT_EQ(r->GunMask, c.gunMask) << c.id;
        EXPECT_EQ(r->shopFlagA, c.shopA) << c.id;
        EXPECT_EQ(r->shopFlagB, c.shopB) << c.id;
        EXPECT_STREQ(r->MaterialDead.szID, "MAT_METAL");
        EXPECT_STREQ(r->NewObject.szID, samplegliders::kWreck);
        EXPECT_STREQ(r->CollisionSound.szID, "SND_HIT");
        // Each glider's own model, with its mounts, animations and wing damage points.
        EXPECT_TRUE(r->modelReady);
        for (int g = 0; g < SGliderRecord::kGunMounts; ++g) EXPECT_GE(r->aGunParts[g], 0) << g;
        EXPECT_GE(r->aFireParts[0], 0);
        EXPECT_GE(r->aFireParts[1], 0);
        EXPECT_EQ(r->aFireParts[2], -1);
        EXPECT_GE(r->aFireTransData[0].iCenter, 0);
        EXPECT_GE(r->lightGunTransData.iCenter, 0);
        const int hull[5] = {2, 1, 3, -1, -1};  // ROTATE, ACCEL (after FORWARD), JUMP
        for (int i = 0; i < 5; ++i) EXPECT_EQ(r->aAnimSets[0].aIndex[i], hull[i]) << i;
        EXPECT_EQ(r->damagePointCount, 2);
        // "STRAFE" and "AMBIENT" live on the engine mounts (the hull has room for four).
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(r->aFireAnimSets[k].aIndex[3], 0) << "STRAFE of FIRE" << k;
            EXPECT_EQ(r->aFireAnimSets[k].aIndex[4], 1) << "AMBIENT of FIRE" << k;
        }
    }
    // A full strafe weight swings each flame 30 degrees outwards from straight back.
    SNameID scout(samplegliders::kScout);
    const SGliderRecord* r = m.GetRecord(scout);
    SNameID modelId("MOD_GLIDER_SCOUT");
    CComplexObject* model = models.GetModelForce(modelId);
    ASSERT_TRUE(model);
    for (int k = 0; k < 2; ++k) {
        CModel* mount = model->GetModel(r->aFireParts[k]);
        // Only slot 3, STRAFE, has weight; the mapping moves it to the index that animation has in
        // this mount, which is 0.
        float motion[5] = {0, 0, 0, 1, 0}, weights[kGliderAnimSlots];
        D3DXMATRIX rest, swung;
        MapGliderAnimWeights(r->aFireAnimSets[k], motion, weights);
        // Null weights give the pose at rest, the reference for the swung one.
        GetTransMatrix(rest, nullptr, mount, r->aFireTransData[k]);
        GetTransMatrix(swung, weights, mount, r->aFireTransData[k]);
        // The mount's forward axis is the matrix's second column.
        const D3DXVECTOR3 f0(rest._12, rest._22, rest._32), f1(swung._12, swung._22, swung._32);
        EXPECT_NEAR(f0.y, -1.0f, 1e-4f) << k;
        // The dot product of two unit axes is the cosine of the angle between them: 0.5236 radians
        // is 30 degrees, so about 0.866.
        EXPECT_NEAR(D3DXVec3Dot(&f0, &f1), std::cos(0.5236f), 1e-3f) << k;
        // The dot product cannot tell left from right, so the sign of x is checked too: negative
        // for mount 0, positive for mount 1. A 30 degree swing gives sin 30 = 0.5, above the 0.4
        // limit.
        EXPECT_GT(f1.x * (k == 0 ? -1.0f : 1.0f), 0.4f) << "outwards, FIRE" << k;
    }
    EXPECT_EQ(ErrorLog().find("TransData error"), std::string::npos) << ErrorLog();
    SNameID wreck(samplegliders::kWreck), stones(samplegliders::kWreckCategory);
    CDefObjManager stonesManager;
    stonesManager.Init(stones, samplegliders::kWreckCategory, 0);
    // The object named in each record's NewObject must exist in its own category, or the reference
    // would lead nowhere.
    EXPECT_TRUE(stonesManager.HasID(wreck));
    // Restored last, since the wreck manager above also needs the sample database, and before the
    // local db goes out of scope.
    g_pDataBase = savedDb;
}

}  // namespace

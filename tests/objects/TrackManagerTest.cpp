// The track list read from tracks.ini: repeated sections, very long files, and the models and
// pictures it names that the tables lack.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "graphics/Graphic.h"
#include "objects/TrackManager.h"
#include "platform/PathResolver.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "resources/ComplexObject.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleModels.h"

namespace {

class TrackListTest : public ::testing::Test {
protected:
    void Load(const std::string& ini) {
        testsupport::WriteFile(m_Dir.Path() / "Data" / "Locs" / "tracks.ini", ini);
        ASSERT_TRUE(m_List.Init("Data\\Locs\\tracks.ini "));
    }
    STrackInfo* Track(const char* name) {
        SNameID id = MakeNameID(name);
        return m_List.FindID(id) < 0 ? nullptr : m_List.GetTrack(id);
    }

    testsupport::TempDir m_Dir{"tracklist"};
    sampledata::CBaseFolderScope m_Base{platform::ToWinPath(m_Dir.Str()) + "\\"};
    CTrackManager m_List;
};

TEST_F(TrackListTest, ARepeatedSectionContinuesTheFirstOfItsName) {
    Load("[TRACK_01]\nFileName=a.xqp\nLaps=2\n"
         "[TRACK_02]\nFileName=b.xqp\n"
         "[track_01]\nLaps=7\nTimeFlow=0\n"  // same name without case: adds to TRACK_01
         "[TRACK_03]\nFileName=c.xqp\n");
    ASSERT_EQ(m_List.GetCount(), 3);
    STrackInfo* one = Track("TRACK_01");
    STrackInfo* two = Track("TRACK_02");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->iLaps, 2);      // its first value wins
    EXPECT_EQ(one->iTimeFlow, 0);  // a key only the repeat has is taken
    EXPECT_EQ(two->iLaps, 1);      // nothing reaches the section before the repeat
    EXPECT_EQ(two->iTimeFlow, 1);
}

TEST_F(TrackListTest, AFileOfOneMebibyteLoadsBoundedByTheRoomForNames) {
    // Many short sections, many repeats of one: the names beyond the room for section names
    // are dropped with an error line, and the load ends (a quadratic parse took minutes).
    std::string ini;
    for (int i = 0; ini.size() < (1u << 20) - 64; ++i)
        ini += i % 2 ? "[T" + std::to_string(i) + "]\nLaps=3\n" : "[REPEAT]\nFileName=x" + std::to_string(i) + "\n";
    Load(ini);
    EXPECT_GT(m_List.GetCount(), 1000);
    EXPECT_LT(m_List.GetCount(), 60000 / 2);
    STrackInfo* repeat = Track("REPEAT");
    ASSERT_TRUE(repeat);
    EXPECT_STREQ(repeat->szFileName, "x0");
    EXPECT_EQ(Track("T1")->iLaps, 3);
}

TEST_F(TrackListTest, ModelsAndPicturesTheTablesLackBecomeRecordsWithTheListsPath) {
    platform::d3d8::SetBackend(platform::d3d8::EBackend::Recording);
    graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
    SGraphicMode mode{0, 320, 240, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_ONE, false};
    ASSERT_TRUE(graph.CreateDevice(mode, nullptr));
    std::unique_ptr<CComplexObject> glider = sampledata::BuildSampleModel("MOD_GLIDER_SAMPLE");
    std::string bytes;
    ASSERT_TRUE(glider && glider->SaveToBytes(bytes));
    testsupport::WriteFile(m_Dir.Path() / "Data" / "Models" / "extra.mod", bytes);
    CModelManager* savedModels = g_pModelManager;
    CTextureManager* savedTextures = g_pTextureManager;
    auto models = std::make_unique<CModelManager>();
    models->Init();
    models->Init("Models");  // no table: its loader thread serves the local records
    CModelManager::SetModelLoader(LoadComplexObject);
    auto textures = std::make_unique<CTextureManager>();
    textures->CMTResourceManager::Init(SNameID("Textures"), 0);
    SNameID known("KNOWN_MAP");
    ASSERT_TRUE(textures->AddRecord(known, true));
    std::snprintf(textures->GetRecord(known.iID)->szFileName, sizeof(STextureRecord::szFileName), "kept.tm");
    g_pModelManager = models.get();
    g_pTextureManager = textures.get();

    Load("[TRACK_09]\nModel=Data\\Models\\extra.mod\nTexMapPreview=Data\\Maps\\small.tm\n"
         "TexMapLarge=KNOWN_MAP\n"
         "[TRACK_10]\nModel=Data\\Models\\missing.mod\n");
    STrackInfo* track = Track("TRACK_09");
    ASSERT_TRUE(track);
    EXPECT_STREQ(track->idModel.szID, "extra.mod");
    SNameID model = track->idModel;
    ASSERT_TRUE(models->HasID(model));
    EXPECT_STREQ(models->GetRecord(model.iID)->szFileName, "Data\\Models\\extra.mod");
    EXPECT_FLOAT_EQ(models->GetRadius(model), glider->GetRadius());
    SNameID missing("missing.mod");
    EXPECT_FLOAT_EQ(models->GetRadius(missing), 1.0f);  // no resource: radius 1
    SNameID preview = track->idTexMapPreview;
    ASSERT_TRUE(textures->HasID(preview));
    EXPECT_STREQ(textures->GetRecord(preview.iID)->szFileName, "Data\\Maps\\small.tm");
    EXPECT_EQ(textures->GetRecord(preview.iID)->iTextureType, 0);
    EXPECT_STREQ(textures->GetRecord(known.iID)->szFileName, "kept.tm");  // a known id is left alone

    g_pTextureManager = savedTextures;
    g_pModelManager = savedModels;
    textures.reset();
    models.reset();
    CModelManager::SetModelLoader(nullptr);
    graph.Release();
    platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
}

}  // namespace

// velkor-data --dump-model on a sample model written by the builder, and on the same file cut
// short; the builder's Models rows name files that exist; the five gliders' files, read back
// as the game reads them, differ from each other at a glance and take the pilot's colour; the
// cockpit's course arrow is an arrow that holds still.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/DataBase.h"
#include "graphics/Mesh.h"
#include "graphics/TexShaderManager.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleModels.h"

namespace {

namespace fs = std::filesystem;

TEST(SampleModels, DumpModelPrintsThePartsAndRefusesACutFile) {
    const fs::path tool = testsupport::BinaryDir() / "tools" / "velkor-data";
    if (!fs::is_regular_file(tool)) GTEST_SKIP() << "velkor-data is not built";
    testsupport::TempDir dir("dumpmodel");
    std::string bytes;
    ASSERT_TRUE(sampledata::BuildSampleModel("MOD_GUN_SAMPLE")->SaveToBytes(bytes));
    const fs::path file = dir.Path() / "gun.mod", cut = dir.Path() / "cut.mod";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    CComplexObject gun;
    ASSERT_TRUE(LoadComplexObjectBytes(gun, bytes.data(), static_cast<int>(bytes.size())));
    char radius[32];
    std::snprintf(radius, sizeof(radius), "radius %.3f\n", gun.GetRadius());
    int status = -1;
    const std::string text = testsupport::RunCommand(testsupport::Quoted(tool) + " --dump-model " + testsupport::Quoted(file), &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(std::string("version 257\n0 GUN model vertices 180 indices 180\n1 FX hidden vertices 9 indices 9\n") + radius, text);
    EXPECT_TRUE(testsupport::RunCommand(testsupport::Quoted(tool) + " --dump-model " + testsupport::Quoted(cut) + " 2>/dev/null", &status).empty());
    EXPECT_EQ(1, status);
}

// Each glider file read back: its hull's vertex count and size. Two gliders alike in both would
// look the same in the glider choice and on the road.
TEST(SampleModels, TheFiveGlidersDifferAndTakeThePilotsColour) {
    testsupport::TempDir dir("gliders");
    ASSERT_TRUE(sampledata::WriteDataFolders(dir.Path()));
    ASSERT_TRUE(sampledata::WriteEmptyDatabase(dir.Path()));
    ASSERT_TRUE(sampledata::WriteSampleModels(dir.Path()));
    struct SHull {
        const char* file;
        int vertices = 0;
        D3DXVECTOR3 size{0, 0, 0};
    };
    SHull hulls[] = {{"glider_scout.mod"}, {"glider_racer.mod"}, {"glider_gunship.mod"}, {"glider_viper.mod"}, {"glider_manta.mod"}};
    std::vector<std::string> skins;
    for (SHull& h : hulls) {
        SCOPED_TRACE(h.file);
        const std::string bytes = testsupport::ReadFile(dir.Path() / "Data" / "Models" / h.file);
        ASSERT_FALSE(bytes.empty());
        CComplexObject object;
        ASSERT_TRUE(LoadComplexObjectBytes(object, bytes.data(), static_cast<int>(bytes.size())));
        const int hull = object.FindPart("HULL");
        ASSERT_GE(hull, 0);
        auto* model = static_cast<CModel*>(object.GetPart(hull));
        ASSERT_TRUE(model && model->m_Mesh);
        // The colour mask kind of drawing lays the pilot's colour on the skin; the plain kind
        // would leave every glider in its skin's colours whatever colour is chosen.
        EXPECT_EQ(model->m_iShader, SHADER_SPECMAP_MASK);
        skins.emplace_back(object.PartRecord(hull).Textures[0].szID);
        h.vertices = model->m_Mesh->m_iVertexCount;
        h.size = model->m_Mesh->GetSize();
        ASSERT_EQ(model->m_iParts, 2);  // the wings that give way
    }
    for (std::size_t i = 0; i < std::size(hulls); ++i)
        for (std::size_t j = i + 1; j < std::size(hulls); ++j) {
            const D3DXVECTOR3 d = hulls[i].size - hulls[j].size;
            const bool sized = std::fabs(d.x) > 0.3f || std::fabs(d.y) > 0.3f || std::fabs(d.z) > 0.3f;
            EXPECT_TRUE(sized || hulls[i].vertices != hulls[j].vertices) << hulls[i].file << " and " << hulls[j].file;
            EXPECT_NE(skins[i], skins[j]) << hulls[i].file << " and " << hulls[j].file;
        }
}

// The course arrow's row once named the missile's file: the cockpit's pointer was a missile
// spinning about its length, with a smoke trail part. Its file is now one still part, longest
// along the way it points.
TEST(SampleModels, TheCourseArrowIsAnArrowThatHoldsStill) {
    testsupport::TempDir dir("pointer");
    ASSERT_TRUE(sampledata::WriteDataFolders(dir.Path()));
    ASSERT_TRUE(sampledata::WriteEmptyDatabase(dir.Path()));
    ASSERT_TRUE(sampledata::WriteSampleModels(dir.Path()));
    std::string file;
    {
        sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(dir.Path()));
        DataBase db;
        ASSERT_TRUE(db.OpenDatabase("Data\\VelkorDB.dat", false, false));
        ASSERT_TRUE(db.SelectTable("Models"));
        ASSERT_NE(db.Get("MOD_MISC_COCKPIT_ARROW"), nullptr);
        const char* name = db.GetStringField("FileName");
        ASSERT_NE(name, nullptr);
        file = name;
        db.CloseDatabase();
    }
    for (char& c : file)
        if (c == '\\') c = '/';
    const std::string bytes = testsupport::ReadFile(dir.Path() / file);
    CComplexObject object;
    ASSERT_TRUE(LoadComplexObjectBytes(object, bytes.data(), static_cast<int>(bytes.size()))) << file;
    ASSERT_EQ(object.GetPartCount(), 1);
    ASSERT_EQ(object.PartRecord(0).iType, PART_MODEL);
    auto* model = static_cast<CModel*>(object.GetPart(0));
    ASSERT_TRUE(model && model->m_Mesh);
    EXPECT_EQ(model->m_iRotation, 0);
    const D3DXVECTOR3 size = model->m_Mesh->GetSize();
    EXPECT_GT(size.y, 1.2f * std::max(size.x, size.z));
}

}  // namespace

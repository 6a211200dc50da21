// velkor-data --dump-model on a sample model written by the builder, and on the same file cut
// short; the builder's Models rows name files that exist.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "resources/ComplexObject.h"
#include "support/TestSupport.h"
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

}  // namespace

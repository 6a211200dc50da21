// The builder's sky read back: the sample location's weathers drive the environment (snow and
// rain effects, sky textures the builder wrote), and the horizon ring cuts into four sides.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "WorldTestSupport.h"
#include "engine/MemoryStream.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "scene/EnvFX.h"
#include "scene/Horizont.h"
#include "tools/lib/SampleLocation.h"
#include "tools/lib/SampleSky.h"
#include "world/Environment.h"

namespace {

// Generates sample data in temporary folders and reads it back through the engine's own loaders.
// The first test passes a loaded location's environment data and horizon id to CEnvironment,
// switches weathers by name, then compares the texture ids in the weather records with the files
// on disk. The second builds a CHorizont from each horizon model and bounds the total size of its
// sides. The last saves three variants of the environment data, compares them with the stored
// seeds, and loads those seeds into a fresh CEnvironment.
TEST(SampleSky, WeathersOfTheSampleLocation) {
    testsupport::TempDir dir("samplesky");
    ASSERT_TRUE(WriteSampleLocation(dir.Path()));
    ASSERT_TRUE(sampledata::WriteSampleSkyTextures(dir.Path()));
    CLocation loc;
    const std::string path = platform::ToWinPath(dir.Str()) + "\\" + sampleloc::kWinPath;
    ASSERT_TRUE(loc.LoadLocation(path.c_str()));
    CEnvironment env;
    env.Load(loc.GetEnvironmentData(), loc.GetHorizonModel());
    EXPECT_STREQ(env.m_HorizonModel.GetText(), "MOD_HOR_TRACK02");
    env.SetWeatherByName("SNOW");
    // The cast gives null both for a missing effect and for one of another type, so this checks
    // presence and kind at once.
    EXPECT_NE(dynamic_cast<CEnvFXSnow*>(env.GetEffect()), nullptr);
    env.SetWeatherByName("RAIN");
    EXPECT_NE(dynamic_cast<CEnvFXRain*>(env.GetEffect()), nullptr);
    // Coming straight after RAIN, this also shows that a change of weather drops the previous
    // effect.
    env.SetWeatherByName("CLEAR");
    EXPECT_EQ(env.GetEffect(), nullptr);
    // Every texture a weather names is one the builder wrote.
    std::set<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() / "Data" / "Textures" / "sky"))
        written.insert(e.path().filename().string());
    EXPECT_GE(written.size(), 16u);
    for (int i = 0; i < env.GetWeatherCount(); ++i) {
        const SWeatherRecord& r = env.GetWeatherRecord(i);
        for (const SNameID* id : {&r.idCloud1, &r.idCloud2, &r.idSun, &r.idMoon, &r.idSky, &r.idSky2}) {
            // A weather may leave a layer without a texture; an empty id has no file to look for.
            if (id->IsEmpty()) continue;
            std::string file = id->GetText() + 4;  // "TEX_SKY_DAY" -> "sky_day.tm"
            // The cast to unsigned char matters because tolower is undefined for negative char
            // values.
            for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(written.count(file + ".tm")) << id->GetText();
        }
    }
}

TEST(SampleSky, HorizonRingCutsIntoFourSides) {
    testsupport::TempDir dir("samplehor");
    ASSERT_TRUE(sampledata::WriteSampleHorizonModels(dir.Path()));
    for (const char* file : {"hor_track02.mod", "hor_track03.mod", "hor_track04.mod", "hor_limit.mod"}) {
        const std::string bytes = testsupport::ReadFile(dir.Path() / "Data" / "Models" / file);
        CComplexObject object;
        ASSERT_TRUE(LoadComplexObjectBytes(object, bytes.data(), static_cast<int>(bytes.size()))) << file;
        CModel* model = object.GetModel(0);
        ASSERT_TRUE(model && model->m_Mesh) << file;
        CHorizont h;
        h.Build(*model->m_Mesh, 1024, 768);
        // Sums the index counts of the four sides, so a triangle shared by two sides counts twice.
        // For a mesh of 300 indices the total must lie between 600 and 1199.
        int indices = 0;
        for (int s = 0; s < 4; ++s) {
            ASSERT_NE(h.GetSide(s), nullptr);
            EXPECT_GT(h.GetSide(s)->m_iIndexCount, 0) << file << " side " << s;
            indices += h.GetSide(s)->m_iIndexCount;
        }
        // Overlapping halves: every triangle is in at least two sides, none in all four.
        EXPECT_GE(indices, 2 * model->m_Mesh->m_iIndexCount);
        EXPECT_LT(indices, 4 * model->m_Mesh->m_iIndexCount);
    }
}

}  // namespace

namespace {

// The seeds of fuzz_environment, written by the chunk's own writer from the sample weathers
// (VELKOR_WRITE_SEEDS=1 rewrites them); otherwise the checked-in seeds must still load.
TEST(SampleSky, EnvironmentFuzzSeeds) {
    testsupport::TempDir dir("envseeds");
    ASSERT_TRUE(WriteSampleLocation(dir.Path()));
    CLocation loc;
    const std::string path = platform::ToWinPath(dir.Str()) + "\\" + sampleloc::kWinPath;
    ASSERT_TRUE(loc.LoadLocation(path.c_str()));
    SEnvironmentData sample = loc.GetEnvironmentData();
    SEnvironmentData storm = sample;
    // Keeps just the first weather, so SetWeather(0) below selects the one modified here.
    storm.weathers.resize(1);
    storm.weathers[0].iEffectFlags = 4;
    storm.weathers[0].fEffectIntensity = 1000.0f;  // more particles than any buffer holds
    SEnvironmentData empty = sample;
    empty.weathers.clear();
    const std::filesystem::path corpus = testsupport::SourceDir() / "tests" / "fuzz" / "corpus" / "environment";
    // Only the variable's presence is tested, so any value turns writing on, even 0.
    const bool write = std::getenv("VELKOR_WRITE_SEEDS") != nullptr;
    for (const auto& [name, chunk] : {std::pair<const char*, SEnvironmentData*>{"sample.env", &sample},
                                      {"storm.env", &storm}, {"empty.env", &empty}}) {
        CMemoryStream out;
        chunk->SaveToStream(out);
        // After saving, the stream position equals the number of bytes written, which gives the
        // chunk's length.
        const std::string bytes(reinterpret_cast<const char*>(out.GetData()), static_cast<size_t>(out.GetPosition()));
        if (write) testsupport::WriteFile(corpus / name, bytes);
        const std::string seed = testsupport::ReadFile(corpus / name);
        // Byte for byte: a change to the writer or to the sample weathers fails here until the
        // seeds are rewritten.
        EXPECT_EQ(seed, bytes) << name;
        SEnvironmentData back;
        CMemoryStream in;
        in.AttachRead(seed.data(), static_cast<std::int32_t>(seed.size()));
        ASSERT_TRUE(back.LoadFromStream(in, static_cast<std::int32_t>(seed.size()))) << name;
        CEnvironment env;
        env.Load(back, SNameID());
        // The empty seed has no weather 0 to select; for it, loading alone is the check.
        if (env.GetWeatherCount() > 0) env.SetWeather(0, true);
        if (chunk == &storm) {
            // The oversized intensity must end at exactly the particle limit.
            EXPECT_EQ(env.GetEffect()->GetCount(), kEnvMaxPointParticles);
        }
    }
}

}  // namespace

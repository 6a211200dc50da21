// The weather's rain loop, thunder and wind gusts, seen through a real sound manager on the
// loopback device (no frame processing: the sources keep what the environment asked for).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "audio/SoundManager.h"
#include "engine/PackFiles.h"
#include "platform/PathResolver.h"
#include "platform/dsound/DSound.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SoundWriter.h"
#include "world/Environment.h"

namespace {

// Builds one weather row. Everything not set here stays zero through the value initialisation, so
// a weather has no wind unless the caller passes one. The tests use effect flag 1 for rain and 0
// for dry weather.
SWeatherRecord Weather(const char* name, int effectFlags, float intensity, float windX = 0.0f, float windY = 0.0f) {
    SWeatherRecord r{};
    std::snprintf(r.szName, sizeof(r.szName), "%s", name);
    r.fProbability = 1.0f;
    r.uSunColor = 0xFF808080u;
    r.uAmbientColor = 0xFF404040u;
    r.fCloud1Scale = r.fCloud2Scale = 1.0f;
    r.iEffectFlags = effectFlags;
    r.fEffectIntensity = intensity;
    r.fWind[0] = windX;
    r.fWind[1] = windY;
    return r;
}

// The order of the records matters: the tests later pick a weather in SetWeather by its position
// in this list, starting at 0.
void LoadWeathers(CEnvironment& env, std::initializer_list<SWeatherRecord> records) {
    SEnvironmentData data;
    data.bPresent = true;
    data.weathers.assign(records);
    env.Load(data, SNameID());
}

// Each test runs a local CEnvironment against the manager that g_pSoundManager points to. The test
// steps time with Run and then compares the environment's timers and handles with the sources the
// manager holds. Nothing here advances the sources, so a one-shot sound keeps counting as playing
// until it is stopped.
class WeatherSound : public ::testing::Test {
protected:
    void SetUp() override {
        // The loopback must be chosen before InitSnd opens the output, or the tests would depend
        // on the machine's sound hardware.
        platform::dsound::SetLoopbackOutput(true);
        m_Mng = std::make_unique<CSoundManager>();
        // A fatal failure here skips the test body but not TearDown, so the global state is still
        // put back.
        ASSERT_TRUE(m_Mng->InitSnd(SSoundFormat{}));
        // One wave file serves all three records. The tests tell the sounds apart by id, never by
        // content.
        const auto file = m_Dir.Path() / "weather.wav";
        sampledata::WriteBytes(file, sampledata::EncodeWave(sampledata::MakeTone(1, 22050, 0.5, 300.0)));
        for (const char* name : {"SND_W_RAIN_L", "SND_W_WIND", "SND_W_THUNDER"}) {
            SNameID id(name);
            m_Mng->AddRecord(id, true);
            SSoundRecord* r = m_Mng->GetRecord(id.iID);
            std::snprintf(r->szFileName, sizeof(r->szFileName), "%s", file.string().c_str());
            r->fVolume = 1.0f;
        }
        m_Mng->InitMngr("Sounds");
        g_pSoundManager = m_Mng.get();
        // Half of the range, always: the timers are then known.
        CEnvironment::SetRandom([](float max) { return max * 0.5f; });
    }
    void TearDown() override {
        // The random hook and the manager pointer are shared state that would leak into later
        // tests. The pointer is cleared before the manager it refers to is destroyed, and the
        // loopback is switched off only after that.
        CEnvironment::SetRandom(nullptr);
        g_pSoundManager = nullptr;
        m_Mng.reset();
        platform::dsound::SetLoopbackOutput(false);
    }
    bool Playing(const char* name) {
        SNameID id(name);
        return m_Mng->IsPlaying(id);
    }
    // The rain loop as the manager holds it, or null.
    const SSndSrc* Rain(const CEnvironment& env) { return m_Mng->GetSource(env.m_iRainSource); }

    testsupport::TempDir m_Dir{"weathersound"};
    std::unique_ptr<CSoundManager> m_Mng;
};

TEST_F(WeatherSound, RainLoopRampsToTheIntensityAndIsDeletedAtZero) {
    CEnvironment env;
    LoadWeathers(env, {Weather("rain", 1, 0.5f), Weather("drizzle", 1, 0.1f), Weather("clear", 0, 0.0f)});
    // Even a change made at once starts the loop at volume 0; the ramp happens in Run.
    env.SetWeather(0, true);
    const SSndSrc* s = Rain(env);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->bLoop);
    EXPECT_TRUE(s->bPlay);
    EXPECT_FALSE(s->b3D);
    EXPECT_EQ(s->fVolume, 0.0f);

    // Targets: 0.5 x 1.1111112 + 0.1 = 0.6555556 and 0.1 x 1.1111112 + 0.1 = 0.2111111.
    const struct {
        int weather;  // set (not at once) before the frame; -1 none
        float dt;
        float volume;
        bool alive;
    } frames[] = {
        {-1, 1.0f, 0.1f, true},  // up by dt / 10
        {-1, 2.0f, 0.3f, true},
        {-1, 3.0f, 0.6f, true},
        {-1, 1.0f, 0.6555556f, true},  // stops at the target
        {-1, 5.0f, 0.6555556f, true},
        {1, 1.0f, 0.5555556f, true},  // a lighter rain: down by dt / 10
        {-1, 10.0f, 0.2111111f, true},
        {2, 0.3f, 0.1111111f, true},  // no rain: down by dt / 3
        {-1, 0.3f, 0.0111111f, true},
        {-1, 0.3f, 0.0f, false},  // deleted at 0
        {-1, 1.0f, 0.0f, false},  // and not made again
    };
    // Kept from before the first frame, so that the loop below can show two things: changes of
    // weather reuse the same source, and after deletion the old handle no longer finds one.
    int handle = env.m_iRainSource;
    for (const auto& f : frames) {
        if (f.weather >= 0) env.SetWeather(f.weather, false);
        env.Run(f.dt);
        SCOPED_TRACE(testing::Message() << "weather " << env.m_iCurrent << " volume " << f.volume);
        // The volume is checked in the environment and again on the source, since a ramp that
        // never reached the manager would pass the first check alone.
        EXPECT_NEAR(env.m_fRainVolume, f.volume, 1e-5f);
        if (f.alive) {
            EXPECT_EQ(env.m_iRainSource, handle);  // one loop all along
            ASSERT_NE(Rain(env), nullptr);
            EXPECT_NEAR(Rain(env)->fVolume, f.volume, 1e-5f);
        } else {
            EXPECT_EQ(env.m_iRainSource, -1);
            EXPECT_EQ(m_Mng->GetSource(handle), nullptr);
        }
    }
    // All three ids have been resolved by now, although the frames add up to only 24.9 seconds and
    // neither thunder nor wind has sounded.
    EXPECT_GE(env.m_SndRain.iID, 0);
    EXPECT_GE(env.m_SndThunder.iID, 0);
    EXPECT_GE(env.m_SndWind.iID, 0);

    // Rain again: a new loop from volume 0.
    env.SetWeather(0, false);
    // The loop exists as soon as the weather is set, before any Run. One second then gives 0 + 1 /
    // 10 = 0.1.
    ASSERT_NE(Rain(env), nullptr);
    env.Run(1.0f);
    EXPECT_NEAR(Rain(env)->fVolume, 0.1f, 1e-6f);
}

TEST_F(WeatherSound, ThunderOnlyInTheRainAndNotOverItself) {
    CEnvironment env;
    LoadWeathers(env, {Weather("storm", 1, 0.5f), Weather("clear", 0, 0.0f)});
    env.SetWeather(0, true);
    // With the random source fixed, the first thunder is due after exactly 30 seconds, which the
    // first three frames use up: 30, 20, 10, 0.
    EXPECT_FLOAT_EQ(env.m_fThunderTimer, 30.0f);
    const struct {
        float dt;
        float timer;
        bool thunder;
    } frames[] = {
        {10.0f, 20.0f, false},
        {10.0f, 10.0f, false},
        {10.0f, 95.0f, true},   // at 0 it thunders; then 10 + half of 170
        {50.0f, 95.0f, true},   // the timer waits while the thunder sounds
    };
    for (const auto& f : frames) {
        env.Run(f.dt);
        EXPECT_FLOAT_EQ(env.m_fThunderTimer, f.timer);
        EXPECT_EQ(Playing("SND_W_THUNDER"), f.thunder);
    }
    SNameID thunder("SND_W_THUNDER");
    // The thunder would never end by itself here, so it is stopped by hand. Only then does the
    // timer move again: 95 - 5 = 90.
    m_Mng->Stop(thunder, true);
    env.Run(5.0f);
    EXPECT_FLOAT_EQ(env.m_fThunderTimer, 90.0f);
    // No rain, no thunder: the timer stands.
    env.SetWeather(1, false);
    // 100 seconds is more than the 90 left, so a timer that still ran in dry weather would fire
    // and be noticed.
    env.Run(100.0f);
    EXPECT_FLOAT_EQ(env.m_fThunderTimer, 90.0f);
    EXPECT_FALSE(Playing("SND_W_THUNDER"));
}

TEST_F(WeatherSound, WindGustsByTheWindStrength) {
    CEnvironment env;
    // |wind| 50: the next gust in 50 / 173.20508 x 50 + 10 = 24.433757 seconds.
    LoadWeathers(env, {Weather("calm", 0, 0.0f), Weather("windy", 0, 0.0f, 30.0f, 40.0f)});
    // The calm weather comes first and runs for 100 seconds, well past the 30 on the timer, to
    // show that without wind no gust becomes due.
    env.SetWeather(0, true);
    env.Run(100.0f);
    EXPECT_FLOAT_EQ(env.m_fWindTimer, 30.0f);  // no wind: the timer stands
    env.SetWeather(1, false);
    const struct {
        float dt;
        float timer;
        int gusts;
    } frames[] = {
        {20.0f, 10.0f, 0},
        {10.0f, 24.433757f, 1},
        {24.0f, 0.433757f, 1},
        {0.5f, 24.433757f, 2},  // gusts do not wait for each other
    };
    // In the last frame 0.433757 - 0.5 falls below zero. The overshoot is dropped and the timer
    // restarts at the full 24.433757.
    for (const auto& f : frames) {
        env.Run(f.dt);
        EXPECT_NEAR(env.m_fWindTimer, f.timer, 1e-4f);
        // The source count equals the number of gusts because this weather has neither rain nor
        // thunder, and finished gusts are not removed without frame processing.
        EXPECT_EQ(m_Mng->GetSourceCount(), f.gusts);
    }
    EXPECT_TRUE(Playing("SND_W_WIND"));
    EXPECT_FALSE(Playing("SND_W_THUNDER"));
}

TEST_F(WeatherSound, PauseSilencesEverythingAndResumeRestoresTheRainAtOnce) {
    CEnvironment env;
    LoadWeathers(env, {Weather("storm", 1, 0.5f, 0.0f, 100.0f)});
    env.SetWeather(0, true);
    // 30 seconds brings both timers to zero in one step, and the rain's rise of 30 / 10 = 3 is cut
    // off at its target of 0.6555556.
    env.Run(30.0f);  // thunder and a gust start; the rain is at its target
    ASSERT_TRUE(Playing("SND_W_THUNDER"));
    ASSERT_TRUE(Playing("SND_W_WIND"));
    const int rain = env.m_iRainSource;
    ASSERT_NE(m_Mng->GetSource(rain), nullptr);
    // Saved because pausing treats the timers differently: the wind timer is set anew, while the
    // thunder timer must keep its value.
    const float thunderTimer = env.m_fThunderTimer;

    env.PauseGame(true);
    EXPECT_TRUE(env.m_bPaused);
    EXPECT_EQ(env.m_iRainSource, -1);
    EXPECT_EQ(m_Mng->GetSource(rain), nullptr);
    EXPECT_EQ(env.m_fRainVolume, 0.0f);
    EXPECT_FALSE(Playing("SND_W_THUNDER"));
    EXPECT_FALSE(Playing("SND_W_WIND"));
    EXPECT_FLOAT_EQ(env.m_fWindTimer, 10.0f);  // half of 20
    // The menus run the environment meanwhile: no sound step counts.
    env.Run(0.0f);
    // 50 seconds would use up the 10 on the wind timer if paused time counted.
    env.Run(50.0f);
    EXPECT_FLOAT_EQ(env.m_fWindTimer, 10.0f);
    EXPECT_FLOAT_EQ(env.m_fThunderTimer, thunderTimer);
    EXPECT_FALSE(Playing("SND_W_WIND"));
    // Either outcome is accepted while paused, no loop at all or one at volume 0; what matters is
    // that nothing is heard.
    if (const SSndSrc* s = Rain(env)) {
        EXPECT_EQ(s->fVolume, 0.0f);  // a loop made meanwhile is silent
    }

    env.PauseGame(false);
    EXPECT_FALSE(env.m_bPaused);
    // No Run comes between the resume and these checks, so the full volume must be set by
    // PauseGame itself and not by the ramp.
    const SSndSrc* s = Rain(env);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->bPlay);
    EXPECT_TRUE(s->bLoop);
    EXPECT_NEAR(s->fVolume, 0.6555556f, 1e-6f);
    EXPECT_NEAR(env.m_fRainVolume, 0.6555556f, 1e-6f);
}

TEST_F(WeatherSound, ClearStopsTheSoundsAndZeroesTheTimers) {
    CEnvironment env;
    LoadWeathers(env, {Weather("storm", 1, 0.5f, 0.0f, 100.0f)});
    env.SetWeather(0, true);
    env.Run(30.0f);
    ASSERT_TRUE(Playing("SND_W_THUNDER"));
    // All the sounds have been started by this point, so Clear has something to stop. The timers
    // go to 0 and are not drawn again.
    env.Clear();
    EXPECT_EQ(env.m_iRainSource, -1);
    EXPECT_FALSE(Playing("SND_W_THUNDER"));
    EXPECT_FALSE(Playing("SND_W_WIND"));
    EXPECT_FALSE(env.m_bRaining);
    EXPECT_EQ(env.m_fWindTimer, 0.0f);
    EXPECT_EQ(env.m_fThunderTimer, 0.0f);
}

TEST_F(WeatherSound, WithoutASoundDeviceEveryStepIsSkipped) {
    CSoundManager deviceless;  // never started: no device
    // Two ways of having no sound: no manager at all, and a manager that was never initialised.
    // The environment must check for both, and each case gets a fresh one.
    for (CSoundManager* manager : {static_cast<CSoundManager*>(nullptr), &deviceless}) {
        g_pSoundManager = manager;
        CEnvironment env;
        LoadWeathers(env, {Weather("storm", 1, 0.5f, 0.0f, 100.0f)});
        env.SetWeather(0, true);
        env.Run(40.0f);
        EXPECT_EQ(env.m_iRainSource, -1);
        EXPECT_EQ(env.m_fRainVolume, 0.0f);
        // Run(40) exceeds the 30 on both timers, so unchanged values show that the sound step was
        // skipped entirely.
        EXPECT_EQ(env.m_fThunderTimer, 30.0f);
        EXPECT_EQ(env.m_fWindTimer, 30.0f);
        // -2 is the value of an id not yet resolved; in the rain test the same id ends up at 0 or
        // above.
        EXPECT_EQ(env.m_SndRain.iID, -2);
        env.PauseGame(true);
        EXPECT_TRUE(env.m_bPaused);
        // With a device, pausing sets this timer to 10; here it stays at 30.
        EXPECT_EQ(env.m_fWindTimer, 30.0f);
        env.PauseGame(false);
        EXPECT_FALSE(env.m_bPaused);
        EXPECT_EQ(env.m_iRainSource, -1);
        env.Clear();
    }
    g_pSoundManager = m_Mng.get();
    // The fixture's own manager was out of reach during the loop, so it must have no sources.
    EXPECT_EQ(m_Mng->GetSourceCount(), 0);
}

// The sample data carries the three weather sounds: a row each in "Sounds", the Ogg files in
// the pack.
TEST(WeatherSoundSample, TheBuilderWritesTheWeatherSounds) {
    testsupport::TempDir dir("weathersound-sample");
    std::string error;
    ASSERT_TRUE(testsupport::CopySampleBase(dir.Path(), &error)) << error;
    std::ostringstream table;
    ASSERT_TRUE(sampledata::DumpDataBase((dir.Path() / "Data/VelkorDB.dat").string(), "Sounds", table, &error)) << error;
    MFFileSystem packs;
    // The pack system is given a Windows-style base folder that ends in a backslash.
    const std::string base = platform::ToWinPath(dir.Path().string()) + "\\";
    packs.SetBaseFolder(base.c_str());
    ASSERT_EQ(packs.OpenPacks("Data"), 1);
    const struct {
        const char* id;
        const char* file;
    } sounds[] = {{"SND_W_RAIN_L", "Data\\Sounds\\rain.ogg"},
                  {"SND_W_WIND", "Data\\Sounds\\wind.ogg"},
                  {"SND_W_THUNDER", "Data\\Sounds\\thunder.ogg"}};
    for (const auto& snd : sounds) {
        std::string row;
        // Stops at the first row that starts with the id. The space after the id keeps it from
        // matching a longer id with the same beginning. If no row matches, the assertion below
        // fails and prints the whole table.
        for (std::istringstream lines(table.str()); std::getline(lines, row);)
            if (row.rfind(std::string(snd.id) + " ", 0) == 0) break;
        ASSERT_EQ(row.rfind(std::string(snd.id) + " ", 0), 0u) << snd.id << " missing in\n" << table.str();
        // The dump writes each backslash doubled, so the literal has four for every one in the
        // path.
        EXPECT_NE(row.find("FileName=\"Data\\\\Sounds\\\\"), std::string::npos) << row;
        SMFFile f;
        ASSERT_TRUE(f.Open(snd.file, packs)) << snd.file;
        // Five zeroed bytes for a read of four, so the text stays terminated for the string
        // comparison. "OggS" opens every Ogg page.
        char magic[5] = {};
        f.Read(magic, 4);
        EXPECT_STREQ(magic, "OggS") << snd.file;
        f.Close();
    }
    packs.ClosePacks();
}

}  // namespace

// The simulation's generator does not notice drawing or the sound device: the same scripted
// seconds of weather, ambient sound and particles, wired as the game registers them, run with
// and without drawing (the recording device) and with and without a sound device (loopback
// output, or a manager that never got one), and CRandom ends where it started. What the
// simulation may read of the effects (the model instance's particles, hence IsFinished) ends the
// same in all four runs too.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "audio/SoundManager.h"
#include "engine/EffectRandom.h"
#include "engine/FrameTimer.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Random.h"
#include "game/RegisterInterfaces.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/WinTime.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "platform/dsound/DSound.h"
#include "resources/ComplexObject.h"
#include "resources/ModelInstance.h"
#include "resources/ModelManager.h"
#include "resources/ParticleEmitter.h"
#include "scene/RenderCamera.h"
#include "support/TestSupport.h"
#include "tools/lib/SoundWriter.h"
#include "world/Environment.h"
#include "world/GlobalSound.h"

namespace {

using namespace platform::d3d8;

constexpr std::uint32_t kRaceSeed = 4242;

SWeatherRecord Weather(const char* name, int effectFlags, float windX, float windY) {
    SWeatherRecord r{};
    std::snprintf(r.szName, sizeof(r.szName), "%s", name);
    r.fProbability = 1.0f;
    r.uSunColor = 0xFF808080u;
    r.uAmbientColor = 0xFF404040u;
    r.fCloud1Scale = r.fCloud2Scale = 1.0f;
    r.iEffectFlags = effectFlags;
    r.fEffectIntensity = 0.3f;
    r.fWind[0] = windX;
    r.fWind[1] = windY;
    return r;
}

// A particle part that spins its quads from a random start angle: drawing draws too.
CParticleViewer* Sparks(float rate) {
    auto* v = new CParticleViewer();
    *v->GetDesc() = CParticleViewer::DefaultDesc();
    v->GetDesc()->fRate = rate;
    v->GetDesc()->fLife = 1.5f;
    v->GetDesc()->fSpread = 1.0f;
    v->GetDesc()->fPositionSpread = 0.5f;
    v->Look().iKind = 1;
    v->Look().bRandomAngle = 1;
    v->Look().fStartSize = v->Look().fEndSize = 0.2f;
    return v;
}

struct SOutcome {
    std::uint32_t randomSeed = 0;
    int randomDepth = 0;
    float randomLast = 0.0f;
    std::uint32_t streams[static_cast<int>(EEffectStream::Count)] = {};
    std::vector<int> instanceLive;  // per frame, both clones together
    int finishedAt = -1;            // the frame that found the instance finished
    float instanceRadius = 0.0f;
    int drawCalls = 0;
};

class EffectRandomRace : public ::testing::Test {
protected:
    void SetUp() override {
        ResetInterfaceRegistry();
        RegisterGameInterfaces();  // the game's wiring of the effects' generators
        // The game's frame timer reads the fake clock at its own rate, from where it started.
        m_SavedTimer = g_FrameTimer;
        m_Clock.frequency = g_FrameTimer.m_iFrequency;
        platform::SetClock(&m_Clock);
        m_SavedDay = g_Environment.m_fDayCount;
        m_SavedCamera = g_RenderCamera;
        const auto tone = sampledata::EncodeWave(sampledata::MakeTone(1, 22050, 0.5, 300.0));
        sampledata::WriteBytes(m_Dir.Path() / "tone.wav", tone);
    }
    void TearDown() override {
        g_RenderCamera = m_SavedCamera;
        g_Environment.m_fDayCount = m_SavedDay;
        g_pSoundManager = nullptr;
        platform::dsound::SetLoopbackOutput(false);
        platform::SetClock(nullptr);
        g_FrameTimer = m_SavedTimer;
        ResetInterfaceRegistry();
    }

    std::unique_ptr<CSoundManager> MakeSound(bool device) {
        auto mng = std::make_unique<CSoundManager>();
        if (!device) return mng;  // never started: no device
        platform::dsound::SetLoopbackOutput(true);
        EXPECT_TRUE(mng->InitSnd(SSoundFormat{}));
        for (const char* name : {"SND_W_RAIN_L", "SND_W_WIND", "SND_W_THUNDER", "SND_AMB_BIRDS"}) {
            SNameID id(name);
            mng->AddRecord(id, true);
            SSoundRecord* r = mng->GetRecord(id.iID);
            std::snprintf(r->szFileName, sizeof(r->szFileName), "%s", (m_Dir.Path() / "tone.wav").string().c_str());
            r->fVolume = 1.0f;
        }
        mng->InitMngr("Sounds");
        return mng;
    }

    bool OpenDevice() {
        SetBackend(EBackend::Recording);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        const SGraphicMode mode{0, 640, 480, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_ONE, false};
        if (!graph.CreateDevice(mode, nullptr) || !CreateTexShaderManager()) return false;
        m_Models = std::make_unique<CModelManager>();
        m_Models->Init();
        g_pModelManager = m_Models.get();
        return true;
    }
    void CloseDevice() {
        g_pModelManager = nullptr;
        m_Models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        graph.Release();
        SetBackend(EBackend::Auto);
    }

    // 40 seconds at 30 frames a second: rain with wind (thunder at 30 s, gusts), a pause from
    // 15 s to 16 s, a storm from 35 s; ambient sounds every few seconds; an effect instance on a
    // moving object, stopped at 30 s, and a free particle system; the camera drifts.
    SOutcome RunRace(bool draw, bool sound) {
        SOutcome out;
        std::unique_ptr<CSoundManager> mng = MakeSound(sound);
        g_pSoundManager = mng.get();
        if (draw && !OpenDevice()) {
            ADD_FAILURE() << "no recording device";
            return out;
        }
        GetRandom()->SetSeed(kRaceSeed);
        SeedEffectRandom(GetRandom()->GetSeed());  // as the race preparation does
        m_Clock.counter = g_FrameTimer.m_iStart;  // every race from the timer's 0 s
        g_FrameTimer.Reset();
        g_Environment.m_fDayCount = 0.5f;
        g_RenderCamera.position = D3DXVECTOR3(0, 0, 10);

        CEnvironment env;
        SEnvironmentData data;
        data.bPresent = true;
        data.weathers = {Weather("rain", 1, 0.0f, 60.0f), Weather("storm", 4, 80.0f, 0.0f)};
        env.Load(data, SNameID());
        env.SetWeather(0, true);

        CGlobalSound ambient;
        for (int i = 0; i < 3; ++i) {
            SGlobalSoundEntry e;
            e.sound = SNameID("SND_AMB_BIRDS");
            e.fInterval = 2.0f + static_cast<float>(i);
            e.fDuration = 1.0f;
            e.bLooped = i == 1;
            e.fNextStart = 1.0f + static_cast<float>(i);
            e.fSlot = 0.5f;
            ambient.AddEntry(e);
        }

        CComplexObject composite;
        composite.AddPart(PART_PARTICLES, "P0", Sparks(40.0f));
        composite.AddPart(PART_PARTICLES, "P1", Sparks(15.0f));
        CModelInstance instance;
        EXPECT_TRUE(instance.Init(SNameID(), &composite));
        std::unique_ptr<CParticleViewer> loose(Sparks(25.0f));
        loose->Restart(false);

        for (int frame = 0; frame < 1200; ++frame) {
            m_Clock.AdvanceSeconds(1.0 / 30.0);
            const float dt = g_FrameTimer.Update();
            if (frame == 450) env.PauseGame(true);
            if (frame == 480) env.PauseGame(false);
            if (frame == 1050) env.SetWeather(1, false);
            g_RenderCamera.position.x += 3.0f * dt;
            env.Run(dt);
            ambient.Run(dt);
            D3DXMATRIX at;
            D3DXMatrixTranslation(&at, 0.5f * static_cast<float>(frame) / 30.0f, 0, 0);
            instance.MoveTo(at, dt);
            if (frame == 900) instance.Stop();
            instance.Run(dt);
            loose->Run(dt);
            if (sound) g_pSoundManager->Commit();
            if (draw) {
                graph.m_lpDevice->BeginScene();
                env.RenderFX(false);
                instance.SetTransform(at, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 0, 0));
                instance.Render(nullptr, -1, false);
                loose->Render();
                graph.m_lpDevice->EndScene();
            }
            int live = 0;
            for (int i = 0; i < instance.GetEmitterCount(); ++i) live += instance.GetEmitter(i)->GetLiveCount();
            out.instanceLive.push_back(live);
            if (out.finishedAt < 0 && frame > 900 && instance.IsFinished()) out.finishedAt = frame;
        }
        out.instanceRadius = instance.m_fLocalRadius;
        out.randomSeed = GetRandom()->GetSeed();
        out.randomDepth = GetRandom()->GetDepth();
        out.randomLast = GetRandom()->GetLastValue();
        for (int s = 0; s < static_cast<int>(EEffectStream::Count); ++s)
            out.streams[s] = GetEffectRandom(static_cast<EEffectStream>(s)).GetSeed();
        if (draw) {
            out.drawCalls = GetDeviceStats(graph.m_lpDevice).iDrawCalls;
            CloseDevice();
        }
        env.Clear();
        g_pSoundManager = nullptr;
        return out;
    }

    platform::FakeClock m_Clock;
    testsupport::TempDir m_Dir{"effectrandom"};
    std::unique_ptr<CModelManager> m_Models;
    CFrameTimer m_SavedTimer;
    float m_SavedDay = 0.0f;
    CRenderCamera m_SavedCamera;
};

TEST_F(EffectRandomRace, DrawingAndSoundLeaveTheGameGeneratorAlone) {
    GetRandom()->SetSeed(kRaceSeed);
    const float lastBefore = GetRandom()->GetLastValue();
    const struct {
        bool draw, sound;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    std::vector<SOutcome> outcomes;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "draw " << c.draw << ", sound " << c.sound);
        outcomes.push_back(RunRace(c.draw, c.sound));
        const SOutcome& o = outcomes.back();
        EXPECT_EQ(o.randomSeed, kRaceSeed);
        EXPECT_EQ(o.randomDepth, 0);
        EXPECT_EQ(o.randomLast, lastBefore);
        EXPECT_EQ(o.drawCalls > 0, c.draw);
        EXPECT_GE(o.finishedAt, 0);
    }
    const SOutcome& plain = outcomes[0];
    auto stream = [](const SOutcome& o, EEffectStream s) { return o.streams[static_cast<int>(s)]; };
    for (size_t i = 1; i < outcomes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "draw " << cases[i].draw << ", sound " << cases[i].sound);
        const SOutcome& o = outcomes[i];
        // What a game object may read of its effects ages with the runs alone.
        EXPECT_EQ(o.instanceLive, plain.instanceLive);
        EXPECT_EQ(o.finishedAt, plain.finishedAt);
        EXPECT_EQ(o.instanceRadius, plain.instanceRadius);
        EXPECT_EQ(stream(o, EEffectStream::ModelAnimation), stream(plain, EEffectStream::ModelAnimation));
        EXPECT_EQ(stream(o, EEffectStream::AmbientSound), stream(plain, EEffectStream::AmbientSound));
        EXPECT_EQ(stream(o, EEffectStream::WeatherParticles), stream(plain, EEffectStream::WeatherParticles));
        // Drawing and the device did draw, from streams of their own.
        EXPECT_EQ(stream(o, EEffectStream::Particles) != stream(plain, EEffectStream::Particles), cases[i].draw);
        EXPECT_EQ(stream(o, EEffectStream::WeatherSound) != stream(plain, EEffectStream::WeatherSound), cases[i].sound);
    }
}

}  // namespace

// Weather particles: counts, the wrap around the camera box, the fade and the fall speeds.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/EnvFX.h"
#include "scene/RenderCamera.h"

namespace {

// Runs the snow, rain and storm clouds without a device and inspects their particles and meshes
// directly. Init turns an intensity into a particle count and places the particles around the
// centre; Run then advances fade, movement and mesh, while ShowAtOnce is used where a test should
// not wait for the fade. Particles are changed in place through ParticleAt, and a particle's first
// flag tells whether it was just wrapped. The rain drawing test also depends on the global render
// camera.
TEST(EnvFX, CountsFollowTheIntensity) {
    // The count is 8000 x intensity, so 0.5 gives 4000; zero and negative values give none, and
    // large values stop at the limit.
    struct Case { float intensity; int count; } cases[] = {{0.5f, 4000}, {0.0f, 0}, {-1.0f, 0}, {100.0f, kEnvMaxPointParticles}};
    for (const auto& c : cases) {
        CEnvFXSnow snow;
        snow.Init(c.intensity);
        EXPECT_EQ(snow.GetCount(), c.count) << c.intensity;
    }
    CEnvFXRain rain;
    // A NaN intensity must count as zero, and showing and running the empty cloud must still leave
    // an empty mesh.
    rain.Init(std::nanf(""));
    EXPECT_EQ(rain.GetCount(), 0);
    rain.ShowAtOnce();
    rain.Run(0.1f);
    EXPECT_EQ(rain.GetMesh().iVertexCount, 0);
}

TEST(EnvFX, SpawnFillsTheBoxAroundTheCentre) {
    CEnvFXStorm storm;
    // The centre is set before Init, since Init spawns the particles around it.
    storm.vCentre = D3DXVECTOR3(100, 200, 30);
    storm.Init(0.1f);
    for (int i = 0; i < storm.GetCount(); ++i) {
        const D3DXVECTOR3 d = storm.ParticleAt(i)->vPos - storm.vCentre;
        ASSERT_GE(d.x, -50.0f);
        ASSERT_LT(d.x, 50.0f);
        ASSERT_GE(d.z, -25.0f);
        ASSERT_LT(d.z, 25.0f);
    }
}

TEST(EnvFX, ParticlesLeavingTheBoxWrapToTheOtherSide) {
    CEnvFXSnow snow;
    snow.Init(0.001f);  // 8 particles
    ASSERT_EQ(snow.GetCount(), 8);
    struct Case { D3DXVECTOR3 offset, expected; bool wrapped; } cases[] = {
        {{26, 0, 0}, {-24, 0, 0}, true},
        {{25, -25, 12.5f}, {25, -25, 12.5f}, false},  // exactly at the edge stays
        {{0, -30, 0}, {0, 20, 0}, true},
        {{0, 0, -13}, {0, 0, 12}, true},
    };
    // A wrap shifts by a whole box length, 50 in x and y and 25 in z: 26 - 50 = -24, -30 + 50 = 20
    // and -13 + 25 = 12.
    for (int i = 0; i < 4; ++i) snow.ParticleAt(i)->vPos = snow.vCentre + cases[i].offset;
    snow.Check();
    for (int i = 0; i < 4; ++i) {
        const D3DXVECTOR3 d = snow.ParticleAt(i)->vPos - snow.vCentre;
        EXPECT_NEAR(d.x, cases[i].expected.x, 1e-4f) << i;
        EXPECT_NEAR(d.y, cases[i].expected.y, 1e-4f) << i;
        EXPECT_NEAR(d.z, cases[i].expected.z, 1e-4f) << i;
        EXPECT_EQ(snow.ParticleAt(i)->uFlags[0], cases[i].wrapped ? 1 : 0) << i;
    }
}

TEST(EnvFX, FadeInTakesTwoHundredFramesOfATenth) {
    CEnvFXSnow snow;
    snow.Init(0.5f);
    snow.iFadeState = 1;
    int frames = 0, lastActive = 0;
    // The frame limit ends the loop even if the fade never completes.
    while (snow.iFadeState == 1 && frames < 1000) {
        // Naming the base class bypasses the snow's own Run, so only the shared fade step is
        // exercised.
        snow.CEnvFX::Run(0.1f);
        ++frames;
        EXPECT_EQ(snow.GetActive(), static_cast<int>(4000 * snow.fFade));
        EXPECT_GE(snow.GetActive(), lastActive);
        lastActive = snow.GetActive();
    }
    // 200 steps of 0.1 make a fade of 20 time units; one frame of slack absorbs the rounding of
    // the repeated additions.
    EXPECT_NEAR(frames, 200, 1);
    EXPECT_EQ(snow.GetActive(), 4000);
    snow.iFadeState = 2;
    // 400 steps are twice the length of the fade in, enough for the fade out to finish and the
    // state to return to 0.
    for (int i = 0; i < 400; ++i) snow.CEnvFX::Run(0.1f);
    EXPECT_EQ(snow.GetActive(), 0);
    EXPECT_EQ(snow.iFadeState, 0);
}

TEST(EnvFX, FallSpeedsWithoutWind) {
    CEnvFXSnow snow;
    snow.Init(0.01f);
    snow.ShowAtOnce();
    snow.Run(0.01f);
    for (int i = 0; i < snow.GetCount(); ++i) {
        auto* p = static_cast<SEnvParticleMoving*>(snow.ParticleAt(i));
        EXPECT_NEAR(p->vVelocity.z, -40.0f * p->fSpeed, 1e-4f);
        EXPECT_EQ(p->vVelocity.x, 0.0f);
    }
    CEnvFXRain rain;
    rain.Init(0.01f);
    const D3DXVECTOR3 before = rain.ParticleAt(0)->vPos;
    rain.Run(0.01f);
    const D3DXVECTOR3 after = rain.ParticleAt(0)->vPos;
    // A wrapped drop has also jumped by a box length, so its displacement says nothing about
    // speed. Otherwise it falls 100 x 0.01 = 1 unit.
    if (!rain.ParticleAt(0)->uFlags[0]) {
        EXPECT_NEAR(after.z - before.z, -1.0f, 1e-4f);
        EXPECT_NEAR(after.x, before.x, 1e-4f);
    }
}

TEST(EnvFX, RainDrawsDropsInViewAndSkipsWrappedOnes) {
    // The camera is shared by the whole program, so it is copied here and put back at the end.
    CRenderCamera saved = g_RenderCamera;
    g_RenderCamera.SetDirection(D3DXVECTOR3(0, 1, 0));
    g_RenderCamera.SetPosition(D3DXVECTOR3(0, 0, 0));
    g_RenderCamera.Apply(true);
    CEnvFXRain rain;
    rain.Init(0.05f);
    rain.ShowAtOnce();
    // A zero time step builds the mesh without moving the drops.
    rain.Run(0.0f);
    // Each drop is one triangle with three vertices of its own.
    const int drawn = rain.GetMesh().iVertexCount / 3;
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, rain.GetCount());  // the half behind the camera is not drawn
    EXPECT_EQ(rain.GetMesh().iIndexCount, 3 * drawn);
    // Moving the centre a long way spawns the cloud anew around it.
    rain.SetCentre(D3DXVECTOR3(5000, 0, 0));
    EXPECT_NEAR(rain.ParticleAt(0)->vPos.x, 5000.0f, 50.0f);
    g_RenderCamera = saved;
}

}  // namespace

namespace {

// The gusts scatter the storm across the wind only: along the wind every particle moves at
// 4 |w| times its speed factor.
TEST(EnvFX, StormScattersAcrossTheWindOnly) {
    CEnvFXStorm storm;
    storm.Init(0.01f);
    storm.ShowAtOnce();
    storm.SetWind(D3DXVECTOR3(6, 8, 0));
    storm.Run(0.01f);
    for (int i = 0; i < storm.GetCount(); ++i) {
        auto* p = static_cast<SEnvParticleMoving*>(storm.ParticleAt(i));
        // The wind (6, 8, 0) has length 10 and direction (0.6, 0.8), so the dot product gives the
        // speed along it: 4 x 10 = 40 times the factor.
        const float along = (p->vVelocity.x * 0.6f + p->vVelocity.y * 0.8f);
        EXPECT_NEAR(along, 40.0f * p->fSpeed, 1e-3f) << i;
    }
}

}  // namespace

// Smoke trails: one particle per spacing of fed path, the ring's size, restarts and gaps, the
// depth cut, the fade, and draws that never touch the game's generator.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/EffectRandom.h"
#include "engine/Random.h"
#include "scene/EffectRenderManager.h"
#include "scene/RenderCamera.h"
#include "scene/Smoke.h"

namespace {

std::vector<float> Xs(const CSmoke& s) {
    std::vector<float> out;
    for (int i = s.GetReadIndex(); i != s.GetWriteIndex(); i = (i + 1) % s.GetCapacity()) out.push_back(s.GetRing()[i].vPos.x);
    return out;
}

void Feed(CSmoke& s, const std::vector<float>& xs) {
    for (float x : xs) s.AddPosition(0xFFFFFF, D3DXVECTOR3(x, 0, 0), 1.0f);
}

void ExpectXs(const CSmoke& s, const std::vector<float>& want) {
    const std::vector<float> got = Xs(s);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << i;
}

}  // namespace

TEST(Smoke, OneParticlePerSpacingOfPath) {
    struct Case {
        const char* name;
        std::vector<float> feed;
        std::vector<float> particles;
    } cases[] = {
        {"3.5 then 0.7 more", {3.5f, 4.2f}, {1, 2, 3, 4}},
        {"same point twice", {0.0f, 0.0f}, {}},
        // Ending exactly on a spacing does not emit it, and the next call counts it as laid.
        {"exact end", {3.0f, 4.5f}, {1, 2, 4}},
        {"a jump of more than 1000 spacings empties the ring", {2.5f, 1010.0f, 1011.5f}, {1011}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSmoke s;
        s.Init(3, 300, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 1.0f, 3.0f);
        Feed(s, c.feed);
        ExpectXs(s, c.particles);
    }
    // Exactly 1000 spacings still lay particles (the ring keeps its newest 299).
    CSmoke far;
    far.Init(3, 300, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 1.0f, 3.0f);
    Feed(far, {2.5f, 1002.0f});
    EXPECT_EQ(far.GetParticleCount(), 299);
    EXPECT_NEAR(Xs(far).back(), 1001.0f, 1e-3f);
    // The frame rate does not matter: small steps lay the particles one big step lays.
    CSmoke once, often;
    once.Init(3, 300, D3DXVECTOR3(0, 0, 0), 2.0f, 0.5f, 1.0f, 3.0f);
    often.Init(3, 300, D3DXVECTOR3(0, 0, 0), 2.0f, 0.5f, 1.0f, 3.0f);
    once.AddPosition(0, D3DXVECTOR3(13.69f, 0, 0), 1.0f);
    for (int k = 1; k <= 37; ++k) often.AddPosition(0, D3DXVECTOR3(0.37f * k, 0, 0), 1.0f);
    EXPECT_EQ(Xs(once).size(), 27u);
    ExpectXs(often, Xs(once));
    // No strength: the way is counted, nothing is laid.
    CSmoke faint;
    faint.Init(3, 300, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 1.0f, 3.0f);
    faint.AddPosition(0, D3DXVECTOR3(2.5f, 0, 0), 0.0f);
    faint.AddPosition(0, D3DXVECTOR3(3.5f, 0, 0), 1.0f);
    ExpectXs(faint, {3});
}

TEST(Smoke, RingKeepsOneLessThanItsSizeAndTheGapStartsANewStrip) {
    CSmoke s;
    s.Init(3, 300, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 1.0f, 3.0f);
    for (int i = 0; i < 300; ++i) s.EmitParticle(0, D3DXVECTOR3(static_cast<float>(i), 0, 0), 1.0f);
    EXPECT_EQ(s.GetParticleCount(), 299);
    EXPECT_FLOAT_EQ(Xs(s).front(), 1.0f);  // the oldest went

    CSmoke g;
    g.Init(3, 300, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 1.0f, 3.0f);
    g.AddPosition(0, D3DXVECTOR3(2.5f, 0, 0), 1.0f);
    g.SetGap(true);
    g.AddPosition(0, D3DXVECTOR3(50.0f, 0, 0), 1.0f);  // moves, carries nothing, lays nothing
    EXPECT_FALSE(g.GetGap());
    ExpectXs(g, {1, 2});
    g.AddPosition(0, D3DXVECTOR3(52.5f, 0, 0), 1.0f);
    ExpectXs(g, {1, 2, 51, 52});
    // Init clears the flag; oversized rings are held to the sort scratch.
    g.SetGap(true);
    g.Init(3, 100000, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 1.0f, 3.0f);
    EXPECT_FALSE(g.GetGap());
    EXPECT_EQ(g.GetCapacity(), CSmoke::kMaxParticles);
}

TEST(Smoke, GliderDustLandsOnAHalfCircleFromItsOwnStream) {
    SeedEffectRandom(77);
    GetRandom()->SetSeed(4242);
    const std::uint32_t before = GetEffectRandom(EEffectStream::Smoke).GetSeed();
    CSmoke s;
    s.Init(1, 300, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 7.5f, 3.0f);
    s.AddPosition(0x123456, D3DXVECTOR3(0, 40.5f, 0), 1.0f);
    EXPECT_EQ(s.GetParticleCount(), 40);
    EXPECT_EQ(GetRandom()->GetSeed(), 4242u);
    EXPECT_NE(GetEffectRandom(EEffectStream::Smoke).GetSeed(), before);
    for (int i = 0; i < 40; ++i) {
        const SSmokeParticle& p = s.GetRing()[i];
        const D3DXVECTOR3 e(0, static_cast<float>(i + 1), 0);
        const D3DXVECTOR3 off = p.vPos - e;
        EXPECT_NEAR(std::sqrt(off.x * off.x + off.y * off.y), 15.0f, 1e-3f);
        EXPECT_GE(off.y, -1e-3f);  // on the side of travel
        EXPECT_EQ(p.uColor, 0x123456u);
        EXPECT_GE(p.fLifeFactor, 0.5625f);
        EXPECT_LE(p.fLifeFactor, 1.5613f);
        EXPECT_LT(p.iFrame, 16);
    }
    // The same race seed lays the same trail.
    SeedEffectRandom(77);
    CSmoke again;
    again.Init(1, 300, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 7.5f, 3.0f);
    again.AddPosition(0x123456, D3DXVECTOR3(0, 40.5f, 0), 1.0f);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(again.GetRing()[i].vPos, s.GetRing()[i].vPos);
}

TEST(Smoke, MeshCutsAtTheEyeAndFadesWithAge) {
    const D3DXVECTOR3 saved = g_RenderCamera.position;
    g_RenderCamera.position = D3DXVECTOR3(0, 0, 0);
    CSmoke s;
    s.Init(3, 10, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 1.0f, 3.0f);
    s.EmitParticle(0x00FF00, D3DXVECTOR3(1.7f, 0, 0), 1.0f);
    s.EmitParticle(0x00FF00, D3DXVECTOR3(1.8f, 0, 0), 0.5f);
    s.EmitParticle(0x00FF00, D3DXVECTOR3(9.0f, 0, 0), 1.0f);
    s.MakeMesh();
    EXPECT_EQ(s.GetMesh().iVertexCount, 8);
    EXPECT_EQ(s.GetMesh().iIndexCount, 12);
    const auto* far = reinterpret_cast<const SEffectVertex*>(s.m_Mesh.VertexAt(0));
    const auto* near = reinterpret_cast<const SEffectVertex*>(s.m_Mesh.VertexAt(4));
    EXPECT_NEAR(far->x, 9.0f, 1.0f);  // farthest first
    EXPECT_EQ(far->colour, 0x7F00FF00u);
    EXPECT_EQ(near->colour >> 24, 63u);  // trunc(0.5 x 127)
    // Grown and gone: sizes approach 1 + growth, then the particles die from the oldest.
    s.Update(0.3f);
    for (int i = s.GetReadIndex(); i != s.GetWriteIndex(); i = (i + 1) % s.GetCapacity())
        if (s.GetRing()[i].fAge * s.GetRing()[i].fLifeFactor < 0.5f) EXPECT_NEAR(s.GetRing()[i].fSize, 0.3f / 0.5f * 3 + 1, 1e-5f);
    s.Update(10.0f);
    s.Update(0.0f);
    s.Update(0.0f);
    EXPECT_EQ(s.GetParticleCount(), 0);
    s.MakeMesh();
    EXPECT_EQ(s.GetMesh().iVertexCount, 0);
    g_RenderCamera.position = saved;
}

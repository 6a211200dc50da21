// Smoke trails: one particle per spacing of fed path, the ring's size, restarts and gaps, the
// depth cut, the fade, and draws that never touch the game's generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/EffectRandom.h"
#include "engine/Random.h"
#include "engine/math/VectorOps.h"
#include "scene/EffectRenderManager.h"
#include "scene/RenderCamera.h"
#include "scene/RenderUtils.h"
#include "scene/Smoke.h"

namespace {

// Walks the ring from the oldest particle to the newest, wrapping at the capacity. Equal read and
// write indices mean empty, which is why a ring can hold one particle less than it has slots.
std::vector<float> Xs(const CSmoke& s) {
    std::vector<float> out;
    for (int i = s.GetReadIndex(); i != s.GetWriteIndex(); i = (i + 1) % s.GetCapacity()) out.push_back(s.GetRing()[i].vPos.x);
    return out;
}

// Moves the emitter along the x axis at full strength, so a particle's x is also the length of
// path at which it was laid when the trail starts at the origin.
void Feed(CSmoke& s, const std::vector<float>& xs) {
    for (float x : xs) s.AddPosition(0xFFFFFF, D3DXVECTOR3(x, 0, 0), 1.0f);
}

void ExpectXs(const CSmoke& s, const std::vector<float>& want) {
    const std::vector<float> got = Xs(s);
    // The sizes must match before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << i;
}

}  // namespace

TEST(Smoke, OneParticlePerSpacingOfPath) {
    struct Case {
        const char* name;
        // Successive x positions given to AddPosition, starting from 0. With a spacing of 1, 3.5
        // lays 1, 2 and 3 and leaves 0.5; the next 0.7 makes 1.2, enough for one more at 4.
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
        // Kind 3 lays particles on the path itself. The numbers after the start are density
        // (particles per unit of path), lifetime, size scale and growth.
        s.Init(3, 300, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 1.0f, 3.0f);
        Feed(s, c.feed);
        ExpectXs(s, c.particles);
    }
    // Exactly 1000 spacings still lay particles (the ring keeps its newest 299).
    CSmoke far;
    far.Init(3, 300, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 1.0f, 3.0f);
    // The first call leaves 0.5 over and the second adds 999.5, which is exactly 1000 and not
    // beyond the limit. The newest particle is at 1001, because 1002 is an exact end.
    Feed(far, {2.5f, 1002.0f});
    EXPECT_EQ(far.GetParticleCount(), 299);
    EXPECT_NEAR(Xs(far).back(), 1001.0f, 1e-3f);
    // The frame rate does not matter: small steps lay the particles one big step lays.
    CSmoke once, often;
    once.Init(3, 300, D3DXVECTOR3(0, 0, 0), 2.0f, 0.5f, 1.0f, 3.0f);
    often.Init(3, 300, D3DXVECTOR3(0, 0, 0), 2.0f, 0.5f, 1.0f, 3.0f);
    // At density 2 the spacing is 0.5, so 13.69 units give 27 particles. The 37 steps of 0.37
    // below add up to the same length, and the leftover carried between calls must make them
    // agree.
    once.AddPosition(0, D3DXVECTOR3(13.69f, 0, 0), 1.0f);
    for (int k = 1; k <= 37; ++k) often.AddPosition(0, D3DXVECTOR3(0.37f * k, 0, 0), 1.0f);
    EXPECT_EQ(Xs(once).size(), 27u);
    ExpectXs(often, Xs(once));
    // No strength: the way is counted, nothing is laid.
    CSmoke faint;
    faint.Init(3, 300, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 1.0f, 3.0f);
    // The first call passes 1 and 2 without laying them and leaves 0.5, so the second one reaches
    // a spacing at 3. If weak calls were not counted, the result would differ.
    faint.AddPosition(0, D3DXVECTOR3(2.5f, 0, 0), 0.0f);
    faint.AddPosition(0, D3DXVECTOR3(3.5f, 0, 0), 1.0f);
    ExpectXs(faint, {3});
}

TEST(Smoke, RingKeepsOneLessThanItsSizeAndTheGapStartsANewStrip) {
    CSmoke s;
    s.Init(3, 300, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 1.0f, 3.0f);
    // Emits directly, without the path logic. The 300th particle makes the write index meet the
    // read index, which pushes out the one at x = 0.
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
    // The gap also dropped the 0.5 left over from the first call, so counting starts afresh at 50
    // and gives 51 and 52. With the old leftover the first would fall at 50.5.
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
    // The game's generator gets a known seed so that the check below can prove the smoke took no
    // number from it.
    GetRandom()->SetSeed(4242);
    const std::uint32_t before = GetEffectRandom(EEffectStream::Smoke).GetSeed();
    CSmoke s;
    // Kind 1 throws each particle onto an arc of radius twice the size scale, here 2 x 7.5 = 15.
    s.Init(1, 300, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 7.5f, 3.0f);
    s.AddPosition(0x123456, D3DXVECTOR3(0, 40.5f, 0), 1.0f);
    EXPECT_EQ(s.GetParticleCount(), 40);
    EXPECT_EQ(GetRandom()->GetSeed(), 4242u);
    // The effect stream must have moved on; otherwise the unchanged game seed would prove nothing.
    EXPECT_NE(GetEffectRandom(EEffectStream::Smoke).GetSeed(), before);
    for (int i = 0; i < 40; ++i) {
        const SSmokeParticle& p = s.GetRing()[i];
        // The point on the path from which particle i was thrown: the ring starts at slot 0 and
        // the spacing is 1, so slot 0 belongs to y = 1.
        const D3DXVECTOR3 e(0, static_cast<float>(i + 1), 0);
        const D3DXVECTOR3 off = p.vPos - e;
        EXPECT_NEAR(std::sqrt(off.x * off.x + off.y * off.y), 15.0f, 1e-3f);
        EXPECT_GE(off.y, -1e-3f);  // on the side of travel
        EXPECT_EQ(p.uColor, 0x123456u);
        // The factor is the square of 0.75 plus 0 to 999 steps of 0.0005, so it runs from 0.5625
        // to 1.2495 squared, about 1.56125.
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
    // The camera is a global that MakeMesh reads, so its position is kept here and put back at the
    // end for the tests that follow.
    const D3DXVECTOR3 saved = g_RenderCamera.position;
    g_RenderCamera.position = D3DXVECTOR3(0, 0, 0);
    CSmoke s;
    s.Init(3, 10, D3DXVECTOR3(0, 0, 0), 1.0f, 0.5f, 1.0f, 3.0f);
    // The depth cut compares squared distance with 3: 1.7 gives 2.89 and is dropped, 1.8 gives
    // 3.24 and is drawn.
    s.EmitParticle(0x00FF00, D3DXVECTOR3(1.7f, 0, 0), 1.0f);
    s.EmitParticle(0x00FF00, D3DXVECTOR3(1.8f, 0, 0), 0.5f);
    s.EmitParticle(0x00FF00, D3DXVECTOR3(9.0f, 0, 0), 1.0f);
    // Vertex alpha trunc(127 x strength): 1 (which the particle kinds' alpha test drops at
    // every texel) and 4 are left out; 5 is drawn.
    s.EmitParticle(0x00FF00, D3DXVECTOR3(5.0f, 0, 0), 0.01f);
    s.EmitParticle(0x00FF00, D3DXVECTOR3(0, 5.5f, 0), 0.035f);
    s.EmitParticle(0x00FF00, D3DXVECTOR3(0, 7.0f, 0), 0.04f);
    s.MakeMesh();
    // Three particles remain, at distances 9, 7 and 1.8, each with four vertices and six indices.
    // Sorted far to near, their quads start at vertices 0, 4 and 8.
    EXPECT_EQ(s.GetMesh().iVertexCount, 12);
    EXPECT_EQ(s.GetMesh().iIndexCount, 18);
    const auto* faint = reinterpret_cast<const SEffectVertex*>(s.m_Mesh.VertexAt(4));
    EXPECT_EQ(faint->colour >> 24, 5u);
    const auto* far = reinterpret_cast<const SEffectVertex*>(s.m_Mesh.VertexAt(0));
    const auto* near = reinterpret_cast<const SEffectVertex*>(s.m_Mesh.VertexAt(8));
    // The vertex is a corner of the quad and not its centre, so it may lie up to half a particle
    // size off; the wide tolerance allows for that.
    EXPECT_NEAR(far->x, 9.0f, 1.0f);  // farthest first
    EXPECT_EQ(far->colour, 0x7F00FF00u);
    EXPECT_EQ(near->colour >> 24, 63u);  // trunc(0.5 x 127)
    // Grown and gone: sizes approach 1 + growth, then the particles die from the oldest.
    s.Update(0.3f);
    for (int i = s.GetReadIndex(); i != s.GetWriteIndex(); i = (i + 1) % s.GetCapacity())
        if (s.GetRing()[i].fAge * s.GetRing()[i].fLifeFactor < 0.5f) {
            // Size follows the plain age, not the age scaled by the life factor: 0.3 / 0.5 x 3 + 1
            // is 2.8 for each particle.
            EXPECT_NEAR(s.GetRing()[i].fSize, 0.3f / 0.5f * 3 + 1, 1e-5f);
        }
    s.Update(10.0f);
    // Updates of no time add no age; they only give the ring further passes to let go of what has
    // died.
    s.Update(0.0f);
    s.Update(0.0f);
    EXPECT_EQ(s.GetParticleCount(), 0);
    // Building from an empty ring must bring the count back to zero and not leave the earlier 12
    // vertices.
    s.MakeMesh();
    EXPECT_EQ(s.GetMesh().iVertexCount, 0);
    g_RenderCamera.position = saved;
}

namespace {

// The trail as it was first written: every particle keeps its own age, and each update walks the
// whole ring (ageing, sizing, bounding). The cohorts must draw exactly what this draws.
struct SOldParticle {
    // A particle dies when fAge times fLifeFactor reaches the lifetime, so a larger factor means a
    // shorter life. fSize grows with fAge alone.
    float fAge, fLifeFactor, fSize;
    std::int32_t iFrame;
    D3DXVECTOR3 vPos;
    float fStrength;
    std::uint32_t uColor;
};

class COldSmoke {
public:
    // Equal read and write indices make the ring empty. The count must be above zero, since every
    // index step is taken modulo cap.
    void Init(int type, int count, const D3DXVECTOR3& start, float density, float lifetime, float sizeScale, float growth) {
        type_ = type;
        ring.assign(static_cast<std::size_t>(count), SOldParticle{});
        cap = count;
        read = write = 0;
        last = start;
        trail = 0.0f;
        this->density = density;
        life = lifetime;
        scale = sizeScale;
        this->growth = growth;
        gap = false;
    }
    // Lays one particle per 1 / density of path and carries the unfinished part over in trail. It
    // must take random numbers exactly as CSmoke does, because the comparison test runs both from
    // the same seed.
    void AddPosition(std::uint32_t colour, const D3DXVECTOR3& p, float strength) {
        const D3DXVECTOR3 d = p - last;
        const float length = Vec3Length(d);
        // Written as a negation so that a NaN length is refused too; the next line divides by it.
        if (!(length >= 1e-6f)) return;
        direction = d / length;
        // A gap moves the emitter and restarts the count without laying anything, and it lasts for
        // one call that really moves.
        if (gap) {
            last = p;
            trail = 0.0f;
            gap = false;
            return;
        }
        // The direction turned a quarter to the right in the ground plane; heading along +x it is
        // -y.
        const D3DXVECTOR3 side(direction.y, -direction.x, 0.0f);
        const float g = 1.0f / density;
        // Splits the trail into whole spacings w and the rest o. With density 1 and a trail of
        // 3.5, w is 3 and o is 0.5, so t starts at -0.5 and the first particle falls 0.5 past the
        // last position.
        float w = std::trunc(density * trail) * g;
        const float o = trail - w;
        float t = -o;
        float remaining = o + length;
        // More than 1000 spacings, or a path that is not finite, counts as a jump: the ring is
        // emptied and no particles are laid, which also bounds the loop below.
        if (1000.0f * g < remaining || !std::isfinite(remaining)) {
            trail = 0.0f;
            last = p;
            read = write = 0;
            return;
        }
        // Strictly greater: a path that ends exactly on a spacing stops short of it, and the full
        // spacing stays in the trail as already covered.
        while (remaining > g) {
            w += g;
            remaining -= g;
            t += g;
            const D3DXVECTOR3 e = last + direction * t;
            // Skipped only after the counters have advanced, so path without strength still
            // counts, and no random number is spent on it.
            if (strength <= 0.0f) continue;
            if (type_ == 1) {
                // k runs from -50 to 49, which gives angles from -90 to 88.2 degrees around the
                // direction of travel: a half circle ahead of the point.
                const int k = GetEffectRandom(EEffectStream::Smoke).Rand(100) - 50;
                const float a = static_cast<float>(k) * 0.02f * 3.14159265358979f * 0.5f;
                const D3DXVECTOR3 v = (direction * std::cos(a) + side * std::sin(a)) * (2.0f * scale);
                Emit(colour, e + v, strength);
            } else if (type_ == 3) {
                Emit(colour, e, strength);
            }
        }
        // Whole spacings plus the rest: 3.5 followed by 0.7 leaves w = 4 and 0.2 remaining, so the
        // trail is 4.2.
        trail = remaining + w;
        last = p;
    }
    void Emit(std::uint32_t colour, const D3DXVECTOR3& position, float strength) {
        SOldParticle q;
        q.fAge = 0.0f;
        // The life factor is drawn before the frame. Swapping the two draws would give other
        // particles from the same seed.
        const float f = 0.75f + static_cast<float>(GetEffectRandom(EEffectStream::Smoke).Rand(1000)) * 0.0005f;
        q.fLifeFactor = f * f;
        q.fSize = 1.0f;
        q.iFrame = GetEffectRandom(EEffectStream::Smoke).Rand(16);
        q.vPos = position;
        q.fStrength = strength;
        // The top byte is cleared because Mesh puts the computed alpha there.
        q.uColor = colour & 0x00FFFFFFu;
        ring[static_cast<std::size_t>(write)] = q;
        write = (write + 1) % cap;
        // When the write index catches up with the read index, the oldest particle is given up;
        // otherwise a full ring would look empty.
        if (write == read) read = (read + 1) % cap;
    }
    void Update(float dt) {
        for (int i = read; i != write; i = (i + 1) % cap) {
            SOldParticle& q = ring[static_cast<std::size_t>(i)];
            q.fAge += dt;
            // Only living particles are resized. A dead one leaves the ring only when it is the
            // oldest, so dead ones can sit behind a living one, and the other walks have to skip
            // them.
            if (Alive(q)) q.fSize = life > 0.0f ? q.fAge / life * growth + 1.0f : 1.0f;
            else if (i == read) read = (read + 1) % cap;
        }
    }
    // Pushes living particles away from the centre, further for those with a larger life factor.
    // The height is taken last, from the ground under the new place, raised by half the size so
    // that the quad stands on it.
    void PushAway(const D3DXVECTOR3& centre, float push, float (*ground)(const D3DXVECTOR3&)) {
        for (int i = read; i != write; i = (i + 1) % cap) {
            SOldParticle& q = ring[static_cast<std::size_t>(i)];
            if (!Alive(q)) continue;
            D3DXVECTOR3 away = q.vPos - centre;
            Vec3Normalize(away, away);
            q.vPos += away * (push * q.fLifeFactor);
            q.vPos.z = ground(q.vPos) + q.fSize * 0.5f;
        }
    }
    // The mesh's vertices (position, colour, first coordinates) far to near, as MakeMesh lays them.
    std::vector<SEffectVertex> Mesh(const D3DXVECTOR3& eye) const {
        // keys and slots grow together: the sort returns places in keys, and slots turns those
        // places back into ring indices.
        std::vector<float> keys;
        std::vector<int> slots;
        for (int i = read; i != write; i = (i + 1) % cap) {
            const SOldParticle& q = ring[static_cast<std::size_t>(i)];
            if (!Alive(q) || Alpha(q) <= CSmoke::kLeftOutAlpha) continue;
            const float key = Vec3LengthSq(q.vPos - eye);
            // The depth cut on the squared distance; the negated form also drops NaN, which would
            // upset the sort.
            if (!(key > 3.0f)) continue;
            keys.push_back(key);
            slots.push_back(i);
        }
        std::vector<int> order(keys.size());
        SortIndicesByKey(keys.data(), 1, static_cast<int>(keys.size()), order.data());
        std::vector<SEffectVertex> out;
        // The sort is ascending, so reading it backwards gives far to near, the order blending
        // needs.
        for (int k = static_cast<int>(order.size()) - 1; k >= 0; --k) {
            const SOldParticle& q = ring[static_cast<std::size_t>(slots[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])])];
            D3DXMATRIX m;
            BuildBillboardMatrix(eye, q.vPos, m);
            const int alpha = Alpha(q);
            const float s = q.fSize * scale;
            for (int c = 0; c < 4; ++c) {
                // Corner c splits into column e and row h: 0 is (0,0), 1 is (1,0), 2 is (0,1) and
                // 3 is (1,1).
                const int e = c % 2, h = c / 2;
                const float lx = (static_cast<float>(e) - 0.5f) * s, ly = (static_cast<float>(h) - 0.5f) * s;
                SEffectVertex v{};
                v.x = lx * m._11 + ly * m._21 + q.vPos.x;
                v.y = lx * m._12 + ly * m._22 + q.vPos.y;
                v.z = lx * m._13 + ly * m._23 + q.vPos.z;
                v.colour = static_cast<std::uint32_t>(alpha) << 24 | q.uColor;
                // The texture is a grid of four by four frames. Frame 6 is column 2, row 1, so its
                // first corner has u = 0.5 and v = 0.25.
                v.u0 = static_cast<float>((q.iFrame & 15) % 4 + e) * 0.25f;
                v.v0 = static_cast<float>(h + (q.iFrame & 15) / 4) * 0.25f;
                out.push_back(v);
            }
        }
        return out;
    }
    bool Alive(const SOldParticle& q) const { return q.fAge * q.fLifeFactor < life; }
    // The fade is quadratic: halfway through its life a particle of full strength has 0.25 x 127,
    // truncated to 31. Past the lifetime the square would rise again, so callers must test Alive
    // first.
    int Alpha(const SOldParticle& q) const {
        const float l = life > 0.0f ? (life - q.fAge * q.fLifeFactor) / life : 0.0f;
        return std::clamp(SafeTrunc(l * l * q.fStrength * 127.0f), 0, 255);
    }

    int type_ = 0, cap = 0, read = 0, write = 0;
    std::vector<SOldParticle> ring;
    D3DXVECTOR3 last{0, 0, 0}, direction{0, 0, 0};
    // trail is the path length counted since the start or the last restart; density is particles
    // per unit, so the spacing is its inverse.
    float trail = 0, density = 0, life = 0, scale = 1, growth = 0;
    bool gap = false;
};

// Varies with both x and y, so a height taken at the wrong place, such as the one before the push,
// gives a different z.
float WavyGround(const D3DXVECTOR3& p) { return 0.01f * p.x + 2.0f * std::sin(0.05f * p.y); }

}  // namespace

// A glider's dust and an explosion's smoke (a small ring that overflows) over a drive of
// changing speed, frame times (0 among them), gaps, a jump and pushes: each frame the trail
// draws exactly the particles, ages, sizes and order of the walk over every particle.
TEST(Smoke, CohortAgesDrawWhatTheWholeRingWalkDrew) {
    // The ground source is shared by all trails, so it is cleared again at the end. The reference
    // gets the same function as an argument.
    CSmoke::SetGroundSource(&WavyGround);
    const D3DXVECTOR3 savedEye = g_RenderCamera.position;
    struct Kind {
        int type, count;
        float density, life, size, growth;
    } const kinds[] = {{1, 300, 1.0f, 0.5f, 7.5f, 3.0f}, {3, 40, 2.0f, 0.8f, 2.0f, 1.5f}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        // Each kind starts from the same seed, so its run does not depend on the one before.
        SeedEffectRandom(5);
        CSmoke s;
        COldSmoke old;
        const D3DXVECTOR3 start(100, 100, 0);
        s.Init(k.type, k.count, start, k.density, k.life, k.size, k.growth);
        old.Init(k.type, k.count, start, k.density, k.life, k.size, k.growth);
        // Seven frame times, a length that shares no factor with the periods of 5, 40, 50 and 90
        // below, so the events meet different time steps.
        const float steps[] = {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 30.0f, 0.0f, 0.004f, 0.05f, 1.0f / 60.0f};
        D3DXVECTOR3 p = start;
        float heading = 0.0f;
        int drawnFrames = 0;
        for (int frame = 0; frame < 600; ++frame) {
            SCOPED_TRACE(frame);
            const float dt = steps[frame % 7];
            const float speed = 300.0f + 300.0f * std::sin(0.02f * static_cast<float>(frame));
            heading += 0.01f;
            // A frame of no time still moves by a sixtieth of a second, so particles are also laid
            // without any ageing.
            p += D3DXVECTOR3(std::cos(heading), std::sin(heading), 0.0f) * (speed * (dt > 0.0f ? dt : 1.0f / 60.0f));
            if (frame == 250) p += D3DXVECTOR3(5000, 0, 0);  // a respawn far away
            if (frame % 90 == 45) {
                s.SetGap(true);
                old.gap = true;
            }
            // The first five frames of every 50 have no strength, which leaves stretches of
            // counted but empty path.
            const float strength = frame % 50 < 5 ? 0.0f : 0.4f + 0.6f * std::fabs(std::sin(0.1f * static_cast<float>(frame)));
            // Each frame has its own colour, so particles drawn in the wrong order are noticed
            // even where their positions agree.
            const std::uint32_t colour = 0x102030u + static_cast<std::uint32_t>(frame);
            CEffectRandom& random = GetEffectRandom(EEffectStream::Smoke);
            const std::uint32_t before = random.GetSeed();
            s.AddPosition(colour, p, strength);
            const std::uint32_t after = random.GetSeed();
            // Both trails draw from one shared stream. It is wound back so the reference gets the
            // same numbers, and the equal end seed below shows that both took the same amount.
            random.SetSeed(before);
            old.AddPosition(colour, p, strength);
            ASSERT_EQ(random.GetSeed(), after);
            if (frame % 5 != 4) {  // some frames are not updated before they are drawn
                s.Update(dt);
                old.Update(dt);
            }
            if (frame % 40 == 20) {
                s.PushAway(p, 3.0f);
                old.PushAway(p, 3.0f, &WavyGround);
            }
            // Equal indices mean that particles were retired and overwritten in the same frame,
            // even those that are not drawn.
            ASSERT_EQ(s.GetReadIndex(), old.read);
            ASSERT_EQ(s.GetWriteIndex(), old.write);
            g_RenderCamera.position = p + D3DXVECTOR3(-30.0f, 10.0f * std::sin(0.3f * static_cast<float>(frame)), 8.0f);
            s.MakeMesh();
            const std::vector<SEffectVertex> want = old.Mesh(g_RenderCamera.position);
            SMeshBuffer& mesh = s.m_Mesh;
            ASSERT_EQ(mesh.iVertexCount, static_cast<int>(want.size()));
            drawnFrames += want.empty() ? 0 : 1;
            for (int v = 0; v < mesh.iVertexCount; ++v) {
                const auto& got = *reinterpret_cast<const SEffectVertex*>(mesh.VertexAt(v));
                const SEffectVertex& w = want[static_cast<std::size_t>(v)];
                // Compared without a tolerance: both sides must reach the same floats bit for bit
                // in effect, so even a changed order of arithmetic could fail here.
                ASSERT_TRUE(got.x == w.x && got.y == w.y && got.z == w.z && got.colour == w.colour && got.u0 == w.u0 &&
                            got.v0 == w.v0)
                    << "vertex " << v;
            }
        }
        // Guards against an empty success: if few frames drew anything, the comparisons above
        // would have compared nothing.
        EXPECT_GT(drawnFrames, 400);
    }
    g_RenderCamera.position = savedEye;
    CSmoke::SetGroundSource(nullptr);
}

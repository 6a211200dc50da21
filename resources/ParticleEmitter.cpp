/*
 * Simulates a pool of particles in steps and turns the live ones into point sprites or textured
 * quads. Init must come first: it builds the pool and, in the viewer, the vertex store. Run then
 * drives each frame through NextGeneration, which ages and moves the live slots, frees the dead
 * and emits new ones, keeping a bounding box as it goes. Render reads the same slots, fills the
 * viewer's vertices and hands them to the model manager's shared effect buffers. A descriptor
 * governs motion and emission, a separate look governs drawing, and the stream methods carry both
 * in that order.
 */
#include "resources/ParticleEmitter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/FileManager.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "graphics/Graphic.h"
#include "resources/Model.h"
#include "graphics/TexShaderManager.h"

namespace {

constexpr float kPi = 3.14159265358979f;

bool IsZero(const float v[3]) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// A float from a file turned into a whole number of a range (NaN and far values included).
int ClampToInt(double v, int lo, int hi) {
    // Written as a negated test because each comparison with NaN is false, so NaN ends here as lo.
    // The range must be settled before the cast: converting NaN or a value too large for int is
    // undefined.
    if (!(v >= lo)) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(v);
}

}  // namespace

// ============================================================================ emitter

CParticleEmitter::CParticleEmitter() : m_pDesc(&m_Desc), m_pOldDesc(m_OldDesc) {
    std::memset(&m_Desc, 0, sizeof(m_Desc));
    std::memset(m_OldDesc, 0, sizeof(m_OldDesc));
    D3DXMatrixIdentity(&m_Desc.matrix);
}

CParticleEmitter::~CParticleEmitter() { CParticleEmitter::Done(); }

// Frees the pool and zeroes its counters. Pointers are nulled, so a second call does nothing, and
// Init relies on the free top being 0 when it refills the stack.
void CParticleEmitter::Done() {
    delete[] m_pParticles;
    delete[] m_pLinks;
    delete[] m_pFree;
    delete[] m_pLiveBits;
    delete[] m_pLiveWords;
    m_pParticles = nullptr;
    m_pLinks = nullptr;
    m_pFree = nullptr;
    m_pLiveBits = m_pLiveWords = nullptr;
    m_iCapacity = m_iLive = m_iFreeTop = 0;
}

void CParticleEmitter::Init(SParticleDesc desc) {
    XTRY
    m_bStopped = false;
    m_Desc = desc;
    m_pDesc = &m_Desc;
    m_fElapsed = m_fEmissionClock = m_fPauseClock = m_fAccumulator = 0;
    // Update computes the damping factor from this logarithm at each step, so it is taken once
    // here. A base of 0 or less has no logarithm and stores 0, which gives a factor of 1.
    m_fLogDamping = m_Desc.fDamping > 0 ? std::log(m_Desc.fDamping) : 0.0f;
    int capacity = m_Desc.iCapacity;
    if (capacity < 0 || capacity > CParticleViewer::kMaxCapacity) {
        g_Log.Error("CParticleEmitter::Init capacity %d cut to 0..%d", capacity, CParticleViewer::kMaxCapacity);
        capacity = std::clamp(capacity, 0, CParticleViewer::kMaxCapacity);
        m_Desc.iCapacity = capacity;
    }
    CParticleEmitter::Done();  // the pool only; a viewer keeps its look
    m_iCapacity = capacity;
    // One element more than the capacity: slot 0 is not a particle but the head of the live list,
    // and 0 also serves as "no slot". Particles use slots 1 to capacity.
    m_pParticles = new SParticle[capacity + 1]();
    m_pLinks = new SLink[capacity + 1]();
    m_pFree = new int[capacity + 1];
    // Pushed from the highest down, so slot 1 is on top and a fresh pool hands out its slots in
    // ascending order.
    for (int i = capacity; i >= 1; --i) m_pFree[m_iFreeTop++] = i;
    // Bits 0 to capacity are needed, hence the extra word: a capacity of 64 takes two words, since
    // slot 64 is bit 0 of the second.
    const int words = capacity / 64 + 1;
    m_pLiveBits = new std::uint64_t[words]();
    m_pLiveWords = new std::uint64_t[(words + 63) / 64]();
    // The emitter's velocity is measured by MoveTo, so a value left in a copied or loaded
    // descriptor is not carried into the new run.
    m_Desc.vVelocity[0] = m_Desc.vVelocity[1] = m_Desc.vVelocity[2] = 0;
    m_fDelay = m_Desc.fStartDelay;
    m_vMin = m_vMax = D3DXVECTOR3(0, 0, 0);
    XCATCH("CParticleEmitter::Init")
}

// Takes a slot off the free stack and threads it into the live list, or answers -1 when the pool
// is full or not built. Links are distances, not slot numbers, and a forward of 0 ends the list.
// With 2 and 5 live, allocating 3 finds 2 before it: 2 gets forward 1, 3 gets backward 1 and
// forward 2, and 5 gets backward 2.
int CParticleEmitter::AllocParticle() {
    if (m_iFreeTop == 0 || !m_pLinks) return -1;
    const int s = m_pFree[--m_iFreeTop];
    // Linked in slot order: the previous live slot (or the head) points on to it.
    const int prev = LiveBefore(s);
    MarkLive(s, true);
    const int next = m_pLinks[prev].forward ? prev + m_pLinks[prev].forward : 0;
    m_pLinks[prev].forward = s - prev;
    m_pLinks[s].backward = s - prev;
    m_pLinks[s].forward = next ? next - s : 0;
    if (next) m_pLinks[next].backward = next - s;
    ++m_iLive;
    return s;
}

// The live slots as bits, and the words holding any as bits of a second level: the previous
// live slot is found in a few word tests. A scan back over the dead slots made a damaged effect
// of thousands of particles (a pool of up to 16384) take seconds a frame.
void CParticleEmitter::MarkLive(int s, bool live) {
    const int w = s >> 6;
    const std::uint64_t bit = std::uint64_t{1} << (s & 63);
    if (live) {
        m_pLiveBits[w] |= bit;
        m_pLiveWords[w >> 6] |= std::uint64_t{1} << (w & 63);
    } else if (!(m_pLiveBits[w] &= ~bit)) {
        // The second-level bit goes only when the whole word has become empty. LiveBefore counts
        // on a set bit meaning a non-zero word.
        m_pLiveWords[w >> 6] &= ~(std::uint64_t{1} << (w & 63));
    }
}

// Answers the nearest live slot below s, or 0, the list head, when there is none. For s = 200 it
// first tests bits 0 to 7 of word 3 (slots 192 to 199); if these are clear, the second level names
// the highest non-empty word below. If that is word 1 with top bit 10, the answer is 64 + 10 = 74.
int CParticleEmitter::LiveBefore(int s) const {
    // The bits 0..n of a word.
    auto upTo = [](std::uint64_t word, int n) { return word & (~std::uint64_t{0} >> (63 - n)); };
    // Needs a non-zero word: for 0 it would give -1. Each caller has tested its word, or knows it
    // from the second level.
    auto highest = [](std::uint64_t word) { return 63 - std::countl_zero(word); };
    const int p = s - 1;
    if (p <= 0) return 0;
    const int w = p >> 6;
    if (const std::uint64_t m = upTo(m_pLiveBits[w], p & 63)) return (w << 6) + highest(m);
    if (w == 0) return 0;
    int group = (w - 1) >> 6;
    std::uint64_t words = upTo(m_pLiveWords[group], (w - 1) & 63);
    while (!words) {
        if (--group < 0) return 0;
        words = m_pLiveWords[group];
    }
    const int word = (group << 6) + highest(words);
    return (word << 6) + highest(m_pLiveBits[word]);
}

// Unlinks a slot and returns it to the free stack. A live slot has a backward distance of at least
// 1, because the head lies at 0, so backward 0 marks a free slot. That makes a second release
// harmless; otherwise the slot would be stacked twice and handed to two particles.
void CParticleEmitter::FreeParticle(int s) {
    if (s < 1 || s > m_iCapacity || m_pLinks[s].backward == 0) return;
    const int prev = s - m_pLinks[s].backward;
    const int next = m_pLinks[s].forward ? s + m_pLinks[s].forward : 0;
    m_pLinks[prev].forward = next ? next - prev : 0;
    if (next) m_pLinks[next].backward = next - prev;
    m_pLinks[s] = SLink{0, 0};
    MarkLive(s, false);
    m_pFree[m_iFreeTop++] = s;
    --m_iLive;
}

void CParticleEmitter::Widen(const D3DXVECTOR3& p) {
    m_vMin = D3DXVECTOR3(std::min(m_vMin.x, p.x), std::min(m_vMin.y, p.y), std::min(m_vMin.z, p.z));
    m_vMax = D3DXVECTOR3(std::max(m_vMax.x, p.x), std::max(m_vMax.y, p.y), std::max(m_vMax.z, p.z));
}

// Advances the emitter by dt seconds. While the start delay runs nothing else happens, and the
// call that uses up the delay does not pass its remainder on to the particles.
void CParticleEmitter::Run(float dt) {
    XTRY
    if (m_fDelay != 0) {
        m_fDelay = std::max(0.0f, m_fDelay - dt);
        return;
    }
    if (m_pDesc->fEmitterLife != 0 && m_fElapsed > m_pDesc->fEmitterLife) StopEmission(0);
    if (dt <= 0.25f) {
        NextGeneration(dt);
        return;
    }
    // Long frames are cut into steps of at most a quarter second, so motion and emission stay
    // gradual: 0.6 s becomes 0.25, 0.25 and 0.1.
    const int steps = static_cast<int>(std::ceil(dt / 0.25f));
    float left = dt;
    for (int i = 0; i < steps; ++i) {
        const float step = std::min(0.25f, left);
        left -= step;
        NextGeneration(step);
    }
    XCATCH("CParticleEmitter::Run")
}

void CParticleEmitter::NextGeneration(float t) {
    XTRY
    m_vMin = D3DXVECTOR3(1e10f, 1e10f, 1e10f);
    m_vMax = D3DXVECTOR3(-1e10f, -1e10f, -1e10f);
    m_fEmissionClock += t;
    m_fAccumulator += t;
    m_fElapsed += t;
    // Must be set before the emission tests below: StopEmission adds it to the pause clock, and
    // Emit spreads births over it.
    m_fLastStep = t;
    for (int s = FirstLive(); s;) {
        // The successor is read before Update, which may free this slot at the floor and clear its
        // links.
        const int next = NextLive(s);
        Update(s, t);
        // Backward 0 means Update already released the slot, so it must neither widen the box nor
        // be freed again.
        if (m_pLinks[s].backward != 0) {
            Widen(m_pParticles[s].vPosition);
            if (m_pParticles[s].fLife <= 0) FreeParticle(s);
        }
        s = next;
    }
    if (m_iLive == 0) m_vMin = m_vMax = D3DXVECTOR3(0, 0, 0);
    // Once the emission time is reached this stops emission again at each step, and each call
    // lengthens the pause clock by that step. With an emission time of 2, a pause of 1 and steps
    // of 0.25, the steps ending at 2, 2.25, 2.5 and 2.75 bring the pause to 1, and Reset starts
    // the next cycle.
    if (m_pDesc->fEmissionTime != 0 && m_fEmissionClock >= m_pDesc->fEmissionTime) StopEmission(0);
    if (m_pDesc->fPause != 0 && m_fPauseClock >= m_pDesc->fPause) Reset();
    // Less than one particle is kept as time, since only Emit clears the accumulator: at rate 2
    // and steps of 0.25 the first step gives 0.5 and emits nothing, the second gives 1 and emits
    // one.
    const float n = m_pDesc->fRate * m_fEmissionFactor * m_fAccumulator;
    // Beyond the largest pool every further particle would be dropped: a damaged rate
    // cannot stall the frame.
    if (n >= 1.0f) Emit(static_cast<int>(std::min(n, static_cast<float>(CParticleViewer::kMaxCapacity + 1))));
    XCATCH("CParticleEmitter::NextGeneration")
}

// Moves one particle by t seconds. Forces change the velocity first and the position then uses the
// new velocity. It may free the slot, so the caller has to check the links before touching the
// particle again.
void CParticleEmitter::Update(int slot, float t) {
    SParticle& p = m_pParticles[slot];
    const SParticleDesc& d = *m_pDesc;
    if (d.bGravity && d.fGravity != 0) p.vVelocity.z -= d.fGravity * t;
    // Multiplies the velocity by the base to the power of -t, so the result does not depend on how
    // a frame is cut: with base 2 the speed halves each second. A base between 0 and 1 speeds
    // particles up.
    if (d.bDamping && d.fDamping != 0) p.vVelocity *= std::exp(-m_fLogDamping * t);
    if (d.bFloor && p.vPosition.z < d.fFloor) {
        if (d.bBounce) {
            p.vVelocity.z = -p.vVelocity.z;
        } else {
            FreeParticle(slot);
            return;
        }
    }
    if (d.bModifiers) {
        for (const SVelocityModifier& m : d.Modifiers) {
            if (!m.bOn) continue;
            D3DXVECTOR3& v = p.vVelocity;
            // Kind 2 turns the velocity about the x, y and z axes in that order, by rate times t
            // radians. Both new components are computed before either is stored, as each needs the
            // old pair.
            if (m.iKind == 2) {
                if (m.vRates[0] != 0) {
                    const float a = m.vRates[0] * t, c = std::cos(a), s = std::sin(a);
                    const float y = v.y * c - v.z * s, z = v.z * c + v.y * s;
                    v.y = y;
                    v.z = z;
                }
                if (m.vRates[1] != 0) {
                    const float a = m.vRates[1] * t, c = std::cos(a), s = std::sin(a);
                    const float x = v.x * c + v.z * s, z = v.z * c - v.x * s;
                    v.x = x;
                    v.z = z;
                }
                if (m.vRates[2] != 0) {
                    const float a = m.vRates[2] * t, c = std::cos(a), s = std::sin(a);
                    const float x = v.x * c - v.y * s, y = v.x * s + v.y * c;
                    v.x = x;
                    v.y = y;
                }
            } else if (m.iKind == 3) {
                // The draws are separate statements because C++ leaves the order of evaluating
                // function arguments open; this fixes it as z, y, x.
                const float dz = RandF(m.vRates[2]);
                const float dy = RandF(m.vRates[1]);
                const float dx = RandF(m.vRates[0]);
                v += t * D3DXVECTOR3(dx, dy, dz);
            }
        }
    }
    // Only counted down here: NextGeneration frees the slot once its life is 0 or less.
    p.fLife -= t;
    p.vPosition += t * p.vVelocity;
    // A following particle is carried along by a random part of the emitter's own movement in this
    // step.
    if (d.bFollow && !IsZero(d.vVelocity))
        p.vPosition += RandF(1) * t * D3DXVECTOR3(d.vVelocity[0], d.vVelocity[1], d.vVelocity[2]);
}

// Creates up to n particles at the emitter's position, and does nothing while emission is stopped.
// The random draws are made in a fixed order for each particle, even if the pool then has no slot
// for it.
void CParticleEmitter::Emit(int n) {
    if (m_bStopped) return;
    m_fAccumulator = 0;
    const SParticleDesc& d = *m_pDesc;
    const D3DXVECTOR3 e(d.matrix.m[3][0], d.matrix.m[3][1], d.matrix.m[3][2]);
    const float s = d.fSpread;
    const D3DXVECTOR3 ev(d.vVelocity[0], d.vVelocity[1], d.vVelocity[2]);
    for (int i = 0; i < n; ++i) {
        // The result is unused, but the draw takes a place in the random sequence; dropping it
        // would shift the values that follow.
        RandF(1);
        const float theta = s * (RandF(1) - 0.5f);
        // The same angle serves as tilt from the z axis and as turn around it. The vector has
        // length 1, so the speed below is the particle's real speed.
        D3DXVECTOR3 dir(std::sin(theta) * std::cos(theta), std::sin(theta) * std::sin(theta), std::cos(theta));
        // The minimum is added to the random part rather than bounding it: with a minimum of 0.9
        // and speed 2, draws from 0 to 1 give speeds from 1.8 to 3.8.
        const float v = (std::clamp(d.fMinSpeed, 0.0f, 1.0f) + RandF(1)) * d.fSpeed * m_fSpeedFactor;
        float ang[3];
        for (float& a : ang) {
            // One draw gives both size and sign, so the angles are not spread evenly: with s =
            // 0.3, u = 0.4 gives -0.06 and u = 0.8 gives 0.12.
            const float u = RandF(1);
            a = (s / 2) * u * (u > 0.5f ? 1.0f : -1.0f);
        }
        {
            // The three blocks turn the direction about z, then y, then x. Rotations do not
            // commute, so another order would give another spray.
            const float c = std::cos(ang[0]), sn = std::sin(ang[0]);
            const float x = dir.x * c - dir.y * sn, y = dir.x * sn + dir.y * c;
            dir.x = x;
            dir.y = y;
        }
        {
            const float c = std::cos(ang[1]), sn = std::sin(ang[1]);
            const float x = dir.x * c + dir.z * sn, z = dir.z * c - dir.x * sn;
            dir.x = x;
            dir.z = z;
        }
        {
            const float c = std::cos(ang[2]), sn = std::sin(ang[2]);
            const float y = dir.y * c - dir.z * sn, z = dir.y * sn + dir.z * c;
            dir.y = y;
            dir.z = z;
        }
        const D3DXVECTOR3 a = v * dir;
        const D3DXMATRIX& m = d.matrix;
        // Only the rotation rows of the matrix are applied, because this is a velocity; the
        // translation row has already given the start position.
        const D3DXVECTOR3 w(a.x * m.m[0][0] + a.y * m.m[1][0] + a.z * m.m[2][0],
                            a.x * m.m[0][1] + a.y * m.m[1][1] + a.z * m.m[2][1],
                            a.x * m.m[0][2] + a.y * m.m[1][2] + a.z * m.m[2][2]);
        // Lives vary between 87.5% and 100% of the set life, so particles born together do not
        // vanish together: a life of 10 gives 8.75 to 10.
        const float life = (0.875f + 0.125f * RandF(1)) * d.fLife;
        D3DXVECTOR3 pos = e;
        if (d.fPositionSpread != 0) {
            float* c[3] = {&pos.x, &pos.y, &pos.z};
            for (float* coord : c) {
                const float sign = RandF(1) > 0.5f ? 1.0f : -1.0f;
                *coord += sign * RandF(d.fPositionSpread);
            }
        }
        // Sets the birth back by a random part of the way travelled in the last step, which fills
        // the path of a fast emitter instead of leaving clumps at each step's end.
        if (!IsZero(d.vVelocity)) pos -= RandF(1) * m_fLastStep * ev;
        const int slot = AllocParticle();
        if (slot >= 0) {
            SParticle& p = m_pParticles[slot];
            // A reused slot still holds its previous particle, so all fields are reset before the
            // new values go in.
            p = SParticle();
            p.vPosition = pos;
            p.vVelocity = D3DXVECTOR3(-w.x, -w.y, w.z);
            p.fLife = life;
            p.fStartLife = d.fLife;
            p.fAngle = 0;
        }
        Widen(pos);
    }
}

// Places the emitter without counting it as travel: the displacement is cleared and the velocity
// is left as it was. MoveTo is the one that measures movement.
void CParticleEmitter::SetMatrix(const D3DXMATRIX& matrix) {
    m_pDesc->matrix = matrix;
    m_fSinceMatrix = 0;
    m_vDisplacement = D3DXVECTOR3(0, 0, 0);
}

void CParticleEmitter::MoveTo(const D3DXMATRIX& matrix, float dt) {
    m_fSinceMatrix += dt;
    // Must precede the matrix assignment below, since it is the difference between the new and the
    // old translation. Moving 1 unit in 0.25 s gives a velocity of 4; with dt 0 the former
    // velocity stays.
    m_vDisplacement = D3DXVECTOR3(matrix.m[3][0] - m_pDesc->matrix.m[3][0], matrix.m[3][1] - m_pDesc->matrix.m[3][1],
                                  matrix.m[3][2] - m_pDesc->matrix.m[3][2]);
    if (dt != 0) {
        m_pDesc->vVelocity[0] = m_vDisplacement.x / dt;
        m_pDesc->vVelocity[1] = m_vDisplacement.y / dt;
        m_pDesc->vVelocity[2] = m_vDisplacement.z / dt;
    }
    m_pDesc->matrix = matrix;
}

void CParticleEmitter::AddVelocity(const D3DXVECTOR3& v) {
    for (int s = FirstLive(); s; s = NextLive(s)) m_pParticles[s].vVelocity += v;
}

// Opens a new emission cycle. Live particles, the total elapsed time and the accumulator are
// untouched.
void CParticleEmitter::Reset() {
    m_bStopped = false;
    m_fEmissionClock = 0;
    m_fPauseClock = 0;
}

// Stops births only; living particles go on to their end. The argument is unused, and each call
// adds the last step to the pause clock, so repeated calls are what measures the pause.
void CParticleEmitter::StopEmission(int) {
    m_bStopped = true;
    m_fPauseClock += m_fLastStep;
}

void CParticleEmitter::SetDecrease(float gravity, bool on) {
    m_pDesc->fGravity = gravity;
    m_pDesc->bGravity = on;
}

// The logarithm has to change with the base, as Update reads only the logarithm for the factor.
// Writing the descriptor's field directly would leave the old damping in force.
void CParticleEmitter::SetDamping(float base, bool on) {
    m_pDesc->fDamping = base;
    m_pDesc->bDamping = on;
    m_fLogDamping = base > 0 ? std::log(base) : 0.0f;
}

// The block must hold at least 224 bytes; no size is checked here.
void CParticleEmitter::SetForce(const void* block) { std::memcpy(m_pDesc->Force, block, 224); }

void CParticleEmitter::SaveToStream(CMemoryStream& stream) {
    XTRY
    stream.Write(m_pDesc, sizeof(SParticleDesc));
    // Clamped to the range LoadFromStream accepts, so a bad count in memory does not make a block
    // that cannot be read back.
    const std::int32_t count = std::clamp(m_pDesc->iModifiers, 0, 3);
    stream.Write(&count, 4);
    stream.Write(m_pDesc->Modifiers, 32 * count);
    XCATCH("CParticleEmitter::SaveToStream")
}

// Reads the descriptor, a modifier count and that many modifiers of 32 bytes. Version 1 has
// another layout, so it goes into a side buffer and is copied field by field. After a false answer
// the descriptor may be partly overwritten.
bool CParticleEmitter::LoadFromStream(CMemoryStream& stream, int version) {
    XTRY
    std::int32_t count = 0;
    if (version != 1) {
        if (!stream.ReadChecked(m_pDesc, sizeof(SParticleDesc)) || !stream.ReadChecked(&count, 4)) return false;
        if (count < 0 || count > 3) {
            g_Log.Error("CParticleEmitter::LoadFromStream %d velocity modifiers (at most 3)", count);
            return false;
        }
        m_pDesc->iModifiers = count;
        return stream.ReadChecked(m_pDesc->Modifiers, 32 * count);
    }
    if (!stream.ReadChecked(m_pOldDesc, kOldDescSize) || !stream.ReadChecked(&count, 4)) return false;
    if (count < 0 || count > 3) {
        g_Log.Error("CParticleEmitter::LoadFromStream %d velocity modifiers (at most 3)", count);
        return false;
    }
    std::memcpy(m_pOldDesc + 756, &count, 4);
    if (!stream.ReadChecked(m_pOldDesc + 116, 32 * count)) return false;
    auto* d = reinterpret_cast<std::uint8_t*>(m_pDesc);
    const std::uint8_t* o = m_pOldDesc;
    std::memcpy(d + 0, o + 0, 4);
    std::memcpy(d + 4, o + 80, 4);
    std::memcpy(d + 8, o + 84, 4);
    std::memcpy(d + 16, o + 108, 4);
    std::memcpy(d + 20, o + 112, 4);
    std::memcpy(d + 24, o + 88, 4);
    // Stored as a whole number in version 1 and as a float now, so it is converted by value;
    // copying its bytes would give a meaningless float.
    std::int32_t spread;
    std::memcpy(&spread, o + 92, 4);
    m_pDesc->fPositionSpread = static_cast<float>(spread);
    std::memcpy(d + 32, o + 100, 4);
    std::memcpy(d + 36, o + 104, 4);
    std::memcpy(d + 44, o + 4, 64);
    std::memcpy(d + 372, o + 116, 96);
    // From here on come fields that are not taken from the old block. They get fixed values, so
    // nothing remains from an earlier use of this object.
    m_pDesc->fStartDelay = 0;
    m_pDesc->bBounce = 0;
    m_pDesc->iReserved1 = m_pDesc->iReserved2 = 0;
    m_pDesc->fEmitterLife = 0;
    m_pDesc->bModifiers = 1;
    return true;
    XCATCH("CParticleEmitter::LoadFromStream")
}

// ============================================================================ viewer

namespace {
constexpr DWORD kPointFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
// Eight floats a vertex: position, colour and two texture pairs. The point format above has four.
// BuildVertices writes by these positions, so formats and writer must change together.
constexpr DWORD kQuadFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
}  // namespace

IInterface* CreateParticleViewer() { return new CParticleViewer(); }

CParticleViewer::CParticleViewer() : m_pLook(&m_Look) { std::memset(static_cast<void*>(&m_Look), 0, sizeof(m_Look)); }

CParticleViewer::~CParticleViewer() { CParticleViewer::Done(); }

// At 2 births a second and at most 10 seconds of life, about 20 of the 1000 slots are in use.
SParticleDesc CParticleViewer::DefaultDesc() {
    SParticleDesc d;
    std::memset(&d, 0, sizeof(d));
    d.iCapacity = 1000;
    d.fSpread = 0.3f;
    d.fLife = 10;
    d.fRate = 2;
    d.fSpeed = 2;
    d.fMinSpeed = 0.9f;
    D3DXMatrixIdentity(&d.matrix);
    return d;
}

void CParticleViewer::Init(SParticleDesc desc) {
    XTRY
    if (m_pLook->iShader == 0) m_pLook->iShader = 24;
    // A pool larger than one buffer of its render ring would be refused at every draw: cut it
    // here, once, to what the ring takes (points one vertex each, quads four and six indices).
    const int drawable = m_pLook->iKind == 0 ? CModelManager::kEffectPointVertices
                                             : std::min(CModelManager::kEffectVertices / 4, CModelManager::kEffectIndices / 6);
    // For quads the indices are the tighter limit: 63356 / 6 gives 10559, while 46000 / 4 gives
    // 11500. Points stop at 16000.
    if (desc.iCapacity > drawable) {
        g_Log.Error("CParticleViewer::Init capacity %d cut to %d, what the effect ring draws", desc.iCapacity, drawable);
        desc.iCapacity = drawable;
    }
    CParticleEmitter::Init(desc);
    // Taken after the emitter's Init, which may have cut the capacity; the vertex store must match
    // the pool that was really built.
    const int cap = m_iCapacity;
    m_Vertices.Free();
    if (m_pLook->iKind == 0) {
        m_Vertices.Allocate(0, cap, kPointFVF);
    } else if (m_pLook->iKind >= 1 && m_pLook->iKind <= 3) {
        m_Vertices.Allocate(6 * cap, 4 * cap, kQuadFVF);
        for (int i = 0; i < cap; ++i) {
            // Fits 16 bits thanks to the cut above: the last quad of 10559 ends at vertex 42235.
            const WORD b = static_cast<WORD>(4 * i);
            // Two triangles sharing the edge between corners 1 and 2; the second quad gets 4, 5, 6
            // and 6, 7, 5. The indices never change, so they are written once here and
            // BuildVertices fills only vertices.
            const WORD pattern[6] = {b, WORD(b + 1), WORD(b + 2), WORD(b + 2), WORD(b + 3), WORD(b + 1)};
            std::memcpy(m_Vertices.pIndexData + 6 * i, pattern, sizeof(pattern));
        }
    }
    m_pLook->Texture.iID = -2;
    m_TextureID = m_pLook->Texture;
    // Columns come first because missing rows take their number.
    if (m_pLook->iColumns == 0) m_pLook->iColumns = 4;
    if (m_pLook->iRows == 0) m_pLook->iRows = m_pLook->iColumns;
    m_vAxisA = D3DXVECTOR3(0, 0, 1);
    m_vAxisB = D3DXVECTOR3(1, 0, 0);
    XCATCH("CParticleViewer::Init")
}

// Init takes its descriptor by value, so passing the object's own is sound: the copy exists before
// Init writes to the member.
void CParticleViewer::Restart(bool useDefault) {
    if (useDefault) Init(DefaultDesc());
    else Init(*m_pDesc);
}

// Also wipes the look, unlike the emitter's Done. That is why the emitter's Init names its own
// version: a virtual call would erase the look just loaded.
void CParticleViewer::Done() {
    CParticleEmitter::Done();
    m_Vertices.Free();
    std::memset(static_cast<void*>(&m_Look), 0, sizeof(m_Look));
}

// Copies the settings but no particles, pool or vertices: the clone needs Init or Restart before
// it can run. The caller owns the new object.
CParticleViewer* CParticleViewer::Clone() {
    XTRY
    auto* c = new CParticleViewer();
    c->m_Desc = *m_pDesc;
    c->m_Look = *m_pLook;
    c->m_eRandom = m_eRandom;
    return c;
    XCATCH("CParticleViewer::Clone")
}

void CParticleViewer::SaveToStream(CMemoryStream& stream) {
    XTRY
    CParticleEmitter::SaveToStream(stream);
    stream.Write(m_pLook, sizeof(SParticleLook));
    XCATCH("CParticleViewer::SaveToStream")
}

bool CParticleViewer::LoadFromStream(CMemoryStream& stream, int version) {
    XTRY
    if (!CParticleEmitter::LoadFromStream(stream, version)) return false;
    std::uint8_t old[132];
    char name[33] = {};
    // The current version is the look's memory image, so the name is terminated by hand in case
    // the file's bytes are not. The older versions copy 32 bytes into a zeroed buffer of 33.
    if (version == kBlockVersion) {
        if (!stream.ReadChecked(m_pLook, sizeof(SParticleLook))) return false;
        m_pLook->Texture.szID[31] = 0;
        m_pLook->Texture.iID = -2;
    } else if (version == 2) {
        if (!stream.ReadChecked(old, 132)) return false;
        std::memcpy(&m_pLook->iKind, old, 4);
        std::memcpy(name, old + 4, 32);
        m_pLook->Texture.SetText(name);
        // Fills five consecutive 4-byte fields beginning with the start size, and so depends on
        // their order in the look. Version 1 holds only the first three.
        std::memcpy(&m_pLook->fStartSize, old + 36, 20);
        m_pLook->bRandomAngle = old[56];
        m_pLook->bNoFade = old[57];
        std::memcpy(&m_pLook->iRows, old + 60, 4);
    } else if (version == 1) {
        if (!stream.ReadChecked(old, 128)) return false;
        std::memcpy(&m_pLook->iKind, old, 4);
        std::memcpy(name, old + 4, 32);
        m_pLook->Texture.SetText(name);
        std::memcpy(&m_pLook->fStartSize, old + 36, 12);
        m_pLook->iShader = 24;
        m_pLook->fSpin = 0;
        m_pLook->bRandomAngle = m_pLook->bNoFade = 0;
        m_pLook->Reserved0[0] = m_pLook->Reserved0[1] = 0;
    }
    return true;
    XCATCH("CParticleViewer::LoadFromStream")
}

// Reads one block, then rebuilds the pool from it. Newer blocks begin with a version and a length,
// older ones with the length alone. A first number of 65536 or more is taken as a version; below
// that it is a length, where 1012 means version 1 and others version 2.
bool CParticleViewer::Load(IFileHandler* file) {
    XTRY
    std::int32_t first = 0, length = 0, version = 0;
    if (!file || !ReadFully(file, &first, 4)) {
        g_Log.Error("CParticleViewer::Load block cut short");
        return false;
    }
    if (first >= 65536) {
        version = first;
        if (!ReadFully(file, &length, 4)) {
            g_Log.Error("CParticleViewer::Load block cut short");
            return false;
        }
    } else {
        length = first;
        version = length == 1012 ? 1 : 2;
    }
    const int left = file->GetLength() - file->Tell();
    // Checked before the allocation, so a damaged length cannot ask for a huge or negative size.
    if (length < 0 || length > left) {
        g_Log.Error("CParticleViewer::Load length %d does not fit the %d bytes left", length, left);
        return false;
    }
    // Declared before the stream that is attached to it, so it is destroyed after it.
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[std::max(1, length)]);
    if (length > 0 && !ReadFully(file, bytes.get(), length)) return false;
    CMemoryStream stream;
    stream.AttachRead(bytes.get(), length);
    if (!LoadFromStream(stream, version)) {
        g_Log.Error("CParticleViewer::Load damaged particle block (version %d, %d bytes)", version, length);
        return false;
    }
    // Has to follow the loading of the look, whose kind decides the capacity limit and the vertex
    // format.
    Init(*m_pDesc);
    return true;
    XCATCH("CParticleViewer::Load()")
}

bool CParticleViewer::Save(std::FILE* file) {
    XTRY
    if (!file) return false;
    CMemoryStream stream;
    stream.Reset(1000);
    SaveToStream(stream);
    // Built in memory first because the length precedes the data. The version must be 65536 or
    // more, or Load would take it for a length.
    const std::int32_t head[2] = {kBlockVersion, stream.GetPosition()};
    return std::fwrite(head, 4, 2, file) == 2 &&
           std::fwrite(stream.GetData(), 1, static_cast<size_t>(head[1]), file) == static_cast<size_t>(head[1]);
    XCATCH("CParticleViewer::Save()")
}

// Writes the live particles into the vertex store and answers how many were written; 0 for an
// unknown kind. The time t only matters to kind 2.
int CParticleViewer::BuildVertices(double t) {
    const SParticleLook& look = *m_pLook;
    const float T = m_pDesc->fLife;
    int n = 0;
    auto alpha = [&](float l, bool squared) -> DWORD {
        // Opacity follows the remaining life: with 5 of 10 seconds left it is 127, or 63 when
        // squared, which fades faster. A life of 0 gives 0 instead of a division by zero.
        float f = T != 0 ? l / T : 0.0f;
        if (squared) f *= f;
        const int a = ClampToInt(255.0 * f, 0, 255);
        return (static_cast<DWORD>(a) << 24) | 0xFFFFFFu;
    };
    if (look.iKind == 0) {
        for (int s = FirstLive(); s && n < m_Vertices.iVertexCapacity; s = NextLive(s), ++n) {
            float* v = m_Vertices.Vertex(n);
            const SParticle& p = m_pParticles[s];
            v[0] = p.vPosition.x;
            v[1] = p.vPosition.y;
            v[2] = p.vPosition.z;
            const DWORD c = alpha(p.fLife, false);
            std::memcpy(v + 3, &c, 4);
        }
        m_Vertices.iVertexCount = n;
        m_Vertices.iIndexCount = 0;
        return n;
    }
    if (look.iKind < 1 || look.iKind > 3) return 0;
    // Both are divisors below, so they are kept at 1 or more; the upper limit holds their product
    // to 65536.
    const int m = std::clamp(look.iColumns, 1, 256), rows = std::clamp(look.iRows, 1, 256);
    for (int s = FirstLive(); s && 4 * (n + 1) <= m_Vertices.iVertexCapacity; s = NextLive(s), ++n) {
        SParticle& p = m_pParticles[s];
        // Angle 0 stands for "not drawn yet", as Emit leaves it, so a particle gets its random
        // angle at its first drawing and then keeps it.
        if (look.bRandomAngle && p.fAngle == 0) p.fAngle = GetEffectRandom(EEffectStream::Particles).RandF(1);
        const float l = p.fLife;
        float a = p.fAngle;
        // The turn depends on the remaining life, not on a stored state: with spin 1 and 2 seconds
        // left it is a full circle, unwinding to the base angle at death.
        if (look.fSpin != 0) a += l * look.fSpin * kPi;
        D3DXVECTOR3 u = m_vAxisA, w = m_vAxisB;
        if (a != 0) {
            // Turns both axes within their own plane, so the quad keeps its shape and facing.
            u = m_vAxisA * std::cos(a) + m_vAxisB * std::sin(a);
            w = m_vAxisB * std::cos(a) - m_vAxisA * std::sin(a);
        }
        // Blends from the start size at full life to the end size at death: 1 and 3 with half the
        // life left give 2. Corners lie at this distance along both axes, so with unit axes a side
        // is twice the size.
        const float size = T != 0 ? (look.fStartSize * l + look.fEndSize * (T - l)) / T : look.fStartSize;
        const DWORD colour = look.bNoFade ? 0xFFFFFFFFu : alpha(l, look.iKind == 3);
        const D3DXVECTOR3 corners[4] = {p.vPosition + size * (u - w), p.vPosition + size * (u + w),
                                        p.vPosition - size * (u + w), p.vPosition + size * (w - u)};
        float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        if (look.iKind != 1) {
            int f;
            if (look.iKind == 2) {
                // Kind 2 loops through the texture's cells at 16 a second. With 4 by 4 cells,
                // offset 0 and t = 1.5, it is cell 24 modulo 16 = 8: column 0, row 2, so u runs
                // from 0 to 0.25 and v from 0.5 to 0.75.
                const double cell = std::fmod(std::floor(16.0 * (p.fFrameOffset + t)), double(m * rows));
                f = ClampToInt(cell, 0, m * rows - 1);
            } else {
                // Kind 3 plays the cells once over the set life: 16 cells at half of 10 seconds
                // show cell 8. A particle born with only 8.75 seconds starts at cell 2. The clamp
                // holds the last cell at life 0, where the quotient would be 16.
                f = T != 0 ? ClampToInt(double(T - l) * m * rows / T, 0, m * rows - 1) : 0;
            }
            const float c = static_cast<float>(f % m), r = static_cast<float>(f / m);
            const float u0 = c / m, u1 = (c + 1) / m, v0 = r / rows, v1 = (r + 1) / rows;
            const float cells[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
            std::memcpy(uv, cells, sizeof(uv));
        }
        for (int k = 0; k < 4; ++k) {
            float* v = m_Vertices.Vertex(4 * n + k);
            v[0] = corners[k].x;
            v[1] = corners[k].y;
            v[2] = corners[k].z;
            std::memcpy(v + 3, &colour, 4);
            v[4] = uv[k][0];
            v[5] = uv[k][1];
            v[6] = v[7] = 0;
        }
    }
    m_Vertices.iVertexCount = 4 * n;
    m_Vertices.iIndexCount = 6 * n;
    return n;
}

void CParticleViewer::Render() {
    try {
        if (!g_pModelManager || !g_pTexShaderManager || !m_Vertices.pVertexData) return;
        const int kind = m_pLook->iKind;
        if (kind < 0 || kind > 3) return;
        // Comes before any device state is changed, so an empty emitter leaves nothing to undo.
        if (BuildVertices(GetModelClock()) == 0) return;
        CTexture* texture = g_pTextureManager ? g_pTextureManager->GetTexture(m_TextureID) : nullptr;
        IDirect3DDevice8* device = graph.m_lpDevice;
        Mesh* mesh = nullptr;
        if (kind == 0) {
            if (device) {
                // Render states are passed as DWORD, so a float must go over as its bit pattern; a
                // plain cast would turn 0.1 into 0.
                auto f = [](float v) {
                    DWORD d;
                    std::memcpy(&d, &v, 4);
                    return d;
                };
                device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
                device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
                device->SetRenderState(D3DRS_POINTSIZE, f(m_pLook->fStartSize));
                device->SetRenderState(D3DRS_POINTSIZE_MIN, f(1.0f));
                device->SetRenderState(D3DRS_POINTSIZE_MAX, f(64.0f));
                // The three factors shrink sprites with distance by 1 / sqrt(0.1 + d * d): at
                // distance 3 about 0.33. The 0.1 keeps the root above zero at the camera.
                device->SetRenderState(D3DRS_POINTSCALE_A, f(0.1f));
                device->SetRenderState(D3DRS_POINTSCALE_B, f(0.0f));
                device->SetRenderState(D3DRS_POINTSCALE_C, f(1.0f));
            }
            mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetEffectPointGroup(), m_Vertices);
        } else {
            mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetEffectGroup(), m_Vertices);
        }
        // A null mesh means the shared buffers did not take the block; drawing is skipped, but the
        // states below are still restored.
        if (mesh) g_pTexShaderManager->RenderMesh(SShaderMesh{m_pLook->iShader, mesh, {texture, nullptr, nullptr, nullptr, nullptr}});
        // The sprite states belong to the device, so left on they would affect later point
        // drawing.
        if (kind == 0 && device) {
            device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
            device->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
        }
    } catch (...) {
        g_Log.ResetTrace();
        g_Log.Error("CParticleViewer::Render");
    }
}

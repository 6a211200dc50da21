#pragma once
// Generators for what the simulation never reads: particles, the particles of model instances,
// the ambient sounds, the weather sounds, the weather's particles, the terrain's drawn variety,
// the synonyms of played sounds, explosions' camera shake, the sound zones' timing, the smoke trails, the guns' drawn shots, the cockpit's damage model and the variants of looked-up texts. Each stream is its own
// generator, so drawing, a sound device or the frame rate can advance one without touching the
// game's CRandom or any other stream. All are seeded from one race seed (CRandom's seed) when a
// race is prepared, so each stream repeats given that seed.
#include <cstdint>

enum class EEffectStream : int {
    Particles,         // particle systems outside model instances, and every draw made while drawing
    ModelAnimation,    // the particle systems that model instances run
    AmbientSound,      // CGlobalSound's start times and slots
    WeatherSound,      // thunder and wind-gust timers
    WeatherParticles,  // the rain, snow and storm particles around the camera
    Terrain,           // level-1 tile choice and detail objects, made when a quad is first drawn
    Sounds,            // the sound manager's choice among a sound's synonyms
    CameraShake,       // the random push an explosion gives the camera
    SoundZone,         // the burst and pause lengths of sound zones
    Smoke,             // smoke and dust trails: where each particle lands, its life and frame
    Weapons,           // a gun's drawn muzzle part and the lightning's bends
    GliderDamage,      // a damaged glider's camera shake, shield-hit turn and critical-smoke mount
    Cockpit,           // the wander of the cockpit's damage model
    Texts,             // the text database's choice among a text's variants (screens, cockpit, records)
    Count
};

// CRandom's step and value forms, so that formulas written for the game's generator keep their
// spread: seed = (seed * 9301 + 49297) mod 233280.
class CEffectRandom {
public:
    explicit CEffectRandom(std::uint32_t seed = 0) : m_uSeed(seed % 233280u) {}

    std::uint32_t Step() {
        m_uSeed = (m_uSeed * 9301u + 49297u) % 233280u;
        return m_uSeed;
    }
    // [0, max): (seed mod 10000) * max / 10000.
    float RandF(float max) { return static_cast<float>(Step() % 10000u) * max / 10000.0f; }
    // 0 .. n - 1 from (seed >> 8); 0 when n <= 0 (the seed still advances).
    int Rand(int n) {
        const std::uint32_t s = Step();
        return n > 0 ? static_cast<int>((s >> 8) % static_cast<std::uint32_t>(n)) : 0;
    }
    // 0 .. 9999: the value RandF scales.
    int Rand10000() { return static_cast<int>(Step() % 10000u); }

    std::uint32_t GetSeed() const { return m_uSeed; }
    void SetSeed(std::uint32_t seed) { m_uSeed = seed % 233280u; }

private:
    std::uint32_t m_uSeed;
};

// The stream's one generator (main thread only, like the frame that uses it).
CEffectRandom& GetEffectRandom(EEffectStream stream);
// Every stream from the race seed: each gets its own start, mixed from the seed and the stream.
void SeedEffectRandom(std::uint32_t raceSeed);
// The start a stream takes from a race seed.
std::uint32_t EffectStreamSeed(std::uint32_t raceSeed, EEffectStream stream);

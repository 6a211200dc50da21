/*
 * Holds one generator per effect stream in a single static array and hands them out by enum value.
 * Each start value is mixed from the race seed and the stream number, so SeedEffectRandom puts
 * every stream back to a repeatable start.
 */
#include "engine/EffectRandom.h"

namespace {

constexpr int kStreams = static_cast<int>(EEffectStream::Count);

// Built on first use, already seeded, so effects made before any race still repeat.
CEffectRandom* Streams() {
    // The order must match EEffectStream, because GetEffectRandom uses the enum value as the array
    // index.
    static CEffectRandom streams[kStreams] = {
        CEffectRandom(EffectStreamSeed(0, EEffectStream::Particles)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::ModelAnimation)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::AmbientSound)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::WeatherSound)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::WeatherParticles)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::Terrain)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::Sounds)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::CameraShake)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::SoundZone)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::Smoke)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::Weapons)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::GliderDamage)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::Cockpit)),
        CEffectRandom(EffectStreamSeed(0, EEffectStream::Texts)),
    };
    return streams;
}

}  // namespace

// The + 1 keeps race seed 0 with stream 0 from giving x = 0, which the shifts and multiplications
// below would leave at 0.
std::uint32_t EffectStreamSeed(std::uint32_t raceSeed, EEffectStream stream) {
    // A 32-bit finaliser over seed and stream: neighbouring seeds and streams start far apart.
    std::uint32_t x = raceSeed ^ (0x9E3779B9u * (static_cast<std::uint32_t>(stream) + 1u));
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    // Brings the result into 0 to 233279, the range of the generator's own states.
    return x % 233280u;
}

CEffectRandom& GetEffectRandom(EEffectStream stream) {
    int i = static_cast<int>(stream);
    // An out-of-range value, Count included, shares the Particles generator rather than reading
    // past the array.
    if (i < 0 || i >= kStreams) i = 0;
    return Streams()[i];
}

void SeedEffectRandom(std::uint32_t raceSeed) {
    for (int i = 0; i < kStreams; ++i)
        Streams()[i].SetSeed(EffectStreamSeed(raceSeed, static_cast<EEffectStream>(i)));
}

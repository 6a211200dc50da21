#pragma once
// Writers of the sample sounds and music: procedural signals as WAV (PCM) and Ogg Vorbis
// (libvorbisenc, fixed serial numbers), the same bytes on every run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sampledata {

namespace fs = std::filesystem;

// Interleaved 16-bit samples of one signal.
struct SSignal {
    int iChannels = 1;
    int iRate = 44100;
    std::vector<std::int16_t> samples;
    int Frames() const { return static_cast<int>(samples.size()) / iChannels; }
};

// A sine (Hz) at the given amplitude (0..1) with 10 ms ramps at both ends; stereo signals
// put the same tone on both channels unless `rightHz` is given.
SSignal MakeTone(int channels, int rate, double seconds, double hz, double amplitude = 0.5, double rightHz = 0.0);
// Filtered noise from a fixed generator (rain, wind).
SSignal MakeNoise(int channels, int rate, double seconds, double smoothing, double amplitude, std::uint32_t seed);

// The sample data's sound effects, shaped as a player hears them rather than bare sines, each
// scaled to peak at `peak`. Hum and Alarm loop without a seam when `seconds` x `hz` is whole.
enum class ESynth {
    Hum,    // an engine: harmonics with a beat and a flutter
    Blip,   // a cockpit or menu signal: a bright rising chirp
    Chime,  // a bell (countdown, pickups)
    Alarm,  // a two-note warning
    Shot,   // a gun: a noise crack over a falling tone
    Boom,   // an explosion: low noise and a falling thud
    Click,  // a short tick
};
SSignal MakeSynth(ESynth kind, int rate, double seconds, double hz, double peak, std::uint32_t seed = 1);

std::string EncodeWave(const SSignal& signal);
// Ogg Vorbis at the given quality (-0.1..1) with a fixed serial number.
std::string EncodeOggVorbis(const SSignal& signal, int serial, float quality = 0.4f);

bool WriteBytes(const fs::path& path, const std::string& bytes);

// The content kinds: sounds (loose WAV, packed Ogg) and the table "Sounds"; the loose music
// and the table "Music".
bool WriteSampleSounds(const fs::path& base);
bool WriteSampleMusic(const fs::path& base);

// Frames of a music block of the streams (44.1 kHz stereo 16-bit): the sample tracks are cut
// around it.
constexpr int kMusicBlockFrames = 0x84000 / 4;

}  // namespace sampledata

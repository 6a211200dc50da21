#include "tools/lib/SampleMusic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace sampledata {

namespace {

constexpr double kMusicPi = 3.14159265358979323846;
constexpr int kRate = 44100;
constexpr int kTable = 4096;
// The mix's loudest sample before encoding: well below full scale with the encoder's overshoot,
// and with the game's default volumes the music sits under the effects.
constexpr double kPeak = 0.45;

// Single cycles built from harmonics, read with a phase accumulator.
struct SWave {
    std::array<float, kTable + 1> v{};
    template <typename F>
    explicit SWave(int harmonics, F amplitude) {
        for (int i = 0; i <= kTable; ++i) {
            double s = 0.0;
            for (int k = 1; k <= harmonics; ++k) s += amplitude(k) * std::sin(2.0 * kMusicPi * k * i / kTable);
            v[static_cast<std::size_t>(i)] = static_cast<float>(s);
        }
    }
    double At(double phase) const {
        const double x = (phase - std::floor(phase)) * kTable;
        const int i = static_cast<int>(x);
        const double f = x - i;
        return v[static_cast<std::size_t>(i)] * (1.0 - f) + v[static_cast<std::size_t>(i) + 1] * f;
    }
};

const SWave& Sine() {
    static const SWave w(1, [](int) { return 1.0; });
    return w;
}
const SWave& Square() {
    static const SWave w(9, [](int k) { return k % 2 ? 0.8 / k : 0.0; });
    return w;
}
const SWave& Saw() {
    static const SWave w(10, [](int k) { return 0.55 / k; });
    return w;
}
const SWave& Bass() {
    static const SWave w(6, [](int k) { return 0.7 / (k * k * 0.5 + 0.5); });
    return w;
}
const SWave& Pad() {
    static const SWave w(5, [](int k) { return k % 2 ? 1.0 / (k * k) : 0.0; });
    return w;
}

double Hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// The fixed generator of the melodies and the drums' noise.
struct SRandom {
    std::uint32_t s;
    std::uint32_t Next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    double Noise() { return static_cast<double>(Next()) / 8388608.0 - 1.0; }
};

class CMixer {
public:
    explicit CMixer(int frames) : m_L(static_cast<std::size_t>(frames)), m_R(static_cast<std::size_t>(frames)) {}

    // A note past the end wraps to the start: the loop has no seam.
    void Add(int frame, double v, double pan) {
        const std::size_t n = m_L.size();
        const std::size_t i = static_cast<std::size_t>(frame) % n;
        m_L[i] += v * (1.0 - pan);
        m_R[i] += v * pan;
    }

    // A held note: attack, an exponential fall to the sustain level, and a release after it.
    void Tone(const SWave& wave, double start, double seconds, double midi, double amp, double pan, double attack,
              double decay, double sustain, double release, double vibrato = 0.0) {
        const double hz = Hz(midi);
        const int first = static_cast<int>(start * kRate);
        const int frames = static_cast<int>((seconds + release) * kRate);
        double phase = 0.0;
        for (int i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            double env = t < attack ? t / attack : sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
            if (t > seconds) env *= std::max(0.0, 1.0 - (t - seconds) / release);
            const double wobble = vibrato > 0.0 && t > 0.15 ? 1.0 + vibrato * Sine().At(t * 5.5) : 1.0;
            phase += hz * wobble / kRate;
            Add(first + i, amp * env * wave.At(phase), pan);
        }
    }

    // A bell: a sine whose brightness (a second partial at 2.76 x) dies away first.
    void Bell(double start, double seconds, double midi, double amp, double pan) {
        const double hz = Hz(midi);
        const int first = static_cast<int>(start * kRate);
        const int frames = static_cast<int>((seconds + 0.4) * kRate);
        for (int i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double env = std::min(1.0, t / 0.004) * std::exp(-t / (0.35 + seconds * 0.5));
            const double v = Sine().At(hz * t) + 0.35 * std::exp(-t / 0.12) * Sine().At(hz * 2.76 * t) +
                             0.2 * Sine().At(hz * 2.0 * t);
            Add(first + i, amp * env * v, pan);
        }
    }

    void Kick(double start, double amp) {
        const int first = static_cast<int>(start * kRate);
        double phase = 0.0;
        for (int i = 0; i < kRate / 4; ++i) {
            const double t = static_cast<double>(i) / kRate;
            phase += (48.0 + 110.0 * std::exp(-t / 0.035)) / kRate;
            Add(first + i, amp * std::exp(-t / 0.12) * std::min(1.0, t / 0.002) * Sine().At(phase), 0.5);
        }
    }

    void Snare(double start, double amp, SRandom& rnd) {
        const int first = static_cast<int>(start * kRate);
        double last = 0.0;
        for (int i = 0; i < kRate / 5; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double n = rnd.Noise();
            const double bright = n - last * 0.6;
            last = n;
            const double v = 0.6 * bright * std::exp(-t / 0.07) + 0.5 * std::exp(-t / 0.04) * Sine().At(185.0 * t);
            Add(first + i, amp * std::min(1.0, t / 0.001) * v, 0.48);
        }
    }

    void Hat(double start, double amp, SRandom& rnd) {
        const int first = static_cast<int>(start * kRate);
        double last = 0.0;
        for (int i = 0; i < kRate / 20; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double n = rnd.Noise();
            Add(first + i, amp * (n - last) * std::exp(-t / 0.015), 0.35);
            last = n;
        }
    }

    SSignal Finish() const {
        double peak = 0.0;
        for (std::size_t i = 0; i < m_L.size(); ++i) peak = std::max({peak, std::fabs(m_L[i]), std::fabs(m_R[i])});
        const double gain = peak > 0.0 ? kPeak / peak : 0.0;
        SSignal s;
        s.iChannels = 2;
        s.iRate = kRate;
        s.samples.resize(m_L.size() * 2);
        for (std::size_t i = 0; i < m_L.size(); ++i) {
            s.samples[2 * i] = static_cast<std::int16_t>(std::lround(m_L[i] * gain * 32767.0));
            s.samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(m_R[i] * gain * 32767.0));
        }
        return s;
    }

private:
    std::vector<double> m_L, m_R;
};

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// The semitone above the root of a scale step (any integer, octaves included).
int Step(const SMusicPiece& p, int step) {
    const int* scale = p.bMinor ? kMinor : kMajor;
    const int octave = step >= 0 ? step / 7 : -((-step + 6) / 7);
    return scale[step - octave * 7] + 12 * octave;
}

// Sixteenths of a bar that start a melody note (bit 0 the first), one chosen per bar.
constexpr std::uint16_t kRhythms[] = {0x1111, 0x5555, 0x1515, 0x4949, 0x1155, 0x5111, 0x0505, 0x9249, 0x1145};

void Melody(CMixer& mix, const SMusicPiece& p, int bar, double barStart, double sixteenth, int chord, bool chorus) {
    SRandom rnd{p.uSeed ^ (static_cast<std::uint32_t>(bar) * 0x9E3779B9u)};
    const std::uint16_t rhythm = kRhythms[rnd.Below(static_cast<int>(std::size(kRhythms)))];
    int onsets[16], count = 0;
    for (int s = 0; s < 16; ++s)
        if (rhythm >> s & 1) onsets[count++] = s;
    // An octave above the chord; the chorus sits a third higher.
    int step = chord + (chorus ? 9 : 7) + 2 * rnd.Below(2);
    const double base = p.iRoot;
    for (int i = 0; i < count; ++i) {
        const int len = (i + 1 < count ? onsets[i + 1] : 16) - onsets[i];
        // Strong sixteenths land on a chord tone, the others walk the scale.
        if (onsets[i] % 4 == 0) {
            const int rel = ((step - chord) % 7 + 7) % 7;
            if (rel == 1 || rel == 3 || rel == 5) step += rnd.Below(2) ? 1 : -1;
            if (rel == 6) ++step;
        } else {
            step += rnd.Below(5) - 2;
        }
        step = std::clamp(step, chord + 5, chord + 14);
        if (rnd.Below(9) == 0) continue;  // a breath
        const double start = barStart + onsets[i] * sixteenth;
        const double seconds = std::max(1, len - 1) * sixteenth + sixteenth * 0.5;
        const double midi = base + Step(p, step);
        switch (p.eLead) {
            case ELead::Square:
                mix.Tone(Square(), start, seconds, midi, 0.16, 0.62, 0.008, 0.25, 0.55, 0.05, 0.004);
                break;
            case ELead::Saw:
                mix.Tone(Saw(), start, seconds, midi, 0.17, 0.6, 0.01, 0.3, 0.6, 0.06, 0.005);
                break;
            case ELead::Bell:
                mix.Bell(start, seconds, midi, 0.2, 0.6);
                break;
        }
    }
}

}  // namespace

const std::vector<SMusicPiece>& MusicPieces() {
    static const std::vector<SMusicPiece> pieces = {
        // The menus: calm, bright, a slow half-time beat.
        {"MUS_MENU", "Data\\Music\\menu.ogg", 0x4D02, 96.0, 60, false, {0, 5, 3, 4, 0, 5, 3, 4},
         {3, 4, 2, 5, 3, 4, 0, 0}, ELead::Bell, EBeat::HalfTime, 32, 0x3E11},
        // The menus' second piece, one dialog in four: slower, in a minor key, a square lead over a
        // backbeat.
        {"MUS_MENU_2", "Data\\Music\\menu2.ogg", 0x4D04, 84.0, 57, true, {0, 3, 4, 0, 5, 3, 4, 4},
         {5, 3, 0, 4, 5, 3, 4, 0}, ELead::Square, EBeat::Backbeat, 24, 0x3E12},
        // The finish, played once as the player crosses the line: a short bright cue for a win,
        // a slow minor one otherwise.
        {"MUS_WIN", "Data\\Music\\win.ogg", 0x4D05, 132.0, 60, false, {0, 3, 4, 0, 5, 3, 4, 0},
         {0, 0, 0, 0, 0, 0, 0, 0}, ELead::Saw, EBeat::Backbeat, 8, 0x3E13},
        {"MUS_LOSE", "Data\\Music\\lose.ogg", 0x4D06, 76.0, 55, true, {0, 5, 3, 4, 0, 3, 4, 0},
         {0, 0, 0, 0, 0, 0, 0, 0}, ELead::Bell, EBeat::HalfTime, 8, 0x3E14},
        // While a race loads: darker and shorter.
        {"MUS_LOADING", "Data\\Music\\loading.ogg", 0x4D01, 90.0, 53, true, {0, 5, 3, 4, 0, 5, 6, 4},
         {0, 0, 0, 0, 0, 0, 0, 0}, ELead::Bell, EBeat::HalfTime, 8, 0x1A0D},
        // The lakeside: a bright major rock shuffle.
        {"MUS_TRACK_02", "Data\\Music\\track02.ogg", 0x4D03, 118.0, 55, false, {0, 4, 5, 3, 0, 4, 3, 4},
         {5, 3, 0, 4, 5, 3, 1, 4}, ELead::Saw, EBeat::Backbeat, 32, 0x7A02},
        // The canyon: a driving minor riff.
        {"MUS_TRACK_03", "Data\\Music\\track03.ogg", 0x4D10, 112.0, 52, true, {0, 0, 5, 6, 0, 0, 3, 4},
         {5, 6, 0, 0, 3, 4, 5, 4}, ELead::Square, EBeat::Backbeat, 32, 0x7A03},
        // The night harbour: minor, four to the floor.
        {"MUS_TRACK_04", "Data\\Music\\track04.ogg", 0x4D11, 106.0, 57, true, {0, 5, 2, 6, 0, 5, 3, 4},
         {3, 0, 6, 2, 3, 0, 4, 4}, ELead::Saw, EBeat::FourOnTheFloor, 32, 0x7A04},
        // The snowy mountain pass: bells over a half-time beat.
        {"MUS_TRACK_05", "Data\\Music\\track05.ogg", 0x4D12, 100.0, 62, false, {0, 3, 5, 4, 0, 3, 1, 4},
         {3, 4, 5, 2, 3, 4, 0, 0}, ELead::Bell, EBeat::HalfTime, 32, 0x7A05},
        // The desert: a fast minor dance.
        {"MUS_TRACK_06", "Data\\Music\\track06.ogg", 0x4D13, 122.0, 50, true, {0, 1, 0, 6, 0, 1, 5, 6},
         {5, 6, 0, 0, 5, 6, 1, 0}, ELead::Square, EBeat::FourOnTheFloor, 32, 0x7A06},
    };
    return pieces;
}

const SMusicPiece* FindMusicPiece(const char* id) {
    for (const SMusicPiece& p : MusicPieces())
        if (id && std::strcmp(p.szID, id) == 0) return &p;
    return nullptr;
}

SSignal RenderMusicPiece(const SMusicPiece& p) {
    const double beat = 60.0 / p.fTempo;
    const double bar = 4.0 * beat;
    const double sixteenth = beat / 4.0;
    CMixer mix(static_cast<int>(std::lround(p.iBars * bar * kRate)));
    SRandom noise{p.uSeed * 7u + 1u};
    for (int b = 0; b < p.iBars; ++b) {
        const bool chorus = (b / 8) % 2 == 1;
        const int chord = (chorus ? p.aChorus : p.aVerse)[b % 8];
        const double at = b * bar;
        const int root = p.iRoot - 12 + Step(p, chord);
        // The pad: the chord's three notes, held over the bar.
        for (int v = 0; v < 3; ++v)
            mix.Tone(Pad(), at, bar - 0.05, p.iRoot + Step(p, chord + 2 * v), 0.07, v == 1 ? 0.25 : 0.75, 0.25,
                     0.8, 0.7, 0.25);
        // The bass: the root on the beat, the fifth before the next chord.
        for (int q = 0; q < 8; ++q) {
            if (p.eBeat == EBeat::HalfTime && q % 2) continue;
            const int note = q == 7 ? root + Step(p, chord + 4) - Step(p, chord) : root;
            const double len = (p.eBeat == EBeat::HalfTime ? 2.0 : 1.0) * sixteenth * 2.0 * 0.9;
            mix.Tone(Bass(), at + q * 2 * sixteenth, len, note, 0.33, 0.5, 0.005, 0.2, 0.5, 0.03);
        }
        Melody(mix, p, b, at, sixteenth, chord, chorus);
        // The beat; the last bar of each eight fills.
        const bool fill = b % 8 == 7;
        for (int s = 0; s < 16; ++s) {
            const double t = at + s * sixteenth;
            bool kick = false, snare = false;
            switch (p.eBeat) {
                case EBeat::FourOnTheFloor: kick = s % 4 == 0; snare = s == 4 || s == 12; break;
                case EBeat::Backbeat: kick = s == 0 || s == 6 || s == 8 || s == 10; snare = s == 4 || s == 12; break;
                case EBeat::HalfTime: kick = s == 0 || s == 10; snare = s == 8; break;
            }
            if (fill && s >= 12) snare = true;
            if (kick) mix.Kick(t, 0.55);
            if (snare) mix.Snare(t, s >= 12 && fill ? 0.18 : 0.25, noise);
            if (s % 2 == 0 || p.eBeat == EBeat::FourOnTheFloor) mix.Hat(t, s % 4 == 2 ? 0.12 : 0.07, noise);
        }
    }
    return mix.Finish();
}

bool WriteMusicPiece(const std::filesystem::path& base, const char* id, std::string& file) {
    const SMusicPiece* p = FindMusicPiece(id);
    if (!p) return false;
    file = p->szFile;
    std::string rel = file;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return WriteBytes(base / rel, EncodeOggVorbis(RenderMusicPiece(*p), p->iSerial));
}

}  // namespace sampledata

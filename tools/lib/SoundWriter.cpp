/*
 * Makes sample sounds from formulas, encodes them as WAV or Ogg Vorbis, and records them in the
 * database tables Sounds and Music. The Make functions return 16-bit samples in an SSignal, which
 * either encoder turns into the bytes of a whole file for WriteBytes(). WriteSampleSounds() walks
 * two lists: kSounds, whose contents MakeSoundBytes() picks by row number, and kEffects, whose
 * rows carry their own synthesis settings. WriteSampleMusic() leaves the pieces to
 * WriteMusicPiece() and adds their rows. Both return false at the first step that fails, and files
 * already written stay in place.
 */
#include "tools/lib/SoundWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/DataBase.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleMusic.h"

namespace sampledata {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Clamps first, so a sum that is too loud flattens instead of wrapping round. 1.0 gives 32767 and
// -1.0 gives -32767.
std::int16_t ToSample(double v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

// A gain that rises from 0 over the first hundredth of a second and is back at 0 on the last
// frame, so a sound neither starts nor stops with a jump. At 22050 Hz ramp is 220 frames, and
// frame 110 gets 0.5. The lower limit of 1 avoids a division by zero at rates below 100.
double Ramp(int frame, int frames, int rate) {
    const int ramp = std::max(1, rate / 100);
    return std::min({1.0, static_cast<double>(frame) / ramp, static_cast<double>(frames - 1 - frame) / ramp});
}

// Low byte first on any machine: 22050 is 0x5622 and is stored as 22 56.
void PutLe(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The page points into memory that libogg owns, so its bytes are copied before the next call on
// the stream.
void AppendPage(std::string& out, const ogg_page& og) {
    out.append(reinterpret_cast<const char*>(og.header), static_cast<std::size_t>(og.header_len));
    out.append(reinterpret_cast<const char*>(og.body), static_cast<std::size_t>(og.body_len));
}

}  // namespace

SSignal MakeTone(int channels, int rate, double seconds, double hz, double amplitude, double rightHz) {
    SSignal s;
    s.iChannels = channels;
    s.iRate = rate;
    const int frames = static_cast<int>(seconds * rate);
    s.samples.resize(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const double env = Ramp(i, frames, rate) * amplitude;
        for (int c = 0; c < channels; ++c) {
            // A rightHz of 0 or less gives all channels the same pitch; otherwise only the second
            // one differs.
            const double f = (c == 1 && rightHz > 0.0) ? rightHz : hz;
            s.samples[static_cast<std::size_t>(i) * channels + c] = ToSample(env * std::sin(2.0 * kPi * f * i / rate));
        }
    }
    return s;
}

SSignal MakeNoise(int channels, int rate, double seconds, double smoothing, double amplitude, std::uint32_t seed) {
    SSignal s;
    s.iChannels = channels;
    s.iRate = rate;
    const int frames = static_cast<int>(seconds * rate);
    s.samples.resize(static_cast<std::size_t>(frames) * channels);
    std::uint32_t state = seed;
    std::vector<double> last(static_cast<std::size_t>(channels), 0.0);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // One generator serves all channels, so they draw different values in turn, and the
            // same seed gives the same sound again. The arithmetic wraps at 32 bits.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits, 0 to 16777215, become -1.0 up to just under 1.0.
            const double white = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
            // Moves the channel part of the way towards the new value. A smoothing of 0 keeps
            // white noise; 0.95 moves by a twentieth of the distance, which leaves mostly low
            // frequencies and a weaker signal.
            last[c] += (white - last[c]) * (1.0 - smoothing);
            s.samples[static_cast<std::size_t>(i) * channels + c] = ToSample(last[c] * amplitude * Ramp(i, frames, rate));
        }
    return s;
}

// Builds the raw wave in doubles, where it may exceed 1, then scales it so that its loudest sample
// equals peak. phase counts cycles, not radians, and is summed frame by frame where the pitch
// changes, so that the wave has no jump there. The result has one value per frame and leaves
// iChannels at SSignal's default. Only Shot, Boom and Click draw on the seed.
SSignal MakeSynth(ESynth kind, int rate, double seconds, double hz, double peak, std::uint32_t seed) {
    const int frames = static_cast<int>(seconds * rate);
    std::vector<double> v(static_cast<std::size_t>(frames), 0.0);
    std::uint32_t state = seed;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    };
    double phase = 0.0, low = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double edge = Ramp(i, frames, rate);
        double x = 0.0;
        switch (kind) {
            // The one kind without edge, as faded ends would be heard at every repeat. It
            // therefore depends on hz and seconds fitting together: 110 Hz for 1.0 s gives 110 to
            // 770 cycles for the harmonics, 111 for the detuned part and 8 for the wobble.
            case ESynth::Hum: {
                // Whole cycles of every part in the length: the loop has no seam.
                for (int k = 1; k <= 7; ++k) x += std::sin(2.0 * kPi * hz * k * t) / (k * 0.8 + 0.2);
                x += 0.5 * std::sin(2.0 * kPi * (hz + 1.0) * t);
                x *= 0.8 + 0.2 * std::sin(2.0 * kPi * 8.0 * t);
                break;
            }
            case ESynth::Blip: {
                const double f = hz * (1.0 + 0.12 * std::min(1.0, t / 0.05));
                phase += f / rate;
                x = (std::sin(2.0 * kPi * phase) + 0.4 * std::sin(4.0 * kPi * phase) + 0.15 * std::sin(6.0 * kPi * phase)) *
                    std::min(1.0, t / 0.004) * std::exp(-t / (seconds * 0.4)) * edge;
                break;
            }
            case ESynth::Chime:
                // The part at 2.76 times the pitch fades with its own constant of 0.08 s on top of
                // the common decay, so the strike is brighter than the ring that follows.
                x = (std::sin(2.0 * kPi * hz * t) + 0.4 * std::exp(-t / 0.08) * std::sin(2.0 * kPi * hz * 2.76 * t) +
                     0.25 * std::sin(2.0 * kPi * hz * 2.0 * t)) *
                    std::min(1.0, t / 0.003) * std::exp(-t / (seconds * 0.35)) * edge;
                break;
            case ESynth::Alarm: {
                // Four rounds a second, half of each at either pitch: 600 Hz and 756 Hz change
                // places every 0.125 s.
                const double f = std::fmod(t * 4.0, 1.0) < 0.5 ? hz : hz * 1.26;
                phase += f / rate;
                x = (std::sin(2.0 * kPi * phase) + 0.3 * std::sin(6.0 * kPi * phase)) * edge;
                break;
            }
            case ESynth::Shot: {
                // The pitch drops from 1.25 to 0.25 times hz, so 320 starts at 400 Hz and falls
                // towards 80 Hz. The noise fades faster than the tone.
                phase += (hz * 0.25 + hz * std::exp(-t / 0.03)) / rate;
                const double n = noise();
                x = (0.7 * n * std::exp(-t / 0.025) + std::sin(2.0 * kPi * phase) * std::exp(-t / 0.07)) *
                    std::min(1.0, t / 0.001) * edge;
                break;
            }
            case ESynth::Boom: {
                low += (noise() - low) * 0.08;
                phase += (hz * 0.4 + hz * std::exp(-t / 0.15)) / rate;
                x = (3.0 * low + std::sin(2.0 * kPi * phase)) * std::min(1.0, t / 0.003) *
                    std::exp(-t / (seconds * 0.3)) * edge;
                break;
            }
            case ESynth::Click:
                x = (std::sin(2.0 * kPi * hz * t) + 0.5 * noise()) * std::exp(-t / 0.006) * edge;
                break;
        }
        v[static_cast<std::size_t>(i)] = x;
    }
    double top = 0.0;
    for (double x : v) top = std::max(top, std::fabs(x));
    SSignal s;
    s.iRate = rate;
    s.samples.resize(v.size());
    // A wave of zeros has no loudest sample to scale by and stays silent.
    for (std::size_t i = 0; i < v.size(); ++i) s.samples[i] = ToSample(top > 0.0 ? v[i] * peak / top : 0.0);
    return s;
}

std::string EncodeWave(const SSignal& signal) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(signal.samples.size() * 2);
    std::string s = "RIFF";
    // Counts everything after this field: 36 bytes of header plus the samples. One second of mono
    // at 22050 Hz has 44100 data bytes, so the value is 44136.
    PutLe(s, 36 + dataBytes, 4);
    s += "WAVEfmt ";
    PutLe(s, 16, 4);
    PutLe(s, 1, 2);
    PutLe(s, static_cast<std::uint32_t>(signal.iChannels), 2);
    PutLe(s, static_cast<std::uint32_t>(signal.iRate), 4);
    PutLe(s, static_cast<std::uint32_t>(signal.iRate * signal.iChannels * 2), 4);
    PutLe(s, static_cast<std::uint32_t>(signal.iChannels * 2), 2);
    PutLe(s, 16, 2);
    s += "data";
    PutLe(s, dataBytes, 4);
    for (std::int16_t v : signal.samples)
        PutLe(s, static_cast<std::uint16_t>(v), 2);
    return s;
}

std::string EncodeOggVorbis(const SSignal& signal, int serial, float quality) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // On failure only vi has been set up, so only that is released. The empty result then makes
    // WriteBytes() return false.
    if (vorbis_encode_init_vbr(&vi, signal.iChannels, signal.iRate, quality) != 0) {
        vorbis_info_clear(&vi);
        return {};
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    std::string out;
    ogg_page og;
    // Flushing ends the page after the three headers, since Vorbis audio must begin on a fresh
    // page.
    while (ogg_stream_flush(&os, &og) != 0)
        AppendPage(out, og);
    const int frames = signal.Frames();
    const int chunk = 1024;
    bool eos = false;
    // at moves only when samples are handed over. 4410 frames go as four chunks of 1024 and one of
    // 314; the next pass finds n at 0, reports 0 samples to mark the end, and is the last. An
    // empty signal goes straight to that pass.
    for (int at = 0; !eos;) {
        const int n = std::min(chunk, frames - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            // Vorbis takes one float array per channel, so the interleaved samples are split up
            // here. Dividing by 32768 keeps them from -1 to just under 1.
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < signal.iChannels; ++c)
                    buffer[c][i] = signal.samples[static_cast<std::size_t>(at + i) * signal.iChannels + c] / 32768.0f;
            vorbis_analysis_wrote(&vd, n);
            at += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        ogg_packet op;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) {
                    AppendPage(out, og);
                    if (ogg_page_eos(&og))
                        eos = true;
                }
            }
        }
        if (n <= 0 && !eos) {
            // Everything has been handed over; whatever is left goes out in a last page.
            while (ogg_stream_flush(&os, &og) != 0) {
                AppendPage(out, og);
                eos = eos || ogg_page_eos(&og);
            }
            eos = true;
        }
    }
    // Released in the reverse order of their setup; vd refers to vi, so vi must outlast it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

bool WriteBytes(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f) && !bytes.empty();
}

namespace {

struct SSampleSound {
    const char* szID;
    const char* szFile;  // below the base folder
    float fVolume;
    int i3D;
    float fMinDist;
};

// Row order matters: MakeSoundBytes() picks the sound by its index here. A row inserted in the
// middle shifts the later ones, and any index above 10 gets the default case.
const SSampleSound kSounds[] = {
    {"SND_ENGINE", "Data\\Sounds\\engine.wav", 0.8f, 1, 10.0f},
    {"SND_BEEP", "Data\\Sounds\\beep.wav", 1.0f, 0, 5.0f},
    {"SND_HIT", "Data\\Sounds\\hit.wav", 1.0f, 1, 8.0f},
    {"SND_HIT.01", "Data\\Sounds\\hit01.wav", 1.0f, 1, 8.0f},
    {"SND_HIT.02", "Data\\Sounds\\hit02.wav", 1.0f, 1, 8.0f},
    {"SND_MENU_CLICK", "Data\\Sounds\\menu_click.ogg", 0.9f, 0, 1.0f},
    // The weather's rain loop, wind gust and thunder.
    {"SND_W_RAIN_L", "Data\\Sounds\\rain.ogg", 0.6f, 0, 1.0f},
    {"SND_W_WIND", "Data\\Sounds\\wind.ogg", 0.6f, 0, 1.0f},
    {"SND_W_THUNDER", "Data\\Sounds\\thunder.ogg", 0.8f, 0, 1.0f},
    // Track objects: a bonus coming back, the lake's sound zone, a moving trap's start and stop.
    {"SND_E_BONUS_RESPAWN", "Data\\Sounds\\bonus_respawn.wav", 0.9f, 1, 10.0f},
    {"SND_AMB_LAKE", "Data\\Sounds\\lake.ogg", 0.7f, 1, 30.0f},
    {"SND_TRAP_MOVE", "Data\\Sounds\\trap_move.wav", 0.8f, 1, 20.0f},
};

// The race's weapons, blasts and cockpit signals: what the game plays by these ids.
struct SEffect {
    const char* szID;
    const char* szFile;
    ESynth eKind;
    double fHz;
    double fSeconds;
    // The level worked into the samples themselves, while fVolume is only stored in the database
    // row.
    double fPeak;
    float fVolume;
    int i3D;
    float fMinDist;
};

const SEffect kEffects[] = {
    {"SND_GUN_SHOT", "Data\\Sounds\\gun_shot.wav", ESynth::Shot, 320.0, 0.25, 0.3, 0.8f, 1, 15.0f},
    {"SND_GUN_LANDMINE_ALERT", "Data\\Sounds\\mine_alert.wav", ESynth::Blip, 1100.0, 0.2, 0.25, 0.8f, 1, 15.0f},
    {"SND_EXPLOSION", "Data\\Sounds\\explosion.wav", ESynth::Boom, 70.0, 1.2, 0.35, 1.0f, 1, 30.0f},
    {"SND_G_HIT_TREE", "Data\\Sounds\\g_hit_tree.wav", ESynth::Boom, 110.0, 0.35, 0.3, 0.9f, 1, 15.0f},
    {"SND_C_START_3", "Data\\Sounds\\c_start_3.wav", ESynth::Chime, 660.0, 0.5, 0.25, 0.8f, 0, 1.0f},
    {"SND_C_START_2", "Data\\Sounds\\c_start_2.wav", ESynth::Chime, 660.0, 0.5, 0.25, 0.8f, 0, 1.0f},
    {"SND_C_START_1", "Data\\Sounds\\c_start_1.wav", ESynth::Chime, 660.0, 0.5, 0.25, 0.8f, 0, 1.0f},
    {"SND_C_START_GO", "Data\\Sounds\\c_start_go.wav", ESynth::Chime, 1320.0, 1.0, 0.3, 0.8f, 0, 1.0f},
    {"SND_C_WEAPONS_ALLOWED", "Data\\Sounds\\c_weapons_allowed.wav", ESynth::Blip, 990.0, 0.3, 0.2, 0.7f, 0, 1.0f},
    {"SND_C_WEAPON_READY", "Data\\Sounds\\c_weapon_ready.wav", ESynth::Blip, 770.0, 0.2, 0.2, 0.7f, 0, 1.0f},
    {"SND_C_WEAPON_NA", "Data\\Sounds\\c_weapon_na.wav", ESynth::Blip, 330.0, 0.15, 0.2, 0.7f, 0, 1.0f},
    {"SND_C_WEAPON_OVERHEAT_WARN", "Data\\Sounds\\c_overheat_warn.wav", ESynth::Alarm, 600.0, 0.5, 0.2, 0.7f, 0, 1.0f},
    {"SND_C_WEAPON_OVERHEAT", "Data\\Sounds\\c_overheat.wav", ESynth::Alarm, 500.0, 0.8, 0.2, 0.7f, 0, 1.0f},
    {"SND_C_SHIELD_HIT_75", "Data\\Sounds\\c_shield_75.wav", ESynth::Blip, 520.0, 0.25, 0.2, 0.7f, 0, 1.0f},
    {"SND_C_SHIELD_HIT_50", "Data\\Sounds\\c_shield_50.wav", ESynth::Blip, 440.0, 0.25, 0.2, 0.7f, 0, 1.0f},
    {"SND_C_SHIELD_HIT_25", "Data\\Sounds\\c_shield_25.wav", ESynth::Blip, 370.0, 0.25, 0.2, 0.7f, 0, 1.0f},
    {"SND_C_HULL_DAMAGE", "Data\\Sounds\\c_hull_damage.wav", ESynth::Alarm, 300.0, 0.6, 0.2, 0.7f, 0, 1.0f},
    {"SND_C_DAMAGE_CORE", "Data\\Sounds\\c_damage_core.wav", ESynth::Alarm, 350.0, 0.8, 0.2, 0.7f, 0, 1.0f},
    {"SND_C_DAMAGE_CRITICAL_L", "Data\\Sounds\\c_damage_critical.wav", ESynth::Alarm, 440.0, 1.0, 0.15, 0.6f, 0, 1.0f},
    {"SND_C_ENERGY_LOW", "Data\\Sounds\\c_energy_low.wav", ESynth::Alarm, 400.0, 0.6, 0.2, 0.7f, 0, 1.0f},
    {"SND_C_FINISH", "Data\\Sounds\\c_finish.wav", ESynth::Chime, 523.0, 1.2, 0.25, 0.8f, 0, 1.0f},
    {"SND_C_FINISH_WIN", "Data\\Sounds\\c_finish_win.wav", ESynth::Chime, 784.0, 1.5, 0.25, 0.8f, 0, 1.0f},
};

// Peaks stay low: a race sounds many of them at once, over the music.
std::string MakeSoundBytes(int index) {
    // Rows 5 to 8 and 10 have names ending in .ogg and so must be encoded as Ogg:
    // WriteSampleSounds() goes by the name alone. Each Ogg stream here has a serial number of its
    // own.
    switch (index) {
        case 0: return EncodeWave(MakeSynth(ESynth::Hum, 22050, 1.0, 110.0, 0.2));
        case 1: return EncodeWave(MakeSynth(ESynth::Chime, 22050, 0.3, 880.0, 0.25));
        case 2: return EncodeWave(MakeNoise(1, 22050, 0.25, 0.6, 0.35, 11));
        case 3: return EncodeWave(MakeNoise(1, 22050, 0.25, 0.7, 0.35, 12));
        case 4: return EncodeWave(MakeNoise(1, 22050, 0.25, 0.8, 0.35, 13));
        case 5: return EncodeOggVorbis(MakeSynth(ESynth::Click, 44100, 0.1, 1200.0, 0.25), 0x5301);
        case 6: return EncodeOggVorbis(MakeNoise(2, 44100, 2.0, 0.3, 0.2, 21), 0x5302);
        case 7: return EncodeOggVorbis(MakeNoise(2, 44100, 2.0, 0.95, 0.35, 22), 0x5303);
        case 8: return EncodeOggVorbis(MakeSynth(ESynth::Boom, 44100, 1.5, 55.0, 0.35, 23), 0x5304);
        case 9: return EncodeWave(MakeSynth(ESynth::Chime, 22050, 0.4, 660.0, 0.25));
        case 10: return EncodeOggVorbis(MakeNoise(1, 22050, 3.0, 0.2, 0.2, 24), 0x5305);
        default: return EncodeWave(MakeNoise(1, 22050, 0.3, 0.5, 0.3, 25));
    }
}

// Gives the path for the disk; the database row keeps the backslashes of the list.
std::string WinToRelative(const char* winPath) {
    std::string p = winPath;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

}  // namespace

bool WriteSampleSounds(const fs::path& base) {
    for (int i = 0; i < static_cast<int>(std::size(kSounds)); ++i) {
        const std::string rel = WinToRelative(kSounds[i].szFile);
        // Ogg sounds go into the pack, WAV files stay loose: both readers get exercised.
        const bool packed = rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".ogg") == 0;
        if (!WriteBytes((packed ? PackStage(base) : base) / rel, MakeSoundBytes(i)))
            return false;
    }
    // Opened only after the files of kSounds are written, so a failure among those adds no rows.
    CSampleDB db(base);
    if (!db.IsOpen())
        return false;
    DataBase& s = db.Store();
    if (!s.SelectTable("Sounds"))
        return false;
    for (const SSampleSound& r : kSounds) {
        // The chain stops at the first failure, so Post() runs only for a row whose fields were
        // all set.
        if (!(s.Append(r.szID) && s.SetField("FileName", r.szFile) && s.SetField("Volume", r.fVolume) &&
              s.SetField("3DSound", r.i3D) && s.SetField("MinDist", r.fMinDist) && s.Post()))
            return false;
    }
    // Each row takes the next seed, so moving a row changes the noise in the Shot and Boom
    // effects.
    std::uint32_t seed = 0x5E00;
    for (const SEffect& e : kEffects) {
        if (!WriteBytes(base / WinToRelative(e.szFile),
                        EncodeWave(MakeSynth(e.eKind, 22050, e.fSeconds, e.fHz, e.fPeak, seed++))) ||
            !(s.Append(e.szID) && s.SetField("FileName", e.szFile) && s.SetField("Volume", e.fVolume) &&
              s.SetField("3DSound", e.i3D) && s.SetField("MinDist", e.fMinDist) && s.Post()))
            return false;
    }
    return db.Close();
}

bool WriteSampleMusic(const fs::path& base) {
    // The menus' two pieces, the loading screen's and the finish's; each track writes its own
    // (SampleTracks).
    std::string menu, menu2, loading, win, lose;
    // The strings go in empty and come back as the text for the Filename field. A piece that fails
    // ends the function before any row is added.
    if (!WriteMusicPiece(base, "MUS_MENU", menu) || !WriteMusicPiece(base, "MUS_MENU_2", menu2) ||
        !WriteMusicPiece(base, "MUS_LOADING", loading) || !WriteMusicPiece(base, "MUS_WIN", win) ||
        !WriteMusicPiece(base, "MUS_LOSE", lose))
        return false;
    CSampleDB db(base);
    if (!db.IsOpen())
        return false;
    DataBase& s = db.Store();
    if (!s.SelectTable("Music"))
        return false;
    const std::pair<const char*, const std::string&> rows[] = {
        {"MUS_LOADING", loading}, {"MUS_MENU", menu}, {"MUS_MENU_2", menu2}, {"MUS_WIN", win}, {"MUS_LOSE", lose}};
    for (const auto& [id, file] : rows)
        if (!(s.Append(id) && s.SetField("Filename", file.c_str()) && s.SetField("Type", 0) && s.Post()))
            return false;
    return db.Close();
}

}  // namespace sampledata

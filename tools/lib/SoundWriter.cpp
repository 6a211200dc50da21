#include "tools/lib/SoundWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/DataBase.h"
#include "tools/lib/SampleData.h"

namespace sampledata {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::int16_t ToSample(double v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

double Ramp(int frame, int frames, int rate) {
    const int ramp = std::max(1, rate / 100);
    return std::min({1.0, static_cast<double>(frame) / ramp, static_cast<double>(frames - 1 - frame) / ramp});
}

void PutLe(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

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
            state = state * 1664525u + 1013904223u;
            const double white = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
            last[c] += (white - last[c]) * (1.0 - smoothing);
            s.samples[static_cast<std::size_t>(i) * channels + c] = ToSample(last[c] * amplitude * Ramp(i, frames, rate));
        }
    return s;
}

std::string EncodeWave(const SSignal& signal) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(signal.samples.size() * 2);
    std::string s = "RIFF";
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
    while (ogg_stream_flush(&os, &og) != 0)
        AppendPage(out, og);
    const int frames = signal.Frames();
    const int chunk = 1024;
    bool eos = false;
    for (int at = 0; !eos;) {
        const int n = std::min(chunk, frames - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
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

std::string MakeSoundBytes(int index) {
    switch (index) {
        case 0: return EncodeWave(MakeTone(1, 22050, 1.0, 110.0, 0.6));
        case 1: return EncodeWave(MakeTone(1, 22050, 0.2, 880.0, 0.5));
        case 2: return EncodeWave(MakeNoise(1, 22050, 0.25, 0.6, 0.8, 11));
        case 3: return EncodeWave(MakeNoise(1, 22050, 0.25, 0.7, 0.8, 12));
        case 4: return EncodeWave(MakeNoise(1, 22050, 0.25, 0.8, 0.8, 13));
        case 5: return EncodeOggVorbis(MakeTone(2, 44100, 0.15, 1200.0, 0.5, 1500.0), 0x5301);
        case 6: return EncodeOggVorbis(MakeNoise(2, 44100, 2.0, 0.3, 0.4, 21), 0x5302);
        case 7: return EncodeOggVorbis(MakeNoise(2, 44100, 2.0, 0.95, 0.6, 22), 0x5303);
        case 8: return EncodeOggVorbis(MakeNoise(2, 44100, 1.5, 0.99, 0.9, 23), 0x5304);
        case 9: return EncodeWave(MakeTone(1, 22050, 0.4, 660.0, 0.5, 990.0));
        case 10: return EncodeOggVorbis(MakeNoise(1, 22050, 3.0, 0.2, 0.3, 24), 0x5305);
        default: return EncodeWave(MakeNoise(1, 22050, 0.3, 0.5, 0.7, 25));
    }
}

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
    CSampleDB db(base);
    if (!db.IsOpen())
        return false;
    DataBase& s = db.Store();
    if (!s.SelectTable("Sounds"))
        return false;
    for (const SSampleSound& r : kSounds) {
        if (!(s.Append(r.szID) && s.SetField("FileName", r.szFile) && s.SetField("Volume", r.fVolume) &&
              s.SetField("3DSound", r.i3D) && s.SetField("MinDist", r.fMinDist) && s.Post()))
            return false;
    }
    return db.Close();
}

bool WriteSampleMusic(const fs::path& base) {
    // Loading: over two blocks and not a multiple of one; menu: under one block.
    const double block = static_cast<double>(kMusicBlockFrames) / 44100.0;
    const SSignal loading = MakeTone(2, 44100, 2.0 * block + 1.3, 220.0, 0.4, 277.18);
    const SSignal menu = MakeTone(2, 44100, 0.6 * block, 330.0, 0.4, 415.3);
    // The sample track's own music, heard after GO: a lower chord over three blocks.
    const SSignal track = MakeTone(2, 44100, 3.0 * block, 196.0, 0.35, 246.94);
    if (!WriteBytes(base / "Data/Music/loading.ogg", EncodeOggVorbis(loading, 0x4D01)) ||
        !WriteBytes(base / "Data/Music/menu.ogg", EncodeOggVorbis(menu, 0x4D02)) ||
        !WriteBytes(base / "Data/Music/track02.ogg", EncodeOggVorbis(track, 0x4D03)))
        return false;
    CSampleDB db(base);
    if (!db.IsOpen())
        return false;
    DataBase& s = db.Store();
    if (!s.SelectTable("Music"))
        return false;
    const struct {
        const char* id;
        const char* file;
    } rows[] = {{"MUS_LOADING", "Data\\Music\\loading.ogg"},
                {"MUS_MENU", "Data\\Music\\menu.ogg"},
                {"MUS_WIN", "Data\\Music\\menu.ogg"},
                {"MUS_LOSE", "Data\\Music\\loading.ogg"},
                {"MUS_TRACK_02", "Data\\Music\\track02.ogg"}};
    for (const auto& r : rows)
        if (!(s.Append(r.id) && s.SetField("Filename", r.file) && s.SetField("Type", 0) && s.Post()))
            return false;
    return db.Close();
}

}  // namespace sampledata

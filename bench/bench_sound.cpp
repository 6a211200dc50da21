// Sound benchmarks, each beside its plain baseline in the same run:
// - music: one block refill of the stream (decode, staging, block write into the ring)
//   against plain libvorbisfile ov_read of the same number of bytes of the same file;
// - mixing: one 1/60 s frame of N playing 3D voices through our layer on the loopback device,
//   against the same frame rendered by OpenAL directly with N plain sources on one buffer;
// - frame processing: the sound manager's work for one frame with N queued looping 3D sources
//   that move every frame (limit 10), against the same weighing, stable sort and choice of
//   the 10 heaviest over a packed array in plain C++.
#include <benchmark/benchmark.h>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/Sound.h"
#include "audio/SoundManager.h"
#include "audio/SoundMusic.h"
#include "tools/lib/SoundWriter.h"

namespace {

// The track is encoded and written on the first call only. Later calls return the stored path, so
// the layer and the plain decoder read the same file.
const std::string& TrackPath() {
    static const std::string path = [] {
        const auto p = std::filesystem::temp_directory_path() / "velkor-bench-track.ogg";
        sampledata::WriteBytes(p, sampledata::EncodeOggVorbis(
                                      sampledata::MakeTone(2, 44100, 8.0, 220.0, 0.4, 277.0), 0x4242));
        return p.string();
    }();
    return path;
}

// Opens up the inherited PreLoad and ReadData, so the benchmark can request one block refill at a
// time instead of waiting for playback to need one.
class CBenchMusic : public CSoundMusicOGG {
public:
    using CSoundMusicOGG::PreLoad;
    using CSoundMusicOGG::ReadData;
    // Writes the base class flag directly. The benchmark asks for as many blocks as its iterations
    // require, which can exceed what a short track holds.
    void SetLoop(bool loop) { m_bLoop = loop; }
};

// Each iteration is one ReadData call and is credited with one kBlockSize block, the same amount
// the plain decoder fills per iteration. That makes the two bytes-per-second figures comparable.
void BM_MusicBlockRefill(benchmark::State& state) {
    // Loopback output is selected before the device is initialised and switched off again only
    // after Done.
    platform::dsound::SetLoopbackOutput(true);
    CSound device;
    device.Init(SSoundFormat{});
    {
        // The inner scope destroys the music object before the device is shut down, since it works
        // with the DirectSound pointer obtained from that device.
        CBenchMusic music;
        music.SetFile(TrackPath().c_str());
        music.SetDirectSound(device.GetDirectSound());
        // Runs ahead of the timed loop, so the preparation of the stream is not counted in the
        // refill time.
        music.PreLoad(0);
        music.SetLoop(true);
        for (auto _ : state)
            music.ReadData();
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * CSoundMusic::kBlockSize);
        music.Stop();
    }
    device.Done();
    platform::dsound::SetLoopbackOutput(false);
}
BENCHMARK(BM_MusicBlockRefill)->Unit(benchmark::kMillisecond);

void BM_PlainOvReadBlock(benchmark::State& state) {
    std::FILE* f = std::fopen(TrackPath().c_str(), "rb");
    OggVorbis_File vf;
    // On success the decoder takes over the FILE, and ov_clear closes it at the end. That is why
    // there is no fclose here.
    ov_open(f, &vf, nullptr, 0);
    std::vector<char> out(CSoundMusic::kBlockSize);
    for (auto _ : state) {
        std::size_t fill = 0;
        while (fill < out.size()) {
            int section = 0;
            // Asks for at most 4096 bytes and never for more than the block still lacks, so the
            // buffer cannot be overrun: with 1000 bytes missing it asks for 1000. The arguments 0,
            // 2, 1 select little-endian, 16-bit, signed samples. ov_read may return less than
            // requested, hence the loop.
            const long got = ov_read(&vf, out.data() + fill, static_cast<int>(std::min<std::size_t>(4096, out.size() - fill)),
                                     0, 2, 1, &section);
            // Zero means the end of the track. The decoder goes back to the start and keeps
            // filling the same block, which matches looping playback and keeps the bytes per
            // iteration constant.
            if (got <= 0) {
                ov_raw_seek(&vf, 0);
                continue;
            }
            fill += static_cast<std::size_t>(got);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * CSoundMusic::kBlockSize);
    ov_clear(&vf);
}
BENCHMARK(BM_PlainOvReadBlock)->Unit(benchmark::kMillisecond);

// 44100 / 60 = 735 sample frames for each rendered picture frame.
constexpr int kFrameSamples = 44100 / 60;

// One second of a sine at 16 bits. A step of 0.0627 radians per sample is about 440 Hz at 44100
// samples per second, and the amplitude of 8000 is roughly a quarter of full scale.
std::vector<std::int16_t> MonoTone() {
    std::vector<std::int16_t> s(44100);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(8000.0 * std::sin(0.0627 * static_cast<double>(i)));
    return s;
}

// Sets up N looping 3D voices and times only the rendering of one 735-sample frame. Creating,
// placing and starting the voices happens before the loop.
void BM_MixVoicesLayer(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    platform::dsound::SetLoopbackOutput(true);
    IDirectSound8* ds = nullptr;
    DirectSoundCreate8(nullptr, &ds, nullptr);
    const auto tone = MonoTone();
    // The fields must agree with each other: 16-bit mono makes 2 bytes per sample frame, and 44100
    // * 2 = 88200 bytes per second.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME,
                      static_cast<DWORD>(tone.size() * 2), 0, &f};
    IDirectSoundBuffer8* first = nullptr;
    ds->CreateSoundBuffer(&desc, &first, nullptr);
    void* p = nullptr;
    DWORD n = 0;
    // DSBLOCK_ENTIREBUFFER makes the offset and size arguments irrelevant. n receives the whole
    // length, 44100 samples * 2 = 88200 bytes, which equals the size of the tone copied next.
    first->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    std::memcpy(p, tone.data(), n);
    first->Unlock(p, n, nullptr, 0);
    std::vector<IDirectSoundBuffer8*> buffers{first};
    for (int i = 1; i < voices; ++i) {
        IDirectSoundBuffer8* d = nullptr;
        // A duplicate shares the sample memory of the first buffer, so all voices play one copy of
        // the tone, like the single OpenAL buffer in the baseline. With one voice no duplicate is
        // made.
        ds->DuplicateSoundBuffer(first, &d);
        buffers.push_back(d);
    }
    for (int i = 0; i < voices; ++i) {
        IDirectSound3DBuffer8* b3 = nullptr;
        buffers[i]->Get3DBuffer(&b3);
        // Spreads the voices over x from -3 to 3 and z from 1 to 5. Voice 9 lands at x = 2 - 3 =
        // -1 and z = 4 + 1 = 5. No voice sits on the listener, because z is at least 1.
        b3->SetPosition(static_cast<float>(i % 7) - 3.0f, 0.0f, static_cast<float>(i % 5) + 1.0f, DS3D_IMMEDIATE);
        // Drops only the reference to the 3D interface. The buffer itself stays alive through the
        // vector.
        b3->Release();
        buffers[i]->Play(0, 0, DSBPLAY_LOOPING);
    }
    std::vector<std::int16_t> out(kFrameSamples * 2);
    for (auto _ : state)
        platform::dsound::RenderLoopback(out.data(), kFrameSamples);
    for (auto* b : buffers)
        b->Release();
    ds->Release();
    platform::dsound::SetLoopbackOutput(false);
}
BENCHMARK(BM_MixVoicesLayer)->Arg(1)->Arg(16)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

// Renders the same tone at mirrored positions without the layer. HRTF is turned off explicitly, so
// its filtering does not add to the cost of a voice.
void BM_MixVoicesPlainOpenAL(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    ALCdevice* dev = alcLoopbackOpenDeviceSOFT(nullptr);
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                            ALC_FREQUENCY, 44100, ALC_HRTF_SOFT, ALC_FALSE, 0};
    ALCcontext* ctx = alcCreateContext(dev, attrs);
    alcMakeContextCurrent(ctx);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    const auto tone = MonoTone();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), static_cast<ALsizei>(tone.size() * 2), 44100);
    std::vector<ALuint> sources(static_cast<std::size_t>(voices));
    alGenSources(voices, sources.data());
    for (int i = 0; i < voices; ++i) {
        alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(sources[i], AL_LOOPING, AL_TRUE);
        // OpenAL looks along negative z while DirectSound looks along positive z, so z is negated.
        // Voice 9 is at z = -5 here and at 5 in the layer.
        alSource3f(sources[i], AL_POSITION, static_cast<float>(i % 7) - 3.0f, 0.0f, -static_cast<float>(i % 5) - 1.0f);
        alSourcePlay(sources[i]);
    }
    std::vector<std::int16_t> out(kFrameSamples * 2);
    // A frame of 735 samples fits into one slice of 1024, so the inner loop makes a single render
    // call per frame.
    for (auto _ : state) {
        // The same slices as the layer renders in.
        for (int done = 0; done < kFrameSamples; done += 1024)
            alcRenderSamplesSOFT(dev, out.data(), std::min(1024, kFrameSamples - done));
    }
    // The order matters: a buffer cannot be deleted while a source still uses it, and the context
    // is released and destroyed before its device is closed.
    alDeleteSources(voices, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ctx);
    alcCloseDevice(dev);
}
BENCHMARK(BM_MixVoicesPlainOpenAL)->Arg(1)->Arg(16)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

// The multipliers scatter the indices: source 10 in frame 3 gets x = 170 - 100 + 0.15 = 70.15 and
// z = 110 - 100 + 0.5 = 10.5. The half unit keeps z away from zero, so the distance used as a
// divisor in the plain version cannot be zero. The drift wraps every 20 frames.
D3DXVECTOR3 SourcePosition(int i, int frame) {
    // Spread over a 200 x 200 area around the listener, drifting a little every frame.
    const float drift = 0.05f * static_cast<float>(frame % 20);
    return D3DXVECTOR3(static_cast<float>((i * 37) % 200) - 100.0f + drift, 0.0f,
                       static_cast<float>((i * 91) % 200) - 100.0f + 0.5f);
}

// Times one frame of the manager: moving every source and then one ApplySettings. The record is
// filled in by hand with the volume 1 and minimum distance 30 that the plain version uses.
void BM_FrameProcessingManager(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    platform::dsound::SetLoopbackOutput(true);
    const auto path = std::filesystem::temp_directory_path() / "velkor-bench-source.wav";
    sampledata::WriteBytes(path, sampledata::EncodeWave(sampledata::MakeTone(1, 22050, 1.0, 300.0)));
    {
        CSoundManager mng;
        mng.InitSnd(SSoundFormat{});
        SNameID id("SND_BENCH");
        mng.AddRecord(id, true);
        SSoundRecord* r = mng.GetRecord(id.iID);
        std::snprintf(r->szFileName, sizeof(r->szFileName), "%s", path.string().c_str());
        r->b3DSound = true;
        r->fMinDist = 30.0f;
        r->fVolume = 1.0f;
        mng.InitMngr("Sounds");
        // Matches the threshold of 10 in the plain version.
        mng.SetLimitSoundSource(10);
        mng.LoadResource(id);
        // Waits for the load before the first source is added, so loading does not run into the
        // measured frames.
        mng.WaitLoad();
        std::vector<int> handles;
        for (int i = 0; i < count; ++i) {
            const int h = mng.AddSndSrc(id, SourcePosition(i, 0));
            mng.PlaySndSrc(h, true, false, false);
            handles.push_back(h);
        }
        int frame = 0;
        // Three untimed passes let the manager deal with the newly queued sources, so their
        // start-up cost falls outside the measurement.
        for (int i = 0; i < 3; ++i)
            mng.ApplySettings();
        for (auto _ : state) {
            ++frame;
            for (int i = 0; i < count; ++i)
                mng.SetPosSndSrc(handles[i], SourcePosition(i, frame));
            mng.ApplySettings();
        }
        state.counters["queued"] = mng.GetQueueCount();
    }
    platform::dsound::SetLoopbackOutput(false);
}
BENCHMARK(BM_FrameProcessingManager)->Arg(16)->Arg(128)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The weight is volume / distance * minDist, so a source 60 units away weighs 1 / 60 * 30 = 0.5.
// The positions stay within about 142 units, where the weight is above 0.2, so every source passes
// both limits and the sort handles the full count.
void BM_FrameProcessingPlain(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    struct SPlain {
        D3DXVECTOR3 pos;
        float volume, minDist, maxDist;
    };
    std::vector<SPlain> sources(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        sources[i] = SPlain{SourcePosition(i, 0), 1.0f, 30.0f, 300.0f};
    std::vector<std::pair<int, float>> candidates;
    // Reserves room for all sources, so no allocation happens inside the timed loop.
    candidates.reserve(sources.size());
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        candidates.clear();
        for (int i = 0; i < count; ++i) {
            SPlain& s = sources[i];
            s.pos = SourcePosition(i, frame);
            const float d = std::sqrt(s.pos.x * s.pos.x + s.pos.y * s.pos.y + s.pos.z * s.pos.z);
            const float w = d < s.maxDist ? s.volume / d * s.minDist : 0.0f;
            if (w > 0.01f)
                candidates.emplace_back(i, w);
        }
        // Up to 10 candidates need no ranking. Above that the 10 heaviest end up in front, and the
        // stable sort keeps sources of equal weight in their original order.
        if (candidates.size() > 10)
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
        benchmark::DoNotOptimize(candidates.data());
    }
}
BENCHMARK(BM_FrameProcessingPlain)->Arg(16)->Arg(128)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

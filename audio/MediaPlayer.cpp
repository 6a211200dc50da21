/*
 * Decodes an Ogg file held in memory and paces its pictures by a clock that starts with its sound.
 * Play loads the file and passes the bytes to PlayMemory, which parses the headers, checks the
 * format, opens the decoders, the video output and a looping sound buffer, and then enters
 * PlayLoop. These resources live in one SState on the stack, so an early return frees just what
 * was opened. Data moves in chunks of up to 4096 bytes from ReadMore through Ogg pages into a
 * packet queue per stream, then into staging for WriteSound and pixels for ShowFrame.
 */
#include "audio/MediaPlayer.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

#include "engine/Log.h"
#include "platform/PathResolver.h"
#include "platform/WinTime.h"

namespace {

// WriteSound locks the samples and the pad in one piece, and DirectSound refuses a lock larger
// than the buffer, so one write carries at most 1000000 - 100000 = 900000 bytes. For 16-bit stereo
// at 44100 Hz, 176400 bytes a second, the ring holds about 5.7 seconds and the pad about 0.57.
constexpr DWORD kRingBytes = 1000000;
constexpr DWORD kSilencePad = 100000;
constexpr std::size_t kStagingSamples = 1000000;
// Seconds of sound that may be queued ahead of the clock before PlayLoop holds back the next
// batch.
constexpr double kSoundLead = 1.25;
// A picture is shown this many seconds after its own time: one stamped 2.0 is due at clock 2.15.
constexpr double kDisplayDelay = 0.15;

// Seconds from the performance counter, which has no fixed zero, so PlayLoop works with
// differences between two calls.
double Now() {
    LARGE_INTEGER c{}, f{};
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return f.QuadPart ? static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart) : 0.0;
}

}  // namespace

// A 1280x544 frame on a 1920x1080 screen gets height 1920 * 544 / 1280 = 816 and y = (1080 - 816)
// / 2 = 132. A 640x480 frame would need 1440 lines, so it is cut to 1080 at y 0 and loses its
// proportions, since the width stays full. A frame width of zero or less gives height 0 instead of
// a division by zero.
SVideoRect ComputeVideoRect(int screenWidth, int screenHeight, int frameWidth, int frameHeight) {
    SVideoRect r{0, 0, screenWidth, 0};
    if (frameWidth <= 0)
        return r;
    // The product is formed in 64 bits because it can pass the int range before the division
    // brings it down.
    r.height = std::min(screenHeight, static_cast<int>(static_cast<long long>(screenWidth) * frameHeight / frameWidth));
    r.y = (screenHeight - r.height) / 2;
    return r;
}

// Each U and V sample serves a block of 2x2 pixels, hence row / 2 and one k for two pixels. With Y
// 100, V 148 and U 118, cr is 40 and cb is -20, so the pixel becomes red 140, green 100, blue 80,
// or 0x008C6450. Output rows are packed at exactly width pixels, whatever the strides of the
// input.
void ConvertYuvFrame(const std::uint8_t* y, int yStride, const std::uint8_t* u, const std::uint8_t* v, int uvStride,
                     int width, int height, std::uint32_t* out) {
    for (int row = 0; row < height; ++row) {
        std::uint32_t* line = out + static_cast<std::ptrdiff_t>(row) * width;
        const std::uint8_t* yl = y + static_cast<std::ptrdiff_t>(row) * yStride;
        const std::uint8_t* ul = u + static_cast<std::ptrdiff_t>(row / 2) * uvStride;
        const std::uint8_t* vl = v + static_cast<std::ptrdiff_t>(row / 2) * uvStride;
        for (int k = 0; k < width / 2; ++k) {
            const int cr = 2 * (vl[k] - 128), cb = 2 * (ul[k] - 128);
            for (int i = 0; i < 2; ++i) {
                const int g = yl[2 * k + i];
                const int r = std::clamp(g + cr, 0, 255), b = std::clamp(g + cb, 0, 255);
                line[2 * k + i] = static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
                                  static_cast<std::uint32_t>(b);
            }
        }
        // The loop above works in pairs, so the last column of an odd width is not reached; it is
        // set to black rather than left with old contents.
        if (width & 1)
            line[width - 1] = 0;
    }
}

// Everything one Play opens; the destructor releases whatever was opened, also after a header
// failure.
struct CMediaPlayer::SState {
    // Borrowed from the caller of PlayMemory, not copied: the bytes must stay in place until
    // playback returns.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0, pos = 0;
    const char* name = "";
    ogg_sync_state oy{};
    ogg_stream_state to{}, vo{};
    bool hasTheora = false, hasVorbis = false;
    int theoraHeaders = 0, vorbisHeaders = 0;
    th_info ti{};
    th_comment tc{};
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    vorbis_info vi{};
    vorbis_comment vc{};
    vorbis_dsp_state vd{};
    vorbis_block vb{};
    // Set after both vd and vb are initialised; the destructor clears them just in that case.
    bool vorbisSynthesis = false;
    IDirectSoundBuffer8* buffer = nullptr;
    DWORD writePos = 0;
    std::vector<std::int16_t> staging;
    // Samples waiting in staging, counted over all channels: one stereo moment adds two.
    std::size_t count = 0;
    std::vector<std::uint32_t> pixels;
    IMediaOutput* output = nullptr;
    bool videoBegun = false;

    SState() {
        ogg_sync_init(&oy);
        th_info_init(&ti);
        th_comment_init(&tc);
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
    }
    // The order matters: the sound buffer is stopped before its release, and the Vorbis block and
    // synthesis state go before vorbis_info, which they refer to. The flags and null checks make
    // this work for a state that was filled only partly, such as after a failed header.
    ~SState() {
        if (buffer) {
            buffer->Stop();
            buffer->Release();
        }
        if (videoBegun && output)
            output->EndVideo();
        if (decoder)
            th_decode_free(decoder);
        if (setup)
            th_setup_free(setup);
        if (vorbisSynthesis) {
            vorbis_block_clear(&vb);
            vorbis_dsp_clear(&vd);
        }
        if (hasTheora)
            ogg_stream_clear(&to);
        if (hasVorbis)
            ogg_stream_clear(&vo);
        th_comment_clear(&tc);
        th_info_clear(&ti);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
        ogg_sync_clear(&oy);
    }

    // Feeds the next chunk of the file to the Ogg sync layer and returns its length. A 10000-byte
    // file arrives as 4096, 4096 and 1808 bytes, then 0. Callers take 0 as the end of the input,
    // and a failed buffer request gives the same answer.
    long ReadMore() {
        const std::size_t n = std::min<std::size_t>(4096, size - pos);
        if (n == 0)
            return 0;
        char* dst = ogg_sync_buffer(&oy, 4096);
        if (!dst)
            return 0;
        std::memcpy(dst, data + pos, n);
        ogg_sync_wrote(&oy, static_cast<long>(n));
        pos += n;
        return static_cast<long>(n);
    }
    // The page is offered to both streams without looking at its serial number, because
    // ogg_stream_pagein refuses a page that belongs to another stream.
    void QueuePage(ogg_page& og) {
        if (hasTheora)
            ogg_stream_pagein(&to, &og);
        if (hasVorbis)
            ogg_stream_pagein(&vo, &og);
    }
    void QueuePages() {
        ogg_page og;
        while (ogg_sync_pageout(&oy, &og) > 0)
            QueuePage(og);
    }

    // Works in two phases. The first tries the opening packet of each beginning-of-stream page as
    // Theora, then as Vorbis, and keeps the first match of either codec; it ends at the first
    // other page, which is queued, or at the end of the data. The second collects packets until
    // each stream found has its three headers. Finding no stream still returns true, so PlayMemory
    // checks hasTheora itself.
    bool ReadHeaders() {
        ogg_page og;
        ogg_packet op;
        bool beginning = true;
        while (beginning) {
            if (ReadMore() == 0)
                break;
            while (ogg_sync_pageout(&oy, &og) > 0) {
                if (!ogg_page_bos(&og)) {
                    QueuePage(og);
                    beginning = false;
                    break;
                }
                ogg_stream_state test;
                ogg_stream_init(&test, ogg_page_serialno(&og));
                ogg_stream_pagein(&test, &og);
                if (ogg_stream_packetout(&test, &op) != 1) {
                    ogg_stream_clear(&test);
                    continue;
                }
                if (!hasTheora && th_decode_headerin(&ti, &tc, &setup, &op) > 0) {
                    // The bitwise copy moves ownership of the stream's buffers to the member, so
                    // test must not be cleared here. Its first header is already consumed, which
                    // is why the count starts at 1.
                    std::memcpy(&to, &test, sizeof(test));
                    hasTheora = true;
                    theoraHeaders = 1;
                } else if (!hasVorbis && vorbis_synthesis_headerin(&vi, &vc, &op) == 0) {
                    std::memcpy(&vo, &test, sizeof(test));
                    hasVorbis = true;
                    vorbisHeaders = 1;
                } else {
                    ogg_stream_clear(&test);
                }
            }
        }
        while ((hasTheora && theoraHeaders < 3) || (hasVorbis && vorbisHeaders < 3)) {
            int r;
            while (hasTheora && theoraHeaders < 3 && (r = ogg_stream_packetout(&to, &op)) != 0) {
                if (r < 0 || th_decode_headerin(&ti, &tc, &setup, &op) <= 0)
                    return false;
                ++theoraHeaders;
            }
            while (hasVorbis && vorbisHeaders < 3 && (r = ogg_stream_packetout(&vo, &op)) != 0) {
                if (r < 0 || vorbis_synthesis_headerin(&vi, &vc, &op) != 0)
                    return false;
                ++vorbisHeaders;
            }
            // Pages already complete in the sync layer are used up before more bytes are read.
            // Running out of bytes with a header still due fails the file.
            if ((hasTheora && theoraHeaders < 3) || (hasVorbis && vorbisHeaders < 3)) {
                if (ogg_sync_pageout(&oy, &og) > 0)
                    QueuePage(og);
                else if (ReadMore() == 0)
                    return false;
            }
        }
        return true;
    }

    // Writes the staged samples (n bytes) and a silence pad after them.
    void WriteSound(DWORD n) {
        if (!buffer)
            return;
        n = std::min(n, kRingBytes - kSilencePad);
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // The lock may wrap round the end of the ring. At writePos 950000 with n 20000, the 120000
        // bytes come back as 50000 and 70000: the samples and 30000 bytes of silence fill the
        // first part, silence the second.
        HRESULT hr = buffer->Lock(writePos, n + kSilencePad, &p1, &n1, &p2, &n2, 0);
        if (hr == DSERR_BUFFERLOST) {
            buffer->Restore();
            hr = buffer->Lock(writePos, n + kSilencePad, &p1, &n1, &p2, &n2, 0);
        }
        if (FAILED(hr))
            return;
        const auto* src = reinterpret_cast<const std::uint8_t*>(staging.data());
        const DWORD first = std::min(n, n1);
        std::memcpy(p1, src, first);
        std::memset(static_cast<std::uint8_t*>(p1) + first, 0, n1 - first);
        if (p2 && n2) {
            const DWORD second = n - first;
            std::memcpy(p2, src + first, second);
            std::memset(static_cast<std::uint8_t*>(p2) + second, 0, n2 - second);
        }
        buffer->Unlock(p1, n1, p2, n2);
        // The position moves past the samples but not the pad, so the next write replaces the
        // silence. If writes fall behind, the looping buffer runs into silence first and not into
        // old sound.
        writePos = (writePos + n) % kRingBytes;
    }

    void ShowFrame() {
        th_ycbcr_buffer ycbcr;
        if (th_decode_ycbcr_out(decoder, ycbcr) != 0)
            return;
        // The visible picture is a window in a larger coded frame. An offset of 16, 8 starts the
        // luma plane 8 rows down and 16 columns in, but the chroma planes 4 and 8, as they have
        // half the resolution both ways.
        const int w = static_cast<int>(ti.pic_width), h = static_cast<int>(ti.pic_height);
        const th_img_plane& yp = ycbcr[0];
        const th_img_plane& up = ycbcr[1];
        const th_img_plane& vp = ycbcr[2];
        const int px = static_cast<int>(ti.pic_x), py = static_cast<int>(ti.pic_y);
        ConvertYuvFrame(yp.data + py * yp.stride + px, yp.stride, up.data + (py / 2) * up.stride + px / 2,
                        vp.data + (py / 2) * vp.stride + px / 2, up.stride, w, h, pixels.data());
        output->ShowFrame(pixels.data(), w, h);
    }
};

CMediaPlayer::CMediaPlayer() : m_pOutput(nullptr), m_iShown(0) {}
CMediaPlayer::~CMediaPlayer() = default;

IInterface* CreateMediaPlayer() { return new CMediaPlayer; }

// Reads the whole file first; the vector outlives the playback because PlayMemory returns when the
// picture has ended. A null path, a missing file, a size out of range or a short read all give
// RESULT_END, the same as a normal ending.
int CMediaPlayer::Play(const char* path, bool) {
    XTRY
        std::FILE* f = path ? platform::OpenFile(path, "rb") : nullptr;
        if (!f)
            return RESULT_END;
        std::vector<std::uint8_t> bytes;
        bool ok = std::fseek(f, 0, SEEK_END) == 0;
        const long size = ok ? std::ftell(f) : -1;
        if (size <= 0 || static_cast<unsigned long>(size) > kMaxVideoBytes) {
            g_Log.Error("CMediaPlayer::Play - %s has a size out of range", path);
            ok = false;
        } else {
            std::fseek(f, 0, SEEK_SET);
            bytes.resize(static_cast<std::size_t>(size) + 1024);
            ok = std::fread(bytes.data(), 1, static_cast<std::size_t>(size), f) == static_cast<std::size_t>(size);
        }
        std::fclose(f);
        if (!ok)
            return RESULT_END;
        return PlayMemory(bytes.data(), static_cast<std::size_t>(size), path);
    XCATCH("CMediaPlayer::Play")
}

int CMediaPlayer::PlayMemory(const std::uint8_t* bytes, std::size_t size, const char* name) {
    XTRY
        m_iShown = 0;
        SState s;
        s.data = bytes;
        s.size = size;
        s.name = name;
        s.output = m_pOutput;
        if (!m_pOutput)
            return RESULT_END;
        if (!s.ReadHeaders() || !s.hasTheora) {
            g_Log.Error("CMediaPlayer::Play - can`t read the headers of %s", name);
            return RESULT_END;
        }
        // ConvertYuvFrame relies on 4:2:0 chroma, and the picture window must lie inside the coded
        // frame or ShowFrame would read beyond the planes. These checks therefore come before the
        // decoder and the pixel buffer are made.
        if (s.ti.pixel_fmt != TH_PF_420 || s.ti.pic_width == 0 || s.ti.pic_height == 0 ||
            s.ti.pic_width > static_cast<unsigned>(kMaxVideoSide) ||
            s.ti.pic_height > static_cast<unsigned>(kMaxVideoSide) ||
            s.ti.pic_x + s.ti.pic_width > s.ti.frame_width || s.ti.pic_y + s.ti.pic_height > s.ti.frame_height ||
            (s.hasVorbis && (s.vi.channels < 1 || s.vi.channels > 2 || s.vi.rate < 8000 || s.vi.rate > 192000))) {
            g_Log.Error("CMediaPlayer::Play - %s has an unsupported picture or sound format", name);
            return RESULT_END;
        }
        s.decoder = th_decode_alloc(&s.ti, s.setup);
        if (!s.decoder)
            return RESULT_END;
        if (s.hasVorbis) {
            if (vorbis_synthesis_init(&s.vd, &s.vi) != 0)
                return RESULT_END;
            vorbis_block_init(&s.vd, &s.vb);
            s.vorbisSynthesis = true;
        }
        if (!m_pOutput->BeginVideo(static_cast<int>(s.ti.pic_width), static_cast<int>(s.ti.pic_height)))
            return RESULT_END;
        // Set after BeginVideo has succeeded, so the destructor pairs EndVideo with it and not
        // with a failed attempt.
        s.videoBegun = true;
        s.pixels.assign(static_cast<std::size_t>(s.ti.pic_width) * s.ti.pic_height, 0);
        if (s.hasVorbis) {
            IDirectSound8* ds = m_pOutput->GetDirectSound();
            if (!ds) {
                // Without a sound buffer nothing would pace the picture: no video then.
                g_Log.Error("No sounds");
                return RESULT_END;
            }
            WAVEFORMATEX wf{WAVE_FORMAT_PCM, static_cast<WORD>(s.vi.channels), static_cast<DWORD>(s.vi.rate), 0,
                            static_cast<WORD>(s.vi.channels * 2), 16, 0};
            wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
            DSBUFFERDESC desc{sizeof(DSBUFFERDESC),
                              DSBCAPS_LOCSOFTWARE | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_STICKYFOCUS |
                                  DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY,
                              kRingBytes, 0, &wf};
            if (FAILED(ds->CreateSoundBuffer(&desc, &s.buffer, nullptr)) || !s.buffer) {
                s.buffer = nullptr;
                g_Log.Error("Can`t get sound buffer");
                return RESULT_END;
            }
        }
        s.staging.assign(kStagingSamples, 0);
        return PlayLoop(s);
    XCATCH("Theora")
}

// One pass decodes sound until a batch is ready or its packets run out, decodes a picture, writes
// the batch if the lead allows, shows the picture if it is due, then checks the skip key and the
// device. soundReady and frameReady mark a finished item that waits for output; while one is set,
// its decoder rests. Playback begins once both are set.
int CMediaPlayer::PlayLoop(SState& s) {
    IMediaOutput& out = *m_pOutput;
    ogg_packet op;
    // Without sound, 1 for both keeps the divisions by them defined.
    const int channels = s.hasVorbis ? s.vi.channels : 1;
    const double rate = s.hasVorbis ? static_cast<double>(s.vi.rate) : 1.0;
    const std::size_t halfSecond = static_cast<std::size_t>(rate * channels * 0.5);
    double audioTime = 0.0, frameTime = 0.0;
    bool soundReady = false, frameReady = false, started = false, soundStarted = false;
    bool late1 = false, late2 = false, late3 = false;
    int sinceKey = 0;
    int result = RESULT_END;

    out.Clear(0xFF000000u);
    double start = Now();
    Sleep(10);
    start = Now();
    for (;;) {
        // Everything was queued before this pass: what is not decoded now never will be.
        const bool exhausted = s.pos >= s.size;
        bool soundStalled = !s.hasVorbis;
        // Sound decoding.
        while (s.hasVorbis && !soundReady) {
            float** pcm = nullptr;
            const int n = vorbis_synthesis_pcmout(&s.vd, &pcm);
            if (n > 0) {
                const int take = std::min<int>(n, static_cast<int>((kStagingSamples - s.count) / channels));
                for (int i = 0; i < take; ++i)
                    for (int c = 0; c < channels; ++c)
                        s.staging[s.count++] =
                            static_cast<std::int16_t>(std::clamp(static_cast<int>(pcm[c][i] * 32767.0f), -32768, 32767));
                vorbis_synthesis_read(&s.vd, take);
                // Before the start a batch must exceed half a second, 44100 samples for stereo at
                // 44100 Hz; afterwards each decoded piece goes out at once. A full staging buffer
                // also ends the batch, and the samples not taken stay with the decoder.
                if (s.count > halfSecond || soundStarted || take < n)
                    soundReady = true;
            } else if (ogg_stream_packetout(&s.vo, &op) > 0) {
                if (vorbis_synthesis(&s.vb, &op) == 0)
                    vorbis_synthesis_blockin(&s.vd, &s.vb);
            } else {
                soundStalled = true;
                break;
            }
        }
        // Without sound that can still become ready playback never starts: it ends here.
        if (!started && exhausted && soundStalled && !soundReady)
            goto done;
        // Picture decoding.
        bool toSoundOutput = false;
        while (!frameReady) {
            if (ogg_stream_packetout(&s.to, &op) <= 0) {
                // No picture packet is queued. While sound is waiting or bytes remain, the pass
                // reads on and continues to the sound output, so a gap in the picture does not
                // starve the buffer.
                if (soundReady || s.pos + 1 < s.size) {
                    s.ReadMore();
                    s.QueuePages();
                    toSoundOutput = true;
                    break;
                }
                goto done;  // the video has ended
            }
            // Decoding a key frame makes sinceKey 1. With late1 set, six more frames are decoded
            // and the seventh is dropped; with late2 five more, with late3 none. Other frames
            // build on earlier ones, so after one drop the flags and the growing count drop the
            // rest up to the next key frame.
            if (th_packet_iskeyframe(&op) == 1) {
                late1 = late2 = late3 = false;
                sinceKey = 0;
            } else if (late3 || (late1 && sinceKey >= 7) || (late2 && sinceKey >= 6)) {
                ++sinceKey;  // dropped: late frames wait for the next key frame
                continue;
            }
            ogg_int64_t granule = 0;
            if (th_decode_packetin(s.decoder, &op, &granule) < 0)
                continue;
            frameTime = th_granule_time(s.decoder, granule);
            ++sinceKey;
            frameReady = true;
        }
        if (!toSoundOutput && !soundReady) {
            s.ReadMore();
            s.QueuePages();
        }
        // Sound output.
        if (started && soundReady && s.buffer) {
            const double now = Now();
            // With audioTime 3.0 a batch is held at clock 1.5 and goes out from 1.75. The first
            // batch skips this test because the clock is not yet tied to the sound.
            if (!soundStarted || audioTime - (now - start) <= kSoundLead) {
                s.WriteSound(static_cast<DWORD>(s.count * 2));
                audioTime += static_cast<double>(s.count) / channels / rate;
                s.count = 0;
                if (!soundStarted) {
                    // The clock restarts as the buffer begins to play, so frame times and heard
                    // sound share one zero.
                    start = Now();
                    s.buffer->Play(0, 0, DSBPLAY_LOOPING);
                }
                soundStarted = true;
                soundReady = false;
            }
        }
        // Showing.
        double elapsed = Now() - start;
        if (!started) {
            if (!(frameReady && soundReady)) {
                s.ReadMore();
                s.QueuePages();
            }
        } else if (frameReady) {
            // A picture stamped 2.0 is shown from clock 2.15; late1 is set past 2.25, late2 past
            // 2.35 and late3 past 2.45.
            if (frameTime <= elapsed - kDisplayDelay) {
                if (frameTime < elapsed - kDisplayDelay - 0.1)
                    late1 = true;
                if (frameTime < elapsed - kDisplayDelay - 0.2)
                    late2 = true;
                if (frameTime < elapsed - kDisplayDelay - 0.3)
                    late3 = true;
                s.ShowFrame();
                ++m_iShown;
                frameReady = false;
                s.ReadMore();
                s.QueuePages();
            } else if (!soundReady) {
                s.ReadMore();
                s.QueuePages();
            }
        } else {
            s.ReadMore();
            s.QueuePages();
        }
        elapsed = Now() - start;
        if (started) {
            // Writes no samples, just renews the silence after the last ones on each pass.
            s.WriteSound(0);
            // Gives up the processor when nothing presses: no lateness, enough sound queued and
            // the next picture not yet due.
            if (!late1 && audioTime >= elapsed + kSoundLead && frameTime > elapsed - kDisplayDelay)
                Sleep(1);
        }
        if (frameReady && soundReady && !started) {
            start = Now();
            started = true;
        }
        if (out.IsSkipPressed()) {
            result = RESULT_SKIP;
            break;
        }
        if (out.CheckDeviceLost()) {
            if (s.buffer)
                s.buffer->Stop();
            out.Clear(0xFFFF0000u);
            result = RESULT_DEVICE_LOST;
            break;
        }
        out.PumpMessages();
    }
// Reached from the breaks as well as the gotos, so each way out silences the buffer and leaves a
// black screen.
done:
    if (s.buffer)
        s.buffer->Stop();
    out.Clear(0xFF000000u);
    return result;
}

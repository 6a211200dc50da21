/*
 * Loads a WAV or Ogg Vorbis file into a DirectSound buffer and plays it through a growing pool of
 * voices. LoadFromFile picks a decoder by the first four bytes, both decoders deliver plain PCM,
 * and that is copied into the buffer of the first voice. Further voices duplicate that buffer when
 * all others are busy, up to a fixed limit. Play and GetSoundObject draw on the same pool, and the
 * reserved flag keeps Play away from voices that a caller holds. Init must supply a started device
 * before loading, and Unload destroys every voice, including those handed out.
 */
#include "audio/SoundContainer.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "engine/PackFiles.h"
#include "platform/PathResolver.h"

namespace {

// Builds the number from single bytes, so it works at unaligned offsets and whatever the byte
// order of the processor.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Accepting just 1 or 2 channels of 8 or 16 bits also guarantees a block size of at least one
// byte, which ReadWaveSound later divides by.
bool FormatAcceptable(const WAVEFORMATEX& f) {
    return (f.nChannels == 1 || f.nChannels == 2) && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

WAVEFORMATEX PcmFormat(int channels, long rate, int bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(rate);
    f.wBitsPerSample = static_cast<WORD>(bits);
    // Wide arithmetic: the values come from files and are checked after this.
    f.nBlockAlign = static_cast<WORD>(static_cast<long long>(channels) * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.cbSize = 0;
    return f;
}

// Leaves the file open for the caller to close. The 4096 bytes above the sound limit leave room
// for headers, while the samples themselves are measured in ReadWaveSound. An empty file succeeds
// here and is turned down there.
bool ReadWholeFile(std::FILE* f, std::vector<std::uint8_t>& out, const char* path) {
    if (std::fseek(f, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(f);
    if (size < 0 || static_cast<unsigned long>(size) > kMaxSoundBytes + 4096) {
        g_Log.Error("CSoundContainer::LoadFromFile - %s is too large", path);
        return false;
    }
    std::fseek(f, 0, SEEK_SET);
    out.resize(static_cast<std::size_t>(size));
    return out.empty() || std::fread(out.data(), 1, out.size(), f) == out.size();
}

}  // namespace

// Walks the chunks of a RIFF file, takes the format from "fmt " and copies the first "data" chunk
// that follows it. Other chunks are stepped over. On failure the reason is logged and out may
// already hold a format, so use it only after true.
bool ReadWaveSound(const std::uint8_t* bytes, std::size_t size, const char* name, SDecodedSound& out) {
    XTRY
        if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
            g_Log.Error("CSoundContainer::LoadFromFile - %s is not a RIFF WAVE file", name);
            return false;
        }
        // The RIFF chunk ends where it says or where the file does, whichever comes first.
        const std::size_t end = std::min<std::size_t>(size, 8 + static_cast<std::size_t>(Le32(bytes + 4)));
        bool haveFormat = false;
        std::size_t pos = 12;
        // Room for a whole chunk header is checked first, so body never exceeds end and the
        // subtractions "end - body" below cannot wrap around.
        while (pos + 8 <= end) {
            const std::uint8_t* chunk = bytes + pos;
            const std::size_t chunkSize = Le32(chunk + 4);
            const std::size_t body = pos + 8;
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                // The 16 bytes are the basic PCM fields; a longer chunk is accepted and its extra
                // bytes are skipped.
                if (chunkSize < 16 || body + 16 > end) {
                    g_Log.Error("CSoundContainer::LoadFromFile - %s has a short format chunk", name);
                    return false;
                }
                const std::uint8_t* f = bytes + body;
                if (Le16(f) != WAVE_FORMAT_PCM) {
                    g_Log.Error("CSoundContainer::LoadFromFile - %s is not PCM", name);
                    return false;
                }
                out.format = PcmFormat(Le16(f + 2), static_cast<long>(Le32(f + 4)), Le16(f + 14));
                // The block size is computed from channels and bits, then compared with the one
                // stored in the file, so a header that contradicts itself is refused.
                if (!FormatAcceptable(out.format) || Le16(f + 12) != out.format.nBlockAlign) {
                    g_Log.Error("CSoundContainer::LoadFromFile - %s has an unsupported format", name);
                    return false;
                }
                haveFormat = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (!haveFormat) {
                    g_Log.Error("CSoundContainer::LoadFromFile - %s has no format before its data", name);
                    return false;
                }
                if (chunkSize > end - body) {
                    g_Log.Error("CSoundContainer::LoadFromFile - %s is truncated", name);
                    return false;
                }
                // Cuts off an incomplete last frame: 1003 bytes of 16-bit stereo, at 4 bytes a
                // frame, become 1000.
                const std::size_t usable = chunkSize - chunkSize % out.format.nBlockAlign;
                if (usable < 4 || usable > kMaxSoundBytes) {
                    g_Log.Error("CSoundContainer::LoadFromFile - %s has a data size out of range", name);
                    return false;
                }
                out.data.assign(bytes + body, bytes + body + usable);
                return true;
            }
            if (chunkSize > end - body)
                break;
            // RIFF pads chunks to an even length without counting the pad byte, so a chunk of 7
            // bytes takes up 8.
            pos = body + chunkSize + (chunkSize & 1);
        }
        g_Log.Error("CSoundContainer::LoadFromFile - %s has no %s chunk", name, haveFormat ? "data" : "format");
        return false;
    XCATCH("ReadWaveSound")
}

namespace {

// Libogg and libvorbis states of one logical stream, cleared in any case.
struct SVorbisStream {
    ogg_stream_state os{};
    vorbis_info vi{};
    vorbis_comment vc{};
    vorbis_dsp_state vd{};
    vorbis_block vb{};
    // Record which libraries' states were set up, so that leaving early at any error clears just
    // those.
    bool bStream = false, bSynthesis = false;
    SVorbisStream() {
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
    }
    ~SVorbisStream() {
        // The block goes before the decoder state, and vorbis_info goes last because the decoder
        // state refers to it.
        if (bSynthesis) {
            vorbis_block_clear(&vb);
            vorbis_dsp_clear(&vd);
        }
        if (bStream)
            ogg_stream_clear(&os);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    }
};

// Feeds a memory block to libogg piece by piece. It does not copy the whole block or own it, so
// the bytes must outlive this object.
struct SOggInput {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t pos = 0;
    ogg_sync_state oy{};
    SOggInput(const std::uint8_t* b, std::size_t s) : bytes(b), size(s) { ogg_sync_init(&oy); }
    ~SOggInput() { ogg_sync_clear(&oy); }
    // Up to 4096 bytes into the sync layer; the count read.
    long Read() {
        const std::size_t n = std::min<std::size_t>(4096, size - pos);
        char* buffer = ogg_sync_buffer(&oy, 4096);
        // Failing to get a buffer looks like the end of the input to the callers, which ends their
        // loops.
        if (!buffer)
            return 0;
        std::memcpy(buffer, bytes + pos, n);
        ogg_sync_wrote(&oy, static_cast<long>(n));
        pos += n;
        return static_cast<long>(n);
    }
};

}  // namespace

// Decodes to 16-bit PCM in memory. Each turn of the outer loop handles one logical stream: first
// page, three headers, then audio until the stream ends. Chained streams are appended, and the
// format reported is that of the first.
bool DecodeOggSound(const std::uint8_t* bytes, std::size_t size, const char* name, SDecodedSound& out) {
    XTRY
        SOggInput in(bytes, size);
        ogg_page og;
        ogg_packet op;
        bool first = true;
        out.data.clear();
        for (;;) {
            const long got = in.Read();
            if (ogg_sync_pageout(&in.oy, &og) != 1) {
                // No page and a short read mean the input is used up, the normal way out after the
                // last stream. A full 4096 bytes without a page means this is not Ogg data.
                if (got < 4096)
                    break;
                g_Log.Error("CSoundContainer::LoadFromFile - %s is not an Ogg Vorbis file", name);
                return false;
            }
            SVorbisStream s;
            ogg_stream_init(&s.os, ogg_page_serialno(&og));
            s.bStream = true;
            if (ogg_stream_pagein(&s.os, &og) < 0) {
                g_Log.Error("Disparity version ogg in file %s", name);
                return false;
            }
            // The first packet is the identification header, which gives the channels and rate
            // tested next.
            if (ogg_stream_packetout(&s.os, &op) != 1 || vorbis_synthesis_headerin(&s.vi, &s.vc, &op) < 0) {
                g_Log.Error("Error header reading in ogg file - %s", name);
                return false;
            }
            if (s.vi.channels < 1 || s.vi.channels > 2 || s.vi.rate < static_cast<long>(DSBFREQUENCY_MIN) ||
                s.vi.rate > static_cast<long>(DSBFREQUENCY_MAX)) {
                g_Log.Error("CSoundContainer::LoadFromFile - %s has an unsupported format", name);
                return false;
            }
            if (first) {
                out.format = PcmFormat(s.vi.channels, s.vi.rate, 16);
                first = false;
            } else if (s.vi.channels != out.format.nChannels) {
                // Chained streams are appended to one buffer: they must interleave alike.
                g_Log.Error("CSoundContainer::LoadFromFile - %s chains streams of other channel counts", name);
                return false;
            }
            int headers = 0;
            // Counts the two remaining headers, comments and codebooks, which may spread over
            // several pages. The loops nest as input, pages and packets, each going back one level
            // when it runs dry.
            while (headers < 2) {
                while (headers < 2) {
                    const int r = ogg_sync_pageout(&in.oy, &og);
                    if (r == 0)
                        break;
                    // A negative result means libogg skipped bytes to find the next page; asking
                    // again continues from there.
                    if (r < 0)
                        continue;
                    ogg_stream_pagein(&s.os, &og);
                    while (headers < 2) {
                        const int p = ogg_stream_packetout(&s.os, &op);
                        if (p == 0)
                            break;
                        // A gap among the headers is fatal, since without the codebooks no audio
                        // packet can be decoded. A gap in the audio further down is just logged.
                        if (p < 0 || vorbis_synthesis_headerin(&s.vi, &s.vc, &op) < 0) {
                            g_Log.Error("Error header reading in ogg file - %s", name);
                            return false;
                        }
                        ++headers;
                    }
                }
                if (headers < 2 && in.Read() == 0) {
                    g_Log.Error("Error header reading in ogg file - %s", name);
                    return false;
                }
            }
            const int channels = s.vi.channels;
            // Limits one pass to 2048 frames for stereo or 4096 for mono, which is 8192 bytes in
            // both cases.
            const int convSize = 4096 / channels;
            if (vorbis_synthesis_init(&s.vd, &s.vi) != 0) {
                g_Log.Error("Error header reading in ogg file - %s", name);
                return false;
            }
            vorbis_block_init(&s.vd, &s.vb);
            // Set after both init calls, because the destructor clears the block and the decoder
            // state together.
            s.bSynthesis = true;
            bool eos = false;
            while (!eos) {
                while (!eos) {
                    const int r = ogg_sync_pageout(&in.oy, &og);
                    if (r == 0)
                        break;
                    if (r < 0)
                        continue;
                    ogg_stream_pagein(&s.os, &og);
                    for (;;) {
                        const int p = ogg_stream_packetout(&s.os, &op);
                        if (p == 0)
                            break;
                        if (p < 0) {
                            g_Log.Error("Data is fail in ogg file - %s", name);
                            continue;
                        }
                        // A nonzero result means the packet is not usable audio. It is left out
                        // and decoding goes on with the next one.
                        if (vorbis_synthesis(&s.vb, &op) == 0)
                            vorbis_synthesis_blockin(&s.vd, &s.vb);
                        float** pcm = nullptr;
                        int samples;
                        // One packet can yield more frames than a pass takes, so the loop runs
                        // until the decoder has none left.
                        while ((samples = vorbis_synthesis_pcmout(&s.vd, &pcm)) > 0) {
                            const int n = std::min(samples, convSize);
                            const std::size_t bytesOut = static_cast<std::size_t>(n) * channels * 2;
                            // Checked before the buffer grows, as a small compressed file can
                            // unpack to a very large sound.
                            if (out.data.size() + bytesOut > kMaxSoundBytes) {
                                g_Log.Error("CSoundContainer::LoadFromFile - %s decodes to more than %u bytes", name,
                                            static_cast<unsigned>(kMaxSoundBytes));
                                return false;
                            }
                            // The buffer grows with the sound instead of a fixed block being overrun.
                            const std::size_t at = out.data.size();
                            out.data.resize(at + bytesOut);
                            std::uint8_t* dst = out.data.data() + at;
                            for (int i = 0; i < n; ++i)
                                for (int c = 0; c < channels; ++c) {
                                    // Scales samples of -1 to 1 to 16 bits. Vorbis can overshoot
                                    // that range: 1.2 gives 39320, which the clamp lowers to 32767
                                    // instead of letting it wrap to a negative value. The low byte
                                    // is stored first, as PCM wave data requires.
                                    int v = static_cast<int>(pcm[c][i] * 32767.0f);
                                    v = std::clamp(v, -32768, 32767);
                                    *dst++ = static_cast<std::uint8_t>(v & 0xFF);
                                    *dst++ = static_cast<std::uint8_t>((v >> 8) & 0xFF);
                                }
                            // Tells the decoder how many frames were consumed. Without it
                            // vorbis_synthesis_pcmout would offer the same frames again and the
                            // loop would not end.
                            vorbis_synthesis_read(&s.vd, n);
                        }
                    }
                    if (ogg_page_eos(&og))
                        eos = true;
                }
                // Input that stops without an end-of-stream page also ends the stream, and what
                // was decoded so far is kept.
                if (!eos && in.Read() == 0)
                    eos = true;
            }
        }
        // Still set when no stream was ever opened, for example with empty input.
        if (first) {
            g_Log.Error("CSoundContainer::LoadFromFile - %s is not an Ogg Vorbis file", name);
            return false;
        }
        // The same minimum of 4 bytes that ReadWaveSound asks for.
        if (out.data.size() < 4) {
            g_Log.Error("CSoundContainer::LoadFromFile - %s holds no sound", name);
            return false;
        }
        return true;
    XCATCH("DecodeOggSound")
}

// ---------------------------------------------------------------- CSoundContainer

CSoundContainer::CSoundContainer()
    : m_pDevice(nullptr), m_b3D(false), m_bMono(false), m_fVolume(1.0f), m_fMinDist(1.0f), m_fMaxDist(1000000000.0f),
      m_pPath(nullptr), m_uDataSize(0), m_pObjects{}, m_iCount(0) {}

CSoundContainer::~CSoundContainer() { CSoundContainer::Unload(); }

// Keeps the device pointer without taking ownership, so the device must outlive its use here. The
// 3D wish is final only after loading, because a stereo file cancels it.
void CSoundContainer::Init(ISound* device, bool want3D) {
    m_pDevice = device;
    m_b3D = want3D;
}

// Deleting a voice stops it and releases its buffer, so pointers obtained from GetSoundObject are
// invalid afterwards. Device, volume and distances are kept for the next load.
void CSoundContainer::Unload() {
    XTRY
        for (int i = 0; i < m_iCount; ++i) {
            delete m_pObjects[i];
            m_pObjects[i] = nullptr;
        }
        m_iCount = 0;
        delete[] m_pPath;
        m_pPath = nullptr;
        m_uDataSize = 0;
    XCATCH("CSoundContainer::Unload")
}

// Reads the type, decodes, creates and fills the buffer, then sets up voice 0. Without a device or
// path a sound already loaded stays; once past that check the old sound is gone, even if the new
// one fails.
bool CSoundContainer::LoadFromFile(const char* path) {
    XTRY
        IDirectSound8* ds = m_pDevice ? m_pDevice->GetDirectSound() : nullptr;
        if (!ds || !path)
            return false;
        // The path is allocated only together with the first voice, so a count of zero means there
        // is nothing to free.
        if (m_iCount)
            Unload();
        SDecodedSound sound;
        {
            // The pack-aware source tells the type; WAV data then comes from disk.
            SMFFile file;
            if (!file.Open(path))
                return false;
            char magic[4] = {};
            if (file.Read(magic, 4) != 4)
                return false;
            // Stays false for a file that starts with neither signature, which ends the load
            // below.
            bool ok = false;
            if (std::memcmp(magic, "RIFF", 4) == 0) {
                file.Close();
                std::FILE* f = platform::OpenFile(path, "rb");
                if (!f)
                    return false;
                std::vector<std::uint8_t> bytes;
                ok = ReadWholeFile(f, bytes, path) && ReadWaveSound(bytes.data(), bytes.size(), path, sound);
                std::fclose(f);
            } else if (std::memcmp(magic, "OggS", 4) == 0) {
                const int length = file.GetLength();
                if (length <= 0 || static_cast<std::size_t>(length) > kMaxSoundBytes) {
                    g_Log.Error("CSoundContainer::LoadFromFile - %s has a size out of range", path);
                    return false;
                }
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
                // Back to the start, since the four type bytes have been read and the decoder
                // needs them.
                if (!file.Seek(0, 0) || file.Read(bytes.data(), length) != length)
                    return false;
                ok = DecodeOggSound(bytes.data(), bytes.size(), path, sound);
            }
            if (!ok)
                return false;
        }
        m_bMono = sound.format.nChannels == 1;
        // DirectSound places only mono sources in 3D space. This has to be decided before the
        // buffer flags and before CSoundObject::Init, which asks the container about 3D.
        if (!m_bMono)
            m_b3D = false;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        // The volume and frequency flags are what allow the matching calls of CSoundObject to
        // work. Hardware sounds let DirectSound choose the mixing place at play time; otherwise
        // the buffer is mixed in software.
        desc.dwFlags = (m_pDevice->IsHardwareSounds() ? DSBCAPS_LOCDEFER : DSBCAPS_LOCSOFTWARE) |
                       (m_pDevice->IsGlobalFocus() ? DSBCAPS_GLOBALFOCUS : DSBCAPS_STICKYFOCUS) | DSBCAPS_CTRLVOLUME |
                       DSBCAPS_CTRLFREQUENCY | (m_b3D ? DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE : 0);
        desc.dwBufferBytes = static_cast<DWORD>(sound.data.size());
        desc.lpwfxFormat = &sound.format;
        IDirectSoundBuffer8* buffer = nullptr;
        const HRESULT hr = ds->CreateSoundBuffer(&desc, &buffer, nullptr);
        // DS_NO_VIRTUALIZATION still delivers a usable buffer, merely without the requested 3D
        // processing, so it is not a failure.
        if ((FAILED(hr) && hr != DS_NO_VIRTUALIZATION) || !buffer) {
            m_uDataSize = 0;
            return false;
        }
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // Lock may return the region in two pieces, because a sound buffer is circular. Together
        // they must cover the whole sound, or part of it would stay unwritten.
        if (FAILED(buffer->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0)) || n1 + n2 != desc.dwBufferBytes) {
            buffer->Release();
            m_uDataSize = 0;
            return false;
        }
        std::memcpy(p1, sound.data.data(), n1);
        // The second piece continues where the first ended, n1 bytes into the samples.
        if (n2)
            std::memcpy(p2, sound.data.data() + n1, n2);
        buffer->Unlock(p1, n1, p2, n2);
        m_uDataSize = desc.dwBufferBytes;
        auto* object = new CSoundObject;
        // From here the object owns the buffer's reference; the failures above had to release it
        // themselves.
        object->Init(this, buffer);
        m_pObjects[0] = object;
        m_iCount = 1;
        const std::size_t len = std::strlen(path);
        m_pPath = new char[len + 1];
        std::memcpy(m_pPath, path, len + 1);
        return true;
    XCATCH("CSoundContainer::LoadFromFile")
}

// Voice 0 is the source of each copy. A duplicate shares its sample memory, so it costs little and
// needs no filling, but has its own position, volume and frequency. Voices fill the array from 0
// without gaps, which lets loops stop at m_iCount. Returns null when nothing is loaded, the pool
// is full or the device refuses.
CSoundObject* CSoundContainer::NewObjectOnDuplicate() {
    IDirectSound8* ds = m_pDevice ? m_pDevice->GetDirectSound() : nullptr;
    if (!ds || m_iCount == 0 || m_iCount >= kMaxObjects)
        return nullptr;
    IDirectSoundBuffer8* copy = nullptr;
    if (FAILED(ds->DuplicateSoundBuffer(m_pObjects[0]->GetBuffer(), &copy)) || !copy)
        return nullptr;
    auto* object = new CSoundObject;
    object->Init(this, copy);
    m_pObjects[m_iCount++] = object;
    return object;
}

// Takes the first voice that is neither reserved nor playing. Three overlapping calls use voices
// 0, 1 and 2; when voice 0 has finished, the next call uses it again instead of making a fourth.
// With all busy and the pool full, the sound is not played and the result is false.
bool CSoundContainer::Play(bool loop) {
    XTRY
        if (m_iCount == 0)
            return false;
        for (int i = 0; i < m_iCount; ++i)
            if (!m_pObjects[i]->IsReserved() && !m_pObjects[i]->IsPlaying())
                return m_pObjects[i]->Play(loop);
        CSoundObject* object = NewObjectOnDuplicate();
        return object && object->Play(loop);
    XCATCH("CSoundContainer::Play")
}

bool CSoundContainer::IsPlaying() {
    for (int i = 0; i < m_iCount; ++i)
        if (m_pObjects[i]->IsPlaying())
            return true;
    return false;
}

// Stops and rewinds reserved voices too. Stop comes before "&& ok", so one failure does not leave
// the rest running.
bool CSoundContainer::Stop() {
    XTRY
        if (m_iCount == 0)
            return false;
        bool ok = true;
        for (int i = 0; i < m_iCount; ++i)
            ok = m_pObjects[i]->Stop() && ok;
        return ok;
    XCATCH("CSoundContainer::Stop")
}

void CSoundContainer::SetVolume(float volume) {
    XTRY
        m_fVolume = volume;
        for (int i = 0; i < m_iCount; ++i) {
            // The base must change first, since SetVolume on the next line multiplies by it. A
            // reserved voice at 0.5 goes from 0.4 to 0.2 when the base drops from 0.8 to 0.4.
            m_pObjects[i]->SetBaseVolume(volume);
            m_pObjects[i]->SetVolume(m_pObjects[i]->IsReserved() ? m_pObjects[i]->GetVolume() : 1.0f);
        }
    XCATCH("CSoundContainer::SetVolume")
}

// Remembers the distances for FreeSoundObject and passes them to the voices that have a 3D buffer.
// They are deferred, so they are heard after the device's Commit.
bool CSoundContainer::SetDistance(float minDist, float maxDist) {
    XTRY
        m_fMinDist = minDist;
        m_fMaxDist = maxDist;
        bool ok = true;
        for (int i = 0; i < m_iCount; ++i) {
            if (!m_pObjects[i]->Has3D())
                continue;
            m_pObjects[i]->SetDistance(minDist, maxDist);
            // Same formula as in CSoundObject::Init; keep the two alike.
            m_pObjects[i]->SetThreshold(minDist * minDist * 0.001f);
        }
        return ok;
    XCATCH("CSoundContainer::SetDistance")
}

// Lends a voice to one caller, who controls it until FreeSoundObject. The container still owns it,
// so the caller must not delete it. Null means that no voice was free and no further one could be
// made.
ISoundObject* CSoundContainer::GetSoundObject() {
    XTRY
        if (m_iCount == 0) {
            g_Log.Error("Sound container is full");
            return nullptr;
        }
        for (int i = 0; i < m_iCount; ++i) {
            CSoundObject* o = m_pObjects[i];
            if (!o->IsReserved() && !o->IsPlaying()) {
                // Reserved before SetVolume, because the flag decides whether the caller's volume
                // counts.
                o->SetReserved(true);
                o->SetVolume(1.0f);
                return o;
            }
        }
        CSoundObject* o = NewObjectOnDuplicate();
        if (o) {
            o->SetReserved(true);
            o->SetVolume(1.0f);
        }
        return o;
    XCATCH("CSoundContainer::GetSoundObject")
}

// Takes back a voice and undoes the borrower's changes, so that Play finds it as it was. A pointer
// that is not in the pool changes nothing and returns false.
bool CSoundContainer::FreeSoundObject(ISoundObject* object) {
    XTRY
        for (int i = 0; i < m_iCount; ++i) {
            if (m_pObjects[i] != object)
                continue;
            CSoundObject* o = m_pObjects[i];
            // Cleared first, so that SetVolume below applies the plain base volume.
            o->SetReserved(false);
            o->Stop();
            // Zero restores the original rate of the sound.
            o->SetFrequency(0.0f);
            o->SetVolume(1.0f);
            o->SetDistance(m_fMinDist, m_fMaxDist);
            return o->SetMode(DS3DMODE_NORMAL);
        }
        return false;
    XCATCH("CSoundContainer::FreeSoundObject")
}

/*
 * Encodes colour bars with libtheora and a tone with libvorbis, and multiplexes both into one Ogg
 * file held in a string. Each encoder's packets go into its own ogg stream, which groups them into
 * pages that AppendPage copies to the output. After the headers the loop handles one picture at a
 * time and adds the sound up to that picture's end, so the two streams stay close together in the
 * file. WriteSampleVideos passes the finished strings to WriteBytes.
 */
#include "tools/lib/VideoWriter.h"

#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/lib/SoundWriter.h"

namespace sampledata {

namespace {

// Eight bars: white, yellow, cyan, green, magenta, red, blue, black (Y, U, V for the player's
// conversion: red = Y + 2 (V - 128), blue = Y + 2 (U - 128)).
struct SYuv {
    std::uint8_t y, u, v;
};
// By that formula the red bar (80, 100, 210) gives red 80 + 2 * 82 = 244 and blue 80 - 2 * 28 =
// 24.
const SYuv kBars[8] = {{235, 128, 128}, {200, 48, 150}, {170, 170, 48}, {140, 60, 60},
                       {110, 190, 190}, {80, 100, 210}, {50, 210, 100}, {16, 128, 128}};

// The page points into memory of its ogg stream, valid only until the next call on that stream, so
// it is copied at once.
void AppendPage(std::string& out, const ogg_page& og) {
    out.append(reinterpret_cast<const char*>(og.header), static_cast<std::size_t>(og.header_len));
    out.append(reinterpret_cast<const char*>(og.body), static_cast<std::size_t>(og.body_len));
}

}  // namespace

SYuvColor BarColor(int index) {
    // The clamp serves the padding columns right of the picture: with a width of 20 the frame is
    // 32 wide, and column 31 gives index 12, drawn as bar 7.
    const SYuv& c = kBars[std::clamp(index, 0, 7)];
    return {c.y, c.u, c.v};
}

std::string EncodeTheoraVideo(int width, int height, int fps, double seconds, bool withSound, int serial) {
    th_info ti;
    th_info_init(&ti);
    // Theora codes 16 x 16 macroblocks, so the frame is rounded up (20 becomes 32) while pic_width
    // and pic_height keep the visible size.
    ti.frame_width = static_cast<ogg_uint32_t>((width + 15) & ~15);
    ti.frame_height = static_cast<ogg_uint32_t>((height + 15) & ~15);
    ti.pic_width = static_cast<ogg_uint32_t>(width);
    ti.pic_height = static_cast<ogg_uint32_t>(height);
    ti.pic_x = ti.pic_y = 0;
    ti.fps_numerator = static_cast<ogg_uint32_t>(fps);
    ti.fps_denominator = 1;
    ti.aspect_numerator = ti.aspect_denominator = 1;
    ti.colorspace = TH_CS_UNSPECIFIED;
    ti.pixel_fmt = TH_PF_420;
    // A zero bitrate makes the encoder work by `quality`, on Theora's scale of 0 to 63.
    ti.target_bitrate = 0;
    ti.quality = 40;
    ti.keyframe_granule_shift = 4;
    th_enc_ctx* enc = th_encode_alloc(&ti);
    // The encoder keeps its own copy of the settings.
    th_info_clear(&ti);
    if (!enc)
        return {};
    ogg_stream_state to, vo;
    ogg_stream_init(&to, serial);
    ogg_stream_init(&vo, serial + 1);
    th_comment tc;
    th_comment_init(&tc);
    ogg_packet op;
    std::string out;
    ogg_page og;
    // First the two beginning-of-stream pages, then the remaining headers.
    if (th_encode_flushheader(enc, &tc, &op) <= 0)
        return {};
    ogg_stream_packetin(&to, &op);
    // libogg puts a stream's first packet on a page of its own, so pageout yields it without a
    // flush.
    ogg_stream_pageout(&to, &og);
    AppendPage(out, og);
    // Set up even without sound, because the clear calls at the end run in both cases; vd and vb
    // exist only with sound.
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
    if (withSound) {
        vorbis_encode_init_vbr(&vi, 2, 44100, 0.2f);
        vorbis_analysis_init(&vd, &vi);
        vorbis_block_init(&vd, &vb);
        ogg_packet h1, h2, h3;
        vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
        ogg_stream_packetin(&vo, &h1);
        ogg_stream_pageout(&vo, &og);
        AppendPage(out, og);
        ogg_stream_packetin(&vo, &h2);
        ogg_stream_packetin(&vo, &h3);
    }
    while (th_encode_flushheader(enc, &tc, &op) > 0)
        ogg_stream_packetin(&to, &op);
    // Flushing ends the header pages here, so the first data packet of each stream starts on a
    // fresh page.
    while (ogg_stream_flush(&to, &og) > 0)
        AppendPage(out, og);
    if (withSound)
        while (ogg_stream_flush(&vo, &og) > 0)
            AppendPage(out, og);

    // At least one picture; 1.5 s at 15 fps is 22.5, cut to 22.
    const int frames = std::max(1, static_cast<int>(seconds * fps));
    const int fw = (width + 15) & ~15, fh = (height + 15) & ~15;
    std::vector<std::uint8_t> yPlane(static_cast<std::size_t>(fw) * fh), uPlane(static_cast<std::size_t>(fw / 2) * (fh / 2)),
        vPlane(uPlane.size());
    // The picture never changes, so the planes are filled once. Dividing by the visible width, not
    // the padded one, makes the bars span the picture: 40 columns each at 320.
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
            yPlane[static_cast<std::size_t>(y) * fw + x] = BarColor(x * 8 / width).y;
    for (int y = 0; y < fh / 2; ++y)
        for (int x = 0; x < fw / 2; ++x) {
            // A 4:2:0 chroma sample covers two luma columns, hence 2 * x.
            const SYuvColor c = BarColor(2 * x * 8 / width);
            uPlane[static_cast<std::size_t>(y) * (fw / 2) + x] = c.u;
            vPlane[static_cast<std::size_t>(y) * (fw / 2) + x] = c.v;
        }
    const SSignal tone = MakeTone(2, 44100, static_cast<double>(frames) / fps, 440.0, 0.4);
    const int toneFrames = tone.Frames();
    int audioAt = 0;
    for (int f = 0; f < frames; ++f) {
        th_ycbcr_buffer buf;
        buf[0] = {fw, fh, fw, yPlane.data()};
        buf[1] = {fw / 2, fh / 2, fw / 2, uPlane.data()};
        buf[2] = {fw / 2, fh / 2, fw / 2, vPlane.data()};
        th_encode_ycbcr_in(enc, buf);
        // The flag on the last picture marks the end of the video stream.
        while (th_encode_packetout(enc, f == frames - 1, &op) > 0)
            ogg_stream_packetin(&to, &op);
        while (ogg_stream_pageout(&to, &og) > 0)
            AppendPage(out, og);
        if (withSound) {
            // The target is counted from the start, so rounding does not add up: at 24 fps it is
            // 1837, then 3675. The last picture takes the rest of the tone.
            const int until = f == frames - 1 ? toneFrames : std::min(toneFrames, (f + 1) * 44100 / fps);
            const int n = until - audioAt;
            if (n > 0) {
                float** b = vorbis_analysis_buffer(&vd, n);
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < 2; ++c)
                        b[c][i] = tone.samples[static_cast<std::size_t>(audioAt + i) * 2 + c] / 32768.0f;
                vorbis_analysis_wrote(&vd, n);
                audioAt = until;
            }
            // Writing 0 samples declares the end of the sound and must come before the loop below,
            // which then drains the final blocks.
            if (f == frames - 1)
                vorbis_analysis_wrote(&vd, 0);
            while (vorbis_analysis_blockout(&vd, &vb) == 1) {
                vorbis_analysis(&vb, nullptr);
                vorbis_bitrate_addblock(&vb);
                while (vorbis_bitrate_flushpacket(&vd, &op))
                    ogg_stream_packetin(&vo, &op);
            }
            while (ogg_stream_pageout(&vo, &og) > 0)
                AppendPage(out, og);
        }
    }
    while (ogg_stream_flush(&to, &og) > 0)
        AppendPage(out, og);
    if (withSound) {
        while (ogg_stream_flush(&vo, &og) > 0)
            AppendPage(out, og);
        // The block goes before the dsp state, and the dsp state before vi, which it refers to.
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
    }
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    th_comment_clear(&tc);
    th_encode_free(enc);
    ogg_stream_clear(&to);
    ogg_stream_clear(&vo);
    return out;
}

bool WriteSampleVideos(const fs::path& base) {
    // Serials are two apart because the sound stream takes serial + 1: 0x7601 also uses 0x7602.
    const struct {
        const char* file;
        int width, height, serial;
    } videos[] = {{"Data/Video/Norv.ogg", 320, 240, 0x7601},
                  {"Data/Video/qmt.ogg", 320, 176, 0x7603},
                  {"Data/Video/intro.ogg", 480, 272, 0x7605}};
    for (const auto& v : videos)
        if (!WriteBytes(base / v.file, EncodeTheoraVideo(v.width, v.height, 15, 1.5, true, v.serial)))
            return false;
    return true;
}

}  // namespace sampledata

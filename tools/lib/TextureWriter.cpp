/*
 * Turns 0xAARRGGBB texel arrays into TM, PNG and JPEG files and writes a fixed set of sample
 * pictures from a generated checker. EncodeTM builds a whole file in memory: a zeroed header is
 * filled in, then EncodeLevel appends one level and Halve makes the next, until the level count is
 * reached. The writers check sizes first, encode second and touch the disk last, through
 * WriteWhole, which goes by way of a temporary file. Bad sizes come back as an empty vector or
 * false. The functions share no state, so they can be called in any order.
 */
#include "tools/lib/TextureWriter.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/d3d8/D3DTypes.h"
#include "platform/d3dx8/D3DXImage.h"

extern "C" {
#include <jpeglib.h>
}

namespace sampledata {

namespace {

// v & (v - 1) clears the lowest set bit, so only a single-bit value leaves zero: 64 & 63 is 0,
// while 48 & 47 is 32. Zero would pass that test too, hence v > 0.
bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Stores little-endian on any host: 300 becomes 2C 01 00 00. It overwrites in place, so `out` must
// already reach at + 4.
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Append16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Averages each 2 x 2 block into one texel, channel by channel. A side of 1 stays 1, so a long,
// thin level goes on shrinking along its other side.
std::vector<std::uint32_t> Halve(const std::vector<std::uint32_t>& src, int w, int h) {
    int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(nw) * nh);
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            // The clamps matter once a side is 1: in a 4 x 1 level both rows are row 0, so each
            // result averages two texels, counted twice.
            int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            std::uint32_t c = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Summing each channel apart keeps carries out of its neighbour. Adding 2 rounds
                // halves up: 0, 0, 1, 1 gives (2 + 2) >> 2 = 1. Four times 255 gives 1022 >> 2 =
                // 255, so the result still fits its byte.
                std::uint32_t sum = ((src[y0 * w + x0] >> shift) & 0xFF) + ((src[y0 * w + x1] >> shift) & 0xFF) +
                                    ((src[y1 * w + x0] >> shift) & 0xFF) + ((src[y1 * w + x1] >> shift) & 0xFF);
                c |= ((sum + 2) >> 2) << shift;
            }
            out[static_cast<std::size_t>(y) * nw + x] = c;
        }
    return out;
}

// Appends one level to `out` without touching what is there. The plane formats write a plane of n
// 16-bit words for the whole level and then a second plane, not interleaved per texel.
void EncodeLevel(ETMEncoding e, const std::vector<std::uint32_t>& t, int w, int h, std::vector<std::uint8_t>& out) {
    std::size_t n = static_cast<std::size_t>(w) * h;
    auto ch = [](std::uint32_t c, int shift) { return (c >> shift) & 0xFF; };
    switch (e) {
    // Four bytes per texel, nothing lost: 0xFFC03020 becomes the word 0xFC32 in the first plane
    // and 0xF000 in the second.
    case ETMEncoding::A8R8G8B8:
        // The high nibbles of every channel, then the low nibbles.
        for (std::size_t i = 0; i < n; ++i)
            Append16(out, ((ch(t[i], 24) >> 4) << 12) | ((ch(t[i], 16) >> 4) << 8) | ((ch(t[i], 8) >> 4) << 4) | (ch(t[i], 0) >> 4));
        for (std::size_t i = 0; i < n; ++i)
            Append16(out, ((ch(t[i], 24) & 15) << 12) | ((ch(t[i], 16) & 15) << 8) | ((ch(t[i], 8) & 15) << 4) | (ch(t[i], 0) & 15));
        break;
    case ETMEncoding::X8R8G8B8:
        // The words keep the top 5, 6 and 5 bits and the byte plane the 3, 2 and 3 bits cut off,
        // so colour survives whole in three bytes. Red 197 is stored as 24 and 5, and 24 * 8 + 5 =
        // 197. Alpha is not stored.
        for (std::size_t i = 0; i < n; ++i)
            Append16(out, ((ch(t[i], 16) >> 3) << 11) | ((ch(t[i], 8) >> 2) << 5) | (ch(t[i], 0) >> 3));
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(static_cast<std::uint8_t>(((ch(t[i], 16) & 7) << 5) | ((ch(t[i], 8) & 3) << 3) | (ch(t[i], 0) & 7)));
        break;
    case ETMEncoding::R5G6B5:
        for (std::size_t i = 0; i < n; ++i)
            Append16(out, ((ch(t[i], 16) >> 3) << 11) | ((ch(t[i], 8) >> 2) << 5) | (ch(t[i], 0) >> 3));
        out.insert(out.end(), n, 0);  // the byte plane the reader skips
        break;
    case ETMEncoding::A4R4G4B4:
        for (std::size_t i = 0; i < n; ++i)
            Append16(out, ((ch(t[i], 24) >> 4) << 12) | ((ch(t[i], 16) >> 4) << 8) | ((ch(t[i], 8) >> 4) << 4) | (ch(t[i], 0) >> 4));
        // A zero byte per texel keeps this level at three bytes per texel, the same size as an
        // R5G6B5 one.
        out.insert(out.end(), n, 0);
        break;
    case ETMEncoding::DXT5: {
        // A DXT5 block takes 16 bytes for 4 x 4 texels. This size and the row pitch, 256 bytes for
        // a width of 64, hold only for sides divisible by 4, which EncodeTM ensures.
        std::vector<std::uint8_t> blocks(n);  // one byte per texel
        platform::d3dx8::CompressDXT(D3DFMT_DXT5, t.data(), static_cast<UINT>(w), static_cast<UINT>(h), blocks.data(),
                                     static_cast<UINT>(w / 4) * 16);
        out.insert(out.end(), blocks.begin(), blocks.end());
        break;
    }
    }
}

bool WriteWhole(const fs::path& path, const void* data, std::size_t size) {
    std::error_code ec;
    // The error is not tested here: without the folder the fopen below fails and reports it.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    fs::path temporary = path;
    temporary += ".tmp";
    std::FILE* f = std::fopen(temporary.string().c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose flushes the last buffered bytes, so its result counts as part of the write. It stands
    // left of && so that the file is closed even after a short write.
    ok = std::fclose(f) == 0 && ok;
    // The rename replaces the target in one step, so a failed write leaves the earlier file as it
    // was.
    if (ok) fs::rename(temporary, path, ec);
    if (!ok || ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeTM(ETMEncoding encoding, int width, int height, const std::vector<std::uint32_t>& texels) {
    // Header bytes that are not set below stay zero.
    std::vector<std::uint8_t> out(76, 0);
    if (!PowerOfTwo(width) || !PowerOfTwo(height) || texels.size() != static_cast<std::size_t>(width) * height) return {};
    bool dxt = encoding == ETMEncoding::DXT5;
    if (dxt && (width < 4 || height < 4)) return {};
    int levels = 1;
    // Counts the levels before encoding, because the header needs the number. A 64 x 64 plane file
    // gets 7 (64 down to 1), a DXT5 one 5. For DXT5 the shorter side decides: 64 x 8 stops after
    // 32 x 4, with 2 levels.
    for (int w = width, h = height; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2)) {
        if (dxt && (w / 2 < 4 || h / 2 < 4)) break;
        ++levels;
    }
    Put32(out, 0, static_cast<std::uint32_t>(width));
    Put32(out, 4, static_cast<std::uint32_t>(height));
    // ETMEncoding::DXT5 is 0 and no Direct3D format number, so the header names A8R8G8B8 and byte
    // 16 marks the data as blocks.
    Put32(out, 8, dxt ? static_cast<std::uint32_t>(D3DFMT_A8R8G8B8) : static_cast<std::uint32_t>(encoding));
    out[16] = dxt ? 1 : 0;
    Put32(out, 20, static_cast<std::uint32_t>(levels));
    std::vector<std::uint32_t> level = texels;
    int w = width, h = height;
    // w and h shrink by the same rule as in Halve, so they match the size of `level` in every
    // round.
    for (int l = 0; l < levels; ++l) {
        EncodeLevel(encoding, level, w, h, out);
        level = Halve(level, w, h);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return out;
}

bool WriteTMFile(const fs::path& path, ETMEncoding encoding, int width, int height,
                 const std::vector<std::uint32_t>& texels) {
    std::vector<std::uint8_t> bytes = EncodeTM(encoding, width, height, texels);
    return !bytes.empty() && WriteWhole(path, bytes.data(), bytes.size());
}

bool WritePngFile(const fs::path& path, int width, int height, const std::vector<std::uint32_t>& texels) {
    if (width <= 0 || height <= 0 || texels.size() != static_cast<std::size_t>(width) * height) return false;
    png_image image;
    // libpng's simplified API needs the opaque pointer null and the flags clear before the first
    // call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
    png_alloc_size_t size = 0;
    // With a null buffer the call only reports the size needed; the second call encodes and sets
    // `size` to the bytes used. A row stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, texels.data(), 0, nullptr)) return false;
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, texels.data(), 0, nullptr)) return false;
    return WriteWhole(path, bytes.data(), size);
}

bool WriteJpegFile(const fs::path& path, int width, int height, const std::vector<std::uint32_t>& texels, int quality) {
    if (width <= 0 || height <= 0 || texels.size() != static_cast<std::size_t>(width) * height) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // The error handler must be in place before jpeg_create_compress, which can already report
    // errors.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates and grows the memory itself. `buffer` and
    // `size` are final only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before; they also reset the
    // quantization tables, so the quality comes after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        const std::uint32_t* src = texels.data() + static_cast<std::size_t>(info.next_scanline) * width;
        for (int x = 0; x < width; ++x) {
            // Repacks each word as R, G, B bytes and drops alpha. next_scanline is advanced by
            // jpeg_write_scanlines, which is what ends the loop.
            row[3 * x] = static_cast<std::uint8_t>(src[x] >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(src[x] >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(src[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    bool ok = WriteWhole(path, buffer, size);
    // The memory destination's buffer belongs to the caller and is not released by
    // jpeg_destroy_compress.
    std::free(buffer);
    return ok;
}

std::vector<std::uint32_t> SamplePattern(int width, int height, std::uint32_t a, std::uint32_t b) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Squares of 8 x 8 texels: x = 8, y = 0 gives 1 and so colour b, x = 8, y = 8 gives 2
            // and so a again.
            bool check = ((x / 8) + (y / 8)) % 2 == 0;
            std::uint32_t c = check ? a : b;
            // A gradient in the alpha channel, so alpha-carrying encodings show it.
            std::uint32_t alpha = static_cast<std::uint32_t>(128 + 127 * x / std::max(1, width - 1));
            // The alpha of a and b is replaced by the gradient, 128 in the left column and 255 in
            // the right: 128 + 127 * 63 / 63 for a width of 64.
            out[static_cast<std::size_t>(y) * width + x] = (c & 0x00FFFFFFu) | (alpha << 24);
        }
    return out;
}

bool WriteSampleTextures(const fs::path& base) {
    const fs::path textures = base / "Data" / "Textures";
    struct SItem {
        const char* name;
        ETMEncoding encoding;
        std::uint32_t a, b;
    } items[] = {
        {"sample_argb.tm", ETMEncoding::A8R8G8B8, 0xFFC03020, 0xFF2040C0},
        {"sample_rgb.tm", ETMEncoding::X8R8G8B8, 0xFF30A040, 0xFFE0E0D0},
        {"sample_565.tm", ETMEncoding::R5G6B5, 0xFF808080, 0xFF202020},
        {"sample_4444.tm", ETMEncoding::A4R4G4B4, 0xFFF0C000, 0xFF0070F0},
        {"sample_dxt5.tm", ETMEncoding::DXT5, 0xFF6090B0, 0xFFB06030},
    };
    // The first failure ends the run; files written before it stay.
    for (const SItem& item : items)
        if (!WriteTMFile(textures / item.name, item.encoding, 64, 64, SamplePattern(64, 64, item.a, item.b))) return false;
    std::vector<std::uint32_t> image = SamplePattern(64, 32, 0xFFE0A040, 0xFF4060A0);
    if (!WritePngFile(textures / "sample_image.png", 64, 32, image)) return false;
    if (!WriteJpegFile(textures / "sample_image.jpg", 64, 32, image)) return false;
    return WritePngFile(base / "Data" / "Images" / "sample_logo.png", 300, 200, SamplePattern(300, 200, 0xFF102040, 0xFFD0D0F0));
}

}  // namespace sampledata

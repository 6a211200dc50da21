// Image readers of the utility library. Every count, size and offset read from a file is
// checked against the file's length and the format's limits before it is used.
#include "platform/d3dx8/D3DXImage.h"

#include <png.h>
#include <setjmp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/PathResolver.h"
#include "platform/d3d8/D3DFormat.h"

extern "C" {
#include <jpeglib.h>
}

namespace platform::d3dx8 {

using platform::d3d8::DecodeToARGB;
using platform::d3d8::EncodeFromARGB;
using platform::d3d8::GetFormatInfo;
using platform::d3d8::SFormatInfo;

namespace {

// Upper bound on the bytes ReadImageFile gathers in memory; it gives up once the total goes past
// this.
constexpr std::size_t kMaxFileBytes = 512u * 1024u * 1024u;
// Bounds the product of the sides as well as each side. At 4 bytes a pixel a decoded image takes
// at most 256 MiB.
constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;

// Files store numbers low byte first. Assembling them byte by byte works at any alignment and on
// any host byte order.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The bytes are widened to unsigned before shifting: p[3] << 24 as a plain int would run into the
// sign bit for values of 0x80 and up.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Packs four channels without masking them, so a value above 255 would spill into the channel
// above it.
std::uint32_t ARGB(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The product is formed in 64 bits so that two large sides cannot wrap round to a small count.
// JpegDecode uses this test without a message; the readers go through CheckSize.
bool SizeInRange(UINT w, UINT h) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && static_cast<std::uint64_t>(w) * h <= kMaxPixels;
}

bool CheckSize(UINT w, UINT h, std::string* error) {
    if (!SizeInRange(w, h)) {
        *error = "image size " + std::to_string(w) + " x " + std::to_string(h) + " out of range";
        return false;
    }
    return true;
}

// Records what the file holds, not the decoded form: format is the closest Direct3D format of the
// stored pixels, while argb is 32-bit whatever it says. Depth is 1 for these flat images.
void SetInfo(SImage* image, UINT w, UINT h, D3DFORMAT format, D3DXIMAGE_FILEFORMAT kind, UINT levels = 1) {
    image->info = D3DXIMAGE_INFO{w, h, 1, levels, format, D3DRTYPE_TEXTURE, kind};
}

// Expands a channel read through a bit mask to 8 bits.
std::uint32_t MaskChannel(std::uint32_t value, std::uint32_t mask) {
    // A zero mask has no set bit, so the search for the lowest one below would never find its end.
    if (!mask) return 0;
    // 64-bit arithmetic: a mask of all 32 bits would otherwise shift a 32-bit value by 32.
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    std::uint64_t bits = mask >> shift;
    int width = 0;
    while (width < 32 && ((bits >> width) & 1)) ++width;
    std::uint64_t v = (value & mask) >> shift;
    v &= (std::uint64_t{1} << width) - 1;  // the run of ones only; holes in the mask drop out
    // Wide channels keep their top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
    if (width >= 8) return static_cast<std::uint32_t>(v >> (width - 8));
    // Narrow channels are scaled with rounding so that full scale maps to 255. For 5 bits, 31
    // gives 255 and 16 gives (16 * 255 + 15) / 31 = 132.
    std::uint64_t max = (std::uint64_t{1} << width) - 1;
    return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
}

// ---- BMP ------------------------------------------------------------------------------------
bool ReadBmp(const std::uint8_t* d, std::size_t size, bool headerOnly, SImage* image, std::string* error) {
    // The error idiom of all these readers: assignment binds tighter than the comma, so the
    // message is stored first and the value returned is false. 54 bytes cover the file header (14)
    // and the smallest info header accepted (40), which makes the fixed-offset reads below valid.
    if (size < 54) return *error = "truncated BMP header", false;
    std::uint32_t offset = U32(d + 10);
    std::uint32_t headerSize = U32(d + 14);
    // The sum is taken in 64 bits because headerSize comes straight from the file and could wrap a
    // 32-bit addition.
    if (headerSize < 40 || 14 + static_cast<std::uint64_t>(headerSize) > size) return *error = "unsupported BMP header", false;
    std::int32_t width = static_cast<std::int32_t>(U32(d + 18));
    std::int32_t height = static_cast<std::int32_t>(U32(d + 22));
    int bits = U16(d + 28);
    std::uint32_t compression = U32(d + 30);
    std::uint32_t colours = U32(d + 46);
    // A negative height marks rows stored from the top down; otherwise the bottom row comes first.
    bool topDown = height < 0;
    // INT32_MIN is refused because negating it below would overflow.
    if (width <= 0 || height == 0 || height == INT32_MIN) return *error = "bad BMP size", false;
    UINT w = static_cast<UINT>(width), h = static_cast<UINT>(topDown ? -height : height);
    if (!CheckSize(w, h, error)) return false;
    if (compression != 0 && compression != 3) return *error = "compressed BMP not supported", false;
    D3DFORMAT format;
    switch (bits) {
    case 1:
    case 4:
    case 8: format = D3DFMT_P8; break;
    case 16: format = D3DFMT_X1R5G5B5; break;
    case 24: format = D3DFMT_R8G8B8; break;
    case 32: format = D3DFMT_X8R8G8B8; break;
    default: return *error = "unsupported BMP bit depth", false;
    }
    // Default channel masks, 5-5-5 for 16 bits and 8-8-8 for 32. The other depths do not use them.
    std::uint32_t rMask = 0x7C00, gMask = 0x3E0, bMask = 0x1F;
    if (bits == 32) {
        rMask = 0xFF0000;
        gMask = 0xFF00;
        bMask = 0xFF;
    }
    // Compression 3 means uncompressed pixels whose channel masks are given in the file. They sit
    // at byte 54, right after a 40-byte info header or inside a longer one, so the 54 bytes
    // checked so far are not enough.
    if (compression == 3) {
        if (bits != 16 && bits != 32) return *error = "bit fields need 16 or 32 bits", false;
        if (size < 14 + 40 + 12) return *error = "truncated BMP masks", false;
        rMask = U32(d + 54);
        gMask = U32(d + 58);
        bMask = U32(d + 62);
        // This affects just the reported format. The pixels are decoded through the three masks
        // whatever they are.
        if (bits == 16 && rMask == 0xF800) format = D3DFMT_R5G6B5;
    }
    SetInfo(image, w, h, format, D3DXIFF_BMP);
    if (headerOnly) return true;
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, so 12 bytes rather than 9.
    std::uint64_t rowBytes = ((static_cast<std::uint64_t>(w) * bits + 31) / 32) * 4;
    // Testing offset first keeps size - offset from wrapping. After this line every row lies
    // inside the file, so the pixel loop needs no checks of its own.
    if (offset > size || rowBytes * h > size - offset) return *error = "BMP pixel data past the end of the file", false;
    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        // A colour count of 0 stands for the full palette of the depth, for instance 16 entries
        // for 4 bits.
        std::uint32_t count = colours ? colours : (1u << bits);
        if (count > 256) return *error = "BMP palette too large", false;
        std::uint64_t at = 14 + static_cast<std::uint64_t>(headerSize);
        // The palette must end before the pixels begin. As offset is already known to be within
        // the file, this also bounds the palette reads.
        if (at + count * 4ull > offset) return *error = "BMP palette overlaps the pixels", false;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = d + at + i * 4;
            palette.push_back(ARGB(255, p[2], p[1], p[0]));
        }
        // Missing entries become opaque black, so that any 8-bit index read from the pixels is a
        // valid subscript.
        palette.resize(256, 0xFF000000u);
    }
    image->argb.resize(static_cast<std::size_t>(w) * h);
    for (UINT y = 0; y < h; ++y) {
        // Output is always top row first. For a bottom-up file of 10 rows, output row 0 reads
        // stored row 9.
        const std::uint8_t* row = d + offset + rowBytes * (topDown ? y : h - 1 - y);
        std::uint32_t* out = image->argb.data() + static_cast<std::size_t>(y) * w;
        for (UINT x = 0; x < w; ++x) {
            switch (bits) {
            // The leftmost pixel is in the highest bit: x = 10 takes byte 1 and shifts it by 7 - 2
            // = 5.
            case 1: out[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
            // The even pixel of a pair is in the high half of the byte.
            case 4: out[x] = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
            case 8: out[x] = palette[row[x]]; break;
            case 16: {
                std::uint32_t v = U16(row + 2 * x);
                out[x] = ARGB(255, MaskChannel(v, rMask), MaskChannel(v, gMask), MaskChannel(v, bMask));
                break;
            }
            case 24: out[x] = ARGB(255, row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
            default: {
                std::uint32_t v = U32(row + 4 * x);
                out[x] = ARGB(255, MaskChannel(v, rMask), MaskChannel(v, gMask), MaskChannel(v, bMask));
                break;
            }
            }
        }
    }
    return true;
}

// ---- TGA ------------------------------------------------------------------------------------
bool ReadTga(const std::uint8_t* d, std::size_t size, bool headerOnly, SImage* image, std::string* error) {
    if (size < 18) return *error = "truncated TGA header", false;
    int idLength = d[0], mapType = d[1], type = d[2];
    UINT mapFirst = U16(d + 3), mapLength = U16(d + 5), mapBits = d[7];
    UINT w = U16(d + 12), h = U16(d + 14);
    int bits = d[16], descriptor = d[17];
    // Types 9 to 11 are the run-length coded forms of 1 to 3 (colour-mapped, true colour, grey).
    // Type 10 gives base 2; type 8 stays 8 and is refused by the range test.
    bool rle = type >= 9;
    int base = rle ? type - 8 : type;
    if (base < 1 || base > 3 || mapType > 1) return *error = "unsupported TGA type", false;
    if (!CheckSize(w, h, error)) return false;
    D3DFORMAT format;
    if (base == 1) {
        if (mapType != 1 || bits != 8 || (mapBits != 24 && mapBits != 32 && mapBits != 15 && mapBits != 16))
            return *error = "unsupported TGA colour map", false;
        format = D3DFMT_P8;
    } else if (base == 3) {
        if (bits != 8) return *error = "unsupported TGA grey depth", false;
        format = D3DFMT_L8;
    } else {
        switch (bits) {
        case 15:
        // The low four descriptor bits count the alpha bits of a pixel; without them the top bit
        // is ignored and decode returns opaque pixels.
        case 16: format = (descriptor & 0xF) ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5; break;
        case 24: format = D3DFMT_R8G8B8; break;
        case 32: format = D3DFMT_A8R8G8B8; break;
        default: return *error = "unsupported TGA depth", false;
        }
    }
    SetInfo(image, w, h, format, D3DXIFF_TGA);
    if (headerOnly) return true;
    // The colour map, if there is one, comes after the header and a free-form id field of idLength
    // bytes.
    std::uint64_t at = 18 + static_cast<std::uint64_t>(idLength);
    std::vector<std::uint32_t> palette;
    // The map is read even when the image is not colour-mapped, because its bytes still have to be
    // stepped over to reach the pixels.
    if (mapType == 1) {
        UINT entry = (mapBits + 7) / 8;
        // An empty map takes no bytes, so its entry size is of no interest. For the others, entry
        // decides how many bytes of p are read below.
        if (mapLength > 0 && (entry < 2 || entry > 4)) return *error = "unsupported TGA colour map entry size", false;
        if (at + static_cast<std::uint64_t>(mapLength) * entry > size) return *error = "TGA colour map past the end", false;
        for (UINT i = 0; i < mapLength; ++i) {
            const std::uint8_t* p = d + at + i * entry;
            if (entry == 2) {
                std::uint32_t v = U16(p);
                palette.push_back(ARGB(255, MaskChannel(v, 0x7C00), MaskChannel(v, 0x3E0), MaskChannel(v, 0x1F)));
            } else {
                palette.push_back(ARGB(entry == 4 ? p[3] : 255, p[2], p[1], p[0]));
            }
        }
        at += static_cast<std::uint64_t>(mapLength) * entry;
    }
    int pixelBytes = (bits + 7) / 8;
    // Turns one stored pixel into ARGB. It does no bounds check on p: callers must first make sure
    // that pixelBytes bytes are left in the file.
    auto decode = [&](const std::uint8_t* p) -> std::uint32_t {
        switch (bits) {
        case 8:
            if (base == 1) {
                UINT index = p[0];
                // Stored indices count from mapFirst, while palette holds just the entries in the
                // file. With mapFirst = 16, index 18 reads palette[2]. Indices below or beyond the
                // map give opaque black; testing index >= mapFirst first avoids an unsigned wrap.
                return index >= mapFirst && index - mapFirst < palette.size() ? palette[index - mapFirst] : 0xFF000000u;
            }
            return ARGB(255, p[0], p[0], p[0]);
        case 15:
        case 16: {
            std::uint32_t v = U16(p);
            std::uint32_t a = format == D3DFMT_A1R5G5B5 ? ((v & 0x8000) ? 255 : 0) : 255;
            return ARGB(a, MaskChannel(v, 0x7C00), MaskChannel(v, 0x3E0), MaskChannel(v, 0x1F));
        }
        case 24: return ARGB(255, p[2], p[1], p[0]);
        default: return ARGB(p[3], p[2], p[1], p[0]);
        }
    };
    std::size_t count = static_cast<std::size_t>(w) * h;
    // The pixels must be able to come from the bytes there are before any memory is taken:
    // a run packet gives at most 128 pixels for 1 + pixelBytes bytes.
    if (!rle && at + count * pixelBytes > size) return *error = "TGA pixels past the end of the file", false;
    // The + 1 makes up for the division rounding down, so no decodable file is refused. With 402
    // bytes left at 24 bits, a packet takes 4 bytes and the limit is 128 * (100 + 1) = 12928
    // pixels.
    if (rle && count > 128 * ((size - std::min<std::size_t>(at, size)) / (1 + pixelBytes) + 1))
        return *error = "TGA runs too short for the image", false;
    std::vector<std::uint32_t> pixels(count);
    if (!rle) {
        for (std::size_t i = 0; i < count; ++i) pixels[i] = decode(d + at + i * pixelBytes);
    } else {
        // Packets are decoded into one linear sequence, since a packet may run over the end of a
        // row. The orientation is dealt with afterwards.
        std::size_t i = 0;
        while (i < count) {
            if (at >= size) return *error = "TGA run past the end of the file", false;
            int header = d[at++];
            // The low seven bits hold the length less one: header 0x83 is a run of 4 pixels,
            // header 0x03 is 4 separate pixels.
            std::size_t n = static_cast<std::size_t>(header & 0x7F) + 1;
            // Both branches below write n pixels without testing i again, so this is what keeps
            // them inside the vector.
            if (n > count - i) return *error = "TGA run past the image", false;
            if (header & 0x80) {
                if (at + pixelBytes > size) return *error = "TGA run past the end of the file", false;
                std::uint32_t v = decode(d + at);
                at += pixelBytes;
                for (std::size_t k = 0; k < n; ++k) pixels[i++] = v;
            } else {
                if (at + n * pixelBytes > size) return *error = "TGA run past the end of the file", false;
                for (std::size_t k = 0; k < n; ++k, at += pixelBytes) pixels[i++] = decode(d + at);
            }
        }
    }
    // These two bits tell where the first stored pixel belongs. With neither set it is the bottom
    // left one, so rows are flipped on the way into argb, which is top-down and left to right.
    bool topDown = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
    image->argb.resize(count);
    for (UINT y = 0; y < h; ++y) {
        UINT sy = topDown ? y : h - 1 - y;
        for (UINT x = 0; x < w; ++x) {
            UINT sx = rightToLeft ? w - 1 - x : x;
            image->argb[static_cast<std::size_t>(y) * w + x] = pixels[static_cast<std::size_t>(sy) * w + sx];
        }
    }
    return true;
}

// ---- DDS ------------------------------------------------------------------------------------
bool ReadDds(const std::uint8_t* d, std::size_t size, bool headerOnly, SImage* image, std::string* error) {
    if (size < 128) return *error = "truncated DDS header", false;
    // The header's own size fields must match; together with the 4-byte signature the 124 bytes
    // put the pixel data at offset 128.
    if (U32(d + 4) != 124 || U32(d + 76) != 32) return *error = "bad DDS header size", false;
    UINT h = U32(d + 12), w = U32(d + 16);
    UINT levels = U32(d + 28);
    std::uint32_t pfFlags = U32(d + 80), fourCC = U32(d + 84), bitCount = U32(d + 88);
    std::uint32_t r = U32(d + 92), g = U32(d + 96), b = U32(d + 100), a = U32(d + 104);
    std::uint32_t caps2 = U32(d + 112);
    if (caps2 & 0x200200u) return *error = "cube and volume DDS files are not supported", false;
    if (!CheckSize(w, h, error)) return false;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // The flag bits pick how the pixel format is described: a four-character code, signed bump
    // values, colour masks, luminance or alpha alone. A combination not matched below leaves
    // D3DFMT_UNKNOWN, which is refused after the chain.
    if (pfFlags & 0x4) {
        switch (fourCC) {
        case D3DFMT_DXT1:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        // The D3DFMT_DXTn values are the four-character codes themselves, so the number from the
        // file can be cast.
        case D3DFMT_DXT5: format = static_cast<D3DFORMAT>(fourCC); break;
        default: break;
        }
    } else if (pfFlags & 0x80000) {
        if (bitCount == 16 && r == 0xFF && g == 0xFF00) format = D3DFMT_V8U8;
    } else if (pfFlags & 0x40) {
        // Alpha needs both the flag and a non-zero mask; otherwise the X variant of the format is
        // reported.
        bool alpha = (pfFlags & 0x1) && a;
        if (bitCount == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        else if (bitCount == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) format = D3DFMT_R8G8B8;
        else if (bitCount == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F) format = D3DFMT_R5G6B5;
        else if (bitCount == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F) format = alpha ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        else if (bitCount == 16 && r == 0xF00 && g == 0xF0 && b == 0xF) format = alpha ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
    } else if (pfFlags & 0x20000) {
        if (bitCount == 8) format = D3DFMT_L8;
        else if (bitCount == 16 && (pfFlags & 0x1)) format = D3DFMT_A8L8;
    } else if (pfFlags & 0x2) {
        if (bitCount == 8) format = D3DFMT_A8;
    }
    if (format == D3DFMT_UNKNOWN) return *error = "unsupported DDS pixel format", false;
    UINT full = 1;
    // Counts the levels down to 1 x 1, halving each side but never below 1. A 256 x 64 image has
    // 9, set by the longer side.
    for (UINT lw = w, lh = h; lw > 1 || lh > 1; lw = std::max(1u, lw / 2), lh = std::max(1u, lh / 2)) ++full;
    if (levels == 0) levels = 1;
    if (levels > full) return *error = "DDS level count beyond the full chain", false;
    SetInfo(image, w, h, format, D3DXIFF_DDS, levels);
    if (headerOnly) return true;
    std::size_t at = 128;
    UINT lw = w, lh = h;
    for (UINT level = 0; level < levels; ++level) {
        std::size_t bytes = platform::d3d8::SurfaceBytes(format, lw, lh);
        // at starts at 128, which size is known to reach, and grows only by amounts that passed
        // this test. So size - at cannot wrap.
        if (bytes > size - at) return *error = "DDS level past the end of the file", false;
        // Each level is kept in the file's own format, which lets a caller use the stored blocks
        // and mipmaps without converting them. Just the top level is decoded to argb below.
        image->rawLevels.emplace_back(d + at, d + at + bytes);
        at += bytes;
        lw = std::max(1u, lw / 2);
        lh = std::max(1u, lh / 2);
    }
    image->argb.resize(static_cast<std::size_t>(w) * h);
    if (!DecodeToARGB(format, image->rawLevels[0].data(), platform::d3d8::RowPitch(format, w), w, h, image->argb.data()))
        return *error = "DDS format cannot be converted", false;
    return true;
}

// ---- PNG ------------------------------------------------------------------------------------
bool ReadPng(const std::uint8_t* d, std::size_t size, bool headerOnly, SImage* image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, d, size)) {
        *error = std::string("PNG: ") + png.message;
        return false;
    }
    // The begin call has left read state allocated in png, so each way out before the finishing
    // read has to free it.
    if (!CheckSize(png.width, png.height, error)) {
        png_image_free(&png);
        return false;
    }
    // Must be read before png.format is overwritten below: until then it describes the file,
    // afterwards the wanted output.
    bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    SetInfo(image, png.width, png.height, alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, D3DXIFF_PNG);
    if (headerOnly) {
        png_image_free(&png);
        return true;
    }
    // Asks libpng to convert whatever the file holds to 8-bit B, G, R, A; images without alpha
    // come out opaque.
    png.format = PNG_FORMAT_BGRA;
    image->argb.resize(static_cast<std::size_t>(png.width) * png.height);
    // A row stride of 0 means tightly packed rows, matching the size given to argb. The null
    // background is fine because alpha is kept rather than blended away.
    if (!png_image_finish_read(&png, nullptr, image->argb.data(), 0, nullptr)) {
        *error = std::string("PNG: ") + png.message;
        png_image_free(&png);
        return false;
    }
    // The bytes are B, G, R, A: little-endian 0xAARRGGBB words already.
    return true;
}

// ---- JPEG -----------------------------------------------------------------------------------
struct SJpegError {
    // Must stay the first member: libjpeg hands back a pointer to this part, and JpegFail casts it
    // to the whole structure to reach jump and message.
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's fatal error handler, which would end the process. The library does not expect
// this function to return, hence the jump back into JpegDecode.
void JpegFail(j_common_ptr info) {
    SJpegError* e = reinterpret_cast<SJpegError*>(info->err);
    (*info->err->format_message)(info, e->message);
    longjmp(e->jump, 1);
}

// Plain C-style body: nothing with a destructor lives across the jump.
bool JpegDecode(const std::uint8_t* d, std::size_t size, bool headerOnly, UINT* w, UINT* h, std::uint32_t** pixels,
                char* message) {
    jpeg_decompress_struct info;
    SJpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = &JpegFail;
    err.message[0] = 0;
    // Set after setjmp: without volatile its value after the jump is indeterminate.
    std::uint8_t* volatile row = nullptr;
    *pixels = nullptr;
    // Zero on the direct call; fatal errors raised by the library calls below come back here with
    // 1. Either buffer may still be null at that point, which free accepts. The message is copied
    // out because err dies with this function.
    if (setjmp(err.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        std::free(row);
        std::free(*pixels);
        *pixels = nullptr;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<unsigned char*>(d), static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    *w = info.image_width;
    *h = info.image_height;
    // The caller refuses a size out of range; nothing is decoded for it.
    if (headerOnly || !SizeInRange(*w, *h)) {
        // Returns true with *pixels still null. ReadJpeg then runs CheckSize, which supplies the
        // message for a bad size.
        jpeg_destroy_decompress(&info);
        return true;
    }
    // Three bytes per pixel are assumed by the row buffer and by the copy loop. The component test
    // below confirms it.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    row = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(info.output_width) * 3));
    *pixels = static_cast<std::uint32_t*>(std::malloc(static_cast<std::size_t>(*w) * *h * 4));
    if (!row || !*pixels || info.output_components != 3) {
        std::snprintf(message, JMSG_LENGTH_MAX, "JPEG: out of memory or unexpected components");
        std::free(row);
        std::free(*pixels);
        *pixels = nullptr;
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row};
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        UINT y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        for (UINT x = 0; x < *w; ++x) (*pixels)[static_cast<std::size_t>(y) * *w + x] = ARGB(255, row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Just the row buffer is released here; *pixels now belongs to the caller, who must release it
    // with free.
    std::free(row);
    return true;
}

bool ReadJpeg(const std::uint8_t* d, std::size_t size, bool headerOnly, SImage* image, std::string* error) {
    UINT w = 0, h = 0;
    std::uint32_t* pixels = nullptr;
    char message[JMSG_LENGTH_MAX] = {};
    if (!JpegDecode(d, size, headerOnly, &w, &h, &pixels, message)) {
        *error = std::string("JPEG: ") + message;
        return false;
    }
    // pixels is null if the size was refused inside JpegDecode, and free accepts that.
    if (!CheckSize(w, h, error)) {
        std::free(pixels);
        return false;
    }
    SetInfo(image, w, h, D3DFMT_X8R8G8B8, D3DXIFF_JPG);
    if (pixels) {
        image->argb.assign(pixels, pixels + static_cast<std::size_t>(w) * h);
        std::free(pixels);
    }
    return true;
}

}  // namespace

// Picks the reader by the first bytes of the data. image is reset first, but a reader may fail
// after filling in info or some levels, so its contents count only when true is returned. With
// headerOnly just info is set.
bool ReadImage(const std::uint8_t* data, std::size_t size, bool headerOnly, SImage* image, std::string* error) {
    *image = SImage{};
    // Four bytes are needed by the signature comparisons that follow.
    if (!data || size < 4) return *error = "file too short", false;
    if (std::memcmp(data, "DDS ", 4) == 0) return ReadDds(data, size, headerOnly, image, error);
    if (size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0) return ReadPng(data, size, headerOnly, image, error);
    if (data[0] == 0xFF && data[1] == 0xD8) return ReadJpeg(data, size, headerOnly, image, error);
    if (data[0] == 'B' && data[1] == 'M') return ReadBmp(data, size, headerOnly, image, error);
    // TGA has no signature: its header must make sense.
    if (size >= 18 && (data[2] == 1 || data[2] == 2 || data[2] == 3 || data[2] == 9 || data[2] == 10 || data[2] == 11))
        return ReadTga(data, size, headerOnly, image, error);
    *error = "unknown image file format";
    return false;
}

// Loads the whole file, then decodes it from memory. An empty file leaves the vector empty and is
// turned down by ReadImage as too short.
bool ReadImageFile(const char* winPath, bool headerOnly, SImage* image, std::string* error) {
    if (!winPath) return *error = "no file name", false;
    std::FILE* f = platform::OpenFile(winPath, "rb");
    if (!f) return *error = "file not found", false;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        // Checked after each chunk, so the vector exceeds the limit by at most one buffer before
        // the file is dropped.
        if (bytes.size() > kMaxFileBytes) {
            std::fclose(f);
            return *error = "file too large", false;
        }
    }
    std::fclose(f);
    return ReadImage(bytes.data(), bytes.size(), headerOnly, image, error);
}

// ---------------------------------------------------------------------------------------------
void Resample(const std::uint32_t* src, UINT sw, UINT sh, std::uint32_t* dst, UINT dw, UINT dh, DWORD filter) {
    if (sw == dw && sh == dh) {
        std::memcpy(dst, src, static_cast<std::size_t>(sw) * sh * 4);
        return;
    }
    // The low byte holds the filter kind; the bits above it are ignored here.
    DWORD kind = filter & 0xFF;
    if (kind == D3DX_FILTER_POINT || kind == D3DX_FILTER_NONE) {
        for (UINT y = 0; y < dh; ++y) {
            // The product is formed in 64 bits before dividing. Going from 4 rows to 2, row 1
            // reads source row 1 * 4 / 2 = 2.
            UINT sy = static_cast<UINT>((static_cast<std::uint64_t>(y) * sh) / dh);
            for (UINT x = 0; x < dw; ++x) {
                UINT sx = static_cast<UINT>((static_cast<std::uint64_t>(x) * sw) / dw);
                dst[static_cast<std::size_t>(y) * dw + x] = src[static_cast<std::size_t>(sy) * sw + sx];
            }
        }
        return;
    }
    // Area average: each destination texel is the coverage-weighted mean of the source texels
    // under it (an exact 2 x 2 box when halving).
    for (UINT y = 0; y < dh; ++y) {
        // The span of source rows under this destination row. From 3 rows to 2, row 0 covers 0 to
        // 1.5 and row 1 covers 1.5 to 3. When enlarging, a span can lie inside a single texel,
        // whose value is then copied unchanged.
        double y0 = static_cast<double>(y) * sh / dh, y1 = static_cast<double>(y + 1) * sh / dh;
        for (UINT x = 0; x < dw; ++x) {
            double x0 = static_cast<double>(x) * sw / dw, x1 = static_cast<double>(x + 1) * sw / dw;
            double sum[4] = {}, total = 0;
            for (UINT sy = static_cast<UINT>(y0); sy < sh && sy < y1; ++sy) {
                // The part of source row sy inside the span: for 0 to 1.5, row 0 weighs 1 and row
                // 1 weighs 0.5.
                double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                if (wy <= 0) continue;
                for (UINT sx = static_cast<UINT>(x0); sx < sw && sx < x1; ++sx) {
                    double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
                    if (wx <= 0) continue;
                    double weight = wx * wy;
                    std::uint32_t c = src[static_cast<std::size_t>(sy) * sw + sx];
                    // The four bytes are averaged independently, so the colour of transparent
                    // texels counts as much as that of opaque ones.
                    for (int k = 0; k < 4; ++k) sum[k] += weight * ((c >> (8 * k)) & 0xFF);
                    total += weight;
                }
            }
            std::uint32_t out = 0;
            for (int k = 0; k < 4; ++k) {
                // Dividing by the summed weights, rather than the ideal area, keeps the mean right
                // despite rounding in the spans; 0.5 rounds to nearest.
                std::uint32_t v = total > 0 ? static_cast<std::uint32_t>(sum[k] / total + 0.5) : 0;
                out |= std::min<std::uint32_t>(v, 255) << (8 * k);
            }
            dst[static_cast<std::size_t>(y) * dw + x] = out;
        }
    }
}

namespace {

// Drops the low bits of each channel, and alpha altogether.
std::uint16_t To565(std::uint32_t c) {
    return static_cast<std::uint16_t>((((c >> 16) & 0xFF) >> 3) << 11 | (((c >> 8) & 0xFF) >> 2) << 5 | ((c & 0xFF) >> 3));
}
std::uint32_t From565(std::uint32_t v) {
    std::uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
    // The high bits are repeated in the low ones so that full scale stays full scale: 31 becomes
    // 248 | 7 = 255.
    return ARGB(255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}
// Squared distance over the three colour channels; alpha in the top byte is left out. The largest
// result, 3 * 255 * 255 = 195075, fits an int easily.
int Distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int x = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        d += x * x;
    }
    return d;
}

void CompressColourBlock(const std::uint32_t* texels, bool dxt1Alpha, std::uint8_t* out) {
    // The end points are the two texels farthest apart (the opaque ones for DXT1 with alpha).
    std::uint32_t lo = 0, hi = 0;
    bool any = false, transparent = false;
    int best = -1;
    for (int i = 0; i < 16; ++i) {
        // Alpha below 128 counts as fully transparent. Such texels take no part in choosing the
        // end points, so their colour cannot distort the visible ones.
        if (dxt1Alpha && (texels[i] >> 24) < 128) {
            transparent = true;
            continue;
        }
        if (!any) lo = hi = texels[i];
        any = true;
        // j starts at i, and best at -1, so even a lone opaque texel sets both end points, at
        // distance 0. If all are transparent, both stay 0.
        for (int j = i; j < 16; ++j) {
            if (dxt1Alpha && (texels[j] >> 24) < 128) continue;
            int d = Distance(texels[i], texels[j]);
            if (d > best) {
                best = d;
                hi = texels[i];
                lo = texels[j];
            }
        }
    }
    std::uint16_t c0 = To565(hi), c1 = To565(lo);
    std::uint32_t palette[4];
    if (transparent) {
        // A DXT1 decoder reads the form of the block from the order of the end points: c0 > c1
        // means four colours, otherwise three colours plus transparent. The order therefore has to
        // be settled before the palette is built.
        if (c0 > c1) std::swap(c0, c1);  // three-colour form: c0 <= c1
    } else {
        if (c0 < c1) std::swap(c0, c1);
    }
    palette[0] = From565(c0);
    palette[1] = From565(c1);
    // Weighted mean of two colours, channel by channel, rounded down: 255 and 0 with weights 2, 1
    // over 3 give 170.
    auto mix = [](std::uint32_t a, std::uint32_t b, int wa, int wb, int div) {
        std::uint32_t r = 0;
        for (int shift = 0; shift < 24; shift += 8)
            r |= ((((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * wb) / div) << shift;
        return r | 0xFF000000u;
    };
    int colours = 4;
    if (transparent) {
        palette[2] = mix(palette[0], palette[1], 1, 1, 2);
        // Entry 3 means transparent in this form and palette[3] is not filled in, so the search
        // must stop at 3 entries.
        colours = 3;
    } else {
        palette[2] = mix(palette[0], palette[1], 2, 1, 3);
        palette[3] = mix(palette[0], palette[1], 1, 2, 3);
    }
    std::uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 0;
        if (transparent && (texels[i] >> 24) < 128) {
            // With equal end points the texels that are not transparent keep index 0. That matters
            // for opaque DXT1 blocks: c0 == c1 selects the three-colour form, where index 3 would
            // come out transparent.
            best = 3;
        } else if (c0 != c1) {
            int bestDistance = 1 << 30;
            for (int k = 0; k < colours; ++k) {
                int dist = Distance(texels[i], palette[k]);
                if (dist < bestDistance) bestDistance = dist, best = k;
            }
        }
        // Two bits a texel, the first texel in the lowest bits, row by row.
        indices |= static_cast<std::uint32_t>(best) << (2 * i);
    }
    out[0] = static_cast<std::uint8_t>(c0);
    out[1] = static_cast<std::uint8_t>(c0 >> 8);
    out[2] = static_cast<std::uint8_t>(c1);
    out[3] = static_cast<std::uint8_t>(c1 >> 8);
    for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<std::uint8_t>(indices >> (8 * k));
}

void CompressAlphaDXT5(const std::uint32_t* texels, std::uint8_t* out) {
    // Seeded the wrong way round so that the first texel replaces both: a0 ends as the maximum, a1
    // as the minimum.
    std::uint32_t a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i) {
        std::uint32_t a = texels[i] >> 24;
        a0 = std::max(a0, a);
        a1 = std::min(a1, a);
    }
    out[0] = static_cast<std::uint8_t>(a0);
    out[1] = static_cast<std::uint8_t>(a1);
    std::uint32_t values[8] = {a0, a1};
    // Six steps between the ends, rounded down. Having a0 > a1 is what selects this eight-value
    // form in the decoder. For 255 and 0, values[2] is 6 * 255 / 7 = 218.
    for (int i = 1; i <= 6; ++i) values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    std::uint64_t bits = 0;
    // Equal ends mean one alpha for the whole block; the zero bits left in place select a0 for all
    // 16 texels.
    if (a0 != a1) {
        for (int i = 0; i < 16; ++i) {
            int a = static_cast<int>(texels[i] >> 24), best = 0, bestDistance = 1 << 30;
            for (int k = 0; k < 8; ++k) {
                int dist = std::abs(a - static_cast<int>(values[k]));
                if (dist < bestDistance) bestDistance = dist, best = k;
            }
            bits |= static_cast<std::uint64_t>(best) << (3 * i);
        }
    }
    // 16 indices of 3 bits make 48 bits, written as 6 bytes, lowest first.
    for (int k = 0; k < 6; ++k) out[2 + k] = static_cast<std::uint8_t>(bits >> (8 * k));
}

}  // namespace

// Splits the image into 4 x 4 blocks and compresses them one by one. pitch is the distance in
// bytes between rows of blocks, not rows of pixels. Formats other than the DXT ones return false
// with dest untouched.
bool CompressDXT(D3DFORMAT format, const std::uint32_t* argb, UINT w, UINT h, std::uint8_t* dest, UINT pitch) {
    if (format != D3DFMT_DXT1 && format != D3DFMT_DXT2 && format != D3DFMT_DXT3 && format != D3DFMT_DXT4 &&
        format != D3DFMT_DXT5)
        return false;
    int blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    for (UINT by = 0; by < (h + 3) / 4; ++by) {
        for (UINT bx = 0; bx < (w + 3) / 4; ++bx) {
            std::uint32_t texels[16];
            for (UINT y = 0; y < 4; ++y)
                for (UINT x = 0; x < 4; ++x) {
                    // Blocks reaching past the image repeat its last column and row. With w = 5
                    // the second block reads columns 4, 4, 4, 4, so the padding adds no foreign
                    // colours.
                    UINT sx = std::min(w - 1, bx * 4 + x), sy = std::min(h - 1, by * 4 + y);
                    texels[y * 4 + x] = argb[static_cast<std::size_t>(sy) * w + sx];
                }
            std::uint8_t* out = dest + static_cast<std::size_t>(by) * pitch + static_cast<std::size_t>(bx) * blockBytes;
            if (format == D3DFMT_DXT1) {
                CompressColourBlock(texels, true, out);
                continue;
            }
            if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
                for (int i = 0; i < 8; ++i) {
                    // Scales alpha to 4 bits with rounding: 128 gives (128 * 15 + 127) / 255 = 8.
                    // Two texels share a byte, the earlier one in the low half.
                    std::uint32_t lo = ((texels[2 * i] >> 24) * 15 + 127) / 255;
                    std::uint32_t hi = ((texels[2 * i + 1] >> 24) * 15 + 127) / 255;
                    out[i] = static_cast<std::uint8_t>(lo | (hi << 4));
                }
            } else {
                CompressAlphaDXT5(texels, out);
            }
            // In the 16-byte formats the colour block follows 8 bytes of alpha. Passing false
            // keeps texels of low alpha in the colour search, since their transparency is stored
            // separately.
            CompressColourBlock(texels, false, out + 8);
        }
    }
    return true;
}

// Writes ARGB pixels in the given format and passes on whether the chosen encoder could handle it.
// For compressed formats pitch counts a row of blocks, as in CompressDXT.
bool StoreARGB(D3DFORMAT format, const std::uint32_t* argb, UINT w, UINT h, std::uint8_t* dest, UINT pitch) {
    if (platform::d3d8::IsCompressed(format)) return CompressDXT(format, argb, w, h, dest, pitch);
    return EncodeFromARGB(format, argb, w, h, dest, pitch);
}

}  // namespace platform::d3dx8

/*
 * Converts pixels between the Direct3D 8 surface formats and 32-bit ARGB words, and works out the
 * sizes of surfaces and vertices. One table describes the formats, and the size helpers and both
 * image converters look formats up in it. Decoding an image goes block by block for the DXT
 * formats and texel by texel for the others; encoding handles uncompressed formats only. The ARGB
 * side is tightly packed, width words to a row, while the format side steps by the caller's pitch.
 * Nothing here changes shared state, so calls need no particular order.
 */
#include "platform/d3d8/D3DFormat.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d8 {

namespace {

// An entry has either bytes per texel or bytes per 4x4 block, and the other is 0; the code takes a
// nonzero block size to mean compressed. A format added here also needs its cases in DecodeTexel
// and EncodeTexel if it is uncompressed colour, because CanConvert accepts it from the table
// alone.
const SFormatInfo kFormats[] = {
    // format, name, bytes, block, depth, alpha, texture, target, bump
    {D3DFMT_A8R8G8B8, "A8R8G8B8", 4, 0, false, true, true, true, false},
    {D3DFMT_X8R8G8B8, "X8R8G8B8", 4, 0, false, false, true, true, false},
    {D3DFMT_R8G8B8, "R8G8B8", 3, 0, false, false, true, false, false},
    {D3DFMT_R5G6B5, "R5G6B5", 2, 0, false, false, true, true, false},
    {D3DFMT_X1R5G5B5, "X1R5G5B5", 2, 0, false, false, true, true, false},
    {D3DFMT_A1R5G5B5, "A1R5G5B5", 2, 0, false, true, true, true, false},
    {D3DFMT_A4R4G4B4, "A4R4G4B4", 2, 0, false, true, true, false, false},
    {D3DFMT_X4R4G4B4, "X4R4G4B4", 2, 0, false, false, true, false, false},
    {D3DFMT_R3G3B2, "R3G3B2", 1, 0, false, false, true, false, false},
    {D3DFMT_A8, "A8", 1, 0, false, true, true, false, false},
    {D3DFMT_L8, "L8", 1, 0, false, false, true, false, false},
    {D3DFMT_A8L8, "A8L8", 2, 0, false, true, true, false, false},
    {D3DFMT_V8U8, "V8U8", 2, 0, false, false, true, false, true},
    {D3DFMT_L6V5U5, "L6V5U5", 2, 0, false, false, true, false, true},
    {D3DFMT_X8L8V8U8, "X8L8V8U8", 4, 0, false, false, true, false, true},
    {D3DFMT_Q8W8V8U8, "Q8W8V8U8", 4, 0, false, true, true, false, true},
    {D3DFMT_V16U16, "V16U16", 4, 0, false, false, true, false, true},
    {D3DFMT_DXT1, "DXT1", 0, 8, false, true, true, false, false},
    {D3DFMT_DXT2, "DXT2", 0, 16, false, true, true, false, false},
    {D3DFMT_DXT3, "DXT3", 0, 16, false, true, true, false, false},
    {D3DFMT_DXT4, "DXT4", 0, 16, false, true, true, false, false},
    {D3DFMT_DXT5, "DXT5", 0, 16, false, true, true, false, false},
    {D3DFMT_D16_LOCKABLE, "D16_LOCKABLE", 2, 0, true, false, false, false, false},
    {D3DFMT_D16, "D16", 2, 0, true, false, false, false, false},
    {D3DFMT_D32, "D32", 4, 0, true, false, false, false, false},
    {D3DFMT_D24S8, "D24S8", 4, 0, true, false, false, false, false},
    {D3DFMT_D24X8, "D24X8", 4, 0, true, false, false, false, false},
    {D3DFMT_D24X4S4, "D24X4S4", 4, 0, true, false, false, false, false},
    {D3DFMT_D15S1, "D15S1", 2, 0, true, false, false, false, false},
};

// Bits above the field are masked off first, so callers pass the shifted word without cleaning it.
inline std::uint32_t Expand(std::uint32_t value, int bits) {
    // Replicates the top bits so that the maximum maps to 255.
    value &= (1u << bits) - 1;
    std::uint32_t v = value << (8 - bits);
    // Each pass doubles up what is already filled, so narrow fields need several: 3-bit 7 goes
    // 0xE0, 0xFC, 0xFF. A 5-bit 16 becomes 0x80 | 0x04 = 132. The field's own bits stay on top, so
    // shifting back down returns the original value.
    for (int filled = bits; filled < 8; filled += bits) v |= v >> bits;
    return v & 0xFF;
}

// The words are put together byte by byte, low byte first, so the result depends on neither the
// host's byte order nor the alignment of p.
inline std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void Write16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void Write32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline std::uint32_t ARGB(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
// Signed 5-bit or 8-bit value to a byte biased by 128.
inline std::uint32_t SignedToBiased(int value, int bits) {
    // A 5-bit -16 scales to -128 and gives 0, 0 gives 128, and 15 scales to 120 and gives 248, so
    // narrow fields stop short of 255.
    int shift = 8 - bits;
    int v = value << shift;  // scale to the 8-bit range
    return static_cast<std::uint32_t>(v + 128) & 0xFF;
}
// Masks the field, then subtracts its full range when the sign bit is set: 5-bit 0x1F is 31 - 32 =
// -1.
inline int SignExtend(std::uint32_t value, int bits) {
    int v = static_cast<int>(value & ((1u << bits) - 1));
    if (v & (1 << (bits - 1))) v -= 1 << bits;
    return v;
}

// Formats without alpha come back opaque. Bump formats carry their first signed component in red
// and the second in green, both biased by 128, with luminance in blue or 255 where there is none.
// Formats without a case, such as depth and DXT, give 0.
std::uint32_t DecodeTexel(D3DFORMAT format, const std::uint8_t* p) {
    switch (format) {
    case D3DFMT_A8R8G8B8: return Read32(p);
    case D3DFMT_X8R8G8B8: return Read32(p) | 0xFF000000u;
    // Bytes lie in memory as blue, green, red, the order a little-endian ARGB word would have.
    case D3DFMT_R8G8B8: return ARGB(255, p[2], p[1], p[0]);
    case D3DFMT_R5G6B5: {
        std::uint32_t v = Read16(p);
        return ARGB(255, Expand(v >> 11, 5), Expand(v >> 5, 6), Expand(v, 5));
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        std::uint32_t v = Read16(p);
        std::uint32_t a = format == D3DFMT_X1R5G5B5 ? 255 : ((v & 0x8000) ? 255 : 0);
        return ARGB(a, Expand(v >> 10, 5), Expand(v >> 5, 5), Expand(v, 5));
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        std::uint32_t v = Read16(p);
        std::uint32_t a = format == D3DFMT_X4R4G4B4 ? 255 : Expand(v >> 12, 4);
        return ARGB(a, Expand(v >> 8, 4), Expand(v >> 4, 4), Expand(v, 4));
    }
    case D3DFMT_R3G3B2: {
        std::uint32_t v = p[0];
        return ARGB(255, Expand(v >> 5, 3), Expand(v >> 2, 3), Expand(v, 2));
    }
    case D3DFMT_A8: return ARGB(p[0], 0, 0, 0);
    case D3DFMT_L8: return ARGB(255, p[0], p[0], p[0]);
    case D3DFMT_A8L8: return ARGB(p[1], p[0], p[0], p[0]);
    case D3DFMT_V8U8:
        return ARGB(255, SignedToBiased(static_cast<std::int8_t>(p[0]), 8),
                    SignedToBiased(static_cast<std::int8_t>(p[1]), 8), 255);
    case D3DFMT_L6V5U5: {
        std::uint32_t v = Read16(p);
        return ARGB(255, SignedToBiased(SignExtend(v, 5), 5), SignedToBiased(SignExtend(v >> 5, 5), 5),
                    Expand(v >> 10, 6));
    }
    case D3DFMT_X8L8V8U8:
        return ARGB(255, SignedToBiased(static_cast<std::int8_t>(p[0]), 8),
                    SignedToBiased(static_cast<std::int8_t>(p[1]), 8), p[2]);
    case D3DFMT_Q8W8V8U8:
        return ARGB(SignedToBiased(static_cast<std::int8_t>(p[3]), 8), SignedToBiased(static_cast<std::int8_t>(p[0]), 8),
                    SignedToBiased(static_cast<std::int8_t>(p[1]), 8), SignedToBiased(static_cast<std::int8_t>(p[2]), 8));
    case D3DFMT_V16U16:
        // Keeps only the high byte of each 16-bit component, which also holds its sign.
        return ARGB(255, SignedToBiased(static_cast<std::int8_t>(p[1]), 8),
                    SignedToBiased(static_cast<std::int8_t>(p[3]), 8), 255);
    default: return 0;
    }
}

// The reverse of DecodeTexel: narrower channels are cut to their top bits without rounding or
// dithering, and channels the format lacks are dropped. A format without a case leaves the
// destination untouched.
inline void EncodeTexel(D3DFORMAT format, std::uint32_t c, std::uint8_t* p) {
    std::uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (format) {
    case D3DFMT_A8R8G8B8: Write32(p, c); break;
    case D3DFMT_X8R8G8B8: Write32(p, c | 0xFF000000u); break;
    case D3DFMT_R8G8B8:
        p[0] = static_cast<std::uint8_t>(b);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(r);
        break;
    case D3DFMT_R5G6B5: Write16(p, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); break;
    case D3DFMT_X1R5G5B5: Write16(p, 0x8000u | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)); break;
    // One bit of alpha is left, so 128 and above become opaque and 127 and below transparent.
    case D3DFMT_A1R5G5B5: Write16(p, ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)); break;
    case D3DFMT_A4R4G4B4: Write16(p, ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)); break;
    case D3DFMT_X4R4G4B4: Write16(p, 0xF000u | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)); break;
    case D3DFMT_R3G3B2: p[0] = static_cast<std::uint8_t>(((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6)); break;
    case D3DFMT_A8: p[0] = static_cast<std::uint8_t>(a); break;
    // The weights add up to 256, so the shift by 8 keeps greys exact: white gives 255 * 256 >> 8 =
    // 255.
    case D3DFMT_L8: p[0] = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8); break;
    case D3DFMT_A8L8:
        p[0] = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
        p[1] = static_cast<std::uint8_t>(a);
        break;
    case D3DFMT_V8U8:
        // Removes the bias of 128, so 128 is stored as 0 and 0 as the byte 0x80, which reads back
        // as -128.
        p[0] = static_cast<std::uint8_t>(static_cast<int>(r) - 128);
        p[1] = static_cast<std::uint8_t>(static_cast<int>(g) - 128);
        break;
    case D3DFMT_L6V5U5: {
        // The bias goes before the shift so that the sign survives; the mask then keeps five bits.
        // Red 0 gives -128 >> 3 = -16, stored as 0x10, which SignExtend turns back into -16.
        std::uint32_t u = static_cast<std::uint32_t>((static_cast<int>(r) - 128) >> 3) & 0x1F;
        std::uint32_t v = static_cast<std::uint32_t>((static_cast<int>(g) - 128) >> 3) & 0x1F;
        Write16(p, ((b >> 2) << 10) | (v << 5) | u);
        break;
    }
    case D3DFMT_X8L8V8U8:
        p[0] = static_cast<std::uint8_t>(static_cast<int>(r) - 128);
        p[1] = static_cast<std::uint8_t>(static_cast<int>(g) - 128);
        p[2] = static_cast<std::uint8_t>(b);
        p[3] = 0;
        break;
    case D3DFMT_Q8W8V8U8:
        p[0] = static_cast<std::uint8_t>(static_cast<int>(r) - 128);
        p[1] = static_cast<std::uint8_t>(static_cast<int>(g) - 128);
        p[2] = static_cast<std::uint8_t>(static_cast<int>(b) - 128);
        p[3] = static_cast<std::uint8_t>(static_cast<int>(a) - 128);
        break;
    default: break;
    }
}

// Unknown and depth formats are refused, and so is V16U16, which EncodeTexel has no case for.
// Compressed formats do pass, so callers that work texel by texel have to deal with them
// separately.
bool CanConvert(D3DFORMAT format) {
    const SFormatInfo* info = GetFormatInfo(format);
    return info && !info->bDepth && format != D3DFMT_V16U16;
}

// The texture loads encode every texel of every level: with the format fixed per instance the
// texel's switch folds away and the rows compile to plain stores.
template <D3DFORMAT Format>
void EncodeRowsAs(const std::uint32_t* source, UINT width, UINT height, std::uint8_t* dest, UINT pitch) {
    // Only 4-byte and 2-byte texels are told apart here. An instance for a 1-byte or 3-byte format
    // would step wrongly; those go through the general loop in EncodeFromARGB.
    constexpr UINT bpt = Format == D3DFMT_A8R8G8B8 || Format == D3DFMT_X8R8G8B8 ? 4 : 2;
    for (UINT y = 0; y < height; ++y) {
        std::uint8_t* row = dest + static_cast<std::size_t>(y) * pitch;
        const std::uint32_t* in = source + static_cast<std::size_t>(y) * width;
        for (UINT x = 0; x < width; ++x) EncodeTexel(Format, in[x], row + x * bpt);
    }
}

}  // namespace

// A linear search; the pointer refers to the static table and stays valid, and is null for a
// format not listed.
const SFormatInfo* GetFormatInfo(D3DFORMAT format) {
    for (const SFormatInfo& info : kFormats)
        if (info.eFormat == format) return &info;
    return nullptr;
}

bool IsCompressed(D3DFORMAT format) {
    const SFormatInfo* info = GetFormatInfo(format);
    return info && info->iBlockBytes != 0;
}

// Gives the tight pitch with no padding, or 0 for an unknown format. For DXT it is the size of one
// row of blocks, partial blocks counted whole: DXT1 at width 5 takes 2 blocks, 16 bytes.
UINT RowPitch(D3DFORMAT format, UINT width) {
    const SFormatInfo* info = GetFormatInfo(format);
    if (!info) return 0;
    if (info->iBlockBytes) return ((width + 3) / 4) * static_cast<UINT>(info->iBlockBytes);
    return width * static_cast<UINT>(info->iBytesPerTexel);
}

// Counts the rows RowPitch measures, which are rows of blocks for DXT: height 5 gives 2.
// SurfaceBytes relies on the two agreeing.
UINT RowCount(D3DFORMAT format, UINT height) { return IsCompressed(format) ? (height + 3) / 4 : height; }

std::size_t SurfaceBytes(D3DFORMAT format, UINT width, UINT height) {
    return static_cast<std::size_t>(RowPitch(format, width)) * RowCount(format, height);
}

// Adds up the parts the FVF names, in bytes. Position, normal and one two-float coordinate set
// make 12 + 12 + 8 = 32.
UINT FVFVertexSize(DWORD fvf) {
    UINT size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW:
    // XYZRHW has a fourth float, the same size as one blend weight; each further XYZB step adds
    // another 4 bytes.
    case D3DFVF_XYZB1: size = 16; break;
    case D3DFVF_XYZB2: size = 20; break;
    case D3DFVF_XYZB3: size = 24; break;
    case D3DFVF_XYZB4: size = 28; break;
    case D3DFVF_XYZB5: size = 32; break;
    default: break;
    }
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    // Direct3D 8 knows eight coordinate sets; a larger count from a file would shift the
    // format bits out of the word.
    UINT sets = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    // Each set has a two-bit size code from bit 16 up, and the codes are not in order of size: 0
    // means two floats, 1 three, 2 four and 3 one.
    static const UINT kFloats[4] = {2, 3, 4, 1};
    for (UINT i = 0; i < sets; ++i) size += 4 * kFloats[(fvf >> (16 + 2 * i)) & 3];
    return size;
}

// Writes 16 ARGB texels, row by row. DXT1 blocks are 8 bytes of colour alone; the others put 8
// bytes of alpha first, hence the offset. DXT2 and DXT4 share the paths of DXT3 and DXT5, so their
// colours come out as stored, with no division by alpha.
void DecodeDXTBlock(D3DFORMAT format, const std::uint8_t* block, std::uint32_t* texels) {
    const std::uint8_t* colourBlock = format == D3DFMT_DXT1 ? block : block + 8;
    std::uint32_t c0 = Read16(colourBlock), c1 = Read16(colourBlock + 2);
    std::uint32_t colours[4];
    auto widen = [](std::uint32_t c, std::uint32_t& r, std::uint32_t& g, std::uint32_t& b) {
        r = Expand(c >> 11, 5);
        g = Expand(c >> 5, 6);
        b = Expand(c, 5);
    };
    std::uint32_t r0, g0, b0, r1, g1, b1;
    widen(c0, r0, g0, b0);
    widen(c1, r1, g1, b1);
    colours[0] = ARGB(255, r0, g0, b0);
    colours[1] = ARGB(255, r1, g1, b1);
    // Only DXT1 has the three-colour form; the colour blocks of DXT2-5 always use four colours.
    if (format != D3DFMT_DXT1 || c0 > c1) {
        colours[2] = ARGB(255, (2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3);
        colours[3] = ARGB(255, (r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3);
    } else {
        colours[2] = ARGB(255, (r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2);
        // Index 3 is transparent black in this form, the only way a DXT1 texel gets an alpha other
        // than 255. Equal end colours land here too.
        colours[3] = 0;
    }
    std::uint32_t indices = Read32(colourBlock + 4);
    // Two bits per texel, texel 0 in the lowest.
    for (int i = 0; i < 16; ++i) texels[i] = colours[(indices >> (2 * i)) & 3];

    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        for (int i = 0; i < 16; ++i) {
            // Four bits of alpha per texel, the even texel in the low half of the byte: texel 5
            // reads the high half of block[2].
            std::uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
            texels[i] = (texels[i] & 0x00FFFFFFu) | (Expand(a, 4) << 24);
        }
    } else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
        std::uint32_t alpha[16];
        DecodeDXT5Alpha(block, alpha);
        for (int i = 0; i < 16; ++i) texels[i] = (texels[i] & 0x00FFFFFFu) | (alpha[i] << 24);
    }
}

// Reads the 8-byte alpha half of a block: two end values, then 16 three-bit indices. It writes
// plain values from 0 to 255, which the caller shifts into place.
void DecodeDXT5Alpha(const std::uint8_t* block, std::uint32_t* alpha) {
    std::uint32_t a0 = block[0], a1 = block[1];
    std::uint32_t values[8] = {a0, a1};
    // The order of the end values picks the form. With 255 and 0 there are six steps between, from
    // 218 down to 36; with 0 and 255 there are four, starting at 51, and the last two entries are
    // fixed at 0 and 255.
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i <= 4; ++i) values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    std::uint64_t bits = 0;
    // The six index bytes are joined into one 48-bit word because indices cross byte borders:
    // texel 5 uses bits 15 to 17.
    for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) alpha[i] = values[(bits >> (3 * i)) & 7];
}

// Returns false, with dest untouched, for formats it cannot decode. dest must hold width * height
// words; for DXT, pitch is the distance between rows of blocks.
bool DecodeToARGB(D3DFORMAT format, const std::uint8_t* source, UINT pitch, UINT width, UINT height,
                  std::uint32_t* dest) {
    const SFormatInfo* info = GetFormatInfo(format);
    if (!info) return false;
    if (info->iBlockBytes) {
        std::uint32_t texels[16];
        for (UINT by = 0; by < (height + 3) / 4; ++by) {
            for (UINT bx = 0; bx < (width + 3) / 4; ++bx) {
                DecodeDXTBlock(format, source + by * pitch + bx * static_cast<UINT>(info->iBlockBytes), texels);
                for (UINT y = 0; y < 4; ++y)
                    for (UINT x = 0; x < 4; ++x) {
                        UINT px = bx * 4 + x, py = by * 4 + y;
                        // Blocks are decoded whole, so texels past the right or bottom edge are
                        // thrown away here. At width 5 the second block supplies column 4 alone;
                        // without the test it would write into the next row or past the end.
                        if (px < width && py < height) dest[py * width + px] = texels[y * 4 + x];
                    }
            }
        }
        return true;
    }
    if (!CanConvert(format)) return false;
    for (UINT y = 0; y < height; ++y) {
        const std::uint8_t* row = source + static_cast<std::size_t>(y) * pitch;
        for (UINT x = 0; x < width; ++x)
            dest[static_cast<std::size_t>(y) * width + x] = DecodeTexel(format, row + x * info->iBytesPerTexel);
    }
    return true;
}

bool EncodeFromARGB(D3DFORMAT format, const std::uint32_t* source, UINT width, UINT height, std::uint8_t* dest,
                    UINT pitch) {
    const SFormatInfo* info = GetFormatInfo(format);
    // The block test is needed beside CanConvert, which lets DXT formats through.
    if (!info || info->iBlockBytes || !CanConvert(format)) return false;
    const UINT bpt = info->iBytesPerTexel;
    switch (format) {
    case D3DFMT_A8R8G8B8: EncodeRowsAs<D3DFMT_A8R8G8B8>(source, width, height, dest, pitch); break;
    case D3DFMT_X8R8G8B8: EncodeRowsAs<D3DFMT_X8R8G8B8>(source, width, height, dest, pitch); break;
    case D3DFMT_R5G6B5: EncodeRowsAs<D3DFMT_R5G6B5>(source, width, height, dest, pitch); break;
    case D3DFMT_A4R4G4B4: EncodeRowsAs<D3DFMT_A4R4G4B4>(source, width, height, dest, pitch); break;
    case D3DFMT_A1R5G5B5: EncodeRowsAs<D3DFMT_A1R5G5B5>(source, width, height, dest, pitch); break;
    // Every other convertible format takes its texel step from the table and goes through
    // EncodeTexel's switch at each texel; the result follows the same rules as the instances
    // above.
    default:
        for (UINT y = 0; y < height; ++y) {
            std::uint8_t* row = dest + static_cast<std::size_t>(y) * pitch;
            for (UINT x = 0; x < width; ++x) EncodeTexel(format, source[static_cast<std::size_t>(y) * width + x], row + x * bpt);
        }
        break;
    }
    return true;
}

}  // namespace platform::d3d8

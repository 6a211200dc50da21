// CTexture: the TM file of every encoding (golden files built byte by byte here), the software
// DXT5 decode, reduction and level rules, damaged files, image files and memory estimates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GraphicFixture.h"
#include "support/TestSupport.h"
#include "graphics/Texture.h"
#include "platform/d3d8/D3DFormat.h"
#include "tools/lib/TextureWriter.h"

using namespace platform::d3d8;

namespace {

// A TM header: width, height, format, DXT5 flag, level count; the rest zero.
std::string Header(int w, int h, int format, bool dxt5, int levels) {
    // The string starts as 76 zero bytes and put() overwrites fields at fixed offsets, least
    // significant byte first whatever the host's byte order. The DXT5 flag is a single byte at 16,
    // not a 32-bit field. No argument is checked, so the damaged-file test can ask for a zero
    // width or a height of 1 << 30.
    std::string s(76, '\0');
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(0, static_cast<std::uint32_t>(w));
    put(4, static_cast<std::uint32_t>(h));
    put(8, static_cast<std::uint32_t>(format));
    s[16] = dxt5 ? 1 : 0;
    put(20, static_cast<std::uint32_t>(levels));
    return s;
}
// Low byte first: 0xA5C3 is stored as C3 A5. Both the word planes and the DXT5 colour end points
// rely on this order.
void Word(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
// Copies desc.Size bytes in one piece and ignores the pitch, so Texel32 and Texel16 can index the
// result by texel number only where rows follow each other without padding. For a DXT5 level the
// bytes are the compressed blocks themselves.
std::vector<std::uint8_t> LevelBytes(IDirect3DTexture8* t, UINT level) {
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<std::uint8_t> out(desc.Size);
    std::memcpy(out.data(), locked.pBits, desc.Size);
    t->UnlockRect(level);
    return out;
}
// The copy avoids a misaligned read. The value takes the host's byte order, so the 0xAARRGGBB
// literals in the tests match on a little-endian machine.
std::uint32_t Texel32(const std::vector<std::uint8_t>& bytes, std::size_t i) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + 4 * i, 4);
    return v;
}
std::uint16_t Texel16(const std::vector<std::uint8_t>& bytes, std::size_t i) {
    return static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

// One DXT5 block: alpha end points 10 and 200 (the six-value form), every alpha index 2;
// colour end points c0 = blue below c1 = red, every colour index 2.
std::string Dxt5Block() {
    // The 16 bytes are two alpha end points, six bytes of alpha indices, two colour words and four
    // bytes of colour indices. The decode test patches bytes 0 to 2, so the order matters. All 16
    // texels are equal, which lets a test check any one of them.
    std::string b;
    b.push_back(10);
    b.push_back(static_cast<char>(200));
    for (int i = 0; i < 2; ++i) {  // 8 indices of 3 bits = 2 (010) each: 0x492492 per 24 bits
        b.push_back(static_cast<char>(0x92));
        b.push_back(static_cast<char>(0x24));
        b.push_back(static_cast<char>(0x49));
    }
    Word(b, 0x001F);
    Word(b, 0xF800);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(0xAA));
    return b;
}

// Google Test builds a new fixture object for each test, so each one starts with a fresh headless
// device of the Full profile. A test that needs a device without DXT5 sampling calls Create again
// with the Minimal profile.
class TextureFiles : public GraphicFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(Create(WindowedMode(), ECapsProfile::Full, EBackend::Headless));
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = (dir.Path() / name).string();
        testsupport::WriteFile(path, bytes);
        return path;
    }
    testsupport::TempDir dir{"tm"};
};

}  // namespace

// Each case is a file with one 8 x 8 level of equal texels, split into two planes that lie one
// after the other. The expected value is worked out by hand from the two plane values.
TEST_F(TextureFiles, EveryPlaneEncodingDecodesToItsTexels) {
    const int n = 8 * 8;
    struct SCase {
        int format;
        std::string planes;
        std::uint32_t first;  // level-0 texel 0 as stored by the texture (32 or 16 bits)
    };
    std::vector<SCase> cases;
    {
        // A8R8G8B8: high nibbles A5C3, low nibbles 1E2F: A = A1, R = 5E, G = C2, B = 3F.
        std::string p;
        // All 64 high words come before the 64 low words; they are not interleaved by texel.
        // Nibbles pair up from the top, so the A of A5C3 and the 1 of 1E2F make the alpha A1.
        for (int i = 0; i < n; ++i) Word(p, 0xA5C3);
        for (int i = 0; i < n; ++i) Word(p, 0x1E2F);
        cases.push_back({21, p, 0xA15EC23Fu});
    }
    {
        // X8R8G8B8: high bits R5 15, G6 2A, B5 0B; low bits 101 10 011: R AD, G AA, B 5B.
        std::string p;
        for (int i = 0; i < n; ++i) Word(p, (0x15 << 11) | (0x2A << 5) | 0x0B);
        // One byte holds the low bits of all three channels, split 3-2-3. Red 10101 from the word
        // followed by 101 from the byte gives 10101101, or AD. The unused top byte is expected to
        // be 00.
        for (int i = 0; i < n; ++i) p.push_back(static_cast<char>(0xB3));
        cases.push_back({22, p, 0x00ADAA5Bu});
    }
    {
        std::string p;
        // A 16-bit word is already the whole texel and must pass unchanged. The 0x77 filler
        // differs from both its bytes, so it would show if it were mixed in.
        for (int i = 0; i < n; ++i) Word(p, 0x1234);
        p.append(n, '\x77');  // the byte plane the reader does not use
        cases.push_back({23, p, 0x1234});
    }
    {
        std::string p;
        for (int i = 0; i < n; ++i) Word(p, 0xF0A5);
        p.append(n, '\0');
        cases.push_back({26, p, 0xF0A5});
    }
    for (const SCase& c : cases) {
        std::string path = Write("plane" + std::to_string(c.format) + ".tm", Header(8, 8, c.format, false, 1) + c.planes);
        CTexture t;
        ASSERT_TRUE(t.ReadImageFile(path.c_str(), &t.m_lpTexture, 0, 0, true)) << c.format;
        D3DSURFACE_DESC desc;
        t.m_lpTexture->GetLevelDesc(0, &desc);
        // The file's format number is compared directly with the D3DFORMAT value of the texture,
        // so the two numberings must agree for 21, 22, 23 and 26.
        EXPECT_EQ(static_cast<int>(desc.Format), c.format);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(t.m_lpTexture->GetLevelCount(), 1u);
        std::vector<std::uint8_t> level = LevelBytes(t.m_lpTexture, 0);
        std::uint32_t got = c.format <= 22 ? Texel32(level, 0) : Texel16(level, 0);
        EXPECT_EQ(got, c.first) << "format " << c.format;
        // Texel 63 is the end of the level, so a plane read only in part, or from the wrong offset
        // near its end, would show here.
        std::uint32_t last = c.format <= 22 ? Texel32(level, n - 1) : Texel16(level, n - 1);
        EXPECT_EQ(last, c.first) << "format " << c.format;
    }
}

// The same file is loaded under two device profiles. The checks on the first texture come before
// the second Create, which sets up the device without DXT5 sampling.
TEST_F(TextureFiles, Dxt5DataGoToTheDeviceOrAreDecodedInSoftware) {
    // 8 x 8: four blocks at level 0 (64 bytes), one block at level 1 (16 bytes).
    std::string blocks;
    for (int i = 0; i < 5; ++i) blocks += Dxt5Block();
    std::string path = Write("dxt.tm", Header(8, 8, 0, true, 2) + blocks);

    CTexture onDevice;
    ASSERT_TRUE(onDevice.ReadImageFile(path.c_str(), &onDevice.m_lpTexture, 0, 0, true));
    D3DSURFACE_DESC desc;
    onDevice.m_lpTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT5);
    EXPECT_EQ(onDevice.m_lpTexture->GetLevelCount(), 2u);
    std::vector<std::uint8_t> level0 = LevelBytes(onDevice.m_lpTexture, 0);
    EXPECT_EQ(std::string(level0.begin(), level0.end()), blocks.substr(0, 64));

    // Without DXT5 sampling: decoded to A8R8G8B8. Colour index 2 is (2 c0 + c1) / 3 in the
    // four-colour form although c0 is below c1; alpha index 2 is (4 a0 + a1) / 5 = 48.
    ASSERT_TRUE(Create(WindowedMode(), ECapsProfile::Minimal, EBackend::Headless));
    CTexture decoded;
    ASSERT_TRUE(decoded.ReadImageFile(path.c_str(), &decoded.m_lpTexture, 0, 0, true));
    decoded.m_lpTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    std::vector<std::uint8_t> texels = LevelBytes(decoded.m_lpTexture, 0);
    // A full 5-bit channel counts as 31 x 8 = 248, not 255. Red comes from c1 with weight one
    // third, 82, and blue from c0 with two thirds, 165; with alpha 48 the texel is 0x305200A5.
    std::uint32_t expected = (48u << 24) | ((248u / 3) << 16) | 0 | ((2 * 248u) / 3);
    EXPECT_EQ(Texel32(texels, 0), expected);
    EXPECT_EQ(Texel32(texels, 63), expected);
    // The lower level is the box of the one above.
    EXPECT_EQ(Texel32(LevelBytes(decoded.m_lpTexture, 1), 0), expected);
}

// Calls the decoder directly, with no file or device. The order of the two alpha end points
// selects the form, so swapping them is enough to reach the eight-value one.
TEST(TextureDecode, Dxt5AlphaFormsAndShortLevels) {
    std::string b = Dxt5Block();
    b[0] = static_cast<char>(200);  // a0 > a1: the eight-value form, index 2 = (6 a0 + a1) / 7
    b[1] = 10;
    std::uint32_t texels[16];
    ASSERT_TRUE(DecodeDXT5Level(reinterpret_cast<const std::uint8_t*>(b.data()), 4, 4, texels));
    // (1200 + 10) / 7 is 172 after rounding down. Texel 5 still has index 2, since only the end
    // points were changed.
    EXPECT_EQ(texels[5] >> 24, (6u * 200 + 10) / 7);
    // Index 7 in the six-value form is 255, index 6 is 0.
    b = Dxt5Block();
    // Indices are packed from the lowest bit, three bits a texel, so 0xFF fills texels 0 and 1 and
    // two bits of texel 2. The third bit of texel 2 is the lowest bit of the next byte, 0x24,
    // which is 0; hence its index 3.
    b[2] = static_cast<char>(0xFF);  // texels 0 and 1: index 7; texel 2: index 3 | ...
    ASSERT_TRUE(DecodeDXT5Level(reinterpret_cast<const std::uint8_t*>(b.data()), 4, 4, texels));
    EXPECT_EQ(texels[0] >> 24, 255u);
    // A height of 2 is less than one block, and the decoder refuses it instead of decoding part of
    // a block.
    EXPECT_FALSE(DecodeDXT5Level(reinterpret_cast<const std::uint8_t*>(b.data()), 4, 2, texels));
}

// Every stored level has its own value, so texel 0 of the loaded texture tells which level of the
// file the reading started from.
TEST_F(TextureFiles, ReductionAndLevelCounts) {
    auto planeFile = [&](const std::string& name, int w, int h) {
        // Level 0 texels 0x11 in every channel, level 1 0x22, level 2 0x33 (format 21 planes).
        std::string bytes = Header(w, h, 21, false, 3);
        // Each level stores both its planes before the next level begins. Equal high and low words
        // double every nibble: level 1 writes 0x2222 twice and is read as 0x22222222.
        for (int level = 0; level < 3; ++level) {
            int n = (w >> level) * (h >> level);
            std::uint16_t hi = static_cast<std::uint16_t>(0x1111 * (level + 1)), lo = hi;
            for (int i = 0; i < n; ++i) Word(bytes, hi);
            for (int i = 0; i < n; ++i) Word(bytes, lo);
        }
        return Write(name, bytes);
    };
    // A reduction is applied whole or not at all: 64 >> 2 is 16, so the texture stays at 64
    // although halving it once would give 32. A level count of 0 asks for as many as the rule
    // allows, which for 256 x 128 is 5, more than the three stored in the file; a request for 9 is
    // cut to 4.
    struct SCase {
        int w, h, reduction, levels;
        int readW, readH;
        UINT levelCount;
        std::uint32_t texel;
    } cases[] = {
        {64, 64, 1, 1, 32, 32, 1, 0x22222222u},  // starts after one full-size level
        {128, 128, 2, 1, 32, 32, 1, 0x33333333u},  // after a full-size and a half-size level
        {64, 64, 2, 1, 64, 64, 1, 0x11111111u},    // 64 >> 2 is not above 16
        {32, 32, 1, 1, 32, 32, 1, 0x11111111u},  // 32 >> 1 is not above 16: full size
        {256, 128, 0, 0, 256, 128, 5, 0x11111111u},  // min(8, 7) - 2 levels
        {64, 64, 0, 9, 64, 64, 4, 0x11111111u},  // at most min(6, 6) - 2
    };
    for (const SCase& c : cases) {
        std::string name(1, 'r');
        name += std::to_string(c.w);
        name += '_';
        name += std::to_string(c.reduction);
        name += ".tm";
        std::string path = planeFile(name, c.w, c.h);
        CTexture t;
        // ReadImageFile takes the reduction before the level count, while LoadFromFile takes the
        // level count first and the reduction after the depth. Both are plain integers, so the
        // compiler does not notice a swap.
        ASSERT_TRUE(t.ReadImageFile(path.c_str(), &t.m_lpTexture, c.reduction, c.levels, true));
        EXPECT_EQ(t.m_iWidth, c.readW);
        EXPECT_EQ(t.m_iHeight, c.readH);
        EXPECT_EQ(t.m_lpTexture->GetLevelCount(), c.levelCount) << c.w << "x" << c.h;
        EXPECT_EQ(Texel32(LevelBytes(t.m_lpTexture, 0), 0), c.texel) << c.w << " reduction " << c.reduction;
    }
}

TEST_F(TextureFiles, DamagedFilesAreRefused) {
    std::string blocks = Dxt5Block();
    // A 64 x 64 file needs 16384 bytes of planes and gets 1000. Width 8 times height 1 << 30 is
    // 2^33 texels, which wraps to 0 in 32 bits. An 8 x 8 chain has four levels (8, 4, 2, 1), so
    // nine is past it. Four blocks are the full 64 bytes of level 0, which leaves the level count
    // as the fault in the first two DXT5 rows.
    struct SCase {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"short header", Header(8, 8, 21, false, 1).substr(0, 40)},
        {"zero width", Header(0, 8, 21, false, 1) + std::string(1024, '\0')},
        {"huge height", Header(8, 1 << 30, 21, false, 1) + std::string(1024, '\0')},
        {"planes cut short", Header(64, 64, 21, false, 1) + std::string(1000, '\0')},
        {"DXT5 level count zero", Header(8, 8, 0, true, 0) + blocks + blocks + blocks + blocks},
        {"DXT5 level count past the chain", Header(8, 8, 0, true, 9) + blocks + blocks + blocks + blocks},
        {"DXT5 blocks cut short", Header(8, 8, 0, true, 1) + blocks},
    };
    for (const SCase& c : cases) {
        std::string path = Write("bad.tm", c.bytes);
        // A new object for each row, so the null check below cannot be affected by an earlier
        // load.
        CTexture t;
        EXPECT_FALSE(t.LoadFromFile(0, path.c_str(), 32, 0, true)) << c.name;
        EXPECT_EQ(t.m_lpTexture, nullptr) << c.name;
    }
    CTexture missing;
    EXPECT_FALSE(missing.LoadFromFile(0, (dir.Path() / "none.tm").string().c_str(), 32, 0, true));
}

TEST_F(TextureFiles, WrittenFilesOfEveryEncodingReadBack) {
    std::vector<std::uint32_t> pattern = sampledata::SamplePattern(32, 32, 0xFF336699, 0xFFCC8844);
    // The tolerance follows the precision each encoding keeps: dropping three low bits loses at
    // most 7, and one step of a 4-bit channel is 255 / 15 = 17. The mixed-case extensions check
    // that TM files are recognised whatever the case.
    struct SCase {
        sampledata::ETMEncoding encoding;
        const char* ext;
        int tolerance;
    } cases[] = {
        {sampledata::ETMEncoding::A8R8G8B8, "tm", 0}, {sampledata::ETMEncoding::X8R8G8B8, "TM", 0},
        {sampledata::ETMEncoding::R5G6B5, "tm", 8},   {sampledata::ETMEncoding::A4R4G4B4, "Tm", 17},
        {sampledata::ETMEncoding::DXT5, "tm", 24},
    };
    ASSERT_TRUE(Create(WindowedMode(), ECapsProfile::Minimal, EBackend::Headless));  // DXT5 decoded
    for (const SCase& c : cases) {
        std::string path = (dir.Path() / (std::string("w.") + c.ext)).string();
        ASSERT_TRUE(sampledata::WriteTMFile(path, c.encoding, 32, 32, pattern));
        CTexture t;
        ASSERT_TRUE(t.LoadFromFile(0, path.c_str(), 32, 0, true)) << static_cast<int>(c.encoding);
        D3DSURFACE_DESC desc;
        t.m_lpTexture->GetLevelDesc(0, &desc);
        std::vector<std::uint8_t> bytes = LevelBytes(t.m_lpTexture, 0);
        std::vector<std::uint32_t> argb(32 * 32);
        // Levels come back in different formats, so each is converted to 32-bit ARGB first and one
        // comparison serves them all.
        ASSERT_TRUE(DecodeToARGB(desc.Format, bytes.data(), RowPitch(desc.Format, 32), 32, 32, argb.data()));
        bool alpha = c.encoding == sampledata::ETMEncoding::A8R8G8B8 || c.encoding == sampledata::ETMEncoding::A4R4G4B4 ||
                     c.encoding == sampledata::ETMEncoding::DXT5;
        for (int i : {0, 9, 500, 1023}) {
            // Alpha is compared only for encodings that store it; the others start at red.
            for (int shift = alpha ? 24 : 16; shift >= 0; shift -= 8) {
                int want = static_cast<int>((pattern[i] >> shift) & 0xFF), got = static_cast<int>((argb[i] >> shift) & 0xFF);
                EXPECT_LE(std::abs(want - got), c.tolerance) << "encoding " << static_cast<int>(c.encoding) << " texel " << i
                                                             << " shift " << shift;
            }
        }
    }
}

TEST_F(TextureFiles, FinalFalseEndsInTheDefaultPool) {
    std::string p;
    for (int i = 0; i < 64; ++i) Word(p, 0x1234);
    p.append(64, '\0');
    std::string path = Write("sys.tm", Header(8, 8, 23, false, 1) + p);
    CTexture t;
    ASSERT_TRUE(t.LoadFromFile(0, path.c_str(), 16, 0, false));
    D3DSURFACE_DESC desc;
    t.m_lpTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    // The count is taken while t is alive, so the one live resource is its own texture.
    EXPECT_EQ(GetDeviceStats(graph.m_lpDevice).iLiveResources, 1) << "the system-memory copy is released";
}

TEST_F(TextureFiles, ImageFilesLoadThroughTheUtilityLibraryWithEstimates) {
    std::string png = (dir.Path() / "image.png").string();
    ASSERT_TRUE(sampledata::WritePngFile(png, 256, 256, sampledata::SamplePattern(256, 256, 0xFF000000, 0xFFFFFFFF)));
    // The estimate is 1024 bytes a level plus the texel bytes. A full 256 x 256 chain has 9 levels
    // and 87381 texels, so at 32 bits it is 9216 + 4 x 87381 = 358740. A level count of 0 is
    // estimated as the full chain.
    struct SCase {
        int levels, depth;
        D3DFORMAT format;
        int estimate;
    } cases[] = {
        {9, 32, D3DFMT_X8R8G8B8, 358740},
        {0, 16, D3DFMT_R5G6B5, 9 * 1024 + 2 * 87381},
        {1, 32, D3DFMT_X8R8G8B8, 1024 + 4 * 65536},
    };
    for (const SCase& c : cases) {
        CTexture t;
        // The reduction of 2 is passed on purpose: it would bring a 256-texel TM file down to 64,
        // but must leave the PNG at 256.
        ASSERT_TRUE(t.LoadFromFile(c.levels, png.c_str(), c.depth, 2, true));
        D3DSURFACE_DESC desc;
        t.m_lpTexture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(t.m_iWidth, 256) << "reduction applies to own files only";
        EXPECT_EQ(t.m_iMemory, c.estimate);
    }
    // A TGA at 16 bits takes the alpha-carrying 16-bit format; extensions decide the reader.
    std::string tga = Write("x.tga", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x20\x28", 18) +
                                         std::string(16, '\x80'));
    CTexture t;
    ASSERT_TRUE(t.LoadFromFile(1, tga.c_str(), 16, 0, true));
    D3DSURFACE_DESC desc;
    t.m_lpTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
    // The content is a complete 8 x 8 file, 64 texels of 4 bytes, so the extension is what gets it
    // refused.
    std::string tmx = Write("x.tmx", Header(8, 8, 21, false, 1) + std::string(256, '\0'));
    EXPECT_FALSE(t.LoadFromFile(0, tmx.c_str(), 32, 0, true)) << ".tmx is not an own file";
    EXPECT_FALSE(t.LoadFromFile(0, (dir.Path() / "noext").string().c_str(), 32, 0, true));
}

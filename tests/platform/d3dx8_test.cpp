// The utility library: image readers (and damaged files), texture and surface loading with
// forced formats and mip chains, DXT compression, the mesh utility and the math functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/D3DDeviceControl.h"
#include "platform/d3d8/D3DFormat.h"
#include "platform/d3dx8/D3DX8.h"
#include "platform/d3dx8/D3DXImage.h"
#include "support/TestSupport.h"
#include "tools/lib/TextureWriter.h"

using namespace platform::d3d8;
using platform::d3dx8::ReadImage;
using platform::d3dx8::SImage;

namespace {

// Small image files are built byte by byte in memory, then fed to the readers and compared with
// pixels worked out by hand. The builders share two little-endian writers, so 0x1234 goes out as
// 34 12, and the damaged cases are made by patching or cutting the good files at fixed offsets.
// Format, surface and mesh checks follow, the device-bound ones on a fixture that creates a
// headless device and expects its last reference to go at teardown. The math checks need no device
// and compare with values derivable on paper.
std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string U32(std::uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// A 3 x 2 BMP of 24 bits, bottom-up, rows padded to 4 bytes. Top row: red, green, blue;
// bottom row: white, black, grey.
std::string Bmp24() {
    // Explicit lengths keep the zero bytes, which would otherwise end the literal. Pixels are
    // stored B, G, R, and 9 bytes of pixels plus 3 of padding make a 12-byte row, so two rows take
    // the 24 bytes named in the headers.
    std::string rowBottom = std::string("\xFF\xFF\xFF\x00\x00\x00\x80\x80\x80", 9) + std::string(3, '\0');
    std::string rowTop = std::string("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00", 9) + std::string(3, '\0');
    std::string info = U32(40) + U32(3) + U32(2) + U16(1) + U16(24) + U32(0) + U32(24) + U32(0) + U32(0) + U32(0) + U32(0);
    // The pixel data starts at 54, after 14 bytes of file header and 40 of info header. The
    // damaged cases rely on this layout: height at 22, bit depth at 28, palette count at 46.
    return "BM" + U32(54 + 24) + U32(0) + U32(54) + info + rowBottom + rowTop;
}

// A 2 x 2 TGA of 32 bits; origin bit as given.
std::string Tga32(bool topDown) {
    // Bit 0x20 of the last header byte marks the top row as first; the 8 in both variants is the
    // count of alpha bits. Only the origin differs, so both files hold the same pixel bytes.
    std::string h = std::string("\0\0\x02", 3) + std::string(9, '\0') + U16(2) + U16(2) + std::string(1, 32) +
                    std::string(1, static_cast<char>(topDown ? 0x28 : 0x08));
    // Pixels in file order: B, G, R, A.
    return h + std::string("\x10\x20\x30\x40\x11\x21\x31\x41\x12\x22\x32\x42\x13\x23\x33\x43", 16);
}

// A run-length TGA of 24 bits: one run of four pixels.
std::string TgaRle() {
    // Type 0x0A is run-length true colour. The header is 18 bytes, with the width at 12 and the
    // height at 14, which the damaged cases overwrite.
    std::string h = std::string("\0\0\x0A", 3) + std::string(9, '\0') + U16(2) + U16(2) + std::string(1, 24) +
                    std::string(1, 0x20);
    // In a packet byte the high bit marks a run and the low seven bits hold the count less one:
    // 0x83 is 3 + 1 = 4 pixels, filling the 2 x 2 image with one B, G, R triple.
    return h + std::string("\x83\x01\x02\x03", 4);
}

// A DDS of DXT1 with two levels (4 x 4 and 2 x 2), or of A8R8G8B8.
std::string Dds(bool dxt, std::uint32_t levels, std::size_t dataBytes) {
    // The magic and a 124-byte header put the data at 128. `levels` is written as given and
    // `dataBytes` is independent of it, so a caller can make a header that promises more than the
    // file holds.
    std::string h = "DDS " + U32(124) + U32(0x000A1007) + U32(4) + U32(4) + U32(0) + U32(0) + U32(levels);
    h += std::string(44, '\0');
    h += U32(32) + U32(dxt ? 0x4 : 0x41) + (dxt ? std::string("DXT1") : U32(0)) + U32(dxt ? 0 : 32) +
         U32(dxt ? 0 : 0xFF0000) + U32(dxt ? 0 : 0xFF00) + U32(dxt ? 0 : 0xFF) + U32(dxt ? 0 : 0xFF000000);
    h += U32(0x1000) + U32(0) + std::string(12, '\0');
    return h + std::string(dataBytes, '\x55');
}

SImage Read(const std::string& bytes, bool header = false) {
    SImage image;
    std::string error;
    // The expectation is not fatal: on failure the message is reported and the caller still gets
    // the image as the reader left it.
    EXPECT_TRUE(ReadImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), header, &image, &error)) << error;
    return image;
}

}  // namespace

TEST(D3DXImages, ReadersGiveTopDownArgb) {
    SImage bmp = Read(Bmp24());
    EXPECT_EQ(bmp.info.Width, 3u);
    EXPECT_EQ(bmp.info.Format, D3DFMT_R8G8B8);
    EXPECT_EQ(bmp.info.ImageFileFormat, D3DXIFF_BMP);
    EXPECT_EQ(bmp.argb[0], 0xFFFF0000u);
    EXPECT_EQ(bmp.argb[2], 0xFF0000FFu);
    // Index 5 is row 1, column 2 in a width of 3: the grey pixel, stored in the file's first row
    // but read into the last.
    EXPECT_EQ(bmp.argb[5], 0xFF808080u);

    SImage up = Read(Tga32(false)), down = Read(Tga32(true));
    EXPECT_EQ(up.info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(down.argb[0], 0x40302010u);
    // The first pixel here is the third in file order, 12 22 32 42, which starts the second stored
    // row.
    EXPECT_EQ(up.argb[0], 0x42322212u) << "bottom-up files start with the bottom row";
    SImage rle = Read(TgaRle());
    EXPECT_EQ(rle.argb[3], 0xFF030201u);

    // A DXT1 block covers 4 x 4 texels in 8 bytes, and the 2 x 2 level still needs a whole block,
    // hence 8 + 8.
    SImage dds = Read(Dds(true, 2, 8 + 8));
    EXPECT_EQ(dds.info.Format, D3DFMT_DXT1);
    EXPECT_EQ(dds.info.MipLevels, 2u);
    EXPECT_EQ(dds.rawLevels.size(), 2u);

    testsupport::TempDir dir("img");
    std::vector<std::uint32_t> pattern = sampledata::SamplePattern(20, 10, 0xFF204080, 0xFFF0E0D0);
    ASSERT_TRUE(sampledata::WritePngFile(dir.Path() / "a.png", 20, 10, pattern));
    ASSERT_TRUE(sampledata::WriteJpegFile(dir.Path() / "a.jpg", 20, 10, pattern, 100));
    SImage png, jpg;
    std::string error;
    ASSERT_TRUE(platform::d3dx8::ReadImageFile((dir.Path() / "a.png").string().c_str(), false, &png, &error));
    ASSERT_TRUE(platform::d3dx8::ReadImageFile((dir.Path() / "a.jpg").string().c_str(), false, &jpg, &error));
    // PNG is lossless, so all pixels must match exactly. JPEG is not, so only the blue byte of the
    // first pixel is compared, within 12 even at quality 100.
    EXPECT_EQ(png.argb, pattern);
    EXPECT_EQ(jpg.info.Width, 20u);
    int diff = std::abs(static_cast<int>(jpg.argb[0] & 0xFF) - static_cast<int>(pattern[0] & 0xFF));
    EXPECT_LE(diff, 12);
    D3DXIMAGE_INFO info;
    ASSERT_EQ(D3DXGetImageInfoFromFileA((dir.Path() / "a.png").string().c_str(), &info), D3D_OK);
    EXPECT_EQ(info.Height, 10u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
}

TEST(D3DXImages, DamagedFilesAreRefused) {
    std::string bmp = Bmp24(), tga = TgaRle();
    std::string hugeBmp = bmp;
    hugeBmp.replace(22, 4, U32(0x7FFFFFF0));
    // The 18 header bytes are kept and the packet replaced: 0xFF is a run of 127 + 1 = 128 pixels
    // for an image of four.
    std::string runPastImage = tga.substr(0, 18) + std::string("\xFF\x01\x02\x03", 4);
    // 8000 x 8000 pixels from one run packet: refused before 256 MB are taken.
    std::string hugeRle = tga;
    hugeRle.replace(12, 4, U16(8000) + U16(8000));
    std::string hugeRaw = hugeRle;
    // Changing the type from run-length to raw leaves 4 data bytes for an image that needs 8000 x
    // 8000 x 3 = 192,000,000.
    hugeRaw[2] = 0x02;
    std::string paletteBmp = bmp;
    paletteBmp.replace(28, 2, U16(8));
    paletteBmp.replace(46, 4, U32(100000));
    std::string png = "\x89PNG\r\n\x1A\n" + std::string(20, '\x07');
    // A true-colour TGA carrying a colour map of one-byte entries, the file ending with it.
    std::string tgaMap = std::string("\0\x01\x02", 3) + U16(0) + U16(3) + std::string(1, 8) + U16(0) + U16(0) + U16(1) +
                         U16(1) + std::string(1, 24) + std::string(1, 0x20) + std::string("\x01\x02\x03", 3);
    // Some entries lie about sizes and others are merely cut. For example, a 4 x 4 DDS has at most
    // three levels (4, 2, 1), so nine is impossible, and two DXT1 levels need 16 bytes where the
    // file carries 8.
    struct SCase {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"BMP cut short", bmp.substr(0, bmp.size() - 5)},
        {"BMP of absurd height", hugeBmp},
        {"BMP palette larger than 256", paletteBmp},
        {"TGA run past the image", runPastImage},
        {"TGA run past the file", tga.substr(0, tga.size() - 2)},
        {"TGA of 64M pixels in one run", hugeRle},
        {"TGA of 64M pixels in four bytes", hugeRaw},
        {"TGA colour map of one-byte entries", tgaMap},
        {"DDS level count past the chain", Dds(true, 9, 64)},
        {"DDS level past the file", Dds(true, 2, 8)},
        {"DDS header cut", Dds(false, 1, 0).substr(0, 100)},
        {"PNG garbage", png},
        {"JPEG garbage", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(30, 'x')},
        {"nothing known", std::string(64, 'q')},
    };
    for (const SCase& c : cases) {
        // A buffer of exactly the file's size, so that a read past its end is caught.
        std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        SImage image;
        std::string error;
        EXPECT_FALSE(ReadImage(bytes.data(), bytes.size(), false, &image, &error)) << c.name;
        // A refusal must also explain itself, so an empty message fails the case even when the
        // return value is right.
        EXPECT_FALSE(error.empty()) << c.name;
    }
    D3DXIMAGE_INFO info;
    EXPECT_EQ(D3DXGetImageInfoFromFileA("no\\such\\file.png", &info), D3DXERR_INVALIDDATA);

    // A JPEG whose frame claims 16000 x 16000 (each side allowed, the area not) is refused
    // from its header, before a gigabyte of pixels is made and decoded.
    testsupport::TempDir dir("jpeg");
    ASSERT_TRUE(sampledata::WriteJpegFile(dir.Path() / "small.jpg", 16, 16, std::vector<std::uint32_t>(256, 0xFF808080u)));
    std::string jpeg = testsupport::ReadFile(dir.Path() / "small.jpg");
    // FF C0 opens a baseline frame header: two marker bytes, two of length and one of precision,
    // so height and width start at +5. They are big-endian, and 0x3E80 is 16000. The writer must
    // produce a baseline file, which the assertion below checks.
    std::size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    jpeg.replace(frame + 5, 4, std::string("\x3E\x80\x3E\x80", 4));
    std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.end());
    SImage image;
    std::string error;
    EXPECT_FALSE(ReadImage(bytes.data(), bytes.size(), false, &image, &error));
    EXPECT_EQ(error, "image size 16000 x 16000 out of range");
    // The pixel array must still be empty, showing that the refusal left no decoded pixels behind.
    EXPECT_TRUE(image.argb.empty());
}

TEST(D3DXImages, DxtCompressionKeepsColoursAndAlpha) {
    std::vector<std::uint32_t> texels(8 * 8);
    // The width is even, so this gives vertical stripes of opaque blue and half-transparent red. A
    // 4 x 4 block then holds just two colours, both exact in 5:6:5 endpoints, which is why colour
    // can be compared without tolerance.
    for (int i = 0; i < 64; ++i) texels[i] = (i % 2 ? 0x80FF0000u : 0xFF0000FFu);
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        std::vector<std::uint8_t> blocks(SurfaceBytes(format, 8, 8));
        ASSERT_TRUE(platform::d3dx8::CompressDXT(format, texels.data(), 8, 8, blocks.data(), RowPitch(format, 8)));
        std::vector<std::uint32_t> back(64);
        ASSERT_TRUE(DecodeToARGB(format, blocks.data(), RowPitch(format, 8), 8, 8, back.data()));
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(back[i] & 0xFFFFFF, texels[i] & 0xFFFFFF) << GetFormatInfo(format)->szName << " texel " << i;
            // DXT1 has no graded alpha, so it is skipped. DXT3 keeps 4 bits: 0x80 (128) comes back
            // as 7 x 17 = 119 or 8 x 17 = 136, off by 9 or 8, hence the limit of 9.
            if (format != D3DFMT_DXT1) {
                EXPECT_NEAR(static_cast<int>(back[i] >> 24), static_cast<int>(texels[i] >> 24), 9);
            }
        }
    }
}

// Each format's bytes for two colours in a checker, rows apart by a pitch wider than the row: the
// texel lands at its own place in its own row, and the row's padding is left as it was.
TEST(D3DXImages, EncodingWritesEachFormatsBytesInsideItsRows) {
    // The values tell truncation from rounding: alpha 0x3F becomes 3 in four bits, where rounding
    // would give 4. In R5G6B5 the first colour is 24, 24, 4, packed as 0xC304 and stored 04 C3.
    constexpr std::uint32_t kColours[2] = {0x80C06020u, 0x3F1FE0F8u};
    struct SCase {
        D3DFORMAT format;
        std::vector<std::uint8_t> bytes[2];
    } cases[] = {
        {D3DFMT_A8R8G8B8, {{0x20, 0x60, 0xC0, 0x80}, {0xF8, 0xE0, 0x1F, 0x3F}}},
        {D3DFMT_X8R8G8B8, {{0x20, 0x60, 0xC0, 0xFF}, {0xF8, 0xE0, 0x1F, 0xFF}}},
        {D3DFMT_R5G6B5, {{0x04, 0xC3}, {0x1F, 0x1F}}},
        {D3DFMT_A4R4G4B4, {{0x62, 0x8C}, {0xEF, 0x31}}},
        {D3DFMT_A1R5G5B5, {{0x84, 0xE1}, {0x9F, 0x0F}}},
        {D3DFMT_R8G8B8, {{0x20, 0x60, 0xC0}, {0xF8, 0xE0, 0x1F}}},
    };
    constexpr UINT kWidth = 3, kHeight = 2;
    std::vector<std::uint32_t> argb(kWidth * kHeight);
    // With an odd width the second row starts on the other colour, so a row written at the wrong
    // offset shows up as swapped texels.
    for (UINT i = 0; i < argb.size(); ++i) argb[i] = kColours[(i % kWidth + i / kWidth) % 2];
    for (const SCase& c : cases) {
        // Five spare bytes give the 16-bit formats a pitch of 11, not a multiple of the texel
        // size. The 0xAB fill occurs in none of the expected bytes, so a stray write into the
        // padding is visible.
        const UINT bpt = static_cast<UINT>(c.bytes[0].size()), pitch = kWidth * bpt + 5;
        std::vector<std::uint8_t> out(pitch * kHeight, 0xAB);
        ASSERT_TRUE(EncodeFromARGB(c.format, argb.data(), kWidth, kHeight, out.data(), pitch)) << GetFormatInfo(c.format)->szName;
        for (UINT y = 0; y < kHeight; ++y) {
            for (UINT x = 0; x < kWidth; ++x) {
                const std::vector<std::uint8_t>& want = c.bytes[(x + y) % 2];
                std::vector<std::uint8_t> got(out.begin() + y * pitch + x * bpt, out.begin() + y * pitch + (x + 1) * bpt);
                EXPECT_EQ(got, want) << GetFormatInfo(c.format)->szName << " texel " << x << "," << y;
            }
            for (UINT i = kWidth * bpt; i < pitch; ++i)
                EXPECT_EQ(out[y * pitch + i], 0xAB) << GetFormatInfo(c.format)->szName << " padding of row " << y;
        }
    }
}

class D3DXDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend is process-wide state chosen before the Direct3D object is created; TearDown
        // sets it back so that later tests do not inherit the headless choice.
        SetBackend(EBackend::Headless);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    }
    void TearDown() override {
        // A count of zero means nothing else still holds the device, so a test must release the
        // textures, surfaces and meshes it made before it ends.
        EXPECT_EQ(device->Release(), 0u);
        d3d->Release();
        SetBackend(EBackend::Auto);
    }
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    testsupport::TempDir dir{"d3dx"};
};

TEST_F(D3DXDevice, TexturesFromFilesWithForcedFormatsAndBoxMips) {
    // 4 x 4: a 2 x 2 checker of 2 x 2 squares: black/white on the left, red/blue on the right.
    std::vector<std::uint32_t> t(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) t[y * 4 + x] = x < 2 ? (y < 2 ? 0xFF000000u : 0xFFFFFFFFu) : (y < 2 ? 0xFFFF0000u : 0xFF0000FFu);
    std::string path = (dir.Path() / "t.png").string();
    ASSERT_TRUE(sampledata::WritePngFile(path, 4, 4, t));
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info;
    // Zero mip levels asks for the full chain, which for 4 x 4 is 4, 2 and 1: three levels. The
    // default sizes take the file's own.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A4R4G4B4,
                                           D3DPOOL_MANAGED, D3DX_FILTER_BOX, D3DX_DEFAULT, 0, &info, nullptr, &texture),
              D3D_OK);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(texture->GetLevelCount(), 3u);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(1, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
    D3DLOCKED_RECT locked;
    texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY);
    const WORD* level1 = static_cast<const WORD*>(locked.pBits);
    // A level 1 texel averages four texels of one square, so the colours stay pure and only the
    // cut to four bits per channel acts on them.
    EXPECT_EQ(level1[0], 0xF000);  // the black square
    EXPECT_EQ(level1[1], 0xFF00);  // the red one
    texture->UnlockRect(1);
    texture->LockRect(2, &locked, nullptr, D3DLOCK_READONLY);
    // The 1 x 1 level averages the four squares: red (255 + 255) / 4 = 128, green only from
    // the white square (64), blue from white and blue (128).
    EXPECT_EQ(*static_cast<const WORD*>(locked.pBits), 0xF848);
    texture->UnlockRect(2);
    texture->Release();
    EXPECT_NE(D3DXCreateTextureFromFileExA(device, (dir.Path() / "none.png").string().c_str(), 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3D_OK);
}

TEST_F(D3DXDevice, SurfacesLoadIntoCompressedImageSurfaces) {
    std::vector<std::uint32_t> t(300 * 200, 0xFF3060C0u);
    // Row 150 lies in the block row covering 148 to 151, so these blocks mix white with the base
    // colour. The surface has the image's size, so texels can be compared place for place.
    for (int x = 0; x < 300; ++x) t[150 * 300 + x] = 0xFFFFFFFFu;
    std::string path = (dir.Path() / "big.png").string();
    ASSERT_TRUE(sampledata::WritePngFile(path, 300, 200, t));
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(device->CreateImageSurface(300, 200, D3DFMT_DXT3, &surface), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, path.c_str(), nullptr, D3DX_FILTER_TRIANGLE, 0, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<std::uint32_t> back(300 * 200);
    ASSERT_TRUE(DecodeToARGB(D3DFMT_DXT3, static_cast<const std::uint8_t*>(locked.pBits), static_cast<UINT>(locked.Pitch), 300,
                             200, back.data()));
    surface->UnlockRect();
    // The mask drops the low bits that 5:6:5 endpoints cannot hold: 0x30 is kept as 6 and expands
    // to 0x31, which equals 0x30 again once masked. White expands exactly and needs no mask.
    EXPECT_EQ(back[10 * 300 + 10] & 0xF8FCF8, 0x3060C0u & 0xF8FCF8);
    EXPECT_EQ(back[150 * 300 + 299], 0xFFFFFFFFu);
    surface->Release();
}

TEST_F(D3DXDevice, MeshUtilityAdjacencyAndCompaction) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(2, 5, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, device, &mesh), D3D_OK);
    // Vertex 3 is used by no face, so compaction has something to remove. The two faces share edge
    // 1-2 and walk it in opposite directions.
    float positions[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {7, 7, 7}, {1, 1, 0}};
    WORD indices[6] = {0, 1, 2, 2, 1, 4};
    BYTE* data;
    mesh->LockVertexBuffer(0, &data);
    std::memcpy(data, positions, sizeof(positions));
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    std::memcpy(data, indices, sizeof(indices));
    mesh->UnlockIndexBuffer();
    DWORD adjacency[6];
    ASSERT_EQ(mesh->GenerateAdjacency(1e-6f, adjacency), D3D_OK);
    // Entries are indexed as face x 3 + edge, edge 0 joining a face's first two corners. Entry 3
    // is thus edge 2-1 of face 1, and entry 0 is the outer edge 0-1, marked 0xFFFFFFFF for no
    // neighbour.
    EXPECT_EQ(adjacency[1], 1u) << "edge 1-2 of face 0 borders face 1";
    EXPECT_EQ(adjacency[3], 0u);
    EXPECT_EQ(adjacency[0], 0xFFFFFFFFu);
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_VERTEXCACHE, adjacency, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 4u);
    EXPECT_EQ(mesh->GetNumFaces(), 2u);
    mesh->Release();
    // Without the 32-bit flag indices are 16 bits wide, so 70000 vertices could not all be
    // addressed and creation must fail.
    EXPECT_NE(D3DXCreateMeshFVF(1, 70000, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, device, &mesh), D3D_OK);
}

TEST(D3DXMath, MatricesAgainstHandValues) {
    D3DXMATRIX view;
    D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXVECTOR3 p(1, 2, 0), out;
    D3DXVec3TransformCoord(&out, &p, &view);
    // The eye stands 10 behind the origin looking along +z, so only z changes, from 0 to 10. Exact
    // comparison works because the axes and values are whole numbers.
    EXPECT_EQ(out, D3DXVECTOR3(1, 2, 10));
    D3DXMATRIX proj;
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 2.0f, 1.0f, 101.0f);
    // The y scale is cot(45 degrees) = 1 and the x scale is that over the aspect, 0.5. Depth is
    // (1.01 z - 1.01) / z, giving 0 at z = 1 and 101 / 101 = 1 at z = 101.
    EXPECT_NEAR(proj._11, 0.5f, 1e-6);
    EXPECT_NEAR(proj._22, 1.0f, 1e-6);
    EXPECT_NEAR(proj._33, 101.0f / 100.0f, 1e-6);
    EXPECT_NEAR(proj._43, -101.0f / 100.0f, 1e-6);
    D3DXVECTOR3 nearPoint(0, 0, 1), farPoint(0, 0, 101);
    D3DXVec3TransformCoord(&out, &nearPoint, &proj);
    EXPECT_NEAR(out.z, 0.0f, 1e-6);
    D3DXVec3TransformCoord(&out, &farPoint, &proj);
    EXPECT_NEAR(out.z, 1.0f, 1e-6);

    D3DXMATRIX r, inv, product;
    D3DXMatrixRotationYawPitchRoll(&r, 0.3f, -0.7f, 1.1f);
    // A translation is added so that the inverse has to undo more than a pure rotation, for which
    // a transpose would be enough.
    r._41 = 5;
    ASSERT_NE(D3DXMatrixInverse(&inv, nullptr, &r), nullptr);
    D3DXMatrixMultiply(&product, &r, &inv);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(product(i, j), i == j ? 1.0f : 0.0f, 1e-5);
    D3DXMATRIX singular;
    D3DXMatrixScaling(&singular, 1, 0, 1);
    // A zero scale on y makes the determinant 0, and null is how the function reports that no
    // inverse exists.
    EXPECT_EQ(D3DXMatrixInverse(&inv, nullptr, &singular), nullptr);

    // A quaternion and its matrix turn a point alike.
    D3DXQUATERNION q;
    // The axis is not of unit length, so both routes must normalise it themselves to agree.
    D3DXVECTOR3 axis(1, 2, 3);
    D3DXQuaternionRotationAxis(&q, &axis, 0.8f);
    D3DXMATRIX fromQ, fromAxis;
    D3DXMatrixRotationQuaternion(&fromQ, &q);
    D3DXMatrixRotationAxis(&fromAxis, &axis, 0.8f);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((&fromQ._11)[i], (&fromAxis._11)[i], 1e-5);
    D3DXQUATERNION back;
    D3DXQuaternionRotationMatrix(&back, &fromQ);
    // A quaternion and its negative describe the same rotation, so the way back may flip the sign;
    // only the size of w is compared.
    EXPECT_NEAR(std::fabs(back.w), std::fabs(q.w), 1e-5);
    // Rotation Z by 90 degrees turns x into y (row vectors).
    D3DXMatrixRotationZ(&r, D3DX_PI / 2);
    D3DXVECTOR3 x(1, 0, 0);
    D3DXVec3TransformNormal(&out, &x, &r);
    EXPECT_NEAR(out.y, 1.0f, 1e-6);
    D3DXPLANE plane;
    D3DXVECTOR3 a(0, 0, 5), n(0, 0, 2), from(0, 0, 0), to(0, 0, 10);
    D3DXPlaneFromPointNormal(&plane, &a, &n);
    // The point and normal give the plane (0, 0, 2, -10); normalising in place makes it (0, 0, 1,
    // -5), which the line along z meets at 5.
    D3DXPlaneNormalize(&plane, &plane);
    ASSERT_NE(D3DXPlaneIntersectLine(&out, &plane, &from, &to), nullptr);
    EXPECT_NEAR(out.z, 5.0f, 1e-6);
}

// Screenshots: numbering, the BMP layout (size, header, bottom row first), 16-bit back buffers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "GraphicFixture.h"
#include "engine/Application.h"
#include "graphics/ScreenShot.h"
#include "support/TestSupport.h"

using namespace platform::d3d8;

namespace {

// Runs the test inside a fresh current folder.
class ScreenShotTest : public GraphicFixture {
protected:
    // The current folder is changed because SaveScreenShotBmp takes no path and the tests look for
    // its files below that folder. The old folder is saved first, so TearDown can restore it even
    // when Create fails.
    void SetUp() override {
        m_saved = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
        SGraphicMode mode = WindowedMode();
        mode.iWindowed = 0;
        ASSERT_TRUE(Create(mode, ECapsProfile::Full, EBackend::Headless));
    }
    void TearDown() override {
        // The current folder belongs to the whole process, so later tests would inherit it. It is
        // left before dir is destroyed, which happens after TearDown.
        std::filesystem::current_path(m_saved);
        GraphicFixture::TearDown();
    }
    std::string Shot(int n) { return (dir.Path() / "SCREENS" / ("devozavozizi_" + std::to_string(n) + ".bmp")).string(); }
    testsupport::TempDir dir{"shots"};
    std::filesystem::path m_saved;
};

// Copies the bytes because header fields such as offset 2 are not aligned. BMP stores them low
// byte first, so this suits a little-endian host; callers check the size first.
std::uint32_t U32(const std::string& s, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

}  // namespace

TEST_F(ScreenShotTest, An800By600ScreenGivesTheBottomRowFirst) {
    // The right and bottom edges are exclusive, so each rectangle covers a single row.
    D3DRECT top{0, 0, 800, 1}, bottom{0, 599, 800, 600};
    graph.m_lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    graph.m_lpDevice->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    graph.m_lpDevice->Clear(1, &bottom, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    SaveScreenShotBmp();
    std::string bmp = testsupport::ReadFile(Shot(1));
    // 54 header bytes + 800 * 600 * 4. Fatal on failure, because the checks below index into the
    // string.
    ASSERT_EQ(bmp.size(), 1920054u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(U32(bmp, 2), 1920054u);
    // Pixels start after the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(U32(bmp, 10), 54u);
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ(U32(bmp, 18), 800u);
    EXPECT_EQ(U32(bmp, 22), 600u);
    EXPECT_EQ(bmp[28], 32);
    EXPECT_EQ(U32(bmp, 34), 800u * 600 * 4);
    // Blue, green, red, and the fourth byte: the first row in the file is the screen's bottom.
    EXPECT_EQ(static_cast<unsigned char>(bmp[54]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bmp[56]), 0x00);
    // Row 599 in the file is the top of the screen: red is byte 2 of a pixel, blue byte 0.
    std::size_t lastRow = 54 + 599u * 800 * 4;
    EXPECT_EQ(static_cast<unsigned char>(bmp[lastRow + 2]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bmp[lastRow]), 0x00);
}

TEST_F(ScreenShotTest, NumberingTakesTheFirstFreeNumber) {
    std::filesystem::create_directories(dir.Path() / "SCREENS");
    testsupport::WriteFile(Shot(2), "x");
    SaveScreenShotBmp();  // only 2 exists: 1
    EXPECT_TRUE(std::filesystem::exists(Shot(1)));
    SaveScreenShotBmp();  // 1 and 2 exist: 3
    EXPECT_TRUE(std::filesystem::exists(Shot(3)));
    // The existing file must be skipped, not overwritten.
    EXPECT_EQ(testsupport::ReadFile(Shot(2)), "x");
}

TEST_F(ScreenShotTest, PrintScreenOfTheShellWritesOne) {
    // Fatal on failure, since the next line calls through the pointer.
    ASSERT_NE(g_AppServices.pfnWriteScreenshot, nullptr) << "the wrapper hands the shell its screenshot";
    g_AppServices.pfnWriteScreenshot();
    EXPECT_TRUE(std::filesystem::exists(Shot(1)));
}

TEST_F(ScreenShotTest, SixteenBitBackBuffersAreConverted) {
    SGraphicMode mode = WindowedMode();
    mode.iWindowed = 0;
    mode.iBPP = 16;
    // Replaces the 32-bit device that SetUp made.
    ASSERT_TRUE(Create(mode, ECapsProfile::Full, EBackend::Headless));
    graph.m_lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    SaveScreenShotBmp();
    std::string bmp = testsupport::ReadFile(Shot(1));
    // The file is still 32 bits a pixel, so its size matches the other test.
    ASSERT_EQ(bmp.size(), 1920054u);
    // Five-bit red 31 must widen to 255; a plain shift by three would give 248.
    EXPECT_EQ(static_cast<unsigned char>(bmp[54 + 2]), 0xFF) << "red survives the format change";
}

TEST(BmpWriter, TwentyFourBitBlocksAndUnwritableFiles) {
    testsupport::TempDir dir("bmp");
    std::string path = (dir.Path() / "a.bmp").string();
    const unsigned char pixels[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    WriteBmpFile(path.c_str(), 2, 2, pixels, 3);
    std::string bmp = testsupport::ReadFile(path);
    // Two rows of 2 * 3 bytes follow the headers, in the order the caller passed them.
    ASSERT_EQ(bmp.size(), 54u + 12);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(bmp.substr(54), std::string(reinterpret_cast<const char*>(pixels), 12)) << "rows are not padded";
    std::string missing = (dir.Path() / "no" / "such" / "folder" / "b.bmp").string();
    // Missing folders are not created, and the call must return without a crash.
    WriteBmpFile(missing.c_str(), 2, 2, pixels, 3);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

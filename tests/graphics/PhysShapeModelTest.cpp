// Collision shape models: records, markers, the stream and file forms, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/LogCapture.h"
#include "engine/MemoryStream.h"
#include "engine/math/MatrixOps.h"
#include "graphics/PhysShapeModel.h"
#include "platform/PathResolver.h"
#include "support/TestSupport.h"

namespace {

// The model in file form. The write position is the number of bytes written, so it marks the end
// of the data.
std::vector<std::uint8_t> FileBytes(CPhysShapeModel& model) {
    CMemoryStream out;
    model.SaveToBytes(out);
    return std::vector<std::uint8_t>(out.GetData(), out.GetData() + out.GetPosition());
}

// Matrices here use row vectors, so the fourth row holds the translation and _43 is z.
D3DXMATRIX Lifted(float z) {
    D3DXMATRIX m;
    MakeIdentityMatrix(m);
    m._43 = z;
    return m;
}

// The model the fuzz seed "glider.phy" holds.
void FillGlider(CPhysShapeModel& model) {
    // The sphere has to stay first: withExtra below finds the first record's extra count by
    // assuming a sphere's 16 data bytes. The box has to stay at index 2 for the round-trip checks.
    model.AddSphere(0.5f, {0, 0, -0.2f});
    model.AddCapsule(0.8f, {0, -2, 0}, {0, 2, 0});
    model.AddBox({1.5f, 2.5f, 0.5f}, Lifted(0.5f));
    // A marker is a record like the others, so this model has four shapes and one marker.
    model.AddMarker(2.0f, {1, 2, 3}, {4, 5, 6});
}

TEST(PhysShapeModel, StreamLayout) {
    CPhysShapeModel empty;
    const std::vector<std::uint8_t> bytes = FileBytes(empty);
    // A tag of 9 bytes, then three little-endian 32-bit numbers: the payload length 8, the record
    // count 0 and the count of extra bytes after the list 0, which makes 21 bytes.
    const std::uint8_t expected[] = {'P', 'H', 'Y', 'S', '_', 'F', 'I', 'L', 'E', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(std::begin(expected), std::end(expected)), bytes);

    CPhysShapeModel sphere;
    sphere.AddSphere(2.0f, {1, 2, 3});
    CMemoryStream s;
    sphere.SaveToStream(s);
    // The stream form has no tag or length: 4 bytes of record count, 24 of record and 4 of
    // trailing extra count. The record is a type, four floats (radius, then centre) and its own
    // extra count, 4 + 16 + 4.
    ASSERT_EQ(4 + 24 + 4, s.GetPosition());
    std::int32_t type;
    float f[4];
    std::memcpy(&type, s.GetData() + 4, 4);
    std::memcpy(f, s.GetData() + 8, 16);
    EXPECT_EQ(1, type);
    EXPECT_EQ(2.0f, f[0]);
    EXPECT_EQ(3.0f, f[3]);
}

TEST(PhysShapeModel, RoundTripMarkersAndFuzzSeeds) {
    CPhysShapeModel model;
    FillGlider(model);
    EXPECT_EQ(1, model.GetMarkerCount());
    float value;
    D3DXVECTOR3 a, b;
    ASSERT_TRUE(model.GetMarker(0, value, a, b));
    EXPECT_EQ(2.0f, value);
    EXPECT_EQ(D3DXVECTOR3(4, 5, 6), b);
    EXPECT_FALSE(model.GetMarker(1, value, a, b));  // i equal to the marker count

    testsupport::TempDir dir("shape");
    const std::string path = platform::ToWinPath(dir.Str()) + "\\Glider.phy";
    ASSERT_TRUE(model.SaveToFile(path.c_str()));
    CPhysShapeModel back;
    // Loading must replace this sphere and not add to it, so the count below is 4 and not 5.
    back.AddSphere(9, {0, 0, 0});
    ASSERT_TRUE(back.LoadFromFile(path.c_str()));
    ASSERT_EQ(4, back.GetShapeCount());
    EXPECT_EQ(FileBytes(model), FileBytes(back));
    EXPECT_EQ(D3DXVECTOR3(1.5f, 2.5f, 0.5f), back.GetShape(2)->halfSize);
    EXPECT_EQ(0.5f, back.GetShape(2)->matrix._43);

    // The fuzz seeds are this writer's bytes.
    const auto seeds = testsupport::SourceDir() / "tests/fuzz/corpus/shape";
    // Compared byte for byte, so a change to the written layout also needs new seed files.
    const std::vector<std::uint8_t> mine = FileBytes(model);
    EXPECT_EQ(std::string(mine.begin(), mine.end()), testsupport::ReadFile(seeds / "glider.phy"));
    CPhysShapeModel empty;
    const std::vector<std::uint8_t> none = FileBytes(empty);
    EXPECT_EQ(std::string(none.begin(), none.end()), testsupport::ReadFile(seeds / "empty.phy"));

    // A file that cannot be opened leaves the model as it was.
    EXPECT_FALSE(back.LoadFromFile((path + "-missing").c_str()));
    EXPECT_EQ(4, back.GetShapeCount());
}

// Both extra counts let a reader step over data it does not know and still find what follows.
TEST(PhysShapeModel, ExtraBytesAreSkipped) {
    // One sphere record with 3 extra bytes, then 2 extra bytes after the list.
    CMemoryStream s;
    s.WriteValue<std::int32_t>(1);
    s.WriteValue<std::int32_t>(1);
    const float sphere[4] = {2, 1, 2, 3};
    s.Write(sphere, 16);
    s.WriteValue<std::int32_t>(3);
    s.Write("abc", 3);
    s.WriteValue<std::int32_t>(2);
    s.Write("de", 2);
    // Turns the stream from writing to reading, so the load starts at the record count.
    s.RewindForRead();
    CPhysShapeModel model;
    ASSERT_TRUE(model.LoadFromStream(s));
    ASSERT_EQ(1, model.GetShapeCount());
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), model.GetShape(0)->a);
    // Nothing left means that both the 3 and the 2 extra bytes were consumed.
    EXPECT_EQ(0, s.GetRemaining());
}

TEST(PhysShapeModel, DamagedFilesAreRefused) {
    CPhysShapeModel model;
    FillGlider(model);
    const std::vector<std::uint8_t> good = FileBytes(model);
    auto withLength = [&](std::int32_t length) {
        std::vector<std::uint8_t> b = good;
        // The payload length follows the 9-byte tag, and the record count follows the length at
        // offset 13.
        std::memcpy(b.data() + 9, &length, 4);
        return b;
    };
    auto withCount = [&](std::int32_t count) {
        std::vector<std::uint8_t> b = good;
        std::memcpy(b.data() + 13, &count, 4);
        return b;
    };
    auto withExtra = [&](std::int32_t extra) {
        std::vector<std::uint8_t> b = good;
        // Offset 37: header 13, record count 4, type 4 and the sphere's floats 16.
        std::memcpy(b.data() + 13 + 4 + 4 + 16, &extra, 4);  // the first record's extra count
        return b;
    };
    // Each case damages one good file. The full file size as length is 13 too many, as the header
    // is not part of the payload. Cutting at 40 bytes removes the last byte of the first extra
    // count, which spans 37 to 40; cutting at 10 leaves one byte of the length.
    struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"length past the end of the file", withLength(static_cast<std::int32_t>(good.size()))},
        {"negative length", withLength(-1)},
        {"record count past the data", withCount(1000000)},
        {"negative record count", withCount(-5)},
        {"extra bytes past the data", withExtra(0x7FFFFFF0)},
        {"cut inside a record", std::vector<std::uint8_t>(good.begin(), good.begin() + 40)},
        {"no header", std::vector<std::uint8_t>(good.begin(), good.begin() + 10)},
    };
    for (auto& c : cases) {
        // A new capture for each case, so the message found belongs to this file.
        LogCapture log;
        CPhysShapeModel loaded;
        EXPECT_FALSE(loaded.LoadFromBytes(c.bytes.data(), static_cast<int>(c.bytes.size()))) << c.what;
        EXPECT_EQ(0, loaded.GetShapeCount()) << c.what;
        EXPECT_NE(std::string::npos, log.Read().find("CPhysShapeModel::")) << c.what;
    }
}

}  // namespace

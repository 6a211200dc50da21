// Models, composite files, particle emitters and viewers, model instances: byte round trips
// against hand-written blocks, animation formulas, sorting, damage caches, placement at
// marker parts, seeded emission, and the builder's sample models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../engine/LogCapture.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "resources/ModelInstance.h"
#include "resources/ParticleEmitter.h"
#include "tools/lib/SampleModels.h"

namespace {

// Little-endian byte writer for the hand-made blocks.
struct Bytes {
    // Raw copies each value's bytes as the host holds them, so the blocks come out little-endian
    // only on a little-endian host.
    std::string s;
    Bytes& I(std::int32_t v) { return Raw(&v, 4); }
    Bytes& F(float v) { return Raw(&v, 4); }
    Bytes& W(std::uint16_t v) { return Raw(&v, 2); }
    Bytes& Z(int n) {
        s.append(static_cast<size_t>(n), '\0');
        return *this;
    }
    // Pads with zeros to the width and cuts a longer text. "FORWARD" at width 12 is 7 letters and
    // 5 zeros; a text that fills the width has no closing zero.
    Bytes& Text(const char* t, int width) {
        std::string f(t);
        f.resize(static_cast<size_t>(width), '\0');
        s += f;
        return *this;
    }
    Bytes& Raw(const void* p, size_t n) {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
};

constexpr DWORD kXYZ = D3DFVF_XYZ;

// A mesh block: FVF XYZ, the vertices given, indices 0..n-1.
void MeshBlock(Bytes& b, const std::vector<D3DXVECTOR3>& v) {
    // Three 4-byte numbers, then 12 bytes a vertex and 2 an index, so the one-triangle mesh takes
    // 12 + 36 + 6 = 54 bytes. Both counts are v.size(), since each vertex is used once.
    b.I(kXYZ).I(static_cast<int>(v.size())).I(static_cast<int>(v.size()));
    for (const auto& p : v) b.F(p.x).F(p.y).F(p.z);
    for (size_t i = 0; i < v.size(); ++i) b.W(static_cast<std::uint16_t>(i));
}

// Model header: counts and fields as given, material of distinct numbers.
void ModelHeader(Bytes& b, int animations, int sort, int parts, int materialSet = 0, float frameTime = 0.5f, int frames = 4) {
    // The header is 144 bytes. The material set lies at offset 84: 4 for the animation count, 68
    // of material, then three 4-byte fields. The round-trip test patches that offset, so moving a
    // field here means changing it there.
    b.I(animations);
    // Values run from 0.1 to 1.7, each different, so a field read from the wrong place shows.
    // Diffuse.r is the first and Power the seventeenth.
    for (int i = 0; i < 17; ++i) b.F(0.1f * (i + 1));  // the 68-byte material
    b.I(7).I(frames).F(frameTime).I(materialSet);
    b.Raw("\x01\x00\x00\x00", 4).F(2.0f).I(0).I(0).I(0).I(sort).I(0).F(0).I(parts).I(1).F(0.25f).F(1).F(2).F(3);
}

const std::vector<D3DXVECTOR3> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

std::string SaveModel(CModel& m) {
    // Saves through a real file because Save takes a FILE*. The length comes from ftell right
    // after the save, so the position must still be at the end of what was written.
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(m.Save(f));
    std::string out(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(out.size(), std::fread(out.data(), 1, out.size(), f));
    std::fclose(f);
    return out;
}

// A composite file with one part record of the version's size and the given block.
std::string Composite(int version, int type, const char* name, std::uint32_t layers, const std::string& block) {
    // The file header is 68 bytes. The current part record is 4 + 32 + 4 * 36 + 16 = 196 bytes,
    // the other 228. The block follows directly, and its size is the record's last field in the
    // current form but is followed by 40 zero bytes in the other.
    Bytes b;
    b.I(1).I(version).Z(60);
    const bool current = version >= 257 && version <= 2457;
    if (current) {
        b.I(type).Text(name, 32);
        // The current record stores a 4-byte ID after each 32-byte texture name. The other form
        // has names only, and the loader has to supply the same -2 for it.
        for (int k = 0; k < 4; ++k) b.Text(k == 0 ? "TEX_HULL" : "", 32).I(-2);
        b.I(static_cast<std::int32_t>(layers)).I(1).I(0).I(static_cast<std::int32_t>(block.size()));
    } else {
        b.I(type).Text(name, 32);
        for (int k = 0; k < 4; ++k) b.Text(k == 0 ? "TEX_HULL" : "", 32);
        b.I(static_cast<std::int32_t>(layers)).I(1).Z(12).I(static_cast<std::int32_t>(block.size())).Z(228 - 188);
    }
    b.s += block;
    return b.s;
}

double g_Clock = 0;
double TestClock() { return g_Clock; }

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset before each test, since the clock is a global and damage-cache ages and automatic
        // weights are computed from it.
        g_Clock = 0;
        SetModelClock(TestClock);
    }
    // The model clock outlives the fixture, so it is taken back here; otherwise a later test would
    // run on this file's frozen time.
    void TearDown() override { SetModelClock(nullptr); }
    LogCapture log;
};

// ---------------------------------------------------------------------------- model block

TEST_F(ModelTest, PlainBlockRoundTripsExceptTheMaterialFlag) {
    // The block is written with material set -1, which loads as 0 and is saved as 0. Only those
    // four bytes may differ, so they are zeroed in the expected text before the comparison.
    Bytes b;
    ModelHeader(b, 0, 0, 0, /*materialSet*/ -1);
    MeshBlock(b, kTriangle);
    CComplexObject empty;
    EXPECT_FALSE(LoadComplexObjectBytes(empty, "", 0));  // an empty file is refused
    CComplexObject object;
    // The file text is a temporary that is gone after this statement, so the checks below also
    // show that the loaded model holds its own copy of the data.
    ASSERT_TRUE(LoadComplexObjectBytes(object, Composite(257, 0, "HULL", 1, b.s).data(),
                                       static_cast<int>(Composite(257, 0, "HULL", 1, b.s).size())));
    CModel* loaded = object.GetModel(0);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(0, loaded->m_iMaterialSet);
    EXPECT_EQ(7, loaded->m_iShader);
    EXPECT_FLOAT_EQ(0.1f, loaded->m_Material.Diffuse.r);
    EXPECT_FLOAT_EQ(1.7f, loaded->m_Material.Power);
    EXPECT_TRUE(loaded->m_bAutoAnimation);
    std::string again = SaveModel(*loaded);
    std::string expected = b.s;
    std::int32_t zero = 0;
    // Offset 84 is the material set: 4 + 68 + 3 * 4.
    std::memcpy(&expected[84], &zero, 4);
    EXPECT_EQ(expected, again);
}

TEST_F(ModelTest, HeaderFieldsAreClamped) {
    // Frame time is held to 0..100 and a negative frame count becomes 0. For example 250 loads as
    // 100 and -3 as 0, while the field beside it stays as written.
    struct {
        float frameTime;
        int frames;
        float wantTime;
        int wantFrames;
    } const cases[] = {{250, 4, 100, 4}, {-3, 4, 0, 4}, {0.5f, -5, 0.5f, 0}};
    for (const auto& c : cases) {
        Bytes b;
        ModelHeader(b, 0, 0, 0, 0, c.frameTime, c.frames);
        MeshBlock(b, kTriangle);
        CComplexObject o;
        const std::string file = Composite(257, 0, "M", 1, b.s);
        ASSERT_TRUE(LoadComplexObjectBytes(o, file.data(), static_cast<int>(file.size())));
        EXPECT_FLOAT_EQ(c.wantTime, o.GetModel(0)->m_fFrameTime);
        EXPECT_EQ(c.wantFrames, o.GetModel(0)->m_iFrames);
    }
}

// Animation records (pointer slots as 4-byte markers), sorted sets and a damage part, read
// and written back byte for byte; an unknown type is skipped with its message.
TEST_F(ModelTest, FullBlockRoundTripsByteForByte) {
    // Names are in capitals on purpose: loading turns "next" into "NEXT", as the second half
    // shows, so a lower-case name here would not come back byte for byte.
    Bytes b;
    ModelHeader(b, 2, 1, 1);
    MeshBlock(b, kTriangle);
    // Type 3, one channel over vertex 2.
    b.I(3).Text("FORWARD", 12).I(1).I(1).I(1).Z(36);
    // Channel data follows its 64-byte record: a 2-byte vertex index, then six floats of key, 26
    // bytes for the one vertex.
    b.W(2).F(0).F(0).F(1).F(0).F(0).F(0);
    // Type 8, three channels over vertex 1.
    b.I(8).Text("JUMP", 12);
    // Three channels take 3 * 12 bytes of count and pointer markers. The 12 zeros after them fill
    // the unused fourth, so each record has the same 48 bytes of channel slots.
    for (int c = 0; c < 3; ++c) b.I(1).I(1).I(1);
    b.Z(12);
    for (int c = 0; c < 3; ++c) b.W(1).F(float(c + 1)).F(0).F(0).F(0).F(0).F(1);
    // Six index lists, one for each sorting direction, are in the block because the header's sort
    // field is 1. With a single triangle they are all the same.
    for (int set = 0; set < 6; ++set) b.W(0).W(1).W(2);
    // Damage part with triangle 0 and its own mesh.
    b.I(1).F(1).F(2).F(3).Text("WING", 21);
    // Ten different numbers, 0 to 27, so a field dropped or swapped on the way through breaks the
    // byte comparison.
    for (int i = 0; i < 10; ++i) b.I(i * 3);
    b.W(0);
    MeshBlock(b, kTriangle);

    const std::string file = Composite(257, 0, "HULL", 1, b.s);
    CComplexObject o;
    ASSERT_TRUE(LoadComplexObjectBytes(o, file.data(), static_cast<int>(file.size())));
    CModel* m = o.GetModel(0);
    EXPECT_STREQ("FORWARD", m->m_Animations[0].szName);
    EXPECT_STREQ("JUMP", m->m_Animations[1].szName);
    EXPECT_EQ(1, m->m_Animations[1].Channels[2].iCount);
    EXPECT_STREQ("WING", m->m_Parts[0].szName);
    // The model block is compared first and the whole file after it, so a failure tells whether
    // the model or the part record around it changed.
    EXPECT_EQ(b.s, SaveModel(*m));
    std::string composite;
    ASSERT_TRUE(o.SaveToBytes(composite));
    EXPECT_EQ(file, composite);

    Bytes unknown;
    ModelHeader(unknown, 2, 0, 0);
    MeshBlock(unknown, kTriangle);
    // The unknown record has the full 64 bytes but no channel data. The reader must step over
    // exactly that much, or the next record's type and name would be read from the wrong place.
    unknown.I(16).Text("odd", 12).Z(48);  // followed directly by the next record
    unknown.I(3).Text("next", 12).I(1).I(1).I(1).Z(36);
    unknown.W(0).F(1).F(0).F(0).F(0).F(0).F(0);
    CComplexObject u;
    const std::string ufile = Composite(257, 0, "U", 1, unknown.s);
    ASSERT_TRUE(LoadComplexObjectBytes(u, ufile.data(), static_cast<int>(ufile.size())));
    // The skipped record keeps its slot, so the good one lands at index 1 and not 0.
    EXPECT_STREQ("NEXT", u.GetModel(0)->m_Animations[1].szName);
    EXPECT_NE(std::string::npos, log.Read().find("CModel::Load Запись этого типа анимации не реализована"));
}

TEST_F(ModelTest, CountsBeyondTheTablesOrTheDataAreRefused) {
    struct {
        // The blocks end after the mesh, so a count let through would send the reader looking for
        // records that are not there.
        int animations, parts;
    } const cases[] = {{5, 0}, {0, 9}, {-1, 0}};
    for (const auto& c : cases) {
        Bytes b;
        ModelHeader(b, c.animations, 0, c.parts);
        MeshBlock(b, kTriangle);
        const std::string file = Composite(257, 0, "M", 1, b.s);
        CComplexObject o;
        EXPECT_FALSE(LoadComplexObjectBytes(o, file.data(), static_cast<int>(file.size())));
    }
    EXPECT_NE(std::string::npos, log.Read().find("do not fit the model"));
    // A channel count larger than the bytes left.
    Bytes b;
    ModelHeader(b, 1, 0, 0);
    MeshBlock(b, kTriangle);
    // 100000 keys would need 26 bytes each, about 2.6 MB, and no bytes follow the record. The
    // count has to be checked against what is left before it is used as a size.
    b.I(3).Text("big", 12).I(100000).I(1).I(1).Z(36);
    const std::string file = Composite(257, 0, "M", 1, b.s);
    CComplexObject o;
    EXPECT_FALSE(LoadComplexObjectBytes(o, file.data(), static_cast<int>(file.size())));
    EXPECT_NE(std::string::npos, log.Read().find("does not fit the file"));
}

// ---------------------------------------------------------------------------- composite gates

TEST_F(ModelTest, VersionGatesChooseTheRecordSize) {
    // The two ends of the current range and their neighbours outside it: 257 and 2457 use the
    // 196-byte record, 256 and 2458 the 228-byte one.
    for (int version : {256, 257, 2457, 2458}) {
        const std::string file = Composite(version, 2, "EMPTY", 8, "");
        CComplexObject o;
        ASSERT_TRUE(LoadComplexObjectBytes(o, file.data(), static_cast<int>(file.size()))) << version;
        ASSERT_EQ(1, o.GetPartCount());
        EXPECT_STREQ("EMPTY", o.PartRecord(0).szName) << version;
        EXPECT_EQ(8u, o.PartRecord(0).uLayers) << version;
        EXPECT_EQ(1u, o.PartRecord(0).uFlags) << version;
        EXPECT_STREQ("TEX_HULL", o.PartRecord(0).Textures[0].szID) << version;
        EXPECT_EQ(-2, o.PartRecord(0).Textures[0].iID) << version;
        std::string saved;
        ASSERT_TRUE(o.SaveToBytes(saved));
        // Whatever version was read, saving writes version 257 with the current record, so all
        // four inputs end in the same bytes.
        EXPECT_EQ(Composite(257, 2, "EMPTY", 8, ""), saved) << version;
    }
    // FindPart gives -1 for a name that is not there, also on an object without parts.
    EXPECT_EQ(0, CComplexObject().FindPart("x") + 1);
}

TEST_F(ModelTest, UnknownPartTypeStopsTheLoad) {
    const std::string file = Composite(257, 6, "ODD", 1, "");
    CComplexObject o;
    EXPECT_FALSE(LoadComplexObjectBytes(o, file.data(), static_cast<int>(file.size())));
    EXPECT_NE(std::string::npos, log.Read().find("CComplexObject::Load Загрузка типа не реализована"));
}

// ---------------------------------------------------------------------------- animation

// One animated vertex (vertex 0) with channel k's key = (10^k, 0, 0): the x offset tells which
// coefficients a type applied.
TEST_F(ModelTest, AnimationWeightsFollowTheTypeTable) {
    // The count tells how many of a record's four channels a type uses; 0 marks a type that is not
    // known.
    EXPECT_EQ(1, GetAnimationChannels(3));
    EXPECT_EQ(2, GetAnimationChannels(10));
    EXPECT_EQ(3, GetAnimationChannels(8));
    EXPECT_EQ(4, GetAnimationChannels(15));
    EXPECT_EQ(0, GetAnimationChannels(16));
    const float third = 1.0f / 3;
    // The expected x is c0 + 10 c1 + 100 c2 + 1000 c3. Type 9 fills its channels a quarter at a
    // time: 0.9 gives 0.25, 0.25, 0.25 and 0.15, so 177.75. Type 12 uses g, g^2 and g^3: 0.5 + 2.5
    // + 12.5 = 15.5. Type 5 answers to negative weights only.
    struct {
        int type;
        float weight;
        float x;  // expected offset of vertex 0
    } const cases[] = {
        {3, 0.5f, 0.5f},       {5, 0.5f, 0.0f},         {5, -0.5f, 0.5f},
        {2, 0.5f, 0.5f + 2.5f},  // g ch0 + g^2 ch1
        {1, -0.5f, 50 + 250},   // |g| ch2 + g^2 ch3
        {6, 0.75f, 0.5f + 2.5f}, {8, 0.5f, third + (0.5f - third) * 10}, {9, 0.9f, 0.25f + 2.5f + 25 + 0.15f * 1000},
        {12, 0.5f, 0.5f + 2.5f + 12.5f}, {10, 0.5f, 1.0f + 10.0f},  // (1 - cos) ch0 + sin ch1
        {3, 0.004f, 0.0f},  // below the activity threshold: the static mesh
    };
    for (const auto& c : cases) {
        CModel m;
        Mesh* mesh = new Mesh(3, 5, kXYZ, Mesh::kTriangleList, 3);
        std::memset(mesh->m_pVertexData, 0, 36);
        for (int i = 0; i < 3; ++i) mesh->m_pIndexData[i] = static_cast<WORD>(i);
        m.SetMesh(mesh);
        SModelAnimation& a = m.m_Animations[0];
        a.iType = c.type;
        // All four channels get keys whatever the type, so a channel that should stay idle would
        // show up in x as its own power of ten.
        for (int k = 0; k < 4; ++k) {
            a.Channels[k].iCount = 1;
            a.Channels[k].pIndices = new WORD[1]{0};
            a.Channels[k].pKeys = new float[6]{std::pow(10.0f, float(k)), 0, 0, 0, 0, 0};
        }
        m.m_iAnimations = 1;
        // Made once the mesh and the animation are in place. The animated copy is drawn from here,
        // while m_Mesh keeps the resting vertices.
        m.MakeWorkMesh();
        float w[4] = {c.weight, 0, 0, 0};
        Mesh* drawn = m.GetCurrentMesh(w);
        ASSERT_NE(nullptr, drawn);
        EXPECT_NEAR(c.x, reinterpret_cast<float*>(drawn->m_pVertexData)[0], 1e-4) << "type " << c.type << " weight " << c.weight;
        if (c.weight == 0.004f) {
            // At a weight this small the model hands out its own mesh, the same pointer and not an
            // equal copy.
            EXPECT_EQ(m.m_Mesh, drawn);
        }
    }
}

TEST_F(ModelTest, AutoWeightIsATriangleWave) {
    CModel m;
    // The period is the time of one sweep: the weight climbs from 0 to 1 in 2 s and falls back in
    // the next 2, so a full cycle takes 4 s. At 3 s it is 0.5 again.
    m.m_fAutoPeriod = 2.0f;
    const double times[] = {0, 1, 2, 3, 4, 5};
    const float want[] = {0, 0.5f, 1, 0.5f, 0, 0.5f};
    for (int i = 0; i < 6; ++i) {
        g_Clock = times[i];
        EXPECT_NEAR(want[i], m.GetAutoWeight(), 1e-6) << times[i];
    }
}

// ---------------------------------------------------------------------------- sorting

TEST_F(ModelTest, SortedSetsFollowTheSixDirections) {
    CModel m;
    // Three triangles with centroids at x = 0, 2, 1 and z = 1, 0, 2.
    Mesh* mesh = new Mesh(9, 5, kXYZ, Mesh::kTriangleList, 9);
    float* v = reinterpret_cast<float*>(mesh->m_pVertexData);
    // The three corners of a triangle share one point, so its centroid is that point. With y at 0
    // for all of them, the Y directions have nothing but ties.
    const float cx[3] = {0, 2, 1}, cz[3] = {1, 0, 2};
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 3; ++k) {
            v[(t * 3 + k) * 3 + 0] = cx[t];
            v[(t * 3 + k) * 3 + 1] = 0;
            v[(t * 3 + k) * 3 + 2] = cz[t];
            mesh->m_pIndexData[t * 3 + k] = static_cast<WORD>(t * 3 + k);
        }
    m.SetMesh(mesh);
    // Each set is 9 indices long. Triangle t was built from vertices 3t to 3t + 2, so an index
    // divided by 3 gives back the original triangle number.
    auto firstTriangles = [&](int set) {
        std::vector<int> out;
        for (int t = 0; t < 3; ++t) out.push_back(m.m_pSortedIndices[set * 9 + t * 3] / 3);
        return out;
    };
    m.PrepareSorting(1);
    EXPECT_EQ((std::vector<int>{0, 2, 1}), firstTriangles(0));  // +X ascending
    EXPECT_EQ((std::vector<int>{1, 2, 0}), firstTriangles(2));  // -X: largest x first
    EXPECT_EQ((std::vector<int>{0, 1, 2}), firstTriangles(1));  // equal keys keep their order
    // Set 4 goes by rising z: the triangles have z = 1, 0, 2, so the order is 1, 0, 2.
    EXPECT_EQ((std::vector<int>{1, 0, 2}), firstTriangles(4));
    // Mode 2 turns the order round: set 0 now starts with the largest x, as set 2 did in mode 1.
    m.PrepareSorting(2);
    EXPECT_EQ((std::vector<int>{1, 2, 0}), firstTriangles(0));
    // The view picks the set of the largest component; the set reaches the mesh.
    m.PrepareSorting(1);
    // The component is chosen by size without its sign, then the sign picks between the two sets
    // of that axis. Here -0.9 in x gives set 2, whose first triangle is 1, so the mesh's first
    // index becomes 3.
    m.SortByView(D3DXVECTOR3(-0.9f, 0.1f, 0.2f), false);
    EXPECT_EQ(2, m.m_iCurrentSort);
    EXPECT_EQ(3, m.m_Mesh->m_pIndexData[0]);
    m.SortByView(D3DXVECTOR3(0, 0, -1), false);
    EXPECT_EQ(5, m.m_iCurrentSort);
}

// ---------------------------------------------------------------------------- damage

class DamageTest : public ModelTest {
protected:
    void SetUp() override {
        // The base call sets the test clock, which the damage cache reads for its ages.
        ModelTest::SetUp();
        // Four triangles; part i holds triangle i, part 2 also triangle 0 (shared).
        Mesh* mesh = new Mesh(12, 5, kXYZ, Mesh::kTriangleList, 12);
        std::memset(mesh->m_pVertexData, 0, 12 * 12);
        for (int i = 0; i < 12; ++i) mesh->m_pIndexData[i] = static_cast<WORD>(i);
        m.SetMesh(mesh);
        for (int p = 0; p < 4; ++p) {
            SModelPart rec;
            // Part 2 holds triangles 2 and 0; the others read only the first entry of the array.
            // Sharing triangle 0 with part 0 is what makes double counting visible.
            rec.iCount = p == 2 ? 2 : 1;
            const WORD tris[2] = {static_cast<WORD>(p), 0};
            m.AddPart(rec, tris, new Mesh(3, 5, kXYZ, Mesh::kTriangleList, 3));
        }
    }
    // The mask has one bit a part. RenderParts leaves the cut index list in m_Mesh, so the count
    // left is 12 less 3 for each different triangle removed.
    int Count(DWORD mask) {
        m.RenderParts(nullptr, mask, nullptr, nullptr, nullptr, nullptr);
        return m.m_Mesh->m_iIndexCount;
    }
    CModel m;
};

TEST_F(DamageTest, MasksCutTrianglesOnceAndStayCached) {
    EXPECT_EQ(12, Count(0));
    EXPECT_EQ(9, Count(1));
    // Parts 0 and 2 remove triangles 0 and 2, so 12 - 6 = 6 indices stay. Counting the shared
    // triangle twice would leave 3.
    EXPECT_EQ(6, Count(1 | 4));  // triangle 0 counted once
    EXPECT_EQ(12, Count(0x100));  // bits beyond the parts: undamaged
    const int builds = m.GetDamageBuilds();
    // Twenty draws that switch between two masks must come from the cache, so the build counter
    // may not move.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(9, Count(1));
        EXPECT_EQ(6, Count(5));
    }
    EXPECT_EQ(builds, m.GetDamageBuilds());
    // The three entries are the undamaged list and masks 1 and 5. Mask 0x100 touches no part and
    // adds none.
    EXPECT_EQ(3, m.GetDamageCacheCount(false));
    // Saving writes the whole list.
    Count(1);
    std::string saved = SaveModel(m);
    // The draw before had cut the list to 9 indices; saving puts the full 12 back into the mesh.
    EXPECT_EQ(12, m.m_Mesh->m_iIndexCount);
}

TEST_F(DamageTest, EightEntriesThenTheLeastRecentlyUsedIsRebuilt) {
    // One second passes between masks, so each entry has its own last use and mask 1 is the
    // oldest. Its age of up to 6 s is not enough to count as idle, so the table still grows.
    for (DWORD mask = 1; mask <= 7; ++mask) {
        g_Clock += 1;
        Count(mask);
    }
    // Seven masks give eight entries: the table also holds one that no mask here asked for.
    EXPECT_EQ(8, m.GetDamageCacheCount(false));
    const int builds = m.GetDamageBuilds();
    // A mask outside the table reuses the oldest slot (mask 1), which then needs a rebuild.
    g_Clock += 1;
    EXPECT_EQ(9, Count(8));
    EXPECT_EQ(8, m.GetDamageCacheCount(false));
    Count(1);
    // One build for mask 8, which took over the slot of mask 1, and one for mask 1 when it is
    // asked for again.
    EXPECT_EQ(builds + 2, m.GetDamageBuilds());
}

TEST_F(DamageTest, AnIdleEntryIsReusedInsteadOfGrowing) {
    Count(1);
    // Mask 1 has now been unused for 20 s, so mask 2 takes its slot and the count stays at 2. Mask
    // 4 comes at the same moment, finds no idle entry and adds a third.
    g_Clock = 20;
    Count(2);
    EXPECT_EQ(2, m.GetDamageCacheCount(false));
    Count(4);
    EXPECT_EQ(3, m.GetDamageCacheCount(false));
}

TEST_F(ModelTest, LargeMeshesDrawUndamaged) {
    CModel m;
    // 21000 is the first count refused, as the logged condition is "less than". The 42000 bytes
    // cleared below are its 2-byte indices, all pointing at vertex 0.
    Mesh* mesh = new Mesh(3, 5, kXYZ, Mesh::kTriangleList, 21000);
    std::memset(mesh->m_pIndexData, 0, 42000);
    m.SetMesh(mesh);
    SModelPart rec;
    rec.iCount = 1;
    const WORD tri = 0;
    m.AddPart(rec, &tri, new Mesh(3, 5, kXYZ, Mesh::kTriangleList, 3));
    m.RenderParts(nullptr, 1, nullptr, nullptr, nullptr, nullptr);
    // The mask asks for damage, yet all indices remain: a mesh this large is drawn whole and the
    // reason is logged.
    EXPECT_EQ(21000, m.m_Mesh->m_iIndexCount);
    EXPECT_NE(std::string::npos, log.Read().find("m_Mesh->m_iNI<21000"));
}

// ---------------------------------------------------------------------------- markers, instances

CModel* Marker(const D3DXVECTOR3& c, const D3DXVECTOR3& f, const D3DXVECTOR3& r, const D3DXVECTOR3& u) {
    // Three triangles meet in c: (c, f, r), (c, r, u) and (c, u, f). Being in all three is what
    // sets the centre apart from the other corners. The caller owns the model returned.
    Mesh* mesh = new Mesh(9, 5, kXYZ, Mesh::kTriangleList, 9);
    const D3DXVECTOR3 corners[9] = {c, f, r, c, r, u, c, u, f};
    std::memcpy(mesh->m_pVertexData, corners, sizeof(corners));
    for (int i = 0; i < 9; ++i) mesh->m_pIndexData[i] = static_cast<WORD>(i);
    auto* m = new CModel();
    m->SetMesh(mesh);
    return m;
}

TEST_F(ModelTest, MarkerTrianglesGiveThePlacement) {
    std::unique_ptr<CModel> m(Marker({1, 2, 3}, {1, 4, 3}, {2, 2, 3}, {1, 2, 3.5f}));
    STransData d;
    ASSERT_TRUE(CreateTransData(d, m.get()));
    // Each index is the first place its corner occurs among the nine vertices: c at 0, f at 1, r
    // at 2, and u at 5, in the second triangle.
    EXPECT_EQ(0, d.iCenter);
    EXPECT_EQ(1, d.iForward);
    EXPECT_EQ(2, d.iRight);
    EXPECT_EQ(5, d.iTop);
    D3DXMATRIX t;
    GetTransMatrixInstance(t, nullptr, m.get(), d);
    EXPECT_FLOAT_EQ(-1, t.m[0][0]);  // column 0: -unit(r - c)
    EXPECT_FLOAT_EQ(1, t.m[1][1]);   // column 1: unit(f - c)
    EXPECT_FLOAT_EQ(1, t.m[2][2]);
    // This form puts the origin at the centre corner itself, whose y is 2.
    EXPECT_FLOAT_EQ(2, t.m[3][1]);
    GetTransMatrix(t, nullptr, m.get(), d);
    // This form moves the origin on by half of each arm: x = 1 + 0.5 * 1 and y = 2 + 0.5 * 2.
    EXPECT_FLOAT_EQ(1 + 0.5f, t.m[3][0]);
    EXPECT_FLOAT_EQ(2 + 1.0f, t.m[3][1]);
    D3DXVECTOR3 lengths;
    GetTransMatrixScaled(t, lengths, nullptr, m.get(), d);
    // The arm lengths come as right, forward, up: 1, 2 and 0.5 for this marker.
    EXPECT_FLOAT_EQ(1, lengths.x);
    EXPECT_FLOAT_EQ(2, lengths.y);
    EXPECT_FLOAT_EQ(0.5f, lengths.z);

    // Fewer than nine vertices: refused without reading past them.
    CModel small;
    small.SetMesh(new Mesh(3, 5, kXYZ, Mesh::kTriangleList, 3));
    EXPECT_FALSE(CreateTransData(d, &small));
    EXPECT_NE(std::string::npos, log.Read().find("mesh->m_iNV<9"));
}

CParticleViewer* Viewer(float rate) {
    // Starts from the default description and changes only the rate and the kind, so a test
    // depends on few numbers. The viewer is handed to AddPart and not deleted by the tests.
    auto* v = new CParticleViewer();
    *v->GetDesc() = CParticleViewer::DefaultDesc();
    v->GetDesc()->fRate = rate;
    v->Look().iKind = 1;
    return v;
}

TEST_F(ModelTest, InstanceClonesSitAtTheirMarkers) {
    CComplexObject o;
    // Three emitters but two markers. Emitter 0 finds its own FX0, while 1 and 2 have no numbered
    // marker and fall back to the plain name, which is matched whatever its case.
    o.AddPart(PART_PARTICLES, "P0", Viewer(10));
    o.AddPart(PART_PARTICLES, "P1", Viewer(10));
    o.AddPart(PART_PARTICLES, "P2", Viewer(10));
    o.AddPart(PART_HIDDEN_MODEL, "FX0", Marker({1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {1, 0, 0.5f}), 0);
    o.AddPart(PART_HIDDEN_MODEL, "fx", Marker({0, 0, 5}, {0, 1, 5}, {1, 0, 5}, {0, 0, 5.5f}), 0);
    CModelInstance inst;
    ASSERT_TRUE(inst.Init(SNameID(), &o));
    ASSERT_EQ(3, inst.GetEmitterCount());
    EXPECT_TRUE(inst.IsLoaded());
    // There is no visible model here, only particles and hidden markers. The glider in the last
    // test gives the opposite answer.
    EXPECT_TRUE(inst.m_bEffectOnly);
    // F x M: row 0 = -M row 0, row 1 = M row 2, row 2 = -M row 1, translation M's.
    const D3DXMATRIX& c0 = inst.GetEmitter(0)->GetDesc()->matrix;
    // Traced for FX0: its matrix has rows (-1,0,0), (0,1,0), (0,0,1) and its centre at x = 1. The
    // rows become (1,0,0), (0,0,1) and (0,-1,0), and the centre stays.
    EXPECT_FLOAT_EQ(1, c0.m[0][0]);
    EXPECT_FLOAT_EQ(1, c0.m[1][2]);
    EXPECT_FLOAT_EQ(-1, c0.m[2][1]);
    EXPECT_FLOAT_EQ(1, c0.m[3][0]);
    EXPECT_FLOAT_EQ(5, inst.GetEmitter(1)->GetDesc()->matrix.m[3][2]);  // FX1 missing: "FX"
    EXPECT_FLOAT_EQ(5, inst.GetEmitter(2)->GetDesc()->matrix.m[3][2]);

    EXPECT_TRUE(inst.Run(0.5f));  // undrawn, it runs all the same
    EXPECT_FALSE(inst.IsFinished());
    D3DXMATRIX twice;
    D3DXMatrixScaling(&twice, 2, 2, 2);
    D3DXVECTOR3 centre;
    float size;
    inst.UpdatePosition(twice, centre, size);
    // The size is a diameter: twice the local radius, times the scale of 2.
    EXPECT_FLOAT_EQ(4 * inst.m_fLocalRadius, size);
}

TEST_F(ModelTest, InstanceKeepsTwelveClones) {
    CComplexObject o;
    // One part more than an instance can hold. The thirteenth is dropped with a message and Init
    // still succeeds.
    for (int i = 0; i < 13; ++i) o.AddPart(PART_PARTICLES, "P", Viewer(1));
    CModelInstance inst;
    ASSERT_TRUE(inst.Init(SNameID(), &o));
    EXPECT_EQ(12, inst.GetEmitterCount());
    EXPECT_NE(std::string::npos, log.Read().find("more than 12 particle parts"));
    CModelInstance none;
    EXPECT_FALSE(none.Init(SNameID("MOD_NONE"), nullptr));
    // An instance whose Init was refused counts as finished, so a caller waiting for its end does
    // not wait forever.
    EXPECT_TRUE(none.IsFinished());
}

// ---------------------------------------------------------------------------- particles

// The generator's draws, recomputed here.
struct RefRandom {
    std::uint32_t seed;
    float Next() {
        // The product reaches about 2.17 thousand million, too large for a signed 32-bit number
        // but within an unsigned one. From seed 1234 the first step gives 96011, and the value is
        // 6011 / 10000 = 0.6011.
        seed = (seed * 9301u + 49297u) % 233280u;
        return static_cast<float>(seed % 10000u) * 1.0f / 10000.0f;
    }
};

TEST_F(ModelTest, SeededEmissionFollowsTheDrawOrder) {
    // The random stream is shared by the effects, so it has to be seeded before the first Run, and
    // nothing else may draw from it in between.
    GetEffectRandom(EEffectStream::Particles).SetSeed(1234);
    CParticleEmitter e;
    SParticleDesc d = CParticleViewer::DefaultDesc();
    d.fRate = 10;
    d.fSpread = 0.4f;
    d.fLife = 2;
    d.fSpeed = 3;
    d.fMinSpeed = 0.5f;
    D3DXMatrixRotationZ(&d.matrix, 0.3f);
    // Set after the rotation, because D3DXMatrixRotationZ writes the whole matrix and would clear
    // it.
    d.matrix.m[3][0] = 5;
    e.Init(d);
    // 10 a second over 0.05 s is half a particle. The fraction is carried over, so the second call
    // completes one.
    e.Run(0.05f);
    EXPECT_EQ(0, e.GetLiveCount());  // n = 0.5
    e.Run(0.05f);
    ASSERT_EQ(1, e.GetLiveCount());  // n = 1.0
    RefRandom r{1234};
    // The first draw has no part in the values checked below, but leaving it out would shift every
    // later one.
    r.Next();
    const float theta = 0.4f * (r.Next() - 0.5f);
    // One angle is used twice, as the tilt away from Z and as the turn around it.
    D3DXVECTOR3 dir(std::sin(theta) * std::cos(theta), std::sin(theta) * std::sin(theta), std::cos(theta));
    const float speed = (0.5f + r.Next()) * 3;
    float ang[3];
    // The upper half of the range turns one way and the lower half the other: 0.6 gives 0.12 and
    // 0.4 gives -0.08.
    for (float& a : ang) {
        const float u = r.Next();
        a = 0.2f * u * (u > 0.5f ? 1 : -1);
    }
    // The emitter's rotations, written out as the code's row formulas.
    float x = dir.x * std::cos(ang[0]) - dir.y * std::sin(ang[0]), y = dir.x * std::sin(ang[0]) + dir.y * std::cos(ang[0]);
    dir.x = x;
    dir.y = y;
    x = dir.x * std::cos(ang[1]) + dir.z * std::sin(ang[1]);
    float z = dir.z * std::cos(ang[1]) - dir.x * std::sin(ang[1]);
    dir.x = x;
    dir.z = z;
    y = dir.y * std::cos(ang[2]) - dir.z * std::sin(ang[2]);
    z = dir.y * std::sin(ang[2]) + dir.z * std::cos(ang[2]);
    dir.y = y;
    dir.z = z;
    const D3DXVECTOR3 a = speed * dir;
    D3DXVECTOR3 w;
    // The normal transform leaves out the translation, so the 5 in the matrix moves the particle's
    // start but not its speed.
    D3DXVec3TransformNormal(&w, &a, &d.matrix);
    // The life is drawn last, between 0.875 and 1 of fLife: 1.75 to 2 s here.
    const float life = (0.875f + 0.125f * r.Next()) * 2;
    SParticle& p = e.Particle(e.FirstLive());
    // The emitter turns x and y round after the transform and keeps z.
    EXPECT_NEAR(-w.x, p.vVelocity.x, 1e-5);
    EXPECT_NEAR(-w.y, p.vVelocity.y, 1e-5);
    EXPECT_NEAR(w.z, p.vVelocity.z, 1e-5);
    EXPECT_NEAR(life, p.fLife, 1e-6);
    // A new particle is not moved in the call that makes it, so it still stands at the matrix's
    // origin.
    EXPECT_FLOAT_EQ(5, p.vPosition.x);
}

TEST_F(ModelTest, EmissionLivesGravityAndStops) {
    GetEffectRandom(EEffectStream::Particles).SetSeed(7);
    CParticleEmitter e;
    SParticleDesc d = CParticleViewer::DefaultDesc();
    d.fSpread = 0;
    d.fRate = 100;
    d.fLife = 2;
    d.fEmissionTime = 1;
    e.Init(d);
    float lo = 10, hi = 0;
    for (int i = 0; i < 10; ++i) e.Run(0.1f);
    // Slot 0 means the end of the list; live slots start at 1.
    for (int s = e.FirstLive(); s; s = e.NextLive(s)) {
        const SParticle& p = e.Particle(s);
        EXPECT_NEAR(0, p.vVelocity.x, 1e-6);
        EXPECT_GT(p.vVelocity.z, 0);  // spread 0: straight up +Z
        lo = std::min(lo, p.fLife + 0.1f * 10);
        hi = std::max(hi, p.fLife);
    }
    // About 100 are due in one second at this rate and none can have died yet; the margin allows
    // for rounding at the two ends.
    EXPECT_GE(e.GetLiveCount(), 90);
    EXPECT_LE(hi, 2.0f);
    // Emission stopped at 1 s; everything has run out 2 s later.
    for (int i = 0; i < 25; ++i) e.Run(0.1f);
    EXPECT_TRUE(e.IsEmpty());
    (void)lo;

    // Gravity 10 for 0.1 s takes 1 off a vertical speed; damping 2 for 1 s halves it.
    SParticleDesc g = d;
    g.fRate = 10;
    g.fMinSpeed = 1;
    g.fSpeed = 5;
    // An emission time of 0 does not stop the emitter: the next 0.1 s still gives the one particle
    // expected.
    g.fEmissionTime = 0;
    e.Init(g);
    e.Run(0.1f);
    ASSERT_EQ(1, e.GetLiveCount());
    const float v0 = e.Particle(e.FirstLive()).vVelocity.z;
    e.SetDecrease(10, true);
    e.Run(0.1f);
    EXPECT_NEAR(v0 - 1, e.Particle(e.FirstLive()).vVelocity.z, 1e-4);
    // Gravity is switched off first, so that the damping alone changes the speed.
    e.SetDecrease(0, false);
    e.SetDamping(2, true);
    const float v1 = e.Particle(e.FirstLive()).vVelocity.z;
    // Four quarter seconds, each keeping about 0.841 of the speed, multiply to one half. The
    // particle is 1.1 s old at the end, within its shortest life of 1.75 s, so the first live slot
    // is still the same one.
    for (int i = 0; i < 4; ++i) e.Run(0.25f);
    EXPECT_NEAR(v1 / 2, e.Particle(e.FirstLive()).vVelocity.z, 1e-4);
}

TEST_F(ModelTest, ParticleBlocksOfBothForms) {
    // Current form.
    SParticleDesc d = CParticleViewer::DefaultDesc();
    d.fRate = 33;
    SParticleLook look;
    // The structure is written out as raw bytes below, so whatever is not set must be zero and not
    // leftover memory.
    std::memset(static_cast<void*>(&look), 0, sizeof(look));
    look.iKind = 2;
    look.Texture.SetText("TEX_SMOKE");
    look.fStartSize = 1.5f;
    look.iColumns = 4;
    look.iShader = 30;
    Bytes current;
    // The length after the first number covers 488 bytes of description, 4 in between and 136 of
    // look, 628 in all.
    current.I(65539).I(488 + 4 + 136).Raw(&d, 488).I(0).Raw(&look, 136);
    const std::string file = Composite(257, 4, "SMOKE", 1, current.s);
    CComplexObject o;
    ASSERT_TRUE(LoadComplexObjectBytes(o, file.data(), static_cast<int>(file.size())));
    auto* v = static_cast<CParticleViewer*>(o.GetPart(0));
    EXPECT_FLOAT_EQ(33, v->GetDesc()->fRate);
    EXPECT_STREQ("TEX_SMOKE", v->Look().Texture.szID);
    EXPECT_EQ(4, v->Look().iRows);  // rows 0: the columns
    EXPECT_FLOAT_EQ(15, o.GetRadius());
    std::string saved;
    ASSERT_TRUE(o.SaveToBytes(saved));
    // The saved block starts at 264, after the 68-byte file header and the 196-byte part record.
    EXPECT_EQ(65539, *reinterpret_cast<const std::int32_t*>(saved.data() + 68 + 196));

    // Oldest form: length 1012, 880-byte description, 128-byte look.
    Bytes old;
    // This form starts with its length, where the current one has 65539 first: 1012 = 880 + 4 +
    // 128.
    old.I(1012);
    Bytes desc;
    desc.I(50);                                                      // capacity
    for (int i = 0; i < 16; ++i) desc.F(i % 5 == 0 ? 1.0f : 0.0f);   // matrix at 4
    // The zeros lead from the matrix's end at 68 to offset 80, where spread, life and rate follow.
    // The whole number 2 at offset 92 is the position spread, which loads as the float 2.0.
    desc.Z(80 - 68).F(0.7f).F(3.0f).F(12.0f).I(2).Z(4).F(4.0f).F(0.25f).F(0).F(0);
    desc.s.resize(880, '\0');
    old.Raw(desc.s.data(), 880).I(0);
    old.I(1).Text("TEX_FIRE", 32).F(0.5f).F(0.1f).I(2);
    // Only 48 of the look's 128 bytes are given; the rest is zero up to the length stated at the
    // start.
    old.s.resize(4 + 1012, '\0');
    const std::string oldFile = Composite(257, 4, "FIRE", 1, old.s);
    CComplexObject oo;
    ASSERT_TRUE(LoadComplexObjectBytes(oo, oldFile.data(), static_cast<int>(oldFile.size())));
    auto* ov = static_cast<CParticleViewer*>(oo.GetPart(0));
    EXPECT_EQ(50, ov->GetDesc()->iCapacity);
    EXPECT_FLOAT_EQ(0.7f, ov->GetDesc()->fSpread);
    EXPECT_FLOAT_EQ(3.0f, ov->GetDesc()->fLife);
    EXPECT_FLOAT_EQ(12.0f, ov->GetDesc()->fRate);
    EXPECT_FLOAT_EQ(2.0f, ov->GetDesc()->fPositionSpread);
    EXPECT_FLOAT_EQ(4.0f, ov->GetDesc()->fSpeed);
    EXPECT_EQ(1, ov->GetDesc()->bModifiers);
    // 24 stands nowhere in the old block: the loader supplies it when it converts the look.
    EXPECT_EQ(24, ov->Look().iShader);
    EXPECT_STREQ("TEX_FIRE", ov->Look().Texture.szID);
    EXPECT_FLOAT_EQ(0.5f, ov->Look().fStartSize);
}

TEST_F(ModelTest, ParticlePoolsBeyondTheEffectRingAreCutOnceAtLoad) {
    // Points: one vertex each in a 16,000-vertex buffer; quads: 4 vertices and 6 indices each
    // in a buffer of 46,000 vertices and 63,356 indices (10,559 quads).
    struct SRow {
        // For quads the indices run out first: 63356 / 6 = 10559, while 46000 / 4 = 11500. Kind 0
        // has the point limit and kinds 1 to 3 the quad one; 16000 and 9000 fit and stay as they
        // are.
        int kind, capacity, kept;
    } const rows[] = {{0, 20000, 16000}, {0, 16000, 16000}, {2, 12000, 10559}, {1, 10560, 10559}, {3, 9000, 9000}};
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.capacity);
        // A capture for each row, so one row's message is not counted for the next.
        LogCapture rowLog;
        SParticleDesc d = CParticleViewer::DefaultDesc();
        d.iCapacity = r.capacity;
        SParticleLook look;
        std::memset(static_cast<void*>(&look), 0, sizeof(look));
        look.iKind = r.kind;
        look.iShader = 30;
        Bytes block;
        block.I(65539).I(488 + 4 + 136).Raw(&d, 488).I(0).Raw(&look, 136);
        const std::string file = Composite(257, 4, "SMOKE", 1, block.s);
        CComplexObject o;
        ASSERT_TRUE(LoadComplexObjectBytes(o, file.data(), static_cast<int>(file.size())));
        auto* v = static_cast<CParticleViewer*>(o.GetPart(0));
        EXPECT_EQ(v->GetDesc()->iCapacity, r.kept);
        // The restart and three frames after the load show that the cut is reported once and not
        // again while running.
        v->Restart(false);
        for (int i = 0; i < 3; ++i) v->Run(0.5f);
        const auto messages = rowLog.Messages();
        const auto cuts = std::count_if(messages.begin(), messages.end(),
                                        [](const std::string& m) { return m.find("cut to") != std::string::npos; });
        EXPECT_EQ(cuts, r.kept < r.capacity ? 1 : 0);
    }
}

// The pool's slots taken and freed in a scattered order over several words and groups of
// the live-slot bits: the list stays every live slot in increasing order, whatever slot the
// free stack hands out.
TEST_F(ModelTest, PoolListStaysInSlotOrderThroughScatteredFrees) {
    // The using line makes AllocParticle callable from the test, which takes slots directly and
    // not through the rate.
    struct SPool : CParticleEmitter {
        using CParticleEmitter::AllocParticle;
    } e;
    SParticleDesc d = CParticleViewer::DefaultDesc();
    d.iCapacity = 10000;
    // With no rate the emitter makes nothing itself, so the set below is the full record of live
    // slots.
    d.fRate = 0;
    e.Init(d);
    std::set<int> live;
    auto check = [&] {
        std::vector<int> walked;
        // The size limit ends the walk if the links ever form a ring. It lets one slot too many
        // through, so such a list still fails the comparison.
        for (int s = e.FirstLive(); s && walked.size() <= live.size(); s = e.NextLive(s)) walked.push_back(s);
        ASSERT_EQ(std::vector<int>(live.begin(), live.end()), walked);
        ASSERT_EQ(static_cast<int>(live.size()), e.GetLiveCount());
    };
    for (int i = 0; i < d.iCapacity; ++i) live.insert(e.AllocParticle());
    EXPECT_EQ(-1, e.AllocParticle());  // full
    // A long run freed (the previous live slot then lies groups below), then scattered slots.
    for (int s = 30; s < 9000; ++s) {
        e.FreeParticle(s);
        live.erase(s);
    }
    check();
    std::uint32_t r = 12345;
    // A fixed start makes each run take the same path. The product is meant to wrap at 32 bits,
    // and the shift drops the low bits, which repeat after few steps.
    auto next = [&r] { return (r = r * 1103515245u + 12345u) >> 8; };
    for (int op = 0; op < 6000; ++op) {
        // About one step in three frees and the others allocate, so the pool grows by some 2000
        // slots over the loop and stays far from full.
        if (next() % 3 == 0 && !live.empty()) {
            // Picks the first live slot at or above a random one from 1 to 10000, and starts over
            // at the lowest when there is none.
            auto it = live.lower_bound(static_cast<int>(next() % static_cast<std::uint32_t>(d.iCapacity)) + 1);
            if (it == live.end()) it = live.begin();
            e.FreeParticle(*it);
            live.erase(it);
        } else if (static_cast<int>(live.size()) < d.iCapacity) {
            const int s = e.AllocParticle();
            // The insertion fails if the pool hands out a slot that is still live.
            ASSERT_TRUE(live.insert(s).second) << s;
        }
        if (op % 200 == 0) check();
    }
    check();
}

TEST_F(ModelTest, QuadVerticesFollowSizeFadeAndSheet) {
    CParticleViewer v;
    *v.GetDesc() = CParticleViewer::DefaultDesc();
    v.GetDesc()->fLife = 8;
    v.GetDesc()->fSpread = 0;
    v.Look().iKind = 3;
    v.Look().fStartSize = 1;
    v.Look().fEndSize = 3;
    v.Look().iColumns = 4;
    v.Look().iRows = 2;
    v.Restart(false);
    // Changed after Restart, directly in the description: Run reads it there, and 0.01 s at 1000 a
    // second gives about ten particles.
    v.GetDesc()->fRate = 1000;
    v.Run(0.01f);
    ASSERT_GT(v.GetLiveCount(), 0);
    SParticle& p = v.Particle(v.FirstLive());
    // At the origin the corner positions are the offsets themselves. This is the first live
    // particle, so its quad comes first in the buffer.
    p.vPosition = D3DXVECTOR3(0, 0, 0);
    p.fLife = 5;  // frame trunc(3 * 8 / 8) = 3: column 3, row 0
    v.BuildVertices(0);
    // A vertex is six floats wide: position at 0 to 2, the packed colour in the place of the
    // fourth, the texture position at 4 and 5.
    const float* q = reinterpret_cast<const float*>(v.Vertices().pVertexData);
    // The size goes evenly from start to end over the life: 3 of 8 s have passed, so 1 + 2 * 3 / 8
    // = 1.75.
    const float size = (1 * 5 + 3 * 3) / 8.0f;
    EXPECT_FLOAT_EQ(-size, q[0]);  // p + s(U - V), U = (0,0,1), V = (1,0,0)
    EXPECT_FLOAT_EQ(size, q[2]);
    EXPECT_FLOAT_EQ(0.75f, q[4]);
    EXPECT_FLOAT_EQ(0.0f, q[5]);
    DWORD colour;
    std::memcpy(&colour, q + 3, 4);
    // The opacity falls with the square of the life left: 255 * 0.625 * 0.625 = 99.6, cut to 99.
    EXPECT_EQ(static_cast<DWORD>(255 * (5 / 8.0f) * (5 / 8.0f)), colour >> 24);
    // With 3 s left the age is 5 of 8, so the frame is 5: 5 - 4 = 1 across and one row down, at
    // 1/4 and 1/2 of the sheet.
    p.fLife = 3;  // frame 5: column 1, row 1
    v.BuildVertices(0);
    EXPECT_FLOAT_EQ(0.25f, q[4]);
    EXPECT_FLOAT_EQ(0.5f, q[5]);
}

// ---------------------------------------------------------------------------- builder

TEST_F(ModelTest, SampleModelsSaveLoadAndSaveToTheSameBytes) {
    int count = 0;
    const sampledata::SSampleModel* models = sampledata::GetSampleModels(&count);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CComplexObject> built = models[i].pfnBuild();
        std::string first, second;
        ASSERT_TRUE(built->SaveToBytes(first)) << models[i].szID;
        CComplexObject loaded;
        ASSERT_TRUE(LoadComplexObjectBytes(loaded, first.data(), static_cast<int>(first.size()))) << models[i].szID;
        ASSERT_TRUE(loaded.SaveToBytes(second));
        EXPECT_EQ(first.size(), second.size()) << models[i].szID;
        // The place of the first difference equals the length only when there is none, so a
        // failure prints the offset of the first wrong byte.
        EXPECT_EQ(first.size(), static_cast<size_t>(std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first -
                                                    first.begin()))
            << models[i].szID << ": first difference";
    }
    // The upgrade offer's five parts (the names its boxes ask for) are drawn models of a colour
    // each, so two boxes side by side never show the same thing.
    std::set<std::tuple<float, float, float>> colours;
    for (const char* id : {"MOD_EQP_MDF_SHF", "MOD_EQP_MDF_ENG", "MOD_EQP_MDF_GLR", "MOD_EQP_MDF_RCR", "MOD_EQP_MDF_GUN"}) {
        std::unique_ptr<CComplexObject> part = sampledata::BuildSampleModel(id);
        ASSERT_NE(part, nullptr) << id;
        ASSERT_EQ(part->PartRecord(0).iType, PART_MODEL) << id;
        CModel* m = part->GetModel(0);
        ASSERT_TRUE(m && m->m_Mesh) << id;
        // 36 indices are 12 triangles, as many as a plain box needs.
        EXPECT_GE(m->m_Mesh->m_iIndexCount, 36) << id;
        EXPECT_GT(part->GetRadius(), 0.5f) << id;
        EXPECT_LT(part->GetRadius(), 2.0f) << id;
        colours.insert({m->m_Material.Diffuse.r, m->m_Material.Diffuse.g, m->m_Material.Diffuse.b});
    }
    EXPECT_EQ(colours.size(), 5u);
    // The glider's collision triangles come from its SHAPE parts; its marker parts place
    // the engine fires.
    std::unique_ptr<CComplexObject> glider = sampledata::BuildSampleModel("MOD_GLIDER_SAMPLE");
    EXPECT_EQ(12, glider->GetShape(false)->GetCount());
    EXPECT_EQ(12, glider->GetShape(true)->GetCount());
    CModelInstance inst;
    ASSERT_TRUE(inst.Init(SNameID(), glider.get()));
    EXPECT_EQ(2, inst.GetEmitterCount());
    EXPECT_FALSE(inst.m_bEffectOnly);
    // The two fires sit mirrored at x = -1.4 and 1.4, so a swap of the markers would change the
    // signs.
    EXPECT_FLOAT_EQ(-1.4f, inst.GetEmitter(0)->GetDesc()->matrix.m[3][0]);
    EXPECT_FLOAT_EQ(1.4f, inst.GetEmitter(1)->GetDesc()->matrix.m[3][0]);
}

}  // namespace

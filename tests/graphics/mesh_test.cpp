// Mesh: vertex sizes, buffer kinds, the mesh block of model files, OBJ text, drawing state,
// vertex editing, bounds and the vertex-cache optimisation.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "GraphicFixture.h"
#include "engine/FileManager.h"
#include "graphics/Mesh.h"
#include "graphics/MeshBuffer.h"
#include "support/TestSupport.h"

using namespace platform::d3d8;

namespace {

// Laid out float for float like D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1: 3 + 3 + 2 floats, 32
// bytes with no padding. MakeQuad copies an array of these straight into the vertex memory, so
// fields can't be added or reordered on their own.
struct SVertex32 {
    float x, y, z, nx, ny, nz, u, v;
};

// A quad of two triangles in the 32-byte layout {position, normal, one texture pair}.
Mesh* MakeQuad(int kind) {
    // The raw pointer belongs to the caller; the tests here put it into a unique_ptr at once.
    auto* mesh = new Mesh(4, kind, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 1, 6, 0);
    // The extents differ on each axis (1, 2, 0.5), so a swapped axis shows. The slanted normal has
    // unit length (0.36 + 0.64 = 1), and the lone 0.25 makes a flip of the texture v visible.
    SVertex32 v[4] = {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 2, 0.5f, 0, 0.6f, 0.8f, 0, 1},
                      {1, 2, 0.5f, 0, 0.6f, 0.8f, 1, 0.25f}};
    WORD idx[6] = {0, 1, 2, 2, 1, 3};
    // For kinds 0 to 4 the two data pointers are used only between Lock and Unlock. The flags pick
    // vertices and indices separately, and Unlock gets the same pair as Lock.
    mesh->Lock(true, true);
    std::memcpy(mesh->m_pVertexData, v, sizeof(v));
    std::memcpy(mesh->m_pIndexData, idx, sizeof(idx));
    mesh->Unlock(true, true);
    return mesh;
}

// Returns a copy, so the bytes outlive the Unlock and can be compared with a later state of the
// same mesh.
std::vector<std::uint8_t> Bytes(Mesh& m) {
    m.Lock(true, false);
    std::vector<std::uint8_t> out(m.m_pVertexData, m.m_pVertexData + static_cast<std::size_t>(m.m_iStride) * m.m_iVertexCount);
    m.Unlock(true, false);
    return out;
}

std::vector<WORD> Indices(Mesh& m) {
    m.Lock(false, true);
    std::vector<WORD> out(m.m_pIndexData, m.m_pIndexData + m.m_iIndexCount);
    m.Unlock(false, true);
    return out;
}

class MeshTest : public GraphicFixture {
protected:
    // GoogleTest builds a new fixture object for each test, so files with the same name in two
    // tests go through separate TempDir objects.
    testsupport::TempDir dir{"mesh"};
};

}  // namespace

TEST(MeshFormat, VertexSizes) {
    struct SCase {
        DWORD fvf;
        int size;
    } cases[] = {
        {D3DFVF_XYZ, 12},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28},
        {D3DFVF_XYZB1, 16},
        {D3DFVF_XYZB2 | D3DFVF_NORMAL, 32},
        {D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 48},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 36},  // terrain format 338
        {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_SPECULAR | D3DFVF_TEX2, 36},
        // Texture sets always count two floats, whatever their size bits say.
        {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 20},
        {D3DFVF_XYZB4, 0},
    };
    // The 48-byte row adds up as position 12, three blend weights 12, normal 12, colour 4 and one
    // texture pair 8. D3DFVF_XYZB4 expects 0, the answer for a position kind the function does not
    // size.
    for (const SCase& c : cases) EXPECT_EQ(GetFVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;
    // 338 is XYZ 2 + NORMAL 16 + DIFFUSE 64 + TEX1 256. 346 swaps XYZ for XYZB3 (10), which adds
    // three weights of four bytes.
    EXPECT_EQ(GetFVFVertexSize(338), 36);
    EXPECT_EQ(GetFVFVertexSize(346), 48);
}

TEST(MeshBuffer, OneBlockVerticesThenIndicesForEveryFormatThatUsesIt) {
    // The terrain's two pool formats, the screen quads and the effect points: the stride comes
    // from the format and the indices start right after the vertex capacity.
    struct SCase {
        DWORD fvf;
        int vertices, indices, stride;
    } const cases[] = {{338, 12288, 18432, 36}, {346, 1024, 1536, 48}, {D3DFVF_XYZRHW | D3DFVF_TEX2, 32, 48, 32},
                       {D3DFVF_XYZ | D3DFVF_DIFFUSE, 16, 0, 16}};
    for (const SCase& c : cases) {
        SMeshBuffer b;
        // Allocate takes the index count before the vertex count, the reverse of the order in the
        // case table; both are ints, so a swap would compile.
        ASSERT_TRUE(b.Allocate(c.indices, c.vertices, c.fvf));
        EXPECT_EQ(b.iStride, c.stride);
        // Compared as bytes because pIndexData points to 16-bit words. For format 338 the indices
        // start 12288 * 36 = 442368 bytes into the block.
        EXPECT_EQ(reinterpret_cast<BYTE*>(b.pIndexData), b.pVertexData + static_cast<std::size_t>(c.vertices) * c.stride);
        EXPECT_EQ(b.VertexAt(c.vertices - 1), b.pVertexData + static_cast<std::size_t>(c.vertices - 1) * c.stride);
        EXPECT_EQ(b.iVertexCount, c.vertices);
        EXPECT_EQ(b.iVertexCapacity, c.vertices);
        EXPECT_EQ(b.iIndexCount, c.indices);
        EXPECT_EQ(b.iIndexCapacity, c.indices);
        // Skipped for a block without indices, where the subscript would be -1.
        if (c.indices) b.pIndexData[c.indices - 1] = 0xBEEF;  // the last index lies inside the block
    }
    SMeshBuffer bad;
    // A negative count has to be refused before memory is taken, leaving the vertex pointer null.
    EXPECT_FALSE(bad.Allocate(-1, 4, 338));
    EXPECT_EQ(bad.pVertexData, nullptr);
}

TEST_F(MeshTest, BufferKindsAndEstimates) {
    struct SCase {
        int kind;
        D3DPOOL pool;
        bool dynamic;
        // Differs from the vertex pool only for kind 0, whose indices stay in system memory.
        D3DPOOL indexPool;
    } cases[] = {
        {0, D3DPOOL_MANAGED, false, D3DPOOL_SYSTEMMEM},
        {1, D3DPOOL_MANAGED, false, D3DPOOL_MANAGED},
        {2, D3DPOOL_DEFAULT, true, D3DPOOL_DEFAULT},
        {3, D3DPOOL_MANAGED, true, D3DPOOL_MANAGED},
        {4, D3DPOOL_SYSTEMMEM, true, D3DPOOL_SYSTEMMEM},
    };
    for (const SCase& c : cases) {
        Mesh m(10, c.kind, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 1, 12, D3DUSAGE_WRITEONLY);
        ASSERT_NE(m.m_lpVB, nullptr);
        ASSERT_NE(m.m_lpIB, nullptr);
        D3DVERTEXBUFFER_DESC vd;
        D3DINDEXBUFFER_DESC id;
        m.m_lpVB->GetDesc(&vd);
        m.m_lpIB->GetDesc(&id);
        EXPECT_EQ(vd.Pool, c.pool) << c.kind;
        EXPECT_EQ((vd.Usage & D3DUSAGE_DYNAMIC) != 0, c.dynamic) << c.kind;
        EXPECT_NE(vd.Usage & D3DUSAGE_DONOTCLIP, 0u) << "pre-transformed vertices are not clipped";
        // D3DUSAGE_WRITEONLY comes from the constructor's last argument, while the dynamic,
        // clipping and software flags checked here are derived from the kind and the format.
        EXPECT_NE(vd.Usage & D3DUSAGE_WRITEONLY, 0u);
        EXPECT_EQ((vd.Usage & D3DUSAGE_SOFTWAREPROCESSING) != 0, c.kind == 4) << c.kind;
        EXPECT_EQ(id.Pool, c.indexPool) << c.kind;
        EXPECT_EQ(id.Format, D3DFMT_INDEX16);
        // Ten vertices of 20 bytes (four position floats and a colour), twelve 2-byte indices and
        // a fixed 2048: 2272 in total.
        EXPECT_EQ(m.m_iMemoryEstimate, 10 * 20 + 24 + 2048);
    }
    Mesh points(5, 1, D3DFVF_XYZ, 0, 0, 0);
    EXPECT_EQ(points.m_lpIB, nullptr) << "point lists have no index buffer";
    // Kind 5 has no device buffer: its vertex pointer is set right after construction, without
    // Lock, and it counts nothing towards the estimate.
    Mesh heap(5, 5, D3DFVF_XYZ, 1, 3, 0);
    EXPECT_EQ(heap.m_lpVB, nullptr);
    EXPECT_NE(heap.m_pVertexData, nullptr);
    EXPECT_EQ(heap.m_iMemoryEstimate, 0);
}

TEST_F(MeshTest, MeshBlockRoundTripsAndRefusesDamage) {
    std::string path = (dir.Path() / "mesh.bin").string();
    std::unique_ptr<Mesh> quad(MakeQuad(1));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    quad->Save(f);
    // Closing flushes the stream; the file is read back by name on the next line.
    std::fclose(f);
    std::string bytes = testsupport::ReadFile(path);
    // Three 4-byte header fields (format, vertex count, index count), then 128 bytes of vertices
    // and 12 of indices.
    EXPECT_EQ(bytes.size(), 12u + 4 * 32 + 6 * 2);

    // The buffer kind is chosen by the caller of Load, so the same block must give equal contents
    // in a device buffer and in plain memory.
    for (int kind : {1, 5}) {
        CStdFileHandler file;
        ASSERT_TRUE(file.Open(path.c_str(), true));
        Mesh loaded;
        ASSERT_TRUE(loaded.Load(&file, kind));
        EXPECT_EQ(loaded.m_iPrimitiveKind, 1);
        EXPECT_EQ(loaded.m_iBufferKind, kind);
        EXPECT_EQ(Bytes(loaded), Bytes(*quad));
        EXPECT_EQ(Indices(loaded), Indices(*quad));
    }

    // Without indices: a 12-byte header and the vertices; it loads as a point list.
    Mesh points(3, 1, D3DFVF_XYZ, 0, 0, 0);
    std::string pointsPath = (dir.Path() / "points.bin").string();
    f = std::fopen(pointsPath.c_str(), "wb");
    points.Save(f);
    std::fclose(f);
    EXPECT_EQ(testsupport::ReadFile(pointsPath).size(), 12u + 3 * 12);
    {
        CStdFileHandler file;
        ASSERT_TRUE(file.Open(pointsPath.c_str(), true));
        Mesh loaded;
        ASSERT_TRUE(loaded.Load(&file, 1));
        // The primitive kind follows from the index count: 0 here, 1 for the quad with its six
        // indices.
        EXPECT_EQ(loaded.m_iPrimitiveKind, 0);
        EXPECT_EQ(loaded.m_iVertexCount, 3);
    }

    // Appends a header field as its four raw bytes, in the order format, vertex count, index
    // count.
    auto i32 = [](std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    struct SCase {
        const char* name;
        // Each block breaks one rule. The 1000-vertex header would need 12000 bytes and has 120;
        // the changed last index is 9 where only 0 to 3 exist. Literals with zero bytes need an
        // explicit length, or the string would end early.
        std::string block;
    } damaged[] = {
        {"short header", bytes.substr(0, 8)},
        {"unknown position kind", i32(0x40) + i32(1) + i32(0) + std::string(4, '\0')},
        {"negative count", i32(D3DFVF_XYZ) + i32(-1) + i32(0)},
        {"more vertices than bytes", i32(D3DFVF_XYZ) + i32(1000) + i32(0) + std::string(120, '\0')},
        {"indices cut short", bytes.substr(0, bytes.size() - 2)},
        {"index past the vertices", bytes.substr(0, bytes.size() - 2) + std::string("\x09\0", 2)},
        // Four-float coordinates in set 0: the device would want a longer vertex than stored.
        {"texture coordinate sizes", i32(D3DFVF_XYZ | D3DFVF_TEX3 | (2 << 16)) + i32(1) + i32(0) + std::string(64, '\0')},
    };
    for (const SCase& c : damaged) {
        std::string p = (dir.Path() / "bad.bin").string();
        testsupport::WriteFile(p, c.block);
        CStdFileHandler file;
        ASSERT_TRUE(file.Open(p.c_str(), true));
        Mesh loaded;
        EXPECT_FALSE(loaded.Load(&file, 1)) << c.name;
        // A refused block must not leave a half-loaded mesh: the count stays 0 even where the
        // header announced vertices.
        EXPECT_EQ(loaded.m_iVertexCount, 0) << c.name;
    }
}

TEST_F(MeshTest, ObjExportAndImportKeepPositionsNormalsCoordinatesAndWinding) {
    std::unique_ptr<Mesh> quad(MakeQuad(1));
    std::string path = (dir.Path() / "quad.obj").string();
    EXPECT_EQ(quad->SaveObj(path.c_str()), 0);
    std::string text = testsupport::ReadFile(path);
    // The axes turn: v = (-x, z, -y); texture v is flipped.
    EXPECT_NE(text.find("v -1.000000 0.500000 -2.000000\n"), std::string::npos);
    // The last vertex has v = 0.25, written as 1 - 0.25.
    EXPECT_NE(text.find("vt 1.000000 0.750000\n"), std::string::npos);
    // Turning (x, y, z) into (-x, z, -y) mirrors the model, so the winding is reversed to keep the
    // faces pointing outward: triangle 0, 1, 2 becomes 1, 3, 2 in the one-based numbers of OBJ.
    EXPECT_NE(text.find("f 1/1/1 3/3/3 2/2/2\n"), std::string::npos);
    Mesh loaded;
    loaded.LoadObj(path.c_str());
    EXPECT_EQ(loaded.m_dwFVF, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    ASSERT_EQ(loaded.m_iVertexCount, 4);
    ASSERT_EQ(loaded.m_iIndexCount, 6);
    // Corners are numbered in the order the faces name them, so compare triangle by triangle.
    std::vector<std::uint8_t> a = Bytes(*quad), b = Bytes(loaded);
    std::vector<WORD> ia = Indices(*quad), ib = Indices(loaded);
    for (int k = 0; k < 6; ++k)
        for (int f = 0; f < 8; ++f) {
            float x, y;
            // Byte offset of float f in the vertex this corner names: vertex 3, float 7 gives 96 +
            // 28 = 124, the last float of the 128 bytes.
            std::memcpy(&x, &a[ia[k] * 32 + 4 * f], 4);
            std::memcpy(&y, &b[ib[k] * 32 + 4 * f], 4);
            // The text keeps six decimals, so the values are compared with a tolerance and not bit
            // for bit.
            EXPECT_NEAR(x, y, 1e-5) << "corner " << k << " float " << f;
        }
}

TEST_F(MeshTest, ObjFacesThatRepeatACornerOrComeEarlyAreDropped) {
    std::string path = (dir.Path() / "f.obj").string();
    testsupport::WriteFile(path,
                           "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                           "f 1/1/1 2/1/1 3/1/1\n"  // before any normal: logged and dropped
                           "vt 0 0\nvn 0 0 1\n"
                           "f 1/1/1 1/1/1 2/1/1\n"  // repeats a corner
                           "# a comment\n"
                           "f 1/1/1 2/1/1 3/1/1\n");
    Mesh m;
    m.LoadObj(path.c_str());
    // Only the last face survives, and the corners of dropped faces must not leave vertices
    // behind.
    EXPECT_EQ(m.m_iVertexCount, 3);
    EXPECT_EQ(m.m_iIndexCount, 3);
    // Corners get 0, 1, 2 in the order the face names them; then the winding is turned back, which
    // swaps the last two.
    EXPECT_EQ(Indices(m), (std::vector<WORD>{0, 2, 1}));
    // Numbers past what the file holds read as zero rather than past the arrays.
    testsupport::WriteFile(path, "vt 0 0\nvn 0 0 1\nv 5 5 5\nf 1/1/1 7/9/9 2/1/1\n");
    Mesh far;
    far.LoadObj(path.c_str());
    // Position 7 and coordinate and normal 9 do not exist, yet the face is kept, since its three
    // corners differ.
    EXPECT_EQ(far.m_iIndexCount, 3);
    Mesh missing;
    missing.LoadObj((dir.Path() / "none.obj").string().c_str());
    EXPECT_EQ(missing.m_iVertexCount, 0);
}

TEST_F(MeshTest, GetAndSetVerticesAreInverseForEveryFormat) {
    const DWORD formats[] = {
        D3DFVF_XYZ | D3DFVF_TEX1,
        D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2,
        D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_PSIZE,
        D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1,
        D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX3,
    };
    for (DWORD fvf : formats) {
        Mesh m(5, 1, fvf, 0, 0, 0);
        m.Lock(true, false);
        // Since 7 is odd, no value repeats within 256 consecutive bytes, so a field copied to the
        // wrong place shows up. The floats these bytes form are arbitrary, so the round trip has
        // to keep their bits.
        for (int i = 0; i < m.m_iStride * 5; ++i) m.m_pVertexData[i] = static_cast<BYTE>(i * 7 + 3);
        m.Unlock(true, false);
        std::vector<std::uint8_t> before = Bytes(m);
        // Returns a new array with one record per vertex, which the caller frees with delete[].
        SMeshVertex* v = m.GetVertices();
        m.Lock(true, false);
        // Cleared so that a match afterwards can only come from what SetVertices writes.
        std::memset(m.m_pVertexData, 0, static_cast<std::size_t>(m.m_iStride) * 5);
        m.Unlock(true, false);
        // The mask isolates the texture count. For the three-set format the old bytes are put back
        // first, so that case only shows that SetVertices damages nothing.
        if ((fvf & D3DFVF_TEXCOUNT_MASK) > D3DFVF_TEX2) {
            // Sets beyond the second are not in the record; they keep what the buffer holds.
            m.Lock(true, false);
            std::memcpy(m.m_pVertexData, before.data(), before.size());
            m.Unlock(true, false);
        }
        m.SetVertices(v);
        delete[] v;
        EXPECT_EQ(Bytes(m), before) << std::hex << fvf;
    }
}

TEST_F(MeshTest, TransformAndBounds) {
    std::unique_ptr<Mesh> quad(MakeQuad(5));
    // The radius is measured from the origin, not from the centre: the farthest vertex is (1, 2,
    // 0.5). From the centre it would be half as long.
    EXPECT_NEAR(quad->GetBoundingRadius(), std::sqrt(1 + 4 + 0.25f), 1e-5);
    D3DXVECTOR3 c = quad->GetCenter(), s = quad->GetSize();
    EXPECT_EQ(c, D3DXVECTOR3(0.5f, 1, 0.25f));
    EXPECT_EQ(s, D3DXVECTOR3(1, 2, 0.5f));
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, D3DX_PI / 2);
    // D3DX matrices multiply row vectors, so the translation sits in the fourth row and _41 is the
    // move along x.
    m._41 = 10;
    quad->Transform(m);
    SMeshVertex* v = quad->GetVertices();
    EXPECT_NEAR(v[1].position[0], 10, 1e-5);  // (1, 0, 0) turns to (0, 1, 0), then moves
    EXPECT_NEAR(v[1].position[1], 1, 1e-5);
    // (0, 0.6, 0.8) turns to (-0.6, 0, 0.8). The move by 10 must not reach normals.
    EXPECT_NEAR(v[2].normal[0], -0.6f, 1e-5);  // normals turn and stay unit length
    EXPECT_NEAR(v[2].normal[2], 0.8f, 1e-5);
    delete[] v;
    Mesh empty(0, 5, D3DFVF_XYZ, 0, 0, 0);
    EXPECT_EQ(empty.GetCenter(), D3DXVECTOR3(0, 0, 0));
    // With no vertex to narrow the bounds the size is negative, so code that uses it must check
    // for an empty mesh; the centre and the radius are zero.
    EXPECT_EQ(empty.GetSize(), D3DXVECTOR3(-2e10f, -2e10f, -2e10f));
    EXPECT_EQ(empty.GetBoundingRadius(), 0.0f);
}

TEST_F(MeshTest, RenderSetsStreamsOnceAndFrameSheets) {
    std::unique_ptr<Mesh> quad(MakeQuad(1));
    quad->m_iFrameSheet = 1;
    quad->m_iFrameRows = 4;
    quad->m_iFrameColumns = 4;
    // Frame 5 in four columns is column 5 % 4 = 1, row 5 / 4 = 1, each cell being a quarter of the
    // sheet.
    quad->m_iFrame = 5;
    // The last drawn mesh is remembered across Mesh objects, so it is forgotten here to make the
    // first Render bind its streams.
    Mesh::ClearLastMesh();
    ClearRecordedCalls(graph.m_lpDevice);
    quad->Render(true);
    quad->Render(true);
    std::vector<std::string> calls = GetRecordedCalls(graph.m_lpDevice);
    int streams = 0, draws = 0;
    std::string transform;
    for (const std::string& call : calls) {
        // rfind with position 0 tests only the start of the string.
        if (call.rfind("SetStreamSource", 0) == 0) ++streams;
        // Type 4 is a triangle list: lowest vertex 0, 4 vertices, first index 0, 2 triangles from
        // 6 indices.
        if (call.rfind("DrawIndexedPrimitive 4 0 4 0 2", 0) == 0) ++draws;
        if (call.rfind("SetTransform 16 ", 0) == 0) transform = call;
    }
    EXPECT_EQ(streams, 1) << "the second draw of the same mesh binds nothing";
    EXPECT_EQ(draws, 2);
    // u scaled by 0.25 and moved by 0.25, v likewise (frame 5 of a 4 x 4 sheet).
    EXPECT_EQ(transform, "SetTransform 16 [0.25 0 0 0 | 0 0.25 0 0 | 0.25 0.25 1 0 | 0 0 0 1]");
    // State 24 is the texture transform flag. It is switched off after the draw, so the next mesh
    // does not inherit the frame offset.
    EXPECT_EQ(calls.back(), "SetTextureStageState 0 24 0");
    // A point list draws from the base vertex without indices.
    Mesh points(3, 1, D3DFVF_XYZ, 0, 0, 0);
    points.m_iBaseVertex = 0;
    ClearRecordedCalls(graph.m_lpDevice);
    points.Render(true);
    EXPECT_EQ(GetRecordedCalls(graph.m_lpDevice).back(), "DrawPrimitive 1 0 3");
    Mesh heap(3, 5, D3DFVF_XYZ, 0, 0, 0);
    ClearRecordedCalls(graph.m_lpDevice);
    heap.Render(true);
    EXPECT_TRUE(GetRecordedCalls(graph.m_lpDevice).empty()) << "kind 5 has no vertex buffer to draw";
}

TEST_F(MeshTest, LoaderThreadMakesMeshesWhileTheMainThreadDraws) {
    std::unique_ptr<Mesh> quad(MakeQuad(1));
    Mesh::ClearLastMesh();
    std::atomic<bool> done{false};
    std::thread loader([&] {
        // The unnamed unique_ptr deletes the mesh at once, so the loader both creates and releases
        // buffers during the draws, alternating kinds 0 and 1.
        for (int i = 0; i < 50; ++i) std::unique_ptr<Mesh>(MakeQuad(i % 2));
        done = true;
    });
    ResetDeviceStats(graph.m_lpDevice);
    int frames = 0;
    // Draws at least three frames even if the loader finishes first.
    while (!done || frames < 3) {
        quad->Render(true);
        Mesh::ClearLastMesh();
        ++frames;
    }
    loader.join();
    // The loader never draws, so each frame must account for exactly one call.
    EXPECT_EQ(GetDeviceStats(graph.m_lpDevice).iDrawCalls, frames);
}

TEST_F(MeshTest, TheFirstDrawAfterAResetBindsItsStreamsAgain) {
    // A managed mesh outlives the reset, the stream bindings of the device do not.
    std::unique_ptr<Mesh> quad(MakeQuad(1));
    Mesh::ClearLastMesh();
    quad->Render(true);
    // Direct3D 8 refuses a Reset while default-pool resources exist, so they are released before
    // it and made again after it.
    graph.InvalidateDeviceObjects();
    ASSERT_EQ(graph.m_lpDevice->Reset(&graph.m_PresentParams), D3D_OK);
    graph.RestoreDeviceObjects();
    ResetDeviceStats(graph.m_lpDevice);
    // ClearLastMesh is deliberately not called here: a remembered mesh that survived the reset
    // would skip the binding and draw from no stream.
    quad->Render(true);
    EXPECT_EQ(GetDeviceStats(graph.m_lpDevice).iDrawCalls, 1);
}

TEST_F(MeshTest, OptimizeDropsUnusedVerticesAndDegenerateFaces) {
    Mesh m(6, 5, D3DFVF_XYZ, 1, 9, 0);
    float positions[6][3] = {{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}};
    WORD idx[9] = {0, 2, 3, 3, 2, 4, 0, 0, 2};  // vertices 1 and 5 unused; the last face degenerate
    std::memcpy(m.m_pVertexData, positions, sizeof(positions));
    std::memcpy(m.m_pIndexData, idx, sizeof(idx));
    // Both counts go in as the current sizes and come back as the reduced ones.
    int indices = 9, vertices = 6;
    m.Optimize(&indices, &vertices);
    EXPECT_EQ(indices, 6);
    EXPECT_EQ(vertices, 4);
    EXPECT_EQ(m.m_iIndexCount, 6);
    EXPECT_EQ(m.m_iVertexCount, 4);
    // Vertices are renumbered by first use: 0, 2, 3, 4 become 0, 1, 2, 3.
    EXPECT_EQ(Indices(m), (std::vector<WORD>{0, 1, 2, 2, 1, 3}));
    // Three floats a vertex, so p[9] and p[10] are x and y of the new vertex 3, the old vertex 4.
    const float* p = reinterpret_cast<const float*>(m.m_pVertexData);
    EXPECT_EQ(p[3], 1.0f);  // the old vertex 2 is now vertex 1
    EXPECT_EQ(p[9], 1.0f);
    EXPECT_EQ(p[10], 1.0f);
}

TEST_F(MeshTest, BoundsOfAFormatWithoutPositionReadNothing) {
    // Four bytes a vertex (colour only): there are no coordinates to measure.
    Mesh colours(3, 5, D3DFVF_DIFFUSE, 0, 0, 0);
    // The three vertices fill 12 bytes. Reading a position from the last one, at byte 8, would run
    // to byte 20.
    ASSERT_EQ(colours.m_iStride, 4);
    EXPECT_EQ(colours.GetBoundingRadius(), 0.0f);
    EXPECT_EQ(colours.GetCenter(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(colours.GetSize(), D3DXVECTOR3(-2e10f, -2e10f, -2e10f));
}

// Camera-facing parts of composite objects on the recording device: where a facing part lands
// for several camera orientations and object matrices, worked out here from the camera's
// direction and up vectors rather than from the orientation matrix the renderer stores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GraphicFixture.h"
#include "resources/ModelManager.h"
#include "engine/OptionsManager.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "graphics/TexShaderManager.h"
#include "support/TestSupport.h"

using namespace platform::d3d8;

namespace {

D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    D3DXVECTOR3 u;
    D3DXVec3Normalize(&u, &v);
    return u;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 c;
    D3DXVec3Cross(&c, &a, &b);
    return c;
}

// The camera of one case: its view direction d and its up u (+Z made square to d).
struct SCamera {
    D3DXVECTOR3 d, u;
    explicit SCamera(const D3DXVECTOR3& view) {
        d = Unit(view);
        const D3DXVECTOR3 up(0, 0, 1);
        u = Unit(up - D3DXVec3Dot(&up, &d) * d);
    }
    // What the scene renderer stores each frame: a look-at orientation from the origin along
    // d with +Z up, its rotation rows (u x d, u, d) and the target as translation.
    D3DXMATRIX Orientation() const {
        const D3DXVECTOR3 rows[3] = {Cross(u, d), u, d};
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        for (int r = 0; r < 3; ++r) {
            m.m[r][0] = rows[r].x;
            m.m[r][1] = rows[r].y;
            m.m[r][2] = rows[r].z;
        }
        m.m[3][0] = d.x;
        m.m[3][1] = d.y;
        m.m[3][2] = d.z;
        return m;
    }
};

D3DXVECTOR3 Apply(const D3DXMATRIX& m, const D3DXVECTOR3& p) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

// The world matrices in force at each draw, read from the device's call log.
std::vector<D3DXMATRIX> WorldAtDraws(const std::vector<std::string>& calls) {
    std::vector<D3DXMATRIX> out;
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    for (const std::string& c : calls) {
        float f[16];
        if (std::sscanf(c.c_str(), "SetTransform 256 [%g %g %g %g | %g %g %g %g | %g %g %g %g | %g %g %g %g]", &f[0], &f[1],
                        &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10], &f[11], &f[12], &f[13], &f[14],
                        &f[15]) == 16)
            std::memcpy(&world, f, sizeof(f));
        else if (c.rfind("DrawIndexedPrimitive ", 0) == 0)
            out.push_back(world);
    }
    return out;
}

// A one-triangle model in device buffers.
CModel* Triangle() {
    auto* mesh = new Mesh(3, 1, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, Mesh::kTriangleList, 3);
    const float v[3][8] = {{0, 0, 0, 0, -1, 0, 0, 0}, {1, 0, 0, 0, -1, 0, 1, 0}, {0, 0, 1, 0, -1, 0, 0, 1}};
    const WORD idx[3] = {0, 1, 2};
    mesh->Lock(true, true);
    std::memcpy(mesh->m_pVertexData, v, sizeof(v));
    std::memcpy(mesh->m_pIndexData, idx, sizeof(idx));
    mesh->Unlock(true, true);
    auto* m = new CModel();
    m->SetMesh(mesh);
    return m;
}

class ModelFacing : public GraphicFixture {
protected:
    void SetUp() override {
        GraphicFixture::SetUp();
        g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
        ASSERT_TRUE(CreateTexShaderManager());
        models = std::make_unique<CModelManager>();
        g_pModelManager = models.get();
    }
    void TearDown() override {
        g_pModelManager = nullptr;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        g_OptionsManager.SetIniPath("");
        GraphicFixture::TearDown();
    }

    testsupport::TempDir dir{"facing"};
    std::unique_ptr<CModelManager> models;
};

}  // namespace

TEST_F(ModelFacing, FacingPartsTurnToTheCameraAndComeNearer) {
    struct {
        D3DXVECTOR3 view;
        float scale, turn;  // the object's uniform scale and its turn about +Z
        D3DXVECTOR3 at;     // the object's position
        float radius;
    } cases[] = {
        {{0, 1, 0}, 1, 0, {0, 0, 0}, 1},
        {{1, 0, 0}, 1, 0, {10, 20, 30}, 4},
        {{-1, -1, 0}, 2, 0.7f, {-5, 3, 1}, 2},
        {{0.3f, 0.5f, -0.8f}, 0.5f, -1.2f, {100, -40, 7}, 8},  // looking down
        {{-0.2f, 0.1f, 0.6f}, 3, 2.5f, {0, 0, -9}, 0.5f},      // looking up
    };
    CComplexObject o;
    o.AddPart(PART_MODEL, "HULL", Triangle());
    o.AddPart(PART_MODEL, "HALO", Triangle(), 1, 1);
    const D3DXVECTOR3 local[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, -2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view.x << " " << c.view.y << " " << c.view.z);
        const SCamera cam(c.view);
        models->m_matCamera = cam.Orientation();
        o.m_fRadius = c.radius;
        D3DXMATRIX scale, turn, move, world;
        D3DXMatrixScaling(&scale, c.scale, c.scale, c.scale);
        D3DXMatrixRotationZ(&turn, c.turn);
        D3DXMatrixTranslation(&move, c.at.x, c.at.y, c.at.z);
        D3DXMatrixMultiply(&world, &scale, &turn);
        D3DXMatrixMultiply(&world, &world, &move);
        ClearRecordedCalls(graph.m_lpDevice);
        graph.SetWorldMatrix(&world, true);
        o.Render(nullptr, -1, 0, false);

        const std::vector<D3DXMATRIX> drawn = WorldAtDraws(GetRecordedCalls(graph.m_lpDevice));
        ASSERT_EQ(2u, drawn.size());
        // The facing part: its local x along u x d, its y back at the camera, its z the
        // camera's up, all at the object's scale; its origin a quarter radius (scaled)
        // nearer to the camera than the object's.
        const D3DXVECTOR3 origin = c.at - 0.25f * c.scale * c.radius * cam.d;
        const D3DXVECTOR3 x = Cross(cam.u, cam.d), y = -cam.d, z = cam.u;
        for (const D3DXVECTOR3& p : local) {
            const D3DXVECTOR3 hull = c.at + c.scale * Apply(turn, p);
            const D3DXVECTOR3 halo = origin + c.scale * (p.x * x + p.y * y + p.z * z);
            const D3DXVECTOR3 gotHull = Apply(drawn[0], p), gotHalo = Apply(drawn[1], p);
            const float tolerance = 1e-4f * (1 + D3DXVec3Length(&hull) + D3DXVec3Length(&halo));
            const D3DXVECTOR3 hullMiss = gotHull - hull, haloMiss = gotHalo - halo;
            EXPECT_LT(D3DXVec3Length(&hullMiss), tolerance) << "hull, local " << p.x << " " << p.y << " " << p.z;
            EXPECT_LT(D3DXVec3Length(&haloMiss), tolerance) << "halo, local " << p.x << " " << p.y << " " << p.z;
        }
        // Afterwards the caller's matrix is the only one in the list, and the device has it.
        EXPECT_EQ(&world, graph.GetWorldMatrix());
        EXPECT_EQ(1, graph.m_iWorldMatrixCount);
        D3DXMATRIX now;
        graph.m_lpDevice->GetTransform(D3DTS_WORLD, &now);
        EXPECT_EQ(0, std::memcmp(&now, &world, sizeof(now)));
    }
}

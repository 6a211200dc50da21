// The render camera's axes and view translation, the adjugate and look-at helpers, and the
// projection and colour utilities the world shares.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/VectorOps.h"
#include "graphics/Graphic.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "scene/RenderCamera.h"
#include "scene/ViewUtils.h"

namespace {

// Compares vectors component by component within a tolerance, for tests of the camera and the view
// helpers. The camera tests set a direction and a position, then push known points through the
// resulting matrix. The Apply test additionally needs a device, because the view matrix is sent to
// it and read back. The remaining tests check the matrix, perpendicular and colour functions
// against values worked out by hand.
void ExpectVec(const D3DXVECTOR3& v, float x, float y, float z, float eps = 1e-5f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

TEST(RenderCamera, DirectionsAlongZ) {
    CRenderCamera cam;
    // Straight up is parallel to the z axis, which leaves no sideways direction to derive, so
    // fixed axes are expected here.
    cam.SetDirection(D3DXVECTOR3(0, 0, 1));
    ExpectVec(cam.up, 0, 1, 0);
    ExpectVec(cam.right, 1, 0, 0);
    // Any other direction along z has no sideways axis: both stay zero.
    cam.SetDirection(D3DXVECTOR3(0, 0, -1));
    ExpectVec(cam.right, 0, 0, 0);
    ExpectVec(cam.up, 0, 0, 0);
    ExpectVec(cam.forward, 0, 0, -1);
}

TEST(RenderCamera, AxesAreColumnsAndPositionMapsToOrigin) {
    const D3DXVECTOR3 dirs[] = {{0, 1, 0}, {1, 1, -0.5f}, {-3, 0.2f, 0.7f}};
    for (const auto& raw : dirs) {
        D3DXVECTOR3 dir;
        // The source comes first and the result second, whereas Vec3TransformCoord below takes its
        // result first.
        Vec3Normalize(raw, dir);
        CRenderCamera cam;
        cam.SetDirection(dir);
        const D3DXVECTOR3 p(120.5f, -40.0f, 33.0f);
        cam.SetPosition(p);
        D3DXVECTOR3 v;
        Vec3TransformCoord(v, p, cam.matrix);
        // The tolerance is wider than the default because position components of up to 120 magnify
        // the rounding in the matrix.
        ExpectVec(v, 0, 0, 0, 1e-3f);
        // A point one unit ahead lies on the view's +z axis.
        Vec3TransformCoord(v, p + dir, cam.matrix);
        ExpectVec(v, 0, 0, 1, 1e-3f);
        // The axes survive a round trip through the matrix; right and up are unit and
        // perpendicular to forward.
        const D3DXVECTOR3 r = cam.right, u = cam.up;
        // UpdateAxes reads the axes back out of the matrix, so the copies above must be taken
        // before it overwrites them.
        cam.UpdateAxes();
        ExpectVec(cam.right, r.x, r.y, r.z);
        ExpectVec(cam.up, u.x, u.y, u.z);
        EXPECT_NEAR(Vec3Dot(r, dir), 0.0f, 1e-5f);
        EXPECT_NEAR(Vec3Dot(u, dir), 0.0f, 1e-5f);
        EXPECT_NEAR(Vec3Length(u), 1.0f, 1e-5f);
        EXPECT_GE(u.z, 0.0f);  // the z axis stays up on screen
    }
}

TEST(RenderCamera, AdjointOfRotationIsItsInverseAndOfAnyMatrixDetTimesInverse) {
    D3DXMATRIX m;
    D3DXMatrixRotationYawPitchRoll(&m, 0.3f, -1.1f, 2.0f);
    D3DXMATRIX adj;
    D3DXMatrixIdentity(&adj);
    // A marker value outside the 3x3 part, which shows afterwards whether the function wrote
    // there.
    adj._44 = 7.0f;
    EXPECT_EQ(&Matrix3Adjoint(m, adj), &m);
    // A rotation has determinant 1 and its inverse is its transpose, hence the swapped indices.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(adj.m[i][j], m.m[j][i], 1e-5f);
    EXPECT_EQ(adj._44, 7.0f);  // outside the 3x3 part nothing is written

    const D3DXMATRIX g(2, 1, 0, 0, -1, 3, 4, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1);
    Matrix3Adjoint(g, adj);
    // The determinant is 2 x 3 - 1 x (-1 - 2) = 9, so the matrix times its adjugate must give 9 on
    // the diagonal and 0 elsewhere.
    const float det = 2 * (3 * 1 - 4 * 0) - 1 * (-1 * 1 - 4 * 0.5f) + 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k) s += g.m[i][k] * adj.m[k][j];
            EXPECT_NEAR(s, i == j ? det : 0.0f, 1e-4f);
        }
}

TEST(RenderCamera, LookAtRowsAreTheViewAxes) {
    D3DXMATRIX out;
    const D3DXVECTOR3 eye(0, 0, 0), target(3, 4, 0), up(0, 0, 1);
    // The target is 5 units from the eye, so the forward row is (3, 4, 0) / 5. The last row keeps
    // the target's position, not the eye's.
    BuildLookAtMatrix(eye, out, up, target);
    ExpectVec(*reinterpret_cast<D3DXVECTOR3*>(&out.m[2][0]), 0.6f, 0.8f, 0);  // d
    ExpectVec(*reinterpret_cast<D3DXVECTOR3*>(&out.m[1][0]), 0, 0, 1);        // u
    ExpectVec(*reinterpret_cast<D3DXVECTOR3*>(&out.m[0][0]), -0.8f, 0.6f, 0); // u x d
    ExpectVec(*reinterpret_cast<D3DXVECTOR3*>(&out.m[3][0]), 3, 4, 0);        // the target
    EXPECT_EQ(out._44, 1.0f);
}

TEST(RenderCamera, ApplySetsViewTransformAndDerivedMatrices) {
    // Apply writes to the global device, so one must exist; the recording backend keeps the
    // transform for reading back.
    platform::d3d8::SetBackend(platform::d3d8::EBackend::Recording);
    graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
    SGraphicMode mode{0, 800, 600, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_ONE, false};
    ASSERT_TRUE(graph.CreateDevice(mode, nullptr));
    CRenderCamera cam;
    SetViewFOV(cam, 54.0f);
    // 54 degrees across an 800 x 600 screen: 40.5 degrees up and down, near 2 always.
    EXPECT_NEAR(cam.matProjection._11, 1.0f / std::tan(54.0f * D3DX_PI / 360.0f), 1e-5f);
    // The vertical angle is scaled by the screen's shape directly, 54 x 600 / 800 = 40.5, and not
    // through the tangent. Dividing by 360 converts to radians and halves the angle in one step.
    EXPECT_NEAR(cam.matProjection._22, 1.0f / std::tan(40.5f * D3DX_PI / 360.0f), 1e-5f);
    EXPECT_EQ(cam.fNear, 2.0f);
    EXPECT_EQ(cam.fFar, 14000.0f);
    // This relation makes depth zero at the near plane: 2 x _33 + _43 = 0.
    EXPECT_NEAR(cam.matProjection._43, -2.0f * cam.matProjection._33, 1e-4f);
    // The stored value is the reciprocal of the product of the three diagonal terms.
    EXPECT_NEAR(cam.fProjDetInv * cam.matProjection._11 * cam.matProjection._22 * cam.matProjection._33, 1.0f, 1e-5f);

    D3DXVECTOR3 dir(1, 2, -0.5f);
    Vec3Normalize(dir, dir);
    cam.SetDirection(dir);
    cam.SetPosition(D3DXVECTOR3(100, 200, 50));
    platform::d3d8::ClearRecordedCalls(graph.m_lpDevice);
    cam.Apply(true);
    D3DXMATRIX view;
    graph.m_lpDevice->GetTransform(D3DTS_VIEW, &view);
    // Exact equality is right here, since the device should hold the camera's matrix unchanged.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<const float*>(view)[i], static_cast<const float*>(cam.matrix)[i]);
    // A point straight ahead projects to the centre of the view.
    D3DXVECTOR3 clip;
    // The direction has unit length, so the point lies 500 units ahead, between the near plane at
    // 2 and the far plane at 14000.
    cam.TransformByViewProj(clip, D3DXVECTOR3(100, 200, 50) + dir * 500.0f);
    EXPECT_NEAR(clip.x / clip.z, 0.0f, 1e-4f);
    EXPECT_NEAR(clip.y / clip.z, 0.0f, 1e-4f);
    // The inverse view undoes the view rotation.
    D3DXVECTOR3 back;
    // Only the rotation applies to a normal, so the view's +z axis must come back as the camera's
    // direction, whatever the position.
    Vec3TransformNormal(back, cam.matInvView, D3DXVECTOR3(0, 0, 1));
    ExpectVec(back, dir.x, dir.y, dir.z);
    graph.Release();
    platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
}

TEST(ViewUtils, Perpendicular) {
    struct Case { D3DXVECTOR3 v, expected; } cases[] = {
        {{0, 0, 1}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}},
        {{0.6f, 0.8f, 0}, {0, 0, 1}},
    };
    // A vector has endlessly many perpendiculars, so the table fixes which one is chosen: for (0,
    // 1, 0) it is +x, for the other horizontal vectors +z.
    for (const auto& c : cases) {
        D3DXVECTOR3 out;
        GetPerpendicular(&c.v, &out);
        ExpectVec(out, c.expected.x, c.expected.y, c.expected.z);
    }
    // The squares add up to 0.2304 + 0.36 + 0.4096 = 1, so the input is already of unit length.
    D3DXVECTOR3 v(0.48f, 0.6f, 0.64f), out;
    GetPerpendicular(&v, &out);
    EXPECT_NEAR(Vec3Dot(v, out), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3Length(out), 1.0f, 1e-5f);
}

TEST(ViewUtils, ColourMixes) {
    struct Case { std::uint32_t a, b; float t; std::uint32_t lerp, blend; } cases[] = {
        {0x80402010u, 0x80402010u, 0.5f, 0x80402010u, 0xFF804020u},  // halfway: both at full strength
        {0xFF000000u, 0x00FFFFFFu, 0.5f, 0x807F7F7Fu, 0xFFFFFFFFu},
        {0x000000FFu, 0xFF000000u, 0.25f, 0x3F0000C0u, 0x7F0000FFu},
        {0x10203040u, 0xF0E0D0C0u, 1.0f, 0xF0E0D0C0u, 0xF0E0D0C0u},
        {0x10203040u, 0xF0E0D0C0u, 0.0f, 0x10203040u, 0x10203040u},
    };
    for (const auto& c : cases) {
        // The scaled difference is cut toward zero before it is added to the first colour. At
        // 0.25, 0 to 255 gives 63 (3F), while 255 to 0 gives 255 - 63 = 192 (C0).
        EXPECT_EQ(LerpColorARGB(c.a, c.b, c.t), c.lerp) << std::hex << c.a << " " << c.b << " " << c.t;
        // The first colour keeps full weight up to halfway and the second from halfway on, and
        // sums stop at 255. At 0.25 the second has weight 0.5, so its alpha of 255 adds 127 (7F).
        EXPECT_EQ(BlendColor(c.a, c.b, c.t), c.blend) << std::hex << c.a << " " << c.b << " " << c.t;
    }
    D3DCOLORVALUE out;
    // The factor 2 applies to red, green and blue only; alpha keeps 0.3, and blue reaches 2.0
    // without being limited to 1.
    ScaleColor(&out, 0.5f, 0.25f, 1.0f, 0.3f, 2.0f);
    EXPECT_FLOAT_EQ(out.r, 1.0f);
    EXPECT_FLOAT_EQ(out.g, 0.5f);
    EXPECT_FLOAT_EQ(out.b, 2.0f);
    EXPECT_FLOAT_EQ(out.a, 0.3f);
}

}  // namespace

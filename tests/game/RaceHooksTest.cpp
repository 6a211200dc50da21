// The game's race hooks move the race world's camera object: the race glue's and the input's
// view changes reach what the player sees.
#include <gtest/gtest.h>

#include "game/RaceHooks.h"
#include "game/XqEngine.h"
#include "objects/CameraObject.h"
#include "objects/World.h"

namespace {

TEST(RaceHooks, CameraCallsReachTheWorldsCameraObject) {
    CWorld world;
    auto* camera = new CCameraObject2();
    world.SetCamera(camera);
    CWorld* saved = g_XqEngine.m_pWorld;
    g_XqEngine.m_pWorld = &world;
    IRaceHooks hooks;
    hooks.SetCameraMode(3);
    EXPECT_EQ(camera->mode, 3);
    EXPECT_EQ(hooks.GetCameraMode(), 3);
    hooks.SetCameraPosition(D3DXVECTOR3(1, 2, 3));
    EXPECT_FLOAT_EQ(camera->GetPosition().y, 2.0f);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._41 = 5, m._42 = 6, m._43 = 7;
    hooks.AssignCameraTransform(m);
    EXPECT_FLOAT_EQ(camera->GetPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(camera->transform.matrix._43, 7.0f);
    // No player glider: every view is an outside one.
    EXPECT_TRUE(hooks.IsExternalCamera());
    hooks.DrawOverlay(0.5f);  // without the application's 2D interface: nothing, no fault
    g_XqEngine.m_pWorld = saved;
    world.SetCamera(nullptr);
    delete camera;
    // Without a race world the mode is kept by the hooks themselves.
    hooks.SetCameraMode(6);
    EXPECT_EQ(hooks.GetCameraMode(), 6);
}

}  // namespace

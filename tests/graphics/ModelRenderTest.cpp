// The sample models drawn on OpenGL (Xvfb), written to the build folder for a person to look
// at: model_glider.bmp holds the glider at three animation weights (at rest, flaps down with
// the rudder turned, flaps up), model_particles.bmp the explosion, the engine fire and the
// missile's trail one second after they started.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "GraphicFixture.h"
#include "engine/ModelManager.h"
#include "graphics/ComplexObject.h"
#include "graphics/Model.h"
#include "graphics/ModelInstance.h"
#include "graphics/ParticleEmitter.h"
#include "graphics/ScreenShot.h"
#include "graphics/TexShaderManager.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleModels.h"

using namespace platform::d3d8;

namespace {

// Three square cells side by side make an image of 768 by 256. The window has the same size, so
// its back buffer can be copied whole into the image surface in Pixels.
constexpr int kCell = 256;
constexpr int kWidth = kCell * 3;
constexpr int kHeight = kCell;
// Holds no alpha: Pixels masks the top byte off before comparing, and the Clear calls add
// 0xFF000000 themselves.
constexpr DWORD kBackground = 0x203040u;

// Made by the first test that finds a display and used again by the next one.
SDL_Window* g_window = nullptr;
// Ignores the handle, which is why SetUp can pass a made-up window handle of 1.
SDL_Window* TestWindow(HWND) { return g_window; }

// Moved by hand, so particle ages depend on the test's frames and not on real time.
double g_Clock = 0;
double TestClock() { return g_Clock; }

class ModelRender : public GraphicFixture {
protected:
    // Does not call the base SetUp, which would make a recording device; it repeats those steps
    // for OpenGL instead. A missing display or window skips the test, while a failing device or
    // shader manager fails it.
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (!g_window) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
            g_window = SDL_CreateWindow("models", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (!g_window) GTEST_SKIP() << SDL_GetError();
        }
        // Has to be set before CreateDevice, which asks the resolver for the window behind the
        // handle.
        SetWindowResolver(&TestWindow);
        graph.Release();
        SetBackend(EBackend::GL);
        SetCapsProfile(ECapsProfile::Full);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_TRUE(graph.CreateDevice(WindowedMode(), reinterpret_cast<HWND>(1)));
        ASSERT_TRUE(CreateTexShaderManager());
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
        SetModelClock(TestClock);
        g_Clock = 0;
    }
    // Takes things down in reverse: the clock and the global model manager pointer first, then
    // shaders and cached stage textures, and then the device in the base TearDown. The resolver
    // goes last, when the device is already released. gtest also runs this after a skipped SetUp,
    // when models is still null.
    void TearDown() override {
        SetModelClock(nullptr);
        g_pModelManager = nullptr;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        GraphicFixture::TearDown();
        SetWindowResolver(nullptr);
    }

    // Sets camera, one directional light and render states for all cells of a picture. It must run
    // before rendering, since it also fills the model manager's camera matrix that camera-facing
    // parts use.
    void Scene(const D3DXVECTOR3& eye, const D3DXVECTOR3& at) {
        IDirect3DDevice8* d = graph.m_lpDevice;
        D3DXMATRIX identity, view, projection;
        D3DXMatrixIdentity(&identity);
        const D3DXVECTOR3 up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        // The aspect ratio is 1 because each cell's viewport is square; a cell of another shape
        // would need it changed too.
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 4, 1.0f, 0.1f, 100.0f);
        graph.SetWorldMatrix(&identity, true);
        d->SetTransform(D3DTS_VIEW, &view);
        d->SetTransform(D3DTS_PROJECTION, &projection);
        D3DLIGHT8 light;
        std::memset(&light, 0, sizeof(light));
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Specular = {1, 1, 1, 1};
        light.Direction = {-0.4f, 0.6f, -0.7f};
        d->SetLight(0, &light);
        d->LightEnable(0, TRUE);
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        d->SetRenderState(D3DRS_AMBIENT, 0xFF606060u);
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        // Both sides of a triangle are drawn, so winding has no effect on the pixel counts.
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // The camera orientation camera-facing parts turn to: rows right, up and view
        // direction, the transpose of a look-at view's rotation.
        D3DXMATRIX look;
        // Looking from the origin along at - eye leaves a pure rotation without translation, so
        // the transpose is also its inverse.
        const D3DXVECTOR3 origin(0, 0, 0), dir = at - eye;
        D3DXMatrixLookAtLH(&look, &origin, &dir, &up);
        D3DXMatrixTranspose(&models->m_matCamera, &look);
    }
    // Moves drawing to cell i: cell 2 covers x from 512 to 767. Clear is called before the first
    // Cell, so it covers the whole target.
    void Cell(int i) {
        D3DVIEWPORT8 vp{static_cast<DWORD>(i * kCell), 0, kCell, kCell, 0.0f, 1.0f};
        graph.m_lpDevice->SetViewport(&vp);
    }
    // Copies the back buffer to an image surface that can be locked and returns it top row first.
    // Call it after EndScene.
    std::vector<DWORD> Pixels() {
        IDirect3DSurface8* back = nullptr;
        IDirect3DSurface8* image = nullptr;
        graph.m_lpDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        graph.m_lpDevice->CreateImageSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, &image);
        EXPECT_EQ(graph.m_lpDevice->CopyRects(back, nullptr, 0, image, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        image->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        std::vector<DWORD> out(kWidth * kHeight);
        // Pitch is in bytes and may be more than a row's pixels, so rows start at y * Pitch / 4
        // DWORDs. The mask drops the unused top byte, or no pixel would be sure to equal
        // kBackground.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                out[y * kWidth + x] = static_cast<const DWORD*>(locked.pBits)[y * locked.Pitch / 4 + x] & 0xFFFFFF;
        image->UnlockRect();
        image->Release();
        back->Release();
        return out;
    }
    // Reverses the rows for the BMP writer, which is given the bottom row first: row 255 of px
    // becomes row 0.
    void Write(const std::vector<DWORD>& px, const char* name) {
        std::vector<DWORD> bottomUp(px.size());
        for (int y = 0; y < kHeight; ++y) std::memcpy(&bottomUp[y * kWidth], &px[(kHeight - 1 - y) * kWidth], kWidth * 4);
        const std::string path = (testsupport::BinaryDir() / name).string();
        WriteBmpFile(path.c_str(), kWidth, kHeight, bottomUp.data(), 4);
    }
    // Pixels of a cell that differ from the background, and from another cell.
    static int Drawn(const std::vector<DWORD>& px, int cell) {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kCell; ++x) n += px[y * kWidth + cell * kCell + x] != kBackground;
        return n;
    }
    // Compares pixels at the same place in both cells. With one camera and equal viewports, a
    // difference comes from what was drawn there.
    static int Differs(const std::vector<DWORD>& px, int a, int b) {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kCell; ++x) n += px[y * kWidth + a * kCell + x] != px[y * kWidth + b * kCell + x];
        return n;
    }

    // Owned here, with g_pModelManager pointing to it between SetUp and TearDown.
    std::unique_ptr<CModelManager> models;
};

// Loaded through the file form, as the game has it.
std::unique_ptr<CComplexObject> Load(const char* id) {
    // Builds the sample, saves it to bytes and reads those into a second object, so the pictures
    // also cover saving and loading.
    std::unique_ptr<CComplexObject> built = sampledata::BuildSampleModel(id);
    std::string bytes;
    EXPECT_TRUE(built->SaveToBytes(bytes));
    auto loaded = std::make_unique<CComplexObject>();
    EXPECT_TRUE(LoadComplexObjectBytes(*loaded, bytes.data(), static_cast<int>(bytes.size())));
    return loaded;
}

TEST_F(ModelRender, GliderAtThreeAnimationWeights) {
    std::unique_ptr<CComplexObject> glider = Load("MOD_GLIDER_SAMPLE");
    Scene(D3DXVECTOR3(5.5f, -6.5f, 4.0f), D3DXVECTOR3(0, -0.3f, 0));
    graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | kBackground);
    graph.m_lpDevice->BeginScene();
    // One row for each cell: all zero is the rest pose, the second row drives weights 0 and 2, and
    // the third drives weight 1 to its negative end.
    float weights[3][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, -1, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        Cell(i);
        glider->Render(weights[i], -1, 0, false);
    }
    graph.m_lpDevice->EndScene();
    std::vector<DWORD> px = Pixels();
    Write(px, "model_glider.bmp");
    // At least a twentieth of the cell: 65536 / 20 = 3276 pixels must differ from the background.
    for (int i = 0; i < 3; ++i) EXPECT_GT(Drawn(px, i), kCell * kCell / 20) << "cell " << i;
    EXPECT_GT(Differs(px, 0, 1), 200);  // flaps and rudder moved
    EXPECT_GT(Differs(px, 0, 2), 200);
    EXPECT_GT(Differs(px, 1, 2), 200);
}

TEST_F(ModelRender, ParticleSystemsAfterOneSecond) {
    // Set before any object is loaded or instance made, so that each run draws the same random
    // numbers.
    SetParticleRandomSeed(99);
    const char* ids[3] = {"MOD_FX_EXPLOSION", "MOD_GL_FIRE", "MOD_MISSILE_SAMPLE"};
    std::unique_ptr<CComplexObject> objects[3];
    // Declared after objects and so destroyed before them, because each instance is given a raw
    // pointer to its object.
    CModelInstance instances[3];
    for (int i = 0; i < 3; ++i) {
        objects[i] = Load(ids[i]);
        ASSERT_TRUE(instances[i].Init(SNameID(ids[i]), objects[i].get()));
    }
    // One second in frames of 1/30 s; each instance is drawn (so it runs) every frame.
    for (int f = 0; f < 30; ++f) {
        g_Clock += 1.0 / 30;
        for (CModelInstance& inst : instances) {
            // Stands in for a draw, as nothing is rendered inside this loop.
            inst.m_bDirty = true;
            inst.Run(1.0f / 30);
        }
    }
    Scene(D3DXVECTOR3(6, -6, 3), D3DXVECTOR3(0, 0, 0.5f));
    D3DXVECTOR3 a(0, 0, 1), b(0.7f, 0.7f, 0);  // quads face the camera
    graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | kBackground);
    graph.m_lpDevice->BeginScene();
    for (int i = 0; i < 3; ++i) {
        Cell(i);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        instances[i].SetTransform(identity, a, b);
        instances[i].Render(nullptr, -1, true);
    }
    graph.m_lpDevice->EndScene();
    std::vector<DWORD> px = Pixels();
    Write(px, "model_particles.bmp");
    // The limit is far lower than the glider's, since sparse particles cover few pixels. The
    // effects must also still be running after their first second.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(instances[i].IsFinished()) << ids[i];
        EXPECT_GT(Drawn(px, i), 100) << ids[i];
    }
}

}  // namespace

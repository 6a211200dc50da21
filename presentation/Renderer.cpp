#include "presentation/Renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/math/Transform.h"
#include "engine/math/VectorOps.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "graphics/Texture.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/Cockpit.h"
#include "presentation/EffectScene.h"
#include "presentation/RaceView.h"
#include "resources/GraphicInterface.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "scene/EffectRenderManager.h"
#include "scene/RenderCamera.h"
#include "scene/RenderUtils.h"
#include "scene/ViewUtils.h"

namespace {

int Option(const char* key, const char* section = "CONFIG") { return g_OptionsManager.GetInt(key, section); }

void PixelConstant(float a, float b, float c, float d) {
    if (!graph.m_bPixelShaders || !graph.m_lpDevice) return;
    const float v[4] = {a, b, c, d};
    graph.m_lpDevice->SetPixelShaderConstant(0, v, 1);
}

const char* const kTextureNames[CRenderer::kTexCount] = {"TEX_KT_ALL",  "TEX_INT_ICONS", "TEX_KT_TARGET_ARROW", "TEX_KT_TARGET_CORNER",
                                                          "TEX_INT_UI1", "TEX_INT_UII",   "TEX_MISC_BLUR_MASK"};

}  // namespace

SRenderOptions SRenderOptions::Read() {
    SRenderOptions o;
    o.bBloom = Option("Bloom") == 1;
    o.bMotionBlur = Option("MotionBlur") == 1;
    o.bHeat = Option("HeatEffect") == 1;
    // Only 0 stands for the default; a missing key (-1) is taken as it reads.
    const int m = Option("MotionBlurMultiplier"), p = Option("MotionBlurMaxPixels"), s = Option("MotionMinSpeed");
    o.fBlurMultiplier = m == 0 ? 1.0f : static_cast<float>(m) * 0.01f;
    o.fBlurMaxPixels = p == 0 ? 8.0f : static_cast<float>(p);
    o.fMinSpeed = s == 0 ? 200.0f : static_cast<float>(s);
    o.bShowFPS = Option("ShowFPS", "DEVELOP") == 1;
    return o;
}

CRenderer::CRenderer() {
    for (SNameID& id : m_aTextures) id = SNameID();
}

CRenderer::~CRenderer() {
    if (m_pEffects) DisconnectEffectScene(*m_pEffects);
}

void CRenderer::SetEffectManager(CEffectRenderManager* manager) {
    if (m_pEffects && m_pEffects != manager) DisconnectEffectScene(*m_pEffects);
    m_pEffects = manager;
}

void CRenderer::Init() {
    XTRY
    const int w = graph.m_iScreenWidth > 0 ? graph.m_iScreenWidth : 640, h = graph.m_iScreenHeight > 0 ? graph.m_iScreenHeight : 480;
    SetViewProjection(g_RenderCamera, 14000.0f, static_cast<float>(w) * 54.0f / static_cast<float>(h), 54.0f);
    m_Viewport = D3DVIEWPORT8{0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0.0f, 1.0f};
    if (IDirect3DDevice8* d = graph.m_lpDevice) {
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        d->SetRenderState(D3DRS_DITHERENABLE, TRUE);
        d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetViewport(&m_Viewport);
        graph.m_Viewport = m_Viewport;
    }
    if (m_pEffects) {
        m_pEffects->Init(1);
        ConnectEffectScene(*m_pEffects);
    }
    m_SmallQuads.Allocate(240, 160, kScreenFVF);
    m_LargeQuads.Allocate(1200, 800, kScreenFVF);
    for (int q = 0; q < 8; ++q) {
        static const WORD pattern[6] = {0, 1, 2, 2, 3, 0};
        for (int k = 0; k < 6; ++k) m_SmallQuads.pIndexData[q * 6 + k] = static_cast<WORD>(pattern[k] + 4 * q);
    }
    for (int i = 0; i < kTexCount; ++i) {
        m_aTextures[i].SetText(kTextureNames[i]);
        if (g_pTextureManager) g_pTextureManager->GetTexture(m_aTextures[i]);
    }
    XCATCH("CRenderer::Init")
}

CTexture* CRenderer::BlurMask() { return g_pTextureManager ? g_pTextureManager->GetTexture(m_aTextures[kTexBlurMask]) : nullptr; }

void CRenderer::DrawScreenQuad(const RECT& rect, int kind, CTexture* t0, CTexture* t1) {
    if (!g_pModelManager || !g_pTexShaderManager) return;
    SMeshBuffer& quad = g_pModelManager->MakeScreenQuad(rect, nullptr, false);
    if (Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetScreenGroup(), quad))
        g_pTexShaderManager->RenderMesh(SShaderMesh{kind, mesh, {t0, t1, nullptr, nullptr, nullptr}});
}

void CRenderer::DrawBlurLayer(const RECT& rect, CTexture* scene, CTexture* mask, int width, int height) {
    if (!g_pModelManager || !g_pTexShaderManager) return;
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (mask->m_lpTexture != m_pHoleMask) {
        m_pHoleMask = mask->m_lpTexture;
        if (!m_MaskHole.Read(m_pHoleMask)) g_Log.Debug("CRenderer: the blur mask's texels cannot be read; its layers are drawn whole");
    }
    m_LayerRects.assign(1, RECT{0, 0, width, height});
    if (m_bBlurMaskHole) m_MaskHole.Rects(rect, width, height, &m_LayerRects);
    // A mask clear over the whole target: the layer would change no pixel.
    if (m_LayerRects.empty()) return;
    SMeshBuffer& quad = g_pModelManager->MakeScreenQuad(rect, nullptr, false);
    Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetScreenGroup(), quad);
    if (!mesh) return;
    const SShaderMesh draw{SHADER_FACTOR_TEX2MASK, mesh, {scene, mask, nullptr, nullptr, nullptr}};
    // The same quad through each rectangle: every pixel drawn is shaded as the whole quad
    // would shade it. The clear middle holds on the layers' alpha test. The rectangles lie in
    // the target, so only a device that takes no scissor at all refuses them: the first.
    if (m_LayerRects.size() > 1 && d && SUCCEEDED(platform::d3d8::SetScissorRect(d, &m_LayerRects.front()))) {
        for (std::size_t k = 0; k < m_LayerRects.size(); ++k)
            if (k == 0 || SUCCEEDED(platform::d3d8::SetScissorRect(d, &m_LayerRects[k]))) g_pTexShaderManager->RenderMesh(draw);
        platform::d3d8::SetScissorRect(d, nullptr);
        return;
    }
    g_pTexShaderManager->RenderMesh(draw);
}

void CRenderer::CopyScreen(IDirect3DSurface8* from, CTexture* fromTexture, int width, int height, IDirect3DSurface8* to,
                           const RECT& rect) {
    // A copy of the same size is the device's copy: the same texels without a full-screen
    // draw. A scaled one (ScreenAA other than 4), or one the device refuses, is drawn.
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (d && from && to && rect.left == 0 && rect.top == 0 && rect.right == width && rect.bottom == height &&
        SUCCEEDED(d->CopyRects(from, nullptr, 0, to, nullptr)))
        return;
    DrawScreenQuad(rect, SHADER_ONLYTEXTURE, fromTexture, nullptr);
}

void CRenderer::ComputeBlurLayers(float speed, const SRenderOptions& o, int targetWidth, int targetHeight, int screenWidth,
                                  SBlurLayer out[3]) {
    const float blur = std::max(0.0f, speed - o.fMinSpeed) * o.fBlurMultiplier * 1.5f;
    const float sw = static_cast<float>(targetWidth), screen = static_cast<float>(std::max(screenWidth, 1));
    const float total = 3.0f * 0.5f * sw * blur * 0.05f / screen;
    const float scale = total < o.fBlurMaxPixels ? 1.0f : o.fBlurMaxPixels / total;
    for (int a = 0; a < 3; ++a) {
        SBlurLayer& l = out[a];
        l.fLevel = 0.5f - 0.15f * static_cast<float>(a);
        l.fOffset = static_cast<float>(a + 1) * 0.5f * sw * scale * blur * 0.05f / screen;
        l.bDrawn = l.fOffset > 0.5f && std::isfinite(l.fOffset);
        const int i = l.bDrawn ? SafeTrunc(l.fOffset) : 0, j = l.bDrawn ? SafeTrunc(2.0f * l.fOffset) : 0;
        l.rect = RECT{-i, -i, targetWidth - i + j, targetHeight - i + j};
    }
}

void CRenderer::Render(bool withOverlay) {
    XTRY
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!m_pView || !d) return;
    if (m_PassHook) m_PassHook(kPassBegin);
    // The queue holds this frame's entries only: an entry kept from an earlier frame would point
    // at an object that may have gone since.
    if (m_pEffects) m_pEffects->NewFrame();
    const SRenderOptions options = SRenderOptions::Read();
    // Effects without their targets stay off: nothing is pushed that was never made.
    const bool targets = m_pEffects && m_pEffects->ScreenTargetsReady();
    // A screen target of another size than the screen (ScreenAA other than 4) goes through the
    // chain alone too: its composite is the scaling, so the option sets the scene's resolution
    // (and its cost) whether or not an effect is on.
    const bool scaled = targets && (m_pEffects->m_Screen.iWidth != graph.m_iScreenWidth ||
                                    m_pEffects->m_Screen.iHeight != graph.m_iScreenHeight);
    const bool effects = targets && (options.bBloom || options.bMotionBlur || options.bHeat || scaled);
    const bool bloom = options.bBloom && m_pEffects && m_pEffects->BloomTargetsReady();
    if (effects) graph.PushRenderTarget(m_pEffects->m_Screen.pColour1, m_pEffects->m_Screen.pDepth);
    m_pView->UpdateCamera();
    const int mode = m_pView->GetCameraMode();
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (graph.m_bDepthHasStencil ? D3DCLEAR_STENCIL : 0),
             m_pView->GetClearColour(), 1.0f, 0);
    if (graph.m_bDepthHasStencil && m_pView->DrawsSkyOverGround()) {
        m_pView->RenderHorizonLimit();
        // The ground's cells mark the pixels they cover; the sky then shades only the others.
        d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        d->SetRenderState(D3DRS_STENCILREF, 1);
        d->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
        d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
        d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        m_pView->RenderTerrain();
        d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        d->SetRenderState(D3DRS_STENCILREF, 0);
        d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        // Nothing written: the rasteriser may then test before it shades, alpha test or not.
        d->SetRenderState(D3DRS_STENCILWRITEMASK, 0);
        m_pView->RenderSkyOverGround();
        d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    } else {
        m_pView->RenderEnv();
        m_pView->RenderTerrain();
    }
    m_pView->RenderDetails();
    if (m_PassHook) m_PassHook(kPassTerrain);
    const bool hide = options.bMotionBlur && effects && IsGliderCameraMode(mode);
    const int mechs = std::max(m_pView->GetMechCount(), 1);
    bool playerFlag = false;
    if (hide) {
        m_SavedFlags.assign(static_cast<std::size_t>(mechs), 0);
        if (m_pView->HasGlider(0)) {
            playerFlag = m_pView->GetDrawFlag(0);
            m_pView->SetDrawFlag(0, false);
        }
        for (int i = 1; i < mechs; ++i)
            if (m_pView->HasGlider(i)) {
                m_SavedFlags[static_cast<std::size_t>(i)] = m_pView->GetDrawFlag(i) ? 1 : 0;
                m_pView->SetDrawFlag(i, false);
            }
    }
    m_pView->RenderObjects();
    if (hide) {
        // The player's flag comes back only when it was set: a glider hidden for its own
        // reasons (a cockpit view) stays hidden.
        if (playerFlag) m_pView->SetDrawFlag(0, true);
        for (int i = 1; i < mechs; ++i)
            if (m_pView->HasGlider(i)) m_pView->SetDrawFlag(i, m_SavedFlags[static_cast<std::size_t>(i)] != 0);
    }
    m_pView->RenderDetailObjects();
    m_pView->RenderWater();
    if (m_PassHook) m_PassHook(kPassObjects);
    if (m_pEffects) m_pEffects->RenderEffects();
    m_pView->RenderWeather();
    m_pView->FogOff();
    if (m_PassHook) m_PassHook(kPassEffects);
    if (effects) EffectChain(options, bloom, mode);
    if (options.bShowFPS) DrawVideoInfo();
    if (m_PassHook) m_PassHook(kPassPost);
    if (withOverlay) RenderOverlay();
    XCATCH("CRenderer::Render")
}

void CRenderer::RenderOverlay() {
    DrawOverlay();
    if (m_PassHook) m_PassHook(kPassCockpit);
}

void CRenderer::DrawOverlay(bool messagesOnly) {
    XTRY
    if (!m_pCockpit || !m_pView) return;
    const int mode = m_pView->GetCameraMode();
    if (auto* cockpit = dynamic_cast<CCockpit*>(m_pCockpit)) cockpit->race.cameraMode = mode;
    // A switched-on device (night vision and its kind) takes the cockpit's place: its messages
    // stay.
    if (messagesOnly || m_pView->PlayerItemActive())
        m_pCockpit->DrawMessages();
    else if (IsGliderCameraMode(mode) && !m_pView->CameraViewFlag())
        m_pCockpit->DrawKokpit();
    XCATCH("CRenderer::DrawOverlay")
}

void CRenderer::EffectChain(const SRenderOptions& o, bool bloom, int mode) {
    IDirect3DDevice8* d = graph.m_lpDevice;
    SEffectTarget& s = m_pEffects->m_Screen;
    const RECT whole{0, 0, s.iWidth, s.iHeight};
    auto mark = [this](int step) {
        if (m_ChainHook) m_ChainHook(step);
    };
    graph.PopRenderTarget();
    const bool blur = o.bMotionBlur && IsGliderCameraMode(mode);
    // T2 is T1 plus what the blur and the heat lay over it; without them it would be a plain
    // copy, and the picture is composed from T1 itself (one full-screen pass fewer).
    const bool copy = blur || o.bHeat;
    // At the screen's own size the blur and the heat are laid straight over the picture: T1
    // copied into it, the layers, the sharp gliders and the haze on it with T1's depth. T2 and
    // the composite's copy would only move the same pixels once more. The haze samples a copy
    // of what it draws over, so it needs its copy texture and the picture in T1's format.
    // A multisampled picture cannot take T1's depth.
    IDirect3DSurface8* const picture = graph.m_lpCurrentColour;
    D3DSURFACE_DESC desc{}, scene{};
    const bool direct = copy && picture && SUCCEEDED(picture->GetDesc(&desc)) && desc.MultiSampleType == D3DMULTISAMPLE_NONE &&
                        static_cast<int>(desc.Width) == s.iWidth && static_cast<int>(desc.Height) == s.iHeight &&
                        (!o.bHeat || (m_pEffects->HeatCopyReady() && SUCCEEDED(s.pColour1->GetDesc(&scene)) &&
                                      desc.Format == scene.Format));
    IDirect3DSurface8* const layered = direct ? picture : s.pColour2;
    if (copy) {
        // The copy and the layers test no depth: the target goes without one, which spares
        // llvmpipe the depth tiles of the pass.
        graph.PushRenderTarget(layered, nullptr);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        CopyScreen(s.pColour1, s.pTexture1, s.iWidth, s.iHeight, layered, whole);
        mark(kChainCopy);
    }
    if (blur) {
        D3DXVECTOR3 v(0, 0, 0), axis(0, 0, 1);
        const float speed = m_pView->GetPlayerMotion(v, axis) ? Vec3Length(v) : 0.0f;
        SBlurLayer layers[3];
        ComputeBlurLayers(speed, o, s.iWidth, s.iHeight, graph.m_iScreenWidth, layers);
        CTexture* mask = BlurMask();
        // The layers magnify the mask and sample the scene one texel to a pixel: no mip level
        // is ever chosen, and without a mip filter the rasteriser skips the level's choice.
        DWORD mip[2] = {D3DTEXF_NONE, D3DTEXF_NONE};
        for (DWORD stage = 0; stage < 2; ++stage) {
            d->GetTextureStageState(stage, D3DTSS_MIPFILTER, &mip[stage]);
            d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        }
        for (const SBlurLayer& l : layers) {
            PixelConstant(l.fLevel, 0, 0, l.fLevel);
            if (g_pTexShaderManager)
                g_pTexShaderManager->SetTextureFactor(static_cast<D3DCOLOR>(SafeTrunc(l.fLevel * 255.0f)) << 24 | 0xFFFFFFu, 1);
            // A mask still loading skips the layers.
            if (l.bDrawn && mask) DrawBlurLayer(l.rect, s.pTexture1, mask, s.iWidth, s.iHeight);
        }
        for (DWORD stage = 0; stage < 2; ++stage) d->SetTextureStageState(stage, D3DTSS_MIPFILTER, mip[stage]);
        mark(kChainBlur);
    }
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    if (copy) graph.PopRenderTarget();
    if (blur) {
        IDirect3DSurface8* surfaces[2] = {layered, s.pColour1};
        for (int k = 0; k < (bloom ? 2 : 1); ++k) {
            graph.PushRenderTarget(surfaces[k], s.pDepth);
            m_pEffects->ResetEffectCount();
            const int mechs = m_pView->GetMechCount();
            if (m_pView->HasGlider(0)) m_pView->DrawGlider(0);
            for (int i = 1; i < mechs; ++i)
                if (m_pView->HasGlider(i) && m_pView->GetDrawFlag(i)) m_pView->DrawGlider(i);
            m_pEffects->RenderEffects();
            graph.PopRenderTarget();
        }
        mark(kChainGliders);
    }
    if (o.bHeat) {
        graph.PushRenderTarget(layered, s.pDepth);
        if (IsGliderCameraMode(mode)) ApplyFOV();
        m_pEffects->RenderHeatEffects(layered);
        graph.PopRenderTarget();
        mark(kChainHeat);
    }
    // The composite and the bloom's quads lie at depth 0, which the test (less or equal) always
    // passes: with it on llvmpipe would only read every pixel's depth for nothing.
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    // No clear: every pixel's colour is written, by the composite (copied or drawn over the whole
    // screen) or already by the blur laid over the picture, and nothing drawn after the chain
    // reads the picture's depth or stencil (the overlay's quads lie at depth 0, its models clear
    // the depth of their own viewports). Either clear would be one more pass over every pixel.
    const RECT screen{0, 0, graph.m_iScreenWidth, graph.m_iScreenHeight};
    if (!direct)
        CopyScreen(copy ? s.pColour2 : s.pColour1, copy ? s.pTexture2 : s.pTexture1, s.iWidth, s.iHeight, graph.m_lpCurrentColour,
                   screen);
    mark(kChainComposite);
    if (bloom) {
        m_pEffects->RenderBloom();
        mark(kChainBloom);
        PixelConstant(1, 0, 0, 1);
        if (g_pTexShaderManager) g_pTexShaderManager->SetTextureFactor(0xFFFFFFFF, 1);
        DrawScreenQuad(screen, SHADER_ALPHA_EFFECT_FACTOR_ADD, m_pEffects->m_Bloom1.pTexture1, nullptr);
        mark(kChainBloomSum);
    }
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
}

void CRenderer::DrawVideoInfo() {
    XTRY
    IGraphicInterface* g = m_pGraphic;
    if (!g)
        if (auto* cockpit = dynamic_cast<CCockpit*>(m_pCockpit)) g = cockpit->GetGraphic();
    if (!g) return;
    static SNameID big("big");
    g->SetFont(big);
    char text[32];
    std::snprintf(text, sizeof(text), "FPS=%d", g_FrameTimer.GetFPS());
    const bool replay = m_pView && m_pView->IsReplay();
    g->DrawText(text, replay ? 1 : 200, replay ? 101 : 20, 0x80FFFF00u);
    XCATCH("CRenderer::DrawVideoInfo")
}

void CRenderer::PreLoad(const std::function<void()>& drawWaitScreen) {
    XTRY
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!m_pView || !d) return;
    m_pView->RunCamera(1.0f);
    m_pView->UpdateCamera();
    const int w = graph.m_iScreenWidth > 0 ? graph.m_iScreenWidth : 640, h = graph.m_iScreenHeight > 0 ? graph.m_iScreenHeight : 480;
    SetViewProjection(g_RenderCamera, 14000.0f, static_cast<float>(w) * 54.0f / static_cast<float>(h), 54.0f);
    const D3DXVECTOR3 eye = g_RenderCamera.position;
    for (int turn = 0; turn < 8; ++turn) {
        graph.BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (graph.m_bDepthHasStencil ? D3DCLEAR_STENCIL : 0), 0, 1.0f, 0);
        g_ResourceEngine.AddTime(g_FrameTimer.GetFrameTime());
        if (m_pEffects) m_pEffects->NewFrame();
        m_pView->PrepareFrame();
        RotateTransformZ(g_RenderCamera, 0.7853982f);
        g_RenderCamera.SetPosition(eye);
        g_RenderCamera.Apply(true);
        Render();
        g_FrameTimer.Update();
        graph.NextFrame();
        graph.EndScene();
        if (drawWaitScreen) drawWaitScreen();
    }
    if (g_pModelManager) g_pModelManager->WaitLoad();
    if (drawWaitScreen) drawWaitScreen();
    if (g_pTextureManager) g_pTextureManager->WaitLoad();
    if (drawWaitScreen) drawWaitScreen();
    g_FrameTimer.Reset();
    XCATCH("CRenderer::PreLoad")
}

void CRenderer::Present() {
    graph.Present();
    graph.NextFrame();
}

void CRenderer::ApplyFOV() {
    const float fov1 = static_cast<float>(Option("FOV1")), fov2 = static_cast<float>(Option("FOV2"));
    const float f = fov1 + (fov2 - fov1) * m_fSpeedFactor;
    const float w = static_cast<float>(graph.m_iScreenWidth > 0 ? graph.m_iScreenWidth : 4);
    const float h = static_cast<float>(graph.m_iScreenHeight > 0 ? graph.m_iScreenHeight : 3);
    SetViewProjection(g_RenderCamera, 14000.0f, f, f * h / w);
}

void CRenderer::UpdateFOV(float dt) {
    D3DXVECTOR3 v(0, 0, 0), axis(0, 0, 0);
    float a = 0.0f;
    if (m_pView && m_pView->GetPlayerMotion(v, axis)) a = std::min(1.0f, std::fabs(Vec3Dot(v, axis)) * 0.002f);
    if (!std::isfinite(a)) a = 0.0f;
    if (std::isfinite(dt) && dt > 0.0f) {
        const float gap = a - m_fSpeedFactor;
        m_fSpeedFactor = a - gap / std::pow(5.0f * (1.0f + 1e-10f * std::fabs(gap)), dt);
    }
    ApplyFOV();
}

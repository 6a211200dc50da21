#pragma once
// CRenderer: draws the three-dimensional scene of a race frame, runs the optional post effects
// (motion blur, heat haze, bloom and the ScreenAA resolution scale) through the effect render
// manager's targets, and drives the speed-dependent field of view.
#include <functional>
#include <vector>

#include "engine/NameID.h"
#include "graphics/MeshBuffer.h"
#include "platform/d3d8/D3D8.h"
#include "presentation/BlurMaskHole.h"

class CEffectRenderManager;
class ICockpit;
class CTexture;
class IRaceView;
class IGraphicInterface;

// The frame's options, read anew every frame (section CONFIG; a missing key reads -1).
struct SRenderOptions {
    bool bBloom = false;
    bool bMotionBlur = false;
    bool bHeat = false;
    float fBlurMultiplier = 1.0f;  // hundredths; 0 counts as 1.0
    float fBlurMaxPixels = 8.0f;   // 0 counts as 8
    float fMinSpeed = 200.0f;      // 0 counts as 200
    bool bShowFPS = false;
    static SRenderOptions Read();
};

// One layer of the motion blur: its level and the screen quad it is drawn on.
struct SBlurLayer {
    float fLevel;
    float fOffset;
    RECT rect;
    bool bDrawn;
};

class CRenderer {
public:
    enum { kTexAll, kTexIcons, kTexTargetArrow, kTexTargetCorner, kTexUI1, kTexUII, kTexBlurMask, kTexCount };

    CRenderer();
    virtual ~CRenderer();
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    void SetRaceView(IRaceView* view) { m_pView = view; }
    IRaceView* GetRaceView() const { return m_pView; }
    // The manager whose reflections, reflection textures and queue the location uses from
    // Init on (a manager replaced, or null, is disconnected first).
    void SetEffectManager(CEffectRenderManager* manager);
    void SetCockpit(ICockpit* cockpit) { m_pCockpit = cockpit; }
    // The 2D drawing of the frame-rate line (the cockpit's when none is given).
    void SetGraphic(IGraphicInterface* graphic) { m_pGraphic = graphic; }

    // Projection, viewport and device states, the effect manager's set-up, the quad buffers,
    // the texture ids.
    void Init();
    // One frame into the current target (the caller has begun the scene); without the overlay
    // the caller draws it with RenderOverlay (the race frame puts the stage's fade between).
    void Render(bool withOverlay = true);
    // The head-up display pass (the cockpit's marks for the frame statistics).
    void RenderOverlay();
    // The head-up display over the finished scene: the whole cockpit for a view from the
    // glider, only its message lines when a screen over the race asks for them.
    void DrawOverlay(bool messagesOnly = false);
    void Present();
    // Before a race's first frame: the scene around the start, turned by 45 degrees eight
    // times, so that what is near the start is requested; then waits for the loaders. The wait
    // screen is drawn after every pass and every wait.
    void PreLoad(const std::function<void()>& drawWaitScreen);
    // "FPS=%d" in the font "big" (ShowFPS).
    void DrawVideoInfo();
    // Smooths the speed factor over the frame time and sets the projection.
    void UpdateFOV(float dt);
    // Sets the projection of the current speed factor again, without smoothing.
    void ApplyFOV();

    // The three blur layers for a speed, the options and the target and screen widths.
    static void ComputeBlurLayers(float speed, const SRenderOptions& options, int targetWidth, int targetHeight,
                                  int screenWidth, SBlurLayer out[3]);

    // The ends of a frame's passes in Render, in order, for timing tools: terrain (sky,
    // terrain, details), objects (objects, detail objects, water with its reflection), effects
    // (effect queue, weather), post (the post chain, the frame-rate line), cockpit (the
    // overlay). Null: no calls.
    enum ERenderPass { kPassBegin, kPassTerrain, kPassObjects, kPassEffects, kPassPost, kPassCockpit, kPassCount };
    std::function<void(int pass)> m_PassHook;
    // The ends of the post chain's steps, for the same tools: the copy of the scene, the blur
    // layers, the sharp gliders, the heat haze, the composite's copy (none when the picture took
    // the layers), the bloom's small passes, the bloom's sum over the picture. A step that does
    // not run is not marked.
    enum EChainStep { kChainCopy, kChainBlur, kChainGliders, kChainHeat, kChainComposite, kChainBloom, kChainBloomSum, kChainSteps };
    std::function<void(int step)> m_ChainHook;

    // Whether the blur layers leave out the mask's clear middle (CBlurMaskHole); the picture is
    // the same either way, which a test compares.
    bool m_bBlurMaskHole = true;

    float GetSpeedFactor() const { return m_fSpeedFactor; }
    void SetSpeedFactor(float f) { m_fSpeedFactor = f; }
    SNameID m_aTextures[kTexCount];
    // A per-frame mark that the situation analysis sets back to -1 after each race frame; no
    // drawer of this renderer sets it.
    int m_iFrameMark = -1;
    SMeshBuffer m_SmallQuads;
    SMeshBuffer m_LargeQuads;
    D3DVIEWPORT8 m_Viewport{};

private:
    void EffectChain(const SRenderOptions& options, bool bloom, int cameraMode);
    void DrawScreenQuad(const RECT& rect, int kind, CTexture* t0, CTexture* t1);
    // One blur layer over `rect` of a width x height target, left out where the mask is clear.
    void DrawBlurLayer(const RECT& rect, CTexture* scene, CTexture* mask, int width, int height);
    void CopyScreen(IDirect3DSurface8* from, CTexture* fromTexture, int width, int height, IDirect3DSurface8* to, const RECT& rect);
    CTexture* BlurMask();

    IRaceView* m_pView = nullptr;
    ICockpit* m_pCockpit = nullptr;
    IGraphicInterface* m_pGraphic = nullptr;
    CEffectRenderManager* m_pEffects = nullptr;
    float m_fSpeedFactor = 0.0f;
    // Remembered draw flags by mech index, sized to the mech list each frame.
    std::vector<char> m_SavedFlags;
    // The blur mask's clear middle, read once per mask texture.
    CBlurMaskHole m_MaskHole;
    IDirect3DTexture8* m_pHoleMask = nullptr;
    std::vector<RECT> m_LayerRects;
};

inline bool IsGliderCameraMode(int mode) { return mode == 0 || mode == 1 || mode == 6; }

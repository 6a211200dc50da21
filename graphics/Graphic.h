#pragma once
// Graphic: the one wrapper of the Direct3D device (global `graph`). It creates the device with
// its fallbacks, keeps the presentation parameters for resets, reads the capabilities once
// into flags that drawing code tests, and keeps the device-wide state drawing shares: back and
// depth surfaces, the render-target stack, projection, viewport, world matrices, material,
// texture filter and gamma ramps.
#include "platform/WinTypes.h"
#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DXMath.h"

class CTexture;

// The mode a device is created in.
struct SGraphicMode {
    int iAdapter;                      // negative counts as 0
    int iWidth;                        // pixels
    int iHeight;
    int iBPP;                          // 15, 16, 24 or 32
    D3DFORMAT eFallbackFormat;         // back-buffer format for any other depth
    int iRefresh;                      // Hz, full screen only
    int iVSync;                        // flag
    int iWindowed;                     // flag
    D3DMULTISAMPLE_TYPE eMultiSample;
    int iFilter;                       // 0 bilinear, 1 trilinear, 2 anisotropic
    unsigned int uMaxAnisotropy;       // wanted
    unsigned int uPresentInterval;     // used with vertical sync
    bool bLockable;                    // lockable back buffer
};

// The display modes of an adapter; the caller deletes pModes (array) and the record.
struct SDisplayModes {
    int iCount;
    D3DDISPLAYMODE* pModes;
};

class Graphic {
public:
    Graphic();
    virtual ~Graphic();
    Graphic(const Graphic&) = delete;
    Graphic& operator=(const Graphic&) = delete;

    // The Direct3D object must exist (Direct3DCreate8, kept in m_lpD3D) before this is called.
    bool CreateDevice(SGraphicMode mode, HWND window);
    bool CheckMultiSample(SGraphicMode mode);
    void CreateTexture(CTexture& texture, int width, int height, int levels, D3DFORMAT format, D3DPOOL pool,
                       DWORD usage);
    // Angles in degrees.
    void SetProjection(float farPlane, float nearPlane, float horizontalFov, float verticalFov, bool keep);
    void Clear(DWORD flags, D3DCOLOR colour);
    void SetTextureFilter(int stage);
    SDisplayModes* GetDisplayModes(int adapter);
    static void MakeGammaRamp(int step, D3DGAMMARAMP* ramp);
    void SetWorldMatrix(D3DXMATRIX* matrix, bool remember);
    void PushWorldMatrix(bool combine, D3DXMATRIX* matrix);
    bool AddWorldMatrix(D3DXMATRIX* matrix);
    D3DXMATRIX* GetWorldMatrix();
    void SetMaterial(D3DMATERIAL8* material);
    bool BeginScene();
    void EndScene();
    void Present();
    bool GetGammaRamp(D3DGAMMARAMP* ramp);
    void RestoreViewport();
    void SetWireframe(bool on);
    void PushRenderTarget(IDirect3DSurface8* colour, IDirect3DSurface8* depth);
    void PopRenderTarget();
    // Viewport (0, 0, back-buffer width, back-buffer height, depth 0 to 1).
    void SetFullViewport();
    void Release();

    // The wrapper's part of the resource engine's device-object release and restore around a
    // reset: the back and depth surfaces go before it; after it they are fetched again and made
    // current, the projection copy, the stored viewport, a full-screen viewport and the
    // texture filters of stages 0 to 3 are applied again, and Mesh forgets the stream it bound.
    void InvalidateDeviceObjects();
    void RestoreDeviceObjects();

    IDirect3DDevice8* GetDevice() const { return m_lpDevice; }

    // Per-frame drawing counters: every mesh draw adds itself; the frame's owner calls
    // NextFrame after each present, which zeroes them and advances the frame number.
    void CountDraw(int primitives, int vertices) {
        ++m_iFrameDraws;
        m_iFramePrimitives += primitives;
        m_iFrameVertices += vertices;
    }
    void NextFrame() {
        m_iFrameDraws = m_iFramePrimitives = m_iFrameVertices = 0;
        ++m_uFrameNumber;
    }
    int m_iFrameDraws = 0;
    int m_iFramePrimitives = 0;
    int m_iFrameVertices = 0;
    unsigned int m_uFrameNumber = 0;

    // Fields, in the order of the record.
    WORD m_SavedGammaRamp[3][256];
    D3DVIEWPORT8 m_Viewport;
    IDirect3D8* m_lpD3D;
    IDirect3DDevice8* m_lpDevice;
    D3DCAPS8 m_Caps;
    HWND m_hWnd;
    D3DPRESENT_PARAMETERS m_PresentParams;
    IDirect3DSurface8* m_lpBackBuffer;
    IDirect3DSurface8* m_lpDepthBuffer;
    int m_iRenderTargetCount;
    IDirect3DSurface8* m_lpRenderTargets[20];
    IDirect3DSurface8* m_lpCurrentColour;
    IDirect3DSurface8* m_lpCurrentDepth;
    D3DXMATRIX m_matProjection;
    bool m_bKeepProjection;
    WORD m_GammaRamp[3][256];
    int m_iScreenWidth;
    int m_iScreenHeight;
    int m_iBPP;
    BYTE m_bWindowed;
    int m_iWorldMatrixCount;
    D3DXMATRIX* m_pWorldMatrices[4];
    D3DMATERIAL8* m_pMaterial;
    int m_iAdapter;
    // Capability flags and values.
    BYTE m_bHAL;
    BYTE m_bHardwareTnL;
    BYTE m_bRenderWindowed;
    BYTE m_bAnisotropy;
    BYTE m_bMinAnisotropic;
    BYTE m_bMagAnisotropic;
    BYTE m_bBumpEnvMap;
    BYTE m_bBumpEnvMapLuminance;
    BYTE m_bPixelShaders;
    BYTE m_bVertexShaders;
    BYTE m_bDepthHasStencil;
    int m_iTextureBlendStages;
    int m_iSimultaneousTextures;
    int m_iMaxTextureWidth;
    BYTE m_bTempArgument;
    BYTE m_bTableFog;  // the environment may use its non-linear fog (cleared by ForceLinearFog)
    BYTE m_bRangeFog;
    BYTE m_bFullScreenGamma;
    BYTE m_bFullScreenGamma2;
    BYTE m_bWBuffer;
    BYTE m_bBorderAddressing;
    int m_iVertexBlendMatrices;
    BYTE m_bProjectedTextures;
    BYTE m_bPointSprites;
    BYTE m_bPointSizePerVertex;
    BYTE m_bDXT5;
    BYTE m_bDotProduct;
    BYTE m_bColourCursor;
    BYTE m_bDynamicTextures;
    unsigned int m_uMaxAnisotropyCaps;
    D3DFORMAT m_BackBufferFormat;
    D3DFORMAT m_DepthFormat;
    int m_iFilterMode;
    unsigned int m_uMaxAnisotropy;
    BYTE m_bWireframe;

private:
    void ReadCaps();
    D3DDEVTYPE m_eDeviceType;
};

extern Graphic graph;

// Screen draws held back to go to the device together (the 2D interface's batch) must get
// there before anything that would change how they come out: their holder installs its
// flush (null removes it); draws, factor changes, target switches and the scene's end call it.
void SetHeldDrawFlush(void (*flush)());
void FlushHeldDraws();

// Back-buffer format of a colour depth (15, 16, 24, 32), else the mode's fallback format.
D3DFORMAT GraphicFormatOfDepth(const SGraphicMode& mode);

// Hands the shell (engine/Application.h) the device, its presentation parameters, its
// release and the Print Screen screenshot of this wrapper. CreateDevice calls it on success.
void InstallGraphicServices();

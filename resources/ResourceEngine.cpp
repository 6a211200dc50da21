#include "resources/ResourceEngine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "engine/Application.h"
#include "engine/DataBaseBIN.h"
#include "resources/FontManager.h"
#include "resources/ModelManager.h"
#include "engine/Options.h"
#include "resources/SurfaceManager.h"
#include "resources/TextureManager.h"
#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "graphics/TexShaderManager.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "platform/MessageBox.h"
#include "platform/PathResolver.h"

CResourceEngine g_ResourceEngine;
D3DMATERIAL8 g_DefaultMaterial{};

CResourceEngine::CResourceEngine() : m_dEngineTime(0.0), m_iProgress(0) {}

// The managers go with Release at shut-down; by the time static objects are destroyed the
// device wrapper they would release into may be gone already.
CResourceEngine::~CResourceEngine() {}

int CResourceEngine::QualityForMaxTextureWidth(int maxWidth, int quality) {
    if (maxWidth < 512) quality = 2;
    if (maxWidth < 1024 && quality < 1) quality = 1;
    return quality;
}

namespace {
// Every draw goes through a render-state kind: a device on which a required kind cannot be
// built cannot draw the game, so this is a graphics initialisation failure.
bool CreateKinds() {
    if (CreateTexShaderManager()) return true;
    g_Log.Error("CResourceEngine: the render-state kinds can`t be built on this device");
    return false;
}
}  // namespace

bool CResourceEngine::CreateManagers() {
    XTRY
        if (!g_pTextureManager) {
            g_pTextureManager = new CTextureManager();
            g_pTextureManager->CreateWorkTextures();
        }
        if (!g_pTexShaderManager && !CreateKinds()) return false;
        if (!g_pSurfaceManager) g_pSurfaceManager = new CSurfaceManager();
        if (!g_pModelManager) {
            g_pModelManager = new CModelManager();
            g_pModelManager->Init();
        }
        return true;
    XCATCH("CResourceEngine::CreateManagers")
}

bool CResourceEngine::GlobalInit(bool create) {
    XTRY
        m_iProgress = 0;
        if (!OpenDataBase()) return false;
        g_EngineOptions.iTextureQuality = QualityForMaxTextureWidth(graph.m_iMaxTextureWidth, g_EngineOptions.iTextureQuality);
        XTRY
            if (create && !g_pTextureManager) {
                g_pTextureManager = new CTextureManager();
                g_pTextureManager->CreateWorkTextures();
            }
            if (g_pTextureManager) g_pTextureManager->Init("Textures");
            m_iProgress = 1;
        XCATCH("Init Textures")
        XTRY
            if (create && !g_pTexShaderManager && !CreateKinds()) return false;
        XCATCH("Init Shaders")
        XTRY
            if (create && !g_pModelManager) {
                g_pModelManager = new CModelManager();
                g_pModelManager->Init();
            }
            if (g_pModelManager) g_pModelManager->Init("Models");
            m_iProgress = 2;
        XCATCH("Init Models")
        XTRY
            if (create) {
                if (!g_pSurfaceManager) g_pSurfaceManager = new CSurfaceManager();
                g_pSurfaceManager->Init("Images");
            }
            m_iProgress = 3;
        XCATCH("Init Images")
        XTRY
            delete g_pFontManager;
            g_pFontManager = new CFontManager();
            g_pFontManager->Init();
            static SNameID s_Small("small"), s_Big("big");
            g_pFontSmall = g_pFontManager->GetFont(s_Small);
            g_pFontBig = g_pFontManager->GetFont(s_Big);
            m_iProgress = 4;
        XCATCH("Fonts")
        g_DefaultMaterial = D3DMATERIAL8{};
        g_DefaultMaterial.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
        g_DefaultMaterial.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
        g_DefaultMaterial.Power = 15.0f;
        if (graph.m_lpDevice) graph.m_lpDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        return true;
    XCATCH("CResourceEngine::GlobalInit")
}

void CResourceEngine::InvalidateDeviceObjects() {
    XTRY
        // A resource still bound to a stage, stream or the indices lives on in the device and
        // would refuse the reset however the program released it.
        if (IDirect3DDevice8* device = graph.m_lpDevice) {
            for (DWORD stage = 0; stage < 8; ++stage) device->SetTexture(stage, nullptr);
            device->SetStreamSource(0, nullptr, 0);
            device->SetIndices(nullptr, 0);
        }
        ClearStageTextureCache();
        Mesh::ClearLastMesh();
        if (g_pTextureManager) g_pTextureManager->ReleaseWorkTextures();
        if (g_pSurfaceManager) g_pSurfaceManager->ResetTileCache();
        if (g_pModelManager) g_pModelManager->ReleaseRenderBuffers();
        graph.InvalidateDeviceObjects();
        InvalidateTexShaderManager();
    XCATCH("CResourceEngine::InvalidateDeviceObjects")
}

void CResourceEngine::RestoreDeviceObjects() {
    XTRY
        if (g_AppServices.pInput) g_AppServices.pInput->Acquire();
        // The same device failing its kinds after a reset leaves them unbuilt (they draw
        // nothing); the log says why the screen stays empty.
        if (g_pTexShaderManager && !RestoreTexShaderManager())
            g_Log.Error("CResourceEngine::RestoreDeviceObjects the render-state kinds can`t be built again");
        if (g_pTextureManager) g_pTextureManager->CreateWorkTextures();
        if (g_pModelManager) g_pModelManager->RestoreRenderBuffers();
        graph.RestoreDeviceObjects();
        if (graph.m_lpDevice && !graph.m_lpDepthBuffer) g_Log.Error("graph.m_lpDepthBuffer==0");
        if (graph.m_lpDevice && !graph.m_lpBackBuffer) g_Log.Error("graph.m_lpBackBuffer==0");
        if (g_pTexShaderManager) g_pTexShaderManager->ResetStates();
    XCATCH("CResourceEngine::RestoreDeviceObjects")
}

void CResourceEngine::Release() {
    XTRY
        if (g_pTexShaderManager) DestroyTexShaderManager();
        delete g_pModelManager;
        g_pModelManager = nullptr;
        delete g_pSurfaceManager;
        g_pSurfaceManager = nullptr;
        delete g_pFontManager;
        g_pFontManager = nullptr;
        g_pFontSmall = g_pFontBig = nullptr;
        delete g_pTextureManager;
        g_pTextureManager = nullptr;
    XCATCH("CResourceEngine::Release")
}

bool CResourceEngine::OpenDataBase() {
    XTRY
        // Once created, the database is not opened a second time: the answer stays what the
        // first attempt gave, and its message box is shown once.
        if (g_pDataBase) return g_pDataBase->IsOpen();
        SNameID id = MakeNameID("IGUID_DataBaseBIN");
        g_pDataBase = static_cast<IDataBase*>(CreateInterface(ResolveInterfaceSlot(id)));
        if (g_pDataBase && g_pDataBase->OpenDB("Data\\VelkorDB.dat", true, false) && g_pDataBase->IsOpen()) return true;
        MessageBoxA(nullptr, "Error for open database", "Error (code 0x0001)", MB_ICONERROR);
        return false;
    XCATCH("CResourceEngine::OpenDataBase")
}

void CResourceEngine::CloseDataBase() {
    if (!g_pDataBase) return;
    g_pDataBase->CloseDB();
    delete g_pDataBase;
    g_pDataBase = nullptr;
}

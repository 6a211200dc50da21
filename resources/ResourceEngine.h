#pragma once
// CResourceEngine: the one global object that creates, initialises, resets and destroys the
// resource managers (textures, render-state kinds, images, models, fonts), and keeps the
// engine clock and the progress of the start-up load.

#include <atomic>
#include <string>

#include "engine/BasePath.h"
#include "engine/DataBaseBIN.h"
#include "platform/d3d8/D3D8.h"

class CResourceEngine {
public:
    CResourceEngine();
    virtual ~CResourceEngine();

    // Creates the global database through the registry once and opens "Data\VelkorDB.dat"
    // (include deleted records, no create). True only when the database is open: a failed
    // open shows "Error for open database" once, and every later call answers false too,
    // so that start-up can end through its initialisation-error path.
    static bool OpenDataBase();
    // Closes and destroys the global database (shut-down, tests).
    static void CloseDataBase();

    // The texture, render-state, image and model managers (no table loaded yet). False when
    // a required render-state kind cannot be built: a graphics initialisation failure.
    static bool CreateManagers();
    // The start-up load, on a loader thread: textures, render-state kinds (create), models,
    // images (create), fonts; progress 0 to 4. False without a record database, and (create)
    // when the render-state kinds cannot be built.
    bool GlobalInit(bool create);
    // Around a device reset.
    static void InvalidateDeviceObjects();
    static void RestoreDeviceObjects();
    // Destroys the managers, the texture manager last; a second call does nothing.
    static void Release();
    // The option TextureQuality for a device's largest texture width.
    static int QualityForMaxTextureWidth(int maxWidth, int quality);

    // The resource statistics of one frame: texture requests, and those answered with
    // nothing because the texture was still loading. Counted from any thread.
    struct SFrameStats {
        int iTextureRequests = 0;
        int iTexturesPending = 0;
    };
    void CountTextureRequest(bool pending) {
        m_iTextureRequests.fetch_add(1, std::memory_order_relaxed);
        if (pending) m_iTexturesPending.fetch_add(1, std::memory_order_relaxed);
    }
    // Called once per frame at its end: the counts so far become the last frame's, and
    // counting starts again from zero.
    void BeginFrame() {
        m_LastFrame.iTextureRequests = m_iTextureRequests.exchange(0);
        m_LastFrame.iTexturesPending = m_iTexturesPending.exchange(0);
    }
    const SFrameStats& GetLastFrameStats() const { return m_LastFrame; }

    void AddTime(float seconds) { m_dEngineTime += seconds; }
    double GetEngineTime() const { return m_dEngineTime; }
    int GetProgress() const { return m_iProgress; }

    double m_dEngineTime;
    // Written by the loader thread, read by the loading screen.
    std::atomic<int> m_iProgress;

private:
    std::atomic<int> m_iTextureRequests{0};
    std::atomic<int> m_iTexturesPending{0};
    SFrameStats m_LastFrame;
};

extern CResourceEngine g_ResourceEngine;
// The default material set by GlobalInit.
extern D3DMATERIAL8 g_DefaultMaterial;

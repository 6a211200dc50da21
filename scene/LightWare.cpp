/*
 * Keeps a per-frame list of lamps and switches device lights so that the nearest few light the
 * next object. AddLight fills the list, SetLights ranks it and changes only the lights that differ
 * from the previous selection, and DisableLights clears that selection. m_aEnabled holds list
 * indices, so DisableLights has to run before ClearLights empties the list.
 */
#include "scene/LightWare.h"

#include <cmath>

#include "engine/Log.h"
#include "graphics/Graphic.h"

CLightWare g_LightWare;

CLightWare::CLightWare() : m_iLightCount(0), m_aEnabled{}, m_iEnabledCount(0), m_iMaxLights(5) {}

bool CLightWare::AddLight(const D3DLIGHT8* light, float weight) {
    if (m_iLightCount >= kMaxLights) {
        g_Log.Error("CLightWare::AddLight static array overflow");
        return false;
    }
    // A light without a positive range or weight would divide by zero in the selection.
    if (!light || !(light->Range > 0.0f) || !(weight > 0.0f)) {
        g_Log.Error("CLightWare::AddLight light without range or weight");
        return false;
    }
    // The entry index also fixes the device light number. The pointer is kept, so the caller's
    // light must outlive its use in SetLights.
    SEntry& e = m_aLights[m_iLightCount];
    e = SEntry{light, false, false, weight};
    if (graph.m_lpDevice) graph.m_lpDevice->SetLight(static_cast<DWORD>(kFirstDeviceLight + m_iLightCount), light);
    ++m_iLightCount;
    return true;
}

void CLightWare::SetLights(const float position[3], float radius) {
    IDirect3DDevice8* device = graph.m_lpDevice;
    for (int j = 0; j < m_iEnabledCount; ++j) {
        m_aLights[m_aEnabled[j]].bOn = false;
        m_aLights[m_aEnabled[j]].bWasOn = true;
    }
    // The nearest six by how far into its own range the point lies.
    struct SPair { float key; int index; } list[6];
    int n = 0;
    for (int i = 0; i < m_iLightCount; ++i) {
        const SEntry& e = m_aLights[i];
        const D3DVECTOR& p = e.pLight->Position;
        const float dx = position[0] - p.x, dy = position[1] - p.y, dz = position[2] - p.z;
        // A weight above 1 pulls a lamp closer: 30 units away with weight 2 counts as 15, and with
        // range 40 the key is 0.375.
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz) / e.fWeight;
        if (!(d < radius + e.pLight->Range)) continue;
        const float key = d / e.pLight->Range;
        int j = 0;
        while (j < n && key > list[j].key) ++j;
        if (j >= 6) continue;
        if (n < 6) ++n;
        // Insertion keeps the list ascending; a full list loses its last entry.
        for (int k = n - 1; k > j; --k) list[k] = list[k - 1];
        list[j] = SPair{key, i};
    }
    if (n > m_iMaxLights) n = m_iMaxLights;
    XTRY
    for (int j = 0; j < n; ++j) {
        SEntry& e = m_aLights[list[j].index];
        if (!e.bWasOn && device) device->LightEnable(static_cast<DWORD>(kFirstDeviceLight + list[j].index), TRUE);
        e.bOn = true;
    }
    XCATCH("CLightWare::SetLights")
    for (int j = 0; j < m_iEnabledCount; ++j) {
        SEntry& e = m_aLights[m_aEnabled[j]];
        // What was on and is not chosen again goes off; a lamp in both selections causes no device
        // call.
        if (!e.bOn && device) device->LightEnable(static_cast<DWORD>(kFirstDeviceLight + m_aEnabled[j]), FALSE);
        e.bWasOn = false;
    }
    for (int j = 0; j < n; ++j) m_aEnabled[j] = list[j].index;
    m_iEnabledCount = n;
}

void CLightWare::DisableLights() {
    IDirect3DDevice8* device = graph.m_lpDevice;
    for (int j = 0; j < m_iEnabledCount; ++j) {
        if (device) device->LightEnable(static_cast<DWORD>(kFirstDeviceLight + m_aEnabled[j]), FALSE);
        m_aLights[m_aEnabled[j]].bOn = false;
    }
    m_iEnabledCount = 0;
}

#pragma once
// CLightWare: the scene's lamps. Each frame the lamps register their lights (device lights
// 32 + entry); before something is drawn its drawer calls SetLights with its position and
// radius, which switches on the nearest lamps that reach it (at most five) and off those of
// the previous call that are not needed any more. One global instance, main thread only.
#include "platform/d3d8/D3D8.h"

class CLightWare {
public:
    static constexpr int kMaxLights = 200;
    static constexpr int kFirstDeviceLight = 32;

    struct SEntry {
        const D3DLIGHT8* pLight = nullptr;  // the lamp's; not owned
        bool bOn = false;
        bool bWasOn = false;
        float fWeight = 1.0f;  // divides the distance to this light
    };

    CLightWare();
    virtual ~CLightWare() = default;

    // Stores the light and hands it to the device as light 32 + its entry; false (with an
    // error line) when the array is full or the light is unusable.
    bool AddLight(const D3DLIGHT8* light, float weight);
    void SetLights(const float position[3], float radius);
    // Switches off every light of the last selection.
    void DisableLights();
    // The frame's owner empties the array after DisableLights.
    void ClearLights() { m_iLightCount = 0; }

    int GetLightCount() const { return m_iLightCount; }
    int GetEnabledCount() const { return m_iEnabledCount; }
    int GetEnabled(int i) const { return m_aEnabled[i]; }

private:
    SEntry m_aLights[kMaxLights];
    int m_iLightCount;
    int m_aEnabled[8];
    int m_iEnabledCount;
    int m_iMaxLights;
};

extern CLightWare g_LightWare;

// The weather part of CEnvironment: choosing the next weather, switching to it, and the
// weather's particle effect. Weather sounds need the sound manager; without one their steps
// are skipped, as they are without a sound device.
#include <cstring>
#include <string_view>

#include "engine/Log.h"
#include "platform/CodePage1251.h"
#include "presentation/EnvFX.h"
#include "presentation/RenderCamera.h"
#include "world/Environment.h"

namespace {

std::string_view RecordName(const SWeatherRecord& r) { return std::string_view(r.szName, strnlen(r.szName, sizeof(r.szName))); }

}  // namespace

int CEnvironment::PickWeather(bool night) {
    XTRY
    const int count = GetWeatherCount();
    float sum = 0.0f;
    for (const SWeatherRecord& r : m_Weathers)
        if ((r.bNight != 0) == night) sum += r.fProbability;
    if (count > 0 && sum != 0.0f) {
        // The weight only admits a record; the choice goes round the list from the current one.
        const int start = m_iCurrent + 1;
        for (int k = 0; k < count; ++k) {
            const int i = ((start + k) % count + count) % count;
            const SWeatherRecord& r = m_Weathers[static_cast<size_t>(i)];
            if ((r.bNight != 0) == night && r.fProbability > 0.000001f) {
                ResetCloudMatrices(2, r);
                return i;
            }
        }
        g_Log.Error("%s", platform::Utf8ToCp1251("Ошибка при определении вероятности появления погоды").c_str());
    }
    m_iCurrent = -1;
    m_bTimeFrozen = true;
    m_bChange = false;
    return -1;
    XCATCH("CEnvironment::PickWeather")
}

void CEnvironment::SetWeather(int index, bool immediate) {
    XTRY
    if (index < -1 || index >= GetWeatherCount()) {
        g_Log.Error("CEnvironment::SetWeather no weather %d of %d", index, GetWeatherCount());
        return;
    }
    const int fadingTo = m_iNext;
    m_iPrevious = m_iCurrent;
    m_iCurrent = index;
    if (index == -1) return;
    const SWeatherRecord& record = m_Weathers[static_cast<size_t>(index)];
    m_Current = record;
    m_Sky1 = record.idSky;
    m_Sky2 = SNameID();
    m_uClearColor = record.uSkyColor | 0xFF000000u;
    m_fSkyBlend = 0.0f;
    m_uFogColor1 = record.uFogColorSun;
    m_uFogColor2 = record.uFogColorAway;
    if (index == fadingTo) {
        // The clouds keep scrolling from where the fade had them.
        m_CloudMatrix[0] = m_CloudMatrix[2];
        m_CloudMatrix[1] = m_CloudMatrix[3];
    } else {
        ResetCloudMatrices(0, record);
    }
    if (immediate) {
        Run(0.0f);
        const bool night = record.bNight != 0;
        if (night && m_fHour > 5.0f && m_fHour < 21.0f) {
            m_fHour = 0.0f;
            m_bChange = false;
        } else if (!night && (m_fHour > 21.0f || m_fHour < 5.0f)) {
            m_fHour = 14.0f;
            m_bChange = false;
        }
    } else {
        m_iNext = -1;
        m_bChange = false;
    }
    m_pEffect.reset();
    if (record.iEffectFlags & 1) m_pEffect = std::make_unique<CEnvFXRain>();
    else if (record.iEffectFlags & 2) m_pEffect = std::make_unique<CEnvFXSnow>();
    else if (record.iEffectFlags & 4) m_pEffect = std::make_unique<CEnvFXStorm>();
    m_bRaining = (record.iEffectFlags & 1) != 0;
    const SWeatherRecord* previous = Record(m_iPrevious);
    m_bPrevRaining = previous && (previous->iEffectFlags & 1) != 0;
    if (m_pEffect) {
        m_pEffect->vCentre = g_RenderCamera.position;
        m_pEffect->Init(record.fEffectIntensity);
        if (immediate) m_pEffect->ShowAtOnce();
    }
    UpdatePeriodPhase();
    m_fEffectStart = 0.0f;
    m_fEffectDuration = 1000.0f;
    XCATCH("CEnvironment::SetWeather")
}

void CEnvironment::SetWeatherByName(const char* name) {
    if (!name) return;
    // Every match is set in turn, so the last one stays.
    for (int i = 0; i < GetWeatherCount(); ++i)
        if (RecordName(m_Weathers[static_cast<size_t>(i)]) == name) SetWeather(i, true);
}

void CEnvironment::PauseGame(bool pause) {
    // Only the flag without a sound manager.
    m_bPaused = pause;
}

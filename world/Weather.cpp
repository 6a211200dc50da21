// The weather part of CEnvironment: choosing the next weather, switching to it, the
// weather's particle effect and its sounds (rain loop, wind gusts, thunder). Without a sound
// device every sound step is skipped.
#include <cmath>
#include <cstring>
#include <string_view>

#include "audio/SoundManager.h"
#include "engine/EffectRandom.h"
#include "engine/Log.h"
#include "platform/CodePage1251.h"
#include "scene/EnvFX.h"
#include "scene/RenderCamera.h"
#include "world/Environment.h"

namespace {

std::string_view RecordName(const SWeatherRecord& r) { return std::string_view(r.szName, strnlen(r.szName, sizeof(r.szName))); }

float (*s_pfnRandF)(float max) = nullptr;

// The weather-sound stream, never the game's CRandom: the thunder and gust timers only time
// sounds (the wind itself reaches the weather particles alone, no body), so they may stand
// without a sound device and draw only when one plays.
float Random(float max) {
    if (!(max > 0.0f)) return 0.0f;
    return s_pfnRandF ? s_pfnRandF(max) : GetEffectRandom(EEffectStream::WeatherSound).RandF(max);
}

// The sound manager when it has a device; null otherwise.
CSoundManager* SoundDevice() { return g_pSoundManager && g_pSoundManager->GetDirectSound() ? g_pSoundManager : nullptr; }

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
    if (m_bRaining && !m_bPrevRaining && SoundDevice()) StartRainLoop();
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

void CEnvironment::SetRandom(float (*randF)(float max)) { s_pfnRandF = randF; }

void CEnvironment::PauseGame(bool pause) {
    m_bPaused = pause;
    CSoundManager* snd = SoundDevice();
    if (!snd) return;
    if (pause) {
        StopWeatherSounds();
        m_fWindTimer = Random(20.0f);
    } else {
        m_fRainVolume = m_bRaining ? RainTarget() : 0.0f;
        StartRainLoop();
    }
}

void CEnvironment::StopWeatherSounds() {
    CSoundManager* snd = SoundDevice();
    if (!snd) return;
    snd->DeleteSndSrc(m_iRainSource, false);
    m_fRainVolume = 0.0f;
    snd->Stop(m_SndWind, true);
    snd->Stop(m_SndThunder, true);
}

float CEnvironment::RainTarget() const { return m_Current.fEffectIntensity * 1.1111112f + 0.1f; }

void CEnvironment::StartRainLoop() {
    CSoundManager* snd = SoundDevice();
    if (!snd) return;
    if (m_iRainSource == -1) {
        m_iRainSource = snd->AddSndSrc(m_SndRain, D3DXVECTOR3(0, 0, 0));
        if (m_iRainSource == -1) return;
        m_fRainVolume = 0.0f;
        // Rain falls all around the camera: never positioned.
        if (snd->Is3DSound(m_iRainSource)) snd->SetModeSndSrc(m_iRainSource, DS3DMODE_DISABLE);
    }
    snd->SetVolumeSndSrc(m_iRainSource, m_fRainVolume);
    snd->PlaySndSrc(m_iRainSource, true, false, false);
}

void CEnvironment::RunSounds(float dt) {
    CSoundManager* snd = SoundDevice();
    if (!snd || m_bPaused) return;
    if (m_iRainSource != -1) {
        if (m_bRaining) {
            const float step = dt / 10.0f, target = RainTarget();
            if (m_fRainVolume < target) m_fRainVolume = std::min(m_fRainVolume + step, target);
            else m_fRainVolume = std::max(m_fRainVolume - step, target);
        } else {
            m_fRainVolume = std::max(m_fRainVolume - dt / 3.0f, 0.0f);
        }
        snd->SetVolumeSndSrc(m_iRainSource, m_fRainVolume);
        if (m_fRainVolume <= 0.0f) snd->DeleteSndSrc(m_iRainSource, false);
    }
    if (m_bRaining && !snd->IsPlaying(m_SndThunder)) {
        m_fThunderTimer -= dt;
        if (m_fThunderTimer <= 0.0f) {
            snd->Play2D(m_SndThunder, false);
            m_fThunderTimer = 10.0f + Random(170.0f);
        }
    }
    if (m_vWind.x != 0.0f || m_vWind.y != 0.0f || m_vWind.z != 0.0f) {
        m_fWindTimer -= dt;
        if (m_fWindTimer <= 0.0f) {
            snd->Play2D(m_SndWind, false);
            const float length = std::sqrt(m_vWind.x * m_vWind.x + m_vWind.y * m_vWind.y + m_vWind.z * m_vWind.z);
            m_fWindTimer = length / 173.20508f * 50.0f + 10.0f;
        }
    }
}

// Before every frame's weather steps: the ids looked up once, and a rain loop for rain that
// has none (after a pause or a failed start).
void CEnvironment::PrepareSounds() {
    CSoundManager* snd = SoundDevice();
    if (!snd) return;
    for (SNameID* id : {&m_SndRain, &m_SndWind, &m_SndThunder})
        if (id->iID == -2) snd->ResolveID(*id);
    if (m_bRaining && m_iRainSource == -1) StartRainLoop();
}

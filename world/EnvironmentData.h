#pragma once
// The environment chunk of a location file: the horizon model, the lowest height and the
// weather records, kept as read for the environment object.
#include <cstdint>
#include <vector>

#include "engine/NameID.h"

class CMemoryStream;

// One weather, 452 bytes in memory and in the file.
struct SWeatherRecord {
    char szName[64];
    std::uint8_t bNight;
    std::uint8_t pad0[3];
    std::uint32_t uSkyColor;          // 68
    std::uint32_t uFogColorSun;       // 72
    std::uint32_t uFogColorAway;      // 76
    std::int32_t iFogMode;            // 80
    float fFogStart;                  // 84
    float fFogEnd;                    // 88
    float fFogDensity;                // 92
    SNameID idCloud1;                 // 96
    SNameID idCloud2;                 // 132
    float fCloud1Scale;               // 168
    float fCloud2Scale;               // 172
    float fCloud1Speed[2];            // 176
    std::uint32_t uUnused184;         // 184
    float fCloud2Speed[2];            // 188
    std::uint32_t uUnused196;         // 196
    SNameID idSun;                    // 200
    std::uint32_t uAmbientColor;      // 236
    std::uint32_t uSunColor;          // 240
    std::uint32_t uMoonColor;         // 244
    SNameID idMoon;                   // 248
    float fProbability;               // 284
    SNameID idSky;                    // 288
    SNameID idSky2;                   // 324
    std::uint32_t uSky2Color;         // 360
    float fWind[3];                   // 364
    std::int32_t iEffectFlags;        // 376: 1 rain, 2 snow, 4 storm
    float fEffectIntensity;           // 380
    float fEffectDuration;            // 384
    float fEffectProbability;         // 388
    std::uint32_t uFog2ColorSun;      // 392
    std::uint32_t uFog2ColorAway;     // 396
    std::uint8_t unused400[52];       // 400
};
static_assert(sizeof(SWeatherRecord) == 452);

struct SEnvironmentData {
    bool bPresent = false;
    std::int32_t iVersion = 0;
    SNameID idHorizon;
    std::int32_t iHeaderValue = 0;
    float fLowestHeight = 0.0f;
    std::uint8_t reserved[120] = {};
    std::vector<SWeatherRecord> weathers;

    void Clear();
    // Reads a whole chunk payload of the given size; the payload must be exactly the header
    // and its records (172 + 452 n, or 164 + 428 n in the old form).
    bool LoadFromStream(CMemoryStream& stream, std::int32_t payloadSize);
    // Writes the current form (version 256).
    void SaveToStream(CMemoryStream& stream) const;
};

constexpr int kEnvHeaderSize = 172;
constexpr int kEnvOldHeaderSize = 164;
constexpr int kEnvOldRecordSize = 428;
constexpr int kEnvMaxWeathers = 4096;

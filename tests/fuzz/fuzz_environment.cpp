// libFuzzer target: an environment chunk read as the location reads it, then run by the
// environment through a game day: every weather set at once and by schedule, the picks, the
// lights, the fog and the weather particles.
#include <cstdint>
#include <memory>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "scene/EnvFX.h"
#include "world/Environment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string unused = FuzzFilePath("env");  // points the log next to the inputs
    if (size > (1u << 20)) return 0;
    SEnvironmentData chunk;
    CMemoryStream stream;
    stream.AttachRead(data, static_cast<std::int32_t>(size));
    if (!chunk.LoadFromStream(stream, static_cast<std::int32_t>(size))) return 0;
    auto env = std::make_unique<CEnvironment>();
    env->Load(chunk, SNameID());
    const int count = env->GetWeatherCount();
    for (int i = 0; i < count && i < 8; ++i) {
        env->SetWeatherByName(env->GetWeatherRecord(i).szName);
        env->SetWeather(i, false);
        env->SetFog(true, 1.0f, 0.0f);
    }
    env->PickWeather(false);
    env->PickWeather(true);
    if (count > 0) env->SetWeather(0, true);
    env->SetFrozen(false);
    env->SetTime(2.5f);
    // A day in hour steps, crossing every change hour.
    for (int step = 0; step < 26; ++step) {
        env->Run(120.0f);
        env->SetFog(true, 0.5f, 0.0001f);
        env->GetLight(0x87654321u);
    }
    return 0;
}

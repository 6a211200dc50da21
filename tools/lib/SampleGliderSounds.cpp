#include "tools/lib/SampleGliderSounds.h"

#include <string>

#include "engine/DataBase.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SoundWriter.h"

namespace sampledata {

namespace {

struct SGliderSound {
    const char* szID;
    const char* szFile;
    double fHz;       // whole periods in the length: loops repeat without a click
    double fSeconds;
    bool bNoise;      // a burst of noise rather than a tone
    int i3D;
    float fVolume;
    float fMinDist;
};

// The engine loops rise with the speed band; under boost (the onload loops) a little higher
// and louder. The player's own engine plays without position; the others' engine, the force
// field, the start, and the collision sound at the glider.
const SGliderSound kSounds[] = {
    {"SND_G_ENGINE_IDLE_L", "Data\\Sounds\\g_engine_idle.wav", 90.0, 1.0, false, 0, 0.7f, 10.0f},
    {"SND_G_ENGINE_OFFLOAD_1", "Data\\Sounds\\g_engine_offload_1.wav", 120.0, 1.0, false, 0, 0.7f, 10.0f},
    {"SND_G_ENGINE_OFFLOAD_2", "Data\\Sounds\\g_engine_offload_2.wav", 150.0, 1.0, false, 0, 0.7f, 10.0f},
    {"SND_G_ENGINE_OFFLOAD_3", "Data\\Sounds\\g_engine_offload_3.wav", 180.0, 1.0, false, 0, 0.7f, 10.0f},
    {"SND_G_ENGINE_OFFLOAD_4", "Data\\Sounds\\g_engine_offload_4.wav", 210.0, 1.0, false, 0, 0.7f, 10.0f},
    {"SND_G_ENGINE_ONLOAD_1", "Data\\Sounds\\g_engine_onload_1.wav", 140.0, 1.0, false, 0, 0.8f, 10.0f},
    {"SND_G_ENGINE_ONLOAD_2", "Data\\Sounds\\g_engine_onload_2.wav", 175.0, 1.0, false, 0, 0.8f, 10.0f},
    {"SND_G_ENGINE_ONLOAD_3", "Data\\Sounds\\g_engine_onload_3.wav", 210.0, 1.0, false, 0, 0.8f, 10.0f},
    {"SND_G_ENGINE_ONLOAD_4", "Data\\Sounds\\g_engine_onload_4.wav", 245.0, 1.0, false, 0, 0.8f, 10.0f},
    {"SND_G_ENGINE_AFTERBURNER_L", "Data\\Sounds\\g_afterburner.wav", 0.0, 1.0, true, 0, 0.6f, 10.0f},
    {"SND_G_ENGINE_ENEMY", "Data\\Sounds\\g_engine_enemy.wav", 160.0, 1.0, false, 1, 0.8f, 30.0f},
    {"SND_G_ENGINE_START", "Data\\Sounds\\g_engine_start.wav", 70.0, 0.8, false, 1, 0.9f, 20.0f},
    {"SND_G_FORCEFIELD_FULL", "Data\\Sounds\\g_forcefield.wav", 300.0, 1.0, false, 1, 0.5f, 15.0f},
    {"SND_G_HIT_GLIDER", "Data\\Sounds\\g_hit_glider.wav", 0.0, 0.3, true, 1, 1.0f, 20.0f},
    {"SND_G_HEAL", "Data\\Sounds\\g_heal.wav", 520.0, 0.4, false, 0, 0.9f, 5.0f},
    {"SND_G_MISC_PICKUP", "Data\\Sounds\\g_pickup.wav", 760.0, 0.25, false, 0, 0.9f, 5.0f},
};

}  // namespace

bool WriteSampleGliderSounds(const std::filesystem::path& base) {
    std::uint32_t seed = 41;
    for (const SGliderSound& r : kSounds) {
        std::string rel = r.szFile;
        for (char& c : rel)
            if (c == '\\') c = '/';
        // Loops hum; the one-shots start, heal and pick up as such sounds do.
        const std::string id = r.szID;
        const ESynth kind = id == "SND_G_ENGINE_START" ? ESynth::Boom
                            : id == "SND_G_HEAL" || id == "SND_G_MISC_PICKUP" ? ESynth::Chime
                                                                             : ESynth::Hum;
        const SSignal signal = r.bNoise ? MakeNoise(1, 22050, r.fSeconds, 0.7, 0.3, seed++)
                                        : MakeSynth(kind, 22050, r.fSeconds, r.fHz, 0.15);
        if (!WriteBytes(base / rel, EncodeWave(signal))) return false;
    }
    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    if (!s.SelectTable("Sounds")) return false;
    for (const SGliderSound& r : kSounds)
        if (!(s.Append(r.szID) && s.SetField("FileName", r.szFile) && s.SetField("Volume", r.fVolume) &&
              s.SetField("3DSound", r.i3D) && s.SetField("MinDist", r.fMinDist) && s.Post()))
            return false;
    return db.Close();
}

}  // namespace sampledata

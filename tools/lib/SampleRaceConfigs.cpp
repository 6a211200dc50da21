/*
 * Appends five rows to the table Configs that share their equipment, missiles and handling and
 * differ in id, name and engine multiplier. One database session covers them all, and a single
 * success flag runs through every call, so the first failure skips the remaining writes but still
 * reaches the close.
 */
#include "tools/lib/SampleRaceConfigs.h"

#include "engine/DataBase.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleEquipment.h"
#include "tools/lib/SampleGliders.h"

namespace {

struct SRaceConfig {
    const char* id;
    const char* name;
    // Written to the field EngineMult; the five rows step down by 0.02, from 0.98 to 0.90.
    float engineMult;
};

// Stock Scouts with weaker engines. A network game offers every configuration of its league by
// name, so each is named as a player would see it.
const SRaceConfig kRaceConfigs[] = {{"CFG_RACE_A", "Scout Veteran", 0.98f},
                                    {"CFG_RACE_B", "Scout Club", 0.96f},
                                    {"CFG_RACE_C", "Scout Cadet", 0.94f},
                                    {"CFG_RACE_D", "Scout Rookie", 0.92f},
                                    {"CFG_RACE_E", "Scout Trainer", 0.90f}};

}  // namespace

bool WriteSampleRaceConfigs(const std::filesystem::path& baseFolder) {
    sampledata::CSampleDB db(baseFolder);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    bool ok = s.SelectTable("Configs");
    // Parallel to ids below: entry i names the field that receives ids[i], so both lists must keep
    // the same order and length.
    static const char* const kIdNames[9] = {"Glider", "Gun1", "Gun2", "Reactor", "Reactor2",
                                            "Engine", "Engine2", "Shield", "Armor"};
    const char* const ids[9] = {samplegliders::kScout, sampleequip::kGunDoubleRay, "", "EQP_REACTOR_S", "EQP_REACTOR_M",
                                "EQP_ENGINE_A", "EQP_ENGINE_B", "EQP_SHIELD_A", ""};
    for (const SRaceConfig& r : kRaceConfigs) {
        // Append opens the row and Post ends it, with every field set in between. Once ok is
        // false, the && chain makes no further call for this row or the later ones.
        ok = ok && s.Append(r.id) && s.SetField("Name", r.name) && s.SetField("Rating", 1) && s.SetField("League", 1);
        for (int i = 0; i < 9; ++i) ok = ok && s.SetField(kIdNames[i], ids[i]);
        ok = ok && s.SetField("Name_Missile1", sampleequip::kMslHoming) && s.SetField("Count_Missile1", 4) &&
             s.SetField("Name_Missile2", sampleequip::kMslMine) && s.SetField("Count_Missile2", 2) &&
             s.SetField("Weight", 1800.0f) && s.SetField("EngineMult", r.engineMult) && s.SetField("ResFront", 0.1f) &&
             s.SetField("Turbulence", 800.0f) && s.SetField("ResSide", 1.5f) && s.SetField("Rotate", 45.0f) &&
             s.SetField("BrakeMult", 2.0f) && WriteHandlingDefaults(s) && s.Post();
    }
    // Close stands first so that it runs even when a write has failed; with ok in front it would
    // be skipped.
    return db.Close() && ok;
}

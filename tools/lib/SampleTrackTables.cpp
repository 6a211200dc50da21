// The tables of the sample track's bonuses, traps, pads, zones, covers, replay cameras and
// things: the records its object block names.
#include <cstdint>

#include "engine/DataBase.h"
#include "tools/lib/SampleEquipment.h"
#include "tools/lib/SampleTrack.h"

namespace sampletrack {

namespace {

// A bonus of each type. Type 6 puts a charged gun in the second gun's place (Value its
// charge); type 7 adds Value rockets to the ammunition. They come back within seconds: a
// field of nine thins out over a lap, and those behind the leaders find them too.
struct SBonusRow {
    int type;
    float value, activity, respawn;
    const char* object;
};
constexpr SBonusRow kBonusRows[kBonusTypes] = {
    {1, 0.0f, 10.0f, 10.0f, ""},         {2, 50.0f, 0.0f, 10.0f, ""}, {3, 1.3f, 8.0f, 10.0f, ""},
    {4, 2.0f, 10.0f, 15.0f, ""},         {5, 1.8f, 6.0f, 10.0f, ""},  {6, 40.0f, 0.0f, 20.0f, sampleequip::kGunCharge},
    {7, 3.0f, 0.0f, 15.0f, sampleequip::kMslHoming},
};

bool WriteBonusTable(DataBase& s) {
    bool ok = s.SelectTable(kBonusCategory);
    for (int i = 0; i < kBonusTypes && ok; ++i) {
        const SBonusRow& r = kBonusRows[i];
        ok = s.Append(kBonusRecords[i]) && s.SetField("Explo", kExploPickup) && s.SetField("Type", r.type) &&
             s.SetField("BonusModel", "MOD_BONUS_SAMPLE") && s.SetField("Glow", "TEX_FX_PICKUP") &&
             s.SetField("ScaleGlow", 3.0f) && s.SetField("AnimDuration", 0.5f) && s.SetField("AnimGlowX", 1) &&
             s.SetField("AnimGlowY", 1) && s.SetField("AddGlow", 1) && s.SetField("PickupSound", "SND_BEEP") &&
             s.SetField("ActivityTime", r.activity) && s.SetField("Value", r.value) && s.SetField("Random", 1.0f) &&
             s.SetField("Respawn", r.respawn) && (!r.object[0] || s.SetField("Object", r.object)) && s.Post();
    }
    return ok;
}

bool WriteTrapTables(DataBase& s) {
    // A turret shooting for 3 s and resting 2 s; a celestial eye hovering 60 units up within
    // 150 of its place, jumping after each 6-s shooting phase.
    bool ok = s.SelectTable(kTrapCategory) && s.Append(kTrapRecord) && s.SetField("Model", "MOD_GUN_CORBEL") &&
              s.SetField("Gun", kTrapGun) && s.SetField("Random", 0.5f) && s.SetField("ShootTime", 3.0f) &&
              s.SetField("IdleTime", 2.0f) && s.Post();
    ok = ok && s.SelectTable(kCelestialCategory) && s.Append(kCelestialRecord) &&
         s.SetField("Model", "MOD_MISSILE_SAMPLE") && s.SetField("Gun", kTrapGun) && s.SetField("Height", 60.0f) &&
         s.SetField("Radius", 150.0f) && s.SetField("Random", 0.5f) && s.SetField("ShootTime", 6.0f) &&
         s.SetField("IdleTime", 1.0f) && s.SetField("Angle", 20.0f) && s.Post();
    // Moving traps carry a kinematic body: a weight, so their body is a dynamic one they steer.
    // The slide and the swing are locked to the race clock (Random 1): 2 s rest, 1 s out, 2 s
    // rest, 1 s back.
    auto moveTrap = [&](const char* key, int type, float dx, float dy, float dz, float angle, float random) {
        return s.Append(key) && s.SetField("Model", "MOD_GUN_CORBEL") && s.SetField("Material", "MAT_METAL") &&
               s.SetField("Weight", 500.0f) && s.SetField("StartSound", "SND_TRAP_MOVE") &&
               s.SetField("StopSound", "SND_TRAP_MOVE") && s.SetField("Type", type) && s.SetField("DirectionX", dx) &&
               s.SetField("DirectionY", dy) && s.SetField("DirectionZ", dz) && s.SetField("MaxAngle", angle) &&
               s.SetField("Random", random) && s.SetField("State1Time", 2.0f) && s.SetField("State2Time", 2.0f) &&
               s.SetField("MovedStateTime", 1.0f) && s.SetField("MovedStateTime2", 0.0f) && s.Post();
    };
    ok = ok && s.SelectTable(kMoveTrapCategory) && moveTrap(kMoveTrapSlide, 1, 0.0f, 0.0f, 8.0f, 0.0f, 1.0f) &&
         moveTrap(kMoveTrapSwing, 2, 0.0f, 0.0f, 1.0f, 90.0f, 1.0f) &&
         moveTrap(kMoveTrapRock, 3, 0.0f, 0.0f, 1.5f, 0.0f, 1.0f);
    return ok;
}

bool WritePadTables(DataBase& s) {
    auto pad = [&](const char* key, int type, float power, float velocity, float dz) {
        return s.Append(key) && s.SetField("Model", "MOD_FX_FORCE_3") && s.SetField("Material", "MAT_METAL") &&
               s.SetField("Weight", dz != 0.0f ? 800.0f : 0.0f) && s.SetField("Type", type) &&
               s.SetField("ForceMode", 1) && s.SetField("Power", power) && s.SetField("Velocity", velocity) &&
               s.SetField("DirectionX", 0.0f) && s.SetField("DirectionY", 0.0f) && s.SetField("DirectionZ", dz) &&
               s.SetField("Random", 1.0f) && s.SetField("DownStateTime", 3.0f) && s.SetField("UpStateTime", 2.0f) &&
               s.SetField("MovedStateTime", 1.0f) && s.Post();
    };
    // A fixed pad pushing along the road, and a pad rising 6 units that drives to a speed.
    bool ok = s.SelectTable(kSpeedTrialCategory) && pad(kSpeedPadPush, 1, 40.0f, 0.0f, 0.0f) &&
              pad(kSpeedPadRise, 3, 2.0f, 120.0f, 6.0f);
    ok = ok && s.SelectTable(kAnomalyCategory) && s.Append(kAnomalyRecord) && s.SetField("Model", "MOD_FX_FORCE_3") &&
         s.SetField("Type", 2) && s.SetField("Force", 0.05f) && s.Post();
    return ok;
}

bool WriteZoneTables(DataBase& s) {
    bool ok = s.SelectTable(kSoundZoneCategory) && s.Append(kSoundZoneRecord) && s.SetField("Sound", kSoundZoneSound) &&
              s.SetField("Loop", 1) && s.SetField("Random", 0.5f) && s.SetField("Period", 10.0f) &&
              s.SetField("Length", 5.0f) && s.Post();
    ok = ok && s.SelectTable(kCoversCategory) && s.Append(kCoverRecord) && s.SetField("Model", "MOD_BONUS_SAMPLE") &&
         s.SetField("Type", 1) && s.SetField("Period", 0.0f) && s.Post();
    // A fixed post (type 1: measured from 500 units along its view) and two following ones, the
    // tracks' narrower: their gliders pass up to a few hundred units away.
    ok = ok && s.SelectTable(kReplayCameraCategory) && s.Append(kCameraPostRecord) && s.SetField("Type", 1) &&
         s.SetField("FOV", 54.0f) && s.Post() && s.Append(kCameraLookRecord) && s.SetField("Type", 2) &&
         s.SetField("FOV", 40.0f) && s.Post() && s.Append(kCameraFollowRecord) && s.SetField("Type", 2) &&
         s.SetField("FOV", 30.0f) && s.Post();
    // A container and a wreck (its model one of the big crash models by the game's generator).
    ok = ok && s.SelectTable(kThingsTable) && s.Append(kThingCrate) && s.SetField("Model", "MOD_BONUS_SAMPLE") &&
         s.SetField("TYPE", 0) && s.SetField("FLARE", "TEX_FX_PICKUP") && s.Post() && s.Append(kThingWreck) &&
         s.SetField("TYPE", 769) && s.SetField("FLARE", "TEX_FX_FIRE") && s.Post();
    return ok;
}

}  // namespace

bool WriteTrackObjectTables(DataBase& s) {
    return WriteBonusTable(s) && WriteTrapTables(s) && WritePadTables(s) && WriteZoneTables(s);
}

}  // namespace sampletrack

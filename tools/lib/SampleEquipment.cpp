#include "tools/lib/SampleEquipment.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/DataBase.h"
#include "objects/equipment/MechConfig.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleGliders.h"

namespace {

using namespace sampleequip;

struct SGunRow {
    const char* id;
    int type, shootType, xState, damageType;
    bool doubleGun, typeArms, vType;
    float rate, damage, spare, reconstruction, maxDistance, angle, price, weight;
    const char* missile1;
    const char* missile2;
    const char* explo;
};

const SGunRow kGuns[] = {
    {kGunDoubleRay, 0, 1, 3, 1, true, false, false, 600, 20, 0, 0, 0, 30, 1500, 20, "", "", kExploHit},
    {kGunBolt, 1, 2, 0, 1, false, false, false, 120, 0, 0, 0, 0, 30, 2500, 25, kMslBolt, "", ""},
    {kGunFan, 2, 9, 5, 1, false, false, false, 60, 0, 0, 0, 0, 30, 4000, 30, kMslBolt, "", ""},
    {kGunCharge, 2, 3, 0, 1, false, true, false, 120, 40, 5, 0.5f, 800, 30, 6000, 35, "", "", ""},
    // The gunship's heavy gun, 20 hits of 50 a second over 300 units: its firepower bar leads the
    // glider choice, as its name and text promise (the ray gun: 10 hits of 20 and a blast of 50).
    {kGunBeam, 1, 8, 0, 1, false, false, true, 1200, 50, 0, 0, 300, 30, 5000, 30, "", "", ""},
    {kGunRocketLauncher, 3, 2, 0, 1, false, true, false, 60, 0, 0, 0, 0, 30, 0, 10, kMslHoming, "", ""},
    {kGunBombLauncher, 3, 4, 0, 1, false, true, false, 60, 0, 0, 0, 0, 30, 0, 10, kMslBombTimed, kMslCluster, ""},
    // The track's traps and celestial objects fire this one.
    {kGunTrap, 0, 1, 0, 1, false, false, false, 120, 10, 0, 0, 400, 30, 0, 20, "", "", kExploHit},
};

struct SMissileRow {
    const char* id;
    int type, subType, numState;
    float speed, damage, rotate, lifeTime, weight, distDet, detDelay, collisionDist, scale, price;
    const char* explo;
    const char* sub;
};

// Every missile has a life time: none flies for ever.
const SMissileRow kMissiles[] = {
    {kMslBolt, 1, 0, 0, 400, 15, 0, 2, 0.1f, 0, 0, 0, 1, 0, "", ""},
    {kMslHoming, 2, 0, 0, 150, 40, 90, 6, 1, 5, 0.3f, 5, 1, 300, kExploRocket, ""},
    {kMslBombTimed, 4, 2, 0, 60, 0, 0, 3, 3, 0, 0, 2, 1, 200, kExploRocket, ""},
    {kMslCluster, 4, 3, 5, 60, 0, 0, 10, 3, 0, 0, 2, 1, 500, "", kMslSplinter},
    {kMslSplinter, 1, 0, 0, 100, 12, 0, 1.5f, 0.1f, 0, 0, 0, 0.5f, 0, "", ""},
    {kMslMine, 9, 0, 0, 20, 0, 0, 60, 2, 15, 2, 0, 1, 250, kExploRocket, ""},
};

struct SEqpRow {
    const char* id;
    int type;
    float power, durability, weight, v1, v2, v3, price;
};

const SEqpRow kEquipment[] = {
    {"EQP_REACTOR_S", 1, 0, 100, 50, 10, 0, 0, 2000},
    {"EQP_REACTOR_M", 1, 0, 80, 40, 5, 0, 0, 1500},
    {"EQP_ENGINE_A", 2, 2, 100, 60, 0, 0, 0, 3000},
    {"EQP_ENGINE_B", 2, 1, 90, 45, 0, 0, 0, 2000},
    {"EQP_SHIELD_A", 3, 1, 50, 20, 100, 30, 10, 2500},
    {"EQP_SHIELD_GENERATOR1", 3, 1, 50, 20, 60, 20, 8, 1000},
    {"EQP_SHIELD_GENERATOR2", 3, 1, 60, 20, 80, 25, 9, 2000},
    {"EQP_SHIELD_GENERATOR3", 3, 1, 70, 20, 100, 30, 10, 3000},
    {"EQP_SHIELD_GENERATOR4", 3, 1, 80, 20, 120, 35, 11, 4000},
    {"EQP_SHIELD_GENERATOR5", 3, 1, 90, 20, 150, 40, 12, 5000},
    {"EQP_ION_DRIVE", 2, 1, 90, 50, 0, 0, 0, 1000},
    {"EQP_PLASMA_DRIVE", 2, 1.2f, 95, 50, 0, 0, 0, 2000},
    {"EQP_ANNIHILATION_DRIVE", 2, 1.4f, 100, 50, 0, 0, 0, 3000},
    {"EQP_DVIG_CHAOS", 2, 1.6f, 105, 50, 0, 0, 0, 4000},
    {"EQP_VACUUM_DRIVE", 2, 1.8f, 110, 50, 0, 0, 0, 5000},
    {"EQP_REPAIR_BOT", 4, 0.5f, 10, 5, 0, 0, 0, 800},
    {"EQP_BOOSTER", 4, 0.5f, 10, 5, 0, 0, 0, 900},
    {"EQP_ACCUMULATOR", 4, 0.2f, 10, 8, 0, 0, 0, 700},
    {"EQP_MOBILIZER", 4, 0.2f, 10, 8, 0, 0, 0, 700},
    {"EQP_FUEL_EXPANDER", 4, 0.1f, 10, 4, 0, 0, 0, 600},
    {"EQP_EXTRA_ARMOR", 4, 0, 10, 30, 0, 0, 0, 1200},
    {"EQP_SHIELD_MULTIPLIER", 4, 0.3f, 10, 6, 0, 0, 0, 1100},
    {"EQP_HI-POWER_ANTIGRAV", 4, 0.4f, 10, 10, 0, 0, 0, 1300},
    {"EQP_NIGHTVISION", 4, 0.1f, 10, 2, 0, 0, 0, 400},
    {"EQP_ANTIROCKET_SYSTEM", 4, 0.3f, 10, 6, 0, 0, 0, 1400},
};

struct SConfigRow {
    const char* id;
    const char* name;
    int rating, league;
    const char* ids[9];
    const char* missile1;
    int count1;
    const char* missile2;
    int count2;
    float weight, engineMult, resFront, turbulence, resSide, rotate, brakeMult;
};

// The glider choice's top-speed bar counts from 500 (the rating minus 500 against the maximum
// minus 500): the choosable configurations' top speeds sit between 510 and 600, so that
// Gunship, Scout and Racer fill their bars a fifth, a half and four fifths.
// A quick race draws its opponents from every configuration of its class (league): none that
// only opponents drive may outrun the gliders the pilot can choose in that class, or a newcomer
// on Easy meets the fastest gliders of the game. Hunter and Sprinter, faster than the Gunship
// and the Viper, race in class 3, which no quick race of the sample offers.
const SConfigRow kConfigs[] = {
    {kCfgScout, "Scout", 1, 1,
     {samplegliders::kScout, kGunDoubleRay, "", "EQP_REACTOR_S", "EQP_REACTOR_M", "EQP_ENGINE_A", "EQP_ENGINE_B",
      "EQP_SHIELD_A", ""},
     kMslHoming, 4, kMslMine, 2, 1800, 1.0f, 0.0718f, 800, 15, 99, 1},
    {kCfgRacer, "Racer", 2, 1,
     {samplegliders::kRacer, kGunDoubleRay, kGunBolt, "EQP_REACTOR_S", "", "EQP_ENGINE_A", "", "EQP_SHIELD_A", ""},
     kMslBombTimed, 3, "", 0, 2000, 1.2f, 0.0711f, 800, 16, 110, 1.1f},
    // The Gunship and the Manta belong to no league (0, any league): the quick race offers them
    // beside its league's three, so a new pilot's glider row holds all five gliders.
    {kCfgGunship, "Gunship", 3, 0,
     {samplegliders::kGunship, kGunBeam, kGunBolt, "EQP_REACTOR_S", "EQP_REACTOR_S", "EQP_ENGINE_A", "EQP_ENGINE_A",
      "EQP_SHIELD_A", ""},
     kMslCluster, 2, kMslHoming, 2, 2600, 1.5f, 0.0764f, 700, 14, 88, 0.9f},
    {kCfgHunter, "Hunter", 2, 3,
     {samplegliders::kRacer, kGunBolt, kGunDoubleRay, "EQP_REACTOR_S", "EQP_REACTOR_M", "EQP_ENGINE_A", "",
      "EQP_SHIELD_A", ""},
     kMslHoming, 4, "", 0, 2100, 1.15f, 0.069f, 800, 15, 105.6f, 1.05f},
    {kCfgSprinter, "Sprinter", 1, 3,
     {samplegliders::kScout, kGunDoubleRay, "", "EQP_REACTOR_S", "", "EQP_ENGINE_B", "", "EQP_SHIELD_A", ""},
     kMslMine, 3, "", 0, 1700, 1.1f, 0.074f, 800, 16, 114.4f, 1.1f},
    {kCfgBruiser, "Bruiser", 3, 2,
     {samplegliders::kManta, kGunBeam, kGunBolt, "EQP_REACTOR_M", "EQP_REACTOR_S", "EQP_ENGINE_A", "EQP_ENGINE_B",
      "EQP_SHIELD_A", ""},
     kMslCluster, 3, kMslMine, 2, 2800, 1.55f, 0.0754f, 700, 13, 83.6f, 0.85f},
    {kCfgStalker, "Stalker", 2, 1,
     {samplegliders::kViper, kGunDoubleRay, "", "EQP_REACTOR_S", "", "EQP_ENGINE_B", "", "EQP_SHIELD_A", ""},
     kMslBombTimed, 2, kMslHoming, 2, 1900, 1.05f, 0.0733f, 800, 15, 101.2f, 1},
    // The start-up configuration: the default handling (top speed 400), unarmed.
    {kCfgStartup, "Scout Unarmed", 1, 1,
     {samplegliders::kScout, "", "", "EQP_REACTOR_S", "", "EQP_ENGINE_A", "", "EQP_SHIELD_A", ""},
     "", 0, "", 0, 2000, 1.0f, 0.1f, 800, 1.5f, 45, 2},
    // Added after the rest, so that the rows before them keep their places.
    {kCfgViper, "Viper", 2, 1,
     {samplegliders::kViper, kGunBolt, "", "EQP_REACTOR_S", "EQP_REACTOR_S", "EQP_ENGINE_B", "", "EQP_SHIELD_A", ""},
     kMslMine, 3, kMslHoming, 2, 1750, 1.1f, 0.0728f, 800, 16, 110, 1.1f},
    {kCfgManta, "Manta", 3, 0,
     {samplegliders::kManta, kGunBolt, kGunDoubleRay, "EQP_REACTOR_M", "EQP_REACTOR_S", "EQP_ENGINE_A", "EQP_ENGINE_B",
      "EQP_SHIELD_A", ""},
     kMslHoming, 3, kMslCluster, 1, 2500, 1.35f, 0.0745f, 750, 14.5f, 92.4f, 0.95f},
};

// (row id, CFG, EQP); the last row's CFG differs from a configuration only in letter case.
const char* const kCfgRows[][3] = {
    {"CFG_SCOUT_E0", kCfgScout, "EQP_REPAIR_BOT"},
    {"CFG_SCOUT_E1", kCfgScout, "EQP_BOOSTER"},
    {"CFG_SCOUT_E2", kCfgScout, "EQP_ACCUMULATOR"},
    {"CFG_RACER_E0", kCfgRacer, "EQP_MOBILIZER"},
    {"CFG_GUNSHIP_E0", kCfgGunship, "EQP_EXTRA_ARMOR"},
    {"CFG_GUNSHIP_E1", kCfgGunship, "EQP_FUEL_EXPANDER"},
    {"cfg_racer_E9", "cfg_racer", "EQP_NIGHTVISION"},
};

// The ids the game asks for by itself, as twins of sample configurations: a new profile's and a
// fresh championship set-up's (a race named on the command line starts on it), and the player's
// in the race behind the menus.
const std::pair<const char*, const char*> kTwins[] = {{kCfgBase, kCfgScout}, {kCfgMenuPlayer, kCfgRacer}};

// What a shot looks like: the tracer and beam textures, their scale and the muzzle flash.
bool WriteGunLooks(DataBase& s, const SGunRow& r) {
    const char* tex = r.shootType == 1 || r.shootType == 7 ? kTexTracer : (r.shootType == 3 || r.shootType == 8 ? kTexBeam : "");
    const char* tex1 = r.shootType == 8 ? kTexTracer : "";
    const float scale = r.shootType == 1 ? 4.0f : (r.shootType == 8 ? 0.6f : 1.0f);
    return s.SetField("ShootTex", tex) && s.SetField("ShootTex1", tex1) && s.SetField("ShootScale", scale) &&
           s.SetField("FXModel", r.type == 3 ? "" : kModMuzzle) && s.SetField("FXModelTime", 0.1f) &&
           s.SetField("FXTime", 0.25f);
}

// Where the cockpit view shows a mounted gun: the glider adds this offset (times 4) to its
// cockpit muzzle base, which alone lies nearer than the camera's near plane, so the gun and its
// muzzle flash were cut away. Ahead and below the eye, as a pilot sees the barrels.
bool WriteCockpitMount(DataBase& s) {
    return s.SetField("Inside_Mul", 1.0f) && s.SetField("Inside_X", 0.0f) && s.SetField("Inside_Y", 1.0f) &&
           s.SetField("Inside_Z", -0.3f);
}

// A bolt's streak and glowing head, a rocket's flame trail, a mine's warning glow.
// Rockets, bombs and mines each have a shape of their own, large enough to follow in a race.
const char* MissileModel(int type) {
    switch (type) {
    case 2: return "MOD_ROCKET_SAMPLE";
    case 4: return "MOD_BOMB_SAMPLE";
    case 9: return "MOD_MINE_SAMPLE";
    default: return "MOD_MISSILE_SAMPLE";
    }
}

bool WriteMissileLooks(DataBase& s, const SMissileRow& r) {
    const bool bolt = r.type == 1;
    return s.SetField("Texture", bolt ? "TEX_FX_SPARK" : "") && s.SetField("Tail", bolt ? kTexTracer : "") &&
           s.SetField("ScaleGlow", bolt ? 0.8f : 0.0f) && s.SetField("Glow", r.type == 9 ? "TEX_FX_PICKUP" : "") &&
           s.SetField("Tail_Model", r.type == 2 ? "MOD_FX_ROCKET_FIRE" : "");
}

bool WriteExplo(DataBase& s, const char* key, float damage, float radius) {
    return s.Append(key) && s.SetField("Damage", damage) && s.SetField("Radius", radius) &&
           s.SetField("Impulse", damage * 2.0f) && s.SetField("Type0", 1) && s.SetField("Duration0", 0.6f) &&
           s.SetField("Num0", 1) && s.SetField("Scale0", 4.0f) && s.SetField("Texture0", "TEX_FX_SPARK") &&
           s.SetField("NTex0", 1) && s.SetField("Sound", "SND_EXPLOSION") && s.Post();
}

}  // namespace

bool WriteHandlingDefaults(DataBase& s, bool tuned) {
    // Every configuration states the rest of its handling block (the defaults): without the
    // levity values its glider has nothing holding it up.
    const SMechHandling h;
    const std::pair<const char*, float> fields[] = {
        {"ResFrontIdle", h.ResFrontIdle}, {"ResTop", h.ResTop}, {"AngularDamping", tuned ? kSampleAngularDamping : h.AngularDamping},
        {"FrontStab", h.FrontStab}, {"SideStab", h.SideStab}, {"VertStab", h.VertStab},
        {"VertAngle", h.VertAngle}, {"JumpMult", h.JumpMult}, {"StrafeMult", h.StrafeMult},
        {"Careen", h.Careen}, {"DeltaT", h.DeltaT}, {"DeltaS", h.DeltaS}, {"DeltaJump", h.DeltaJump},
        {"DeltaBrake", h.DeltaBrake}, {"DeltaResist", h.DeltaResist}, {"LLength", h.LLength},
        {"LWidthF", h.LWidthF}, {"LWidthB", h.LWidthB}, {"LHeight", h.LHeight}, {"LDemp", h.LDemp},
        {"LDempHeight", h.LDempHeight}, {"LValue", h.LValue}, {"Bounce", h.Bounce},
        {"Friction", h.Friction}, {"InertiaX", h.InertiaX}, {"InertiaY", h.InertiaY},
        {"InertiaZ", h.InertiaZ}};
    bool ok = true;
    for (const auto& [name, value] : fields) ok = ok && s.SetField(name, value);
    return ok;
}

bool WriteSampleEquipment(const std::filesystem::path& baseFolder) {
    sampledata::CSampleDB db(baseFolder);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    bool ok = s.SelectTable("Guns");
    for (const SGunRow& r : kGuns)
        ok = ok && s.Append(r.id) && s.SetField("Model", r.type == 3 ? "MOD_GUN_CORBEL" : "MOD_GUN_SAMPLE") &&
             s.SetField("Type", r.type) && s.SetField("ShootType", r.shootType) && s.SetField("XState", r.xState) &&
             s.SetField("DamageType", r.damageType) && s.SetField("DoubleGun", r.doubleGun ? 1 : 0) &&
             s.SetField("TypeArms", r.typeArms ? 1 : 0) && s.SetField("VType", r.vType ? 1 : 0) &&
             s.SetField("RateOfFire", r.rate) && s.SetField("Damage", r.damage) && s.SetField("Spare", r.spare) &&
             s.SetField("Reconstruction", r.reconstruction) && s.SetField("MaxDistance", r.maxDistance) &&
             s.SetField("Angle", r.angle) && s.SetField("Price", r.price) && s.SetField("Weight", r.weight) &&
             s.SetField("TFire", 10.0f) && s.SetField("TCool", 5.0f) && s.SetField("Missile_1", r.missile1) &&
             s.SetField("Missile_2", r.missile2) && s.SetField("Explo", r.explo) &&
             s.SetField("Sound_1", "SND_GUN_SHOT") && s.SetField("Color", static_cast<int>(0x80FF0000u)) &&
             WriteCockpitMount(s) && WriteGunLooks(s, r) && s.Post();
    ok = ok && s.SelectTable("Missile");
    for (const SMissileRow& r : kMissiles)
        ok = ok && s.Append(r.id) && s.SetField("Model", MissileModel(r.type)) && s.SetField("Material", "MAT_METAL") &&
             s.SetField("Type", r.type) && s.SetField("SubType", r.subType) && s.SetField("NumState", r.numState) &&
             s.SetField("Speed", r.speed) && s.SetField("Damage", r.damage) && s.SetField("DamageType", 4) &&
             s.SetField("Rotate", r.rotate) && s.SetField("LifeTime", r.lifeTime) && s.SetField("Weight", r.weight) &&
             s.SetField("Distance_Detonation", r.distDet) && s.SetField("Detonation_Delay", r.detDelay) &&
             s.SetField("Collision_Dist", r.collisionDist) && s.SetField("Scale", r.scale) &&
             s.SetField("Price", r.price) && s.SetField("Explo", r.explo) && s.SetField("SubMissile", r.sub) &&
             s.SetField("Resistance", 0.05f) && WriteMissileLooks(s, r) && s.Post();
    ok = ok && s.SelectTable("Equipment");
    for (const SEqpRow& r : kEquipment)
        ok = ok && s.Append(r.id) && s.SetField("Type", r.type) && s.SetField("Power", r.power) &&
             s.SetField("Damage", r.durability) && s.SetField("Weight", r.weight) && s.SetField("Value1", r.v1) &&
             s.SetField("Value2", r.v2) && s.SetField("Value3", r.v3) && s.SetField("Price", r.price) && s.Post();
    ok = ok && s.SelectTable("ModPack");
    for (int i = 1; i <= 5; ++i) {
        char id[32];
        std::snprintf(id, sizeof(id), "MOD_TURBO_%d", i);
        ok = ok && s.Append(id) && s.SetField("Model", "MOD_BONUS_SAMPLE") && s.SetField("Type", 2) &&
             s.SetField("SubType", 2) && s.SetField("Value", 0.05f) && s.Post();
    }
    // The engine-tuning family (Type 1): all five fitted make it complete (the vacuum flame).
    for (int i = 1; i <= 5; ++i) {
        char id[32];
        std::snprintf(id, sizeof(id), "MOD_GRIP_%d", i);
        ok = ok && s.Append(id) && s.SetField("Model", "MOD_BONUS_SAMPLE") && s.SetField("Type", 1) &&
             s.SetField("SubType", 3) && s.SetField("Value", 0.1f) && s.Post();
    }
    ok = ok && s.SelectTable("Configs");
    static const char* const kIdNames[9] = {"Glider", "Gun1", "Gun2", "Reactor", "Reactor2",
                                            "Engine", "Engine2", "Shield", "Armor"};
    // The configurations the game names itself, each another's twin under its own id (its
    // rows last, so the rows before them keep their places). A twin belongs to no league: in
    // its original's it would stand twice, under one name, in a network game's glider choice,
    // and be drawn twice as often for a quick race's opponents.
    std::vector<SConfigRow> rows(std::begin(kConfigs), std::end(kConfigs));
    for (const auto& [twin, of] : kTwins)
        for (const SConfigRow& r : kConfigs)
            if (std::strcmp(r.id, of) == 0) {
                rows.push_back(r);
                rows.back().id = twin;
                rows.back().league = 0;
            }
    for (const SConfigRow& r : rows) {
        ok = ok && s.Append(r.id) && s.SetField("Name", r.name) && s.SetField("Rating", r.rating) &&
             s.SetField("League", r.league);
        for (int i = 0; i < 9; ++i) ok = ok && s.SetField(kIdNames[i], r.ids[i]);
        ok = ok && s.SetField("Name_Missile1", r.missile1) && s.SetField("Count_Missile1", r.count1) &&
             s.SetField("Name_Missile2", r.missile2) && s.SetField("Count_Missile2", r.count2) &&
             s.SetField("Weight", r.weight) && s.SetField("EngineMult", r.engineMult) &&
             s.SetField("ResFront", r.resFront) && s.SetField("Turbulence", r.turbulence) &&
             s.SetField("ResSide", r.resSide) && s.SetField("Rotate", r.rotate) && s.SetField("BrakeMult", r.brakeMult);
        ok = ok && WriteHandlingDefaults(s, std::strcmp(r.id, kCfgStartup) != 0);
        ok = ok && s.Post();
    }
    ok = ok && s.SelectTable("CfgEquipment");
    for (const auto& row : kCfgRows)
        ok = ok && s.Append(row[0]) && s.SetField("CFG", row[1]) && s.SetField("EQP", row[2]) && s.Post();
    // A twin carries its original's extra equipment too.
    for (const auto& [twin, of] : kTwins) {
        int twinRow = 0;
        for (const auto& row : kCfgRows) {
            if (std::strcmp(row[1], of) != 0) continue;
            char id[32];
            std::snprintf(id, sizeof(id), "%s_E%d", twin, twinRow++);
            ok = ok && s.Append(id) && s.SetField("CFG", twin) && s.SetField("EQP", row[2]) && s.Post();
        }
    }
    ok = ok && s.SelectTable("Explosions") && WriteExplo(s, "EXP_DEFAULT", 25, 15) && WriteExplo(s, "EXP_WATER", 10, 12) &&
         WriteExplo(s, kExploHit, 50, 8) && WriteExplo(s, kExploRocket, 30, 20);
    ok = ok && s.SelectTable("Stones") && s.Append(kTarget) && s.SetField("Model", "MOD_BONUS_SAMPLE") &&
         s.SetField("Material", "MAT_METAL") && s.SetField("Strength", 1000.0f) && s.SetField("Weight", 0.0f) && s.Post();
    return db.Close() && ok;
}

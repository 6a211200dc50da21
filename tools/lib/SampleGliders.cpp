/*
 * Fills the sample database with a row for each glider kind in kRows, one wreck record and the
 * three explosions of a glider. The glider rows are written first and already name the wreck and
 * EXP_GLIDER_BLAST, which the same run appends afterwards. One flag, ok, links the steps: after
 * the first failure the remaining store calls are skipped, but the opened database is still
 * closed.
 */
#include "tools/lib/SampleGliders.h"

#include "engine/DataBase.h"
#include "tools/lib/SampleData.h"

namespace {

struct SGliderRow {
    const char* id;
    const char* model;
    int standard;
    // A bit mask: the gunship's 514 is 512 + 2, so two bits are set. With 0 the guns come from the
    // glider's class.
    int gunMask;
    int special;
    // Five floats filled by position in kRows, so two swapped values still compile. The Scout's
    // read as price 12000, restore 2, power 1, weight 10, strength 100.
    float price, restore, power, weight, strength;
};

// Prices and strengths rise with the class; the gunship carries the light pair and a heavy gun.
const SGliderRow kRows[] = {
    {samplegliders::kScout, "MOD_GLIDER_SCOUT", 2, 0, 0, 12000.0f, 2.0f, 1.0f, 10.0f, 100.0f},
    {samplegliders::kRacer, "MOD_GLIDER_RACER", 3, 0, 0, 30000.0f, 3.0f, 1.2f, 10.0f, 140.0f},
    {samplegliders::kGunship, "MOD_GLIDER_GUNSHIP", 3, 514, 2, 55000.0f, 4.0f, 1.1f, 14.0f, 200.0f},
    {samplegliders::kViper, "MOD_GLIDER_VIPER", 2, 0, 0, 18000.0f, 2.0f, 1.15f, 9.0f, 90.0f},
    {samplegliders::kManta, "MOD_GLIDER_MANTA", 3, 0, 0, 42000.0f, 3.5f, 1.05f, 12.0f, 180.0f},
};

}  // namespace

bool WriteSampleGliders(const std::filesystem::path& baseFolder) {
    sampledata::CSampleDB db(baseFolder);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    bool ok = s.SelectTable(samplegliders::kCategory);
    for (const SGliderRow& r : kRows) {
        ok = ok && s.Append(r.id) && s.SetField("Model", r.model) && s.SetField("Material", "MAT_GLIDER") &&
             s.SetField("CollisionSound", "SND_HIT") &&
             s.SetField("Weight", r.weight) && s.SetField("Strength", r.strength) &&
             s.SetField("Explo", "EXP_GLIDER_BLAST") && s.SetField("NewObjType", samplegliders::kWreckCategory) &&
             s.SetField("NewObject", samplegliders::kWreck) && s.SetField("Standard", r.standard) &&
             s.SetField("Price", r.price) && s.SetField("Restore", r.restore) && s.SetField("Special", r.special) &&
             s.SetField("Power", r.power) && s.SetField("MaterialDead", "MAT_METAL") &&
             s.SetField("GunMask", r.gunMask) && s.Post();
    }
    // The wreck tumbles on: a dynamic body of the glider's model.
    ok = ok && s.SelectTable(samplegliders::kWreckCategory) && s.Append(samplegliders::kWreck) &&
         s.SetField("Model", samplegliders::kModel) && s.SetField("Material", "MAT_METAL") &&
         s.SetField("Weight", 10.0f) && s.SetField("LifeTime", 30.0f) && s.Post();
    // The glider's explosions: the fire that follows a wreck down (no damage), the blast it ends in
    // two seconds later, and the sparks of a part giving way.
    auto explo = [&s](const char* key, float damage, float radius, const char* texture, float duration, int count,
                      float scale) {
        // Impulse follows from damage: the blast's 40 gives 160, a damage of 0 gives no push. The
        // second set of fields is drawn at 0.3 of the scale, 4.2 for the blast's 14.
        return s.Append(key) && s.SetField("Damage", damage) && s.SetField("Radius", radius) &&
               s.SetField("Impulse", damage * 4.0f) && s.SetField("Type0", 1) && s.SetField("Duration0", duration) &&
               s.SetField("Num0", 1) && s.SetField("Scale0", scale) && s.SetField("Texture0", "TEX_FX_EXPLOSION") &&
               s.SetField("NTex0", 1) && s.SetField("Type1", 6) && s.SetField("Duration1", duration) &&
               s.SetField("Num1", count) && s.SetField("Scale1", 0.3f * scale) && s.SetField("Speed1", 8.0f) &&
               s.SetField("Texture1", texture) && s.SetField("NTex1", 1) && s.Post();
    };
    // The table has to be selected before explo runs, because the lambda appends to the current
    // one.
    ok = ok && s.SelectTable("Explosions") && explo("EXP_GLIDER_DOWN", 0.0f, 10.0f, "TEX_FX_FIRE", 2.0f, 12, 6.0f) &&
         explo("EXP_GLIDER_BLAST", 40.0f, 30.0f, "TEX_FX_SMOKE", 1.2f, 16, 14.0f) &&
         explo("EXP_GL_PART", 0.0f, 4.0f, "TEX_FX_SPARK", 0.5f, 6, 2.0f);
    // Close stands first so that a failed write cannot short-circuit it away.
    return db.Close() && ok;
}

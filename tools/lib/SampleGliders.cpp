#include "tools/lib/SampleGliders.h"

#include "engine/DataBase.h"
#include "tools/lib/SampleData.h"

namespace {

struct SGliderRow {
    const char* id;
    int standard;
    int gunMask;
    int special;
    float price, restore, power, weight, strength;
};

// Prices and strengths rise with the class; the gunship carries the light pair and a heavy gun.
const SGliderRow kRows[] = {
    {samplegliders::kScout, 2, 0, 0, 12000.0f, 2.0f, 1.0f, 10.0f, 100.0f},
    {samplegliders::kRacer, 3, 0, 0, 30000.0f, 3.0f, 1.2f, 10.0f, 140.0f},
    {samplegliders::kGunship, 3, 514, 2, 55000.0f, 4.0f, 1.1f, 14.0f, 200.0f},
};

}  // namespace

bool WriteSampleGliders(const std::filesystem::path& baseFolder) {
    sampledata::CSampleDB db(baseFolder);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    bool ok = s.SelectTable(samplegliders::kCategory);
    for (const SGliderRow& r : kRows) {
        ok = ok && s.Append(r.id) && s.SetField("Model", samplegliders::kModel) && s.SetField("Material", "MAT_GLIDER") &&
             s.SetField("CollisionSound", "SND_HIT") &&
             s.SetField("Weight", r.weight) && s.SetField("Strength", r.strength) &&
             s.SetField("Explo", "EXP_GLIDER_DOWN") && s.SetField("NewObjType", samplegliders::kWreckCategory) &&
             s.SetField("NewObject", samplegliders::kWreck) && s.SetField("Standard", r.standard) &&
             s.SetField("Price", r.price) && s.SetField("Restore", r.restore) && s.SetField("Special", r.special) &&
             s.SetField("Power", r.power) && s.SetField("MaterialDead", "MAT_METAL") &&
             s.SetField("GunMask", r.gunMask) && s.Post();
    }
    // The wreck tumbles on: a dynamic body of the glider's model.
    ok = ok && s.SelectTable(samplegliders::kWreckCategory) && s.Append(samplegliders::kWreck) &&
         s.SetField("Model", samplegliders::kModel) && s.SetField("Material", "MAT_METAL") &&
         s.SetField("Weight", 10.0f) && s.SetField("LifeTime", 30.0f) && s.Post();
    return db.Close() && ok;
}

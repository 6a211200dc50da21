// The "Materials" and "Surfaces" tables of the sample database: the physical materials of
// the ground, the water, gliders and track objects, and the surfaces that the sample
// landscapes' vertices name by their ids.
#include <cstdio>

#include "engine/DataBase.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLocation.h"

namespace {

// One row of "Materials". The rows below fill it by position, so a member moved or added here must
// be moved in every row too: swapped neighbours of the same type, such as bounce and friction,
// still compile and land in the wrong column.
struct SSampleMaterial {
    const char* id;
    // Effect ids, written as they stand. An empty string leaves the material without an id for
    // that contact, as in the slip of MAT_WOOD.
    const char* collision;
    const char* slip;
    const char* roll;
    int priority;
    int combine;
    float bounce, friction, staticFriction, density;
    // Bit masks for CollisionGroup and CollisionGroupEx; -1 has all bits set.
    int classes, exclusion;
};

// Lower priority wins the effect of a contact: water and metal show theirs over the ground.
const SSampleMaterial kMaterials[] = {
    {"MAT_GROUND", "EXP_DUST", "EXP_DUST_SLIP", "EXP_DUST_ROLL", 5, 2, 0.2f, 0.6f, 1.0f, 1.5f, -1, 0},
    {"MAT_ROCK", "EXP_ROCK_CHIPS", "EXP_ROCK_SLIP", "EXP_ROCK_CHIPS", 3, 2, 0.4f, 0.5f, 1.0f, 2.5f, -1, 0},
    {"MAT_SAND", "EXP_SAND", "EXP_SAND", "EXP_SAND", 4, 0, 0.1f, 0.8f, 1.0f, 1.6f, -1, 0},
    {"MAT_ROAD", "EXP_DUST_ROAD", "EXP_DUST_ROAD", "EXP_DUST_ROAD", 6, 2, 0.3f, 0.4f, 1.0f, 2.2f, -1, 0},
    {"MAT_WATER", "EXP_SPLASH", "EXP_SPLASH", "EXP_SPLASH", 1, 0, 0.0f, 0.1f, 0.2f, 1.0f, -1, 0},
    {"MAT_METAL", "EXP_SPARKS", "EXP_SPARKS_SLIP", "EXP_SPARKS", 2, 2, 0.5f, 0.3f, 1.0f, 7.8f, -1, 0},
    {"MAT_GLIDER", "EXP_SPARKS", "EXP_SPARKS_SLIP", "EXP_SPARKS_ROLL", 2, 1, 0.6f, 0.2f, 1.0f, 1.0f, -1, 0},
    {"MAT_WOOD", "EXP_SPLINTERS", "", "EXP_SPLINTERS", 3, 2, 0.3f, 0.5f, 1.0f, 0.7f, -1, 0},
    {"MAT_RUBBER", "EXP_DUST", "", "", 4, 3, 0.9f, 0.9f, 1.0f, 1.2f, -1, 0},
    // Effects and sensors: touch nothing but what shares their classes.
    {"MAT_GHOST", "", "", "", 9, 2, 0.0f, 0.0f, 0.0f, 0.1f, 0x40000000, 0},
};

// One detail model slot of a surface. A null model marks the slot as unused, and its other values
// then never reach the table.
struct SSampleDetail {
    const char* model;
    float freq, scale;
    int type;
};

// One row of "Surfaces", also filled by position. The material and texture members hold ids of
// other tables' records, not file names, and an empty string means the surface names none.
struct SSampleSurface {
    const char* id;
    // Taken from the sampleloc constants rather than typed as a number, so that the table and
    // other users of those constants agree on the id.
    int gid;
    const char* material;
    const char* texture;
    const char* textureFull;
    const char* textureDetail;
    const char* textureBump;
    // For grass, samples is 4 because its full texture is painted as an atlas of 2 x 2 variants;
    // change one only with the other.
    int vertical, samples;
    bool regular, specDetail, diffBump;
    float height, width;
    // Filled from the front: the writer stops at the first null model, so a model in the second
    // slot behind an empty first one would be dropped.
    SSampleDetail details[2];
};

// Each material id here must match one in kMaterials. Several surfaces may share one: grass and
// snow both use MAT_GROUND, sand and dune both use MAT_SAND.
const SSampleSurface kSurfaces[] = {
    {"SURF_GRASS", sampleloc::kSurfaceGrass, "MAT_GROUND", "TEX_TERRAIN_GRASS", "TEX_TERRAIN_GRASS_FULL",
     "TEX_DETAIL_GRASS", "", 0, 4, false, false, false, 5.0f, 1.25f,
     {{"MOD_DETAIL_GRASS", 1.0f, 1.0f, 0}, {"MOD_DETAIL_STONE", 0.2f, 0.8f, 2}}},
    {"SURF_ROCK", sampleloc::kSurfaceRock, "MAT_ROCK", "TEX_TERRAIN_ROCK", "", "TEX_DETAIL_ROCK", "TEX_BUMP_ROCK", 1, 0,
     false, false, true, 5.0f, 1.25f, {{"MOD_DETAIL_STONE", 0.5f, 1.2f, 1}, {nullptr, 0, 1, 0}}},
    {"SURF_SAND", sampleloc::kSurfaceSand, "MAT_SAND", "TEX_TERRAIN_SAND", "", "TEX_DETAIL_SAND", "", 0, 0, false,
     false, false, 5.0f, 1.25f, {{nullptr, 0, 1, 0}, {nullptr, 0, 1, 0}}},
    {"SURF_SNOW", sampleloc::kSurfaceSnow, "MAT_GROUND", "TEX_TERRAIN_SNOW", "", "TEX_DETAIL_SNOW", "", 0, 0, false,
     false, false, 5.0f, 1.25f, {{"MOD_DETAIL_STONE", 0.1f, 0.8f, 2}, {nullptr, 0, 1, 0}}},
    {"SURF_DUNE", sampleloc::kSurfaceDune, "MAT_SAND", "TEX_TERRAIN_DUNE", "", "TEX_DETAIL_DUNE", "", 0, 0, false,
     false, false, 5.0f, 1.25f, {{nullptr, 0, 1, 0}, {nullptr, 0, 1, 0}}},
    {"SURF_ROAD", sampleloc::kSurfaceRoad, "MAT_ROAD", "TEX_TERRAIN_ROAD", "", "TEX_DETAIL_ROAD", "", 0, 0, true, false,
     false, 5.0f, 1.25f, {{nullptr, 0, 1, 0}, {nullptr, 0, 1, 0}}},
};

}  // namespace

// Fills both tables through one open database. The first call that fails ends the run with false,
// before the final Close.
bool WriteSampleTerrainTables(const std::filesystem::path& base) {
    sampledata::CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    if (!s.SelectTable("Materials")) return false;
    for (const SSampleMaterial& m : kMaterials) {
        // Append starts the record, the SetField calls fill it and Post finishes it. The && chain
        // keeps that order and stops at the first failure, so a half-filled record is not posted.
        bool ok = s.Append(m.id) && s.SetField("ExploCollision", m.collision) && s.SetField("ExploSlip", m.slip) &&
                  s.SetField("ExploRoll", m.roll) && s.SetField("ExploPriority", m.priority) &&
                  s.SetField("CombineMode", m.combine) && s.SetField("Bounce", m.bounce) &&
                  s.SetField("Friction", m.friction) && s.SetField("StaticFriction", m.staticFriction) &&
                  s.SetField("Density", m.density) && s.SetField("CollisionGroup", m.classes) &&
                  s.SetField("CollisionGroupEx", m.exclusion) && s.Post();
        if (!ok) return false;
    }
    if (!s.SelectTable("Surfaces")) return false;
    for (const SSampleSurface& f : kSurfaces) {
        // The record stays open after this chain, because the detail columns are still to come;
        // Post follows the loop below.
        bool ok = s.Append(f.id) && s.SetField("Material", f.material) && s.SetField("Texture", f.texture) &&
                  s.SetField("TextureFull", f.textureFull) && s.SetField("TextureDetail", f.textureDetail) &&
                  s.SetField("TextureBump", f.textureBump) && s.SetField("GID", f.gid) &&
                  s.SetField("Vertical", f.vertical) && s.SetField("Samples", f.samples) &&
                  s.SetField("Animated", 0) && s.SetField("Regular", f.regular ? 1 : 0) &&
                  s.SetField("SpecDetail", f.specDetail ? 1 : 0) && s.SetField("DiffBump", f.diffBump ? 1 : 0) &&
                  s.SetField("SELFILLUM", 0) && s.SetField("Height", f.height) && s.SetField("Width", f.width) &&
                  s.SetField("SI_Period", 0.0f) && s.SetField("SI_Force", 0.0f) && s.SetField("IDHorizont", "SURF_GRASS");
        // Testing ok here skips the details when the fields above failed, and ends the loop when a
        // detail field fails.
        for (int n = 0; ok && n < 2; ++n) {
            const SSampleDetail& d = f.details[n];
            if (!d.model) break;
            char name[32];
            // Columns count from 1 and slots from 0: slot 0 goes to Model1, Freq1, Scale1 and
            // Type1.
            std::snprintf(name, sizeof(name), "Model%d", n + 1);
            ok = s.SetField(name, d.model);
            std::snprintf(name, sizeof(name), "Freq%d", n + 1);
            ok = ok && s.SetField(name, d.freq);
            std::snprintf(name, sizeof(name), "Scale%d", n + 1);
            ok = ok && s.SetField(name, d.scale);
            std::snprintf(name, sizeof(name), "Type%d", n + 1);
            ok = ok && s.SetField(name, d.type);
        }
        if (!ok || !s.Post()) return false;
    }
    // The result of Close is passed on, so a failure at this last step also reaches the caller.
    return db.Close();
}

/*
 * Prepares the table of glider kinds that the gliders read their model data from. The constructor
 * describes the extra table fields, Init binds the table and fills in derived values, and
 * InitGlider then reads each record's model for animations, mounts, damage points and size. The
 * model manager has to exist before Init runs, or the records stay without model data. modelReady
 * is set as the last step of a successful read, and the physics setup of a glider tests it before
 * building a shape.
 */
#include "objects/GliderManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/Log.h"
#include "objects/WorldSlots.h"
#include "resources/ComplexObject.h"
#include "resources/ModelManager.h"

namespace {

// Comparing over the whole name field makes the match exact and stops at its end even if the name
// fills it without a terminator. The first match wins.
int FindAnimation(CModel* part, const char* name) {
    for (int i = 0; i < part->m_iAnimations && i < kModelMaxAnimations; ++i)
        if (std::strncmp(part->m_Animations[i].szName, name, sizeof(part->m_Animations[i].szName)) == 0) return i;
    return -1;
}

}  // namespace

void FillGliderAnimSet(CModel* part, SGliderAnimSet& set) {
    set = SGliderAnimSet{};
    if (!part) return;
    const int forward = FindAnimation(part, "FORWARD"), accel = FindAnimation(part, "ACCEL");
    set.aIndex[0] = FindAnimation(part, "ROTATE");
    // Takes whichever of the two stands later in the part: FORWARD at 1 and ACCEL at 4 give 4, and
    // a missing one loses as -1.
    set.aIndex[1] = accel > forward ? accel : forward;
    set.aIndex[2] = FindAnimation(part, "JUMP");
    set.aIndex[3] = FindAnimation(part, "STRAFE");
    set.aIndex[4] = FindAnimation(part, "AMBIENT");
}

// Returns null when memory runs out.
IInterface* CreateGliderManager() { return new (std::nothrow) CGliderManager(); }

CGliderManager::CGliderManager() {
    SGliderRecord& d = DefaultRecord();
    d.CollisionSound = SNameID("SND_G_HIT_GLIDER");
    AddFieldDesc(OBJ_FIELD(d, Standard, "Standard", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, Price, "Price", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Restore, "Restore", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Special, "Special", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, Power, "Power", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, MaterialDead, "MaterialDead", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, GunMask, "GunMask", ftInteger));
}

CGliderManager::~CGliderManager() {}

bool CGliderManager::Init(const SNameID& type, const char* tableName, int factory) {
    // A factory of 0 selects the glider object's own slot.
    XTRY
    const bool bound = CObjectManager::Init(type, tableName, factory != 0 ? factory : g_iSlot_IGliderObject);
    for (int i = 0; i < m_Records.GetCount(); ++i) {
        SGliderRecord* r = GetGliderByIndex(i);
        if (!r) continue;
        r->shopFlagB = (r->Special & 2) == 0;
        r->shopFlagA = (r->Special & 1) == 0 && r->Standard > 2;
        // Zero counts as not set: Standard 3 gets 513 and Standard 2 gets 1, while a mask from the
        // table is kept.
        if (r->GunMask == 0) r->GunMask = r->Standard > 2 ? 513 : 1;
        // Cleared first, so a record whose model cannot be read now is not taken for ready.
        r->modelReady = false;
        InitGlider(i);
    }
    return bound;
    XCATCH("CGliderManager::Init")
}

void CGliderManager::InitGlider(int index) {
    XTRY
    SGliderRecord* r = GetGliderByIndex(index);
    if (!r || r->Model.IsEmpty() || !g_pModelManager) return;
    g_pModelManager->ResolveID(r->Model);
    if (r->Model.iID < 0) return;
    CComplexObject* model = g_pModelManager->GetModelForce(r->Model);
    if (!model) return;
    const char* recordName = GetItem(index).id.szID;
    CModel* main = model->GetModel(0);
    if (!main) main = model->GetModel(1);
    FillGliderAnimSet(main, r->aAnimSets[0]);
    for (int k = 0; k < SGliderRecord::kFireMounts; ++k) {
        char name[8];
        if (k == 0) std::snprintf(name, sizeof(name), "FIRE");
        else std::snprintf(name, sizeof(name), "FIRE%d", k);
        try {
            r->aFireParts[k] = model->FindPart(name);
            // A missing mount is normal and is skipped; its negative index marks it as absent.
            if (r->aFireParts[k] < 0) continue;
            CModel* part = model->GetModel(r->aFireParts[k]);
            FillGliderAnimSet(part, r->aFireAnimSets[k]);
            if (!part || !CreateTransData(r->aFireTransData[k], part))
                g_Log.Error("TransData error in %s", recordName);
        } catch (...) {
            g_Log.Error("Exception in %s", name);
            // Passed on after logging the mount's name, so modelReady is not reached.
            throw;
        }
    }
    static const char* const kGunNames[SGliderRecord::kGunMounts] = {"LIGHTGUN", "LIGHTGUN1", "HEAVYGUN", "HEAVYGUN1",
                                                                      "ROCKET"};
    try {
        // Handled apart from the other guns because only this mount also gets transform data.
        r->aGunParts[0] = model->FindPart(kGunNames[0]);
        if (r->aGunParts[0] >= 0) {
            CModel* part = model->GetModel(r->aGunParts[0]);
            FillGliderAnimSet(part, r->aAnimSets[1]);
            if (!part || !CreateTransData(r->lightGunTransData, part)) g_Log.Error("TransData error in %s", recordName);
        }
    } catch (...) {
        g_Log.Error("Exception in LIGHTGUN");
        throw;
    }
    for (int g = 1; g < SGliderRecord::kGunMounts; ++g) {
        r->aGunParts[g] = model->FindPart(kGunNames[g]);
        // Set 0 belongs to the hull, so gun g uses set 1 + g.
        if (r->aGunParts[g] >= 0) FillGliderAnimSet(model->GetModel(r->aGunParts[g]), r->aAnimSets[1 + g]);
    }
    r->damagePointCount = 0;
    if (main) {
        const int count = main->m_iParts < SGliderRecord::kMaxDamagePoints ? main->m_iParts : SGliderRecord::kMaxDamagePoints;
        for (int i = 0; i < count; ++i) {
            const float* p = main->m_Parts[i].vPosition;
            r->aDamagePoints[i].direction = D3DXVECTOR3(p[0], p[1], p[2]);
            // One bit per point: part 0 has 1, part 3 has 8.
            r->aDamagePoints[i].bit = 1 << i;
        }
        r->damagePointCount = count < 0 ? 0 : count;
    }
    r->modelSize = model->GetMaxSize();
    // A radius of 20 gives 0.45 + 0.9 = 1.35.
    r->radiusFactor = 0.0225f * model->GetRadius() + 0.9f;
    r->modelReady = true;
    XCATCH("CGliderManager::InitGlider")
}

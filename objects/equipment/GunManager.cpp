/*
 * Describes the gun table's columns to the database base class and prepares loaded records for
 * use. Init loads the table, then takes muzzle parts and the firing animation from each gun's
 * model and unpacks its colour. FillRecord converts the rate of fire on the way in, and SaveRecord
 * converts it back just for the write. GetMaxDamage caches its result in the record and asks the
 * explosion or missile manager for it, so those need their data before the first call.
 */
#include "objects/equipment/GunManager.h"

#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MissileManager.h"
#include "objects/track/Explosion.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "resources/ModelManager.h"

// Output order is red, green, blue, alpha, while alpha sits in the top byte of the input. Each
// byte is divided by 255, so 0x80FF0000 gives 1, 0, 0 and about 0.502.
void GunColourFloats(std::uint32_t argb, float out[4]) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

// GetMaxDamage treats a type missing from this list, unknown values included, as a missile gun and
// reads Missile[0] instead of Damage.
bool IsRayShootType(int t) { return t == 1 || t == 3 || t == 6 || t == 7 || t == 8 || t == 10; }

// The table is given the address of m_DefaultRecord, so that member has to stay declared before
// m_Records: members are built in declaration order and destroyed in reverse.
CGunManager::CGunManager() : m_Records(sizeof(SGunRecord), &m_DefaultRecord) {
    SetRecordTable(&m_Records);
    using R = SGunRecord;
    AddFieldDesc(DB_FIELD(R, Model, "Model", ftNameID));
    AddFieldDesc(DB_FIELD(R, FXModel, "FXModel", ftNameID));
    AddFieldDesc(DB_FIELD(R, FXModel2, "FXModel2", ftNameID));
    AddFieldDesc(DB_FIELD(R, ShootTex, "ShootTex", ftNameID));
    AddFieldDesc(DB_FIELD(R, ShootTex1, "ShootTex1", ftNameID));
    AddFieldDesc(DB_FIELD(R, ShootTex2, "ShootTex2", ftNameID));
    AddFieldDesc(DB_FIELD(R, ShootTex3, "ShootTex3", ftNameID));
    for (int i = 0; i < 2; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "Missile_%d", i + 1);
        // Array elements get their offset by hand: an SNameID takes 36 bytes, so Missile_2 lies 36
        // bytes after Missile_1.
        AddFieldDesc(SFieldDesc(static_cast<int>(offsetof(R, Missile) + i * sizeof(SNameID)), name, ftNameID, 36));
    }
    for (int i = 0; i < 2; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "Sound_%d", i + 1);
        AddFieldDesc(SFieldDesc(static_cast<int>(offsetof(R, Sound) + i * sizeof(SNameID)), name, ftNameID, 36));
    }
    for (int i = 0; i < 2; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "SoundEnd_%d", i + 1);
        AddFieldDesc(SFieldDesc(static_cast<int>(offsetof(R, SoundEnd) + i * sizeof(SNameID)), name, ftNameID, 36));
    }
    AddFieldDesc(DB_FIELD(R, Explo, "Explo", ftNameID));
    AddFieldDesc(DB_FIELD(R, Standard, "Standard", ftInteger));
    AddFieldDesc(DB_FIELD(R, Type, "Type", ftInteger));
    AddFieldDesc(DB_FIELD(R, DoubleGun, "DoubleGun", ftBoolean));
    AddFieldDesc(DB_FIELD(R, XState, "XState", ftInteger));
    AddFieldDesc(DB_FIELD(R, ShootType, "ShootType", ftInteger));
    AddFieldDesc(DB_FIELD(R, DamageType, "DamageType", ftInteger));
    AddFieldDesc(DB_FIELD(R, TypeArms, "TypeArms", ftBoolean));
    AddFieldDesc(DB_FIELD(R, VType, "VType", ftBoolean));
    AddFieldDesc(DB_FIELD(R, NoTrade, "NoTrade", ftBoolean));
    AddFieldDesc(DB_FIELD(R, Icon, "Icon", ftInteger));
    AddFieldDesc(DB_FIELD(R, ShootScale, "ShootScale", ftFloat));
    AddFieldDesc(DB_FIELD(R, RateOfFire, "RateOfFire", ftFloat));
    AddFieldDesc(DB_FIELD(R, Damage, "Damage", ftFloat));
    AddFieldDesc(DB_FIELD(R, Power, "Power", ftFloat));
    AddFieldDesc(DB_FIELD(R, Spare, "Spare", ftFloat));
    AddFieldDesc(DB_FIELD(R, Reconstruction, "Reconstruction", ftFloat));
    AddFieldDesc(DB_FIELD(R, FXTime, "FXTime", ftFloat));
    AddFieldDesc(DB_FIELD(R, FXModelTime, "FXModelTime", ftFloat));
    AddFieldDesc(DB_FIELD(R, TFire, "TFire", ftFloat));
    AddFieldDesc(DB_FIELD(R, TCool, "TCool", ftFloat));
    AddFieldDesc(DB_FIELD(R, Inside_Mul, "Inside_Mul", ftFloat));
    AddFieldDesc(DB_FIELD(R, Inside_X, "Inside_X", ftFloat));
    AddFieldDesc(DB_FIELD(R, Inside_Y, "Inside_Y", ftFloat));
    AddFieldDesc(DB_FIELD(R, Inside_Z, "Inside_Z", ftFloat));
    AddFieldDesc(DB_FIELD(R, MaxDistance, "MaxDistance", ftFloat));
    AddFieldDesc(DB_FIELD(R, Price, "Price", ftFloat));
    AddFieldDesc(DB_FIELD(R, Weight, "Weight", ftFloat));
    AddFieldDesc(DB_FIELD(R, Angle, "Angle", ftFloat));
    AddFieldDesc(DB_FIELD(R, Color, "Color", ftInteger6));
}

// Members are destroyed before the base class destructor runs, so the base must let go of
// m_Records here or it would hold a pointer to a dead table.
CGunManager::~CGunManager() { SetRecordTable(nullptr); }

bool CGunManager::Init(const SNameID& tableName) {
    XTRY
    const bool ok = CDBManager::Init(tableName);
    for (int i = 0; i < m_Records.GetCount(); ++i) {
        SNameID id = GetItem(i).id;
        id.iID = i;
        InitGun(id);
        if (SGunRecord* r = GetGunByIndex(i)) GunColourFloats(r->Color, r->aColor);
    }
    return ok;
    XCATCH("CGunManager::Init")
}

void* CGunManager::FillRecord(SNameID& id, IDBDataSet* dataSet, void* buffer) {
    XTRY
    void* filled = CDBManager::FillRecord(id, dataSet, buffer);
    // 120 shots per minute in the table become 2 per second here. A null result from the base
    // class is passed on as it is.
    if (SGunRecord* r = static_cast<SGunRecord*>(filled)) r->RateOfFire *= kPerMinute;
    return filled;
    XCATCH("CGunManager::FillRecord")
}

bool CGunManager::SaveRecord(SNameID& id) {
    XTRY
    SGunRecord* r = GetGun(id);
    if (!r) return CDBManager::SaveRecord(id);
    // The record itself is scaled for the write, so 2 per second becomes 120. The rate is put back
    // whether or not the save succeeded; otherwise the gun would fire 60 times too fast.
    r->RateOfFire *= 60.0f;
    const bool ok = CDBManager::SaveRecord(id);
    r->RateOfFire *= kPerMinute;
    return ok;
    XCATCH("CGunManager::SetDataToDB")
}

void CGunManager::InitGun(SNameID& id) {
    XTRY
    SGunRecord* r = GetGun(id);
    if (!r) return;
    CComplexObject* model = nullptr;
    if (g_pModelManager && !r->Model.IsEmpty()) {
        g_pModelManager->ResolveID(r->Model);
        if (r->Model.iID >= 0) model = g_pModelManager->GetModelForce(r->Model);
    }
    // A gun without a model, or whose model has no FX part, keeps this origin as its muzzle point.
    r->muzzlePoint = D3DXVECTOR3(0, 0, 0);
    r->initialised = true;
    if (model) {
        static const char* const kParts[3] = {"FX", "FX1", "FX2"};
        for (int k = 0; k < 3; ++k) r->aMuzzleParts[k] = model->FindPart(kParts[k]);
        if (r->aMuzzleParts[0] >= 0)
            if (CModel* fx = model->GetModel(r->aMuzzleParts[0])) r->muzzlePoint = fx->GetCenter();
        // -1 means the model exists but its part 0 has no animation named FIRE; a gun without a
        // model gets 0 instead. The name must match in full and in case, and the first match wins.
        r->fireAnimation = -1;
        if (CModel* first = model->GetModel(0))
            for (int a = 0; a < first->m_iAnimations && a < kModelMaxAnimations; ++a)
                if (std::strncmp(first->m_Animations[a].szName, "FIRE", sizeof(first->m_Animations[a].szName)) == 0) {
                    r->fireAnimation = a;
                    break;
                }
    } else {
        for (int k = 0; k < 3; ++k) r->aMuzzleParts[k] = -1;
        r->fireAnimation = 0;
    }
    XCATCH("CGunManager::InitGun")
}

void CGunManager::GetParam(const SNameID& id, SGunRecord& out, bool) {
    XTRY
    if (id.iID >= 0 && id.iID < m_Records.GetCount())
        if (const SGunRecord* r = GetGunByIndex(id.iID)) out = *r;
    XCATCH("CGunManager::GetParam")
}

// Goes by id.iID alone; a bad index or missing record returns 0 and leaves parts untouched. The
// three values are worked out once and kept, so after changing Damage, Explo or the missile, set
// aMaxDamage[0] back to kMaxDamageUnset.
float CGunManager::GetMaxDamage(const SNameID& id, D3DXVECTOR3& parts, bool withSplash) {
    XTRY
    if (id.iID < 0 || id.iID >= m_Records.GetCount()) return 0.0f;
    SGunRecord* r = GetGunByIndex(id.iID);
    if (!r) return 0.0f;
    if (IsRayShootType(r->ShootType)) {
        if (r->aMaxDamage[0] == kMaxDamageUnset) {
            r->aMaxDamage[0] = r->Damage;
            r->aMaxDamage[1] = 0.0f;
            // Without an explosion manager or a matching record, splash stays 0, and that 0 is
            // cached too.
            if (CExploManager* explo = GetExploManager(); explo && !r->Explo.IsEmpty())
                if (SExploRecord* e = static_cast<SExploRecord*>(explo->GetData(r->Explo))) r->aMaxDamage[1] = e->Damage;
            r->aMaxDamage[2] = 0.0f;
        }
    } else {
        CMissileManager* missiles = GetMissileManager();
        if (missiles) missiles->ResolveID(r->Missile[0]);
        if (r->aMaxDamage[0] == kMaxDamageUnset) {
            D3DXVECTOR3 m(0, 0, 0);
            if (missiles) missiles->GetMaxDamage(m, r->Missile[0], true);
            r->aMaxDamage[0] = m.x;
            r->aMaxDamage[1] = m.y;
            r->aMaxDamage[2] = m.z;
        }
    }
    parts = D3DXVECTOR3(r->aMaxDamage[0], r->aMaxDamage[1], r->aMaxDamage[2]);
    // With direct 50, splash 20 and sub-missile 10 the result is 80 with splash and 60 without;
    // parts holds 50, 20, 10 in both cases.
    return r->aMaxDamage[0] + r->aMaxDamage[2] + (withSplash ? r->aMaxDamage[1] : 0.0f);
    XCATCH("CGunManager::GetMaxDamage")
}

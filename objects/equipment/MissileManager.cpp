/*
 * Describes the columns of the missile table and works out the most damage a missile type can do.
 * The constructor ties column names to members of the default record. GetMaxDamage fills a cache
 * inside the record on the first request and calls itself for the sub-missile, so later requests
 * read the stored parts.
 */
#include "objects/equipment/MissileManager.h"

#include <new>

#include "engine/Log.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/track/Explosion.h"

// Negative counts become 0 and 70 becomes 50. The damage estimate and CMissileObj::SplitMissile
// both use this limit, so they agree on the number of sub-missiles.
int SubMissileCount(int numState) { return numState < 0 ? 0 : (numState > kMaxSubMissiles ? kMaxSubMissiles : numState); }

// Gives null when memory runs out, as new does not throw here.
IInterface* CreateMissileManager() { return new (std::nothrow) CMissileManager(); }

CMissileManager::CMissileManager() {
    SMissileRecord& d = DefaultRecord();
    AddFieldDesc(OBJ_FIELD(d, Texture, "Texture", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, Tail, "Tail", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, Glow, "Glow", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, SubMissile, "SubMissile", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, Tail_Model, "Tail_Model", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, Type, "Type", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, Speed, "Speed", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Damage, "Damage", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, DamageType, "DamageType", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, NumState, "NumState", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, Scale, "Scale", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, ScaleGlow, "ScaleGlow", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, ScaleTail, "ScaleTail", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Rotate, "Rotate", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, T, "T", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Price, "Price", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, NoTrade, "NoTrade", ftBoolean));
    AddFieldDesc(OBJ_FIELD(d, Icon, "Icon", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, Standard, "Standard", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, SubType, "SubType", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, Distance_Detonation, "Distance_Detonation", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Detonation_Delay, "Detonation_Delay", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Resistance, "Resistance", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Collision_Dist, "Collision_Dist", ftFloat));
}

CMissileManager::~CMissileManager() {}

// The type is found by id.iID alone, so the caller must have resolved the name to its index.
float CMissileManager::GetMaxDamage(D3DXVECTOR3& out, const SNameID& id, bool withSplash) {
    XTRY
    if (id.iID < 0 || id.iID >= m_Records.GetCount()) return 0.0f;
    SMissileRecord* r = GetMissileByIndex(id.iID);
    if (!r) return 0.0f;
    // The exact comparison works because the mark is stored as this same constant. Once filled,
    // the cache does not follow later changes to Damage.
    if (r->aMaxDamage[0] == 3.402823466e+38f) {
        r->aMaxDamage[0] = r->Damage;
        r->aMaxDamage[1] = 0.0f;
        if (CExploManager* explo = GetExploManager(); explo && !r->Explo.IsEmpty())
            if (SExploRecord* e = static_cast<SExploRecord*>(explo->GetData(r->Explo))) r->aMaxDamage[1] = e->Damage;
        // The sub-missile is resolved here, so the part does not depend on whether a split
        // happened before; a chain back to a type still being worked out adds 0.
        r->aMaxDamage[2] = 0.0f;
        // Set before the recursion so that a loop ends. If A does 10 and splits into 2 of B, B
        // does 5 and splits into A, and neither has splash, asking for A gives 10 + 2 * 5 = 20.
        r->bMaxDamageUnderWay = true;
        if (!r->SubMissile.IsEmpty()) {
            ResolveID(r->SubMissile);
            const SMissileRecord* sub = GetMissileByIndex(r->SubMissile.iID);
            if (sub && !sub->bMaxDamageUnderWay) {
                D3DXVECTOR3 subParts(0, 0, 0);
                const int subIndex = r->SubMissile.iID;
                SNameID subId = r->SubMissile;
                subId.iID = subIndex;
                const float each = GetMaxDamage(subParts, subId, true);
                r = GetMissileByIndex(id.iID);
                // The part of one sub-missile includes its splash: 5 of them with 20 direct and 10
                // splash add 150.
                r->aMaxDamage[2] = static_cast<float>(SubMissileCount(r->NumState)) * each;
            }
        }
        r->bMaxDamageUnderWay = false;
    }
    out = D3DXVECTOR3(r->aMaxDamage[0], r->aMaxDamage[1], r->aMaxDamage[2]);
    return r->aMaxDamage[0] + r->aMaxDamage[2] + (withSplash ? r->aMaxDamage[1] : 0.0f);
    XCATCH("CMissileManager::GetMaxDamage")
}

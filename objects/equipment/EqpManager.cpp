/*
 * Describes the equipment record's fields to the database base class and keeps the state of
 * carried items. Assign binds an item to its catalogue record and resets its damage; AddDamage
 * then passes hits through AbsorbDamage, which leaves in the amount whatever the item could not
 * take. Loading from a stream goes through the same two steps in the same order, because stored
 * damage is measured against the durability that Assign binds.
 */
#include "objects/equipment/EqpManager.h"

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "objects/GliderManager.h"
#include "objects/equipment/EquipmentLinks.h"

// m_DefaultRecord is declared before m_Records in the class, so it is already constructed when the
// table receives its address. Keep that order.
CEqpManager::CEqpManager() : m_Records(sizeof(SEqpRecord), &m_DefaultRecord) {
    SetRecordTable(&m_Records);
    using R = SEqpRecord;
    AddFieldDesc(DB_FIELD(R, Model, "Model", ftNameID));
    AddFieldDesc(DB_FIELD(R, FXModel, "FXModel", ftNameID));
    AddFieldDesc(DB_FIELD(R, Standard, "Standard", ftInteger));
    AddFieldDesc(DB_FIELD(R, Type, "Type", ftInteger));
    AddFieldDesc(DB_FIELD(R, Manual, "Manual", ftBoolean));
    AddFieldDesc(DB_FIELD(R, ShowOnCockpit, "ShowOnCockpit", ftBoolean));
    AddFieldDesc(DB_FIELD(R, NoTrade, "NoTrade", ftBoolean));
    AddFieldDesc(DB_FIELD(R, Icon, "Icon", ftInteger));
    AddFieldDesc(DB_FIELD(R, Power, "Power", ftFloat));
    AddFieldDesc(DB_FIELD(R, Damage, "Damage", ftFloat));
    AddFieldDesc(DB_FIELD(R, Weight, "Weight", ftFloat));
    AddFieldDesc(DB_FIELD(R, Value1, "Value1", ftFloat));
    AddFieldDesc(DB_FIELD(R, Value2, "Value2", ftFloat));
    AddFieldDesc(DB_FIELD(R, Value3, "Value3", ftFloat));
    AddFieldDesc(DB_FIELD(R, Price, "Price", ftFloat));
    AddFieldDesc(DB_FIELD(R, FXModel2, "FXModel2", ftNameID));
    AddFieldDesc(DB_FIELD(R, FXTime, "FXTime", ftFloat));
}

// The table is a member and is destroyed before the base class destructor runs, so the base has to
// let go of it here.
CEqpManager::~CEqpManager() { SetRecordTable(nullptr); }

SEqpRecord* CEqpManager::GetParam(SNameID& id) {
    XTRY
    return static_cast<SEqpRecord*>(GetData(id));
    XCATCH("CEqpManager::GetParam")
}

// With durability 100 and damage 70, a hit of 20 gives damage 90 and amount 0. A hit of 50 exceeds
// the 30 left: damage stops at 100, amount keeps 20 and the item is destroyed. A hit of exactly 30
// also destroys it, as the comparison is strict.
void AbsorbDamage(float durability, float& damage, float& amount, bool& destroyed) {
    if (durability - damage > amount) {
        damage += amount;
        amount = 0.0f;
    } else {
        amount -= durability - damage;
        damage = durability;
        destroyed = true;
    }
}

// ---- CXqEqp ----

void CXqEqp::SaveToStream(CMemoryStream& stream) const {
    stream.WriteValue(id);
    stream.WriteValue(damage);
}

bool CXqEqp::LoadFromStream(CMemoryStream& stream, int) {
    XTRY
    SNameID read;
    float stored = 0.0f;
    if (!stream.ReadChecked(read) || !stream.ReadChecked(stored)) return false;
    Assign(read);
    // A stored damage that is not a number is dropped; the rest follows the absorbing rule.
    if (stored != 0.0f && stored == stored) AddDamage(stored);
    return true;
    XCATCH("CXqEqp::LoadFromStream")
}

// ---- CGliderData ----

void CGliderData::Assign(const SNameID& newId) {
    XTRY
    id = newId;
    pRecord = nullptr;
    if (CGliderManager* gliders = GetGliderManager(); gliders && !id.IsEmpty())
        pRecord = static_cast<SGliderRecord*>(gliders->GetData(id));
    damage = 0.0f;
    hit = destroyed = false;
    weight = pRecord ? pRecord->Weight : 0.0f;
    XCATCH("CGliderData::Assign")
}

float CGliderData::Durability() const { return pRecord ? pRecord->Strength : 0.0f; }

void CGliderData::AddDamage(float& amount) {
    hit = true;
    // Without a record nothing is absorbed: the amount passes on whole and destroyed stays as it
    // was, though the hit is still noted.
    if (!pRecord) return;
    AbsorbDamage(pRecord->Strength, damage, amount, destroyed);
}

float CGliderData::GetDamageRatio() {
    const float d = Durability();
    return d == 0.0f ? 0.0f : damage / d;
}

// ---- CEquipment ----

void CEquipment::Assign(const SNameID& newId) {
    XTRY
    SNameID lookup = newId;
    // The lookup works on a copy because GetParam takes its id by non-const reference.
    pRecord = g_EquipmentLinks.pEquipment && !lookup.IsEmpty() ? g_EquipmentLinks.pEquipment->GetParam(lookup) : nullptr;
    if (newId.iID == -1 || newId.IsEmpty()) return;
    id = lookup;
    damage = 0.0f;
    hit = destroyed = false;
    weight = pRecord ? pRecord->Weight : 0.0f;
    power = pRecord ? pRecord->Power : 0.0f;
    value1 = pRecord ? pRecord->Value1 : 0.0f;
    // The record's Damage field serves as the item's durability, the most damage it can absorb.
    durability = pRecord ? pRecord->Damage : 0.0f;
    price = pRecord ? pRecord->Price : 0.0f;
    value3 = pRecord ? pRecord->Value3 : 0.0f;
    value2 = pRecord ? pRecord->Value2 : 0.0f;
    XCATCH("CEquipment::Assign")
}

void CEquipment::AddDamage(float& amount) {
    hit = true;
    // An item without a record has durability 0, so the first hit destroys it and leaves the
    // amount unchanged.
    AbsorbDamage(durability, damage, amount, destroyed);
}

void CEquipment::SaveToStream(CMemoryStream& stream) const {
    stream.WriteValue(active);
    CXqEqp::SaveToStream(stream);
}

bool CEquipment::LoadFromStream(CMemoryStream& stream, int version) {
    std::uint8_t flag = 0;
    if (!stream.ReadChecked(flag)) return false;
    // The flag is read as a byte and compared with zero, so any stored byte yields a valid bool.
    active = flag != 0;
    return CXqEqp::LoadFromStream(stream, version);
}

#pragma once
// The equipment catalogue ("Equipment"): reactors, engines, shields, armour and devices with
// their kind, weight, power, durability, price and three free values. CEquipment and
// CGliderData stand for one carried item: an id bound to its record, the values the mech
// needs and the damage taken, up to the item's durability.
#include <cstdint>

#include "engine/DBManager.h"

class CMemoryStream;
struct SGliderRecord;

struct SEqpRecord {
    SNameID Model;
    SNameID FXModel;
    SNameID FXModel2;
    std::int32_t Type = 0;
    std::int32_t Standard = 0;
    float Weight = 0.0f;
    float Power = 0.0f;
    float Damage = 0.0f;
    float Price = 0.0f;
    float FXTime = 0.0f;
    bool Manual = false;
    bool ShowOnCockpit = false;
    bool NoTrade = false;
    std::int32_t Icon = 0;
    float Value1 = 0.0f;
    float Value2 = 0.0f;
    float Value3 = 0.0f;
};

class CEqpManager : public CDBManager {
public:
    CEqpManager();
    ~CEqpManager() override;
    SNameID GetGUID() override { return MakeGUID("CEqpManager"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    // The record, null for an unknown id.
    SEqpRecord* GetParam(SNameID& id);

private:
    SEqpRecord m_DefaultRecord;
    CRecordTable m_Records;
};

// A carried item.
class CXqEqp {
public:
    virtual ~CXqEqp() = default;
    virtual void Assign(const SNameID& id) = 0;
    // Takes what the item absorbs out of amount; the rest stays in amount.
    virtual void AddDamage(float& amount) = 0;
    virtual float GetDamageRatio() = 0;

    // Form of 40 bytes: id, damage.
    void SaveToStream(CMemoryStream& stream) const;
    // Reads id and damage, Assign, then AddDamage with the stored damage; false (logged) when
    // the bytes run out.
    bool LoadFromStream(CMemoryStream& stream, int version);

    SNameID id;
    float damage = 0.0f;
    float weight = 0.0f;
    bool destroyed = false;
    bool hit = false;
};

class CGliderData : public CXqEqp {
public:
    void Assign(const SNameID& id) override;
    void AddDamage(float& amount) override;
    float GetDamageRatio() override;
    float Durability() const;

    SGliderRecord* pRecord = nullptr;
};

class CEquipment : public CXqEqp {
public:
    CEquipment() = default;
    explicit CEquipment(const SNameID& id) {
        Assign(id);
        active = false;
    }
    void Assign(const SNameID& id) override;
    void AddDamage(float& amount) override;
    float GetDamageRatio() override { return durability == 0.0f ? 0.0f : damage / durability; }
    // Form of 41 bytes: active flag, then the item form.
    void SaveToStream(CMemoryStream& stream) const;
    bool LoadFromStream(CMemoryStream& stream, int version);

    bool active = false;
    SEqpRecord* pRecord = nullptr;
    float value1 = 0.0f;
    float power = 0.0f;
    float durability = 0.0f;
    float price = 0.0f;
    float value3 = 0.0f;
    float value2 = 0.0f;
};

// The shared absorbing rule: D durability, d damage so far, a the amount.
void AbsorbDamage(float durability, float& damage, float& amount, bool& destroyed);

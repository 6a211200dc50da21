#pragma once
// Mod packs ("ModPack"): tuning parts fitted to a glider. Each mod belongs to a family (Type)
// and improves one glider quantity (SubType) by Value; CModPacks is the fitted list of one
// glider. Mod records may come from packs newer than the game's own and fitted lists from
// saves, replays and peers, so values and counts are checked.
#include <cstdint>

#include "engine/DBManager.h"

class CMemoryStream;

struct SModPackRecord {
    SNameID Model{""};
    std::int32_t Type = -1;
    std::int32_t SubType = -1;
    float Value = 0.0f;
};

class CModPackManager : public CDBManager {
public:
    CModPackManager();
    ~CModPackManager() override;
    SNameID GetGUID() override { return MakeGUID("CModPackManager"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    // Loads the table; a record whose Value is not finite is logged and counts 0.
    bool Init(const SNameID& tableName) override;
    SModPackRecord* GetMod(SNameID& id) { return static_cast<SModPackRecord*>(GetData(id)); }

private:
    SModPackRecord m_DefaultRecord;
    CRecordTable m_Records;
};

// A complete family is exactly this many fitted mods of one Type.
constexpr int kModFamilySize = 5;
// Each factor 1 + GetPhysValue(key) is kept at least this large, so no user divides by 0 or
// turns a force round.
constexpr float kMinModFactor = 0.1f;

class CModPacks {
public:
    static constexpr int kMaxMods = 20;
    static constexpr int kIdSize = 36;

    virtual ~CModPacks() = default;
    // int32 count, then count ids.
    virtual void SaveToStream(CMemoryStream& stream) const;
    // Refused (logged, list unchanged) when the count is outside 0..20 or its ids do not fit
    // in the bytes left.
    virtual bool LoadFromStream(CMemoryStream& stream);

    // The sum of the Values of the fitted mods of SubType key, kept so that 1 + sum >= 0.1.
    float GetPhysValue(int key);
    // Sets complete when exactly five fitted mods have records of Type.
    float GetControlValue(int type, bool& complete);
    // Appends unless an equal id is fitted; a full list refuses (logged). True when added.
    bool AddMod(const SNameID& id);
    // A plain append without the duplicate test; false for a full list.
    bool Append(const SNameID& id);
    void Clear();
    void ResetCount() { count = 0; }
    int GetCount() const { return count; }
    const SNameID& GetItem(int index) const { return ids[index]; }

    SNameID ids[kMaxMods];
    std::int32_t count = 0;
};

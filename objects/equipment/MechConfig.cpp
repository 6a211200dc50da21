/*
 * Loads ready-made mech builds with a second table of extra equipment, updates that table on save
 * and delete, and derives ratings for comparing builds. Init joins equipment rows to their
 * configuration by name, filling the arrays and counts that the stream functions and SaveRecord
 * use. CalcStats is a separate step that needs Init done and the glider, gun and equipment
 * managers loaded, since it reads strengths, damage and fire rates from them.
 */
#include "objects/equipment/MechConfig.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "objects/GliderManager.h"
#include "objects/equipment/EqpManager.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"

namespace {

constexpr int kIdSize = 36;

}  // namespace

// ---- SMechEqp stream form ----

void SMechEqp::SaveToStream(CMemoryStream& s, const SMechEqp& r) {
    XTRY
    s.WriteValue(r.Rating);
    for (const SNameID& id : r.ids) s.WriteValue(id);
    // The count is clamped before writing, so the loop stays inside the array and the stored count
    // equals the number of ids that follow.
    const std::int32_t n = r.equipmentCount < 0 ? 0 : (r.equipmentCount > kMaxEquipment ? kMaxEquipment : r.equipmentCount);
    s.WriteValue(n);
    for (int i = 0; i < n; ++i) s.WriteValue(r.equipment[i]);
    const std::int32_t m = r.missileKinds < 0 ? 0 : (r.missileKinds > kMissiles ? kMissiles : r.missileKinds);
    s.WriteValue(m);
    for (int i = 0; i < m; ++i) {
        s.WriteValue(r.missiles[i].id);
        s.WriteValue(r.missiles[i].count);
    }
    XCATCH("SMechEqp::SaveToStream")
}

bool SMechEqp::LoadFromStream(CMemoryStream& s, SMechEqp& r) {
    XTRY
    SMechEqp t = r;
    if (!s.ReadChecked(t.Rating)) return false;
    for (SNameID& id : t.ids)
        if (!s.ReadChecked(id)) return false;
    if (!s.ReadCount(t.equipmentCount, kIdSize, kMaxEquipment)) {
        g_Log.Error("SMechEqp::LoadFromStream equipment count refused");
        return false;
    }
    for (int i = 0; i < t.equipmentCount; ++i)
        if (!s.ReadChecked(t.equipment[i])) return false;
    // One entry takes 36 bytes of id plus 4 of count, so four kinds need 160 bytes left in the
    // stream.
    if (!s.ReadCount(t.missileKinds, kIdSize + 4, kMissiles)) {
        g_Log.Error("SMechEqp::LoadFromStream missile kinds refused");
        return false;
    }
    for (int i = 0; i < t.missileKinds; ++i)
        if (!s.ReadChecked(t.missiles[i].id) || !s.ReadChecked(t.missiles[i].count)) return false;
    r = t;
    return true;
    XCATCH("SMechEqp::LoadFromStream")
}

// ---- CCfgEquipmentManager ----

CCfgEquipmentManager::CCfgEquipmentManager() : m_Records(sizeof(SCfgEquipmentRecord), &m_DefaultRecord) {
    SetRecordTable(&m_Records);
    AddFieldDesc(DB_FIELD(SCfgEquipmentRecord, CFG, "CFG", ftString));
    AddFieldDesc(DB_FIELD(SCfgEquipmentRecord, EQP, "EQP", ftNameID));
}

CCfgEquipmentManager::~CCfgEquipmentManager() { SetRecordTable(nullptr); }

// ---- CMechConfigManager ----

CMechConfigManager::CMechConfigManager() : m_Records(sizeof(SMechEqp), &m_DefaultRecord) {
    SetRecordTable(&m_Records);
    using R = SMechEqp;
    AddFieldDesc(DB_FIELD(R, Name, "Name", ftString));
    AddFieldDesc(DB_FIELD(R, Rating, "Rating", ftInteger));
    // The names follow the order of the slot enum in SMechEqp; swapping two would load a column
    // into the wrong slot. Gun2 is index 2, at offset 136 + 2 * 36 = 208.
    static const char* const kIdNames[R::kIds] = {"Glider", "Gun1", "Gun2", "Reactor", "Reactor2",
                                                  "Engine", "Engine2", "Shield", "Armor"};
    for (int i = 0; i < R::kIds; ++i)
        AddFieldDesc(SFieldDesc(static_cast<int>(offsetof(R, ids) + i * sizeof(SNameID)), kIdNames[i], ftNameID, kIdSize));
    for (int i = 0; i < R::kMissiles; ++i) {
        char name[32];
        const int at = static_cast<int>(offsetof(R, missiles) + i * sizeof(SMechMissile));
        std::snprintf(name, sizeof(name), "Name_Missile%d", i + 1);
        AddFieldDesc(SFieldDesc(at, name, ftNameID, kIdSize));
        std::snprintf(name, sizeof(name), "Count_Missile%d", i + 1);
        AddFieldDesc(SFieldDesc(at + kIdSize, name, ftInteger, 4));
    }
    static const char* const kHandling[34] = {
        "Weight",    "ResFront",   "ResFrontIdle", "ResSide",  "ResTop",      "Turbulence", "AngularDamping",
        "FrontStab", "SideStab",   "VertStab",     "VertAngle", "Rotate",     "JumpMult",   "EngineMult",
        "StrafeMult", "BrakeMult", "Careen",       "DeltaT",   "DeltaS",      "DeltaJump",  "DeltaBrake",
        "DeltaResist", "LLength",  "LWidthF",      "LWidthB",  "LHeight",     "LDemp",      "LDempHeight",
        "LValue",    "Bounce",     "Friction",     "InertiaX", "InertiaY",    "InertiaZ"};
    // The names map by position onto the floats of SMechHandling, so both lists must keep the same
    // order and length. Rotate has index 11 and lands at 460 + 44 = 504.
    for (int i = 0; i < 34; ++i)
        AddFieldDesc(SFieldDesc(static_cast<int>(offsetof(R, h) + i * 4), kHandling[i], ftFloat, 4));
    AddFieldDesc(DB_FIELD(R, League, "League", ftInteger));
}

CMechConfigManager::~CMechConfigManager() { SetRecordTable(nullptr); }

bool CMechConfigManager::Init(const SNameID& tableName) {
    XTRY
    if (m_Rows.GetName().iID == -1 || m_Rows.GetName().IsEmpty()) m_Rows.Init(SNameID("CfgEquipment"));
    const bool ok = CDBManager::Init(tableName);
    for (int c = 0; c < m_Records.GetCount(); ++c) {
        SMechEqp* r = GetConfigByIndex(c);
        // Counting stops at the first empty slot, so a build with missiles in slots 1 and 3 gets a
        // count of 1.
        int kinds = 0;
        while (kinds < SMechEqp::kMissiles && !r->missiles[kinds].id.IsEmpty()) ++kinds;
        r->missileKinds = kinds;
        r->equipmentCount = 0;
        const char* text = GetItem(c).id.szID;
        for (int i = 0; i < m_Rows.GetCount(); ++i) {
            const SCfgEquipmentRecord* row = m_Rows.GetRow(i);
            // Comparing all 28 bytes takes in the terminator, so "A" does not match "AB". CFG
            // holds at most 27 characters, so a longer configuration name gets no rows.
            if (!row || std::strncmp(row->CFG, text, sizeof(row->CFG)) != 0 || std::strlen(text) >= sizeof(row->CFG))
                continue;
            if (r->equipmentCount >= SMechEqp::kMaxEquipment) {
                g_Log.Error("CMechConfigManager::Init '%s' lists more than %d items; row '%s' refused", text,
                            SMechEqp::kMaxEquipment, m_Rows.GetItem(i).id.szID);
                continue;
            }
            r->equipment[r->equipmentCount++] = row->EQP;
        }
    }
    return ok;
    XCATCH("CMechConfigManager::Init")
}

float TopSpeedOf(float A, float resFront, float turbulence) {
    // The 0.0001 keeps k finite at zero turbulence. With the default handling values A is 60, A /
    // resFront is 600 and k about 0.00125; the square root of 4 is 2, and 1 / 0.0025 gives 400.
    const float k = 1.0f / (turbulence + 0.0001f);
    return (std::sqrt(4.0f * k * A / resFront + 1.0f) - 1.0f) / (2.0f * k);
}

// Two passes are needed because the maxima are known only after the last record is rated. They
// start at 0, so a rating that is negative throughout keeps a maximum of 0.
void CMechConfigManager::CalcStats() {
    XTRY
    float maxima[kRateCount] = {};
    CGliderManager* gliders = GetGliderManager();
    for (int c = 0; c < m_Records.GetCount(); ++c) {
        SMechEqp* r = GetConfigByIndex(c);
        const SMechHandling& h = r->h;
        r->ratings[kRateWeight] = h.Weight;
        const float A = h.EngineMult / h.Weight * 120000.0f;
        r->ratings[kRateSpeed] = A;
        r->ratings[kRateTopSpeed] = TopSpeedOf(A, h.ResFront, h.Turbulence);
        float shield = 0.0f;
        if (gliders && !r->ids[SMechEqp::kGlider].IsEmpty())
            if (auto* g = static_cast<SGliderRecord*>(gliders->GetData(r->ids[SMechEqp::kGlider]))) shield = g->Strength;
        if (g_EquipmentLinks.pEquipment && !r->ids[SMechEqp::kShield].IsEmpty())
            if (SEqpRecord* s = g_EquipmentLinks.pEquipment->GetParam(r->ids[SMechEqp::kShield])) shield += s->Value1;
        r->ratings[kRateShield] = shield;
        // ResSide from 1 to 4.5, Rotate from 30 to 80 and BrakeMult from 0.5 to 2.5 each map to 0
        // to 1, weighted 0.3, 0.4 and 0.2, without clamping. The defaults 1.5, 45 and 2 give 0.043
        // + 0.12 + 0.15, about 0.313.
        r->ratings[kRateHandling] =
            (h.ResSide - 1.0f) * 0.2857143f * 0.3f + (h.Rotate - 30.0f) * 0.02f * 0.4f + (h.BrakeMult - 0.5f) * 0.5f * 0.2f;
        float fire = 0.0f;
        if (CGunManager* guns = g_EquipmentLinks.pGuns)
            for (int g : {SMechEqp::kGun1, SMechEqp::kGun2}) {
                SNameID& id = r->ids[g];
                if (id.IsEmpty()) continue;
                const SGunRecord* gun = guns->GetGun(id);
                if (!gun) continue;
                D3DXVECTOR3 parts;
                // RateOfFire is per second in memory, so this adds damage per second: a shot worth
                // 70 at 2 per second adds 140. The id is a reference, so an index set by GetGun
                // reaches GetMaxDamage.
                fire += guns->GetMaxDamage(id, parts, true) * gun->RateOfFire;
            }
        r->ratings[kRateFirepower] = fire;
        for (int k = 0; k < kRateCount; ++k)
            if (r->ratings[k] > maxima[k]) maxima[k] = r->ratings[k];
    }
    for (int c = 0; c < m_Records.GetCount(); ++c)
        for (int k = 0; k < kRateCount; ++k) GetConfigByIndex(c)->maxima[k] = maxima[k];
    XCATCH("CMechConfigManager::CalcStats")
}

void CMechConfigManager::DeleteRows(const char* text) {
    for (int i = 0; i < m_Rows.GetCount(); ++i) {
        const SCfgEquipmentRecord* row = m_Rows.GetRow(i);
        if (!row || std::strncmp(row->CFG, text, sizeof(row->CFG)) != 0) continue;
        SNameID rowId = m_Rows.GetItem(i).id;
        // After a successful delete the next row sits at the same index, so stepping back avoids
        // skipping it. A failed delete moves on, which keeps the loop finite.
        if (m_Rows.DeleteRecord(rowId)) --i;
    }
}

bool CMechConfigManager::SaveRecord(SNameID& id) {
    XTRY
    const bool ok = CDBManager::SaveRecord(id);
    if (id.iID == -1 || id.IsEmpty()) return ok;
    // Old rows go first, so an equipment list that got shorter leaves no surplus rows behind.
    DeleteRows(id.szID);
    // A longer name does not fit CFG with its terminator, and a cut one could join the items to
    // another configuration.
    if (std::strlen(id.szID) > 27) return ok;
    SMechEqp* r = GetConfig(id);
    if (!r) return ok;
    const int n = r->equipmentCount < 0 ? 0 : (r->equipmentCount > SMechEqp::kMaxEquipment ? SMechEqp::kMaxEquipment : r->equipmentCount);
    for (int i = 0; i < n; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "%s_E%d", id.szID, i);
        SNameID rowId(name);
        m_Rows.AddRecord(rowId, false);
        SCfgEquipmentRecord* row = static_cast<SCfgEquipmentRecord*>(m_Rows.GetData(rowId));
        if (!row) {
            m_Rows.DeleteRecord(rowId);
            continue;
        }
        std::snprintf(row->CFG, sizeof(row->CFG), "%.*s", static_cast<int>(sizeof(row->CFG) - 1), id.szID);
        row->EQP = r->equipment[i];
        m_Rows.SaveRecord(rowId);
    }
    return ok;
    XCATCH("CMechConfigManager::SetDataToDB")
}

bool CMechConfigManager::DeleteRecord(SNameID& id) {
    XTRY
    char text[32];
    // Keeps the name before the base class deletes the record, so DeleteRows does not depend on
    // what id holds afterwards.
    std::snprintf(text, sizeof(text), "%s", id.szID);
    const bool ok = CDBManager::DeleteRecord(id);
    if (ok) {
        // Loads the rows if Init has not run yet; otherwise DeleteRows would have nothing to
        // search.
        if (m_Rows.GetName().iID == -1 || m_Rows.GetName().IsEmpty()) m_Rows.Init(SNameID("CfgEquipment"));
        DeleteRows(text);
    }
    return ok;
    XCATCH("CMechConfigManager::DeleteRecord")
}

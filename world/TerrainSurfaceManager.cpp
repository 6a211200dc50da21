/*
 * Loads the terrain surface table and indexes it by surface id. The constructor binds the table's
 * columns to record fields, Init then loads the rows, resolves the ids they hold and fills the id
 * map, and LookupSurface and GetRecordID read the result. Record indices link the steps: the map
 * stores them, and GetRecord and GetRecordID take them.
 */
#include "world/TerrainSurfaceManager.h"

#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "resources/ModelManager.h"

int (*CTerrainSurfaceManager::s_pfnResolveTexture)(SNameID&) = nullptr;

CTerrainSurfaceManager::CTerrainSurfaceManager()
    : m_Records(sizeof(STerrainSurfaceRecord), &m_DefaultRecord), m_iMaxGID(0) {
    SetRecordTable(&m_Records);
    // -1 marks a surface id that has no record, also before Init has run.
    for (std::int32_t& e : m_aIDMap) e = -1;
    using R = STerrainSurfaceRecord;
    AddFieldDesc(DB_FIELD(R, idMaterial, "Material", ftNameID));
    AddFieldDesc(DB_FIELD(R, idTexture, "Texture", ftNameID));
    AddFieldDesc(DB_FIELD(R, idTextureFull, "TextureFull", ftNameID));
    AddFieldDesc(DB_FIELD(R, idTextureDetail, "TextureDetail", ftNameID));
    AddFieldDesc(DB_FIELD(R, idTextureBump, "TextureBump", ftNameID));
    AddFieldDesc(DB_FIELD(R, iGID, "GID", ftInteger));
    AddFieldDesc(DB_FIELD(R, iVertical, "Vertical", ftInteger));
    AddFieldDesc(DB_FIELD(R, iSamples, "Samples", ftInteger));
    AddFieldDesc(DB_FIELD(R, bAnimated, "Animated", ftBoolean));
    AddFieldDesc(DB_FIELD(R, bRegular, "Regular", ftBoolean));
    AddFieldDesc(DB_FIELD(R, bSpecDetail, "SpecDetail", ftBoolean));
    AddFieldDesc(DB_FIELD(R, bDiffBump, "DiffBump", ftBoolean));
    AddFieldDesc(DB_FIELD(R, bSelfIllum, "SELFILLUM", ftBoolean));
    AddFieldDesc(DB_FIELD(R, fHeight, "Height", ftFloat));
    AddFieldDesc(DB_FIELD(R, fWidth, "Width", ftFloat));
    AddFieldDesc(DB_FIELD(R, fSIPeriod, "SI_Period", ftFloat));
    AddFieldDesc(DB_FIELD(R, fSIForce, "SI_Force", ftFloat));
    AddFieldDesc(DB_FIELD(R, idHorizont, "IDHorizont", ftNameID));
    for (int n = 0; n < 9; ++n) {
        char name[32];
        // Column names count from 1 and array elements from 0: n = 2 binds Model3, Freq3, Scale3
        // and Type3 to aDetails[2].
        const int base = static_cast<int>(offsetof(R, aDetails)) + n * static_cast<int>(sizeof(STerrainDetailModel));
        std::snprintf(name, sizeof(name), "Model%d", n + 1);
        AddFieldDesc(SFieldDesc(base + static_cast<int>(offsetof(STerrainDetailModel, idModel)), name, ftNameID,
                                sizeof(SNameID)));
        std::snprintf(name, sizeof(name), "Freq%d", n + 1);
        AddFieldDesc(SFieldDesc(base + static_cast<int>(offsetof(STerrainDetailModel, fFreq)), name, ftFloat, 4));
        std::snprintf(name, sizeof(name), "Scale%d", n + 1);
        AddFieldDesc(SFieldDesc(base + static_cast<int>(offsetof(STerrainDetailModel, fScale)), name, ftFloat, 4));
        std::snprintf(name, sizeof(name), "Type%d", n + 1);
        AddFieldDesc(SFieldDesc(base + static_cast<int>(offsetof(STerrainDetailModel, iType)), name, ftInteger, 4));
    }
}

// Members are destroyed before the base destructor runs, so the base must let go of m_Records
// first.
CTerrainSurfaceManager::~CTerrainSurfaceManager() { SetRecordTable(nullptr); }

bool CTerrainSurfaceManager::Init(const SNameID& tableName) {
    XTRY
    if (!CDBManager::Init(tableName)) return false;
    // Reached after a successful load only, so a failed one leaves the previous map and highest id
    // as they were. Clearing keeps entries of an earlier table from surviving a reload.
    for (std::int32_t& e : m_aIDMap) e = -1;
    m_iMaxGID = 0;
    const int count = m_Records.GetCount();
    for (int j = 0; j < count; ++j) {
        STerrainSurfaceRecord& r = *GetRecord(j);
        if (s_pfnResolveTexture) {
            // Ids are passed by reference, so the resolver can complete them in place; its return
            // value is ignored.
            for (SNameID* id : {&r.idTexture, &r.idTextureFull, &r.idTextureDetail, &r.idTextureBump})
                if (!id->IsEmpty()) s_pfnResolveTexture(*id);
        }
        // A later record with the same low 15 bits replaces an earlier one.
        m_aIDMap[r.iGID & 0x7FFF] = j;
        // The full id is compared here, not its low 15 bits: 0x8005 is mapped at entry 5 but
        // raises the maximum to 32773.
        if (r.iGID > m_iMaxGID) m_iMaxGID = r.iGID;
        if (g_pModelManager)
            for (STerrainDetailModel& d : r.aDetails)
                if (!d.idModel.IsEmpty()) g_pModelManager->FindID(d.idModel);
    }
    for (int j = 0; j < count; ++j) {
        STerrainSurfaceRecord& r = *GetRecord(j);
        // The lookup is in this same table, so a record may name one that stands before or after
        // it.
        if (!r.idHorizont.IsEmpty()) FindID(r.idHorizont);
    }
    return true;
    XCATCH("CTerrainSurfaceManager::Init")
}

// The test for -1 must precede the mask, which would turn it into entry 0x7FFF; in that case flag
// is left unwritten. Code 0x8005 sets flag to true and reads entry 5. The mask keeps every index
// inside the map's 0x8000 entries.
int CTerrainSurfaceManager::LookupSurface(int code, bool* flag) const {
    if (code == -1) return -1;
    if (flag) *flag = (code & 0x8000) != 0;
    return m_aIDMap[code & 0x7FFF];
}

SNameID CTerrainSurfaceManager::GetRecordID(int index) const {
    SNameID out;
    // Callers may pass a failed lookup's -1 straight in and get a default id back.
    if (index < 0 || index >= m_Items.GetCount()) return out;
    std::memcpy(out.szID, m_Items[index].id.szID, sizeof(out.szID));
    out.iID = index;
    return out;
}

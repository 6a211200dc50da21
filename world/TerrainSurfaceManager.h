#pragma once
// Terrain surfaces ("Surfaces"): what each surface id of a location's vertices is: its
// material, its textures for the terrain levels, how they are laid, its self-illumination,
// the horizon's surface and up to nine kinds of detail models scattered over it. A direct
// map from surface id to record lets the terrain find a vertex's record in one step.
#include <cstdint>

#include "engine/DBManager.h"

struct STerrainDetailModel {
    SNameID idModel;          // "Model%d"
    float fFreq = 0.0f;       // "Freq%d": density factor
    float fScale = 1.0f;      // "Scale%d"
    std::int32_t iType = 0;   // "Type%d": spread kind
};

struct STerrainSurfaceRecord {
    SNameID idMaterial;
    SNameID idTexture;        // levels 2 and 3, and level 1 without the atlas
    SNameID idTextureFull;    // level-1 atlas
    SNameID idTextureDetail;
    SNameID idTextureBump;
    std::int32_t iGID = 0;    // the surface id of the vertex data
    std::int32_t iVertical = 0;
    std::int32_t iSamples = 0;
    bool bAnimated = false;
    bool bRegular = false;
    bool bSpecDetail = false;
    bool bDiffBump = false;
    bool bSelfIllum = false;
    float fHeight = 5.0f;
    float fWidth = 1.25f;
    float fSIPeriod = 0.0f;
    float fSIForce = 0.0f;
    SNameID idHorizont;       // resolved against this table
    STerrainDetailModel aDetails[9];
};

class CTerrainSurfaceManager : public CDBManager {
public:
    static constexpr int kMapSize = 0x8000;

    CTerrainSurfaceManager();
    ~CTerrainSurfaceManager() override;
    SNameID GetGUID() override { return MakeGUID("CTerrainSurfaceManager"); }
    int GetObjectSize() override { return sizeof(*this); }

    // Loads the table and builds the id map.
    bool Init(const SNameID& tableName) override;

    // The record index of a surface code: -1 for the code -1, else the map entry of its low
    // 15 bits; the flag reports bit 0x8000 of the code.
    int LookupSurface(int code, bool* flag = nullptr) const;
    const std::int32_t* GetIDMap() const { return m_aIDMap; }
    int GetMaxGID() const { return m_iMaxGID; }
    STerrainSurfaceRecord* GetRecord(int index) {
        return static_cast<STerrainSurfaceRecord*>(m_Records.GetRecord(index));
    }
    const STerrainSurfaceRecord* GetRecord(int index) const {
        return static_cast<const STerrainSurfaceRecord*>(const_cast<CRecordTable&>(m_Records).GetRecord(index));
    }
    // The record's id (its text and its index), empty with -1 out of range.
    SNameID GetRecordID(int index) const;

    // Texture ids are resolved through this when set (the texture manager's lookup).
    static void SetTextureResolver(int (*resolver)(SNameID&)) { s_pfnResolveTexture = resolver; }

private:
    STerrainSurfaceRecord m_DefaultRecord;
    CRecordTable m_Records;
    std::int32_t m_aIDMap[kMapSize];
    int m_iMaxGID;
    static int (*s_pfnResolveTexture)(SNameID&);
};

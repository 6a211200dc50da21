/*
 * Holds the material records and ranks or mixes the materials of a contact. The constructor binds
 * the record table to the database base class and describes its fields by name, so that
 * GetMaterial can look records up. HasPriority builds on ComparePriority, while
 * CombineMaterialValues works on plain numbers without the table.
 */
#include "objects/MaterialManager.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

CMaterialManager::CMaterialManager() : m_Records(sizeof(SMaterialRecord), &m_DefaultRecord) {
    SetRecordTable(&m_Records);
    AddFieldDesc(DB_FIELD(SMaterialRecord, idExploCollision, "ExploCollision", ftNameID));
    AddFieldDesc(DB_FIELD(SMaterialRecord, idExploSlip, "ExploSlip", ftNameID));
    AddFieldDesc(DB_FIELD(SMaterialRecord, idExploRoll, "ExploRoll", ftNameID));
    AddFieldDesc(DB_FIELD(SMaterialRecord, iExploPriority, "ExploPriority", ftInteger));
    AddFieldDesc(DB_FIELD(SMaterialRecord, iCombineMode, "CombineMode", ftInteger));
    AddFieldDesc(DB_FIELD(SMaterialRecord, fBounce, "Bounce", ftFloat));
    AddFieldDesc(DB_FIELD(SMaterialRecord, fFriction, "Friction", ftFloat));
    AddFieldDesc(DB_FIELD(SMaterialRecord, fStaticFriction, "StaticFriction", ftFloat));
    AddFieldDesc(DB_FIELD(SMaterialRecord, fDensity, "Density", ftFloat));
    AddFieldDesc(DB_FIELD(SMaterialRecord, iCollisionGroup, "CollisionGroup", ftInteger));
    AddFieldDesc(DB_FIELD(SMaterialRecord, iCollisionGroupEx, "CollisionGroupEx", ftInteger));
}

// m_Records is destroyed before the base class, so the base has to let go of it first.
CMaterialManager::~CMaterialManager() { SetRecordTable(nullptr); }

int CMaterialManager::ComparePriority(SNameID& first, SNameID& second) {
    XTRY
    const SMaterialRecord* a = GetMaterial(first);
    const SMaterialRecord* b = GetMaterial(second);
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    if (a->iExploPriority < b->iExploPriority) return -1;
    if (a->iExploPriority > b->iExploPriority) return 1;
    return 0;
    XCATCH("CMaterialManager::ComparePriority")
}

// A tie is true for both sides, whichever material is asked about first.
bool CMaterialManager::HasPriority(SNameID& first, SNameID& second) {
    XTRY
    return ComparePriority(first, second) <= 0;
    XCATCH("CMaterialManager::ComparePriority")
}

float CombineMaterialValues(int modeA, float a, int modeB, float b) {
    // Modes 3 and 1 give 1, so 0.2 and 0.8 combine to sqrt(0.16) = 0.4; modes 7 and 5 are held to
    // 3.
    switch (std::clamp(std::min(modeA, modeB), 0, 3)) {
        case 0: return std::min(a, b);
        case 1: return std::sqrt(a * b);
        case 2: return (a + b) * 0.5f;
        default: return std::max(a, b);
    }
}

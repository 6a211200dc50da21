#pragma once
// CObjectManager: what the world asks of an object manager (the manager of one category of
// world object: its table binding, creating its objects and reading its part of a track's
// placement block). The category managers derive from it.
#include <cstdint>

#include "engine/DBManager.h"

class CMemoryStream;
class IGameObj;

class CObjectManager : public CDBManager {
public:
    using CDBManager::Init;
    // Binds the manager to its table and category, with the registry slot of its objects.
    virtual bool Init(const SNameID& typeId, const char* tableName, int objectFactory) = 0;
    // Creates, initialises and registers one object; null when it cannot.
    virtual IGameObj* CreateObject(SNameID& recordId, const float* matrix, IGameObj* owner, const SNameID* name) = 0;
    virtual void* FindRecord(SNameID& recordId) = 0;
    // Reads this category's part of a placement block and creates its objects.
    virtual void LoadObjects(CMemoryStream& stream, const int* version) = 0;
    virtual void* GetObjectRecord(SNameID& recordId) = 0;

    SNameID typeId;
    std::int32_t categoryCode = 0;
    std::int32_t objectFactory = 0;
    void* defaultRecord = nullptr;
};

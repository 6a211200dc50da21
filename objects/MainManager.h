#pragma once
// CMainManager: the manager list of the race world, one object manager per category of world
// object (gliders, missiles, trees, lamps, ...). Its entries are the category names; the
// entry index of a category is its manager's index.
#include "engine/DefaultManager.h"
#include "engine/XArray.h"

class CMemoryStream;
class CObjectManager;

class IMainManager : public CDefaultManager {
public:
    // Registers a category (managerSlot 0: the default-object manager); returns its manager,
    // the one registered before under the same name, or null when creation fails.
    virtual CObjectManager* AddManager(SNameID* name, const char* table, int managerSlot, int objectSlot) = 0;
    virtual CObjectManager* GetManager(int index) = 0;
    virtual CObjectManager* FindManager(SNameID* name) = 0;
    // Every manager reads its part of a placement block; returns the number of managers.
    virtual int LoadObjects(CMemoryStream& stream, int* version) = 0;
};

class CMainManager : public IMainManager {
public:
    CMainManager();
    ~CMainManager() override;
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }

    void* GetData(SNameID&) override { return nullptr; }
    void* GetObject(SNameID& id) override;
    CObjectManager* AddManager(SNameID* name, const char* table, int managerSlot, int objectSlot) override;
    CObjectManager* GetManager(int index) override;
    CObjectManager* FindManager(SNameID* name) override;
    int LoadObjects(CMemoryStream& stream, int* version) override;

    const CXArray<CObjectManager*>& GetManagers() const { return m_Managers; }

private:
    CXArray<CObjectManager*> m_Managers;
};

IInterface* CreateMainManager();

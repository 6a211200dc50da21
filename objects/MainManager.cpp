// CMainManager: the object managers of a race world by category.
#include "objects/MainManager.h"

#include <cstring>
#include <new>

#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "objects/ObjectManager.h"
#include "objects/WorldSlots.h"


// Keeps one object manager per category name and owns all of them. AddManager creates a manager
// through the interface registry, then adds the name record and the array entry together, which
// keeps both indices equal. FindManager turns a name into that index and GetManager turns the
// index into a pointer. LoadObjects passes one stream through the managers in the order they were
// registered.
IInterface* CreateMainManager() { return new (std::nothrow) CMainManager(); }

CMainManager::CMainManager() : m_Managers(16, 8) {}

CMainManager::~CMainManager() {
    for (int i = 0; i < m_Managers.GetCount(); ++i) delete m_Managers[i];
    m_Managers.RemoveAll();
}

void* CMainManager::GetObject(SNameID& id) { return FindManager(&id); }

CObjectManager* CMainManager::AddManager(SNameID* name, const char* table, int managerSlot, int objectSlot) {
    XTRY
    if (!name) return nullptr;
    IInterface* created = CreateInterface(managerSlot == 0 ? g_iSlot_IDefObjManager : managerSlot);
    if (!created) return nullptr;
    CObjectManager* manager = dynamic_cast<CObjectManager*>(created);
    if (!manager) {
        g_Log.Error("CMainManager::AddManager %s: the slot %d makes no object manager", name->szID, managerSlot);
        delete created;
        return nullptr;
    }
    // The search runs on a copy because FindManager writes the found text and index back into its
    // argument. Setting -2 forces a search by name whatever index the caller's id holds.
    SNameID probe = *name;
    probe.iID = -2;
    if (CObjectManager* existing = FindManager(&probe)) {
        delete manager;
        return existing;
    }
    // Record and array entry have to grow in step; a record without a manager would shift the
    // index of every later category.
    AddRecord(*name, false);  // the name's index becomes the entry count
    manager->Init(*name, table, objectSlot);
    m_Managers.Add(manager);
    return manager;
    XCATCH("CMainManager::AddManager")
}

CObjectManager* CMainManager::GetManager(int index) {
    if (index < 0 || index >= m_Managers.GetCount()) return nullptr;
    return m_Managers[index];
}

CObjectManager* CMainManager::FindManager(SNameID* name) {
    if (!name) return nullptr;
    int index = name->iID;
    // Only -2 starts the name search. Other values are taken as an index, and GetManager answers
    // null for -1 or one past the end.
    if (index == -2) {
        index = -1;
        for (int i = 0; i < GetCount(); ++i)
            if (std::strncmp(GetItem(i).id.szID, name->szID, sizeof(name->szID)) == 0) {
                // Later lookups of the caller's id go straight to the index.
                std::memcpy(name->szID, GetItem(i).id.szID, sizeof(name->szID));
                name->iID = i;
                index = i;
                break;
            }
    }
    return GetManager(index);
}

int CMainManager::LoadObjects(CMemoryStream& stream, int* version) {
    XTRY
    for (int i = 0; i < m_Managers.GetCount(); ++i) m_Managers[i]->LoadObjects(stream, version);
    return m_Managers.GetCount();
    XCATCH("CMainManager::LoadObjects")
}

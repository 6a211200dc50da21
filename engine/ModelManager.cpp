/*
 * Tracks models as records in a vector whose index serves as the resolved id. LoadResource queues
 * a record, FinishLoads marks the queued ones loaded, and GetResource hands out the object only
 * after that; GetResourceForce skips the queue.
 */
#include "engine/ModelManager.h"

#include <cstring>

#include "graphics/ComplexObject.h"

CModelManager* g_pModelManager = nullptr;

// Every source is deleted whatever its state, so one object must not be registered twice.
CModelManager::~CModelManager() {
    for (SRecord& r : m_Records) delete r.source;
}

int CModelManager::RegisterModel(const char* id, CComplexObject* model, float radius) {
    m_Records.push_back(SRecord{SNameID(id), radius, model, STATE_NOT_LOADED, 0});
    return static_cast<int>(m_Records.size()) - 1;
}

void CModelManager::FinishLoads() {
    for (SRecord& r : m_Records)
        if (r.state == STATE_QUEUED) r.state = STATE_LOADED;
}

int CModelManager::FindID(SNameID& id) {
    id.iID = -1;
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (std::strcmp(m_Records[i].id.szID, id.szID) == 0) {
            id.iID = static_cast<int>(i);
            break;
        }
    return id.iID;
}

// An id already at -1 is not searched again unless lookup is forced, even if its model has been
// registered since.
bool CModelManager::Resolve(SNameID& id) {
    if (id.iID == -2 || m_bForceLookup) FindID(id);
    return id.iID >= 0 && id.iID < GetCount();
}

CComplexObject* CModelManager::GetResource(int index, bool touch) {
    if (index < 0 || index >= GetCount()) return nullptr;
    SRecord& r = m_Records[index];
    if (r.state != STATE_LOADED) return nullptr;
    if (touch) r.lastUse = ++m_uUseCounter;
    return r.source;
}

CComplexObject* CModelManager::GetResourceForce(int index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    m_Records[index].state = STATE_LOADED;
    return GetResource(index, true);
}

int CModelManager::GetStateResource(int index) const {
    if (index < 0 || index >= GetCount()) return -1;
    return m_Records[index].state;
}

void CModelManager::LoadResource(int index, bool) {
    if (index < 0 || index >= GetCount()) return;
    SRecord& r = m_Records[index];
    // The use stamp advances even when the slot is already queued or loaded, but the request count
    // does not: two calls in a row on a new slot give two stamps and one request.
    r.lastUse = ++m_uUseCounter;
    if (r.state != STATE_NOT_LOADED) return;
    r.state = STATE_QUEUED;
    ++m_iLoadRequests;
}

float CModelManager::GetRadius(SNameID& id) {
    if (!Resolve(id)) return 1.0f;
    return m_Records[id.iID].radius;
}

#pragma once
// The model manager with prepared composite models in place of files, for tests of the
// shapes that read models.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "resources/ModelManager.h"
#include "resources/ComplexObject.h"

// The model manager with prepared models in place of files; its loader holds every load
// until FinishLoads.
class CPreparedModels : public CModelManager {
public:
    CPreparedModels() { CMTResourceManager::Init(SNameID("Models"), 1); }
    ~CPreparedModels() override {
        OpenGate();
        Done();
        Purge();
        for (CComplexObject* m : m_Prepared) delete m;
    }
    void RegisterModel(const char* name, CComplexObject* model, float radius) {
        SNameID id(name);
        AddRecord(id, true);
        GetRecord(id.iID)->fRadius = radius;
        m_Prepared.resize(GetCount(), nullptr);
        m_Prepared[id.iID] = model;
    }
    void FinishLoads() {
        OpenGate();
        WaitLoad();
    }
    int GetLoadRequests() const { return m_iRequests; }
    void LoadResource(int index, bool notify) override {
        if (GetStateResource(index) == STATE_NOT_LOADED) ++m_iRequests;
        CModelManager::LoadResource(index, notify);
    }
    // A forced load does not wait for FinishLoads.
    void* GetResourceForce(int index) override {
        OpenGate();
        return CModelManager::GetResourceForce(index);
    }
    void* MT_LoadResource(int index, std::uint32_t& size) override {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Cv.wait(lock, [&] { return m_bOpen; });
        CComplexObject* m = m_Prepared[index];
        m_Prepared[index] = nullptr;  // owned by the slot from now on
        return m;
    }

private:
    void OpenGate() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bOpen = true;
        m_Cv.notify_all();
    }
    std::vector<CComplexObject*> m_Prepared;
    int m_iRequests = 0;
    std::mutex m_Lock;
    std::condition_variable m_Cv;
    bool m_bOpen = false;
};

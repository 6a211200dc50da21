#pragma once
// A model manager whose models are handed in ready-made, for tests of shapes that read a
// loaded model's collision parts.
#include <vector>

#include "engine/ModelManager.h"
#include "graphics/ComplexObject.h"

namespace phystest {

class CTestModels : public CModelManager {
public:
    CTestModels() { CMTResourceManager::Init(SNameID("Models"), 1); }
    ~CTestModels() override {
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
    void FinishLoads() { WaitLoad(); }
    void* MT_LoadResource(int index, std::uint32_t& size) override {
        CComplexObject* m = m_Prepared[index];
        m_Prepared[index] = nullptr;  // owned by the slot from now on
        return m;
    }

private:
    std::vector<CComplexObject*> m_Prepared;
};

}  // namespace phystest

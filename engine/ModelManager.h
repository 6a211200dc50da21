#pragma once
// CModelManager: the resource manager of the models ("MOD_" keys), each loaded resource a
// composite object.
//
// Stand-in until the threaded resource manager with its table, loader thread and render
// buffers arrives. It keeps the operations the physics calls, with the same meaning: records
// by id with their radius, the slot states (1 not loaded, 2 queued, 3 loaded), asynchronous
// load requests and the forced synchronous load. Its "files" are composite objects handed
// to RegisterModel; FinishLoads plays the loader thread.
#include <vector>

#include "engine/NameID.h"

class CComplexObject;

class CModelManager {
public:
    enum { STATE_NOT_LOADED = 1, STATE_QUEUED = 2, STATE_LOADED = 3 };

    CModelManager() = default;
    ~CModelManager();
    CModelManager(const CModelManager&) = delete;
    CModelManager& operator=(const CModelManager&) = delete;

    // Stand-in only: a record whose resource (owned from now on) becomes available when
    // it is loaded. Returns the record's index.
    int RegisterModel(const char* id, CComplexObject* model, float radius);
    // Stand-in only: every queued load completes.
    void FinishLoads();

    // The index of the id's text among the records, -1 when absent; stored in the id.
    int FindID(SNameID& id);
    // While set, every lookup resolves its id again (after deletions, in editing mode).
    bool IsForceLookup() const { return m_bForceLookup; }
    void SetForceLookup(bool on) { m_bForceLookup = on; }
    int GetCount() const { return static_cast<int>(m_Records.size()); }

    // The loaded resource of a slot, null when not loaded or out of range.
    CComplexObject* GetResource(int index, bool touch);
    // Loads the slot at once when needed; null for an invalid index.
    CComplexObject* GetResourceForce(int index);
    // 1 not loaded, 2 queued, 3 loaded; -1 out of range.
    int GetStateResource(int index) const;
    // Queues the loading of a slot that is not loaded; returns at once.
    void LoadResource(int index, bool notify);
    // Number of load requests queued so far.
    int GetLoadRequests() const { return m_iLoadRequests; }

    // The record's radius; 1.0 for an id that names no record.
    float GetRadius(SNameID& id);

private:
    struct SRecord {
        SNameID id;
        float radius;
        CComplexObject* source;  // what loading yields
        int state;
        unsigned lastUse;
    };
    bool Resolve(SNameID& id);

    std::vector<SRecord> m_Records;
    bool m_bForceLookup = false;
    int m_iLoadRequests = 0;
    unsigned m_uUseCounter = 0;
};

// The program's model manager; null until the resource engine creates it.
extern CModelManager* g_pModelManager;

#pragma once
// CMTResourceManager: a record manager whose records name files that are expensive to load.
// One slot per record holds the loaded resource; loads run on a loader thread of the manager
// in request order (thread messages), and the bytes of loaded resources are kept within a
// budget by unloading the least recently used. What a resource is comes from four hooks.
//
// Slot states: 1 not loaded, -3 queued, 0 loaded, -2 load failed (never retried until the
// record is saved again).
//
// Requests may be held back (HoldRequests): they count as queued but wait, in request order,
// until they are released or the resource is asked for again, which posts it at once. So what a
// first picture needs is not read behind what only a later one uses.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/DBManager.h"
#include "platform/WinThread.h"

struct SMTResourceSlot {
    std::atomic<void*> pResource{nullptr};
    std::atomic<std::uint32_t> uLastUse{0};
    std::atomic<std::uint32_t> uSize{0};
    std::atomic<int> iState{1};
    std::atomic<bool> bLocked{false};
    // The record was deleted: the slot lives on only in the hands of callers still using it.
    std::atomic<bool> bRemoved{false};

    void Reset() {
        pResource = nullptr;
        uLastUse = 0;
        uSize = 0;
        iState = 1;
        bLocked = false;
    }
};

class IMTResourceManager : public CDBManager {
public:
    SNameID GetGUID() override { return MakeGUID("IMTResourceManager"); }

    using CDBManager::Init;
    virtual bool Init(const SNameID& tableName, int mode) = 0;
    virtual void SetMemoryLimit(std::uint32_t bytes) = 0;
    virtual int GetStateResource(int index) = 0;
    virtual void LoadResource(int index, bool notify) = 0;
    virtual void* GetResource(int index, bool touch) = 0;
    virtual void* GetResourceForce(int index) = 0;
    virtual bool WaitLoad() = 0;
    virtual void Purge() = 0;
    virtual void LockResource(int index, bool locked) = 0;
    virtual bool IsLockedResource(int index) = 0;
    virtual void* MT_LoadResource(int index, std::uint32_t& size) = 0;
    virtual void MT_UnloadResource(void* resource, int index) = 0;
    virtual bool MT_IsPermitUnload(int index) = 0;
    virtual void MT_OnLoadResource(int index) = 0;
};

class CMTResourceManager : public IMTResourceManager {
public:
    enum { STATE_NOT_LOADED = 1, STATE_QUEUED = -3, STATE_LOADED = 0, STATE_FAILED = -2 };

    CMTResourceManager();
    ~CMTResourceManager() override;
    CMTResourceManager(const CMTResourceManager&) = delete;
    CMTResourceManager& operator=(const CMTResourceManager&) = delete;

    // Stops the loader thread: requests still queued are dropped, a load in progress ends
    // first, and the thread is joined.
    void Done() override;
    void* GetObject(SNameID& id) override;
    bool AddRecord(SNameID& id, bool local) override;
    bool DeleteRecord(SNameID& id) override;
    bool SaveRecord(SNameID& id) override;

    // Loads the table, makes one slot per record and starts the loader thread. Without a
    // database the table is empty (local records may be added); the thread runs anyway.
    bool Init(const SNameID& tableName, int mode) override;
    void SetMemoryLimit(std::uint32_t bytes) override;
    int GetStateResource(int index) override;
    void LoadResource(int index, bool notify) override;
    void* GetResource(int index, bool touch) override;
    void* GetResourceForce(int index) override;
    // Blocks until the loader has worked through every request posted before the call.
    // False at once without a loader, and on the loader thread itself (it would wait for
    // itself).
    bool WaitLoad() override;
    void Purge() override;
    void LockResource(int index, bool locked) override;
    bool IsLockedResource(int index) override;
    // While on, new requests are held unposted; turning it off holds no more but keeps those
    // held. Purge, DeleteRecord and GetResourceForce post the held ones first.
    void HoldRequests(bool hold);
    // Posts the held requests in the order they came.
    void ReleaseHeldRequests();
    bool IsHolding() const { return m_bHolding; }
    int GetHeldCount() const { return m_iHeld; }

    void* GetResForDone(int index, bool touch) { return GetResource(index, touch); }
    DWORD GetCreatorThreadId() const { return m_dwCreatorThread; }
    DWORD GetLoaderThreadId() const { return m_dwThreadId; }
    std::uint32_t GetMemoryLimit() const { return m_uMemoryLimit; }
    std::uint32_t GetUsedBytes() const { return m_uUsedBytes; }
    int GetMode() const { return m_iMode; }
    bool IsStopping() const { return m_bStopping; }
    int GetSlotCount();
    // The slot's last use and size (tests and statistics); 0 out of range.
    std::uint32_t GetLastUse(int index);
    std::uint32_t GetSlotSize(int index);

    // The registered ids of the four thread messages, the same for every manager.
    UINT MsgThreadCreate() const { return m_uMsgThreadCreate; }
    UINT MsgLoadRes() const { return m_uMsgLoadRes; }
    UINT MsgWaitLoad() const { return m_uMsgWaitLoad; }
    UINT MsgLoadComplete() const { return m_uMsgLoadComplete; }

protected:
    // Runs on the loader thread after every load: adds the slot's size and unloads the least
    // recently used resources while the budget is exceeded.
    void IncRes(int index);

private:
    static DWORD ThreadFunc(void* parameter);
    void ThreadLoop();
    void HandleLoad(int index, bool notify);
    // Shared, so a slot that DeleteRecord takes out of the table stays valid for a caller
    // (or the loader) that looked it up just before.
    std::shared_ptr<SMTResourceSlot> Slot(int index);
    void StopThread();
    bool PostLoad(SMTResourceSlot& slot, int index, bool notify);
    // Posts the held request of one slot; false when it holds none.
    bool PostHeld(int index);
    // Held requests come back to "not loaded", unposted (the loader stops).
    void DropHeld();

    struct SHeld {
        int iIndex;
        bool bNotify;
    };

    CRITICAL_SECTION m_Lock;
    // Guards the slot table's shape; the slots themselves are shared heap objects.
    std::mutex m_TableLock;
    std::vector<std::shared_ptr<SMTResourceSlot>> m_Slots;
    int m_iMode;
    UINT m_uMsgThreadCreate;
    UINT m_uMsgLoadRes;
    UINT m_uMsgWaitLoad;
    UINT m_uMsgLoadComplete;
    DWORD m_dwCreatorThread;
    std::atomic<DWORD> m_dwThreadId;
    HANDLE m_hThread;
    HANDLE m_hStopEvent;
    std::atomic<std::uint32_t> m_uMemoryLimit;
    std::atomic<std::uint32_t> m_uUsedBytes;
    std::atomic<bool> m_bStopping;
    std::mutex m_HoldLock;
    std::vector<SHeld> m_Held;
    std::atomic<bool> m_bHolding{false};
    std::atomic<int> m_iHeld{0};
};

/*
 * Loads resources on a thread of its own and keeps their bytes within a budget. A request marks
 * its slot queued and posts the slot's index to the loader, which calls the load hook, stores the
 * result and evicts older resources when over budget. A caller that needs the result at once posts
 * a marker message and waits for the answer, which comes after everything posted earlier. Both
 * sides share slots with atomic fields; one lock guards the slot table, another the held requests,
 * and m_Lock pairs the byte count with taking a resource out. Loads need Init first, which starts
 * the thread.
 */
#include "engine/MTResourceManager.h"

#include <algorithm>

#include "engine/Log.h"
#include "platform/WinMessages.h"
#include "platform/WinTime.h"

namespace {

// Posts until the queue takes the message; gives up once the thread has no queue any more
// (it ended), so that a vanished peer never holds the poster forever.
bool PostUntilTaken(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam) {
    while (!PostThreadMessageA(thread, message, wParam, lParam)) {
        if (!platform::ThreadHasQueue(thread)) return false;
        // Posting can also fail because the queue is full, which passes, so the poster yields for
        // a millisecond and tries again.
        Sleep(1);
    }
    return true;
}

}  // namespace

// Registered message names give ids that do not clash with other messages, which matters because
// answers arrive in the queue of the calling thread. No loader exists until Init, so the thread id
// starts at 0.
CMTResourceManager::CMTResourceManager()
    : m_iMode(0),
      m_uMsgThreadCreate(RegisterWindowMessageA("MTResMngrThreadCreate")),
      m_uMsgLoadRes(RegisterWindowMessageA("MTResMngrLoadRes")),
      m_uMsgWaitLoad(RegisterWindowMessageA("MTResMngrWaitLoad")),
      m_uMsgLoadComplete(RegisterWindowMessageA("MTResMngrLoadComplete")),
      m_dwCreatorThread(0),
      m_dwThreadId(0),
      m_hThread(nullptr),
      m_hStopEvent(nullptr),
      m_uMemoryLimit(1000000),
      m_uUsedBytes(0),
      m_bStopping(false) {
    InitializeCriticalSection(&m_Lock);
    AddFieldDesc(SFieldDesc(0, "FileName", ftString, 260));
}

CMTResourceManager::~CMTResourceManager() {
    // The loader enters m_Lock, so it has to be stopped before the critical section is deleted.
    StopThread();
    DeleteCriticalSection(&m_Lock);
}

// Ids such as -1 and -2 are out of range and give null too, so callers need only the null test.
// The returned pointer keeps the slot alive after the table lock is released.
std::shared_ptr<SMTResourceSlot> CMTResourceManager::Slot(int index) {
    std::lock_guard<std::mutex> lock(m_TableLock);
    if (index < 0 || index >= static_cast<int>(m_Slots.size())) return nullptr;
    return m_Slots[static_cast<size_t>(index)];
}

int CMTResourceManager::GetSlotCount() {
    std::lock_guard<std::mutex> lock(m_TableLock);
    return static_cast<int>(m_Slots.size());
}

std::uint32_t CMTResourceManager::GetLastUse(int index) {
    auto s = Slot(index);
    return s ? s->uLastUse.load() : 0;
}

std::uint32_t CMTResourceManager::GetSlotSize(int index) {
    auto s = Slot(index);
    return s ? s->uSize.load() : 0;
}

bool CMTResourceManager::Init(const SNameID& tableName, int mode) {
    XTRY
        StopThread();
        // The loader reads this id to report back, so it is set before the thread starts.
        m_dwCreatorThread = GetCurrentThreadId();
        CDBManager::Init(tableName);
        {
            std::lock_guard<std::mutex> lock(m_TableLock);
            m_Slots.clear();
            // Slot i belongs to record i. AddRecord and DeleteRecord have to keep both tables in
            // step, since an index is used for either.
            for (int i = 0; i < m_Items.GetCount(); ++i) m_Slots.push_back(std::make_shared<SMTResourceSlot>());
        }
        m_iMode = mode;
        // Cleared before the thread starts, or the new loader would drop its requests as if it
        // were stopping.
        m_bStopping = false;
        DWORD id = 0;
        m_hThread = CreateThread(nullptr, 0, ThreadFunc, this, 0, &id);
        // The thread id is still 0 here, so later requests fall back to "not loaded" and WaitLoad
        // returns false at once.
        if (!m_hThread) {
            g_Log.Error("Error created child thread");
            return false;
        }
        m_dwThreadId = id;
        MSG msg;
        bool quit = false;
        int quitCode = 0;
        // GetMessage returns 0 for a quit message whatever the filter, so the loop ends with the
        // loader's report and the thread is known to be running.
        while (GetMessageA(&msg, nullptr, m_uMsgThreadCreate, m_uMsgThreadCreate) == 0) {
            // A quit request of the calling thread is not ours to take: it goes back once the
            // loader has reported.
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
        }
        if (quit) PostQuitMessage(quitCode);
        return true;
    XCATCH("CMTResourceManager::Init")
}

void CMTResourceManager::Done() {
    XTRY
        StopThread();
    XCATCH("CMTResourceManager::Done")
}

void CMTResourceManager::StopThread() {
    // Done before the thread test, so held requests are given back even when no loader runs.
    DropHeld();
    if (!m_hThread) return;
    m_bStopping = true;
    DWORD thread = m_dwThreadId;
    if (!m_hStopEvent) m_hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Queued loads are dropped by the loader while stopping, so the quit comes up at once
    // behind at most the load in progress; the thread is joined, never killed.
    if (thread != GetCurrentThreadId()) {
        PostUntilTaken(thread, WM_QUIT, 0, 0);
        WaitForSingleObject(m_hThread, INFINITE);
    }
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
    if (m_hStopEvent) {
        CloseHandle(m_hStopEvent);
        m_hStopEvent = nullptr;
    }
}

// An exception that left a thread function would end the program, so it is logged and stops here.
DWORD CMTResourceManager::ThreadFunc(void* parameter) {
    try {
        static_cast<CMTResourceManager*>(parameter)->ThreadLoop();
    } catch (...) {
        g_Log.AddTrace("CMTResourceManager->MTResManThFunc2");
        g_Log.FlushTrace();
    }
    return 0;
}

void CMTResourceManager::ThreadLoop() {
    PostUntilTaken(m_dwCreatorThread, m_uMsgThreadCreate, 0, 0);
    MSG msg;
    // A quit message gives 0 and an error gives -1; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == m_uMsgLoadRes) {
            int index = static_cast<int>(msg.wParam);
            if (m_bStopping) {
                // Dropped: the slot goes back to "not loaded" so nothing waits on it.
                if (auto s = Slot(index)) {
                    int queued = STATE_QUEUED;
                    // The exchange changes the state only if it is still queued, so a slot that
                    // moved on meanwhile is not overwritten.
                    s->iState.compare_exchange_strong(queued, STATE_NOT_LOADED);
                }
                continue;
            }
            // A hook that throws fails only its own resource; the loader goes on.
            try {
                HandleLoad(index, msg.lParam != 0);
            } catch (...) {
                g_Log.AddTrace("MessLoadRes");
                g_Log.AddTrace("CMTResourceManager->MTResManThFunc2");
                g_Log.FlushTrace();
                // MT_OnLoadResource runs after the state became loaded, so a throw from it leaves
                // the resource loaded; only a slot still queued is marked failed.
                if (auto s = Slot(index))
                    if (s->iState == STATE_QUEUED) s->iState = STATE_FAILED;
            }
        } else if (msg.message == m_uMsgWaitLoad) {
            // Messages are taken in posting order, so this answer follows the loads posted before
            // the marker. The marker carries the id of the waiting thread.
            PostUntilTaken(static_cast<DWORD>(msg.wParam), m_uMsgLoadComplete, 0, 0);
        }
    }
    if (m_hStopEvent) SetEvent(m_hStopEvent);
}

void CMTResourceManager::HandleLoad(int index, bool notify) {
    auto s = Slot(index);
    if (!s) {
        g_Log.Error("Invalid resource ID=%d", index);
        return;
    }
    // The hook gets the size by reference, and the value it leaves there is what the budget
    // counts.
    std::uint32_t size = s->uSize;
    void* resource = s->pResource;
    if (!resource) {
        XTRY
            resource = MT_LoadResource(index, size);
        XCATCH("Block1")
    }
    if (!resource) {
        // LoadResource starts only from "not loaded", so a failed slot is not tried again on each
        // request.
        s->iState = STATE_FAILED;
        return;
    }
    // Size and pointer are stored before the state, so a reader that sees "loaded" does not run
    // ahead of them.
    s->uSize = size;
    s->pResource = resource;
    s->iState = STATE_LOADED;
    // Tested after the pointer is stored. DeleteRecord sets the flag and then takes the pointer,
    // so at least one side sees the other's step, and the exchange lets just one of them unload
    // the resource.
    if (s->bRemoved) {
        // The record went while its resource loaded: nothing can reach it any more.
        if (void* orphan = s->pResource.exchange(nullptr)) MT_UnloadResource(orphan, index);
        return;
    }
    XTRY
        IncRes(index);
        // Eviction has run by now, so outside mode 1 the new resource may already be gone when
        // this hook is called.
        if (notify) MT_OnLoadResource(index);
    XCATCH("Block2")
}

void CMTResourceManager::IncRes(int index) {
    XTRY
        auto loaded = Slot(index);
        if (!loaded) return;
        EnterCriticalSection(&m_Lock);
        m_uUsedBytes += loaded->uSize;
        LeaveCriticalSection(&m_Lock);
        // With a limit of 1000000 and 900000 bytes used, a load of 300000 makes 1200000; unloading
        // an oldest resource of 250000 leaves 950000 and the loop ends.
        while (m_uUsedBytes > m_uMemoryLimit) {
            int victim = -1;
            std::uint32_t oldest = 0;
            int count = GetSlotCount();
            for (int i = 0; i < count; ++i) {
                auto s = Slot(i);
                // The resource just loaded is a candidate too. Locked slots and those the hook
                // refuses stay, however old they are.
                if (!s || !s->pResource || s->bLocked || !MT_IsPermitUnload(i)) continue;
                std::uint32_t tick = s->uLastUse;
                // Equal ticks keep the lower index: ticks 500, 300 and 300 in slots 0 to 2 choose
                // slot 1.
                if (victim < 0 || tick < oldest) {
                    victim = i;
                    oldest = tick;
                }
            }
            // Nothing may go: the budget stays exceeded until a later load or a purge frees
            // room, instead of the loader spinning here.
            if (victim < 0) break;
            // In mode 1 the new resource is not sacrificed to the budget. The limit rises to what
            // is in use, say from 1000000 to 1500000, and stays there for later loads.
            if (victim == index && m_iMode == 1) {
                m_uMemoryLimit = m_uUsedBytes.load();
                break;
            }
            auto v = Slot(victim);
            if (!v) break;  // the table shrank under the scan
            EnterCriticalSection(&m_Lock);
            // The exchange hands the pointer to one taker only, and the byte count changes under
            // the same lock.
            void* resource = v->pResource.exchange(nullptr);
            m_uUsedBytes -= v->uSize;
            v->uSize = 0;
            v->iState = STATE_NOT_LOADED;
            LeaveCriticalSection(&m_Lock);
            // The hook runs outside the lock, so a slow unload does not block other threads that
            // need it.
            if (resource) MT_UnloadResource(resource, victim);
        }
    XCATCH("CMTResourceManager::IncRes")
}

// The index in the id is used without a name lookup, so an id that still holds -2 gives null. The
// call may block until the resource is loaded.
void* CMTResourceManager::GetObject(SNameID& id) { return GetResourceForce(id.iID); }

bool CMTResourceManager::AddRecord(SNameID& id, bool local) {
    XTRY
        int before = GetCount();
        if (!CDBManager::AddRecord(id, local)) return false;
        std::lock_guard<std::mutex> lock(m_TableLock);
        // Slots are added only if the base really gained a record; a success that left the count
        // unchanged adds none.
        while (static_cast<int>(m_Slots.size()) < GetCount() && GetCount() > before)
            m_Slots.push_back(std::make_shared<SMTResourceSlot>());
        return true;
    XCATCH("CMTResourceManager::AddRecord")
}

bool CMTResourceManager::DeleteRecord(SNameID& id) {
    XTRY
        if (id.iID == -2 || IsForceLookup()) FindID(id);
        int index = id.iID;
        // The loader may hold the slot of a request still queued; a held one names its slot by
        // an index the deletion would shift.
        ReleaseHeldRequests();
        WaitLoad();
        if (!CDBManager::DeleteRecord(id)) return false;
        if (index != -1) {
            std::shared_ptr<SMTResourceSlot> removed;
            {
                std::lock_guard<std::mutex> lock(m_TableLock);
                if (index >= 0 && index < static_cast<int>(m_Slots.size())) {
                    removed = std::move(m_Slots[static_cast<size_t>(index)]);
                    // Later slots move down by one: with slots 0 to 4, removing 2 turns 3 into 2
                    // and 4 into 3.
                    m_Slots.erase(m_Slots.begin() + index);
                }
            }
            if (removed) {
                // A load still running into the slot hands its resource back itself.
                removed->bRemoved = true;
                EnterCriticalSection(&m_Lock);
                void* resource = removed->pResource.exchange(nullptr);
                if (resource) m_uUsedBytes -= removed->uSize;
                LeaveCriticalSection(&m_Lock);
                if (resource) MT_UnloadResource(resource, index);
            }
        }
        return true;
    XCATCH("CMTResourceManager::DeleteRecord")
}

// The saved record may name another file, so its resource is dropped and the slot starts over,
// which also makes a failed one loadable again. This happens even if the base reports that saving
// failed.
bool CMTResourceManager::SaveRecord(SNameID& id) {
    XTRY
        bool ok = CDBManager::SaveRecord(id);
        auto s = Slot(id.iID);
        if (s) {
            EnterCriticalSection(&m_Lock);
            void* resource = s->pResource.exchange(nullptr);
            if (resource) m_uUsedBytes -= s->uSize;
            s->Reset();
            LeaveCriticalSection(&m_Lock);
            if (resource) MT_UnloadResource(resource, id.iID);
        }
        return ok;
    XCATCH("CMTResourceManager::SaveRecord")
}

void CMTResourceManager::SetMemoryLimit(std::uint32_t bytes) {
    // Limits below 1000 bytes are ignored. A lower limit takes effect at the next load, since only
    // IncRes evicts.
    if (bytes == m_uMemoryLimit || bytes < 1000) return;
    m_uMemoryLimit = bytes;
}

int CMTResourceManager::GetStateResource(int index) {
    XTRY
        auto s = Slot(index);
        // An index without a slot gives -1, which is none of the slot states.
        return s ? s->iState.load() : -1;
    XCATCH("CMTResourceManager::GetStateResource")
}

void CMTResourceManager::LoadResource(int index, bool notify) {
    XTRY
        auto s = Slot(index);
        if (!s) return;
        // The time is set before the state is tested, so asking again for a loaded resource also
        // makes it the most recently used.
        s->uLastUse = GetTickCount();
        int expected = STATE_NOT_LOADED;
        // Of several callers at once only one moves the slot to queued. For the others the
        // exchange writes the state it found into expected, which the next test reads.
        if (!s->iState.compare_exchange_strong(expected, STATE_QUEUED)) {
            // Asked for again while held back: someone needs it now.
            if (expected == STATE_QUEUED && m_iHeld > 0) PostHeld(index);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_HoldLock);
            if (m_bHolding) {
                m_Held.push_back({index, notify});
                ++m_iHeld;
                return;
            }
        }
        PostLoad(*s, index, notify);
    XCATCH("CMTResourceManager::LoadResource")
}

// Tries once and does not wait for room in the queue. On failure the slot goes back to "not
// loaded", so a later request can try again.
bool CMTResourceManager::PostLoad(SMTResourceSlot& slot, int index, bool notify) {
    DWORD thread = m_dwThreadId;
    if (thread && PostThreadMessageA(thread, m_uMsgLoadRes, static_cast<WPARAM>(index), notify ? 1 : 0)) return true;
    // No loader: the request is not left hanging.
    int queued = STATE_QUEUED;
    slot.iState.compare_exchange_strong(queued, STATE_NOT_LOADED);
    return false;
}

// The request overtakes those still held: with 4, 7 and 9 waiting, asking for 7 posts it and
// leaves 4 and 9. It is taken out under the lock, so it is posted once.
bool CMTResourceManager::PostHeld(int index) {
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(m_HoldLock);
        auto it = std::find_if(m_Held.begin(), m_Held.end(),
                               [index](const SHeld& d) { return d.iIndex == index; });
        if (it == m_Held.end()) return false;
        notify = it->bNotify;
        m_Held.erase(it);
        --m_iHeld;
    }
    if (auto s = Slot(index)) PostLoad(*s, index, notify);
    return true;
}

void CMTResourceManager::ReleaseHeldRequests() {
    if (m_iHeld == 0) return;
    std::vector<SHeld> waiting;
    {
        std::lock_guard<std::mutex> lock(m_HoldLock);
        // Swapping empties the list in one step, and the posting is then done without the lock.
        // Holding itself stays on if it was on.
        waiting.swap(m_Held);
        m_iHeld = 0;
    }
    for (const SHeld& d : waiting)
        if (auto s = Slot(d.iIndex)) PostLoad(*s, d.iIndex, d.bNotify);
}

void CMTResourceManager::DropHeld() {
    std::vector<SHeld> waiting;
    {
        std::lock_guard<std::mutex> lock(m_HoldLock);
        // Ends holding in the same locked step that empties the list, so no later request is put
        // there while the loader stops.
        m_bHolding = false;
        waiting.swap(m_Held);
        m_iHeld = 0;
    }
    for (const SHeld& d : waiting) {
        if (auto s = Slot(d.iIndex)) {
            int queued = STATE_QUEUED;
            s->iState.compare_exchange_strong(queued, STATE_NOT_LOADED);
        }
    }
}

void CMTResourceManager::HoldRequests(bool hold) {
    std::lock_guard<std::mutex> lock(m_HoldLock);
    m_bHolding = hold;
}

void* CMTResourceManager::GetResource(int index, bool touch) {
    XTRY
        auto s = Slot(index);
        if (!s) return nullptr;
        void* r = s->pResource;
        // Without touch a caller can look at a resource and leave its place in the eviction order
        // unchanged.
        if (r && touch) s->uLastUse = GetTickCount();
        return r;
    XCATCH("CMTResourceManager::GetResource")
}

void* CMTResourceManager::GetResourceForce(int index) {
    XTRY
        auto s = Slot(index);
        if (!s) return nullptr;
        if (void* r = s->pResource) return r;
        int state = s->iState;
        if (state == STATE_QUEUED) {
            // A request still held would not be covered by the wait below. If it was already
            // posted, this finds nothing and changes nothing.
            PostHeld(index);
            WaitLoad();
            return GetResource(index, true);
        }
        if (state == STATE_NOT_LOADED) {
            LoadResource(index, false);
            WaitLoad();
            // The wait says only that the loader got this far; the result is still null if the
            // load failed or the resource was evicted again.
            return GetResource(index, true);
        }
        return nullptr;
    XCATCH("CMTResourceManager::GetResourceForce")
}

bool CMTResourceManager::WaitLoad() {
    DWORD thread = m_dwThreadId;
    if (!thread) return false;
    if (thread == GetCurrentThreadId()) {
        g_Log.Error("CMTResourceManager::WaitLoad called on its own loader thread");
        return false;
    }
    while (!PostThreadMessageA(thread, m_uMsgWaitLoad, static_cast<WPARAM>(GetCurrentThreadId()), 0)) {
        // Ends the retries when the loader has stopped meanwhile, since nobody would answer.
        if (!m_dwThreadId || !platform::ThreadHasQueue(thread)) return false;
        Sleep(1);
    }
    MSG msg;
    bool quit = false;
    int quitCode = 0;
    BOOL r;
    for (;;) {
        // The filter takes only the answer, so other messages of the calling thread stay queued
        // for its own loop.
        r = GetMessageA(&msg, nullptr, m_uMsgLoadComplete, m_uMsgLoadComplete);
        if (r != 0) break;
        // A quit request of this thread passes every filter; it is put back afterwards.
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
    }
    if (quit) PostQuitMessage(quitCode);
    return r > 0;
}

void CMTResourceManager::Purge() {
    XTRY
        ReleaseHeldRequests();
        WaitLoad();
        int count = GetSlotCount();
        for (int i = 0; i < count; ++i) {
            auto s = Slot(i);
            if (!s) continue;
            EnterCriticalSection(&m_Lock);
            void* resource = s->pResource.exchange(nullptr);
            // Locked resources go as well, and the unload permission is not asked. An empty slot
            // only loses its lock, so a failed load stays failed.
            if (resource) s->Reset();
            else s->bLocked = false;
            LeaveCriticalSection(&m_Lock);
            if (resource) MT_UnloadResource(resource, i);
        }
        m_uUsedBytes = 0;
    XCATCH("CMTResourceManager::Purge")
}

// The lock keeps a resource from eviction by the budget only; Purge, SaveRecord and DeleteRecord
// take it all the same.
void CMTResourceManager::LockResource(int index, bool locked) {
    if (auto s = Slot(index)) s->bLocked = locked;
}

bool CMTResourceManager::IsLockedResource(int index) {
    auto s = Slot(index);
    return s && s->bLocked;
}

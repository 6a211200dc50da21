/*
 * Builds threads, events, waits and locks on pthreads and the C++ library. A handle is the address
 * of a reference-counted object; g_handles tells which addresses are live, and calls on a handle
 * hold a reference from Ref to Unref. Waits share one mutex and one condition variable: whoever
 * signals an object changes its state under g_waitLock, then wakes all waiters, and each checks
 * its own objects again. A started thread runs ThreadMain, which lists itself in g_ended, closes
 * its queue, publishes its exit code and drops its reference; JoinEndedThreads joins it later.
 */
#include "platform/WinThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/WinError.h"
#include "platform/WinInternal.h"

namespace platform::internal {
namespace {

// Guards the state of events and the finished flag and exit code of threads. One condition for all
// objects lets a wait on several handles sleep in a single place.
std::mutex g_waitLock;
std::condition_variable g_waitCondition;

// Guards the set, the name map and the reference and handle counts. No function here holds it
// together with g_waitLock, so the two need no lock order.
std::mutex g_handleLock;
std::unordered_set<SKernelObject*> g_handles;

struct SEvent : SKernelObject {
    SEvent(bool manual, bool initial) : SKernelObject(EKind::Event), manualReset(manual), signalled(initial) {}
    bool IsWaitable() const override { return true; }
    bool IsSignalled() const override { return signalled; }
    // Runs under the wait lock in the same step as the check, so one SetEvent on an auto-reset
    // event releases a single waiter.
    void OnWaitSatisfied() override {
        if (!manualReset) signalled = false;
    }
    const bool manualReset;
    bool signalled;
    std::string name;  // empty: unnamed
};

std::unordered_map<std::string, SEvent*> g_namedEvents;  // under g_handleLock

// finished never goes back to false, so every later wait on an ended thread returns at once.
struct SThread : SKernelObject {
    SThread() : SKernelObject(EKind::Thread) {}
    bool IsWaitable() const override { return true; }
    bool IsSignalled() const override { return finished; }
    bool finished = false;  // under the wait lock
    DWORD exitCode = STILL_ACTIVE;
    DWORD id = 0;
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
    LPTHREAD_START_ROUTINE routine = nullptr;
    void* parameter = nullptr;
};

// Priorities of threads the platform did not start (the main thread), by id.
std::mutex g_priorityLock;
std::unordered_map<DWORD, int> g_otherPriorities;

std::atomic<DWORD> g_waitLimit{INFINITE};

// Threads whose routine has returned and that only have their own teardown left (thread-local
// destructors, the sanitizers' bookkeeping, freeing the stack). They are joined before the
// process ends: a leak check at exit stops every thread, and one still tearing itself down
// under it crashes the check.
// Never destroyed: a thread may end after the static destructors have run.
std::mutex g_endedLock;
std::vector<pthread_t>& g_ended = *new std::vector<pthread_t>;

}  // namespace

std::mutex& WaitLock() { return g_waitLock; }
std::condition_variable& WaitCondition() { return g_waitCondition; }
// Passing through the lock makes sure that a waiter which has just checked its objects is already
// asleep when the notification comes; without it the wake-up could be lost. The caller must not
// hold the wait lock, which is not recursive.
void NotifyWaiters() {
    { std::lock_guard<std::mutex> lock(g_waitLock); }
    g_waitCondition.notify_all();
}

HANDLE RegisterHandle(SKernelObject* object) {
    std::lock_guard<std::mutex> lock(g_handleLock);
    g_handles.insert(object);
    return object;
}

namespace {

// The handle value is refused from now on; a named event's name is free for a new event.
void RetireHandle(SKernelObject* object) {
    // Can run twice for one object, at its last close and again at its last Unref. By then a new
    // event may have taken the name, hence the comparison with ev before the name is erased.
    g_handles.erase(object);
    if (object->kind == SKernelObject::EKind::Event) {
        auto* ev = static_cast<SEvent*>(object);
        auto it = g_namedEvents.find(ev->name);
        if (!ev->name.empty() && it != g_namedEvents.end() && it->second == ev) g_namedEvents.erase(it);
    }
}

}  // namespace

SKernelObject* Ref(HANDLE handle, SKernelObject::EKind kind, bool anyKind) {
    auto* object = static_cast<SKernelObject*>(handle);
    std::lock_guard<std::mutex> lock(g_handleLock);
    // The set is searched before the kind is read: a stale handle may point at freed memory and
    // must not be dereferenced.
    if (!object || g_handles.count(object) == 0 || (!anyKind && object->kind != kind)) return nullptr;
    ++object->refs;
    return object;
}

void Unref(SKernelObject* object) {
    if (!object) return;
    {
        std::lock_guard<std::mutex> lock(g_handleLock);
        if (--object->refs > 0) return;
        RetireHandle(object);
    }
    // Deleted outside the lock, so the destructor does not run with the handle table blocked.
    delete object;
}

bool CloseKernelHandle(HANDLE handle, SKernelObject::EKind kind, bool anyKind) {
    auto* object = static_cast<SKernelObject*>(handle);
    {
        std::lock_guard<std::mutex> lock(g_handleLock);
        if (!object || g_handles.count(object) == 0) return false;
        // With anyKind every kind but Find is accepted, and kind is ignored; otherwise the kind
        // must match exactly.
        if (anyKind ? object->kind == SKernelObject::EKind::Find : object->kind != kind) return false;
        // The handle stops working here, but the object lives on while a wait or a running thread
        // still holds a reference.
        if (--object->handles == 0) RetireHandle(object);
    }
    Unref(object);
    return true;
}

namespace {

void* ThreadMain(void* arg) {
    auto* thread = static_cast<SThread*>(arg);
    // Takes the id reserved in CreateThread before the routine can ask for it.
    AdoptThreadIdentity(thread->id);
    DWORD code = thread->routine(thread->parameter);
    {
        // Listed before a wait can see the thread finished, so that a join right after the
        // wait finds it (the join then waits for the rest of the teardown).
        std::lock_guard<std::mutex> lock(g_endedLock);
        g_ended.push_back(pthread_self());
    }
    // Closed before finished is set, so a wait that sees a normal end also finds the queue closed.
    CloseThreadQueue(thread->id);
    {
        std::lock_guard<std::mutex> lock(g_waitLock);
        if (!thread->finished) {  // a terminated thread keeps the code it was given
            thread->exitCode = code;
            thread->finished = true;
        }
    }
    g_waitCondition.notify_all();
    // Deletes the object if its handle is already closed, so thread must not be used after this.
    Unref(thread);
    return nullptr;
}

// With a limit of 50, a timeout of 5000 becomes 50 and 20 stays 20. A limit of INFINITE is the
// largest DWORD, so the minimum changes nothing.
DWORD EffectiveTimeout(DWORD ms) {
    DWORD limit = g_waitLimit.load();
    return ms == INFINITE ? INFINITE : std::min(ms, limit);
}

}  // namespace
}  // namespace platform::internal

using namespace platform::internal;

HANDLE CreateThread(SECURITY_ATTRIBUTES*, std::size_t stackSize, LPTHREAD_START_ROUTINE routine, void* parameter,
                    DWORD, DWORD* threadId) {
    if (!routine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* thread = new SThread();
    thread->routine = routine;
    thread->parameter = parameter;
    thread->id = ReserveThreadIdentity();
    // Set before the thread starts, as a short routine could end and drop its reference before
    // pthread_create returns here.
    thread->refs = 2;  // the handle and the running thread
    RegisterHandle(thread);

    // Joinable: a thread is joined once its routine has returned (JoinEndedThreads), at the
    // latest when the process exits.
    static std::once_flag s_atExit;
    std::call_once(s_atExit, [] { std::atexit(platform::JoinEndedThreads); });
    // Joining at each start keeps ended threads from piling up until exit.
    platform::JoinEndedThreads();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Small requests are raised to 64 KiB: 4096 becomes 65536. Zero keeps the default size of the
    // system.
    if (stackSize > 0) pthread_attr_setstacksize(&attr, std::max<std::size_t>(stackSize, 64 * 1024));
    pthread_t native;
    int rc = pthread_create(&native, &attr, ThreadMain, thread);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        CloseThreadQueue(thread->id);
        // No thread runs, so both references are dropped here; the second Unref retires the handle
        // and deletes the object.
        Unref(thread);
        Unref(thread);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The handle's reference keeps the object alive here even if the routine has already returned.
    if (threadId) *threadId = thread->id;
    return thread;
}

namespace platform {

void JoinEndedThreads() {
    std::vector<pthread_t> ended;
    {
        std::lock_guard<std::mutex> lock(g_endedLock);
        // The list is taken out under the lock and joined without it, so other threads can still
        // list themselves while a join waits.
        ended.swap(g_ended);
    }
    for (pthread_t t : ended) pthread_join(t, nullptr);
}

}  // namespace platform

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2)); }

DWORD GetCurrentThreadId() { return CurrentThreadId(); }

BOOL SetThreadPriority(HANDLE handle, int priority) {
    // Tested first because the pseudo handle is not in g_handles and Ref would refuse it.
    if (handle == GetCurrentThread()) {
        std::lock_guard<std::mutex> lock(g_priorityLock);
        g_otherPriorities[CurrentThreadId()] = priority;
        return TRUE;
    }
    auto* thread = static_cast<SThread*>(Ref(handle, SKernelObject::EKind::Thread));
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    thread->priority = priority;
    Unref(thread);
    return TRUE;
}

int GetThreadPriority(HANDLE handle) {
    if (handle == GetCurrentThread()) {
        std::lock_guard<std::mutex> lock(g_priorityLock);
        auto it = g_otherPriorities.find(CurrentThreadId());
        return it == g_otherPriorities.end() ? THREAD_PRIORITY_NORMAL : it->second;
    }
    auto* thread = static_cast<SThread*>(Ref(handle, SKernelObject::EKind::Thread));
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0x7FFFFFFF;  // THREAD_PRIORITY_ERROR_RETURN
    }
    int p = thread->priority;
    Unref(thread);
    return p;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    auto* thread = static_cast<SThread*>(Ref(handle, SKernelObject::EKind::Thread));
    if (!thread || !exitCode) {
        Unref(thread);
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        // Flag and code are read under the lock that ThreadMain and TerminateThread write them
        // under, so they belong together.
        std::lock_guard<std::mutex> lock(g_waitLock);
        *exitCode = thread->finished ? thread->exitCode : STILL_ACTIVE;
    }
    Unref(thread);
    return TRUE;
}

BOOL TerminateThread(HANDLE handle, DWORD exitCode) {
    auto* thread = static_cast<SThread*>(Ref(handle, SKernelObject::EKind::Thread));
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Ended with this code before its queue closes: the closed queue lets the routine return,
    // and its own result must not get in first.
    {
        std::lock_guard<std::mutex> lock(g_waitLock);
        // A thread that has already ended keeps its code; the call still returns TRUE.
        if (!thread->finished) {
            thread->exitCode = exitCode;
            thread->finished = true;
        }
    }
    g_waitCondition.notify_all();
    CloseThreadQueue(thread->id);
    Unref(thread);
    return TRUE;
}

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, const char* name) {
    if (name && *name) {
        // Held from the search to the insertion, so two threads creating the same name at once get
        // the same event.
        std::lock_guard<std::mutex> lock(g_handleLock);
        auto it = g_namedEvents.find(name);
        if (it != g_namedEvents.end()) {
            // Each creation counts as a further handle and needs its own CloseHandle. The two
            // state arguments are ignored for an existing event.
            ++it->second->refs;
            ++it->second->handles;
            SetLastError(ERROR_ALREADY_EXISTS);
            return it->second;
        }
        auto* ev = new SEvent(manualReset != FALSE, initialState != FALSE);
        ev->name = name;
        g_namedEvents[ev->name] = ev;
        // Inserted directly, since RegisterHandle would lock g_handleLock a second time and
        // deadlock.
        g_handles.insert(ev);
        SetLastError(ERROR_SUCCESS);
        return ev;
    }
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(new SEvent(manualReset != FALSE, initialState != FALSE));
}

namespace {

BOOL SetEventState(HANDLE handle, bool state) {
    auto* ev = static_cast<SEvent*>(Ref(handle, SKernelObject::EKind::Event));
    if (!ev) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(g_waitLock);
        ev->signalled = state;
    }
    // Wakes all, not one: the condition is shared, and a single wake-up could reach a thread
    // waiting for another object.
    if (state) g_waitCondition.notify_all();
    Unref(ev);
    return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE event) { return SetEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return SetEventState(event, false); }

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<SKernelObject*> objects;
    objects.reserve(count);
    bool polling = false;
    for (DWORD i = 0; i < count; ++i) {
        // The references keep the objects alive through the wait even if another thread closes
        // their handles. On a bad handle those taken so far are given back.
        SKernelObject* o = Ref(handles[i], SKernelObject::EKind::Event, true);
        if (!o || !o->IsWaitable()) {
            Unref(o);
            for (SKernelObject* p : objects) Unref(p);
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        polling = polling || o->NeedsPolling();
        objects.push_back(o);
    }

    const DWORD timeout = EffectiveTimeout(milliseconds);
    // For INFINITE the deadline is never read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout == INFINITE ? 0 : timeout);
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        if (polling) {
            for (SKernelObject* o : objects)
                if (o->NeedsPolling()) o->Poll();
        }
        // Held from the check until the condition wait releases it, so a signal cannot slip in
        // between.
        std::unique_lock<std::mutex> lock(g_waitLock);
        if (waitAll) {
            bool all = std::all_of(objects.begin(), objects.end(), [](SKernelObject* o) { return o->IsSignalled(); });
            if (all) {
                for (SKernelObject* o : objects) o->OnWaitSatisfied();
                result = WAIT_OBJECT_0;
                break;
            }
        } else {
            bool found = false;
            for (DWORD i = 0; i < count; ++i) {
                // The lowest signalled index wins and only that object is consumed: with the
                // second and third of three signalled, the result is WAIT_OBJECT_0 + 1 and the
                // third stays signalled.
                if (objects[i]->IsSignalled()) {
                    objects[i]->OnWaitSatisfied();
                    result = WAIT_OBJECT_0 + i;
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
        // A zero timeout makes exactly one check.
        if (timeout == 0) break;
        // Objects fed from outside are polled every few milliseconds; the rest wake the wait.
        auto slice = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        if (timeout == INFINITE) {
            if (polling) g_waitCondition.wait_until(lock, slice);
            else g_waitCondition.wait(lock);
        } else {
            // Comes after the check, so an object signalled by the deadline still counts as a
            // success.
            if (std::chrono::steady_clock::now() >= deadline) break;
            g_waitCondition.wait_until(lock, polling ? std::min(slice, deadline) : deadline);
        }
    }
    for (SKernelObject* o : objects) Unref(o);
    return result;
}

BOOL CloseHandle(HANDLE handle) {
    // The Event kind is only a filler here, as anyKind is true. Find handles are refused.
    if (CloseKernelHandle(handle, SKernelObject::EKind::Event, true)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    if (section) section->impl = new std::recursive_mutex();
}

// The section must have been initialised: impl is used without a check.
void EnterCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->impl)->lock(); }

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    return static_cast<std::recursive_mutex*>(section->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->impl)->unlock(); }

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (!section) return;
    delete static_cast<std::recursive_mutex*>(section->impl);
    // Cleared so that deleting the section again does nothing.
    section->impl = nullptr;
}

LONG InterlockedIncrement(volatile LONG* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
    // On a mismatch the builtin writes the current value into comparand, so the old value is
    // returned either way. With a target of 5, comparand 5 and exchange 9 store 9 and return 5;
    // comparand 4 stores nothing and returns 5.
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

namespace platform {

// Read once when a wait begins, so waits already under way keep their deadline.
void SetWaitTimeoutLimit(DWORD milliseconds) { internal::g_waitLimit = milliseconds; }

bool ThreadHasQueue(DWORD threadId) { return internal::FindQueue(threadId) != nullptr; }

}  // namespace platform

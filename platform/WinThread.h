#pragma once
// Threads, events, waits, critical sections and interlocked counters, shaped like the
// Windows calls. Handles point at the platform's own objects and are checked on every call:
// a closed or foreign handle fails the call (ERROR_INVALID_HANDLE) instead of crashing.
#include <cstddef>

#include "platform/WinTypes.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

struct SECURITY_ATTRIBUTES;  // never used: always null
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// The thread gets its message queue before it starts, so messages can be posted to it at once.
// Creation flags are ignored (threads start running). threadId may be null.
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, std::size_t stackSize, LPTHREAD_START_ROUTINE routine,
                    void* parameter, DWORD creationFlags, DWORD* threadId);
// The pseudo handle of the calling thread (valid for the priority calls).
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();
// Priorities are remembered and reported, not applied: Linux gives ordinary users no higher
// priorities.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// A thread cannot be stopped safely from outside on Linux: the thread is detached and
// forgotten. It counts as ended at once with the given exit code (waits on it return), its
// queue is closed (posts to it fail; its GetMessage returns 0 as for WM_QUIT, so a message
// loop ends by itself), and it runs on until its routine returns.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);

namespace platform {
// Waits until the threads whose routine has returned are gone, so that nothing of theirs runs
// past this point. Runs at every CreateThread and at exit, before the leak check; the
// application's shut-down calls it once its own threads have been stopped.
void JoinEndedThreads();
}  // namespace platform

// Events. A named event is shared within the process: creating the name again returns the
// same event (GetLastError ERROR_ALREADY_EXISTS) and leaves its state; it lives until its
// last handle is closed.
HANDLE CreateEventA(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, const char* name);
inline HANDLE CreateEvent(SECURITY_ATTRIBUTES* s, BOOL m, BOOL i, const char* n) { return CreateEventA(s, m, i, n); }
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Threads are signalled once ended; auto-reset events are reset by the wait they release.
// With waitAll, auto-reset events are only consumed when every object is signalled.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);
BOOL CloseHandle(HANDLE object);

// Recursive locks.
struct CRITICAL_SECTION {
    void* impl = nullptr;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

LONG InterlockedIncrement(volatile LONG* value);
LONG InterlockedDecrement(volatile LONG* value);
LONG InterlockedExchange(volatile LONG* target, LONG value);
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);

namespace platform {

// Caps every finite wait timeout (INFINITE stays infinite), so that tests of time-out paths
// finish at once; INFINITE removes the cap.
void SetWaitTimeoutLimit(DWORD milliseconds);

// Whether a thread with this id exists and has a message queue.
bool ThreadHasQueue(DWORD threadId);

}  // namespace platform

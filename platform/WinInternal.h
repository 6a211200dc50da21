#pragma once
// Internals shared by the platform layer's own sources (threads, messages, windows, files);
// the game's code never includes this.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/WinMessages.h"
#include "platform/WinWindow.h"

struct SDL_Window;

namespace platform::internal {

// A waitable or checked object behind a HANDLE. Its signalled state is read and changed under
// WaitLock(); every change is announced with NotifyWaiters().
struct SKernelObject {
    enum class EKind { Thread, Event, ChangeNotification, Find };
    explicit SKernelObject(EKind k) : kind(k) {}
    virtual ~SKernelObject() = default;
    SKernelObject(const SKernelObject&) = delete;
    SKernelObject& operator=(const SKernelObject&) = delete;

    const EKind kind;
    int refs = 1;     // under the handle table's lock
    int handles = 1;  // open handles, under the same lock; at 0 the handle value is dead

    virtual bool IsWaitable() const { return false; }
    virtual bool IsSignalled() const { return false; }
    // A wait was released by this object (auto-reset events reset here).
    virtual void OnWaitSatisfied() {}
    // Objects whose state comes from outside (file system changes) are polled while waited on.
    virtual bool NeedsPolling() const { return false; }
    virtual void Poll() {}
};

std::mutex& WaitLock();
std::condition_variable& WaitCondition();
void NotifyWaiters();

// Handle table. Register takes the object's first reference; Ref checks the handle (open, and
// of its kind unless any) and takes another; Unref drops one and deletes the object at zero.
// CloseKernelHandle closes one handle (of the kind, or with anyKind of any kind but a file
// search) and drops its reference: once the last handle is closed, the handle value is refused
// even while the object lives on for a running thread or a wait in progress.
HANDLE RegisterHandle(SKernelObject* object);
SKernelObject* Ref(HANDLE handle, SKernelObject::EKind kind, bool anyKind = false);
void Unref(SKernelObject* object);
bool CloseKernelHandle(HANDLE handle, SKernelObject::EKind kind, bool anyKind = false);

// Message queue of one thread.
struct SMessageQueue {
    DWORD threadId = 0;
    std::mutex lock;
    std::condition_variable cv;
    std::deque<MSG> messages;
    bool quitPosted = false;
    int quitCode = 0;
    bool closed = false;  // the thread was terminated: no more posts, GetMessage returns 0
};

// The calling thread's id and queue (both made on first use).
DWORD CurrentThreadId();
std::shared_ptr<SMessageQueue> CurrentQueue();
// A new id with its queue registered, for a thread about to start; the thread adopts both.
DWORD ReserveThreadIdentity();
void AdoptThreadIdentity(DWORD threadId);
// Unregisters the thread's queue and marks it closed (thread end or termination).
void CloseThreadQueue(DWORD threadId);
std::shared_ptr<SMessageQueue> FindQueue(DWORD threadId);

// Appends (or with atFront, prepends) a message; false when the queue is closed or full.
bool PostToQueue(SMessageQueue& queue, const MSG& msg, bool atFront = false);
// Drops the queued messages of a window being destroyed.
void DropWindowMessages(SMessageQueue& queue, HWND window);

}  // namespace platform::internal

// The window object behind an HWND.
struct SPlatformWindow {
    DWORD ownerThread = 0;
    std::shared_ptr<platform::internal::SMessageQueue> queue;
    WNDPROC proc = nullptr;
    std::string className;
    HINSTANCE instance = nullptr;
    SDL_Window* sdl = nullptr;
    bool desktop = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string title;  // code page 1251
    bool visible = false;
    bool topmost = false;
    bool minimized = false;
    RECT rect{0, 0, 0, 0};  // the client area in screen coordinates (headless windows)
    int backBufferWidth = 0;  // the picture a device presents over the client area (0: none)
    int backBufferHeight = 0;
};

namespace platform::internal {

// The window if it still exists.
bool IsLiveWindow(HWND window);
// The queue that messages to this window go to (null for a dead window).
std::shared_ptr<SMessageQueue> WindowQueue(HWND window);
WNDPROC WindowProc(HWND window);
// On the thread that owns the SDL windows: turns pending SDL events into messages. True when
// the calling thread is that thread (so waits must come back to poll SDL).
bool PumpWindowEvents();

}  // namespace platform::internal

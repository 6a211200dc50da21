/*
 * Carries window and thread messages between threads through one queue per thread, found by id in
 * g_queues. A post looks up the target queue, adds the message under that queue's lock and wakes
 * its waiters; peeking and getting first turn SDL events into messages, then take the first one
 * the filter admits. Sending and dispatching call the window procedure directly. The table and
 * each queue have separate locks, not held together here, and queues are shared pointers, so one
 * closed by its thread stays valid for a poster still holding it.
 */
#include "platform/WinMessages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <unordered_map>

#include "platform/CodePage1251.h"
#include "platform/InputState.h"
#include "platform/KeyMap.h"
#include "platform/WinError.h"
#include "platform/WinInternal.h"
#include "platform/WinThread.h"
#include "platform/WinTime.h"

namespace platform::internal {
namespace {

// Windows refuses posts beyond this many queued messages; so do we, so a flood cannot eat memory.
constexpr std::size_t kMaxQueuedMessages = 10000;

std::mutex g_queuesLock;
std::unordered_map<DWORD, std::shared_ptr<SMessageQueue>> g_queues;
// Ids go up in steps of 4: 0x104, 0x108, 0x10C. The start is above 0, which SThreadIdentity uses
// for a thread without an id.
std::atomic<DWORD> g_nextThreadId{0x104};

// The calling thread's identity; its destructor retires the queue when the thread ends.
struct SThreadIdentity {
    DWORD id = 0;
    std::shared_ptr<SMessageQueue> queue;
    ~SThreadIdentity() {
        if (id) CloseThreadQueue(id);
    }
};
thread_local SThreadIdentity t_identity;

std::shared_ptr<SMessageQueue> MakeQueue(DWORD id) {
    auto queue = std::make_shared<SMessageQueue>();
    queue->threadId = id;
    std::lock_guard<std::mutex> lock(g_queuesLock);
    g_queues[id] = queue;
    return queue;
}

}  // namespace

DWORD CurrentThreadId() {
    if (t_identity.id == 0) {
        DWORD id = g_nextThreadId.fetch_add(4);
        t_identity.queue = MakeQueue(id);
        t_identity.id = id;
    }
    return t_identity.id;
}

std::shared_ptr<SMessageQueue> CurrentQueue() {
    CurrentThreadId();
    return t_identity.queue;
}

DWORD ReserveThreadIdentity() {
    DWORD id = g_nextThreadId.fetch_add(4);
    // Registering now lets others post to the new thread before it runs; those messages wait in
    // the queue until AdoptThreadIdentity picks it up.
    MakeQueue(id);
    return id;
}

void AdoptThreadIdentity(DWORD threadId) {
    t_identity.queue = FindQueue(threadId);
    if (!t_identity.queue) {  // terminated before it started: a closed queue of its own
        t_identity.queue = std::make_shared<SMessageQueue>();
        t_identity.queue->threadId = threadId;
        t_identity.queue->closed = true;
    }
    t_identity.id = threadId;
}

// A second call finds no entry and returns, as when a terminated thread's SThreadIdentity is
// destroyed later. Removal comes first so that no new poster finds the queue; closed then stops
// those already holding it.
void CloseThreadQueue(DWORD threadId) {
    std::shared_ptr<SMessageQueue> queue;
    {
        std::lock_guard<std::mutex> lock(g_queuesLock);
        auto it = g_queues.find(threadId);
        if (it == g_queues.end()) return;
        queue = it->second;
        g_queues.erase(it);
    }
    {
        std::lock_guard<std::mutex> lock(queue->lock);
        queue->closed = true;
    }
    // Wakes a GetMessageA blocked on this queue, which then sees closed; without it the wait could
    // last forever.
    queue->cv.notify_all();
}

std::shared_ptr<SMessageQueue> FindQueue(DWORD threadId) {
    std::lock_guard<std::mutex> lock(g_queuesLock);
    auto it = g_queues.find(threadId);
    return it == g_queues.end() ? nullptr : it->second;
}

bool PostToQueue(SMessageQueue& queue, const MSG& msg, bool atFront) {
    {
        std::lock_guard<std::mutex> lock(queue.lock);
        if (queue.closed) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return false;
        }
        if (queue.messages.size() >= kMaxQueuedMessages) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
        if (atFront) queue.messages.push_front(msg);
        else queue.messages.push_back(msg);
    }
    queue.cv.notify_all();
    return true;
}

void DropWindowMessages(SMessageQueue& queue, HWND window) {
    std::lock_guard<std::mutex> lock(queue.lock);
    auto& q = queue.messages;
    q.erase(std::remove_if(q.begin(), q.end(), [window](const MSG& m) { return m.hwnd == window; }), q.end());
}

namespace {

// The window test comes before the WM_QUIT exception, so a posted WM_QUIT with a null hwnd gets
// past a range but not past the filter for one window. With lo 0x0100 and hi 0x0102, WM_CHAR
// (0x0102) matches and WM_MOUSEMOVE (0x0200) does not.
bool Matches(const MSG& m, HWND window, UINT lo, UINT hi) {
    if (window == HWND_THREAD_MESSAGES) {
        if (m.hwnd != nullptr) return false;
    } else if (window != nullptr && m.hwnd != window) {
        return false;
    }
    if (m.message == WM_QUIT) return true;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// Takes the first matching message, then the pending quit when the filter admits thread messages.
bool TakeMessage(SMessageQueue& queue, MSG* out, HWND window, UINT lo, UINT hi, bool remove) {
    // The caller must hold queue.lock.
    auto& q = queue.messages;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (Matches(*it, window, lo, hi)) {
            *out = *it;
            if (remove) q.erase(it);
            return true;
        }
    }
    // quitPosted is looked at only once no queued message matches, so messages outside the filter
    // may still be waiting when the quit is handed out. Without remove the flag stays set and a
    // later call reports the quit again.
    if (queue.quitPosted && (window == nullptr || window == HWND_THREAD_MESSAGES)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, GetTickCount(), {0, 0}};
        if (remove) queue.quitPosted = false;
        return true;
    }
    return false;
}

bool ValidFilterWindow(HWND window) {
    return window == nullptr || window == HWND_THREAD_MESSAGES || IsLiveWindow(window);
}

}  // namespace
}  // namespace platform::internal

using namespace platform::internal;

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg || !ValidFilterWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto queue = CurrentQueue();
    // SDL events become messages here, and posting one to this queue takes the same non-recursive
    // lock, so the pump has to come first.
    PumpWindowEvents();
    std::lock_guard<std::mutex> lock(queue->lock);
    return TakeMessage(*queue, msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    auto queue = CurrentQueue();
    for (;;) {
        // Checked again on each turn, because the window can be destroyed while this thread waits.
        if (!ValidFilterWindow(window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        bool pumps = PumpWindowEvents();
        // The lock is held from the search until the wait releases it, so a post cannot slip in
        // between unnoticed. The waits have no condition of their own: a wake-up for nothing, or
        // for a message the filter rejects, just runs the loop again.
        std::unique_lock<std::mutex> lock(queue->lock);
        if (TakeMessage(*queue, msg, window, filterMin, filterMax, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        // Tested only after TakeMessage has found nothing, so matching messages queued before the
        // closing are still delivered.
        if (queue->closed) {
            *msg = MSG{nullptr, WM_QUIT, 0, 0, GetTickCount(), {0, 0}};
            return FALSE;
        }
        // The thread of the SDL windows comes back every few milliseconds to read SDL events.
        if (pumps) queue->cv.wait_for(lock, std::chrono::milliseconds(5));
        else queue->cv.wait(lock);
    }
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = FindQueue(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    MSG m{nullptr, message, wParam, lParam, GetTickCount(), {0, 0}};
    return PostToQueue(*queue, m) ? TRUE : FALSE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window) return PostThreadMessageA(GetCurrentThreadId(), message, wParam, lParam);
    auto queue = WindowQueue(window);
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    MSG m{window, message, wParam, lParam, GetTickCount(), {0, 0}};
    return PostToQueue(*queue, m) ? TRUE : FALSE;
}

// Sets a flag instead of queueing a message, so it works even with a full queue, and a second call
// before the quit is taken only replaces the exit code.
void PostQuitMessage(int exitCode) {
    auto queue = CurrentQueue();
    {
        std::lock_guard<std::mutex> lock(queue->lock);
        queue->quitPosted = true;
        queue->quitCode = exitCode;
    }
    queue->cv.notify_all();
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_SYSKEYDOWN ||
               msg->message == WM_SYSKEYUP;
    if (!key) return FALSE;
    if (msg->message != WM_KEYDOWN) return TRUE;

    int ch = 0;
    switch (static_cast<int>(msg->wParam)) {
    case VK_BACK: ch = 0x08; break;
    case VK_TAB: ch = 0x09; break;
    case VK_RETURN: ch = 0x0D; break;
    case VK_ESCAPE: ch = 0x1B; break;
    default: break;
    }
    int vk = static_cast<int>(msg->wParam);
    // Letter keys have the codes 'A' to 'Z', so Ctrl+C gives 0x43 - 0x41 + 1 = 3. With Alt held
    // too, no character is made.
    if (ch == 0 && vk >= 'A' && vk <= 'Z') {
        bool ctrl = platform::IsDIKeyDown(0x1D) || platform::IsDIKeyDown(0x9D);
        bool alt = platform::IsDIKeyDown(0x38) || platform::IsDIKeyDown(0xB8);
        if (ctrl && !alt) ch = vk - 'A' + 1;
    }
    if (ch != 0) {
        MSG c{msg->hwnd, WM_CHAR, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt};
        std::shared_ptr<SMessageQueue> queue = msg->hwnd ? WindowQueue(msg->hwnd) : CurrentQueue();
        if (queue) PostToQueue(*queue, c, true);
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    WNDPROC proc = WindowProc(msg->hwnd);
    return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = WindowProc(window);
    if (!proc) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return proc(window, message, wParam, lParam);
}

namespace {

std::mutex g_registeredLock;
std::unordered_map<std::string, UINT> g_registered;
// Ids run from 0xC000 to 0xFFFF, 16384 in all, and are not given back.
UINT g_nextRegistered = 0xC000;

}  // namespace

UINT RegisterWindowMessageA(const char* name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key = platform::Cp1251Lower(name);
    std::lock_guard<std::mutex> lock(g_registeredLock);
    auto it = g_registered.find(key);
    if (it != g_registered.end()) return it->second;
    if (g_nextRegistered > 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    UINT id = g_nextRegistered++;
    g_registered.emplace(std::move(key), id);
    return id;
}

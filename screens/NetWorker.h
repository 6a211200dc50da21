#pragma once
// The worker thread of a network screen and its one hand-over to the main thread. The worker
// never touches a control: it posts what should change, and the screen's ProcessMessages runs
// the posted changes on the main thread, in order, between frames. Its waits end at once on
// the stop request, so the screen can always join it before it finishes or goes.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WinTypes.h"

class CNetWorker {
public:
    CNetWorker() = default;
    ~CNetWorker();
    CNetWorker(const CNetWorker&) = delete;
    CNetWorker& operator=(const CNetWorker&) = delete;

    void Start(std::function<void()> routine);
    // Asks the worker to stop; its waits end at once.
    void RequestStop();
    bool StopRequested() const { return m_bStop.load(); }
    // The routine has returned (the thread may still be joined).
    bool Ended() const { return m_bEnded.load(); }
    bool Running() const { return m_Thread.joinable() && !m_bEnded.load(); }
    // Stops and joins; the posted changes not yet run are dropped.
    void Stop();

    // Worker side: waits up to ms; true when the stop request came.
    bool WaitStop(DWORD ms);
    void Post(std::function<void()> change);

    // Main thread: runs the posted changes in order.
    void RunPosted();

private:
    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bEnded{false};
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::vector<std::function<void()>> m_Posted;
};

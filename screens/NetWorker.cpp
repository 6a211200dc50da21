/*
 * Runs one routine on a thread and queues the changes it posts. WaitStop sleeps on m_Wake until
 * the time passes or RequestStop sets m_bStop. Post fills the queue and RunPosted empties it, both
 * under m_Lock.
 */
#include "screens/NetWorker.h"

#include <chrono>

#include "engine/Log.h"

CNetWorker::~CNetWorker() { Stop(); }

void CNetWorker::Start(std::function<void()> routine) {
    // Assigning to a std::thread that is still joinable would terminate the program, so the old
    // one is joined before the flags are reset.
    Stop();
    m_bStop = false;
    m_bEnded = false;
    m_Thread = std::thread([this, routine = std::move(routine)] {
        try {
            routine();
        } catch (...) {
            g_Log.Error("CNetWorker: the network screen's worker ended with an exception");
        }
        m_bEnded = true;
    });
}

void CNetWorker::RequestStop() {
    {
        // Under the lock, so a worker about to wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bStop = true;
    }
    m_Wake.notify_all();
}

void CNetWorker::Stop() {
    RequestStop();
    if (m_Thread.joinable()) m_Thread.join();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Posted.clear();
}

bool CNetWorker::WaitStop(DWORD ms) {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStop.load(); });
}

void CNetWorker::Post(std::function<void()> change) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Posted.push_back(std::move(change));
}

void CNetWorker::RunPosted() {
    std::vector<std::function<void()>> changes;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Swapping first lets the changes run unlocked, so one of them may call Post without a
        // deadlock.
        changes.swap(m_Posted);
    }
    for (auto& change : changes) change();
}

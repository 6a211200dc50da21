#pragma once
// Saving the race just finished as a replay file. The replay is built in memory on the main
// thread (the world is never read from another thread); a worker only writes the archive and
// sets a flag the screen polls, and whoever leaves the screen waits for it first.
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/MemoryStream.h"

class IArchive;
#include "platform/WinThread.h"
#include "platform/WinTime.h"

// "TRACK dd.mm.yyyy hh-mm" with the track name's path separators replaced.
std::string ReplayFileStem(const char* trackName, const SYSTEMTIME& time);
// folder\stem.ext, or folder\stem (N).ext with the first N from 2 whose file does not exist.
std::string FreeReplayPath(const std::string& folder, const std::string& stem, const char* extension);
// The documents folder + the replay folder's name (created), or empty when there is none.
std::string ReplayFolder();

class CReplaySaver {
public:
    CReplaySaver() = default;
    ~CReplaySaver() { Wait(); }
    CReplaySaver(const CReplaySaver&) = delete;
    CReplaySaver& operator=(const CReplaySaver&) = delete;

    // Builds the replay now and starts writing it to a free name in the replay folder; false
    // (nothing started, logged) when there is no folder or no replay.
    bool Start();
    // The worker has finished (the file is in place or the failure logged).
    bool IsDone() const { return m_bDone.load(); }
    bool IsRunning() const { return m_hThread != nullptr; }
    // Blocks until the worker has finished; then the thread is joined.
    void Wait();

    std::string m_sPath;
    bool m_bWritten = false;  // the archive was put in place

private:
    static DWORD Routine(void* self);
    CMemoryStream m_Stream;
    IArchive* m_pArchive = nullptr;  // made on the main thread, written and deleted by the worker
    std::atomic<bool> m_bDone{false};
    HANDLE m_hThread = nullptr;
};

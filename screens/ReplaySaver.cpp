/*
 * Saves the race's replay to a file under the user's documents folder without holding up the main
 * thread for the write. Start does all that needs the game's services on the calling thread: it
 * finds the folder, fills the stream, picks a free file name and creates the archive. Routine then
 * writes the stream on a worker thread, deletes the archive and raises m_bDone. Wait must follow
 * before another Start can succeed, since only Wait clears the thread handle.
 */
#include "screens/ReplaySaver.h"

#include <cstdio>

#include "engine/Archive.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "platform/ShellFolders.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "screens/ScreenServices.h"

std::string ReplayFileStem(const char* trackName, const SYSTEMTIME& t) {
    std::string track = trackName ? trackName : "";
    // The name is one file name: no separator may make it a path.
    for (char& c : track)
        if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            c = '_';
    char date[64];
    // The time uses a hyphen because a colon is not allowed in a Windows file name: 14:07 becomes
    // 14-07. Seconds are left out, so two saves of one track within a minute share a stem, which
    // FreeReplayPath tells apart.
    std::snprintf(date, sizeof(date), "%02d.%02d.%04d %02d-%02d", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute);
    return track + " " + date;
}

std::string FreeReplayPath(const std::string& folder, const std::string& stem, const char* extension) {
    // Texts may carry the point and the separator themselves: one of each is used.
    std::string ext = extension ? extension : "";
    while (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    std::string path = folder + "\\" + stem + "." + ext;
    // Numbering starts at 2: if "A.ext" is taken, "A (2).ext" is tried next, then "A (3).ext".
    for (int n = 2; GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES && n < 10000; ++n)
        path = folder + "\\" + stem + " (" + std::to_string(n) + ")." + ext;
    return path;
}

std::string ReplayFolder() {
    char documents[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, TRUE)) return std::string();
    // The text is joined without a separator, so it must begin with its own.
    std::string folder = std::string(documents) + TextName("REPLAY_SAVE_FOLDER").c_str();
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    // Creates missing parent folders too; a folder left by an earlier save counts as success.
    const int rc = SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
    if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS) {
        g_Log.Error("ReplayFolder: Can`t create %s", folder.c_str());
        return std::string();
    }
    return folder;
}

bool CReplaySaver::Start() {
    XTRY
    if (m_hThread) return false;
    const std::string folder = ReplayFolder();
    if (folder.empty()) {
        g_Log.Error("SaveReplay: no documents folder; the replay is not saved");
        return false;
    }
    m_Stream.Reset(50000);
    m_Stream.SetPosition(0);
    if (!g_ScreenServices.pfnReplaySaveToStream || !g_ScreenServices.pfnReplaySaveToStream(m_Stream)) {
        g_Log.Error("SaveReplay: no replay of the race to save");
        return false;
    }
    const SNameID track = g_ScreenServices.pfnCurrentTrackId ? g_ScreenServices.pfnCurrentTrackId() : SNameID();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::string stem = ReplayFileStem(TextName(track.GetText()).c_str(), now);
    m_sPath = FreeReplayPath(folder, stem, TextName("REPLAY_FILE_EXT").c_str());
    m_bDone = false;
    // The registry is read here, on the main thread; the worker only writes.
    SNameID id("IGUID_IArchive");
    m_pArchive = CreateInterfaceAs<IArchive>(ResolveInterfaceSlot(id));
    if (!m_pArchive) m_pArchive = new CArchive();
    // The worker reads m_sPath, m_Stream and m_pArchive through this pointer, so they are set
    // beforehand and the object must outlive the thread.
    m_hThread = CreateThread(nullptr, 0, &CReplaySaver::Routine, this, 0, nullptr);
    if (!m_hThread) {
        g_Log.Error("SaveReplay: Can`t start the saving thread");
        delete m_pArchive;
        m_pArchive = nullptr;
        return false;
    }
    return true;
    XCATCH("CReplaySaver::Start")
}

DWORD CReplaySaver::Routine(void* param) {
    auto* self = static_cast<CReplaySaver*>(param);
    try {
        IArchive* archive = self->m_pArchive;
        bool ok = archive->Create(self->m_sPath.c_str());
        ok = ok && archive->WriteEntry(SNameID("MAIN"), self->m_Stream);
        // Close comes first in the expression so that it runs even after a failed write.
        ok = archive->Close() && ok;
        delete archive;
        self->m_pArchive = nullptr;
        self->m_bWritten = ok;
        if (!ok) g_Log.Error("SaveReplayThFunc: Can`t write %s", self->m_sPath.c_str());
    } catch (...) {
        delete self->m_pArchive;
        self->m_pArchive = nullptr;
        g_Log.Error("SaveReplayThFunc: the replay was not written");
    }
    // Set last, on success and failure alike, once the archive is gone.
    self->m_bDone = true;
    return 0;
}

void CReplaySaver::Wait() {
    if (!m_hThread) return;
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

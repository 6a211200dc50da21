/*
 * Gives file access through two handler kinds, one over stdio and one over the pack file system,
 * and through managers that create and destroy them. OpenFileHandler and CloseFileHandler go
 * through g_pFileManager when it is set; otherwise they read with CMFMFileHandler and write with
 * CStdFileHandler. The two kinds report Read differently, which ReadFully evens out for callers.
 * Memory streams are stored as frames, a 4-byte length followed by that many bytes.
 */
#include "engine/FileManager.h"

#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "platform/PathResolver.h"

IFileManager* g_pFileManager = nullptr;

// For a complete 100-byte read CStdFileHandler returns 1, while other handlers are expected to
// return 100, hence the type test. A zero count is answered before the call, because
// CStdFileHandler returns 0 for it, which would look like a failure.
bool ReadFully(IFileHandler* handler, void* buffer, int count) {
    if (!handler || count < 0) return false;
    if (count == 0) return true;
    int r = handler->Read(buffer, count);
    if (dynamic_cast<CStdFileHandler*>(handler)) return r == 1;
    return r == count;
}

// Follows the same return conventions as ReadFully. CMFMFileHandler::Write returns 0, so a
// non-empty write through a pack handler comes out as false.
bool WriteFully(IFileHandler* handler, const void* buffer, int count) {
    if (!handler || count < 0) return false;
    if (count == 0) return true;
    int r = handler->Write(buffer, count);
    if (dynamic_cast<CStdFileHandler*>(handler)) return r == 1;
    return r == count;
}

namespace {

// The count of a stream frame, refused when it cannot be in the rest of the file, so that a
// damaged count never allocates or reads beyond what is there.
bool CheckFrameCount(IFileHandler* handler, std::int32_t count, const char* who) {
    if (count < 0) {
        g_Log.Error("%s wrong length %d", who, count);
        return false;
    }
    // Tell is already past the 4-byte length here. In a 1000-byte file whose frame starts at 0,
    // 996 bytes are left, so a count of 996 passes and 997 is refused.
    std::int64_t left = std::int64_t{handler->GetLength()} - handler->Tell();
    if (count > left) {
        g_Log.Error("%s length %d beyond the end of the file (%lld left)", who, count, static_cast<long long>(left));
        return false;
    }
    return true;
}

// The pack-aware manager's pair of handlers: reading from the packs or disk, writing to disk.
IFileHandler* OpenPackAware(const char* path, bool forRead) {
    IFileHandler* handler = forRead ? static_cast<IFileHandler*>(new CMFMFileHandler)
                                    : static_cast<IFileHandler*>(new CStdFileHandler);
    if (!handler->Open(path, forRead)) {
        delete handler;
        return nullptr;
    }
    return handler;
}

// Close is called before the delete because the destructor of CStdFileHandler cannot report a
// failed fclose. The caller's pointer is nulled, so closing it again does nothing.
bool DestroyHandler(IFileHandler*& handler) {
    if (!handler) return true;
    bool ok = handler->Close();
    delete handler;
    handler = nullptr;
    return ok;
}

}  // namespace

// Returns null when the file cannot be opened; otherwise the caller owns the handler and gives it
// back through CloseFileHandler.
IFileHandler* OpenFileHandler(const char* path, bool forRead) {
    XTRY
    return g_pFileManager ? g_pFileManager->Open(path, forRead) : OpenPackAware(path, forRead);
    XCATCH("OpenFileHandler")
}

void CloseFileHandler(IFileHandler*& handler) {
    if (g_pFileManager) g_pFileManager->Close(handler);
    else DestroyHandler(handler);
}

// ---------------------------------------------------------------------------------------
// CStdFileHandler

CStdFileHandler::CStdFileHandler() : m_pFile(nullptr) {}

CStdFileHandler::~CStdFileHandler() {
    if (m_pFile) std::fclose(m_pFile);
}

SNameID CStdFileHandler::GetGUID() { return MakeGUID("IFileHandler"); }

bool CStdFileHandler::Open(const char* path, bool forRead) {
    XTRY
    if (m_pFile) Close();
    if (!path) return false;
    if (forRead) {
        m_pFile = platform::OpenFile(path, "rb");
    } else {
        // This mode needs an existing file and keeps its content, so writes replace bytes in place
        // from the start. The truncating mode below is tried only when this open fails, which is
        // how a new file gets created.
        m_pFile = platform::OpenFile(path, "rb+");
        if (!m_pFile) m_pFile = platform::OpenFile(path, "wb");
    }
    return m_pFile != nullptr;
    XCATCH("CStdFileHandler::Open")
}

bool CStdFileHandler::Close() {
    if (!m_pFile) return true;
    // fclose flushes buffered data, so a failed write may show up only in this result.
    bool ok = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    return ok;
}

bool CStdFileHandler::Seek(int offset, int origin) { return m_pFile && std::fseek(m_pFile, offset, origin) == 0; }

int CStdFileHandler::Read(void* buffer, int count) {
    if (!m_pFile || count <= 0) return 0;
    // Asks for one element of count bytes, so the result is all or nothing: a short read returns 0
    // even though the file position may have advanced.
    return std::fread(buffer, static_cast<size_t>(count), 1, m_pFile) == 1 ? 1 : 0;
}

int CStdFileHandler::Write(const void* buffer, int count) {
    if (!m_pFile || count <= 0) return 0;
    return std::fwrite(buffer, static_cast<size_t>(count), 1, m_pFile) == 1 ? 1 : 0;
}

int CStdFileHandler::Tell() { return m_pFile ? static_cast<int>(std::ftell(m_pFile)) : -1; }

int CStdFileHandler::GetLength() { return static_cast<int>(StreamLength(m_pFile)); }

// feof turns true only after a read has tried to pass the end, so a handler standing exactly at
// the end still answers false. CMFMFileHandler compares positions and answers true there.
bool CStdFileHandler::IsEOF() { return !m_pFile || std::feof(m_pFile) != 0; }

bool CStdFileHandler::WriteStream(CMemoryStream& stream) {
    XTRY
    std::int32_t count = stream.GetPosition();
    Write(&count, 4);
    return Write(stream.GetData(), count) != 0;
    XCATCH("CStdFileHandler::WriteStream")
}

bool CStdFileHandler::ReadStream(CMemoryStream& stream) {
    XTRY
    std::int32_t count = 0;
    if (Read(&count, 4) == 0) return false;
    if (!CheckFrameCount(this, count, "CStdFileHandler::ReadStream")) return false;
    if (stream.GetCapacity() < count) stream.Reset(count);
    bool ok = Read(stream.GetData(), count) != 0;
    stream.SetEnd(count);
    return ok;
    XCATCH("CStdFileHandler::ReadStream")
}

// ---------------------------------------------------------------------------------------
// CStdFileManager

SNameID CStdFileManager::GetGUID() { return MakeGUID("IFileManager"); }

bool CStdFileManager::Mount(const char* folder, int flag) {
    if (!folder) return false;
    // Mounting changes the working directory of the whole process, so it affects relative paths
    // used outside this manager too.
    return chdir(platform::ResolvePath(folder).c_str()) == 0;
}

IFileHandler* CStdFileManager::Open(const char* path, bool forRead) {
    XTRY
    if (forRead && !Exists(path)) return nullptr;
    auto* handler = new CStdFileHandler;
    if (!handler->Open(path, forRead)) {
        delete handler;
        return nullptr;
    }
    return handler;
    XCATCH("CStdFileManager::Open")
}

// A null handler gives false here, whereas CMFMFileManager::Close gives true for it.
bool CStdFileManager::Close(IFileHandler*& handler) { return handler && DestroyHandler(handler); }

bool CStdFileManager::Exists(const char* path) {
    if (!path || !*path) return false;
    struct stat st;
    // Success means only that the path names something; a directory counts as well.
    return stat(platform::ResolvePath(path).c_str(), &st) == 0;
}

// ---------------------------------------------------------------------------------------
// CMFMFileHandler

CMFMFileHandler::CMFMFileHandler() = default;
CMFMFileHandler::~CMFMFileHandler() = default;

SNameID CMFMFileHandler::GetGUID() { return MakeGUID("IFileHandler"); }

// forRead is not passed on, as this handler serves reading only; OpenPackAware picks
// CStdFileHandler for writing.
bool CMFMFileHandler::Open(const char* path, bool forRead) {
    XTRY
    return m_File.Open(path, g_MFFileSystem);
    XCATCH("CMFMFileHandler::Open")
}

bool CMFMFileHandler::Close() {
    m_File.Close();
    return true;
}

bool CMFMFileHandler::Seek(int offset, int origin) {
    m_File.Seek(offset, origin);
    return true;
}

int CMFMFileHandler::Read(void* buffer, int count) {
    XTRY
    return m_File.Read(buffer, count);
    XCATCH("CMFMFileHandler::Read")
}

int CMFMFileHandler::Write(const void* buffer, int count) { return 0; }

int CMFMFileHandler::Tell() { return m_File.Tell(); }

int CMFMFileHandler::GetLength() { return m_File.GetLength(); }

bool CMFMFileHandler::IsEOF() { return Tell() >= GetLength(); }

bool CMFMFileHandler::WriteStream(CMemoryStream& stream) { return false; }

bool CMFMFileHandler::ReadStream(CMemoryStream& stream) {
    XTRY
    std::int32_t count = 0;
    // Unlike CStdFileHandler::Read, the pack file's Read returns a byte count, so success is 4 and
    // not 1.
    if (m_File.Read(&count, 4) != 4) {
        g_Log.Error("CMFMFileHandler::ReadStream Can`t read length of %s", m_File.m_szPath);
        return false;
    }
    if (!CheckFrameCount(this, count, "CMFMFileHandler::ReadStream")) return false;
    if (std::int64_t{stream.GetPosition()} + count > stream.GetCapacity()) stream.Reset(count);
    // An empty frame is valid: the read is skipped and the stream ends up with length 0.
    if (count > 0 && m_File.Read(stream.GetData(), count) != count) {
        g_Log.Error("CMFMFileHandler::ReadStream short read of %s", m_File.m_szPath);
        // Sets the end to 0 so that a partly filled buffer is not taken for a complete frame.
        stream.SetEnd(0);
        return false;
    }
    stream.SetEnd(count);
    return true;
    XCATCH("CMFMFileHandler::ReadStream")
}

// ---------------------------------------------------------------------------------------
// CMFMFileManager

CMFMFileManager::~CMFMFileManager() {
    // The file system is a global, so destroying the manager closes the packs for everything that
    // reads through it.
    g_MFFileSystem.Close();
    g_MFFileSystem.ClosePacks();
}

SNameID CMFMFileManager::GetGUID() { return MakeGUID("IFileManager"); }

bool CMFMFileManager::Mount(const char* folder, int flag) {
    XTRY
    g_MFFileSystem.OpenPacks(folder);
    return true;
    XCATCH("CMFMFileManager::Mount")
}

IFileHandler* CMFMFileManager::Open(const char* path, bool forRead) {
    XTRY
    return OpenPackAware(path, forRead);
    XCATCH("CMFMFileManager::Open")
}

bool CMFMFileManager::Close(IFileHandler*& handler) {
    // A write whose last flush failed is reported, or a save would be taken for done.
    return DestroyHandler(handler);
}

bool CMFMFileManager::Exists(const char* path) {
    if (!path || !*path) return false;
    // Packs are asked first, and the disk only when no pack has the path.
    if (g_MFFileSystem.FindPack(path)) return true;
    struct stat st;
    return stat(platform::ResolvePath(path).c_str(), &st) == 0;
}

// ---------------------------------------------------------------------------------------
// Factories

IInterface* CreateStdFileManager() { return new (std::nothrow) CStdFileManager; }
// Like the other factories, returns null instead of throwing when the allocation fails.
IInterface* CreateMFMFileManager() { return new (std::nothrow) CMFMFileManager; }
IInterface* CreateMFMFileHandler() { return new (std::nothrow) CMFMFileHandler; }

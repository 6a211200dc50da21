#pragma once
// The file manager hands out file handlers. Two pairs exist: the standard one over plain
// files, and the pack-aware one, which reads a file from the mounted packs when a pack holds
// its name and from disk otherwise, and writes to disk.
//
//     IFileHandler* f = g_pFileManager->Open("Data\\Locs\\track02.xqo", true);
//     if (!f) return false;
//     f->Read(buffer, n);
//     g_pFileManager->Close(f);   // destroys the handler and nulls the pointer
//
// Read results differ by handler: the standard handler returns 1 when all bytes were read
// (one item) and 0 otherwise; the pack-aware one returns the number of bytes read.
// ReadFully below gives one answer for both.
#include <cstdio>

#include "engine/IInterface.h"
#include "engine/PackFiles.h"

class CMemoryStream;

class IFileHandler : public IInterface {
public:
    virtual bool Open(const char* path, bool forRead) = 0;
    virtual bool Close() = 0;
    // Origins 0 start, 1 current, 2 end.
    virtual bool Seek(int offset, int origin) = 0;
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    virtual int Tell() = 0;
    virtual int GetLength() = 0;
    virtual bool IsEOF() = 0;
    // int32 byte count (the stream's position), then the bytes.
    virtual bool WriteStream(CMemoryStream& stream) = 0;
    // int32 byte count, then the bytes into the start of the stream's buffer (grown when too
    // small); the stream's end is set to the count. False for a count that is negative or
    // larger than the rest of the file, and for a short read.
    virtual bool ReadStream(CMemoryStream& stream) = 0;
};

class IFileManager : public IInterface {
public:
    virtual bool Mount(const char* folder, int flag) = 0;
    // Null when the file cannot be opened.
    virtual IFileHandler* Open(const char* path, bool forRead) = 0;
    // Closes and destroys the handler and nulls the caller's pointer.
    virtual bool Close(IFileHandler*& handler) = 0;
    virtual bool Exists(const char* path) = 0;
};

// Through the global file manager; without one (tools, tests) through the pair of handlers
// that the pack-aware manager hands out. CloseFileHandler closes and destroys such a handler
// and nulls the pointer.
IFileHandler* OpenFileHandler(const char* path, bool forRead);
void CloseFileHandler(IFileHandler*& handler);

// True when exactly `count` bytes were read, whatever the handler's way of counting.
bool ReadFully(IFileHandler* handler, void* buffer, int count);
// True when exactly `count` bytes were written.
bool WriteFully(IFileHandler* handler, const void* buffer, int count);

class CStdFileHandler : public IFileHandler {
public:
    CStdFileHandler();
    ~CStdFileHandler() override;
    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }
    // forRead: "rb". Otherwise "rb+", or "wb" (creating) when that fails.
    bool Open(const char* path, bool forRead) override;
    bool Close() override;
    bool Seek(int offset, int origin) override;
    // 1 when all count bytes were read, else 0.
    int Read(void* buffer, int count) override;
    // 1 when all count bytes were written, else 0.
    int Write(const void* buffer, int count) override;
    int Tell() override;
    int GetLength() override;
    bool IsEOF() override;
    // The result is that of the data write: false for an empty stream.
    bool WriteStream(CMemoryStream& stream) override;
    bool ReadStream(CMemoryStream& stream) override;

    std::FILE* GetStream() const { return m_pFile; }

private:
    std::FILE* m_pFile;
};

class CStdFileManager : public IFileManager {
public:
    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }
    // Makes the folder the current folder.
    bool Mount(const char* folder, int flag) override;
    IFileHandler* Open(const char* path, bool forRead) override;
    bool Close(IFileHandler*& handler) override;
    bool Exists(const char* path) override;
};

class CMFMFileHandler : public IFileHandler {
public:
    CMFMFileHandler();
    ~CMFMFileHandler() override;
    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }
    // Reading only, whatever forRead says: from the first pack that holds it, else disk.
    bool Open(const char* path, bool forRead) override;
    bool Close() override;
    bool Seek(int offset, int origin) override;
    // Bytes read; short at the end of the file.
    int Read(void* buffer, int count) override;
    // Nothing is written: 0.
    int Write(const void* buffer, int count) override;
    int Tell() override;
    int GetLength() override;
    bool IsEOF() override;
    // Nothing is written: false.
    bool WriteStream(CMemoryStream& stream) override;
    bool ReadStream(CMemoryStream& stream) override;

    SMFFile& GetFile() { return m_File; }

private:
    SMFFile m_File;
};

class CMFMFileManager : public IFileManager {
public:
    ~CMFMFileManager() override;
    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }
    // Mounts the packs of the folder in g_MFFileSystem, replacing those opened before.
    bool Mount(const char* folder, int flag) override;
    // forRead: a pack-aware handler; otherwise a standard handler on disk.
    IFileHandler* Open(const char* path, bool forRead) override;
    bool Close(IFileHandler*& handler) override;
    // True when a pack holds the name or the file exists on disk.
    bool Exists(const char* path) override;
};

// The one file manager of the program (created by start-up through "IGUID_IFileManager").
extern IFileManager* g_pFileManager;

// Factories for the registry.
IInterface* CreateStdFileManager();
IInterface* CreateMFMFileManager();
IInterface* CreateMFMFileHandler();

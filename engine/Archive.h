#pragma once
// Archive files: named entries, each one CMemoryStream stored under an SNameID (profiles,
// championships, replays, record tables, track archives).
//
//   header  "QMTA", int32 version 257
//   entry   SNameID name (36 bytes), int32 size (= L + 4), int32 data offset (of L),
//           int32 checksum, int32 L, L bytes
//
// Writing collects the file in memory and Close saves it through the durable writer (a
// unique temporary file, flushed, renamed over the path), so an interrupted save never
// loses the previous good file and two processes saving one file never share a temporary. Reading goes through the global file manager, so
// archives inside packs are read too.
//
//     CArchive a;
//     if (!a.Create(path)) { a.Close(); return false; }
//     a.WriteEntry(MakeNameID("MAIN"), stream);
//     if (!a.Close()) return false;   // false: nothing replaced
#include <cstdint>
#include <string>

#include "engine/IInterface.h"
#include "engine/MemoryStream.h"
#include "engine/NameID.h"
#include "engine/XArray.h"

class IFileHandler;

struct SArchiveEntry {
    SNameID name;
    std::int32_t iSize;        // bytes after this header: L + 4
    std::int32_t iDataOffset;  // file offset of L
    std::int32_t iChecksum;
};
static_assert(sizeof(SArchiveEntry) == 48, "archive entry headers are 48 bytes");

class IArchive : public IInterface {
public:
    virtual bool Create(const char* path) = 0;
    virtual bool Open(const char* path) = 0;
    virtual bool Close() = 0;
    virtual bool ReadEntry(const SNameID& name, CMemoryStream& stream) = 0;
    virtual bool WriteEntry(const SNameID& name, CMemoryStream& stream) = 0;
    virtual bool IsEntry(const SNameID& name) = 0;
    virtual bool BeginEntry(const SNameID& name) = 0;
    virtual void Write(const void* data, int count) = 0;
    // False (destination zero-filled) when the entry holds fewer than count bytes.
    virtual bool Read(void* buffer, int count) = 0;
    virtual bool EndEntry() = 0;
    virtual void Reserved1(int value) = 0;
    virtual void Reserved2(int value) = 0;
    virtual int GetChecksum(CMemoryStream& stream) = 0;
};

class CArchive : public IArchive {
public:
    static constexpr std::int32_t kVersion = 257;

    CArchive();
    ~CArchive() override;
    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }

    // Starts the file in memory with its header; Close puts it in place.
    bool Create(const char* path) override;
    // Reads the header (magic "QMTA", version at most 257) and scans the entries.
    bool Open(const char* path) override;
    // Reading: closes the file. Writing: saves the collected bytes over the path; false (the
    // old file untouched) when that failed.
    bool Close() override;
    // The first entry of that name into the stream (position 0, end = its length).
    bool ReadEntry(const SNameID& name, CMemoryStream& stream) override;
    bool WriteEntry(const SNameID& name, CMemoryStream& stream) override;
    bool IsEntry(const SNameID& name) override;
    bool BeginEntry(const SNameID& name) override;
    void Write(const void* data, int count) override;
    bool Read(void* buffer, int count) override;
    bool EndEntry() override;
    void Reserved1(int value) override {}
    void Reserved2(int value) override {}
    int GetChecksum(CMemoryStream& stream) override { return 0; }

    int GetEntryCount() const { return m_Entries.GetCount(); }
    const SArchiveEntry& GetEntry(int index) const { return m_Entries[index]; }
    bool IsReading() const { return m_bReading; }

private:
    int FindEntry(const SNameID& name) const;

    bool m_bReading;
    IFileHandler* m_pFile;
    CXArray<SArchiveEntry> m_Entries;
    std::int32_t m_Header[2];
    CMemoryStream m_Stream;
    SNameID m_EntryName;
    // Writing: the target path and the file's bytes so far.
    std::string m_sPath;
    std::string m_Bytes;
    bool m_bWriting;
};

IInterface* CreateArchive();

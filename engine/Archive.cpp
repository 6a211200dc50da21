/*
 * Stores named blocks of bytes in one file and reads them back. Create starts a buffer with an
 * 8-byte header, WriteEntry appends entries to it, and Close writes the buffer out; Open instead
 * walks the entry headers of an existing file into m_Entries, and ReadEntry later seeks to the
 * data by offset. BeginEntry, Write or Read, and EndEntry do the same piece by piece through
 * m_Stream, with m_bReading choosing the direction.
 */
#include "engine/Archive.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/FileManager.h"
#include "engine/Log.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"

namespace {

const char kMagic[4] = {'Q', 'M', 'T', 'A'};

}  // namespace

CArchive::CArchive()
    : m_bReading(false), m_pFile(nullptr), m_Entries(20, 10), m_Header{0, 0}, m_EntryName(), m_bWriting(false) {}

CArchive::~CArchive() {
    // Owners close first; a save abandoned without Close leaves the previous file as it was.
    if (m_pFile) CloseFileHandler(m_pFile);
}

SNameID CArchive::GetGUID() { return MakeGUID("IArchive"); }

bool CArchive::Create(const char* path) {
    XTRY
    Close();
    m_Entries.RemoveAll();
    m_Entries.Init(20, 10);
    m_bReading = false;
    // Set after Close, which still needs the old path to save an archive that was being written.
    m_sPath = path ? path : "";
    if (m_sPath.empty()) {
        g_Log.Error("CArchive::Create Can`t create a file without a name");
        return false;
    }
    std::memcpy(&m_Header[0], kMagic, 4);
    m_Header[1] = kVersion;
    m_Bytes.assign(reinterpret_cast<const char*>(m_Header), sizeof(m_Header));
    m_bWriting = true;
    return true;
    XCATCH("CArchive::Create")
}

bool CArchive::Open(const char* path) {
    try {
        Close();
        m_Entries.RemoveAll();
        m_Entries.Init(20, 10);
        m_sPath = path ? path : "";
        m_pFile = OpenFileHandler(m_sPath.c_str(), true);
        if (!m_pFile) return false;
        if (!ReadFully(m_pFile, m_Header, sizeof(m_Header))) {
            g_Log.Error("CArchive::Open '%s' is too short", m_sPath.c_str());
            return false;
        }
        // Comparing the version as unsigned also rejects negative values: -1 becomes 4294967295,
        // which is above 257.
        if (std::memcmp(&m_Header[0], kMagic, 4) != 0 ||
            static_cast<std::uint32_t>(m_Header[1]) > static_cast<std::uint32_t>(kVersion)) {
            g_Log.Error("CArchive::Open '%s' is not an archive", m_sPath.c_str());
            return false;
        }
        // Damage found in this walk stops it but does not fail Open; the entries collected until
        // then can be used.
        while (!m_pFile->IsEOF()) {
            const int at = m_pFile->Tell();
            const std::int64_t left = std::int64_t{m_pFile->GetLength()} - at;
            if (left <= 0) break;
            SArchiveEntry entry;
            if (left < static_cast<std::int64_t>(sizeof(entry)) || !ReadFully(m_pFile, &entry, sizeof(entry))) {
                g_Log.Error("CArchive::Open '%s' damaged entry at %d", m_sPath.c_str(), at);
                break;
            }
            // A negative size would move the file backwards: -48 would lead to the same header
            // again and the loop would not end.
            if (entry.iSize < 0) {
                g_Log.Error("CArchive::Open '%s' damaged entry at %d", m_sPath.c_str(), at);
                break;
            }
            entry.name.szID[sizeof(entry.name.szID) - 1] = 0;
            m_Entries.Add(entry);
            // left still counts the 48 header bytes: with 100 bytes left, iSize may be at most 52.
            // The entry has already been added, so even a truncated one is found by name.
            if (entry.iSize > left - static_cast<std::int64_t>(sizeof(entry))) {
                // A truncated last entry ends the scan; the ones before it stay readable.
                g_Log.Error("CArchive::Open '%s' truncated entry at %d", m_sPath.c_str(), at);
                break;
            }
            m_pFile->Seek(entry.iSize, 1);
        }
        m_bReading = true;
        return true;
    } catch (...) {
        g_Log.Error("CArchive::Open '%s' is fail", path ? path : "");
        g_Log.AddTrace("CArchive::Open");
        throw;
    }
}

bool CArchive::Close() {
    XTRY
    if (m_pFile) {
        CloseFileHandler(m_pFile);
        m_pFile = nullptr;
    }
    if (!m_bWriting) return true;
    // The flag and the buffer are cleared before the write, so a failed save is not repeated by a
    // second Close, which returns true.
    m_bWriting = false;
    std::string bytes;
    bytes.swap(m_Bytes);
    if (!platform::WriteFileAtomically(m_sPath, bytes)) {
        g_Log.Error("CArchive::Close Can`t save '%s'; the previous file is kept", m_sPath.c_str());
        return false;
    }
    return true;
    XCATCH("CArchive::Close")
}

int CArchive::FindEntry(const SNameID& name) const {
    for (int i = 0; i < m_Entries.GetCount(); ++i) {
        const SNameID& n = m_Entries[i].name;
        // An id of -2 on either side means the numbers cannot be compared, so the text decides.
        // With duplicate names the lowest index wins.
        bool match = (n.iID != -2 && name.iID != -2) ? n.iID == name.iID
                                                     : std::strncmp(n.szID, name.szID, sizeof(n.szID)) == 0;
        if (match) return i;
    }
    return -1;
}

bool CArchive::IsEntry(const SNameID& name) { return FindEntry(name) >= 0; }

bool CArchive::ReadEntry(const SNameID& name, CMemoryStream& stream) {
    XTRY
    stream.SetPosition(0);
    int index = FindEntry(name);
    if (index < 0 || !m_pFile) return false;
    const SArchiveEntry& entry = m_Entries[index];
    // The pack-aware handler reports every seek as done; the position tells.
    if (!m_pFile->Seek(entry.iDataOffset, 0) || m_pFile->Tell() != entry.iDataOffset) {
        g_Log.Error("CArchive::ReadEntry wrong offset %d of entry '%s' in '%s'", entry.iDataOffset, entry.name.szID,
                    m_sPath.c_str());
        return false;
    }
    if (!m_pFile->ReadStream(stream)) {
        g_Log.Error("CArchive::ReadEntry Can`t read entry '%s' of '%s'", entry.name.szID, m_sPath.c_str());
        return false;
    }
    return GetChecksum(stream) == entry.iChecksum;
    XCATCH("CArchive::ReadEntry")
}

bool CArchive::WriteEntry(const SNameID& name, CMemoryStream& stream) {
    XTRY
    if (!m_bWriting) return false;
    // The stream's position is taken as its length, so it has to stand at the end of the data.
    const std::int32_t count = stream.GetPosition();
    SArchiveEntry entry;
    entry.name = name;
    entry.iSize = count + 4;
    // Taken before the entry header is appended: the first entry starts at 8, so its length word
    // is at 8 + 48 = 56. With 100 data bytes iSize is 104 and the next header starts at 160.
    entry.iDataOffset = static_cast<std::int32_t>(m_Bytes.size()) + 48;
    entry.iChecksum = GetChecksum(stream);
    m_Entries.Add(entry);
    m_Bytes.append(reinterpret_cast<const char*>(&entry), sizeof(entry));
    m_Bytes.append(reinterpret_cast<const char*>(&count), 4);
    if (count > 0) m_Bytes.append(reinterpret_cast<const char*>(stream.GetData()), static_cast<size_t>(count));
    // As a file write would: the empty data write reports failure, with the header and the
    // zero length in place.
    return count > 0;
    XCATCH("CArchive::WriteEntry")
}

// When reading, the whole entry is loaded here and Read then takes pieces from memory; when
// writing, the name is kept until EndEntry passes it to WriteEntry.
bool CArchive::BeginEntry(const SNameID& name) {
    XTRY
    if (m_bReading) return ReadEntry(name, m_Stream);
    m_EntryName = name;
    m_Stream.Reset(10000);
    return true;
    XCATCH("CArchive::BeginEntry")
}

void CArchive::Write(const void* data, int count) { m_Stream.Write(data, count); }

bool CArchive::Read(void* buffer, int count) {
    if (m_Stream.ReadChecked(buffer, count)) return true;
    // A short entry leaves no stale bytes behind in the caller's record.
    if (buffer && count > 0) std::memset(buffer, 0, static_cast<size_t>(count));
    return false;
}

bool CArchive::EndEntry() {
    XTRY
    if (!m_bReading && !WriteEntry(m_EntryName, m_Stream)) return false;
    if (!m_Stream.IsExternal()) m_Stream.Reset(0);
    return true;
    XCATCH("CArchive::EndEntry")
}

IInterface* CreateArchive() { return new (std::nothrow) CArchive; }

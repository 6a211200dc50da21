/*
 * Reads, builds and unpacks pack files: a header, a directory, a block table and then the packed
 * blocks. The packed files form one continuous stream cut into blocks of equal size, so a file may
 * start and end in the middle of a block. MFEngine checks the tables once in Init and then serves
 * reads through a single unpacked block guarded by m_Lock. MFFileSystem searches its packs before
 * the disk and keeps a current file per thread, while SMFFile carries its own position. MFPacker
 * writes the same layout and goes through MFEngine to test and extract packs.
 */
#include "engine/PackFiles.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "engine/Log.h"
#include "engine/BasePath.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "platform/WinTime.h"

MFFileSystem g_MFFileSystem;

// Seeks to the end and back, so the caller's read position is kept. A null stream or a failed seek
// to the end gives -1.
std::int64_t StreamLength(std::FILE* f) {
    if (!f) return -1;
    const long pos = std::ftell(f);
    if (pos < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long len = std::ftell(f);
    std::fseek(f, pos, SEEK_SET);
    return len;
}

namespace {

void UpperAscii(char* text) {
    // toupper is defined only for unsigned char values and EOF, so bytes from 0x80 up must not
    // reach it as negative numbers.
    for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = std::toupper(static_cast<unsigned char>(*a));
        int cb = std::toupper(static_cast<unsigned char>(*b));
        // The terminator is compared like any other character, so "AB" and "ABC" part at the third
        // step and neither pointer runs past its text.
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

// An empty prefix matches every text, which is why GetFileNum tests the base folder for emptiness
// before calling this.
bool StartsWithNoCase(const char* text, const std::string& prefix) {
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (!text[i]) return false;
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// The header integers start at bytes 6, 10, 14 and 18, none a multiple of 4, so they are copied
// instead of being read through an int pointer. The bytes are taken in the machine's own order.
std::int32_t GetInt32(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void PutInt32(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, 4); }

// A length of zero succeeds without touching the stream or the buffer, which may be null when a
// table is empty.
bool ReadExact(std::FILE* f, void* buffer, size_t n) { return n == 0 || std::fread(buffer, 1, n, f) == n; }

// Header, directory and block table of a pack, checked against each other and against the
// file's length so that nothing read later can point outside the file or the stream.
// On failure `why` says what was wrong; `readError` tells a short read from a bad value.
bool ReadPackTables(std::FILE* f, std::int64_t fileLength, SMFHeader& header, std::vector<SMFDirEntry>& dir,
                    std::vector<SMFBlockEntry>& blocks, const char*& why, bool& notPack) {
    // Becomes true only for a file shorter than the header or one with another magic. Init reports
    // such a file as no pack, and one that fails a later check as damaged.
    notPack = false;
    std::uint8_t raw[SMFHeader::kSize];
    if (!ReadExact(f, raw, sizeof(raw))) {
        g_Log.Error("MFEngine::Init Error read file");
        why = "short header";
        notPack = fileLength < SMFHeader::kSize;
        return false;
    }
    // The fields follow each other without gaps in the file, so each is taken by its byte position
    // instead of reading the struct in one go.
    std::memcpy(header.szMagic, raw, 4);
    std::memcpy(&header.iReserved, raw + 4, 2);
    header.iFileCount = GetInt32(raw + 6);
    header.iBlockCount = GetInt32(raw + 10);
    header.iBlockSize = GetInt32(raw + 14);
    header.iReserved2 = GetInt32(raw + 18);
    if (std::memcmp(header.szMagic, "SGMF", 4) != 0) {
        why = "wrong magic";
        notPack = true;
        return false;
    }
    if (header.iFileCount < 0 || header.iBlockCount < 0) {
        why = "negative count";
        return false;
    }
    // Checked before the size is used, as it later serves as a divisor and as the length of
    // buffers.
    if (header.iBlockSize <= 0 || header.iBlockSize > MFEngine::kMaxBlockSize) {
        why = "wrong block size";
        return false;
    }
    // Computed in 64 bits, because 88 bytes times 50,000,000 files is already 4.4 billion. The
    // comparison with the file length comes before the vectors are sized, so a wrong count cannot
    // ask for far more memory than the file itself takes.
    const std::int64_t tablesEnd = SMFHeader::kSize + std::int64_t{88} * header.iFileCount +
                                   std::int64_t{12} * header.iBlockCount;
    if (tablesEnd > fileLength) {
        why = "tables longer than the file";
        return false;
    }
    dir.assign(static_cast<size_t>(header.iFileCount), SMFDirEntry{});
    // Read straight into the structs, so an entry must have the same layout in memory as in the
    // file, 88 bytes here and 12 for a block entry.
    if (!ReadExact(f, dir.data(), dir.size() * sizeof(SMFDirEntry))) {
        g_Log.Error("MFEngine::Init Error read file");
        why = "short directory";
        return false;
    }
    blocks.assign(static_cast<size_t>(header.iBlockCount), SMFBlockEntry{});
    if (!ReadExact(f, blocks.data(), blocks.size() * sizeof(SMFBlockEntry))) {
        g_Log.Error("MFEngine::Init Error read header file");
        why = "short block table";
        return false;
    }
    // Directory offsets count bytes of the unpacked stream, while block offsets count bytes of the
    // pack file. The two are therefore checked against different lengths.
    const std::int64_t streamLength = std::int64_t{header.iBlockCount} * header.iBlockSize;
    for (SMFDirEntry& e : dir) {
        // A name that fills the whole field has no terminator; setting one here keeps later string
        // calls inside the entry.
        e.szName[sizeof(e.szName) - 1] = 0;
        if (e.iOffset < 0 || e.iSize < 0 || std::int64_t{e.iOffset} + e.iSize > streamLength) {
            why = "directory entry outside the packed stream";
            return false;
        }
    }
    // Each block record has its own bytes, in order: records that share bytes would let a
    // small file unpack to any size.
    std::int64_t previousEnd = tablesEnd;
    for (const SMFBlockEntry& b : blocks) {
        // A record starts with its 4-byte packed length, so this is the least it takes up. With
        // tables ending at 1000, the first offset may be 1000 and the second no lower than 1004.
        // The room for the packed data itself is checked by ReadBlock, once that length has been
        // read.
        if (b.iOffset < previousEnd || std::int64_t{b.iOffset} + 4 > fileLength) {
            why = b.iOffset < previousEnd && b.iOffset >= tablesEnd ? "block records share bytes"
                                                                   : "block offset outside the file";
            return false;
        }
        previousEnd = std::int64_t{b.iOffset} + 4;
    }
    // Files do not share bytes of the stream, and the blocks are those the files fill.
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    // Empty files are left out, since they occupy no bytes and may share their offset with another
    // file.
    spans.reserve(dir.size());
    for (const SMFDirEntry& e : dir)
        if (e.iSize > 0) spans.emplace_back(e.iOffset, std::int64_t{e.iOffset} + e.iSize);
    std::sort(spans.begin(), spans.end());
    std::int64_t end = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        // After sorting by start it is enough to compare neighbours: as long as none overlap, each
        // span ends no later than the next one starts.
        if (i > 0 && spans[i].first < spans[i - 1].second) {
            why = "directory entries overlap";
            return false;
        }
        end = std::max(end, spans[i].second);
    }
    // Rounded up: files ending at byte 100001 with blocks of 65536 need 2 blocks. A pack whose
    // files hold no bytes must have no blocks at all.
    if ((end + header.iBlockSize - 1) / header.iBlockSize != header.iBlockCount) {
        why = "block count does not match the files";
        return false;
    }
    return true;
}

// Last-write time as DOS date and time, date x 65536 + time (2-second steps).
std::uint32_t DosTime(const FILETIME& fileTime) {
    SYSTEMTIME t{};
    // Years before 1980 cannot be expressed in this format; they give 0 and so count as the
    // oldest.
    if (!FileTimeToSystemTime(&fileTime, &t) || t.wYear < 1980) return 0;
    // Year since 1980 from bit 9, month from bit 5, then the day: 4 March 2001 is (21 << 9) + (3
    // << 5) + 4 = 10852. With the date in the upper half, comparing two results as plain numbers
    // orders them by time.
    std::uint32_t date = static_cast<std::uint32_t>(((t.wYear - 1980) << 9) | (t.wMonth << 5) | t.wDay);
    std::uint32_t time = static_cast<std::uint32_t>((t.wHour << 11) | (t.wMinute << 5) | (t.wSecond / 2));
    return (date << 16) | time;
}

// Windows drops trailing dots and blanks of a name.
std::string TrimName(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name;
}

// The entry of a folder that matches a name without case (the name itself when none does).
std::string FindNoCase(int dirFd, const std::string& name) {
    struct stat st;
    // An exact match spares the scan, and it wins over entries that differ only in case.
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    // fdopendir takes over the descriptor it gets and closedir closes it, so it is given a
    // duplicate and the caller's dirFd stays open.
    int fd = dup(dirFd);
    if (fd < 0) return name;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return name;
    }
    // A duplicate shares its read position with the original, so an earlier scan of the same
    // folder would have left it at the end.
    rewinddir(d);
    std::string found = name;
    while (dirent* e = readdir(d)) {
        if (EqualNoCase(e->d_name, name.c_str())) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

// Writes one packed file below the folder open as rootFd. Folders on the way are opened
// (made when missing) one at a time without following links; the file is written beside its
// place and renamed there, so neither a link nor a second hard link of an existing file is
// written through.
bool WriteBelow(int rootFd, const char* name, MFEngine& engine, int fileNum, std::string& why) {
    std::vector<std::string> parts;
    for (const char* p = name; *p;) {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/') ++end;
        // A part made only of dots and blanks trims to nothing and is dropped, so ".." never acts
        // as a step upwards: "a\..\b" becomes the parts a and b.
        std::string part = TrimName(std::string(p, end));
        if (!part.empty()) parts.push_back(part);
        p = *end ? end + 1 : end;
    }
    if (parts.empty()) {
        why = "empty name";
        return false;
    }
    // The loop closes each folder once it has tried to open the next, so it starts on a duplicate
    // and leaves rootFd to the caller.
    int dirFd = dup(rootFd);
    // Stops before the last part, which is the file's own name.
    for (size_t i = 0; i + 1 < parts.size() && dirFd >= 0; ++i) {
        std::string part = FindNoCase(dirFd, parts[i]);
        int next = openat(dirFd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Only a missing folder is made. Any other error, such as a link refused by O_NOFOLLOW,
        // leaves next negative, and that ends the walk with the parent already closed.
        if (next < 0 && errno == ENOENT && mkdirat(dirFd, part.c_str(), 0755) == 0)
            next = openat(dirFd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) why = "folder " + part + " is a link or cannot be made";
        close(dirFd);
        dirFd = next;
    }
    if (dirFd < 0) {
        if (why.empty()) why = "can`t open folder";
        return false;
    }
    const std::string leaf = FindNoCase(dirFd, parts.back());
    struct stat st;
    // The look at the entry does not follow a link, so a link is seen as such and refused like a
    // folder. Only a regular file may be replaced.
    if (fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        why = "a link or folder is in the way";
        close(dirFd);
        return false;
    }
    const std::string temp = leaf + ".tmp" + std::to_string(getpid());
    // Removes what an interrupted run with the same process id may have left, since O_EXCL would
    // refuse to open an existing file.
    unlinkat(dirFd, temp.c_str(), 0);
    int fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "can`t create the file";
        close(dirFd);
        return false;
    }
    const int size = engine.GetDirEntry(fileNum).iSize;
    const int piece = engine.GetHeader().iBlockSize;
    // One block at most, however large the file is. For an empty file the buffer is empty and the
    // loop below does not run, but the file is still created.
    std::vector<std::uint8_t> buffer(static_cast<size_t>(std::min(size, piece)));
    bool ok = true;
    for (int at = 0; at < size && ok;) {
        const int want = std::min(size - at, piece);
        if (engine.ReadAt(fileNum, at, want, buffer.data()) != want) {
            why = "damaged pack data";
            ok = false;
            break;
        }
        for (int done = 0; done < want && ok;) {
            // write may take only part of the data or be interrupted by a signal, so the loop
            // carries on from the first byte not yet written.
            ssize_t n = write(fd, buffer.data() + done, static_cast<size_t>(want - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                why = "write failed";
                ok = false;
            } else {
                done += static_cast<int>(n);
            }
        }
        at += want;
    }
    // Some write errors show up only at close, so its result counts too. It is called whatever ok
    // says, and an earlier reason is kept.
    if (close(fd) != 0 && ok) {
        why = "write failed";
        ok = false;
    }
    // A rename inside one folder replaces the old file in a single step, so others see either the
    // old content or the whole new one. If anything failed before, the old file is untouched and
    // only the temporary one is removed.
    if (ok && renameat(dirFd, temp.c_str(), dirFd, leaf.c_str()) != 0) {
        why = "can`t rename the file into place";
        ok = false;
    }
    if (!ok) unlinkat(dirFd, temp.c_str(), 0);
    close(dirFd);
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// MFEngine

MFEngine::MFEngine()
    : m_pFile(nullptr), m_iCachedBlock(-1), m_Header{}, m_iFileLength(0), m_bLoaded(false) {}

MFEngine::~MFEngine() { Done(); }

// Brings the engine back to its unloaded state, and may be called repeatedly. It takes m_Lock
// itself, so it must not be called by code that already holds it.
void MFEngine::Done() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
    m_Dir.clear();
    m_Blocks.clear();
    m_Unpacked.clear();
    m_Packed.clear();
    m_iCachedBlock = -1;
    m_bLoaded = false;
}

void MFEngine::SetBaseFolder(const char* baseFolder) { m_sBaseFolder = baseFolder ? baseFolder : ""; }

// Runs inside Init while m_Lock is held, so it clears up by hand instead of calling Done, which
// would lock the same mutex again. The result is always false, so that Init can return it
// directly.
bool MFEngine::Refuse(const char* why) {
    g_Log.Error("MFEngine::Init damaged pack '%s': %s", m_sPath.c_str(), why);
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
    m_Dir.clear();
    m_Blocks.clear();
    return false;
}

bool MFEngine::Init(const char* path) {
    XTRY
    Done();
    // Locked only after Done has returned, because a std::mutex must not be locked twice by the
    // same thread.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_sPath = path ? path : "";
    m_pFile = platform::OpenFile(m_sPath, "rb");
    if (!m_pFile) {
        g_Log.Error("MFEngine::Init Can`t open file %s", m_sPath.c_str());
        return false;
    }
    // Kept after the checks as well: ReadBlock needs it as the end of the last block record.
    m_iFileLength = StreamLength(m_pFile);
    const char* why = "";
    bool notPack = false;
    if (!ReadPackTables(m_pFile, m_iFileLength, m_Header, m_Dir, m_Blocks, why, notPack)) {
        if (notPack) {
            g_Log.Error("MFEngine::Init '%s' is not a pack", m_sPath.c_str());
            std::fclose(m_pFile);
            m_pFile = nullptr;
            m_Dir.clear();
            m_Blocks.clear();
            return false;
        }
        return Refuse(why);
    }
    for (SMFDirEntry& e : m_Dir) UpperAscii(e.szName);
    if (!m_Packer.Init(m_Header.iBlockSize)) return Refuse("block packer");
    // The block buffers come with the first block read.
    m_Unpacked.clear();
    m_Packed.clear();
    m_iCachedBlock = -1;
    // Set last, as GetFileNum finds nothing until then.
    m_bLoaded = true;
    return true;
    XCATCH("MFEngine::Init")
}

int MFEngine::GetFileNum(const char* name) const {
    if (!name || !m_bLoaded) return -1;
    // Absolute names under the base folder find the same entry as the relative name.
    if (std::strchr(name, ':') ||
        (!m_sBaseFolder.empty() && StartsWithNoCase(name, m_sBaseFolder))) {
        // Cuts off the base folder and the backslash after it. With base folder "C:\GAME" the cut
        // is 7 + 1 = 8, and "C:\GAME\DATA\A.TXT" becomes "DATA\A.TXT". A name shorter than the cut
        // becomes empty.
        size_t cut = m_sBaseFolder.size();
        if (m_sBaseFolder.empty() || m_sBaseFolder.back() != '\\') ++cut;
        name = std::strlen(name) >= cut ? name + cut : "";
    }
    char key[MAX_PATH];
    std::strncpy(key, name, sizeof(key) - 1);
    key[sizeof(key) - 1] = 0;
    UpperAscii(key);
    // Searched from the front, so the first of several entries with the same name is the one
    // found.
    for (size_t i = 0; i < m_Dir.size(); ++i)
        if (EqualNoCase(m_Dir[i].szName, key)) return static_cast<int>(i);
    return -1;
}

int MFEngine::GetFileSize(const char* name) const {
    int num = GetFileNum(name);
    return num < 0 ? -1 : m_Dir[num].iSize;
}

MFEngine::SCursor& MFEngine::Cursor() const {
    // Elements of the map never move, so the reference stays good while other threads add
    // their own.
    std::lock_guard<std::mutex> lock(m_CursorLock);
    // A thread's first call makes its cursor. The lock guards the map alone; a cursor needs none,
    // as it is handed only to the thread it belongs to.
    return m_Cursors[std::this_thread::get_id()];
}

bool MFEngine::Open(const char* name) { return OpenNum(GetFileNum(name)); }

// Changes only the calling thread's cursor, so threads can read different files of one pack. A
// number out of range leaves the file selected before in place.
bool MFEngine::OpenNum(int fileNum) {
    if (fileNum < 0 || fileNum >= GetFileCount()) return false;
    SCursor& c = Cursor();
    c.iFile = fileNum;
    c.iPos = 0;
    return true;
}

int MFEngine::GetCurrentFile() const { return Cursor().iFile; }
int MFEngine::GetPosition() const { return Cursor().iPos; }
// Any value is accepted; ReadAt returns 0 for a position that is negative or past the end.
void MFEngine::SetPosition(int position) { Cursor().iPos = position; }

int MFEngine::Read(int count, void* buffer) {
    XTRY
    SCursor& c = Cursor();
    if (c.iFile < 0) return 0;
    int n = ReadAt(c.iFile, c.iPos, count, buffer);
    // Moves by what was delivered, so after a read cut short by a bad block the position stands at
    // the first byte not read.
    c.iPos += n;
    return n;
    XCATCH("MFEngine::Read")
}

// Reads from a place in a file without using the thread's cursor. The result is smaller than count
// at the end of the file or when a block cannot be read, and 0 for arguments out of range, so a
// caller that needs all the bytes must compare.
int MFEngine::ReadAt(int fileNum, std::int64_t position, int count, void* buffer) {
    XTRY
    if (fileNum < 0 || fileNum >= GetFileCount() || count <= 0 || position < 0) return 0;
    const SMFDirEntry& entry = m_Dir[fileNum];
    std::int64_t left = std::int64_t{entry.iSize} - position;
    if (left <= 0) return 0;
    const int n = static_cast<int>(std::min<std::int64_t>(count, left));
    const std::int64_t blockSize = m_Header.iBlockSize;
    // With blocks of 100 bytes, an entry at 250, position 30 and 150 bytes wanted, the read starts
    // at 280, which is byte 80 of block 2. It takes 20 bytes there, 100 from block 3 and 30 from
    // block 4.
    std::int64_t absolute = std::int64_t{entry.iOffset} + position;
    int block = static_cast<int>(absolute / blockSize);
    std::int64_t within = absolute - block * blockSize;
    auto* out = static_cast<std::uint8_t*>(buffer);
    int copied = 0;
    // Held for the whole copy, because m_Unpacked is shared: another thread's ReadBlock could
    // otherwise replace the block between unpacking and memcpy.
    std::lock_guard<std::mutex> lock(m_Lock);
    while (copied < n) {
        if (!ReadBlock(block)) break;
        int chunk = static_cast<int>(std::min<std::int64_t>(blockSize - within, n - copied));
        std::memcpy(out + copied, m_Unpacked.data() + within, static_cast<size_t>(chunk));
        copied += chunk;
        ++block;
        within = 0;
    }
    return copied;
    XCATCH("MFEngine::Read")
}

// Leaves block index unpacked in m_Unpacked. The caller must hold m_Lock, since the stream
// position, both buffers and the cached index change here. Reading a file front to back in small
// pieces unpacks each block once, as repeated requests for the same block end at the first test.
bool MFEngine::ReadBlock(int index) {
    XTRY
    if (index == m_iCachedBlock) return true;
    if (!m_pFile || index < 0 || index >= static_cast<int>(m_Blocks.size())) {
        g_Log.Error("MFEngine::ReadBlock no block %d in '%s'", index, m_sPath.c_str());
        return false;
    }
    // Nothing is cached until the block has been read whole.
    m_iCachedBlock = -1;
    const SMFBlockEntry& b = m_Blocks[index];
    const int blockSize = m_Header.iBlockSize;
    if (m_Unpacked.empty()) {
        // A sixteenth more than the block, 69632 bytes for blocks of 65536, because packed data
        // may come out slightly longer than its source. The size also serves below as the limit
        // for the packed length.
        const size_t bufferSize = static_cast<size_t>(blockSize) + blockSize / 16;
        m_Unpacked.assign(bufferSize, 0);
        m_Packed.assign(bufferSize, 0);
    }
    std::uint8_t raw[4];
    if (std::fseek(m_pFile, b.iOffset, SEEK_SET) != 0 || !ReadExact(m_pFile, raw, 4)) {
        g_Log.Error("MFEngine::ReadBlock Error read block %d of '%s'", index, m_sPath.c_str());
        return false;
    }
    const std::int32_t packedLength = GetInt32(raw);
    // A method number other than LZO or RLE must come with a packed length of exactly one block.
    const bool stored = b.iMethod != CXqBlockPacker::METHOD_LZO && b.iMethod != CXqBlockPacker::METHOD_RLE;
    // A record ends where the next one starts (or at the end of the file).
    const std::int64_t room = (index + 1 < static_cast<int>(m_Blocks.size()) ? m_Blocks[index + 1].iOffset
                                                                             : m_iFileLength) -
                              b.iOffset - 4;
    // Tested before anything is read, since this length comes from the file and decides how many
    // bytes go into the buffers.
    if (packedLength > room ||
        (stored ? packedLength != blockSize
                : (packedLength < 0 || packedLength > static_cast<std::int32_t>(m_Packed.size())))) {
        g_Log.Error("MFEngine::ReadBlock wrong packed length %d of block %d in '%s'", packedLength, index,
                    m_sPath.c_str());
        return false;
    }
    if (b.iMethod == CXqBlockPacker::METHOD_STORED) {
        if (!ReadExact(m_pFile, m_Unpacked.data(), static_cast<size_t>(packedLength))) {
            g_Log.Error("MFEngine::ReadBlock Error read block %d of '%s'", index, m_sPath.c_str());
            return false;
        }
    } else {
        if (!ReadExact(m_pFile, m_Packed.data(), static_cast<size_t>(packedLength))) {
            g_Log.Error("MFEngine::ReadBlock Error read block %d of '%s'", index, m_sPath.c_str());
            return false;
        }
        if (!m_Packer.UnpackBlock(packedLength, m_Unpacked.data(), b.iMethod, m_Packed.data())) {
            g_Log.Error("MFEngine::ReadBlock damaged block %d in '%s'", index, m_sPath.c_str());
            return false;
        }
    }
    // The byte sum catches damage that still unpacks.
    std::uint32_t sum = 0;
    // Runs over the whole block, including the zeros that fill up the last one, just as Pack forms
    // the sum.
    for (int i = 0; i < blockSize; ++i) sum += m_Unpacked[static_cast<size_t>(i)];
    if (sum != b.uSum) {
        g_Log.Error("MFEngine::ReadBlock wrong byte sum of block %d in '%s'", index, m_sPath.c_str());
        return false;
    }
    m_iCachedBlock = index;
    return true;
    XCATCH("MFEngine::ReadBlock")
}

// The buffer must have room for GetFileSize(name) bytes. True means that all of them were read,
// which an empty file meets with none; after false the buffer may be partly filled.
bool MFEngine::ReadFile(const char* name, void* buffer) {
    int num = GetFileNum(name);
    if (num < 0) return false;
    return ReadAt(num, 0, m_Dir[num].iSize, buffer) == m_Dir[num].iSize;
}

// ---------------------------------------------------------------------------------------
// MFFileSystem

MFFileSystem::MFFileSystem() = default;

MFFileSystem::~MFFileSystem() {
    // One entry per thread that has used the file system, so streams left open by threads that
    // have since ended are closed here as well.
    for (auto& entry : m_Current)
        if (entry.second.pFile) std::fclose(entry.second.pFile);
    ClosePacks();
}

// Null goes back to the global g_szBaseFolder, and the separate flag tells this from a folder set
// to empty text. Each pack keeps a copy of its own for GetFileNum and has to be told.
void MFFileSystem::SetBaseFolder(const char* baseFolder) {
    m_sBaseFolder = baseFolder ? baseFolder : "";
    m_bBaseFolderSet = baseFolder != nullptr;
    for (MFEngine* p : m_Packs) p->SetBaseFolder(GetBaseFolder());
}

const char* MFFileSystem::GetBaseFolder() const { return m_bBaseFolderSet ? m_sBaseFolder.c_str() : g_szBaseFolder; }

// An SMFFile opened from a pack holds a plain pointer to it, so such files must no longer be used
// after this.
void MFFileSystem::ClosePacks() {
    for (MFEngine* p : m_Packs) delete p;
    m_Packs.clear();
}

int MFFileSystem::OpenPacks(const char* folder) {
    XTRY
    ClosePacks();
    const std::string base = GetBaseFolder();
    // Joined without a separator, so either the base folder or the given one has to bring it.
    std::string winFolder = base + (folder ? folder : "");
    struct SMatch {
        std::string name;
        std::uint32_t time;
    };
    // The directory search lists names in a fixed order, which equal times keep.
    std::vector<SMatch> matches;
    WIN32_FIND_DATAA data;
    std::string prefix = winFolder;
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
    HANDLE find = FindFirstFileA((prefix + "*.pak").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                matches.push_back({data.cFileName, DosTime(data.ftLastWriteTime)});
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    // Newest first. FindPack and Open stop at the first pack that has a name, so a file in a newer
    // pack hides the one of the same name in an older pack.
    std::stable_sort(matches.begin(), matches.end(), [](const SMatch& a, const SMatch& b) { return a.time > b.time; });
    for (const SMatch& m : matches) {
        auto* pack = new MFEngine;
        pack->SetBaseFolder(base.c_str());
        // A pack that cannot be opened keeps its place in the list and in the returned count; as
        // it is not loaded, it answers -1 for every name.
        pack->Init((prefix + m.name).c_str());
        m_Packs.push_back(pack);
    }
    return static_cast<int>(m_Packs.size());
    XCATCH("MFFileSystem::OpenPacks")
}

MFEngine* MFFileSystem::FindPack(const char* name, int* pFileNum) const {
    for (MFEngine* p : m_Packs) {
        int num = p->GetFileNum(name);
        if (num >= 0) {
            if (pFileNum) *pFileNum = num;
            return p;
        }
    }
    if (pFileNum) *pFileNum = -1;
    return nullptr;
}

MFFileSystem::SCurrent& MFFileSystem::Current() const {
    std::lock_guard<std::mutex> lock(m_CurrentLock);
    return m_Current[std::this_thread::get_id()];
}

// Selects the calling thread's current file, with the packs searched before the disk. Afterwards
// either iPack names a pack or pFile is the disk stream, never both, and the other methods rely on
// this to pick their source.
bool MFFileSystem::Open(const char* name) {
    XTRY
    SCurrent& c = Current();
    if (c.pFile) {
        std::fclose(c.pFile);
        c.pFile = nullptr;
    }
    for (size_t i = 0; i < m_Packs.size(); ++i) {
        int num = m_Packs[i]->GetFileNum(name);
        if (num >= 0) {
            c.iPack = static_cast<int>(i);
            return m_Packs[i]->OpenNum(num);
        }
    }
    c.iPack = -1;
    c.pFile = name ? platform::OpenFile(name, "rb") : nullptr;
    return c.pFile != nullptr;
    XCATCH("MFFileSystem::Open")
}

int MFFileSystem::Read(void* buffer, int length) {
    SCurrent& c = Current();
    // The position of a packed file lives in the pack's cursor for this thread, that of a disk
    // file in its stream. The upper bound covers packs closed since the file was opened.
    if (c.iPack >= 0 && c.iPack < GetPackCount()) return m_Packs[c.iPack]->Read(length, buffer);
    if (!c.pFile || length <= 0) return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(length), c.pFile));
}

int MFFileSystem::GetLength() {
    SCurrent& c = Current();
    if (c.iPack >= 0 && c.iPack < GetPackCount()) {
        MFEngine* p = m_Packs[c.iPack];
        int num = p->GetCurrentFile();
        return num >= 0 ? p->GetDirEntry(num).iSize : -1;
    }
    return static_cast<int>(StreamLength(c.pFile));
}

// The origin has the values of fseek: 0 for the start, 1 for the current position, 2 for the end.
bool MFFileSystem::Seek(int offset, int origin) {
    SCurrent& c = Current();
    if (c.iPack >= 0 && c.iPack < GetPackCount()) {
        MFEngine* p = m_Packs[c.iPack];
        std::int64_t pos = origin == 1 ? std::int64_t{p->GetPosition()} + offset
                           : origin == 2 ? std::int64_t{GetLength()} + offset
                                         : offset;
        // Computed in 64 bits and then clamped, so that a large offset cannot wrap around.
        // Positions outside a packed file are accepted: from 100, a step of -150 gives -50, and
        // reads there return nothing.
        p->SetPosition(static_cast<int>(std::clamp<std::int64_t>(pos, INT_MIN, INT_MAX)));
        return true;
    }
    return c.pFile && std::fseek(c.pFile, offset, origin) == 0;
}

int MFFileSystem::Tell() {
    SCurrent& c = Current();
    if (c.iPack >= 0 && c.iPack < GetPackCount()) return m_Packs[c.iPack]->GetPosition();
    return c.pFile ? static_cast<int>(std::ftell(c.pFile)) : -1;
}

// Only a disk stream needs closing. iPack is left alone and stays set until the next Open.
void MFFileSystem::Close() {
    SCurrent& c = Current();
    if (c.pFile) std::fclose(c.pFile);
    c.pFile = nullptr;
}

int MFFileSystem::GetCurrentPack() const { return Current().iPack; }
std::FILE* MFFileSystem::GetDiskStream() const { return Current().pFile; }

// ---------------------------------------------------------------------------------------
// SMFFile

SMFFile::SMFFile()
    : m_pPack(nullptr), m_pFile(nullptr), m_bOpen(false), m_bInPack(false), m_szPath{}, m_iFileNum(-1),
      m_iPosition(0) {}

SMFFile::~SMFFile() { Close(); }

bool SMFFile::Open(const char* path, MFFileSystem& fileSystem) {
    XTRY
    Close();
    std::strncpy(m_szPath, path ? path : "", sizeof(m_szPath) - 1);
    m_szPath[sizeof(m_szPath) - 1] = 0;
    int num = -1;
    MFEngine* pack = fileSystem.FindPack(m_szPath, &num);
    m_pPack = pack;
    // Decides in the other methods which source is used. A packed file's position is counted in
    // this object, so several of them can read the same pack without disturbing each other.
    m_bInPack = pack != nullptr;
    if (pack) {
        m_iFileNum = num;
        m_iPosition = 0;
        // Code that reads the pack's current file directly still finds this one.
        pack->OpenNum(num);
        m_bOpen = true;
        return true;
    }
    m_pFile = platform::OpenFile(m_szPath, "rb");
    m_bOpen = m_pFile != nullptr;
    return m_bOpen;
    XCATCH("SMFFile::Open")
}

int SMFFile::Read(void* buffer, int count) {
    if (m_bInPack) {
        if (!m_bOpen || !m_pPack) return 0;
        int n = m_pPack->ReadAt(m_iFileNum, m_iPosition, count, buffer);
        m_iPosition += n;
        return n;
    }
    if (!m_pFile || count <= 0) return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), m_pFile));
}

bool SMFFile::Seek(int offset, int origin) {
    if (m_bInPack) {
        // Follows the same rules as MFFileSystem::Seek, including the clamping, but moves this
        // object's position and not the thread's cursor.
        std::int64_t pos = origin == 1 ? std::int64_t{m_iPosition} + offset
                           : origin == 2 ? std::int64_t{GetLength()} + offset
                                         : offset;
        m_iPosition = static_cast<int>(std::clamp<std::int64_t>(pos, INT_MIN, INT_MAX));
        return true;
    }
    return m_pFile && std::fseek(m_pFile, offset, origin) == 0;
}

int SMFFile::Tell() {
    if (m_bInPack) return m_iPosition;
    return m_pFile ? static_cast<int>(std::ftell(m_pFile)) : -1;
}

int SMFFile::GetLength() {
    if (m_bInPack) {
        if (!m_pPack || m_iFileNum < 0 || m_iFileNum >= m_pPack->GetFileCount()) return -1;
        return m_pPack->GetDirEntry(m_iFileNum).iSize;
    }
    return static_cast<int>(StreamLength(m_pFile));
}

// True as soon as the position reaches the end, without a failed read as feof would need. It is
// also true when no file could be opened, as both sides are then -1.
bool SMFFile::IsEOF() { return Tell() >= GetLength(); }

// The pack belongs to the file system and stays open. For a packed file only the flag drops, after
// which Read returns 0.
void SMFFile::Close() {
    if (m_bOpen && m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
    m_bOpen = false;
}

// ---------------------------------------------------------------------------------------
// MFPacker

MFPacker::MFPacker() : m_bCancel(false) {}
MFPacker::~MFPacker() = default;

bool MFPacker::IsSafeName(const char* name) { return platform::IsSafeRelativeName(name); }

// Picks the packing method for one block by trying those set in the mask, each method being a
// single bit from 1 to 64. Without the speed rule the smallest result wins. With it, the gain is
// weighed against unpacking speed, and the score must reach the threshold. A block that nothing
// improves stays stored.
int MFPacker::ChooseMethod(std::uint8_t* block, int methodMask, float scoreThreshold, int* statistics) {
    const int blockSize = m_Packer.GetBlockSize();
    const bool speedRule = (methodMask & kSpeedRule) != 0;
    int chosen = CXqBlockPacker::METHOD_STORED;
    double bestRatio = 1.0;
    double bestScore = scoreThreshold;
    bool anyGain = false;
    for (int method = 1; method <= 64; method <<= 1) {
        if (!(methodMask & method)) continue;
        int packed = m_Packer.PackBlock(method, block, m_Out.data());
        double ratio = static_cast<double>(packed) / blockSize;
        if (ratio >= 1.0) continue;
        anyGain = true;
        if (!speedRule) {
            if (ratio < bestRatio) {
                bestRatio = ratio;
                chosen = method;
            }
            continue;
        }
        // Unpack until the millisecond tick moves, and weigh the speed against the gain.
        const DWORD start = GetTickCount();
        DWORD elapsed = 0;
        int calls = 0;
        do {
            m_Packer.UnpackBlock(packed, m_Check.data(), method, m_Out.data());
            ++calls;
            elapsed = GetTickCount() - start;
        } while (elapsed == 0);
        // With blocks of 65536 bytes (0.0625 MB) and 10 calls in 1 ms, the speed is 625 MB per
        // second. A ratio of 0.5 multiplies it by 1, a ratio of 0.8 only by 0.25. The loop above
        // ends only when elapsed is not 0, so the division is defined.
        double speed = (blockSize / 1048576.0) / (elapsed * 0.001 / calls);
        double score = speed * (1.0 - ratio) / ratio;
        // Of equal scores the later method wins, while the ratio test above keeps the earlier one.
        if (score >= bestScore) {
            bestScore = score;
            chosen = method;
        }
    }
    if (statistics) {
        // STAT_STORED_NO_GAIN counts blocks that no tried method made smaller. STAT_STORED_OTHER
        // takes those that did shrink but missed the threshold, and also any method above 4.
        if (chosen == 1) ++statistics[STAT_METHOD1];
        else if (chosen == 2) ++statistics[STAT_METHOD2];
        else if (chosen == 4) ++statistics[STAT_METHOD4];
        else ++statistics[anyGain ? STAT_STORED_OTHER : STAT_STORED_NO_GAIN];
    }
    return chosen;
}

bool MFPacker::Pack(const char* packPath, const char* const* names, const char* const* sourcePaths, int count,
                    int blockSize, int methodMask, float scoreThreshold, const ProgressFunc& progress,
                    int* statistics) {
    XTRY
    if (statistics) std::fill(statistics, statistics + STAT_COUNT, 0);
    // Cleared at the start, so a cancel left from an earlier run does not stop this one.
    m_bCancel = false;
    if (count < 0 || blockSize <= 0 || blockSize > MFEngine::kMaxBlockSize || (count > 0 && (!names || !sourcePaths))) {
        g_Log.Error("MFPacker::Pack wrong arguments (count %d, block size %d)", count, blockSize);
        return false;
    }
    if (!m_Packer.Init(blockSize)) return false;

    // The directory first: every source must exist and every name fit its field.
    std::vector<SMFDirEntry> dir(static_cast<size_t>(count), SMFDirEntry{});
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        // The name must leave room for its terminator. As the entry starts out zeroed, strncpy
        // then always leaves a terminated name.
        if (!names[i] || std::strlen(names[i]) >= sizeof(dir[i].szName)) {
            g_Log.Error("MFPacker::Pack name too long: %s", names[i] ? names[i] : "(null)");
            return false;
        }
        std::FILE* src = platform::OpenFile(sourcePaths[i] ? sourcePaths[i] : "", "rb");
        if (!src) {
            g_Log.Error("MFPacker::Pack Can`t open file %s", sourcePaths[i] ? sourcePaths[i] : "(null)");
            return false;
        }
        std::int64_t len = StreamLength(src);
        std::fclose(src);
        // Offsets and sizes are stored as signed 32-bit numbers, so the sum is kept in 64 bits and
        // limited before the casts below.
        if (len < 0 || total + len > INT32_MAX) {
            g_Log.Error("MFPacker::Pack file too large: %s", sourcePaths[i]);
            return false;
        }
        std::strncpy(dir[i].szName, names[i], sizeof(dir[i].szName) - 1);
        // Files follow each other without gaps: sizes 300 and 500 get offsets 0 and 300, and the
        // total becomes 800.
        dir[i].iOffset = static_cast<std::int32_t>(total);
        dir[i].iSize = static_cast<std::int32_t>(len);
        total += len;
    }
    // Rounded up, so that a last block filled only in part still counts: 800 bytes in blocks of
    // 512 take 2.
    const std::int64_t blockCount64 = (total + blockSize - 1) / blockSize;
    const std::int64_t tablesSize = SMFHeader::kSize + std::int64_t{88} * count + 12 * blockCount64;
    if (blockCount64 > INT32_MAX || tablesSize > INT32_MAX) {
        g_Log.Error("MFPacker::Pack too many blocks");
        return false;
    }
    const int blockCount = static_cast<int>(blockCount64);

    // Written under a temporary name and renamed when complete.
    const std::string target = platform::ResolvePath(packPath ? packPath : "");
    const std::string temp = target + ".tmp";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) {
        g_Log.Error("MFPacker::Pack Can`t create file %s", packPath ? packPath : "");
        return false;
    }
    std::vector<std::uint8_t> input(static_cast<size_t>(blockSize), 0);
    // Larger than the block, since a method being tried may make the data longer: blocks of 65536
    // get 98320 bytes.
    m_Out.assign(static_cast<size_t>(blockSize) + blockSize / 2 + 16, 0);
    m_Check.assign(static_cast<size_t>(blockSize) + blockSize / 16 + 16, 0);
    std::vector<SMFBlockEntry> blocks(static_cast<size_t>(blockCount), SMFBlockEntry{});

    bool ok = true;
    std::uint8_t header[SMFHeader::kSize] = {'S', 'G', 'M', 'F', 0, 0};
    PutInt32(header + 6, count);
    PutInt32(header + 10, blockCount);
    PutInt32(header + 14, blockSize);
    PutInt32(header + 18, 0);
    ok = std::fwrite(header, 1, sizeof(header), out) == sizeof(header);
    ok = ok && (dir.empty() || std::fwrite(dir.data(), sizeof(SMFDirEntry), dir.size(), out) == dir.size());
    // Written as zeros for now to reserve the space. Sums, methods and offsets are known only
    // after packing, and the finished table is written over this one at the end.
    ok = ok && (blocks.empty() || std::fwrite(blocks.data(), sizeof(SMFBlockEntry), blocks.size(), out) == blocks.size());
    std::int64_t dataOffset = tablesSize;

    int blockIndex = 0;
    int fill = 0;
    auto packOne = [&]() {
        int method = ChooseMethod(input.data(), methodMask, scoreThreshold, statistics);
        // Packed again even though ChooseMethod has already done so, because m_Out holds the
        // result of the last method tried, which need not be the chosen one.
        int packed = m_Packer.PackBlock(method, input.data(), m_Out.data());
        std::uint32_t sum = 0;
        for (int i = 0; i < blockSize; ++i) sum += input[static_cast<size_t>(i)];
        // The block table stores offsets as signed 32-bit numbers, so the pack must end within
        // that range.
        if (dataOffset + 4 + packed > INT32_MAX) {
            g_Log.Error("MFPacker::Pack pack larger than 2 GB");
            ok = false;
            return;
        }
        blocks[static_cast<size_t>(blockIndex)] = {sum, method, static_cast<std::int32_t>(dataOffset)};
        std::uint8_t len[4];
        PutInt32(len, packed);
        ok = ok && std::fwrite(len, 1, 4, out) == 4;
        ok = ok && std::fwrite(m_Out.data(), 1, static_cast<size_t>(packed), out) == static_cast<size_t>(packed);
        dataOffset += 4 + packed;
        ++blockIndex;
    };

    for (int i = 0; i < count && ok && !m_bCancel; ++i) {
        std::FILE* src = platform::OpenFile(sourcePaths[i], "rb");
        if (!src) {
            g_Log.Error("MFPacker::Pack Can`t open file %s", sourcePaths[i]);
            ok = false;
            break;
        }
        // The size noted in the first pass is what counts. A source that has shrunk since then
        // fails in ReadExact, and one that has grown is read only up to the old size, so the
        // offsets in the directory stay right.
        std::int64_t left = dir[static_cast<size_t>(i)].iSize;
        while (left > 0 && ok && !m_bCancel) {
            if (progress) progress(sourcePaths[i], blockCount ? blockIndex * 100 / blockCount : 100);
            // fill is not reset between files, so the end of one file and the start of the next
            // can share a block.
            int want = static_cast<int>(std::min<std::int64_t>(blockSize - fill, left));
            if (!ReadExact(src, input.data() + fill, static_cast<size_t>(want))) {
                g_Log.Error("MFPacker::Pack Error read file %s", sourcePaths[i]);
                ok = false;
                break;
            }
            fill += want;
            left -= want;
            if (fill == blockSize) {
                packOne();
                fill = 0;
            }
        }
        std::fclose(src);
    }
    if (ok && !m_bCancel && fill > 0) {
        // Blocks are always packed whole. Without the zeros, the rest of the last one would hold
        // bytes of the block before.
        std::fill(input.begin() + fill, input.end(), 0);
        packOne();
    }
    if (ok && !m_bCancel) {
        // Back to the byte after the directory, where the table of zeros was written.
        ok = std::fseek(out, SMFHeader::kSize + 88L * count, SEEK_SET) == 0 &&
             (blocks.empty() || std::fwrite(blocks.data(), sizeof(SMFBlockEntry), blocks.size(), out) == blocks.size());
    }
    // fclose stands first so that it runs in each case; it also reports data that could not be
    // written out at the end.
    ok = (std::fclose(out) == 0) && ok;
    if (!ok || m_bCancel) {
        std::remove(temp.c_str());
        if (!m_bCancel) g_Log.Error("MFPacker::Pack Can`t write %s", packPath);
        return false;
    }
    if (!platform::CommitLinuxFile(temp, target)) {
        g_Log.Error("MFPacker::Pack Can`t write %s", packPath);
        return false;
    }
    if (statistics) {
        statistics[STAT_FILES] = count;
        statistics[STAT_TOTAL_BYTES] = static_cast<int>(total);
        statistics[STAT_BLOCK_SIZE] = blockSize;
        statistics[STAT_BLOCKS] = blockCount;
        statistics[STAT_PACK_SIZE] = static_cast<int>(dataOffset);
    }
    return true;
    XCATCH("MFPacker::Pack")
}

float MFPacker::Test(const char* packPath, STestResult* result) {
    XTRY
    MFEngine engine;
    if (!engine.Init(packPath)) return -1.0f;
    const SMFHeader& h = engine.GetHeader();
    STestResult r;
    r.iFileCount = h.iFileCount;
    r.iBlockCount = h.iBlockCount;
    r.iBlockSize = h.iBlockSize;
    if (std::FILE* f = platform::OpenFile(packPath, "rb")) {
        r.iPackSize = StreamLength(f);
        std::fclose(f);
    }
    for (int i = 0; i < engine.GetFileCount(); ++i) r.iDataSize += engine.GetDirEntry(i).iSize;
    // Handed over before the data is read, so the caller has the figures of a pack whose blocks
    // turn out to be damaged.
    if (result) *result = r;

    bool ok = true;
    std::vector<std::uint8_t> buffer;
    const DWORD start = GetTickCount();
    for (int i = 0; i < engine.GetFileCount(); ++i) {
        const char* name = engine.GetDirEntry(i).szName;
        // Goes through the name instead of using i, so that the search is tested as well.
        int num = engine.GetFileNum(name);
        if (num < 0) {
            g_Log.Error("MFPacker::Test - error in GetFileNum for %s", name);
            continue;
        }
        // In pieces of one block: what a read holds in memory does not grow with the file.
        const int size = engine.GetDirEntry(num).iSize;
        buffer.resize(static_cast<size_t>(std::min(size, h.iBlockSize)));
        for (int at = 0; at < size;) {
            const int want = std::min(size - at, h.iBlockSize);
            if (engine.ReadAt(num, at, want, buffer.data()) != want) {
                g_Log.Error("MFPacker::Test - error reading %s", name);
                ok = false;
                break;
            }
            at += want;
        }
    }
    // Covers the reading of the files only, not the pass over the blocks that follows.
    const DWORD elapsed = GetTickCount() - start;

    // The byte sums catch damage that still unpacks.
    {
        // ReadBlock and GetBlockData use the buffer that this lock guards. It is taken only now
        // because ReadAt in the loop above locks the same mutex itself.
        std::lock_guard<std::mutex> lock(engine.GetLock());
        for (int b = 0; b < h.iBlockCount && ok; ++b) {
            if (!engine.ReadBlock(b)) {
                ok = false;
                break;
            }
            std::uint32_t sum = 0;
            const std::uint8_t* data = engine.GetBlockData();
            for (int i = 0; i < h.iBlockSize; ++i) sum += data[i];
            if (sum != engine.GetBlockEntry(b).uSum) {
                g_Log.Error("MFPacker::Test - wrong byte sum of block %d in %s", b, packPath);
                ok = false;
            }
        }
    }
    if (!ok) return -1.0f;
    return static_cast<float>(elapsed * 0.001);
    XCATCH("MFPacker::Test")
}

bool MFPacker::Unpack(const char* outputFolder, const char* packPath, const char* const* names, int count,
                      const ProgressFunc& progress) {
    XTRY
    m_bCancel = false;
    MFEngine engine;
    if (!engine.Init(packPath)) return false;
    const std::string folder = outputFolder ? outputFolder : "";
    const std::string resolvedFolder = platform::ResolvePath(folder);
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, the open below fails and
    // is reported.
    std::filesystem::create_directories(resolvedFolder, ec);
    // Everything below the folder is opened from it, one name at a time, without following
    // links, so that links already there cannot lead a name outside.
    const int rootFd = open(resolvedFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        g_Log.Error("MFPacker::Unpack Can`t open folder %s", folder.c_str());
        return false;
    }
    bool ok = true;
    for (int i = 0; i < count && !m_bCancel; ++i) {
        const char* name = names[i];
        if (progress) progress(name, count ? i * 100 / count : 100);
        // Tested before anything is created for this name. A refused name makes the result false,
        // but the remaining files are still unpacked.
        if (!IsSafeName(name)) {
            g_Log.Error("MFPacker::Unpack refused name %s", name ? name : "(null)");
            ok = false;
            continue;
        }
        int num = engine.GetFileNum(name);
        if (num < 0) {
            g_Log.Error("MFPacker::Test - error in GetFileNum for %s", name);
            continue;
        }
        std::string why;
        if (!WriteBelow(rootFd, name, engine, num, why)) {
            g_Log.Error("MFPacker::Unpack Can`t write %s below %s: %s", name, folder.c_str(), why.c_str());
            ok = false;
        }
    }
    if (rootFd >= 0) close(rootFd);
    return ok && !m_bCancel;
    XCATCH("MFPacker::Unpack")
}

bool MFPacker::GetFileNames(const char* packPath, std::vector<std::string>& names) {
    XTRY
    names.clear();
    std::FILE* f = platform::OpenFile(packPath ? packPath : "", "rb");
    if (!f) {
        g_Log.Error("MFPacker::GetFileNames Can`t open file %s", packPath ? packPath : "");
        return false;
    }
    SMFHeader header{};
    std::vector<SMFDirEntry> dir;
    std::vector<SMFBlockEntry> blocks;
    const char* why = "";
    bool notPack = false;
    // The same checks as in MFEngine::Init, so names come only from a pack whose tables are
    // consistent.
    bool ok = ReadPackTables(f, StreamLength(f), header, dir, blocks, why, notPack);
    std::fclose(f);
    if (!ok) {
        g_Log.Error("MFPacker::GetFileNames damaged pack '%s': %s", packPath, why);
        return false;
    }
    // As stored, not upper-cased, so that unpacking gives back the names it was built from.
    for (const SMFDirEntry& e : dir) names.emplace_back(e.szName);
    return true;
    XCATCH("MFPacker::GetFileNames")
}

// Looks at the header alone, so it is quick and also answers for a pack with damaged tables. The
// numbers are passed on as stored, without the range checks of ReadPackTables, and a null pointer
// skips its value.
bool MFPacker::GetPackInfo(const char* packPath, int* fileCount, int* blockCount, int* blockSize) {
    std::FILE* f = platform::OpenFile(packPath ? packPath : "", "rb");
    if (!f) return false;
    std::uint8_t raw[SMFHeader::kSize];
    bool ok = ReadExact(f, raw, sizeof(raw)) && std::memcmp(raw, "SGMF", 4) == 0;
    std::fclose(f);
    if (!ok) return false;
    if (fileCount) *fileCount = GetInt32(raw + 6);
    if (blockCount) *blockCount = GetInt32(raw + 10);
    if (blockSize) *blockSize = GetInt32(raw + 14);
    return true;
}

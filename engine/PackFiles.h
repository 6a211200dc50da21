#pragma once
// Pack files (.pak): many files packed as one stream of fixed-size blocks, each block packed
// on its own (engine/BlockPacker.h).
//
//   header     22 bytes: "SGMF", int16 0, int32 fileCount, int32 blockCount,
//              int32 blockSize, int32 0
//   directory  fileCount x 88 bytes: char name[80], int32 offset, int32 size
//              (offset and size within the unpacked stream of all files in order)
//   blocks     blockCount x 12 bytes: uint32 byte sum, int32 method, int32 file offset
//   records    per block: int32 packed length, packed bytes
//
// MFFileSystem mounts the packs of a folder, newest first, and serves a name from the first
// pack that holds it, else from disk. MFEngine reads one pack; MFPacker builds, tests and
// unpacks packs.
//
// Threads: a pack's block cache and disk stream are guarded by the pack's lock, and each
// SMFFile handle keeps its own file and position, so loader threads and the main thread may
// read through SMFFile at the same time. The "current file" of MFFileSystem::Open and of
// MFEngine::Open/Read is kept per thread.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/BlockPacker.h"
#include "platform/WinTypes.h"

struct SMFHeader {
    char szMagic[4];
    std::int16_t iReserved;
    std::int32_t iFileCount;
    std::int32_t iBlockCount;
    std::int32_t iBlockSize;
    std::int32_t iReserved2;
    static constexpr int kSize = 22;
};

struct SMFDirEntry {
    char szName[80];
    std::int32_t iOffset;
    std::int32_t iSize;
};
static_assert(sizeof(SMFDirEntry) == 88, "pack directory entries are 88 bytes");

struct SMFBlockEntry {
    std::uint32_t uSum;
    std::int32_t iMethod;
    std::int32_t iOffset;
};
static_assert(sizeof(SMFBlockEntry) == 12, "pack block entries are 12 bytes");

// The length of a C stream in bytes, its position kept; -1 when it cannot be told.
std::int64_t StreamLength(std::FILE* f);

// One open pack.
class MFEngine {
public:
    MFEngine();
    virtual ~MFEngine();
    MFEngine(const MFEngine&) = delete;
    MFEngine& operator=(const MFEngine&) = delete;

    // Opens and loads a pack. A pack that cannot be opened, has a wrong magic or is damaged
    // (counts, tables or offsets that do not fit the file) stays empty and the result is false.
    bool Init(const char* path);
    void Done();
    // The base folder that absolute names lose before lookup (ends with a backslash or empty).
    void SetBaseFolder(const char* baseFolder);

    // Directory index of a name (case ignored), or -1.
    int GetFileNum(const char* name) const;
    int GetFileSize(const char* name) const;
    int GetFileCount() const { return static_cast<int>(m_Dir.size()); }
    const SMFDirEntry& GetDirEntry(int fileNum) const { return m_Dir[fileNum]; }
    const SMFHeader& GetHeader() const { return m_Header; }
    const SMFBlockEntry& GetBlockEntry(int index) const { return m_Blocks[index]; }
    const char* GetPath() const { return m_sPath.c_str(); }
    bool IsLoaded() const { return m_bLoaded; }

    // The calling thread's current file: Open makes the entry current at position 0.
    bool Open(const char* name);
    bool OpenNum(int fileNum);
    // Reads from the current file at its position; cut at the end of the file; advances.
    int Read(int count, void* buffer);
    int GetCurrentFile() const;
    int GetPosition() const;
    void SetPosition(int position);

    // Reads from any file at any position without touching a current file. Returns the bytes
    // copied: cut at the file's end, 0 for a position outside the file, and short when a
    // block cannot be read (logged).
    int ReadAt(int fileNum, std::int64_t position, int count, void* buffer);
    // A whole entry into a buffer of its size.
    bool ReadFile(const char* name, void* buffer);

    // Brings one block into the unpacked buffer (the caller holds the lock).
    bool ReadBlock(int index);
    // The unpacked block buffer, valid under the lock after ReadBlock.
    const std::uint8_t* GetBlockData() const { return m_Unpacked.data(); }
    std::mutex& GetLock() { return m_Lock; }

    // The largest block size a pack may declare.
    static constexpr int kMaxBlockSize = 64 << 20;

private:
    struct SCursor {
        int iFile = -1;
        int iPos = 0;
    };
    SCursor& Cursor() const;
    bool Refuse(const char* why);

    std::vector<SMFBlockEntry> m_Blocks;
    std::FILE* m_pFile;
    std::vector<std::uint8_t> m_Unpacked;
    std::vector<std::uint8_t> m_Packed;
    int m_iCachedBlock;
    CXqBlockPacker m_Packer;
    std::vector<SMFDirEntry> m_Dir;
    SMFHeader m_Header;
    std::int64_t m_iFileLength;
    std::string m_sPath;
    std::string m_sBaseFolder;
    bool m_bLoaded;
    mutable std::mutex m_Lock;
    mutable std::mutex m_CursorLock;
    mutable std::unordered_map<std::thread::id, SCursor> m_Cursors;
};

// The pack file system: the packs of the mounted folder, newest first.
class MFFileSystem {
public:
    MFFileSystem();
    virtual ~MFFileSystem();
    MFFileSystem(const MFFileSystem&) = delete;
    MFFileSystem& operator=(const MFFileSystem&) = delete;

    // The folder that holds Data (ends with a backslash, or empty for the current folder).
    // Until one is set here (and after SetBaseFolder(nullptr)), the program's base folder
    // (g_szBaseFolder) is used.
    void SetBaseFolder(const char* baseFolder);
    const char* GetBaseFolder() const;

    // Mounts the *.pak files of one folder below the base folder (not its subfolders),
    // replacing the packs opened before. Newest last-write time first; equal times keep the
    // order of the names. Returns the number of packs.
    int OpenPacks(const char* folder);
    void ClosePacks();
    int GetPackCount() const { return static_cast<int>(m_Packs.size()); }
    MFEngine* GetPack(int index) const { return m_Packs[index]; }
    // The first pack, in pack order, that holds the name, with its directory index; or null.
    MFEngine* FindPack(const char* name, int* pFileNum = nullptr) const;

    // The calling thread's current file: from the first pack that holds it, else from disk.
    bool Open(const char* name);
    int Read(void* buffer, int length);
    int GetLength();
    bool Seek(int offset, int origin);
    int Tell();
    void Close();
    // Index of the pack that holds the current file, -1 when it comes from disk.
    int GetCurrentPack() const;
    std::FILE* GetDiskStream() const;

private:
    struct SCurrent {
        std::FILE* pFile = nullptr;
        int iPack = -1;
    };
    SCurrent& Current() const;

    std::vector<MFEngine*> m_Packs;
    std::string m_sBaseFolder;
    bool m_bBaseFolderSet = false;
    mutable std::mutex m_CurrentLock;
    mutable std::unordered_map<std::thread::id, SCurrent> m_Current;
};

// The one pack file system of the program.
extern MFFileSystem g_MFFileSystem;

// A read-only file that lies in a pack or on disk, with its own position.
struct SMFFile {
    SMFFile();
    virtual ~SMFFile();
    SMFFile(const SMFFile&) = delete;
    SMFFile& operator=(const SMFFile&) = delete;

    // The first pack of the file system that holds the path, else the disk ("rb").
    bool Open(const char* path, MFFileSystem& fileSystem);
    bool Open(const char* path) { return Open(path, g_MFFileSystem); }
    // Bytes read (cut at the end of a packed file); 0 when nothing is open.
    int Read(void* buffer, int count);
    // Origins 0 start, 1 current, 2 end.
    bool Seek(int offset, int origin);
    int Tell();
    int GetLength();
    bool IsEOF();
    void Close();

    MFEngine* m_pPack;
    std::FILE* m_pFile;
    bool m_bOpen;
    bool m_bInPack;
    char m_szPath[MAX_PATH];
    int m_iFileNum;
    int m_iPosition;
};

// Builds, tests and unpacks packs; not used by the game at run time.
class MFPacker {
public:
    using ProgressFunc = std::function<void(const char* path, int percent)>;

    // Counters of Pack's statistics record.
    enum {
        STAT_FILES = 0,
        STAT_TOTAL_BYTES,
        STAT_BLOCK_SIZE,
        STAT_BLOCKS,
        STAT_PACK_SIZE,
        STAT_STORED_NO_GAIN,
        STAT_STORED_OTHER,
        STAT_METHOD1,
        STAT_METHOD2,
        STAT_METHOD4,
        STAT_COUNT
    };
    // Bit of the method mask that selects the speed rule.
    static constexpr int kSpeedRule = 128;

    struct STestResult {
        int iFileCount = 0;
        int iBlockCount = 0;
        int iBlockSize = 0;
        std::int64_t iPackSize = 0;
        std::int64_t iDataSize = 0;  // sum of the directory sizes
    };

    MFPacker();
    virtual ~MFPacker();

    // Builds a pack of `count` files: names[i] is stored in the directory as given, the bytes
    // come from sourcePaths[i]. methodMask: method codes to try (1, 2, 4, ..., 64); with bit
    // 128 the fastest good method wins (score against scoreThreshold), else the smallest.
    // statistics: null or STAT_COUNT counters. The pack is written to a temporary file and
    // renamed over packPath only when complete.
    bool Pack(const char* packPath, const char* const* names, const char* const* sourcePaths, int count,
              int blockSize, int methodMask, float scoreThreshold, const ProgressFunc& progress, int* statistics);
    // Reads every listed file whole; returns the seconds that took, or -1 for a pack that is
    // not a pack, is damaged, or whose blocks do not match their byte sums.
    float Test(const char* packPath, STestResult* result);
    // Writes the named files below outputFolder. Names that would leave the folder ("..",
    // absolute names, drive letters) are refused. False when any file failed.
    bool Unpack(const char* outputFolder, const char* packPath, const char* const* names, int count,
                const ProgressFunc& progress);
    bool GetFileNames(const char* packPath, std::vector<std::string>& names);
    bool GetPackInfo(const char* packPath, int* fileCount, int* blockCount, int* blockSize);

    // May be set from another thread; Pack and Unpack stop after the current step.
    void Cancel() { m_bCancel = true; }

    // A name that stays inside the folder it is unpacked to.
    static bool IsSafeName(const char* name);

private:
    int ChooseMethod(std::uint8_t* block, int methodMask, float scoreThreshold, int* statistics);

    CXqBlockPacker m_Packer;
    std::atomic<bool> m_bCancel;
    std::vector<std::uint8_t> m_Out;
    std::vector<std::uint8_t> m_Check;
    std::vector<std::uint8_t> m_Scratch;
};

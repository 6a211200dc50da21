// velkor-pak: builds, tests and unpacks pack files.
//
//   velkor-pak build FOLDER OUT.pak [--block-size N] [--methods MASK]
//   velkor-pak test PACK
//   velkor-pak unpack PACK FOLDER
//
// build stores every file below FOLDER under its name relative to FOLDER, with backslashes,
// as the game looks names up ("Data\Textures\sky.tm"). The default methods (LZO and the word
// run-length code, the smallest result kept) give the same pack for the same folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/PackFiles.h"
#include "tools/lib/SampleData.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultBlockSize = 65536;
constexpr int kDefaultMethods = CXqBlockPacker::METHOD_LZO | CXqBlockPacker::METHOD_RLE;
// The methods a mask may name; a block size the game's reader accepts.
constexpr int kKnownMethods = CXqBlockPacker::METHOD_LZO | CXqBlockPacker::METHOD_RLE;

int Usage() {
    std::fprintf(stderr,
                 "usage: velkor-pak build FOLDER OUT.pak [--block-size N] [--methods MASK]\n"
                 "       velkor-pak test PACK\n"
                 "       velkor-pak unpack PACK FOLDER\n");
    return 2;
}

bool ParseInt(const char* text, int& value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (!end || end == text || *end || v < 0 || v > 0x7FFFFFFF) return false;
    value = static_cast<int>(v);
    return true;
}

int Build(const std::string& folder, const std::string& out, int blockSize, int methods) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "velkor-pak: %s is not a folder\n", folder.c_str());
        return 1;
    }
    int stats[MFPacker::STAT_COUNT] = {};
    std::string error;
    if (!sampledata::PackFolder(folder, out, blockSize, methods, stats, &error)) {
        std::fprintf(stderr, "velkor-pak: %s\n", error.c_str());
        return 1;
    }
    std::printf("Files: %d\nBytes: %d\nBlocks: %d (LZO %d, run-length %d, stored %d)\nPack size: %d\n",
                stats[MFPacker::STAT_FILES], stats[MFPacker::STAT_TOTAL_BYTES], stats[MFPacker::STAT_BLOCKS],
                stats[MFPacker::STAT_METHOD1], stats[MFPacker::STAT_METHOD4],
                stats[MFPacker::STAT_STORED_NO_GAIN] + stats[MFPacker::STAT_STORED_OTHER],
                stats[MFPacker::STAT_PACK_SIZE]);
    return 0;
}

int Test(const std::string& pack) {
    MFPacker packer;
    MFPacker::STestResult r;
    float seconds = packer.Test(pack.c_str(), &r);
    if (seconds < 0) {
        std::fprintf(stderr, "velkor-pak: %s is damaged or not a pack\n", pack.c_str());
        return 1;
    }
    std::printf("Files: %d\nBlocks: %d\nBlock size: %d\nPack size: %lld\nData size: %lld\nRead time: %.3f s\n",
                r.iFileCount, r.iBlockCount, r.iBlockSize, static_cast<long long>(r.iPackSize),
                static_cast<long long>(r.iDataSize), seconds);
    return 0;
}

int Unpack(const std::string& pack, const std::string& folder) {
    MFPacker packer;
    std::vector<std::string> names;
    if (!packer.GetFileNames(pack.c_str(), names)) {
        std::fprintf(stderr, "velkor-pak: %s is damaged or not a pack\n", pack.c_str());
        return 1;
    }
    std::vector<const char*> pointers;
    for (const std::string& n : names) pointers.push_back(n.c_str());
    if (!packer.Unpack(folder.c_str(), pack.c_str(), pointers.data(), static_cast<int>(pointers.size()), nullptr)) {
        std::fprintf(stderr, "velkor-pak: %s could not be unpacked whole\n", pack.c_str());
        return 1;
    }
    std::printf("Unpacked %zu files into %s\n", names.size(), folder.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // An empty argument names no file, folder, number or address: a mistake, never a default.
    for (int i = 1; i < argc; ++i)
        if (!argv[i][0]) return Usage();
    // The log's error lines go to standard error as well as to error.log.
    setenv("VELKOR_DEBUG_OUTPUT", "1", 0);
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    if (command == "build") {
        if (argc < 4) return Usage();
        int blockSize = kDefaultBlockSize;
        int methods = kDefaultMethods;
        for (int i = 4; i < argc; ++i) {
            if (!std::strcmp(argv[i], "--block-size") && i + 1 < argc) {
                if (!ParseInt(argv[++i], blockSize) || blockSize <= 0 || blockSize > MFEngine::kMaxBlockSize)
                    return Usage();
            } else if (!std::strcmp(argv[i], "--methods") && i + 1 < argc) {
                if (!ParseInt(argv[++i], methods) || (methods & ~kKnownMethods) != 0) return Usage();
            } else {
                return Usage();
            }
        }
        return Build(argv[2], argv[3], blockSize, methods);
    }
    if (command == "test" && argc == 3) return Test(argv[2]);
    if (command == "unpack" && argc == 4) return Unpack(argv[2], argv[3]);
    return Usage();
}

// libFuzzer target: a pack file from untrusted bytes, opened and read whole.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "FuzzFile.h"
#include "engine/PackFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("pack");
    if (!WriteFuzzFile(path, data, size)) return 0;

    // A few bytes can describe gigabytes of unpacked blocks; reading is capped so that
    // every input stays quick.
    constexpr std::int64_t kReadCap = 1 << 20;
    MFEngine pack;
    std::int64_t streamLength = 0;
    if (pack.Init(path.c_str())) {
        streamLength = std::int64_t{pack.GetHeader().iBlockCount} * pack.GetHeader().iBlockSize;
        std::vector<std::uint8_t> buffer(4096);
        std::int64_t total = 0;
        for (int i = 0; i < pack.GetFileCount() && total < kReadCap; ++i) {
            // Files in pieces, then from a position past the middle.
            std::int64_t pos = 0;
            while (pos < kReadCap) {
                int n = pack.ReadAt(i, pos, static_cast<int>(buffer.size()), buffer.data());
                if (n <= 0) break;
                pos += n;
            }
            total += pos;
            pack.ReadAt(i, pack.GetDirEntry(i).iSize / 2 + 1, 7, buffer.data());
            pack.GetFileNum(pack.GetDirEntry(i).szName);
        }
    }
    MFPacker packer;
    if (streamLength <= 4 * kReadCap) packer.Test(path.c_str(), nullptr);
    std::vector<std::string> names;
    packer.GetFileNames(path.c_str(), names);
    return 0;
}

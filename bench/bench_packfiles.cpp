// Reading every file of a 50 MB pack through the pack file system, against unpacking the
// same blocks with the LZO library directly. The ratio of the two is what the file layer
// (lookup, block cache, copies, lock) costs on top of the library.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <lzo/lzo1x.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/PackFiles.h"
#include "platform/PathResolver.h"

namespace {

namespace fs = std::filesystem;

// A file is exactly four blocks of 64 KB long.
constexpr int kFiles = 200;
constexpr int kFileSize = 256 * 1024;  // 200 x 256 KB = 50 MB
constexpr int kBlockSize = 65536;

// Game-like content: runs of text, repeated records and some noise, so that most blocks
// pack with LZO and a few stay stored.
std::vector<std::uint8_t> MakeContent(int index) {
    std::vector<std::uint8_t> out(kFileSize);
    // The seed depends on the index alone, so every run packs the same bytes. The + 1 keeps file 0
    // from starting at zero, and the unsigned arithmetic may wrap.
    std::uint32_t seed = 0x9E3779B9u * static_cast<std::uint32_t>(index + 1);
    for (int i = 0; i < kFileSize; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The content changes kind every 8 KB and the index shifts where the cycle starts: byte
        // 10,000 of file 3 gives (1 + 3) % 4 = 0, the text. The second kind is records of 48
        // bytes, 12 of the record's number and 36 that repeat in each record.
        int region = (i / 8192 + index) % 4;
        // The 36 is the length of the literal without its closing zero; the two must change
        // together.
        if (region == 0) out[i] = static_cast<std::uint8_t>("TEX_HOR_L9_CITY_FAKE; MOD_GLIDER_01\n"[i % 36]);
        else if (region == 1) out[i] = static_cast<std::uint8_t>((i % 48) < 12 ? (i / 48) & 0xFF : (i % 48));
        else if (region == 2) out[i] = static_cast<std::uint8_t>(seed >> 24);
        else out[i] = static_cast<std::uint8_t>((seed >> 28) + 'a');
    }
    return out;
}

// The pack is built once and shared by the benchmarks of this file. The process id in the folder
// name keeps two runs at the same time apart.
struct SPackFixture {
    fs::path dir;
    std::string packPath;
    std::vector<std::string> names;
    std::int64_t totalBytes = 0;
    SPackFixture() {
        dir = fs::temp_directory_path() / ("velkor-bench-pack-" + std::to_string(getpid()));
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "Data");
        std::vector<std::string> sources;
        for (int i = 0; i < kFiles; ++i) {
            std::vector<std::uint8_t> c = MakeContent(i);
            std::string leaf = "f";
            leaf += std::to_string(i);
            std::string src = (dir / "src" / leaf).string();
            std::FILE* f = std::fopen(src.c_str(), "wb");
            std::fwrite(c.data(), 1, c.size(), f);
            std::fclose(f);
            sources.push_back(src);
            names.push_back("Data\\Bench\\File" + std::to_string(i) + ".bin");
            totalBytes += static_cast<std::int64_t>(c.size());
        }
        // The pointers are taken in a second loop, once both lists are complete: a list that grows
        // moves its strings, which would leave earlier c_str() pointers dangling.
        std::vector<const char*> n, s;
        for (int i = 0; i < kFiles; ++i) {
            n.push_back(names[i].c_str());
            s.push_back(sources[i].c_str());
        }
        // The pack goes into Data because the file system benchmark takes dir as its base folder
        // and opens the packs of "Data" below it.
        packPath = (dir / "Data" / "bench.pak").string();
        MFPacker packer;
        if (!packer.Pack(packPath.c_str(), n.data(), s.data(), kFiles, kBlockSize, CXqBlockPacker::METHOD_LZO, 0.0f,
                         nullptr, nullptr))
            std::fprintf(stderr, "bench_packfiles: packing failed\n");
        fs::remove_all(dir / "src");
    }
    ~SPackFixture() {
        // With an error code remove_all reports a failure instead of throwing, which in a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Built at the first call, which each benchmark makes before its timed loop, and removed at
// program exit.
SPackFixture& Fixture() {
    static SPackFixture fixture;
    return fixture;
}

void BM_ReadEveryFileThroughThePackFileSystem(benchmark::State& state) {
    SPackFixture& fx = Fixture();
    // The file system is set up once outside the timing and lives through all iterations, so what
    // it keeps from one pass is there for the next.
    MFFileSystem fileSystem;
    fileSystem.SetBaseFolder((platform::ToWinPath(fx.dir.string()) + "\\").c_str());
    fileSystem.OpenPacks("Data");
    std::vector<std::uint8_t> buffer(kFileSize);
    for (auto _ : state) {
        for (const std::string& name : fx.names) {
            // A fresh file object for each name puts the opening and closing into the measure
            // along with the read. The buffer fits since every file is kFileSize long.
            SMFFile file;
            file.Open(name.c_str(), fileSystem);
            int n = file.Read(buffer.data(), file.GetLength());
            benchmark::DoNotOptimize(n);
        }
    }
    state.SetBytesProcessed(state.iterations() * fx.totalBytes);
}
BENCHMARK(BM_ReadEveryFileThroughThePackFileSystem)->Unit(benchmark::kMillisecond);

// The same blocks read from the pack file and unpacked by the library, with no lookup, no
// cache and no copy into the caller's buffer.
void UnpackAllBlocks(benchmark::State& state, bool fromMemory) {
    // Walks the pack's block table directly. With fromMemory the whole pack is loaded before the
    // timing, which leaves the file reads out of the result.
    SPackFixture& fx = Fixture();
    MFEngine pack;
    pack.Init(fx.packPath.c_str());
    const int blocks = pack.GetHeader().iBlockCount;
    std::FILE* f = std::fopen(fx.packPath.c_str(), "rb");
    std::vector<std::uint8_t> image;
    if (fromMemory) {
        image.resize(static_cast<size_t>(fs::file_size(fx.packPath)));
        std::fread(image.data(), 1, image.size(), f);
    }
    std::vector<std::uint8_t> packed(kBlockSize + kBlockSize / 16), unpacked(kBlockSize);
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
            const SMFBlockEntry& e = pack.GetBlockEntry(b);
            std::int32_t len = 0;
            const std::uint8_t* src;
            if (fromMemory) {
                // A block starts with its 4-byte length, followed by that many bytes. The length
                // is copied out because the offset need not be aligned.
                std::memcpy(&len, image.data() + e.iOffset, 4);
                src = image.data() + e.iOffset + 4;
            } else {
                std::fseek(f, e.iOffset, SEEK_SET);
                std::fread(&len, 4, 1, f);
                std::fread(packed.data(), 1, static_cast<size_t>(len), f);
                src = packed.data();
            }
            if (e.iMethod == CXqBlockPacker::METHOD_LZO) {
                // The library takes the room in the output through this variable and returns the
                // unpacked length in it, so it is set again for each block.
                lzo_uint out = kBlockSize;
                lzo1x_decompress_safe(src, static_cast<lzo_uint>(len), unpacked.data(), &out, nullptr);
            } else if (fromMemory) {
                // A stored block is copied so that its bytes are touched here too; from the file,
                // the read into packed has already done that.
                std::memcpy(unpacked.data(), src, static_cast<size_t>(len));
            }
            benchmark::DoNotOptimize(unpacked.data());
        }
    }
    std::fclose(f);
    // Counts the unpacked size of the files, as the file system benchmark does, so the two rates
    // compare directly.
    state.SetBytesProcessed(state.iterations() * fx.totalBytes);
}

// Set against the run from memory, the difference is the seek and the two reads per block.
void BM_UnpackTheBlocksWithLzoFromTheFile(benchmark::State& state) { UnpackAllBlocks(state, false); }
void BM_UnpackTheBlocksWithLzoFromMemory(benchmark::State& state) { UnpackAllBlocks(state, true); }
BENCHMARK(BM_UnpackTheBlocksWithLzoFromTheFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackTheBlocksWithLzoFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace

// Uploading local records marks each accepted record at once (MarkUploadedChamp rewrites
// records.rec), so a cancelled or broken upload keeps its marks. Its cost per record against
// the plain baseline of marking all records in memory and saving the file once, same records,
// same file, in the same run.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>

#include "game/Records.h"
#include "platform/PathResolver.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 50;

struct SRecordsFile {
    SRecordsFile() {
        dir = fs::temp_directory_path() / ("bench_records_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        path = platform::ToWinPath((dir / "records.rec").string());
        CRecords r;
        r.SetFilePath(path);
        for (int i = 0; i < kRecords; ++i) {
            std::uint8_t guid[16] = {};
            std::memcpy(guid, &i, sizeof(i));
            guid[15] = 1;
            SChampionshipSummary s{};
            std::string pilot = "P";
            pilot += std::to_string(i);
            r.AddChampionshipRecord(1, pilot.c_str(), guid, static_cast<std::uint32_t>(1000 + i), s);
        }
        fs::copy_file(dir / "records.rec", dir / "fresh.rec", fs::copy_options::overwrite_existing);
    }
    ~SRecordsFile() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void Reset() const { fs::copy_file(dir / "fresh.rec", dir / "records.rec", fs::copy_options::overwrite_existing); }
    fs::path dir;
    std::string path;
};

const SRecordsFile& File() {
    static SRecordsFile f;
    return f;
}

// Each accepted record marked and saved at once, as the records screen's upload does.
void BM_MarkEachAtOnce(benchmark::State& state) {
    const SRecordsFile& f = File();
    for (auto _ : state) {
        state.PauseTiming();
        f.Reset();
        CRecords r;
        r.SetFilePath(f.path);
        r.OpenChampionshipRecords(1, true);
        state.ResumeTiming();
        for (int i = 0; i < r.GetChampionshipRecordCount(); ++i) r.MarkUploadedChamp(i);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_MarkEachAtOnce)->Unit(benchmark::kMillisecond);

// Baseline: every mark in memory, one save at the end.
void BM_OneSaveAtTheEnd(benchmark::State& state) {
    const SRecordsFile& f = File();
    for (auto _ : state) {
        state.PauseTiming();
        f.Reset();
        CRecords r;
        r.SetFilePath(f.path);
        r.OpenChampionshipRecords(1, true);
        state.ResumeTiming();
        SRecordTable& table = r.ChampionshipTable(1);
        for (int i = 0; i < table.GetCount(sizeof(SChampionshipRecord)); ++i)
            table.records[static_cast<size_t>(i) * sizeof(SChampionshipRecord) + offsetof(SChampionshipRecord, summary)] = 1;
        r.SaveAll();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_OneSaveAtTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace

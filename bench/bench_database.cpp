// Record lookup by id in a manager of 10,000 records, and an option lookup after the first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/DBManager.h"
#include "engine/DataBase.h"
#include "engine/DataBaseBIN.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "resources/ResourceEngine.h"
#include "platform/PathResolver.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 10000;

struct SItemRecord {
    char szFile[64];
    int iSize;
    float fRadius;
};

class CItemManager : public CDBRecordManager {
public:
    CItemManager() : m_Records(sizeof(SItemRecord), &m_Default) {
        std::memset(&m_Default, 0, sizeof(m_Default));
        SetRecordTable(&m_Records);
        AddFieldDesc(DB_FIELD(SItemRecord, szFile, "FileName", ftString));
        AddFieldDesc(DB_FIELD(SItemRecord, iSize, "Size", ftInteger));
        AddFieldDesc(DB_FIELD(SItemRecord, fRadius, "Radius", ftFloat));
    }
    int GetObjectSize() override { return sizeof(*this); }

private:
    SItemRecord m_Default;
    CRecordTable m_Records;
};

std::string IdOf(int i) {
    char id[32];
    std::snprintf(id, sizeof(id), "ITEM_%05d", (i * 7919) % kRecords);  // not in sorted order
    return id;
}

// A database of kRecords records in a temporary folder, opened as the global database.
struct SFixture {
    fs::path dir;
    CDataBaseBIN db;
    CItemManager manager;
    std::vector<std::string> ids;

    SFixture() {
        char pattern[] = "/tmp/velkor-bench-db-XXXXXX";
        dir = mkdtemp(pattern);
        fs::create_directories(dir / "Data");
        std::string base = platform::ToWinPath(dir.string()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", base.c_str());
        g_Log.SetFolder(base.c_str());
        {
            DataBase store;
            store.OpenDatabase("Data\\Bench.dat", true, true);
            store.SelectTable("Items");
            for (int i = 0; i < kRecords; ++i) {
                ids.push_back(IdOf(i));
                store.Append(ids.back().c_str());
                store.SetField("FileName", ("Data\\Models\\" + ids.back() + ".mod").c_str());
                store.SetField("Size", i);
                store.SetField("Radius", 0.5f * i);
                store.Post();
            }
            store.SelectTable("Const");
            store.Append("BenchValue");
            store.SetField("Value", "42");
            store.Post();
            store.CloseDatabase();
        }
        db.OpenDB("Data\\Bench.dat", true, false);
        g_pDataBase = &db;
        manager.Init(SNameID("Items"));
    }
    ~SFixture() {
        g_pDataBase = nullptr;
        db.CloseDB();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

SFixture& Fixture() {
    static SFixture f;
    return f;
}

// An id that is looked up by text every time (binary search of the sorted index).
void BM_ManagerLookupByText(benchmark::State& state) {
    SFixture& f = Fixture();
    size_t i = 0;
    for (auto _ : state) {
        SNameID id(f.ids[i++ % f.ids.size()].c_str());
        benchmark::DoNotOptimize(f.manager.GetData(id));
    }
    state.SetLabel(std::to_string(f.manager.GetCount()) + " records");
}
BENCHMARK(BM_ManagerLookupByText);

// The caller's id keeps the index found by its first lookup.
void BM_ManagerLookupCachedID(benchmark::State& state) {
    SFixture& f = Fixture();
    std::vector<SNameID> ids;
    for (int i = 0; i < 1024; ++i) ids.emplace_back(f.ids[i].c_str());
    for (SNameID& id : ids) f.manager.GetData(id);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.manager.GetData(ids[i++ & 1023]));
}
BENCHMARK(BM_ManagerLookupCachedID);

// Loading the whole table into a manager (sorting once at the end).
void BM_ManagerInit(benchmark::State& state) {
    Fixture();  // the table is written before the timing
    for (auto _ : state) {
        CItemManager m;
        benchmark::DoNotOptimize(m.Init(SNameID("Items")));
    }
}
BENCHMARK(BM_ManagerInit)->Unit(benchmark::kMillisecond);

// An option read after the first: the key id holds the cache index.
void BM_OptionLookupCached(benchmark::State& state) {
    Fixture();
    OptionsManager options;
    SNameID key("BenchValue"), section("CONFIG");
    options.GetInt(key, section);
    for (auto _ : state) benchmark::DoNotOptimize(options.GetInt(key, section));
}
BENCHMARK(BM_OptionLookupCached);

// An option read after the first with a fresh key id: the combined key is built and found
// by binary search among 100 cached options.
void BM_OptionLookupByText(benchmark::State& state) {
    Fixture();
    OptionsManager options;
    std::vector<std::string> keys;
    for (int i = 0; i < 100; ++i) keys.push_back("Key" + std::to_string(i));
    for (const std::string& k : keys) options.GetInt(k.c_str(), "CONFIG");
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(options.GetInt(keys[i++ % keys.size()].c_str(), "CONFIG"));
}
BENCHMARK(BM_OptionLookupByText);

}  // namespace

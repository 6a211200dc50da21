// libFuzzer target: the three files of a record database from untrusted bytes, opened, every
// table listed and every record read through the data sets and through the store.
//
// Input: int32 size of the table file, int32 size of the index file (each cut to what is
// there), the table file, the index file, then the data file.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzFile.h"
#include "engine/DataBaseBIN.h"
#include "resources/ResourceEngine.h"

namespace {

std::uint32_t TakeSize(const std::uint8_t*& data, size_t& size) {
    std::uint32_t n = 0;
    if (size >= 4) {
        std::memcpy(&n, data, 4);
        data += 4;
        size -= 4;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string stem = FuzzFilePath("db");
    g_szBaseFolder[0] = 0;  // the paths below are whole

    size_t tabSize = TakeSize(data, size);
    size_t indSize = TakeSize(data, size);
    if (tabSize > size) tabSize = size;
    if (indSize > size - tabSize) indSize = size - tabSize;
    if (!WriteFuzzFile(stem + ".tab", data, tabSize)) return 0;
    if (!WriteFuzzFile(stem + ".ind", data + tabSize, indSize)) return 0;
    if (!WriteFuzzFile(stem + ".dat", data + tabSize + indSize, size - tabSize - indSize)) return 0;

    // Without deleted records every record is loaded while the tables are described.
    CDataBaseBIN db;
    if (db.OpenDB((stem + ".dat").c_str(), false, false)) {
        CXArray<SNameID> tables;
        db.GetTableList(tables);
        for (SNameID table : tables) {
            SDBTableDesc* desc = db.FindTable(table);
            if (!desc) continue;
            for (IDBDataSet* ds = db.First(table); ds; ds = db.Next(table)) {
                for (const SDBFieldInfo& f : desc->fields) {
                    SNameID field(f.name.szID);
                    ds->GetText(field);
                    ds->GetInt(field);
                    ds->GetFloat(field);
                    ds->GetWide(field);
                    ds->GetBool(field);
                }
                db.FreeDataSet(ds);
            }
        }
        DataBase& store = db.GetStore();
        for (const SDBTableRec& t : std::vector<SDBTableRec>(store.GetTables())) {
            if (!store.SelectTable(t.szName)) continue;
            for (const SDBIndexRec& e : std::vector<SDBIndexRec>(store.GetIndex())) {
                if (e.iTableID != t.iTableID || !store.Get(e.szRecordID)) continue;
                for (const SDBFieldRec& f : store.GetFields())
                    if (f.iTableID == t.iTableID) store.GetStringField(f.szName);
            }
        }
    }
    db.CloseDB();
    return 0;
}

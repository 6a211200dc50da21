// libFuzzer target: a text database from untrusted bytes, opened as the text database and
// every key it lists looked up with its variants.
//
// Input: int32 size of the table file, int32 size of the index file (each cut to what is
// there), the table file, the index file, then the data file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "resources/ResourceEngine.h"
#include "script/TextDB.h"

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
    static const std::string stem = FuzzFilePath("textdb");
    g_szBaseFolder[0] = 0;  // the paths below are whole

    size_t tabSize = TakeSize(data, size);
    size_t indSize = TakeSize(data, size);
    if (tabSize > size) tabSize = size;
    if (indSize > size - tabSize) indSize = size - tabSize;
    if (!WriteFuzzFile(stem + ".tab", data, tabSize)) return 0;
    if (!WriteFuzzFile(stem + ".ind", data + tabSize, indSize)) return 0;
    if (!WriteFuzzFile(stem + ".dat", data + tabSize + indSize, size - tabSize - indSize)) return 0;

    CTextDB db;
    if (db.OpenFile((stem + ".dat").c_str())) {
        std::vector<SDBIndexRec> index = db.Store().GetIndex();
        for (const SDBIndexRec& e : index) {
            char key[33] = {};
            std::memcpy(key, e.szRecordID, 32);
            CXAnsiString text, name;
            db.Exists(SNameID(key));
            db.GetTextAndName(SNameID(key), text, name);
            db.GetText(SNameID(key), text);
            db.GetName(SNameID(key), name);
        }
        CXAnsiString name;
        db.GetName(SNameID("NOT_THERE"), name);
    }
    db.Close();
    return 0;
}

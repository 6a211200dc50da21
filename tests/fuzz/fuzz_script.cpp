// libFuzzer target: compiled script programs and token pool streams from untrusted bytes.
//
// Input: one selector byte (even: a program stream, odd: a token pool stream), then the
// stream. A program that loads is saved, reloaded and saved again (both saves must be
// equal), dumped, name-checked and run with a loop limit of 1 and a small step budget,
// whole and by each of its first procedures.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "script/Script.h"
#include "script/StringPool.h"

namespace {

// The report hooks print; the fuzzer's runs answer quietly.
class CQuietScript : public CScript {
public:
    ScriptText UserFunc(int id, const char*, const char*, const char*, const char*, const char*, int) override {
        return std::to_string(id);
    }
    std::int32_t UserFuncInt(int id, const char*, const char*, const char*, const char*, const char*, int) override {
        return id;
    }
};

void FuzzProgram(const std::uint8_t* data, size_t size) {
    CMemoryStream in;
    in.AttachRead(data, static_cast<std::int32_t>(size));
    CQuietScript script;
    if (!script.LoadFromStream(in)) return;
    CMemoryStream first;
    script.SaveToStream(first);
    first.RewindForRead();
    CScript again;
    if (!again.LoadFromStream(first)) std::abort();
    CMemoryStream second;
    again.SaveToStream(second);
    if (second.GetPosition() != first.GetEnd() ||
        std::memcmp(second.GetData(), first.GetData(), static_cast<size_t>(second.GetPosition())) != 0)
        std::abort();

    std::string out, errors;
    script.GetProgram()->DumpTree(out, errors);
    script.GetProgram()->DumpSymbols(out);
    script.CheckNames();
    script.SetLoopLimit(1);
    script.SetStepLimit(20000);
    script.Execute();
    const char* args[2] = {"1", "x"};
    int procs = 0;
    for (CVarItem* s : script.GetProgram()->Symbols()) {
        if (!s->procNode || !s->name || procs++ == 4) continue;
        script.ExecuteProc(s->name->c_str(), 2, args);
    }
    ClearScriptErrors();
}

void FuzzPool(const std::uint8_t* data, size_t size) {
    CMemoryStream in;
    in.AttachRead(data, static_cast<std::int32_t>(size));
    CStringPool pool;
    if (!pool.LoadFromStream(in)) return;
    size_t total = 0;
    for (int i = 0; i < pool.GetCount(); ++i) total += std::strlen(pool.Get(i));
    pool.Find("PROCMAIN");
    pool.Add("_CALL(1,2)");
    CMemoryStream out;
    pool.SaveToStream(out);
    out.RewindForRead();
    CStringPool copy;
    if (!copy.LoadFromStream(out) || copy.GetCount() != pool.GetCount()) std::abort();
    (void)total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string unused = FuzzFilePath("script");  // the log goes beside the inputs
    if (size < 1 || size > 0x7FFFFFF) return 0;
    if (data[0] % 2 == 0) FuzzProgram(data + 1, size - 1);
    else FuzzPool(data + 1, size - 1);
    return 0;
}

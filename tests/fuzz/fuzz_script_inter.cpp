// libFuzzer target: the line-based script interpreter on untrusted script texts.
//
// Input: up to eight script files separated by zero bytes, written as SCRIPT\F0.SCR ..
// SCRIPT\F7.SCR below a base folder of this process (so "INCLUDE F3.SCR" reaches the fourth).
// F0.SCR is loaded as the top level, then run whole and by the procedures MAIN and A, with
// hooks that answer by the texts they are given.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzFile.h"
#include "resources/ResourceEngine.h"
#include "platform/PathResolver.h"
#include "script/ScriptInter.h"

namespace {

namespace fs = std::filesystem;

class CFuzzInter : public CScriptInter {
public:
    bool CheckNamedCondition(const char* text) override { return std::strlen(text) % 2 == 0; }
    bool Call(const char*, CStringPool& arguments) override { return arguments.GetCount() % 2 == 1; }
};

constexpr int kFiles = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const fs::path base = [] {
        fs::path dir = FuzzFilePath("script_inter");
        fs::create_directories(dir / "SCRIPT");
        std::string win = platform::ToWinPath(fs::absolute(dir).string()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", win.c_str());
        return dir;
    }();
    if (size > 1 << 20) return 0;
    const std::uint8_t* at = data;
    const std::uint8_t* end = data + size;
    for (int i = 0; i < kFiles; ++i) {
        const std::uint8_t* stop = at < end ? static_cast<const std::uint8_t*>(std::memchr(at, 0, end - at)) : nullptr;
        if (!stop) stop = end;
        std::string path = (base / "SCRIPT" / ("F" + std::to_string(i) + ".SCR")).string();
        if (!WriteFuzzFile(path, at, static_cast<size_t>(stop - at))) return 0;
        at = stop < end ? stop + 1 : end;
    }
    CStringPool pool(8000, 200);
    CFuzzInter inter;
    inter.LoadScript("F0.SCR", pool, true);
    inter.RunScript(pool, nullptr);
    inter.RunScript(pool, "MAIN");
    inter.RunScript(pool, "A");
    return 0;
}

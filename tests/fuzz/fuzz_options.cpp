// libFuzzer target: the options screen's values from a configuration file (the user's cfg.ini),
// written back and read again, and a number typed into a digits box.
#include <cstdint>
#include <string>

#include "FuzzFile.h"
#include "engine/OptionsManager.h"
#include "screens/Options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("options") + ".ini";
    if (!WriteFuzzFile(path, data, size)) return 0;
    // Each input is read afresh: the manager's cache would keep the first file's values.
    while (g_OptionsManager.GetCount() > 0) {
        SNameID id = g_OptionsManager.GetItem(0).id;
        if (!g_OptionsManager.DeleteRecord(id)) break;
    }
    g_OptionsManager.SetIniPath(path.c_str());
    SOptions o;
    o.Get(0);
    if (o.video.iDistance < 0 || o.video.iDistance > 3 || o.video.iOverall < 0 || o.video.iOverall > 9) __builtin_trap();
    if (o.fSoundSources < 0 || o.fSoundSources > 100) __builtin_trap();
    for (int group = 1; group <= 5; ++group) o.Set(group);
    const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    const int n = ParseOptionNumber(text.c_str(), 1, 65535, 0);
    if (n < 1 || n > 65535) __builtin_trap();
    return 0;
}

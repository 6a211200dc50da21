#pragma once
// The sample data's input part: the key bindings of the five control schemes and the input
// settings in cfg.ini, the force-feedback cues of each scheme, the effect files below
// "Data\FEEDBACK" and the table "Feedback" that names them.
#include <filesystem>

namespace sampledata {

// Runs after the configuration file and the empty record database exist.
bool WriteSampleInput(const std::filesystem::path& base);

// A binding of the sample configuration: the action's ini key and its two key names.
struct SSampleBinding {
    const char* szAction;
    const char* szKey;
    const char* szKey2;
};
// The bindings of a scheme (0 to 4); count out.
const SSampleBinding* GetSampleBindings(int scheme, int* count);

// The cues and the "Feedback" records they name.
struct SSampleCue {
    const char* szCue;
    const char* szRecord;
    const char* szFile;  // below the base folder
};
const SSampleCue* GetSampleCues(int* count);

}  // namespace sampledata

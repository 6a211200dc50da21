#pragma once
// The texts the game looks up that no screen's own writer holds: the glider choice, the
// upgrade offer, the cockpit's messages, the track panel's statistics and the track names.
#include <filesystem>
#include <vector>

namespace sampledata {

struct SSampleText {
    const char* key;
    const char* name;
    const char* text;
};

const std::vector<SSampleText>& SampleGameTexts();
// Adds each text whose key the text database lacks; a row another writer made stays.
bool WriteSampleGameTexts(const std::filesystem::path& base);

}  // namespace sampledata

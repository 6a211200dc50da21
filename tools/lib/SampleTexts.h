#pragma once
// The texts the game looks up that no screen's own writer holds: the glider choice, the
// upgrade offer, the cockpit's messages, the track panel's statistics and the track names.
#include <filesystem>
#include <span>
#include <vector>

namespace sampledata {

struct SSampleText {
    const char* key;
    const char* name;
    const char* text;
};

// How a writer treats a key the text database already holds.
enum class ETextRows { Replace, KeepExisting };
// Writes the rows into the text database: a replaced row lets the builder's writers run in any
// order, a kept one leaves a row another writer made.
bool WriteTextRows(const std::filesystem::path& base, std::span<const SSampleText> rows, ETextRows mode);

const std::vector<SSampleText>& SampleGameTexts();
// Adds each text whose key the text database lacks; a row another writer made stays.
bool WriteSampleGameTexts(const std::filesystem::path& base);

}  // namespace sampledata

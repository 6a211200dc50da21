#pragma once
// Sample data of the network screens: the session log's lines, the lobby's states and the
// network choices' captions, into the text database written before.
#include <filesystem>

namespace sampledata {

bool WriteSampleNetScreens(const std::filesystem::path& base);

}  // namespace sampledata

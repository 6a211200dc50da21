#pragma once
// The quick race's field: five more configurations of class (League) 1, so that with the Scout,
// the Racer and the start-up configuration eight of the race's class stand in table Configs.
// Each is a Scout with a weaker engine, so no rating's maximum changes.
#include <filesystem>

bool WriteSampleRaceConfigs(const std::filesystem::path& baseFolder);

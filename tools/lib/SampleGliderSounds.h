#pragma once
// The sounds a glider plays: its engine loops by speed and boost, the afterburner, the others'
// engine, the engine start, the force field, a collision, a repair and a pick-up; a row each in
// "Sounds" and small WAV files (loops of whole periods, so they repeat without a click).
#include <filesystem>

namespace sampledata {

bool WriteSampleGliderSounds(const std::filesystem::path& base);

}  // namespace sampledata

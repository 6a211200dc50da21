#pragma once
// The sample glider kinds: table "Gliders" (class-2 and class-3 gliders whose gun masks come
// from their class, and one with its own mask), each on its own model
// (Data\Models\glider_NAME.mod), and the wreck a destroyed glider leaves behind (a "Stones"
// record on the plain sample glider model).
#include <filesystem>

namespace samplegliders {

constexpr const char* kCategory = "Gliders";
constexpr const char* kScout = "GL_SCOUT";        // Standard 2, GunMask 0
constexpr const char* kRacer = "GL_RACER";        // Standard 3, GunMask 0
constexpr const char* kGunship = "GL_GUNSHIP";    // Standard 3, GunMask 514
constexpr const char* kViper = "GL_VIPER";        // Standard 2, GunMask 0
constexpr const char* kManta = "GL_MANTA";        // Standard 3, GunMask 0
constexpr const char* kWreckCategory = "Stones";
constexpr const char* kWreck = "GL_WRECK";
constexpr const char* kModel = "MOD_GLIDER_SAMPLE";

}  // namespace samplegliders

bool WriteSampleGliders(const std::filesystem::path& baseFolder);

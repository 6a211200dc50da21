#pragma once
// The sample glider kinds: table "Gliders" (a class-2 and a class-3 glider whose gun masks
// come from their class, and one with its own mask) on the sample glider model, and the wreck
// a destroyed glider leaves behind (a "Stones" record).
#include <filesystem>

namespace samplegliders {

constexpr const char* kCategory = "Gliders";
constexpr const char* kScout = "GL_SCOUT";        // Standard 2, GunMask 0
constexpr const char* kRacer = "GL_RACER";        // Standard 3, GunMask 0
constexpr const char* kGunship = "GL_GUNSHIP";    // Standard 3, GunMask 514
constexpr const char* kWreckCategory = "Stones";
constexpr const char* kWreck = "GL_WRECK";
constexpr const char* kModel = "MOD_GLIDER_SAMPLE";

}  // namespace samplegliders

bool WriteSampleGliders(const std::filesystem::path& baseFolder);

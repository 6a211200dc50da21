#pragma once
// The menus' background track "Data\Locs\track02m.xqo", named by the option "MenuMap" of
// section CONFIG: the sample circuit's road (its landscape falls back to track02.xqp) and
// replay cameras round the lap, one of them "CAMERA_FINISH", which the menus never cut to,
// standing nearest to the start. Written deterministically.
#include <filesystem>

namespace samplemenumap {

constexpr const char* kFileName = "track02m.xqo";
constexpr const char* kMenuMapOption = "track02m.xqp";
// The cameras the menus cut between, in the block's order, and the finish's post at the start.
constexpr const char* kCameraNames[] = {"CAMERA_MENU_START", "CAMERA_MENU_EAST", "CAMERA_MENU_FAR", "CAMERA_MENU_WEST"};
constexpr int kMenuCameras = 4;
constexpr const char* kFinishCamera = "CAMERA_FINISH";

}  // namespace samplemenumap

// Writes the archive below the base folder and names it in cfg.ini ("MenuMap" of CONFIG).
bool WriteSampleMenuMap(const std::filesystem::path& baseFolder);

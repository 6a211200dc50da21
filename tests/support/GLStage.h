#pragma once
// The stage every GL picture test builds: the sample base folder in place of the game's, the
// game's interfaces and record database, a window with the GL device and the resource
// managers; and the probes of the presented picture. Each step may be followed by a test's own
// (a factory registered after the game's, an input, a dialog); End undoes whatever was begun.
// Tests that bring their own managers take the device alone (`MakeBareDevice`).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/WinWindow.h"

namespace testsupport {

// The builder's base folder, written once for the program.
const std::filesystem::path& SampleBaseFolder();

// Each colour channel within tolerance (alpha ignored).
::testing::AssertionResult NearColour(std::uint32_t got, std::uint32_t want, int tolerance = 2);

class CGLStage {
public:
    ~CGLStage() { End(); }
    // The base folder in place, the registry reset and the game's interfaces registered.
    void Begin(const std::filesystem::path& base);
    // The file manager on "Data" and the record database; false when either fails.
    bool OpenData();
    // A shown pop-up window of the size (its class registered once per name).
    HWND MakeWindow(const char* className, WNDPROC proc, int width, int height);
    // The GL device on the window, the resource managers and their start; false on failure.
    bool MakeDevice(int width, int height);
    // `graph`'s GL device alone, windowed on a hidden window of the size (one a size, kept for
    // the program): "" or why the test cannot run here (no display, no window, no device).
    std::string MakeBareDevice(int width, int height);
    void End();

    // A pixel of the last presented picture (0 outside it) and the picture as a PNG in the
    // build folder, named NAME_WxH.png.
    std::uint32_t Pixel(int x, int y) const;
    bool Shot(const std::string& name) const;
    // The back buffer as drawn so far (before the present), top row first, each pixel masked.
    std::vector<std::uint32_t> BackBuffer(std::uint32_t mask = 0xFFFFFFu) const;

    HWND Window() const { return m_hWnd; }
    int Width() const { return m_W; }
    int Height() const { return m_H; }

private:
    bool m_bBegun = false, m_bData = false, m_bDevice = false, m_bBareDevice = false;
    HWND m_hWnd = nullptr;
    int m_W = 0, m_H = 0;
    char m_SavedBase[256] = {};
};

}  // namespace testsupport

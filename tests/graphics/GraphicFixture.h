/*
 * Gives each test a graph with a new recording device and afterwards sets the process-wide back
 * end, capability profile, client size and loss simulation to fixed values, so no test sees
 * another's choice. Create may be called again within a test; it releases the old device first.
 */
#pragma once
// A device wrapper (graph) with a device on the headless (or recording) back end.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/Graphic.h"
#include "platform/d3d8/D3DDeviceControl.h"

inline SGraphicMode WindowedMode() {
    return SGraphicMode{0, 800, 600, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_ONE, false};
}

class GraphicFixture : public ::testing::Test {
protected:
    void SetUp() override { Create(WindowedMode()); }
    void TearDown() override {
        graph.Release();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        platform::d3d8::SetCapsProfile(platform::d3d8::ECapsProfile::Full);
        platform::d3d8::SetHeadlessClientSize(1024, 768);
        platform::d3d8::ClearDeviceLossSimulation();
    }
    bool Create(const SGraphicMode& mode, platform::d3d8::ECapsProfile profile = platform::d3d8::ECapsProfile::Full,
                platform::d3d8::EBackend backend = platform::d3d8::EBackend::Recording) {
        graph.Release();
        platform::d3d8::SetBackend(backend);
        platform::d3d8::SetCapsProfile(profile);
        // Differs from the 800 by 600 of WindowedMode, so a test can tell which size was used.
        platform::d3d8::SetHeadlessClientSize(640, 480);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        return graph.CreateDevice(mode, nullptr);
    }
};

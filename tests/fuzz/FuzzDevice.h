#pragma once
// A device on the headless back end for readers that make textures or buffers. Made once in
// LLVMFuzzerInitialize, so the fuzzer does not count it as a leak of an input.
#include "graphics/Graphic.h"
#include "platform/WinWindow.h"
#include "platform/d3d8/D3DDeviceControl.h"

inline void MakeFuzzDevice() {
    platform::SetHeadlessWindows(true);
    platform::d3d8::SetBackend(platform::d3d8::EBackend::Headless);
    graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
    SGraphicMode mode{0, 800, 600, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_ONE, false};
    graph.CreateDevice(mode, nullptr);
}

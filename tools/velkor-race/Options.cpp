/*
 * Times the passes of a drawn frame through a hook on the renderer and prints one line at the
 * frame's end. Each mark measures the time since the one before, and FrameEnd closes the last
 * interval. The hook captures this object, so Detach must run before either it or the renderer
 * goes away.
 */
#include "tools/velkor-race/Options.h"

#include <cstdio>

#include "graphics/Graphic.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/Renderer.h"

namespace racetool {

void CFrameStats::Attach(CRenderer* renderer) {
    Detach();
    m_pRenderer = renderer;
    if (m_pRenderer) m_pRenderer->m_PassHook = [this](int pass) { Mark(pass); };
}

void CFrameStats::Detach() {
    if (m_pRenderer) m_pRenderer->m_PassHook = nullptr;
    m_pRenderer = nullptr;
}

void CFrameStats::Mark(int pass) {
    IDirect3DDevice8* device = graph.m_lpDevice;
    // The pass's own GL work is done before its time is taken.
    platform::d3d8::FinishDeviceWork(device);
    const Clock::time_point now = Clock::now();
    if (pass == CRenderer::kPassBegin) {
        // A frame drawn twice (a preload pass) starts again.
        m_bDrawn = true;
        // The device's draw count is read here as a starting point, and FrameEnd subtracts it.
        m_iDrawsAtBegin = platform::d3d8::GetDeviceStats(device).iDrawCalls;
        for (double& ms : m_Ms) ms = 0.0;
    } else if (pass > 0 && pass < CRenderer::kPassCount) {
        // Pass 1 fills slot 0 with the time since the begin mark.
        m_Ms[pass - 1] = std::chrono::duration<double, std::milli>(now - m_Last).count();
    }
    m_Last = now;
}

void CFrameStats::FrameEnd(long frame) {
    // A frame that never reached the begin mark prints no line.
    if (!m_pRenderer || !m_bDrawn) return;
    m_bDrawn = false;
    IDirect3DDevice8* device = graph.m_lpDevice;
    platform::d3d8::FinishDeviceWork(device);
    m_Ms[5] = std::chrono::duration<double, std::milli>(Clock::now() - m_Last).count();
    const int draws = platform::d3d8::GetDeviceStats(device).iDrawCalls - m_iDrawsAtBegin;
    std::printf("frame %ld draws %d terrain %.3f objects %.3f effects %.3f post %.3f cockpit %.3f present %.3f\n", frame,
                draws, m_Ms[0], m_Ms[1], m_Ms[2], m_Ms[3], m_Ms[4], m_Ms[5]);
}

}  // namespace racetool

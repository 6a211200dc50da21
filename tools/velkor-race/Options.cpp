#include "tools/velkor-race/Options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "engine/BasePath.h"
#include "engine/Options.h"
#include "graphics/Graphic.h"
#include "platform/WinIni.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/Renderer.h"

namespace racetool {

namespace {

// Keys the game reads as numbers, with the values it can use (the options screen's ranges).
struct SRange {
    const char* section;
    const char* key;
    long lo, hi;
};
constexpr SRange kRanges[] = {
    {"CONFIG", "Bloom", 0, 1},
    {"CONFIG", "MotionBlur", 0, 1},
    {"CONFIG", "HeatEffect", 0, 1},
    {"CONFIG", "Reflection", 0, 2},
    {"CONFIG", "ScreenAA", 0, 8},
    {"CONFIG", "MotionBlurMultiplier", 0, 10000},
    {"CONFIG", "MotionBlurMaxPixels", 0, 1024},
    {"CONFIG", "MotionMinSpeed", 0, 100000},
    {"CONFIG", "ScreenWidth", 320, 8192},
    {"CONFIG", "ScreenHeight", 200, 8192},
    {"CONFIG", "DrawMap", 0, 1},
    {"CONFIG", "DrawEnemyList", 0, 1},
    {"CONFIG", "DrawEnemyStatus", 0, 1},
    {"CONFIG", "DrawArrow", 0, 1},
    {"CONFIG", "ForsageStartPercent", -1, 100},
    {"CONFIG", "CockpitMechStyle", 0, 1},
    {"DEVELOP", "ShowFPS", 0, 1},
    {"DEVELOP", "ShowObjInfo", 0, 1},
};

bool SameName(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

bool IsName(const std::string& s) {
    if (s.empty() || s.size() > 31) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

bool ParseIniOption(const std::string& text, SIniOption& out, std::string& error) {
    const std::size_t colon = text.find(':'), equals = text.find('=');
    if (colon == std::string::npos || equals == std::string::npos || equals < colon) {
        error = "not SECTION:KEY=VALUE";
        return false;
    }
    out.section = text.substr(0, colon);
    out.key = text.substr(colon + 1, equals - colon - 1);
    out.value = text.substr(equals + 1);
    if (!IsName(out.section) || !IsName(out.key)) {
        error = "section and key are letters, digits and '_' (31 at most)";
        return false;
    }
    if (out.value.size() > 31) {
        error = "the value is longer than 31 characters";
        return false;
    }
    for (char c : out.value)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E || c == ';') {
            error = "the value holds a character an ini line cannot keep";
            return false;
        }
    for (const SRange& r : kRanges) {
        if (!SameName(out.section, r.section) || !SameName(out.key, r.key)) continue;
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(out.value.c_str(), &end, 10);
        if (out.value.empty() || errno != 0 || *end != '\0' || v < r.lo || v > r.hi) {
            error = out.key + " takes an integer " + std::to_string(r.lo) + ".." + std::to_string(r.hi);
            return false;
        }
    }
    return true;
}

void ApplyIniOptions(const std::vector<SIniOption>& options) {
    const std::string ini = MakeBasePath(kConfigFile);
    for (const SIniOption& o : options)
        SetPrivateProfileOverride(ini.c_str(), o.section.c_str(), o.key.c_str(), o.value.c_str());
}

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
        m_iDrawsAtBegin = platform::d3d8::GetDeviceStats(device).iDrawCalls;
        for (double& ms : m_Ms) ms = 0.0;
    } else if (pass > 0 && pass < CRenderer::kPassCount) {
        m_Ms[pass - 1] = std::chrono::duration<double, std::milli>(now - m_Last).count();
    }
    m_Last = now;
}

void CFrameStats::FrameEnd(long frame) {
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

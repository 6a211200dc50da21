// The input frame and the saving of the key bindings.
//
// BM_InputFrame: one frame of the input device with ten key events and a mouse move (the
// window layer's buffers read, the three tables filled) followed by the bindings' control
// state, against BM_PlainFrame: the same events put into three plain tables and the same
// lookups of 64 bound keys with no device in between. The ratio is what the device and the
// bindings cost per frame over the bare work.
//
// BM_SaveUnchanged: saving the five schemes into a configuration that already holds them,
// against BM_SaveEveryKey: the plain ini write of every key, as a save without the check of
// the value it replaces would do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/Input.h"
#include "resources/ResourceEngine.h"
#include "game/InputConfig.h"
#include "platform/InputState.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "platform/WinWindow.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleInput.h"

namespace {

namespace fs = std::filesystem;

LRESULT BenchProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

struct SBase {
    fs::path dir;
    std::string ini;
    SBase() {
        dir = fs::temp_directory_path() / ("velkor-bench-input-" + std::to_string(getpid()));
        sampledata::WriteDataFolders(dir);
        sampledata::WriteConfigIni(dir);
        sampledata::WriteKeyCodes(dir);
        sampledata::WriteEmptyDatabase(dir);
        sampledata::WriteSampleInput(dir);
        std::string win = platform::ToWinPath(dir.string()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", win.c_str());
        ini = platform::ToWinPath((dir / "Data" / "CONFIG" / "cfg.ini").string());
        LoadDICodes();
    }
    ~SBase() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

SBase& Base() {
    static SBase base;
    return base;
}

void FeedEvents() {
    for (int k = 0; k < 10; ++k) platform::OnKeyboardEvent(0x10 + k, (k & 1) == 0);
    platform::OnMouseMotion(3, -2);
}

void BM_InputFrame(benchmark::State& state) {
    Base();
    platform::SetHeadlessWindows(true);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = BenchProc;
    wc.lpszClassName = "InputBench";
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, "InputBench", "", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    CInput input;
    SInputInitParams params;
    params.hWnd = window;
    input.Init(params);
    g_pInput = &input;
    CInputConfig config;
    config.Load(Base().ini.c_str());
    for (auto _ : state) {
        FeedEvents();
        config.ProcessInput(true);
        benchmark::DoNotOptimize(config.GetState().fDrive);
    }
    g_pInput = nullptr;
    DestroyWindow(window);
}
BENCHMARK(BM_InputFrame);

void BM_PlainFrame(benchmark::State& state) {
    Base();
    CInputConfig config;
    config.Load(Base().ini.c_str());
    std::int16_t keys[64];
    for (int i = 0; i < 64; ++i) keys[i] = static_cast<std::int16_t>(config.GetKey(0, i / 2, i & 1));
    std::uint8_t pressed[INPUT_KEY_COUNT], held[INPUT_KEY_COUNT], released[INPUT_KEY_COUNT];
    for (auto _ : state) {
        FeedEvents();
        std::memset(pressed, 0, sizeof(pressed));
        std::memset(held, 0, sizeof(held));
        std::memset(released, 0, sizeof(released));
        platform::SKeyboardEvent events[256];
        int n = platform::ReadKeyboardEvents(events, 256);
        for (int i = 0; i < n; ++i) (events[i].down ? pressed : released)[events[i].dik] = 1;
        platform::SMouseEvent mouse[256];
        int m = platform::ReadMouseEvents(mouse, 256);
        float motion = 0.0f;
        for (int i = 0; i < m; ++i) motion += static_cast<float>(mouse[i].value);
        BYTE state256[256];
        platform::GetDIKeyboardState(state256);
        for (int c = 0; c < 256; ++c) held[c] = state256[c] == 0x80;
        int drive = 0;
        for (int i = 0; i < 64; ++i) drive += held[keys[i]] + pressed[keys[i]] + released[keys[i]];
        benchmark::DoNotOptimize(drive);
        benchmark::DoNotOptimize(motion);
    }
}
BENCHMARK(BM_PlainFrame);

void BM_LoadBindings(benchmark::State& state) {
    CInputConfig config;
    for (auto _ : state) config.Load(Base().ini.c_str());
}
BENCHMARK(BM_LoadBindings)->Unit(benchmark::kMillisecond);

void BM_SaveUnchanged(benchmark::State& state) {
    CInputConfig config;
    config.Load(Base().ini.c_str());
    for (auto _ : state) config.Save(Base().ini.c_str());
}
BENCHMARK(BM_SaveUnchanged)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SaveEveryKey(benchmark::State& state) {
    CInputConfig config;
    config.Load(Base().ini.c_str());
    for (auto _ : state) {
        for (int scheme = 0; scheme < INPUT_SCHEMES; ++scheme) {
            std::string section = scheme == 0 ? std::string("INPUT") : "INPUT" + std::to_string(scheme);
            for (int i = 0; i < INPUT_ACTIONS * 2; ++i) {
                std::string key = std::string(GetInputActionName(i / 2)) + ((i & 1) ? "2" : "");
                const char* name = GetDIKeyName(config.GetKey(scheme, i / 2, i & 1));
                WritePrivateProfileStringA(section.c_str(), key.c_str(), name ? name : "", Base().ini.c_str());
            }
        }
    }
}
BENCHMARK(BM_SaveEveryKey)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

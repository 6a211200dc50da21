// The toolkit's overhead: one frame of a screen of 200 controls (a 100-item list among them),
// ProcessMessages plus Render, against the same fills and texts handed straight to the 2D
// interface in the same run. The interface only folds what it is given into a checksum, so the
// figures measure the toolkit's own work (walks, routing, layout), not the device.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/UITestKit.h"
#include "ui/toolkit/ChoiceControls.h"
#include "ui/toolkit/GroupControl.h"
#include "ui/toolkit/ListControls.h"
#include "ui/toolkit/StandardControls.h"
#include "ui/toolkit/UI.h"

namespace {

// A 2D interface that does nothing but fold its calls into a checksum; it can also record
// them for the direct replay.
class CChecksumGraphic : public uitest::RecordingGraphic {
public:
    void FillRect(const RECT& r, DWORD c) override {
        sum = sum * 31 + static_cast<std::uint32_t>(r.left + r.top * 7 + r.right * 13 + r.bottom * 17) + c;
        if (record) calls.push_back({0, r, c, {}});
    }
    void DrawText(const char* t, int x, int y, DWORD c) override {
        sum = sum * 31 + static_cast<std::uint32_t>(x * 7 + y) + c + static_cast<std::uint8_t>(t[0]);
        if (record) calls.push_back({1, RECT{x, y, 0, 0}, c, t});
    }
    void DrawImageFlip(SNameID&, const RECT& r, const POINT&, const RECT&, int) override {
        sum = sum * 31 + static_cast<std::uint32_t>(r.left + r.top);
        if (record) calls.push_back({2, r, 0, {}});
    }
    struct SCall {
        int kind;
        RECT rect;
        DWORD colour;
        std::string text;
    };
    bool record = false;
    std::vector<SCall> calls;
    std::uint32_t sum = 0;
};

struct SScreen {
    SScreen() : clock(1.0f / 60) {
        ui.Init(&g, &input);
        root = new CGroupControl();
        root->Init(RECT{0, 0, 1024, 768}, &ui);
        ui.SetRootControl(root);
        const SControlColors colours{0, 0, 0xFFE0A000, 0xFF3050A0, 0xFF000000, 0xFFFFFFFF};
        int n = 0;
        auto cell = [&](int i) { return RECT{10 + (i % 10) * 80, 10 + (i / 10) * 36, 10 + (i % 10) * 80 + 74, 10 + (i / 10) * 36 + 30}; };
        for (int i = 0; i < 70; ++i, ++n) {
            auto* b = new CButton();
            b->Init(cell(n), "Button", 0, static_cast<std::uint16_t>(1000 + i));
            b->SetColors(colours);
            root->AddControl(b);
        }
        for (int i = 0; i < 50; ++i, ++n) {
            auto* l = new CLabel();
            l->Init(cell(n), "Label");
            root->AddControl(l);
        }
        for (int i = 0; i < 40; ++i, ++n) {
            auto* t = new CStaticText();
            t->Init(cell(n), "Static");
            root->AddControl(t);
        }
        for (int i = 0; i < 20; ++i, ++n) {
            auto* e = new CEdit();
            e->Init(cell(n), "Edit");
            root->AddControl(e);
        }
        for (int i = 0; i < 19; ++i, ++n) {
            auto* c = new CComboBox();
            c->Init(cell(n), "Combo", 0xF000);
            for (const char* item : {"One", "Two", "Three"}) c->AddString(item);
            root->AddControl(c);
        }
        auto* list = new CListBox();
        list->Init(RECT{820, 10, 1010, 740}, 100, 32);
        for (int i = 0; i < 100; ++i) list->AddString(("Item " + std::to_string(i)).c_str());
        root->AddControl(list);
        ++n;
        count = n + 0;  // 200 with the list
    }
    // One frame: the mouse sweeps over the controls, the list scrolls now and then.
    void Frame(int f) {
        input.Frame((f * 37) % 1024, (f * 23) % 768, (f % 20) < 3);
        if (f % 7 == 0) input.AddKeyEvent(f % 14 ? 208 : 200);
        ui.ProcessMessages();
        ui.Render();
        clock.Tick();
    }
    uitest::FakeFrameClock clock;
    uitest::FakeInput input;
    CChecksumGraphic g;
    CUI ui;
    CGroupControl* root;
    int count = 0;
};

void BM_ToolkitFrame(benchmark::State& state) {
    SScreen s;
    int f = 0;
    for (auto _ : state) s.Frame(f++);
    benchmark::DoNotOptimize(s.g.sum);
    state.counters["controls"] = s.count;
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ToolkitFrame);

// The same frame's fills and texts, recorded once and handed straight to the interface.
void BM_DirectDraw(benchmark::State& state) {
    SScreen s;
    for (int f = 0; f < 40; ++f) s.Frame(f);
    s.g.record = true;
    s.Frame(40);
    s.g.record = false;
    const auto calls = s.g.calls;
    IGraphicInterface& g = s.g;
    SNameID font("small"), tex("TEX_INT_UII");
    const RECT source{0, 0, 3, 3};
    for (auto _ : state) {
        for (const auto& c : calls) {
            if (c.kind == 0) g.FillRect(c.rect, c.colour);
            else if (c.kind == 1) {
                g.SetFont(font);
                g.DrawText(c.text.c_str(), c.rect.left, c.rect.top, c.colour);
            } else g.DrawImageFlip(tex, c.rect, POINT{3, 3}, source, 0);
        }
    }
    benchmark::DoNotOptimize(s.g.sum);
    state.counters["calls"] = static_cast<double>(calls.size());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectDraw);

}  // namespace

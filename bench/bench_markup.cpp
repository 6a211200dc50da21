// The mark-up engine against the plainest equivalent, on the same 2000 lines of words with the
// same letter widths: laying the text out (parse, wrap, segment records) against a greedy word wrap of
// the same words, and drawing a full page against handing the same page's lines to the drawer.
// Both sides measure with one virtual width call per text and draw through one virtual call,
// so the ratio is the engine's own cost (tokens, segment records, floats, link bookkeeping).
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ui/markup/HTMLObject.h"
#include "ui/markup/HTMLWnd.h"

namespace {

struct IMetrics {
    virtual ~IMetrics() = default;
    virtual int Width(const char* text) = 0;
    virtual void Draw(const RECT& r, const char* text) = 0;
};

struct CMetrics : IMetrics {
    int Width(const char* text) override {
        int w = 0;
        for (const char* p = text; *p; ++p) w += 5 + (static_cast<unsigned char>(*p) & 3);
        return w;
    }
    void Draw(const RECT& r, const char* text) override { sink += r.left + r.top + static_cast<long>(std::strlen(text)); }
    long sink = 0;
};

class BenchHTML : public CHTMLObject {
public:
    BenchHTML(IMetrics* m) : CHTMLObject(0, 0, 600, 768), m_pMetrics(m) {}
    int GetTextHeight(int) override { return 14; }
    int GetTextWidth(int, const char* text) override { return m_pMetrics->Width(text); }
    void RenderText(const RECT& r, int, const char* text, DWORD) override { m_pMetrics->Draw(r, text); }
    IMetrics* m_pMetrics;
};

std::string Line(int i) {
    return "Line " + std::to_string(i) + " of the long page with a few words that wrap in a narrow box, and a" +
           " colour near its end";
}

std::string Page() {
    std::string s;
    for (int i = 0; i < 2000; ++i) s += Line(i) + "<br>";
    return s;
}

// Greedy wrap of the same words, the same text without its tags.
struct SLine {
    RECT rect;
    std::string text;
};
void PlainWrap(IMetrics& m, const std::vector<std::string>& lines, std::vector<SLine>& out) {
    out.clear();
    int y = 0;
    for (const std::string& line : lines) {
        std::string cur;
        std::size_t i = 0;
        while (i < line.size()) {
            std::size_t j = line.find(' ', i);
            if (j == std::string::npos) j = line.size();
            const std::string word = line.substr(i, j - i);
            const std::string next = cur.empty() ? word : cur + " " + word;
            if (!cur.empty() && m.Width(next.c_str()) > 600) {
                out.push_back({RECT{0, y, 600, y + 14}, cur});
                y += 14;
                cur = word;
            } else {
                cur = next;
            }
            i = j + 1;
        }
        out.push_back({RECT{0, y, 600, y + 14}, cur});
        y += 14;
    }
}

std::vector<std::string> PlainLines() {
    std::vector<std::string> v;
    for (int i = 0; i < 2000; ++i)
        v.push_back("Line " + std::to_string(i) + " of the long page with a few words that wrap in a narrow box, and a colour near its end");
    return v;
}

void BM_MarkupLayout(benchmark::State& state) {
    CMetrics m;
    const std::string page = Page();
    auto h = std::make_unique<BenchHTML>(&m);
    for (auto _ : state) {
        h->Clear();
        h->AddText(nullptr, page.c_str(), "page", true);
        benchmark::DoNotOptimize(h->GetSegmentCount());
    }
    state.counters["segments"] = h->GetSegmentCount();
}

void BM_PlainWrapLayout(benchmark::State& state) {
    CMetrics m;
    const std::vector<std::string> lines = PlainLines();
    std::vector<SLine> out;
    for (auto _ : state) {
        PlainWrap(m, lines, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lines"] = static_cast<double>(out.size());
}

void BM_MarkupDrawPage(benchmark::State& state) {
    CMetrics m;
    auto h = std::make_unique<BenchHTML>(&m);
    h->AddText(nullptr, Page().c_str(), "page", true);
    for (auto _ : state) {
        h->Render();
        benchmark::DoNotOptimize(m.sink);
    }
}

void BM_PlainDrawPage(benchmark::State& state) {
    CMetrics m;
    std::vector<SLine> out;
    PlainWrap(m, PlainLines(), out);
    for (auto _ : state) {
        // Only the lines inside the 768-pixel page, found by walking all of them as the
        // engine does.
        for (const SLine& l : out)
            if (l.rect.top <= 768 && l.rect.bottom >= 0) m.Draw(l.rect, l.text.c_str());
        benchmark::DoNotOptimize(m.sink);
    }
}

// A chat window whose store is full: every new line drops the oldest block and moves the
// rest up. Against the plainest ring of chat lines: the same line wrapped greedily into the
// same width and pushed onto a deque of wrapped lines that pops its oldest at the same count.
std::string ChatLine(int i) { return "<color:red>pilot" + std::to_string(i % 7) + ": " + Line(i); }
// Appended: a literal put before a temporary string trips gcc's overlap check on the insert.
std::string ChatId(int i) {
    std::string id = "c";
    id += std::to_string(i);
    return id;
}

void BM_ChatLineIntoFullStore(benchmark::State& state) {
    CMetrics m;
    CHTMLWnd wnd;
    wnd.SetHTML(std::make_unique<BenchHTML>(&m));
    wnd.Init(RECT{0, 0, 600, 768}, nullptr);
    int i = 0;
    while (wnd.GetHTML()->GetSegmentCount() + 200 < CHTMLObject::kAddTextLimit)
        wnd.AddChatLine(ChatLine(i).c_str(), ChatId(i).c_str()), ++i;
    const int kept = wnd.GetHTML()->GetSegmentCount();
    for (auto _ : state) {
        wnd.AddChatLine(ChatLine(i).c_str(), ChatId(i).c_str());
        ++i;
        benchmark::DoNotOptimize(wnd.GetHTML()->GetSegmentCount());
    }
    state.counters["segments"] = kept;
}

void BM_ChatLineIntoPlainRing(benchmark::State& state) {
    CMetrics m;
    std::deque<SLine> ring;
    std::vector<SLine> wrapped;
    int i = 0;
    for (auto _ : state) {
        const std::string text = "pilot" + std::to_string(i % 7) + ": " + Line(i);
        ++i;
        PlainWrap(m, {text}, wrapped);
        for (SLine& l : wrapped) ring.push_back(std::move(l));
        while (ring.size() > 4000) ring.pop_front();
        benchmark::DoNotOptimize(ring.size());
    }
}

}  // namespace

BENCHMARK(BM_MarkupLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrapLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkupDrawPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDrawPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChatLineIntoFullStore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChatLineIntoPlainRing)->Unit(benchmark::kMicrosecond);

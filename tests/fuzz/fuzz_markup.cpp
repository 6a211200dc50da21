// libFuzzer target: mark-up texts from files and from other players, laid out and then
// scrolled, collapsed, deleted, replaced, selected, hit-tested and drawn.
//
// Input: a 9-byte head (left, top, width low byte and 2 high bits, height likewise, flags,
// two spare bytes), then records of one op byte, a
// 16-bit little-endian length and that many payload bytes (cut to what is there). Ops (op % 13):
// 0 local text, 1 chat line (through the window: colour tags only, oldest blocks dropped when
// the store fills), 2 scroll by int16, 3 collapse, 4 delete, 5 replace text, 6 select
// by ordinal, 7 hit-test, 8 draw, 9 mouse over, 10 collapse all, 11 scroll to block, 12 clear.
// Block ids are "a" to "d", picked by the op byte's high bits.
// Checked after every op: at most 4096 segments, block ranges inside the store, and no image
// path opened outside Data\Images.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/BasePath.h"
#include "ui/markup/HTMLObject.h"
#include "ui/markup/HTMLWnd.h"

namespace {

// Widths that differ by letter, so that word wrap and its search see uneven text.
class FuzzHTML : public CHTMLObject {
public:
    FuzzHTML(int l, int t, int r, int b) : CHTMLObject(l, t, r, b) {}
    int GetTextHeight(int font) override { return font == 1 ? 16 : 10; }
    int GetTextWidth(int font, const char* text) override {
        int w = 0;
        for (const char* p = text; *p; ++p) w += (static_cast<unsigned char>(*p) % 7) + (font == 1 ? 4 : 1);
        return w;
    }
    void RenderText(const RECT& r, int, const char* text, DWORD) override { sink += r.left + r.top + (text[0] != 0); }
    void RenderIcon(const RECT& r, const char*) override { sink += r.left; }
    long sink = 0;
};

const char kBase[] = "/nonexistent-velkor-fuzz\\";
const std::string kImages = std::string(kBase) + "Data\\Images\\";

void Check(const FuzzHTML& h) {
    if (h.GetSegmentCount() < 0 || h.GetSegmentCount() > CHTMLObject::kMaxSegments) std::abort();
    for (int b = 0; b < h.GetBlockCount(); ++b) {
        const SHTMLBlock* k = h.GetBlock(b);
        const bool empty = k->iFirst > k->iLast;
        if (k->iFirst < 0 || (empty && (k->iLast != k->iFirst - 1 || k->iFirst > h.GetSegmentCount())) ||
            (!empty && k->iLast >= h.GetSegmentCount()))
            std::abort();
        if (std::memchr(k->szID, 0, sizeof(k->szID)) == nullptr) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", kBase);
    SetHTMLImageOpenHook([](const std::string& path) {
        if (path.compare(0, kImages.size(), kImages) != 0) std::abort();
        if (!CHTMLObject::IsPlainImageName(path.c_str() + kImages.size())) std::abort();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 9) return 0;
    const int left = data[0], top = data[1];
    const int width = data[2] | ((data[3] & 3) << 8), height = data[4] | ((data[5] & 3) << 8);
    const std::uint8_t flags = data[6];
    data += 9;
    size -= 9;
    CHTMLWnd wnd;
    wnd.SetHTML(std::make_unique<FuzzHTML>(left, top, left + width, top + height));
    wnd.Init(RECT{left, top, left + width, top + height}, nullptr);
    FuzzHTML& h = *static_cast<FuzzHTML*>(wnd.GetHTML());
    h.SetLinkModes(flags & 1, flags & 2, flags & 4);
    h.m_bFixedLinkColours = !(flags & 8);
    h.m_bFullyVisibleOnly = flags & 16;
    static const char* const kIds[4] = {"a", "b", "c", "d"};
    while (size >= 3) {
        const std::uint8_t op = data[0];
        size_t len = data[1] | (data[2] << 8);
        data += 3;
        size -= 3;
        if (len > size) len = size;
        const std::string payload(reinterpret_cast<const char*>(data), len);
        data += len;
        size -= len;
        const char* id = kIds[(op >> 5) & 3];
        const int arg = len >= 2 ? static_cast<std::int16_t>(static_cast<std::uint8_t>(payload[0]) |
                                                             (static_cast<std::uint8_t>(payload[1]) << 8))
                                 : 0;
        switch (op % 13) {
            case 0: h.AddText(op & 0x80 ? "pre:" : nullptr, payload.c_str(), id, !(op & 0x10)); break;
            case 1: wnd.AddChatLine(payload.c_str(), id); break;
            case 2: h.Scroll(arg); break;
            case 3: h.CollapseBlock(id, op & 0x10); break;
            case 4: h.DelBlock(id); break;
            case 5: h.ReplaceTextInBlock(id, payload.c_str()); break;
            case 6: {
                std::string ref = op & 0x10 ? payload : std::string();
                h.SelRef(ref, len ? static_cast<std::int8_t>(payload[0]) : -1, (op >> 4) & 1, arg & 63);
                break;
            }
            case 7: {
                std::string ref;
                int index = -1;
                if (h.GetRefAt(arg & 1023, (arg >> 6) & 1023, &ref, &index) && (index < 0 || index >= h.GetSegmentCount()))
                    std::abort();
                break;
            }
            case 8: h.Render(); break;
            case 9: h.SetMouseOverSegment(arg & 1023, (arg >> 6) & 1023); break;
            case 10: h.CollapseAll(op & 0x10); break;
            case 11: h.ScrollToBlock(id); break;
            case 12: h.Clear(); break;
        }
        Check(h);
    }
    int pos = 0, total = 0, page = 0;
    h.GetScrollInfo(flags & 32, &pos, &total, &page);
    h.Render();
    return 0;
}

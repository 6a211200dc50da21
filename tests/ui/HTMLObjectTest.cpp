// The mark-up engine with fixed-width metrics: small letters 6 px wide and 10 high, big ones
// 10 wide and 16 high, so every rectangle can be worked out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "engine/BasePath.h"
#include "graphics/GraphicFixture.h"
#include "platform/PathResolver.h"
#include "resources/Font.h"
#include "resources/FontManager.h"
#include "script/TextDB.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/BmpWriter.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleResources.h"
#include "tools/lib/SampleScreens.h"
#include "tools/lib/SampleScripts.h"
#include "ui/markup/HTMLObject.h"

namespace {

struct SDrawn {
    std::string text;
    RECT rect;
    DWORD colour;
};

class FixedHTML : public CHTMLObject {
public:
    FixedHTML(int l, int t, int r, int b) : CHTMLObject(l, t, r, b) {}
    int GetTextHeight(int font) override { return font == 1 ? 16 : 10; }
    int GetTextWidth(int font, const char* text) override {
        return static_cast<int>(std::strlen(text)) * (font == 1 ? 10 : 6);
    }
    void RenderText(const RECT& r, int, const char* text, DWORD colour) override { drawn.push_back({text, r, colour}); }
    void RenderIcon(const RECT&, const char* name) override { icons.push_back(name); }
    std::vector<SDrawn> drawn;
    std::vector<std::string> icons;
};

std::string Describe(const SHTMLSegment& s) {
    char buf[512];
    std::snprintf(buf, sizeof(buf), "%d '%s' ref '%s' %ld,%ld-%ld,%ld f%d c%08X%s", s.iKind, s.sText.c_str(), s.sRef.c_str(),
                  static_cast<long>(s.rect.left), static_cast<long>(s.rect.top), static_cast<long>(s.rect.right),
                  static_cast<long>(s.rect.bottom), s.iFont, s.dwColor, s.bLineEnd ? " end" : "");
    return buf;
}

std::vector<std::string> Segments(const CHTMLObject& h) {
    std::vector<std::string> out;
    for (int i = 0; i < h.GetSegmentCount(); ++i) out.push_back(Describe(h.GetSegment(i)));
    return out;
}

TEST(HTMLParser, SourcesGiveSegments) {
    struct Case {
        const char* prefix;
        const char* source;
        std::vector<std::string> segments;
    };
    const std::vector<Case> cases = {
        {nullptr, "one<br>two", {"2 'one' ref '' 0,0-24,10 f0 cFFFFFF00 end", "2 'two' ref '' 0,10-24,20 f0 cFFFFFF00 end"}},
        // Only a token opened by '<' is a tag: a sender named "brian" after a colour tag is text.
        {nullptr, "<color:red>brian: hi", {"2 'brian: hi' ref '' 0,0-60,10 f0 c00E41D30 end"}},
        {nullptr, "<bright>x", {"2 'x' ref '' 0,10-12,20 f0 cFFFFFF00 end"}},
        {nullptr, "<pear>", {"2 'pear' ref '' 0,0-30,10 f0 cFFFFFF00 end"}},
        {nullptr, "a<p>b", {"2 'a' ref '' 0,0-12,10 f0 cFFFFFF00", "6 ' ' ref '' 12,0-13,15 f0 cFFFFFF00 end",
                            "2 'b' ref '' 0,15-12,25 f0 cFFFFFF00 end"}},
        // Colours: eight characters are a name (none), six zeros the default, blanks around '='
        // leave a value that is no name.
        {nullptr, "<color:0xffffff>x", {"2 'x' ref '' 0,0-12,10 f0 cFFFFFF00 end"}},
        {nullptr, "<color:00ff00>x", {"2 'x' ref '' 0,0-12,10 f0 c0000FF00 end"}},
        {nullptr, "<color:000000>x", {"2 'x' ref '' 0,0-12,10 f0 cFFFFFF00 end"}},
        {nullptr, "<color = red>x", {"2 'x' ref '' 0,0-12,10 f0 cFFFFFF00 end"}},
        {nullptr, "<color:Cyan>x", {"2 'x' ref '' 0,0-12,10 f0 c0002FDFF end"}},
        {nullptr, "<color:magenta>x", {"2 'x' ref '' 0,0-12,10 f0 c00FF00FF end"}},
        {nullptr, "<color:red>a<color>b", {"2 'a' ref '' 0,0-12,10 f0 c00E41D30 end", "2 'b' ref '' 12,0-24,10 f0 cFFFFFF00 end"}},
        {nullptr, "<font:1>x<font>y", {"2 'x' ref '' 0,0-20,16 f1 cFFFFFF00 end", "2 'y' ref '' 20,0-32,10 f0 cFFFFFF00 end"}},
        // Links: prefix in front, no letter of spacing, the closing tag consumed.
        {"P", "<a href=T>Go</a>!", {"5 'Go' ref 'PT' 0,0-12,10 f0 cFF0000FF end", "2 '!' ref '' 12,0-24,10 f0 cFFFFFF00 end"}},
        {nullptr, "<a link=T>Go</a>", {"5 'Go' ref 'T' 0,0-12,10 f0 cFF00FFFF end"}},
        {nullptr, "<a href=T></a>more", {"5 '' ref 'T' 0,0-0,10 f0 cFF0000FF end", "2 'more' ref '' 0,0-30,10 f0 cFFFFFF00 end"}},
        {nullptr, "<reference:Go=T>", {"5 'Go' ref 'T' 0,0-12,10 f0 cFF0000FF end"}},
        {nullptr, "<link:Go=T>", {"5 'Go' ref 'T' 0,0-12,10 f0 cFF00FFFF end"}},
        {nullptr, "<reference:Go>", {"2 'reference:Go' ref '' 0,0-78,10 f0 cFFFFFF00 end"}},
        // Icons: own size with a hanging indent; a name outside the table is 21 square.
        {nullptr, "<icon:MINUS>T<br>U", {"1 'MINUS' ref 'icon' 0,0-14,14 f0 cFFFFFF00 end", "2 'T' ref '' 17,0-29,10 f0 cFFFFFF00 end",
                                         "2 'U' ref '' 14,10-26,20 f0 cFFFFFF00 end"}},
        {nullptr, "<icon:NOPE>", {"1 'NOPE' ref 'icon' 0,0-21,21 f0 cFFFFFF00 end"}},
        {nullptr, "<iconscale:OK>x", {"1 'OK' ref 'icon' 0,0-10,10 f0 cFFFFFF00 end", "2 'x' ref '' 13,0-25,10 f0 cFFFFFF00 end"}},
        {nullptr, "<halign=right>ab</halign>c", {"2 'ab' ref '' 288,0-300,10 f0 cFFFFFF00 end", "2 'c' ref '' 0,10-12,20 f0 cFFFFFF00 end"}},
        {nullptr, "x", {"2 'x' ref '' 0,0-12,10 f0 cFFFFFF00 end"}},
        {nullptr, "ab<", {"2 'ab' ref '' 0,0-18,10 f0 cFFFFFF00 end"}},
        {nullptr, ">", {"2 '>' ref '' 0,0-12,10 f0 cFFFFFF00 end"}},
    };
    for (const Case& c : cases) {
        FixedHTML h(0, 0, 300, 200);
        h.AddText(c.prefix, c.source, "B", true);
        EXPECT_EQ(Segments(h), c.segments) << c.source;
    }
}

TEST(HTMLParser, BlockIdsAndStoreLimits) {
    FixedHTML h(0, 0, 300, 200);
    h.AddText(nullptr, "x", "0123456789012345678901234567890123456789", true);
    EXPECT_STREQ(h.GetBlock(0)->szID, "0123456789012345678901234567890");
    h.AddText(nullptr, "y", nullptr, true);
    EXPECT_STREQ(h.GetBlock(1)->szID, "EMPTY");
    // A long link target is cut; the text is still laid out.
    const std::string target(1000, 't');
    h.AddText(nullptr, ("<a href=" + target + ">go</a>").c_str(), "L", true);
    EXPECT_EQ(h.GetSegment(h.GetSegmentCount() - 1).sRef.size(), CHTMLObject::kMaxTargetBytes);

    // The store never grows past its size, and AddText refuses once it is nearly full.
    FixedHTML full(0, 0, 300, 200);
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "w<br>";
    full.AddText(nullptr, many.c_str(), "M", true);
    EXPECT_EQ(full.GetSegmentCount(), CHTMLObject::kMaxSegments);
    full.AddText(nullptr, "more", "N", true);
    EXPECT_EQ(full.FindBlock("N"), -1);
}

TEST(HTMLLayout, WordWrap) {
    // Ten words of nine letters in a 300 px box break at the last space that fits; the first
    // line ends exactly at the right limit.
    FixedHTML h(0, 0, 300, 200);
    std::string text;
    for (int i = 0; i < 10; ++i) text += std::string(i ? " " : "") + "wordword" + char('0' + i);
    h.AddText(nullptr, text.c_str(), "B", true);
    ASSERT_EQ(h.GetSegmentCount(), 2);
    EXPECT_EQ(h.GetSegment(0).sText, "wordword0 wordword1 wordword2 wordword3 wordword4");
    EXPECT_EQ(h.GetSegment(0).rect.right, 300);
    EXPECT_EQ(h.GetSegment(1).rect.top, 10);
    EXPECT_EQ(h.GetSegment(1).rect.right, 49 * 6);

    // A long word is cut after the letters that fit.
    FixedHTML w(0, 0, 60, 200);
    w.AddText(nullptr, ("abc " + std::string(25, 'x')).c_str(), "B", true);
    EXPECT_EQ(Segments(w), (std::vector<std::string>{
                               "2 'abc' ref '' 0,0-60,10 f0 cFFFFFF00", "2 'xxxxxxxxxx' ref '' 0,10-60,20 f0 cFFFFFF00",
                               "2 'xxxxxxxxxx' ref '' 0,20-60,30 f0 cFFFFFF00", "2 'xxxxx' ref '' 0,30-30,40 f0 cFFFFFF00 end"}));

    // When not one letter fits at the end of a line, the word moves on and an empty piece stays.
    FixedHTML e(0, 0, 60, 200);
    e.AddText(nullptr, "<color>abcdefghi<color>zz", "B", true);
    ASSERT_EQ(e.GetSegmentCount(), 3);
    EXPECT_EQ(e.GetSegment(1).sText, "");
    EXPECT_EQ(e.GetSegment(2).sText, "zz");
    EXPECT_EQ(e.GetSegment(2).rect.left, 0);
}

TEST(HTMLLayout, NarrowBoxAndEmptyLinkStayBounded) {
    // A box narrower than a letter: every line takes one letter; nothing is lost and the store
    // is not filled with empty pieces.
    FixedHTML h(0, 0, 3, 200);
    h.AddText(nullptr, "abc", "B", true);
    std::string joined;
    for (int i = 0; i < h.GetSegmentCount(); ++i) joined += h.GetSegment(i).sText;
    EXPECT_EQ(joined, "abc");
    EXPECT_LE(h.GetSegmentCount(), 4);

    // An empty link text past the limit (the width is divided by the text length).
    FixedHTML l(0, 0, 10, 200);
    l.AddText(nullptr, "<color>abcdef<a href=T></a>x", "B", true);
    EXPECT_LT(l.GetSegmentCount(), 10);

    // A huge word in a narrow box ends at the store's size.
    FixedHTML big(0, 0, 3, 200);
    big.AddText(nullptr, std::string(6000, 'q').c_str(), "B", true);
    EXPECT_EQ(big.GetSegmentCount(), CHTMLObject::kMaxSegments);
}

TEST(HTMLLayout, FloatedImages) {
    class Images : public FixedHTML {
    public:
        Images() : FixedHTML(0, 0, 300, 400) {}
        void GetImageSize(const char*, int* w, int* h) override {
            *w = 60;
            *h = 25;
        }
    };
    Images r;
    r.AddText(nullptr, ("<RImage:pic.bmp>" + std::string(60, 'a')).c_str(), "B", true);
    EXPECT_EQ(Describe(r.GetSegment(0)), "3 'pic.bmp' ref 'image' 240,0-300,25 f0 cFFFFFF00 end");
    // The text breaks 6 px left of the image until the lines pass its bottom (+ 8).
    EXPECT_EQ(r.GetSegment(1).rect.right, 234);
    EXPECT_EQ(r.GetSegment(2).rect.top, 10);

    // Lines beside a left float start 6 px right of it.
    Images l;
    l.AddText(nullptr, "<LImage:pic.bmp>text<br>more", "B", true);
    EXPECT_EQ(l.GetSegment(1).rect.left, 66);
    EXPECT_EQ(l.GetSegment(2).rect.left, 66);
}

// Three blocks: a title with a collapse icon, its two-line body and a line after.
void Entry(CHTMLObject& h) {
    h.AddText(nullptr, "<icon:MINUS>Title", "t", true);
    h.AddText(nullptr, "line1<br>line2", "b", true);
    h.AddText(nullptr, "after", "c", true);
}

TEST(HTMLBlocks, CollapseAndDelete) {
    FixedHTML h(0, 0, 300, 200);
    Entry(h);
    const int after = h.GetBlock(2)->iFirst;
    ASSERT_EQ(h.GetSegment(after).rect.top, 34);
    h.CollapseBlock("t", true);
    EXPECT_EQ(h.GetSegment(0).sText, "PLUS");
    EXPECT_FALSE(h.GetSegment(h.GetBlock(1)->iFirst).bVisible);
    EXPECT_EQ(h.GetSegment(after).rect.top, 14);
    h.CollapseBlock("t", true);  // already collapsed: nothing moves
    EXPECT_EQ(h.GetSegment(after).rect.top, 14);
    h.CollapseBlock("t", false);
    EXPECT_EQ(h.GetSegment(0).sText, "MINUS");
    EXPECT_EQ(h.GetSegment(after).rect.top, 34);

    // Deleting a visible block closes its gap.
    h.DelBlock("b");
    ASSERT_EQ(h.GetBlockCount(), 2);
    EXPECT_EQ(h.GetSegmentCount(), 3);
    EXPECT_EQ(h.GetSegment(2).sText, "after");
    EXPECT_EQ(h.GetSegment(2).rect.top, 14);
    EXPECT_EQ(h.GetBlock(1)->iFirst, 2);

    // Deleting a collapsed block moves nothing: the text below already took its place.
    FixedHTML c(0, 0, 300, 200);
    Entry(c);
    c.CollapseBlock("t", true);
    c.DelBlock("b");
    EXPECT_EQ(c.GetSegment(c.GetSegmentCount() - 1).rect.top, 14);

    // Every block of the id goes; the last block just shortens the store.
    FixedHTML d(0, 0, 300, 200);
    d.AddText(nullptr, "a", "x", true);
    d.AddText(nullptr, "b", "y", true);
    d.AddText(nullptr, "c", "x", true);
    d.DelBlock("x");
    EXPECT_EQ(Segments(d), std::vector<std::string>{"2 'b' ref '' 0,0-12,10 f0 cFFFFFF00 end"});
}

TEST(HTMLBlocks, ReplaceTextKeepsTheIcon) {
    FixedHTML h(0, 0, 300, 200);
    h.AddText(nullptr, "<icon:OK>old", "r", true);
    h.ReplaceTextInBlock("r", "<reference:new=T>");
    EXPECT_EQ(Describe(h.GetSegment(1)), "2 'new' ref 'T' 21,0-300,10 f0 cFFFFFF00 end");
}

TEST(HTMLScroll, Limits) {
    FixedHTML shortText(0, 0, 300, 50);
    shortText.AddText(nullptr, "a<br>b", "B", true);
    EXPECT_FALSE(shortText.Scroll(1000));

    FixedHTML h(0, 0, 300, 50);
    std::string lines;
    for (int i = 0; i < 10; ++i) lines += "line<br>";
    h.AddText(nullptr, lines.c_str(), "B", true);
    EXPECT_TRUE(h.Scroll(1000));
    EXPECT_EQ(h.GetTextBottom(), 50);
    int pos = 0, total = 0, page = 0;
    h.GetScrollInfo(false, &pos, &total, &page);
    EXPECT_EQ(pos, 50);
    EXPECT_EQ(page, 50);
    EXPECT_FALSE(h.Scroll(5));
    EXPECT_TRUE(h.Scroll(-1000));
    EXPECT_EQ(h.GetSegment(0).rect.top, 0);
    EXPECT_FALSE(h.Scroll(-5));

    // Bottom-anchored: scrolling down keeps one line in view.
    FixedHTML b(0, 0, 300, 50);
    b.SetLinkModes(true, false, true);
    b.AddText(nullptr, lines.c_str(), "B", true);
    b.Scroll(1000);
    EXPECT_EQ(b.GetTextBottom(), 10);
}

TEST(HTMLLinks, SelectHitAndHover) {
    FixedHTML h(0, 0, 300, 200);
    h.AddText(nullptr, "<a href=1>one</a> <a href=2>two</a><a href=3>three</a> <a href=4>four</a>", "B", true);
    // Two links that follow each other directly in a block count as one.
    std::string ref;
    EXPECT_TRUE(h.SelRef(ref, -1, 0, 3));
    EXPECT_EQ(ref, "4");
    EXPECT_EQ(h.GetSegment(h.GetSegmentCount() - 1).dwColor, h.m_dwVisitedColor);
    ref.clear();
    EXPECT_FALSE(h.SelRef(ref, -1, 1, 1));  // the same link backward: visited already
    EXPECT_EQ(ref, "4");
    ref.clear();
    EXPECT_TRUE(h.SelRef(ref, -1, 1, 2));
    EXPECT_EQ(ref, "3");  // "three" and "two" are one link, met from its end
    ref.clear();
    EXPECT_FALSE(h.SelRef(ref, -1, 0, 9));

    std::string at;
    int index = -1;
    EXPECT_TRUE(h.GetRefAt(3, 5, &at, &index));
    EXPECT_EQ(at, "1");
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(h.GetRefAt(20, 5, &at, &index));  // the blank between links is text

    // Hovering one piece of a wrapped link lights every piece.
    FixedHTML w(0, 0, 60, 200);
    w.AddText(nullptr, "<a href=L>aaaa bbbb cccc dddd</a>", "B", true);
    ASSERT_GE(w.GetSegmentCount(), 2);
    w.SetMouseOverSegment(2, 2);
    w.Render();
    for (const SDrawn& d : w.drawn) EXPECT_EQ(d.colour, w.m_dwHoverColor) << d.text;
    w.drawn.clear();
    w.Render();  // the hover lasts one frame
    EXPECT_EQ(w.drawn.front().colour, w.m_dwLinkColor);

    // An icon with icon links on toggles the block after it.
    FixedHTML t(0, 0, 300, 200);
    Entry(t);
    std::string none;
    EXPECT_TRUE(t.SelRef(none, 0, 0, 1));
    EXPECT_EQ(t.GetSegment(0).sText, "PLUS");
    EXPECT_TRUE(none.empty());
}

TEST(HTMLRender, FullyVisibleOnlyAndCollapsed) {
    FixedHTML h(0, 0, 300, 25);
    h.AddText(nullptr, "a<br>b<br>c", "B", true);
    h.Render();
    EXPECT_EQ(h.drawn.size(), 3u);  // c (20..30) overlaps the bottom edge
    h.drawn.clear();
    h.m_bFullyVisibleOnly = true;
    h.Render();
    EXPECT_EQ(h.drawn.size(), 2u);
}

// A text run's segment ends one letter "A" past it, as spacing after the run. Drawn justified
// to that width, a heading's one space took the whole letter ("Sample   game"). The run is
// drawn to its own width; a wrapped line and a replaced run still fill the box.
TEST(HTMLRender, RunsAreDrawnToTheirOwnWidth) {
    struct Case {
        const char* source;
        int box;
        std::vector<std::pair<std::string, int>> drawn;  // text and the width it is drawn to
    };
    const std::vector<Case> cases = {
        // Runs that end their line: their own widths (10 and 6 a letter), the segments one letter
        // wider.
        {"<font:1>Sample game<br><font>by the engineers", 600, {{"Sample game", 110}, {"by the engineers", 96}}},
        // Wrapped: the first line fills the box (300), the carried rest is its own width.
        {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen", 300,
         {{"one two three four five six seven eight nine ten", 300}, {"eleven twelve thirteen fourteen fifteen", 234}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        FixedHTML h(0, 0, c.box, 200);
        h.AddText(nullptr, c.source, "B", true);
        h.Render();
        ASSERT_EQ(h.drawn.size(), c.drawn.size());
        for (std::size_t i = 0; i < c.drawn.size(); ++i) {
            EXPECT_EQ(h.drawn[i].text, c.drawn[i].first);
            EXPECT_EQ(h.drawn[i].rect.right - h.drawn[i].rect.left, c.drawn[i].second) << h.drawn[i].text;
        }
    }
    // A replaced run spans the box to its right edge, as before: drawn over the whole box.
    FixedHTML r(0, 0, 300, 200);
    r.AddText(nullptr, "old words", "r", true);
    r.ReplaceTextInBlock("r", "new words here");
    r.Render();
    ASSERT_EQ(r.drawn.size(), 1u);
    EXPECT_EQ(r.drawn[0].rect.right - r.drawn[0].rect.left, 300);
}

// Image files: plain names inside Data\Images only, at most ten cached, the oldest evicted.
class HTMLImages : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(m_Saved, g_szBaseFolder, sizeof(m_Saved));
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s\\", platform::ToWinPath(m_Dir.Str()).c_str());
        std::filesystem::create_directories(m_Dir.Path() / "Data" / "Images");
        SetHTMLImageOpenHook([this](const std::string& p) { opened.push_back(p); });
    }
    void TearDown() override {
        SetHTMLImageOpenHook(nullptr);
        std::memcpy(g_szBaseFolder, m_Saved, sizeof(m_Saved));
    }
    void Write(const std::string& name, int w, int h) {
        std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h, 0xFF336699u);
        ASSERT_TRUE(sampledata::WriteBmp24((m_Dir.Path() / "Data" / "Images" / name).string(), px.data(), w, h));
    }
    testsupport::TempDir m_Dir{"htmlimg"};
    char m_Saved[256];
    std::vector<std::string> opened;
};

TEST_F(HTMLImages, SizesRefusalsAndEviction) {
    Write("narrow.bmp", 40, 30);
    Write("huge.bmp", 2049, 1);
    std::filesystem::create_directories(m_Dir.Path() / "Data" / "Images" / "sub");
    Write("sub/inner.bmp", 8, 8);
    CHTMLObject h(0, 0, 300, 200);
    struct Case {
        const char* name;
        int w, h;
        bool opened;
    };
    const Case cases[] = {
        {"narrow.bmp", 40, 30, true}, {"huge.bmp", 200, 150, true},      {"missing.bmp", 200, 150, true},
        {"../narrow.bmp", 200, 150, false}, {"sub\\inner.bmp", 200, 150, false}, {"sub/inner.bmp", 200, 150, false},
        {"C:narrow.bmp", 200, 150, false},  {".narrow.bmp", 200, 150, false},    {"", 200, 150, false},
    };
    for (const Case& c : cases) {
        opened.clear();
        int w = 0, hh = 0;
        h.GetImageSize(c.name, &w, &hh);
        EXPECT_EQ(w, c.w) << c.name;
        EXPECT_EQ(hh, c.h) << c.name;
        EXPECT_EQ(!opened.empty(), c.opened) << c.name;
    }

    // The eleventh image evicts the least recently used.
    CHTMLObject cache(0, 0, 300, 200);
    for (int i = 0; i <= 10; ++i) Write("img" + std::to_string(i) + ".bmp", 4 + i, 4);
    int w = 0, hh = 0;
    for (int i = 0; i < 10; ++i) cache.GetImageSize(("img" + std::to_string(i) + ".bmp").c_str(), &w, &hh);
    cache.GetImageSize("img0.bmp", &w, &hh);
    opened.clear();
    cache.GetImageSize("img0.bmp", &w, &hh);
    EXPECT_TRUE(opened.empty());  // cached
    cache.GetImageSize("img10.bmp", &w, &hh);
    EXPECT_EQ(w, 14);
    EXPECT_NE(cache.FindCachedImage("img0.bmp"), nullptr);
    EXPECT_EQ(cache.FindCachedImage("img1.bmp"), nullptr);
    EXPECT_NE(cache.FindCachedImage("img10.bmp"), nullptr);
}

TEST(HTMLChat, OnlyColourTagsAct) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<color:red>brian: hi", "<color:red>brian: hi"},
        {"a <a href=x>link</a> <RImage:../x.bmp>b", "a link b"},
        {"<COLOR>x<br>y", "<COLOR>xy"},
        {"tail <unclosed", "tail "},
        {"1 > 0", "1  0"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(FilterChatLine(in), out) << in;
}

// A base of the sample texts, the credits' pages among them.
bool WriteSampleTexts(const std::filesystem::path& base) {
    return sampledata::WriteDataFolders(base) && sampledata::WriteTextDatabase(base) &&
           sampledata::WriteSampleScreens(base);
}

// The credits' pages as the sample data write them: a page's heading in the big font and its
// line below keep apart. A line break after the font's end steps down a small line only, and
// the heading stood over the line under it.
TEST(HTMLParser, TheSampleCreditsHeadingsStandAboveTheirLines) {
    testsupport::TempDir dir("credits-texts");
    ASSERT_TRUE(WriteSampleTexts(dir.Path()));
    sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(dir.Path()));
    CTextDB texts;
    ASSERT_TRUE(texts.OpenFile(sampledata::kSampleTextFile));
    int pages = 0;
    for (int k = 1; k <= 7; ++k) {
        CXAnsiString text;
        char key[16];
        std::snprintf(key, sizeof(key), "INT_AUTORS%d", k);
        if (!texts.GetText(SNameID(key), text)) continue;
        SCOPED_TRACE(key);
        ++pages;
        FixedHTML h(0, 0, 600, 400);
        h.AddText(nullptr, text.c_str(), nullptr, true);
        ASSERT_GE(h.GetSegmentCount(), 2);
        for (int i = 1; i < h.GetSegmentCount(); ++i) {
            const RECT& above = h.GetSegment(i - 1).rect;
            const RECT& r = h.GetSegment(i).rect;
            if (r.top != above.top) {
                EXPECT_GE(r.top, above.bottom) << Describe(h.GetSegment(i - 1)) << " / " << Describe(h.GetSegment(i));
            }
        }
    }
    EXPECT_GE(pages, 1);
}

// The credits screen's roll moves only while the text reaches below its window: laid out in the
// sample fonts at 1024 x 768, in the credits window of that screen, the sample credits run at
// least 8 s past the window at 30 pixels a second, and end before the screen closes itself.
class SampleCreditsLayout : public GraphicFixture {};

TEST_F(SampleCreditsLayout, TheSampleCreditsRollPastTheirWindow) {
    SGraphicMode mode = WindowedMode();
    mode.iWidth = 1024;
    mode.iHeight = 768;
    ASSERT_TRUE(Create(mode));
    testsupport::TempDir dir("credits-roll");
    ASSERT_TRUE(WriteSampleTexts(dir.Path()));
    ASSERT_TRUE(sampledata::WriteSampleFonts(dir.Path()));
    sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(dir.Path()));
    CTextDB texts;
    ASSERT_TRUE(texts.OpenFile(sampledata::kSampleTextFile));
    CFont small, big;
    ASSERT_TRUE(small.Init("1024x768\\small"));
    ASSERT_TRUE(big.Init("1024x768\\big"));
    CFont* const savedSmall = g_pFontSmall;
    CFont* const savedBig = g_pFontBig;
    CFontManager* const savedManager = g_pFontManager;
    g_pFontSmall = &small;
    g_pFontBig = &big;
    g_pFontManager = nullptr;
    int total = 0, page = 0;
    bool moved = false;
    {
        CHTMLObject h(26, 120, 26 + 972, 120 + 528);
        for (int k = 1; k <= 7; ++k) {
            CXAnsiString text;
            char key[16];
            std::snprintf(key, sizeof(key), "INT_AUTORS%d", k);
            if (texts.GetText(SNameID(key), text)) h.AddText(nullptr, text.c_str(), nullptr, true);
        }
        h.GetScrollInfo(false, nullptr, &total, &page);
        moved = h.Scroll(30);
    }
    g_pFontSmall = savedSmall;
    g_pFontBig = savedBig;
    g_pFontManager = savedManager;
    small.Done();
    big.Done();
    EXPECT_EQ(page, 528);
    EXPECT_GE(total - page, 8 * 30) << "text " << total << " px";
    EXPECT_LE(total - page, 97 * 30) << "text " << total << " px";
    EXPECT_TRUE(moved);
}

}  // namespace

// The race's message log: a line's look by age (flash, fade, paused), the ring and the store
// dropping the oldest message, ids from a counter, links that add their entry once and then
// scroll, and the window widened while paused.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "presentation/Messager.h"
#include "script/TextDB.h"
#include "ui/markup/HtmlControl.h"

namespace {

class LinkTexts : public ITextDB {
public:
    LinkTexts() { SetTextDB(this); }
    ~LinkTexts() override { SetTextDB(nullptr); }
    SNameID GetGUID() override { return MakeGUID("ITextDB"); }
    int GetObjectSize() override { return sizeof(*this); }
    bool Open() override { return true; }
    void Close() override {}
    bool Exists(SNameID) override { return false; }
    bool GetText(SNameID, CXAnsiString&) override { return false; }
    bool GetTextAndName(SNameID id, CXAnsiString& text, CXAnsiString& name) override {
        if (std::string(id.GetText()) != "INT_HELP") return false;
        text = "Press F1";
        name = "Help";
        return true;
    }
    bool GetName(SNameID, CXAnsiString&) override { return false; }
};

// A log whose clock and pause the test sets.
struct Log {
    Log() {
        m.m_Clock = [this] { return now; };
        m.m_IsPaused = [this] { return paused; };
        m.Init();
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        CMessageWindow* w = m.GetWindow();
        for (int i = 0; i < w->GetSegmentCount(); ++i)
            if (w->GetSegment(i).iKind == HTML_TEXT) out.push_back(w->GetSegment(i).sText);
        return out;
    }
    float now = 100.0f;
    bool paused = false;
    CMessager m;
};

TEST(MessageLog, LineLookByAge) {
    struct SCase {
        float age;
        bool paused;
        bool drawn;
        DWORD text;
    };
    const DWORD red = 0xFF2020;
    const SCase cases[] = {
        {0.0f, false, true, 0xFF000000},   // black at first
        {0.25f, false, true, 0xFF808080},  // half way to white
        {0.5f, false, true, 0xFFFFFFFF},   // white
        {0.75f, false, true, 0xFFFF9090},  // half way to its colour
        {1.0f, false, true, 0xFFFF2020},
        {18.0f, false, true, 0xFFFF2020},
        {19.0f, false, true, 0x7FFF2020},  // fading
        {20.0f, false, true, 0x00FF2020},
        {20.5f, false, false, 0},
        {0.0f, true, true, 0xFFFF2020},  // paused: full strength, its own colour
        {60.0f, true, true, 0xFFFF2020},
    };
    for (const SCase& c : cases) {
        DWORD text = 0, shadow = 0;
        EXPECT_EQ(MessageLineLook(c.age, c.paused, red, 1.0f, &text, &shadow), c.drawn) << c.age;
        if (!c.drawn) continue;
        EXPECT_EQ(text, c.text) << c.age << (c.paused ? " paused" : "");
        EXPECT_EQ(shadow, c.text & 0xFF000000u) << c.age;
    }
}

TEST(MessageLog, ColoursIdsAndRing) {
    Log log;
    log.m.AddMessage(nullptr, 1, "Gamma=3");
    log.m.AddMessage(nullptr, -1, "plain");
    CMessageWindow* w = log.m.GetWindow();
    ASSERT_EQ(w->GetBlockCount(), 2);
    EXPECT_NE(std::string(w->GetBlock(0)->szID), w->GetBlock(1)->szID);
    EXPECT_EQ(w->GetSegment(0).dwColor & 0xFFFFFFu, 0x40FF40u);
    EXPECT_EQ(w->GetSegment(1).dwColor & 0xFFFFFFu, 0xD0D0D0u);  // no tag: the window's default
    // Each block finds its own record.
    for (int b = 0; b < 2; ++b)
        EXPECT_STREQ(log.m.RecordAt(w->GetBlock(b)->iValue)->szID, w->GetBlock(b)->szID);
    log.m.ClearLog();
    EXPECT_EQ(w->GetBlockCount(), 0);
    EXPECT_EQ(log.m.MessageCount(), 0);
}

// After any number of messages the blocks left are the newest, in order, and each finds the
// record holding its own id.
void ExpectNewest(Log& log, int last) {
    CMessageWindow* w = log.m.GetWindow();
    EXPECT_LE(w->GetSegmentCount(), CHTMLObject::kAddTextLimit);
    const std::vector<std::string> texts = log.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), std::to_string(last));
    const int first = std::stoi(texts.front());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], std::to_string(first + static_cast<int>(i)));
    for (int b = 0; b < w->GetBlockCount(); ++b) {
        const SMessageRecord* r = log.m.RecordAt(w->GetBlock(b)->iValue);
        ASSERT_TRUE(r);
        EXPECT_STREQ(r->szID, w->GetBlock(b)->szID) << b;
        EXPECT_EQ(r->fTime, static_cast<float>(first + b)) << b;
    }
}

TEST(MessageLog, FullRingOrStoreDropsTheOldestMessage) {
    {
        Log log;
        log.m.SetRingCapacity(10);
        for (int i = 0; i < 15; ++i) {
            log.now = static_cast<float>(i);
            log.m.AddMessage(nullptr, 4, std::to_string(i).c_str());
        }
        EXPECT_EQ(log.m.MessageCount(), 9);
        EXPECT_EQ(log.m.GetWindow()->GetBlockCount(), 9);
        ExpectNewest(log, 14);
    }
    {
        Log log;  // 10000 records: the text store (4076 segments) fills first
        for (int i = 0; i < 4500; ++i) {
            log.now = static_cast<float>(i);
            log.m.AddMessage(nullptr, 4, std::to_string(i).c_str());
        }
        EXPECT_EQ(log.m.MessageCount(), log.m.GetWindow()->GetBlockCount());
        ExpectNewest(log, 4499);
    }
}

TEST(MessageLog, LinkAddsItsEntryOnceThenScrolls) {
    LinkTexts texts;
    Log log;
    CHtmlControl* panel = log.m.GetControl();
    panel->m_LinkID.SetText("INT_HELP");
    log.m.OnNotify(HTMLCTRL_NOTIFY_LINK);
    EXPECT_EQ(log.m.GetWindow()->GetBlockCount(), 1);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Help", "Press F1"}));
    log.m.OnNotify(HTMLCTRL_NOTIFY_LINK);
    EXPECT_EQ(log.m.GetWindow()->GetBlockCount(), 1);
    panel->m_LinkID.SetText("INT_NONE");
    log.m.OnNotify(HTMLCTRL_NOTIFY_LINK);
    EXPECT_EQ(log.m.GetWindow()->GetBlockCount(), 1);
}

TEST(MessageLog, WidenedWhilePaused) {
    Log log;
    const int h = log.m.m_iLineHeight;
    log.m.UpdateState(true);
    EXPECT_EQ(log.m.GetWindow()->m_Rect.bottom, 12 + 384);
    EXPECT_EQ(log.m.GetControl()->m_Rect.bottom, 12 + 384);
    log.m.UpdateState(false);
    EXPECT_EQ(log.m.GetWindow()->m_Rect.bottom, 12 + 8 * h);
}

}  // namespace

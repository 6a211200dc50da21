// The list items' geometry and drawing, and the records list whose header line never scrolls.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui/WidgetRecorder.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/widgets/ListItems.h"

namespace {

using uitest::FakeFrameClock;
using uitest::KeyInput;
using uitest::SameRect;
using uitest::STextDraw;
using uitest::WidgetGraphic;

struct ItemsScreen {
    ItemsScreen() : clock(0.05f) { s.Init(&g, &input); }
    void Frame(int x, int y, bool left, std::vector<int> keys = {}) {
        input.Frame(x, y, left, std::move(keys));
        s.ProcessMessages();
        clock.Tick();
    }
    FakeFrameClock clock;
    KeyInput input;
    WidgetGraphic g;
    CScreenUI s;
};

const STextDraw* Drawn(const WidgetGraphic& g, const std::string& text) {
    for (const STextDraw& t : g.textDraws)
        if (t.text == text && t.colour != 0xFF000000) return &t;
    return nullptr;
}

TEST(UIListItems, EnemyLineAreasEmblemStarsAndTexts) {
    ItemsScreen sc;
    CEnemyListItem item;
    item.m_pOwner = &sc.s;
    item.Init(RECT{100, 200, 500, 240});
    EXPECT_TRUE(SameRect(item.m_ClanRect, RECT{100, 200, 140, 240}));
    EXPECT_TRUE(SameRect(item.m_TextRect, RECT{140, 200, 460, 240}));
    EXPECT_TRUE(SameRect(item.m_StarRect, RECT{460, 200, 500, 240}));
    item.m_ClanIcon = SNameID("TEX_MENU_CLAN_ICONS");
    item.m_IconSource = RECT{0, 0, 29, 30};
    item.m_IconTexSize = POINT{29, 30};
    item.m_iStars = 3;
    item.m_Caption = "Rival";
    item.m_TimeText = "1:02.50";
    item.Render();
    ASSERT_EQ(sc.g.draws.size(), 4u);
    // The emblem at its natural size, centred: offsets (5, 5) in the 40-pixel square.
    EXPECT_TRUE(SameRect(sc.g.draws[0].dest, RECT{105, 205, 134, 235}));
    EXPECT_TRUE(SameRect(sc.g.draws[0].source, RECT{0, 0, 29, 30}));
    // The first star is the rightmost, at r - 21; each later one 6 pixels further left.
    for (int i = 0; i < 3; ++i) {
        const int x = 479 - 6 * i;
        EXPECT_TRUE(SameRect(sc.g.draws[1 + i].dest, RECT{x, 210, x + 20, 230})) << i;
        EXPECT_EQ(sc.g.draws[1 + i].texture, "TEX_MENU_ELEMENTS");
        EXPECT_EQ(sc.g.draws[1 + i].kind, 24);
        // One texel per pixel from the star's origin, not the whole sheet squeezed in.
        EXPECT_TRUE(SameRect(sc.g.draws[1 + i].source, RECT{93, 78, 113, 98})) << i;
    }
    const STextDraw* caption = Drawn(sc.g, "Rival");
    const STextDraw* time = Drawn(sc.g, "1:02.50");
    ASSERT_TRUE(caption && time);
    EXPECT_EQ(caption->x, 140);
    EXPECT_EQ(caption->y, 215);  // (40 - 10) / 2
    EXPECT_EQ(time->x + 6 * 7, 500 - 38);
    EXPECT_EQ(time->y, caption->y);
    EXPECT_EQ(caption->colour, 0xFFFFD400u);

    // No emblem texture and no stars: only the texts.
    sc.g.ClearAll();
    item.m_ClanIcon = SNameID();
    item.m_iStars = 0;
    item.Render();
    EXPECT_TRUE(sc.g.draws.empty());
}

TEST(UIListItems, RecordLinePlaceColumn) {
    struct SCase {
        int place;
        const char* shown;
    };
    const SCase cases[] = {{0, ">"}, {-1, ">"}, {1, "1."}, {12, "12."}};
    for (const SCase& c : cases) {
        ItemsScreen sc;
        CRecordListItem item;
        item.m_pOwner = &sc.s;
        item.Init(RECT{50, 100, 650, 140});
        item.m_iPlaceWidth = 100;
        item.m_iPlace = c.place;
        item.m_NameText = "Pilot";
        item.m_ValueText = "9000";
        item.Render();
        const STextDraw* place = Drawn(sc.g, c.shown);
        ASSERT_TRUE(place) << c.place;
        // Right-aligned in the place column (5-pixel margin).
        EXPECT_EQ(place->x, 150 - 5 - 6 * static_cast<int>(std::string(c.shown).size())) << c.place;
        EXPECT_EQ(place->colour, 0xFFFFFFFFu);
        ASSERT_TRUE(Drawn(sc.g, "Pilot"));
        EXPECT_EQ(Drawn(sc.g, "Pilot")->x, 155);
        EXPECT_EQ(Drawn(sc.g, "9000")->x, 650 - 5 - 24);
        EXPECT_EQ(sc.g.font, "small");  // the list's font comes back
    }
}

TEST(UIListItems, LobbyLineColumns) {
    ItemsScreen sc;
    CPlayerListItem2 item;
    item.m_pOwner = &sc.s;
    item.Init(RECT{0, 0, 1000, 50});
    item.SetText("Ann");
    item.m_Text2 = "Ready";
    item.m_Text3 = "42";
    item.Render();
    ASSERT_EQ(sc.g.draws.size(), 1u);
    EXPECT_TRUE(SameRect(sc.g.draws[0].dest, RECT{0, 10, 30, 40}));
    EXPECT_EQ(sc.g.draws[0].kind, 19);
    EXPECT_EQ(Drawn(sc.g, "Ann")->x, 105);
    EXPECT_EQ(Drawn(sc.g, "Ready")->x, 505);
    EXPECT_EQ(Drawn(sc.g, "42")->x, 805);
}

// 8 rows of 38 + 7 in the list: the header, a half-row gap and five scrolling lines.
struct RecordsList {
    explicit RecordsList(int lines) {
        list = new CRecordsListUI();
        list->Init(RECT{100, 100, 700, 100 + 8 * 45}, &sc.s);
        sc.s.AddControl(list);
        for (int i = 0; i < lines; ++i) {
            auto* item = new CRecordListItem();
            item->Init(RECT{0, 0, 0, 0});
            item->m_iPlace = i;
            list->AddControl(item);
        }
    }
    std::vector<int> Shown() const {
        std::vector<int> out;
        for (int i = 0; i < list->GetItemCount(); ++i)
            if (list->GetItem(i)->m_bVisible) out.push_back(i);
        return out;
    }
    void Key(int code) {
        // Keys reach the list while the cursor is over it.
        sc.Frame(105, 103, false, {code});
        sc.Frame(105, 103, false);
    }
    ItemsScreen sc;
    CRecordsListUI* list = nullptr;
};

TEST(UIRecordsList, HeaderStaysWhileLinesScroll) {
    RecordsList r(12);
    EXPECT_EQ(r.list->m_iVisible, 6);
    EXPECT_EQ(r.list->m_iHeaderGap, 22);
    EXPECT_EQ(r.Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The first line sits one header and a half-row gap below the header.
    EXPECT_EQ(r.list->GetItem(0)->GetRect().top, 107);
    EXPECT_EQ(r.list->GetItem(1)->GetRect().top, 107 + 45 + 22);
    for (int i = 0; i < 11; ++i) r.Key(208);
    EXPECT_EQ(r.list->m_iSelected, 11);
    EXPECT_EQ(r.Shown(), (std::vector<int>{0, 7, 8, 9, 10, 11}));
    EXPECT_EQ(r.list->GetItem(0)->GetRect().top, 107);
    // Back up to the top: Up on the first line under the header selects the header, and the
    // lines stay at the first one.
    for (int i = 0; i < 11; ++i) r.Key(200);
    EXPECT_EQ(r.list->m_iSelected, 0);
    EXPECT_EQ(r.list->m_iFirst, 1);
    r.list->RefreshControls();
    EXPECT_EQ(r.list->m_iFirst, 1);
    EXPECT_EQ(r.Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(UIRecordsList, ClickSelectsAShownLineOnly) {
    RecordsList r(12);
    for (int i = 0; i < 11; ++i) r.Key(208);
    // Line 1 has scrolled away but keeps its old rectangle; a click there must not pick it.
    const RECT seven = r.list->GetItem(7)->GetRect();
    r.sc.Frame(seven.left + 5, seven.top + 5, false);
    r.sc.Frame(seven.left + 5, seven.top + 5, true);
    EXPECT_EQ(r.list->m_iSelected, 7);
    const RECT header = r.list->GetItem(0)->GetRect();
    r.sc.Frame(header.left + 5, header.top + 5, false);
    r.sc.Frame(header.left + 5, header.top + 5, true);
    EXPECT_EQ(r.list->m_iSelected, 0);
}

}  // namespace

// The track, opponent and glider panels: the sliding boxes (offsets, sounds once per change,
// the statistics table only while fully open, high frame rates), the model hook's rectangles
// and angles, and the texts taken from the text database.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MechConfig.h"
#include "script/TextDB.h"
#include "tests/ui/WidgetRecorder.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/InfoPanels.h"
#include "ui/widgets/ModelDrawHook.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ValueWidgets.h"

namespace {

using uitest::FakeFrameClock;
using uitest::KeyInput;
using uitest::SameRect;
using uitest::SoundLog;
using uitest::WidgetGraphic;

// Texts by key: name and text.
class FakeTexts : public ITextDB {
public:
    FakeTexts() { SetTextDB(this); }
    ~FakeTexts() override { SetTextDB(nullptr); }
    SNameID GetGUID() override { return MakeGUID("ITextDB"); }
    int GetObjectSize() override { return sizeof(*this); }
    bool Open() override { return true; }
    void Close() override {}
    bool Exists(SNameID id) override { return m.count(id.GetText()) != 0; }
    bool GetText(SNameID id, CXAnsiString& text) override {
        auto it = m.find(id.GetText());
        if (it == m.end()) return false;
        text = it->second.second.c_str();
        return true;
    }
    bool GetTextAndName(SNameID id, CXAnsiString& text, CXAnsiString& name) override {
        return GetText(id, text) && GetName(id, name);
    }
    bool GetName(SNameID id, CXAnsiString& name) override {
        auto it = m.find(id.GetText());
        name = it == m.end() ? id.GetText() : it->second.first.c_str();
        return it != m.end();
    }
    std::map<std::string, std::pair<std::string, std::string>> m;
};

// Every model the panels hand to the model view.
class ModelLog {
public:
    ModelLog() {
        SetUIModelDrawHook([this](SUIModelDraw& d) { draws.push_back(d); });
    }
    ~ModelLog() { SetUIModelDrawHook(nullptr); }
    std::vector<SUIModelDraw> draws;
};

struct InfoScreen {
    explicit InfoScreen(float dt = 0.05f) : clock(dt) { s.Init(&g, &input); }
    void Render() {
        s.Render();
        clock.Tick();
    }
    FakeFrameClock clock;
    KeyInput input;
    WidgetGraphic g;
    CScreenUI s;
};

int Count(const std::vector<std::string>& v, const char* s) {
    int n = 0;
    for (const auto& x : v) n += x == s;
    return n;
}

// 654 x 350 at (100, 100): the model square is 350 wide from L = 252, so the description
// box is fully open at offset 152 and the statistics box at -152.
struct RoadPanel {
    explicit RoadPanel(float dt = 0.05f) : sc(dt) {
        panel = new CWindowRoadInfo();
        panel->Init(RECT{100, 100, 754, 450}, &sc.s);
        sc.s.AddControl(panel);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) sc.Render();
    }
    SoundLog sounds;
    InfoScreen sc;
    CWindowRoadInfo* panel;
};

TEST(UIRoadInfo, BoxesSlideAndSoundOncePerChange) {
    RoadPanel r;
    r.Frames(3);
    EXPECT_TRUE(r.sounds.played.empty());  // a panel that starts closed is silent
    r.panel->OnCommand(UICMD_ROAD_DESCRIPTION, 0);
    r.Frames(3);  // 40 px a frame: 40, 80, 120
    EXPECT_EQ(r.panel->m_iOffset, 120);
    r.Frames(5);
    EXPECT_EQ(r.panel->m_iOffset, 152);
    EXPECT_FALSE(r.panel->m_pTable->m_bVisible);
    // Statistics while the description is open: the offset runs straight to the other side.
    r.panel->OnCommand(UICMD_ROAD_STATISTICS, 0);
    std::vector<int> offsets;
    for (int i = 0; i < 9; ++i) {
        r.sc.Render();
        offsets.push_back(r.panel->m_iOffset);
        EXPECT_EQ(r.panel->m_pTable->m_bVisible != 0, r.panel->m_iOffset == -152) << i;
    }
    EXPECT_EQ(offsets, (std::vector<int>{112, 72, 32, -8, -48, -88, -128, -152, -152}));
    EXPECT_TRUE(r.panel->m_pStatisticsToggle->m_bSelected);
    EXPECT_FALSE(r.panel->m_pDescriptionToggle->m_bSelected);
    // Pressing statistics again closes: the table goes at the first closing frame.
    r.panel->OnCommand(UICMD_ROAD_STATISTICS, 0);
    r.sc.Render();
    EXPECT_FALSE(r.panel->m_pTable->m_bVisible);
    r.Frames(5);
    EXPECT_EQ(r.panel->m_iOffset, 0);
    EXPECT_EQ(r.sounds.played, (std::vector<std::string>{"SND_I_REVIEW_MOVE_FORWARD", "SND_I_REVIEW_MOVE_FORWARD",
                                                          "SND_I_REVIEW_MOVE_BACK"}));
    // Description pressed twice: open, then closed again.
    r.panel->OnCommand(UICMD_ROAD_DESCRIPTION, 0);
    r.panel->OnCommand(UICMD_ROAD_DESCRIPTION, 0);
    EXPECT_EQ(r.panel->m_iMode, CWindowRoadInfo::MODE_CLOSED);
}

TEST(UIRoadInfo, SlidesAtFrameRatesAbove800PerSecond) {
    RoadPanel r(0.0005f);  // 0.4 px a frame
    r.panel->OnCommand(UICMD_ROAD_DESCRIPTION, 0);
    r.Frames(100);
    EXPECT_EQ(r.panel->m_iOffset, 40);
    r.Frames(300);
    EXPECT_EQ(r.panel->m_iOffset, 152);
}

TEST(UIRoadInfo, ModelAndStatistics) {
    ModelLog models;
    RoadPanel r;
    r.Frames(1);
    EXPECT_TRUE(models.draws.empty());  // no model: only the map picture
    int maps = 0;
    for (const auto& d : r.sc.g.draws)
        if (d.size.x == 654 && d.size.y == 350 && d.kind == 6 && SameRect(d.dest, RECT{100, 100, 754, 450})) ++maps;
    EXPECT_EQ(maps, 1);

    r.panel->SetRoadID(SNameID("MOD_TRACK02"));
    CWindowRoadInfo::s_fAngle = 2.0f * std::numbers::pi_v<float> - 0.01f;
    r.Frames(1);
    ASSERT_EQ(models.draws.size(), 1u);
    const SUIModelDraw& d = models.draws[0];
    EXPECT_TRUE(SameRect(d.rect, RECT{104, 104, 750, 446}));
    EXPECT_FLOAT_EQ(d.scale, 1.1f);
    // 0.04 rad past the turn: the angle wraps by subtraction, not back to 0.
    EXPECT_NEAR(d.angle, 0.03f, 1e-4f);

    SRoadStatistics s;
    s.fBestLap = 75.5f;
    s.fMaxSpeed = 312.4f;
    s.fAvgSpeed = 201.6f;
    s.fKills = 3;
    s.fKnockedOut = 12;
    s.fScore = 4500;
    s.fAccuracy = 55.2f;
    r.panel->SetStatistics(s);
    const char* expected[7] = {"1:15.50", " 312", " 202", " 3", "12", " 4500", " 55%"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(r.panel->m_pTable->m_Rows[i].value.c_str(), expected[i]) << i;
}

struct EnemyPanel {
    EnemyPanel() {
        panel = new CWindowEnemyInfo();
        panel->Init(RECT{200, 100, 600, 700}, &sc.s);  // W 400
        sc.s.AddControl(panel);
    }
    SoundLog sounds;
    InfoScreen sc;
    CWindowEnemyInfo* panel;
};

TEST(UIEnemyInfo, LayoutHistoryAndStory) {
    FakeTexts texts;
    texts.m["MECHMIND_DEFAULT"] = {"", "An unknown pilot."};
    texts.m["MECHMIND_ENEMY_1"] = {"", "Born on the ice."};
    texts.m["INT_MAP_GL_STAT"] = {"Ratings", ""};
    texts.m["INT_MAP_GL_HISTORY"] = {"History", ""};
    EnemyPanel e;
    EXPECT_TRUE(SameRect(e.panel->m_ModelArea, RECT{270, 130, 530, 390}));
    // Bars from y = 100 + 305, 20 pixels in from the sides; each row holds its caption line and
    // segments under it, without overlapping the next.
    for (int i = 0; i < 5; ++i) {
        CValueLine* bar = e.panel->m_pBars[i];
        EXPECT_TRUE(SameRect(bar->m_Rect, RECT{220, 405 + 36 * i, 580, 439 + 36 * i})) << i;
        bar->CalcRect();
        EXPECT_GE(bar->m_BarRect.bottom - bar->m_BarRect.top, 8) << i;
    }
    EXPECT_TRUE(SameRect(e.panel->m_pClose->m_Rect, RECT{200, 700, 320, 740}));

    e.panel->SetMechMindText(SNameID("ENEMY_1"));
    EXPECT_STREQ(e.panel->m_StoryText.c_str(), "Born on the ice.");
    e.panel->SetMechMindText(SNameID("ENEMY_2"));
    EXPECT_STREQ(e.panel->m_StoryText.c_str(), "An unknown pilot.");

    e.sc.Render();
    e.sc.Render();
    e.panel->OnCommand(UICMD_ENEMY_HISTORY, 0);
    EXPECT_STREQ(e.panel->m_pHistory->GetText().c_str(), "Ratings");
    e.sc.Render();
    e.sc.Render();
    for (CValueLine* bar : e.panel->m_pBars) EXPECT_FALSE(bar->m_bVisible);
    e.panel->OnCommand(UICMD_ENEMY_HISTORY, 0);
    EXPECT_STREQ(e.panel->m_pHistory->GetText().c_str(), "History");
    e.sc.Render();
    for (CValueLine* bar : e.panel->m_pBars) EXPECT_TRUE(bar->m_bVisible);
    EXPECT_EQ(e.sounds.played, (std::vector<std::string>{"SND_I_REVIEW_MOVE_FORWARD", "SND_I_REVIEW_MOVE_BACK",
                                                          "SND_I_REVIEW_MOVE_FORWARD"}));
}

TEST(UIEnemyInfo, ModelGrowsIntoItsArea) {
    ModelLog models;
    EnemyPanel e;
    e.panel->m_GliderModel = SNameID("MOD_GLIDER");
    e.sc.Render();  // 40 px
    ASSERT_EQ(models.draws.size(), 1u);
    EXPECT_TRUE(SameRect(models.draws[0].rect, RECT{270, 240, 310, 280}));
    for (int i = 0; i < 10; ++i) e.sc.Render();
    EXPECT_TRUE(SameRect(e.panel->m_ModelRect, e.panel->m_ModelArea));
    EXPECT_TRUE(SameRect(models.draws.back().rect, RECT{270, 130, 530, 390}));
}

TEST(UIEnemyInfo, UnknownConfigurationKeepsTheBars) {
    EnemyPanel e;
    CMechConfigManager empty;
    CMechConfigManager* saved = g_EquipmentLinks.pConfigs;
    for (CMechConfigManager* m : {static_cast<CMechConfigManager*>(nullptr), &empty}) {
        g_EquipmentLinks.pConfigs = m;
        e.panel->SetGliderData(SNameID("CFG_NONE"));
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(e.panel->m_pBars[i]->m_fValue, 20.0f * (i + 1));
    }
    g_EquipmentLinks.pConfigs = saved;
}

struct GliderPanel {
    GliderPanel() {
        panel = new CWindowGliderInfo();
        panel->Init(RECT{100, 100, 500, 400}, &sc.s);  // W 400, H 300: the box opens 175 px
        sc.s.AddControl(panel);
        panel->SetInfoPos(1);
    }
    SoundLog sounds;
    InfoScreen sc;
    CWindowGliderInfo* panel;
};

TEST(UIGliderInfo, HintWithoutModelAndOpaqueTint) {
    FakeTexts texts;
    texts.m["INT_GLIDER_HINT"] = {"Pick a glider", ""};
    ModelLog models;
    GliderPanel p;
    p.sc.Render();
    EXPECT_TRUE(models.draws.empty());
    EXPECT_EQ(Count(p.sc.g.TextsIn(0xFFFFFFFF), "Pick a glider"), 1);
    p.panel->m_Model = SNameID("MOD_GLIDER");
    p.panel->m_dwTint = 0x00336699;
    p.sc.g.ClearAll();
    p.sc.Render();
    ASSERT_EQ(models.draws.size(), 1u);
    EXPECT_EQ(models.draws[0].tint, 0xFF336699u);
    EXPECT_TRUE(SameRect(models.draws[0].rect, RECT{150, 100, 450, 400}));
    EXPECT_EQ(Count(p.sc.g.TextsIn(0xFFFFFFFF), "Pick a glider"), 0);
    // Corner layout: toggle at the bottom left, Select at the bottom right.
    EXPECT_TRUE(SameRect(p.panel->m_pToggle->m_Rect, RECT{115, 365, 135, 385}));
    EXPECT_TRUE(SameRect(p.panel->m_pSelect->m_Rect, RECT{335, 359, 485, 399}));
}

TEST(UIGliderInfo, DescriptionSlidesWithOneSoundPerChange) {
    FakeTexts texts;
    texts.m["GL_DESC"] = {"", "Fast"};
    GliderPanel p;
    p.panel->SetDescription(SNameID("GL_DESC"));
    p.sc.Render();
    EXPECT_TRUE(p.sounds.played.empty());
    p.panel->OnCommand(UICMD_GLIDER_DESCRIPTION, 0);
    p.sc.Render();  // slide 40: the box is 20 px open
    p.panel->OnCommand(UICMD_GLIDER_DESCRIPTION, 0);
    p.sc.Render();
    p.panel->OnCommand(UICMD_GLIDER_DESCRIPTION, 0);
    for (int i = 0; i < 6; ++i) p.sc.Render();
    EXPECT_FLOAT_EQ(p.panel->m_fSlide, 175.0f);
    // Every frame the box had room for a line: the first 20 px one and the six after.
    EXPECT_EQ(Count(p.sc.g.TextsIn(0xFFFFFFFF), "Fast"), 7);
    EXPECT_EQ(p.sounds.played, (std::vector<std::string>{"SND_I_REVIEW_MOVE_FORWARD", "SND_I_REVIEW_MOVE_BACK",
                                                          "SND_I_REVIEW_MOVE_FORWARD"}));
    // Less than 20 px open: the box is inverted and shows nothing.
    p.panel->m_fSlide = 10;
    p.sc.g.ClearAll();
    p.panel->DrawInfo(RECT{120, 120, 480, 110});
    EXPECT_TRUE(p.sc.g.texts.empty());
    EXPECT_TRUE(p.sc.g.draws.empty());
}

}  // namespace

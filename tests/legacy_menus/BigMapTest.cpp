// The legacy big map: zoom by wheel and keypad, panning by keys and drag, the waypoint by right
// click, the scroll bars against the radar's explored bounds (an empty area included).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "legacy_menus/BigMapControl.h"
#include "presentation/Radar.h"
#include "tests/legacy_menus/LegacyKit.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"

namespace {

// A landscape of 1000 x 800 grid steps: the view stays in 0..10000 x 0..8000.
class TestBigMap : public CBigMapControl {
protected:
    void LandscapeSize(int& w, int& h) const override { w = 1000, h = 800; }
};

class WheelInput : public uitest::FakeInput {
public:
    void GetMousePos(float out[3]) override { out[0] = out[1] = 0, out[2] = wheel; }
    float wheel = 0;
};

// The map at (100, 50)-(621, 371): its map rectangle (102, 52)-(602, 352), 500 x 300 pixels.
struct BigMapScene {
    BigMapScene() : clock(0.02f) {
        SetRadar(&radar);
        ui.Init(&g, &input);
        root = new CGroupControl();
        root->Init(RECT{0, 0, 1024, 768}, &ui);
        ui.SetRootControl(root);
        map = new TestBigMap();
        map->Init(RECT{100, 50, 621, 371}, &ui);
        root->AddControl(map);
        map->m_View = D3DXVECTOR3(5000, 4000, 0);
    }
    ~BigMapScene() {
        SetUISoundHook(nullptr);
        ui.SetRootControl(nullptr);
        delete root;
        SetRadar(nullptr);
    }
    void Frame(int x, int y, bool left, bool right, std::vector<int> keys = {}, float wheel = 0) {
        input.Frame(x, y, left, right);
        for (int k : keys) input.PressKey(k);
        input.wheel = wheel;
        map->ProcessMessages();
        clock.Tick();
    }
    uitest::FakeFrameClock clock;
    CRadar radar;
    legacytest::ImageGraphic g;
    WheelInput input;
    CUI ui;
    CGroupControl* root = nullptr;
    TestBigMap* map = nullptr;
};

}  // namespace

TEST(LegacyBigMap, WheelAndKeypadZoomStayInHalfToTwo) {
    const struct {
        float zoom, wheel;
        int key;
        float want;
    } rows[] = {
        {1.0f, 120, 0, 1.05f},
        {1.0f, -120, 0, 1.0f / 1.05f},
        {1.0f, 240, 0, 1.05f * 1.05f},
        {1.0f, 60, 0, std::sqrt(1.05f)},   // half a notch forward still zooms in
        {1.0f, -60, 0, 1.0f / std::sqrt(1.05f)},
        {1.98f, 120, 0, 2.0f},
        {0.51f, -120, 0, 0.5f},
        {1.0f, 120 * 40, 0, 2.0f},
        {1.0f, std::numeric_limits<float>::quiet_NaN(), 0, 1.0f},
        {1.0f, 0, 78, 1.05f},
        {1.0f, 0, 74, 0.952381f},
        {1.99f, 0, 78, 2.0f},
        {0.51f, 0, 74, 0.5f},
    };
    for (const auto& r : rows) {
        BigMapScene s;
        s.radar.m_fBigMapZoom = r.zoom;
        std::vector<int> keys;
        if (r.key) keys.push_back(r.key);
        s.Frame(0, 0, false, false, keys, r.wheel);
        EXPECT_NEAR(s.radar.m_fBigMapZoom, r.want, 1e-5f) << r.zoom << " wheel " << r.wheel << " key " << r.key;
    }
}

TEST(LegacyBigMap, KeysMoveByOneSixtyWhateverTheZoomAndTheViewStaysOnTheLandscape) {
    const struct {
        float zoom, x, y;
        int key;
        float wantX, wantY;
    } rows[] = {
        {1.0f, 5000, 4000, 203, 4840, 4000}, {0.5f, 5000, 4000, 205, 5160, 4000}, {2.0f, 5000, 4000, 200, 5000, 3840},
        {1.0f, 5000, 4000, 208, 5000, 4160}, {1.0f, 100, 4000, 203, 0, 4000},     {1.0f, 9950, 7900, 205, 10000, 7900},
        {1.0f, 5000, 7950, 208, 5000, 8000}, {1.0f, 5000, 50, 200, 5000, 0},
    };
    for (const auto& r : rows) {
        BigMapScene s;
        s.radar.m_fBigMapZoom = r.zoom;
        s.map->m_View = D3DXVECTOR3(r.x, r.y, 0);
        s.Frame(0, 0, false, false, {r.key});
        EXPECT_FLOAT_EQ(s.map->m_View.x, r.wantX) << "key " << r.key;
        EXPECT_FLOAT_EQ(s.map->m_View.y, r.wantY) << "key " << r.key;
    }
}

// The map rectangle's centre is (352, 202); at zoom 2 a pixel is 5 units.
TEST(LegacyBigMap, RightClickSetsTheWaypointAfterTheSoundAndShiftQueuesOne) {
    {
        BigMapScene s;
        s.Frame(60, 202, false, true);  // outside the map: nothing
        s.Frame(60, 202, false, false);
        EXPECT_FALSE(s.radar.m_bRingMode);
        EXPECT_FLOAT_EQ(s.radar.m_Waypoint.x, 0.0f);
    }
    BigMapScene s;
    s.radar.m_fBigMapZoom = 2.0f;
    s.radar.AddWaypoint(D3DXVECTOR3(1, 1, 0));
    std::vector<std::string> heard;
    bool setBeforeSound = true;
    SetUISoundHook([&](EUISoundRequest request, const SNameID& key) {
        if (request != EUISoundRequest::Play) return;
        heard.push_back(key.GetText());
        setBeforeSound = s.radar.m_bRingMode;
    });
    s.Frame(362, 192, false, true);
    ASSERT_EQ(heard, std::vector<std::string>{"SND_I_BEARING"});
    EXPECT_FALSE(setBeforeSound);
    EXPECT_TRUE(s.radar.m_bRingMode);
    EXPECT_FLOAT_EQ(s.radar.m_Waypoint.x, 5050.0f);
    EXPECT_FLOAT_EQ(s.radar.m_Waypoint.y, 3950.0f);
    EXPECT_EQ(s.radar.GetWaypointCount(), 0);  // the ring is emptied
    // Shift with the waypoints shown: one more point in the ring, the waypoint stays.
    s.Frame(352, 212, false, false);
    s.Frame(352, 212, false, true, {42});
    EXPECT_EQ(s.radar.GetWaypointCount(), 1);
    EXPECT_FLOAT_EQ(s.radar.m_Waypoint.x, 5050.0f);
    // Shift with the waypoints hidden: only the waypoint's position moves.
    s.radar.ClearWaypoints();
    s.Frame(352, 212, false, false);
    s.Frame(352, 212, false, true, {54});
    EXPECT_FALSE(s.radar.m_bRingMode);
    EXPECT_EQ(s.radar.GetWaypointCount(), 0);
    EXPECT_FLOAT_EQ(s.radar.m_Waypoint.x, 5000.0f);
    EXPECT_FLOAT_EQ(s.radar.m_Waypoint.y, 4050.0f);
    EXPECT_EQ(heard.size(), 3u);
}

TEST(LegacyBigMap, DragPansByTenOverZoomAndAPressStopsAGlide) {
    BigMapScene s;
    s.radar.m_fBigMapZoom = 0.5f;
    s.map->m_bMoving = true;
    s.map->m_Target = D3DXVECTOR3(0, 0, 0);
    s.Frame(300, 200, true, false);
    EXPECT_FALSE(s.map->m_bMoving);
    EXPECT_TRUE(s.map->m_bPanning);
    s.Frame(310, 195, true, false);
    EXPECT_FLOAT_EQ(s.map->m_View.x, 5000.0f - 200.0f);
    EXPECT_FLOAT_EQ(s.map->m_View.y, 4000.0f + 100.0f);
    s.Frame(400, 300, false, false);  // released: the view stays
    EXPECT_FALSE(s.map->m_bPanning);
    s.Frame(420, 300, false, false);
    EXPECT_FLOAT_EQ(s.map->m_View.x, 4800.0f);
    // A press outside the map pans nothing.
    s.Frame(50, 20, true, false);
    EXPECT_FALSE(s.map->m_bPanning);
}

TEST(LegacyBigMap, BarsFollowTheExploredBoundsAndAnEmptyAreaGivesRangeZero) {
    BigMapScene s;
    // Nothing explored (minimum above maximum): range 0 on both bars, the view untouched.
    s.map->SyncScrollBars();
    for (CScrollControl* bar : {s.map->m_pVertical, s.map->m_pHorizontal}) {
        EXPECT_EQ(bar->m_iRange, 0);
        EXPECT_EQ(bar->m_iPos, 0);
    }
    s.map->OnCommand(LEGACY_SCROLL_DRAGGED, reinterpret_cast<UICommandParam>(s.map->m_pVertical));
    s.map->m_pHorizontal->m_bChanged = true;
    s.map->SyncScrollBars();
    EXPECT_FLOAT_EQ(s.map->m_View.x, 5000.0f);
    EXPECT_FLOAT_EQ(s.map->m_View.y, 4000.0f);
    // A flat area (one coordinate explored) is empty as well.
    s.radar.m_ExploredMin = D3DXVECTOR3(1000, 2000, 0);
    s.radar.m_ExploredMax = D3DXVECTOR3(1000, 2000, 0);
    s.map->SyncScrollBars();
    EXPECT_EQ(s.map->m_pVertical->m_iRange, 0);

    // Explored 1000..7000 x 2000..6000 at zoom 1: ranges 6000 and 4000, positions from the view.
    s.radar.m_ExploredMax = D3DXVECTOR3(7000, 6000, 0);
    s.map->SyncScrollBars();
    EXPECT_EQ(s.map->m_pHorizontal->m_iRange, 6000);
    EXPECT_EQ(s.map->m_pVertical->m_iRange, 4000);
    EXPECT_EQ(s.map->m_pHorizontal->m_iPos, 4000);
    EXPECT_EQ(s.map->m_pVertical->m_iPos, 2000);
    // The thumb of the vertical bar: 300 pixels / zoom x track x 10 / 4000.
    const RECT& vb = s.map->m_pVertical->m_Rect;
    const int track = vb.bottom - vb.top - 44;
    const RECT& thumb = s.map->m_pVertical->m_pThumb->m_Rect;
    EXPECT_EQ(thumb.bottom - thumb.top, std::max(11, static_cast<int>(300.0f * track * 10.0f / 4000.0f)));
    // A view left of the explored area: position 0.
    s.map->m_View.x = 500;
    s.map->SyncScrollBars();
    EXPECT_EQ(s.map->m_pHorizontal->m_iPos, 0);
    // A dragged thumb moves the view to minimum + position.
    s.map->m_pVertical->m_iPos = 1500;
    s.map->OnCommand(LEGACY_SCROLL_DRAGGED, reinterpret_cast<UICommandParam>(s.map->m_pVertical));
    EXPECT_FLOAT_EQ(s.map->m_View.y, 3500.0f);
}

TEST(LegacyBigMap, ArrowStepsAreAHundredOverZoomAndOtherCommandsOnlyClamp) {
    const struct {
        std::uint32_t code;
        bool vertical;
        float zoom, wantX, wantY;
    } rows[] = {
        {LEGACY_SCROLL_BACK, true, 1.0f, 5000, 3900},   {LEGACY_SCROLL_FORWARD, true, 0.5f, 5000, 4200},
        {LEGACY_SCROLL_BACK, false, 2.0f, 4950, 4000},  {LEGACY_SCROLL_FORWARD, false, 1.0f, 5100, 4000},
        {0xF000, false, 1.0f, 5000, 4000},
    };
    for (const auto& r : rows) {
        BigMapScene s;
        s.radar.m_fBigMapZoom = r.zoom;
        s.map->OnCommand(r.code, reinterpret_cast<UICommandParam>(r.vertical ? s.map->m_pVertical : s.map->m_pHorizontal));
        EXPECT_FLOAT_EQ(s.map->m_View.x, r.wantX) << r.code;
        EXPECT_FLOAT_EQ(s.map->m_View.y, r.wantY) << r.code;
    }
    // Outside the landscape, any command brings the view back.
    BigMapScene s;
    s.map->m_View = D3DXVECTOR3(-5, 9000, 0);
    s.map->OnCommand(0xF000, 0);
    EXPECT_FLOAT_EQ(s.map->m_View.x, 0.0f);
    EXPECT_FLOAT_EQ(s.map->m_View.y, 8000.0f);
}

// The script commands that reach the radar and the cockpit, through the script manager:
// CLEARWAYPOINTS (8), REMOVEMARK (89) and COCKPITMESSAGE (206).
#include <gtest/gtest.h>

#include "game/GameCommands.h"
#include "presentation/Cockpit.h"
#include "presentation/Radar.h"
#include "script/ScriptManager.h"

TEST(CockpitCommands, RadarAndCockpitRows) {
    InstallGameCommands();
    CScriptManager scripts;
    CRadar radar;
    CCockpit cockpit;
    SetRadar(&radar);
    SetCockpit(&cockpit);
    auto fill = [&] {
        radar.ClearWaypoints();
        radar.SetWaypoint(nullptr, true, false);
        radar.AddWaypoint(D3DXVECTOR3(1, 2, 3));
        radar.m_MarksA.RemoveAll();
        radar.m_MarksA.Add(SNameID("GATE"));
    };
    struct Case {
        int id;
        const char* p1;
        int waypoints, marks, messages;
        const char* text;
    } const cases[] = {
        {8, "", 0, 1, 0, nullptr},       // only an empty p1 clears the waypoints
        {8, "X", 1, 1, 0, nullptr},
        {89, "GATE", 0, 0, 0, nullptr},  // removing a mark also empties the ring
        {89, "OTHER", 0, 1, 0, nullptr},
        {206, "LAP_LAST", 1, 1, 1, "LAP_LAST"},
    };
    for (const Case& c : cases) {
        fill();
        cockpit.ClearMessages();
        scripts.UserFunc(c.id, c.p1, nullptr, nullptr, nullptr, nullptr, 1);
        EXPECT_EQ(radar.GetWaypointCount(), c.waypoints) << c.id << " " << c.p1;
        EXPECT_EQ(radar.m_MarksA.GetCount(), c.marks) << c.id << " " << c.p1;
        ASSERT_EQ(cockpit.messageCount, c.messages) << c.id;
        if (c.text) {
            EXPECT_STREQ(cockpit.messages[0].text.GetBuffer(), c.text);
            EXPECT_FLOAT_EQ(cockpit.messages[0].lifetime, 1.0f);
        }
    }
    SetRadar(nullptr);
    SetCockpit(nullptr);
    scripts.UserFunc(206, "NOBODY", nullptr, nullptr, nullptr, nullptr, 1);  // no cockpit: nothing
}

// UI::DrawModel's angle and the model view's scale; a model the manager lacks draws nothing.
#include <gtest/gtest.h>

#include "ui/UITestKit.h"
#include "ui/widgets/ModelView.h"
#include "ui/widgets/UIHelpers.h"

TEST(ModelView, DrawModelWrapsTheAngleToZero) {
    struct {
        float angle, speed, dt, after;
    } cases[] = {
        {359.9f, 0.2f, 1.0f, 0.0f},   // 360.1: starts again at 0, not 0.1
        {359.0f, 0.5f, 1.0f, 359.5f},
        {10.0f, 0.8f, 0.5f, 10.4f},
    };
    for (const auto& c : cases) {
        uitest::FakeFrameClock clock(c.dt);
        float angle = c.angle;
        SNameID missing;  // empty: known missing, nothing drawn
        const int before = GetModelViewStats().iDrawn;
        UI::DrawModel(missing, RECT{0, 0, 100, 50}, angle, c.speed);
        EXPECT_NEAR(angle, c.after, 1e-4f) << c.angle;
        EXPECT_EQ(GetModelViewStats().iDrawn, before);
    }
}

TEST(ModelView, ScaleFillsTheViewByTheRadiusLessHalfTheCentre) {
    EXPECT_FLOAT_EQ(ModelViewScale(2.0f, 0.0f, 1.0f), 1.1f);
    EXPECT_FLOAT_EQ(ModelViewScale(3.0f, 2.0f, 2.0f), 2.2f);
    EXPECT_EQ(ModelViewScale(1.0f, 2.0f, 1.0f), 0.0f);  // a centre twice the radius away: no view, not a division by 0
}

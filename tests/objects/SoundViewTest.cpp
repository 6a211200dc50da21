// A looping sound following the view: which sources are switched, released or left alone.
#include <gtest/gtest.h>

#include "objects/SoundView.h"

TEST(SoundView, LoopingSourcesFollowTheView) {
    using A = ESndViewAction;
    struct Case {
        bool playing, positional, is3D, inside, keep;
        A action;
    } cases[] = {
        {false, true, true, true, true, A::None},             // not playing
        {true, true, true, true, true, A::MakeFlat},          // placed, seen from the glider
        {true, true, true, true, false, A::Release},
        {true, true, true, false, true, A::None},             // placed, outside view: matches
        {true, false, true, true, true, A::None},             // switched off, inside: matches
        // Switched off inside, then an outside view: placed again (it stayed flat for good).
        {true, false, true, false, true, A::MakePositional},
        {true, false, false, false, true, A::None},           // a flat buffer cannot be placed
        {true, false, false, false, false, A::Release},       // released: made anew as 3D
        {true, false, false, true, true, A::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SndSrcViewAction(c.playing, c.positional, c.is3D, c.inside, c.keep), c.action)
            << c.playing << c.positional << c.is3D << c.inside << c.keep;
}

TEST(SoundView, NoSourceNoManagerNothingChanges) {
    int handle = -1;
    EXPECT_FALSE(UpdateSndSrcForView(nullptr, handle, true));
    EXPECT_EQ(handle, -1);
}

// The scripted walk's player: the step parser (good steps, bad lines with their number), the
// events pushed frame by frame, screen and file waits and their time-out, and pointer positions that
// land on the asked back-buffer pixel through a stretched window.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/InputScript.h"
#include "platform/WinMessages.h"
#include "platform/WinWindow.h"
#include "support/TestSupport.h"

namespace {

using platform::CInputScript;
using platform::SScriptStep;

TEST(InputScript, ParsesEveryStepAndNamesTheFirstBadLine) {
    std::vector<SScriptStep> steps;
    std::string error;
    // Blank lines, a line holding only a vertical tab and the # line give no step, and a carriage
    // return before the line end is dropped, so twelve steps remain.
    ASSERT_TRUE(platform::ParseInputScript(
        "# walk\n\n\v\nwait 3\nmove 1 2\r\nclick 10 20\nrclick 0 0\ndclick 5 6\nkey Return\ntype Hé llo\n"
        "screen IGUID_CStartScreen\nscreen - 30\nshot out/a b.bmp\nuntil  40 \tout/a 40.txt\nquit\n",
        steps, error))
        << error;
    std::vector<int> kinds;
    for (const auto& s : steps) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<int>{SScriptStep::Wait, SScriptStep::Move, SScriptStep::Click, SScriptStep::RClick,
                                       SScriptStep::DClick, SScriptStep::Key, SScriptStep::Type, SScriptStep::Screen,
                                       SScriptStep::Screen, SScriptStep::Shot, SScriptStep::Until,
                                       SScriptStep::Quit}));
    // The meaning of x depends on the kind: a scancode for a key, a frame count for screen and
    // until.
    EXPECT_EQ(steps[5].x, SDL_SCANCODE_RETURN);
    EXPECT_EQ(steps[6].text, "Hé llo");
    // A screen step without a count gets 1800 frames; the next one gives its own 30.
    EXPECT_EQ(steps[7].x, 1800);
    EXPECT_EQ(steps[8].x, 30);
    // A path runs to the end of its line, blanks included.
    EXPECT_EQ(steps[9].text, "out/a b.bmp");
    // For until the count comes first and the path after it, and the run of blanks and tabs
    // between them belongs to neither.
    EXPECT_EQ(steps[10].x, 40);
    EXPECT_EQ(steps[10].text, "out/a 40.txt");

    // Each entry breaks one rule: a missing, extra, negative, zero or oversized argument, an
    // unknown name, or a lone UTF-8 lead byte (\xC3) with nothing after it. Line numbers start at
    // 1, and the second entry shows that good lines before the bad one are counted.
    const struct {
        const char* text;
        const char* error;
    } bad[] = {{"wait\n", "line 1: wait"},
               {"wait 2\nwait -1\n", "line 2: wait"},
               {"click 10\n", "line 1: click"},
               {"move 1 2 3\n", "line 1: move"},
               {"move 99999 1\n", "line 1: move"},
               {"key NoSuchKey\n", "line 1: unknown key"},
               {"type \xC3\n", "line 1: type"},
               {"screen\n", "line 1: screen"},
               {"screen A 0\n", "line 1: screen"},
               {"shot\n", "line 1: shot"},
               {"until 5\n", "line 1: until"},
               {"until 0 a.txt\n", "line 1: until"},
               {"until a.txt\n", "line 1: until"},
               {"quit now\n", "line 1: quit"},
               {"jump 1\n", "line 1: unknown step"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_FALSE(platform::ParseInputScript(b.text, steps, error));
        // Searches for the start of the message instead of comparing it whole, since more detail
        // may follow.
        EXPECT_NE(error.find(std::string("Script: ") + b.error), std::string::npos) << error;
    }
}

// Reads back what a script pushed into SDL's event queue. That queue is shared by the whole
// process, so it is emptied on construction and again on destruction to keep the events of one
// test out of the next.
struct SDLEvents {
    SDLEvents() {
        SDL_Init(SDL_INIT_EVENTS);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    ~SDLEvents() { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }
    // What the frame pushed, one word each.
    std::string Take() {
        std::string out;
        SDL_Event e;
        // SDL_PeepEvents takes what is queued without pumping, so it gathers no new input from
        // real devices.
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            if (!out.empty()) out += ' ';
            switch (e.type) {
            case SDL_MOUSEMOTION: out += "move" + std::to_string(e.motion.x) + "," + std::to_string(e.motion.y); break;
            case SDL_MOUSEBUTTONDOWN: out += e.button.button == SDL_BUTTON_RIGHT ? "rdown" : "down"; break;
            case SDL_MOUSEBUTTONUP: out += e.button.button == SDL_BUTTON_RIGHT ? "rup" : "up"; break;
            case SDL_KEYDOWN: out += std::string("kd:") + SDL_GetScancodeName(e.key.keysym.scancode); break;
            case SDL_KEYUP: out += std::string("ku:") + SDL_GetScancodeName(e.key.keysym.scancode); break;
            case SDL_TEXTINPUT: out += std::string("t:") + e.text.text; break;
            default: out += "other"; break;
            }
        }
        // A dash marks a frame that pushed nothing, which lets the expected list show waiting
        // frames.
        return out.empty() ? "-" : out;
    }
};

TEST(InputScript, PushesEachStepOverItsFramesAndWaitsForScreens) {
    SDLEvents sdl;
    CInputScript script;
    ASSERT_TRUE(script.LoadText("click 10 20\nkey Return\ntype Äb\nwait 2\nrclick 1 1\nscreen B 5\ndclick 3 4\nquit\n"));
    std::vector<std::string> frames;
    const char* screen = "A";
    // The cap of 30 frames ends the loop should the script get stuck; the expected run is 21
    // frames.
    for (int i = 0; i < 30 && script.GetState() == CInputScript::EState::Running; ++i) {
        // The screen step is first looked at in frame 12 and allows 5 frames, so the change at
        // frame 15 comes in time.
        if (i == 15) screen = "B";
        // With no window the pointer positions go out as written, 10 20 as move10,20.
        script.Frame(nullptr, screen);
        frames.push_back(sdl.Take());
    }
    EXPECT_EQ(script.GetState(), CInputScript::EState::Quit);
    // A click takes three frames (move, press, release), a key two, a double click five, and typed
    // text one frame per character, not per byte: the two bytes of Ä make one event. A screen step
    // that is met uses no frame of its own, so move3,4 comes in the very frame that first sees B.
    const std::vector<std::string> expected = {
        "move10,20", "down", "up", "kd:Return", "ku:Return", "t:Ä", "t:b", "-", "-",  // wait 2
        "move1,1", "rdown", "rup",
        "-", "-", "-",  // screen B not yet: frames 12-14
        "move3,4", "down", "up", "down", "up",
        "-"};  // quit
    EXPECT_EQ(frames, expected);
}

TEST(InputScript, QuitWaitsForTheShotAskedJustBefore) {
    SDLEvents sdl;
    CInputScript script;
    ASSERT_TRUE(script.LoadText("shot /nonexistent/last.bmp\nquit\n"));
    // The quit is already next, but the frame still reports Running because the shot can only be
    // taken after the picture is presented.
    EXPECT_EQ(script.Frame(nullptr, "A"), CInputScript::EState::Running);
    // The shot is taken (here it cannot be written: no device) before the quit is given.
    script.AfterPresent(nullptr);
    EXPECT_EQ(script.GetState(), CInputScript::EState::Failed);
    EXPECT_NE(script.GetError().find("/nonexistent/last.bmp"), std::string::npos);
    CInputScript plain;
    ASSERT_TRUE(plain.LoadText("wait 1\nquit\n"));
    // The wait uses up this frame; with no shot pending, the quit is given on the next one.
    plain.Frame(nullptr, "A");
    EXPECT_EQ(plain.Frame(nullptr, "A"), CInputScript::EState::Quit);
}

TEST(InputScript, AShotPassedOverAPictureHoldsTheStepsAfterItUntilItIsTaken) {
    SDLEvents sdl;
    CInputScript script;
    ASSERT_TRUE(script.LoadText("shot /nonexistent/held.bmp\nclick 5 6\nquit\n"));
    script.Frame(nullptr, "A");
    // The shot step takes no frame of its own, so the click's first event goes out in the frame
    // that asks for the shot. The press and release are what must wait.
    EXPECT_EQ(sdl.Take(), "move5,6");
    // Two pictures not ready: no shot, and the click waits with it.
    for (int i = 0; i < 2; ++i) {
        // False says that this picture is not ready: the shot stays pending and is no failure.
        script.AfterPresent(nullptr, false);
        EXPECT_TRUE(script.ShotPending());
        EXPECT_EQ(script.Frame(nullptr, "A"), CInputScript::EState::Running);
        EXPECT_EQ(sdl.Take(), "-");
    }
    // The ready picture is the shot (not writable here), and nothing runs on past it.
    script.AfterPresent(nullptr, true);
    EXPECT_FALSE(script.ShotPending());
    // The failed shot ends the script, so the remaining click and the quit are not reached.
    EXPECT_EQ(script.GetState(), CInputScript::EState::Failed);
    EXPECT_NE(script.GetError().find("/nonexistent/held.bmp"), std::string::npos);
}

TEST(InputScript, ScreenTimeOutFails) {
    SDLEvents sdl;
    CInputScript script;
    ASSERT_TRUE(script.LoadText("wait 1\nscreen IGUID_CStartScreen 4\nquit\n"));
    // Counts the calls that returned Running; the call that gives up, here the sixth, is not
    // included. The limit of 100 ends the loop if the time-out does not work.
    int frames = 0;
    while (script.Frame(nullptr, "IGUID_CDialogScreen") == CInputScript::EState::Running && frames < 100) ++frames;
    EXPECT_EQ(script.GetState(), CInputScript::EState::Failed);
    EXPECT_EQ(frames, 5);  // the wait's frame and four looking for the screen
    // The message names the line of the screen step in the script, not the frame.
    EXPECT_NE(script.GetError().find("Script: line 2: screen IGUID_CStartScreen not reached"), std::string::npos);
    CInputScript missing;
    // A script that cannot be read returns false and also leaves the state at Failed, so a caller
    // that only looks at the state sees it too.
    EXPECT_FALSE(missing.Load("/nonexistent/walk.txt"));
    EXPECT_EQ(missing.GetState(), CInputScript::EState::Failed);
}

// A peer's sign: the steps after `until` wait for the file, and fail once its frames are spent.
TEST(InputScript, UntilWaitsForTheFileAndFailsAfterItsFrames) {
    SDLEvents sdl;
    testsupport::TempDir dir("until");
    // The blank in the name checks that the path is taken to the end of the line.
    const std::string sign = dir.Str() + "/peer ready";
    CInputScript script;
    ASSERT_TRUE(script.LoadText("until 10 " + sign + "\nquit\n"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(script.Frame(nullptr, "-"), CInputScript::EState::Running);
    // An empty file is enough, since only its existence is waited for. The stream is a temporary,
    // so the file is closed again within this statement.
    std::ofstream(sign) << "";
    // The frame that finds the file goes straight on to the next step, here the quit.
    EXPECT_EQ(script.Frame(nullptr, "-"), CInputScript::EState::Quit);

    CInputScript late;
    ASSERT_TRUE(late.LoadText("until 3 " + dir.Str() + "/never\nquit\n"));
    int frames = 0;
    while (late.Frame(nullptr, "-") == CInputScript::EState::Running && frames < 100) ++frames;
    EXPECT_EQ(late.GetState(), CInputScript::EState::Failed);
    EXPECT_EQ(frames, 3);
    EXPECT_NE(late.GetError().find("Script: line 1: no file " + dir.Str() + "/never in 3 frames"), std::string::npos)
        << late.GetError();
}

LRESULT ScriptWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST(InputScript, PointerLandsOnTheBackBufferPixelOfAStretchedWindow) {
    platform::SetHeadlessWindows(true);
    // A window class stays registered for the process, and registering the name a second time
    // would fail when the test is repeated.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ScriptWndProc;
        wc.lpszClassName = "InputScriptWindow";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        registered = true;
    }
    // WS_POPUP has no border or caption, so the client area is the full 1280 x 960.
    HWND window = CreateWindowExA(0, "InputScriptWindow", "Walk", WS_POPUP, 0, 0, 1280, 960, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // The two sizes stretch by 1280 / 1024 = 1.25 and 1280 / 800 = 1.6. Both exceed 1, so each
    // back-buffer pixel has at least one client position to land on.
    for (const auto& bb : {std::pair{1024, 768}, std::pair{800, 600}}) {
        platform::SetBackBufferSize(window, bb.first, bb.second);
        // The corners test the limits, the inner points the rounding: 590 * 1.25 = 737.5 falls
        // between two client pixels, and the one chosen must lead back to 590.
        for (const POINT px : {POINT{0, 0}, POINT{590, 493}, POINT{bb.first - 1, bb.second - 1}, POINT{123, 457}}) {
            POINT c = platform::BackBufferToClient(window, px);
            platform::ClientToBackBuffer(window, &c);
            EXPECT_EQ(c.x, px.x) << bb.first;
            EXPECT_EQ(c.y, px.y) << bb.first;
        }
    }
    DestroyWindow(window);
    // Headless mode is a process-wide switch, so it is put back for the tests that follow.
    platform::SetHeadlessWindows(false);
}

}  // namespace

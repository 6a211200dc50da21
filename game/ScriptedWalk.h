#pragma once
// The scripted walk of end-to-end runs: its switches and the player the frame loops call.
// Switches (environment, or the command line's dash options, which win):
//   VELKOR_INPUT_SCRIPT=FILE / -inputscript FILE     the steps (platform/InputScript.h)
//   VELKOR_FRAME_TIME=S      / -frametime S          a fixed clock: +S at each present
//                                                    (real time, frames paced to S, while a
//                                                    network session lives: game/WalkClock.h)
//   VELKOR_SEED=N            / -seed N               the race seed (and the clock's start offset)
//   VELKOR_AUTOPILOT=1       / -autopilot 1          the computer drives the player
//   VELKOR_MENU_BACKGROUND=0 / -menubackground 0     no race behind the menus
//   VELKOR_LAPS=N            / -laps N               every race run N laps (0: its own count;
//                                                    a network race and a replay keep theirs)
//   VELKOR_DRAW_EVERY=N      / -drawevery N          while the script runs, a race draws every
//                                                    Nth of its frames (1 to 1000; 1: all), and
//                                                    always its first, a stage change's and any
//                                                    a pending shot takes; every frame steps the
//                                                    race and counts for the script's steps
//
// Wiring: the program calls BeginScriptedWalk once after start-up; every frame loop (the menu
// dialog's and the race's) calls ScriptedWalkFrame once per frame before it pumps the window
// messages, with the current screen's id, and ends the program with the code it returns
// (0 quit, 3 failed); after each present it calls ScriptedWalkAfterPresent.
#include <cstdint>
#include <string>

#include "platform/WinWindow.h"

struct SWalkSwitches {
    std::string sInputScript;  // a Linux path; empty: no walk
    double fFrameTime = 0;     // 0: the real clock
    bool bHasSeed = false;
    std::uint32_t uSeed = 0;
    bool bAutopilot = false;
    bool bMenuBackground = true;
    int iLaps = 0;             // > 0: the lap count of every race the walk starts
    int iDrawEvery = 1;        // > 1: race frames drawn only every Nth while the script runs
};

SWalkSwitches ReadWalkSwitches(const char* commandLine);

// Loads the script named by the switches; false (logged "Script: ...") when it cannot be read
// or a step is bad: the program then exits with 3. True without a script.
bool BeginScriptedWalk(const SWalkSwitches& switches);
bool ScriptedWalkActive();
// -1: go on; 0: the script said quit; 3: a bad step or a time-out ("Script: ..." logged).
int ScriptedWalkFrame(HWND window, const char* screenId);
void ScriptedWalkAfterPresent();
// Once a race frame, after its world step: whether the walk wants this frame drawn (always true
// without a script or with -drawevery 1). firstFrame starts the race's count afresh; mustDraw is
// a frame the race itself wants seen (a stage change). A skipped frame steps what a drawn one
// steps: the simulation never reads the drawing.
bool ScriptedWalkDrawsRaceFrame(bool firstFrame, bool mustDraw);
void EndScriptedWalk();
// On the fixed clock a race is to repeat itself: whether a model has loaded decides a new
// object's body and an effect's run, so every requested load finishes (everyModel: all models
// are requested first, before the race's first frame).
void FinishLoadsForRepeatableRace(bool everyModel);

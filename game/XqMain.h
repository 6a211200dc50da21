#pragma once
// The program's entry, shaped like the Windows entry point, and what main() hands it.
#include <functional>
#include <initializer_list>
#include <string>

#include "game/XqApp.h"

// The caption of the game's window.
constexpr const char* XQ_CAPTION = "Velkor Racing. v.1.1.120";

// Creates the application object, runs Init, Run and Done, and reports a failed start-up
// in an "Initialization error" box. Returns 0 after a run, 1 when the object cannot be
// created, the start-up failed or an exception ended it.
int XqWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, char* lpCmdLine, int nCmdShow);

// The command line of the Windows entry point from the program's arguments: the arguments
// after the program's name joined by blanks (code page 1251 where the name allows), an
// argument holding a blank in quotation marks.
std::string MakeCommandLine(int argc, const char* const* argv);

// The command line's dash options of the given names ("-name VALUE", names matched without
// regard to case; a quoted value keeps its blanks): apply(name, value) for each, in order.
// Every test switch is read this way after its environment variable, so the command line wins.
void ForEachDashOption(const char* commandLine, std::initializer_list<const char*> names,
                       const std::function<void(const std::string& name, const char* value)>& apply);

// Test switches from the environment (VELKOR_QUIT_AFTER_FRAMES, VELKOR_REFUSE_DEVICES,
// VELKOR_THROW_IN_GRAPHIC) and the command line's dash options ("-quitafterframes 5",
// "-refusedevices 2", "-throwingraphic 1"); the command line wins.
SXqTestSwitches ReadTestSwitches(const char* commandLine);

// The C runtime's start-up seed: the clock layer's time (seconds since 1970, UTC), so that a
// runner's own clock sets it.
unsigned int StartupSeed();

/*
 * Builds the command line, reads the test switches from it and takes the application object from
 * creation to the process's exit status. MakeCommandLine joins the program's arguments into the
 * single string that XqWinMain expects, and ForEachDashOption later splits such a string into
 * names and values. XqWinMain seeds the random generator, hands the switches to the object before
 * Init, and calls Done whether Init succeeded or not.
 */
#include "game/XqMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <cctype>
#include <sstream>

#include "engine/Log.h"
#include "platform/CrtRand.h"
#include "platform/MessageBox.h"
#include "platform/PathResolver.h"
#include "platform/WinTime.h"

namespace {

// A null text, such as an unset environment variable gives, counts as 0, and so does text without
// a leading number.
int ToInt(const char* text) { return text ? std::atoi(text) : 0; }

// The key is compared exactly, so it must come in lower case, as ForEachDashOption delivers it.
void ApplySwitch(SXqTestSwitches& s, const std::string& key, const char* value) {
    if (key == "quitafterframes") s.iQuitAfterFrames = ToInt(value);
    else if (key == "refusedevices") s.iRefuseDevices = ToInt(value);
    else if (key == "throwingraphic") s.bThrowInGraphic = ToInt(value) != 0;
}

}  // namespace

std::string MakeCommandLine(int argc, const char* const* argv) {
    std::string line;
    // Counting starts at 1 because argv[0] is the program's own name.
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        std::string arg = platform::LinuxNameToWin(argv[i]);
        if (!line.empty()) line += ' ';
        if (arg.find(' ') != std::string::npos) line += '"' + arg + '"';
        else line += arg;
    }
    return line;
}

void ForEachDashOption(const char* commandLine, std::initializer_list<const char*> names,
                       const std::function<void(const std::string& name, const char* value)>& apply) {
    if (!commandLine) return;
    std::istringstream words(commandLine);
    std::string word, value;
    while (words >> word) {
        if (word.size() < 2 || word[0] != '-') continue;
        std::string key = word.substr(1);
        // The cast matters for letters above 127 in code page 1251: tolower is undefined for
        // negative values.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bool known = false;
        for (const char* n : names) known = known || key == n;
        if (!known) continue;
        // The next word is taken as the value whatever it looks like; a name at the very end has
        // none and is not applied.
        if (!(words >> value)) break;
        // A quoted path keeps its blanks.
        if (value.size() > 1 && value.front() == '"') {
            // The value "C:\My Dir" in quotes first arrives as "C:\My; getline then adds the rest
            // up to the closing mark, blanks included, and the marks are stripped below. Without a
            // closing mark, the value runs to the end of the line.
            std::string rest;
            while (value.back() != '"' && std::getline(words, rest, '"')) value += rest + '"';
            value = value.size() > 1 && value.back() == '"' ? value.substr(1, value.size() - 2) : value.substr(1);
        }
        apply(key, value.c_str());
    }
}

SXqTestSwitches ReadTestSwitches(const char* commandLine) {
    SXqTestSwitches s;
    ApplySwitch(s, "quitafterframes", std::getenv("VELKOR_QUIT_AFTER_FRAMES"));
    ApplySwitch(s, "refusedevices", std::getenv("VELKOR_REFUSE_DEVICES"));
    ApplySwitch(s, "throwingraphic", std::getenv("VELKOR_THROW_IN_GRAPHIC"));
    ForEachDashOption(commandLine, {"quitafterframes", "refusedevices", "throwingraphic"},
                      [&s](const std::string& key, const char* value) { ApplySwitch(s, key, value); });
    return s;
}

unsigned int StartupSeed() {
    SYSTEMTIME t;
    GetSystemTime(&t);
    std::tm broken{};
    // The tm fields count years from 1900 and months from 0, so January 2024 becomes 124 and 0.
    broken.tm_year = t.wYear - 1900;
    broken.tm_mon = t.wMonth - 1;
    broken.tm_mday = t.wDay;
    broken.tm_hour = t.wHour;
    broken.tm_min = t.wMinute;
    broken.tm_sec = t.wSecond;
    // timegm reads the fields as UTC, matching GetSystemTime; mktime would shift them by the local
    // time zone.
    return static_cast<unsigned int>(timegm(&broken));
}

int XqWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, char* lpCmdLine, int nCmdShow) {
    ShowCursor(FALSE);
    CrtSRand(StartupSeed());

    CXqApp* app = new (std::nothrow) CXqApp();
    if (!app) return 1;
    g_pApp = app;
    // This must come before Init, since the graphics start-up already consults the switches.
    app->SetTestSwitches(ReadTestSwitches(lpCmdLine));

    HWND window = nullptr;
    // A failed start-up ends the process with a status that launchers and scripts can see.
    int status = 0;
    try {
        if (app->Init(hInstance, hPrevInstance, lpCmdLine, nCmdShow, 0, XQ_CAPTION)) {
            app->Run();
            status = app->m_iWalkExit;
        } else {
            status = 1;
            ShowWindow(app->m_hWnd, SW_HIDE);
            ShowCursor(TRUE);
            const char* text = app->m_iInitError == XQ_INIT_ERROR_GRAPHIC ? "Graphic initialization fails."
                                                                         : "Unknown Error.";
            MessageBoxA(nullptr, text, "Initialization error", MB_ICONERROR | MB_OK);
        }
        app->Done();
        // The handle is copied out before the object is deleted, because the window is destroyed
        // further down.
        window = app->m_hWnd;
        ShowWindow(window, SW_SHOW);
        delete app;
        g_pApp = nullptr;
    } catch (...) {
        // The object may be half torn down: it is left alone (g_pApp still holds it).
        status = 1;
        g_Log.FlushTrace();
        // Done gets its own try, so a second exception cannot leave the handler and the window is
        // still destroyed.
        try {
            app->Done();
        } catch (...) {
        }
        window = app->m_hWnd;
    }

    ShowCursor(TRUE);
    // The process ends here: its window goes with it.
    if (window && IsWindow(window)) DestroyWindow(window);
    return status;
}

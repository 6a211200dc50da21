// File names taken from data are joined to the base folder only while they stay below it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "LogCapture.h"
#include "engine/BasePath.h"

namespace {

TEST(BasePath, DataNamesStayBelowTheBaseFolder) {
    // The base folder is a global buffer, so its contents are saved here and put back before the
    // test ends.
    char saved[sizeof(g_szBaseFolder)];
    std::memcpy(saved, g_szBaseFolder, sizeof(saved));
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", "Z:\\game\\");
    LogCapture log;
    // A part that merely starts with dots, such as "..x", is an ordinary name. Parts made of
    // nothing but dots and spaces are refused, as are drive letters, leading slashes, control
    // characters and the empty name.
    struct Case {
        const char* name;
        bool ok;
    } const cases[] = {
        {"Data\\Models\\glider.mdl", true}, {"Data/Tex/a.dds", true},   {"Data\\..x\\a.dds", true},
        {"..\\secret.txt", false},           {"Data\\..\\..\\x", false}, {"C:\\Windows\\x", false},
        {"\\etc\\passwd", false},            {"/etc/passwd", false},     {"Data\\. .\\x", false},
        {"Data\\...\\x", false},             {"", false},                {"Data\\a\tb", false},
    };
    for (const Case& c : cases) {
        // Starts with a value of its own to show that a refusal empties the path instead of
        // leaving the old one.
        std::string path = "unchanged";
        EXPECT_EQ(MakeDataPath(c.name, path, "Test"), c.ok) << c.name;
        EXPECT_EQ(path, c.ok ? std::string("Z:\\game\\") + c.name : std::string()) << c.name;
    }
    std::string none;
    EXPECT_FALSE(MakeDataPath(nullptr, none, "Test"));
    std::memcpy(g_szBaseFolder, saved, sizeof(saved));
    EXPECT_NE(log.Read().find("Test: file name '..\\secret.txt' leaves the base folder; refused"), std::string::npos)
        << log.Read();
}

}  // namespace

#pragma once
// Shared by the record database, manager and options tests: a base folder in a temporary
// folder, the log pointed at it, a fake clock, and a byte builder for hand-written files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"
#include "engine/Log.h"
#include "resources/ResourceEngine.h"
#include "platform/PathResolver.h"
#include "platform/WinTime.h"

namespace dbtest {

// Little-endian bytes written by hand.
struct Bytes {
    std::string s;
    Bytes& i32(std::int32_t v) {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& f32(float v) {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    // A name in a zero-filled 32-byte field.
    Bytes& name32(const char* text) {
        char buf[32] = {};
        std::strncpy(buf, text, 31);
        s.append(buf, 32);
        return *this;
    }
    Bytes& raw(const std::string& bytes) {
        s += bytes;
        return *this;
    }
    // A text with its terminator.
    Bytes& text(const char* t) {
        s.append(t, std::strlen(t) + 1);
        return *this;
    }
};

// Table "Cars": DELETED (int), Name (text), Speed (float), Laps (int).
// CAR1 = Alpha, 1.5, 3; CAR2 soft-deleted, Beta; EMPTY has no values.
inline std::string GoldenTab() {
    return Bytes()
        .i32(1).i32(4)
        .i32(1).name32("Cars").i32(4)
        .i32(1).i32(1).name32("DELETED").i32(1)
        .i32(1).i32(2).name32("Name").i32(0)
        .i32(1).i32(3).name32("Speed").i32(2)
        .i32(1).i32(4).name32("Laps").i32(1)
        .s;
}

inline std::string GoldenData() {
    return Bytes()
        .i32(2).i32(6).text("Alpha").i32(3).i32(4).f32(1.5f).i32(4).i32(4).i32(3)  // CAR1, 38 bytes
        .i32(1).i32(4).i32(1).i32(2).i32(5).text("Beta")                         // CAR2, 25 bytes
        .s;
}

inline std::string GoldenInd() {
    return Bytes()
        .i32(3)
        .i32(1).name32("CAR1").i32(0).i32(38)
        .i32(1).name32("CAR2").i32(38).i32(25)
        .i32(1).name32("EMPTY").i32(63).i32(0)
        .s;
}

// The three files above as "Data\\Test.dat" below a folder.
inline void WriteGolden(const std::filesystem::path& base) {
    testsupport::WriteFile(base / "Data/Test.tab", GoldenTab());
    testsupport::WriteFile(base / "Data/Test.ind", GoldenInd());
    testsupport::WriteFile(base / "Data/Test.dat", GoldenData());
}

class BaseFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(m_savedBase, g_szBaseFolder, sizeof(m_savedBase));
        std::string base = platform::ToWinPath(m_dir.Str());
        if (base.empty() || base.back() != '\\') base += '\\';
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", base.c_str());
        m_savedLog = g_Log.GetFolder();
        g_Log.SetFolder(base.c_str());
        g_Log.ForgetLastMessage();
        platform::SetClock(&m_clock);
    }
    void TearDown() override {
        platform::SetClock(nullptr);
        g_Log.SetFolder(m_savedLog.c_str());
        g_Log.ForgetLastMessage();
        std::memcpy(g_szBaseFolder, m_savedBase, sizeof(m_savedBase));
    }
    std::filesystem::path Path(const std::string& rel) const { return m_dir.Path() / rel; }
    std::string ErrorLog() const { return testsupport::ReadFile(m_dir.Path() / "error.log"); }
    double ClockSeconds() const { return static_cast<double>(m_clock.counter) / static_cast<double>(m_clock.frequency); }

    testsupport::TempDir m_dir{"db"};
    platform::FakeClock m_clock;

private:
    char m_savedBase[256];
    std::string m_savedLog;
};

}  // namespace dbtest

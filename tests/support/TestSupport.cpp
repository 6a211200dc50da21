#include "TestSupport.h"

#include <atomic>
#include <cstdio>
#include <sys/wait.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

static fs::path EnvPath(const char* name, const fs::path& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? fs::path(v) : fallback;
}

std::string Quoted(const fs::path& path) {
    // Built by appending: a literal put before a temporary string trips gcc's overlap check.
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

fs::path SourceDir() { return EnvPath("VELKOR_SOURCE_DIR", VELKOR_SOURCE_DIR_BUILTIN); }
fs::path BinaryDir() { return EnvPath("VELKOR_BINARY_DIR", VELKOR_BINARY_DIR_BUILTIN); }

TempDir::TempDir(const std::string& tag) {
    static std::atomic<int> counter{0};
    fs::path base = BinaryDir() / "test-tmp";
    m_path = base / (tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(m_path);
    fs::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace testsupport

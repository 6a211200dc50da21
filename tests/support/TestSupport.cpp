#include "TestSupport.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tools/lib/SampleData.h"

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

namespace {

// The program's own file's name, and its change time and size: a relinked program (whose
// writer may write other bytes) never takes a folder an older one wrote. False when unknown.
bool ProgramKey(std::string& name, std::string& stamp) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    struct stat st{};
    if (ec || ::stat(self.c_str(), &st) != 0) return false;
    char text[64];
    std::snprintf(text, sizeof(text), "%llx.%llx-%llx", static_cast<unsigned long long>(st.st_mtim.tv_sec),
                  static_cast<unsigned long long>(st.st_mtim.tv_nsec), static_cast<unsigned long long>(st.st_size));
    name = self.filename().string() + "-";
    stamp = text;
    return true;
}

// Holds an exclusive lock on a file for the object's life (released at close, also on a crash).
class FileLock {
public:
    explicit FileLock(const fs::path& path) : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The program's written folder, written first when missing; empty when it cannot be had.
fs::path CachedSampleBase() {
    std::string program, stamp;
    if (!ProgramKey(program, stamp)) return {};
    const fs::path root = BinaryDir() / "test-cache";
    std::error_code ec;
    fs::create_directories(root, ec);
    FileLock lock(root / (program + "lock"));
    if (!lock.Held()) return {};
    const fs::path cache = root / (program + stamp + "-sample-base");
    if (fs::exists(cache / "Data" / "VelkorDB.dat", ec)) return cache;
    // Written beside and moved in whole: a case that crashed while writing leaves no half folder.
    const fs::path next = root / (program + stamp + "-sample-base.new");
    fs::remove_all(next, ec);
    if (!sampledata::WriteSampleBase(next, nullptr)) return {};
    // The folders of this program's earlier builds are of no further use.
    for (const auto& e : fs::directory_iterator(root, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(program, 0) == 0 && name != program + "lock" && e.path() != next) fs::remove_all(e.path(), ec);
    }
    fs::rename(next, cache, ec);
    return ec ? fs::path() : cache;
}

// The folder CTest's run wrote once for every program (VELKOR_SAMPLE_BASE, fixture
// "sample_base") when it names one, else the program's own.
fs::path SampleBaseSource() {
    const fs::path run = EnvPath("VELKOR_SAMPLE_BASE", {});
    std::error_code ec;
    if (!run.empty() && fs::exists(run / "Data" / "VelkorDB.dat", ec)) return run;
    return CachedSampleBase();
}

}  // namespace

bool CopySampleBase(const fs::path& base, std::string* error) {
    static const fs::path cache = SampleBaseSource();
    std::error_code ec;
    if (!cache.empty()) {
        fs::create_directories(base, ec);
        if (!ec) fs::copy(cache, base, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (!ec) return true;
    }
    // No folder to copy (or the copy failed): write this one as the program would.
    return sampledata::WriteSampleBase(base, error);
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

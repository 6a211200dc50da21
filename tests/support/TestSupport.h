#pragma once
// Helpers shared by the test folders.
#include <filesystem>
#include <string>

namespace testsupport {

// A fresh, empty folder below the build tree, removed when the object goes away.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "tmp");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::string Str() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

// Writes bytes or text to a file, creating its folder.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// Runs a shell command and returns what it printed on standard output; status gets its exit
// code (-1 when it did not exit normally).
std::string RunCommand(const std::string& command, int* status = nullptr);
// A path quoted for the shell (paths of the tests' own folders hold no quote).
std::string Quoted(const std::filesystem::path& path);

// The source tree (for checked-in fixtures) and the build tree.
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

// The sample base folder (sampledata::WriteSampleBase) copied into `base`. Under CTest it is
// the folder the run wrote once (VELKOR_SAMPLE_BASE, fixture "sample_base": a program whose
// files call this or use GLStage.h gets both). Started otherwise, a test program writes it
// once: its first case, under a lock, fills a folder of the build tree named after the
// program's own file, and every case after copies that (CTest starts each test suite as a
// program of its own). SampleData.TwoRunsWriteTheSameBytes calls the writer itself.
bool CopySampleBase(const std::filesystem::path& base, std::string* error = nullptr);

}  // namespace testsupport

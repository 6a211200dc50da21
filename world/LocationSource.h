#pragma once
// Where the location reads its file from: a plain file or a file inside a pack. The reader
// needs the length to check every offset of the file before it uses it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ILocationSource {
public:
    virtual ~ILocationSource() = default;
    // Reads exactly n bytes at the position and advances it; false on a short read.
    virtual bool Read(void* dst, std::int32_t n) = 0;
    virtual bool Seek(std::int64_t position) = 0;
    virtual std::int64_t Tell() = 0;
    virtual std::int64_t GetLength() = 0;
};

// Bytes held in memory (a file read whole from a pack, or a test's fixture).
class CLocationMemorySource : public ILocationSource {
public:
    explicit CLocationMemorySource(std::vector<std::uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    bool Read(void* dst, std::int32_t n) override;
    bool Seek(std::int64_t position) override;
    std::int64_t Tell() override { return m_iPos; }
    std::int64_t GetLength() override { return static_cast<std::int64_t>(m_Bytes.size()); }

private:
    std::vector<std::uint8_t> m_Bytes;
    std::int64_t m_iPos = 0;
};

// Opens a location file for reading through the file manager (from the packs when one holds
// it, else from disk); null when there is no such file.
std::unique_ptr<ILocationSource> OpenLocationSource(const char* winPath);

/*
 * Gives the location reader one seekable byte stream over two kinds of storage: a file manager
 * handler, closed when its source is destroyed, or a byte vector in memory. OpenLocationSource
 * builds the handler kind. Both accept seeks from 0 up to and including the length.
 */
#include "world/LocationSource.h"

#include <cstring>

#include "engine/FileManager.h"

namespace {

// A handler of the file manager: a file inside a pack when one holds it, else on disk.
class CLocationHandlerSource : public ILocationSource {
public:
    explicit CLocationHandlerSource(IFileHandler* handler) : m_pHandler(handler) {}
    // The source owns the handler from construction on, so nobody else may close it.
    ~CLocationHandlerSource() override { CloseFileHandler(m_pHandler); }
    bool Read(void* dst, std::int32_t n) override { return n >= 0 && ReadFully(m_pHandler, dst, n); }
    bool Seek(std::int64_t position) override {
        if (position < 0 || position > GetLength()) return false;
        return m_pHandler->Seek(static_cast<int>(position), 0);
    }
    std::int64_t Tell() override { return m_pHandler->Tell(); }
    std::int64_t GetLength() override { return m_pHandler->GetLength(); }

private:
    IFileHandler* m_pHandler;
};

}  // namespace

bool CLocationMemorySource::Read(void* dst, std::int32_t n) {
    // m_iPos is 64-bit, so the sum cannot wrap. With 10 bytes and position 8, n = 2 passes, while
    // n = 3 fails and leaves the position at 8.
    if (n < 0 || m_iPos + n > static_cast<std::int64_t>(m_Bytes.size())) return false;
    if (n > 0) std::memcpy(dst, m_Bytes.data() + m_iPos, static_cast<std::size_t>(n));
    m_iPos += n;
    return true;
}

bool CLocationMemorySource::Seek(std::int64_t position) {
    if (position < 0 || position > static_cast<std::int64_t>(m_Bytes.size())) return false;
    m_iPos = position;
    return true;
}

std::unique_ptr<ILocationSource> OpenLocationSource(const char* winPath) {
    IFileHandler* handler = OpenFileHandler(winPath ? winPath : "", true);
    if (!handler) return nullptr;
    return std::make_unique<CLocationHandlerSource>(handler);
}

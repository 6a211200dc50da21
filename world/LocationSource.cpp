#include "world/LocationSource.h"

#include <cstring>

#include "engine/FileManager.h"
#include "platform/PathResolver.h"

namespace {

// A handler of the file manager: a file inside a pack when one holds it, else on disk.
class CLocationHandlerSource : public ILocationSource {
public:
    CLocationHandlerSource(IFileManager* manager, IFileHandler* handler) : m_pManager(manager), m_pHandler(handler) {}
    ~CLocationHandlerSource() override {
        if (m_pHandler) m_pManager->Close(m_pHandler);
    }
    bool Read(void* dst, std::int32_t n) override { return n >= 0 && ReadFully(m_pHandler, dst, n); }
    bool Seek(std::int64_t position) override {
        if (position < 0 || position > GetLength()) return false;
        return m_pHandler->Seek(static_cast<int>(position), 0);
    }
    std::int64_t Tell() override { return m_pHandler->Tell(); }
    std::int64_t GetLength() override { return m_pHandler->GetLength(); }

private:
    IFileManager* m_pManager;
    IFileHandler* m_pHandler;
};

}  // namespace

CLocationDiskSource::~CLocationDiskSource() {
    if (m_pFile) std::fclose(m_pFile);
}

bool CLocationDiskSource::Open(const char* winPath) {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = platform::OpenFile(winPath ? winPath : "", "rb");
    m_iLength = 0;
    if (!m_pFile) return false;
    if (std::fseek(m_pFile, 0, SEEK_END) != 0) return false;
    long length = std::ftell(m_pFile);
    if (length < 0 || std::fseek(m_pFile, 0, SEEK_SET) != 0) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
        return false;
    }
    m_iLength = length;
    return true;
}

bool CLocationDiskSource::Read(void* dst, std::int32_t n) {
    if (!m_pFile || n < 0) return false;
    return std::fread(dst, 1, static_cast<std::size_t>(n), m_pFile) == static_cast<std::size_t>(n);
}

bool CLocationDiskSource::Seek(std::int64_t position) {
    if (!m_pFile || position < 0 || position > m_iLength) return false;
    return std::fseek(m_pFile, static_cast<long>(position), SEEK_SET) == 0;
}

std::int64_t CLocationDiskSource::Tell() { return m_pFile ? std::ftell(m_pFile) : 0; }

bool CLocationMemorySource::Read(void* dst, std::int32_t n) {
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
    if (IFileManager* manager = g_pFileManager) {
        IFileHandler* handler = manager->Open(winPath ? winPath : "", true);
        if (!handler) return nullptr;
        return std::make_unique<CLocationHandlerSource>(manager, handler);
    }
    auto disk = std::make_unique<CLocationDiskSource>();
    if (!disk->Open(winPath)) return nullptr;
    return disk;
}

/*
 * Serialises a location into one byte buffer and writes it out. Build lays down the header, the
 * optional chunks, a directory with one record per cell and then the cell blocks, and each
 * directory record holds the absolute offset of its block. WriteFile runs Build first, so a
 * location that fails the checks never touches the file on disk. Numbers go out in the machine's
 * own byte order.
 */
#include "tools/lib/LocationWriter.h"

#include <cstring>
#include <string_view>
#include <system_error>

#include "engine/MemoryStream.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"

namespace {

// Copies the value's raw bytes, so T must be trivially copyable and its size sets the width of the
// field in the file.
template <class T>
void Put(std::vector<std::uint8_t>& out, const T& value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

void PutBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

}  // namespace

bool CLocationWriter::Build(std::vector<std::uint8_t>& out) const {
    if (iWidth < 2 || iHeight < 2) return false;
    // A width of 65 gives (63 >> 6) + 1 = 1 cell across, and 66 gives 2.
    const int count = CellsX() * CellsY();
    if (static_cast<int>(cells.size()) != count) return false;
    out.clear();

    // Has to match the chunks written below; all water records share one chunk.
    std::int32_t chunks = (water.empty() ? 0 : 1) + (bWriteEnvironment ? 1 : 0) + static_cast<std::int32_t>(extraChunks.size());
    std::uint8_t header[loc::kHeaderSize] = {};
    std::memcpy(header + loc::kHeaderWidthOffset, &iWidth, 4);
    std::memcpy(header + loc::kHeaderHeightOffset, &iHeight, 4);
    std::memcpy(header + loc::kHeaderChunkCountOffset, &chunks, 4);
    std::memcpy(header + loc::kHeaderHorizonOffset, &idHorizon, sizeof(SNameID));
    PutBytes(out, header, sizeof(header));

    if (!water.empty()) {
        Put(out, std::int32_t{loc::kChunkWater});
        Put(out, std::int32_t{loc::kWaterVersion});
        Put(out, static_cast<std::int32_t>(water.size() * loc::kWaterRecordSize));
        for (const MapWater& w : water) PutBytes(out, &w, loc::kWaterRecordSize);
    }
    if (bWriteEnvironment) {
        CMemoryStream s;
        environment.SaveToStream(s);
        Put(out, std::int32_t{loc::kChunkEnvironment});
        // A version below 256 is raised to 256 in the chunk's header only; the payload is already
        // saved.
        Put(out, environment.iVersion >= 256 ? environment.iVersion : std::int32_t{256});
        Put(out, s.GetPosition());
        PutBytes(out, s.GetData(), static_cast<std::size_t>(s.GetPosition()));
    }
    for (const SLocationRawChunk& c : extraChunks) {
        Put(out, c.iType);
        Put(out, c.iVersion);
        Put(out, static_cast<std::int32_t>(c.payload.size()));
        PutBytes(out, c.payload.data(), c.payload.size());
    }

    // The directory's size is fixed by the cell count, so block offsets are known before any block
    // is written. They hold only while the bytes put for each cell below add up to kCellBlockSize.
    const std::size_t dirStart = out.size();
    const std::size_t blocksStart = dirStart + static_cast<std::size_t>(count) * loc::kDirRecordSize;
    for (int i = 0; i < count; ++i) {
        const std::int32_t offset = static_cast<std::int32_t>(blocksStart + static_cast<std::size_t>(i) * loc::kCellBlockSize);
        Put(out, offset);
        PutBytes(out, cells[i].fBoxMin, 12);
        PutBytes(out, cells[i].fBoxMax, 12);
        const std::uint8_t unused[48] = {};
        PutBytes(out, unused, sizeof(unused));
    }
    for (const SLocationCellPlanes& c : cells) {
        Put(out, c.iWater);
        PutBytes(out, c.coarse, sizeof(c.coarse));
        PutBytes(out, c.full, sizeof(c.full));
    }
    return true;
}

bool WriteFileReplacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // The error code keeps create_directories from throwing; the result rests on the write alone.
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return platform::WriteFileAtomically(platform::ToWinPath(path.string()), data);
}

bool CLocationWriter::WriteFile(const std::filesystem::path& path) const {
    std::vector<std::uint8_t> bytes;
    return Build(bytes) && WriteFileReplacing(path, bytes);
}

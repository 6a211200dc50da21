// Map::Load: the header, the chunks and the cell directory of a location file. Every count
// and offset is checked against its limit and the file's length before it is used.
#include <cstring>
#include <vector>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "world/Location.h"

namespace {

// Reads n bytes at the source's position into a stream that the checked reads then parse.
bool ReadBlock(ILocationSource& source, std::int64_t n, CMemoryStream& stream) {
    // A stream counts its bytes in 32 bits, so a length above 0x7FFFFFFF is refused before the
    // casts below could cut it short.
    if (n < 0 || n > 0x7FFFFFFF) return false;
    stream.Reset(static_cast<std::int32_t>(n));
    // A length of zero skips the read and succeeds, so an empty chunk is not an error.
    if (n > 0 && !source.Read(stream.GetData(), static_cast<std::int32_t>(n))) return false;
    stream.SetPosition(0);
    stream.SetEnd(static_cast<std::int32_t>(n));
    return true;
}

// The last of the 32 name bytes is forced to zero, so a name that fills its field still ends
// inside it. The id is run-time data, and whatever the file held there is replaced by -2.
void TerminateName(SNameID& id) {
    id.szID[31] = 0;
    id.iID = -2;
}

}  // namespace

// The radius is the distance from the centre to the minimum corner, so the sphere encloses the
// box. A flat box from 0 0 0 to 640 640 0 gives the centre 320 320 0 and a radius of about 452.5.
void SMapBounds::UpdateSphere() {
    vCenter = D3DXVECTOR3((fMin[0] + fMax[0]) * 0.5f, (fMin[1] + fMax[1]) * 0.5f, (fMin[2] + fMax[2]) * 0.5f);
    const float dx = vCenter.x - fMin[0], dy = vCenter.y - fMin[1], dz = vCenter.z - fMin[2];
    fRadius = std::sqrt(dx * dx + dy * dy + dz * dz);
}

Map::Map() : m_iWidth(0), m_iHeight(0), m_iCellsX(0), m_iCellsY(0) {}

MapCellInfo* Map::GetCellInfo(int x, int y) {
    if (x < 0 || y < 0 || x >= m_iCellsX || y >= m_iCellsY) return nullptr;
    // The table is indexed by row first, so y comes before x.
    return &m_aCells[y][x];
}

const MapCellInfo* Map::GetCellInfo(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_iCellsX || y >= m_iCellsY) return nullptr;
    return &m_aCells[y][x];
}

// Clears the whole table, not only the m_iCellsX by m_iCellsY part that the current location uses.
void Map::ResetCellTable() {
    for (auto& row : m_aCells)
        for (MapCellInfo& cell : row) cell = MapCellInfo();
}

// Load calls this with one of the three known versions and a size that is not negative. The new
// records replace the whole table, so the last water chunk of a file wins.
bool Map::ReadWaterChunk(ILocationSource& source, std::int32_t version, std::int32_t size) {
    XTRY
    int recordSize = version == loc::kWaterVersionOld      ? loc::kWaterRecordOldSize
                     : version == loc::kWaterVersionPadded ? loc::kWaterRecordPaddedSize
                                                           : loc::kWaterRecordSize;
    // Only whole records count: 230 bytes of version 258 give 2 records, and the 6 bytes left over
    // are passed by, since Load steps on by the chunk's declared size.
    const int count = size / recordSize;
    CMemoryStream stream;
    if (!ReadBlock(source, static_cast<std::int64_t>(count) * recordSize, stream)) {
        g_Log.Error("Map::Load can`t read the water table");
        return false;
    }
    m_Water.SetSize(count);
    for (int i = 0; i < count; ++i) {
        MapWater& w = m_Water[i];
        w = MapWater{};
        if (version == loc::kWaterVersionOld) {
            char name1[32], name2[32];
            // The old record takes 24 + 32 + 16 + 60 + 32 + 64 = 228 bytes. The first 24 fill
            // uColor to fLevel, and the 16 fill iFrames to iKind; the skipped parts have no field
            // here.
            if (!stream.ReadChecked(&w, 24) || !stream.ReadChecked(name1, 32) ||
                !stream.ReadChecked(&w.iFrames, 16) || !stream.SkipChecked(60) ||
                !stream.ReadChecked(name2, 32) || !stream.SkipChecked(64))
                return false;
            w.idTexture = MakeNameID(name1);
            w.idTexture2 = MakeNameID(name2);
        } else {
            // The 112 bytes end just before iReflection: 24 for the numbers, twice 36 for the
            // names with their ids, and 16 for the rest.
            if (!stream.ReadChecked(&w, loc::kWaterRecordSize)) return false;
            if (version == loc::kWaterVersionPadded && !stream.SkipChecked(4)) return false;
        }
        TerminateName(w.idTexture);
        TerminateName(w.idTexture2);
        w.iReflection = -1;
    }
    return true;
    XCATCH("Map::ReadWaterChunk")
}

// The directory follows the last chunk directly, so its place is known only after every chunk has
// been stepped over. A failure part way can leave the size, water or environment already changed.
bool Map::Load(ILocationSource& source) {
    XTRY
    const std::int64_t length = source.GetLength();
    CMemoryStream stream;
    if (length < loc::kHeaderSize || !source.Seek(0) || !ReadBlock(source, loc::kHeaderSize, stream)) {
        g_Log.Error("Map::Load location file of %lld bytes has no header", static_cast<long long>(length));
        return false;
    }
    std::int32_t width = 0, height = 0, chunks = 0;
    stream.SetPosition(loc::kHeaderWidthOffset);
    // The four fields lie one after another from offset 132, so their order here must match the
    // file.
    if (!stream.ReadChecked(width) || !stream.ReadChecked(height) || !stream.ReadChecked(chunks) ||
        !stream.ReadChecked(m_HorizonModel))
        return false;
    m_HorizonModel.iID = -2;
    // A size of 65 gives (63 >> 6) + 1 = 1 cell, 66 gives 2, and 4097 gives 64, the most the cell
    // table holds. Sizes below 2 are refused first, before they reach the shift.
    if (width < 2 || height < 2 || ((width - 2) >> 6) + 1 > loc::kMaxCells || ((height - 2) >> 6) + 1 > loc::kMaxCells) {
        g_Log.Error("Map::Load location size %d x %d is outside 2..%d", width, height, loc::kMaxCells * 64 + 1);
        return false;
    }
    if (chunks < 0) {
        g_Log.Error("Map::Load negative chunk count %d", chunks);
        return false;
    }
    m_iWidth = width;
    m_iHeight = height;
    m_iCellsX = ((width - 2) >> 6) + 1;
    m_iCellsY = ((height - 2) >> 6) + 1;

    // The position has 64 bits, so adding a 32-bit size cannot overflow before it is compared with
    // the length.
    std::int64_t pos = loc::kHeaderSize;
    // The chunk count needs no upper limit: each pass uses up at least 12 bytes, so a count that
    // is too large fails at the end of the file.
    for (std::int32_t c = 0; c < chunks; ++c) {
        std::int32_t type = 0, version = 0, size = 0;
        if (pos + loc::kChunkHeaderSize > length || !source.Seek(pos) ||
            !ReadBlock(source, loc::kChunkHeaderSize, stream) || !stream.ReadChecked(type) ||
            !stream.ReadChecked(version) || !stream.ReadChecked(size)) {
            g_Log.Error("Map::Load chunk %d of %d lies beyond the end of the file", c, chunks);
            return false;
        }
        pos += loc::kChunkHeaderSize;
        if (size < 0 || pos + size > length) {
            g_Log.Error("Map::Load chunk %d (type %d) of %d bytes passes the end of the file", c, type, size);
            return false;
        }
        if (type == loc::kChunkWater && (version == loc::kWaterVersionOld || version == loc::kWaterVersionPadded ||
                                         version == loc::kWaterVersion)) {
            if (!ReadWaterChunk(source, version, size)) {
                g_Log.Error("Map::Load damaged water chunk");
                return false;
            }
        } else if (type == loc::kChunkEnvironment) {
            if (!ReadBlock(source, size, stream) || !m_Environment.LoadFromStream(stream, size)) {
                g_Log.Error("Map::Load damaged environment chunk");
                return false;
            }
            // An environment chunk overrides the horizon model named in the header.
            m_HorizonModel = m_Environment.idHorizon;
        }
        // Steps by the declared size, whatever was read, so unknown types and water versions are
        // skipped.
        pos += size;
    }

    const int cellCount = m_iCellsX * m_iCellsY;
    const std::int64_t dirSize = static_cast<std::int64_t>(cellCount) * loc::kDirRecordSize;
    if (pos + dirSize > length || !source.Seek(pos) || !ReadBlock(source, dirSize, stream)) {
        g_Log.Error("Map::Load the cell directory of %d cells passes the end of the file", cellCount);
        return false;
    }
    for (int y = 0; y < m_iCellsY; ++y) {
        for (int x = 0; x < m_iCellsX; ++x) {
            MapCellInfo& cell = m_aCells[y][x];
            cell = MapCellInfo();
            // One record is 4 + 12 + 12 + 48 = 76 bytes, kDirRecordSize; the last 48 are not used.
            if (!stream.ReadChecked(cell.iOffset) || !stream.ReadChecked(cell.bounds.fMin, 12) ||
                !stream.ReadChecked(cell.bounds.fMax, 12) || !stream.SkipChecked(48))
                return false;
            // The sum is made in 64 bits because an offset near the 32-bit limit would overflow.
            // The full 101928 bytes must fit, which covers both the coarse and the full part of
            // the block.
            if (cell.iOffset < 0 || static_cast<std::int64_t>(cell.iOffset) + loc::kCellBlockSize > length) {
                g_Log.Error("Map::Load cell %d %d data at %d passes the end of the file", x, y, cell.iOffset);
                return false;
            }
            cell.bounds.UpdateSphere();
        }
    }

    // The water index of every block is checked now, so that a damaged cell refuses the
    // track instead of failing in the middle of the race.
    for (int y = 0; y < m_iCellsY; ++y) {
        for (int x = 0; x < m_iCellsX; ++x) {
            std::int32_t water = 0;
            if (!source.Seek(m_aCells[y][x].iOffset) || !source.Read(&water, 4)) {
                g_Log.Error("Map::Load can`t read cell %d %d", x, y);
                return false;
            }
            // The block begins with its water index, and -1 means no water. This needs the
            // finished water table: with no water records only -1 passes.
            if (water < -1 || water >= m_Water.GetCount()) {
                g_Log.Error("Map::Load cell %d %d names water %d of %d", x, y, water, m_Water.GetCount());
                return false;
            }
        }
    }
    return true;
    XCATCH("Map::Load")
}

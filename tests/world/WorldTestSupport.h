#pragma once
// Fixtures of the landscape tests: small locations from a height function and a source that
// records what is read.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/LogCapture.h"
#include "tools/lib/LocationWriter.h"
#include "world/Location.h"

namespace worldtest {

using HeightFn = std::function<float(int gx, int gy)>;
using FlagsFn = std::function<std::uint32_t(int gx, int gy)>;

// A location of cellsX x cellsY cells whose vertex (gx, gy) has the given height and flags;
// colour encodes the vertex (gx | gy << 12), the coarse planes repeat every second vertex.
inline std::unique_ptr<CLocationWriter> MakeWriter(int cellsX, int cellsY, const HeightFn& height,
                                                   const FlagsFn& flags = nullptr) {
    auto w = std::make_unique<CLocationWriter>();
    w->iWidth = cellsX * 64 + 1;
    w->iHeight = cellsY * 64 + 1;
    w->cells.assign(static_cast<std::size_t>(cellsX) * cellsY, SLocationCellPlanes());
    for (int cy = 0; cy < cellsY; ++cy)
        for (int cx = 0; cx < cellsX; ++cx) {
            SLocationCellPlanes& c = w->cells[static_cast<std::size_t>(cy) * cellsX + cx];
            for (int r = 0; r < 65; ++r)
                for (int k = 0; k < 65; ++k) {
                    const int gx = 64 * cx + k, gy = 64 * cy + r, i = r * 65 + k;
                    const float h = height(gx, gy);
                    std::memcpy(&c.full[0][i], &h, 4);
                    c.full[1][i] = flags ? flags(gx, gy) : 0u;
                    c.full[2][i] = static_cast<std::uint32_t>(gx | (gy << 12));
                    c.full[3][i] = 0x11111111u;
                    c.full[4][i] = 0;
                }
            for (int r = 0; r < 33; ++r)
                for (int k = 0; k < 33; ++k) {
                    const int gx = 64 * cx + 2 * k, gy = 64 * cy + 2 * r, i = r * 33 + k;
                    const long h = std::lround(height(gx, gy));
                    const std::uint32_t water = flags && (flags(gx, gy) & 0xFF00u) ? 1u : 0u;
                    c.coarse[0][i] = static_cast<std::uint16_t>(static_cast<std::int16_t>(h)) | (water << 24);
                    c.coarse[1][i] = static_cast<std::uint32_t>(gx | (gy << 12)) | 0x800000u;  // marks coarse
                    c.coarse[2][i] = 0x22222222u;
                    c.coarse[3][i] = 0;
                }
            c.fBoxMin[0] = 640.0f * cx;
            c.fBoxMin[1] = 640.0f * cy;
            c.fBoxMax[0] = 640.0f * cx + 640.0f;
            c.fBoxMax[1] = 640.0f * cy + 640.0f;
        }
    return w;
}

inline std::vector<std::uint8_t> Bytes(const CLocationWriter& w) {
    std::vector<std::uint8_t> out;
    w.Build(out);
    return out;
}

// Reads from bytes in memory and records every read as {position, count}.
class RecordingSource : public ILocationSource {
public:
    explicit RecordingSource(std::vector<std::uint8_t> bytes) : m_Inner(std::move(bytes)) {}
    bool Read(void* dst, std::int32_t n) override {
        reads.push_back({m_Inner.Tell(), n});
        return m_Inner.Read(dst, n);
    }
    bool Seek(std::int64_t position) override { return m_Inner.Seek(position); }
    std::int64_t Tell() override { return m_Inner.Tell(); }
    std::int64_t GetLength() override { return m_Inner.GetLength(); }

    struct SRead {
        std::int64_t pos;
        std::int32_t count;
    };
    std::vector<SRead> reads;

private:
    CLocationMemorySource m_Inner;
};

// A location read from bytes, its cells loaded in both forms.
inline std::unique_ptr<CLocation> LoadFromBytes(const std::vector<std::uint8_t>& bytes, bool preload = true) {
    auto loc = std::make_unique<CLocation>();
    CLocationMemorySource source(bytes);
    if (!loc->Load(source)) return nullptr;
    loc->SetCellSource(std::make_unique<CLocationMemorySource>(bytes));
    if (preload) {
        const int n = loc->GetCellsX() * loc->GetCellsY();
        loc->SetPoolSizes(n, n);
        for (int y = 0; y < loc->GetCellsY(); ++y)
            for (int x = 0; x < loc->GetCellsX(); ++x) loc->LoadCell(x, y, true);
    }
    return loc;
}

}  // namespace worldtest

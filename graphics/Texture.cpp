/*
 * Loads picture files into Direct3D 8 textures. A TM file is parsed here: header check, choice of
 * a first level by the reduction, then either DXT5 blocks or bit planes that are joined into ARGB
 * texels. The other extensions go to D3DX. Where the file's own lower levels are not used, each
 * one is box-filtered from the level above it and encoded in the texture's format. An object holds
 * one texture reference, dropped before each load and on destruction, so a failed load leaves it
 * without a texture.
 */
#include "graphics/Texture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "engine/PackFiles.h"
#include "graphics/Graphic.h"
#include "platform/d3d8/D3DFormat.h"
#include "platform/d3dx8/D3DXTex.h"

namespace {

// Sides beyond this are taken as a damaged header.
constexpr int kMaxSide = 16384;

// Rounds down: 640 gives 9, because 2^9 is 512. Zero and negative values give 0.
int Log2(int v) {
    int l = 0;
    while (v > 1) {
        v >>= 1;
        ++l;
    }
    return l;
}

// Counts levels until the longer side reaches 1, so 256 x 64 gives 1 + 8 = 9.
int FullChain(int w, int h) { return 1 + std::max(Log2(w), Log2(h)); }

// Builds the value byte by byte, lowest first, so the pointer needs no alignment; the additions
// are done unsigned because shifting a set top bit into a signed int is best avoided.
std::int32_t I32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Buffers a load writes in whole before it reads them are left unzeroed: the zeroing pass over
// fresh pages was a good part of a large texture's load, and the first menu waits for its loads.
template <typename T>
struct SNoZeroAllocator : std::allocator<T> {
    // The vector asks for its allocator through rebind. One inherited from std::allocator would
    // name std::allocator again and lose the construct functions below.
    template <typename U>
    struct rebind {
        using other = SNoZeroAllocator<U>;
    };
    SNoZeroAllocator() = default;
    template <typename U>
    SNoZeroAllocator(const SNoZeroAllocator<U>&) noexcept {}
    // Default-initialises, which for an integer writes nothing: a vector built from a count alone
    // holds indeterminate values until the caller stores every element.
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    // Construction from a value still writes it, so Texels(n, 0u) is zero-filled while Texels(n)
    // is not.
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using Texels = std::vector<std::uint32_t, SNoZeroAllocator<std::uint32_t>>;

// The four nibbles of a 16-bit word, nibble k moved to bits 8k..8k+3.
std::uint32_t SpreadNibbles(std::uint32_t v) {
    // With 0xABCD the first step separates the bytes to 0x00AB00CD and the second separates the
    // nibbles to 0x0A0B0C0D. Each result byte has its upper half free for a second nibble.
    v = (v | (v << 8)) & 0x00FF00FFu;
    return (v | (v << 4)) & 0x0F0F0F0Fu;
}

// Bytes per texel of a plane-data kind in the file.
int PlaneBytes(int format) { return format == D3DFMT_A8R8G8B8 ? 4 : 3; }

// Writes w x h ARGB words into a locked level in the level's format.
bool StoreLevel(IDirect3DTexture8* texture, UINT level, const std::uint32_t* argb, int w, int h) {
    // The format is asked of the level itself, so the same ARGB words can fill 32-bit and 16-bit
    // textures alike.
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(level, &desc))) return false;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) return false;
    // The result is kept rather than returned at once, because the level must be unlocked whether
    // or not the encoding succeeded.
    bool ok = platform::d3d8::EncodeFromARGB(desc.Format, argb, static_cast<UINT>(w), static_cast<UINT>(h),
                                             static_cast<std::uint8_t*>(locked.pBits), static_cast<UINT>(locked.Pitch));
    texture->UnlockRect(level);
    return ok;
}

// Builds levels 1.. of a texture from the ARGB texels of level 0 with the 2 x 2 box.
void BuildLevels(IDirect3DTexture8* texture, Texels texels, int w, int h) {
    // Takes the texels by value and uses them up: after each turn they are the level just made,
    // the source of the next. Level 0 is left to the caller, and a one-level texture skips the
    // loop.
    for (UINT level = 1; level < texture->GetLevelCount(); ++level) {
        int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        Texels next(static_cast<std::size_t>(nw) * nh);
        // The box reads two columns and two rows, so it cannot run once a side is 1. From there
        // every second texel is taken, clamped to the edge: a 4 x 1 level gives a 2 x 1 level from
        // columns 0 and 2.
        if (w >= 2 && h >= 2)
            BoxFilterARGB(texels.data(), w, h, next.data());
        else
            for (int y = 0; y < nh; ++y)
                for (int x = 0; x < nw; ++x) next[y * nw + x] = texels[std::min(y * 2, h - 1) * w + std::min(x * 2, w - 1)];
        StoreLevel(texture, level, next.data(), nw, nh);
        texels.swap(next);
        w = nw;
        h = nh;
    }
}

}  // namespace

// Decodes whole 4 x 4 blocks only. Columns and rows past the last multiple of four are not
// written, and a picture under four texels on a side returns false with the output untouched, so
// callers fill the output beforehand.
bool DecodeDXT5Level(const std::uint8_t* blocks, int width, int height, std::uint32_t* texels) {
    if (height < 4 || width < 4) return false;
    int bw = width / 4, bh = height / 4;
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            // Blocks lie row by row, 16 bytes each: 8 of alpha, two 5-6-5 colours, then 4 of
            // indices. In a picture 8 wide, block (1, 1) starts at (1 * 2 + 1) * 16 = 48.
            const std::uint8_t* b = blocks + (static_cast<std::size_t>(by) * bw + bx) * 16;
            std::uint32_t c0 = U16(b + 8), c1 = U16(b + 10);
            // Channels are widened by shifting alone, so the low bits stay 0 and a full 5-bit 31
            // becomes 248, not 255.
            std::uint32_t r0 = ((c0 >> 11) & 0x1F) << 3, g0 = ((c0 >> 5) & 0x3F) << 2, b0 = (c0 & 0x1F) << 3;
            std::uint32_t r1 = ((c1 >> 11) & 0x1F) << 3, g1 = ((c1 >> 5) & 0x3F) << 2, b1 = (c1 & 0x1F) << 3;
            // DXT5 uses four colours whatever the order of the two endpoints, unlike DXT1, so they
            // are not compared. The colours carry no alpha; it is added per texel below.
            std::uint32_t colours[4] = {
                (r0 << 16) | (g0 << 8) | b0,
                (r1 << 16) | (g1 << 8) | b1,
                (((2 * r0 + r1) / 3) << 16) | (((2 * g0 + g1) / 3) << 8) | ((2 * b0 + b1) / 3),
                (((r0 + 2 * r1) / 3) << 16) | (((g0 + 2 * g1) / 3) << 8) | ((b0 + 2 * b1) / 3),
            };
            std::uint32_t alphas[16];
            platform::d3d8::DecodeDXT5Alpha(b, alphas);
            std::uint32_t indices = static_cast<std::uint32_t>(b[12]) | (static_cast<std::uint32_t>(b[13]) << 8) |
                                    (static_cast<std::uint32_t>(b[14]) << 16) | (static_cast<std::uint32_t>(b[15]) << 24);
            for (int i = 0; i < 16; ++i) {
                // Two bits per texel, lowest first: texel 5 uses bits 10 and 11 and lands in
                // column 1, row 1 of its block.
                std::uint32_t colour = colours[(indices >> (2 * i)) & 3];
                int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                texels[static_cast<std::size_t>(y) * width + x] = (alphas[i] << 24) | colour;
            }
        }
    }
    return true;
}

// Both source sides must be at least 2, since each output texel reads a 2 x 2 square. With an odd
// side the last column or row is left out.
void BoxFilterARGB(const std::uint32_t* src, int srcWidth, int srcHeight, std::uint32_t* dst) {
    int w = std::max(1, srcWidth / 2), h = std::max(1, srcHeight / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t* p0 = src + static_cast<std::size_t>(2 * y) * srcWidth + 2 * x;
            const std::uint32_t* p1 = p0 + srcWidth;
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                std::uint32_t sum = ((p0[0] >> shift) & 0xFF) + ((p0[1] >> shift) & 0xFF) + ((p1[0] >> shift) & 0xFF) +
                                    ((p1[1] >> shift) & 0xFF);
                // Adding 2 rounds to nearest: 1, 2, 2, 2 sum to 7 and give 2. The largest sum,
                // 1020, gives 255, so no channel spills into the next.
                out |= ((sum + 2) >> 2) << shift;
            }
            dst[static_cast<std::size_t>(y) * w + x] = out;
        }
}

CTexture::CTexture() : m_iWidth(0), m_iHeight(0), m_bDynamic(0), m_iMemory(0), m_lpTexture(nullptr) {}

CTexture::~CTexture() { ReleaseTexture(); }

void CTexture::ReleaseTexture() {
    if (m_lpTexture) m_lpTexture->Release();
    // Cleared so that a second call, or the destructor after it, does not release the same
    // reference again.
    m_lpTexture = nullptr;
}

bool CTexture::LoadFromFile(int levels, const char* path, int colourDepth, int reduction, bool final) {
    XTRY
    ReleaseTexture();
    if (!path) return false;
    const char* dot = std::strrchr(path, '.');
    if (!dot) return false;
    std::string ext(dot + 1);
    // The extension is compared in capitals, so the case in the path does not matter. The cast to
    // unsigned char is needed because toupper is undefined for negative values other than EOF.
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == "TM") {
        if (!ReadImageFile(path, &m_lpTexture, reduction, levels, final)) return false;
    } else {
        D3DFORMAT format;
        // TGA and DDS pictures get a format with alpha bits; the other extensions get one without,
        // at the same depth.
        if (ext == "TGA" || ext == "DDS")
            format = colourDepth == 16 ? D3DFMT_A4R4G4B4 : D3DFMT_A8R8G8B8;
        else
            format = colourDepth == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
        if (FAILED(D3DXCreateTextureFromFileExA(graph.m_lpDevice, path, D3DX_DEFAULT, D3DX_DEFAULT,
                                                levels > 0 ? static_cast<UINT>(levels) : 0, 0, format, D3DPOOL_MANAGED,
                                                D3DX_FILTER_BOX, D3DX_DEFAULT, 0, nullptr, nullptr, &m_lpTexture))) {
            m_lpTexture = nullptr;
            g_Log.Error("CTexture::LoadFromFile file '%s' not loaded", path);
            return false;
        }
    }
    // The size is taken from the texture, not the file: a reduction makes it smaller, and D3DX may
    // round a picture's sides up to powers of two.
    D3DSURFACE_DESC desc;
    m_lpTexture->GetLevelDesc(0, &desc);
    m_iWidth = static_cast<int>(desc.Width);
    m_iHeight = static_cast<int>(desc.Height);
    int n = levels > 0 ? levels : 1 + std::min(Log2(m_iWidth), Log2(m_iHeight));
    int w = m_iWidth, h = m_iHeight;
    if (desc.Format == D3DFMT_DXT3 || desc.Format == D3DFMT_DXT5) {
        // DXT3 and DXT5 take one byte per texel. Halving both sides quarters the area, which at 32
        // bits cancels the four bytes counted below.
        w /= 2;
        h /= 2;
    }
    // An estimate for bookkeeping: 1024 bytes per level plus the texels. A 256 x 256 texture at 32
    // bits with levels 0 gets 9 levels, 9216 + 349524 = 358740 bytes.
    int estimate = n * 1024;
    for (int i = 0; i < n; ++i) {
        estimate += (colourDepth / 8) * w * h;
        w /= 2;
        h /= 2;
    }
    m_iMemory = estimate;
    return true;
    XCATCH("CTexture::LoadFromFile")
}

bool CTexture::ReadImageFile(const char* path, IDirect3DTexture8** texture, int reduction, int levels, bool final) {
    XTRY
    SMFFile file;
    if (!path || !file.Open(path)) return false;
    const int length = file.GetLength();
    std::uint8_t header[kTMHeaderSize];
    if (file.Read(header, kTMHeaderSize) != kTMHeaderSize) {
        g_Log.Error("CTexture::ReadImageFile '%s' is too short for its header", path);
        return false;
    }
    const int width = I32(header + kTMOffsetWidth);
    const int height = I32(header + kTMOffsetHeight);
    const int format = I32(header + kTMOffsetFormat);
    const bool dxt5 = header[kTMOffsetDXT5] != 0;
    const int fileLevels = I32(header + kTMOffsetLevels);
    // Also catches negative header values, before the sides are used in any size computation.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        g_Log.Error("CTexture::ReadImageFile '%s' has a bad size %d x %d", path, width, height);
        return false;
    }
    reduction = std::clamp(reduction, 0, 2);
    // A reduction that would leave either side at 16 or less is dropped altogether, not lowered: a
    // 64 x 64 picture with reduction 2 loads at 64, while with reduction 1 it loads at 32.
    if ((width >> reduction) <= 16 || (height >> reduction) <= 16) reduction = 0;
    const int w = std::max(1, width >> reduction), h = std::max(1, height >> reduction);
    m_iWidth = w;
    m_iHeight = h;
    const D3DPOOL pool = final ? D3DPOOL_MANAGED : D3DPOOL_SYSTEMMEM;
    IDirect3DDevice8* device = graph.m_lpDevice;
    IDirect3DTexture8* source = nullptr;
    // Both lambdas capture source by reference, so they release the texture if it has been created
    // by the time they are called.
    auto fail = [&](const char* message) {
        if (message) g_Log.Error("%s", message);
        if (source) source->Release();
        return false;
    };
    auto damaged = [&]() {
        g_Log.Error("CTexture::ReadImageFile '%s' is shorter than its data", path);
        if (source) source->Release();
        return false;
    };

    if (dxt5) {
        // Besides rejecting a damaged header, this bounds the level numbers and with them the
        // shift in levelBytes.
        if (fileLevels < 1 || fileLevels > FullChain(width, height)) {
            g_Log.Error("CTexture::ReadImageFile '%s' has a bad level count %d", path, fileLevels);
            return false;
        }
        // Level l of the file is (width x height) >> 2l bytes.
        auto levelBytes = [&](int l) { return static_cast<std::int64_t>(width) * height >> (2 * l); };
        // Levels are stored largest first, so a reduction skips that many: for 256 x 256 and
        // reduction 2 the data start 65536 + 16384 bytes after the header.
        std::int64_t offset = kTMHeaderSize;
        for (int l = 0; l < reduction; ++l) offset += levelBytes(l);
        // The file holds fileLevels levels: no more can be read from it.
        int count = (levels > 0 ? levels : fileLevels) - reduction;
        // The requested count refers to the unreduced chain. With 8 levels in the file and
        // reduction 2, levels 0 gives 6 and levels 3 gives 1; at least one is always made.
        count = std::clamp(count, 1, std::max(1, fileLevels - reduction));
        if (graph.m_bDXT5) {
            std::int64_t need = offset;
            for (int i = 0; i < count; ++i) need += levelBytes(reduction + i);
            // Checked before anything is created. As length is an int, passing this also means the
            // casts of offsets and sizes to int below lose nothing.
            if (need > length) return damaged();
            // Managed whatever final says, so the copy into video memory at the end does not apply
            // to this texture.
            if (!device || FAILED(device->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), static_cast<UINT>(count), 0,
                                                        D3DFMT_DXT5, D3DPOOL_MANAGED, &source)))
                return fail("CTexture::ReadImageFile can`t create DXT5 source texture");
            file.Seek(static_cast<int>(offset), 0);
            for (UINT i = 0; i < source->GetLevelCount(); ++i) {
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(levelBytes(reduction + static_cast<int>(i))));
                // Every level is read in turn, even one that is not copied, because the next
                // level's data are found by the file position alone.
                if (!bytes.empty() && file.Read(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
                    return damaged();
                D3DSURFACE_DESC desc;
                source->GetLevelDesc(i, &desc);
                // Read but not copied: a level narrower or lower than a block row holds none.
                if (desc.Height < 4 || desc.Width < 4) continue;
                UINT blockRows = desc.Height / 4, rowBytes = (desc.Width / 4) * 16;
                if (static_cast<std::size_t>(blockRows) * rowBytes > bytes.size()) continue;
                D3DLOCKED_RECT locked;
                if (FAILED(source->LockRect(i, &locked, nullptr, 0))) continue;
                // Copied by block row, since the locked pitch may be larger than the row's bytes.
                for (UINT row = 0; row < blockRows; ++row)
                    std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::size_t>(row) * locked.Pitch,
                                bytes.data() + static_cast<std::size_t>(row) * rowBytes, rowBytes);
                source->UnlockRect(i);
            }
        } else {
            // Without DXT5 on the device only the first wanted level is read, at one byte per
            // texel; the lower ones are filtered from its decoded texels.
            std::int64_t bytes = static_cast<std::int64_t>(w) * h;
            if (offset + bytes > length) return damaged();
            std::vector<std::uint8_t> blocks(static_cast<std::size_t>(bytes));
            file.Seek(static_cast<int>(offset), 0);
            if (file.Read(blocks.data(), static_cast<int>(bytes)) != static_cast<int>(bytes)) return damaged();
            // Zeroed because the decoder leaves texels outside whole blocks unwritten.
            Texels texels(static_cast<std::size_t>(w) * h, 0u);
            DecodeDXT5Level(blocks.data(), w, h, texels.data());
            count = std::min(count, FullChain(w, h));
            if (!device || FAILED(device->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), static_cast<UINT>(count), 0,
                                                        D3DFMT_A8R8G8B8, pool, &source)))
                return fail("CTexture::ReadImageFile can`t create source texture");
            StoreLevel(source, 0, texels.data(), w, h);
            BuildLevels(source, std::move(texels), w, h);
        }
    } else {
        // Stops the chain while the shorter side is still 8 or more: 256 x 256 gets 6 levels, 128
        // x 32 gets 3. Smaller pictures get a single level.
        int maxLevels = std::max(1, std::min(Log2(w), Log2(h)) - 2);
        int count = levels > 0 ? levels : maxLevels;
        count = std::clamp(count, 1, maxLevels);
        if (!device || FAILED(device->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), static_cast<UINT>(count), 0,
                                                    static_cast<D3DFORMAT>(format), pool, &source)))
            return fail("CTexture::ReadImageFile can`t create source texture");
        if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_A4R4G4B4) {
            const int bpt = PlaneBytes(format);
            std::int64_t offset = kTMHeaderSize;
            // The file holds the full size, then the half, then the quarter. For a 256 x 256
            // A8R8G8B8 picture, reduction 2 skips 262144 + 65536 bytes.
            if (reduction >= 1) offset += static_cast<std::int64_t>(width) * height * bpt;
            if (reduction == 2) offset += static_cast<std::int64_t>(width / 2) * (height / 2) * bpt;
            const std::int64_t texelCount = static_cast<std::int64_t>(w) * h;
            if (offset + texelCount * bpt > length) return damaged();
            std::vector<std::uint8_t, SNoZeroAllocator<std::uint8_t>> planes(static_cast<std::size_t>(texelCount * bpt));
            file.Seek(static_cast<int>(offset), 0);
            if (file.Read(planes.data(), static_cast<int>(planes.size())) != static_cast<int>(planes.size())) return damaged();
            // The 32-bit kinds set every texel below; the 16-bit ones are decoded into them after.
            const bool wide = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
            Texels texels = wide ? Texels(static_cast<std::size_t>(texelCount)) : Texels(static_cast<std::size_t>(texelCount), 0u);
            const std::uint8_t* hi = planes.data();
            // The plane of 16-bit words comes first, then the low plane: words for A8R8G8B8,
            // single bytes for X8R8G8B8. The 16-bit kinds use the first plane only.
            const std::uint8_t* lo = planes.data() + texelCount * 2;
            std::uint32_t* out = texels.data();
            if (format == D3DFMT_A8R8G8B8) {
                // Channel k is the k-th nibble of the high word over the k-th of the low one.
                for (std::int64_t i = 0; i < texelCount; ++i)
                    out[i] = (SpreadNibbles(U16(hi + 2 * i)) << 4) | SpreadNibbles(U16(lo + 2 * i));
            } else if (format == D3DFMT_X8R8G8B8) {
                for (std::int64_t i = 0; i < texelCount; ++i) {
                    // The word holds the top 5, 6 and 5 bits of red, green and blue, and the byte
                    // their missing 3, 2 and 3. Red of 31 in the word and 7 in the byte gives 248
                    // + 7 = 255.
                    std::uint32_t high = U16(hi + 2 * i), low = lo[i];
                    std::uint32_t r = (((high >> 11) & 0x1F) << 3) | ((low >> 5) & 7);
                    std::uint32_t g = (((high >> 5) & 0x3F) << 2) | ((low >> 3) & 3);
                    std::uint32_t b = ((high & 0x1F) << 3) | (low & 7);
                    out[i] = (r << 16) | (g << 8) | b;
                }
            }
            if (format == D3DFMT_R5G6B5 || format == D3DFMT_A4R4G4B4) {
                // The words go in as they are; lower levels through a 16-bit box (decode, filter,
                // encode).
                D3DLOCKED_RECT locked;
                if (SUCCEEDED(source->LockRect(0, &locked, nullptr, 0))) {
                    for (int y = 0; y < h; ++y)
                        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch,
                                    hi + static_cast<std::size_t>(y) * w * 2, static_cast<std::size_t>(w) * 2);
                    source->UnlockRect(0);
                }
                // Level 0 already holds the file's words; this decoding only gives BuildLevels its
                // ARGB source.
                platform::d3d8::DecodeToARGB(static_cast<D3DFORMAT>(format), hi, static_cast<UINT>(w) * 2,
                                             static_cast<UINT>(w), static_cast<UINT>(h), texels.data());
            } else {
                // The fourth byte of X8R8G8B8 texels stays 0, as the file leaves it.
                D3DLOCKED_RECT locked;
                if (SUCCEEDED(source->LockRect(0, &locked, nullptr, 0))) {
                    for (int y = 0; y < h; ++y)
                        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch,
                                    texels.data() + static_cast<std::size_t>(y) * w, static_cast<std::size_t>(w) * 4);
                    source->UnlockRect(0);
                }
            }
            BuildLevels(source, std::move(texels), w, h);
        }
    }

    if (!final) {
        // The copy into video memory goes from a system-memory texture only; its format is the
        // source's (decoded DXT5 data are A8R8G8B8 whatever the header says).
        D3DSURFACE_DESC desc;
        source->GetLevelDesc(0, &desc);
        // Asks the texture for its pool because the hardware DXT5 branch makes a managed one,
        // which is handed over as it is.
        if (desc.Pool == D3DPOOL_SYSTEMMEM) {
            IDirect3DTexture8* target = nullptr;
            // The device is not null here: each branch above fails when it is. The result is in
            // the default pool, so unlike a managed texture it does not survive a device reset.
            if (FAILED(device->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), source->GetLevelCount(), 0, desc.Format,
                                             D3DPOOL_DEFAULT, &target)))
                return fail("CTexture::ReadImageFile can`t create source texture");
            device->UpdateTexture(source, target);
            source->Release();
            source = target;
        }
    }
    // The old texture is replaced only on success, so the caller's pointer must be null or own a
    // reference on entry. The new texture's single reference passes to the caller.
    if (*texture) (*texture)->Release();
    *texture = source;
    return true;
    XCATCH("CTexture::ReadImageFile")
}

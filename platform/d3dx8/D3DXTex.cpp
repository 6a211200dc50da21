// The utility library's texture and surface loading.
#include "platform/d3dx8/D3DXTex.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/PlatformLog.h"
#include "platform/d3d8/D3DFormat.h"
#include "platform/d3d8/D3DObjects.h"
#include "platform/d3dx8/D3DXImage.h"

using platform::d3d8::CSurfaceAccess;
using platform::d3d8::GetFormatInfo;
using platform::d3d8::SFormatInfo;
using platform::d3d8::SSurfaceStore;
using namespace platform::d3dx8;

namespace {

// Moves images between files, memory, surfaces and textures by way of one common form, a tightly
// packed block of 32-bit ARGB texels. Sources are decoded to that form, optionally colour-keyed
// and cropped, and WriteRegion then scales the block and stores it in the target's format. Texture
// creation adds a shortcut that copies matching DDS levels as stored, and FillLevels derives the
// remaining mip levels, each from the one above it. Failures come back as result codes, and
// unreadable files are also logged.
bool Load(const char* file, SImage* image) {
    std::string error;
    if (ReadImageFile(file, false, image, &error)) return true;
    platform::LogError("D3DX can`t read image '%s': %s", file ? file : "", error.c_str());
    return false;
}

// A key of 0 turns keying off. The comparison covers alpha too, so 0xFFFF00FF clears opaque
// magenta but leaves 0x80FF00FF alone.
void ApplyColourKey(std::vector<std::uint32_t>& argb, D3DCOLOR key) {
    if (!key) return;
    for (std::uint32_t& c : argb)
        if (c == key) c = 0;
}

// Cuts a rectangle out of an ARGB block (null: all of it); false when it lies outside.
bool Crop(const std::vector<std::uint32_t>& src, UINT w, UINT h, const RECT* rect, std::vector<std::uint32_t>* out,
          UINT* ow, UINT* oh) {
    if (!rect) {
        *out = src;
        *ow = w;
        *oh = h;
        return true;
    }
    // The right and bottom edges are exclusive, so a rectangle may end exactly at w or h. Empty
    // and inverted rectangles are refused, not treated as nothing to do.
    if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(w) || rect->bottom > static_cast<LONG>(h) ||
        rect->left >= rect->right || rect->top >= rect->bottom)
        return false;
    *ow = static_cast<UINT>(rect->right - rect->left);
    *oh = static_cast<UINT>(rect->bottom - rect->top);
    out->resize(static_cast<std::size_t>(*ow) * *oh);
    // Rows are copied singly because the source rows are w texels apart while the output is packed
    // to the width of the cut.
    for (UINT y = 0; y < *oh; ++y)
        std::memcpy(out->data() + static_cast<std::size_t>(y) * *ow,
                    src.data() + static_cast<std::size_t>(rect->top + y) * w + rect->left, *ow * 4);
    return true;
}

// Writes an ARGB block into a rectangle of a surface, converting (and compressing) to its format.
HRESULT WriteRegion(IDirect3DSurface8* surface, const RECT* destRect, const std::vector<std::uint32_t>& argb, UINT w,
                    UINT h, DWORD filter) {
    // Gives access to the surface's stored bytes. Changed() must be called after writing them,
    // which happens further down once the store has succeeded.
    CSurfaceAccess access(surface);
    if (!access.Valid()) return D3DERR_INVALIDCALL;
    SSurfaceStore& s = access.Store();
    RECT r = destRect ? *destRect : RECT{0, 0, static_cast<LONG>(s.uWidth), static_cast<LONG>(s.uHeight)};
    if (r.left < 0 || r.top < 0 || r.right > static_cast<LONG>(s.uWidth) || r.bottom > static_cast<LONG>(s.uHeight) ||
        r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    UINT rw = static_cast<UINT>(r.right - r.left), rh = static_cast<UINT>(r.bottom - r.top);
    std::vector<std::uint32_t> scaled(static_cast<std::size_t>(rw) * rh);
    // The low byte selects the filter and the higher bits are flags, so they are masked off for
    // the comparison.
    if ((filter & 0xFF) == D3DX_FILTER_NONE) {
        // No scaling: what lies outside the source is black.
        std::fill(scaled.begin(), scaled.end(), 0u);
        // Copies just the overlap of source and target: a 64x64 image in a 100x50 rectangle fills
        // 64 columns of 50 rows.
        for (UINT y = 0; y < std::min(rh, h); ++y)
            std::memcpy(scaled.data() + static_cast<std::size_t>(y) * rw, argb.data() + static_cast<std::size_t>(y) * w,
                        std::min(rw, w) * 4);
    } else {
        Resample(argb.data(), w, h, scaled.data(), rw, rh, filter);
    }
    const SFormatInfo* info = GetFormatInfo(s.eFormat);
    if (!info) return D3DERR_INVALIDCALL;
    bool ok;
    if (info->iBlockBytes) {
        // Whole blocks can be written directly when the rectangle starts on a multiple of 4 and
        // ends on one or at the surface's edge. On a surface 10 texels wide, columns 8 to 10
        // qualify although only 2 wide, because the last block has no other visible texels to
        // preserve.
        bool aligned = (r.left % 4 == 0) && (r.top % 4 == 0) && (rw % 4 == 0 || r.right == static_cast<LONG>(s.uWidth)) &&
                       (rh % 4 == 0 || r.bottom == static_cast<LONG>(s.uHeight));
        if (aligned) {
            // Block formats are addressed in units of 4 texels: left 8, top 4 means block row 1,
            // block 2.
            ok = StoreARGB(s.eFormat, scaled.data(), rw, rh,
                           s.bytes.data() + static_cast<std::size_t>(r.top / 4) * s.uPitch +
                               static_cast<std::size_t>(r.left / 4) * info->iBlockBytes,
                           s.uPitch);
        } else {
            // Blocks only partly covered: decode the surface, patch it, compress it again.
            std::vector<std::uint32_t> whole(static_cast<std::size_t>(s.uWidth) * s.uHeight);
            platform::d3d8::DecodeToARGB(s.eFormat, s.bytes.data(), s.uPitch, s.uWidth, s.uHeight, whole.data());
            for (UINT y = 0; y < rh; ++y)
                std::memcpy(whole.data() + static_cast<std::size_t>(r.top + y) * s.uWidth + r.left,
                            scaled.data() + static_cast<std::size_t>(y) * rw, rw * 4);
            ok = StoreARGB(s.eFormat, whole.data(), s.uWidth, s.uHeight, s.bytes.data(), s.uPitch);
        }
    } else {
        ok = StoreARGB(s.eFormat, scaled.data(), rw, rh,
                       s.bytes.data() + static_cast<std::size_t>(r.top) * s.uPitch +
                           static_cast<std::size_t>(r.left) * info->iBytesPerTexel,
                       s.uPitch);
    }
    // StoreARGB also reports formats it can't write, and the surface is then not marked as
    // changed.
    if (!ok) return D3DERR_INVALIDCALL;
    access.Changed();
    return D3D_OK;
}

// Decodes the whole surface before cutting, so the rectangle need not follow the 4x4 blocks of a
// compressed format. A null rectangle returns the full surface.
HRESULT ReadRegion(IDirect3DSurface8* surface, const RECT* rect, std::vector<std::uint32_t>* out, UINT* w, UINT* h) {
    CSurfaceAccess access(surface);
    if (!access.Valid()) return D3DERR_INVALIDCALL;
    SSurfaceStore& s = access.Store();
    std::vector<std::uint32_t> whole(static_cast<std::size_t>(s.uWidth) * s.uHeight);
    if (!platform::d3d8::DecodeToARGB(s.eFormat, s.bytes.data(), s.uPitch, s.uWidth, s.uHeight, whole.data()))
        return D3DERR_INVALIDCALL;
    return Crop(whole, s.uWidth, s.uHeight, rect, out, w, h) ? D3D_OK : D3DERR_INVALIDCALL;
}

// The texture format D3DX picks for a file format when the caller leaves it open.
D3DFORMAT TextureFormatFor(D3DFORMAT file) {
    switch (file) {
    case D3DFMT_P8: return D3DFMT_A8R8G8B8;
    case D3DFMT_R8G8B8: return D3DFMT_X8R8G8B8;
    default: return file;
    }
}

// Rebuilds the levels below firstLevel in order, since each one is read back from the level just
// written. If firstLevel is the last level the loop does nothing and the call succeeds.
HRESULT FillLevels(IDirect3DTexture8* texture, UINT firstLevel, DWORD mipFilter) {
    for (UINT level = firstLevel + 1; level < texture->GetLevelCount(); ++level) {
        IDirect3DSurface8* above = nullptr;
        IDirect3DSurface8* below = nullptr;
        texture->GetSurfaceLevel(level - 1, &above);
        texture->GetSurfaceLevel(level, &below);
        std::vector<std::uint32_t> argb;
        UINT w = 0, h = 0;
        HRESULT hr = ReadRegion(above, nullptr, &argb, &w, &h);
        if (SUCCEEDED(hr)) hr = WriteRegion(below, nullptr, argb, w, h, mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : mipFilter);
        // Both surfaces are released before the result is tested, so a failure doesn't leak the
        // references GetSurfaceLevel gave out.
        above->Release();
        below->Release();
        if (FAILED(hr)) return hr;
    }
    return D3D_OK;
}

}  // namespace

// On failure the caller's info structure keeps its old contents.
HRESULT D3DXGetImageInfoFromFileA(const char* srcFile, D3DXIMAGE_INFO* info) {
    if (!info) return D3DERR_INVALIDCALL;
    SImage image;
    std::string error;
    if (!ReadImageFile(srcFile, true, &image, &error)) {
        platform::LogError("D3DX can`t read image '%s': %s", srcFile ? srcFile : "", error.c_str());
        return D3DXERR_INVALIDDATA;
    }
    *info = image.info;
    return D3D_OK;
}

// Loads the image, creates the texture, fills the top level or the stored DDS levels and then
// generates the rest. The caller's pointer stays null until all of this has succeeded, and the
// texture is released on any later failure.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, const char* srcFile, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, PALETTEENTRY*,
                                     IDirect3DTexture8** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    SImage image;
    if (!Load(srcFile, &image)) return D3DXERR_INVALIDDATA;
    if (srcInfo) *srcInfo = image.info;
    // Zero and D3DX_DEFAULT both mean the file's own size, which is used as it is, without
    // rounding.
    UINT w = (width == 0 || width == D3DX_DEFAULT) ? image.info.Width : width;
    UINT h = (height == 0 || height == D3DX_DEFAULT) ? image.info.Height : height;
    UINT levels = mipLevels == D3DX_DEFAULT ? 0 : mipLevels;
    if (format == D3DFMT_UNKNOWN || format == static_cast<D3DFORMAT>(D3DX_DEFAULT)) format = TextureFormatFor(image.info.Format);
    IDirect3DTexture8* t = nullptr;
    HRESULT hr = device->CreateTexture(w, h, levels, usage, format, pool, &t);
    if (FAILED(hr)) return hr;
    // DDS data already in the wanted format and size go in as stored, with their own levels.
    UINT filled = 0;
    // A colour key rules out the raw copy, because keying works on decoded texels.
    bool raw = image.info.ImageFileFormat == D3DXIFF_DDS && image.info.Format == format && w == image.info.Width &&
               h == image.info.Height && !colorKey;
    if (raw) {
        for (UINT level = 0; level < t->GetLevelCount() && level < image.rawLevels.size(); ++level) {
            IDirect3DSurface8* s = nullptr;
            t->GetSurfaceLevel(level, &s);
            CSurfaceAccess access(s);
            // The byte counts must match before copying. At the first level that doesn't fit the
            // loop stops, and the remaining levels are filtered from the last good one.
            if (access.Valid() && access.Store().bytes.size() == image.rawLevels[level].size()) {
                std::memcpy(access.Store().bytes.data(), image.rawLevels[level].data(), image.rawLevels[level].size());
                access.Changed();
                filled = level + 1;
            }
            s->Release();
            if (filled != level + 1) break;
        }
    }
    // Nothing was copied raw, so the top level is made from the decoded image, scaled if the
    // requested size differs from the file's.
    if (filled == 0) {
        ApplyColourKey(image.argb, colorKey);
        IDirect3DSurface8* top = nullptr;
        t->GetSurfaceLevel(0, &top);
        hr = WriteRegion(top, nullptr, image.argb, image.info.Width, image.info.Height,
                         filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : filter);
        top->Release();
        if (FAILED(hr)) {
            t->Release();
            return hr;
        }
        filled = 1;
    }
    // Continues from the last filled level: with three DDS levels copied, filled is 3 and
    // generation starts from level 2.
    hr = FillLevels(t, filled - 1, mipFilter);
    if (FAILED(hr)) {
        t->Release();
        return hr;
    }
    *texture = t;
    return D3D_OK;
}

// The defaults give the file's size and format, a full mip chain, the managed pool and no colour
// key.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, const char* srcFile, IDirect3DTexture8** texture) {
    return D3DXCreateTextureFromFileExA(device, srcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

// Keying comes before scaling, so the filter can't first blend the key colour into its neighbours
// and spoil the exact match.
HRESULT D3DXLoadSurfaceFromFileA(IDirect3DSurface8* destSurface, const PALETTEENTRY*, const RECT* destRect,
                                 const char* srcFile, const RECT* srcRect, DWORD filter, D3DCOLOR colorKey,
                                 D3DXIMAGE_INFO* srcInfo) {
    if (!destSurface) return D3DERR_INVALIDCALL;
    SImage image;
    if (!Load(srcFile, &image)) return D3DXERR_INVALIDDATA;
    if (srcInfo) *srcInfo = image.info;
    ApplyColourKey(image.argb, colorKey);
    std::vector<std::uint32_t> part;
    UINT w, h;
    if (!Crop(image.argb, image.info.Width, image.info.Height, srcRect, &part, &w, &h)) return D3DERR_INVALIDCALL;
    return WriteRegion(destSurface, destRect, part, w, h, filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : filter);
}

// The source region is copied out before the target is opened, so both may be the same surface,
// even with overlapping rectangles.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* destSurface, const PALETTEENTRY*, const RECT* destRect,
                                   IDirect3DSurface8* srcSurface, const PALETTEENTRY*, const RECT* srcRect,
                                   DWORD filter, D3DCOLOR colorKey) {
    if (!destSurface || !srcSurface) return D3DERR_INVALIDCALL;
    std::vector<std::uint32_t> part;
    UINT w, h;
    HRESULT hr = ReadRegion(srcSurface, srcRect, &part, &w, &h);
    if (FAILED(hr)) return hr;
    ApplyColourKey(part, colorKey);
    return WriteRegion(destSurface, destRect, part, w, h, filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : filter);
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface8* destSurface, const PALETTEENTRY*, const RECT* destRect,
                                  const void* srcMemory, D3DFORMAT srcFormat, UINT srcPitch, const PALETTEENTRY*,
                                  const RECT* srcRect, DWORD filter, D3DCOLOR colorKey) {
    if (!destSurface || !srcMemory || !srcRect) return D3DERR_INVALIDCALL;
    if (srcRect->left < 0 || srcRect->top < 0 || srcRect->left >= srcRect->right || srcRect->top >= srcRect->bottom)
        return D3DERR_INVALIDCALL;
    // The memory block has no size of its own, so srcRect's right and bottom edges say how much to
    // decode. For a rectangle from (16, 16) to (48, 48), 48x48 texels are decoded and 32x32 are
    // cut out. srcMemory must reach at least that far.
    UINT w = static_cast<UINT>(srcRect->right), h = static_cast<UINT>(srcRect->bottom);
    std::vector<std::uint32_t> whole(static_cast<std::size_t>(w) * h);
    if (!platform::d3d8::DecodeToARGB(srcFormat, static_cast<const std::uint8_t*>(srcMemory), srcPitch, w, h, whole.data()))
        return D3DERR_INVALIDCALL;
    std::vector<std::uint32_t> part;
    UINT pw, ph;
    // Can't fail here: the rectangle was checked above and the decoded block ends exactly at its
    // right and bottom edges.
    Crop(whole, w, h, srcRect, &part, &pw, &ph);
    ApplyColourKey(part, colorKey);
    return WriteRegion(destSurface, destRect, part, pw, ph, filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : filter);
}

HRESULT D3DXFilterTexture(IDirect3DBaseTexture8* texture, const PALETTEENTRY*, UINT srcLevel, DWORD filter) {
    // The cast yields null for a null pointer as well as for another kind of texture, so one test
    // covers both.
    auto* t = dynamic_cast<IDirect3DTexture8*>(texture);
    if (!t) return D3DERR_INVALIDCALL;
    UINT first = srcLevel == D3DX_DEFAULT ? 0 : srcLevel;
    if (first >= t->GetLevelCount()) return D3DERR_INVALIDCALL;
    return FillLevels(t, first, filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : filter);
}

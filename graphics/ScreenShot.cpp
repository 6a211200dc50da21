/*
 * Turns the back buffer into a numbered BMP file. SaveScreenShotBmp copies the buffer into a
 * lockable image surface, turns its rows upside down into a tightly packed block, looks for the
 * first free file name and hands the block to WriteBmpFile. That function builds the header byte
 * by byte and writes to a temporary file, which takes the target's name only when complete.
 */
#include "graphics/ScreenShot.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "platform/d3dx8/D3DXTex.h"

namespace {

// Screenshot numbers tried before giving up (the folder would hold that many files).
constexpr int kMaxScreenshots = 100000;

// Stores the low byte first whatever the processor's own order; the casts keep just the lowest 8
// bits of each shift.
void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void WriteBmpFile(const char* path, int width, int height, const void* pixels, int bytesPerPixel) {
    XTRY
    if (!path || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4)) return;
    std::uint32_t imageSize = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) *
                              static_cast<std::uint32_t>(bytesPerPixel);
    // Fields not written below stay 0, among them the compression field at offset 30, where 0
    // means uncompressed.
    std::uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    // File size: a 640 x 480 picture at 4 bytes per pixel has 1228800 image bytes, so 1228854 is
    // stored.
    Put32(header + 2, 54 + imageSize);
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, static_cast<std::uint32_t>(width));
    // A positive height tells readers that the bottom row comes first.
    Put32(header + 22, static_cast<std::uint32_t>(height));
    Put16(header + 26, 1);
    Put16(header + 28, static_cast<std::uint32_t>(8 * bytesPerPixel));
    Put32(header + 34, imageSize);
    std::string target = platform::ResolvePath(path);
    std::string temporary = target + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        g_Log.Error("Can`t create file %s", path);
        return;
    }
    bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header) &&
              std::fwrite(pixels, 1, imageSize, f) == imageSize;
    // fclose stands on the left so that it runs even after a failed write; it can also report an
    // error of the last buffered bytes.
    ok = std::fclose(f) == 0 && ok;
    // Through the platform's durable save: flushed to disk before it replaces a file.
    if (!ok || !platform::CommitLinuxFile(temporary, target)) {
        std::remove(temporary.c_str());
        g_Log.Error("Can`t create file %s", path);
    }
    XCATCH("WriteBmpFile")
}

void SaveScreenShotBmp() {
    XTRY
    IDirect3DDevice8* device = graph.m_lpDevice;
    if (!device || !graph.m_lpBackBuffer) return;
    D3DSURFACE_DESC desc;
    if (FAILED(graph.m_lpBackBuffer->GetDesc(&desc))) return;
    IDirect3DSurface8* image = nullptr;
    // This format lies in memory as blue, green, red and an unused byte, the order a 32-bit BMP
    // has, so rows can be copied without conversion.
    if (FAILED(device->CreateImageSurface(desc.Width, desc.Height, D3DFMT_X8R8G8B8, &image))) return;
    if (FAILED(device->CopyRects(graph.m_lpBackBuffer, nullptr, 0, image, nullptr))) {
        g_Log.Error("Can`t copy rects from back buffer");
        // A back buffer of another format (16-bit modes) still gives the picture, converted.
        D3DXLoadSurfaceFromSurface(image, nullptr, nullptr, graph.m_lpBackBuffer, nullptr, nullptr, D3DX_FILTER_NONE, 0);
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(desc.Width) * desc.Height * 4);
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(image->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        // The top row of the screen becomes the last row of the block.
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(block.data() + static_cast<std::size_t>(desc.Height - 1 - y) * desc.Width * 4,
                        static_cast<const std::uint8_t*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch,
                        static_cast<std::size_t>(desc.Width) * 4);
        image->UnlockRect();
    }
    if (GetFileAttributesA("SCREENS") == INVALID_FILE_ATTRIBUTES) CreateDirectoryA("SCREENS", nullptr);
    char name[MAX_PATH];
    // With numbers 1 and 2 taken, the third try finds no file and writes number 3. When every
    // number is taken, no picture is written.
    for (int n = 1; n <= kMaxScreenshots; ++n) {
        std::snprintf(name, sizeof(name), "SCREENS\\devozavozizi_%d.bmp", n);
        std::FILE* existing = platform::OpenFile(name, "rb");
        if (!existing) {
            WriteBmpFile(name, static_cast<int>(desc.Width), static_cast<int>(desc.Height), block.data(), 4);
            break;
        }
        std::fclose(existing);
    }
    image->Release();
    XCATCH("SaveScreenShotBmp")
}

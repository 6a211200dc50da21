// velkor-markup: lays out mark-up files as the menus' mark-up window does and prints the
// segments; optionally draws one frame into a BMP file.
//
//   velkor-markup [--base FOLDER] [--size WxH] [--rect L T R B] [--net] [--prefix P]
//                 [--scroll D]... [--collapse ID]... [--select N] [--mouse X Y] [--out OUT.bmp] FILE...
//
// Each FILE (code page 1251 bytes) becomes a block named after the file; --net adds the files
// as chat lines instead (only colour tags act). The fonts come from the base folder (default:
// the current folder), the rectangle defaults to the whole screen (1024 x 768). Output, one line
// per segment:
//   seg I kind K block ID rect X0 Y0 X1 Y1 colour C font F visible V end E ref "R" text "T"
// then "blocks B segments S", then "refused image NAME" for every image name that is not a
// plain file name inside Data\Images. Exit codes: 0 done, 1 a file, the fonts or the device
// could not be used, 2 bad usage.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/BasePath.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "game/RegisterInterfaces.h"
#include "graphics/Graphic.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "platform/WinWindow.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "resources/FontManager.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "tools/lib/BmpWriter.h"
#include "ui/markup/HTMLObject.h"
#include "ui/markup/HTMLWnd.h"

namespace {

constexpr std::size_t kMaxMarkupBytes = 16u << 20;

struct SArgs {
    std::filesystem::path base = std::filesystem::current_path();
    int width = 1024, height = 768;
    bool hasRect = false;
    RECT rect{0, 0, 0, 0};
    bool net = false;
    std::string prefix;
    bool hasPrefix = false;
    std::vector<int> scrolls;
    std::vector<std::string> collapse;
    int select = 0;
    bool hasMouse = false;
    POINT mouse{0, 0};
    std::string out;
    std::vector<std::string> files;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: velkor-markup [--base FOLDER] [--size WxH] [--rect L T R B] [--net] [--prefix P]\n"
                 "                     [--scroll D]... [--collapse ID]... [--select N] [--mouse X Y] [--out OUT.bmp] FILE...\n");
    return 2;
}

bool ParseInt(const char* s, long lo, long hi, int* out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!end || *end || end == s || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

bool Parse(int argc, char** argv, SArgs* a) {
    constexpr long kCoord = 100000;
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        auto need = [&](int n) { return i + n < argc; };
        if (k == "--base" && need(1)) a->base = argv[++i];
        else if (k == "--size" && need(1)) {
            if (std::sscanf(argv[++i], "%dx%d", &a->width, &a->height) != 2 || a->width < 16 || a->height < 16 ||
                a->width > 4096 || a->height > 4096)
                return false;
        } else if (k == "--rect" && need(4)) {
            int v[4];
            for (int j = 0; j < 4; ++j)
                if (!ParseInt(argv[i + 1 + j], -kCoord, kCoord, &v[j])) return false;
            if (v[2] <= v[0] || v[3] <= v[1]) return false;  // an empty or inverted page lays out nothing
            a->rect = RECT{v[0], v[1], v[2], v[3]};
            a->hasRect = true;
            i += 4;
        } else if (k == "--net") a->net = true;
        else if (k == "--prefix" && need(1)) {
            a->prefix = argv[++i];
            a->hasPrefix = true;
        } else if (k == "--scroll" && need(1)) {
            int d = 0;
            if (!ParseInt(argv[++i], -kCoord * 100, kCoord * 100, &d)) return false;
            a->scrolls.push_back(d);
        } else if (k == "--collapse" && need(1)) a->collapse.push_back(argv[++i]);
        else if (k == "--select" && need(1)) {
            if (!ParseInt(argv[++i], 1, 100000, &a->select)) return false;
        } else if (k == "--mouse" && need(2)) {
            int x = 0, y = 0;
            if (!ParseInt(argv[i + 1], -kCoord, kCoord, &x) || !ParseInt(argv[i + 2], -kCoord, kCoord, &y)) return false;
            a->mouse = POINT{x, y};
            a->hasMouse = true;
            i += 2;
        } else if (k == "--out" && need(1)) {
            a->out = argv[++i];
            if (a->out.empty()) return false;
        }
        else if (!k.empty() && k[0] == '-') return false;
        else a->files.push_back(k);
    }
    if (!a->hasRect) a->rect = RECT{0, 0, a->width, a->height};
    return !a->files.empty();
}

// Quotes and backslashes escaped, control bytes as \xHH; other bytes (1251) as they are.
std::string Quote(const std::string& s) {
    std::string r;
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            r += '\\';
            r += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\x%02X", c);
            r += buf;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

SDL_Window* g_Window = nullptr;
SDL_Window* ToolWindow(HWND) { return g_Window; }

bool MakeDevice(const SArgs& a) {
    const bool draw = !a.out.empty();
    if (draw) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGTERM and SIGINT end the tool
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "velkor-markup: no display: %s\n", SDL_GetError());
            return false;
        }
        g_Window = SDL_CreateWindow("velkor-markup", 0, 0, a.width, a.height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!g_Window) {
            std::fprintf(stderr, "velkor-markup: can`t create a window: %s\n", SDL_GetError());
            return false;
        }
        platform::d3d8::SetWindowResolver(&ToolWindow);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
    } else {
        // Layout only: the fonts' metrics need no picture.
        platform::SetHeadlessWindows(true);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Headless);
    }
    graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
    const SGraphicMode mode{0, a.width, a.height, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1,
                            D3DPRESENT_INTERVAL_ONE, false};
    if (!graph.m_lpD3D || !graph.CreateDevice(mode, reinterpret_cast<HWND>(1))) {
        std::fprintf(stderr, "velkor-markup: can`t create the device\n");
        return false;
    }
    return true;
}

void DrawFrame(CHTMLWnd& wnd) {
    IDirect3DDevice8* d = graph.m_lpDevice;
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202830u, 1.0f, 0);
    d->BeginScene();
    wnd.Render();
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // An empty argument names no file, folder, number or address: a mistake, never a default.
    for (int i = 1; i < argc; ++i)
        if (!argv[i][0]) return Usage();
    SArgs a;
    if (!Parse(argc, argv, &a)) return Usage();
    std::vector<std::pair<std::string, std::string>> texts;  // block id, bytes
    for (const std::string& f : a.files) {
        std::string bytes, error;
        if (!platform::ReadFileLimited(f, kMaxMarkupBytes, &bytes, &error)) {
            std::fprintf(stderr, "velkor-markup: %s\n", error.c_str());
            return 1;
        }
        texts.emplace_back(std::filesystem::path(f).filename().string(), std::move(bytes));
    }
    std::error_code ec;
    const std::filesystem::path outPath = a.out.empty() ? std::filesystem::path() : std::filesystem::absolute(a.out, ec);
    const std::string base = platform::ToWinPath(std::filesystem::absolute(a.base, ec).string()) + "\\";
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", base.c_str());
    g_Log.SetFolder(base.c_str());
    RegisterGameInterfaces();
    if (!MakeDevice(a)) return 1;
    g_EngineOptions.iScreenWidth = a.width;
    g_EngineOptions.iScreenHeight = a.height;
    if (!g_ResourceEngine.GlobalInit(true) || !g_pFontSmall) {
        std::fprintf(stderr, "velkor-markup: can`t open the record database or the fonts below %s\n", a.base.string().c_str());
        return 1;
    }

    CHTMLWnd wnd;
    wnd.Init(a.rect, nullptr);
    CHTMLObject* html = wnd.GetHTML();
    for (const auto& [id, bytes] : texts) {
        if (a.net) {
            // A chat line: its own block, colour tags only.
            html->AddText(nullptr, FilterChatLine(bytes).c_str(), id.c_str(), true);
        } else {
            wnd.AddText(bytes.c_str(), "", id.c_str(), -1, a.hasPrefix ? a.prefix.c_str() : nullptr, false, false);
        }
    }
    for (const std::string& id : a.collapse) html->CollapseBlock(id.c_str(), true);
    for (int d : a.scrolls) html->Scroll(d);
    if (a.select > 0) {
        std::string ref;
        html->SelRef(ref, -1, 0, a.select);
    }

    if (!a.out.empty()) {
        // Textures and the previews' models load on the managers' threads: draw, wait, and
        // draw again.
        for (int frame = 0; frame < 3; ++frame) {
            if (a.hasMouse) html->SetMouseOverSegment(a.mouse.x, a.mouse.y);
            DrawFrame(wnd);
            if (g_pTextureManager) g_pTextureManager->WaitLoad();
            if (g_pModelManager) g_pModelManager->WaitLoad();
        }
        if (a.hasMouse) html->SetMouseOverSegment(a.mouse.x, a.mouse.y);
        DrawFrame(wnd);
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        if (!platform::d3d8::GetPresentedPixels(graph.m_lpDevice, &pixels, &w, &h) ||
            !sampledata::WriteBmp24(outPath.string(), pixels.data(), static_cast<int>(w), static_cast<int>(h))) {
            std::fprintf(stderr, "velkor-markup: can`t write %s\n", outPath.string().c_str());
            return 1;
        }
    }

    for (int i = 0; i < html->GetSegmentCount(); ++i) {
        const SHTMLSegment& s = html->GetSegment(i);
        std::printf("seg %d kind %d block %s rect %ld %ld %ld %ld colour %08X font %d visible %d end %d ref \"%s\" text \"%s\"\n", i,
                    s.iKind, s.szBlockID, static_cast<long>(s.rect.left), static_cast<long>(s.rect.top),
                    static_cast<long>(s.rect.right), static_cast<long>(s.rect.bottom), s.dwColor, s.iFont, s.bVisible ? 1 : 0,
                    s.bLineEnd ? 1 : 0, Quote(s.sRef).c_str(), Quote(s.sText).c_str());
    }
    std::printf("blocks %d segments %d\n", html->GetBlockCount(), html->GetSegmentCount());
    for (int i = 0; i < html->GetSegmentCount(); ++i) {
        const SHTMLSegment& s = html->GetSegment(i);
        if (s.iKind == HTML_IMAGE && !CHTMLObject::IsPlainImageName(s.sText.c_str()))
            std::printf("refused image %s\n", Quote(s.sText).c_str());
    }
    wnd.SetHTML(nullptr);
    CResourceEngine::Release();
    graph.Release();
    if (g_Window) SDL_DestroyWindow(g_Window);
    return 0;
}

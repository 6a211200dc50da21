// The drawn benchmarks' one stage (bench_bigmap, bench_cockpit, bench_race_frame, bench_d3d8):
// the hidden window and its size, the game's device with its managers and sample data on it,
// the work folder, and the plain-GL side every ratio is taken against (a GL 4.5 core context,
// programs, textures, textured quads, render targets). Needs a display (Xvfb;
// LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe).
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/DataBaseBIN.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/PathResolver.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "resources/ModelManager.h"
#include "resources/ScreenBatch.h"
#include "resources/TextureManager.h"
#include "tools/lib/RadarMap.h"
#include "tools/lib/SampleData.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VELKOR_HAVE_CALLGRIND 1
#else
#define VELKOR_HAVE_CALLGRIND 0
#endif

namespace benchstage {

namespace fs = std::filesystem;

// The screen every drawn benchmark measures at.
constexpr int kWidth = 1024, kHeight = 768;

// Under callgrind (LP_NUM_THREADS=0, --benchmark_min_time=0.000001 for one timed frame) the
// timed loop's instructions go to a dump of their own, named after the benchmark and its
// argument: the rasteriser's share of a frame, steady on a loaded machine. Outside valgrind
// these do nothing.
struct SCallgrindLoop {
    SCallgrindLoop(const char* name, long arg) {
        std::snprintf(m_szName, sizeof(m_szName), "%s/%ld", name, arg);
#if VELKOR_HAVE_CALLGRIND
        CALLGRIND_ZERO_STATS;
#endif
    }
    void End() {
#if VELKOR_HAVE_CALLGRIND
        CALLGRIND_DUMP_STATS_AT(m_szName);
#endif
    }
    char m_szName[64] = {};
};

using Clock = std::chrono::steady_clock;
inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

namespace detail {
inline SDL_Window*& TheWindow() {
    static SDL_Window* window = nullptr;
    return window;
}
}  // namespace detail

// The program's one hidden GL window, made at the first call (later sizes are ignored);
// nullptr without a display.
inline SDL_Window* Window(int width = kWidth, int height = kHeight) {
    SDL_Window*& w = detail::TheWindow();
    if (w) return w;
    if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    w = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    return w;
}

// The Direct3D 8 layer's window resolver: every device draws on the bench window.
inline SDL_Window* Resolve(HWND) { return detail::TheWindow(); }

// A work folder of this run, below the temporary folder.
inline fs::path Folder(const char* bench) {
    return fs::temp_directory_path() / ("velkor-bench-" + std::string(bench) + "-" + std::to_string(getpid()));
}

// ---- plain GL ---------------------------------------------------------------------------------

// A GL 4.5 core context, current while it lives: on the bench window, or on a window of its
// own (for a benchmark whose window belongs to the game).
class CPlainGL {
public:
    CPlainGL() = default;
    CPlainGL(const CPlainGL&) = delete;
    CPlainGL& operator=(const CPlainGL&) = delete;
    bool Create(bool ownWindow = false) {
        if (ownWindow) {
            if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
            m_pOwn = SDL_CreateWindow("plain", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            m_pWindow = m_pOwn;
        } else {
            m_pWindow = Window();
        }
        if (!m_pWindow) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        m_Context = SDL_GL_CreateContext(m_pWindow);
        if (!m_Context) return false;
        SDL_GL_MakeCurrent(m_pWindow, m_Context);
        return true;
    }
    ~CPlainGL() {
        if (m_Context) SDL_GL_DeleteContext(m_Context);
        if (m_pOwn) SDL_DestroyWindow(m_pOwn);
    }

private:
    SDL_Window* m_pWindow = nullptr;
    SDL_Window* m_pOwn = nullptr;
    SDL_GLContext m_Context = nullptr;
};

inline GLuint Program(const char* vertex, const char* fragment) {
    auto shader = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint p = glCreateProgram();
    GLuint vs = shader(GL_VERTEX_SHADER, vertex), fs = shader(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return p;
}

// A texture of BGRA texels (levels > 1: mip-mapped), linear filtered.
inline GLuint Texture(int width, int height, const std::uint32_t* texels, int levels = 1) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, width, height);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    if (levels > 1) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return t;
}

// A colour target of its own size, sampled linearly at its edges.
struct STarget {
    GLuint texture = 0, fbo = 0;
    int w = 0, h = 0;
    void Make(int width, int height) {
        w = width, h = height;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    void Bind() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, w, h);
    }
    void Free() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
        fbo = texture = 0;
    }
};

// Textured quads in plain GL, one draw each or many in one draw, alpha blended over the bench
// window: the floor of the game's 2D pieces. Needs a current CPlainGL.
class CPlainQuads {
public:
    CPlainQuads() = default;
    CPlainQuads(const CPlainQuads&) = delete;
    CPlainQuads& operator=(const CPlainQuads&) = delete;
    // A grey texture of the given size.
    void Create(int textureWidth, int textureHeight) {
        static const char* const kVertex = R"(#version 450 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTex;
uniform vec4 uRect;
out vec2 vTex;
void main() { gl_Position = vec4(uRect.xy + aPosition * uRect.zw, 0.0, 1.0); vTex = aTex; }
)";
        static const char* const kFragment = R"(#version 450 core
in vec2 vTex;
layout(binding = 0) uniform sampler2D uSampler;
out vec4 outColour;
void main() { outColour = texture(uSampler, vTex); }
)";
        m_Program = Program(kVertex, kFragment);
        m_Rect = glGetUniformLocation(m_Program, "uRect");
        glGenVertexArrays(1, &m_Vao);
        glBindVertexArray(m_Vao);
        glGenBuffers(1, &m_Vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
        const float quad[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1};
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        Attributes();
        glGenVertexArrays(1, &m_BatchVao);
        glBindVertexArray(m_BatchVao);
        glGenBuffers(1, &m_BatchVbo);
        glBindBuffer(GL_ARRAY_BUFFER, m_BatchVbo);
        Attributes();
        const std::vector<std::uint32_t> texels(static_cast<std::size_t>(textureWidth) * textureHeight, 0xFF808080u);
        m_Texture = Texture(textureWidth, textureHeight, texels.data());
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(m_Program);
        glBindVertexArray(m_Vao);
    }
    // One quad in clip space (x, y its corner, w, h its size), one draw.
    void Draw(float x, float y, float w, float h) {
        glUniform4f(m_Rect, x, y, w, h);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // Rectangles (x, y, w, h each) as one draw of a buffer filled this frame, the way a batch of
    // sprites reaches the device.
    void DrawBatch(const std::vector<float>& rects) {
        m_Batch.clear();
        for (std::size_t i = 0; i + 3 < rects.size(); i += 4) {
            const float x = rects[i], y = rects[i + 1], w = rects[i + 2], h = rects[i + 3];
            const float corners[6][4] = {{x, y, 0, 0}, {x + w, y, 1, 0}, {x, y + h, 0, 1},
                                         {x, y + h, 0, 1}, {x + w, y, 1, 0}, {x + w, y + h, 1, 1}};
            for (const auto& c : corners) m_Batch.insert(m_Batch.end(), c, c + 4);
        }
        glBindVertexArray(m_BatchVao);
        glBindBuffer(GL_ARRAY_BUFFER, m_BatchVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_Batch.size() * sizeof(float)), m_Batch.data(), GL_STREAM_DRAW);
        glUniform4f(m_Rect, 0, 0, 1, 1);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_Batch.size() / 4));
        glBindVertexArray(m_Vao);
    }
    // Screen pieces (pixel bounds as the game's pre-transformed vertices hold them), one draw
    // per run of pieces that read one texture.
    void DrawPieces(const std::vector<SScreenPiece>& pieces) {
        std::vector<float> rects;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const SScreenPiece& p = pieces[i];
            const float x = (p.left + 0.5f) * 2.0f / kWidth - 1.0f, y = 1.0f - (p.top + 0.5f) * 2.0f / kHeight;
            rects.insert(rects.end(), {x, y, (p.right - p.left) * 2.0f / kWidth, -(p.bottom - p.top) * 2.0f / kHeight});
            if (i + 1 == pieces.size() || pieces[i + 1].texture != p.texture) {
                DrawBatch(rects);
                rects.clear();
            }
        }
    }
    ~CPlainQuads() {
        if (!m_Program) return;
        glDeleteTextures(1, &m_Texture);
        glDeleteBuffers(1, &m_Vbo);
        glDeleteBuffers(1, &m_BatchVbo);
        glDeleteVertexArrays(1, &m_Vao);
        glDeleteVertexArrays(1, &m_BatchVao);
        glDeleteProgram(m_Program);
    }

private:
    static void Attributes() {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    }
    GLuint m_Program = 0, m_Vao = 0, m_Vbo = 0, m_BatchVao = 0, m_BatchVbo = 0, m_Texture = 0;
    GLint m_Rect = -1;
    std::vector<float> m_Batch;
};

// The spread of cockpit-sized pieces the quad floors draw: the q-th piece's corner.
inline void PieceCorner(int q, float* x, float* y) {
    *x = -1.0f + 0.05f * static_cast<float>(q % 30);
    *y = -1.0f + 0.1f * static_cast<float>(q / 30 % 15);
}

// ---- the game's side --------------------------------------------------------------------------

// The game's device (`graph`) on the bench window at the bench size, its render-state kinds
// and a model manager.
class CGameDevice {
public:
    CGameDevice() = default;
    CGameDevice(const CGameDevice&) = delete;
    CGameDevice& operator=(const CGameDevice&) = delete;
    bool Create() {
        if (!Window()) return false;
        platform::d3d8::SetWindowResolver(&Resolve);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        SGraphicMode mode{0, kWidth, kHeight, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_IMMEDIATE, false};
        if (!graph.CreateDevice(mode, reinterpret_cast<HWND>(1)) || !CreateTexShaderManager()) return false;
        m_pModels = std::make_unique<CModelManager>();
        m_pModels->Init();
        g_pModelManager = m_pModels.get();
        return true;
    }
    virtual ~CGameDevice() {
        g_pModelManager = nullptr;
        m_pModels.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        graph.Release();
    }

private:
    std::unique_ptr<CModelManager> m_pModels;
};

// The device with a base folder of sample data: the data folders, an empty database, what
// `write` adds into the data folder, and a texture manager over it.
class CGameScene : public CGameDevice {
public:
    bool Create(const char* bench, const std::function<bool(const fs::path&)>& write) {
        if (!CGameDevice::Create()) return false;
        const fs::path data = Folder(bench) / "data";
        if (!sampledata::WriteDataFolders(data) || !sampledata::WriteEmptyDatabase(data) || (write && !write(data))) return false;
        m_pBase = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(data.string()) + "\\");
        m_pSavedDB = g_pDataBase;
        if (!m_DB.OpenDB("Data\\VelkorDB.dat", true, false)) return false;
        g_pDataBase = &m_DB;
        m_bOpen = true;
        m_pTextures = std::make_unique<CTextureManager>();
        if (!m_pTextures->Init("Textures")) return false;
        g_pTextureManager = m_pTextures.get();
        return true;
    }
    CTextureManager* Textures() { return m_pTextures.get(); }
    ~CGameScene() override {
        g_pTextureManager = nullptr;
        m_pTextures.reset();
        if (m_bOpen) {
            g_pDataBase = m_pSavedDB;
            m_DB.CloseDB();
        }
        m_pBase.reset();
    }

private:
    std::unique_ptr<CTextureManager> m_pTextures;
    std::unique_ptr<sampledata::CBaseFolderScope> m_pBase;
    CDataBaseBIN m_DB;
    IDataBase* m_pSavedDB = nullptr;
    bool m_bOpen = false;
};

// A 1024 x 1024 radar map (16 x 16 tiles) of a pattern that changes every 8 pixels, written
// once into the bench's folder.
inline std::string RadarMapFile(const char* bench) {
    const fs::path path = Folder(bench) / "bench.xqm";
    if (!fs::exists(path)) {
        fs::create_directories(Folder(bench));
        std::vector<std::uint32_t> argb(1024 * 1024);
        for (int i = 0; i < 1024 * 1024; ++i) argb[static_cast<std::size_t>(i)] = 0xFF000000u | ((i >> 3) * 2654435761u >> 8);
        const auto bytes = sampledata::BuildRadarMap(1024, 1024, argb);
        if (std::FILE* f = std::fopen(path.string().c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    return path.string();
}

}  // namespace benchstage

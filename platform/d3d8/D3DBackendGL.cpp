// OpenGL back end of the device layer: an SDL GL context on the device window, Direct3D
// conventions kept exactly (clip depth 0..1, top-left origin, pixel centres, culling order),
// the fixed-function pipeline as generated programs, resources uploaded from their CPU copies
// on the render thread before first use.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/PlatformLog.h"
#include "platform/d3d8/D3DDevice.h"
#include "platform/d3d8/D3DFixedFunction.h"
#include "platform/d3d8/D3DFormat.h"
#include "platform/d3d8/D3DShaderTranslate.h"

namespace platform::d3d8 {

namespace {

constexpr GLenum kCompressedDXT1 = 0x83F1;
constexpr GLenum kCompressedDXT3 = 0x83F2;
constexpr GLenum kCompressedDXT5 = 0x83F3;
constexpr GLenum kMaxAnisotropy = 0x84FE;

enum EGLKind : std::uint64_t { kNone = 0, kTexture = 1, kRenderbuffer = 2, kBuffer = 3 };

struct SGLFormat {
    GLenum internal = 0, format = 0, type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;
    bool toFloat = false;  // converted to RGBA16F (u, v, l, 1) on upload
};

bool GLFormatOf(D3DFORMAT f, SGLFormat* g) {
    *g = SGLFormat{};
    auto sw = [&](GLint r, GLint gr, GLint b, GLint a) {
        g->swizzle[0] = r;
        g->swizzle[1] = gr;
        g->swizzle[2] = b;
        g->swizzle[3] = a;
    };
    switch (f) {
    case D3DFMT_A8R8G8B8: *g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; break;
    case D3DFMT_X8R8G8B8: *g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; sw(GL_RED, GL_GREEN, GL_BLUE, GL_ONE); break;
    case D3DFMT_R8G8B8: *g = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}; break;
    case D3DFMT_R5G6B5: *g = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; break;
    case D3DFMT_X1R5G5B5:
        *g = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        sw(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    case D3DFMT_A1R5G5B5: *g = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; break;
    case D3DFMT_A4R4G4B4: *g = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; break;
    case D3DFMT_X4R4G4B4:
        *g = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        sw(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    case D3DFMT_R3G3B2: *g = {GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2}; break;
    case D3DFMT_A8: *g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE}; sw(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED); break;
    case D3DFMT_L8: *g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE}; sw(GL_RED, GL_RED, GL_RED, GL_ONE); break;
    case D3DFMT_A8L8: *g = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE}; sw(GL_RED, GL_RED, GL_RED, GL_GREEN); break;
    case D3DFMT_V8U8: *g = {GL_RG8_SNORM, GL_RG, GL_BYTE}; sw(GL_RED, GL_GREEN, GL_ONE, GL_ONE); break;
    case D3DFMT_Q8W8V8U8: *g = {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE}; break;
    case D3DFMT_V16U16: *g = {GL_RG16_SNORM, GL_RG, GL_SHORT}; sw(GL_RED, GL_GREEN, GL_ONE, GL_ONE); break;
    case D3DFMT_L6V5U5:
    case D3DFMT_X8L8V8U8:
        *g = {GL_RGBA16F, GL_RGBA, GL_FLOAT};
        g->toFloat = true;
        break;
    case D3DFMT_DXT1: *g = {kCompressedDXT1, 0, 0}; g->compressed = true; break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: *g = {kCompressedDXT3, 0, 0}; g->compressed = true; break;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: *g = {kCompressedDXT5, 0, 0}; g->compressed = true; break;
    default: return false;
    }
    return true;
}

// Signed bump data without a GL format of its own, as floats (u, v, luminance, 1).
void BumpToFloat(const SSurfaceStore& s, std::vector<float>& out) {
    out.resize(static_cast<std::size_t>(s.uWidth) * s.uHeight * 4);
    for (UINT y = 0; y < s.uHeight; ++y)
        for (UINT x = 0; x < s.uWidth; ++x) {
            const std::uint8_t* p = s.bytes.data() + static_cast<std::size_t>(y) * s.uPitch;
            float u, v, l;
            if (s.eFormat == D3DFMT_L6V5U5) {
                unsigned w = static_cast<unsigned>(p[2 * x] | (p[2 * x + 1] << 8));
                int iu = static_cast<int>(w & 0x1F), iv = static_cast<int>((w >> 5) & 0x1F);
                if (iu & 0x10) iu -= 32;
                if (iv & 0x10) iv -= 32;
                u = std::max(-1.0f, iu / 15.0f);
                v = std::max(-1.0f, iv / 15.0f);
                l = ((w >> 10) & 0x3F) / 63.0f;
            } else {
                const std::uint8_t* t = p + 4 * x;
                u = std::max(-1.0f, static_cast<std::int8_t>(t[0]) / 127.0f);
                v = std::max(-1.0f, static_cast<std::int8_t>(t[1]) / 127.0f);
                l = t[2] / 255.0f;
            }
            float* o = out.data() + (static_cast<std::size_t>(y) * s.uWidth + x) * 4;
            o[0] = u;
            o[1] = v;
            o[2] = l;
            o[3] = 1.0f;
        }
}

// Formats whose texels GL hands back exactly as they were given: a managed texture in one of
// them may give up its CPU copy once uploaded and read it back when locked again. The signed
// and float-converted formats do not round-trip.
bool ReadsBackExactly(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return true;
    default: return false;
    }
}

struct STargetFormat {
    GLenum internal, format, type;
};
STargetFormat TargetFormatOf(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_R5G6B5: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    default: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    }
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE t) {
    switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
    }
}

GLenum CompareFunc(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum BlendFactor(DWORD b) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum StencilOp(DWORD o) {
    switch (o) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLint AddressMode(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// Texture unit used for creating and uploading textures, never sampled by a stage.
constexpr GLenum kUploadUnit = GL_TEXTURE0 + 15;
void BindForUpload(GLuint texture) {
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

float AsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

struct SSamplerCache {
    GLuint name = 0;
    DWORD mag = 0xFFFFFFFF, min = 0, mip = 0, u = 0, v = 0, w = 0, border = 0, aniso = 0, bias = 0, maxLevel = 0;
};

// Cached fixed GL state, so that draws set only what changed.
struct SGLStateCache {
    int depthTest = -1, depthWrite = -1, depthFunc = -1;
    int blend = -1, srcBlend = -1, dstBlend = -1, blendOp = -1;
    int cull = -1, cullMode = -1, fill = -1;
    int stencil = -1;
    DWORD stencilFunc = 0xFFFFFFFF, stencilRef = 0, stencilMask = 0, stencilWrite = 0xFFFFFFFF, sFail = 0, sZFail = 0, sPass = 0;
    int colourMask = -1;
    int clipMask = -1;
    int zbias = -1;
    float depthMin = -1, depthMax = -1;
    GLint viewport[4] = {-1, -1, -1, -1};
    GLint scissor[4] = {-1, -1, -1, -1};
    int scissorOn = -1;
};

// Times a call that may make the driver finish queued draws first, for the device's busy
// counters (GetDeviceStats); nothing is timed when `counted` is false.
class CBusyTimer {
public:
    CBusyTimer(CD3DDevice8* device, int kind, bool counted)
        : m_pDevice(counted ? device : nullptr), m_iKind(kind),
          m_t0(counted ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{}) {}
    ~CBusyTimer() {
        if (m_pDevice)
            m_pDevice->CountBusy(m_iKind, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_t0).count());
    }
    CBusyTimer(const CBusyTimer&) = delete;
    CBusyTimer& operator=(const CBusyTimer&) = delete;

private:
    CD3DDevice8* m_pDevice;
    int m_iKind;
    std::chrono::steady_clock::time_point m_t0;
};

class CGLBackend final : public IRenderBackend {
public:
    CGLBackend(CD3DDevice8* device, SDL_Window* window) : m_pDevice(device), m_pWindow(window) {}
    ~CGLBackend() override { Shutdown(); }

    bool Create(std::string* error);
    bool IsHeadless() const override { return false; }
    bool Configure(const D3DPRESENT_PARAMETERS& params, UINT width, UINT height) override;
    void Shutdown() override;
    void Present(const D3DGAMMARAMP* ramp) override;
    bool PresentedPixels(std::vector<std::uint32_t>* pixels, UINT* width, UINT* height) override;
    void Clear(CD3DSurface8* target, CD3DSurface8* depth, const RECT& rect, DWORD flags, D3DCOLOR colour, float z,
               DWORD stencil) override;
    void Draw(const SDrawCall& call) override;
    void ReadBack(CD3DSurface8* surface) override;
    bool CopyRect(CD3DSurface8* source, const RECT& rect, CD3DSurface8* dest, POINT at) override;
    void ForgetResource(CResourceCore* resource) override;
    void ForgetVertexShader(DWORD handle) override;
    void ForgetPixelShader(DWORD handle) override;
    int ProgramsBuilt() const override { return m_iProgramsBuilt; }
    bool WritesBufferStores(D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool, DWORD fvf) const override;
    bool DropsBufferCopies(D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool, DWORD fvf) const override;
    bool MapBuffer(CBufferCore* buffer, UINT offset, UINT size, DWORD flags, BYTE** data) override;
    bool UnmapBuffer(CBufferCore* buffer) override;
    bool ReadBuffer(CBufferCore* buffer, UINT offset, UINT size, BYTE* out) override;
    void Finish() override {
        if (!MakeCurrent()) return;
        CBusyTimer timer(m_pDevice, kBusyFinish, true);
        glFinish();
        ++m_uEpoch;
    }

private:
    bool MakeCurrent();
    void DeletePending();
    bool BindTargets(CD3DSurface8* target, CD3DSurface8* depth);
    void EnsureColourObject(CD3DSurface8* surface);
    void EnsureDepthObject(CD3DSurface8* surface);
    void UploadTargetIfDirty(CD3DSurface8* surface);
    GLuint ResolveSurface(CD3DSurface8* surface, GLuint* fbo);
    // Makes the back end's copy of a single-sampled colour surface current and attaches it to
    // the copy framebuffer as the draw target.
    void AttachForCopy(CD3DSurface8* surface);
    // A copy of the target that a draw samples while drawing into it.
    GLuint CopyOfTarget(CD3DTexture8* texture, CD3DSurface8* target);
    bool EnsureTexture(CD3DTexture8* texture);
    void UploadDecoded(GLuint name, UINT level, const SSurfaceStore& store);
    // Frees the CPU copies of a managed texture whose every level GL now holds.
    void DropCpuCopies(CD3DTexture8* texture);
    // Gives a level whose CPU copy was dropped its bytes again, from the GL texture.
    void ReadBackTextureLevel(CD3DSurface8* surface);
    bool EnsureBuffer(CBufferCore* buffer, GLenum target);
    // A store-only buffer's store, at least `end` bytes long: a discard (or the first lock)
    // takes a fresh store, anything else keeps what it holds.
    void SizeStore(CBufferCore* buffer, std::size_t end, bool discard);
    void UploadStaged(CBufferCore* buffer);
    // depthPasses: the draw's depth test cannot fail and it writes no depth or stencil, so the
    // test is left off (the same pixels, without reading the depth of each).
    void ApplyRenderStates(bool rhw, bool depthPasses);
    bool DepthTestCannotFail(const SDrawCall& call) const;
    void ApplySamplers(const bool bound[D3D_MAX_TEXTURE_STAGES]);
    void SetViewport(bool rhw);
    void SetScissor(bool on, const RECT& r);
    void SetupFVFAttributes(DWORD fvf, UINT stride, std::size_t base);
    bool SetupDeclarationAttributes(const SVertexShaderProgram& program, std::size_t userBase, GLuint userBuffer);
    GLuint FixedFunctionProgram(const SFFKey& key);
    // One opaque white texel, for fixed-function stages without a texture (made when first
    // needed).
    GLuint WhiteTexture();
    GLuint m_whiteTexture = 0;
    // Points the keys of `old` at `replacement`, which serves them too, and deletes `old`.
    void ReplaceProgram(GLuint old, GLuint replacement);
    GLuint CompileProgram(const std::string& vs, const std::string& fs);

    CD3DDevice8* m_pDevice;
    SDL_Window* m_pWindow;
    SDL_GLContext m_context = nullptr;
    GLuint m_vao = 0, m_fbo = 0, m_readFbo = 0, m_upVertices = 0, m_upIndices = 0;
    GLuint m_copyFbo = 0;
    // The copy a draw sampling its own target gets (made again when the target's size changes).
    GLuint m_selfCopy = 0;
    GLsizei m_selfCopyWidth = 0, m_selfCopyHeight = 0;
    GLenum m_selfCopyFormat = 0;
    bool m_bSelfSampleLogged = false;
    GLuint m_attachedColour = 0, m_attachedDepth = 0;
    GLint m_attachedLevel = -1;
    bool m_attachedColourIsRb = false;
    CD3DSurface8* m_pBoundTarget = nullptr;
    // What the last draws used, with the state's change counters it was built from.
    SFFTransforms m_transforms{};
    SFFUniforms m_uniforms{}, m_uniformScratch{};
    SShaderConstants m_constants{};
    std::uint64_t m_keySerial = 0, m_uniformSerial = 0, m_transformSerial = 0, m_constantSerial = 0;
    unsigned m_keyBound = 0;
    bool m_bKeyPoints = false;
    GLuint m_keyProgram = 0;
    GLuint m_transformProgram = 0;
    // Whether the program of the current key reads the normal matrix, and whether the one in
    // m_transforms belongs to the transforms of m_transformSerial.
    bool m_bKeyNormals = true, m_bNormalsBuilt = false;
    bool m_bUniformsValid = false, m_bConstantsValid = false;
    GLuint m_unitTextures[D3D_MAX_TEXTURE_STAGES] = {};
    // Uniform blocks go into a ring, each at a fresh offset, so that writing them never waits
    // for draws still queued. A full ring gets a new store (the driver keeps the old one for the
    // draws that read it): a race frame fills some 100 KB, so that is a 512 KB allocation about
    // every fifth frame. Three fixed 2 MB stores turned with fences had cost over 10 MB resident,
    // and each fence had llvmpipe close the scene it was drawing; a fence waited for mid-frame
    // has it finish the draws queued so far (the first menu came later).
    static constexpr std::size_t kUniformRing = 512u << 10;
    GLuint m_ubo = 0;
    std::size_t m_uniformAlignment = 256;
    std::size_t m_uniformOffset = 0;
    void UploadBlock(GLuint binding, const void* data, std::size_t size);
    void TurnUniformRing();
    // Programs by the state that chose them (names only), and the programs themselves by their
    // source: keys that generate the same text share one program, as each program costs a
    // software rasteriser megabytes of linked and compiled code.
    std::unordered_map<SFFKey, GLuint, SFFKeyHash> m_programs;
    std::unordered_map<std::string, GLuint> m_shaderPrograms;
    std::unordered_map<std::string, GLuint> m_linked;  // 0: the source failed, not tried again
    // The keys linked so far by their loose key (LooseFFKey): a new key looks there for a
    // program that serves it, and a wider one replaces the programs it serves. The landscape
    // is drawn with and without the reflection's clip plane, and some stages with and without
    // a texture transform: each such pair is otherwise two programs of over a megabyte.
    struct SCoveringProgram {
        SFFKey key;
        GLuint name;
    };
    std::unordered_map<SFFKey, std::vector<SCoveringProgram>, SFFKeyHash> m_families;
    GLuint LinkedProgram(const std::string& vs, const std::string& fs);
    int m_iProgramsBuilt = 0;
    // Decoded uploads (SamplesDecoded): the compressed bytes each level had at its last upload,
    // by GL name and level, so that the next upload sends only the blocks that changed.
    std::map<std::pair<GLuint, UINT>, std::vector<std::uint8_t>> m_decodedLast;
    std::vector<std::uint32_t> m_decodeScratch;
    SSamplerCache m_samplers[D3D_MAX_TEXTURE_STAGES];
    SGLStateCache m_cache;
    GLuint m_currentProgram = 0;
    // Vertex attribute set-up last made (to skip repeating it).
    GLuint m_attribBuffer = 0;
    DWORD m_attribFVF = 0;
    UINT m_attribStride = 0;
    std::size_t m_attribBase = ~std::size_t(0);
    const void* m_attribProgram = nullptr;
    GLuint m_boundIndexBuffer = 0;
    std::mutex m_pendingLock;
    std::vector<GLuint> m_pendingTextures, m_pendingRenderbuffers, m_pendingBuffers;
    std::vector<float> m_floatScratch;
    bool m_bLoggedThread = false;
    // The gamma pass of Present: the picture through the ramp into a texture of its own.
    bool ApplyGamma(GLuint picture, UINT width, UINT height, const D3DGAMMARAMP& ramp);
    GLuint m_gammaProgram = 0, m_gammaVao = 0, m_gammaFbo = 0, m_gammaTarget = 0, m_gammaRamp = 0;
    UINT m_uGammaWidth = 0, m_uGammaHeight = 0;
    D3DGAMMARAMP m_lastRamp{};
    bool m_bRampLoaded = false, m_bPresentedGamma = false, m_bPresented = false;
    std::uint64_t m_uFrame = 1;  // counts presents: what a draw used since the last one is busy
    // Counts the points where llvmpipe has finished every queued draw (present, finish, read-back,
    // a draw sampling a target drawn since the last one): a target drawn in the current epoch
    // and then sampled makes it finish the queue first.
    std::uint64_t m_uEpoch = 1;
};

bool CGLBackend::Create(std::string* error) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    m_context = SDL_GL_CreateContext(m_pWindow);
    if (!m_context) {
        *error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(m_pWindow, m_context);
    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    glGenFramebuffers(1, &m_fbo);
    glGenFramebuffers(1, &m_readFbo);
    glGenFramebuffers(1, &m_copyFbo);
    glCreateBuffers(1, &m_ubo);
    glNamedBufferData(m_ubo, kUniformRing, nullptr, GL_STREAM_DRAW);
    GLint alignment = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    m_uniformAlignment = static_cast<std::size_t>(std::max(alignment, 16));
    glGenBuffers(1, &m_upVertices);
    glGenBuffers(1, &m_upIndices);
    for (SSamplerCache& s : m_samplers) glGenSamplers(1, &s.name);
    for (GLuint i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) glBindSampler(i, m_samplers[i].name);
    // Direct3D's conventions: depth 0..1, row 0 at the top of the target.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glEnable(GL_SCISSOR_TEST);
    m_cache.scissorOn = 1;
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        *error = "OpenGL set-up failed (error " + std::to_string(err) + "); a 4.5 context is needed";
        return false;
    }
    return true;
}

bool CGLBackend::MakeCurrent() {
    if (!m_pDevice->OnRenderThread()) {
        if (!m_bLoggedThread) {
            platform::LogError("IDirect3DDevice8: drawing from a thread other than the device's is ignored");
            m_bLoggedThread = true;
        }
        return false;
    }
    if (SDL_GL_GetCurrentContext() != m_context) SDL_GL_MakeCurrent(m_pWindow, m_context);
    DeletePending();
    return true;
}

void CGLBackend::DeletePending() {
    std::lock_guard<std::mutex> lock(m_pendingLock);
    if (!m_pendingTextures.empty()) glDeleteTextures(static_cast<GLsizei>(m_pendingTextures.size()), m_pendingTextures.data());
    if (!m_pendingRenderbuffers.empty())
        glDeleteRenderbuffers(static_cast<GLsizei>(m_pendingRenderbuffers.size()), m_pendingRenderbuffers.data());
    if (!m_pendingBuffers.empty()) glDeleteBuffers(static_cast<GLsizei>(m_pendingBuffers.size()), m_pendingBuffers.data());
    m_pendingTextures.clear();
    m_pendingRenderbuffers.clear();
    m_pendingBuffers.clear();
}

void CGLBackend::ForgetResource(CResourceCore* r) {
    if (!r->m_uGLName && !r->m_uGLName2) return;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        switch (r->m_uGLKind) {
        case kTexture: m_pendingTextures.push_back(r->m_uGLName); break;
        case kRenderbuffer: m_pendingRenderbuffers.push_back(r->m_uGLName); break;
        case kBuffer: m_pendingBuffers.push_back(r->m_uGLName); break;
        default: break;
        }
        if (r->m_uGLName2) m_pendingTextures.push_back(r->m_uGLName2);
    }
    if (r->m_uGLName == m_attachedColour || r->m_uGLName == m_attachedDepth) {
        m_attachedColour = m_attachedDepth = 0;
        m_attachedLevel = -1;
    }
    if (r->m_uGLName == m_attribBuffer) m_attribBuffer = 0;
    if (r->m_uGLKind == kTexture) {
        for (GLuint& unit : m_unitTextures)
            if (unit == r->m_uGLName) unit = 0;
        m_decodedLast.erase(m_decodedLast.lower_bound({r->m_uGLName, 0}), m_decodedLast.lower_bound({r->m_uGLName + 1, 0}));
    }
    if (r->m_uGLName == m_boundIndexBuffer) m_boundIndexBuffer = 0;
    r->m_uGLName = r->m_uGLName2 = 0;
    r->m_uGLKind = kNone;
    m_pBoundTarget = nullptr;
    if (m_pDevice->OnRenderThread() && m_context) {
        if (SDL_GL_GetCurrentContext() != m_context) SDL_GL_MakeCurrent(m_pWindow, m_context);
        DeletePending();
    }
}

void CGLBackend::ForgetVertexShader(DWORD) {
    m_attribProgram = nullptr;
    m_keySerial = 0;
}
void CGLBackend::ForgetPixelShader(DWORD) { m_keySerial = 0; }

bool CGLBackend::Configure(const D3DPRESENT_PARAMETERS& params, UINT width, UINT height) {
    if (!MakeCurrent()) return false;
    const Uint32 mode = SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (!params.Windowed) {
        // Full screen shows the back buffer's size: the display takes that mode when it has it
        // (as a full-screen reset changes the display mode); else the desktop's, scaled.
        Uint32 want = SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_DisplayMode asked{}, got{};
        asked.w = static_cast<int>(width);
        asked.h = static_cast<int>(height);
        const int display = SDL_GetWindowDisplayIndex(m_pWindow);
        if (display >= 0 && SDL_GetClosestDisplayMode(display, &asked, &got) && got.w == asked.w && got.h == asked.h &&
            SDL_SetWindowDisplayMode(m_pWindow, &got) == 0)
            want = SDL_WINDOW_FULLSCREEN;
        if (mode != want) SDL_SetWindowFullscreen(m_pWindow, want);
    } else if (mode != 0) {
        SDL_SetWindowFullscreen(m_pWindow, 0);
    }
    int interval = 0;
    if (!params.Windowed) {
        switch (params.FullScreen_PresentationInterval) {
        case D3DPRESENT_INTERVAL_IMMEDIATE: interval = 0; break;
        case D3DPRESENT_INTERVAL_TWO: interval = 2; break;
        case D3DPRESENT_INTERVAL_THREE: interval = 3; break;
        case D3DPRESENT_INTERVAL_FOUR: interval = 4; break;
        default: interval = 1; break;
        }
    }
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval > 1) SDL_GL_SetSwapInterval(1);
    m_pBoundTarget = nullptr;
    return true;
}

void CGLBackend::Shutdown() {
    if (!m_context) return;
    if (m_pDevice->OnRenderThread()) {
        SDL_GL_MakeCurrent(m_pWindow, m_context);
        DeletePending();
        for (auto& p : m_linked)
            if (p.second) glDeleteProgram(p.second);
        for (SSamplerCache& s : m_samplers) glDeleteSamplers(1, &s.name);
        if (m_gammaProgram) glDeleteProgram(m_gammaProgram);
        if (m_gammaVao) glDeleteVertexArrays(1, &m_gammaVao);
        if (m_gammaFbo) glDeleteFramebuffers(1, &m_gammaFbo);
        if (m_gammaTarget) glDeleteTextures(1, &m_gammaTarget);
        if (m_gammaRamp) glDeleteTextures(1, &m_gammaRamp);
        glDeleteBuffers(1, &m_ubo);
        glDeleteBuffers(1, &m_upVertices);
        glDeleteBuffers(1, &m_upIndices);
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteFramebuffers(1, &m_readFbo);
        glDeleteFramebuffers(1, &m_copyFbo);
        if (m_selfCopy) glDeleteTextures(1, &m_selfCopy);
        if (m_whiteTexture) glDeleteTextures(1, &m_whiteTexture);
        m_whiteTexture = 0;
        glDeleteVertexArrays(1, &m_vao);
        SDL_GL_MakeCurrent(m_pWindow, nullptr);
    }
    SDL_GL_DeleteContext(m_context);
    m_context = nullptr;
    m_programs.clear();
    m_families.clear();
    m_shaderPrograms.clear();
    m_linked.clear();
}

// ---------------------------------------------------------------------------------------------
void CGLBackend::EnsureColourObject(CD3DSurface8* surface) {
    if (surface->Kind() == CD3DSurface8::EKind::TextureLevel) {
        EnsureTexture(surface->Texture());
        return;
    }
    CResourceCore* core = surface->Core();
    if (core->m_uGLName) return;
    SSurfaceStore& s = surface->Store();
    STargetFormat f = TargetFormatOf(s.eFormat);
    if (surface->MultiSample() != D3DMULTISAMPLE_NONE) {
        GLuint rb;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(surface->MultiSample()), f.internal,
                                         static_cast<GLsizei>(s.uWidth), static_cast<GLsizei>(s.uHeight));
        core->m_uGLName = rb;
        core->m_uGLKind = kRenderbuffer;
        GLuint resolve;
        glGenTextures(1, &resolve);
        BindForUpload(resolve);
        glTexStorage2D(GL_TEXTURE_2D, 1, f.internal, static_cast<GLsizei>(s.uWidth), static_cast<GLsizei>(s.uHeight));
        core->m_uGLName2 = resolve;
        s.bCpuDirty = false;
    } else {
        GLuint tex;
        glGenTextures(1, &tex);
        BindForUpload(tex);
        glTexStorage2D(GL_TEXTURE_2D, 1, f.internal, static_cast<GLsizei>(s.uWidth), static_cast<GLsizei>(s.uHeight));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        core->m_uGLName = tex;
        core->m_uGLKind = kTexture;
    }
}

void CGLBackend::EnsureDepthObject(CD3DSurface8* surface) {
    CResourceCore* core = surface->Core();
    if (core->m_uGLName) return;
    SSurfaceStore& s = surface->Store();
    GLuint rb;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    if (surface->MultiSample() != D3DMULTISAMPLE_NONE)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(surface->MultiSample()), GL_DEPTH24_STENCIL8,
                                         static_cast<GLsizei>(s.uWidth), static_cast<GLsizei>(s.uHeight));
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(s.uWidth),
                              static_cast<GLsizei>(s.uHeight));
    core->m_uGLName = rb;
    core->m_uGLKind = kRenderbuffer;
    s.bCpuDirty = false;
}

void CGLBackend::UploadTargetIfDirty(CD3DSurface8* surface) {
    if (surface->Kind() == CD3DSurface8::EKind::TextureLevel) return;  // EnsureTexture uploads levels
    SSurfaceStore& s = surface->Store();
    if (!s.bCpuDirty || s.iLocks) return;
    CResourceCore* core = surface->Core();
    if (core->m_uGLKind == kTexture) {
        CBusyTimer timer(m_pDevice, kBusyTextureUpload, core->m_uGLUsedFrame == m_uFrame);
        STargetFormat f = TargetFormatOf(s.eFormat);
        BindForUpload(core->m_uGLName);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(s.uWidth), static_cast<GLsizei>(s.uHeight), f.format,
                        f.type, s.bytes.data());
        m_pDevice->CountUpload();
    }
    s.bCpuDirty = false;
}

bool CGLBackend::BindTargets(CD3DSurface8* target, CD3DSurface8* depth) {
    EnsureColourObject(target);
    UploadTargetIfDirty(target);
    if (depth) EnsureDepthObject(depth);
    GLuint colour;
    GLint level = 0;
    bool isRb = false;
    if (target->Kind() == CD3DSurface8::EKind::TextureLevel) {
        colour = target->Texture()->m_uGLName;
        level = static_cast<GLint>(target->Level());
    } else {
        colour = target->Core()->m_uGLName;
        isRb = target->Core()->m_uGLKind == kRenderbuffer;
    }
    GLuint depthName = depth ? depth->Core()->m_uGLName : 0;
    CResourceCore* const drawn =
        target->Kind() == CD3DSurface8::EKind::TextureLevel ? static_cast<CResourceCore*>(target->Texture()) : target->Core();
    drawn->m_uGLUsedFrame = m_uFrame;
    drawn->m_uGLDrawnEpoch = m_uEpoch;
    if (depth) depth->Core()->m_uGLUsedFrame = m_uFrame;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
    if (colour != m_attachedColour || level != m_attachedLevel || isRb != m_attachedColourIsRb) {
        if (isRb)
            glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        else
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, level);
        m_attachedColour = colour;
        m_attachedLevel = level;
        m_attachedColourIsRb = isRb;
    }
    if (depthName != m_attachedDepth) {
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthName);
        m_attachedDepth = depthName;
    }
    m_pBoundTarget = target;
    return true;
}

void CGLBackend::SetScissor(bool on, const RECT& r) {
    if (!on) {
        if (m_cache.scissorOn != 0) glDisable(GL_SCISSOR_TEST);
        m_cache.scissorOn = 0;
        return;
    }
    if (m_cache.scissorOn != 1) glEnable(GL_SCISSOR_TEST);
    m_cache.scissorOn = 1;
    GLint box[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    if (std::memcmp(box, m_cache.scissor, sizeof(box)) != 0) {
        glScissor(box[0], box[1], box[2], box[3]);
        std::memcpy(m_cache.scissor, box, sizeof(box));
    }
}

void CGLBackend::Clear(CD3DSurface8* target, CD3DSurface8* depth, const RECT& rect, DWORD flags, D3DCOLOR colour,
                       float z, DWORD stencil) {
    if (!MakeCurrent()) return;
    BindTargets(target, depth);
    SetScissor(true, rect);
    // Clears ignore the write masks of the render states.
    if (flags & D3DCLEAR_TARGET) {
        if (m_cache.colourMask != 0xF) {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            m_cache.colourMask = 0xF;
        }
        GLfloat c[4] = {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                        ((colour >> 24) & 0xFF) / 255.0f};
        glClearBufferfv(GL_COLOR, 0, c);
        target->Store().bGpuNewer = true;
        if (target->Kind() == CD3DSurface8::EKind::TextureLevel) target->Store().bCpuDirty = false;
    }
    if (depth && (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) {
        if (flags & D3DCLEAR_ZBUFFER) {
            if (m_cache.depthWrite != 1) {
                glDepthMask(GL_TRUE);
                m_cache.depthWrite = 1;
            }
        }
        if (flags & D3DCLEAR_STENCIL) {
            glStencilMask(0xFF);
            m_cache.stencilWrite = 0xFFFFFFFF;
        }
        GLfloat d = z;
        GLint st = static_cast<GLint>(stencil & 0xFF);
        if ((flags & D3DCLEAR_ZBUFFER) && (flags & D3DCLEAR_STENCIL))
            glClearBufferfi(GL_DEPTH_STENCIL, 0, d, st);
        else if (flags & D3DCLEAR_ZBUFFER)
            glClearBufferfv(GL_DEPTH, 0, &d);
        else
            glClearBufferiv(GL_STENCIL, 0, &st);
    }
}

GLuint CGLBackend::ResolveSurface(CD3DSurface8* surface, GLuint* fbo) {
    // Returns a framebuffer to read the surface's pixels from (bound as GL_READ_FRAMEBUFFER).
    SSurfaceStore& s = surface->Store();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    if (surface->Kind() == CD3DSurface8::EKind::TextureLevel) {
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->Texture()->m_uGLName,
                               static_cast<GLint>(surface->Level()));
    } else {
        CResourceCore* core = surface->Core();
        if (core->m_uGLKind == kRenderbuffer) {
            // Multisampled: resolve into the single-sample texture first.
            glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, core->m_uGLName);
            GLuint resolveFbo;
            glGenFramebuffers(1, &resolveFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, core->m_uGLName2, 0);
            SetScissor(false, RECT{});
            glBlitFramebuffer(0, 0, static_cast<GLint>(s.uWidth), static_cast<GLint>(s.uHeight), 0, 0,
                              static_cast<GLint>(s.uWidth), static_cast<GLint>(s.uHeight), GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glDeleteFramebuffers(1, &resolveFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, core->m_uGLName2, 0);
        } else {
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, core->m_uGLName, 0);
        }
    }
    *fbo = m_readFbo;
    return m_readFbo;
}

void CGLBackend::ReadBack(CD3DSurface8* surface) {
    SSurfaceStore& s = surface->Store();
    if (!s.bGpuNewer) return;
    if (s.bytes.empty() && surface->Kind() == CD3DSurface8::EKind::TextureLevel) {
        // Off the device's thread the copy stays away; the caller refuses and says why.
        if (m_pDevice->OnRenderThread() && MakeCurrent()) ReadBackTextureLevel(surface);
        return;
    }
    if (!MakeCurrent()) return;
    const SFormatInfo* info = GetFormatInfo(s.eFormat);
    if (!info || info->bDepth) {
        s.bGpuNewer = false;
        return;
    }
    CBusyTimer timer(m_pDevice, kBusyReadBack, true);
    ++m_uEpoch;
    GLuint fbo;
    ResolveSurface(surface, &fbo);
    STargetFormat f = TargetFormatOf(s.eFormat);
    glReadPixels(0, 0, static_cast<GLsizei>(s.uWidth), static_cast<GLsizei>(s.uHeight), f.format, f.type, s.bytes.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    s.bGpuNewer = false;
    m_pDevice->CountReadBack();
}

void CGLBackend::AttachForCopy(CD3DSurface8* surface) {
    EnsureColourObject(surface);
    UploadTargetIfDirty(surface);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFbo);
    if (surface->Kind() == CD3DSurface8::EKind::TextureLevel)
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->Texture()->m_uGLName,
                               static_cast<GLint>(surface->Level()));
    else
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->Core()->m_uGLName, 0);
}

bool CGLBackend::CopyRect(CD3DSurface8* source, const RECT& r, CD3DSurface8* dest, POINT at) {
    if (!MakeCurrent()) return false;
    if (source->MultiSample() != D3DMULTISAMPLE_NONE || dest->MultiSample() != D3DMULTISAMPLE_NONE) return false;
    CBusyTimer timer(m_pDevice, kBusyTargetCopy, true);
    EnsureColourObject(source);
    UploadTargetIfDirty(source);
    AttachForCopy(dest);
    // llvmpipe makes a same-format blit a copy that first finishes every queued draw.
    ++m_uEpoch;
    GLuint fbo;
    ResolveSurface(source, &fbo);
    SetScissor(false, RECT{});
    // Row 0 of a surface is row 0 of its GL image: the rectangles carry over unflipped.
    const GLint w = r.right - r.left, h = r.bottom - r.top;
    glBlitFramebuffer(r.left, r.top, r.right, r.bottom, at.x, at.y, at.x + w, at.y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
    SSurfaceStore& d = dest->Store();
    d.bGpuNewer = true;
    d.bCpuDirty = false;
    return true;
}

GLuint CGLBackend::CopyOfTarget(CD3DTexture8* texture, CD3DSurface8* target) {
    if (!m_bSelfSampleLogged) {
        platform::LogError("IDirect3DDevice8: a draw samples the texture it draws into; it samples a copy taken before the draw");
        m_bSelfSampleLogged = true;
    }
    const SSurfaceStore& s = target->Store();
    const GLsizei w = static_cast<GLsizei>(s.uWidth), h = static_cast<GLsizei>(s.uHeight);
    const GLenum internal = TargetFormatOf(s.eFormat).internal;
    if (!m_selfCopy || m_selfCopyWidth != w || m_selfCopyHeight != h || m_selfCopyFormat != internal) {
        if (m_selfCopy) {
            for (GLuint& unit : m_unitTextures)
                if (unit == m_selfCopy) unit = 0;
            glDeleteTextures(1, &m_selfCopy);
        }
        glGenTextures(1, &m_selfCopy);
        BindForUpload(m_selfCopy);
        m_selfCopyWidth = w;
        m_selfCopyHeight = h;
        m_selfCopyFormat = internal;
        glTexStorage2D(GL_TEXTURE_2D, 1, internal, m_selfCopyWidth, m_selfCopyHeight);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        SGLFormat f;
        if (GLFormatOf(texture->Format(), &f)) glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    }
    CBusyTimer timer(m_pDevice, kBusyTargetCopy, true);
    ++m_uEpoch;
    GLuint fbo;
    ResolveSurface(target, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_selfCopy, 0);
    SetScissor(false, RECT{});
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
    m_pDevice->CountSelfSampleCopy();
    return m_selfCopy;
}

bool CGLBackend::ApplyGamma(GLuint picture, UINT width, UINT height, const D3DGAMMARAMP& ramp) {
    if (!m_gammaProgram) {
        const char* vs = "#version 450 core\n"
                         "void main() {\n"
                         "  gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);\n"
                         "}\n";
        const char* fs = "#version 450 core\n"
                         "layout(binding = 14) uniform sampler2D uPicture;\n"
                         "layout(binding = 13) uniform sampler2D uRamp;\n"
                         "layout(location = 0) out vec4 outColour;\n"
                         "float Map(float c, int channel) {\n"
                         "  return texelFetch(uRamp, ivec2(int(c * 255.0 + 0.5), 0), 0)[channel];\n"
                         "}\n"
                         "void main() {\n"
                         "  vec4 c = texelFetch(uPicture, ivec2(gl_FragCoord.xy), 0);\n"
                         "  outColour = vec4(Map(c.r, 0), Map(c.g, 1), Map(c.b, 2), c.a);\n"
                         "}\n";
        m_gammaProgram = CompileProgram(vs, fs);
        if (!m_gammaProgram) return false;
        glGenVertexArrays(1, &m_gammaVao);
        glGenFramebuffers(1, &m_gammaFbo);
        glGenTextures(1, &m_gammaRamp);
        BindForUpload(m_gammaRamp);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA16, 256, 1);
    }
    if (m_uGammaWidth != width || m_uGammaHeight != height) {
        if (m_gammaTarget) glDeleteTextures(1, &m_gammaTarget);
        glGenTextures(1, &m_gammaTarget);
        BindForUpload(m_gammaTarget);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_gammaFbo);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_gammaTarget, 0);
        m_uGammaWidth = width;
        m_uGammaHeight = height;
    }
    if (!m_bRampLoaded || std::memcmp(&ramp, &m_lastRamp, sizeof(ramp)) != 0) {
        std::vector<std::uint16_t> texels(256 * 4);
        for (int i = 0; i < 256; ++i) {
            texels[4 * i] = ramp.red[i];
            texels[4 * i + 1] = ramp.green[i];
            texels[4 * i + 2] = ramp.blue[i];
            texels[4 * i + 3] = 0xFFFF;
        }
        BindForUpload(m_gammaRamp);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_SHORT, texels.data());
        m_lastRamp = ramp;
        m_bRampLoaded = true;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_gammaFbo);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    for (int i = 0; i < kMaxClipPlanes; ++i) glDisable(GL_CLIP_DISTANCE0 + i);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glActiveTexture(GL_TEXTURE14);
    glBindTexture(GL_TEXTURE_2D, picture);
    glActiveTexture(GL_TEXTURE13);
    glBindTexture(GL_TEXTURE_2D, m_gammaRamp);
    glUseProgram(m_gammaProgram);
    glBindVertexArray(m_gammaVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(m_vao);
    // Everything the pass changed is set again by the next draw.
    m_currentProgram = m_gammaProgram;
    m_cache = SGLStateCache{};
    m_cache.scissorOn = 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_gammaFbo);
    return true;
}

void CGLBackend::Present(const D3DGAMMARAMP* ramp) {
    if (!MakeCurrent()) return;
    CD3DSurface8* back = m_pDevice->BackBuffer();
    EnsureColourObject(back);
    UploadTargetIfDirty(back);
    CBusyTimer timer(m_pDevice, kBusyPresent, true);
    SSurfaceStore& s = back->Store();
    GLuint fbo;
    ResolveSurface(back, &fbo);
    m_bPresentedGamma = false;
    if (ramp) {
        // The ramp applies to what is shown, as the display hardware would apply it.
        CResourceCore* core = back->Core();
        GLuint picture = core->m_uGLKind == kRenderbuffer ? core->m_uGLName2 : core->m_uGLName;
        m_bPresentedGamma = ApplyGamma(picture, s.uWidth, s.uHeight, *ramp);
        if (!m_bPresentedGamma) ResolveSurface(back, &fbo);
    }
    m_bPresented = true;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_pWindow, &dw, &dh);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    SetScissor(false, RECT{});
    // Row 0 of the back buffer is the top of the picture; the window's row 0 is its bottom.
    bool same = dw == static_cast<int>(s.uWidth) && dh == static_cast<int>(s.uHeight);
    glBlitFramebuffer(0, 0, static_cast<GLint>(s.uWidth), static_cast<GLint>(s.uHeight), 0, dh, dw, 0,
                      GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(m_pWindow);
    ++m_uFrame;
    ++m_uEpoch;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
    m_pBoundTarget = nullptr;
}

bool CGLBackend::PresentedPixels(std::vector<std::uint32_t>* pixels, UINT* width, UINT* height) {
    if (!m_bPresented || !MakeCurrent()) return false;
    CD3DSurface8* back = m_pDevice->BackBuffer();
    const SSurfaceStore& s = back->Store();
    if (m_bPresentedGamma) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_gammaFbo);
    } else {
        GLuint fbo;
        ResolveSurface(back, &fbo);
    }
    pixels->resize(static_cast<std::size_t>(s.uWidth) * s.uHeight);
    glReadPixels(0, 0, static_cast<GLsizei>(s.uWidth), static_cast<GLsizei>(s.uHeight), GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels->data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    *width = s.uWidth;
    *height = s.uHeight;
    return true;
}

// ---------------------------------------------------------------------------------------------
// DXT3 and DXT5 (and DXT2, DXT4) textures the program refills through UpdateTexture or a lock
// (the default pool: the image manager's tile, drawn over the whole screen by the loading and
// wait screens; the radar's map layer under the cockpit) are kept decoded: llvmpipe decodes a
// DXT block for every texel it samples, which cost more than twice a plain 32-bit fetch. The decoding is llvmpipe's own, so the texels stay the ones it
// sampled: the two middle colours step from the first by (c1 - c0) * 85 / 256 and * 170 / 256,
// rounded down, where the format's own thirds would round some a step higher.
bool SamplesDecoded(CD3DTexture8* t) {
    const D3DFORMAT f = t->Format();
    return (f == D3DFMT_DXT3 || f == D3DFMT_DXT2 || f == D3DFMT_DXT5 || f == D3DFMT_DXT4) && t->Pool() == D3DPOOL_DEFAULT &&
           !(t->Usage() & D3DUSAGE_RENDERTARGET);
}

// A DXT5 block's sixteen alphas as llvmpipe samples them: its interpolated levels step from the
// first alpha by (a1 - a0) * w / 256, rounded down, with the weights below (measured on every pair
// of end points), where the format's own sevenths and fifths round some a step apart.
void DecodeDXT5AlphaAsSampled(const std::uint8_t* block, std::uint32_t* alpha) {
    static constexpr int kWeights7[8] = {0, 256, 36, 72, 109, 145, 182, 218};
    static constexpr int kWeights5[6] = {0, 256, 51, 102, 153, 204};
    const int a0 = block[0], a1 = block[1];
    std::uint32_t values[8];
    for (int i = 0; i < 8; ++i) {
        if (a0 > a1 || i < 6)
            values[i] = static_cast<std::uint32_t>(a0 + (((a1 - a0) * (a0 > a1 ? kWeights7[i] : kWeights5[i])) >> 8));
        else
            values[i] = i == 6 ? 0 : 255;
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) alpha[i] = values[(bits >> (3 * i)) & 7];
}

// The w x h texels from (0, 0) of DXT3 or DXT5 blocks at `blocks` (rows `pitch` bytes apart) as
// A8R8G8B8.
void DecodeDXTAsSampled(bool dxt5, const std::uint8_t* blocks, UINT pitch, UINT w, UINT h, std::uint32_t* out) {
    auto expand = [](std::uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); };
    for (UINT by = 0; by * 4 < h; ++by)
        for (UINT bx = 0; bx * 4 < w; ++bx) {
            const std::uint8_t* b = blocks + static_cast<std::size_t>(by) * pitch + bx * 16;
            const std::uint32_t c0 = b[8] | b[9] << 8, c1 = b[10] | b[11] << 8;
            const int e0[3] = {static_cast<int>(expand(c0 >> 11, 5)), static_cast<int>(expand((c0 >> 5) & 63, 6)),
                               static_cast<int>(expand(c0 & 31, 5))};
            const int e1[3] = {static_cast<int>(expand(c1 >> 11, 5)), static_cast<int>(expand((c1 >> 5) & 63, 6)),
                               static_cast<int>(expand(c1 & 31, 5))};
            std::uint32_t colours[4];
            for (int i = 0; i < 4; ++i) {
                static constexpr int kStep[4] = {0, 256, 85, 170};
                std::uint32_t rgb = 0;
                for (int c = 0; c < 3; ++c) {
                    const int v = i == 1 ? e1[c] : e0[c] + (((e1[c] - e0[c]) * kStep[i]) >> 8);
                    rgb = rgb << 8 | static_cast<std::uint32_t>(v);
                }
                colours[i] = rgb;
            }
            const std::uint32_t indices = b[12] | b[13] << 8 | b[14] << 16 | static_cast<std::uint32_t>(b[15]) << 24;
            std::uint32_t alphas[16];
            if (dxt5) {
                DecodeDXT5AlphaAsSampled(b, alphas);
            } else {
                for (UINT i = 0; i < 16; ++i) alphas[i] = ((b[i / 2] >> ((i & 1) * 4)) & 0xF) * 17;
            }
            for (UINT y = 0; y < 4 && by * 4 + y < h; ++y)
                for (UINT x = 0; x < 4 && bx * 4 + x < w; ++x) {
                    const UINT i = y * 4 + x;
                    out[(by * 4 + y) * w + bx * 4 + x] = alphas[i] << 24 | colours[(indices >> (2 * i)) & 3];
                }
        }
}

void CGLBackend::UploadDecoded(GLuint name, UINT level, const SSurfaceStore& s) {
    constexpr UINT kBlockBytes = 16;
    const UINT blocksX = (s.uWidth + 3) / 4, blocksY = (s.uHeight + 3) / 4;
    const std::size_t rowBytes = static_cast<std::size_t>(blocksX) * kBlockBytes;
    if (s.uPitch < rowBytes || s.bytes.size() < static_cast<std::size_t>(s.uPitch) * blocksY) return;
    std::vector<std::uint8_t>& last = m_decodedLast[{name, level}];
    UINT bx0 = 0, by0 = 0, bx1 = blocksX, by1 = blocksY;
    if (last.size() == s.bytes.size()) {
        // Only the rectangle of blocks that differ from the last upload: a bar cell of the loading
        // screen changes 5 x 10 blocks of the tile's 64 x 64.
        bx0 = blocksX;
        by0 = blocksY;
        bx1 = by1 = 0;
        for (UINT by = 0; by < blocksY; ++by) {
            const std::uint8_t* now = s.bytes.data() + static_cast<std::size_t>(by) * s.uPitch;
            const std::uint8_t* was = last.data() + static_cast<std::size_t>(by) * s.uPitch;
            if (std::memcmp(now, was, rowBytes) == 0) continue;
            UINT first = 0, end = blocksX;
            while (std::memcmp(now + first * kBlockBytes, was + first * kBlockBytes, kBlockBytes) == 0) ++first;
            while (std::memcmp(now + (end - 1) * kBlockBytes, was + (end - 1) * kBlockBytes, kBlockBytes) == 0) --end;
            by0 = std::min(by0, by);
            by1 = by + 1;
            bx0 = std::min(bx0, first);
            bx1 = std::max(bx1, end);
        }
        if (by1 == 0) return;
    }
    const UINT x0 = bx0 * 4, y0 = by0 * 4;
    const UINT w = std::min(s.uWidth, bx1 * 4) - x0, h = std::min(s.uHeight, by1 * 4) - y0;
    m_decodeScratch.resize(static_cast<std::size_t>(w) * h);
    const bool dxt5 = s.eFormat == D3DFMT_DXT5 || s.eFormat == D3DFMT_DXT4;
    DecodeDXTAsSampled(dxt5, s.bytes.data() + static_cast<std::size_t>(by0) * s.uPitch + bx0 * kBlockBytes, s.uPitch, w, h,
                        m_decodeScratch.data());
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(x0), static_cast<GLint>(y0),
                    static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA, GL_UNSIGNED_BYTE, m_decodeScratch.data());
    last.assign(s.bytes.data(), s.bytes.data() + s.bytes.size());
}

bool CGLBackend::EnsureTexture(CD3DTexture8* t) {
    SGLFormat f;
    if (!GLFormatOf(t->Format(), &f)) return false;
    bool target = (t->Usage() & D3DUSAGE_RENDERTARGET) != 0;
    const bool decode = SamplesDecoded(t);
    if (decode) GLFormatOf(D3DFMT_A8R8G8B8, &f);
    if (!t->m_uGLName) {
        GLuint name;
        glGenTextures(1, &name);
        BindForUpload(name);
        GLenum internal = target ? TargetFormatOf(t->Format()).internal : f.internal;
        glTexStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(t->LevelCount()), internal, static_cast<GLsizei>(t->Width()),
                       static_cast<GLsizei>(t->Height()));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t->LevelCount()) - 1);
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
        t->m_uGLName = name;
        t->m_uGLKind = kTexture;
    }
    if (!t->AnyCpuDirty()) {
        if (t->m_bHoldsCpuCopies) DropCpuCopies(t);
        return true;
    }
    CBusyTimer timer(m_pDevice, kBusyTextureUpload, t->m_uGLUsedFrame == m_uFrame);
    BindForUpload(t->m_uGLName);
    for (UINT level = 0; level < t->LevelCount(); ++level) {
        SSurfaceStore& s = t->LevelStore(level);
        if (!s.bCpuDirty || s.iLocks) continue;
        if (s.bytes.empty()) {
            // Marked dirty while only GL held it (AddDirtyRect): GL's copy is still the truth.
            s.bCpuDirty = false;
            continue;
        }
        GLsizei w = static_cast<GLsizei>(s.uWidth), h = static_cast<GLsizei>(s.uHeight);
        if (target) {
            STargetFormat tf = TargetFormatOf(s.eFormat);
            glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, w, h, tf.format, tf.type, s.bytes.data());
        } else if (decode) {
            UploadDecoded(t->m_uGLName, level, s);
        } else if (f.compressed) {
            glCompressedTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, w, h, f.internal,
                                      static_cast<GLsizei>(s.bytes.size()), s.bytes.data());
        } else if (f.toFloat) {
            BumpToFloat(s, m_floatScratch);
            glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, w, h, GL_RGBA, GL_FLOAT, m_floatScratch.data());
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, w, h, f.format, f.type, s.bytes.data());
        }
        s.bCpuDirty = false;
        m_pDevice->CountUpload();
    }
    if (t->m_bHoldsCpuCopies && !t->AnyCpuDirty()) DropCpuCopies(t);
    return true;
}

void CGLBackend::DropCpuCopies(CD3DTexture8* t) {
    // Only textures the program never draws into and that come back exactly; a texture with a
    // level locked keeps every copy until a draw after its unlock.
    t->m_bHoldsCpuCopies = false;
    if (t->m_bKeepsCpuCopies || t->Pool() != D3DPOOL_MANAGED ||
        (t->Usage() & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) || !ReadsBackExactly(t->Format()))
        return;
    if (t->IsLocked()) {
        t->m_bHoldsCpuCopies = true;
        return;
    }
    for (UINT level = 0; level < t->LevelCount(); ++level) {
        SSurfaceStore& s = t->LevelStore(level);
        s.bytes.Reset(0);
        s.bGpuNewer = true;
    }
}

void CGLBackend::ReadBackTextureLevel(CD3DSurface8* surface) {
    CD3DTexture8* t = surface->Texture();
    SSurfaceStore& s = surface->Store();
    SGLFormat f;
    if (!t->m_uGLName || !GLFormatOf(s.eFormat, &f)) return;
    CBusyTimer timer(m_pDevice, kBusyReadBack, true);
    ++m_uEpoch;
    const std::size_t size = SurfaceBytes(s.eFormat, s.uWidth, s.uHeight);
    s.bytes.Reset(size);
    const GLint level = static_cast<GLint>(surface->Level());
    if (f.compressed)
        glGetCompressedTextureImage(t->m_uGLName, level, static_cast<GLsizei>(size), s.bytes.data());
    else
        glGetTextureImage(t->m_uGLName, level, f.format, f.type, static_cast<GLsizei>(size), s.bytes.data());
    s.bGpuNewer = false;
    s.bCpuDirty = false;
    t->m_bKeepsCpuCopies = true;
    m_pDevice->CountReadBack();
}

std::size_t BufferStoreSize(std::size_t written, std::size_t current, std::size_t whole) {
    // Whole 64 KiB steps, at least doubling: a ring written a block at a time grows a few times.
    constexpr std::size_t kStep = 64u << 10;
    const std::size_t need = std::max({(written + kStep - 1) / kStep * kStep, kStep, 2 * current});
    return std::min(need, whole);
}

// Dynamic, write-only vertex and index buffers of the default pool: the rings the program appends
// to and starts again each frame. Their CPU copy doubled their memory and cost a copy per frame; a
// mapping of the store on llvmpipe is plain memory. Pre-transformed vertex buffers keep it, as a
// draw reads their depths (DepthTestCannotFail). Static write-only index buffers (the terrain's
// pool, the models' damage lists) are never read back either: with no copy from the start, the
// copies given up at the first draw leave no holes in the heap, which had kept their pages.
bool CGLBackend::WritesBufferStores(D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool, DWORD fvf) const {
    if (type == D3DRTYPE_INDEXBUFFER && pool != D3DPOOL_SYSTEMMEM && (usage & D3DUSAGE_WRITEONLY)) return true;
    return pool == D3DPOOL_DEFAULT && (usage & D3DUSAGE_DYNAMIC) && (usage & D3DUSAGE_WRITEONLY) &&
           (type == D3DRTYPE_INDEXBUFFER || (fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW);
}

// Static vertex and index buffers are mostly written once and then only drawn, and the terrain's
// pool of them is refilled whole: once uploaded their CPU copy is dead weight, and a later lock
// maps the store (waiting only for draws of the frame that read it). Pre-transformed vertex
// buffers keep it (DepthTestCannotFail reads it), as does the system-memory pool.
bool CGLBackend::DropsBufferCopies(D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool, DWORD fvf) const {
    return pool != D3DPOOL_SYSTEMMEM && !(usage & D3DUSAGE_DYNAMIC) &&
           (type == D3DRTYPE_INDEXBUFFER || (fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW);
}

void CGLBackend::SizeStore(CBufferCore* b, std::size_t end, bool discard) {
    if (b->m_uGLName && b->m_uGLSize >= end) return;
    const std::size_t size = BufferStoreSize(std::max<std::size_t>(end, b->m_uWrittenEnd), b->m_uGLSize, b->Length());
    const GLuint old = b->m_uGLName;
    GLuint fresh = old;
    if (!old || !discard) {
        glCreateBuffers(1, &fresh);
        b->m_uGLName = fresh;
        b->m_uGLKind = kBuffer;
    }
    glNamedBufferData(fresh, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
    if (old && fresh != old) {
        // Appends keep what is already there; queued draws go on reading the old store, which
        // GL frees after them.
        glCopyNamedBufferSubData(old, fresh, 0, 0, static_cast<GLsizeiptr>(b->m_uGLSize));
        glDeleteBuffers(1, &old);
        if (m_attribBuffer == old) m_attribBuffer = 0;
    }
    b->m_uGLSize = size;
}

bool CGLBackend::MapBuffer(CBufferCore* b, UINT offset, UINT size, DWORD flags, BYTE** data) {
    if (!m_context || size == 0 || !m_pDevice->OnRenderThread()) return false;
    if (SDL_GL_GetCurrentContext() != m_context) SDL_GL_MakeCurrent(m_pWindow, m_context);
    CBusyTimer timer(m_pDevice, kBusyBufferUpload, b->m_uGLUsedFrame == m_uFrame);
    // A static buffer keeps its bytes whatever the flags say, as its upload from a CPU copy did.
    if (!(b->Usage() & D3DUSAGE_DYNAMIC)) flags &= ~static_cast<DWORD>(D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE);
    const bool discard = (flags & D3DLOCK_DISCARD) != 0;
    // A discard gives queued draws the old store and this lock a new one; NOOVERWRITE promises
    // to leave alone what they read; a plain lock waits for them.
    GLbitfield access = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    if (flags & D3DLOCK_READONLY)
        access = GL_MAP_READ_BIT;
    else if (discard)
        access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    else if (flags & D3DLOCK_NOOVERWRITE)
        access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
    SizeStore(b, static_cast<std::size_t>(offset) + size, discard);
    void* p = glMapNamedBufferRange(b->m_uGLName, offset, size, access);
    if (!p) return false;
    *data = static_cast<BYTE*>(p);
    return true;
}

bool CGLBackend::UnmapBuffer(CBufferCore* b) {
    if (!m_context || !m_pDevice->OnRenderThread()) return false;
    if (SDL_GL_GetCurrentContext() != m_context) SDL_GL_MakeCurrent(m_pWindow, m_context);
    glUnmapNamedBuffer(b->m_uGLName);
    return true;
}

void CGLBackend::UploadStaged(CBufferCore* b) {
    // What locks off the render thread wrote, in the order the flags of those locks allow.
    const UINT begin = b->m_uDirtyBegin, end = b->m_uDirtyEnd;
    const DWORD flags = b->m_bDiscarded ? D3DLOCK_DISCARD : b->m_bNoOverwrite ? D3DLOCK_NOOVERWRITE : 0;
    BYTE* p = nullptr;
    if (MapBuffer(b, begin, end - begin, flags, &p)) {
        std::memcpy(p, b->m_bytes.data() + begin, end - begin);
        glUnmapNamedBuffer(b->m_uGLName);
    } else {
        glNamedBufferSubData(b->m_uGLName, begin, end - begin, b->m_bytes.data() + begin);
    }
    b->m_uDirtyBegin = b->m_uDirtyEnd = 0;
    b->m_bDiscarded = false;
    b->m_bNoOverwrite = true;
    b->m_bytes.Reset(0);
}

bool CGLBackend::EnsureBuffer(CBufferCore* b, GLenum target) {
    if (b->m_bStoreOnly || b->m_bCopyDropped) {
        if (b->m_iLocks > 0) return false;  // a store mapped for a lock cannot be drawn from
        if (b->m_bMapped) {
            glUnmapNamedBuffer(b->m_uGLName);
            b->m_bMapped = false;
        }
        if (b->m_uDirtyBegin < b->m_uDirtyEnd) UploadStaged(b);
        SizeStore(b, 0, false);
        glBindBuffer(target, b->m_uGLName);
        b->m_uGLUsedFrame = m_uFrame;
        return true;
    }
    if (!b->m_uGLName) {
        GLuint name;
        glGenBuffers(1, &name);
        b->m_uGLName = name;
        b->m_uGLKind = kBuffer;
        b->m_uGLSize = 0;
        b->m_bDiscarded = true;
        b->m_uDirtyBegin = 0;
        b->m_uDirtyEnd = static_cast<UINT>(b->m_bytes.size());
    }
    glBindBuffer(target, b->m_uGLName);
    const bool busy = b->m_uGLUsedFrame == m_uFrame;
    b->m_uGLUsedFrame = m_uFrame;
    if (b->m_iLocks == 0 && b->m_uDirtyBegin < b->m_uDirtyEnd) {
        CBusyTimer timer(m_pDevice, kBusyBufferUpload, busy);
        // Draws already queued keep their data: a discard invalidates (or a first upload
        // replaces) the whole store, which GL renames when it is still in use.
        const bool dynamic = (b->Usage() & D3DUSAGE_DYNAMIC) != 0;
        const std::size_t written = std::min<std::size_t>(b->m_uWrittenEnd, b->m_bytes.size());
        // The store covers only what was ever written (the driver clears a new store whole, so
        // a pool sized for the largest mesh cost its full size twice over); a write past it
        // grows it, with everything written so far uploaded again.
        const bool grow = b->m_uGLSize < written;
        if (b->m_bDiscarded && dynamic && !grow && b->m_uGLSize > 0) {
            // A discarded dynamic buffer holds only what was written since: that range goes
            // into the store invalidated as a whole (the driver renames it if draws still
            // read it), with no fresh allocation nor a copy of the whole buffer.
            const GLsizeiptr size = b->m_uDirtyEnd - b->m_uDirtyBegin;
            void* p = glMapBufferRange(target, b->m_uDirtyBegin, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
            if (p) {
                std::memcpy(p, b->m_bytes.data() + b->m_uDirtyBegin, static_cast<std::size_t>(size));
                glUnmapBuffer(target);
            } else {
                glBufferData(target, static_cast<GLsizeiptr>(b->m_uGLSize), nullptr, GL_STREAM_DRAW);
                glBufferSubData(target, 0, static_cast<GLsizeiptr>(written), b->m_bytes.data());
            }
        } else if (b->m_bDiscarded || grow) {
            // A discard alone keeps the store's size: doubled at every discard, a buffer
            // refilled each frame with a few vertices came to hold its whole length.
            if (grow || b->m_uGLSize == 0) b->m_uGLSize = BufferStoreSize(written, b->m_uGLSize, b->m_bytes.size());
            const GLsizeiptr store = static_cast<GLsizeiptr>(b->m_uGLSize);
            const GLsizeiptr upload = static_cast<GLsizeiptr>(written);
            glBufferData(target, store, upload == store ? b->m_bytes.data() : nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
            if (upload > 0 && upload < store) glBufferSubData(target, 0, upload, b->m_bytes.data());
        } else if (b->m_bNoOverwrite && dynamic) {
            // The ring of appended blocks (dynamic buffers written with NOOVERWRITE): the
            // writer promised to leave alone what queued draws read, so the write need not
            // wait for them as a plain sub-data upload may.
            const GLsizeiptr size = b->m_uDirtyEnd - b->m_uDirtyBegin;
            void* p = glMapBufferRange(target, b->m_uDirtyBegin, size,
                                       GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
            if (p) {
                std::memcpy(p, b->m_bytes.data() + b->m_uDirtyBegin, static_cast<std::size_t>(size));
                glUnmapBuffer(target);
            } else {
                glBufferSubData(target, b->m_uDirtyBegin, size, b->m_bytes.data() + b->m_uDirtyBegin);
            }
        } else {
            glBufferSubData(target, b->m_uDirtyBegin, b->m_uDirtyEnd - b->m_uDirtyBegin, b->m_bytes.data() + b->m_uDirtyBegin);
        }
        b->m_uDirtyBegin = b->m_uDirtyEnd = 0;
        b->m_bDiscarded = false;
        b->m_bNoOverwrite = true;
    }
    if (b->m_bMayDropCopy && b->m_iLocks == 0 && b->m_uDirtyBegin >= b->m_uDirtyEnd && !b->m_bytes.empty())
        b->DropCopy();
    return true;
}

// Index buffers are read whole by llvmpipe when a draw is queued, not when it is rasterised, so
// a read of their store waits for no draw.
bool CGLBackend::ReadBuffer(CBufferCore* b, UINT offset, UINT size, BYTE* out) {
    if (!m_context || b->m_iLocks > 0 || !m_pDevice->OnRenderThread()) return false;
    if (SDL_GL_GetCurrentContext() != m_context) SDL_GL_MakeCurrent(m_pWindow, m_context);
    CBusyTimer timer(m_pDevice, kBusyBufferUpload, b->m_uGLUsedFrame == m_uFrame);
    if (b->m_bMapped) {
        glUnmapNamedBuffer(b->m_uGLName);
        b->m_bMapped = false;
    }
    if (b->m_uDirtyBegin < b->m_uDirtyEnd) UploadStaged(b);
    // Past the store nothing was ever written: zeros, as a new store starts.
    const std::size_t held = b->m_uGLName ? std::min<std::size_t>(b->m_uGLSize, b->Length()) : 0;
    const std::size_t stored = offset < held ? std::min<std::size_t>(size, held - offset) : 0;
    if (stored) glGetNamedBufferSubData(b->m_uGLName, offset, static_cast<GLsizeiptr>(stored), out);
    std::memset(out + stored, 0, size - stored);
    return true;
}

void CGLBackend::ApplySamplers(const bool bound[D3D_MAX_TEXTURE_STAGES]) {
    const SDeviceState& st = m_pDevice->State();
    for (DWORD i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) {
        if (!bound[i]) continue;
        const DWORD* ts = st.stageStates[i];
        SSamplerCache& c = m_samplers[i];
        GLuint s = c.name;
        if (c.mag != ts[D3DTSS_MAGFILTER]) {
            c.mag = ts[D3DTSS_MAGFILTER];
            glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, c.mag == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
        }
        if (c.min != ts[D3DTSS_MINFILTER] || c.mip != ts[D3DTSS_MIPFILTER]) {
            c.min = ts[D3DTSS_MINFILTER];
            c.mip = ts[D3DTSS_MIPFILTER];
            bool linear = c.min != D3DTEXF_POINT;
            GLint filter;
            if (c.mip == D3DTEXF_NONE)
                filter = linear ? GL_LINEAR : GL_NEAREST;
            else if (c.mip == D3DTEXF_POINT)
                filter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else
                filter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, filter);
        }
        DWORD aniso = ts[D3DTSS_MINFILTER] == D3DTEXF_ANISOTROPIC ? std::max<DWORD>(1, ts[D3DTSS_MAXANISOTROPY]) : 1;
        if (c.aniso != aniso) {
            c.aniso = aniso;
            glSamplerParameterf(s, kMaxAnisotropy, static_cast<float>(std::min<DWORD>(aniso, 16)));
        }
        if (c.u != ts[D3DTSS_ADDRESSU]) {
            c.u = ts[D3DTSS_ADDRESSU];
            glSamplerParameteri(s, GL_TEXTURE_WRAP_S, AddressMode(c.u));
        }
        if (c.v != ts[D3DTSS_ADDRESSV]) {
            c.v = ts[D3DTSS_ADDRESSV];
            glSamplerParameteri(s, GL_TEXTURE_WRAP_T, AddressMode(c.v));
        }
        if (c.border != ts[D3DTSS_BORDERCOLOR]) {
            c.border = ts[D3DTSS_BORDERCOLOR];
            DWORD b = c.border;
            GLfloat colour[4] = {((b >> 16) & 0xFF) / 255.0f, ((b >> 8) & 0xFF) / 255.0f, (b & 0xFF) / 255.0f,
                                 ((b >> 24) & 0xFF) / 255.0f};
            glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, colour);
        }
        if (c.bias != ts[D3DTSS_MIPMAPLODBIAS]) {
            c.bias = ts[D3DTSS_MIPMAPLODBIAS];
            glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, AsFloat(c.bias));
        }
        if (c.maxLevel != ts[D3DTSS_MAXMIPLEVEL]) {
            c.maxLevel = ts[D3DTSS_MAXMIPLEVEL];
            glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, static_cast<float>(c.maxLevel));
        }
    }
}

void CGLBackend::SetViewport(bool rhw) {
    const D3DVIEWPORT8& vp = m_pDevice->State().viewport;
    GLint box[4] = {static_cast<GLint>(vp.X), static_cast<GLint>(vp.Y), static_cast<GLint>(vp.Width),
                    static_cast<GLint>(vp.Height)};
    if (std::memcmp(box, m_cache.viewport, sizeof(box)) != 0) {
        glViewport(box[0], box[1], box[2], box[3]);
        std::memcpy(m_cache.viewport, box, sizeof(box));
    }
    // Pre-transformed depth is final: the viewport's depth range does not apply to it.
    float minZ = rhw ? 0.0f : vp.MinZ, maxZ = rhw ? 1.0f : vp.MaxZ;
    if (minZ != m_cache.depthMin || maxZ != m_cache.depthMax) {
        glDepthRangef(minZ, maxZ);
        m_cache.depthMin = minZ;
        m_cache.depthMax = maxZ;
    }
    RECT r{static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
           static_cast<LONG>(vp.Y + vp.Height)};
    const SDeviceState& st = m_pDevice->State();
    if (st.scissorOn) {
        r.left = std::max(r.left, st.scissor.left);
        r.top = std::max(r.top, st.scissor.top);
        r.right = std::max(r.left, std::min(r.right, st.scissor.right));
        r.bottom = std::max(r.top, std::min(r.bottom, st.scissor.bottom));
    }
    SetScissor(true, r);
}

// A pre-transformed draw that writes neither depth nor stencil and whose every vertex lies on
// the near plane (the 2D interface's quads, depth 0) passes a LESSEQUAL test at every pixel.
bool CGLBackend::DepthTestCannotFail(const SDrawCall& call) const {
    const SDeviceState& st = m_pDevice->State();
    const DWORD* rs = st.renderStates;
    if (rs[D3DRS_ZWRITEENABLE] || rs[D3DRS_STENCILENABLE]) return false;
    if (rs[D3DRS_ZFUNC] == D3DCMP_ALWAYS) return true;
    if (rs[D3DRS_ZFUNC] != D3DCMP_LESSEQUAL) return false;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0, first = 0, count = 0, stride = 0;
    if (call.pUserVertices) {
        // From user memory the whole block is read: an index may name any vertex of it.
        bytes = static_cast<const std::uint8_t*>(call.pUserVertices);
        stride = call.uUserStride;
        size = call.uUserVertexBytes;
        count = stride ? size / stride : 0;
    } else {
        const auto* vb = static_cast<const CD3DVertexBuffer8*>(st.streams[0]);
        if (!vb) return false;
        bytes = vb->m_bytes.data();  // none for a buffer without a CPU copy: the test stays on
        size = vb->m_bytes.size();
        stride = st.streamStrides[0];
        first = call.uStartVertex;
        count = call.bIndexed ? static_cast<std::size_t>(call.uMaxIndex) + 1 : call.uVertexCount;
    }
    // A long draw is rarely 2D; reading all its depths would cost more than the test saves.
    constexpr std::size_t kMostVertices = 4096;
    if (!bytes || stride < 16 || count == 0 || count > kMostVertices || (first + count) * stride > size) return false;
    for (std::size_t i = first; i < first + count; ++i) {
        float z;
        std::memcpy(&z, bytes + i * stride + 8, sizeof(z));
        if (!(z <= 0.0f)) return false;
    }
    return true;
}

void CGLBackend::ApplyRenderStates(bool rhw, bool depthPasses) {
    const DWORD* rs = m_pDevice->State().renderStates;
    SGLStateCache& c = m_cache;
    bool hasDepth = m_pDevice->CurrentDepth() != nullptr;
    int depthTest = hasDepth && rs[D3DRS_ZENABLE] != D3DZB_FALSE && !depthPasses;
    if (depthTest != c.depthTest) {
        depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        c.depthTest = depthTest;
    }
    if (depthTest) {
        int write = rs[D3DRS_ZWRITEENABLE] != 0;
        if (write != c.depthWrite) {
            glDepthMask(write ? GL_TRUE : GL_FALSE);
            c.depthWrite = write;
        }
        int func = static_cast<int>(rs[D3DRS_ZFUNC]);
        if (func != c.depthFunc) {
            glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
            c.depthFunc = func;
        }
    }
    int blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    if (blend != c.blend) {
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        c.blend = blend;
    }
    if (blend) {
        DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
        if (src == D3DBLEND_BOTHSRCALPHA) {
            src = D3DBLEND_SRCALPHA;
            dst = D3DBLEND_INVSRCALPHA;
        } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
            src = D3DBLEND_INVSRCALPHA;
            dst = D3DBLEND_SRCALPHA;
        }
        // Targets without alpha (X8R8G8B8 and the like) are stored with an alpha channel in GL;
        // Direct3D reads their alpha as 1.
        const SFormatInfo* info = GetFormatInfo(m_pDevice->CurrentTarget()->Store().eFormat);
        if (info && !info->bAlpha) {
            auto opaque = [](DWORD f) -> DWORD {
                switch (f) {
                case D3DBLEND_DESTALPHA: return D3DBLEND_ONE;
                case D3DBLEND_INVDESTALPHA: return D3DBLEND_ZERO;
                case D3DBLEND_SRCALPHASAT: return D3DBLEND_ZERO;  // min(As, 1 - 1)
                default: return f;
                }
            };
            src = opaque(src);
            dst = opaque(dst);
        }
        if (static_cast<int>(src) != c.srcBlend || static_cast<int>(dst) != c.dstBlend) {
            glBlendFunc(BlendFactor(src), BlendFactor(dst));
            c.srcBlend = static_cast<int>(src);
            c.dstBlend = static_cast<int>(dst);
        }
        int op = static_cast<int>(rs[D3DRS_BLENDOP]);
        if (op != c.blendOp) {
            GLenum mode = GL_FUNC_ADD;
            switch (rs[D3DRS_BLENDOP]) {
            case D3DBLENDOP_SUBTRACT: mode = GL_FUNC_SUBTRACT; break;
            case D3DBLENDOP_REVSUBTRACT: mode = GL_FUNC_REVERSE_SUBTRACT; break;
            case D3DBLENDOP_MIN: mode = GL_MIN; break;
            case D3DBLENDOP_MAX: mode = GL_MAX; break;
            default: break;
            }
            glBlendEquation(mode);
            c.blendOp = op;
        }
    }
    // Culling is decided on the picture's winding: CCW culls triangles that appear
    // counter-clockwise on screen. The upper-left clip origin keeps GL's facing on that picture.
    int cull = rs[D3DRS_CULLMODE] != D3DCULL_NONE;
    if (cull != c.cull) {
        cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        c.cull = cull;
    }
    if (cull && static_cast<int>(rs[D3DRS_CULLMODE]) != c.cullMode) {
        glFrontFace(rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_CW : GL_CCW);
        glCullFace(GL_BACK);
        c.cullMode = static_cast<int>(rs[D3DRS_CULLMODE]);
    }
    int fill = static_cast<int>(rs[D3DRS_FILLMODE]);
    if (fill != c.fill) {
        glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : (fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL));
        c.fill = fill;
    }
    int stencil = hasDepth && rs[D3DRS_STENCILENABLE] != 0;
    if (stencil != c.stencil) {
        stencil ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
        c.stencil = stencil;
    }
    if (stencil) {
        if (rs[D3DRS_STENCILFUNC] != c.stencilFunc || rs[D3DRS_STENCILREF] != c.stencilRef ||
            rs[D3DRS_STENCILMASK] != c.stencilMask) {
            c.stencilFunc = rs[D3DRS_STENCILFUNC];
            c.stencilRef = rs[D3DRS_STENCILREF];
            c.stencilMask = rs[D3DRS_STENCILMASK];
            glStencilFunc(CompareFunc(c.stencilFunc), static_cast<GLint>(c.stencilRef), c.stencilMask);
        }
        if (rs[D3DRS_STENCILFAIL] != c.sFail || rs[D3DRS_STENCILZFAIL] != c.sZFail || rs[D3DRS_STENCILPASS] != c.sPass) {
            c.sFail = rs[D3DRS_STENCILFAIL];
            c.sZFail = rs[D3DRS_STENCILZFAIL];
            c.sPass = rs[D3DRS_STENCILPASS];
            glStencilOp(StencilOp(c.sFail), StencilOp(c.sZFail), StencilOp(c.sPass));
        }
        if (rs[D3DRS_STENCILWRITEMASK] != c.stencilWrite) {
            c.stencilWrite = rs[D3DRS_STENCILWRITEMASK];
            glStencilMask(c.stencilWrite);
        }
    }
    int mask = static_cast<int>(rs[D3DRS_COLORWRITEENABLE] & 0xF);
    if (mask != c.colourMask) {
        glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                    mask & 8 ? GL_TRUE : GL_FALSE);
        c.colourMask = mask;
    }
    int clip = rhw ? 0 : static_cast<int>(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
    if (clip != c.clipMask) {
        for (int i = 0; i < kMaxClipPlanes; ++i)
            (clip & (1 << i)) ? glEnable(GL_CLIP_DISTANCE0 + i) : glDisable(GL_CLIP_DISTANCE0 + i);
        c.clipMask = clip;
    }
    int zbias = static_cast<int>(rs[D3DRS_ZBIAS]);
    if (zbias != c.zbias) {
        if (zbias) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(0.0f, -static_cast<float>(zbias));
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        c.zbias = zbias;
    }
}

void CGLBackend::SetupFVFAttributes(DWORD fvf, UINT stride, std::size_t base) {
    GLsizei s = static_cast<GLsizei>(stride);
    std::size_t offset = base;
    auto ptr = [](std::size_t o) { return reinterpret_cast<const void*>(o); };
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    for (GLuint i = 0; i < 14; ++i) glDisableVertexAttribArray(i);
    if (position == D3DFVF_XYZRHW) {
        glEnableVertexAttribArray(kAttrPosition);
        glVertexAttribPointer(kAttrPosition, 4, GL_FLOAT, GL_FALSE, s, ptr(offset));
        offset += 16;
    } else if (position) {
        glEnableVertexAttribArray(kAttrPosition);
        glVertexAttribPointer(kAttrPosition, 3, GL_FLOAT, GL_FALSE, s, ptr(offset));
        offset += 12;
        int weights = position >= D3DFVF_XYZB1 ? static_cast<int>((position - D3DFVF_XYZRHW) / 2) : 0;
        if (weights) {
            int floats = weights;
            if ((fvf & D3DFVF_LASTBETA_UBYTE4) && floats > 0) --floats;
            if (floats > 0) {
                glEnableVertexAttribArray(kAttrWeights);
                glVertexAttribPointer(kAttrWeights, std::min(floats, 4), GL_FLOAT, GL_FALSE, s, ptr(offset));
            }
            offset += 4 * static_cast<std::size_t>(weights);
        }
    }
    if (fvf & D3DFVF_NORMAL) {
        glEnableVertexAttribArray(kAttrNormal);
        glVertexAttribPointer(kAttrNormal, 3, GL_FLOAT, GL_FALSE, s, ptr(offset));
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        glEnableVertexAttribArray(kAttrPointSize);
        glVertexAttribPointer(kAttrPointSize, 1, GL_FLOAT, GL_FALSE, s, ptr(offset));
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        glEnableVertexAttribArray(kAttrDiffuse);
        glVertexAttribPointer(kAttrDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, ptr(offset));
        offset += 4;
    } else {
        glVertexAttrib4f(kAttrDiffuse, 1, 1, 1, 1);
    }
    if (fvf & D3DFVF_SPECULAR) {
        glEnableVertexAttribArray(kAttrSpecular);
        glVertexAttribPointer(kAttrSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, ptr(offset));
        offset += 4;
    } else {
        glVertexAttrib4f(kAttrSpecular, 0, 0, 0, 0);
    }
    UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    static const int kFloats[4] = {2, 3, 4, 1};
    for (UINT i = 0; i < sets && i < 8; ++i) {
        int n = kFloats[(fvf >> (16 + 2 * i)) & 3];
        glEnableVertexAttribArray(kAttrTexCoord0 + i);
        glVertexAttribPointer(kAttrTexCoord0 + i, n, GL_FLOAT, GL_FALSE, s, ptr(offset));
        offset += 4 * static_cast<std::size_t>(n);
    }
}

bool CGLBackend::SetupDeclarationAttributes(const SVertexShaderProgram& program, std::size_t userBase,
                                            GLuint userBuffer) {
    const SDeviceState& st = m_pDevice->State();
    for (GLuint i = 0; i < 16; ++i) glDisableVertexAttribArray(i);
    for (GLuint reg = 0; reg < 16; ++reg) {
        const SVertexShaderProgram::SInput& in = program.inputs[reg];
        if (in.iStream < 0) continue;
        GLuint buffer;
        UINT stride;
        std::size_t base;
        if (userBuffer) {
            if (in.iStream != 0) continue;
            buffer = userBuffer;
            stride = st.streamStrides[0] ? st.streamStrides[0] : program.uStrides[0];
            base = userBase;
        } else {
            auto* vb = static_cast<CD3DVertexBuffer8*>(st.streams[in.iStream]);
            if (!vb || !EnsureBuffer(vb, GL_ARRAY_BUFFER)) return false;
            buffer = vb->m_uGLName;
            stride = st.streamStrides[in.iStream];
            base = 0;
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        const void* p = reinterpret_cast<const void*>(base + in.uOffset);
        glEnableVertexAttribArray(reg);
        switch (in.eType) {
        case D3DVSDT_FLOAT1: glVertexAttribPointer(reg, 1, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), p); break;
        case D3DVSDT_FLOAT2: glVertexAttribPointer(reg, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), p); break;
        case D3DVSDT_FLOAT3: glVertexAttribPointer(reg, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), p); break;
        case D3DVSDT_FLOAT4: glVertexAttribPointer(reg, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), p); break;
        case D3DVSDT_D3DCOLOR:
            glVertexAttribPointer(reg, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride), p);
            break;
        case D3DVSDT_UBYTE4: glVertexAttribPointer(reg, 4, GL_UNSIGNED_BYTE, GL_FALSE, static_cast<GLsizei>(stride), p); break;
        case D3DVSDT_SHORT2: glVertexAttribPointer(reg, 2, GL_SHORT, GL_FALSE, static_cast<GLsizei>(stride), p); break;
        case D3DVSDT_SHORT4: glVertexAttribPointer(reg, 4, GL_SHORT, GL_FALSE, static_cast<GLsizei>(stride), p); break;
        }
    }
    return true;
}

void CGLBackend::TurnUniformRing() {
    glNamedBufferData(m_ubo, kUniformRing, nullptr, GL_STREAM_DRAW);
    m_uniformOffset = 0;
}

void CGLBackend::UploadBlock(GLuint binding, const void* data, std::size_t size) {
    const GLuint ubo = m_ubo;
    glBindBuffer(GL_UNIFORM_BUFFER, ubo);
    std::size_t stride = (size + m_uniformAlignment - 1) / m_uniformAlignment * m_uniformAlignment;
    const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
    void* p = glMapBufferRange(GL_UNIFORM_BUFFER, static_cast<GLintptr>(m_uniformOffset), static_cast<GLsizeiptr>(size), access);
    if (p) {
        std::memcpy(p, data, size);
        glUnmapBuffer(GL_UNIFORM_BUFFER);
    }
    glBindBufferRange(GL_UNIFORM_BUFFER, binding, ubo, static_cast<GLintptr>(m_uniformOffset), static_cast<GLsizeiptr>(size));
    m_uniformOffset += stride;
}

GLuint CGLBackend::CompileProgram(const std::string& vs, const std::string& fs) {
    auto compile = [](GLenum type, const std::string& src, std::string* log) -> GLuint {
        GLuint sh = glCreateShader(type);
        const char* p = src.c_str();
        glShaderSource(sh, 1, &p, nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buffer[2048];
            glGetShaderInfoLog(sh, sizeof(buffer), nullptr, buffer);
            *log = buffer;
            glDeleteShader(sh);
            return 0;
        }
        return sh;
    };
    std::string log;
    GLuint v = compile(GL_VERTEX_SHADER, vs, &log);
    GLuint f = v ? compile(GL_FRAGMENT_SHADER, fs, &log) : 0;
    if (!v || !f) {
        platform::LogError("IDirect3DDevice8: generated program does not compile: %s", log.c_str());
        if (v) glDeleteShader(v);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    // Detached, the shader objects go now: attached, a deleted shader lives on with its
    // compiled source tree (in Mesa a few hundred kilobytes a program) as long as the program.
    glDetachShader(program, v);
    glDetachShader(program, f);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buffer[2048];
        glGetProgramInfoLog(program, sizeof(buffer), nullptr, buffer);
        platform::LogError("IDirect3DDevice8: generated program does not link: %s", buffer);
        glDeleteProgram(program);
        return 0;
    }
    ++m_iProgramsBuilt;
    return program;
}

GLuint CGLBackend::LinkedProgram(const std::string& vs, const std::string& fs) {
    std::string source = vs;
    source += '\0';
    source += fs;
    auto it = m_linked.find(source);
    if (it == m_linked.end()) {
        const GLuint name = CompileProgram(vs, fs);
        it = m_linked.emplace(std::move(source), name).first;
    }
    return it->second;
}

GLuint CGLBackend::FixedFunctionProgram(const SFFKey& key) {
    auto it = m_programs.find(key);
    if (it != m_programs.end()) return it->second;
    // A program linked for a wider key serves this one (FFKeyCovers).
    std::vector<SCoveringProgram>& family = m_families[LooseFFKey(key)];
    for (const SCoveringProgram& c : family)
        if (c.name && FFKeyCovers(c.key, key)) {
            m_programs.emplace(key, c.name);
            return c.name;
        }
    const int texOutputs = FFTexOutputs(key);
    const GLuint name = LinkedProgram(GenerateFFVertexShader(key, texOutputs), GenerateFFFragmentShader(key, texOutputs));
    m_programs.emplace(key, name);
    if (!name) return 0;
    // The narrower programs linked before go: their keys take this one.
    for (SCoveringProgram& c : family)
        if (c.name && c.name != name && FFKeyCovers(key, c.key)) ReplaceProgram(c.name, name);
    family.push_back({key, name});
    return name;
}

GLuint CGLBackend::WhiteTexture() {
    if (!m_whiteTexture) {
        const std::uint32_t white = 0xFFFFFFFFu;
        glCreateTextures(GL_TEXTURE_2D, 1, &m_whiteTexture);
        // One level, so that the stage's mip filter finds it complete.
        glTextureStorage2D(m_whiteTexture, 1, GL_RGBA8, 1, 1);
        glTextureSubImage2D(m_whiteTexture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    }
    return m_whiteTexture;
}

void CGLBackend::ReplaceProgram(GLuint old, GLuint replacement) {
    for (auto& [k, name] : m_programs)
        if (name == old) name = replacement;
    for (auto& [k, family] : m_families)
        for (SCoveringProgram& c : family)
            if (c.name == old) c.name = replacement;
    for (const auto& [k, name] : m_shaderPrograms)
        if (name == old) return;  // a shader program's text too: it stays
    for (auto l = m_linked.begin(); l != m_linked.end(); ++l)
        if (l->second == old) {
            m_linked.erase(l);
            break;
        }
    glDeleteProgram(old);
    if (m_keyProgram == old) m_keyProgram = replacement;
    if (m_currentProgram == old) m_currentProgram = 0;
    if (m_transformProgram == old) m_transformProgram = 0;
}

void CGLBackend::Draw(const SDrawCall& call) {
    if (!MakeCurrent()) return;
    const SDeviceState& st = m_pDevice->State();
    CD3DSurface8* target = m_pDevice->CurrentTarget();
    BindTargets(target, m_pDevice->CurrentDepth());

    DWORD shader = st.vertexShader;
    const SVertexShaderProgram* vsProgram = (shader & 1) ? m_pDevice->VertexProgram(shader) : nullptr;
    const SPixelShaderProgram* psProgram = st.pixelShader ? m_pDevice->PixelProgram(st.pixelShader) : nullptr;

    bool bound[D3D_MAX_TEXTURE_STAGES] = {};
    unsigned boundMask = 0;
    bool sampledTarget = false;
    auto bindUnit = [&](DWORD i, GLuint name) {
        if (m_unitTextures[i] != name) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, name);
            m_unitTextures[i] = name;
        }
        bound[i] = true;
        boundMask |= 1u << i;
    };
    for (DWORD i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) {
        CD3DTexture8* t = AsTexture(st.textures[i]);
        if (!t) continue;
        if (!EnsureTexture(t)) continue;
        // Sampling the target being drawn is undefined in both APIs: the draw samples a copy.
        const GLuint name = t->LevelSurface(0) == target ? CopyOfTarget(t, target) : t->m_uGLName;
        t->m_uGLUsedFrame = m_uFrame;
        sampledTarget = sampledTarget || (t->m_uGLDrawnEpoch == m_uEpoch && name == t->m_uGLName);
        bindUnit(i, name);
    }
    // A fixed-function stage without a texture reads opaque white: a white texel bound there
    // gives it the program of the same stages with a texture, one program fewer. Not under
    // border addressing, which would filter the border colour into a texel this small.
    if (!vsProgram && !psProgram) {
        for (DWORD i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) {
            const DWORD* ts = st.stageStates[i];
            if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE || ts[D3DTSS_COLOROP] > D3DTOP_LERP) break;
            if (bound[i] || ts[D3DTSS_ADDRESSU] == D3DTADDRESS_BORDER || ts[D3DTSS_ADDRESSV] == D3DTADDRESS_BORDER)
                continue;
            bindUnit(i, WhiteTexture());
        }
    }

    if (sampledTarget) ++m_uEpoch;
    CBusyTimer sampledTimer(m_pDevice, kBusySampledTarget, sampledTarget);
    DWORD fvf = vsProgram ? 0 : shader;
    bool rhw = !vsProgram && (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    bool pointList = call.eType == D3DPT_POINTLIST;

    // The program is looked up again only after a Set* call changed what selects it.
    if (st.uKeySerial != m_keySerial || boundMask != m_keyBound || pointList != m_bKeyPoints) {
        m_keySerial = st.uKeySerial;
        m_keyBound = boundMask;
        m_bKeyPoints = pointList;
        m_keyProgram = 0;
        m_bKeyNormals = true;
        if (!vsProgram && !psProgram) {
            SFFKey key;
            BuildFFKey(st, fvf, bound, pointList, &key);
            m_keyProgram = FixedFunctionProgram(key);
            m_bKeyNormals = key.normal != 0;
        } else {
            std::string vsSource, fsSource, cacheKey;
            if (TranslateShaders(st, fvf, vsProgram, psProgram, bound, pointList, &vsSource, &fsSource, &cacheKey)) {
                auto it = m_shaderPrograms.find(cacheKey);
                if (it == m_shaderPrograms.end())
                    it = m_shaderPrograms.emplace(cacheKey, LinkedProgram(vsSource, fsSource)).first;
                m_keyProgram = it->second;
            }
        }
    }
    GLuint program = m_keyProgram;
    if (!program) return;
    if (program != m_currentProgram) {
        glUseProgram(program);
        m_currentProgram = program;
    }

    bool shaders = vsProgram || psProgram;
    std::size_t need = sizeof(SFFUniforms) + sizeof(SShaderConstants) + 2 * m_uniformAlignment;
    if (m_uniformOffset + need > kUniformRing) {
        // The next store of the ring: both blocks go again.
        TurnUniformRing();
        if (m_bUniformsValid) UploadBlock(1, &m_uniforms, sizeof(m_uniforms));
        if (m_bConstantsValid) UploadBlock(2, &m_constants, sizeof(m_constants));
    }
    // The world matrix and its products are plain uniforms of the program (location 0): the
    // cheapest thing to change between draws.
    const bool newTransforms = st.uTransformSerial != m_transformSerial;
    const bool needNormals = m_bKeyNormals && (newTransforms || !m_bNormalsBuilt);
    if (newTransforms || needNormals || program != m_transformProgram) {
        if (newTransforms || needNormals) {
            BuildFFTransforms(st, &m_transforms, needNormals);
            m_bNormalsBuilt = needNormals;
        }
        glUniformMatrix4fv(0, 4, GL_FALSE, m_transforms.worldView);
        m_transformSerial = st.uTransformSerial;
        m_transformProgram = program;
    }
    if (st.uUniformSerial != m_uniformSerial || !m_bUniformsValid) {
        m_uniformSerial = st.uUniformSerial;
        BuildFFUniforms(st, &m_uniformScratch);
        if (!m_bUniformsValid || std::memcmp(&m_uniformScratch, &m_uniforms, sizeof(m_uniforms)) != 0) {
            m_uniforms = m_uniformScratch;
            UploadBlock(1, &m_uniforms, sizeof(m_uniforms));
            m_bUniformsValid = true;
        }
    }
    if (shaders && (st.uConstantSerial != m_constantSerial || !m_bConstantsValid)) {
        m_constantSerial = st.uConstantSerial;
        WriteShaderConstants(st, &m_constants);
        UploadBlock(2, &m_constants, sizeof(m_constants));
        m_bConstantsValid = true;
    }

    ApplySamplers(bound);
    ApplyRenderStates(rhw, rhw && m_pDevice->CurrentDepth() && m_pDevice->State().renderStates[D3DRS_ZENABLE] != D3DZB_FALSE &&
                               DepthTestCannotFail(call));
    SetViewport(rhw);

    // Vertex data.
    GLuint vertexBuffer;
    UINT stride;
    if (call.pUserVertices) {
        glBindBuffer(GL_ARRAY_BUFFER, m_upVertices);
        glBufferData(GL_ARRAY_BUFFER, call.uUserVertexBytes, call.pUserVertices, GL_STREAM_DRAW);
        vertexBuffer = m_upVertices;
        stride = call.uUserStride;
    } else {
        auto* vb = static_cast<CD3DVertexBuffer8*>(st.streams[0]);
        if (!vb || !EnsureBuffer(vb, GL_ARRAY_BUFFER)) return;
        vertexBuffer = vb->m_uGLName;
        stride = st.streamStrides[0];
    }
    if (vsProgram) {
        if (!SetupDeclarationAttributes(*vsProgram, 0, call.pUserVertices ? m_upVertices : 0)) return;
        m_attribBuffer = 0;
    } else if (call.pUserVertices || vertexBuffer != m_attribBuffer || fvf != m_attribFVF || stride != m_attribStride ||
               m_attribBase != 0 || m_attribProgram != nullptr) {
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        SetupFVFAttributes(fvf, stride, 0);
        m_attribBuffer = call.pUserVertices ? 0 : vertexBuffer;
        m_attribFVF = fvf;
        m_attribStride = stride;
        m_attribBase = 0;
        m_attribProgram = nullptr;
    }

    GLenum mode = PrimitiveMode(call.eType);
    GLsizei count = static_cast<GLsizei>(call.uVertexCount);
    if (!call.bIndexed) {
        glDrawArrays(mode, static_cast<GLint>(call.uStartVertex), count);
    } else if (call.pUserIndices) {
        UINT size = call.eUserIndexFormat == D3DFMT_INDEX32 ? 4 : 2;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_upIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(call.uVertexCount) * size, call.pUserIndices,
                     GL_STREAM_DRAW);
        m_boundIndexBuffer = m_upIndices;
        glDrawElements(mode, count, size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
    } else {
        auto* ib = static_cast<CD3DIndexBuffer8*>(st.indices);
        if (!ib || !EnsureBuffer(ib, GL_ELEMENT_ARRAY_BUFFER)) return;
        m_boundIndexBuffer = ib->m_uGLName;
        UINT size = ib->m_eFormat == D3DFMT_INDEX32 ? 4 : 2;
        glDrawElementsBaseVertex(mode, count, size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(static_cast<std::size_t>(call.uStartIndex) * size),
                                 static_cast<GLint>(call.uStartVertex));
    }
    target->Store().bGpuNewer = true;
}

}  // namespace

std::unique_ptr<IRenderBackend> CreateGLBackend(CD3DDevice8* device, SDL_Window* window, std::string* error) {
#ifdef __GLIBC__
    // A fixed threshold: glibc otherwise raises it to the largest block freed, and the
    // rasteriser's stores and its compiler's scratch blocks then stay in the heap, which
    // keeps their pages after they are freed.
    static const bool s_bThreshold = mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 0;
    (void)s_bThreshold;
#endif
    auto backend = std::make_unique<CGLBackend>(device, window);
    if (!backend->Create(error)) return nullptr;
    return backend;
}

}  // namespace platform::d3d8

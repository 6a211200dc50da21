// The fixed-function pipeline turned into GLSL programs, keyed by the state that matters.
#include "platform/d3d8/D3DFixedFunction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace platform::d3d8 {

namespace {

// Many render and stage states hold a float's bit pattern in a DWORD, so the bits are copied, not
// converted: 0x3F800000 becomes 1.0, where a cast would give 1065353216.0.
float AsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

// Computes the row-vector product a x b, so a vertex meets a first and b second, as in world x
// view. The rows go out one after another; a GLSL mat4 reads each as a column, which is why the
// shaders can write matrix * vector for the same result. out must not overlap the inputs, because
// they are still being read while it is written.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, float* out) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            out[i * 4 + j] = s;
        }
}

// Inverse transpose of the upper 3 x 3 block, stored as a 4 x 4 matrix in the same row-vector
// convention (n' = n x N).
void NormalMatrix(const float* m, float* out) {
    // Only the 3 x 3 block is read, so the translation in m[12] to m[14] has no influence on
    // normals.
    float a = m[0], b = m[1], c = m[2];
    float d = m[4], e = m[5], f = m[6];
    float g = m[8], h = m[9], i = m[10];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    // A matrix that flattens space has no inverse. A factor of zero then turns the whole 3 x 3
    // block into zeros in place of infinities. For a uniform scale of 2 the determinant is 8 and
    // each diagonal cofactor 4, so the diagonal becomes 4 / 8 = 0.5.
    float inv = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
    // Cofactor matrix / det is the inverse transpose.
    float cof[9] = {A, B, C, -(b * i - c * h), a * i - c * g, -(a * h - b * g), b * f - c * e, -(a * f - c * d), a * e - b * d};
    std::memset(out, 0, 16 * sizeof(float));
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) out[r * 4 + col] = cof[r * 3 + col] * inv;
    out[15] = 1.0f;
}

void Colour(const D3DCOLORVALUE& c, float* out) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// The word is laid out as ARGB from the top byte down, while the shaders want RGBA: 0x80FF0000
// becomes 1, 0, 0 and about 0.502.
void ColourWord(DWORD c, float* out) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Tells whether the colour or the alpha half of a stage reads the stage's own texture. The
// fragment generator declares the variable t<i> only on this answer (through StageSamples), so
// every operation whose text in Operation names the texture has to be reported here, or the shader
// refers to an undeclared name.
bool UsesTexture(const SFFStageKey& s) {
    auto uses = [](std::uint8_t op, std::uint8_t a1, std::uint8_t a2, std::uint8_t a0) {
        if (op == D3DTOP_DISABLE) return false;
        // These operations read the texture by themselves, for its alpha or its bump offsets,
        // whatever their arguments select.
        if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM || op == D3DTOP_BUMPENVMAP ||
            op == D3DTOP_BUMPENVMAPLUMINANCE)
            return true;
        // An argument the operation ignores does not count, even when it selects the texture.
        // SELECTARG1 with a texture in argument 2 therefore samples nothing, and argument 0
        // matters to the two three-operand operations only.
        bool one = op != D3DTOP_SELECTARG2;
        bool two = op != D3DTOP_SELECTARG1;
        bool zero = op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP;
        auto isTex = [](std::uint8_t a) { return (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
        return (one && isTex(a1)) || (two && isTex(a2)) || (zero && isTex(a0));
    };
    return uses(s.colorOp, s.colorArg1, s.colorArg2, s.colorArg0) ||
           uses(s.alphaOp, s.alphaArg1, s.alphaArg2, s.alphaArg0);
}

// Half a pixel moves Direct3D's pixel centres onto GL's. Rows move a little less: GL decides
// an edge through a pixel centre by its own bottom-up rows, so an edge exactly on a centre
// must lie just above it to be a top edge (taken) as Direct3D has it, not a bottom one.
constexpr double kRowShift = 0.5 - 1.0 / 64.0;

// The draw leaves the colour target as it was: no channel written, or blended as ZERO, ONE.
bool ColourUnseen(const DWORD* rs) {
    // The low four bits are the write mask of the red, green, blue and alpha channels. The blend
    // case below amounts to source * 0 + target * 1, which holds only for the ADD operation, hence
    // the test of D3DRS_BLENDOP.
    if ((rs[D3DRS_COLORWRITEENABLE] & 0xF) == 0) return true;
    return rs[D3DRS_ALPHABLENDENABLE] && rs[D3DRS_BLENDOP] == D3DBLENDOP_ADD && rs[D3DRS_SRCBLEND] == D3DBLEND_ZERO &&
           rs[D3DRS_DESTBLEND] == D3DBLEND_ONE;
}

// A bump stage produces no colour of its own: it leaves an offset that the next stage adds to its
// coordinates, so several places ask this about stage i - 1.
bool IsBump(std::uint8_t op) { return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE; }

// PREMODULATE multiplies by the next stage's texture, which that stage then samples.
bool Premodulates(const SFFStageKey& s) { return s.colorOp == D3DTOP_PREMODULATE || s.alphaOp == D3DTOP_PREMODULATE; }

}  // namespace

// Hashes the raw bytes of the key in order, so keys that differ in any byte, padding included,
// count as different. That agrees with operator==, which compares the same bytes, and it works
// only because BuildFFKey clears the whole key before filling it.
std::size_t SFFKeyHash::operator()(const SFFKey& key) const {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&key);
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < sizeof(SFFKey); ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

bool operator==(const SFFKey& a, const SFFKey& b) { return std::memcmp(&a, &b, sizeof(SFFKey)) == 0; }

// Reduces the device state to the key of a program pair. Any state that cannot alter the generated
// text is forced to zero, so that draws differing only there share programs. The order matters:
// rhw and the vertex colours are settled before lighting reads them, lighting before the specular
// sum, and the alpha test before the depth-only case decides whether the stages can go. bound
// needs one entry per texture stage.
void BuildFFKey(const SDeviceState& state, DWORD fvf, const bool bound[D3D_MAX_TEXTURE_STAGES], bool pointList,
                SFFKey* key, bool vertexProgram) {
    std::memset(key, 0, sizeof(*key));
    const DWORD* rs = state.renderStates;
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    key->rhw = position == D3DFVF_XYZRHW;
    // The weighted position formats follow XYZRHW in steps of 2, so half the distance is the
    // number of weights: XYZB1 is (6 - 4) / 2 = 1 and XYZB5 is (14 - 4) / 2 = 5.
    if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) key->weights = static_cast<std::uint8_t>((position - D3DFVF_XYZRHW) / 2);
    // Blending with n weights uses n + 1 matrices. It is taken up only when the vertex format
    // carries at least n weights; otherwise blend stays 0 and the vertex goes through the first
    // matrix alone.
    DWORD blend = rs[D3DRS_VERTEXBLEND];
    if (!key->rhw && blend >= D3DVBF_1WEIGHTS && blend <= D3DVBF_3WEIGHTS && blend <= key->weights)
        key->blend = static_cast<std::uint8_t>(blend);
    // Without blending the weights are never read: such vertices share the one-matrix program.
    if (!key->blend) key->weights = 0;
    key->normal = (fvf & D3DFVF_NORMAL) != 0;
    key->diffuse = (fvf & D3DFVF_DIFFUSE) != 0;
    key->specular = (fvf & D3DFVF_SPECULAR) != 0;
    key->pointSize = (fvf & D3DFVF_PSIZE) != 0;
    key->texSets = static_cast<std::uint8_t>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (key->texSets > 8) key->texSets = 8;
    // The format word keeps a two-bit size code per coordinate set from bit 16 up, and the codes
    // are not in order of size: 0 means two components, 1 three, 2 four and 3 one. Set 1, for
    // example, has its code in bits 18 and 19.
    static const std::uint8_t kSizes[4] = {2, 3, 4, 1};
    for (int i = 0; i < key->texSets; ++i) key->texSetSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];

    // Vertices that arrive already in screen space have no eye position or normal to light, so
    // lighting is off for them whatever the render state says.
    key->lighting = !key->rhw && rs[D3DRS_LIGHTING];
    // The local viewer decides both the specular highlights and the reflection vectors.
    key->localViewer = !key->rhw && rs[D3DRS_LOCALVIEWER] != 0;
    if (key->lighting) {
        // n numbers the enabled lights without gaps, in list order. BuildFFUniforms walks the same
        // list with the same skip and the same limit, so light type n here and the uniforms of
        // slot n describe the same light; a change to one loop has to be made in the other. local
        // counts the lights that have a position.
        int n = 0, local = 0;
        for (std::size_t i = 0; i < state.lights.size() && n < kMaxLights; ++i) {
            if (!state.lights[i].bEnabled) continue;
            key->lightType[n++] = static_cast<std::uint8_t>(state.lights[i].light.Type);
            if (state.lights[i].light.Type != D3DLIGHT_DIRECTIONAL) ++local;
        }
        // Lamps and blasts come and go a light at a time, and each count of them would make a
        // new set of programs (a software rasteriser spends megabytes on each). Their count is
        // rounded up to kLocalLightStep's multiples with dark point lights: the block's unused
        // slots are zero, so they add exactly nothing.
        if (local > 0) {
            // Rounds up by integer division: were the step 4, five local lights would give (5 + 3)
            // / 4 * 4 = 8. The padding follows all the real lights, so their slots don't move, and
            // it stops at kMaxLights.
            const int padded = (local + kLocalLightStep - 1) / kLocalLightStep * kLocalLightStep;
            for (int i = local; i < padded && n < kMaxLights; ++i) key->lightType[n++] = D3DLIGHT_POINT;
        }
        bool colourVertex = rs[D3DRS_COLORVERTEX] != 0;
        // Picks where a material colour comes from. A vertex colour is chosen only if the format
        // really has it, so the vertex shader can read aDiffuse or aSpecular for these sources
        // without a check of its own.
        auto source = [&](DWORD value) -> std::uint8_t {
            if (!colourVertex) return D3DMCS_MATERIAL;
            if (value == D3DMCS_COLOR1 && key->diffuse) return D3DMCS_COLOR1;
            if (value == D3DMCS_COLOR2 && key->specular) return D3DMCS_COLOR2;
            return D3DMCS_MATERIAL;
        };
        key->diffuseSource = source(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
        key->ambientSource = source(rs[D3DRS_AMBIENTMATERIALSOURCE]);
        key->specularSource = source(rs[D3DRS_SPECULARMATERIALSOURCE]);
        key->emissiveSource = source(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
    }
    // Fog mode 3 works out the factor per pixel, mode 1 per vertex, and mode 2 takes it ready-made
    // from the specular alpha. Table fog wins when both kinds are set. Screen-space vertices
    // cannot use mode 1, as they have no eye position, and fall through to mode 2.
    if (rs[D3DRS_FOGENABLE]) {
        if (rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
            key->fogMode = 3;
            key->fogFunc = static_cast<std::uint8_t>(rs[D3DRS_FOGTABLEMODE]);
            // Table fog reads the eye distance (w) under a perspective projection, else the
            // depth (z): the device reports both WFOG and ZFOG.
            key->fogFromZ = state.projection._34 == 0.0f;
        } else if (rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE && !key->rhw) {
            key->fogMode = 1;
            key->fogFunc = static_cast<std::uint8_t>(rs[D3DRS_FOGVERTEXMODE]);
            key->rangeFog = rs[D3DRS_RANGEFOGENABLE] != 0;
        } else {
            key->fogMode = 2;
        }
    }
    // Sprites replace the texture coordinates of points only.
    key->pointSprite = pointList && rs[D3DRS_POINTSPRITEENABLE] != 0;
    key->pointScale = !key->rhw && rs[D3DRS_POINTSCALEENABLE] != 0;
    key->clipPlanes = key->rhw ? 0 : static_cast<std::uint8_t>(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);

    int count = 0;
    for (int i = 0; i < static_cast<int>(D3D_MAX_TEXTURE_STAGES); ++i) {
        const DWORD* ts = state.stageStates[i];
        // The first stage with a disabled or unknown colour operation ends the cascade. Later
        // stages are not looked at, even if enabled, and remain zero from the memset.
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE || ts[D3DTSS_COLOROP] > D3DTOP_LERP) break;
        SFFStageKey& s = key->stages[i];
        s.colorOp = static_cast<std::uint8_t>(ts[D3DTSS_COLOROP]);
        // The mask keeps the source selector in the low four bits together with the complement
        // (0x10) and alpha-replicate (0x20) modifiers, which Arg applies.
        s.colorArg1 = static_cast<std::uint8_t>(ts[D3DTSS_COLORARG1] & 0x3F);
        s.colorArg2 = static_cast<std::uint8_t>(ts[D3DTSS_COLORARG2] & 0x3F);
        s.colorArg0 = static_cast<std::uint8_t>(ts[D3DTSS_COLORARG0] & 0x3F);
        DWORD alphaOp = ts[D3DTSS_ALPHAOP];
        // Unlike the colour operation, an unknown alpha operation does not end the cascade; it
        // only makes the stage pass the alpha on unchanged.
        if (alphaOp > D3DTOP_LERP) alphaOp = D3DTOP_DISABLE;
        s.alphaOp = static_cast<std::uint8_t>(alphaOp);
        s.alphaArg1 = static_cast<std::uint8_t>(ts[D3DTSS_ALPHAARG1] & 0x3F);
        s.alphaArg2 = static_cast<std::uint8_t>(ts[D3DTSS_ALPHAARG2] & 0x3F);
        s.alphaArg0 = static_cast<std::uint8_t>(ts[D3DTSS_ALPHAARG0] & 0x3F);
        s.result = (ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? D3DTA_TEMP : D3DTA_CURRENT;
        s.bound = bound[i];
        DWORD index = ts[D3DTSS_TEXCOORDINDEX];
        // The low bits choose a vertex coordinate set. Bits 16 and 17 choose generated coordinates
        // instead: 1 is the eye-space normal, 2 the eye-space position, 3 the reflection vector,
        // and 0 uses the set.
        s.coordSet = static_cast<std::uint8_t>(index & 0x7);
        s.coordGen = static_cast<std::uint8_t>((index >> 16) & 0x3);
        DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
        // The low byte is the number of transformed components, with the projection flag above it.
        // A count beyond 4 is treated as no transform, and BuildFFUniforms applies the same range
        // when it chooses between the matrix and the identity.
        s.transform = static_cast<std::uint8_t>(flags & 0xFF);
        if (s.transform > 4) s.transform = 0;
        // Without a transform nothing is divided: the flag alone would make a key of its own.
        s.projected = s.transform != 0 && (flags & D3DTTFF_PROJECTED) != 0;
        // Screen-space vertices have no eye-space vectors to generate from, so they read their
        // coordinate set.
        if (key->rhw && s.coordGen) s.coordGen = 0;
        ++count;
    }
    key->stageCount = static_cast<std::uint8_t>(count);
    // Only what the fragment program reads of a stage stays in the key.
    for (int i = 0; i < count; ++i) {
        SFFStageKey& s = key->stages[i];
        // A stage can need coordinates without naming its texture, because a bump or PREMODULATE
        // stage before it reaches into it. This is the condition of StageNeedsCoords and has to
        // stay equal to it. Clearing while walking forwards is sound since the test looks only at
        // operations and arguments, which are never cleared here.
        bool needsCoords = UsesTexture(s) || (i > 0 && (IsBump(key->stages[i - 1].colorOp) || Premodulates(key->stages[i - 1])));
        if (!needsCoords) {
            s.coordSet = s.coordGen = s.transform = s.projected = 0;
            s.bound = 0;
        }
    }
    if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS)
        key->alphaFunc = static_cast<std::uint8_t>(rs[D3DRS_ALPHAFUNC] >= D3DCMP_NEVER && rs[D3DRS_ALPHAFUNC] <= D3DCMP_ALWAYS
                                                       ? rs[D3DRS_ALPHAFUNC]
                                                       : D3DCMP_ALWAYS);
    // Zero is the key's one way of saying that there is no alpha test, so ALWAYS, whether set or
    // substituted for an invalid function, ends up there too.
    if (key->alphaFunc == D3DCMP_ALWAYS) key->alphaFunc = 0;
    // Additive draws without an alpha test take the GREATER test's program: the reference is
    // then below every alpha (BuildFFUniforms), so nothing is discarded. Such draws come in
    // pairs with and without the test, and each program costs a software rasteriser over a
    // megabyte; the comparison is little beside the blend the pixel pays for anyway.
    const bool colourUnseen = ColourUnseen(rs);
    if (!key->alphaFunc && !colourUnseen && rs[D3DRS_ALPHABLENDENABLE] && rs[D3DRS_DESTBLEND] == D3DBLEND_ONE)
        key->alphaFunc = D3DCMP_GREATER;
    // Without lighting, a vertex specular colour or a vertex program writing one, the specular
    // colour is zero: no sum to make.
    key->specularAdd = rs[D3DRS_SPECULARENABLE] != 0 && (key->lighting || key->specular || vertexProgram);
    key->flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    if (colourUnseen) {
        // A depth-only draw: what the pixel half computes is never written, so such draws
        // share the plainest one. The stages stay for an alpha test, which decides the depth.
        if (!key->alphaFunc) {
            key->stageCount = 0;
            std::memset(key->stages, 0, sizeof(key->stages));
        }
        // Fog and the specular sum change only red, green and blue, never the alpha. They can go
        // even when an alpha test keeps the stages.
        key->fogMode = key->fogFunc = key->rangeFog = key->fogFromZ = 0;
        key->specularAdd = 0;
    }
}

namespace {

// The fragment half divides by the transformed coordinates' last component.
bool Projective(const SFFStageKey& s) { return s.projected && s.transform >= 2; }

}  // namespace

// Strips the key of what a more general program can handle through uniforms alone: clip planes,
// where a disabled plane is a zero vector, and transforms, where an unused one is the identity. A
// projective transform stays, because the fragment half divides by a component that its count
// selects. Keys with equal loose forms are candidates for sharing; FFKeyCovers decides.
SFFKey LooseFFKey(const SFFKey& key) {
    SFFKey loose = key;
    loose.clipPlanes = 0;
    for (SFFStageKey& s : loose.stages)
        if (!Projective(s)) s.transform = s.projected = 0;
    return loose;
}

// Tells whether the program built for wide can also draw what key describes. The relation is
// one-way: a program with a clip plane or a transform serves a key without it, but not the
// reverse.
bool FFKeyCovers(const SFFKey& wide, const SFFKey& key) {
    // Each plane the key enables needs its distance written by the program. With planes 0 and 1 in
    // wide, a key of plane 1 alone passes (2 & ~3 is 0), while one of plane 2 fails (4 & ~3 is 4).
    if ((key.clipPlanes & ~wide.clipPlanes) != 0) return false;
    for (int i = 0; i < static_cast<int>(D3D_MAX_TEXTURE_STAGES); ++i) {
        const SFFStageKey& w = wide.stages[i];
        const SFFStageKey& k = key.stages[i];
        // Differing transforms are accepted only when the key has none, for it then gets the
        // identity matrix, and when the program does not divide. A wide count of 2 without
        // projection covers a key's 0; a wide 0 does not cover a key's 2.
        if (k.transform != w.transform && (k.transform != 0 || Projective(w))) return false;
    }
    return LooseFFKey(wide) == LooseFFKey(key);
}

// ---------------------------------------------------------------------------------------------
namespace {

// Both shader halves declare this text. Each block member is a vec4, a mat4 or an array of them,
// so std140 puts no padding between them; the order must match the data BuildFFUniforms fills in.
// Matrix 0 of the blend is held in uTransforms, outside the block, so the Blend arrays start at
// matrix 1 and are indexed with i - 1.
const char* kUniformBlock = R"(layout(location = 0) uniform mat4 uTransforms[4];
#define uWorldView0 uTransforms[0]
#define uNormalMatrix0 uTransforms[1]
#define uProjection uTransforms[2]
#define uWorld0 uTransforms[3]
layout(std140, binding = 1) uniform FixedFunction {
    mat4 uWorldViewBlend[3];
    mat4 uNormalMatrixBlend[3];
    mat4 uTextureMatrix[8];
    vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;
    vec4 uMatPower;
    vec4 uAmbient;
    vec4 uLightDiffuse[8];
    vec4 uLightSpecular[8];
    vec4 uLightAmbient[8];
    vec4 uLightPosition[8];
    vec4 uLightDirection[8];
    vec4 uLightAttenuation[8];
    vec4 uLightSpot[8];
    vec4 uTextureFactor;
    vec4 uFogColor;
    vec4 uFogParams;
    vec4 uAlphaRef;
    vec4 uBumpMatrix[8];
    vec4 uBumpLuminance[8];
    vec4 uViewport;
    vec4 uClipPlanes[6];
    mat4 uWorldBlend[3];
    vec4 uPointParams;
    vec4 uPointScale;
};
)";

// The generated fixed-function shaders do not include this block; it is handed out only through
// FFUniformBlockSource, joined to the one above.
const char* kConstantBlock = R"(layout(std140, binding = 2) uniform ShaderConstants {
    vec4 uVSConst[96];
    vec4 uPSConst[8];
};
)";

// True when the stage's code refers to its texture value t<i>. The question is independent of
// whether a texture is bound: an unbound stage still declares t<i>, as white.
bool StageSamples(const SFFKey& key, int i) {
    return UsesTexture(key.stages[i]) || (i > 0 && Premodulates(key.stages[i - 1]));
}

bool StageNeedsCoords(const SFFKey& key, int i) {
    return StageSamples(key, i) || (i > 0 && IsBump(key.stages[i - 1].colorOp));
}

// Returns a GLSL expression from 0 (all fog) to 1 (none). uFogParams holds start, end and density.
// Linear fog from 10 to 20 gives (20 - 15) / 10 = 0.5 at depth 15. When start and end coincide,
// the 1e-6 floor avoids a division by zero and makes a hard step at the end distance. An unknown
// function gives 1. Callers pass a depth that is not negative, which pow needs.
std::string FogFactor(int func, const char* depth) {
    std::ostringstream s;
    switch (func) {
    case D3DFOG_EXP: s << "exp(-(" << depth << ") * uFogParams.z)"; break;
    case D3DFOG_EXP2: s << "exp(-pow((" << depth << ") * uFogParams.z, 2.0))"; break;
    case D3DFOG_LINEAR:
        s << "((uFogParams.y - (" << depth << ")) / max(uFogParams.y - uFogParams.x, 1e-6))";
        break;
    default: s << "1.0"; break;
    }
    return "clamp(" + s.str() + ", 0.0, 1.0)";
}

}  // namespace

// Returns the highest sampling stage plus one, not the number of such stages, so that vTex can be
// indexed by stage: if only stages 0 and 2 sample, the result is 3. Unbound stages read a constant
// and point sprites use gl_PointCoord, so neither asks for an output.
int FFTexOutputs(const SFFKey& key) {
    if (key.pointSprite) return 0;
    int n = 0;
    for (int i = 0; i < key.stageCount; ++i)
        if (StageSamples(key, i) && key.stages[i].bound) n = i + 1;
    return n;
}

namespace {

std::string TexDeclaration(const char* direction, int texOutputs) {
    // GLSL has no arrays of length zero, so the declaration disappears altogether.
    if (texOutputs <= 0) return "";
    return std::string(direction) + " vec4 vTex[" + std::to_string(texOutputs) + "];\n";
}

}  // namespace

// Writes the vertex half: position and eye-space vectors first, then lighting and fog, which use
// them, then texture coordinates and point size. texOutputs is the length of vTex and has to be
// the same number given to the fragment half, as the array is the interface between them. It may
// exceed what this key needs.
std::string GenerateFFVertexShader(const SFFKey& key, int texOutputs) {
    std::ostringstream s;
    s << "#version 450 core\n" << kUniformBlock;
    s << "layout(location = 0) in vec4 aPosition;\n";
    if (key.weights) s << "layout(location = 1) in vec4 aWeights;\n";
    if (key.normal) s << "layout(location = 2) in vec3 aNormal;\n";
    if (key.pointSize) s << "layout(location = 3) in float aPointSize;\n";
    s << "layout(location = 4) in vec4 aDiffuse;\n";
    s << "layout(location = 5) in vec4 aSpecular;\n";
    for (int i = 0; i < key.texSets; ++i) s << "layout(location = " << (kAttrTexCoord0 + i) << ") in vec4 aTex" << i << ";\n";
    const char* interp = key.flat ? "flat " : "";
    s << interp << "out vec4 vDiffuse;\n" << interp << "out vec4 vSpecular;\n";
    s << TexDeclaration("out", texOutputs) << "out float vFog;\nout float vDepth;\n";
    if (key.clipPlanes) s << "out float gl_ClipDistance[6];\n";
    s << "void main() {\n";
    s << "  vec4 diffuse = aDiffuse;\n  vec4 specular = aSpecular;\n";
    // These defaults stand in for what the vertex lacks. Without a normal, lighting and generated
    // coordinates see one that points at the viewer, since eye space looks along +z.
    s << "  vec3 eyePos = vec3(0.0);\n  vec3 eyeNormal = vec3(0.0, 0.0, -1.0);\n  vec4 worldPos = vec4(0.0);\n";
    if (key.rhw) {
        // Screen positions at pixel centres: +0.5 moves Direct3D's centre onto GL's.
        s << "  float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;\n";
        // Turns pixels into the -1 to 1 range, with rows flipped because Direct3D counts them
        // downwards. For a viewport 640 wide at 0, x = 319.5 gives 320 / 640 * 2 - 1 = 0.
        s << "  vec2 ndc = vec2((aPosition.x + 0.5 - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
             "                  1.0 - (aPosition.y + " << kRowShift << " - uViewport.y) / uViewport.w * 2.0);\n";
        // Multiplying by w cancels the later division by it, so the vertex lands exactly on its
        // pixel while the varyings are still interpolated with perspective.
        s << "  gl_Position = vec4(ndc * w, aPosition.z * w, w);\n";
        s << "  vDepth = w;\n";
    } else {
        s << "  vec4 p = vec4(aPosition.xyz, 1.0);\n";
        if (key.blend) {
            s << "  float weights[4] = float[4](aWeights.x, aWeights.y, aWeights.z, 0.0);\n";
            // The last matrix gets what the stored weights leave over of 1. With weights 0.5 and
            // 0.3, the third matrix counts 0.2, so the vertex format never stores that weight.
            // last must be reduced in the loop before it is used below.
            s << "  float last = 1.0;\n  vec4 e = vec4(0.0);\n  vec3 n = vec3(0.0);\n  worldPos = vec4(0.0);\n";
            auto world = [](int i) { return i == 0 ? std::string("uWorld0") : "uWorldBlend[" + std::to_string(i - 1) + "]"; };
            auto wv = [](int i) { return i == 0 ? std::string("uWorldView0") : "uWorldViewBlend[" + std::to_string(i - 1) + "]"; };
            auto nm = [](int i) {
                return i == 0 ? std::string("uNormalMatrix0") : "uNormalMatrixBlend[" + std::to_string(i - 1) + "]";
            };
            for (int i = 0; i < key.blend; ++i) {
                s << "  e += weights[" << i << "] * (" << wv(i) << " * p);\n";
                s << "  worldPos += weights[" << i << "] * (" << world(i) << " * p);\n";
                if (key.normal) s << "  n += weights[" << i << "] * (mat3(" << nm(i) << ") * aNormal);\n";
                s << "  last -= weights[" << i << "];\n";
            }
            s << "  e += last * (" << wv(key.blend) << " * p);\n";
            s << "  worldPos += last * (" << world(key.blend) << " * p);\n";
            if (key.normal) s << "  n += last * (mat3(" << nm(key.blend) << ") * aNormal);\n";
            s << "  eyePos = e.xyz;\n";
            if (key.normal) s << "  eyeNormal = n;\n";
        } else {
            s << "  eyePos = (uWorldView0 * p).xyz;\n";
            // Clip planes are tested against the world position; without planes nothing reads it,
            // so the extra matrix product is left out.
            if (key.clipPlanes) s << "  worldPos = uWorld0 * p;\n";
            if (key.normal) s << "  eyeNormal = mat3(uNormalMatrix0) * aNormal;\n";
        }
        // NORMALIZENORMALS is a uniform, not a program of its own: each program is linked and
        // compiled to machine code by a software rasteriser at a cost of megabytes.
        if (key.lighting && key.normal) s << "  if (uMatPower.y != 0.0) eyeNormal = normalize(eyeNormal);\n";
        // One pixel spans 2 / width of the -1 to 1 range, so half a pixel is clip.w / width before
        // the division by w. The row shift follows the same rule with 2 * kRowShift = 0.96875 in
        // place of 1, and is subtracted because clip-space y points up while rows go down.
        s << "  vec4 clip = uProjection * vec4(eyePos, 1.0);\n";
        // Direct3D's pixel centres sit half a pixel up and left of GL's.
        s << "  clip.x += clip.w / uViewport.z;\n  clip.y -= clip.w * " << (2 * kRowShift) << " / uViewport.w;\n";
        s << "  gl_Position = clip;\n  vDepth = eyePos.z;\n";
        for (int i = 0; i < 6; ++i)
            if (key.clipPlanes & (1 << i)) s << "  gl_ClipDistance[" << i << "] = dot(uClipPlanes[" << i << "], worldPos);\n";
    }
    // The colour attributes are declared and read for every key, so a format without them has its
    // values replaced here: white for diffuse and zero for specular. Lighting, if on, overwrites
    // both afterwards.
    if (!key.diffuse) s << "  diffuse = vec4(1.0);\n";
    if (!key.specular) s << "  specular = vec4(0.0);\n";
    if (key.lighting) {
        auto source = [&](int src, const char* material) -> std::string {
            if (src == D3DMCS_COLOR1) return "aDiffuse";
            if (src == D3DMCS_COLOR2) return "aSpecular";
            return material;
        };
        s << "  vec4 mDiffuse = " << source(key.diffuseSource, "uMatDiffuse") << ";\n";
        s << "  vec4 mAmbient = " << source(key.ambientSource, "uMatAmbient") << ";\n";
        s << "  vec4 mSpecular = " << source(key.specularSource, "uMatSpecular") << ";\n";
        s << "  vec4 mEmissive = " << source(key.emissiveSource, "uMatEmissive") << ";\n";
        s << "  vec3 N = eyeNormal;\n";
        // Without a local viewer the eye is taken to be infinitely far away, so one constant
        // direction serves every vertex.
        s << "  vec3 V = " << (key.localViewer ? "normalize(-eyePos)" : "vec3(0.0, 0.0, -1.0)") << ";\n";
        s << "  vec3 lightDiffuse = vec3(0.0), lightSpecular = vec3(0.0), lightAmbient = vec3(0.0);\n";
        // The loop is unrolled into the shader text, one braced block per light, so each block can
        // reuse names such as L and att. The index is the slot that BuildFFKey assigned, and slots
        // of type 0 produce no code.
        for (int i = 0; i < kMaxLights; ++i) {
            int type = key.lightType[i];
            if (!type) continue;
            s << "  {\n    vec3 L; float att = 1.0;\n";
            if (type == D3DLIGHT_DIRECTIONAL) {
                s << "    L = normalize(-uLightDirection[" << i << "].xyz);\n";
            } else {
                // Attenuation packs range, constant, linear and quadratic terms. Beyond the range
                // the light is cut to 0. With terms 1, 0 and 0.01, a distance of 10 gives 1 / (1 +
                // 1) = 0.5. The 1e-12 floors avoid dividing by zero for a vertex at the light
                // itself or when all three terms are zero.
                s << "    vec3 toLight = uLightPosition[" << i << "].xyz - eyePos;\n"
                  << "    float d = length(toLight);\n    L = toLight / max(d, 1e-12);\n"
                  << "    vec4 a = uLightAttenuation[" << i << "];\n"
                  << "    att = d > a.x ? 0.0 : 1.0 / max(a.y + a.z * d + a.w * d * d, 1e-12);\n";
                if (type == D3DLIGHT_SPOT) {
                    // sp holds the falloff and the cosines of the inner and outer half angles. A
                    // larger cosine means nearer the axis: full light above sp.y, none at or below
                    // sp.z, and a power curve between. With 0.9 and 0.7 and falloff 1, rho = 0.8
                    // gives 0.1 / 0.2 = 0.5.
                    s << "    vec4 sp = uLightSpot[" << i << "];\n"
                      << "    float rho = dot(-L, normalize(uLightDirection[" << i << "].xyz));\n"
                      << "    float spot = rho > sp.y ? 1.0 : (rho <= sp.z ? 0.0 : pow(max((rho - sp.z) / max(sp.y - sp.z, 1e-6), 0.0), sp.x));\n"
                      << "    att *= spot;\n";
                }
            }
            // The light's ambient part is attenuated but ignores the angle, while the highlight
            // exists only on vertices facing the light. A material power of 0 yields 1.0 directly,
            // because GLSL leaves pow(0, 0) undefined.
            s << "    float NdotL = max(dot(N, L), 0.0);\n"
              << "    lightDiffuse += uLightDiffuse[" << i << "].rgb * NdotL * att;\n"
              << "    lightAmbient += uLightAmbient[" << i << "].rgb * att;\n"
              << "    if (NdotL > 0.0) {\n"
              << "      vec3 H = normalize(L + V);\n"
              << "      float NdotH = max(dot(N, H), 0.0);\n"
              << "      lightSpecular += uLightSpecular[" << i << "].rgb * (uMatPower.x > 0.0 ? pow(NdotH, uMatPower.x) : 1.0) * att;\n"
              << "    }\n  }\n";
        }
        // The lights' sums are added up unclamped and limited once, here. The alpha is the diffuse
        // material's alone; no light contributes to it.
        s << "  diffuse = vec4(clamp(mEmissive.rgb + mAmbient.rgb * (uAmbient.rgb + lightAmbient) + mDiffuse.rgb * lightDiffuse, 0.0, 1.0), clamp(mDiffuse.a, 0.0, 1.0));\n";
        s << "  specular = vec4(clamp(mSpecular.rgb * lightSpecular, 0.0, 1.0), clamp(mSpecular.a, 0.0, 1.0));\n";
    }
    // Fog factor: 1 keeps the colour, 0 is all fog colour.
    if (key.fogMode == 1) {
        // Range fog measures the true distance to the eye; otherwise the depth along the view axis
        // is used, which is cheaper but changes as the view turns.
        s << "  vFog = " << FogFactor(key.fogFunc, key.rangeFog ? "length(eyePos)" : "abs(eyePos.z)") << ";\n";
    } else if (key.fogMode == 2) {
        s << "  vFog = specular.a;\n";
    } else {
        s << "  vFog = 1.0;\n";
    }
    // Texture coordinates of the stages.
    s << "  vec4 set[8];\n";
    // All eight sets get a value, because a stage may select a set the vertex does not have; it
    // then reads 0, 0, 0, 1. Shorter sets are filled up the same way.
    for (int i = 0; i < 8; ++i) {
        if (i < key.texSets) {
            switch (key.texSetSize[i]) {
            case 1: s << "  set[" << i << "] = vec4(aTex" << i << ".x, 0.0, 0.0, 1.0);\n"; break;
            case 2: s << "  set[" << i << "] = vec4(aTex" << i << ".xy, 0.0, 1.0);\n"; break;
            case 3: s << "  set[" << i << "] = vec4(aTex" << i << ".xyz, 1.0);\n"; break;
            default: s << "  set[" << i << "] = aTex" << i << ";\n"; break;
            }
        } else {
            s << "  set[" << i << "] = vec4(0.0, 0.0, 0.0, 1.0);\n";
        }
    }
    for (int i = 0; i < std::min(texOutputs, 8); ++i) {
        // vTex can be longer than this key's needs, or have gaps between sampling stages. Such
        // elements are written as zero so that no output is left undefined, and the stageCount
        // test comes first to keep unused stages out of it.
        if (i >= key.stageCount || !StageNeedsCoords(key, i)) {
            s << "  vTex[" << i << "] = vec4(0.0);\n";
            continue;
        }
        const SFFStageKey& st = key.stages[i];
        int components = 2;  // of the source vector
        std::string src;
        switch (st.coordGen) {
        case 1: src = "vec4(eyeNormal, 1.0)"; components = 3; break;
        case 2: src = "vec4(eyePos, 1.0)"; components = 3; break;
        case 3:
            src = std::string("vec4(reflect(") + (key.localViewer ? "normalize(eyePos)" : "vec3(0.0, 0.0, 1.0)") +
                  ", normalize(eyeNormal)), 1.0)";
            components = 3;
            break;
        default:
            src = "set[" + std::to_string(st.coordSet) + "]";
            components = st.coordSet < key.texSets ? key.texSetSize[st.coordSet] : 2;
            break;
        }
        // A two-component set becomes x, y, 1, 0, so a 2D translation is read from the matrix's
        // third row (_31, _32), not its fourth: u' = x * _11 + y * _21 + _31. Three components
        // take the translation from the fourth row, and a full four are used as given.
        if (st.transform) {
            // The input is padded with a 1 after its last component (the translation row).
            std::string padded;
            switch (components) {
            case 1: padded = "vec4(" + src + ".x, 1.0, 0.0, 0.0)"; break;
            case 2: padded = "vec4(" + src + ".xy, 1.0, 0.0)"; break;
            case 3: padded = "vec4(" + src + ".xyz, 1.0)"; break;
            default: padded = src; break;
            }
            s << "  vTex[" << i << "] = uTextureMatrix[" << i << "] * " << padded << ";\n";
        } else {
            s << "  vTex[" << i << "] = " << src << ";\n";
        }
    }
    // A scaled size is viewport height * size * sqrt(1 / (A + B d + C d²)). With height 480, size
    // 0.1, A = B = 0 and C = 1, a point 4 units away is 48 * 0.25 = 12 pixels. The limits apply
    // after the scaling.
    if (key.pointSize || key.pointScale) {
        s << "  float size = " << (key.pointSize ? "aPointSize" : "uPointParams.x") << ";\n";
        if (key.pointScale)
            s << "  float dist = length(eyePos);\n"
                 "  size = uPointParams.w * size * sqrt(1.0 / max(uPointScale.x + uPointScale.y * dist + uPointScale.z * dist * dist, 1e-12));\n";
        s << "  gl_PointSize = clamp(size, uPointParams.y, uPointParams.z);\n";
    } else {
        s << "  gl_PointSize = clamp(uPointParams.x, uPointParams.y, uPointParams.z);\n";
    }
    s << "  vDiffuse = diffuse;\n  vSpecular = specular;\n}\n";
    return s.str();
}

namespace {

// Turns an argument code into a GLSL vec4 expression. The modifiers are applied in this order, so
// with both set the result is one minus the alpha in every channel. Each result is a name, a
// constructor or a bracketed difference, so Operation can join it with operators without adding
// brackets.
std::string Arg(std::uint8_t arg, int stage, bool stageZero) {
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = "diffuse"; break;
    case D3DTA_CURRENT: v = stageZero ? "diffuse" : "current"; break;
    case D3DTA_TEXTURE: v = std::string("t") + std::to_string(stage); break;  // (gcc 12 -Wrestrict on "t" + temporary)
    case D3DTA_TFACTOR: v = "uTextureFactor"; break;
    case D3DTA_SPECULAR: v = "specular"; break;
    case D3DTA_TEMP: v = "temp"; break;
    default: v = "vec4(0.0)"; break;
    }
    if (arg & D3DTA_ALPHAREPLICATE) v = "vec4(" + v + ".a)";
    if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
    return v;
}

// The result of one texture operation on vec4 arguments.
std::string Operation(int op, const std::string& a1, const std::string& a2, const std::string& a0, int stage) {
    std::string t = std::string("t") + std::to_string(stage);
    // The expression may leave the 0 to 1 range; the caller clamps it and then takes .rgb or .a.
    // Argument texts can appear more than once in a result.
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "(" + a1 + " * " + a2 + ") * 2.0";
    case D3DTOP_MODULATE4X: return "(" + a1 + " * " + a2 + ") * 4.0";
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - vec4(0.5)";
    case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - vec4(0.5)) * 2.0";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // In the blend operations an alpha of 1 yields argument 1 and an alpha of 0 yields argument 2;
    // mix takes its operands the other way round, hence the swapped order.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTextureFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    // Only half of the operation happens here: the multiplication by the next texture is emitted
    // at the start of the following stage in GenerateFFFragmentShader.
    case D3DTOP_PREMODULATE: return a1;
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, " + a1 + ".a)";
    case D3DTOP_MODULATECOLOR_ADDALPHA: return "vec4(" + a1 + ".rgb * " + a2 + ".rgb + vec3(" + a1 + ".a), " + a1 + ".a)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, " + a1 + ".a)";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return "vec4((vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + vec3(" + a1 + ".a), " + a1 + ".a)";
    // Both arguments are vectors packed around 0.5. Unpacking each takes a factor of 2, which
    // makes the 4: red 1.0 against red 1.0, with green and blue at 0.5, gives 4 * 0.25 = 1. The
    // result fills all four channels.
    case D3DTOP_DOTPRODUCT3: return "vec4(clamp(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)), 0.0, 1.0))";
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return "current";
    }
}

// Has three kinds of answer: null when no pixel passes, an empty string when each one does, and
// otherwise the operator. GenerateFFFragmentTail tests for null before it looks at the first
// character.
const char* CompareOp(int func) {
    switch (func) {
    case D3DCMP_NEVER: return nullptr;
    case D3DCMP_LESS: return "<";
    case D3DCMP_EQUAL: return "==";
    case D3DCMP_LESSEQUAL: return "<=";
    case D3DCMP_GREATER: return ">";
    case D3DCMP_NOTEQUAL: return "!=";
    case D3DCMP_GREATEREQUAL: return ">=";
    default: return "";
    }
}

}  // namespace

// Writes the fragment half as one braced block per stage. The blocks pass values on through
// current, temp, bump and bumpLuminance, which is why those are declared outside and why the
// stages must be emitted in order. texOutputs must reach at least every bound, sampling stage, as
// FFTexOutputs computes it.
std::string GenerateFFFragmentShader(const SFFKey& key, int texOutputs) {
    std::ostringstream s;
    s << "#version 450 core\n" << kUniformBlock;
    const char* interp = key.flat ? "flat " : "";
    s << interp << "in vec4 vDiffuse;\n" << interp << "in vec4 vSpecular;\n";
    s << TexDeclaration("in", texOutputs) << "in float vFog;\nin float vDepth;\n";
    for (int i = 0; i < key.stageCount; ++i)
        if (StageSamples(key, i) && key.stages[i].bound)
            s << "layout(binding = " << i << ") uniform sampler2D uSampler" << i << ";\n";
    s << "layout(location = 0) out vec4 outColour;\n";
    s << "void main() {\n";
    s << "  vec4 diffuse = vDiffuse;\n  vec4 specular = vSpecular;\n";
    s << "  vec4 current = diffuse;\n  vec4 temp = vec4(0.0);\n";
    s << "  vec2 bump = vec2(0.0);\n  float bumpLuminance = 1.0;\n";
    for (int i = 0; i < key.stageCount; ++i) {
        const SFFStageKey& st = key.stages[i];
        bool afterBump = i > 0 && IsBump(key.stages[i - 1].colorOp);
        s << "  // stage " << i << "\n  {\n";
        if (StageSamples(key, i)) {
            if (st.bound) {
                std::string coords;
                if (key.pointSprite) {
                    coords = "gl_PointCoord";
                } else if (st.projected && st.transform >= 2) {
                    // The divisor is the last component the transform produced. With a count of 3,
                    // coordinates 2, 4, 2 sample at 1, 2. A count of 1 has nothing to divide by
                    // and takes the plain path.
                    const char* comp = st.transform == 2 ? "y" : (st.transform == 3 ? "z" : "w");
                    coords = std::string("vTex[") + std::to_string(i) + "].xy / vTex[" + std::to_string(i) + "]." + comp;
                } else {
                    coords = "vTex[" + std::to_string(i) + "].xy";
                }
                // The offset is added after the projective division, so it is not scaled by the
                // divisor.
                if (afterBump) coords = "(" + coords + ") + bump";
                s << "    vec4 t" << i << " = texture(uSampler" << i << ", " << coords << ");\n";
                if (afterBump && key.stages[i - 1].colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
                    s << "    t" << i << ".rgb *= bumpLuminance;\n";
            } else {
                // A stage without a texture reads opaque white.
                s << "    vec4 t" << i << " = vec4(1.0);\n";
            }
        }
        bool zero = i == 0;
        // A stage after PREMODULATE reads the running colour already multiplied by its own
        // texture.
        if (i > 0 && StageSamples(key, i)) {
            // Colour and alpha are checked apart, as either operation of the previous stage can be
            // PREMODULATE alone. This has to come before the stage's own operation reads current.
            if (key.stages[i - 1].colorOp == D3DTOP_PREMODULATE) s << "    current.rgb *= t" << i << ".rgb;\n";
            if (key.stages[i - 1].alphaOp == D3DTOP_PREMODULATE) s << "    current.a *= t" << i << ".a;\n";
        }
        if (IsBump(st.colorOp)) {
            // The offset is the row vector (t.x, t.y) times the 2 x 2 matrix stored as 00, 01, 10,
            // 11, so x pairs with 00 and 10, and y with 01 and 11. The running colour passes
            // through the stage unchanged.
            s << "    bump = vec2(t" << i << ".x * uBumpMatrix[" << i << "].x + t" << i << ".y * uBumpMatrix[" << i
              << "].z, t" << i << ".x * uBumpMatrix[" << i << "].y + t" << i << ".y * uBumpMatrix[" << i << "].w);\n";
            if (st.colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
                s << "    bumpLuminance = clamp(t" << i << ".z * uBumpLuminance[" << i << "].x + uBumpLuminance[" << i
                  << "].y, 0.0, 1.0);\n";
            s << "    vec3 rgb = current.rgb;\n";
        } else {
            s << "    vec3 rgb = clamp((" << Operation(st.colorOp, Arg(st.colorArg1, i, zero), Arg(st.colorArg2, i, zero),
                                                     Arg(st.colorArg0, i, zero), i)
              << ").rgb, 0.0, 1.0);\n";
        }
        // The dot product defines the alpha as well, so the stage's alpha operation is ignored.
        // All channels of the result are equal, and red serves as well as any.
        if (st.colorOp == D3DTOP_DOTPRODUCT3) {
            s << "    float a = rgb.r;\n";
        } else if (st.alphaOp == D3DTOP_DISABLE || IsBump(st.alphaOp)) {
            s << "    float a = " << (zero ? "diffuse.a" : "current.a") << ";\n";
        } else {
            s << "    float a = clamp((" << Operation(st.alphaOp, Arg(st.alphaArg1, i, zero), Arg(st.alphaArg2, i, zero),
                                                      Arg(st.alphaArg0, i, zero), i)
              << ").a, 0.0, 1.0);\n";
        }
        // A stage writing to temp leaves current as it was for the next stage. Only current
        // reaches the tail, so a value left in temp by the last stage is lost.
        if (st.result == D3DTA_TEMP)
            s << "    temp = vec4(rgb, a);\n";
        else
            s << "    current = vec4(rgb, a);\n";
        s << "  }\n";
    }
    s << GenerateFFFragmentTail(key, key.specularAdd != 0);
    return s.str();
}

// Finishes a fragment program and closes main, so the text before it must have opened main and
// defined current, along with specular, vFog and vDepth where the chosen options read them. The
// specular sum comes before the fog so that fog covers highlights too; neither alters the alpha
// tested afterwards.
std::string GenerateFFFragmentTail(const SFFKey& key, bool specularSum) {
    std::ostringstream s;
    if (specularSum) s << "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    if (key.fogMode == 3) {
        s << "  float fog = " << FogFactor(key.fogFunc, key.fogFromZ ? "gl_FragCoord.z" : "abs(vDepth)") << ";\n";
        s << "  current.rgb = mix(uFogColor.rgb, current.rgb, fog);\n";
    } else if (key.fogMode) {
        s << "  current.rgb = mix(uFogColor.rgb, current.rgb, clamp(vFog, 0.0, 1.0));\n";
    }
    if (key.alphaFunc) {
        // The alpha is rounded to the nearest of 256 steps before the test: 0.5 becomes
        // floor(127.5 + 0.5) = 128, so GREATER against a reference of 128 discards it.
        const char* op = CompareOp(key.alphaFunc);
        if (!op)
            s << "  discard;\n";
        else if (*op)
            // Direct3D compares the 8-bit alpha with the reference.
            s << "  if (!(floor(current.a * 255.0 + 0.5) " << op << " uAlphaRef.x)) discard;\n";
    }
    s << "  outColour = current;\n}\n";
    return s.str();
}

std::string FFUniformBlockSource() { return std::string(kUniformBlock) + kConstantBlock; }

// ---------------------------------------------------------------------------------------------
void BuildFFTransforms(const SDeviceState& state, SFFTransforms* t, bool normals) {
    Multiply(state.world[0], state.view, t->worldView);
    // When normals is false the normal matrix is left untouched, so t may hold an old or unset
    // one.
    if (normals) NormalMatrix(t->worldView, t->normalMatrix);
    std::memcpy(t->projection, state.projection.m, 64);
    std::memcpy(t->world, state.world[0].m, 64);
}

void BuildFFUniforms(const SDeviceState& state, SFFUniforms* u) {
    // Every byte is set, so that blocks compare equal when the state is.
    std::memset(u, 0, sizeof(*u));
    const DWORD* rs = state.renderStates;
    // Only matrices 1 to 3 go in here, each stored at i - 1; matrix 0 is the business of
    // BuildFFTransforms.
    for (int i = 1; i < 4; ++i) {
        Multiply(state.world[i], state.view, u->worldViewBlend[i - 1]);
        NormalMatrix(u->worldViewBlend[i - 1], u->normalMatrixBlend[i - 1]);
        std::memcpy(u->worldBlend[i - 1], state.world[i].m, 64);
    }
    // A stage without a transform gets the identity, so that a program transforming it (one
    // serving several keys, LooseFFKey) passes its coordinates as they are.
    for (int i = 0; i < 8; ++i) {
        const DWORD count = state.stageStates[i][D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF;
        if (count == 0 || count > 4)
            for (int j = 0; j < 4; ++j) u->texture[i][j * 5] = 1.0f;
        else
            std::memcpy(u->texture[i], state.texture[i].m, 64);
    }
    Colour(state.material.Diffuse, u->matDiffuse);
    Colour(state.material.Ambient, u->matAmbient);
    Colour(state.material.Specular, u->matSpecular);
    Colour(state.material.Emissive, u->matEmissive);
    u->matPower[0] = state.material.Power;
    u->matPower[1] = state.renderStates[D3DRS_NORMALIZENORMALS] != 0 ? 1.0f : 0.0f;
    u->matPower[2] = u->matPower[3] = 0;
    ColourWord(rs[D3DRS_AMBIENT], u->ambient);
    // n packs the enabled lights just as BuildFFKey does, so the slots match the light types in
    // the key. Slots past the last light stay zero, which the key's padding lights depend on.
    int n = 0;
    const D3DMATRIX& v = state.view;
    for (std::size_t i = 0; i < state.lights.size() && n < kMaxLights; ++i) {
        if (!state.lights[i].bEnabled) continue;
        const D3DLIGHT8& l = state.lights[i].light;
        Colour(l.Diffuse, u->lightDiffuse[n]);
        Colour(l.Specular, u->lightSpecular[n]);
        Colour(l.Ambient, u->lightAmbient[n]);
        const D3DVECTOR& p = l.Position;
        // The shader lights in eye space, so the position goes through the view matrix here, once
        // per light. The direction below leaves out the fourth row, since a translation must not
        // change it.
        u->lightPosition[n][0] = p.x * v._11 + p.y * v._21 + p.z * v._31 + v._41;
        u->lightPosition[n][1] = p.x * v._12 + p.y * v._22 + p.z * v._32 + v._42;
        u->lightPosition[n][2] = p.x * v._13 + p.y * v._23 + p.z * v._33 + v._43;
        u->lightPosition[n][3] = 1;
        const D3DVECTOR& d = l.Direction;
        u->lightDirection[n][0] = d.x * v._11 + d.y * v._21 + d.z * v._31;
        u->lightDirection[n][1] = d.x * v._12 + d.y * v._22 + d.z * v._32;
        u->lightDirection[n][2] = d.x * v._13 + d.y * v._23 + d.z * v._33;
        u->lightDirection[n][3] = 0;
        // A range of zero or less would put every vertex out of reach, so it is replaced by a
        // value near the largest float, in effect no limit.
        u->lightAttenuation[n][0] = l.Range > 0 ? l.Range : 3.4e38f;
        u->lightAttenuation[n][1] = l.Attenuation0;
        u->lightAttenuation[n][2] = l.Attenuation1;
        u->lightAttenuation[n][3] = l.Attenuation2;
        u->lightSpot[n][0] = l.Falloff;
        // Theta and Phi are full cone angles, while the shader compares against the angle from the
        // axis, hence the halves: a 90 degree cone gives cos 45, about 0.707.
        u->lightSpot[n][1] = std::cos(l.Theta / 2);
        u->lightSpot[n][2] = std::cos(l.Phi / 2);
        u->lightSpot[n][3] = 0;
        ++n;
    }
    ColourWord(rs[D3DRS_TEXTUREFACTOR], u->textureFactor);
    ColourWord(rs[D3DRS_FOGCOLOR], u->fogColor);
    u->fogParams[0] = AsFloat(rs[D3DRS_FOGSTART]);
    u->fogParams[1] = AsFloat(rs[D3DRS_FOGEND]);
    u->fogParams[2] = AsFloat(rs[D3DRS_FOGDENSITY]);
    u->fogParams[3] = 0;
    // Without an alpha test a program that has one (BuildFFKey's additive draws) passes all.
    const bool alphaTest =
        rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] >= D3DCMP_NEVER && rs[D3DRS_ALPHAFUNC] < D3DCMP_ALWAYS;
    // The shader's rounded alpha is never below 0, so with GREATER a reference of -1 lets every
    // pixel through. The validity test matches BuildFFKey, which treats functions outside the
    // range as no test.
    u->alphaRef[0] = alphaTest ? static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF) : -1.0f;
    u->alphaRef[1] = u->alphaRef[2] = u->alphaRef[3] = 0;
    for (int i = 0; i < 8; ++i) {
        const DWORD* ts = state.stageStates[i];
        u->bumpMatrix[i][0] = AsFloat(ts[D3DTSS_BUMPENVMAT00]);
        u->bumpMatrix[i][1] = AsFloat(ts[D3DTSS_BUMPENVMAT01]);
        u->bumpMatrix[i][2] = AsFloat(ts[D3DTSS_BUMPENVMAT10]);
        u->bumpMatrix[i][3] = AsFloat(ts[D3DTSS_BUMPENVMAT11]);
        u->bumpLuminance[i][0] = AsFloat(ts[D3DTSS_BUMPENVLSCALE]);
        u->bumpLuminance[i][1] = AsFloat(ts[D3DTSS_BUMPENVLOFFSET]);
        u->bumpLuminance[i][2] = u->bumpLuminance[i][3] = 0;
    }
    const D3DVIEWPORT8& vp = state.viewport;
    u->viewport[0] = static_cast<float>(vp.X);
    u->viewport[1] = static_cast<float>(vp.Y);
    u->viewport[2] = static_cast<float>(vp.Width);
    u->viewport[3] = static_cast<float>(vp.Height);
    // A plane not enabled stays zero: a program serving several keys writes its distance all
    // the same, and llvmpipe clips by every distance written, enabled or not (0 is inside).
    for (int i = 0; i < kMaxClipPlanes; ++i)
        if (rs[D3DRS_CLIPPLANEENABLE] & (1u << i)) std::memcpy(u->clipPlanes[i], state.clipPlanes[i], 16);
    u->pointParams[0] = AsFloat(rs[D3DRS_POINTSIZE]);
    u->pointParams[1] = AsFloat(rs[D3DRS_POINTSIZE_MIN]);
    // The state may ask for more than the device allows, so the smaller of the two becomes the
    // upper limit of the shader's clamp.
    u->pointParams[2] = std::min(AsFloat(rs[D3DRS_POINTSIZE_MAX]), state.fMaxPointSize);
    // The viewport height turns a scaled point size into pixels in the vertex shader.
    u->pointParams[3] = static_cast<float>(vp.Height);
    u->pointScale[0] = AsFloat(rs[D3DRS_POINTSCALE_A]);
    u->pointScale[1] = AsFloat(rs[D3DRS_POINTSCALE_B]);
    u->pointScale[2] = AsFloat(rs[D3DRS_POINTSCALE_C]);
    u->pointScale[3] = 0;
}

}  // namespace platform::d3d8

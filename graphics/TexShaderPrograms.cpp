// The vertex and pixel programs of the render-state kinds, written as GLSL bodies in the
// register model of Direct3D 8 shader programs (v, c, oPos, oD0, oT0... for vertices; v0, v1,
// t0.., s0.., c, r0 for pixels). The pixel programs' own constants are literals in the body;
// c[0] is the texture factor SetTextureFactor loads.
#include <string>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/d3d8/D3DDeviceControl.h"

namespace {

// Position, three wave weights, normal, diffuse colour, one texture pair.
const DWORD kWaterDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_REG(1, D3DVSDT_FLOAT3),
    D3DVSD_REG(3, D3DVSDT_FLOAT3),
    D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
    D3DVSD_REG(7, D3DVSDT_FLOAT2),
    D3DVSD_END(),
};

const DWORD kMapHideColorDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_REG(3, D3DVSDT_FLOAT3),
    D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
    D3DVSD_END(),
};

// c0-c2 world-view rows, c3-c6 world-view-projection rows, c8 (0.5, 0.5, -0.25, 1),
// c9 projection scales and eye offset, c10.w fog height scale, c11 wave amplitudes and eye
// height offset, c13 camera position and alpha slope, c14 (0.5, 0, 1, 1.3).
const char kSrcVSWater[] = R"(
    vec4 p = vec4(v0.xyz, 1.0);
    p.z += dot(v1.xyz, c[11].xyz);
    oPos = vec4(dot(p, c[3]), dot(p, c[4]), dot(p, c[5]), dot(p, c[6]));
    vec3 e = vec3(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]));
    e.x *= c[9].x;
    e.y *= c[9].y;
    float q = 1.0 / (e.z + c[9].z);
    oT1 = vec4(e.x * q + c[8].x, e.y * q + c[8].y, 0.0, 1.0);
    oT0 = vec4(v7.xy, 0.0, 1.0);
    oT2 = oT0;
    vec3 d = c[13].xyz - p.xyz;
    d.z -= c[11].w;
    float s = d.z * inversesqrt(max(dot(d, d), 1e-20));
    oD0 = vec4(v5.rgb, c[13].w * s + c[8].w);
    oD1 = vec4(v5.rgb, v5.a * (c[14].w - c[14].x * s));
    oFog = exp2(p.z * c[10].w);
)";

const char kSrcVSMapHideColor[] = R"(
    vec4 p = vec4(v0.xyz, 1.0);
    oPos = vec4(dot(p, c[3]), dot(p, c[4]), dot(p, c[5]), dot(p, c[6]));
    oD0 = v5;
)";

const char kSrcPSSpecMap[] = R"(
    vec4 x0 = tex2D(s0, t0.xy), x1 = tex2D(s1, t1.xy);
    r0 = clamp(v0 * x0 + 4.0 * v1 * x1, 0.0, 1.0);
)";

const char kSrcPSAlphaMask[] = R"(
    vec4 x0 = tex2D(s0, t0.xy), x1 = tex2D(s1, t1.xy);
    r0 = vec4(x0.rgb, c[0].a * x1.a * x0.a * v0.a);
)";

const char kSrcPSSpecBump[] = R"(
    vec4 x0 = tex2D(s0, t0.xy);
    float d = clamp(dot(2.0 * x0.rgb - 1.0, 2.0 * v1.rgb - 1.0), 0.0, 1.0);
    d = d * d;
    r0 = vec4(vec3(d * d), v0.a * x0.a);
)";

const char kSrcPSMapHideColor[] = R"(
    vec4 x0 = tex2D(s0, t0.xy);
    r0 = vec4(v0.rgb * x0.rgb, x0.a);
)";

// The texture tinted by the factor where its alpha says so, by overlay: screen above one
// half, multiply below.
const char kTintOverlay[] = R"(
    float m = x0.a * c[0].a;
    vec4 tint = m * c[0] + (1.0 - m) * vec4(0.5);
    vec4 o = clamp(mix(2.0 * tint * x0, 1.0 - 2.0 * (1.0 - tint) * (1.0 - x0),
                       vec4(greaterThan(x0, vec4(0.5)))), 0.0, 1.0);
)";

const std::string kSrcPSSpecMapMask = std::string("    vec4 x0 = tex2D(s0, t0.xy), x1 = tex2D(s1, t0.xy);\n") +
                                   kTintOverlay + "    r0 = vec4(clamp(o.rgb * v0.rgb + 4.0 * v1.rgb * x1.rgb, 0.0, 1.0), 1.0);\n";

const char kSrcPSSpecMapMask11[] = R"(
    vec4 x0 = tex2D(s0, t0.xy), x1 = tex2D(s1, t1.xy);
    float m = x0.a * c[0].a;
    vec4 tint = clamp(m * c[0] + (1.0 - m) * vec4(0.5), 0.0, 1.0);
    vec3 screen = clamp(1.0 - 2.0 * (1.0 - tint.rgb) * (1.0 - x0.rgb), 0.0, 1.0);
    vec3 multiply = clamp(2.0 * tint.rgb * x0.rgb, 0.0, 1.0);
    vec3 result = tint.a > 0.5 ? screen : multiply;
    r0 = vec4(clamp(v0.rgb * result + x1.rgb * v1.rgb, 0.0, 1.0), v0.a);
)";

const std::string kSrcPSMapMask =
    std::string("    vec4 x0 = tex2D(s0, t0.xy);\n") + kTintOverlay + "    r0 = clamp(v0 * o + v1, 0.0, 1.0);\n";

const char kSrcPSBloomFiltering[] = R"(
    vec4 a = 0.2 * (tex2D(s0, t0.xy) + tex2D(s1, t1.xy) + tex2D(s2, t2.xy) + tex2D(s3, t3.xy) + tex2D(s4, t4.xy));
    r0 = clamp(2.0 * (a - 0.5), 0.0, 1.0);
)";

const char kSrcPSBlur[] = R"(
    r0 = 0.46 * tex2D(s0, t0.xy) + 0.2 * (tex2D(s1, t1.xy) + tex2D(s2, t2.xy)) +
         0.07 * (tex2D(s3, t3.xy) + tex2D(s4, t4.xy));
)";

const char kSrcPSBlur3[] = R"(
    r0 = 0.4 * tex2D(s0, t0.xy) + 0.15 * (tex2D(s1, t1.xy) + tex2D(s2, t2.xy) + tex2D(s3, t3.xy) + tex2D(s4, t4.xy));
)";

const char kSrcPSBloomFiltering11[] = R"(
    vec4 a = 0.33 * (tex2D(s0, t0.xy) + tex2D(s1, t1.xy) + tex2D(s2, t2.xy));
    r0 = clamp(2.0 * (a - 0.5), 0.0, 1.0);
)";

const char kSrcPSBlur11[] = R"(
    r0 = 0.5 * tex2D(s0, t0.xy) + 0.25 * (tex2D(s1, t1.xy) + tex2D(s2, t2.xy));
)";

// Kind 16's alpha for each weather (x from slot 0 by the factor's alpha, y from slot 1 by its
// red), laid over each other as the two passes blend them: a joint alpha 1 - (1 - x)(1 - y) and
// the colour that gives the two blends' sum. Fog and the alpha test follow as for one pass.
const char kSrcPSSkyLayerPair[] = R"(
    vec4 a0 = tex2D(s0, t0.xy), a1 = tex2D(s1, t1.xy), b0 = tex2D(s2, t2.xy), b1 = tex2D(s3, t3.xy);
    float x = a0.a * a1.a * v0.a * c[0].a, y = b0.a * b1.a * v0.a * c[0].r;
    float w = x + y - x * y;
    r0 = vec4(w > 0.0 ? (y * b0.rgb + (x - x * y) * a0.rgb) / w : a0.rgb, w);
)";

constexpr int kPixelProgramCount = 13;

const char* PixelProgramBody(int index) {
    static const char* const bodies[kPixelProgramCount] = {
        kSrcPSSpecMap, kSrcPSAlphaMask,      kSrcPSSpecBump, kSrcPSMapHideColor,  kSrcPSSpecMapMask.c_str(),
        kSrcPSSpecMapMask11, kSrcPSMapMask.c_str(), kSrcPSBloomFiltering, kSrcPSBlur, kSrcPSBlur3,
        kSrcPSBloomFiltering11, kSrcPSBlur11, kSrcPSSkyLayerPair};
    return index >= 0 && index < kPixelProgramCount ? bodies[index] : nullptr;
}

}  // namespace

void TexShaderManager::CreatePrograms() {
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!d) return;
    if (graph.m_bPixelShaders) {
        static const DWORD versions[kPixelProgramCount] = {0x101, 0x100, 0x101, 0x100, 0x104, 0x101, 0x104,
                                                           0x104, 0x104, 0x104, 0x101, 0x101, 0x104};
        const DWORD device = graph.m_Caps.PixelShaderVersion & 0xFFFF;
        for (int i = 0; i < kPixelProgramCount; ++i) {
            m_PixelShaders[i] = 0;
            // A program the device rejects keeps handle 0; the kinds that need it fall back.
            if (versions[i] <= device &&
                FAILED(platform::d3d8::CreateGLSLPixelShader(d, PixelProgramBody(i), &m_PixelShaders[i])))
                m_PixelShaders[i] = 0;
        }
        m_iPixelShaderCount = kPixelProgramCount;
    }
    if (graph.m_bVertexShaders) {
        if (FAILED(platform::d3d8::CreateGLSLVertexShader(d, kWaterDeclaration, kSrcVSWater,
                                                          &m_VertexShaders[kVSWater]))) {
            m_VertexShaders[kVSWater] = 0;
            g_Log.Error("WATER VertexShader create fail");
        }
        if (FAILED(platform::d3d8::CreateGLSLVertexShader(d, kMapHideColorDeclaration, kSrcVSMapHideColor,
                                                          &m_VertexShaders[kVSMapHideColor]))) {
            m_VertexShaders[kVSMapHideColor] = 0;
            g_Log.Error("MAPCOLORHIDE VertexShader create fail");
        }
        m_iVertexShaderCount = 2;
    }
}

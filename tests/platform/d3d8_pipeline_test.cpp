// The fixed-function pipeline of the device layer against colours computed by hand from the
// Direct3D 8 formulas: texture stage operations and argument modifiers, TEMP, addressing,
// coordinate generation, lighting, vertex blending, fog, point sprites, user clip planes on
// shader draws and blending on targets without alpha. Needs a display (Xvfb).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "platform/d3d8/D3DShaderTokens.h"
#include "support/D3D8GLDevice.h"

using namespace platform::d3d8;
using namespace d3d8test;

namespace {

DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Pre-transformed vertex with both colours and one coordinate set.
struct SStageVertex {
    // The member order is the one Direct3D fixes for these format flags: position with rhw,
    // diffuse, specular, then the coordinate set. Moving a member needs a matching change in
    // kStageFVF, since the draws pass sizeof(SStageVertex) as the stride.
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
constexpr DWORD kStageFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// The inputs of the stage tables, each as 0xAARRGGBB.
constexpr D3DCOLOR kDiffuse = 0x804080C0;
// The alphas of the inputs differ on purpose (diffuse 80, factor 40, texel C0), so a blend that
// takes its weight from the wrong source gives another colour.
constexpr D3DCOLOR kFactor = 0x402060A0;
constexpr D3DCOLOR kSpecular = 0x00102030;

// Vertex of the transformed draws, matching D3DFVF_XYZ | D3DFVF_NORMAL. It carries no colour, so
// with lighting off its diffuse colour is Direct3D's default, opaque white.
struct SVertexLit {
    float x, y, z;
    float nx, ny, nz;
};

// The braces zero all sixteen elements first, so a test can take this matrix and set just the one
// or two elements it needs.
D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

// Left-handed perspective, 90 degrees both ways, near 1, far 100.
D3DMATRIX Perspective() {
    // Row vectors: a point (x, y, z) gets w = z and depth (100/99)(z - 1) / z, which is 0 at z = 1
    // and 1 at z = 100. At z = 4 an x of 1 lands at 0.25 of the half width, so a quad with corners
    // at +-1 covers 8 of 64 pixels on either side of the centre.
    D3DMATRIX m{};
    m._11 = m._22 = 1;
    m._33 = 100.0f / 99.0f;
    m._34 = 1;
    m._43 = -100.0f / 99.0f;
    return m;
}

// Fixture of the tests below. Stage 0 starts with a one-texel texture bound, so in the colour
// tables the coordinates don't matter and each input is one constant colour. Tests that bind
// another texture put this one back or unbind their own before releasing it.
class Pipeline : public GLDevice {
protected:
    void SetUp() override {
        // The base comes first because it provides the device. Without one nothing is created
        // here, and TearDown checks both pointers for the same reason.
        GLDevice::SetUp();
        if (!device) return;
        std::vector<std::uint8_t> texel = {0x20, 0x40, 0x80, 0xC0};  // B G R A of the texel 0xC0804020
        texture = Texture(D3DFMT_A8R8G8B8, 1, 1, texel);
        device->SetTexture(0, texture);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
        // Without culling the winding of a quad doesn't matter.
        // LightingAfterDrawsWithoutNormalsTakesTheCurrentWorld depends on it: its half turn about
        // y shows the quad's back, which the default cull mode would drop, and the pixel would be
        // black for the wrong reason.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    void TearDown() override {
        // The stage lets go of the texture before the fixture gives up its own reference, and the
        // base runs last because these calls still need the device.
        if (device) device->SetTexture(0, nullptr);
        if (texture) texture->Release();
        GLDevice::TearDown();
    }

    // Sets all nine combiner states of a stage, so no operation or argument of an earlier case
    // survives. arg0, the third argument of MULTIPLYADD and LERP, goes to colour and alpha alike.
    // Coordinate index, transform flags, filters, addressing and the bump matrix are not touched,
    // and a test that changes those has to look after them itself.
    void Stage(DWORD stage, DWORD colourOp, DWORD arg1, DWORD arg2, DWORD alphaOp, DWORD alpha1, DWORD alpha2,
               DWORD arg0 = D3DTA_CURRENT, DWORD result = D3DTA_CURRENT) {
        device->SetTextureStageState(stage, D3DTSS_COLOROP, colourOp);
        device->SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
        device->SetTextureStageState(stage, D3DTSS_COLORARG2, arg2);
        device->SetTextureStageState(stage, D3DTSS_COLORARG0, arg0);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alpha1);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alpha2);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG0, arg0);
        device->SetTextureStageState(stage, D3DTSS_RESULTARG, result);
    }
    // Direct3D stops at the first stage whose colour operation is DISABLE, so disabling stage n
    // ends the chain there whatever the stages after it hold.
    void Disable(DWORD stage) {
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }

    // The whole target covered, coordinates u0..u1 across and v 0..1 down.
    void FullQuad(float u0 = 0, float u1 = 1) {
        // Direct3D 8 puts pixel centres at whole coordinates, so the corners lie half a pixel out.
        // The quad then covers the target exactly, and with u from 0 to 1 pixel x reads u = (x +
        // 0.5) / 64; pixel 8 reads 0.13 and pixel 56 reads 0.88.
        SStageVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, kDiffuse, kSpecular, u0, 0},
                             {kSize - 0.5f, -0.5f, 0.5f, 1, kDiffuse, kSpecular, u1, 0},
                             {-0.5f, kSize - 0.5f, 0.5f, 1, kDiffuse, kSpecular, u0, 1},
                             {kSize - 0.5f, kSize - 0.5f, 0.5f, 1, kDiffuse, kSpecular, u1, 1}};
        device->SetVertexShader(kStageFVF);
        // A failed ASSERT in a helper returns from the helper alone. The calling test goes on and
        // reads whatever the target holds.
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SStageVertex)), D3D_OK);
    }
    // Draws with the stages as they are set and returns the middle pixel. Colour and depth are
    // cleared first, so neither the picture nor the depth of an earlier case can decide the
    // result.
    std::uint32_t Centre() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        FullQuad();
        return Pixels()[32 * kSize + 32];
    }
    // A camera looking down +z, identity world and view.
    void Camera(const D3DMATRIX& projection) {
        // All three transforms are set each time, so a world matrix left by an earlier step is
        // replaced by the identity. A test with its own world matrix has to set it after this
        // call.
        D3DMATRIX id = Identity();
        device->SetTransform(D3DTS_WORLD, &id);
        device->SetTransform(D3DTS_VIEW, &id);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }
    // A quad facing the camera at depth z, corners (+-half, +-half).
    void LitQuad(float z, float half = 1.0f) {
        // The normals point back at the camera, towards -z. A light shining along +z therefore
        // meets them with N.L = 1.
        SVertexLit v[4] = {{-half, half, z, 0, 0, -1}, {half, half, z, 0, 0, -1}, {-half, -half, z, 0, 0, -1},
                           {half, -half, z, 0, 0, -1}};
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SVertexLit)), D3D_OK);
    }

    // Owned by the fixture: made in SetUp, released in TearDown, and null when there is no device.
    IDirect3DTexture8* texture = nullptr;
};

}  // namespace

TEST_F(Pipeline, ColourOperationsMatchTheirFormulas) {
    // Diffuse D = (40 80 C0, a 80), texel T = (80 40 20, a C0), factor F = (20 60 A0, a 40),
    // specular S = (10 20 30).
    struct SCase {
        const char* name;
        // An arg0 of 0 means that the row has no third argument. D3DTA_DIFFUSE is 0 as well, so
        // this table can't ask for the diffuse colour as the third argument.
        DWORD op, arg1, arg2, arg0;
        // Examples in the red channel, T = 80 and D = 40. MODULATE: 80 x 40 / FF = 20. ADDSMOOTH:
        // 80 + 40 - 20 = A0. MODULATEALPHA_ADDCOLOR: T + Ta x D = 80 + 30 = B0.
        // BLENDTEXTUREALPHAPM: T + (1 - Ta) x D = 80 + 10 = 90. MULTIPLYADD: F + T x D = 20 + 20 =
        // 40. LERP with F as weight: 0.125 x 80 + 0.875 x 40 = 48.
        std::uint32_t expected;
    } cases[] = {
        {"SELECTARG1 T", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x804020},
        {"SELECTARG2 D", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x4080C0},
        {"SELECTARG1 F", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0, 0x2060A0},
        {"SELECTARG1 S", D3DTOP_SELECTARG1, D3DTA_SPECULAR, D3DTA_DIFFUSE, 0, 0x102030},
        {"SELECTARG1 CURRENT is D", D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE, 0, 0x4080C0},
        {"MODULATE", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x202018},
        {"MODULATE2X", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x404030},
        {"MODULATE4X", D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x818160},
        {"ADD", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0xC0C0E0},
        {"ADDSIGNED", D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x404060},
        {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x8181C1},
        {"SUBTRACT", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x400000},
        {"ADDSMOOTH", D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0xA0A0C8},
        {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x606070},
        {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x705048},
        {"BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x507098},
        {"BLENDCURRENTALPHA", D3DTOP_BLENDCURRENTALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x606070},
        {"BLENDTEXTUREALPHAPM", D3DTOP_BLENDTEXTUREALPHAPM, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x90604F},
        {"MODULATEALPHA_ADDCOLOR", D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0xB0A0B1},
        {"MODULATECOLOR_ADDALPHA", D3DTOP_MODULATECOLOR_ADDALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0xE0E0D8},
        {"MODULATEINVALPHA_ADDCOLOR", D3DTOP_MODULATEINVALPHA_ADDCOLOR, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0x90604F},
        {"MODULATEINVCOLOR_ADDALPHA", D3DTOP_MODULATEINVCOLOR_ADDALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, 0xE0FFFF},
        {"DOTPRODUCT3 T.T", D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_TEXTURE, 0, 0xCECECE},
        {"DOTPRODUCT3 T.F saturates", D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_TFACTOR, 0, 0x000000},
        {"MULTIPLYADD", D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0x4080B8},
        {"LERP", D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0x48685C},
        {"COMPLEMENT", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, 0, 0x7FBFDF},
        {"ALPHAREPLICATE", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE, 0, 0xC0C0C0},
        {"both modifiers", D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE | D3DTA_COMPLEMENT, D3DTA_TEXTURE, 0,
         0x7F7F7F},
    };
    // With stage 1 disabled the result of stage 0 is the pixel, so nothing after the operation
    // under test can change it.
    Disable(1);
    for (const SCase& c : cases) {
        // The alpha operation stays fixed at the diffuse alpha, so a row can differ from the
        // others by its colour operation and arguments alone.
        Stage(0, c.op, c.arg1, c.arg2, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, c.arg0 ? c.arg0 : D3DTA_CURRENT);
        std::uint32_t got = Centre();
        EXPECT_TRUE(Near(got, c.expected, 2)) << c.name << ": " << std::hex << got << " expected " << c.expected;
    }
}

// The alpha result has to be turned into a colour to be read, hence the second stage. Examples:
// MODULATE gives C0 x 80 / FF = 60, SUBTRACT C0 - 40 = 80, and BLENDTEXTUREALPHA mixes F and D by
// the texel's alpha, 0.75 x 40 + 0.25 x 80 = 50.
TEST_F(Pipeline, AlphaOperationsAndTheDotProductReplicate) {
    // Stage 1 shows the alpha of stage 0 as a grey (CURRENT with ALPHAREPLICATE).
    struct SCase {
        const char* name;
        // op, arg1 and arg2 belong to the alpha half of stage 0. The colour half takes its
        // arguments from the loop below.
        DWORD colourOp, op, arg1, arg2;
        std::uint32_t expected;
    } cases[] = {
        {"MODULATE T D", D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x606060},
        {"SUBTRACT T F", D3DTOP_SELECTARG1, D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_TFACTOR, 0x808080},
        {"MODULATE4X saturates", D3DTOP_SELECTARG1, D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFFFF},
        {"BLENDTEXTUREALPHA F D", D3DTOP_SELECTARG1, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0x505050},
        {"SELECTARG2 F", D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR, 0x404040},
        // DOTPRODUCT3 writes its result to alpha too, whatever the alpha operation says.
        {"DOTPRODUCT3 colour", D3DTOP_DOTPRODUCT3, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_TFACTOR, 0xCECECE},
    };
    for (const SCase& c : cases) {
        // The DOTPRODUCT3 row computes T.T in the colour half, which is CE. Its alpha operation
        // selects the factor's alpha, 40, so a grey of 40 would mean that the dot product had not
        // reached alpha. In the other rows the colour of stage 0 is of no interest, because stage
        // 1 reads the alpha.
        DWORD colourArg = c.colourOp == D3DTOP_DOTPRODUCT3 ? D3DTA_TEXTURE : D3DTA_DIFFUSE;
        Stage(0, c.colourOp, colourArg, D3DTA_TEXTURE, c.op, c.arg1, c.arg2);
        Stage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_CURRENT,
              D3DTA_CURRENT);
        std::uint32_t got = Centre();
        EXPECT_TRUE(Near(got, c.expected, 2)) << c.name << ": " << std::hex << got << " expected " << c.expected;
    }
}

// Three uses of values that cross stages, run one after the other on the same device. Each part
// reprograms just the stages it changes, so the order of the parts matters: the second still
// relies on stage 0 writing to TEMP.
TEST_F(Pipeline, TempRegisterAndPremodulateCarryValuesBetweenStages) {
    // TEMP keeps T past a stage that replaces CURRENT by F; the third stage adds them.
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE,
          D3DTA_CURRENT, D3DTA_TEMP);
    Stage(1, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
    // Per channel 80 + 20, 40 + 60 and 20 + A0 give A0 A0 C0. Had stage 0 written to CURRENT
    // instead, T would have been lost when stage 1 put F there.
    Stage(2, D3DTOP_ADD, D3DTA_TEMP, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    std::uint32_t got = Centre();
    EXPECT_TRUE(Near(got, 0xA0A0C0, 2)) << std::hex << got;
    // A stage writing TEMP leaves CURRENT as it was (the diffuse colour at stage 0).
    Stage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    // Stage 2 still adds TEMP from the first part and has to go, or T would be added to the colour
    // being checked.
    Disable(2);
    got = Centre();
    EXPECT_TRUE(Near(got, 0x4080C0, 2)) << std::hex << got;
    // PREMODULATE: the next stage's CURRENT arrives multiplied by that stage's texture.
    device->SetTexture(1, texture);
    // Leaving out the last argument of Stage sends the result back to CURRENT, after the parts
    // above used TEMP.
    Stage(0, D3DTOP_PREMODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE);
    // Stage 1 names CURRENT and not its texture, yet that texture has to be bound: PREMODULATE
    // multiplies by it. D x T gives 20 20 18, and without the multiplication the diffuse colour 40
    // 80 C0 would show.
    Stage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    got = Centre();
    EXPECT_TRUE(Near(got, 0x202018, 2)) << std::hex << got;
    device->SetTexture(1, nullptr);
}

// A program passes only the coordinates its stages sample: the one textured stage, whichever it
// is, still reads its own coordinates (a two-texel texture splits the quad down the middle).
TEST_F(Pipeline, TheOnlyTexturedStageReadsItsOwnCoordinates) {
    // The bytes of a texel run B, G, R, A, so FF 00 00 FF is opaque blue and 00 00 FF FF opaque
    // red.
    std::vector<std::uint8_t> texels = {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF};  // blue, red
    IDirect3DTexture8* split = Texture(D3DFMT_A8R8G8B8, 2, 1, texels);
    ASSERT_NE(split, nullptr);
    // The fixture's own texture goes away first, or stage 0 would hold a texture in the rounds
    // meant to have one on a later stage alone.
    device->SetTexture(0, nullptr);
    // The texture moves from stage 0 to stage 2. The stages before it pass the diffuse colour
    // along and sample nothing, so the coordinates the last stage needs are the first ones in use
    // but not the first by number.
    for (DWORD textured = 0; textured < 3; ++textured) {
        SCOPED_TRACE(textured);
        for (DWORD s = 0; s <= textured; ++s) {
            if (s < textured)
                Stage(s, D3DTOP_SELECTARG1, s == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT, D3DTA_CURRENT, D3DTOP_SELECTARG1,
                      D3DTA_DIFFUSE, D3DTA_DIFFUSE);
            else
                Stage(s, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
            // A stage takes the coordinate set of its own number by default. These vertices carry
            // set 0 alone, so each stage is pointed at it.
            device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
            // Point sampling keeps each half a single flat colour. At u = 0.13 linear filtering
            // would lie outside the centre of the first texel, at 0.25, and mix in the other one
            // through wrapping.
            device->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_POINT);
            device->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        }
        Disable(textured + 1);
        device->SetTexture(textured, split);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        FullQuad();
        const std::vector<std::uint32_t> pixels = Pixels();
        // Pixel 8 reads u = 0.13, the blue texel, and pixel 56 reads 0.88, the red one. If the
        // coordinate did not arrive and u were constant, both pixels would have the same colour
        // and one of the checks would fail.
        EXPECT_TRUE(Near(pixels[32 * kSize + 8], 0x0000FF, 2)) << std::hex << pixels[32 * kSize + 8];
        EXPECT_TRUE(Near(pixels[32 * kSize + 56], 0xFF0000, 2)) << std::hex << pixels[32 * kSize + 56];
        // Unbound before the next round, so that round again has a single textured stage.
        device->SetTexture(textured, nullptr);
    }
    split->Release();
}

// A program of a shader half and a generated half passes only the coordinate sets the pixel
// half reads; both halves must agree on them, and stage 2 must still read set 2 (a two-texel
// texture splits the quad down the middle: a half that drew nothing or read another set fails).
TEST_F(Pipeline, MixedHalvesPassTheCoordinatesThePixelHalfReads) {
    // Three programs draw the same picture, each with one half from a shader and the other
    // generated from the fixed-function states. The stage states set here serve whichever half is
    // generated: the vertex half in the first two cases, the pixel half in the third.
    std::vector<std::uint8_t> texels = {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF};  // blue, red
    IDirect3DTexture8* split = Texture(D3DFMT_A8R8G8B8, 2, 1, texels);
    ASSERT_NE(split, nullptr);
    device->SetTexture(0, nullptr);
    for (DWORD s = 0; s < 3; ++s) {
        // For the generated vertex half this feeds the vertex's set 0 into the coordinates of
        // stage 2. In the third case the vertex shader writes oT2 itself.
        device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_POINT);
        device->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        // Stages 0 and 1 don't sample, so set 2 is the only set the generated pixel half reads. A
        // vertex half that handed over set 0 by position would not match it.
        if (s < 2)
            Stage(s, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
        else
            Stage(s, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    }
    Disable(3);
    device->SetTexture(2, split);
    // A ps.1.1 program: the tex instruction samples stage 2 at its own coordinates into t2, and
    // the mov copies that to r0, the output colour.
    const DWORD tokens[] = {D3DPS_VERSION(1, 1),
                            D3DSIO_TEX, D3DShaderDest(D3DSPR_TEXTURE, 2),
                            D3DSIO_MOV, D3DShaderDest(D3DSPR_TEMP, 0), D3DShaderSource(D3DSPR_TEXTURE, 2),
                            D3DVS_END()};
    DWORD glslPixel = 0, tokenPixel = 0, glslVertex = 0;
    // The GLSL counterpart of the token program above: sampler 2 read at t2 and written to r0.
    ASSERT_EQ(CreateGLSLPixelShader(device, "vec4 tint = tex2D(s2, t2.xy);\nr0 = tint;", &glslPixel), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(tokens, &tokenPixel), D3D_OK);
    // Stream 0 holds a position of three floats for v0 followed by two floats for v7. SClipVertex
    // below has this layout, and its size is the stride.
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(7, D3DVSDT_FLOAT2),
                                 D3DVSD_END()};
    ASSERT_EQ(CreateGLSLVertexShader(device, declaration, "oPos = vec4(v0.xyz, 1.0);\noT2 = vec4(v7.xy, 0.0, 1.0);", &glslVertex),
              D3D_OK);
    // Corners in clip space, because the vertex shader passes them on without a transform. u runs
    // from 0 at the left edge to 1 at the right, as in FullQuad.
    struct SClipVertex {
        float x, y, z, u, v;
    } clipQuad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    struct SCase {
        const char* name;
        // A 0 stands for the generated half: as the pixel handle it selects the texture stages,
        // and as the vertex handle it sends the case through FullQuad, which sets a vertex format
        // in place of a shader.
        DWORD vertex, pixel;
    } cases[] = {{"GLSL pixel half, generated vertex half", 0, glslPixel},
                 {"token pixel half, generated vertex half", 0, tokenPixel},
                 {"GLSL vertex half, generated pixel half", glslVertex, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        device->SetPixelShader(c.pixel);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        if (c.vertex) {
            device->SetVertexShader(c.vertex);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, clipQuad, sizeof(SClipVertex)), D3D_OK);
        } else {
            FullQuad();
        }
        const std::vector<std::uint32_t> pixels = Pixels();
        EXPECT_TRUE(Near(pixels[32 * kSize + 8], 0x0000FF, 2)) << std::hex << pixels[32 * kSize + 8];
        EXPECT_TRUE(Near(pixels[32 * kSize + 56], 0xFF0000, 2)) << std::hex << pixels[32 * kSize + 56];
    }
    // Both shaders are taken off the device before they are deleted, so no handle that is still
    // current gets destroyed.
    device->SetPixelShader(0);
    device->SetVertexShader(kStageFVF);
    EXPECT_EQ(device->DeletePixelShader(glslPixel), D3D_OK);
    EXPECT_EQ(device->DeletePixelShader(tokenPixel), D3D_OK);
    EXPECT_EQ(device->DeleteVertexShader(glslVertex), D3D_OK);
    device->SetTexture(2, nullptr);
    split->Release();
}

// Each mode is checked at one pixel left of the texture and one right of it. Under MIRROR the two
// colours swap relative to WRAP, and the border colour is in neither texel, so the four modes can
// be told apart except WRAP and CLAMP, which agree at these two places.
TEST_F(Pipeline, AddressModesOutsideTheTexture) {
    // Texture red | green; u runs from -1 to 2 across the target. Pixel 5 reads u ~ -0.75, pixel
    // 58 u ~ 1.73.
    std::vector<std::uint8_t> halves = {0, 0, 255, 255, 0, 255, 0, 255};
    // Red on the left, green on the right, in B, G, R, A bytes.
    IDirect3DTexture8* t = Texture(D3DFMT_A8R8G8B8, 2, 1, halves);
    device->SetTexture(0, t);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Disable(1);
    device->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xFF0000FF);
    struct SCase {
        DWORD mode;
        std::uint32_t left, right;
    } cases[] = {
        {D3DTADDRESS_WRAP, 0xFF0000, 0x00FF00},    // 0.25, 0.73
        {D3DTADDRESS_MIRROR, 0x00FF00, 0xFF0000},  // 0.75, 0.27
        {D3DTADDRESS_CLAMP, 0xFF0000, 0x00FF00},
        {D3DTADDRESS_BORDER, 0x0000FF, 0x0000FF},
    };
    for (const SCase& c : cases) {
        // Only the u mode changes. v runs from 0 to 1 and doesn't leave the texture.
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, c.mode);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        // With u from -1 to 2 pixel x reads u = -1 + 3 (x + 0.5) / 64, so the texture's own range
        // takes up the middle third of the target.
        FullQuad(-1.0f, 2.0f);
        std::vector<std::uint32_t> p = Pixels();
        EXPECT_EQ(p[32 * kSize + 5], c.left) << "mode " << c.mode;
        EXPECT_EQ(p[32 * kSize + 58], c.right) << "mode " << c.mode;
    }
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTexture(0, texture);
    t->Release();
}

// The vertices have no coordinates at all, so u can come from the generated normal, position or
// reflection vector alone. Each matrix is chosen so that u falls clearly below 0.5 (red) or above
// it (green) at the two pixels read.
TEST_F(Pipeline, GeneratedCoordinatesAndTheirTransforms) {
    // Texture red | green, sampled at u from the generated coordinates of a quad facing the
    // camera at depth 4 (screen x 24..40).
    std::vector<std::uint8_t> halves = {0, 0, 255, 255, 0, 255, 0, 255};
    IDirect3DTexture8* t = Texture(D3DFMT_A8R8G8B8, 2, 1, halves);
    device->SetTexture(0, t);
    // Clamping sends a u below 0 to red and above 1 to green. With wrapping, a wrong coordinate
    // outside the texture could come back on the expected half.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Disable(1);
    Camera(Perspective());
    // Lighting is off, so the normals of the quad serve the coordinate generation and nothing
    // else.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    struct SCase {
        const char* name;
        DWORD index, flags;
        D3DMATRIX matrix;
        // This matters to the two reflection rows. With a local viewer the eye vector differs from
        // corner to corner; with a distant one it is the same everywhere.
        BOOL localViewer;
        std::uint32_t left, right;  // pixels 25 and 39 of row 32
    };
    D3DMATRIX normalToU = Identity();  // u = 0.5 x nx - 0.75 x nz = 0.75 for the normal (0, 0, -1)
    // Elements _11 and _31 weigh nx and nz in u. The normal (0, 0, -1) gives 0 + 0.75, green;
    // without the transform u would be nx = 0, red, which the first row checks.
    normalToU._11 = 0.5f;
    normalToU._31 = -0.75f;
    D3DMATRIX positionProjected = Identity();  // u = (x + 0.5 z) / z
    // PROJECTED divides by the last of the COUNT3 elements, here z. u becomes x / z + 0.5: pixel
    // 25 has x / z = -7/32 and so u = 0.28, red, and pixel 39 has 0.72, green.
    positionProjected._31 = 0.5f;
    D3DMATRIX reflectionToU = Identity();  // u = rx + 0.4
    // At the corners rx is x / sqrt(18) = +-0.24 with a local viewer, so u goes from 0.16 to 0.64
    // across the quad and crosses from red to green. For a distant viewer rx is 0 and u is 0.4
    // throughout. An offset of 0.5 would put that case right on the edge between the texels.
    reflectionToU._41 = 0.4f;
    SCase cases[] = {
        {"normal without transform", D3DTSS_TCI_CAMERASPACENORMAL, D3DTTFF_DISABLE, Identity(), TRUE, 0xFF0000, 0xFF0000},
        {"normal COUNT2", D3DTSS_TCI_CAMERASPACENORMAL, D3DTTFF_COUNT2, normalToU, TRUE, 0x00FF00, 0x00FF00},
        {"position COUNT3 PROJECTED", D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, positionProjected,
         TRUE, 0xFF0000, 0x00FF00},
        {"reflection, local viewer", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTTFF_COUNT2, reflectionToU, TRUE, 0xFF0000,
         0x00FF00},
        {"reflection, distant viewer", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTTFF_COUNT2, reflectionToU, FALSE,
         0xFF0000, 0xFF0000},
    };
    for (const SCase& c : cases) {
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.index);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
        // The matrix is set for the first row too, where the flags are DISABLE and it has no
        // effect.
        device->SetTransform(D3DTS_TEXTURE0, &c.matrix);
        device->SetRenderState(D3DRS_LOCALVIEWER, c.localViewer);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        LitQuad(4.0f);
        std::vector<std::uint32_t> p = Pixels();
        EXPECT_EQ(p[32 * kSize + 25], c.left) << c.name;
        EXPECT_EQ(p[32 * kSize + 39], c.right) << c.name;
    }
    // Coordinate index 0 also clears the generation flags, which share this state with the set
    // number.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTexture(0, texture);
    t->Release();
}

// Stage 0 holds the bump texel and the matrix, stage 1 is looked up at the moved coordinates and
// shown unchanged. Pixel 6 starts at u = 6.5 / 64 = 0.10, in the red column; adding 0.5 makes
// 0.60, which lies in the third column, blue.
TEST_F(Pipeline, BumpEnvironmentMatrixAndLuminance) {
    // Stage 1 texture: four columns red, green, blue, white. The bump texel (du 0.5, dv 0) goes
    // through a matrix that swaps u and v and scales by 0.5, so only v moves: u stays in the
    // first column. With the plain matrix it moves u by 0.5, two columns on. Luminance 0.5 (of
    // the X8L8V8U8 texel) x scale 2 - offset 0.5 gives 0.5.
    std::vector<std::uint8_t> columns = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    IDirect3DTexture8* colour = Texture(D3DFMT_X8R8G8B8, 4, 1, columns);
    // The bytes run U, V, L, X with U and V signed: 64 / 127 is about 0.5 for du, 0 for dv, and
    // 128 / 255 is about 0.5 for the luminance.
    IDirect3DTexture8* bump = Texture(D3DFMT_X8L8V8U8, 1, 1, {64, 0, 128, 0});
    device->SetTexture(0, bump);
    device->SetTexture(1, colour);
    Stage(1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    // Stage 1 would read set 1 by default, and the vertices have one set.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    struct SCase {
        const char* name;
        DWORD op;
        // The movement is du x m00 + dv x m10 in u and du x m01 + dv x m11 in v. The swapped row
        // puts its 0.5 into m01 and m10, so a matrix applied transposed in the identity row would
        // go unnoticed, but one applied without the swap would not.
        float m00, m01, m10, m11, scale, offset;
        std::uint32_t expected;  // at u 0.1 (pixel 6 of 64)
    } cases[] = {
        {"identity", D3DTOP_BUMPENVMAP, 1, 0, 0, 1, 0, 0, 0x0000FF},
        {"swapped", D3DTOP_BUMPENVMAP, 0, 0.5f, 0.5f, 0, 0, 0, 0xFF0000},
        {"luminance", D3DTOP_BUMPENVMAPLUMINANCE, 1, 0, 0, 1, 2.0f, -0.5f, 0x000080},
    };
    for (const SCase& c : cases) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, Bits(c.m00));
        device->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, Bits(c.m01));
        device->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, Bits(c.m10));
        device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, Bits(c.m11));
        // Scale and offset act in the luminance row alone. There 0.5 x 2 - 0.5 = 0.5 darkens the
        // blue FF to 80.
        device->SetTextureStageState(0, D3DTSS_BUMPENVLSCALE, Bits(c.scale));
        device->SetTextureStageState(0, D3DTSS_BUMPENVLOFFSET, Bits(c.offset));
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        FullQuad();
        std::uint32_t got = Pixels()[32 * kSize + 6];
        EXPECT_TRUE(Near(got, c.expected, 2)) << c.name << ": " << std::hex << got;
    }
    device->SetTexture(1, nullptr);
    device->SetTexture(0, texture);
    colour->Release();
    bump->Release();
}

// One scene with all three light types, read first for the diffuse sum and then for the specular
// colour. At each corner, in order red, green, blue: ambient 0.025 in all channels, directional
// (0.5, 0.25, 0), point (0, 0.33, 0.33), spot (0.126, 0, 0). The sum (0.651, 0.608, 0.358) is A6
// 9B 5B.
TEST_F(Pipeline, LightingFollowsTheDirect3DFormulas) {
    // Quad at depth 4, corners (+-1, +-1): every corner sees the lights alike, so the centre
    // pixel has the per-vertex result. Lights at sparse indices: 3 directional, 6 point, 9 spot.
    Camera(Perspective());
    device->SetTexture(0, nullptr);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    Disable(1);
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {0.2f, 0.2f, 0.2f, 1};
    material.Specular = {1, 1, 1, 1};
    // The highlight of the directional light is (N.H)^40 x 0.25 in blue. With a local viewer N.H
    // is 0.986 at the corners, giving 0.14 or 24; with a distant viewer N.H is 1, giving 0.25 or
    // 40. Added to the diffuse blue 5B these make 7F and 9B.
    material.Power = 40;
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_AMBIENT, 0x00202020);
    D3DLIGHT8 directional{};
    directional.Type = D3DLIGHT_DIRECTIONAL;
    directional.Diffuse = {0.5f, 0.25f, 0, 1};
    directional.Specular = {0, 0, 0.25f, 1};
    // The direction is the one the light travels in, so the vector to the light is (0, 0, -1),
    // equal to the quad's normal.
    directional.Direction = {0, 0, 1};
    D3DLIGHT8 point{};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {0, 0.5f, 0.5f, 1};
    point.Position = {0, 0, 2};
    // The corners are sqrt(6) = 2.45 away. Attenuation 1 / (0.5 x 2.45) = 0.816 times N.L = 2 /
    // 2.45 = 0.816 gives 0.667, and 0.5 of that is 0.33. The constant term stays 0 from the zeroed
    // struct.
    point.Attenuation1 = 0.5f;
    point.Range = 100;
    D3DLIGHT8 spot{};
    spot.Type = D3DLIGHT_SPOT;
    spot.Diffuse = {0.25f, 0, 0, 1};
    spot.Position = {0, 0, 0};
    spot.Direction = {0, 0, 1};
    spot.Attenuation0 = 1;
    spot.Range = 100;
    spot.Falloff = 1;
    // Theta and Phi are full cone angles and the light compares half of them, hence the factor 2.
    // The corners lie at a cosine of 4 / sqrt(18) = 0.943, between 0.98 and 0.9, so the falloff is
    // (0.943 - 0.9) / 0.08 = 0.53. Times N.L = 0.943 and the colour 0.25 that makes 0.126.
    spot.Theta = 2 * std::acos(0.98f);
    spot.Phi = 2 * std::acos(0.9f);
    // The gaps between the indices show whether enabled lights are found by index or by counting
    // from 0.
    device->SetLight(3, &directional);
    device->SetLight(6, &point);
    device->SetLight(9, &spot);
    for (DWORD i : {3u, 6u, 9u}) device->LightEnable(i, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    struct SCase {
        const char* name;
        BOOL specularEnable, localViewer;
        std::uint32_t diffuseOnly, withSpecular;  // stage SELECTARG1(DIFFUSE), then SPECULAR
    } cases[] = {
        {"specular kept apart", FALSE, TRUE, 0xA69B5B, 0x000024},
        {"specular added, local viewer", TRUE, TRUE, 0xA69B7F, 0x000024},
        {"specular added, distant viewer", TRUE, FALSE, 0xA69B9B, 0x000040},
    };
    for (const SCase& c : cases) {
        device->SetRenderState(D3DRS_SPECULARENABLE, c.specularEnable);
        device->SetRenderState(D3DRS_LOCALVIEWER, c.localViewer);
        // Set again in each round, because the second half of the round leaves the stage on the
        // specular colour.
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        LitQuad(4.0f);
        std::uint32_t got = Pixels()[32 * kSize + 32];
        EXPECT_TRUE(Near(got, c.diffuseOnly, 3)) << c.name << ": " << std::hex << got;
        // The specular colour reaches the stages whatever SPECULARENABLE says.
        device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_SPECULAR);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        LitQuad(4.0f);
        got = Pixels()[32 * kSize + 32];
        EXPECT_TRUE(Near(got, c.withSpecular, 3)) << c.name << " specular: " << std::hex << got;
    }
    // The point light out of range and the spot light's outer cone: only the directional light
    // and the ambient part stay.
    point.Range = 1.0f;
    device->SetLight(6, &point);
    spot.Phi = 2 * std::acos(0.95f);
    device->SetLight(9, &spot);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    LitQuad(4.0f);
    std::uint32_t got = Pixels()[32 * kSize + 32];
    EXPECT_TRUE(Near(got, 0x874606, 3)) << std::hex << got;  // 0.2 x 0.125 + (0.5, 0.25, 0)
    // The same program draws the next set of lights: without the directional one only the
    // ambient part stays.
    device->LightEnable(3, FALSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    LitQuad(4.0f);
    got = Pixels()[32 * kSize + 32];
    EXPECT_TRUE(Near(got, 0x060606, 3)) << std::hex << got;
    for (DWORD i : {3u, 6u, 9u}) device->LightEnable(i, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// The expected colour is computed for each count from the same formula: the red 0.2 of the
// directional light plus 0.816 of each point light's colour. With one point light that is (0.2,
// 0.082, 0), or 33 15 00.
TEST_F(Pipeline, OneToFourLocalLightsShareAProgramAndLightAlike) {
    // A directional light (N.L = 1), then point lights in front of the quad (N.L = 2 / sqrt(6)
    // at every corner, no attenuation), each adding its own colour. Counts of one to four local
    // lights draw with one program, whose unused light slots must add nothing; a fifth takes the
    // next step.
    Camera(Perspective());
    device->SetTexture(0, nullptr);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    Disable(1);
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Specular = {1, 1, 1, 1};
    material.Power = 10;
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    D3DLIGHT8 directional{};
    directional.Type = D3DLIGHT_DIRECTIONAL;
    directional.Diffuse = {0.2f, 0, 0, 1};
    directional.Direction = {0, 0, 1};
    device->SetLight(0, &directional);
    device->LightEnable(0, TRUE);
    // The five colours differ, so leaving a light out, or adding one that is disabled, changes at
    // least one channel. The sum of all five stays below 1 and nothing is hidden by clamping.
    const float colours[5][3] = {{0, 0.1f, 0}, {0, 0, 0.1f}, {0.1f, 0.1f, 0}, {0, 0.2f, 0.1f}, {0.1f, 0, 0.2f}};
    for (DWORD i = 0; i < 5; ++i) {
        D3DLIGHT8 point{};
        point.Type = D3DLIGHT_POINT;
        point.Diffuse = {colours[i][0], colours[i][1], colours[i][2], 1};
        point.Position = {0, 0, 2};
        // A constant attenuation of 1 and no other term keeps the light's strength independent of
        // distance, so N.L is the only factor to work out.
        point.Attenuation0 = 1;
        point.Range = 100;
        device->SetLight(1 + i, &point);
    }
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Takes the number of programs built after the first draw. The -1 is replaced in the first
    // round, before the comparison is made.
    int shared = -1;
    for (int count = 1; count <= 5; ++count) {
        // Enables the first count lights and switches the rest off, so a round doesn't depend on
        // the one before.
        for (int i = 0; i < 5; ++i) device->LightEnable(1 + i, i < count);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        LitQuad(4.0f);
        float sum[3] = {0.2f, 0, 0};
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c) sum[c] += colours[i][c] * 2 / std::sqrt(6.0f);
        // Clamps to 1 and rounds to the nearest of 255 steps, as an 8-bit target stores it.
        auto byte = [](float v) { return static_cast<std::uint32_t>(std::min(v, 1.0f) * 255 + 0.5f); };
        const std::uint32_t expected = (byte(sum[0]) << 16) | (byte(sum[1]) << 8) | byte(sum[2]);
        const std::uint32_t got = Pixels()[32 * kSize + 32];
        EXPECT_TRUE(Near(got, expected, 2)) << count << " local lights: " << std::hex << got << " against " << expected;
        // A running total for the device, read after the draw since a draw may link a program. For
        // two to four lights it must not have grown; the fifth may add a program, so that round
        // checks the colour alone.
        const int built = GetDeviceStats(device).iProgramsBuilt;
        if (count == 1) shared = built;
        if (count <= 4) EXPECT_EQ(built, shared) << count << " local lights linked a program of their own";
    }
    for (DWORD i = 0; i < 6; ++i) device->LightEnable(i, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// The order of the draws is the test. The first lit draw builds normals for the identity world,
// and each later change of world is followed by a draw without normals before the next lit one.
TEST_F(Pipeline, LightingAfterDrawsWithoutNormalsTakesTheCurrentWorld) {
    // A draw without vertex normals leaves the normal matrix unbuilt; a lit draw after it under
    // the same world must light with that world's normals, not with those of the world before.
    // The world turned half round about y and moved back to depth 4 keeps the quad in view and
    // turns its normal away from the light: black, where the identity world's normal is white.
    Camera(Perspective());
    device->SetTexture(0, nullptr);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    Disable(1);
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    D3DMATRIX turned = Identity();
    // A half turn about y maps (x, y, 4) to (-x, y, -4), and the shift by 8 brings it back to z =
    // 4. The normal becomes (0, 0, 1), so N.L is -1 and the light adds nothing.
    turned._11 = turned._33 = -1;
    turned._43 = 8;
    const D3DMATRIX identity = Identity();
    // Lighting is on for this one draw, so the FullQuad calls in between run unlit. The mask keeps
    // the three colour channels for the exact comparison.
    auto litCentre = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        LitQuad(4);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        return Pixels()[32 * kSize + 32] & 0xFFFFFFu;
    };
    device->SetTransform(D3DTS_WORLD, &identity);
    EXPECT_EQ(litCentre(), 0xFFFFFFu);
    device->SetTransform(D3DTS_WORLD, &turned);
    FullQuad();  // pre-transformed, no normals
    EXPECT_EQ(litCentre(), 0u);
    // The same step back to the first world. Here a leftover matrix would give black instead of
    // white.
    device->SetTransform(D3DTS_WORLD, &identity);
    FullQuad();
    EXPECT_EQ(litCentre(), 0xFFFFFFu);
    device->LightEnable(0, FALSE);
}

// Shows where the lighting takes its diffuse and emissive colours from. The light has N.L = 1 and
// strength 0.5, so each expected colour is 0.5 x diffuse + emissive.
TEST_F(Pipeline, MaterialColourSourcesTakeTheVertexColours) {
    Camera(Perspective());
    device->SetTexture(0, nullptr);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    Disable(1);
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    // The blue emissive part shows up in the results that use the material's emissive colour and
    // is missing when COLOR2 takes its place.
    material.Emissive = {0, 0, 0.25f, 0};
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    struct SV {
        float x, y, z, nx, ny, nz;
        D3DCOLOR diffuse, specular;
    };
    // All four corners carry the same two colours, so interpolation can't change them and the
    // middle pixel equals the result at a vertex.
    auto quad = [&](D3DCOLOR diffuse, D3DCOLOR specular) {
        SV v[4] = {{-1, 1, 4, 0, 0, -1, diffuse, specular}, {1, 1, 4, 0, 0, -1, diffuse, specular},
                   {-1, -1, 4, 0, 0, -1, diffuse, specular}, {1, -1, 4, 0, 0, -1, diffuse, specular}};
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SV));
        return Pixels()[32 * kSize + 32];
    };
    struct SCase {
        const char* name;
        DWORD diffuseSource, emissiveSource;
        // With COLORVERTEX off both sources fall back to the material, whatever they name. The
        // last row therefore expects the same colour as the first.
        BOOL colourVertex;
        std::uint32_t expected;
    } cases[] = {
        {"material", D3DMCS_MATERIAL, D3DMCS_MATERIAL, TRUE, 0x8080BF},         // 0.5 + emissive 0.25 blue
        {"vertex diffuse", D3DMCS_COLOR1, D3DMCS_MATERIAL, TRUE, 0x402080},     // (0.5, 0.25, 0.5) x 0.5
        {"vertex emissive", D3DMCS_MATERIAL, D3DMCS_COLOR2, TRUE, 0xBF809F},    // 0.5 + (0.25, 0, 0.125)
        {"COLORVERTEX off", D3DMCS_COLOR1, D3DMCS_COLOR2, FALSE, 0x8080BF},
    };
    for (const SCase& c : cases) {
        device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuseSource);
        device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, c.emissiveSource);
        device->SetRenderState(D3DRS_COLORVERTEX, c.colourVertex);
        std::uint32_t got = quad(0xFF804080, 0xFF400020);
        EXPECT_TRUE(Near(got, c.expected, 3)) << c.name << ": " << std::hex << got;
    }
    // A source the vertex does not carry is the material's colour.
    struct SVNoDiffuse {
        float x, y, z, nx, ny, nz;
        D3DCOLOR specular;
    } bare[4] = {{-1, 1, 4, 0, 0, -1, 0xFF400020}, {1, 1, 4, 0, 0, -1, 0xFF400020}, {-1, -1, 4, 0, 0, -1, 0xFF400020},
                 {1, -1, 4, 0, 0, -1, 0xFF400020}};
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_SPECULAR);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, bare, sizeof(SVNoDiffuse));
    const std::uint32_t got = Pixels()[32 * kSize + 32];
    EXPECT_TRUE(Near(got, 0x8080BF, 3)) << "no diffuse colour: " << std::hex << got;
    device->LightEnable(0, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// Each vertex is moved by the weighted sum of the matrices, and the weight of the last matrix is
// not in the vertex: it is 1 minus the others. The quad's place on the target shows the weights
// that were used.
TEST_F(Pipeline, VertexBlendingWeighsTheWorldMatrices) {
    // A small quad at the origin; the world matrices move it by x +0.5, -0.5, +0.5, +0.5 (in
    // clip space: identity view and projection). The blended offset puts its centre at
    // 32 + 32 x offset.
    Camera(Identity());
    device->SetTexture(0, nullptr);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    Disable(1);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    const float offsets[4] = {0.5f, -0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        D3DMATRIX m = Identity();
        m._41 = offsets[i];
        device->SetTransform(D3DTS_WORLDMATRIX(i), &m);
    }
    struct SV {
        float x, y, z;
        float w[3];
        D3DCOLOR c;
    };
    struct SCase {
        // blend tells how many weights take part and fvf how many the vertex stores. The first row
        // stores three and uses none, so the stored weights have to be skipped and not applied.
        DWORD blend, fvf;
        float w0, w1, w2;
        int centre;  // pixel column of the quad's centre
    } cases[] = {
        {D3DVBF_DISABLE, D3DFVF_XYZB3, 0.5f, 0.5f, 0, 48},    // world 0 alone
        {D3DVBF_1WEIGHTS, D3DFVF_XYZB1, 0.25f, 0, 0, 24},     // 0.25 x 0.5 + 0.75 x -0.5 = -0.25
        {D3DVBF_2WEIGHTS, D3DFVF_XYZB2, 0.5f, 0.5f, 0, 32},   // 0.25 - 0.25 + 0 x 0.5
        {D3DVBF_3WEIGHTS, D3DFVF_XYZB3, 0.25f, 0.25f, 0.25f, 40},  // 0.125 - 0.125 + 0.125 + 0.125
    };
    for (const SCase& c : cases) {
        device->SetRenderState(D3DRS_VERTEXBLEND, c.blend);
        // Vertices of the FVF's size: position, the weights it declares, colour.
        int weights = static_cast<int>((c.fvf - D3DFVF_XYZRHW) / 2);
        std::vector<float> data;
        const float corners[4][2] = {{-0.1f, 0.1f}, {0.1f, 0.1f}, {-0.1f, -0.1f}, {0.1f, -0.1f}};
        for (const auto& corner : corners) {
            data.insert(data.end(), {corner[0], corner[1], 0.5f});
            const float w[3] = {c.w0, c.w1, c.w2};
            for (int k = 0; k < weights; ++k) data.push_back(w[k]);
            float colour;
            DWORD white = 0xFFFFFFFF;
            // The colour's bits are copied into a float so that it can sit in the same array;
            // converting the number would change them.
            std::memcpy(&colour, &white, 4);
            data.push_back(colour);
        }
        device->SetVertexShader(c.fvf | D3DFVF_DIFFUSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        // The stride counts three floats of position, the weights and one colour, four bytes each:
        // 20 bytes with one weight, 28 with three.
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, data.data(), static_cast<UINT>(4 * (4 + weights))), D3D_OK);
        std::vector<std::uint32_t> p = Pixels();
        EXPECT_EQ(p[32 * kSize + c.centre], 0xFFFFFFu) << "blend " << c.blend;
        // The quad reaches 0.1 x 32 = 3.2 pixels to either side, so 5 pixels away the target must
        // still be black. That pins the place down to a few columns.
        EXPECT_EQ(p[32 * kSize + c.centre - 5], 0u) << "blend " << c.blend;
        EXPECT_EQ(p[32 * kSize + c.centre + 5], 0u) << "blend " << c.blend;
    }
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    Camera(Identity());
}

// Factors at depth 4: linear (6 - 4) / (6 - 2) = 0.5; with range fog the distance is 4.24 and the
// factor 0.44; EXP e^-(0.2 x 4) = 0.45; EXP2 e^-(0.8 squared) = 0.53. The table mode wins where
// both modes are set.
TEST_F(Pipeline, FogFactorsOfEachModeAndSource) {
    // A red quad at eye depth 4 (corner distance sqrt(18)) under blue fog: colour = f x red +
    // (1 - f) x blue.
    device->SetTexture(0, nullptr);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
    Disable(1);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    D3DMATRIX ortho{};  // z 0..10 to depth 0..1, x and y over +-4
    // This projection leaves w at 1, so the fog table can't take an eye distance from w and uses
    // the depth instead. Depth 4 maps to 0.4, and (0.6 - 0.4) / (0.6 - 0.2) is again 0.5; start
    // and end are therefore given in depth units in that row.
    ortho._11 = ortho._22 = 0.25f;
    ortho._33 = 0.1f;
    ortho._44 = 1;
    struct SCase {
        const char* name;
        DWORD vertexMode, tableMode;
        // With range fog the distance is measured at the vertices. All four corners are equally
        // far away, so the middle pixel has the corners' factor and not that of its own, shorter
        // distance.
        BOOL range;
        float start, end, density;
        bool orthographic;
        double factor;
    } cases[] = {
        {"vertex linear", D3DFOG_LINEAR, D3DFOG_NONE, FALSE, 2, 6, 0, false, 0.5},
        {"vertex linear, range", D3DFOG_LINEAR, D3DFOG_NONE, TRUE, 2, 6, 0, false, (6 - std::sqrt(18.0)) / 4},
        {"vertex EXP", D3DFOG_EXP, D3DFOG_NONE, FALSE, 0, 1, 0.2f, false, std::exp(-0.8)},
        {"vertex EXP2", D3DFOG_EXP2, D3DFOG_NONE, FALSE, 0, 1, 0.2f, false, std::exp(-0.64)},
        {"table linear, eye distance", D3DFOG_NONE, D3DFOG_LINEAR, FALSE, 2, 6, 0, false, 0.5},
        {"table EXP, eye distance", D3DFOG_NONE, D3DFOG_EXP, FALSE, 0, 1, 0.2f, false, std::exp(-0.8)},
        {"table EXP2 over vertex mode", D3DFOG_LINEAR, D3DFOG_EXP2, FALSE, 0, 1, 0.2f, false, std::exp(-0.64)},
        {"table linear, depth", D3DFOG_NONE, D3DFOG_LINEAR, FALSE, 0.2f, 0.6f, 0, true, 0.5},
    };
    for (const SCase& c : cases) {
        Camera(c.orthographic ? ortho : Perspective());
        device->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
        device->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
        device->SetRenderState(D3DRS_RANGEFOGENABLE, c.range);
        // Start, end and density are float states and pass through Bits; a converted 0.2 would
        // arrive as 0.
        device->SetRenderState(D3DRS_FOGSTART, Bits(c.start));
        device->SetRenderState(D3DRS_FOGEND, Bits(c.end));
        device->SetRenderState(D3DRS_FOGDENSITY, Bits(c.density));
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        LitQuad(4.0f);
        std::uint32_t got = Pixels()[32 * kSize + 32];
        auto byte = [](double v) { return static_cast<std::uint32_t>(v * 255 + 0.5); };
        // Red carries the factor and blue the rest, so a factor of 0.5 gives 80 00 80. Green stays
        // 0.
        std::uint32_t expected = (byte(c.factor) << 16) | byte(1 - c.factor);
        EXPECT_TRUE(Near(got, expected, 3)) << c.name << ": " << std::hex << got << " expected " << expected;
    }
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

// Three parts: a sprite of fixed size, a quad drawn with the sprite state still on, and a sprite
// whose size depends on its distance. The middle part is there because the state must not replace
// the coordinates of triangles.
TEST_F(Pipeline, PointSpritesActOnPointsOnly) {
    // Texture 2 x 2: red green / blue white.
    std::vector<std::uint8_t> quarters = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    IDirect3DTexture8* t = Texture(D3DFMT_A8R8G8B8, 2, 2, quarters);
    device->SetTexture(0, t);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Disable(1);
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSIZE, Bits(16.0f));
    // One sprite centred on pixel 32, 32: its corners show the texture's corners.
    SStageVertex point = {32.0f, 32.0f, 0.5f, 1, 0xFFFFFFFF, 0, 0.5f, 0.5f};
    device->SetVertexShader(kStageFVF);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(point)), D3D_OK);
    std::vector<std::uint32_t> p = Pixels();
    // The sprite covers about 24 to 40 in both directions, so 27 and 37 lie inside it in different
    // quarters, and column 45 lies outside.
    EXPECT_EQ(p[27 * kSize + 27], 0xFF0000u);
    EXPECT_EQ(p[27 * kSize + 37], 0x00FF00u);
    EXPECT_EQ(p[37 * kSize + 27], 0x0000FFu);
    EXPECT_EQ(p[37 * kSize + 37], 0xFFFFFFu);
    EXPECT_EQ(p[32 * kSize + 45], 0u) << "16 pixels wide";
    // A textured quad drawn with the state on keeps its own coordinates.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    FullQuad();
    p = Pixels();
    EXPECT_EQ(p[8 * kSize + 8], 0xFF0000u);
    EXPECT_EQ(p[8 * kSize + 56], 0x00FF00u);
    EXPECT_EQ(p[56 * kSize + 8], 0x0000FFu);
    EXPECT_EQ(p[56 * kSize + 56], 0xFFFFFFu);
    // Scaled size: viewport height 64 x 1 x sqrt(1 / (d^2)) at distance 4 gives 16 pixels.
    Camera(Perspective());
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_POINTSIZE, Bits(1.0f));
    device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    // The default of this factor is 1 and would shrink the point: with C = 1 at distance 4 the
    // size would be 64 / sqrt(17). With A at 0 the size is 64 / 4 = 16.
    device->SetRenderState(D3DRS_POINTSCALE_A, Bits(0.0f));
    device->SetRenderState(D3DRS_POINTSCALE_C, Bits(1.0f));
    // A point on the camera's axis lands in the middle of the target, so columns 25 and 38 must be
    // covered and 21 and 42 left black.
    float eyePoint[3] = {0, 0, 4};
    device->SetVertexShader(D3DFVF_XYZ);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, eyePoint, 12), D3D_OK);
    p = Pixels();
    EXPECT_NE(p[32 * kSize + 25], 0u);
    EXPECT_NE(p[32 * kSize + 38], 0u);
    EXPECT_EQ(p[32 * kSize + 21], 0u);
    EXPECT_EQ(p[32 * kSize + 42], 0u);
    device->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    device->SetTexture(0, texture);
    t->Release();
}

// One plane and one set of corners are used for both draws; what changes is the space in which the
// plane is read.
TEST_F(Pipeline, ClipPlanesCutShaderDrawsInClipSpace) {
    // A vertex program passing clip-space positions through; the plane x >= 0 keeps the right
    // half. The same plane on a fixed-function draw is in world space.
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    DWORD vs = 0;
    // The shader writes a white oD0, which stage 0 below passes on, so a pixel is white where the
    // quad was kept and black where it was cut.
    ASSERT_EQ(CreateGLSLVertexShader(device, declaration, "oPos = vec4(v0.xyz, 1.0); oD0 = vec4(1.0);", &vs), D3D_OK);
    device->SetTexture(0, nullptr);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    Disable(1);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Coefficients a, b, c, d: a point is kept where ax + by + cz + dw >= 0, which here means x >=
    // 0.
    float plane[4] = {1, 0, 0, 0};
    device->SetClipPlane(0, plane);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    float quad[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    device->SetVertexShader(vs);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3D_OK);
    std::vector<std::uint32_t> p = Pixels();
    EXPECT_EQ(p[32 * kSize + 16], 0u);
    EXPECT_EQ(p[32 * kSize + 48], 0xFFFFFFu);
    // Fixed function: world moves the quad right by 0.5 (screen 16..64); world x >= 0 keeps
    // screen x >= 32.
    Camera(Identity());
    D3DMATRIX world = Identity();
    world._41 = 0.5f;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetVertexShader(D3DFVF_XYZ);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3D_OK);
    p = Pixels();
    EXPECT_EQ(p[32 * kSize + 20], 0u) << "world x < 0";
    // Pixel 36 is world x = 0.125 but x = -0.375 in the quad's own coordinates. If the plane were
    // applied before the world matrix, this pixel would be cut.
    EXPECT_EQ(p[32 * kSize + 36], 0xFFFFFFu);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device->SetVertexShader(kStageFVF);
    EXPECT_EQ(device->DeleteVertexShader(vs), D3D_OK);
}

// Each row weighs source or destination by the destination alpha. With alpha read as 1 the source
// FF0000 and the background 000080 combine to the listed values; read as 0 the first row would be
// black and the last would lose its blue.
TEST_F(Pipeline, TargetsWithoutAlphaReadDestinationAlphaAsOne) {
    // The clear leaves alpha 0 in GL's store of the X8R8G8B8 back buffer; Direct3D reads 1.
    device->SetTexture(0, nullptr);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
    Disable(1);
    // The source alpha is 0 as well, so a blend that took the source's alpha for the destination's
    // would not give these colours.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00FF0000);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    struct SCase {
        DWORD src, dst;
        std::uint32_t expected;
    } cases[] = {
        {D3DBLEND_DESTALPHA, D3DBLEND_ZERO, 0xFF0000},
        {D3DBLEND_INVDESTALPHA, D3DBLEND_ONE, 0x000080},
        {D3DBLEND_ONE, D3DBLEND_INVDESTALPHA, 0xFF0000},
        {D3DBLEND_ONE, D3DBLEND_DESTALPHA, 0xFF0080},
    };
    for (const SCase& c : cases) {
        device->SetRenderState(D3DRS_SRCBLEND, c.src);
        device->SetRenderState(D3DRS_DESTBLEND, c.dst);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000080, 1.0f, 0);
        FullQuad();
        std::uint32_t got = Pixels()[32 * kSize + 32];
        EXPECT_EQ(got, c.expected) << c.src << "/" << c.dst << ": " << std::hex << got;
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
}

// Checks two things for each case: the picture, and for the cases marked shared that the draw
// linked no program. The quad at 0.3 hides the probe at 0.5 if it wrote depth, so the pixel is the
// quad's result; if the quad was dropped, the probe's 20 60 A0 shows instead.
TEST_F(Pipeline, DrawsSharingAProgramDrawAsTheirOwnWould) {
    // Some states choose no program of their own: additive draws without an alpha test take the
    // GREATER test's (with a reference no alpha fails), draws that leave the colour as it was
    // take the plainest pixel half, a stage without a texture samples a white texel, and a
    // program writing a clip distance or transforming a stage's coordinates serves the same
    // draw without (the one linked later replacing the other). Each case draws a quad at depth
    // 0.3 over the clear (00 00 80), then a factor-coloured probe (20 60 A0) at 0.5 shows
    // whether depth was written. Diffuse D = (40 80 C0, a 80), texel T = (80 40 20, a C0); the
    // 2 x 2 texture's centre texel is DD (AA BB CC), its left neighbour DC (77 88 99).
    IDirect3DTexture8* quarters = Texture(D3DFMT_A8R8G8B8, 2, 2,
                                          {0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0xFF,    // top row
                                           0x99, 0x88, 0x77, 0xFF, 0xCC, 0xBB, 0xAA, 0xFF});  // bottom row
    ASSERT_NE(quarters, nullptr);
    D3DMATRIX halfRight = Identity();  // u + 0.5 (the input's third element is 1)
    halfRight._31 = 0.5f;
    D3DMATRIX fourTimes = Identity();
    fourTimes._11 = fourTimes._22 = 4;
    // The plane gives -1 for every point with w = 1, so it cuts everything once enabled. It is set
    // here for the whole test and switched on by a single case.
    const float allOut[4] = {0, 0, 0, -1};
    device->SetClipPlane(0, allOut);
    Camera(Identity());
    // Puts every state that a case may change back to a known value. It runs twice per case:
    // before the case's own states, and again before the probe, so that blending, write masks or
    // clip planes of the case don't act on the probe.
    auto defaults = [&] {
        device->SetTexture(0, texture);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        device->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_ALPHAREF, 0);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        // The colour is T x D and the alpha is that of the diffuse colour, 80. The alpha test
        // cases depend on this: 80 passes GREATER 40 and fails GREATER FF.
        Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    };
    auto blend = [&](DWORD src, DWORD dst) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, src);
        device->SetRenderState(D3DRS_DESTBLEND, dst);
    };
    // Function and reference are set even when the test is off, so that a case can leave a
    // reference behind that would reject the quad if it were still applied.
    auto alphaTest = [&](BOOL on, DWORD ref) {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, on);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        device->SetRenderState(D3DRS_ALPHAREF, ref);
    };
    // Already transformed, so the z given here goes straight to the depth buffer. The texture is
    // read at u = v = 32.5 / 64 = 0.51 in the middle, just inside the bottom right texel.
    auto quad = [&](float z) {
        SStageVertex v[4] = {{-0.5f, -0.5f, z, 1, kDiffuse, kSpecular, 0, 0},
                             {kSize - 0.5f, -0.5f, z, 1, kDiffuse, kSpecular, 1, 0},
                             {-0.5f, kSize - 0.5f, z, 1, kDiffuse, kSpecular, 0, 1},
                             {kSize - 0.5f, kSize - 0.5f, z, 1, kDiffuse, kSpecular, 1, 1}};
        device->SetVertexShader(kStageFVF);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SStageVertex)), D3D_OK);
    };
    // The same quad through the (identity) transforms, so that clip planes act on it.
    auto worldQuad = [&](float z) {
        struct SV {
            float x, y, z;
            D3DCOLOR diffuse, specular;
            float u, v;
        } v[4] = {{-1, 1, z, kDiffuse, kSpecular, 0, 0},
                  {1, 1, z, kDiffuse, kSpecular, 1, 0},
                  {-1, -1, z, kDiffuse, kSpecular, 0, 1},
                  {1, -1, z, kDiffuse, kSpecular, 1, 1}};
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SV)), D3D_OK);
    };
    // Sets the matrix and turns its use on. defaults turns the use off again but leaves the matrix
    // in place, which is what the case with the matrix left set relies on.
    auto transform = [&](const D3DMATRIX& m) {
        device->SetTransform(D3DTS_TEXTURE0, &m);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    };
    struct SCase {
        const char* name;
        std::function<void()> state;
        // Additive rows: T x D = 20 20 18 times the alpha 80 gives 10 10 0C, plus the background
        // 80 in blue makes 10 10 8C. With the half shift u goes from 0.51 to 1.01, wraps to 0.01
        // and reads the left neighbour.
        std::uint32_t expected;
        // True demands that the draw links nothing, which holds because an earlier row has linked
        // the program it uses. The rows therefore depend on their order: one that is moved,
        // removed or put in front can change which row links. False makes no claim either way.
        bool shared;  // links no program: one of the cases before has it
        bool world = false;
    } cases[] = {
        {"additive, the test passes", [&] { blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE); alphaTest(TRUE, 0x40); },
         0x10108C, false},
        {"additive without the test, a reference that would fail",
         [&] { blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE); alphaTest(FALSE, 0xFF); }, 0x10108C, true},
        {"additive, the test fails", [&] { blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE); alphaTest(TRUE, 0xFF); }, 0x2060A0,
         true},
        {"no channel written, fogged",
         [&] {
             // With no channel written the fog can't show in the colour. The background stays, and
             // it is visible at the end because the quad still wrote its depth and hides the
             // probe.
             device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
             device->SetRenderState(D3DRS_FOGENABLE, TRUE);
             device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
         },
         0x000080, false},
        {"ZERO, ONE with other stages and a specular sum",
         [&] {
             // Source x 0 + destination x 1 leaves the background, so the different stages and the
             // specular sum can't alter the pixel.
             blend(D3DBLEND_ZERO, D3DBLEND_ONE);
             device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
             Stage(0, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
         },
         0x000080, true},
        // The alpha test decides the depth: the stages stay for it (the texel's alpha is C0).
        {"no channel written, the test fails the texel",
         [&] {
             // The texel's alpha C0 is not greater than D0, so the quad is dropped before it
             // writes depth and the probe shows. Skipping the stages here would lose the alpha
             // that decides this; the next case is its counterpart with B0, where C0 passes.
             device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
             alphaTest(TRUE, 0xD0);
             Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
         },
         0x2060A0, false},
        {"no channel written, the test passes the texel",
         [&] {
             device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
             alphaTest(TRUE, 0xB0);
             Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
         },
         0x000080, true},
        {"textured", [] {}, 0x202018, false},
        // A mip filter: the white texel must be complete with one level.
        {"no texture, a mip filter",
         [&] {
             // An empty stage counts as white, so T x D becomes the diffuse colour alone.
             device->SetTexture(0, nullptr);
             device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
         },
         0x4080C0, true},
        // Coordinates four times out: a texel bound under border addressing would read the border.
        {"no texture, border addressing",
         [&] {
             // The border colour is 0 after defaults, so reading the border would give black
             // instead of the diffuse colour.
             device->SetTexture(0, nullptr);
             device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
             device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
             transform(fourTimes);
         },
         0x4080C0, false},
        {"coordinates transformed",
         [&] {
             device->SetTexture(0, quarters);
             Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
             transform(halfRight);
         },
         0x778899, false},
        {"coordinates as they are, the matrix left set",
         [&] {
             device->SetTexture(0, quarters);
             Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
         },
         0xAABBCC, true},
        {"transformed vertices", [] {}, 0x202018, false, true},
        {"a clip plane taking the whole quad", [&] { device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1); }, 0x2060A0,
         false, true},
        {"no clip plane again, the plane left set", [] {}, 0x202018, true, true},
    };
    Disable(1);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // The probe at 0.5 fails against a stored 0.3 and passes against the cleared 1.0.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    for (const SCase& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000080, 1.0f, 0);
        defaults();
        // Taken after defaults and before the draw, so the difference below counts the links of
        // the case's quad.
        const int before = GetDeviceStats(device).iProgramsBuilt;
        c.state();
        if (c.world)
            worldQuad(0.3f);
        else
            quad(0.3f);
        // Read before the probe is drawn, since the probe may link a program of its own that must
        // not be charged to the case.
        const int built = GetDeviceStats(device).iProgramsBuilt - before;
        defaults();
        // Shows the texture factor unchanged, a colour that no case's quad produces itself.
        Stage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE);
        quad(0.5f);
        const std::uint32_t got = Pixels()[32 * kSize + 32] & 0xFFFFFFu;
        EXPECT_TRUE(Near(got, c.expected, 2)) << c.name << ": " << std::hex << got << " expected " << c.expected;
        if (c.shared) EXPECT_EQ(built, 0) << c.name << " linked a program of its own";
    }
    defaults();
    device->SetTexture(0, texture);
    quarters->Release();
}

TEST_F(Pipeline, TheSpecularSumTakesAVertexProgramsSpecularWithoutLighting) {
    // The key drops the sum where nothing makes a specular colour; a vertex program makes one
    // (oD1) with lighting off and no specular in any vertex format.
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                                 D3DVSD_END()};
    // The position is multiplied by c0 to c3, v5 goes to oD0 and the constant c4 to oD1. The
    // specular colour thus comes from a constant, and no vertex data hints at it.
    const DWORD function[] = {
        D3DVS_VERSION(1, 1),
        D3DSIO_M4x4, D3DShaderDest(D3DSPR_RASTOUT, 0), D3DShaderSource(D3DSPR_INPUT, 0), D3DShaderSource(D3DSPR_CONST, 0),
        D3DSIO_MOV, D3DShaderDest(D3DSPR_ATTROUT, 0), D3DShaderSource(D3DSPR_INPUT, 5),
        D3DSIO_MOV, D3DShaderDest(D3DSPR_ATTROUT, 1), D3DShaderSource(D3DSPR_CONST, 4),
        D3DVS_END()};
    DWORD vs = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, function, &vs, 0), D3D_OK);
    // Five registers of four floats: the identity in c0 to c3 and the specular colour (0.25,
    // 0.125, 0) in c4.
    const float constants[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.25f, 0.125f, 0, 0};
    device->SetVertexShaderConstant(0, constants, 5);
    struct SV {
        float x, y, z;
        D3DCOLOR c;
    } quad[4] = {{-1, 1, 0.5f, 0xFF808080}, {1, 1, 0.5f, 0xFF808080}, {-1, -1, 0.5f, 0xFF808080}, {1, -1, 0.5f, 0xFF808080}};
    device->SetTexture(0, nullptr);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    Disable(1);
    device->SetVertexShader(vs);
    // With the sum on, 80 + 40 = C0 in red and 80 + 20 = A0 in green, blue unchanged. With it off
    // the diffuse grey 80 80 80 stays, which shows that the specular colour is added by this state
    // and not by the program.
    for (const auto& [sum, expected] : {std::pair<BOOL, std::uint32_t>{TRUE, 0xC0A080}, {FALSE, 0x808080}}) {
        device->SetRenderState(D3DRS_SPECULARENABLE, sum);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SV)), D3D_OK);
        const std::uint32_t got = Pixels()[32 * kSize + 32] & 0xFFFFFFu;
        EXPECT_TRUE(Near(got, expected, 2)) << "SPECULARENABLE " << sum << ": " << std::hex << got;
    }
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetVertexShader(kStageFVF);
    EXPECT_EQ(device->DeleteVertexShader(vs), D3D_OK);
}

// The ramp acts when the picture is shown. Each step compares the presented picture with the back
// buffer or with a later draw.
TEST_F(Pipeline, GammaRampAppliesToThePresentedPicture) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF4080C0, 1.0f, 0);
    D3DGAMMARAMP ramp{};
    for (int i = 0; i < 256; ++i) {
        // Ramp entries have 16 bits, and 257 spreads 0..255 evenly over 0..65535 since 255 x 257 =
        // 65535. The cleared colour 40 80 C0 is shown as BF 80 60: FF - 40 in red, the same green,
        // and half of C0 in blue.
        ramp.red[i] = static_cast<WORD>((255 - i) * 257);  // inverted
        ramp.green[i] = static_cast<WORD>(i * 257);       // identity
        ramp.blue[i] = static_cast<WORD>((i / 2) * 257);  // halved
    }
    device->SetGammaRamp(0, &ramp);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<std::uint32_t> shown;
    UINT w = 0, h = 0;
    ASSERT_TRUE(GetPresentedPixels(device, &shown, &w, &h));
    ASSERT_EQ(w, static_cast<UINT>(kSize));
    EXPECT_EQ(shown[10 * kSize + 10] & 0xFFFFFF, 0xBF8060u) << std::hex << shown[10 * kSize + 10];
    // The back buffer itself keeps its colours.
    EXPECT_EQ(Pixels()[10 * kSize + 10], 0x4080C0u);
    // The identity ramp shows the picture as it is.
    for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(i * 257);
    device->SetGammaRamp(0, &ramp);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_TRUE(GetPresentedPixels(device, &shown, &w, &h));
    EXPECT_EQ(shown[10 * kSize + 10] & 0xFFFFFF, 0x4080C0u) << std::hex << shown[10 * kSize + 10];
    // Drawing after a gamma pass sets its own state again.
    ramp.red[0x40] = 0;
    device->SetGammaRamp(0, &ramp);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
    Disable(1);
    // Exact equality: the draw has to bring its own program, texture and states, and the ramp must
    // not have touched the back buffer that is read here.
    EXPECT_EQ(Centre(), 0x2060A0u);
}

// Draws the same lit quad into a 32 x 32 target of each format and reads the middle. Everything is
// set up again inside the loop, so a round doesn't rely on the one before.
TEST_F(Pipeline, PerVertexLocalViewerSpecularReachesTheStages) {
    // A quad of side 10 at depth 10 lit from behind the camera: the highlight is computed at the
    // corners (N.H = 0.953, ^10 x 0.5 = 0.31) and interpolated, so the centre shows 0.31, not
    // the 0.5 a per-pixel highlight would give there.
    struct SCase {
        D3DFORMAT format;
        // 0.31 is about 79 of 255 and about 10 of 31, the range of the five blue bits. In the
        // 8-bit format a highlight computed at the pixel would give about 128, above the upper
        // bound.
        int low, high;  // the blue channel at (16, 16), exclusive bounds
    } cases[] = {{D3DFMT_X8R8G8B8, 64, 96}, {D3DFMT_R5G6B5, 5, 18}};
    for (const SCase& c : cases) {
        IDirect3DSurface8* target = nullptr;
        // The target is created lockable, because the result is read through LockRect below.
        ASSERT_EQ(device->CreateRenderTarget(32, 32, c.format, D3DMULTISAMPLE_NONE, TRUE, &target), D3D_OK);
        IDirect3DSurface8* oldTarget = nullptr;
        IDirect3DSurface8* oldDepth = nullptr;
        // Both calls hand out a reference, which is released at the end of the round after the old
        // surfaces are back in place.
        device->GetRenderTarget(&oldTarget);
        device->GetDepthStencilSurface(&oldDepth);
        // There is no depth surface in this target, which is why the depth test is turned off and
        // the clear names the colour alone.
        device->SetRenderTarget(target, nullptr);
        D3DMATRIX projection{};
        // At depth 10 the half side of 5 lands at 0.5, so the quad covers about 8 to 24 of the 32
        // pixels and (16, 16) is its middle.
        projection._11 = projection._22 = 1;
        projection._33 = 1.0001f;
        projection._34 = 1;
        projection._43 = -0.10001f;
        Camera(projection);
        device->SetTexture(0, nullptr);
        // The stage shows the specular colour itself. SPECULARENABLE stays off below, so the
        // highlight isn't added a second time.
        Stage(0, D3DTOP_SELECTARG1, D3DTA_SPECULAR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
        Disable(1);
        D3DMATERIAL8 material{};
        material.Specular = {1, 1, 1, 1};
        material.Power = 10;
        device->SetMaterial(&material);
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Direction = {0, 0, 1};
        light.Specular = {0.5f, 0.5f, 0.5f, 0.5f};
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        LitQuad(10.0f, 5.0f);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(target->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Rows are Pitch bytes apart, which may be more than the width needs, so the row is found
        // through the pitch and the pixel through its size.
        const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + 16 * locked.Pitch;
        // In X8R8G8B8 blue is the first of four bytes; in R5G6B5 it is the low five bits of the
        // first of two.
        int blue = c.format == D3DFMT_X8R8G8B8 ? row[16 * 4] : (row[16 * 2] & 0x1F);
        target->UnlockRect();
        EXPECT_GT(blue, c.low) << c.format;
        EXPECT_LT(blue, c.high) << c.format;
        // The old surfaces go back before the target is released, so the device is not left
        // drawing into it.
        device->SetRenderTarget(oldTarget, oldDepth);
        oldTarget->Release();
        oldDepth->Release();
        target->Release();
        device->LightEnable(0, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
    }
}

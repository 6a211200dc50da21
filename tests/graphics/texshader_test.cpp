// Render-state kinds on the recording device: the variant each kind chose under each
// capability profile, the restore blocks and their deliberate leftovers, batching, the
// texture-stage cache, the texture factor and the "Bloom" write-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GraphicFixture.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "graphics/Mesh.h"
#include "graphics/TexShaderManager.h"
#include "graphics/Texture.h"
#include "platform/WinIni.h"
#include "support/TestSupport.h"

using namespace platform::d3d8;

namespace {

// Labels for failure messages. The default case returns a string too, so a profile without a name
// here can still be streamed.
const char* ProfileName(ECapsProfile p) {
    switch (p) {
    case ECapsProfile::Full: return "Full";
    case ECapsProfile::PixelShader11: return "PixelShader11";
    case ECapsProfile::FixedFunction: return "FixedFunction";
    case ECapsProfile::Minimal: return "Minimal";
    case ECapsProfile::NoPixelShaders: return "NoPixelShaders";
    case ECapsProfile::TwoStages: return "TwoStages";
    case ECapsProfile::NoBump: return "NoBump";
    default: return "?";
    }
}

// A textured quad in a device vertex buffer.
Mesh* MakeQuad() {
    // Each vertex takes eight floats: three for XYZ, three for the normal and two for the one
    // texture coordinate pair, 32 bytes in all. The vertex copy below relies on this, so the
    // format and the array must change together. The caller owns the returned mesh; the tests hand
    // it to quad.
    auto* mesh = new Mesh(4, 1, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 1, 6, 0);
    float v[4][8] = {{0, 0, 1, 0, 0, -1, 0, 0}, {1, 0, 1, 0, 0, -1, 1, 0}, {0, 1, 1, 0, 0, -1, 0, 1}, {1, 1, 1, 0, 0, -1, 1, 1}};
    // Two triangles, 0-1-2 and 2-1-3, share the edge between vertices 1 and 2.
    WORD idx[6] = {0, 1, 2, 2, 1, 3};
    mesh->Lock(true, true);
    std::memcpy(mesh->m_pVertexData, v, sizeof(v));
    std::memcpy(mesh->m_pIndexData, idx, sizeof(idx));
    mesh->Unlock(true, true);
    return mesh;
}

class TexShaderRecording : public GraphicFixture {
protected:
    void SetUp() override {
        GraphicFixture::SetUp();
        // Init can write the Bloom option to cfg.ini, so the options manager is pointed at the
        // temporary directory for the length of a test.
        g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
    }
    void TearDown() override {
        // The manager goes first because it was built on the device that the base fixture looks
        // after.
        manager.reset();
        g_OptionsManager.SetIniPath("");
        GraphicFixture::TearDown();
    }
    // A device of the profile and a manager built on it; the specular test's verdict is set
    // rather than measured (the recording device draws nothing).
    bool Build(ECapsProfile profile, bool specularPassed = true) {
        // Several tests call Build in a loop. Dropping the old manager before Create means that
        // none is alive while the next device is being made.
        manager.reset();
        if (!Create(WindowedMode(), profile)) return false;
        manager = std::make_unique<TexShaderManager>();
        // This must come before Init, which picks variants by the verdict: on the Full profile a
        // failed verdict moves kinds 1 and 21 to their second form. Passing false to Init keeps
        // the value set here.
        manager->m_bLightingTestPassed = specularPassed;
        return manager->Init(false);
    }
    // Returns everything logged since the last ClearRecordedCalls, which is why the tests clear
    // the log just before the action they examine.
    std::vector<std::string> Calls() { return GetRecordedCalls(graph.m_lpDevice); }
    // The recorded calls that start with prefix.
    std::vector<std::string> Only(const std::string& prefix) {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test, and the recorded order is kept. A trailing space in the prefix matters:
        // "SetTexture " leaves out SetTextureStageState.
        for (const std::string& c : Calls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // Builds the text the recorder logs for a block, so that expected sequences can be written
    // with the handles the manager holds.
    static std::string Apply(DWORD block) { return "ApplyStateBlock " + std::to_string(block); }
    // Fills the first two of the five texture slots and leaves the rest null. A test that expects
    // output must set quad first, because RenderMesh draws nothing for a null mesh.
    void Draw(int kind, CTexture* t0 = nullptr, CTexture* t1 = nullptr) {
        manager->RenderMesh(SShaderMesh{kind, quad.get(), {t0, t1, nullptr, nullptr, nullptr}});
    }

    testsupport::TempDir dir{"texshader"};
    std::unique_ptr<TexShaderManager> manager;
    std::unique_ptr<Mesh> quad;
};

}  // namespace

// Which variant (0 = first) each kind chose; '-' none. Kinds in tens: 0-9, 10-19, ...
TEST_F(TexShaderRecording, VariantsByProfile) {
    struct SCase {
        ECapsProfile profile;
        bool specular;
        // One character for each kind in index order, with a space between tens. The lone last
        // character is kind 70. In "02002-0000", for example, kinds 1 and 4 took their third form
        // and kind 5 has none.
        const char* variants;
    };
    const SCase cases[] = {
        {ECapsProfile::Full, true, "0000000000 0000000000 0000000000 0000000000 0000000000 0000000000 0000000000 0"},
        {ECapsProfile::Full, false, "0100000000 0000000000 0100000000 0000000000 0000000000 0000000000 0000000000 0"},
        {ECapsProfile::PixelShader11, true, "0000000000 0000000000 0000000000 0000000000 0000000000 1001000000 00011-0000 -"},
        {ECapsProfile::FixedFunction, true, "02002-0000 0000000000 0002001000 0010000000 0010000000 2-02-00000 000----000 -"},
        {ECapsProfile::Minimal, true, "02002-0000 0000001000 0003001000 0010002000 0010100000 2-02-00-00 000----0-0 -"},
        {ECapsProfile::NoPixelShaders, true, "0000000000 0000000000 0000000000 0000000000 0000000000 1-01000000 000---0000 -"},
        {ECapsProfile::TwoStages, true, "00000-0000 0000001000 0002001000 0010001000 0010100000 0000-00-00 00000000-0 -"},
        {ECapsProfile::NoBump, true, "00000-0000 0000000000 0002000000 0000000000 0000000000 0000-00000 000000-000 0"},
    };
    for (const SCase& c : cases) {
        ASSERT_TRUE(Build(c.profile, c.specular)) << ProfileName(c.profile);
        std::string got;
        for (int k = 0; k < SHADER_COUNT; ++k) {
            // A space goes in before kinds 10, 20 and so on; the test on k keeps one from
            // appearing before kind 0.
            if (k && k % 10 == 0) got += ' ';
            int v = manager->m_Kinds[k].iVariant;
            got += v < 0 ? '-' : static_cast<char>('0' + v);
            // A negative variant and a pass count of zero must go together, since other tests here
            // use the pass count alone to tell whether a kind was built.
            EXPECT_EQ(v < 0, manager->m_Kinds[k].iPassCount == 0) << GetShaderKindName(k);
        }
        // The pixel program of kind 1's second form quarters the models' specular colour.
        EXPECT_EQ(manager->GetSpecularX4(SHADER_SPECMAP), manager->m_Kinds[SHADER_SPECMAP].iVariant == 1);
        // Water reports 2 in its first form only. Its other forms and the unbuilt state, where the
        // variant is negative, both give 0. SHADER_MAPCOLORHIDE differs: it reports 3 for
        // whichever form was built.
        EXPECT_EQ(manager->GetShaderUse(SHADER_WATER), manager->m_Kinds[SHADER_WATER].iVariant == 0 ? 2 : 0);
        EXPECT_EQ(manager->GetShaderUse(SHADER_MAPCOLORHIDE), manager->m_Kinds[SHADER_MAPCOLORHIDE].iPassCount ? 3 : 0);
        EXPECT_EQ(got, c.variants) << ProfileName(c.profile) << " specular " << c.specular;
    }
}

namespace {

// The default state every restore block returns to: the manager's own defaults, and
// Direct3D's for the states they do not name.
struct SState {
    // Chooses between a texture-stage state and a render state. For a render state dwStage has no
    // meaning and stays 0, and dwType holds either enumeration as a plain number that is cast back
    // when used.
    bool bStage;
    DWORD dwStage;
    DWORD dwType;
    DWORD dwValue;
};

// The same list prepares the device and later supplies the expected values, so a state missing
// from it is neither reset nor checked. Blending is on by default, but ONE and ZERO as factors
// write the source colour unchanged.
std::vector<SState> DefaultState() {
    std::vector<SState> out = {
        {false, 0, D3DRS_SRCBLEND, D3DBLEND_ONE},        {false, 0, D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {false, 0, D3DRS_ALPHABLENDENABLE, TRUE},        {false, 0, D3DRS_ZWRITEENABLE, TRUE},
        {false, 0, D3DRS_ZENABLE, TRUE},                 {false, 0, D3DRS_CULLMODE, D3DCULL_CCW},
        {false, 0, D3DRS_ALPHAREF, 1},                   {false, 0, D3DRS_ALPHAFUNC, D3DCMP_GREATER},
        {false, 0, D3DRS_ALPHATESTENABLE, FALSE},        {false, 0, D3DRS_SPECULARENABLE, TRUE},
        {false, 0, D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
        {false, 0, D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL},
        {false, 0, D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {false, 0, D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
        {false, 0, D3DRS_LIGHTING, TRUE},                {false, 0, D3DRS_NORMALIZENORMALS, FALSE},
        {false, 0, D3DRS_CLIPPING, TRUE},        {false, 0, D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    };
    // Only stage 0 is active by default. Direct3D stops the texture cascade at the first stage
    // whose colour operation is disabled, so stage 1 ends it.
    for (DWORD s = 0; s < 5; ++s) {
        auto add = [&](D3DTEXTURESTAGESTATETYPE t, DWORD v) { out.push_back({true, s, t, v}); };
        add(D3DTSS_COLOROP, s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        add(D3DTSS_COLORARG1, D3DTA_TEXTURE);
        add(D3DTSS_COLORARG2, s == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
        add(D3DTSS_ALPHAOP, s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE);
        add(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        add(D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        add(D3DTSS_RESULTARG, D3DTA_CURRENT);
        // Stages 0 to 3 all read coordinate set 0, while stage 4 reads set 4. This differs from
        // Direct3D's own default, where each stage starts with the set of its own number.
        add(D3DTSS_TEXCOORDINDEX, s < 4 ? 0 : s);
        add(D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        add(D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        add(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        // The bump values are floats passed as raw bits, and the bit pattern 0 is 0.0f, so no
        // conversion is needed.
        add(D3DTSS_BUMPENVMAT00, 0);
        add(D3DTSS_BUMPENVLSCALE, 0);
    }
    return out;
}

DWORD Read(IDirect3DDevice8* d, const SState& s) {
    DWORD v = 0;
    if (s.bStage)
        d->GetTextureStageState(s.dwStage, static_cast<D3DTEXTURESTAGESTATETYPE>(s.dwType), &v);
    else
        d->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s.dwType), &v);
    return v;
}

// Names a state by number: stage 0 with D3DTSS_ALPHAOP gives "stage 0 state 4". The explicit
// std::string gives both branches of the conditional the same type.
std::string Describe(const SState& s) {
    return (s.bStage ? "stage " + std::to_string(s.dwStage) + " state " : std::string("render state ")) +
           std::to_string(s.dwType);
}

}  // namespace

// Every pass block then the restore block leaves the default state, but for the leftovers the
// kinds keep on purpose.
TEST_F(TexShaderRecording, RestoreBlocksReturnToDefaults) {
    struct SLeft {
        int kind;
        SState state;  // the value the kind leaves
    };
    // Each entry replaces the expected value of one state for one kind, on all the profiles
    // tested. The state must also be in DefaultState, or the entry is never compared.
    const SLeft leftovers[] = {
        {SHADER_DETAIL_BLEND, {false, 0, D3DRS_ALPHATESTENABLE, TRUE}},
        {SHADER_OBJ_DETAILS, {false, 0, D3DRS_NORMALIZENORMALS, TRUE}},
        {SHADER_TEXALPHA_DIFFUSE, {false, 0, D3DRS_NORMALIZENORMALS, TRUE}},
        {SHADER_MAPCOLORHIDE, {true, 0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP}},
        {SHADER_MAPCOLORHIDE, {true, 0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP}},
        {SHADER_WATER_ADD, {true, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3}},
    };
    const std::vector<SState> defaults = DefaultState();
    for (auto profile : {ECapsProfile::Full, ECapsProfile::FixedFunction, ECapsProfile::Minimal, ECapsProfile::TwoStages,
                         ECapsProfile::NoPixelShaders}) {
        ASSERT_TRUE(Build(profile));
        IDirect3DDevice8* d = graph.m_lpDevice;
        for (int k = 0; k < SHADER_COUNT; ++k) {
            const SShaderKind& kind = manager->m_Kinds[k];
            if (kind.iPassCount == 0) continue;
            bool noRestore = k == SHADER_NORMAL || k == SHADER_ONLYMATERIAL || k == SHADER_ONLYTEXTURE;
            // The check works both ways: these three kinds must have no restore block, and every
            // other built kind must have one.
            EXPECT_EQ(kind.dwRestoreBlock == kNoStateBlock, noRestore) << GetShaderKindName(k);
            if (noRestore) continue;
            // The whole default state is set again for each kind, so what the previous kind left
            // behind can neither cause a failure nor hide one.
            for (const SState& s : defaults)
                s.bStage ? d->SetTextureStageState(s.dwStage, static_cast<D3DTEXTURESTAGESTATETYPE>(s.dwType), s.dwValue)
                         : d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.dwType), s.dwValue);
            // Starting with no pixel program means that a program found active at the end came
            // from this kind's blocks.
            d->SetPixelShader(0);
            // The passes are applied in order without drawing, so their states pile up as they
            // would in a real multi-pass draw. The single restore block then has to undo all of
            // them together.
            for (int p = 0; p < kind.iPassCount; ++p) ASSERT_EQ(d->ApplyStateBlock(kind.dwPassBlock[p]), D3D_OK);
            ASSERT_EQ(d->ApplyStateBlock(kind.dwRestoreBlock), D3D_OK);
            // Kind 1's three-pass form restores only Z write, the destination blend and the specular add.
            bool threePass = k == SHADER_SPECMAP && kind.iPassCount == 3;
            // Taken by value, since the expected value may be changed below for this kind while
            // the next kind still needs the untouched defaults.
            for (SState s : defaults) {
                for (const SLeft& l : leftovers)
                    if (l.kind == k && l.state.bStage == s.bStage && l.state.dwStage == s.dwStage &&
                        l.state.dwType == s.dwType)
                        s.dwValue = l.state.dwValue;
                // The alpha operation is outside the three states that this form restores, so the
                // value from its passes is still set.
                if (threePass && s.bStage && s.dwStage == 0 && s.dwType == D3DTSS_ALPHAOP) s.dwValue = D3DTOP_SELECTARG2;
                EXPECT_EQ(Read(d, s), s.dwValue) << ProfileName(profile) << " " << GetShaderKindName(k) << " "
                                                 << Describe(s);
            }
            // Starts at 1 so that the check fails if the getter writes nothing.
            DWORD ps = 1;
            d->GetPixelShader(&ps);
            EXPECT_EQ(ps, 0u) << GetShaderKindName(k);
        }
    }
}

TEST_F(TexShaderRecording, ThreePassSpecMapRestoresThreeStates) {
    ASSERT_TRUE(Build(ECapsProfile::FixedFunction));
    const SShaderKind& k = manager->m_Kinds[SHADER_SPECMAP];
    ASSERT_EQ(k.iPassCount, 3);
    // Building the manager records calls too, so the log is emptied to leave only what applying
    // the block sets.
    ClearRecordedCalls(graph.m_lpDevice);
    graph.m_lpDevice->ApplyStateBlock(k.dwRestoreBlock);
    std::vector<std::string> sets = Only("Set");
    // The order of states inside a block is not part of the rule, so both lists are compared in
    // text order.
    std::sort(sets.begin(), sets.end());
    // States 14, 20 and 29 are Z write, destination blend and specular enable. Their values match
    // DefaultState, where D3DBLEND_ZERO is 1.
    EXPECT_EQ(sets, (std::vector<std::string>{"SetRenderState 14 1", "SetRenderState 20 1", "SetRenderState 29 1"}));
}

TEST_F(TexShaderRecording, BatchingDefersRestoreBlocksUntilTheKindChanges) {
    ASSERT_TRUE(Build(ECapsProfile::Full));
    quad.reset(MakeQuad());
    const SShaderKind& a = manager->m_Kinds[SHADER_ALPHA_EFFECT_FACTOR];
    const SShaderKind& b = manager->m_Kinds[SHADER_TEXT];
    const SShaderKind& bump = manager->m_Kinds[SHADER_BUMP_DIFFUSE];
    // The sequence expected below needs a kind with two passes and a re-apply block, so both are
    // checked before drawing.
    ASSERT_EQ(bump.iPassCount, 2);
    ASSERT_NE(bump.dwReapplyBlock, kNoStateBlock);

    ClearRecordedCalls(graph.m_lpDevice);
    Draw(SHADER_ALPHA_EFFECT_FACTOR);
    Draw(SHADER_ALPHA_EFFECT_FACTOR);
    EXPECT_EQ(Only("Apply"), (std::vector<std::string>{Apply(a.dwPassBlock[0]), Apply(a.dwRestoreBlock),
                                                        Apply(a.dwPassBlock[0]), Apply(a.dwRestoreBlock)}))
        << "outside a batch every draw restores";

    ClearRecordedCalls(graph.m_lpDevice);
    manager->BeginBatch();
    Draw(SHADER_ALPHA_EFFECT_FACTOR);
    Draw(SHADER_ALPHA_EFFECT_FACTOR);
    Draw(SHADER_TEXT);
    Draw(SHADER_BUMP_DIFFUSE);
    Draw(SHADER_BUMP_DIFFUSE);
    manager->EndBatch();
    // The second draw of the first kind applies nothing. The change to the text kind first brings
    // the pending restore. The second bump draw uses the re-apply block in place of its first pass
    // block, then applies pass two again. EndBatch restores the last kind.
    EXPECT_EQ(Only("Apply"),
              (std::vector<std::string>{Apply(a.dwPassBlock[0]), Apply(a.dwRestoreBlock), Apply(b.dwPassBlock[0]),
                                        Apply(b.dwRestoreBlock), Apply(bump.dwPassBlock[0]), Apply(bump.dwPassBlock[1]),
                                        Apply(bump.dwReapplyBlock), Apply(bump.dwPassBlock[1]),
                                        Apply(bump.dwRestoreBlock)}));
    // Deferring blocks must not drop any geometry: two draws of the first kind, one of text and
    // two two-pass bump draws make 2 + 1 + 4 = 7.
    EXPECT_EQ(Only("Draw").size(), 7u);
    EXPECT_EQ(manager->m_iLastKindDrawn, SHADER_BUMP_DIFFUSE);
}

// A two-pass kind without a re-apply block drawn twice in a batch must not draw its first
// pass with the second pass's state.
TEST_F(TexShaderRecording, BatchedMultiPassKindWithoutReapplyBlockAppliesItsFirstPassAgain) {
    ASSERT_TRUE(Build(ECapsProfile::FixedFunction));
    quad.reset(MakeQuad());
    const SShaderKind& k = manager->m_Kinds[SHADER_NORMAL_WITHDETAILS];
    ASSERT_EQ(k.iPassCount, 2);
    ClearRecordedCalls(graph.m_lpDevice);
    manager->BeginBatch();
    Draw(SHADER_NORMAL_WITHDETAILS);
    Draw(SHADER_NORMAL_WITHDETAILS);
    manager->EndBatch();
    // The first pass block is applied again straight after the second, with no restore between the
    // two draws; the one restore comes from EndBatch.
    EXPECT_EQ(Only("Apply"), (std::vector<std::string>{Apply(k.dwPassBlock[0]), Apply(k.dwPassBlock[1]),
                                                        Apply(k.dwPassBlock[0]), Apply(k.dwPassBlock[1]),
                                                        Apply(k.dwRestoreBlock)}));
}

TEST_F(TexShaderRecording, UnbuiltKindDrawsNothingAndUnknownKindsAreIgnored) {
    ASSERT_TRUE(Build(ECapsProfile::FixedFunction));
    quad.reset(MakeQuad());
    ASSERT_EQ(manager->m_Kinds[SHADER_BUMP].iPassCount, 0);
    ClearRecordedCalls(graph.m_lpDevice);
    // The values -1 and SHADER_COUNT lie just outside the valid range at either end, and 1000 lies
    // far beyond it.
    for (int kind : {static_cast<int>(SHADER_BUMP), -1, static_cast<int>(SHADER_COUNT), 1000}) Draw(kind);
    EXPECT_TRUE(Only("Draw").empty());
    EXPECT_TRUE(Only("Apply").empty());
    // SHADER_NORMAL is used here with a mesh that holds nothing and then with a null one, so what
    // is tested is the mesh and not an invalid kind number.
    Mesh empty;
    manager->RenderMesh(SShaderMesh{SHADER_NORMAL, &empty, {}});
    manager->RenderMesh(SShaderMesh{SHADER_NORMAL, nullptr, {}});
    EXPECT_TRUE(Only("Draw").empty());
}

TEST_F(TexShaderRecording, StagesTakeTheirSlotsAndAreBoundOnlyWhenTheirTextureChanges) {
    ASSERT_TRUE(Build(ECapsProfile::Full));
    quad.reset(MakeQuad());
    CTexture a, b;
    graph.CreateTexture(a, 4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0);
    graph.CreateTexture(b, 4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0);
    ASSERT_TRUE(a.m_lpTexture && b.m_lpTexture);
    ClearRecordedCalls(graph.m_lpDevice);
    Draw(SHADER_TEX2_MODULATE, &a, &b);  // stage 0 <- slot 0, stage 1 <- slot 1
    Draw(SHADER_TEX2_MODULATE, &a, &b);  // cached: no binding
    Draw(SHADER_TEX2_MODULATE, &b, nullptr);  // a null slot keeps the stage's texture
    std::vector<std::string> binds = Only("SetTexture ");
    // The first draw binds both stages, the second binds none, and the third binds stage 0 alone.
    ASSERT_EQ(binds.size(), 3u);
    EXPECT_EQ(binds[0].rfind("SetTexture 0 ", 0), 0u);
    EXPECT_EQ(binds[1].rfind("SetTexture 1 ", 0), 0u);
    EXPECT_EQ(binds[2].rfind("SetTexture 0 ", 0), 0u);
    // "SetTexture 0 " is 13 characters long, so what remains of each string is the texture that
    // was bound.
    EXPECT_EQ(binds[1].substr(13), binds[2].substr(13)) << "stage 0 now holds what stage 1 had";
    // The cache holds CTexture addresses, and both stages now point at b: stage 0 by the last
    // draw, stage 1 because its null slot left it alone.
    EXPECT_EQ(g_StageTextureCache[0], &b);
    EXPECT_EQ(g_StageTextureCache[1], &b);
    // The cache is global and holds addresses of textures local to this test, so it is reset
    // before they are released and go out of scope.
    manager->ResetStates();
    EXPECT_EQ(g_StageTextureCache[0], nullptr);
    a.ReleaseTexture();
    b.ReleaseTexture();
}

TEST_F(TexShaderRecording, FillModeFollowsTheWireframeSwitch) {
    ASSERT_TRUE(Build(ECapsProfile::Full));
    quad.reset(MakeQuad());
    ClearRecordedCalls(graph.m_lpDevice);
    g_bWireframe = true;
    Draw(SHADER_NORMAL);
    Draw(SHADER_NORMAL);
    // The switch is global and has to be put back before the test ends. No ASSERT stands between
    // the two assignments, so none can leave it on.
    g_bWireframe = false;
    Draw(SHADER_NORMAL);
    // State 8 is the fill mode, where 2 is wireframe and 3 is solid. Three draws give two calls
    // because the second finds the mode already set.
    EXPECT_EQ(Only("SetRenderState 8 "), (std::vector<std::string>{"SetRenderState 8 2", "SetRenderState 8 3"}));
}

TEST_F(TexShaderRecording, TextureFactorReachesTheStatesAndThePixelConstant) {
    ASSERT_TRUE(Build(ECapsProfile::Full));
    IDirect3DDevice8* d = graph.m_lpDevice;
    struct SCase {
        bool alpha;
        float value;
        D3DCOLOR colour;
        DWORD factor;
        float c0[4];
    };
    // The colour is packed as ARGB while the constant is in RGBA order, so 0x80FF4000 becomes 1,
    // 64/255, 0, 128/255. For an alpha of 0.5 the state gets 127.5 cut to 0x7F over white, but the
    // constant gets exactly 0.5 in its first and last components.
    const SCase cases[] = {
        {false, 0, 0x80FF4000u, 0x80FF4000u, {1.0f, 64 / 255.0f, 0.0f, 128 / 255.0f}},
        {true, 0.5f, 0, 0x7FFFFFFFu, {0.5f, 0, 0, 0.5f}},
        {true, 1.5f, 0, 0xFFFFFFFFu, {1, 0, 0, 1}},   // out of range: clamped, never wrapped
        {true, -2.0f, 0, 0x00FFFFFFu, {0, 0, 0, 0}},
    };
    for (const SCase& c : cases) {
        c.alpha ? manager->SetTextureFactorAlpha(c.value, 3) : manager->SetTextureFactor(c.colour, 3);
        DWORD factor = 0;
        d->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
        EXPECT_EQ(factor, c.factor);
        float c0[4];
        d->GetPixelShaderConstant(0, c0, 1);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(c0[i], c.c0[i], 1e-6f) << i;
    }
    manager->SetTextureFactor(0x12345678u, 1);  // states only
    float c0[4];
    d->GetPixelShaderConstant(0, c0, 1);
    // The last case left the constant at zero. The red byte 0x34 would have made this component
    // about 0.2, so reading 0 shows that the constant was not written.
    EXPECT_EQ(c0[0], 0.0f);
}

TEST_F(TexShaderRecording, ShaderMatricesAreTransposedIntoTheConstants) {
    ASSERT_TRUE(Build(ECapsProfile::Full));
    D3DXMATRIX a, b;
    // Every element gets a different value, so a swapped row and column shows up: a._21 is 4 while
    // a._12 is 1.
    for (int i = 0; i < 16; ++i) {
        (&a._11)[i] = static_cast<float>(i);
        (&b._11)[i] = static_cast<float>(100 + i);
    }
    manager->SetShaderMatrices(a, b);
    // Seven registers are read: three hold the first three columns of a and four hold all of b.
    // The fourth column of a has no register, as c3 already starts b.
    float c[7][4];
    graph.m_lpDevice->GetVertexShaderConstant(0, c, 7);
    EXPECT_EQ(c[0][1], a._21);  // c0 = first column of a
    EXPECT_EQ(c[2][3], a._43);
    EXPECT_EQ(c[3][2], b._31);  // c3.. = columns of b
    EXPECT_EQ(c[6][0], b._14);
}

TEST_F(TexShaderRecording, AddressingClampsToBorderWhereTheDeviceHasIt) {
    for (auto profile : {ECapsProfile::Full, ECapsProfile::Minimal}) {
        ASSERT_TRUE(Build(profile));
        // Only the U direction is asked to clamp, so the V check shows that the two directions are
        // set independently.
        manager->SetAddress(1, true, false);
        DWORD u = 0, v = 0;
        graph.m_lpDevice->GetTextureStageState(1, D3DTSS_ADDRESSU, &u);
        graph.m_lpDevice->GetTextureStageState(1, D3DTSS_ADDRESSV, &v);
        // The expected mode follows the flag found for the device, so the same line covers both
        // outcomes without tying them to a profile name.
        EXPECT_EQ(u, graph.m_bBorderAddressing ? D3DTADDRESS_BORDER : D3DTADDRESS_CLAMP) << ProfileName(profile);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));
    }
}

// Without pixel programs the bloom filters cannot be built: the option goes off in cfg.ini.
TEST_F(TexShaderRecording, BloomIsSwitchedOffWhenItsFiltersCannotBeBuilt) {
    // This is the path that SetUp gave to the options manager, so the test reads the very file
    // that Init may change.
    const std::string ini = (dir.Path() / "cfg.ini").string();
    struct SCase {
        ECapsProfile profile;
        int bloom;  // what cfg.ini holds afterwards (7: untouched)
    };
    for (const SCase& c : {SCase{ECapsProfile::Full, 7}, SCase{ECapsProfile::PixelShader11, 7},
                           SCase{ECapsProfile::FixedFunction, 0}, SCase{ECapsProfile::Minimal, 0},
                           SCase{ECapsProfile::NoPixelShaders, 0}, SCase{ECapsProfile::TwoStages, 7}}) {
        // 7 is neither on nor off as such a switch is usually stored, so even a rewrite to 1 would
        // be noticed. It is written anew for each profile because an earlier Build may have left
        // 0.
        WritePrivateProfileStringA("CONFIG", "Bloom", "7", ini.c_str());
        ASSERT_TRUE(Build(c.profile));
        // The fallback of -1 differs from both expected values, so a missing key fails the check.
        EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("CONFIG", "Bloom", -1, ini.c_str())), c.bloom)
            << ProfileName(c.profile);
    }
}

TEST_F(TexShaderRecording, PurgeDeletesEveryBlockAndInitRebuildsAfterAReset) {
    ASSERT_TRUE(Build(ECapsProfile::Full));
    int blocks = 0;
    // Each kind owns one block per pass, plus a restore and a re-apply block where it has them;
    // the comparisons add 1 or 0. A two-pass kind with both counts as 4.
    for (const SShaderKind& k : manager->m_Kinds)
        blocks += k.iPassCount + (k.dwRestoreBlock != kNoStateBlock) + (k.dwReapplyBlock != kNoStateBlock);
    ClearRecordedCalls(graph.m_lpDevice);
    manager->Purge();
    EXPECT_EQ(static_cast<int>(Only("DeleteStateBlock").size()), blocks);
    for (const SShaderKind& k : manager->m_Kinds) EXPECT_EQ(k.iPassCount, 0);
    EXPECT_EQ(manager->m_iPixelShaderCount, 0);
    // Build left the verdict true, so a false value that survives Init shows it was neither
    // measured again nor reset.
    manager->m_bLightingTestPassed = false;  // Init(false) keeps the last verdict
    ASSERT_TRUE(manager->Init(false));
    EXPECT_FALSE(manager->m_bLightingTestPassed);
    EXPECT_GT(manager->m_Kinds[SHADER_NORMAL].iPassCount, 0);
}

// A vertex-program draw binds its mesh's streams itself; the mesh drawn before it with the
// fixed pipeline must bind its own again afterwards rather than draw with the program's.
TEST_F(TexShaderRecording, VertexProgramDrawsDoNotLeaveTheirStreamsToTheNextMesh) {
    ASSERT_TRUE(Build(ECapsProfile::Full));
    // The test depends on this kind drawing through a vertex program, so that is confirmed before
    // the log is examined.
    ASSERT_EQ(manager->GetShaderUse(SHADER_MAPCOLORHIDE), 3);
    quad.reset(MakeQuad());
    // The vertex format differs from the quad's on purpose: 28 bytes here against 32 there. The
    // recorded strides then tell which mesh's stream was bound.
    Mesh hidden(3, 1, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, 0, 0, 0);
    ClearRecordedCalls(graph.m_lpDevice);
    Draw(SHADER_NORMAL);
    manager->RenderMesh(SShaderMesh{SHADER_MAPCOLORHIDE, &hidden, {}});
    Draw(SHADER_NORMAL);
    const std::string quadStream = "SetStreamSource 0 " + std::to_string(quad->m_iStride);
    const std::string hiddenStream = "SetStreamSource 0 " + std::to_string(hidden.m_iStride);
    // The third entry is the one that matters. If the quad were still taken as bound after the
    // program's draw, it would be missing and the quad would be read from the other mesh's buffer.
    EXPECT_EQ(Only("SetStreamSource"), (std::vector<std::string>{quadStream, hiddenStream, quadStream}));
    std::vector<std::string> shaders = Only("SetVertexShader");
    ASSERT_FALSE(shaders.empty());
    // In Direct3D 8 this call takes either a program handle or a vertex format code. Ending on the
    // quad's format shows that the fixed pipeline is active again.
    EXPECT_EQ(shaders.back(), "SetVertexShader " + std::to_string(quad->m_dwFVF));
    EXPECT_EQ(Only("Draw").size(), 3u);
}

// The specular test draws with its own target, transforms and depth state; the game's own come
// back afterwards, and no pixel program tried on the device during Init stays active.
TEST_F(TexShaderRecording, SpecularTestAndInitLeaveTheDeviceAsTheyFoundIt) {
    // Build is not used here because it presets the verdict and calls Init(false), whereas this
    // test needs the measurement to run.
    ASSERT_TRUE(Create(WindowedMode(), ECapsProfile::Full));
    IDirect3DDevice8* d = graph.m_lpDevice;
    D3DXMATRIX projection;
    // A projection with distinctive values is set, so one left by the specular test would not
    // compare equal.
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.5f, 0.5f, 500.0f);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    IDirect3DSurface8* before = nullptr;
    d->GetRenderTarget(&before);
    manager = std::make_unique<TexShaderManager>();
    ASSERT_TRUE(manager->Init(true));
    EXPECT_FALSE(manager->m_bLightingTestPassed) << "the recording device draws nothing, so no highlight";
    // Each variable starts at the opposite of what is expected, so a getter that writes nothing
    // cannot pass.
    DWORD z = 0, ps = 1;
    d->GetRenderState(D3DRS_ZENABLE, &z);
    d->GetPixelShader(&ps);
    EXPECT_EQ(z, static_cast<DWORD>(TRUE));
    EXPECT_EQ(ps, 0u);
    BOOL enabled = TRUE;
    d->GetLightEnable(0, &enabled);
    EXPECT_FALSE(enabled);
    D3DMATRIX now;
    d->GetTransform(D3DTS_PROJECTION, &now);
    // D3DMATRIX is sixteen floats without padding, so a byte comparison covers the whole matrix
    // and demands the exact values back.
    EXPECT_EQ(std::memcmp(&now, &projection, sizeof(now)), 0);
    IDirect3DSurface8* after = nullptr;
    d->GetRenderTarget(&after);
    EXPECT_EQ(after, before);
    // GetRenderTarget adds a reference each time. Both are held until after the comparison, so the
    // first surface cannot be freed and its address reused in between.
    if (before) before->Release();
    if (after) after->Release();
}

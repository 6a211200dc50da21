// The render-state kinds: each kind's variants in the order they are tried, with what each
// needs of the device. A variant's settings are written once per pass through CStates,
// either straight to the device (validation on the device) or into a recording block; the
// states it touched tell the restore block what to put back.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"

namespace {

// Texture arguments use only a few low bits, so this value cannot be mistaken for a real one. Op
// skips the device call for it, and the stage keeps the argument that was set before.
constexpr DWORD kKeep = 0xFFFFFFFFu;  // an argument the setting leaves as it is
// INV is a modifier and is or-ed onto an argument: D | INV reads one minus the diffuse colour. M
// is the temporary register, which a stage fills when Temp was called for it.
constexpr DWORD T = D3DTA_TEXTURE, C = D3DTA_CURRENT, D = D3DTA_DIFFUSE, F = D3DTA_TFACTOR, S = D3DTA_SPECULAR,
                M = D3DTA_TEMP, INV = D3DTA_COMPLEMENT;

// A state a pass changes: a render state, a stage state, or the pixel program.
struct SKey {
    int iKind;  // 0 render state, 1 stage state, 2 pixel program
    DWORD dwStage;
    DWORD dwType;
    // The default comparison goes by kind, then stage, then type. std::set needs the ordering to
    // hold each state once, and std::find in WriteDefaults needs the equality that comes with it.
    auto operator<=>(const SKey&) const = default;
};
constexpr int kRS = 0, kTSS = 1, kPS = 2;

// The stage is fixed at 0 for render states, so that two keys for the same state compare equal.
SKey RSKey(D3DRENDERSTATETYPE s) { return SKey{kRS, 0, s}; }
SKey TSSKey(DWORD stage, D3DTEXTURESTAGESTATETYPE t) { return SKey{kTSS, stage, t}; }

// The value a restore block puts back: the default state of the manager, and Direct3D's own
// default for the states it does not name.
DWORD DefaultRenderState(DWORD state) {
    switch (state) {
    case D3DRS_SRCBLEND: return D3DBLEND_ONE;
    case D3DRS_DESTBLEND: return D3DBLEND_ZERO;
    case D3DRS_CULLMODE: return D3DCULL_CCW;
    case D3DRS_ALPHAREF: return 1;
    // Together with the reference value 1 this drops alpha 0 and 1 and lets 2 to 255 pass. A kind
    // that wants another limit writes D3DRS_ALPHAREF itself, and its restore block brings back the
    // 1.
    case D3DRS_ALPHAFUNC: return D3DCMP_GREATER;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_FOGENABLE: return FALSE;
    // Lit colours come from the material unless a pass asks for the vertex colour through
    // VertexDiffuse or VertexEmissive.
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE: return D3DMCS_MATERIAL;
    case D3DRS_TEXTUREFACTOR: return 0xFFFFFFFFu;
    // Right only for states that are switches. A pass that begins to set a state with other values
    // needs its own case above, or the restore block would write 1 into it.
    default: return TRUE;  // blending, Z, Z write, specular, lighting, clipping
    }
}

DWORD DefaultStageState(DWORD stage, DWORD type) {
    switch (type) {
    // By default stage 0 multiplies texture and diffuse colour and the chain ends at stage 1.
    // Restoring a kind that used four stages therefore switches stages 1 to 3 off again.
    case D3DTSS_COLOROP: return stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    case D3DTSS_ALPHAOP: return stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    case D3DTSS_COLORARG1:
    case D3DTSS_ALPHAARG1: return D3DTA_TEXTURE;
    case D3DTSS_COLORARG2: return stage == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT;
    case D3DTSS_ALPHAARG2:
    case D3DTSS_COLORARG0:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_RESULTARG: return D3DTA_CURRENT;
    // The first four stages share coordinate set 0, unlike Direct3D's own default of one set per
    // stage. That is why a kind that wants set 1 in stage 1 has to say TexCoord(1, 1).
    case D3DTSS_TEXCOORDINDEX: return stage < 4 ? 0 : stage;
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_ADDRESSW: return D3DTADDRESS_WRAP;
    // Zero also serves the float states, since the bit pattern of 0.0f is 0, and it is the value
    // that disables the texture transform.
    default: return 0;  // transform flags, bump matrix, luminance scale and offset
    }
}

// Writes one pass's settings and notes what they touch.
class CStates {
public:
    // Either pointer may be null. The trial run passes no slot table, and the restore, reapply and
    // undo writers pass neither, so their calls reach the device without being noted.
    CStates(IDirect3DDevice8* device, std::set<SKey>* touched, int* slots)
        : m_pDevice(device), m_pTouched(touched), m_pSlots(slots) {}

    // Between BeginStateBlock and EndStateBlock the device records such a call instead of applying
    // it, so the same setter serves the trial run and the recording.
    void RS(D3DRENDERSTATETYPE s, DWORD v) {
        m_pDevice->SetRenderState(s, v);
        Touch(RSKey(s));
    }
    void TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) {
        m_pDevice->SetTextureStageState(stage, t, v);
        Touch(TSSKey(stage, t));
    }
    // a0 is the third argument and matters only to operations with three inputs:
    // D3DTOP_MULTIPLYADD gives a0 + a1 * a2.
    void Colour(DWORD stage, DWORD op, DWORD a1 = kKeep, DWORD a2 = kKeep, DWORD a0 = kKeep) {
        Op(stage, D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_COLORARG0, op, a1, a2, a0);
    }
    void Alpha(DWORD stage, DWORD op, DWORD a1 = kKeep, DWORD a2 = kKeep, DWORD a0 = kKeep) {
        Op(stage, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_ALPHAARG0, op, a1, a2, a0);
    }
    void Both(DWORD stage, DWORD op, DWORD a1 = kKeep, DWORD a2 = kKeep) {
        Colour(stage, op, a1, a2);
        Alpha(stage, op, a1, a2);
    }
    // The stage samples texture slot `slot` of the draw request.
    void Slot(int stage, int slot) {
        // Only fills the table and makes no device call. A stage without a Slot call keeps the -1
        // that BuildVariant put there.
        if (m_pSlots) m_pSlots[stage] = slot;
    }
    void TexCoord(DWORD stage, DWORD index) { TSS(stage, D3DTSS_TEXCOORDINDEX, index); }
    void Transform(DWORD stage, DWORD flags) { TSS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, flags); }
    void Clamp(DWORD stage) {
        TSS(stage, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        TSS(stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    void Wrap(DWORD stage) {
        TSS(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        TSS(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }
    // Sends the stage's result to the temporary register, so the next stage still finds the old
    // CURRENT. After Temp(0), CURRENT in stage 1 is the diffuse colour, and the result of stage 0
    // is read as M.
    void Temp(DWORD stage) { TSS(stage, D3DTSS_RESULTARG, D3DTA_TEMP); }
    void Bump(DWORD stage, float m00, float m01, float m10, float m11, float scale, float offset) {
        // Stage states are 32-bit integers, so the floats travel as their bit patterns: 1.0f is
        // passed as 0x3F800000. A plain cast would pass 1.
        TSS(stage, D3DTSS_BUMPENVMAT00, Bits(m00));
        TSS(stage, D3DTSS_BUMPENVMAT01, Bits(m01));
        TSS(stage, D3DTSS_BUMPENVMAT10, Bits(m10));
        TSS(stage, D3DTSS_BUMPENVMAT11, Bits(m11));
        Luminance(stage, scale, offset);
    }
    void Luminance(DWORD stage, float scale, float offset) {
        TSS(stage, D3DTSS_BUMPENVLSCALE, Bits(scale));
        TSS(stage, D3DTSS_BUMPENVLOFFSET, Bits(offset));
    }
    void Blend(DWORD src, DWORD dst) {
        RS(D3DRS_SRCBLEND, src);
        RS(D3DRS_DESTBLEND, dst);
    }
    void NoZWrite() { RS(D3DRS_ZWRITEENABLE, FALSE); }
    void NoZ() { RS(D3DRS_ZENABLE, FALSE); }
    void Unlit() { RS(D3DRS_LIGHTING, FALSE); }
    void AlphaTest() { RS(D3DRS_ALPHATESTENABLE, TRUE); }
    void CullNone() { RS(D3DRS_CULLMODE, D3DCULL_NONE); }
    void VertexDiffuse() { RS(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1); }
    void VertexEmissive() { RS(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1); }
    void Specular(bool on) { RS(D3DRS_SPECULARENABLE, on ? TRUE : FALSE); }
    void Factor(D3DCOLOR colour) { RS(D3DRS_TEXTUREFACTOR, colour); }
    // The key has neither stage nor type, as there is one pixel program for the device.
    // WriteDefaults puts back handle 0, the fixed-function stages.
    void PixelShader(DWORD handle) {
        m_pDevice->SetPixelShader(handle);
        Touch(SKey{kPS, 0, 0});
    }
    // Not noted as touched: no restore block puts vertex program constants back.
    void VSConst(DWORD reg, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        m_pDevice->SetVertexShaderConstant(reg, v, 1);
    }
    // The filtering of the options, as the device wrapper sets it.
    void Filter(int stage) { graph.SetTextureFilter(stage); }

private:
    static DWORD Bits(float f) {
        DWORD d;
        std::memcpy(&d, &f, 4);
        return d;
    }
    void Op(DWORD stage, D3DTEXTURESTAGESTATETYPE opType, D3DTEXTURESTAGESTATETYPE arg1,
            D3DTEXTURESTAGESTATETYPE arg2, D3DTEXTURESTAGESTATETYPE arg0, DWORD op, DWORD a1, DWORD a2, DWORD a0) {
        TSS(stage, opType, op);
        if (a1 != kKeep) TSS(stage, arg1, a1);
        if (a2 != kKeep) TSS(stage, arg2, a2);
        if (a0 != kKeep) TSS(stage, arg0, a0);
    }
    // The set is shared by the passes of a variant, so in the end it holds each state that some
    // pass changed, once.
    void Touch(const SKey& key) {
        if (m_pTouched) m_pTouched->insert(key);
    }

    IDirect3DDevice8* m_pDevice;
    std::set<SKey>* m_pTouched;
    int* m_pSlots;
};

// Puts back the default of every state in `states` but those in `keep`.
void WriteDefaults(CStates& out, const std::set<SKey>& states, const std::vector<SKey>& keep) {
    for (const SKey& key : states) {
        // A state in `keep` is passed over and stays as the kind's last pass left it.
        if (std::find(keep.begin(), keep.end(), key) != keep.end()) continue;
        if (key.iKind == kRS)
            out.RS(static_cast<D3DRENDERSTATETYPE>(key.dwType), DefaultRenderState(key.dwType));
        else if (key.iKind == kTSS)
            out.TSS(key.dwStage, static_cast<D3DTEXTURESTAGESTATETYPE>(key.dwType),
                    DefaultStageState(key.dwStage, key.dwType));
        else
            out.PixelShader(0);
    }
}

}  // namespace

struct TexShaderManager::SVariant {
    bool bNeeds = true;          // the capabilities the variant needs are there
    // The setter runs once per pass with pass numbers from 0. A pass starts from what the previous
    // ones left, so it has to write only what differs.
    int iPasses = 1;
    bool bLive = false;          // validated on the device before it is recorded
    // For variants that rely on values they do not write themselves.
    bool bResetFirst = false;    // ResetStates before the variant
    bool bRestore = true;        // false: the kind has no restore block
    // The restore block then holds restoreExtra alone, and the list of touched states is not used.
    bool bRestoreOnlyExtra = false;
    // Points at the manager's handle and does not copy it; null means that the kind brings no
    // program of its own. The same holds for the pixel program below.
    DWORD* pVertexShader = nullptr;
    DWORD* pPixelShader = nullptr;
    bool bSpecularX4 = false;
    // Called once per pass while recording, and once more before that when bLive is set, so it
    // must make the same calls each time. It must also hold its captures by value, because it runs
    // after KindVariants has returned.
    std::function<void(CStates&, int pass)> set;
    std::function<void(CStates&)> restoreExtra;  // written after the defaults
    std::vector<SKey> keep;                      // changed states the restore block leaves
    std::function<void(CStates&)> reapply;
};

// Tries to turn one variant into recorded state blocks. It works on a copy of the kind's record
// and stores that copy only at the end, so a false return leaves m_Kinds as it was and the caller
// can go on to the next variant.
bool TexShaderManager::BuildVariant(int kind, int index, const SVariant& v) {
    if (!v.bNeeds) return false;
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!d) return false;
    if (v.bResetFirst) ResetStates();

    SShaderKind rec = m_Kinds[kind];
    for (DWORD& b : rec.dwPassBlock) b = kNoStateBlock;
    rec.dwRestoreBlock = kNoStateBlock;
    // -1 marks a stage that samples no slot; the recording run fills in the others through Slot.
    for (auto& pass : rec.iStageTextures)
        for (int& s : pass) s = -1;
    // Holds every block made so far: passes, restore and reapply. Each failure path deletes them
    // through discard, or they would stay on the device with nobody knowing their handles.
    std::vector<DWORD> made;
    auto discard = [&] {
        for (DWORD b : made) d->DeleteStateBlock(b);
    };
    try {
        // ValidateDevice judges the states the device holds, so the passes are really set here,
        // one on top of the other, before anything is recorded.
        if (v.bLive) {
            std::set<SKey> tried;
            for (int pass = 0; pass < v.iPasses; ++pass) {
                CStates live(d, &tried, nullptr);
                v.set(live, pass);
                DWORD passes = 0;
                if (FAILED(d->ValidateDevice(&passes))) {
                    // Arguments the attempt left behind would fail the next variant's check.
                    CStates undo(d, nullptr, nullptr);
                    // `tried` also covers the passes that went through before the failing one, so
                    // their settings are taken back as well.
                    WriteDefaults(undo, tried, {});
                    ResetStates();
                    return false;
                }
            }
        }

        std::set<SKey> touched;
        for (int pass = 0; pass < v.iPasses; ++pass) {
            if (FAILED(d->BeginStateBlock())) {
                discard();
                return false;
            }
            CStates states(d, &touched, rec.iStageTextures[pass]);
            v.set(states, pass);
            DWORD passes = 0;
            // A live variant has been checked already and is not asked again. For the others the
            // answer is kept until the recording is closed, since returning earlier would leave
            // the device in recording mode.
            bool valid = v.bLive || SUCCEEDED(d->ValidateDevice(&passes));
            DWORD block = kNoStateBlock;
            if (FAILED(d->EndStateBlock(&block))) {
                discard();
                return false;
            }
            // Entered before `valid` is looked at, so that discard also deletes the block of a
            // pass that was refused.
            made.push_back(block);
            if (!valid) {
                discard();
                return false;
            }
            rec.dwPassBlock[pass] = block;
        }

        // Records what `body` writes into a block of its own and enters it in `made`. On failure
        // it returns kNoStateBlock, which the callers turn into a failed variant.
        auto makeBlock = [&](const std::function<void(CStates&)>& body) {
            DWORD block = kNoStateBlock;
            if (FAILED(d->BeginStateBlock())) return kNoStateBlock;
            CStates states(d, nullptr, nullptr);
            body(states);
            if (FAILED(d->EndStateBlock(&block))) return kNoStateBlock;
            made.push_back(block);
            return block;
        };

        if (v.bRestore) {
            rec.dwRestoreBlock = makeBlock([&](CStates& r) {
                // Defaults first and extras after them, so that an extra wins where both write the
                // same state. SHADER_DETAIL_BLEND depends on this order.
                if (!v.bRestoreOnlyExtra) WriteDefaults(r, touched, v.keep);
                if (v.restoreExtra) v.restoreExtra(r);
            });
            if (rec.dwRestoreBlock == kNoStateBlock) {
                discard();
                return false;
            }
        }
        if (v.reapply) {
            rec.dwReapplyBlock = makeBlock(v.reapply);
            if (rec.dwReapplyBlock == kNoStateBlock) {
                discard();
                return false;
            }
        }
    } catch (...) {
        discard();
        return false;
    }

    rec.iPassCount = v.iPasses;
    rec.pVertexShader = v.pVertexShader;
    rec.pPixelShader = v.pPixelShader;
    rec.bSpecularX4 = v.bSpecularX4;
    rec.iVariant = index;
    // Reached only with every block in place. The record now holds the handles, and discard must
    // not run any more.
    m_Kinds[kind] = rec;
    // A variant tried on the device leaves it as its own restore block puts it.
    if (v.bLive && rec.dwRestoreBlock != kNoStateBlock) d->ApplyStateBlock(rec.dwRestoreBlock);
    return true;
}

// Describes the ways to draw a kind without touching the device. Richer variants stand before
// simpler ones, because BuildKind stops at the first that can be built; a new fallback belongs at
// the end of its list. An empty list means that the kind cannot be built.
std::vector<TexShaderManager::SVariant> TexShaderManager::KindVariants(int kind) {
    const int stages = graph.m_iTextureBlendStages;
    const int tex = graph.m_iSimultaneousTextures;
    const bool temp = graph.m_bTempArgument != 0;
    const bool bump = graph.m_bBumpEnvMap != 0;
    const bool proj = graph.m_bProjectedTextures != 0;
    const bool highlightOk = m_bLightingTestPassed;
    // Asks for both: the device supports programs and this one has a handle. A program without a
    // handle makes the variant step aside for the next.
    auto ps = [&](int i) { return graph.m_bPixelShaders && m_PixelShaders[i] != 0; };
    auto vs = [&](int i) { return graph.m_bVertexShaders && m_VertexShaders[i] != 0; };
    const D3DCOLOR halfFactor = 0x7FFFFFFFu;  // white, alpha trunc(0.5 x 255)

    // Shorthands for the common endings of a pass.
    auto blendAlpha = [](CStates& s) { s.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA); };
    auto blendAdd = [](CStates& s) { s.Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE); };
    // Wraps a setter for a single pass; the pass number is dropped, as it can only be 0.
    auto one = [](std::function<void(CStates&)> f) {
        SVariant v;
        v.set = [f](CStates& s, int) { f(s); };
        return v;
    };
    // Takes the variant by value and hands back the changed copy, so that a list entry with one
    // unusual field can be written as a single expression.
    auto with = [](SVariant v, auto change) {
        change(v);
        return v;
    };
    // The setter reads the handle through the pointer when it runs, selects the program and then
    // writes the rest of the pass. bNeeds is filled in from ps, so a caller with further
    // conditions must join them with it and not overwrite it.
    auto pixelShader = [&](int index, bool live, std::function<void(CStates&)> f) {
        SVariant v;
        v.bNeeds = ps(index);
        v.bLive = live;
        v.pPixelShader = &m_PixelShaders[index];
        DWORD* handle = &m_PixelShaders[index];
        v.set = [handle, f](CStates& s, int) {
            s.PixelShader(*handle);
            f(s);
        };
        return v;
    };
    // Kinds 23 and 54 put back the filtering of the options on stages 0 and 1.
    auto filters = [](CStates& s) {
        s.Filter(0);
        s.Filter(1);
    };
    // Kinds 63-65: stages 0..n-1 take slots and coordinate sets 0..n-1, all clamped.
    auto filterTaps = [](int n) {
        return [n](CStates& s) {
            for (int st = 0; st < n; ++st) {
                s.Slot(st, st);
                s.TexCoord(static_cast<DWORD>(st), static_cast<DWORD>(st));
                s.Clamp(static_cast<DWORD>(st));
            }
        };
    };

    std::vector<SVariant> variants;
    switch (kind) {
    case SHADER_NORMAL:
        // CURRENT in stage 0 is the diffuse colour, so this gives the same picture as the default
        // states: texture times diffuse. That leaves nothing for a restore block to put back.
        variants.push_back(with(one([](CStates& s) {
                                    s.Slot(0, 0);
                                    s.Colour(0, D3DTOP_MODULATE, T, C);
                                }),
                                [](SVariant& v) { v.bRestore = false; }));
        break;
    case SHADER_SPECMAP: {
        // In one pass: base times diffuse goes to the temporary register, then stage 1 adds map
        // times specular to it. Specular is switched off because the device would otherwise add
        // the highlight a second time after the stages.
        SVariant a = one([](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_MODULATE, T, C);
            s.Alpha(0, D3DTOP_SELECTARG1, C);
            s.Temp(0);
            s.Slot(1, 1);
            s.TexCoord(1, 0);
            s.Colour(1, D3DTOP_MULTIPLYADD, T, S, M);
            s.Alpha(1, D3DTOP_SELECTARG1, C);
            s.Specular(false);
        });
        a.bNeeds = stages >= 2 && tex >= 2 && temp && highlightOk;
        variants.push_back(a);
        SVariant b = pixelShader(kPSSpecMap, true, [](CStates& s) {
            s.Slot(0, 0);
            s.Slot(1, 1);
            s.TexCoord(1, 0);
            s.Specular(true);
        });
        b.bSpecularX4 = true;
        variants.push_back(b);
        SVariant c;
        // The same sum built up in the frame buffer. Pass 0 draws the highlight alone, pass 1
        // multiplies it by the map, pass 2 adds base times diffuse. With highlight 0.5, map 0.4
        // and a lit base of 0.3 the pixel goes 0.5, 0.2, 0.5.
        c.iPasses = 3;
        c.set = [](CStates& s, int pass) {
            if (pass == 0) {  // the specular highlight alone
                // Diffuse minus itself is black, so only the specular colour, which the device
                // adds after the stages, reaches the screen.
                s.Colour(0, D3DTOP_SUBTRACT, D, D);
                s.Alpha(0, D3DTOP_SELECTARG2);
                s.RS(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
            } else if (pass == 1) {
                s.Slot(0, 1);
                s.Colour(0, D3DTOP_SELECTARG1, T);
                s.RS(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
                s.Specular(false);
                s.NoZWrite();
                // Source times destination plus nothing: the frame buffer is multiplied by the
                // map.
                s.Blend(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
            } else {
                s.Slot(0, 0);
                s.Colour(0, D3DTOP_MODULATE, T, D);
                s.Blend(D3DBLEND_ONE, D3DBLEND_ONE);
            }
        };
        // Source blend and specular source already stand at their defaults after the last pass, so
        // the restore block names only the three states below.
        c.bRestoreOnlyExtra = true;
        c.restoreExtra = [](CStates& s) {
            s.RS(D3DRS_ZWRITEENABLE, TRUE);
            s.RS(D3DRS_DESTBLEND, D3DBLEND_ZERO);
            s.RS(D3DRS_SPECULARENABLE, TRUE);
        };
        variants.push_back(c);
        break;
    }
    case SHADER_ALPHA_SI:
    case SHADER_ALPHA_SI_ADD: {
        bool add = kind == SHADER_ALPHA_SI_ADD;
        variants.push_back(one([add](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_SELECTARG1, T);
            if (add) {
                // Additive layers give the same sum in any order, and without depth writes they do
                // not hide one another.
                s.Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
                s.NoZWrite();
            } else {
                s.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            }
        }));
        break;
    }
    case SHADER_SPECMAP_ALPHA: {
        // As in the opaque kind, but stage 0 also keeps texture alpha times diffuse alpha in the
        // temporary register, and stage 1 passes that alpha on for the blend. Whether the device
        // can do it is left to the live check and not to the capability flags.
        SVariant a = one([=](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_MODULATE, T, C);
            s.Temp(0);
            s.Slot(1, 1);
            s.TexCoord(1, 0);
            s.Colour(1, D3DTOP_MULTIPLYADD, T, S, M);
            s.Alpha(1, D3DTOP_SELECTARG2, kKeep, M);
            s.Specular(false);
            blendAlpha(s);
        });
        a.bLive = true;
        variants.push_back(a);
        // Does without D3DTOP_MULTIPLYADD: map times specular gets stage 1 to itself, and stage 2
        // adds it to the temporary register.
        SVariant b = one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_MODULATE, T, C);
            s.Temp(0);
            s.Slot(1, 1);
            s.TexCoord(1, 0);
            s.Colour(1, D3DTOP_MODULATE, T, S);
            s.TexCoord(2, 0);
            s.Colour(2, D3DTOP_ADD, M, C);
            s.CullNone();
            blendAlpha(s);
        });
        b.bNeeds = stages >= 3 && tex >= 2 && temp && highlightOk;
        variants.push_back(b);
        SVariant c;
        c.iPasses = 2;
        c.bResetFirst = true;
        c.set = [=](CStates& s, int pass) {
            if (pass == 0) {
                s.Slot(0, 0);
                s.Colour(0, D3DTOP_MODULATE, T, C);
                s.CullNone();
                s.Specular(false);
                blendAlpha(s);
            } else {
                s.Slot(0, 1);
                s.Colour(0, D3DTOP_MODULATE, T, S);
                // Pass 0 has switched culling off and its states carry over, so the highlight pass
                // has to ask for culling again.
                s.RS(D3DRS_CULLMODE, D3DCULL_CCW);
                s.Blend(D3DBLEND_ONE, D3DBLEND_ONE);
            }
        };
        variants.push_back(c);
        break;
    }
    case SHADER_BUMP: {
        SVariant a = one([](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_MODULATE, T, D);
            s.Slot(1, 2);
            s.TexCoord(1, 0);
            // The map in this stage shifts the coordinates with which stage 2 looks up the
            // reflection. The identity matrix hands the shift on unscaled.
            s.Colour(1, D3DTOP_BUMPENVMAP, T, C);
            s.Bump(1, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
            s.Slot(2, 3);
            // Coordinates come from the reflection vector and not from the vertices. Three
            // components are kept, as a direction needs them.
            s.TexCoord(2, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
            s.Transform(2, D3DTTFF_COUNT3);
            s.Colour(2, D3DTOP_ADD, T, C);
            s.Specular(false);
        });
        // There is no second variant, so a device that lacks any of these cannot have the kind.
        a.bNeeds = stages >= 3 && tex >= 3 && bump;
        variants.push_back(a);
        break;
    }
    case SHADER_ALPHA_NORMAL_NOCULL:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_MODULATE, T, C);
            // Alpha is taken from the texture alone, so a faded material does not make the surface
            // more transparent.
            s.Alpha(0, D3DTOP_SELECTARG1, T);
            s.CullNone();
            s.AlphaTest();
            blendAlpha(s);
        }));
        break;
    case SHADER_SHADOW:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Clamp(0);
            s.Colour(0, D3DTOP_SELECTARG1, T);
            // The texture factor's alpha scales the shadow: texture alpha 0.8 with factor alpha
            // 0.5 blends at 0.4. Clamping keeps the picture from repeating beyond its edges.
            s.Alpha(0, D3DTOP_MODULATE, T, F);
            s.NoZWrite();
            s.AlphaTest();
            blendAlpha(s);
        }));
        break;
    case SHADER_OBJ_DETAILS:
        variants.push_back(with(one([=](CStates& s) {
                                    s.Slot(0, 0);
                                    s.Clamp(0);
                                    s.Both(0, D3DTOP_MODULATE, T, C);
                                    s.CullNone();
                                    s.NoZWrite();
                                    s.RS(D3DRS_NORMALIZENORMALS, TRUE);
                                    blendAlpha(s);
                                }),
                                [](SVariant& v) { v.keep = {RSKey(D3DRS_NORMALIZENORMALS)}; }));
        break;
    case SHADER_FIRE:
    case SHADER_FIRE_ADD: {
        bool add = kind == SHADER_FIRE_ADD;
        variants.push_back(one([add](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_MODULATE, T, C);
            s.Specular(false);
            s.CullNone();
            s.NoZWrite();
            s.Blend(D3DBLEND_SRCALPHA, add ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
        }));
        break;
    }
    case SHADER_ALPHA_COLOR_NOCULL:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_MODULATE, T, D);
            // Names no arguments, so it uses those that stand: texture and CURRENT when the stage
            // is at its defaults.
            s.Alpha(0, D3DTOP_MODULATE);
            s.CullNone();
            s.VertexDiffuse();
            blendAlpha(s);
        }));
        break;
    case SHADER_ALPHA_EFFECT_NOLIGHT:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_SELECTARG1, T);
            s.Unlit();
            s.NoZWrite();
            s.CullNone();
            s.AlphaTest();
            blendAlpha(s);
        }));
        break;
    case SHADER_ALPHA_EFFECT_LIGHT:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_MODULATE, T, C);
            s.NoZWrite();
            s.CullNone();
            s.AlphaTest();
            blendAlpha(s);
        }));
        break;
    case SHADER_ALPHA_EFFECT_CROSSHAIR:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_SELECTARG1, T);
            s.Alpha(0, D3DTOP_SELECTARG1);
            s.Unlit();
            // Without the depth test the quad is drawn over whatever is there, and Direct3D then
            // writes no depth either.
            s.NoZ();
            s.CullNone();
            s.AlphaTest();
            blendAdd(s);
        }));
        break;
    case SHADER_ONLYCOLOR:
        variants.push_back(one([=](CStates& s) {
            // No Slot call here: the stage samples nothing and passes the vertex colour through.
            s.Both(0, D3DTOP_SELECTARG2, kKeep, C);
            s.Unlit();
            blendAlpha(s);
        }));
        break;
    case SHADER_FACTOR_NOLIGHT:
    case SHADER_FACTOR:
        variants.push_back(one([=](CStates& s) {
            s.Both(0, D3DTOP_SELECTARG1, F);
            blendAlpha(s);
        }));
        break;
    case SHADER_SKYLAYER: {
        auto common = [=](CStates& s) {
            s.VertexDiffuse();
            s.VertexEmissive();
            s.AlphaTest();
            blendAlpha(s);
        };
        // The same texture is sampled twice, with coordinate sets 0 and 1, and the alphas are
        // multiplied; the colour is that of the first sample. Stage 2 then scales by the factor:
        // 0.8 x 0.5 x factor 0.5 gives alpha 0.2 where diffuse alpha is 1.
        SVariant a = one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_SELECTARG1, T);
            s.Alpha(0, D3DTOP_MODULATE, T, C);
            s.Slot(1, 0);
            s.TexCoord(1, 1);
            s.Colour(1, D3DTOP_SELECTARG2, kKeep, C);
            s.Alpha(1, D3DTOP_MODULATE, T, C);
            s.Colour(2, D3DTOP_SELECTARG2, kKeep, C);
            s.Alpha(2, D3DTOP_MODULATE, F, C);
            common(s);
        });
        a.bNeeds = stages >= 3;
        variants.push_back(a);
        // For two stages: the second sample is dropped, and stage 1 does the scaling by the
        // factor.
        SVariant b = one([=](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_MODULATE, T, C);
            s.Slot(1, 0);
            s.Colour(1, D3DTOP_SELECTARG2, kKeep, C);
            s.Alpha(1, D3DTOP_MODULATE, F, C);
            common(s);
        });
        b.bNeeds = stages >= 2;
        variants.push_back(b);
        variants.push_back(pixelShader(kPSAlphaMask, false, [=](CStates& s) {
            s.Slot(0, 0);
            s.Slot(1, 0);
            s.TexCoord(1, 1);
            s.VertexDiffuse();
            s.VertexEmissive();
            blendAlpha(s);
        }));
        break;
    }
    case SHADER_SKYLAYER_PAIR: {
        SVariant a = pixelShader(kPSSkyLayerPair, false, [=](CStates& s) {
            for (int st = 0; st < 4; ++st) {
                // Stages 0 and 1 take slot 0 with sets 0 and 1, stages 2 and 3 take slot 1 with
                // sets 0 and 1. So each of the two layers is sampled twice, which is why four
                // textures at once are needed.
                s.Slot(st, st / 2);
                s.TexCoord(static_cast<DWORD>(st), static_cast<DWORD>(st % 2));
            }
            s.VertexDiffuse();
            s.VertexEmissive();
            s.AlphaTest();
            blendAlpha(s);
        });
        a.bNeeds = a.bNeeds && tex >= 4;
        variants.push_back(a);
        break;
    }
    case SHADER_TEX2FACTOR_NOLIGHT: {
        SVariant a = one([](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_SELECTARG1, T);
            s.Slot(1, 1);
            // Cross-fades by the factor's alpha: 0 shows slot 0, 255 shows slot 1, and values
            // between mix them in proportion.
            s.Both(1, D3DTOP_BLENDFACTORALPHA, T, C);
        });
        a.bNeeds = stages >= 2 && tex >= 2;
        variants.push_back(a);
        break;
    }
    case SHADER_TEXFACTOR_NOLIGHT:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_MODULATE, T, F);
            s.AlphaTest();
            blendAlpha(s);
        }));
        break;
    case SHADER_ALPHA_EFFECT_FACTOR:
    case SHADER_ALPHA_EFFECT_FACTOR_ADD: {
        bool add = kind == SHADER_ALPHA_EFFECT_FACTOR_ADD;
        variants.push_back(one([add](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_MODULATE, T, F);
            s.NoZWrite();
            s.CullNone();
            if (add) {
                s.Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
            } else {
                s.AlphaTest();
                s.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            }
        }));
        break;
    }
    case SHADER_ONLYMATERIAL:
        variants.push_back(with(one([](CStates& s) { s.Both(0, D3DTOP_SELECTARG2, kKeep, C); }),
                                [](SVariant& v) { v.bRestore = false; }));
        break;
    case SHADER_SPECALPHA_LIGHT: {
        // Lit texture times the specular colour, added to the frame weighted by alpha. The
        // specular state is off, so the highlight counts only through stage 1.
        SVariant a = one([=](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_MODULATE, T, C);
            s.Colour(1, D3DTOP_MODULATE, S, C);
            s.Alpha(1, D3DTOP_SELECTARG2, kKeep, C);
            s.Specular(false);
            blendAdd(s);
        });
        a.bNeeds = stages >= 2 && highlightOk;
        variants.push_back(a);
        // Needs nothing of the device and has no highlight: the diffuse colour is squared instead,
        // so 0.5 becomes 0.25 while 1.0 stays, which narrows the bright part.
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_MODULATE, D, D);
            s.Alpha(0, D3DTOP_MODULATE);
            blendAdd(s);
        }));
        break;
    }
    case SHADER_ALPHA_LIGHT:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_MODULATE, T, D);
            s.AlphaTest();
            blendAlpha(s);
        }));
        break;
    case SHADER_WATER: {
        // Four stages: the map in slot 1 shifts the lookup into slot 2, that result goes to the
        // temporary register, stage 2 multiplies slot 0 by the diffuse colour, and stage 3 mixes
        // the two by diffuse alpha. The final alpha is the specular alpha.
        SVariant a = one([=](CStates& s) {
            s.VSConst(8, 0.5f, 0.5f, -0.25f, 1.0f);
            s.VSConst(14, 0.5f, 0.0f, 1.0f, 1.3f);
            s.Slot(0, 1);
            s.Colour(0, D3DTOP_BUMPENVMAP, T);
            s.Alpha(0, D3DTOP_SELECTARG1, F);
            s.Bump(0, 0.1f, 0.0f, 0.0f, 0.1f, 0.1f, 0.0f);
            s.Slot(1, 2);
            s.Colour(1, D3DTOP_SELECTARG1, T);
            s.Temp(1);
            s.Slot(2, 0);
            s.Colour(2, D3DTOP_MODULATE, D, T);
            s.Alpha(2, D3DTOP_SELECTARG2, kKeep, S);
            s.Colour(3, D3DTOP_BLENDDIFFUSEALPHA, M, C);
            s.Alpha(3, D3DTOP_SELECTARG2, kKeep, S);
            s.CullNone();
            blendAlpha(s);
        });
        a.bNeeds = stages >= 4 && tex >= 3 && bump && proj && temp && vs(kVSWater);
        a.bResetFirst = true;
        a.pVertexShader = &m_VertexShaders[kVSWater];
        // Texture filters are set through the graphic object and are not noted as touched, so the
        // restore block has to be told of them.
        a.restoreExtra = filters;
        variants.push_back(a);
        // Does the same shift without a vertex program. Coordinates come from the camera-space
        // position and are divided by their third component, so slot 2 is looked up in projection
        // over the surface.
        SVariant b = one([=](CStates& s) {
            s.Factor(halfFactor);
            s.Slot(0, 1);
            s.Clamp(0);
            s.Colour(0, D3DTOP_BUMPENVMAP, T);
            s.Alpha(0, D3DTOP_SELECTARG1, F);
            s.Bump(0, 0.1f, 0.0f, 0.0f, 0.1f, 0.1f, 0.0f);
            s.Slot(1, 2);
            s.Clamp(1);
            s.TexCoord(1, D3DTSS_TCI_CAMERASPACEPOSITION | 1);
            s.Transform(1, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
            s.Colour(1, D3DTOP_SELECTARG1, T);
            s.Slot(2, 0);
            // The factor's alpha is 127, so the mix is about 0.498 of the shifted lookup and 0.502
            // of the water texture.
            s.Colour(2, D3DTOP_BLENDFACTORALPHA, C, T);
            s.Alpha(2, D3DTOP_SELECTARG2, kKeep, D);
            s.NoZWrite();
            blendAlpha(s);
        });
        b.bNeeds = stages >= 4 && tex >= 3 && bump && proj && temp;
        variants.push_back(b);
        // Drops the bump stage: slot 2 is projected without a shift and mixed half and half with
        // the lit water texture, which two stages can do.
        SVariant c = one([=](CStates& s) {
            s.VertexDiffuse();
            s.Factor(halfFactor);
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_MODULATE, T, D);
            s.Alpha(0, D3DTOP_SELECTARG1, T);
            s.Slot(1, 2);
            s.Clamp(1);
            s.TexCoord(1, D3DTSS_TCI_CAMERASPACEPOSITION | 1);
            s.Transform(1, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
            s.Colour(1, D3DTOP_BLENDFACTORALPHA, C, T);
            s.Alpha(1, D3DTOP_SELECTARG2, kKeep, D);
            s.NoZWrite();
            blendAlpha(s);
        });
        c.bNeeds = stages >= 2 && tex >= 2 && proj;
        // The pass does not set clipping, so only this line brings it into the restore block.
        c.restoreExtra = [](CStates& s) { s.RS(D3DRS_CLIPPING, TRUE); };
        variants.push_back(c);
        // The last resort asks for no capabilities: water texture times diffuse, with the
        // transparency of the vertex alpha.
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_MODULATE, T, D);
            s.Alpha(0, D3DTOP_SELECTARG2, kKeep, D);
            s.NoZWrite();
            blendAlpha(s);
        }));
        break;
    }
    case SHADER_PARTICLE:
    case SHADER_PARTICLE_ADD:
    case SHADER_PARTICLE_FACTOR:
    case SHADER_PARTICLE_FACTOR_ADD: {
        bool factor = kind == SHADER_PARTICLE_FACTOR || kind == SHADER_PARTICLE_FACTOR_ADD;
        bool add = kind == SHADER_PARTICLE_ADD || kind == SHADER_PARTICLE_FACTOR_ADD;
        variants.push_back(one([factor, add](CStates& s) {
            s.Slot(0, 0);
            if (factor) {
                s.Colour(0, D3DTOP_SELECTARG1, T);
                s.Alpha(0, D3DTOP_MODULATE, T, D);
                // The factor scales colour and alpha in a stage of its own, since stage 0 is
                // already taken by texture and diffuse alpha. In these two kinds the diffuse
                // colour itself is not used.
                s.Both(1, D3DTOP_MODULATE, F, C);
            } else {
                s.Both(0, D3DTOP_MODULATE, T, D);
            }
            s.Unlit();
            s.VertexDiffuse();
            s.CullNone();
            s.NoZWrite();
            s.AlphaTest();
            s.Blend(D3DBLEND_SRCALPHA, add ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
        }));
        break;
    }
    case SHADER_NORMAL_WITHDETAILS:
    case SHADER_NORMAL_WITHDETAILS_ADD: {
        // With the doubling operation a detail value of 0.5 leaves the base as it is, and values
        // above it brighten; the plain product can only darken.
        DWORD detail = kind == SHADER_NORMAL_WITHDETAILS_ADD ? D3DTOP_MODULATE2X : D3DTOP_MODULATE;
        // Stage 1 makes the detailed colour and, as its alpha, detail alpha times base alpha.
        // Stage 2 uses that alpha to mix the detailed colour with the plain base from the
        // temporary register.
        SVariant a = one([detail](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_MODULATE, T, D);
            s.Temp(0);
            s.Slot(1, 1);
            s.Transform(1, D3DTTFF_COUNT2);
            s.Colour(1, detail, T, M);
            s.Alpha(1, D3DTOP_MODULATE, T, M);
            s.Colour(2, D3DTOP_BLENDCURRENTALPHA, C, M);
            s.Alpha(2, D3DTOP_SELECTARG2, kKeep, M);
        });
        a.bNeeds = stages >= 3 && tex >= 2 && temp;
        variants.push_back(a);
        // The same mix done by the frame buffer: pass 0 draws the plain base, pass 1 blends the
        // detailed colour over it with the same product of alphas. Pass 1 leaves depth alone
        // because pass 0 has written it.
        SVariant b;
        b.iPasses = 2;
        b.set = [detail, blendAlpha](CStates& s, int pass) {
            s.Slot(0, 0);
            if (pass == 0) {
                s.Both(0, D3DTOP_MODULATE, T, D);
                return;
            }
            s.Both(0, D3DTOP_MODULATE, T, C);
            s.Slot(1, 1);
            s.Transform(1, D3DTTFF_COUNT2);
            s.Colour(1, detail, T, C);
            s.Alpha(1, D3DTOP_MODULATE, T, C);
            s.NoZWrite();
            blendAlpha(s);
        };
        variants.push_back(b);
        break;
    }
    case SHADER_DISSOLVE: {
        // Worked out once and copied into the setter. The third stage only sharpens the edge, so
        // its absence does not call for a second variant.
        bool third = stages > 2 && tex > 2;
        SVariant a = one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_SELECTARG1, T);
            // Takes the factor from the texture's alpha and stops at 0, so a rising factor
            // dissolves more and more pixels. With texture alpha 0.6, factor 0.5 and a mask of 1
            // the stages give 0.1, then 0.4, then 4 x 0.4 x 0.4 = 0.64; with factor 0.7 the result
            // is 0.
            s.Alpha(0, D3DTOP_SUBTRACT, T, F);
            s.Slot(1, 1);
            s.Colour(1, D3DTOP_SELECTARG1, T);
            s.Alpha(1, D3DTOP_MODULATE4X, T, C);
            if (third) {
                s.Slot(2, 1);
                s.Colour(2, D3DTOP_SELECTARG1, C);
                s.Alpha(2, D3DTOP_MODULATE4X, C, C);
            }
            // Alpha up to 5 of 255 is dropped, which cuts off the faint rim of the edge. The
            // restore block brings the reference back to 1.
            s.RS(D3DRS_ALPHAREF, 5);
            s.AlphaTest();
            blendAlpha(s);
        });
        a.bNeeds = stages >= 2 && tex >= 2;
        variants.push_back(a);
        break;
    }
    case SHADER_TEX2_ALPHAMASK:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_SELECTARG1, T);
            s.Slot(1, 1);
            s.TexCoord(1, 1);
            // The colour comes from slot 1 alone; slot 0 contributes only its alpha, which is
            // multiplied by that of slot 1.
            s.Colour(1, D3DTOP_SELECTARG1, T);
            s.Alpha(1, D3DTOP_MODULATE, T, C);
            s.CullNone();
            s.AlphaTest();
            blendAlpha(s);
        }));
        break;
    case SHADER_TEX2_MODULATE:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_MODULATE, T, C);
            s.Alpha(0, D3DTOP_SELECTARG1, T);
            s.Slot(1, 1);
            s.Both(1, D3DTOP_MODULATE, T, C);
            s.CullNone();
            s.AlphaTest();
            blendAlpha(s);
        }));
        break;
    case SHADER_TEXALPHA_DIFFUSE:
        variants.push_back(with(one([=](CStates& s) {
                                    s.Slot(0, 0);
                                    s.Colour(0, D3DTOP_MODULATE2X, T, C);
                                    s.Alpha(0, D3DTOP_SELECTARG1, T);
                                    // Mixes by the texture's alpha: 1 shows the doubled lit
                                    // texture, 0 the plain diffuse colour. The stage then outputs
                                    // diffuse alpha, so texture alpha steers the mix but not the
                                    // transparency.
                                    s.Colour(1, D3DTOP_BLENDCURRENTALPHA, C, D);
                                    s.Alpha(1, D3DTOP_SELECTARG1, D);
                                    s.RS(D3DRS_NORMALIZENORMALS, TRUE);
                                    blendAlpha(s);
                                }),
                                [](SVariant& v) { v.keep = {RSKey(D3DRS_NORMALIZENORMALS)}; }));
        break;
    case SHADER_ALPHA_FACTOR_ADD:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_SELECTARG1, T);
            s.Alpha(0, D3DTOP_MODULATE, T, F);
            blendAdd(s);
        }));
        break;
    case SHADER_DIFFUSE_TEXTRANSFORM:
        variants.push_back(one([](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_SELECTARG1, D);
            s.Slot(1, 0);
            // Stage 0 only passes the diffuse colour on; the texture is read here, where its
            // coordinates go through the stage's matrix with two components.
            s.Transform(1, D3DTTFF_COUNT2);
            s.Colour(1, D3DTOP_MODULATE, T, C);
            s.Alpha(1, D3DTOP_SELECTARG1, D);
            s.Blend(D3DBLEND_ONE, D3DBLEND_ZERO);
        }));
        break;
    case SHADER_BUMP_DIFFUSE: {
        SVariant a;
        a.bNeeds = stages >= 2 && tex >= 2;
        a.iPasses = 2;
        // Shades what is already in the frame. Pass 0 multiplies it by one minus the dot product
        // with the reversed light, pass 1 multiplies it by one plus the dot product with the light
        // itself. Since negative dot products are clamped to 0, a pixel is changed by at most one
        // of them: 0.3 away from the light leaves 0.7 of the colour, 0.3 towards it gives 1.3.
        a.set = [](CStates& s, int pass) {
            s.Slot(0, 0);
            s.Slot(1, 0);
            if (pass == 0) {
                s.Factor(0xFFFFFFFFu);
                // The vector is packed into the colour around 0.5, so the complement of the colour
                // is the same vector with its direction reversed.
                s.Colour(0, D3DTOP_DOTPRODUCT3, T, D | INV);
                s.Alpha(0, D3DTOP_MODULATE, T, D);
                // Where the texture's alpha is 0 the factor is taken instead: white here, black in
                // pass 1. Under the blend of each pass that leaves the frame unchanged.
                s.Colour(1, D3DTOP_BLENDTEXTUREALPHA, C | INV, F);
                s.Alpha(1, D3DTOP_SELECTARG1, C);
                s.Unlit();
                s.AlphaTest();
                s.CullNone();
                s.Blend(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
            } else {
                s.Factor(0);
                s.Colour(0, D3DTOP_DOTPRODUCT3, T, D);
                s.Alpha(0, D3DTOP_SELECTARG2, kKeep, T);
                s.Colour(1, D3DTOP_BLENDTEXTUREALPHA, C, F);
                s.Blend(D3DBLEND_DESTCOLOR, D3DBLEND_ONE);
            }
        };
        // Only what pass 2 changed of pass 1.
        a.reapply = [](CStates& s) {
            s.Factor(0xFFFFFFFFu);
            s.TSS(0, D3DTSS_COLORARG2, D | INV);
            s.TSS(1, D3DTSS_COLORARG1, C | INV);
            s.RS(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        };
        variants.push_back(a);
        break;
    }
    case SHADER_BUMPMAP_SPEC: {
        // The specular colour carries the vector for the dot product. Two squarings turn 0.8 into
        // 0.64 and then 0.4096, which tightens the highlight.
        SVariant a = one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_DOTPRODUCT3, T, S);
            s.Alpha(0, D3DTOP_SELECTARG2, kKeep, D);
            for (DWORD st = 1; st <= 2; ++st) {  // the dot product to the 4th power
                s.Colour(st, D3DTOP_MODULATE, C, C);
                s.Alpha(st, D3DTOP_SELECTARG2, kKeep, D);
            }
            s.Unlit();
            blendAdd(s);
        });
        a.bNeeds = stages >= 3;
        variants.push_back(a);
        variants.push_back(pixelShader(kPSSpecBump, false, [=](CStates& s) {
            s.Slot(0, 0);
            s.Unlit();
            blendAdd(s);
        }));
        // With two stages there is room for one squaring only, so the highlight is wider: 0.8
        // gives 0.64.
        SVariant c = one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_DOTPRODUCT3, T, S);
            s.Alpha(0, D3DTOP_SELECTARG2, kKeep, D);
            s.Slot(1, 0);
            s.Colour(1, D3DTOP_MODULATE, C, C);
            s.Alpha(1, D3DTOP_MODULATE, T, D);
            s.CullNone();
            s.Unlit();
            blendAdd(s);
        });
        c.bNeeds = stages >= 2 && tex >= 2;
        variants.push_back(c);
        break;
    }
    case SHADER_TEXT:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Clamp(0);
            // The factor gives the text its colour and opacity, and the texture gives the shape.
            s.Both(0, D3DTOP_MODULATE, T, F);
            s.NoZ();
            s.Unlit();
            s.AlphaTest();
            blendAlpha(s);
        }));
        break;
    case SHADER_ONLYTEXTURE:
        variants.push_back(with(one([](CStates& s) {
                                    s.Slot(0, 0);
                                    s.Colour(0, D3DTOP_SELECTARG1, T);
                                    s.Alpha(0, D3DTOP_DISABLE);
                                }),
                                [](SVariant& v) { v.bRestore = false; }));
        break;
    case SHADER_TEX2_FACTOR:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_SELECTARG1, T);
            s.Alpha(0, D3DTOP_MODULATE, T, F);
            s.Slot(1, 1);
            s.Colour(1, D3DTOP_SELECTARG2, kKeep, C);
            // Transparency is the product of three values: both texture alphas and the factor's
            // alpha.
            s.Alpha(1, D3DTOP_MODULATE, T, C);
            s.CullNone();
            s.AlphaTest();
            blendAlpha(s);
        }));
        break;
    case SHADER_FACTOR_TEXALPHA:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            // The colour is the factor's alone, so the texture counts only through its alpha, as a
            // stencil.
            s.Colour(0, D3DTOP_SELECTARG2, kKeep, F);
            s.Alpha(0, D3DTOP_MODULATE, T, F);
            s.NoZWrite();
            s.Unlit();
            s.AlphaTest();
            blendAlpha(s);
        }));
        break;
    case SHADER_HORIZONT: {
        // Stage 1's alpha mixes the detailed colour with the base held in the temporary register.
        // Stage 2 makes factor alpha times the alpha of slot 2, and stage 3 uses it to fade
        // towards the factor colour.
        SVariant a = one([](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_MODULATE, T, D);
            s.Alpha(0, D3DTOP_SELECTARG1, T);
            s.Temp(0);
            s.Slot(1, 1);
            s.Transform(1, D3DTTFF_COUNT2);
            s.Colour(1, D3DTOP_MODULATE, T, M);
            s.Alpha(1, D3DTOP_SELECTARG1, T);
            s.Slot(2, 2);
            s.TexCoord(2, 1);
            s.Transform(2, D3DTTFF_COUNT2);
            s.TSS(2, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
            s.Colour(2, D3DTOP_BLENDCURRENTALPHA, C, M);
            s.Alpha(2, D3DTOP_MODULATE, F, T);
            s.Colour(3, D3DTOP_BLENDCURRENTALPHA, F, C);
            s.Alpha(3, D3DTOP_SELECTARG2, kKeep, D);
            s.RS(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
        });
        a.bLive = true;
        variants.push_back(a);
        SVariant b;
        b.iPasses = 2;
        // Splits the work: pass 0 draws base times detail, pass 1 blends the plain factor colour
        // over it with the alpha of slot 2.
        b.set = [blendAlpha](CStates& s, int pass) {
            if (pass == 0) {
                s.RS(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
                s.Slot(0, 0);
                s.Colour(0, D3DTOP_MODULATE, T, D);
                s.Alpha(0, D3DTOP_SELECTARG1, T);
                s.Slot(1, 1);
                s.Transform(1, D3DTTFF_COUNT2);
                s.Colour(1, D3DTOP_MODULATE, C, T);
                s.Alpha(1, D3DTOP_SELECTARG1, C);
            } else {
                s.Slot(0, 2);
                s.TexCoord(0, 1);
                s.Transform(0, D3DTTFF_COUNT2);
                s.TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
                s.Colour(0, D3DTOP_SELECTARG1, F);
                s.Alpha(0, D3DTOP_SELECTARG1, T);
                // Pass 0 left stage 1 multiplying, so the chain has to be cut here for pass 1.
                s.Colour(1, D3DTOP_DISABLE);
                blendAlpha(s);
            }
        };
        variants.push_back(b);
        break;
    }
    case SHADER_BUMPMAP_SPEC2: {
        SVariant a = one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_DOTPRODUCT3, T, D);
            s.Alpha(0, D3DTOP_SELECTARG2, kKeep, F);
            s.Slot(1, 0);
            s.TexCoord(1, 0);
            // The factor colours the highlight after the dot product, and the result is added to
            // the frame.
            s.Colour(1, D3DTOP_MODULATE, C, F);
            s.Alpha(1, D3DTOP_MODULATE, T, D);
            s.CullNone();
            s.Unlit();
            s.VertexDiffuse();
            s.Specular(false);
            blendAdd(s);
        });
        a.bNeeds = stages >= 2 && tex >= 2;
        variants.push_back(a);
        break;
    }
    case SHADER_MINIMAP: {
        SVariant a = one([=](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_SELECTARG1, T);
            s.Slot(1, 2);
            s.TexCoord(1, 1);
            s.Clamp(1);
            s.Colour(1, D3DTOP_SELECTARG1, C);
            // Replaces the alpha of stage 0 by mask times factor, so the map picture's own alpha
            // has no effect.
            s.Alpha(1, D3DTOP_MODULATE, T, F);
            s.Slot(2, 1);  // listed, not enabled
            s.CullNone();
            blendAlpha(s);
        });
        a.bNeeds = stages >= 3 && tex >= 3;
        variants.push_back(a);
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_SELECTARG1, T);
            s.Alpha(0, D3DTOP_SELECTARG1, F);
            s.Slot(1, 2);
            s.TexCoord(1, 1);
            s.Colour(1, D3DTOP_SELECTARG1, C);
            // The second argument is left at CURRENT, which is the factor's alpha from stage 0, so
            // the transparency is mask times factor as in the first variant.
            s.Alpha(1, D3DTOP_MODULATE, T);
            s.NoZ();
            s.CullNone();
            blendAlpha(s);
        }));
        break;
    }
    case SHADER_FACTOR_TEX2MASK:
    case SHADER_FACTOR_TEX2MASK_ADD: {
        bool add = kind == SHADER_FACTOR_TEX2MASK_ADD;
        variants.push_back(one([add](CStates& s) {
            s.Slot(0, 0);
            s.Clamp(0);
            s.Both(0, D3DTOP_MODULATE, T, F);
            s.Slot(1, 1);
            s.TexCoord(1, 1);
            s.Clamp(1);
            s.Colour(1, D3DTOP_SELECTARG1, C);
            // Picture alpha times factor, times the mask in slot 1, which uses coordinate set 1
            // and can therefore lie differently on the surface.
            s.Alpha(1, D3DTOP_MODULATE, C, T);
            s.NoZWrite();
            s.CullNone();
            s.AlphaTest();
            s.Blend(D3DBLEND_SRCALPHA, add ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
        }));
        break;
    }
    case SHADER_DETAIL_BLEND:
        variants.push_back(with(one([](CStates& s) {
                                    s.Slot(0, 0);
                                    s.Both(0, D3DTOP_SELECTARG1, T);
                                    s.Temp(0);
                                    s.Slot(1, 1);
                                    s.Colour(1, D3DTOP_MODULATE2X, T, M);
                                    s.Alpha(1, D3DTOP_SELECTARG1, M);
                                    s.Wrap(1);
                                    // The base alpha, carried through stage 1, chooses between the
                                    // two: 1 shows the plain base, 0 the base with its doubled
                                    // detail.
                                    s.Colour(2, D3DTOP_BLENDCURRENTALPHA, M, C);
                                    s.Alpha(2, D3DTOP_SELECTARG1, C);
                                    s.RS(D3DRS_ALPHATESTENABLE, FALSE);
                                    s.CullNone();
                                    s.Blend(D3DBLEND_ONE, D3DBLEND_ZERO);
                                }),
                                [](SVariant& v) {
                                    // The touched list would put the alpha test back to off;
                                    // written after it, this line has the last word and leaves the
                                    // test on.
                                    v.restoreExtra = [](CStates& s) { s.RS(D3DRS_ALPHATESTENABLE, TRUE); };
                                }));
        break;
    case SHADER_TEX2_ALPHA:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_SELECTARG1);
            s.Alpha(0, D3DTOP_SELECTARG1, T);
            s.Slot(1, 1);
            // Colour from slot 1 with coordinate set 1, alpha from slot 0: neither texture's other
            // part is used.
            s.TexCoord(1, 1);
            s.Colour(1, D3DTOP_SELECTARG1, T);
            s.Alpha(1, D3DTOP_SELECTARG2, kKeep, C);
            s.CullNone();
            s.AlphaTest();
            blendAlpha(s);
        }));
        break;
    case SHADER_SPECMAP_MASK:
    case SHADER_MAP_MASK: {
        bool spec4 = kind == SHADER_SPECMAP_MASK;
        if (spec4) {
            SVariant a = pixelShader(kPSSpecMapMask, true, [](CStates& s) {
                s.Slot(0, 0);
                s.Slot(1, 1);
                s.TexCoord(1, 0);
                s.TexCoord(2, 0);
                s.Specular(true);
            });
            a.bSpecularX4 = true;
            variants.push_back(a);
            // Stage 1 tints the lit base with the factor, and stage 2 lets the tint through by
            // texture alpha times factor alpha. Stage 3 then adds map times specular, so the
            // highlight is not tinted.
            SVariant b = one([](CStates& s) {
                s.Slot(0, 0);
                s.Colour(0, D3DTOP_MODULATE, T, C);
                s.Alpha(0, D3DTOP_SELECTARG1, C);
                s.Temp(0);
                s.Slot(1, 0);
                s.TexCoord(1, 0);
                s.Colour(1, D3DTOP_MODULATE, M, F);
                s.Alpha(1, D3DTOP_MODULATE, T, F);
                s.Slot(2, 1);
                s.Colour(2, D3DTOP_BLENDCURRENTALPHA, C, M);
                s.Alpha(2, D3DTOP_SELECTARG1, D);
                s.Slot(3, 1);
                s.TexCoord(3, 0);
                s.Colour(3, D3DTOP_MULTIPLYADD, T, S, C);
                s.Alpha(3, D3DTOP_SELECTARG1, C);
                s.Specular(false);
            });
            b.bNeeds = temp;
            b.bLive = true;
            variants.push_back(b);
        } else {
            variants.push_back(pixelShader(kPSMapMask, true, [](CStates& s) { s.Slot(0, 0); }));
            SVariant b = one([](CStates& s) {
                s.Slot(0, 0);
                s.Colour(0, D3DTOP_MODULATE, T, C);
                s.Alpha(0, D3DTOP_SELECTARG1, C);
                s.Temp(0);
                s.TexCoord(1, 0);
                s.Colour(1, D3DTOP_MODULATE, M, F);
                s.Alpha(1, D3DTOP_MODULATE, T, F);
                s.Colour(2, D3DTOP_BLENDCURRENTALPHA, C, M);
                s.Alpha(2, D3DTOP_SELECTARG1, D);
            });
            b.bNeeds = stages >= 3 && tex >= 2 && temp;
            b.bLive = true;
            variants.push_back(b);
        }
        // Shared by both kinds as the last choice. The factor replaces the base by texture alpha
        // instead of tinting it: at alpha 1 a base of 0.5 and a factor of 0.4 give 0.4, where the
        // stage variants above would give 0.2. There is no highlight.
        SVariant c = one([](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_BLENDTEXTUREALPHA, F, T);
            s.Alpha(0, D3DTOP_SELECTARG1, C);
            s.Colour(1, D3DTOP_MODULATE, C, D);
        });
        c.bLive = true;
        variants.push_back(c);
        break;
    }
    case SHADER_MAPCOLORHIDE: {
        SVariant a = pixelShader(kPSMapHideColor, false, [=](CStates& s) {
            s.Clamp(0);
            blendAlpha(s);
            s.RS(D3DRS_ALPHABLENDENABLE, TRUE);
        });
        // Without its vertex program the kind would draw with handle 0.
        a.bNeeds = a.bNeeds && vs(kVSMapHideColor);
        a.pVertexShader = &m_VertexShaders[kVSMapHideColor];
        // Stage 0 stays clamped after the kind is left, as the restore block does not touch its
        // address modes.
        a.keep = {TSSKey(0, D3DTSS_ADDRESSU), TSSKey(0, D3DTSS_ADDRESSV)};
        variants.push_back(a);
        break;
    }
    case SHADER_DEPTHONLY:
        variants.push_back(with(one([](CStates& s) {
                                    s.Slot(0, 0);
                                    s.Slot(1, 1);
                                    s.Both(0, D3DTOP_SELECTARG1, C);
                                    s.Specular(false);
                                    // Nothing of the source and all of the destination: the
                                    // colours in the frame stay, while depth is still written.
                                    s.Blend(D3DBLEND_ZERO, D3DBLEND_ONE);
                                }),
                                [](SVariant& v) { v.bLive = true; }));
        break;
    case SHADER_WATER_ADD: {
        SVariant a = one([](CStates& s) {
            s.VSConst(8, 0.5f, 0.5f, -0.25f, 1.0f);
            s.Slot(0, 1);
            s.Clamp(0);
            s.Colour(0, D3DTOP_BUMPENVMAP, T);
            s.Alpha(0, D3DTOP_SELECTARG1, F);
            // The matrix shifts the lookup five times as far as in SHADER_WATER, 0.5 against 0.1.
            s.Bump(0, 0.5f, 0.0f, 0.0f, 0.5f, 0.1f, 0.0f);
            s.Transform(0, D3DTTFF_COUNT3);
            s.Slot(1, 2);
            s.Clamp(1);
            s.Colour(1, D3DTOP_SELECTARG1, T);
            s.Alpha(1, D3DTOP_SELECTARG1, S);
            s.Slot(2, 0);
            s.NoZWrite();
            s.RS(D3DRS_CULLMODE, D3DCULL_CCW);
            s.Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
        });
        a.bNeeds = stages >= 4 && tex >= 3 && bump && proj && temp && vs(kVSWater);
        a.bResetFirst = true;
        a.pVertexShader = &m_VertexShaders[kVSWater];
        // Everything else goes back to the defaults, but the transform flags of stage 0 stay at
        // three components.
        a.keep = {TSSKey(0, D3DTSS_TEXTURETRANSFORMFLAGS)};
        a.restoreExtra = filters;
        variants.push_back(a);
        break;
    }
    case SHADER_TEXALPHA_FACTOR:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_SELECTARG1, T);
            s.Alpha(0, D3DTOP_MODULATE, T, F);
            s.NoZWrite();
            blendAlpha(s);
        }));
        break;
    case SHADER_MAP_NEAR:
    case SHADER_MAP_NEAR_1:
    case SHADER_MAP_NEAR_OPAQUE:
    case SHADER_MAP_NEAR_1_OPAQUE: {
        // Two independent choices make the four kinds: whether a third stage doubles the colour,
        // and whether the result is blended or overwrites the frame.
        const bool third = kind == SHADER_MAP_NEAR || kind == SHADER_MAP_NEAR_OPAQUE;
        const bool opaque = kind == SHADER_MAP_NEAR_OPAQUE || kind == SHADER_MAP_NEAR_1_OPAQUE;
        SVariant a = one([=](CStates& s) {
            s.Slot(0, 0);
            s.Colour(0, D3DTOP_MODULATE, T, D);
            s.Alpha(0, D3DTOP_SELECTARG1, T);
            s.Colour(1, D3DTOP_BLENDCURRENTALPHA, C, D);
            s.Alpha(1, D3DTOP_SELECTARG1, D);
            if (third) {
                // CURRENT plus itself doubles the brightness and stops at white: 0.3 becomes 0.6,
                // 0.7 becomes 1.0.
                s.Colour(2, D3DTOP_ADD, C, C);
                s.Alpha(2, D3DTOP_SELECTARG1, D);
            }
            if (opaque) s.RS(D3DRS_ALPHABLENDENABLE, FALSE);
            else blendAlpha(s);
        });
        // The kinds without the doubling stage ask for no capabilities and rely on the live check
        // alone.
        a.bNeeds = !third || (stages >= 3 && tex >= 2);
        a.bLive = true;
        variants.push_back(a);
        break;
    }
    case SHADER_DIFFUSE2X:
        variants.push_back(one([](CStates& s) {
            s.Colour(0, D3DTOP_ADD, D, D);
            s.Alpha(0, D3DTOP_SELECTARG1, D);
            // Blending is on by default, so a kind that overwrites has to switch it off; the
            // restore block turns it on again.
            s.RS(D3DRS_ALPHABLENDENABLE, FALSE);
        }));
        break;
    case SHADER_DIFFUSE:
        variants.push_back(one([](CStates& s) {
            s.Both(0, D3DTOP_SELECTARG1, D);
            s.RS(D3DRS_ALPHABLENDENABLE, FALSE);
        }));
        break;
    case SHADER_TEX2MASK_FACTORBLEND:
        variants.push_back(one([=](CStates& s) {
            s.Slot(0, 0);
            s.Both(0, D3DTOP_SELECTARG1, T);
            s.Slot(1, 1);
            s.TexCoord(1, 1);
            s.Colour(1, D3DTOP_SELECTARG1, C);
            s.Alpha(1, D3DTOP_MODULATE, T, C);
            // The factor's alpha weighs picture against factor colour: 255 shows the picture, 0
            // the plain factor colour. The mask's alpha is not changed by it.
            s.Colour(2, D3DTOP_BLENDFACTORALPHA, C, F);
            s.Alpha(2, D3DTOP_SELECTARG1, C);
            blendAlpha(s);
            // Most of the panel is clear (outside the band or the sector), where the blend
            // would leave the pixel as it is: the test spares its read and write there.
            s.AlphaTest();
            // With reference 0 only fully clear pixels fail the test. The default of 1 would also
            // drop those with alpha 1.
            s.RS(D3DRS_ALPHAREF, 0);
        }));
        break;
    case SHADER_BLOOM_FILTER:
        // Five taps are tried first; a device that refuses the program or its stages gets the
        // version with three, which reads slots 0 to 2 only.
        variants.push_back(pixelShader(kPSBloomFiltering, true, filterTaps(5)));
        variants.push_back(pixelShader(kPSBloomFiltering11, true, filterTaps(3)));
        break;
    case SHADER_BLUR:
        variants.push_back(pixelShader(kPSBlur, true, filterTaps(5)));
        variants.push_back(pixelShader(kPSBlur11, true, filterTaps(3)));
        break;
    case SHADER_BLUR3:
        variants.push_back(pixelShader(kPSBlur3, true, filterTaps(5)));
        break;
    case SHADER_MAREVO: {
        SVariant a = one([](CStates& s) {
            s.Slot(0, 0);
            s.Clamp(0);
            s.TexCoord(0, 0);
            s.Colour(0, D3DTOP_BUMPENVMAP, T, C);
            s.Alpha(0, D3DTOP_SELECTARG1, F);
            // Sets the luminance values but not the bump matrix, which is therefore whatever the
            // device holds when the kind is used.
            s.Luminance(0, 0.1f, 0.0f);
            s.Slot(1, 1);
            s.Clamp(1);
            s.TexCoord(1, 1);
            s.Colour(1, D3DTOP_SELECTARG1, T);
            s.Alpha(1, D3DTOP_SELECTARG1, F);
            s.CullNone();
            s.NoZWrite();
            s.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        });
        a.bNeeds = bump;
        a.bLive = true;
        variants.push_back(a);
        break;
    }
    case SHADER_MULTIPLY:
        variants.push_back(one([](CStates& s) {
            s.Slot(0, 0);
            s.Wrap(0);
            // Fades the effect by the factor's alpha. With a white factor, alpha 255 multiplies
            // the frame by white and changes nothing, alpha 0 multiplies it by the full texture.
            s.Colour(0, D3DTOP_BLENDFACTORALPHA, F, T);
            s.Alpha(0, D3DTOP_SELECTARG1, F);
            s.Unlit();
            s.NoZWrite();
            s.Blend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
        }));
        break;
    default: break;
    }
    return variants;
}

// Builds a kind from the first variant that works and returns true. False means a number out of
// range, no variants, or none that this device accepts; only an exception that reaches this method
// is logged here.
bool TexShaderManager::BuildKind(int kind) {
    if (kind < 0 || kind >= SHADER_COUNT) return false;
    // No exception leaves a builder: a kind that throws is a kind that could not be built.
    try {
        std::vector<SVariant> variants = KindVariants(kind);
        for (int i = 0; i < static_cast<int>(variants.size()); ++i)
            if (BuildVariant(kind, i, variants[i])) return true;
    } catch (...) {
        g_Log.Error("TexShaderManager::BuildKind %s exception", GetShaderKindName(kind));
    }
    return false;
}

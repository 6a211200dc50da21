// Vertex shader 1.1 and pixel shader 1.0 - 1.4 token streams turned into GLSL. The other half
// of a draw without a program comes from the fixed-function generator, with which the
// programs share their inputs and outputs (vDiffuse, vSpecular, vTex[n], vFog, vDepth): n is
// the coordinate sets the pixel half reads.
#include "platform/d3d8/D3DShaderTranslate.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/d3d8/D3DShaderTokens.h"

namespace platform::d3d8 {

namespace {

// Indexed by a two-bit swizzle field or a write-mask bit number, so 0 gives x and 3 gives w.
const char* kComponents = "xyzw";

// One decoded instruction. Where an opcode has a destination, it is params[0] and the sources
// start at params[1]; the version, comment and end tokens never become an entry.
struct SInstruction {
    DWORD opcode;
    bool coissue;
    std::vector<DWORD> params;
};

// Parameters (destination and sources) of each instruction; 1.4 changes tex and texcoord.
int ParamCount(DWORD opcode, bool pixel14) {
    // The instruction tokens are read without a length of their own, so these counts are what
    // keeps Parse aligned: one too many or too few and the next parameter token would be taken for
    // an opcode. The -1 for an unknown opcode makes Parse give up, since it could not tell where
    // the next instruction starts.
    switch (opcode) {
    case D3DSIO_NOP:
    case D3DSIO_PHASE: return 0;
    case D3DSIO_MOV:
    case D3DSIO_RCP:
    case D3DSIO_RSQ:
    case D3DSIO_EXP:
    case D3DSIO_LOG:
    case D3DSIO_LIT:
    case D3DSIO_FRC:
    case D3DSIO_EXPP:
    case D3DSIO_LOGP:
    case D3DSIO_TEXBEM:
    case D3DSIO_TEXBEML:
    case D3DSIO_TEXREG2AR:
    case D3DSIO_TEXREG2GB:
    case D3DSIO_TEXREG2RGB:
    case D3DSIO_TEXM3x2PAD:
    case D3DSIO_TEXM3x2TEX:
    case D3DSIO_TEXM3x3PAD:
    case D3DSIO_TEXM3x3TEX:
    case D3DSIO_TEXM3x3DIFF:
    case D3DSIO_TEXM3x3VSPEC:
    case D3DSIO_TEXDP3TEX:
    case D3DSIO_TEXM3x2DEPTH:
    case D3DSIO_TEXDP3:
    case D3DSIO_TEXM3x3: return 2;
    case D3DSIO_ADD:
    case D3DSIO_SUB:
    case D3DSIO_MUL:
    case D3DSIO_DP3:
    case D3DSIO_DP4:
    case D3DSIO_MIN:
    case D3DSIO_MAX:
    case D3DSIO_SLT:
    case D3DSIO_SGE:
    case D3DSIO_DST:
    case D3DSIO_M4x4:
    case D3DSIO_M4x3:
    case D3DSIO_M3x4:
    case D3DSIO_M3x3:
    case D3DSIO_M3x2:
    case D3DSIO_TEXM3x3SPEC:
    case D3DSIO_BEM: return 3;
    case D3DSIO_MAD:
    case D3DSIO_LRP:
    case D3DSIO_CND:
    case D3DSIO_CMP: return 4;
    case D3DSIO_DEF: return 5;
    case D3DSIO_TEXCOORD:
    case D3DSIO_TEX: return pixel14 ? 2 : 1;
    case D3DSIO_TEXKILL:
    case D3DSIO_TEXDEPTH: return 1;
    default: return -1;
    }
}

// Splits the stream into instructions, starting after the version token at index 0. It succeeds
// only on reaching the end token; an empty vector, a stream that stops early or an unknown opcode
// returns false, and out may then hold the instructions decoded so far.
bool Parse(const std::vector<DWORD>& function, bool pixel14, std::vector<SInstruction>* out) {
    for (std::size_t i = 1; i < function.size();) {
        DWORD token = function[i];
        DWORD opcode = token & D3DSI_OPCODE_MASK;
        if (opcode == D3DSIO_END) return true;
        if (opcode == D3DSIO_COMMENT) {
            // The comment's length counts the DWORDs after its own token: 0x0002FFFE has a size of
            // 2, so i moves on by 3. A length running past the end of the vector ends the loop and
            // returns false.
            i += 1 + ((token & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT);
            continue;
        }
        int count = ParamCount(opcode, pixel14);
        // The bounds test comes before the copy, so params holds exactly the count for its opcode.
        // Translate and Result index into params on the strength of this.
        if (count < 0 || i + 1 + static_cast<std::size_t>(count) > function.size()) return false;
        SInstruction ins{opcode, (token & D3DSI_COISSUE) != 0, {}};
        ins.params.assign(function.begin() + static_cast<long>(i) + 1, function.begin() + static_cast<long>(i) + 1 + count);
        out->push_back(ins);
        i += 1 + static_cast<std::size_t>(count);
    }
    return false;
}

DWORD RegType(DWORD t) { return (t & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT; }
DWORD RegNum(DWORD t) { return t & D3DSP_REGNUM_MASK; }

// Turns one program into GLSL statements for the inside of main; TranslateShaders writes the
// declarations of the registers they name. An object serves one Translate call, because the
// streams, the error and the temporary counter are not reset. An error is noted in m_sError deep
// inside the string building and looked at by Translate afterwards, so Body and Defines are meant
// to be read only after it returned true.
class CTranslator {
public:
    // The low byte of the version token is the minor version and the next one the major:
    // 0xFFFF0104 gives 1 and 4, for which Pixel14 is true if the program is a pixel shader.
    CTranslator(bool pixel, DWORD version) : m_bPixel(pixel), m_uMinor(version & 0xFF), m_uMajor((version >> 8) & 0xFF) {}
    bool Translate(const std::vector<DWORD>& function);
    std::string Body() const { return m_body.str(); }
    std::string Defines() const { return m_defs.str(); }
    std::string m_sError;

private:
    bool Pixel14() const { return m_bPixel && m_uMajor == 1 && m_uMinor >= 4; }
    std::string Register(DWORD type, DWORD num, bool relative);
    std::string Source(DWORD token, int offset = 0);
    std::string Scalar(DWORD token);
    std::string Mask(DWORD token) const;
    std::string Result(const SInstruction& ins, int index);
    std::string Sample(DWORD stage, const std::string& coords);

    bool m_bPixel;
    DWORD m_uMinor, m_uMajor;
    std::ostringstream m_body;
    std::ostringstream m_defs;
    // Numbers the resN temporaries, so that no two in the same main share a name.
    int m_iNext = 0;
};

// Names the GLSL variable for a register. The two kinds of program need separate switches because
// type 3 is the address register in one and a texture register in the other. Most array indexes
// are wrapped into the array as the text is built; a relative constant index is known only when
// the shader runs, so the GLSL clamps it: c90 with a0.x at 10 reads element 95. An unknown type
// sets m_sError and returns a filler value, which the caller must not use.
std::string CTranslator::Register(DWORD type, DWORD num, bool relative) {
    std::string n = std::to_string(num);
    if (m_bPixel) {
        switch (type) {
        case D3DSPR_TEMP: return "r" + n;
        case D3DSPR_INPUT: return num == 0 ? "v0" : "v1";
        case D3DSPR_CONST: return "pc[" + std::to_string(num & 7) + "]";
        case D3DSPR_TEXTURE: return Pixel14() ? "vTex[" + std::to_string(num & 7) + "]" : "t" + std::to_string(num & 7);
        default: break;
        }
    } else {
        switch (type) {
        case D3DSPR_TEMP: return "r" + n;
        case D3DSPR_INPUT: return "vIn" + std::to_string(num & 15);
        case D3DSPR_CONST:
            if (relative) return "uVSConst[clamp(a0.x + " + n + ", 0, 95)]";
            return "uVSConst[" + std::to_string(num % 96) + "]";
        case D3DSPR_ADDR: return "vec4(a0)";
        case D3DSPR_RASTOUT: return num == 0 ? "oPos" : (num == 1 ? "oFog" : "oPts");
        case D3DSPR_ATTROUT: return num == 0 ? "oD0" : "oD1";
        case D3DSPR_TEXCRDOUT: return "oT[" + std::to_string(num & 7) + "]";
        default: break;
        }
    }
    m_sError = "register type " + std::to_string(type);
    return "vec4(0.0)";
}

// Builds the expression for a source operand: register, then swizzle, then modifier. The offset is
// added to the register number, which lets the matrix instructions step through consecutive
// constants.
std::string CTranslator::Source(DWORD token, int offset) {
    std::string base = Register(RegType(token), RegNum(token) + static_cast<DWORD>(offset),
                                !m_bPixel && (token & D3DVS_ADDRMODE_RELATIVE));
    DWORD swizzle = (token >> D3DVS_SWIZZLE_SHIFT) & 0xFF;
    // 0xE4 is x, y, z, w in order and needs no suffix. The lowest two bits choose the first
    // component, so 0x1B becomes .wzyx.
    if (swizzle != 0xE4) {
        base += '.';
        for (int i = 0; i < 4; ++i) base += kComponents[(swizzle >> (2 * i)) & 3];
    }
    // The results are parenthesised because Result joins operands with bare operators; without
    // that, multiplying by a biased operand would scale only its first term. The SIGN form maps 0
    // to 1 onto -1 to 1, so 0.75 becomes 0.5.
    switch (token & 0x0F000000) {
    case D3DSPSM_NEG: return "(-" + base + ")";
    case D3DSPSM_BIAS: return "(" + base + " - vec4(0.5))";
    case D3DSPSM_BIASNEG: return "(vec4(0.5) - " + base + ")";
    case D3DSPSM_SIGN: return "(2.0 * " + base + " - vec4(1.0))";
    case D3DSPSM_SIGNNEG: return "(vec4(1.0) - 2.0 * " + base + ")";
    case D3DSPSM_COMP: return "(vec4(1.0) - " + base + ")";
    case D3DSPSM_X2: return "(2.0 * " + base + ")";
    case D3DSPSM_X2NEG: return "(-2.0 * " + base + ")";
    case D3DSPSM_DZ: return "(" + base + " / " + base + ".z)";
    case D3DSPSM_DW: return "(" + base + " / " + base + ".w)";
    default: return base;
    }
}

// Scalar instructions read the component a replicate swizzle names (the w without one).
std::string CTranslator::Scalar(DWORD token) {
    DWORD swizzle = (token >> D3DVS_SWIZZLE_SHIFT) & 0xFF;
    // The swizzle is reset but the modifier and addressing bits stay, so Source still applies them
    // to the whole vector and the component is picked last. A negated c0 with the swizzle 0x55
    // comes out as (-uVSConst[0]).y.
    DWORD plain = (token & ~0x00FF0000u) | D3DVS_NOSWIZZLE;
    char c = swizzle == 0xE4 ? 'w' : kComponents[swizzle & 3];
    return Source(plain) + "." + c;
}

// Gives the write mask as a suffix, so 0x3 becomes .xy. Translate puts it on both sides of the
// assignment, which keeps each component in its own place and the vector sizes equal. Full and
// zero masks both give no suffix, and the whole register is written.
std::string CTranslator::Mask(DWORD token) const {
    DWORD mask = (token >> 16) & 0xF;
    if (mask == 0xF || mask == 0) return "";
    std::string m = ".";
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i)) m += kComponents[i];
    return m;
}

// The trailing .xy accepts both vec4 registers and the vec2 expressions of the bump and texreg
// instructions.
std::string CTranslator::Sample(DWORD stage, const std::string& coords) {
    stage &= 7;
    return "texture(uSampler" + std::to_string(stage) + ", (" + coords + ").xy)";
}

// The value an instruction computes, before the destination's modifiers and mask.
std::string CTranslator::Result(const SInstruction& ins, int index) {
    const std::vector<DWORD>& p = ins.params;
    auto s = [&](int i) { return Source(p[static_cast<std::size_t>(i)]); };
    DWORD dstNum = p.empty() ? 0 : RegNum(p[0]);
    // Dots the first source with consecutive registers starting at the second and fills the
    // components past the row count with zero. For m3x2 with c5 that is a three-component dot with
    // c5, one with c6, then 0.0 twice.
    auto matrix = [&](int rows, bool four) {
        std::string r = "vec4(";
        for (int i = 0; i < 4; ++i) {
            if (i) r += ", ";
            if (i >= rows) {
                r += "0.0";
                continue;
            }
            std::string a = s(1), b = Source(p[2], i);
            r += four ? "dot(" + a + ", " + b + ")" : "dot((" + a + ").xyz, (" + b + ").xyz)";
        }
        return r + ")";
    };
    switch (ins.opcode) {
    case D3DSIO_MOV: return s(1);
    case D3DSIO_ADD: return s(1) + " + " + s(2);
    case D3DSIO_SUB: return s(1) + " - " + s(2);
    case D3DSIO_MAD: return s(1) + " * " + s(2) + " + " + s(3);
    case D3DSIO_MUL: return s(1) + " * " + s(2);
    // GLSL leaves division by zero undefined, so a zero operand gives a huge finite number here.
    // The reciprocal square root below is kept finite by a lower bound on its operand instead.
    case D3DSIO_RCP: return "vec4(" + Scalar(p[1]) + " == 0.0 ? 3.4e38 : 1.0 / " + Scalar(p[1]) + ")";
    case D3DSIO_RSQ: return "vec4(inversesqrt(max(abs(" + Scalar(p[1]) + "), 1e-38)))";
    case D3DSIO_DP3: return "vec4(dot((" + s(1) + ").xyz, (" + s(2) + ").xyz))";
    case D3DSIO_DP4: return "vec4(dot(" + s(1) + ", " + s(2) + "))";
    case D3DSIO_MIN: return "min(" + s(1) + ", " + s(2) + ")";
    case D3DSIO_MAX: return "max(" + s(1) + ", " + s(2) + ")";
    case D3DSIO_SLT: return "vec4(lessThan(" + s(1) + ", " + s(2) + "))";
    case D3DSIO_SGE: return "vec4(greaterThanEqual(" + s(1) + ", " + s(2) + "))";
    case D3DSIO_EXP: return "vec4(exp2(" + Scalar(p[1]) + "))";
    case D3DSIO_LOG:
    case D3DSIO_LOGP: return "vec4(" + Scalar(p[1]) + " == 0.0 ? -3.4e38 : log2(abs(" + Scalar(p[1]) + ")))";
    case D3DSIO_EXPP: {
        std::string x = Scalar(p[1]);
        return "vec4(exp2(floor(" + x + ")), fract(" + x + "), exp2(" + x + "), 1.0)";
    }
    case D3DSIO_LIT: {
        std::string v = s(1);
        return "vec4(1.0, max((" + v + ").x, 0.0), (" + v + ").x > 0.0 ? pow(max((" + v + ").y, 0.0), clamp((" + v +
               ").w, -128.0, 128.0)) : 0.0, 1.0)";
    }
    case D3DSIO_DST: return "vec4(1.0, (" + s(1) + ").y * (" + s(2) + ").y, (" + s(1) + ").z, (" + s(2) + ").w)";
    // The mix function takes its weight last while lrp has it first, hence the reversed order.
    // With a weight of 0.25 and sources of 8 and 4 the result is 4 * 0.75 + 8 * 0.25 = 5.
    case D3DSIO_LRP: return "mix(" + s(3) + ", " + s(2) + ", " + s(1) + ")";
    case D3DSIO_FRC: return "fract(" + s(1) + ")";
    case D3DSIO_M4x4: return matrix(4, true);
    case D3DSIO_M4x3: return matrix(3, true);
    case D3DSIO_M3x4: return matrix(4, false);
    case D3DSIO_M3x3: return matrix(3, false);
    case D3DSIO_M3x2: return matrix(2, false);
    // The comparison turns into a weight of 0 or 1 per component, so mix picks the second source
    // where the condition holds and the third elsewhere, separately for each component.
    case D3DSIO_CND: return "mix(" + s(3) + ", " + s(2) + ", vec4(greaterThan(" + s(1) + ", vec4(0.5))))";
    case D3DSIO_CMP: return "mix(" + s(3) + ", " + s(2) + ", vec4(greaterThanEqual(" + s(1) + ", vec4(0.0))))";
    case D3DSIO_BEM: {
        std::string b = "uBumpMatrix[" + std::to_string(dstNum & 7) + "]";
        return "vec4((" + s(1) + ").xy + vec2(dot((" + s(2) + ").xy, " + b + ".xz), dot((" + s(2) + ").xy, " + b +
               ".yw)), 0.0, 0.0)";
    }
    // Before 1.4 the destination number stands for the sampler and the coordinate set together; in
    // 1.4 the coordinates are an operand of their own, and only the sampler follows the
    // destination.
    case D3DSIO_TEX:
        if (Pixel14()) return Sample(dstNum, s(1));
        return Sample(dstNum, "vTex[" + std::to_string(dstNum & 7) + "]");
    case D3DSIO_TEXCOORD:
        if (Pixel14()) return "vec4((" + s(1) + ").xyz, 1.0)";
        return "vec4(clamp(vTex[" + std::to_string(dstNum & 7) + "].xyz, 0.0, 1.0), 1.0)";
    case D3DSIO_TEXBEM:
    case D3DSIO_TEXBEML: {
        std::string t = s(1), b = "uBumpMatrix[" + std::to_string(dstNum & 7) + "]";
        // The offset is the source's xy times the stage's 2x2 matrix: x and z of the matrix make
        // the u offset, y and w the v offset. With a matrix of (0.5, 0, 0, 0.5) and a source of
        // (0.2, 0.4) the coordinates move by (0.1, 0.2).
        std::string coords = "vTex[" + std::to_string(dstNum & 7) + "].xy + vec2(dot((" + t + ").xy, " + b + ".xz), dot((" +
                             t + ").xy, " + b + ".yw))";
        std::string sample = Sample(dstNum, coords);
        if (ins.opcode == D3DSIO_TEXBEM) return sample;
        std::string l = "uBumpLuminance[" + std::to_string(dstNum & 7) + "]";
        // The luminance factor scales the colour and leaves the alpha alone. It is the source's z
        // times a scale plus an offset, held to 0 to 1: z of 0.5, scale 1 and offset 0.25 give
        // 0.75.
        return "vec4(" + sample + ".rgb * clamp((" + t + ").z * " + l + ".x + " + l + ".y, 0.0, 1.0), " + sample + ".a)";
    }
    case D3DSIO_TEXREG2AR: return Sample(dstNum, "(" + s(1) + ").wx");
    case D3DSIO_TEXREG2GB: return Sample(dstNum, "(" + s(1) + ").yz");
    default:
        // Parse can accept an opcode that has no case here, as it needs only the parameter count.
        // Setting the error makes Translate fail, so the filler value never reaches a finished
        // shader.
        m_sError = "instruction " + std::to_string(ins.opcode);
        (void)index;
        return "vec4(0.0)";
    }
}

// Emits two steps per ordinary instruction: the value goes into a fresh temporary at once, and the
// register write waits in pending. On false, m_sError says why and the body is incomplete.
bool CTranslator::Translate(const std::vector<DWORD>& function) {
    std::vector<SInstruction> program;
    if (!Parse(function, Pixel14(), &program)) {
        m_sError = "damaged token stream";
        return false;
    }
    std::vector<std::string> pending;  // writes of a co-issued group wait for all its results
    for (std::size_t n = 0; n < program.size(); ++n) {
        const SInstruction& ins = program[n];
        // An instruction without the co-issue flag starts a new group, so the writes of the
        // previous one must land before it reads anything. In a pair where the colour half writes
        // r0 and the alpha half reads r0, the alpha half still sees the old r0, because its
        // temporary is filled before either write.
        if (!ins.coissue) {
            for (const std::string& w : pending) m_body << w;
            pending.clear();
        }
        switch (ins.opcode) {
        case D3DSIO_NOP:
        case D3DSIO_PHASE: continue;
        case D3DSIO_DEF: {
            float f[4];
            // The four parameters after the destination are raw float bits rather than parameter
            // tokens, so they are copied unconverted: 0x3F800000 is 1.0. ParamCount's 5 for this
            // opcode guarantees the 16 bytes.
            std::memcpy(f, &ins.params[1], 16);
            m_defs << "  pc[" << (RegNum(ins.params[0]) & 7) << "] = vec4(" << f[0] << ", " << f[1] << ", " << f[2] << ", " << f[3]
                   << ");\n";
            continue;
        }
        case D3DSIO_TEXKILL: {
            // Before 1.4 the instruction tests the interpolated coordinates themselves, as the tN
            // variable holds only what an earlier instruction wrote to it. In 1.4 the named
            // register is tested.
            std::string v = m_bPixel && !Pixel14() ? "vTex[" + std::to_string(RegNum(ins.params[0]) & 7) + "]"
                                                   : Register(RegType(ins.params[0]), RegNum(ins.params[0]), false);
            m_body << "  if (any(lessThan((" << v << ").xyz, vec3(0.0)))) discard;\n";
            continue;
        }
        default: break;
        }
        DWORD dst = ins.params[0];
        std::string value = Result(ins, static_cast<int>(n));
        // Has to be checked before anything is emitted, since Source and Result report trouble
        // only through m_sError. The second check below catches a destination register that
        // Register does not know.
        if (!m_sError.empty()) return false;
        int id = m_iNext++;
        m_body << "  vec4 res" << id << " = " << value << ";\n";
        std::string result = "res" + std::to_string(id);
        int shift = static_cast<int>((dst & D3DSP_DSTSHIFT_MASK) >> D3DSP_DSTSHIFT_SHIFT);
        // The field is a signed four-bit number: 1 and 2 multiply by 2 and 4, while 15 becomes -1
        // and halves. The scale is applied before the saturate, so a value of 0.7 doubled and
        // saturated ends as 1.0.
        if (shift >= 8) shift -= 16;
        if (shift > 0) result = "(" + result + " * " + std::to_string(1 << shift) + ".0)";
        if (shift < 0) result = "(" + result + " / " + std::to_string(1 << -shift) + ".0)";
        if (dst & D3DSPDM_SATURATE) result = "clamp(" + result + ", 0.0, 1.0)";
        std::string mask = Mask(dst);
        std::string write;
        if (!m_bPixel && RegType(dst) == D3DSPR_ADDR)
            write = "  a0.x = int(floor(" + result + ".x + 0.5));\n";
        else
            write = "  " + Register(RegType(dst), RegNum(dst), false) + mask + " = " + result + mask + ";\n";
        if (!m_sError.empty()) return false;
        pending.push_back(write);
    }
    // No further instruction comes to flush the last group, so without this the final register
    // writes would be lost.
    for (const std::string& w : pending) m_body << w;
    return true;
}

// Two digits per byte in memory order, so 0x3F becomes 3f and blocks of equal size with different
// bytes give different text.
std::string Hex(const void* data, std::size_t size) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out;
}

// How many coordinate sets a pixel half reads (the highest it names, plus one): `vTex[N]` in a
// translated body, the register `tN` in a GLSL one. A name too many only costs interpolation.
int CoordSetsNamed(const std::string& text, bool glsl) {
    // Tells a register name from the letter t inside something else: in GLSL, t3 counts, but out3,
    // t12 and a member after a dot do not. The text is not parsed, so a name in a comment counts
    // as well.
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    int n = 0;
    const std::string pattern = glsl ? "t" : "vTex[";
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) {
        const std::size_t digit = at + pattern.size();
        if (digit >= text.size() || text[digit] < '0' || text[digit] > '7') continue;
        if (glsl && ((at > 0 && (word(text[at - 1]) || text[at - 1] == '.')) ||
                     (digit + 1 < text.size() && word(text[digit + 1]))))
            continue;
        // The array is sized by the highest index, gaps included: a body naming sets 0 and 2 needs
        // 3.
        n = std::max(n, text[digit] - '0' + 1);
    }
    return n;
}

}  // namespace

// Builds both halves of a draw and the key to cache them under. A null vertex or pixel program, or
// a vertex one for which HasProgram is false, takes its half from the fixed-function generator. On
// false, cacheKey has been written already but vs and fs are untouched, since both translations
// run before either is assigned.
bool TranslateShaders(const SDeviceState& state, DWORD fvf, const SVertexShaderProgram* vertex,
                      const SPixelShaderProgram* pixel, const bool bound[D3D_MAX_TEXTURE_STAGES], bool pointList,
                      std::string* vs, std::string* fs, std::string* cacheKey) {
    SFFKey key;
    // With a vertex shader the fvf argument is replaced by a fixed one, so draws that differ only
    // in that argument share a key.
    BuildFFKey(state, vertex ? D3DFVF_XYZ : fvf, bound, pointList, &key, vertex != nullptr);
    if (pixel && !vertex) {
        // A pixel program reads the coordinates of every stage, whatever the stage operations.
        key.stageCount = D3D_MAX_TEXTURE_STAGES;
        for (DWORD i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) {
            const DWORD* ts = state.stageStates[i];
            SFFStageKey& st = key.stages[i];
            st = SFFStageKey{};
            st.colorOp = D3DTOP_SELECTARG1;
            st.colorArg1 = D3DTA_TEXTURE;
            st.alphaOp = D3DTOP_SELECTARG1;
            st.alphaArg1 = D3DTA_TEXTURE;
            st.result = D3DTA_CURRENT;
            st.bound = bound[i];
            // The low bits of this state select the coordinate set and the bits from 16 up the
            // generation mode: 0x00020001 is set 1 with mode 2. Generation is switched off for rhw
            // vertices.
            st.coordSet = static_cast<std::uint8_t>(ts[D3DTSS_TEXCOORDINDEX] & 7);
            st.coordGen = key.rhw ? 0 : static_cast<std::uint8_t>((ts[D3DTSS_TEXCOORDINDEX] >> 16) & 3);
            DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
            // The low byte is the count of transformed coordinates, and a count above 4 is taken
            // as no transform. The projected flag lies above that byte, so 0x103 gives a count of
            // 3 and projection.
            st.transform = static_cast<std::uint8_t>((flags & 0xFF) <= 4 ? flags & 0xFF : 0);
            st.projected = (flags & D3DTTFF_PROJECTED) != 0;
        }
    }
    *cacheKey = "vs" + std::to_string(vertex ? state.vertexShader : 0) + "ps" + std::to_string(pixel ? state.pixelShader : 0) +
                Hex(&key, sizeof(key));

    // The pixel half's body first: it decides how many coordinate sets the halves pass, as
    // the rasteriser sets up and interpolates every element of vTex.
    std::string pixelBody, pixelDefines;
    // This count stands only when the pixel half is generated; a pixel program replaces it below.
    // Both halves must use the same number, as an array passed between stages has to match in
    // size.
    int texOutputs = FFTexOutputs(key);
    if (pixel) {
        if (pixel->glsl.empty()) {
            // An empty function gets version 0 merely to avoid reading its first element;
            // Translate then rejects it.
            DWORD version = pixel->function.empty() ? 0 : pixel->function[0];
            CTranslator t(true, version);
            if (!t.Translate(pixel->function)) return false;
            pixelBody = t.Body();
            pixelDefines = t.Defines();
            texOutputs = CoordSetsNamed(pixelBody, false);
        } else {
            texOutputs = CoordSetsNamed(pixel->glsl, true);
        }
    }
    const std::string texSets = std::to_string(texOutputs);

    // Vertex half.
    if (vertex && vertex->HasProgram()) {
        std::string body;
        if (vertex->glsl.empty()) {
            CTranslator t(false, vertex->function[0]);
            if (!t.Translate(vertex->function)) return false;
            body = t.Body();
        }
        std::ostringstream s;
        s << "#version 450 core\n" << FFUniformBlockSource();
        // Inputs fed by a stream become attributes, and the rest become locals of the same name
        // inside main with the value (0, 0, 0, 1). The program text can thus name any vIn without
        // knowing what the draw supplies.
        for (int reg = 0; reg < 16; ++reg)
            if (vertex->inputs[reg].iStream >= 0) s << "layout(location = " << reg << ") in vec4 vIn" << reg << ";\n";
        const char* interp = key.flat ? "flat " : "";
        s << interp << "out vec4 vDiffuse;\n" << interp << "out vec4 vSpecular;\n";
        if (texOutputs) s << "out vec4 vTex[" << texSets << "];\n";
        s << "out float vFog;\nout float vDepth;\n";
        if (key.clipPlanes) s << "out float gl_ClipDistance[6];\n";
        s << "void main() {\n";
        for (int reg = 0; reg < 16; ++reg)
            if (vertex->inputs[reg].iStream < 0) s << "  vec4 vIn" << reg << " = vec4(0.0, 0.0, 0.0, 1.0);\n";
        if (vertex->glsl.empty()) {
            // GLSL locals start undefined, so the registers get values here in case the program
            // reads or leaves out one. Fog defaults to 1 and the point size to uPointParams.x.
            for (int i = 0; i < 12; ++i) s << "  vec4 r" << i << " = vec4(0.0);\n";
            s << "  ivec4 a0 = ivec4(0);\n  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0), oFog = vec4(1.0), oPts = vec4(uPointParams.x);\n";
            s << "  vec4 oD0 = vec4(0.0), oD1 = vec4(0.0), oT[8];\n";
            s << "  for (int i = 0; i < 8; ++i) oT[i] = vec4(0.0, 0.0, 0.0, 1.0);\n";
            s << body;
            s << "  float fogOut = oFog.x, sizeOut = oPts.x;\n";
        } else {
            // The outputs are declared outside the inner braces so that they outlive the program's
            // text, while the copies of the inputs and the program's own locals stay inside and
            // cannot clash with names used later in main.
            s << "  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0), oD0 = vec4(0.0), oD1 = vec4(0.0);\n";
            s << "  float oFog = 1.0, oPts = uPointParams.x;\n";
            for (int i = 0; i < 8; ++i) s << "  vec4 oT" << i << " = vec4(0.0, 0.0, 0.0, 1.0);\n";
            s << "  {\n";
            for (int reg = 0; reg < 16; ++reg) s << "    vec4 v" << reg << " = vIn" << reg << ";\n";
            // The macro lets the text write c[n] for a constant. It is removed straight after, so
            // that it cannot rewrite the generated code that follows.
            s << "#define c uVSConst\n" << vertex->glsl << "\n#undef c\n  }\n";
            s << "  vec4 oT[8] = vec4[8](oT0, oT1, oT2, oT3, oT4, oT5, oT6, oT7);\n";
            s << "  float fogOut = oFog, sizeOut = oPts;\n";
        }
        // The user clip planes of a shader draw are in clip space.
        for (int i = 0; i < 6; ++i)
            if (key.clipPlanes & (1 << i)) s << "  gl_ClipDistance[" << i << "] = dot(uClipPlanes[" << i << "], oPos);\n";
        // Direct3D's pixel centres sit half a pixel up and left of GL's (see the fixed-function path).
        s << "  vec4 clip = oPos;\n  clip.x += clip.w / uViewport.z;\n  clip.y -= clip.w * 0.96875 / uViewport.w;\n";
        // The half-pixel shift went into the copy, so the clip distances above and vDepth below
        // use the program's own position. One pixel is 2 / width in normalised coordinates, which
        // makes w / width half a pixel once divided by w.
        s << "  gl_Position = clip;\n  gl_PointSize = clamp(sizeOut, uPointParams.y, uPointParams.z);\n";
        s << "  vDiffuse = clamp(oD0, 0.0, 1.0);\n  vSpecular = clamp(oD1, 0.0, 1.0);\n";
        // With no coordinate sets vTex is not declared at all, so the copy has to be left out
        // along with it.
        if (texOutputs) s << "  for (int i = 0; i < " << texSets << "; ++i) vTex[i] = oT[i];\n";
        s << "  vFog = fogOut;\n  vDepth = oPos.w;\n}\n";
        *vs = s.str();
    } else {
        *vs = GenerateFFVertexShader(key, texOutputs);
    }

    // Pixel half.
    if (pixel) {
        std::ostringstream s;
        s << "#version 450 core\n" << FFUniformBlockSource();
        const char* interp = key.flat ? "flat " : "";
        s << interp << "in vec4 vDiffuse;\n" << interp << "in vec4 vSpecular;\n";
        if (texOutputs) s << "in vec4 vTex[" << texSets << "];\n";
        s << "in float vFog;\nin float vDepth;\n";
        for (int i = 0; i < 8; ++i)
            s << "layout(binding = " << i << ") uniform sampler2D uSampler" << i << ";\n";
        s << "layout(location = 0) out vec4 outColour;\n";
        if (pixel->glsl.empty()) {
            s << "void main() {\n  vec4 v0 = vDiffuse, v1 = vSpecular, specular = vSpecular;\n";
            for (int i = 0; i < 6; ++i) s << "  vec4 r" << i << " = vec4(0.0);\n";
            for (int i = 0; i < 8; ++i) s << "  vec4 t" << i << " = vec4(0.0);\n";
            // Uniforms cannot be assigned, so the constants are copied into a local array. The def
            // values follow the copy and so override what the application set for the same
            // registers.
            s << "  vec4 pc[8];\n  for (int i = 0; i < 8; ++i) pc[i] = uPSConst[i];\n" << pixelDefines;
            s << pixelBody;
        } else {
            s << "vec4 tex2D(sampler2D sampler, vec2 coords) { return texture(sampler, coords); }\n";
            s << "void main() {\n  vec4 specular = vSpecular;\n  vec4 r0 = vec4(0.0);\n  {\n";
            s << "    vec4 v0 = vDiffuse, v1 = vSpecular;\n";
            // Only the sets that vTex carries get a tN variable. CoordSetsNamed counted these
            // names in the same text, so a register the program reads has its declaration here.
            for (int i = 0; i < texOutputs; ++i) s << "    vec4 t" << i << " = vTex[" << i << "];\n";
            for (int i = 0; i < 8; ++i) s << "#define s" << i << " uSampler" << i << "\n";
            s << "#define c uPSConst\n" << pixel->glsl << "\n#undef c\n";
            // The sampler names and c must be undefined before the tail is appended, or they would
            // replace matching names in it.
            for (int i = 0; i < 8; ++i) s << "#undef s" << i << "\n";
            s << "  }\n";
        }
        // The tail goes on inside the same main, which is still open here, and its text has to
        // close it. The names current and specular are declared for it in this scope, and r0 is
        // the program's colour, limited to 0 to 1.
        s << "  vec4 current = clamp(r0, 0.0, 1.0);\n";
        s << GenerateFFFragmentTail(key, false);
        *fs = s.str();
    } else {
        *fs = GenerateFFFragmentShader(key, texOutputs);
    }
    return true;
}

// The sizes come from the destination, so the arrays in the device state must be at least as large
// and laid out alike.
void WriteShaderConstants(const SDeviceState& state, SShaderConstants* constants) {
    std::memcpy(constants->vsConstants, state.vsConstants, sizeof(constants->vsConstants));
    std::memcpy(constants->psConstants, state.psConstants, sizeof(constants->psConstants));
}

}  // namespace platform::d3d8

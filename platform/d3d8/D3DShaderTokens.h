#pragma once
// The token format of compiled vertex shader (1.1) and pixel shader (1.0 - 1.4) programs, as
// CreateVertexShader and CreatePixelShader take them: a version token, instructions (an
// opcode token followed by a destination token and source tokens), and the end token.
#include "platform/d3d8/D3DTypes.h"

enum D3DSHADER_INSTRUCTION_OPCODE_TYPE : DWORD {
    D3DSIO_NOP = 0,
    D3DSIO_MOV = 1,
    D3DSIO_ADD = 2,
    D3DSIO_SUB = 3,
    D3DSIO_MAD = 4,
    D3DSIO_MUL = 5,
    D3DSIO_RCP = 6,
    D3DSIO_RSQ = 7,
    D3DSIO_DP3 = 8,
    D3DSIO_DP4 = 9,
    D3DSIO_MIN = 10,
    D3DSIO_MAX = 11,
    D3DSIO_SLT = 12,
    D3DSIO_SGE = 13,
    D3DSIO_EXP = 14,
    D3DSIO_LOG = 15,
    D3DSIO_LIT = 16,
    D3DSIO_DST = 17,
    D3DSIO_LRP = 18,
    D3DSIO_FRC = 19,
    D3DSIO_M4x4 = 20,
    D3DSIO_M4x3 = 21,
    D3DSIO_M3x4 = 22,
    D3DSIO_M3x3 = 23,
    D3DSIO_M3x2 = 24,
    D3DSIO_TEXCOORD = 64,  // texcrd in 1.4
    D3DSIO_TEXKILL = 65,
    D3DSIO_TEX = 66,  // texld in 1.4
    D3DSIO_TEXBEM = 67,
    D3DSIO_TEXBEML = 68,
    D3DSIO_TEXREG2AR = 69,
    D3DSIO_TEXREG2GB = 70,
    D3DSIO_TEXM3x2PAD = 71,
    D3DSIO_TEXM3x2TEX = 72,
    D3DSIO_TEXM3x3PAD = 73,
    D3DSIO_TEXM3x3TEX = 74,
    D3DSIO_TEXM3x3DIFF = 75,
    D3DSIO_TEXM3x3SPEC = 76,
    D3DSIO_TEXM3x3VSPEC = 77,
    D3DSIO_EXPP = 78,
    D3DSIO_LOGP = 79,
    D3DSIO_CND = 80,
    D3DSIO_DEF = 81,
    D3DSIO_TEXREG2RGB = 82,
    D3DSIO_TEXDP3TEX = 83,
    D3DSIO_TEXM3x2DEPTH = 84,
    D3DSIO_TEXDP3 = 85,
    D3DSIO_TEXM3x3 = 86,
    D3DSIO_TEXDEPTH = 87,
    D3DSIO_CMP = 88,
    D3DSIO_BEM = 89,
    D3DSIO_PHASE = 0xFFFD,
    D3DSIO_COMMENT = 0xFFFE,
    D3DSIO_END = 0xFFFF
};
constexpr DWORD D3DSI_OPCODE_MASK = 0x0000FFFF;
constexpr DWORD D3DSI_COISSUE = 0x40000000;  // pixel shaders: runs alongside the previous one
constexpr DWORD D3DSI_COMMENTSIZE_SHIFT = 16;
constexpr DWORD D3DSI_COMMENTSIZE_MASK = 0x7FFF0000;
constexpr DWORD D3DSHADER_COMMENT(DWORD dwords) { return ((dwords << D3DSI_COMMENTSIZE_SHIFT) & D3DSI_COMMENTSIZE_MASK) | D3DSIO_COMMENT; }
constexpr DWORD D3DVS_END() { return 0x0000FFFF; }
constexpr DWORD D3DPS_END() { return 0x0000FFFF; }

// Parameter tokens: bit 31 set, register number in bits 0-10, register type in bits 28-30.
constexpr DWORD D3DSP_REGNUM_MASK = 0x000007FF;
constexpr DWORD D3DSP_REGTYPE_SHIFT = 28;
constexpr DWORD D3DSP_REGTYPE_MASK = 0x70000000;
enum D3DSHADER_PARAM_REGISTER_TYPE : DWORD {
    D3DSPR_TEMP = 0,
    D3DSPR_INPUT = 1,
    D3DSPR_CONST = 2,
    D3DSPR_ADDR = 3,     // vertex shaders: a0
    D3DSPR_TEXTURE = 3,  // pixel shaders: t#
    D3DSPR_RASTOUT = 4,  // oPos (0), oFog (1), oPts (2)
    D3DSPR_ATTROUT = 5,  // oD0, oD1
    D3DSPR_TEXCRDOUT = 6
};

// Destination: write mask (bits 16-19), result modifier (20-23), shift scale (24-27, signed).
constexpr DWORD D3DSP_WRITEMASK_0 = 0x00010000;
constexpr DWORD D3DSP_WRITEMASK_1 = 0x00020000;
constexpr DWORD D3DSP_WRITEMASK_2 = 0x00040000;
constexpr DWORD D3DSP_WRITEMASK_3 = 0x00080000;
constexpr DWORD D3DSP_WRITEMASK_ALL = 0x000F0000;
constexpr DWORD D3DSPDM_SATURATE = 0x00100000;
constexpr DWORD D3DSP_DSTSHIFT_SHIFT = 24;
constexpr DWORD D3DSP_DSTSHIFT_MASK = 0x0F000000;

// Source: swizzle (bits 16-23, two bits per component), modifier (24-27), relative addressing
// through a0.x (bit 13, vertex shaders).
constexpr DWORD D3DVS_SWIZZLE_SHIFT = 16;
constexpr DWORD D3DVS_NOSWIZZLE = 0x00E40000;
constexpr DWORD D3DSP_REPLICATEALPHA = 0x00FF0000;
constexpr DWORD D3DVS_ADDRMODE_RELATIVE = 0x00002000;
constexpr DWORD D3DSP_SRCMOD_SHIFT = 24;
enum D3DSHADER_PARAM_SRCMOD_TYPE : DWORD {
    D3DSPSM_NONE = 0 << 24,
    D3DSPSM_NEG = 1 << 24,
    D3DSPSM_BIAS = 2 << 24,
    D3DSPSM_BIASNEG = 3 << 24,
    D3DSPSM_SIGN = 4 << 24,
    D3DSPSM_SIGNNEG = 5 << 24,
    D3DSPSM_COMP = 6 << 24,
    D3DSPSM_X2 = 7 << 24,
    D3DSPSM_X2NEG = 8 << 24,
    D3DSPSM_DZ = 9 << 24,
    D3DSPSM_DW = 10 << 24
};

// Building parameter tokens.
constexpr DWORD D3DShaderDest(D3DSHADER_PARAM_REGISTER_TYPE type, DWORD reg, DWORD mask = D3DSP_WRITEMASK_ALL) {
    return 0x80000000u | (static_cast<DWORD>(type) << D3DSP_REGTYPE_SHIFT) | (reg & D3DSP_REGNUM_MASK) | mask;
}
constexpr DWORD D3DShaderSource(D3DSHADER_PARAM_REGISTER_TYPE type, DWORD reg, DWORD swizzle = D3DVS_NOSWIZZLE,
                                DWORD modifier = D3DSPSM_NONE) {
    return 0x80000000u | (static_cast<DWORD>(type) << D3DSP_REGTYPE_SHIFT) | (reg & D3DSP_REGNUM_MASK) | swizzle | modifier;
}
// Swizzle of components 0-3 (x, y, z, w) for the four places.
constexpr DWORD D3DShaderSwizzle(DWORD x, DWORD y, DWORD z, DWORD w) {
    return (x | (y << 2) | (z << 4) | (w << 6)) << D3DVS_SWIZZLE_SHIFT;
}

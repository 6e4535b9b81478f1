// The SH-4 instruction forms (exactly the SH-4 set, 209 forms) and the
// per-opcode index built from them.
#include "sh4/opcodes.h"

#include "sh4/fpu.h"
#include "sh4/interp.h"

namespace SH4 {

const OpcodeForm g_OpcodeForms[] = {
    {0xF00F, 0x6003, OpMov, 0x000, OpClass::Integer, "Mov", "MOV Rm,Rn"},
    {0xF000, 0xE000, OpMovImm, 0x000, OpClass::Integer, "MovImm", "MOV #imm,Rn"},
    {0xF0FF, 0x0029, OpMovt, 0x000, OpClass::Integer, "Movt", "MOVT Rn"},
    {0xFF00, 0xC700, OpMova, 0x004, OpClass::Integer, "Mova", "MOVA @(disp,PC),R0"},
    {0xF00F, 0x2000, OpMovBStore, 0x000, OpClass::Integer, "MovBStore", "MOV.B Rm,@Rn"},
    {0xF00F, 0x2001, OpMovWStore, 0x000, OpClass::Integer, "MovWStore", "MOV.W Rm,@Rn"},
    {0xF00F, 0x2002, OpMovLStore, 0x000, OpClass::Integer, "MovLStore", "MOV.L Rm,@Rn"},
    {0xF00F, 0x6000, OpMovBLoad, 0x000, OpClass::Integer, "MovBLoad", "MOV.B @Rm,Rn"},
    {0xF00F, 0x6001, OpMovWLoad, 0x000, OpClass::Integer, "MovWLoad", "MOV.W @Rm,Rn"},
    {0xF00F, 0x6002, OpMovLLoad, 0x000, OpClass::Integer, "MovLLoad", "MOV.L @Rm,Rn"},
    {0xF00F, 0x2004, OpMovBStorePreDec, 0x000, OpClass::Integer, "MovBStorePreDec", "MOV.B Rm,@-Rn"},
    {0xF00F, 0x2005, OpMovWStorePreDec, 0x000, OpClass::Integer, "MovWStorePreDec", "MOV.W Rm,@-Rn"},
    {0xF00F, 0x2006, OpMovLStorePreDec, 0x000, OpClass::Integer, "MovLStorePreDec", "MOV.L Rm,@-Rn"},
    {0xF00F, 0x6004, OpMovBLoadPostInc, 0x000, OpClass::Integer, "MovBLoadPostInc", "MOV.B @Rm+,Rn"},
    {0xF00F, 0x6005, OpMovWLoadPostInc, 0x000, OpClass::Integer, "MovWLoadPostInc", "MOV.W @Rm+,Rn"},
    {0xF00F, 0x6006, OpMovLLoadPostInc, 0x000, OpClass::Integer, "MovLLoadPostInc", "MOV.L @Rm+,Rn"},
    {0xF00F, 0x0004, OpMovBStoreIndexed, 0x000, OpClass::Integer, "MovBStoreIndexed", "MOV.B Rm,@(R0,Rn)"},
    {0xF00F, 0x0005, OpMovWStoreIndexed, 0x000, OpClass::Integer, "MovWStoreIndexed", "MOV.W Rm,@(R0,Rn)"},
    {0xF00F, 0x0006, OpMovLStoreIndexed, 0x000, OpClass::Integer, "MovLStoreIndexed", "MOV.L Rm,@(R0,Rn)"},
    {0xF00F, 0x000C, OpMovBLoadIndexed, 0x000, OpClass::Integer, "MovBLoadIndexed", "MOV.B @(R0,Rm),Rn"},
    {0xF00F, 0x000D, OpMovWLoadIndexed, 0x000, OpClass::Integer, "MovWLoadIndexed", "MOV.W @(R0,Rm),Rn"},
    {0xF00F, 0x000E, OpMovLLoadIndexed, 0x000, OpClass::Integer, "MovLLoadIndexed", "MOV.L @(R0,Rm),Rn"},
    {0xF000, 0x1000, OpMovLStoreDisp, 0x000, OpClass::Integer, "MovLStoreDisp", "MOV.L Rm,@(disp,Rn)"},
    {0xF000, 0x5000, OpMovLLoadDisp, 0x000, OpClass::Integer, "MovLLoadDisp", "MOV.L @(disp,Rm),Rn"},
    {0xFF00, 0x8000, OpMovBStoreDisp, 0x000, OpClass::Integer, "MovBStoreDisp", "MOV.B R0,@(disp,Rn)"},
    {0xFF00, 0x8100, OpMovWStoreDisp, 0x000, OpClass::Integer, "MovWStoreDisp", "MOV.W R0,@(disp,Rn)"},
    {0xFF00, 0x8400, OpMovBLoadDisp, 0x000, OpClass::Integer, "MovBLoadDisp", "MOV.B @(disp,Rm),R0"},
    {0xFF00, 0x8500, OpMovWLoadDisp, 0x000, OpClass::Integer, "MovWLoadDisp", "MOV.W @(disp,Rm),R0"},
    {0xFF00, 0xC000, OpMovBStoreGbr, 0x000, OpClass::Integer, "MovBStoreGbr", "MOV.B R0,@(disp,GBR)"},
    {0xFF00, 0xC100, OpMovWStoreGbr, 0x000, OpClass::Integer, "MovWStoreGbr", "MOV.W R0,@(disp,GBR)"},
    {0xFF00, 0xC200, OpMovLStoreGbr, 0x000, OpClass::Integer, "MovLStoreGbr", "MOV.L R0,@(disp,GBR)"},
    {0xFF00, 0xC400, OpMovBLoadGbr, 0x000, OpClass::Integer, "MovBLoadGbr", "MOV.B @(disp,GBR),R0"},
    {0xFF00, 0xC500, OpMovWLoadGbr, 0x000, OpClass::Integer, "MovWLoadGbr", "MOV.W @(disp,GBR),R0"},
    {0xFF00, 0xC600, OpMovLLoadGbr, 0x000, OpClass::Integer, "MovLLoadGbr", "MOV.L @(disp,GBR),R0"},
    {0xF000, 0x9000, OpMovWLoadPcRel, 0x004, OpClass::Integer, "MovWLoadPcRel", "MOV.W @(disp,PC),Rn"},
    {0xF000, 0xD000, OpMovLLoadPcRel, 0x004, OpClass::Integer, "MovLLoadPcRel", "MOV.L @(disp,PC),Rn"},
    {0xF00F, 0x300C, OpAdd, 0x000, OpClass::Integer, "Add", "ADD Rm,Rn"},
    {0xF000, 0x7000, OpAddImm, 0x000, OpClass::Integer, "AddImm", "ADD #imm,Rn"},
    {0xF00F, 0x3008, OpSub, 0x000, OpClass::Integer, "Sub", "SUB Rm,Rn"},
    {0xF00F, 0x600B, OpNeg, 0x000, OpClass::Integer, "Neg", "NEG Rm,Rn"},
    {0xF00F, 0x600E, OpExtsB, 0x000, OpClass::Integer, "ExtsB", "EXTS.B Rm,Rn"},
    {0xF00F, 0x600F, OpExtsW, 0x000, OpClass::Integer, "ExtsW", "EXTS.W Rm,Rn"},
    {0xF00F, 0x600C, OpExtuB, 0x000, OpClass::Integer, "ExtuB", "EXTU.B Rm,Rn"},
    {0xF00F, 0x600D, OpExtuW, 0x000, OpClass::Integer, "ExtuW", "EXTU.W Rm,Rn"},
    {0xF00F, 0x300E, OpAddc, 0x000, OpClass::Integer, "Addc", "ADDC Rm,Rn"},
    {0xF00F, 0x300A, OpSubc, 0x000, OpClass::Integer, "Subc", "SUBC Rm,Rn"},
    {0xF00F, 0x600A, OpNegc, 0x000, OpClass::Integer, "Negc", "NEGC Rm,Rn"},
    {0xF00F, 0x300F, OpAddv, 0x000, OpClass::Integer, "Addv", "ADDV Rm,Rn"},
    {0xF00F, 0x300B, OpSubv, 0x000, OpClass::Integer, "Subv", "SUBV Rm,Rn"},
    {0xF0FF, 0x4010, OpDt, 0x000, OpClass::Integer, "Dt", "DT Rn"},
    {0xF00F, 0x0007, OpMulL, 0x000, OpClass::Integer, "MulL", "MUL.L Rm,Rn"},
    {0xF00F, 0x200F, OpMulsW, 0x000, OpClass::Integer, "MulsW", "MULS.W Rm,Rn"},
    {0xF00F, 0x200E, OpMuluW, 0x000, OpClass::Integer, "MuluW", "MULU.W Rm,Rn"},
    {0xF00F, 0x300D, OpDmulsL, 0x000, OpClass::Integer, "DmulsL", "DMULS.L Rm,Rn"},
    {0xF00F, 0x3005, OpDmuluL, 0x000, OpClass::Integer, "DmuluL", "DMULU.L Rm,Rn"},
    {0xF00F, 0x000F, OpMacL, 0x000, OpClass::Integer, "MacL", "MAC.L @Rm+,@Rn+"},
    {0xF00F, 0x400F, OpMacW, 0x000, OpClass::Integer, "MacW", "MAC.W @Rm+,@Rn+"},
    {0xFFFF, 0x0019, OpDiv0u, 0x000, OpClass::Integer, "Div0u", "DIV0U"},
    {0xF00F, 0x2007, OpDiv0s, 0x000, OpClass::Integer, "Div0s", "DIV0S Rm,Rn"},
    {0xF00F, 0x3004, OpDiv1, 0x000, OpClass::Integer, "Div1", "DIV1 Rm,Rn"},
    {0xF00F, 0x2009, OpAnd, 0x000, OpClass::Integer, "And", "AND Rm,Rn"},
    {0xF00F, 0x200B, OpOr, 0x000, OpClass::Integer, "Or", "OR Rm,Rn"},
    {0xF00F, 0x200A, OpXor, 0x000, OpClass::Integer, "Xor", "XOR Rm,Rn"},
    {0xF00F, 0x6007, OpNot, 0x000, OpClass::Integer, "Not", "NOT Rm,Rn"},
    {0xF00F, 0x2008, OpTst, 0x000, OpClass::Integer, "Tst", "TST Rm,Rn"},
    {0xFF00, 0xC900, OpAndImm, 0x000, OpClass::Integer, "AndImm", "AND #imm,R0"},
    {0xFF00, 0xCB00, OpOrImm, 0x000, OpClass::Integer, "OrImm", "OR #imm,R0"},
    {0xFF00, 0xCA00, OpXorImm, 0x000, OpClass::Integer, "XorImm", "XOR #imm,R0"},
    {0xFF00, 0xC800, OpTstImm, 0x000, OpClass::Integer, "TstImm", "TST #imm,R0"},
    {0xFF00, 0xCC00, OpTstB, 0x000, OpClass::Integer, "TstB", "TST.B #imm,@(R0,GBR)"},
    {0xFF00, 0xCD00, OpAndB, 0x000, OpClass::Integer, "AndB", "AND.B #imm,@(R0,GBR)"},
    {0xFF00, 0xCE00, OpXorB, 0x000, OpClass::Integer, "XorB", "XOR.B #imm,@(R0,GBR)"},
    {0xFF00, 0xCF00, OpOrB, 0x000, OpClass::Integer, "OrB", "OR.B #imm,@(R0,GBR)"},
    {0xF0FF, 0x401B, OpTasB, 0x000, OpClass::Integer, "TasB", "TAS.B @Rn"},
    {0xF00F, 0x3000, OpCmpEq, 0x000, OpClass::Integer, "CmpEq", "CMP/EQ Rm,Rn"},
    {0xF00F, 0x3002, OpCmpHs, 0x000, OpClass::Integer, "CmpHs", "CMP/HS Rm,Rn"},
    {0xF00F, 0x3003, OpCmpGe, 0x000, OpClass::Integer, "CmpGe", "CMP/GE Rm,Rn"},
    {0xF00F, 0x3006, OpCmpHi, 0x000, OpClass::Integer, "CmpHi", "CMP/HI Rm,Rn"},
    {0xF00F, 0x3007, OpCmpGt, 0x000, OpClass::Integer, "CmpGt", "CMP/GT Rm,Rn"},
    {0xF0FF, 0x4011, OpCmpPz, 0x000, OpClass::Integer, "CmpPz", "CMP/PZ Rn"},
    {0xF0FF, 0x4015, OpCmpPl, 0x000, OpClass::Integer, "CmpPl", "CMP/PL Rn"},
    {0xFF00, 0x8800, OpCmpEqImm, 0x000, OpClass::Integer, "CmpEqImm", "CMP/EQ #imm,R0"},
    {0xF00F, 0x200C, OpCmpStr, 0x000, OpClass::Integer, "CmpStr", "CMP/STR Rm,Rn"},
    {0xF0FF, 0x4000, OpShll, 0x000, OpClass::Integer, "Shll", "SHLL Rn"},
    {0xF0FF, 0x4020, OpShal, 0x000, OpClass::Integer, "Shal", "SHAL Rn"},
    {0xF0FF, 0x4001, OpShlr, 0x000, OpClass::Integer, "Shlr", "SHLR Rn"},
    {0xF0FF, 0x4021, OpShar, 0x000, OpClass::Integer, "Shar", "SHAR Rn"},
    {0xF0FF, 0x4004, OpRotl, 0x000, OpClass::Integer, "Rotl", "ROTL Rn"},
    {0xF0FF, 0x4005, OpRotr, 0x000, OpClass::Integer, "Rotr", "ROTR Rn"},
    {0xF0FF, 0x4024, OpRotcl, 0x000, OpClass::Integer, "Rotcl", "ROTCL Rn"},
    {0xF0FF, 0x4025, OpRotcr, 0x000, OpClass::Integer, "Rotcr", "ROTCR Rn"},
    {0xF0FF, 0x4008, OpShll2, 0x000, OpClass::Integer, "Shll2", "SHLL2 Rn"},
    {0xF0FF, 0x4018, OpShll8, 0x000, OpClass::Integer, "Shll8", "SHLL8 Rn"},
    {0xF0FF, 0x4028, OpShll16, 0x000, OpClass::Integer, "Shll16", "SHLL16 Rn"},
    {0xF0FF, 0x4009, OpShlr2, 0x000, OpClass::Integer, "Shlr2", "SHLR2 Rn"},
    {0xF0FF, 0x4019, OpShlr8, 0x000, OpClass::Integer, "Shlr8", "SHLR8 Rn"},
    {0xF0FF, 0x4029, OpShlr16, 0x000, OpClass::Integer, "Shlr16", "SHLR16 Rn"},
    {0xF00F, 0x400C, OpShad, 0x000, OpClass::Integer, "Shad", "SHAD Rm,Rn"},
    {0xF00F, 0x400D, OpShld, 0x000, OpClass::Integer, "Shld", "SHLD Rm,Rn"},
    {0xF00F, 0x6008, OpSwapB, 0x000, OpClass::Integer, "SwapB", "SWAP.B Rm,Rn"},
    {0xF00F, 0x6009, OpSwapW, 0x000, OpClass::Integer, "SwapW", "SWAP.W Rm,Rn"},
    {0xF00F, 0x200D, OpXtrct, 0x000, OpClass::Integer, "Xtrct", "XTRCT Rm,Rn"},
    {0xFF00, 0x8900, OpBt, 0x101, OpClass::Branch, "Bt", "BT label"},
    {0xFF00, 0x8B00, OpBf, 0x081, OpClass::Branch, "Bf", "BF label"},
    {0xFF00, 0x8D00, OpBtS, 0x102, OpClass::Branch, "BtS", "BT/S label"},
    {0xFF00, 0x8F00, OpBfS, 0x082, OpClass::Branch, "BfS", "BF/S label"},
    {0xF000, 0xA000, OpBra, 0x002, OpClass::Branch, "Bra", "BRA label"},
    {0xF000, 0xB000, OpBsr, 0x002, OpClass::Branch, "Bsr", "BSR label"},
    {0xF0FF, 0x0023, OpBraf, 0x202, OpClass::Branch, "Braf", "BRAF Rm"},
    {0xF0FF, 0x0003, OpBsrf, 0x202, OpClass::Branch, "Bsrf", "BSRF Rm"},
    {0xF0FF, 0x402B, OpJmp, 0x202, OpClass::Branch, "Jmp", "JMP @Rm"},
    {0xF0FF, 0x400B, OpJsr, 0x202, OpClass::Branch, "Jsr", "JSR @Rm"},
    {0xFFFF, 0x000B, OpRts, 0x202, OpClass::Branch, "Rts", "RTS"},
    {0xFFFF, 0x002B, OpRte, 0x20A, OpClass::Branch, "Rte", "RTE"},
    {0xF0FF, 0x0002, OpStcSr, 0x000, OpClass::System, "StcSr", "STC SR,Rn"},
    {0xF0FF, 0x0012, OpStcGbr, 0x000, OpClass::System, "StcGbr", "STC GBR,Rn"},
    {0xF0FF, 0x0022, OpStcVbr, 0x000, OpClass::System, "StcVbr", "STC VBR,Rn"},
    {0xF0FF, 0x0032, OpStcSsr, 0x000, OpClass::System, "StcSsr", "STC SSR,Rn"},
    {0xF0FF, 0x0042, OpStcSpc, 0x000, OpClass::System, "StcSpc", "STC SPC,Rn"},
    {0xF0FF, 0x003A, OpStcSgr, 0x000, OpClass::System, "StcSgr", "STC SGR,Rn"},
    {0xF0FF, 0x00FA, OpStcDbr, 0x000, OpClass::System, "StcDbr", "STC DBR,Rn"},
    {0xF08F, 0x0082, OpStcBank, 0x000, OpClass::System, "StcBank", "STC Rm_BANK,Rn"},
    {0xF0FF, 0x4003, OpStcLSr, 0x000, OpClass::System, "StcLSr", "STC.L SR,@-Rn"},
    {0xF0FF, 0x4013, OpStcLGbr, 0x000, OpClass::System, "StcLGbr", "STC.L GBR,@-Rn"},
    {0xF0FF, 0x4023, OpStcLVbr, 0x000, OpClass::System, "StcLVbr", "STC.L VBR,@-Rn"},
    {0xF0FF, 0x4033, OpStcLSsr, 0x000, OpClass::System, "StcLSsr", "STC.L SSR,@-Rn"},
    {0xF0FF, 0x4043, OpStcLSpc, 0x000, OpClass::System, "StcLSpc", "STC.L SPC,@-Rn"},
    {0xF0FF, 0x4032, OpStcLSgr, 0x000, OpClass::System, "StcLSgr", "STC.L SGR,@-Rn"},
    {0xF0FF, 0x40F2, OpStcLDbr, 0x000, OpClass::System, "StcLDbr", "STC.L DBR,@-Rn"},
    {0xF08F, 0x4083, OpStcLBank, 0x000, OpClass::System, "StcLBank", "STC.L Rm_BANK,@-Rn"},
    {0xF0FF, 0x400E, OpLdcSr, 0x020, OpClass::System, "LdcSr", "LDC Rm,SR"},
    {0xF0FF, 0x401E, OpLdcGbr, 0x000, OpClass::System, "LdcGbr", "LDC Rm,GBR"},
    {0xF0FF, 0x402E, OpLdcVbr, 0x000, OpClass::System, "LdcVbr", "LDC Rm,VBR"},
    {0xF0FF, 0x403E, OpLdcSsr, 0x000, OpClass::System, "LdcSsr", "LDC Rm,SSR"},
    {0xF0FF, 0x404E, OpLdcSpc, 0x000, OpClass::System, "LdcSpc", "LDC Rm,SPC"},
    {0xF0FF, 0x40FA, OpLdcDbr, 0x000, OpClass::System, "LdcDbr", "LDC Rm,DBR"},
    {0xF08F, 0x408E, OpLdcBank, 0x000, OpClass::System, "LdcBank", "LDC Rm,Rn_BANK"},
    {0xF0FF, 0x4007, OpLdcLSr, 0x020, OpClass::System, "LdcLSr", "LDC.L @Rm+,SR"},
    {0xF0FF, 0x4017, OpLdcLGbr, 0x000, OpClass::System, "LdcLGbr", "LDC.L @Rm+,GBR"},
    {0xF0FF, 0x4027, OpLdcLVbr, 0x000, OpClass::System, "LdcLVbr", "LDC.L @Rm+,VBR"},
    {0xF0FF, 0x4037, OpLdcLSsr, 0x000, OpClass::System, "LdcLSsr", "LDC.L @Rm+,SSR"},
    {0xF0FF, 0x4047, OpLdcLSpc, 0x000, OpClass::System, "LdcLSpc", "LDC.L @Rm+,SPC"},
    {0xF0FF, 0x40F6, OpLdcLDbr, 0x000, OpClass::System, "LdcLDbr", "LDC.L @Rm+,DBR"},
    {0xF08F, 0x4087, OpLdcLBank, 0x000, OpClass::System, "LdcLBank", "LDC.L @Rm+,Rn_BANK"},
    {0xF0FF, 0x000A, OpStsMach, 0x000, OpClass::System, "StsMach", "STS MACH,Rn"},
    {0xF0FF, 0x001A, OpStsMacl, 0x000, OpClass::System, "StsMacl", "STS MACL,Rn"},
    {0xF0FF, 0x002A, OpStsPr, 0x000, OpClass::System, "StsPr", "STS PR,Rn"},
    {0xF0FF, 0x005A, OpStsFpul, 0x000, OpClass::System, "StsFpul", "STS FPUL,Rn"},
    {0xF0FF, 0x006A, OpStsFpscr, 0x000, OpClass::System, "StsFpscr", "STS FPSCR,Rn"},
    {0xF0FF, 0x4002, OpStsLMach, 0x000, OpClass::System, "StsLMach", "STS.L MACH,@-Rn"},
    {0xF0FF, 0x4012, OpStsLMacl, 0x000, OpClass::System, "StsLMacl", "STS.L MACL,@-Rn"},
    {0xF0FF, 0x4022, OpStsLPr, 0x000, OpClass::System, "StsLPr", "STS.L PR,@-Rn"},
    {0xF0FF, 0x4052, OpStsLFpul, 0x000, OpClass::System, "StsLFpul", "STS.L FPUL,@-Rn"},
    {0xF0FF, 0x4062, OpStsLFpscr, 0x000, OpClass::System, "StsLFpscr", "STS.L FPSCR,@-Rn"},
    {0xF0FF, 0x400A, OpLdsMach, 0x000, OpClass::System, "LdsMach", "LDS Rm,MACH"},
    {0xF0FF, 0x401A, OpLdsMacl, 0x000, OpClass::System, "LdsMacl", "LDS Rm,MACL"},
    {0xF0FF, 0x402A, OpLdsPr, 0x000, OpClass::System, "LdsPr", "LDS Rm,PR"},
    {0xF0FF, 0x405A, OpLdsFpul, 0x000, OpClass::System, "LdsFpul", "LDS Rm,FPUL"},
    {0xF0FF, 0x406A, OpLdsFpscr, 0x060, OpClass::System, "LdsFpscr", "LDS Rm,FPSCR"},
    {0xF0FF, 0x4006, OpLdsLMach, 0x000, OpClass::System, "LdsLMach", "LDS.L @Rm+,MACH"},
    {0xF0FF, 0x4016, OpLdsLMacl, 0x000, OpClass::System, "LdsLMacl", "LDS.L @Rm+,MACL"},
    {0xF0FF, 0x4026, OpLdsLPr, 0x000, OpClass::System, "LdsLPr", "LDS.L @Rm+,PR"},
    {0xF0FF, 0x4056, OpLdsLFpul, 0x000, OpClass::System, "LdsLFpul", "LDS.L @Rm+,FPUL"},
    {0xF0FF, 0x4066, OpLdsLFpscr, 0x060, OpClass::System, "LdsLFpscr", "LDS.L @Rm+,FPSCR"},
    {0xFFFF, 0x001B, OpSleep, 0x010, OpClass::System, "Sleep", "SLEEP"},
    {0xFF00, 0xC300, OpTrapa, 0x201, OpClass::System, "Trapa", "TRAPA #imm"},
    {0xFFFF, 0x0038, OpLdtlb, 0x020, OpClass::System, "Ldtlb", "LDTLB"},
    {0xF0FF, 0x0083, OpPref, 0x000, OpClass::System, "Pref", "PREF @Rn"},
    {0xF0FF, 0x0093, OpOcbi, 0x000, OpClass::System, "Ocbi", "OCBI @Rn"},
    {0xF0FF, 0x00A3, OpOcbp, 0x000, OpClass::System, "Ocbp", "OCBP @Rn"},
    {0xF0FF, 0x00B3, OpOcbwb, 0x000, OpClass::System, "Ocbwb", "OCBWB @Rn"},
    {0xF0FF, 0x00C3, OpMovcaL, 0x000, OpClass::System, "MovcaL", "MOVCA.L R0,@Rn"},
    {0xFFFF, 0x0008, OpClrt, 0x000, OpClass::System, "Clrt", "CLRT"},
    {0xFFFF, 0x0018, OpSett, 0x000, OpClass::System, "Sett", "SETT"},
    {0xFFFF, 0x0048, OpClrs, 0x000, OpClass::System, "Clrs", "CLRS"},
    {0xFFFF, 0x0058, OpSets, 0x000, OpClass::System, "Sets", "SETS"},
    {0xFFFF, 0x0028, OpClrmac, 0x000, OpClass::System, "Clrmac", "CLRMAC"},
    {0xFFFF, 0x0009, OpNop, 0x000, OpClass::System, "Nop", "NOP"},
    {0xF00F, 0xF000, OpFadd, 0x000, OpClass::Float, "Fadd", "FADD FRm,FRn"},
    {0xF00F, 0xF001, OpFsub, 0x000, OpClass::Float, "Fsub", "FSUB FRm,FRn"},
    {0xF00F, 0xF002, OpFmul, 0x000, OpClass::Float, "Fmul", "FMUL FRm,FRn"},
    {0xF00F, 0xF003, OpFdiv, 0x000, OpClass::Float, "Fdiv", "FDIV FRm,FRn"},
    {0xF00F, 0xF004, OpFcmpEq, 0x000, OpClass::Float, "FcmpEq", "FCMP/EQ FRm,FRn"},
    {0xF00F, 0xF005, OpFcmpGt, 0x000, OpClass::Float, "FcmpGt", "FCMP/GT FRm,FRn"},
    {0xF00F, 0xF006, OpFmovLoadIndexed, 0x000, OpClass::Float, "FmovLoadIndexed", "FMOV.S @(R0,Rm),FRn"},
    {0xF00F, 0xF007, OpFmovStoreIndexed, 0x000, OpClass::Float, "FmovStoreIndexed", "FMOV.S FRm,@(R0,Rn)"},
    {0xF00F, 0xF008, OpFmovLoad, 0x000, OpClass::Float, "FmovLoad", "FMOV.S @Rm,FRn"},
    {0xF00F, 0xF009, OpFmovLoadPostInc, 0x000, OpClass::Float, "FmovLoadPostInc", "FMOV.S @Rm+,FRn"},
    {0xF00F, 0xF00A, OpFmovStore, 0x000, OpClass::Float, "FmovStore", "FMOV.S FRm,@Rn"},
    {0xF00F, 0xF00B, OpFmovStorePreDec, 0x000, OpClass::Float, "FmovStorePreDec", "FMOV.S FRm,@-Rn"},
    {0xF00F, 0xF00C, OpFmov, 0x000, OpClass::Float, "Fmov", "FMOV FRm,FRn"},
    {0xF0FF, 0xF00D, OpFsts, 0x000, OpClass::Float, "Fsts", "FSTS FPUL,FRn"},
    {0xF0FF, 0xF01D, OpFlds, 0x000, OpClass::Float, "Flds", "FLDS FRm,FPUL"},
    {0xF0FF, 0xF02D, OpFloat, 0x000, OpClass::Float, "Float", "FLOAT FPUL,FRn"},
    {0xF0FF, 0xF03D, OpFtrc, 0x000, OpClass::Float, "Ftrc", "FTRC FRm,FPUL"},
    {0xF0FF, 0xF04D, OpFneg, 0x000, OpClass::Float, "Fneg", "FNEG FRn"},
    {0xF0FF, 0xF05D, OpFabs, 0x000, OpClass::Float, "Fabs", "FABS FRn"},
    {0xF0FF, 0xF06D, OpFsqrt, 0x000, OpClass::Float, "Fsqrt", "FSQRT FRn"},
    {0xF0FF, 0xF07D, OpFsrra, 0x000, OpClass::Float, "Fsrra", "FSRRA FRn"},
    {0xF0FF, 0xF08D, OpFldi0, 0x000, OpClass::Float, "Fldi0", "FLDI0 FRn"},
    {0xF0FF, 0xF09D, OpFldi1, 0x000, OpClass::Float, "Fldi1", "FLDI1 FRn"},
    {0xF0FF, 0xF0AD, OpFcnvsd, 0x000, OpClass::Float, "Fcnvsd", "FCNVSD FPUL,DRn"},
    {0xF0FF, 0xF0BD, OpFcnvds, 0x000, OpClass::Float, "Fcnvds", "FCNVDS DRm,FPUL"},
    {0xF0FF, 0xF0ED, OpFipr, 0x000, OpClass::Float, "Fipr", "FIPR FVm,FVn"},
    {0xF1FF, 0xF0FD, OpFsca, 0x000, OpClass::Float, "Fsca", "FSCA FPUL,DRn"},
    {0xF3FF, 0xF1FD, OpFtrv, 0x000, OpClass::Float, "Ftrv", "FTRV XMTRX,FVn"},
    {0xFFFF, 0xF3FD, OpFschg, 0x020, OpClass::Float, "Fschg", "FSCHG"},
    {0xFFFF, 0xFBFD, OpFrchg, 0x000, OpClass::Float, "Frchg", "FRCHG"},
    {0xF00F, 0xF00E, OpFmac, 0x000, OpClass::Float, "Fmac", "FMAC FR0,FRm,FRn"},
};
const int32_t g_OpcodeFormCount = int32_t(sizeof(g_OpcodeForms) / sizeof(g_OpcodeForms[0]));

namespace {

int16_t formIndex[65536];
int32_t conflicts = -1;  // -1 until the index is built

int32_t FormIndexFor(const char* name) {
    for (int32_t i = 0; i < g_OpcodeFormCount; ++i) {
        const char* a = g_OpcodeForms[i].name;
        const char* b = name;
        while (*a && *a == *b) ++a, ++b;
        if (*a == *b) return i;
    }
    return -1;
}

void BuildIndex() {
    for (int16_t& f : formIndex) f = -1;
    conflicts = 0;
    for (int32_t i = 0; i < g_OpcodeFormCount; ++i) {
        const OpcodeForm& f = g_OpcodeForms[i];
        // Walk every value of the free bits of the encoding.
        uint32_t freeBits = ~uint32_t(f.mask) & 0xFFFF;
        uint32_t v = 0;
        do {
            uint32_t op = f.match | v;
            if (formIndex[op] >= 0) ++conflicts;
            else formIndex[op] = int16_t(i);
            v = (v - freeBits) & freeBits;
        } while (v != 0);
    }
    // Opcode 0x0000 executes as NOP.
    if (formIndex[0] < 0) formIndex[0] = int16_t(FormIndexFor("Nop"));
    else ++conflicts;
}

}  // namespace

int32_t FormIndexOf(uint32_t opcode) {
    if (conflicts < 0) BuildIndex();
    return formIndex[opcode & 0xFFFF];
}

int32_t CountOpcodeConflicts() {
    if (conflicts < 0) BuildIndex();
    return conflicts;
}

}  // namespace SH4

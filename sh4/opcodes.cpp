// The SH-4 instruction forms (exactly the SH-4 set, 209 forms) and the
// per-opcode index built from them.
#include "sh4/opcodes.h"

#include "sh4/fpu.h"
#include "sh4/interp.h"
#include "sh4rec/translators.h"

namespace SH4 {

// clang-format off
constexpr OpcodeForm g_OpcodeForms[] = {
    {"0110nnnnmmmm0011", OpMov, 0, OpClass::Integer, "Mov", "MOV Rm,Rn", r::TranslateMov},
    {"1110nnnniiiiiiii", OpMovImm, 0, OpClass::Integer, "MovImm", "MOV #simm,Rn", r::TranslateMovImm},
    {"0000nnnn00101001", OpMovt, 0, OpClass::Integer, "Movt", "MOVT Rn", r::TranslateMovt},
    {"11000111dddddddd", OpMova, OP_PC_RELATIVE, OpClass::Integer, "Mova", "MOVA @(disp,PC),R0", r::TranslateMova},
    {"0010nnnnmmmm0000", OpMovBStore, 0, OpClass::Integer, "MovBStore", "MOV.B Rm,@Rn", r::TranslateMovBStore},
    {"0010nnnnmmmm0001", OpMovWStore, 0, OpClass::Integer, "MovWStore", "MOV.W Rm,@Rn", r::TranslateMovWStore},
    {"0010nnnnmmmm0010", OpMovLStore, 0, OpClass::Integer, "MovLStore", "MOV.L Rm,@Rn", r::TranslateMovLStore},
    {"0110nnnnmmmm0000", OpMovBLoad, 0, OpClass::Integer, "MovBLoad", "MOV.B @Rm,Rn", r::TranslateMovBLoad},
    {"0110nnnnmmmm0001", OpMovWLoad, 0, OpClass::Integer, "MovWLoad", "MOV.W @Rm,Rn", r::TranslateMovWLoad},
    {"0110nnnnmmmm0010", OpMovLLoad, 0, OpClass::Integer, "MovLLoad", "MOV.L @Rm,Rn", r::TranslateMovLLoad},
    {"0010nnnnmmmm0100", OpMovBStorePreDec, 0, OpClass::Integer, "MovBStorePreDec", "MOV.B Rm,@-Rn", r::TranslateMovBStorePreDec},
    {"0010nnnnmmmm0101", OpMovWStorePreDec, 0, OpClass::Integer, "MovWStorePreDec", "MOV.W Rm,@-Rn", r::TranslateMovWStorePreDec},
    {"0010nnnnmmmm0110", OpMovLStorePreDec, 0, OpClass::Integer, "MovLStorePreDec", "MOV.L Rm,@-Rn", r::TranslateMovLStorePreDec},
    {"0110nnnnmmmm0100", OpMovBLoadPostInc, 0, OpClass::Integer, "MovBLoadPostInc", "MOV.B @Rm+,Rn", r::TranslateMovBLoadPostInc},
    {"0110nnnnmmmm0101", OpMovWLoadPostInc, 0, OpClass::Integer, "MovWLoadPostInc", "MOV.W @Rm+,Rn", r::TranslateMovWLoadPostInc},
    {"0110nnnnmmmm0110", OpMovLLoadPostInc, 0, OpClass::Integer, "MovLLoadPostInc", "MOV.L @Rm+,Rn", r::TranslateMovLLoadPostInc},
    {"0000nnnnmmmm0100", OpMovBStoreIndexed, 0, OpClass::Integer, "MovBStoreIndexed", "MOV.B Rm,@(R0,Rn)", r::TranslateMovBStoreIndexed},
    {"0000nnnnmmmm0101", OpMovWStoreIndexed, 0, OpClass::Integer, "MovWStoreIndexed", "MOV.W Rm,@(R0,Rn)", r::TranslateMovWStoreIndexed},
    {"0000nnnnmmmm0110", OpMovLStoreIndexed, 0, OpClass::Integer, "MovLStoreIndexed", "MOV.L Rm,@(R0,Rn)", r::TranslateMovLStoreIndexed},
    {"0000nnnnmmmm1100", OpMovBLoadIndexed, 0, OpClass::Integer, "MovBLoadIndexed", "MOV.B @(R0,Rm),Rn", r::TranslateMovBLoadIndexed},
    {"0000nnnnmmmm1101", OpMovWLoadIndexed, 0, OpClass::Integer, "MovWLoadIndexed", "MOV.W @(R0,Rm),Rn", r::TranslateMovWLoadIndexed},
    {"0000nnnnmmmm1110", OpMovLLoadIndexed, 0, OpClass::Integer, "MovLLoadIndexed", "MOV.L @(R0,Rm),Rn", r::TranslateMovLLoadIndexed},
    {"0001nnnnmmmmdddd", OpMovLStoreDisp, 0, OpClass::Integer, "MovLStoreDisp", "MOV.L Rm,@(disp,Rn)", r::TranslateMovLStoreDisp},
    {"0101nnnnmmmmdddd", OpMovLLoadDisp, 0, OpClass::Integer, "MovLLoadDisp", "MOV.L @(disp,Rm),Rn", r::TranslateMovLLoadDisp},
    {"10000000nnnndddd", OpMovBStoreDisp, 0, OpClass::Integer, "MovBStoreDisp", "MOV.B R0,@(disp,Rn)", r::TranslateMovBStoreDisp},
    {"10000001nnnndddd", OpMovWStoreDisp, 0, OpClass::Integer, "MovWStoreDisp", "MOV.W R0,@(disp,Rn)", r::TranslateMovWStoreDisp},
    {"10000100mmmmdddd", OpMovBLoadDisp, 0, OpClass::Integer, "MovBLoadDisp", "MOV.B @(disp,Rm),R0", r::TranslateMovBLoadDisp},
    {"10000101mmmmdddd", OpMovWLoadDisp, 0, OpClass::Integer, "MovWLoadDisp", "MOV.W @(disp,Rm),R0", r::TranslateMovWLoadDisp},
    {"11000000dddddddd", OpMovBStoreGbr, 0, OpClass::Integer, "MovBStoreGbr", "MOV.B R0,@(disp,GBR)", r::TranslateMovBStoreGbr},
    {"11000001dddddddd", OpMovWStoreGbr, 0, OpClass::Integer, "MovWStoreGbr", "MOV.W R0,@(disp,GBR)", r::TranslateMovWStoreGbr},
    {"11000010dddddddd", OpMovLStoreGbr, 0, OpClass::Integer, "MovLStoreGbr", "MOV.L R0,@(disp,GBR)", r::TranslateMovLStoreGbr},
    {"11000100dddddddd", OpMovBLoadGbr, 0, OpClass::Integer, "MovBLoadGbr", "MOV.B @(disp,GBR),R0", r::TranslateMovBLoadGbr},
    {"11000101dddddddd", OpMovWLoadGbr, 0, OpClass::Integer, "MovWLoadGbr", "MOV.W @(disp,GBR),R0", r::TranslateMovWLoadGbr},
    {"11000110dddddddd", OpMovLLoadGbr, 0, OpClass::Integer, "MovLLoadGbr", "MOV.L @(disp,GBR),R0", r::TranslateMovLLoadGbr},
    {"1001nnnndddddddd", OpMovWLoadPcRel, OP_PC_RELATIVE, OpClass::Integer, "MovWLoadPcRel", "MOV.W @(disp,PC),Rn", r::TranslateMovWLoadPcRel},
    {"1101nnnndddddddd", OpMovLLoadPcRel, OP_PC_RELATIVE, OpClass::Integer, "MovLLoadPcRel", "MOV.L @(disp,PC),Rn", r::TranslateMovLLoadPcRel},
    {"0011nnnnmmmm1100", OpAdd, 0, OpClass::Integer, "Add", "ADD Rm,Rn", r::TranslateAdd},
    {"0111nnnniiiiiiii", OpAddImm, 0, OpClass::Integer, "AddImm", "ADD #simm,Rn", r::TranslateAddImm},
    {"0011nnnnmmmm1000", OpSub, 0, OpClass::Integer, "Sub", "SUB Rm,Rn", r::TranslateSub},
    {"0110nnnnmmmm1011", OpNeg, 0, OpClass::Integer, "Neg", "NEG Rm,Rn", r::TranslateNeg},
    {"0110nnnnmmmm1110", OpExtsB, 0, OpClass::Integer, "ExtsB", "EXTS.B Rm,Rn", r::TranslateExtsB},
    {"0110nnnnmmmm1111", OpExtsW, 0, OpClass::Integer, "ExtsW", "EXTS.W Rm,Rn", r::TranslateExtsW},
    {"0110nnnnmmmm1100", OpExtuB, 0, OpClass::Integer, "ExtuB", "EXTU.B Rm,Rn", r::TranslateExtuB},
    {"0110nnnnmmmm1101", OpExtuW, 0, OpClass::Integer, "ExtuW", "EXTU.W Rm,Rn", r::TranslateExtuW},
    {"0011nnnnmmmm1110", OpAddc, 0, OpClass::Integer, "Addc", "ADDC Rm,Rn", r::TranslateAddc},
    {"0011nnnnmmmm1010", OpSubc, 0, OpClass::Integer, "Subc", "SUBC Rm,Rn", r::TranslateSubc},
    {"0110nnnnmmmm1010", OpNegc, 0, OpClass::Integer, "Negc", "NEGC Rm,Rn", r::TranslateNegc},
    {"0011nnnnmmmm1111", OpAddv, 0, OpClass::Integer, "Addv", "ADDV Rm,Rn", r::TranslateAddv},
    {"0011nnnnmmmm1011", OpSubv, 0, OpClass::Integer, "Subv", "SUBV Rm,Rn", r::TranslateSubv},
    {"0100nnnn00010000", OpDt, 0, OpClass::Integer, "Dt", "DT Rn", r::TranslateDt},
    {"0000nnnnmmmm0111", OpMulL, 0, OpClass::Integer, "MulL", "MUL.L Rm,Rn", r::TranslateMulL},
    {"0010nnnnmmmm1111", OpMulsW, 0, OpClass::Integer, "MulsW", "MULS.W Rm,Rn", r::TranslateMulsW},
    {"0010nnnnmmmm1110", OpMuluW, 0, OpClass::Integer, "MuluW", "MULU.W Rm,Rn", r::TranslateMuluW},
    {"0011nnnnmmmm1101", OpDmulsL, 0, OpClass::Integer, "DmulsL", "DMULS.L Rm,Rn", r::TranslateDmulsL},
    {"0011nnnnmmmm0101", OpDmuluL, 0, OpClass::Integer, "DmuluL", "DMULU.L Rm,Rn", r::TranslateDmuluL},
    {"0000nnnnmmmm1111", OpMacL, 0, OpClass::Integer, "MacL", "MAC.L @Rm+,@Rn+"},
    {"0100nnnnmmmm1111", OpMacW, 0, OpClass::Integer, "MacW", "MAC.W @Rm+,@Rn+ ; @Rm+->@Rn+"},
    {"0000000000011001", OpDiv0u, 0, OpClass::Integer, "Div0u", "DIV0U", r::TranslateDiv0u},
    {"0010nnnnmmmm0111", OpDiv0s, 0, OpClass::Integer, "Div0s", "DIV0S Rm,Rn", r::TranslateDiv0s},
    {"0011nnnnmmmm0100", OpDiv1, 0, OpClass::Integer, "Div1", "DIV1 Rm,Rn"},
    {"0010nnnnmmmm1001", OpAnd, 0, OpClass::Integer, "And", "AND Rm,Rn", r::TranslateAnd},
    {"0010nnnnmmmm1011", OpOr, 0, OpClass::Integer, "Or", "OR Rm,Rn", r::TranslateOr},
    {"0010nnnnmmmm1010", OpXor, 0, OpClass::Integer, "Xor", "XOR Rm,Rn", r::TranslateXor},
    {"0110nnnnmmmm0111", OpNot, 0, OpClass::Integer, "Not", "NOT Rm,Rn", r::TranslateNot},
    {"0010nnnnmmmm1000", OpTst, 0, OpClass::Integer, "Tst", "TST Rm,Rn", r::TranslateTst},
    {"11001001iiiiiiii", OpAndImm, 0, OpClass::Integer, "AndImm", "AND #imm,R0", r::TranslateAndImm},
    {"11001011iiiiiiii", OpOrImm, 0, OpClass::Integer, "OrImm", "OR #imm,R0", r::TranslateOrImm},
    {"11001010iiiiiiii", OpXorImm, 0, OpClass::Integer, "XorImm", "XOR #imm,R0", r::TranslateXorImm},
    {"11001000iiiiiiii", OpTstImm, 0, OpClass::Integer, "TstImm", "TST #imm,R0", r::TranslateTstImm},
    {"11001100iiiiiiii", OpTstB, 0, OpClass::Integer, "TstB", "TST.B #imm,@(R0,GBR)"},
    {"11001101iiiiiiii", OpAndB, 0, OpClass::Integer, "AndB", "AND.B #imm,@(R0,GBR)"},
    {"11001110iiiiiiii", OpXorB, 0, OpClass::Integer, "XorB", "XOR.B #imm,@(R0,GBR)"},
    {"11001111iiiiiiii", OpOrB, 0, OpClass::Integer, "OrB", "OR.B #imm,@(R0,GBR)"},
    {"0100nnnn00011011", OpTasB, 0, OpClass::Integer, "TasB", "TAS.B @Rn"},
    {"0011nnnnmmmm0000", OpCmpEq, 0, OpClass::Integer, "CmpEq", "CMP/EQ Rm,Rn", r::TranslateCmpEq},
    {"0011nnnnmmmm0010", OpCmpHs, 0, OpClass::Integer, "CmpHs", "CMP/HS Rm,Rn", r::TranslateCmpHs},
    {"0011nnnnmmmm0011", OpCmpGe, 0, OpClass::Integer, "CmpGe", "CMP/GE Rm,Rn", r::TranslateCmpGe},
    {"0011nnnnmmmm0110", OpCmpHi, 0, OpClass::Integer, "CmpHi", "CMP/HI Rm,Rn", r::TranslateCmpHi},
    {"0011nnnnmmmm0111", OpCmpGt, 0, OpClass::Integer, "CmpGt", "CMP/GT Rm,Rn", r::TranslateCmpGt},
    {"0100nnnn00010001", OpCmpPz, 0, OpClass::Integer, "CmpPz", "CMP/PZ Rn", r::TranslateCmpPz},
    {"0100nnnn00010101", OpCmpPl, 0, OpClass::Integer, "CmpPl", "CMP/PL Rn", r::TranslateCmpPl},
    {"10001000iiiiiiii", OpCmpEqImm, 0, OpClass::Integer, "CmpEqImm", "CMP/EQ #simm,R0", r::TranslateCmpEqImm},
    {"0010nnnnmmmm1100", OpCmpStr, 0, OpClass::Integer, "CmpStr", "CMP/STR Rm,Rn", r::TranslateCmpStr},
    {"0100nnnn00000000", OpShll, 0, OpClass::Integer, "Shll", "SHLL Rn", r::TranslateShll},
    {"0100nnnn00100000", OpShal, 0, OpClass::Integer, "Shal", "SHAL Rn", r::TranslateShal},
    {"0100nnnn00000001", OpShlr, 0, OpClass::Integer, "Shlr", "SHLR Rn", r::TranslateShlr},
    {"0100nnnn00100001", OpShar, 0, OpClass::Integer, "Shar", "SHAR Rn", r::TranslateShar},
    {"0100nnnn00000100", OpRotl, 0, OpClass::Integer, "Rotl", "ROTL Rn", r::TranslateRotl},
    {"0100nnnn00000101", OpRotr, 0, OpClass::Integer, "Rotr", "ROTR Rn", r::TranslateRotr},
    {"0100nnnn00100100", OpRotcl, 0, OpClass::Integer, "Rotcl", "ROTCL Rn", r::TranslateRotcl},
    {"0100nnnn00100101", OpRotcr, 0, OpClass::Integer, "Rotcr", "ROTCR Rn", r::TranslateRotcr},
    {"0100nnnn00001000", OpShll2, 0, OpClass::Integer, "Shll2", "SHLL2 Rn", r::TranslateShll2},
    {"0100nnnn00011000", OpShll8, 0, OpClass::Integer, "Shll8", "SHLL8 Rn", r::TranslateShll8},
    {"0100nnnn00101000", OpShll16, 0, OpClass::Integer, "Shll16", "SHLL16 Rn", r::TranslateShll16},
    {"0100nnnn00001001", OpShlr2, 0, OpClass::Integer, "Shlr2", "SHLR2 Rn", r::TranslateShlr2},
    {"0100nnnn00011001", OpShlr8, 0, OpClass::Integer, "Shlr8", "SHLR8 Rn", r::TranslateShlr8},
    {"0100nnnn00101001", OpShlr16, 0, OpClass::Integer, "Shlr16", "SHLR16 Rn", r::TranslateShlr16},
    {"0100nnnnmmmm1100", OpShad, 0, OpClass::Integer, "Shad", "SHAD Rm,Rn", r::TranslateShad},
    {"0100nnnnmmmm1101", OpShld, 0, OpClass::Integer, "Shld", "SHLD Rm,Rn", r::TranslateShld},
    {"0110nnnnmmmm1000", OpSwapB, 0, OpClass::Integer, "SwapB", "SWAP.B Rm,Rn", r::TranslateSwapB},
    {"0110nnnnmmmm1001", OpSwapW, 0, OpClass::Integer, "SwapW", "SWAP.W Rm,Rn", r::TranslateSwapW},
    {"0010nnnnmmmm1101", OpXtrct, 0, OpClass::Integer, "Xtrct", "XTRCT Rm,Rn", r::TranslateXtrct},
    {"10001001dddddddd", OpBt, OP_BRANCH | OP_TAKEN_IF_T, OpClass::Branch, "Bt", "BT label", r::TranslateBt},
    {"10001011dddddddd", OpBf, OP_BRANCH | OP_TAKEN_IF_F, OpClass::Branch, "Bf", "BF label", r::TranslateBf},
    {"10001101dddddddd", OpBtS, OP_DELAYED | OP_TAKEN_IF_T, OpClass::Branch, "BtS", "BT/S label", r::TranslateBtS},
    {"10001111dddddddd", OpBfS, OP_DELAYED | OP_TAKEN_IF_F, OpClass::Branch, "BfS", "BF/S label", r::TranslateBfS},
    {"1010dddddddddddd", OpBra, OP_DELAYED, OpClass::Branch, "Bra", "BRA label", r::TranslateBra},
    {"1011dddddddddddd", OpBsr, OP_DELAYED, OpClass::Branch, "Bsr", "BSR label", r::TranslateBsr},
    {"0000mmmm00100011", OpBraf, OP_DELAYED | OP_DYNAMIC_TARGET, OpClass::Branch, "Braf", "BRAF Rm ; PC+Rm", r::TranslateBraf},
    {"0000mmmm00000011", OpBsrf, OP_DELAYED | OP_DYNAMIC_TARGET, OpClass::Branch, "Bsrf", "BSRF Rm ; PC+Rm", r::TranslateBsrf},
    {"0100mmmm00101011", OpJmp, OP_DELAYED | OP_DYNAMIC_TARGET, OpClass::Branch, "Jmp", "JMP @Rm", r::TranslateJmp},
    {"0100mmmm00001011", OpJsr, OP_DELAYED | OP_DYNAMIC_TARGET, OpClass::Branch, "Jsr", "JSR @Rm", r::TranslateJsr},
    {"0000000000001011", OpRts, OP_DELAYED | OP_DYNAMIC_TARGET, OpClass::Branch, "Rts", "RTS ; PR", r::TranslateRts},
    {"0000000000101011", OpRte, OP_DELAYED | OP_RTE | OP_DYNAMIC_TARGET, OpClass::Branch, "Rte", "RTE ; SPC"},
    {"0000nnnn00000010", OpStcSr, 0, OpClass::System, "StcSr", "STC SR,Rn"},
    {"0000nnnn00010010", OpStcGbr, 0, OpClass::System, "StcGbr", "STC GBR,Rn", r::TranslateStcGbr},
    {"0000nnnn00100010", OpStcVbr, 0, OpClass::System, "StcVbr", "STC VBR,Rn"},
    {"0000nnnn00110010", OpStcSsr, 0, OpClass::System, "StcSsr", "STC SSR,Rn"},
    {"0000nnnn01000010", OpStcSpc, 0, OpClass::System, "StcSpc", "STC SPC,Rn"},
    {"0000nnnn00111010", OpStcSgr, 0, OpClass::System, "StcSgr", "STC SGR,Rn"},
    {"0000nnnn11111010", OpStcDbr, 0, OpClass::System, "StcDbr", "STC DBR,Rn"},
    {"0000nnnn1mmm0010", OpStcBank, 0, OpClass::System, "StcBank", "STC Rm_BANK,Rn"},
    {"0100nnnn00000011", OpStcLSr, 0, OpClass::System, "StcLSr", "STC.L SR,@-Rn"},
    {"0100nnnn00010011", OpStcLGbr, 0, OpClass::System, "StcLGbr", "STC.L GBR,@-Rn", r::TranslateStcLGbr},
    {"0100nnnn00100011", OpStcLVbr, 0, OpClass::System, "StcLVbr", "STC.L VBR,@-Rn"},
    {"0100nnnn00110011", OpStcLSsr, 0, OpClass::System, "StcLSsr", "STC.L SSR,@-Rn"},
    {"0100nnnn01000011", OpStcLSpc, 0, OpClass::System, "StcLSpc", "STC.L SPC,@-Rn"},
    {"0100nnnn00110010", OpStcLSgr, 0, OpClass::System, "StcLSgr", "STC.L SGR,@-Rn"},
    {"0100nnnn11110010", OpStcLDbr, 0, OpClass::System, "StcLDbr", "STC.L DBR,@-Rn"},
    {"0100nnnn1mmm0011", OpStcLBank, 0, OpClass::System, "StcLBank", "STC.L Rm_BANK,@-Rn"},
    {"0100mmmm00001110", OpLdcSr, OP_ENDS_BLOCK, OpClass::System, "LdcSr", "LDC Rm,SR"},
    {"0100mmmm00011110", OpLdcGbr, 0, OpClass::System, "LdcGbr", "LDC Rm,GBR", r::TranslateLdcGbr},
    {"0100mmmm00101110", OpLdcVbr, 0, OpClass::System, "LdcVbr", "LDC Rm,VBR"},
    {"0100mmmm00111110", OpLdcSsr, 0, OpClass::System, "LdcSsr", "LDC Rm,SSR"},
    {"0100mmmm01001110", OpLdcSpc, 0, OpClass::System, "LdcSpc", "LDC Rm,SPC"},
    {"0100mmmm11111010", OpLdcDbr, 0, OpClass::System, "LdcDbr", "LDC Rm,DBR"},
    {"0100mmmm1nnn1110", OpLdcBank, 0, OpClass::System, "LdcBank", "LDC Rm,Rn_BANK"},
    {"0100mmmm00000111", OpLdcLSr, OP_ENDS_BLOCK, OpClass::System, "LdcLSr", "LDC.L @Rm+,SR"},
    {"0100mmmm00010111", OpLdcLGbr, 0, OpClass::System, "LdcLGbr", "LDC.L @Rm+,GBR", r::TranslateLdcLGbr},
    {"0100mmmm00100111", OpLdcLVbr, 0, OpClass::System, "LdcLVbr", "LDC.L @Rm+,VBR"},
    {"0100mmmm00110111", OpLdcLSsr, 0, OpClass::System, "LdcLSsr", "LDC.L @Rm+,SSR"},
    {"0100mmmm01000111", OpLdcLSpc, 0, OpClass::System, "LdcLSpc", "LDC.L @Rm+,SPC"},
    {"0100mmmm11110110", OpLdcLDbr, 0, OpClass::System, "LdcLDbr", "LDC.L @Rm+,DBR"},
    {"0100mmmm1nnn0111", OpLdcLBank, 0, OpClass::System, "LdcLBank", "LDC.L @Rm+,Rn_BANK"},
    {"0000nnnn00001010", OpStsMach, 0, OpClass::System, "StsMach", "STS MACH,Rn", r::TranslateStsMach},
    {"0000nnnn00011010", OpStsMacl, 0, OpClass::System, "StsMacl", "STS MACL,Rn", r::TranslateStsMacl},
    {"0000nnnn00101010", OpStsPr, 0, OpClass::System, "StsPr", "STS PR,Rn", r::TranslateStsPr},
    {"0000nnnn01011010", OpStsFpul, 0, OpClass::System, "StsFpul", "STS FPUL,Rn"},
    {"0000nnnn01101010", OpStsFpscr, 0, OpClass::System, "StsFpscr", "STS FPSCR,Rn"},
    {"0100nnnn00000010", OpStsLMach, 0, OpClass::System, "StsLMach", "STS.L MACH,@-Rn", r::TranslateStsLMach},
    {"0100nnnn00010010", OpStsLMacl, 0, OpClass::System, "StsLMacl", "STS.L MACL,@-Rn", r::TranslateStsLMacl},
    {"0100nnnn00100010", OpStsLPr, 0, OpClass::System, "StsLPr", "STS.L PR,@-Rn", r::TranslateStsLPr},
    {"0100nnnn01010010", OpStsLFpul, 0, OpClass::System, "StsLFpul", "STS.L FPUL,@-Rn"},
    {"0100nnnn01100010", OpStsLFpscr, 0, OpClass::System, "StsLFpscr", "STS.L FPSCR,@-Rn"},
    {"0100mmmm00001010", OpLdsMach, 0, OpClass::System, "LdsMach", "LDS Rm,MACH", r::TranslateLdsMach},
    {"0100mmmm00011010", OpLdsMacl, 0, OpClass::System, "LdsMacl", "LDS Rm,MACL", r::TranslateLdsMacl},
    {"0100mmmm00101010", OpLdsPr, 0, OpClass::System, "LdsPr", "LDS Rm,PR", r::TranslateLdsPr},
    {"0100mmmm01011010", OpLdsFpul, 0, OpClass::System, "LdsFpul", "LDS Rm,FPUL"},
    {"0100mmmm01101010", OpLdsFpscr, OP_ENDS_BLOCK | OP_FPSCR_LOAD, OpClass::System, "LdsFpscr", "LDS Rm,FPSCR"},
    {"0100mmmm00000110", OpLdsLMach, 0, OpClass::System, "LdsLMach", "LDS.L @Rm+,MACH", r::TranslateLdsLMach},
    {"0100mmmm00010110", OpLdsLMacl, 0, OpClass::System, "LdsLMacl", "LDS.L @Rm+,MACL", r::TranslateLdsLMacl},
    {"0100mmmm00100110", OpLdsLPr, 0, OpClass::System, "LdsLPr", "LDS.L @Rm+,PR", r::TranslateLdsLPr},
    {"0100mmmm01010110", OpLdsLFpul, 0, OpClass::System, "LdsLFpul", "LDS.L @Rm+,FPUL"},
    {"0100mmmm01100110", OpLdsLFpscr, OP_ENDS_BLOCK | OP_FPSCR_LOAD, OpClass::System, "LdsLFpscr", "LDS.L @Rm+,FPSCR"},
    {"0000000000011011", OpSleep, OP_SLEEP, OpClass::System, "Sleep", "SLEEP"},
    {"11000011iiiiiiii", OpTrapa, OP_BRANCH | OP_DYNAMIC_TARGET, OpClass::System, "Trapa", "TRAPA #imm"},
    {"0000000000111000", OpLdtlb, OP_ENDS_BLOCK, OpClass::System, "Ldtlb", "LDTLB"},
    {"0000nnnn10000011", OpPref, 0, OpClass::System, "Pref", "PREF @Rn"},
    {"0000nnnn10010011", OpOcbi, 0, OpClass::System, "Ocbi", "OCBI @Rn"},
    {"0000nnnn10100011", OpOcbp, 0, OpClass::System, "Ocbp", "OCBP @Rn"},
    {"0000nnnn10110011", OpOcbwb, 0, OpClass::System, "Ocbwb", "OCBWB @Rn"},
    {"0000nnnn11000011", OpMovcaL, 0, OpClass::System, "MovcaL", "MOVCA.L R0,@Rn"},
    {"0000000000001000", OpClrt, 0, OpClass::System, "Clrt", "CLRT", r::TranslateClrt},
    {"0000000000011000", OpSett, 0, OpClass::System, "Sett", "SETT", r::TranslateSett},
    {"0000000001001000", OpClrs, 0, OpClass::System, "Clrs", "CLRS", r::TranslateClrs},
    {"0000000001011000", OpSets, 0, OpClass::System, "Sets", "SETS", r::TranslateSets},
    {"0000000000101000", OpClrmac, 0, OpClass::System, "Clrmac", "CLRMAC", r::TranslateClrmac},
    {"0000000000001001", OpNop, 0, OpClass::System, "Nop", "NOP", r::TranslateNop},
    {"1111nnnnmmmm0000", OpFadd, 0, OpClass::Float, "Fadd", "FADD FRm,FRn|FADD DRm,DRn", r::TranslateFadd},
    {"1111nnnnmmmm0001", OpFsub, 0, OpClass::Float, "Fsub", "FSUB FRm,FRn|FSUB DRm,DRn", r::TranslateFsub},
    {"1111nnnnmmmm0010", OpFmul, 0, OpClass::Float, "Fmul", "FMUL FRm,FRn|FMUL DRm,DRn", r::TranslateFmul},
    {"1111nnnnmmmm0011", OpFdiv, 0, OpClass::Float, "Fdiv", "FDIV FRm,FRn|FDIV DRm,DRn", r::TranslateFdiv},
    {"1111nnnnmmmm0100", OpFcmpEq, 0, OpClass::Float, "FcmpEq", "FCMP/EQ FRm,FRn|FCMP/EQ DRm,DRn", r::TranslateFcmpEq},
    {"1111nnnnmmmm0101", OpFcmpGt, 0, OpClass::Float, "FcmpGt", "FCMP/GT FRm,FRn|FCMP/GT DRm,DRn", r::TranslateFcmpGt},
    {"1111nnnnmmmm0110", OpFmovLoadIndexed, 0, OpClass::Float, "FmovLoadIndexed", "FMOV.S @(R0,Rm),FRn|FMOV @(R0,Rm),DRn", r::TranslateFmovLoadIndexed},
    {"1111nnnnmmmm0111", OpFmovStoreIndexed, 0, OpClass::Float, "FmovStoreIndexed", "FMOV.S FRm,@(R0,Rn)|FMOV DRm,@(R0,Rn)", r::TranslateFmovStoreIndexed},
    {"1111nnnnmmmm1000", OpFmovLoad, 0, OpClass::Float, "FmovLoad", "FMOV.S @Rm,FRn|FMOV @Rm,DRn", r::TranslateFmovLoad},
    {"1111nnnnmmmm1001", OpFmovLoadPostInc, 0, OpClass::Float, "FmovLoadPostInc", "FMOV.S @Rm+,FRn|FMOV @Rm+,DRn", r::TranslateFmovLoadPostInc},
    {"1111nnnnmmmm1010", OpFmovStore, 0, OpClass::Float, "FmovStore", "FMOV.S FRm,@Rn|FMOV DRm,@Rn", r::TranslateFmovStore},
    {"1111nnnnmmmm1011", OpFmovStorePreDec, 0, OpClass::Float, "FmovStorePreDec", "FMOV.S FRm,@-Rn|FMOV DRm,@-Rn", r::TranslateFmovStorePreDec},
    {"1111nnnnmmmm1100", OpFmov, 0, OpClass::Float, "Fmov", "FMOV FRm,FRn|FMOV DRm,DRn", r::TranslateFmov},
    {"1111nnnn00001101", OpFsts, 0, OpClass::Float, "Fsts", "FSTS FPUL,FRn", r::TranslateFsts},
    {"1111mmmm00011101", OpFlds, 0, OpClass::Float, "Flds", "FLDS FRm,FPUL", r::TranslateFlds},
    {"1111nnnn00101101", OpFloat, 0, OpClass::Float, "Float", "FLOAT FPUL,FRn|FLOAT FPUL,DRn", r::TranslateFloat},
    {"1111mmmm00111101", OpFtrc, 0, OpClass::Float, "Ftrc", "FTRC FRm,FPUL|FTRC DRm,FPUL"},
    {"1111nnnn01001101", OpFneg, 0, OpClass::Float, "Fneg", "FNEG FRn|FNEG DRn", r::TranslateFneg},
    {"1111nnnn01011101", OpFabs, 0, OpClass::Float, "Fabs", "FABS FRn|FABS DRn", r::TranslateFabs},
    {"1111nnnn01101101", OpFsqrt, 0, OpClass::Float, "Fsqrt", "FSQRT FRn|FSQRT DRn", r::TranslateFsqrt},
    {"1111nnnn01111101", OpFsrra, 0, OpClass::Float, "Fsrra", "FSRRA FRn|"},
    {"1111nnnn10001101", OpFldi0, 0, OpClass::Float, "Fldi0", "FLDI0 FRn|", r::TranslateFldi0},
    {"1111nnnn10011101", OpFldi1, 0, OpClass::Float, "Fldi1", "FLDI1 FRn|", r::TranslateFldi1},
    {"1111nnnn10101101", OpFcnvsd, 0, OpClass::Float, "Fcnvsd", "|FCNVSD FPUL,DRn"},
    {"1111mmmm10111101", OpFcnvds, 0, OpClass::Float, "Fcnvds", "|FCNVDS DRm,FPUL"},
    {"1111nnmm11101101", OpFipr, 0, OpClass::Float, "Fipr", "FIPR FVm,FVn|"},
    {"1111nnn011111101", OpFsca, 0, OpClass::Float, "Fsca", "FSCA FPUL,DRn|"},
    {"1111nn0111111101", OpFtrv, 0, OpClass::Float, "Ftrv", "FTRV XMTRX,FVn|"},
    {"1111001111111101", OpFschg, OP_ENDS_BLOCK, OpClass::Float, "Fschg", "FSCHG|"},
    {"1111101111111101", OpFrchg, 0, OpClass::Float, "Frchg", "FRCHG|"},
    {"1111nnnnmmmm1110", OpFmac, 0, OpClass::Float, "Fmac", "FMAC FR0,FRm,FRn|", r::TranslateFmac},
};
// clang-format on
static_assert(sizeof(g_OpcodeForms) / sizeof(g_OpcodeForms[0]) == OPCODE_FORM_COUNT);
static_assert(FindDoubleClaim(g_OpcodeForms, OPCODE_FORM_COUNT) < 0,
              "an SH-4 opcode is claimed by two forms, or an encoding is malformed");

namespace {

int16_t formIndex[65536];
bool built = false;

int32_t FormIndexFor(const char* name) {
    for (int32_t i = 0; i < OPCODE_FORM_COUNT; ++i) {
        const char* a = g_OpcodeForms[i].name;
        const char* b = name;
        while (*a && *a == *b) ++a, ++b;
        if (*a == *b) return i;
    }
    return -1;
}

void BuildIndex() {
    for (int16_t& f : formIndex) f = -1;
    for (int32_t i = 0; i < OPCODE_FORM_COUNT; ++i) {
        const OpcodeForm& f = g_OpcodeForms[i];
        // Walk every value of the free bits of the encoding.
        uint32_t freeBits = ~uint32_t(f.Mask()) & 0xFFFF;
        uint32_t v = 0;
        do {
            formIndex[f.Match() | v] = int16_t(i);
            v = (v - freeBits) & freeBits;
        } while (v != 0);
    }
    // Opcode 0x0000 executes as NOP.
    formIndex[0] = int16_t(FormIndexFor("Nop"));
    built = true;
}

}  // namespace

int32_t FormIndexOf(uint32_t opcode) {
    if (!built) BuildIndex();
    return formIndex[opcode & 0xFFFF];
}

}  // namespace SH4
